/*
 * Turns one folder into an ordered set of wall items. The constructor pins the folder down as an
 * absolute path; Scan then reads its listing, has the engine's file list sort it and makes an item
 * for each file whose name passes IsPictureFileName. GetItems returns pointers to objects the
 * spider owns, so they hold only while it lives, and before Scan the array is empty.
 */
#include "wall/CLocalImageSpider.h"

#include "wall/CLocalImageItem.h"
#include "wall/IrrPtr.h"

#include <irrlicht/IFileList.h>

#include <filesystem>
#include <system_error>

namespace era::spider {

namespace {
char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(const irr::core::stringc& name, const char* ending, irr::u32 length)
{
    // Without this test a name shorter than the ending would put tail before the start of the
    // string. For "a.JPEG" and "jpeg", tail starts 6 - 4 = 2 characters in, at "JPEG".
    if (name.size() < length)
        return false;
    const char* tail = name.c_str() + name.size() - length;
    for (irr::u32 i = 0; i < length; ++i)
        if (FoldAscii(tail[i]) != FoldAscii(ending[i]))
            return false;
    return true;
}
}  // namespace

bool IsPictureFileName(const irr::core::stringc& name)
{
    return EndsWithNoCase(name, "bmp", 3) || EndsWithNoCase(name, "jpg", 3) || EndsWithNoCase(name, "png", 3)
           || EndsWithNoCase(name, "jpeg", 4);
}

CLocalImageSpider::CLocalImageSpider(irr::core::stringc folder, irr::io::IFileSystem* fileSystem)
    : m_pFileSystem(fileSystem)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::canonical(folder.c_str(), ec);
    // A folder that does not resolve leaves the path empty, and Scan then finds no pictures.
    if (!ec)
        m_strFolder = absolute.native();
}

CLocalImageSpider::~CLocalImageSpider() = default;

void CLocalImageSpider::Scan()
{
    // The engine's own file list sorts the names as the wall has always
    // shown them; it is filled from the folder's listing, as the engine
    // fills it for its current directory. A folder that cannot be listed
    // (gone, or no right to read it) has no pictures.
    std::error_code ec;
    std::filesystem::directory_iterator entries(m_strFolder, ec);
    if (m_pFileSystem && !m_strFolder.empty() && !ec) {
        const irr::io::path base = (m_strFolder + '/').c_str();
        if (const auto list =
                era::wall::IrrPtr<irr::io::IFileList>::Adopt(m_pFileSystem->createEmptyFileList(base, false, false))) {
            list->addItem(base + "..", 0, 0, true, 0);
            // An error part-way turns the iterator into the end iterator, so the names read until
            // then are kept.
            for (; entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
                std::error_code typeError;
                // On an error the answer is false: the entry counts as a file and its name
                // decides.
                const bool directory = entries->is_directory(typeError);
                list->addItem(base + entries->path().filename().c_str(), 0, 0, directory, 0);
            }
            list->sort();
            for (irr::u32 i = 0; i < list->getFileCount(); ++i) {
                if (list->isDirectory(i))
                    continue;
                irr::core::stringc name = list->getFileName(i).c_str();
                if (IsPictureFileName(name)) {
                    m_items.push_back(std::make_unique<era::wall::CLocalImageItem>(m_strFolder, name));
                    m_arrItems.push_back(m_items.back().get());
                }
            }
        }
    }
    m_bScanned = true;
}

bool CLocalImageSpider::IsScanned()
{
    return m_bScanned;
}

irr::core::array<era::wall::IImageItem*> CLocalImageSpider::GetItems()
{
    return m_arrItems;
}

}  // namespace era::spider

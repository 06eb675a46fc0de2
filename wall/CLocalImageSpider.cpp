#include "wall/CLocalImageSpider.h"

#include "wall/CLocalImageItem.h"
#include "wall/IrrPtr.h"

#include <irrlicht/IFileList.h>

namespace era::spider {

namespace {
char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(const irr::core::stringc& name, const char* ending, irr::u32 length)
{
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
    : m_strFolder(std::move(folder)), m_pFileSystem(fileSystem)
{
    // A folder that cannot be entered leaves the current directory as it was;
    // the scan then lists that directory.
    if (m_pFileSystem)
        m_pFileSystem->changeWorkingDirectoryTo(m_strFolder.c_str());
}

CLocalImageSpider::~CLocalImageSpider() = default;

void CLocalImageSpider::Scan()
{
    if (m_pFileSystem) {
        if (const auto list = era::wall::IrrPtr<irr::io::IFileList>::Adopt(m_pFileSystem->createFileList())) {
            for (irr::u32 i = 0; i < list->getFileCount(); ++i) {
                if (list->isDirectory(i))
                    continue;
                irr::core::stringc name = list->getFileName(i).c_str();
                if (IsPictureFileName(name)) {
                    m_items.push_back(std::make_unique<era::wall::CLocalImageItem>(name));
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

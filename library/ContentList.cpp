/*
 * Walks a category folder depth first and builds two views of it in the same pass: a tree of rows
 * for display and a flat list of file paths. A folder's row is added after its subtree has been
 * scanned, once it is known to lead to a match. NextIndex() then steps through the flat list as a
 * ring.
 */
#include "library/ContentList.h"

#include "library/Catalogue.h"
#include "platform/files/Paths.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <utility>

namespace library {

namespace {

namespace fs = std::filesystem;
using platform::files::fromPath;
using platform::files::toPath;
using FolderId = std::pair<unsigned long, unsigned long>;

// Fills `out` with the entries of `folder`; true when a file below it
// matches. `visited` holds the folders on the way down.
bool ScanFolder(const QString& folder, const QStringList& extensions, bool listFiles, std::vector<FolderId>& visited,
                std::vector<ContentEntry>& out, QStringList& paths)
{
    // A folder reached again through a link would be scanned forever.
    struct stat st {};
    // stat follows links, so a link and the folder it names give the same device and inode pair,
    // which is what exposes a loop.
    if (::stat(toPath(folder).c_str(), &st) != 0)
        return false;
    const FolderId id{st.st_dev, st.st_ino};
    if (std::find(visited.begin(), visited.end(), id) != visited.end())
        return false;
    visited.push_back(id);

    bool found = false;
    std::error_code ec;
    fs::directory_iterator it(toPath(folder), fs::directory_options::skip_permission_denied, ec);
    // An error while opening or advancing ends the loop; what was gathered up to then is kept.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const QString name = fromPath(entry.path().filename());
        const QString full = folder + u'/' + name;
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            ContentEntry sub{name, {}, {}};
            // `paths` is shared by the whole recursion, while each level fills its own `children`.
            // Dropping `sub` loses no path, since a path is appended only where `found` becomes
            // true.
            if (ScanFolder(full, extensions, listFiles, visited, sub.children, paths)) {
                found = true;
                out.push_back(std::move(sub));
            }
            continue;
        }
        for (const QString& ext : extensions) {
            if (!catalogue::MatchesExtension(name, QStringList{ext}))
                continue;
            found = true;
            // Without `listFiles` a match still marks the folder: an album "Trip" holding a.jpg
            // becomes a row with no children.
            if (listFiles) {
                paths.append(full);
                out.push_back(ContentEntry{name, full, {}});
            }
        }
    }
    // Leaves just the ancestors of the next folder in `visited`.
    visited.pop_back();
    return found;
}

}  // namespace

void CContentList::Scan(const QString& folder, const QStringList& extensions, bool listFiles)
{
    Clear();
    std::vector<FolderId> visited;
    ScanFolder(folder, extensions, listFiles, visited, m_arrEntries, m_arrPaths);
}

// m_strLastVideo is left alone, so a rescan does not forget it.
void CContentList::Clear()
{
    m_arrPaths.clear();
    m_arrEntries.clear();
}

qsizetype CContentList::NextIndex(QString current) const
{
    // "./Storage/Vedio/a.avi" is cut to "Storage/Vedio/a.avi", which can then be found inside a
    // full path.
    while (!current.isEmpty() && (current.front() == u'.' || current.front() == u'/' || current.front() == u'\\'))
        current.remove(0, 1);
    qsizetype i = 0;
    while (i < m_arrPaths.size() && !m_arrPaths[i].contains(current))
        ++i;
    // Also the way out for an empty list, where both sides are 0.
    if (i == m_arrPaths.size())
        return -1;
    return i == m_arrPaths.size() - 1 ? 0 : i + 1;
}

}  // namespace library

/*
 * Judges a new tree by walking it category by category and adding up the items. The test for
 * leftover temporaries comes first, then the catalogue's folders, then the newspapers, which are
 * counted from paper.ini instead of from files. The first failed test returns with its reason, and
 * ok turns true just before the last return, so a result that left early is a refusal whatever its
 * item count.
 */
#include "sync/ContentCheck.h"

#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/profile/Profile.h"

#include <QFile>

namespace fs = std::filesystem;

namespace contentsync::check {
namespace {

// Counts the files of one category as the tree would list them; false
// when a folder cannot be read.
bool CountCategory(const fs::path& folder, const QStringList& extensions, long long& count, QString& unreadable)
{
    // Adds to the caller's running total without resetting it. A failed open or step leaves its
    // error in ec and ends the loop, so ec tells an unreadable folder from one walked to its end.
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError) || typeError)
            continue;
        if (catalogue::MatchesExtension(platform::files::fromPath(it->path().filename()), extensions))
            ++count;
    }
    if (ec) {
        unreadable =
            QString::fromStdString(folder.string()) + QStringLiteral(": ") + QString::fromStdString(ec.message());
        return false;
    }
    return true;
}

// A folder that does not exist counts as empty.
bool IsEmptyFolder(const fs::path& folder)
{
    std::error_code ec;
    return !fs::exists(folder, ec) || fs::is_empty(folder, ec);
}

}  // namespace

Result Check(const fs::path& root, const fs::path& tempFolder)
{
    Result result;
    if (!IsEmptyFolder(tempFolder)) {
        result.reason = QStringLiteral("temporary files of the transfer are left");
        return result;
    }
    bool anyCategory = false;
    std::error_code ec;
    for (const catalogue::CategoryInfo& info : catalogue::categories()) {
        // Joined to root, an empty key would name the root itself and count the whole tree.
        if (info.key.isEmpty())
            continue;
        const fs::path folder = root / platform::files::toPath(info.key);
        if (!fs::is_directory(folder, ec))
            continue;
        anyCategory = true;
        QString unreadable;
        if (!CountCategory(folder, info.extensions, result.items, unreadable)) {
            result.reason = QStringLiteral("cannot read ") + unreadable;
            return result;
        }
    }
    const fs::path paper = root / platform::files::toPath(catalogue::kPaper);
    if (fs::is_directory(paper, ec)) {
        anyCategory = true;
        const QString ini = platform::files::fromPath(paper / "paper.ini");
        if (QFile::exists(ini)) {
            // Opened only to prove it can be read; the entries come from readSection below, which
            // is given the path.
            QFile file(ini);
            if (!file.open(QIODevice::ReadOnly)) {
                result.reason = QStringLiteral("cannot read ") + ini;
                return result;
            }
            result.items += platform::profile::readSection(catalogue::kPaperSection, 6000, ini).size();
        }
        if (fs::exists(root / platform::files::toPath(catalogue::kHomePage.mid(catalogue::kStorage.size() + 2)), ec))
            ++result.items;
    }
    if (!anyCategory) {
        result.reason = QStringLiteral("the source has no content categories (Article, Vedio, Picture, Flash, Paper)");
        return result;
    }
    if (result.items == 0) {
        result.reason = QStringLiteral("the source's categories hold no content");
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace contentsync::check

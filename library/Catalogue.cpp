/*
 * Turns category codes, tree paths and newspaper captions into places under one content root.
 * Paths are joined as strings from ContentRoot() at call time, so SetContentRoot() moves later
 * results but not paths already handed out. The category facts sit in one constant table, from
 * which both the lookups and the folder paths draw. The root is the one piece of changeable state
 * and is read and written under a lock, because several threads resolve paths. None of the path
 * builders checks that its result exists.
 */
#include "library/Catalogue.h"

#include "platform/files/Paths.h"
#include "platform/profile/Profile.h"

#include <QMutex>
#include <QMutexLocker>
#include <array>

namespace catalogue {
namespace {

// Guards g_strRoot: set by tests before the window is made, read by the
// window and by loader threads.
QMutex g_rootLock;
QString g_strRoot;  // empty: the program folder

// Built on the first call; C++ makes that initialisation happen once even when threads race to it.
// The table is constant afterwards, so pointers and spans into it stay valid for the rest of the
// run.
const std::array<CategoryInfo, 5>& table()
{
    static const std::array<CategoryInfo, 5> t{{
        {CAT_PAPER, QString(), QStringLiteral("主页"), IMAGE_PAPER, {}, true},
        {CAT_ARTICLE, kArticle, QStringLiteral("文章"), IMAGE_PDF, {QStringLiteral("pdf")}, true},
        {CAT_VIDEO,
         kVideo,
         QStringLiteral("影音"),
         IMAGE_VIDEO,
         {QStringLiteral("avi"), QStringLiteral("wma"), QStringLiteral("mp3"), QStringLiteral("mov"),
          QStringLiteral("mmm"), QStringLiteral("mid"), QStringLiteral("rmi"), QStringLiteral("mpeg"),
          QStringLiteral("mpe"), QStringLiteral("rm"), QStringLiteral("rmvb"), QStringLiteral("asf"),
          QStringLiteral("wmv")},
         true},
        {CAT_PICTURE,
         kPicture,
         QStringLiteral("图片"),
         IMAGE_PICTURE,
         {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp")},
         false},
        {CAT_FLASH, kFlash, QStringLiteral("动画"), IMAGE_FLASH, {QStringLiteral("swf")}, true},
    }};
    return t;
}

// Folds A-Z alone and leaves other characters as they are, so matching does not depend on the
// locale.
char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

bool endsWithAsciiNoCase(const QString& name, const QString& ending)
{
    // The size test also keeps `offset` from going negative. An empty ending counts as no match,
    // otherwise it would fit any name.
    if (ending.isEmpty() || ending.size() > name.size())
        return false;
    // For "Film.AVI" and "avi" the offset is 8 - 3 = 5, so the loop compares "AVI" with "avi" and
    // succeeds.
    const qsizetype offset = name.size() - ending.size();
    for (qsizetype i = 0; i < ending.size(); ++i) {
        if (asciiLower(name.at(offset + i).unicode()) != asciiLower(ending.at(i).unicode()))
            return false;
    }
    return true;
}

}  // namespace

std::span<const CategoryInfo> categories()
{
    return table();
}

const CategoryInfo* categoryInfo(int code)
{
    for (const CategoryInfo& info : table()) {
        if (info.code == code)
            return &info;
    }
    return nullptr;
}

bool MatchesExtension(const QString& fileName, const QStringList& extensions)
{
    bool match = false;
    for (const QString& ext : extensions)
        match = endsWithAsciiNoCase(fileName, ext) || match;
    return match;
}

QString ContentRoot()
{
    {
        // The copy is returned while the lock is held. The inner block ends the lock before
        // programFolder(), which reads the file system.
        QMutexLocker lock(&g_rootLock);
        if (!g_strRoot.isEmpty())
            return g_strRoot;
    }
    return platform::files::programFolder();
}

void SetContentRoot(const QString& folder)
{
    QMutexLocker lock(&g_rootLock);
    g_strRoot = folder;
}

QString StorageRoot()
{
    return ContentRoot() + u'/' + kStorage;
}

QString CategoryFolder(int code)
{
    const CategoryInfo* info = categoryInfo(code);
    // Newspapers are in the table but have an empty key; without that test they would get the
    // Storage folder itself with a trailing slash.
    return info && !info->key.isEmpty() ? StorageRoot() + u'/' + info->key : QString();
}

QString PaperIni()
{
    return StorageRoot() + u'/' + kPaper + QStringLiteral("/paper.ini");
}

QString SetIni()
{
    return StorageRoot() + QStringLiteral("/set.ini");
}

QString PasswordFile()
{
    return ContentRoot() + u'/' + kPasswordFile;
}

QString HomePage()
{
    // kHomePage begins with its own slash, so none is added here.
    return ContentRoot() + kHomePage;
}

QString ResolvePath(const QString& path)
{
    if (path.startsWith(u'/'))
        return path;
    QString rest = path;
    // Repeated prefixes go too: "././Storage/x" becomes "Storage/x" before the root is put in
    // front.
    while (rest.startsWith(QStringLiteral("./")))
        rest.remove(0, 2);
    return ContentRoot() + u'/' + rest;
}

int ReadOnlineFlag(const QString& setIni)
{
    // The 7 is the value for a missing key; being non-zero, it ends up as offline.
    const int unnet = platform::profile::readInt(QStringLiteral("UNNET"), QStringLiteral("UNNET"), 7, setIni);
    return unnet == 0 ? 1 : 0;
}

std::span<const MirrorEntry> mirrorTable()
{
    // Newspapers whose offline copy is a mirror of their web site kept under
    // Storage/Paper. Offline mode opens these pages instead of paper.ini's
    // address.
    static const std::array<MirrorEntry, 1> t{{
        {QStringLiteral("晨光日报"),
         QStringLiteral("/Storage/Paper/晨光日报/paper.chenguang.example/cgrb/html/2026-12/16/node_1.htm")},
    }};
    return t;
}

QString MirrorPage(const QString& caption)
{
    for (const MirrorEntry& entry : mirrorTable()) {
        if (entry.caption == caption)
            return entry.page;
    }
    return {};
}

QString OfflinePaperTarget(const QString& caption, const QString& address, const QString& fallback)
{
    // The table is asked first, so a listed caption wins over whatever address came with it.
    const QString mirror = MirrorPage(caption);
    if (!mirror.isEmpty())
        return ContentRoot() + mirror;
    // "\Storage\Paper\a.htm" becomes the root plus "/Storage/Paper/a.htm". The replacement works
    // on a copy because `address` is const, and the leading separator serves as the joint.
    if (address.startsWith(u'\\') || address.startsWith(u'/'))
        return ContentRoot() + QString(address).replace(u'\\', u'/');
    return address.isEmpty() ? fallback : address;
}

}  // namespace catalogue

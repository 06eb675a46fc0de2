#include "viewers/NavigationPolicy.h"

#include "platform/files/Paths.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QUrl>

#include <string>
#include <vector>

namespace viewers {
namespace {

namespace fs = std::filesystem;

// Refusals, for an administrator who wonders why a page does not open
// (QT_LOGGING_RULES="folivar.confinement.debug=true").
Q_LOGGING_CATEGORY(lcConfinement, "folivar.confinement", QtInfoMsg)

QMutex g_storageLock;  // guards g_strStorage
QString g_strStorage;  // empty: <program folder>/Storage

// The fixed name of the web engine's built-in PDF viewer.
constexpr char kPdfViewer[] = "mhjfbmdgcfjbbpaeojofohoefgiehjai";

bool IsSchemeOf(const QUrl& url, const char* scheme)
{
    return url.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0;
}

// The local path a file: URL names, as the engine opens it: percent escapes
// decoded to the file system's bytes and dot segments removed by the text
// alone, before the disk is asked. Empty when the URL names no local file.
fs::path LocalPathOf(const QUrl& url)
{
    const QString strHost = url.host();
    if (!strHost.isEmpty() && strHost.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A NUL would cut the name short; a backslash is a separator to the
    // engine but a plain letter to the disk: neither has a safe meaning.
    if (bytes.isEmpty() || bytes[0] != '/' || bytes.contains('\0') || bytes.contains('\\'))
        return {};
    std::vector<std::string> segments;
    for (const QByteArray& segment : bytes.split('/')) {
        if (segment.isEmpty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            continue;
        }
        segments.emplace_back(segment.constData(), size_t(segment.size()));
    }
    fs::path path("/");
    for (const std::string& segment : segments)
        path /= segment;
    return path;
}

bool IsInside(const fs::path& resolved, const fs::path& folder)
{
    // Component by component, so "/x/Storage2" is not inside "/x/Storage".
    auto it = resolved.begin();
    for (const fs::path& part : folder) {
        if (it == resolved.end() || *it != part)
            return false;
        ++it;
    }
    return it != resolved.end();  // the folder itself is not a file in it
}

bool IsLocalFileAllowed(const QUrl& url, const Confinement& rules)
{
    const fs::path path = LocalPathOf(url);
    if (path.empty())
        return false;
    for (const QString& strFolder : {rules.strStorage, rules.strPlayer}) {
        if (!strFolder.isEmpty() && IsFileInside(path, platform::files::toPath(strFolder)))
            return true;
    }
    return false;
}

bool Decide(const QUrl& url, Frame frame, const Confinement& rules)
{
    if (!url.isValid())
        return false;
    const bool bInPage = frame != Frame::Main;
    if (IsSchemeOf(url, "file"))
        return IsLocalFileAllowed(url, rules);
    if (IsSchemeOf(url, "http") || IsSchemeOf(url, "https"))
        return rules.bWeb;
    if (IsSchemeOf(url, "ws") || IsSchemeOf(url, "wss"))
        return rules.bWeb && frame == Frame::Resource;
    if (IsSchemeOf(url, "about")) {
        const QString strWhat = url.path();
        return strWhat == QLatin1String("blank") || (bInPage && strWhat == QLatin1String("srcdoc"));
    }
    if (IsSchemeOf(url, "data") || IsSchemeOf(url, "blob"))
        return bInPage;
    // The engine's own PDF viewer, which shows a PDF the rule let through.
    if (IsSchemeOf(url, "chrome-extension"))
        return url.host() == QLatin1String(kPdfViewer);
    // Its styles and scripts, shared by the engine's own pages.
    if (IsSchemeOf(url, "chrome"))
        return frame == Frame::Resource && url.host() == QLatin1String("resources");
    return false;
}

}  // namespace

bool IsFileInside(const fs::path& file, const fs::path& folder)
{
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(root, ec))
        return false;
    const fs::file_status status = fs::status(file, ec);
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status))
            return false;
        const fs::path resolved = fs::canonical(file, ec);
        return !ec && IsInside(resolved, root);
    }
    // Missing: where it would be, through whatever part of it exists.
    const fs::path resolved = fs::weakly_canonical(file, ec);
    return !ec && IsInside(resolved, root);
}

bool MayReach(const QUrl& url, Frame frame, const Confinement& rules)
{
    const bool bAllowed = Decide(url, frame, rules);
    if (!bAllowed)
        qCDebug(lcConfinement) << "refused" << int(frame) << url.toString(QUrl::FullyEncoded);
    return bAllowed;
}

QString StorageFolder()
{
    QMutexLocker lock(&g_storageLock);
    if (!g_strStorage.isEmpty())
        return g_strStorage;
    return platform::files::programFolder() + QStringLiteral("/Storage");
}

void SetStorageFolder(const QString& strFolder)
{
    QMutexLocker lock(&g_storageLock);
    g_strStorage = strFolder;
}

Confinement BrowserConfinement()
{
    return Confinement{StorageFolder(), QString(), true};
}

}  // namespace viewers

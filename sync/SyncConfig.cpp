/*
 * Turns key = value text into a SyncConfig, stopping at the first bad line and naming its number.
 * Load reads the file and hands the text to Parse, which checks values with the Valid functions
 * and ParseInt, then settles the status target and the host name after the last line, when all
 * keys are known. The result may be used only when the answer is true, since a failed parse can
 * leave it partly filled.
 */
#include "sync/SyncConfig.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtGlobal>

namespace contentsync::settings {
namespace {

// Characters that mean something to a shell, to rsync's filter rules or to
// a terminal. None has a place in a source, a host or a local-only path.
bool HasUnsafeCharacter(const QString& text, bool allowSpace)
{
    // Control characters are refused along with these. Spaces are left to the caller, since only
    // local folders and local-only paths may hold them.
    static const QString kSpecial = QStringLiteral("`$;|&<>'\"\\*?[]{}()!#~");
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || kSpecial.contains(c))
            return true;
        if (c == u' ' && !allowSpace)
            return true;
    }
    return false;
}

// Compares whole segments: a/../b is caught, a..b is not.
bool HasDotDotSegment(const QString& path)
{
    const QStringList parts = path.split(u'/');
    return parts.contains(QStringLiteral(".."));
}

// On failure out keeps its earlier value. Trailing text or a number too large for an int already
// fails in toInt.
bool ParseInt(const QString& text, int low, int high, int& out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Turns /srv/content// into /srv/content but keeps a lone slash, the root folder. It also lets
// a/b/ and a/b count as the same local entry in Parse.
QString Trimmed(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

}  // namespace

QString DefaultConfigPath()
{
    const QString fromEnv = qEnvironmentVariable("FOLIVAR_SYNC_CONF");
    // A variable set to an empty value counts as unset.
    return fromEnv.isEmpty() ? QStringLiteral("/etc/folivar/sync.conf") : fromEnv;
}

bool ValidHostName(const QString& host)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,62}$"));
    return re.match(host).hasMatch();
}

// kind is written before the checks are complete, so it means something only when the result is
// true. A leading dash is refused because a command line could take it for an option.
bool ValidSource(const QString& source, SourceKind& kind)
{
    if (source.isEmpty() || source.startsWith(u'-') || HasDotDotSegment(source))
        return false;
    if (source.startsWith(u'/')) {
        kind = SourceKind::Local;
        return !HasUnsafeCharacter(source, true);
    }
    // rsync://host[:port]/module[/path]
    static const QRegularExpression daemon(QStringLiteral(
        "^rsync://([A-Za-z0-9][A-Za-z0-9.-]*|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?/[A-Za-z0-9._-]+(/.*)?$"));
    // [user@]host:path; "host::module" (daemon over a shell) is not taken.
    static const QRegularExpression shell(
        QStringLiteral("^([A-Za-z0-9_][A-Za-z0-9._-]*@)?[A-Za-z0-9][A-Za-z0-9.-]*:[^:].*$"));
    if (source.startsWith(QStringLiteral("rsync://"))) {
        kind = SourceKind::Daemon;
        // Host, port and module are held to the pattern; the path is checked.
        const auto m = daemon.match(source);
        // Only the path goes through the character test, since the brackets of an IPv6 host are in
        // kSpecial and would be refused. Without a path the capture is empty and passes.
        return m.hasMatch() && !HasUnsafeCharacter(m.captured(3), false);
    }
    kind = SourceKind::Ssh;
    return !HasUnsafeCharacter(source, false) && shell.match(source).hasMatch();
}

bool ValidLocalPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/') || HasUnsafeCharacter(path, true))
        return false;
    // An empty part means a doubled or trailing slash; Parse trims the trailing ones beforehand.
    for (const QString& part : path.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return true;
}

bool Parse(const QString& text, SyncConfig& out, QString& error)
{
    out = SyncConfig{};
    // set.ini stays on the list whatever the text says; local lines only add to it.
    out.localOnly = {QStringLiteral("set.ini")};
    QString push = QStringLiteral("no");
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        // Zero means an empty key, -1 no equals sign. Only the first sign splits, so a value may
        // hold others.
        if (eq <= 0) {
            error = where + QStringLiteral("expected key = value");
            return false;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"source") {
            out.source = Trimmed(value);
            if (!ValidSource(out.source, out.kind)) {
                error = where
                        + QStringLiteral(
                            "source is not an absolute folder, rsync://host/module/path "
                            "or user@host:path without special characters");
                return false;
            }
        } else if (key == u"local") {
            const QString path = Trimmed(value);
            if (!ValidLocalPath(path)) {
                error = where + QStringLiteral("local must be a plain path under Storage");
                return false;
            }
            if (!out.localOnly.contains(path))
                out.localOnly.append(path);
        } else if (key == u"push_status") {
            // Judged after the loop, because yes needs the source, which may stand on a later
            // line.
            push = Trimmed(value);
        } else if (key == u"host") {
            out.host = value;
            if (!ValidHostName(value)) {
                error = where + QStringLiteral("host may hold only letters, digits, '.', '_' and '-'");
                return false;
            }
        } else if (key == u"bwlimit") {
            if (!ParseInt(value, 0, 10'000'000, out.bwlimitKiB)) {
                error = where + QStringLiteral("bwlimit is KiB per second, 0 to 10000000");
                return false;
            }
        } else if (key == u"timeout") {
            if (!ParseInt(value, 5, 3600, out.timeoutSeconds)) {
                error = where + QStringLiteral("timeout is seconds, 5 to 3600");
                return false;
            }
        } else {
            error = where + QStringLiteral("unknown setting ") + key;
            return false;
        }
    }
    if (out.source.isEmpty()) {
        error = QStringLiteral("no source set");
        return false;
    }
    if (push == u"yes") {
        out.statusTarget = out.source + QStringLiteral("/status");
    } else if (push != u"no") {
        SourceKind kind;
        if (!ValidSource(push, kind)) {
            error = QStringLiteral("push_status is yes, no or a destination written like a source");
            return false;
        }
        out.statusTarget = push;
    }
    if (out.host.isEmpty()) {
        out.host = QSysInfo::machineHostName();
        // Unlike a bad host line, an unusable machine name is no error: a fixed name replaces it.
        if (!ValidHostName(out.host))
            out.host = QStringLiteral("station");
    }
    return true;
}

bool Load(const QString& path, SyncConfig& out, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // A configuration file is a few lines; anything far larger is not one.
    const QByteArray bytes = file.read(64 * 1024);
    if (!Parse(QString::fromUtf8(bytes), out, error)) {
        error = path + QStringLiteral(": ") + error;
        return false;
    }
    return true;
}

// A file that exists but does not parse counts as not configured, and its error text is dropped.
bool SyncConfigured(const QString& path)
{
    SyncConfig config;
    QString error;
    return QFile::exists(path) && Load(path, config, error);
}

}  // namespace contentsync::settings

#include "platform/system_settings/SystemSettings.h"

#include "platform/files/AtomicFile.h"
#include "platform/log/Log.h"
#include "platform/system_settings/UsbStorageLock.h"

#include <QByteArray>
#include <QProcess>
#include <QStringDecoder>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace platform::system_settings {
namespace fs = std::filesystem;

namespace {

// The program's own path, read from the kernel so it is right whatever the
// current directory or argv[0] say.
fs::path RunningExecutable()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

bool EnsureFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return !ec && fs::is_directory(folder, ec);
}

bool RemoveIfPresent(const fs::path& file)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return false;  // a parent is not a folder, or cannot be searched
    if (!fs::exists(st))
        return true;
    if (fs::is_directory(st))
        return false;  // something else took the name; leave it alone
    return fs::remove(file, ec) && !ec;
}

bool WriteFile(const fs::path& file, const QString& text)
{
    if (!EnsureFolder(file.parent_path()))
        return false;
    const QByteArray bytes = text.toUtf8();
    return files::writeFileAtomically(file, std::string_view(bytes.constData(), size_t(bytes.size())));
}

// The path as text when it is valid UTF-8 (a desktop entry is UTF-8 text).
bool PathText(const fs::path& path, QString& text)
{
    const std::string& raw = path.native();
    if (raw.empty())
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder.decode(QByteArrayView(raw.data(), qsizetype(raw.size())));
    if (decoder.hasError())
        return false;
    // Other control characters have no spelling in a desktop entry.
    for (QChar c : text)
        if ((c.unicode() < 0x20 && c != u'\n' && c != u'\t' && c != u'\r') || c.unicode() == 0x7f)
            return false;
    return true;
}

// Runs "<elevator> -n -- <helper> <word>" and waits for it with a deadline:
// a helper that hangs must not freeze the console.
bool RunUsbHelper(const Locations& where, const char* word)
{
    constexpr int kStartMs = 5000;
    constexpr int kFinishMs = 15000;
    QProcess helper;
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(QString::fromStdString(where.elevator.string()),
                 {QStringLiteral("-n"), QStringLiteral("--"), QString::fromStdString(where.usbHelper.string()),
                  QString::fromLatin1(word)});
    if (!helper.waitForStarted(kStartMs)) {
        qCWarning(lcAdmin).noquote() << "USB storage: cannot start" << QString::fromStdString(where.elevator.string());
        return false;
    }
    if (!helper.waitForFinished(kFinishMs)) {
        helper.kill();
        helper.waitForFinished(1000);
        qCWarning(lcAdmin) << "USB storage: the helper did not answer within" << kFinishMs / 1000 << "s";
        return false;
    }
    const bool bOk = helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
    if (!bOk)
        qCWarning(lcAdmin).noquote()
            << QStringLiteral("USB storage: helper refused or failed (%1):").arg(QLatin1String(word))
            << QString::fromLocal8Bit(helper.readAll()).simplified().left(300);
    return bOk;
}

}  // namespace

Locations DefaultLocations()
{
    Locations where;
    where.root = "/";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        where.configHome = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        where.configHome = fs::path(home) / ".config";
    where.systemWide = ::geteuid() == 0;
    where.executable = RunningExecutable();
    if (!where.systemWide && !where.executable.empty()) {
        const fs::path helper = where.executable.parent_path() / "libexec/folivar-usb-storage";
        std::error_code ec;
        if (fs::is_regular_file(helper, ec))
            where.usbHelper = helper;
    }
    return where;
}

fs::path BootStartOffMarker(const Locations& where)
{
    if (where.configHome.empty())
        return {};  // no configuration folder: there is no boot service of ours either
    return where.configHome / "folivar/boot-start-off";
}

fs::path AutostartEntry(const Locations& where)
{
    if (where.systemWide)
        return where.root / "etc/xdg/autostart/folivar.desktop";
    return where.configHome / "autostart/folivar.desktop";
}

fs::path UsbStorageConfig(const Locations& where)
{
    return where.root / "etc/modprobe.d" / kUsbStorageConfigName;
}

QString DesktopStringValue(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");  // a leading blank would be trimmed
        else
            out += c;
    }
    return out;
}

QString DesktopExecValue(const fs::path& program)
{
    QString path;
    if (!PathText(program, path))
        return {};
    // Inside double quotes the Exec rules escape ", `, $ and \ with a
    // backslash; % starts a field code and is doubled. The whole value is
    // then a string, whose own escapes are applied on top (so a backslash
    // in the path ends up as four).
    QString quoted = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return DesktopStringValue(quoted);
}

bool EnableAutostart(const Locations& where)
{
    const QString exec = DesktopExecValue(where.executable);
    QString folder;
    if (exec.isEmpty() || !PathText(where.executable.parent_path(), folder))
        return false;
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Folivar\n"
                              "Exec=%1\n"
                              "Path=%2\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(exec, DesktopStringValue(folder));
    const bool bEntry = WriteFile(AutostartEntry(where), entry);
    const fs::path marker = BootStartOffMarker(where);
    return bEntry && (marker.empty() || RemoveIfPresent(marker));
}

bool DisableAutostart(const Locations& where)
{
    const bool bEntry = RemoveIfPresent(AutostartEntry(where));
    const fs::path marker = BootStartOffMarker(where);
    if (marker.empty())
        return bEntry;
    return WriteFile(marker, QStringLiteral("The kiosk's boot service stays off while this file exists.\n")) && bEntry;
}

bool DisableUsbStorage(const Locations& where)
{
    if (!where.usbHelper.empty())
        return RunUsbHelper(where, "off");
    return WriteFile(UsbStorageConfig(where),
                     QString::fromLatin1(kUsbStorageLockConfig.data(), qsizetype(kUsbStorageLockConfig.size())));
}

bool EnableUsbStorage(const Locations& where)
{
    if (!where.usbHelper.empty())
        return RunUsbHelper(where, "on");
    return RemoveIfPresent(UsbStorageConfig(where));
}

}  // namespace platform::system_settings

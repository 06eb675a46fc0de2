#pragma once

#include <QString>
#include <filesystem>

// The two system settings of the administrator console: whether the kiosk
// starts when the system starts, and whether USB mass-storage devices can be
// used. Each operation reports whether the system now is as asked; nothing
// throws. Every file is replaced atomically.
namespace platform::system_settings {

// Where the settings live. The defaults describe the running system; tests
// point `root` and `configHome` into a temporary folder.
struct Locations {
    // Prefix of the machine-wide folders (/etc/xdg/autostart, /etc/modprobe.d).
    std::filesystem::path root = "/";
    // The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
    std::filesystem::path configHome;
    // True: the autostart entry is machine-wide (the kiosk runs as root).
    bool systemWide = false;
    // The program started by the autostart entry.
    std::filesystem::path executable;
};

// The running system: root "/", the caller's configuration folder,
// machine-wide when running as root, the running executable.
Locations DefaultLocations();

// The autostart entry: <root>/etc/xdg/autostart/folivar.desktop when
// machine-wide, else <configHome>/autostart/folivar.desktop.
std::filesystem::path AutostartEntry(const Locations& where);

// Writes the autostart entry that starts `executable` in its own folder.
// False when the entry cannot be written or the path cannot be expressed
// in a desktop entry (not UTF-8, or empty).
bool EnableAutostart(const Locations& where);

// Removes the autostart entry. True when no entry remains (also when there
// was none); false when it cannot be removed.
bool DisableAutostart(const Locations& where);

// <root>/etc/modprobe.d/folivar-usb-storage.conf
std::filesystem::path UsbStorageConfig(const Locations& where);

// Writes a modprobe configuration that refuses to load the usb-storage
// driver, so mass-storage devices plugged in afterwards are not attached.
// A driver already loaded stays loaded until it is unloaded or the
// system restarts.
bool DisableUsbStorage(const Locations& where);

// Removes that configuration. True when it is gone (also when there was
// none); false when it cannot be removed.
bool EnableUsbStorage(const Locations& where);

// The Exec value of a desktop entry that runs `program` without
// arguments: quoted and escaped by the desktop entry rules (the quoting
// rules of the Exec key, then the escapes of a string value). Empty when
// the path is not valid UTF-8 or is empty.
QString DesktopExecValue(const std::filesystem::path& program);

// A desktop entry string value with its escapes (\\, \n, \t, \r, and a
// leading blank as \s).
QString DesktopStringValue(const QString& text);

}  // namespace platform::system_settings

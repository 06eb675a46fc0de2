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
    // A kiosk that does not run as root changes the USB-storage setting
    // through this root helper ("<helper> on|off", started with `sudo -n`).
    // Empty: the configuration file is written directly.
    std::filesystem::path usbHelper;
    // The program that starts privileged commands without asking for a
    // password (sudo); tests put another program here.
    std::filesystem::path elevator = "/usr/bin/sudo";
};

// The running system: root "/", the caller's configuration folder,
// machine-wide when running as root, the running executable, and for a
// kiosk not running as root the helper libexec/folivar-usb-storage of its
// program folder when there is one.
Locations DefaultLocations();

// The marker that keeps the kiosk's boot service from starting:
// <configHome>/folivar/boot-start-off. The service is skipped while it
// exists, so the console can switch the start at boot off and on without
// root rights.
std::filesystem::path BootStartOffMarker(const Locations& where);

// The autostart entry: <root>/etc/xdg/autostart/folivar.desktop when
// machine-wide, else <configHome>/autostart/folivar.desktop.
std::filesystem::path AutostartEntry(const Locations& where);

// Turns the start with the system on: writes the autostart entry that
// starts `executable` in its own folder (for desktop sessions) and removes
// the boot service's off marker. False when either fails, or the path
// cannot be expressed in a desktop entry (not UTF-8, or empty).
bool EnableAutostart(const Locations& where);

// Turns it off: removes the autostart entry and writes the off marker.
// True when no entry remains (also when there was none) and the marker is
// there; false otherwise.
bool DisableAutostart(const Locations& where);

// <root>/etc/modprobe.d/folivar-usb-storage.conf
std::filesystem::path UsbStorageConfig(const Locations& where);

// Writes a modprobe configuration that refuses to load the usb-storage
// driver, so mass-storage devices plugged in afterwards are not attached.
// A driver already loaded stays loaded until it is unloaded or the
// system restarts. With a helper, the helper writes it ("off"); false when
// it is refused, fails or does not answer within a few seconds.
bool DisableUsbStorage(const Locations& where);

// Removes that configuration (with a helper: "on"). True when it is gone
// (also when there was none); false when it cannot be removed.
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

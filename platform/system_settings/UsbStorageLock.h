#pragma once

#include <string_view>

// The modprobe configuration that keeps USB mass-storage devices from being
// attached, shared by the kiosk (when it runs as root) and the root helper
// that writes it for a kiosk that does not.
namespace platform::system_settings {

// Its name in /etc/modprobe.d.
inline constexpr std::string_view kUsbStorageConfigName = "folivar-usb-storage.conf";

// "blacklist" alone only stops loading by device alias: an explicit
// modprobe, or uas (which depends on usb-storage), would still load the
// driver. "install ... /bin/false" makes every load of it fail; the
// blacklist line keeps udev from trying (and logging) at each plug-in.
inline constexpr std::string_view kUsbStorageLockConfig =
    "# Written by Folivar: USB mass-storage devices are not attached.\n"
    "blacklist usb-storage\n"
    "install usb-storage /bin/false\n";

}  // namespace platform::system_settings

// folivar-usb-storage on|off
//
// The one privileged step of the kiosk: lets USB mass-storage devices be
// used ("on") or blocks them ("off") by removing or writing Folivar's own
// file in /etc/modprobe.d. It runs as root for the kiosk's user alone
// (through a sudoers rule naming exactly this program and these two words)
// and so takes nothing from outside but the one word: no paths, no
// environment, no other file.
#include "platform/files/AtomicFile.h"
#include "platform/system_settings/UsbStorageLock.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace ss = platform::system_settings;

int Usage()
{
    std::fputs(
        "usage: folivar-usb-storage on|off\n"
        "  on   USB mass-storage devices can be used\n"
        "  off  USB mass-storage devices plugged in from now on are not attached\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return Usage();
    const std::string_view word = argv[1];
    if (word != "on" && word != "off")
        return Usage();
    if (::geteuid() != 0) {
        std::fputs("folivar-usb-storage: must run as root\n", stderr);
        return 1;
    }
    ::umask(022);
    const std::filesystem::path file = std::filesystem::path("/etc/modprobe.d") / ss::kUsbStorageConfigName;
    if (word == "off") {
        // The folder belongs to kmod; a system without it has none yet.
        if (::mkdir(file.parent_path().c_str(), 0755) != 0 && errno != EEXIST) {
            std::perror("folivar-usb-storage: cannot create /etc/modprobe.d");
            return 1;
        }
        if (!platform::files::writeFileAtomically(file, ss::kUsbStorageLockConfig)) {
            std::perror("folivar-usb-storage: cannot write /etc/modprobe.d");
            return 1;
        }
        return 0;
    }
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        std::perror("folivar-usb-storage: cannot remove its file in /etc/modprobe.d");
        return 1;
    }
    return 0;
}

// Start with the system and the USB storage lock, in a temporary root.
#include "common/TempDir.h"
#include "platform/system_settings/SystemSettings.h"

#include <QString>
#include <gtest/gtest.h>

namespace ss = platform::system_settings;
namespace fs = std::filesystem;

namespace {

ss::Locations In(const TempDir& dir, bool systemWide)
{
    ss::Locations where;
    where.root = dir / "root";
    where.configHome = dir / "home/.config";
    where.systemWide = systemWide;
    where.executable = "/opt/folivar/bin/folivar";
    return where;
}

TEST(SystemSettings, AutostartEntryMachineWideAndPerUser)
{
    TempDir dir;
    for (bool systemWide : {true, false}) {
        const ss::Locations where = In(dir, systemWide);
        const fs::path entry = systemWide ? dir / "root/etc/xdg/autostart/folivar.desktop"
                                          : dir / "home/.config/autostart/folivar.desktop";
        EXPECT_EQ(ss::AutostartEntry(where), entry);
        ASSERT_TRUE(ss::EnableAutostart(where));
        const std::string text = TempDir::read(entry);
        EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
        EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
        EXPECT_NE(text.find("\nExec=\"/opt/folivar/bin/folivar\"\n"), std::string::npos);
        EXPECT_NE(text.find("\nPath=/opt/folivar/bin\n"), std::string::npos);
        EXPECT_EQ(fs::status(entry).permissions() & fs::perms::others_read, fs::perms::others_read);
        // Enabling again rewrites the same entry.
        EXPECT_TRUE(ss::EnableAutostart(where));
        EXPECT_TRUE(ss::DisableAutostart(where));
        EXPECT_FALSE(fs::exists(entry));
        // Already off: nothing to remove, the system is as asked.
        EXPECT_TRUE(ss::DisableAutostart(where));
    }
}

TEST(SystemSettings, DefaultLocationsDescribeTheRunningProgram)
{
    const ss::Locations where = ss::DefaultLocations();
    EXPECT_EQ(where.root, fs::path("/"));
    EXPECT_TRUE(where.executable.is_absolute());
    EXPECT_EQ(where.executable.filename(), "test_system_settings");
}

struct ExecCase {
    const char* path;
    const char* exec;  // as written in the file
};

class ExecQuoting : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecQuoting, FollowsDesktopEntryRules)
{
    EXPECT_EQ(ss::DesktopExecValue(GetParam().path), QString::fromUtf8(GetParam().exec));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExecQuoting,
    ::testing::Values(ExecCase{"/opt/folivar/folivar", R"("/opt/folivar/folivar")"},
                      ExecCase{"/opt/my kiosk/folivar", R"("/opt/my kiosk/folivar")"},
                      ExecCase{"/opt/a\"b/folivar", R"("/opt/a\\"b/folivar")"},
                      ExecCase{"/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`")"},
                      ExecCase{"/opt/back\\slash", R"("/opt/back\\\\slash")"},
                      ExecCase{"/opt/100%/folivar", R"("/opt/100%%/folivar")"},
                      ExecCase{"/opt/a;b&c|d'e/阅览", R"("/opt/a;b&c|d'e/阅览")"},
                      ExecCase{"/opt/new\nline", R"("/opt/new\nline")"}));

TEST(SystemSettings, PathsThatCannotBeWrittenAreRefused)
{
    TempDir dir;
    ss::Locations where = In(dir, true);
    where.executable = fs::path(std::string("/opt/\xff\xfe/folivar"));  // not UTF-8
    EXPECT_TRUE(ss::DesktopExecValue(where.executable).isEmpty());
    EXPECT_FALSE(ss::EnableAutostart(where));
    where.executable.clear();
    EXPECT_FALSE(ss::EnableAutostart(where));
    EXPECT_FALSE(fs::exists(ss::AutostartEntry(where)));
}

TEST(SystemSettings, UsbStorageConfiguration)
{
    TempDir dir;
    const ss::Locations where = In(dir, true);
    const fs::path conf = dir / "root/etc/modprobe.d/folivar-usb-storage.conf";
    EXPECT_EQ(ss::UsbStorageConfig(where), conf);
    ASSERT_TRUE(ss::DisableUsbStorage(where));
    const std::string text = TempDir::read(conf);
    EXPECT_NE(text.find("\ninstall usb-storage /bin/false\n"), std::string::npos);
    EXPECT_NE(text.find("\nblacklist usb-storage\n"), std::string::npos);
    EXPECT_TRUE(ss::EnableUsbStorage(where));
    EXPECT_FALSE(fs::exists(conf));
    EXPECT_TRUE(ss::EnableUsbStorage(where));
}

// A root that is a file: nothing under it can be written or removed.
TEST(SystemSettings, EveryOperationReportsFailure)
{
    TempDir dir;
    dir.write("root", "not a folder");
    dir.write("home", "not a folder");
    for (bool systemWide : {true, false}) {
        const ss::Locations where = In(dir, systemWide);
        EXPECT_FALSE(ss::EnableAutostart(where));
        EXPECT_FALSE(ss::DisableAutostart(where));
    }
    const ss::Locations where = In(dir, true);
    EXPECT_FALSE(ss::DisableUsbStorage(where));
    EXPECT_FALSE(ss::EnableUsbStorage(where));
    EXPECT_EQ(TempDir::read(dir / "root"), "not a folder");
}

// A folder standing on the entry's name is not ours to remove.
TEST(SystemSettings, ForeignFolderOnTheNameIsLeftAlone)
{
    TempDir dir;
    const ss::Locations where = In(dir, true);
    fs::create_directories(ss::UsbStorageConfig(where));
    EXPECT_FALSE(ss::EnableUsbStorage(where));
    EXPECT_FALSE(ss::DisableUsbStorage(where));
    EXPECT_TRUE(fs::is_directory(ss::UsbStorageConfig(where)));
}

}  // namespace

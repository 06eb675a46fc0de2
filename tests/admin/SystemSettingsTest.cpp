// Start with the system and the USB storage lock, in a temporary root.
#include "common/TempDir.h"
#include "platform/system_settings/SystemSettings.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace ss = platform::system_settings;
namespace fs = std::filesystem;

namespace {

// Puts both the system root and the user's configuration folder inside the temporary folder, so
// that the entries and settings are written there and not on the machine running the test.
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
    // Both kinds share one folder, but the entry lies under root/etc/xdg in the first pass and
    // under home/.config in the second.
    for (bool systemWide : {true, false}) {
        const ss::Locations where = In(dir, systemWide);
        const fs::path entry = systemWide ? dir / "root/etc/xdg/autostart/folivar.desktop"
                                          : dir / "home/.config/autostart/folivar.desktop";
        EXPECT_EQ(ss::AutostartEntry(where), entry);
        ASSERT_TRUE(ss::EnableAutostart(where));
        const std::string text = TempDir::read(entry);
        // The searched pieces include their line breaks, so a key must start its own line and its
        // value must end there. A longer value or a commented-out key would not match.
        EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
        EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
        EXPECT_NE(text.find("\nExec=\"/opt/folivar/bin/folivar\"\n"), std::string::npos);
        // The working folder is the folder of the executable.
        EXPECT_NE(text.find("\nPath=/opt/folivar/bin\n"), std::string::npos);
        // Masks out the one bit of interest: a machine-wide entry has to be readable by accounts
        // other than the one that wrote it.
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
    // The running program here is the test itself, so renaming its binary means changing this name
    // too.
    EXPECT_EQ(where.executable.filename(), "test_system_settings");
}

struct ExecCase {
    const char* path;
    const char* exec;  // as written in the file
};

class ExecQuoting : public ::testing::TestWithParam<ExecCase> {};

// Two layers of escaping add up. Inside the quotes a backslash goes before a quote, backtick,
// dollar or backslash, then the file format doubles each backslash. So a"b first becomes a\"b and
// is written a\\"b, and a single backslash ends up as four. A percent sign is doubled, because a
// single one starts a field code.
TEST_P(ExecQuoting, FollowsDesktopEntryRules)
{
    EXPECT_EQ(ss::DesktopExecValue(GetParam().path), QString::fromUtf8(GetParam().exec));
}

// The last two cases mark the limits: shell characters such as ; & | and the Chinese name pass
// unchanged inside the quotes, and a real line break is written as \n so that the value stays on
// one line.
INSTANTIATE_TEST_SUITE_P(Paths, ExecQuoting,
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
    // An empty value is how DesktopExecValue reports a path it cannot express. EnableAutostart
    // must then return false, as it must for an empty path.
    EXPECT_TRUE(ss::DesktopExecValue(where.executable).isEmpty());
    EXPECT_FALSE(ss::EnableAutostart(where));
    where.executable.clear();
    EXPECT_FALSE(ss::EnableAutostart(where));
    // Refusing also means leaving no entry behind, not even a partial one.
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
    // Both lines are needed. modprobe runs the install command in place of loading the module, so
    // an explicit request loads nothing; blacklist only stops loading through the module's
    // aliases.
    EXPECT_NE(text.find("\ninstall usb-storage /bin/false\n"), std::string::npos);
    EXPECT_NE(text.find("\nblacklist usb-storage\n"), std::string::npos);
    EXPECT_TRUE(ss::EnableUsbStorage(where));
    EXPECT_FALSE(fs::exists(conf));
    // With the file already gone, enabling still succeeds.
    EXPECT_TRUE(ss::EnableUsbStorage(where));
}

// A root that is a file: nothing under it can be written or removed.
TEST(SystemSettings, EveryOperationReportsFailure)
{
    TempDir dir;
    // A plain file where a folder is expected stops writing even for root, which permission bits
    // would not.
    dir.write("root", "not a folder");
    dir.write("home", "not a folder");
    for (bool systemWide : {true, false}) {
        const ss::Locations where = In(dir, systemWide);
        EXPECT_FALSE(ss::EnableAutostart(where));
        // Switching off fails here, although it succeeds when the entry is merely absent.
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
    // The folder is empty on purpose: a plain filesystem remove would delete an empty folder, and
    // the last check would notice.
    fs::create_directories(ss::UsbStorageConfig(where));
    EXPECT_FALSE(ss::EnableUsbStorage(where));
    EXPECT_FALSE(ss::DisableUsbStorage(where));
    EXPECT_TRUE(fs::is_directory(ss::UsbStorageConfig(where)));
}

// The boot service is switched by a marker in the kiosk user's own
// configuration folder: no root rights needed for it.
TEST(SystemSettings, StartAtBootMarkerFollowsTheBox)
{
    TempDir dir;
    for (bool systemWide : {true, false}) {
        const ss::Locations where = In(dir, systemWide);
        const fs::path marker = dir / "home/.config/folivar/boot-start-off";
        EXPECT_EQ(ss::BootStartOffMarker(where), marker);
        // Called with no entry present, it still has to create the marker. The marker means off,
        // so entry and marker are never both there after a successful call.
        ASSERT_TRUE(ss::DisableAutostart(where));
        EXPECT_TRUE(fs::is_regular_file(marker));
        EXPECT_FALSE(fs::exists(ss::AutostartEntry(where)));
        ASSERT_TRUE(ss::EnableAutostart(where));
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_TRUE(fs::exists(ss::AutostartEntry(where)));
    }
    // Without a configuration folder there is no marker, and nothing is
    // written relative to the current directory.
    ss::Locations where = In(dir, true);
    where.configHome.clear();
    EXPECT_TRUE(ss::BootStartOffMarker(where).empty());
    // The entry under the system root can still be switched off without the marker.
    EXPECT_TRUE(ss::DisableAutostart(where));
    EXPECT_FALSE(fs::exists("folivar/boot-start-off"));
}

// With a helper, the kiosk never writes the configuration itself: when the
// helper cannot be reached or is refused, the operation fails and nothing
// appears in its place.
TEST(SystemSettings, RefusedHelperIsReportedAndNotBypassed)
{
    TempDir dir;
    // Two ways to fail: /bin/false starts and exits with an error, like a refusal, and the second
    // program cannot be started at all.
    const char* elevators[] = {"/bin/false", "/nonexistent/sudo"};
    for (const char* elevator : elevators) {
        ss::Locations where = In(dir, false);
        where.usbHelper = dir / "folivar-usb-storage";
        where.elevator = elevator;
        EXPECT_FALSE(ss::DisableUsbStorage(where)) << elevator;
        EXPECT_FALSE(fs::exists(ss::UsbStorageConfig(where))) << elevator;
        // Now the other direction: a lock file is put in place by hand, and the failed unlock must
        // leave it there.
        fs::create_directories(ss::UsbStorageConfig(where).parent_path());
        dir.write("root/etc/modprobe.d/folivar-usb-storage.conf", "locked");
        EXPECT_FALSE(ss::EnableUsbStorage(where)) << elevator;
        EXPECT_TRUE(fs::exists(ss::UsbStorageConfig(where))) << elevator;
        // Clears the lock for the next elevator, whose first check expects no file.
        fs::remove(ss::UsbStorageConfig(where));
    }
}

// The root helper takes exactly one of two words; anything else is refused
// before it looks at the system.
TEST(SystemSettings, HelperAcceptsOnlyOnOrOff)
{
    const QString helper = qEnvironmentVariable("FOLIVAR_BIN_DIR") + QStringLiteral("/libexec/folivar-usb-storage");
    ASSERT_TRUE(fs::is_regular_file(helper.toStdString()));
    // The real system path, not one in a temporary folder. The machine may already have the file,
    // so the test compares with the state before and does not expect it to be absent.
    const fs::path conf = "/etc/modprobe.d/folivar-usb-storage.conf";
    const bool before = fs::exists(conf);
    // No argument, wrong case, a second argument, an option, an empty word, a trailing space and a
    // path: near misses that a loose comparison could let through.
    const QStringList refused[] = {{},
                                   {QStringLiteral("ON")},
                                   {QStringLiteral("on"), QStringLiteral("off")},
                                   {QStringLiteral("off"), QStringLiteral("/tmp/x")},
                                   {QStringLiteral("--help")},
                                   {QStringLiteral("")},
                                   {QStringLiteral("on ")},
                                   {QStringLiteral("../../tmp/off")}};
    for (const QStringList& args : refused) {
        QProcess p;
        p.start(helper, args);
        // Also false when the helper could not be started, so the exit code below comes from a
        // real run.
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(u'|').toStdString();
        EXPECT_TRUE(p.readAllStandardError().startsWith("usage: folivar-usb-storage on|off"));
        EXPECT_EQ(fs::exists(conf), before);
    }
}

}  // namespace

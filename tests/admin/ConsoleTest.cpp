// The administrator console: sheet buttons, exit, and the general page.
#include "AdminTestSupport.h"
#include "admin/CArticleDlg.h"
#include "admin/CPaperDlg.h"
#include "admin/CTabDlg.h"
#include "library/KioskSettings.h"
#include "common/BadInputs.h"
#include "common/TempDir.h"
#include "platform/profile/Profile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

using library::CKioskSettings;

using admin::CPaperDlg;
using admin::CTabDlg;

namespace fs = std::filesystem;

namespace {

// Stands where the kiosk's main window stands: counts the close requests
// it gets.
class MainWindowProbe final : public QDialog {
public:
    int m_nCloses = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The base class handler hides the window, so the exit tests can check two things: how
        // many close requests came, and that the window is no longer visible.
        ++m_nCloses;
        QDialog::closeEvent(event);
    }
};

// These settings use one name for both section and key, so "UNNET" reads UNNET= under [UNNET]. The
// default "<missing>" tells an absent entry from a stored "0".
QString SetIni(const QString& section)
{
    return platform::profile::readString(section, section, QStringLiteral("<missing>"), 100, catalogue::SetIni());
}

class ConsoleTest : public ::testing::Test {
protected:
    // m_root is given the path of m_dir, so m_dir has to be declared first. The Paper folder is
    // made here because adding a newspaper fails without it.
    ConsoleTest() : m_root(m_dir.qpath())
    {
        fs::create_directories(m_dir / "Storage/Paper");
        m_main.show();
    }

    // Call this after the test's files are in place, so the page opens on them. A second call
    // replaces the console, which the tests that loop over unreadable files use to begin each
    // round with a fresh one.
    void Open()
    {
        m_console = std::make_unique<CTabDlg>(&m_main, &m_settings);
        // Clicks on the page's boxes change system files. The root is moved into the test's own
        // folder before the console is shown, so autostart and modprobe files land under sysroot
        // and not on the machine running the tests.
        platform::system_settings::Locations locations = platform::system_settings::DefaultLocations();
        locations.root = m_dir / "sysroot";
        locations.configHome = m_dir / "home/.config";
        locations.systemWide = true;
        locations.executable = "/opt/folivar/folivar";
        Page()->SetSystemLocations(locations);
        m_console->show();
    }
    CPaperDlg* Page() { return PageOf<CPaperDlg>(m_console.get()); }
    // Clicks near the left edge, where a check box has its indicator. The middle of a wide box can
    // lie beyond its label, and Qt ignores a click there.
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); }

    // The order of these members matters. They are destroyed from last to first: the console goes
    // while the main window and settings it was given still exist, and the content root is reset
    // before its folder is removed.
    TempDir m_dir;
    ContentRootScope m_root;
    MessageBoxWatcher m_boxes;
    CKioskSettings m_settings;
    MainWindowProbe m_main;
    std::unique_ptr<CTabDlg> m_console;
};

TEST_F(ConsoleTest, SheetButtonsAndPages)
{
    Open();
    EXPECT_EQ(m_console->windowTitle(), QStringLiteral("管理员控制台"));
    ASSERT_EQ(Tabs(m_console.get())->count(), 3);
    EXPECT_EQ(Tabs(m_console.get())->tabText(0), QStringLiteral("综合信息"));
    EXPECT_EQ(Tabs(m_console.get())->tabText(1), QStringLiteral("其他信息"));
    EXPECT_EQ(Tabs(m_console.get())->tabText(2), QStringLiteral("使用统计"));
    EXPECT_EQ(Tabs(m_console.get())->currentIndex(), 0);
    // The console is on screen by now, so a false answer means the button itself is hidden and not
    // merely that its window has yet to be shown.
    EXPECT_FALSE(ControlOf<QPushButton>(m_console.get(), 1)->isVisible());
    EXPECT_FALSE(ControlOf<QPushButton>(m_console.get(), 9)->isVisible());
    EXPECT_TRUE(ControlOf<QPushButton>(m_console.get(), 2)->isVisible());
    EXPECT_EQ(ControlOf<QPushButton>(m_console.get(), 2)->text(), QStringLiteral("关闭"));
    // Button 2 takes exactly the place of the hidden button 9, and the exit button must end to the
    // left of it without overlapping.
    EXPECT_EQ(ControlOf<QPushButton>(m_console.get(), 2)->geometry(),
              ControlOf<QPushButton>(m_console.get(), 9)->geometry());
    EXPECT_EQ(ControlOf<QPushButton>(m_console.get(), 12321)->text(), QStringLiteral("退出系统"));
    EXPECT_TRUE(ControlOf<QPushButton>(m_console.get(), 12321)->isEnabled());
    EXPECT_LT(ControlOf<QPushButton>(m_console.get(), 12321)->geometry().right(),
              ControlOf<QPushButton>(m_console.get(), 2)->geometry().left());

    // Every control is named for a screen reader.
    for (QWidget* w : m_console->findChildren<QWidget*>())
        if (w->property("controlId").isValid()) {
            // This search goes through all levels, unlike ControlOf, which looks only at direct
            // children, so the controls inside the pages are checked too. A failure prints the
            // control id.
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->property("controlId").toInt();
        }
}

TEST_F(ConsoleTest, CloseReturnsToTheKiosk)
{
    Open();
    int arCloses = 0;
    // Plain closing must neither emit this signal nor reach the main window; both belong to the
    // exit button, as ExitTest shows.
    QObject::connect(m_console.get(), &CTabDlg::closeArWindow, [&] { ++arCloses; });
    Click(ControlOf<QPushButton>(m_console.get(), 2));
    EXPECT_EQ(m_console->result(), QDialog::Rejected);
    EXPECT_FALSE(m_console->isVisible());
    EXPECT_TRUE(m_main.isVisible());
    EXPECT_EQ(m_main.m_nCloses, 0);
    EXPECT_EQ(arCloses, 0);
}

// The parameter is the index of the tab that is in front when the exit button is clicked.
class ExitTest : public ConsoleTest, public ::testing::WithParamInterface<int> {};

TEST_P(ExitTest, ExitFromEitherPageEndsTheKiosk)
{
    Open();
    Tabs(m_console.get())->setCurrentIndex(GetParam());
    // Each signal adds one entry that records whether both windows were still visible at that
    // moment. Comparing with a list of exactly one "ar first" therefore checks that the signal
    // came once and before either window closed.
    std::vector<std::string> order;
    QObject::connect(m_console.get(), &CTabDlg::closeArWindow,
                     [&] { order.push_back(m_console->isVisible() && m_main.isVisible() ? "ar first" : "ar late"); });
    Click(ControlOf<QPushButton>(m_console.get(), 12321));
    EXPECT_EQ(order, std::vector<std::string>{"ar first"});
    EXPECT_FALSE(m_console->isVisible());
    EXPECT_EQ(m_main.m_nCloses, 1);
    EXPECT_FALSE(m_main.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Pages, ExitTest, ::testing::Values(0, 1));

TEST_F(ConsoleTest, ExecFromTheMainWindowEndsOnExit)
{
    CTabDlg console(&m_main);
    // exec() does not return until the dialog ends, so the click has to be scheduled beforehand
    // and runs inside the dialog's own event loop. With the console as context object, the click
    // is dropped if the console is already gone.
    QTimer::singleShot(50, &console, [&] { ControlOf<QPushButton>(&console, 12321)->click(); });
    EXPECT_EQ(console.exec(), QDialog::Rejected);
    EXPECT_EQ(m_main.m_nCloses, 1);
}

TEST_F(ConsoleTest, AddingReplacesAnExistingNewspaper)
{
    m_dir.write("Storage/Paper/paper.ini",
                "[NewsPapers]\nDaily=http://old.example/\nLocal=\\Storage\\Paper\\Local\\index.htm\n");
    Open();
    QTest::keyClicks(ControlOf<QLineEdit>(Page(), 1017), QStringLiteral("Daily"));
    QTest::keyClicks(ControlOf<QLineEdit>(Page(), 1018), QStringLiteral("http://new.example/"));
    Click(ControlOf<QPushButton>(Page(), 1000));
    EXPECT_EQ(m_boxes.texts, QStringList{QStringLiteral("添加成功")});
    EXPECT_TRUE(ControlOf<QLineEdit>(Page(), 1017)->text().isEmpty());
    EXPECT_TRUE(ControlOf<QLineEdit>(Page(), 1018)->text().isEmpty());
    // The whole section is compared, in order. Daily keeps its first place with the new address,
    // no second Daily appears, and Local is untouched.
    EXPECT_EQ(platform::profile::readSection(QStringLiteral("NewsPapers"), 6000, catalogue::PaperIni()),
              (QStringList{QStringLiteral("Daily=http://new.example/"),
                           QStringLiteral("Local=\\Storage\\Paper\\Local\\index.htm")}));

    // A new caption, in Chinese, is added after the others.
    ControlOf<QLineEdit>(Page(), 1017)->setText(QStringLiteral("晨报"));  // entered through an input method
    QTest::keyClicks(ControlOf<QLineEdit>(Page(), 1018), QStringLiteral("http://morning.example/"));
    Click(ControlOf<QPushButton>(Page(), 1000));
    EXPECT_EQ(platform::profile::readString(QStringLiteral("NewsPapers"), QStringLiteral("晨报"), {}, 1000,
                                            catalogue::PaperIni()),
              QStringLiteral("http://morning.example/"));
}

TEST_F(ConsoleTest, EmptyCaptionOrAddressChangesNothing)
{
    m_dir.write("Storage/Paper/paper.ini", "[NewsPapers]\nDaily=http://old.example/\n");
    Open();
    const struct {
        const char16_t* name;
        const char16_t* url;
    } cases[] = {{u"", u"http://only.example/"}, {u"Only", u""}, {u"", u""}};
    // The three cases share one page and one file. The messages are cleared each time so that one
    // refusal is counted per click, and the file is compared once at the end, after all three.
    for (const auto& c : cases) {
        m_boxes.texts.clear();
        ControlOf<QLineEdit>(Page(), 1017)->setText(QString::fromUtf16(c.name));
        ControlOf<QLineEdit>(Page(), 1018)->setText(QString::fromUtf16(c.url));
        Click(ControlOf<QPushButton>(Page(), 1000));
        EXPECT_EQ(m_boxes.texts, QStringList{QStringLiteral("报纸标题和URL都不能为空")});
        EXPECT_EQ(ControlOf<QLineEdit>(Page(), 1017)->text(), QString::fromUtf16(c.name));
        EXPECT_EQ(ControlOf<QLineEdit>(Page(), 1018)->text(), QString::fromUtf16(c.url));
    }
    EXPECT_EQ(TempDir::read(m_dir / "Storage/Paper/paper.ini"), "[NewsPapers]\nDaily=http://old.example/\n");
}

// Without a Storage/Paper folder the entry cannot be written; that is said,
// not reported as added, and the fields keep their text.
TEST_F(ConsoleTest, AddThatCannotBeWrittenIsNotReportedAsDone)
{
    // Takes away the folder the fixture's constructor made, which leaves the list nowhere to be
    // written.
    fs::remove_all(m_dir / "Storage");
    Open();
    ControlOf<QLineEdit>(Page(), 1017)->setText(QStringLiteral("Daily"));
    ControlOf<QLineEdit>(Page(), 1018)->setText(QStringLiteral("http://x.example/"));
    Click(ControlOf<QPushButton>(Page(), 1000));
    EXPECT_EQ(m_boxes.texts, QStringList{QStringLiteral("添加失败")});
    EXPECT_EQ(ControlOf<QLineEdit>(Page(), 1017)->text(), QStringLiteral("Daily"));
}

// Captions that would not read back as typed (a new section, a split
// entry, a comment, trimmed blanks) are refused before anything is
// written; the fields keep their text. Brackets and blanks inside a
// caption are fine.
TEST_F(ConsoleTest, CaptionsThatWouldNotReadBackAreRefused)
{
    const std::string list = "[NewsPapers]\nDaily=http://old.example/\n";
    m_dir.write("Storage/Paper/paper.ini", list);
    Open();
    const QString refused = QStringLiteral("报纸名称不能包含“=”或换行，不能以“[”或“;”开头，首尾不能有空格");
    const char16_t* bad[] = {u"[Extra]", u"A=B",   u"Morning\nNews", u"Line\rBreak", u" Lead",
                             u"Trail ",  u"\tTab", u";Note",         u"Wide\u3000"};
    for (const char16_t* caption : bad) {
        SCOPED_TRACE(QString::fromUtf16(caption).toStdString());
        m_boxes.texts.clear();
        ControlOf<QLineEdit>(Page(), 1017)->setText(QString::fromUtf16(caption));
        ControlOf<QLineEdit>(Page(), 1018)->setText(QStringLiteral("http://x.example/"));
        Click(ControlOf<QPushButton>(Page(), 1000));
        EXPECT_EQ(m_boxes.texts, QStringList{refused});
        EXPECT_EQ(ControlOf<QLineEdit>(Page(), 1017)->text(), QString::fromUtf16(caption));
        EXPECT_EQ(ControlOf<QLineEdit>(Page(), 1018)->text(), QStringLiteral("http://x.example/"));
        EXPECT_EQ(TempDir::read(m_dir / "Storage/Paper/paper.ini"), list);
    }
    // The same marks in places where they do no harm: a bracket that does not come first, a
    // semicolon or blank in the middle. The list grows with each round, so the check looks for the
    // new entry and does not compare the whole section.
    for (const char16_t* caption : {u"Extra]", u"City [Late]", u"晨 报", u"A;B"}) {
        SCOPED_TRACE(QString::fromUtf16(caption).toStdString());
        m_boxes.texts.clear();
        ControlOf<QLineEdit>(Page(), 1017)->setText(QString::fromUtf16(caption));
        ControlOf<QLineEdit>(Page(), 1018)->setText(QStringLiteral("http://y.example/"));
        Click(ControlOf<QPushButton>(Page(), 1000));
        EXPECT_EQ(m_boxes.texts, QStringList{QStringLiteral("添加成功")});
        EXPECT_TRUE(platform::profile::readSection(QStringLiteral("NewsPapers"), 6000, catalogue::PaperIni())
                        .contains(QString::fromUtf16(caption) + QStringLiteral("=http://y.example/")));
    }
}

// A list that is there but cannot be read is neither lost nor replaced:
// the add fails and says so, and the kiosk keeps running.
TEST_F(ConsoleTest, AnUnreadableListIsNotOverwritten)
{
    using badinputs::Kind;
    for (Kind kind : {Kind::Folder, Kind::Fifo, Kind::LinkLoop}) {
        SCOPED_TRACE(badinputs::KindName(kind));
        fs::remove_all(m_dir / "Storage/Paper");
        badinputs::Make(kind, m_dir / "Storage/Paper/paper.ini");
        // Taken before the console opens, so a change made by merely opening it would show up as
        // well as one made by the add.
        const auto before = badinputs::Snapshot(m_dir / "Storage");
        // Opening a pipe for reading can wait forever for a writer. The watchdog is set before
        // Open so that its 20 seconds cover loading the page as well as the click.
        badinputs::Watchdog watchdog(badinputs::KindName(kind), std::chrono::seconds(20));
        m_boxes.texts.clear();
        Open();
        ControlOf<QLineEdit>(Page(), 1017)->setText(QStringLiteral("Daily"));
        ControlOf<QLineEdit>(Page(), 1018)->setText(QStringLiteral("http://x.example/"));
        Click(ControlOf<QPushButton>(Page(), 1000));
        EXPECT_EQ(m_boxes.texts, QStringList{QStringLiteral("添加失败")});
        EXPECT_EQ(ControlOf<QLineEdit>(Page(), 1017)->text(), QStringLiteral("Daily"));
        EXPECT_EQ(badinputs::Snapshot(m_dir / "Storage"), before);
    }
}

// A set.ini that is a folder, a pipe or a link loop: the console opens,
// shows every box unticked, and a click neither aborts nor replaces it.
TEST_F(ConsoleTest, AnUnreadableSetIniReadsAsDefaults)
{
    using badinputs::Kind;
    for (Kind kind : {Kind::Folder, Kind::Fifo, Kind::LinkLoop}) {
        SCOPED_TRACE(badinputs::KindName(kind));
        fs::remove_all(m_dir / "Storage");
        badinputs::Make(kind, m_dir / "Storage/set.ini");
        const auto before = badinputs::Snapshot(m_dir / "Storage");
        badinputs::Watchdog watchdog(badinputs::KindName(kind), std::chrono::seconds(20));
        Open();
        EXPECT_FALSE(ControlOf<QCheckBox>(Page(), 1029)->isChecked());
        Click(ControlOf<QCheckBox>(Page(), 1029));
        // Hiding is another moment at which the page reads set.ini, so it is done before the
        // snapshots are compared.
        m_console->hide();
        EXPECT_EQ(badinputs::Snapshot(m_dir / "Storage"), before);
    }
}

TEST_F(ConsoleTest, OfflineToggleWritesAndSwitchesAtOnce)
{
    m_dir.write("Storage/set.ini", "[AutoRun]\nAutoRun=0\n");
    m_settings.SetOnline(false);  // no UNNET at start-up: offline
    Open();
    // A ticked box means offline. Without an UNNET entry the box is unticked although the kiosk is
    // offline, so the first click writes 1 and leaves it offline; only the second, writing 0,
    // brings it online.
    EXPECT_FALSE(ControlOf<QCheckBox>(Page(), 1029)->isChecked());
    Click(ControlOf<QCheckBox>(Page(), 1029));
    EXPECT_EQ(SetIni(QStringLiteral("UNNET")), QStringLiteral("1"));
    EXPECT_FALSE(m_settings.IsOnline());
    Click(ControlOf<QCheckBox>(Page(), 1029));
    EXPECT_EQ(SetIni(QStringLiteral("UNNET")), QStringLiteral("0"));
    EXPECT_TRUE(m_settings.IsOnline());
    Click(ControlOf<QCheckBox>(Page(), 1029));
    EXPECT_FALSE(m_settings.IsOnline());
    EXPECT_TRUE(m_boxes.texts.isEmpty());
}

TEST_F(ConsoleTest, BoxesFollowSetIniOnEveryShowAndHide)
{
    m_dir.write("Storage/set.ini", "[AutoRun]\nAutoRun=1\n[USB]\nUSB=0\n[UNNET]\nUNNET=1\n");
    Open();
    EXPECT_TRUE(ControlOf<QCheckBox>(Page(), 1024)->isChecked());
    EXPECT_FALSE(ControlOf<QCheckBox>(Page(), 1027)->isChecked());
    EXPECT_TRUE(ControlOf<QCheckBox>(Page(), 1029)->isChecked());

    // Changed on disk while the page is up: seen when the page is hidden.
    m_dir.write("Storage/set.ini", "[AutoRun]\nAutoRun=abc\n[USB]\nUSB=12x\n");
    // Changing tabs hides the general page, which reads the file again. The values count by their
    // leading number: "abc" gives 0 and unticks the box, "12x" gives 12 and ticks it, and the
    // missing UNNET section unticks the third.
    Tabs(m_console.get())->setCurrentIndex(1);
    EXPECT_FALSE(ControlOf<QCheckBox>(Page(), 1024)->isChecked());
    EXPECT_TRUE(ControlOf<QCheckBox>(Page(), 1027)->isChecked());
    EXPECT_FALSE(ControlOf<QCheckBox>(Page(), 1029)->isChecked());

    // ... and again when it is shown.
    m_dir.write("Storage/set.ini", "[AutoRun]\nAutoRun=1\n[USB]\nUSB=1\n[UNNET]\nUNNET=1\n");
    // Unticked by hand so that a tick after the tab change can only have come from the file.
    ControlOf<QCheckBox>(Page(), 1024)->setChecked(false);
    Tabs(m_console.get())->setCurrentIndex(0);
    EXPECT_TRUE(ControlOf<QCheckBox>(Page(), 1024)->isChecked());
    EXPECT_TRUE(ControlOf<QCheckBox>(Page(), 1027)->isChecked());
    EXPECT_TRUE(ControlOf<QCheckBox>(Page(), 1029)->isChecked());

    fs::remove(m_dir / "Storage/set.ini");
    Tabs(m_console.get())->setCurrentIndex(1);
    EXPECT_FALSE(ControlOf<QCheckBox>(Page(), 1024)->isChecked() || ControlOf<QCheckBox>(Page(), 1027)->isChecked()
                 || ControlOf<QCheckBox>(Page(), 1029)->isChecked());
}

TEST_F(ConsoleTest, SystemSettingsSucceed)
{
    Open();
    Click(ControlOf<QCheckBox>(Page(), 1024));
    EXPECT_TRUE(fs::exists(m_dir / "sysroot/etc/xdg/autostart/folivar.desktop"));
    EXPECT_EQ(SetIni(QStringLiteral("AutoRun")), QStringLiteral("1"));
    // Ticking this box forbids USB storage, so the modprobe file exists while USB is 1 and is gone
    // when it is 0.
    Click(ControlOf<QCheckBox>(Page(), 1027));
    EXPECT_TRUE(fs::exists(m_dir / "sysroot/etc/modprobe.d/folivar-usb-storage.conf"));
    EXPECT_EQ(SetIni(QStringLiteral("USB")), QStringLiteral("1"));
    Click(ControlOf<QCheckBox>(Page(), 1024));
    Click(ControlOf<QCheckBox>(Page(), 1027));
    EXPECT_FALSE(fs::exists(m_dir / "sysroot/etc/xdg/autostart/folivar.desktop"));
    EXPECT_FALSE(fs::exists(m_dir / "sysroot/etc/modprobe.d/folivar-usb-storage.conf"));
    // Unticking stores "0" and does not drop the entry, which would read as "<missing>".
    EXPECT_EQ(SetIni(QStringLiteral("AutoRun")), QStringLiteral("0"));
    EXPECT_EQ(SetIni(QStringLiteral("USB")), QStringLiteral("0"));
    EXPECT_TRUE(m_boxes.texts.isEmpty());
}

// The system root is a file, so no system change can succeed: each click
// shows its message, and set.ini and the box keep the new state anyway.
TEST_F(ConsoleTest, SystemSettingFailuresAreShown)
{
    // Nothing can be created beneath a regular file, whatever rights the test runs with, so the
    // failure does not depend on permissions. set.ini lies under Storage and can still be written.
    m_dir.write("sysroot", "a file where the system folders should be");
    Open();
    const struct {
        // These pointers belong to the page, so the table is filled only after Open.
        QCheckBox* box;
        const char* section;
        const char16_t* on;
        const char16_t* off;
    } cases[] = {
        {ControlOf<QCheckBox>(Page(), 1024), "AutoRun", u"设置开机启动失败", u"取消开机启动失败"},
        {ControlOf<QCheckBox>(Page(), 1027), "USB", u"禁用USB失败", u"启用USB失败"},
    };
    for (const auto& c : cases) {
        m_boxes.texts.clear();
        Click(c.box);
        EXPECT_EQ(m_boxes.texts, QStringList{QString::fromUtf16(c.on)});
        EXPECT_TRUE(c.box->isChecked());
        EXPECT_EQ(SetIni(QString::fromLatin1(c.section)), QStringLiteral("1"));
        Click(c.box);
        // The messages are not cleared between the two clicks, so the list must hold the ticking
        // message and then the unticking one, each once.
        EXPECT_EQ(m_boxes.texts, (QStringList{QString::fromUtf16(c.on), QString::fromUtf16(c.off)}));
        EXPECT_FALSE(c.box->isChecked());
        EXPECT_EQ(SetIni(QString::fromLatin1(c.section)), QStringLiteral("0"));
    }
}

}  // namespace

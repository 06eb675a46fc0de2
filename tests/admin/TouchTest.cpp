// The administration windows under a finger, on the screens a reading room
// has: every control a fingertip high, every modal window with an
// on-screen way back, and the folder chooser in Chinese.
//
// Runs on the offscreen platform with three screens (touch_screens.json):
// 1024 x 768, 1280 x 800 and 1920 x 1080.
#include "AdminTestSupport.h"
#include "admin/CArticleDlg.h"
#include "admin/CDlgPassword.h"
#include "admin/CFolderChooser.h"
#include "admin/CHoursDayDlg.h"
#include "admin/CTabDlg.h"
#include "common/EventWait.h"
#include "common/TempDir.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>

using admin::CArticleDlg;
using admin::CDlgPassword;
using admin::CFolderChooser;
using admin::CHoursDayDlg;
using admin::CTabDlg;

namespace fs = std::filesystem;
using eventwait::Until;

namespace {

// A number of its own instead of the console's kMinTouchPx, so that a smaller value there does not
// loosen these tests.
constexpr int kFinger = 40;

// A chooser's key as a person finds it: by its caption's accessible name.
QPushButton* Key(const QWidget* chooser, const char* name)
{
    for (QPushButton* b : chooser->findChildren<QPushButton*>())
        if (b->accessibleName() == QString::fromUtf8(name))
            return b;
    return nullptr;
}

// Gives access to rows, indentation and model, which the chooser itself does not hand out here.
QTreeView* FolderTree(const QWidget* chooser)
{
    return chooser->findChild<QTreeView*>();
}

// A stand-in for the kiosk's main window on one screen.
std::unique_ptr<QWidget> MainWindowOn(QScreen* screen)
{
    // The caller owns the window and must declare it before the dialogs it is parent to. They live
    // on the stack, so they have to be destroyed first; otherwise the parent would try to delete
    // them.
    auto w = std::make_unique<QWidget>();
    w->setScreen(screen);
    w->setGeometry(screen->geometry());
    w->show();
    return w;
}

// Every control a person touches, among the visible children of `root`.
QList<QWidget*> Touchable(QWidget* root)
{
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Controls on tab pages not in front are not visible and are left out, so the window must
        // be shown and the wanted page selected before the call.
        if (!w->isVisible())
            continue;
        // Scroll bars count as well, since QAbstractSlider is their base class. A tab bar is none
        // of these types, which is why the console test measures its tabs separately.
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)
            || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w))
            out << w;
    }
    return out;
}

// Call it only after the window is shown and its events are processed, as it measures the finished
// layout. The assertion inside ends this helper only, not the calling test.
void ExpectFingerSized(QWidget* root, const QRect& screen)
{
    const QList<QWidget*> controls = Touchable(root);
    // With an empty list the loop would check nothing and pass.
    ASSERT_FALSE(controls.isEmpty());
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->accessibleName().toStdString());
        EXPECT_GE(w->height(), kFinger);
        // QFontInfo gives the size of the font really used; the widget's QFont would answer -1 if
        // its size were set in points.
        EXPECT_GE(QFontInfo(w->font()).pixelSize(), 16) << "text for reading at arm's length";
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            EXPECT_GE(box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box), 24) << "the box's square";
        }
    }
    // The window's inner area in desktop coordinates, the same ones the screen geometry uses.
    const QRect frame(root->mapToGlobal(QPoint(0, 0)), root->size());
    EXPECT_TRUE(screen.contains(frame)) << "the window fits on the screen";
}

class TouchTest : public ::testing::Test {
protected:
    // The content folders exist before a test opens a window on them.
    TouchTest() : m_root(m_dir.qpath()) { fs::create_directories(m_dir / "Storage/Paper"); }

    TempDir m_dir;
    ContentRootScope m_root;
};

TEST_F(TouchTest, ConsolePagesAreFingerSizedOnEveryScreen)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Stops here if the three screens are not there; on a single default screen the loop would
    // pass without having tested the other sizes.
    ASSERT_EQ(screens.size(), 3) << "the offscreen configuration did not load";
    for (QScreen* screen : screens) {
        SCOPED_TRACE(testing::Message() << screen->geometry().width() << "x" << screen->geometry().height());
        auto main = MainWindowOn(screen);
        CTabDlg console(main.get());
        console.show();
        console.move(screen->geometry().center() - console.rect().center());
        QCoreApplication::processEvents();
        for (int page = 0; page < Tabs(&console)->count(); ++page) {
            SCOPED_TRACE(Tabs(&console)->tabText(page).toStdString());
            Tabs(&console)->setCurrentIndex(page);
            // Lets the page that has just come to the front finish its layout before it is
            // measured.
            QCoreApplication::processEvents();
            ExpectFingerSized(&console, screen->geometry());
            QTabBar* tabs = Tabs(&console)->tabBar();
            EXPECT_GE(tabs->tabRect(page).height(), kFinger);
        }
    }
}

// The dialog the hours page opens for one day, in the console's own text
// size on each screen: its "闭馆" box as high as a key, not only its square.
TEST_F(TouchTest, DayHoursDialogIsFingerSizedOnEveryScreen)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        SCOPED_TRACE(testing::Message() << screen->geometry().width() << "x" << screen->geometry().height());
        auto main = MainWindowOn(screen);
        CTabDlg console(main.get());
        console.show();
        QCoreApplication::processEvents();
        // Takes the size from the console page on this screen, so the dialog is measured with the
        // text it would get from there.
        const int fontPx = QFontInfo(Tabs(&console)->currentWidget()->font()).pixelSize();
        // The times are in minutes: 540 for 9:00 and 1020 for 17:00.
        CHoursDayDlg day(&console, 1, hours::DayHours{false, 9 * 60, 17 * 60}, fontPx);
        day.show();
        QCoreApplication::processEvents();
        ExpectFingerSized(&day, screen->geometry());
        // The exact number also catches a control that is hidden, which the size checks would
        // silently pass over.
        EXPECT_EQ(Touchable(&day).size(), 5) << "the box, two times, 确定 and 取消";
    }
}

TEST_F(TouchTest, KeypadHasACancelKeyOnEveryScreen)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        SCOPED_TRACE(testing::Message() << screen->geometry().width() << "x" << screen->geometry().height());
        auto main = MainWindowOn(screen);
        CDlgPassword keypad(main.get());
        keypad.show();
        QCoreApplication::processEvents();
        ExpectFingerSized(&keypad, screen->geometry());
        // The cast gives null both for a missing control and for one that is not a button.
        auto* cancel = qobject_cast<QPushButton*>(keypad.Control(2));
        ASSERT_NE(cancel, nullptr) << "no on-screen way back from the keypad";
        EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
        EXPECT_EQ(cancel->size(), keypad.Control(1000)->size()) << "as big as a digit key";
        // Each other control is compared with the cancel key; the key itself is skipped because it
        // would overlap itself.
        for (QWidget* other : Touchable(&keypad))
            if (other != cancel) {
                EXPECT_FALSE(QRect(other->geometry()).intersects(cancel->geometry()))
                    << other->accessibleName().toStdString();
            }

        // Run as the main window runs it: the key ends the modal loop.
        keypad.hide();
        // Has to be set before exec(), which does not return until the dialog closes. The click
        // runs inside the modal loop, and with the key as context it is dropped if the key is
        // gone.
        QTimer::singleShot(50, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
        EXPECT_EQ(keypad.exec(), QDialog::Rejected);
    }
}

// The height of the ink in `area` of `image`: the rows holding pixels far
// from the area's commonest colour.
int InkHeight(const QImage& image, const QRect& area)
{
    // First pass: counts each colour so that the background need not be known. It works as long as
    // the background covers more pixels of the area than any single ink colour.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto& [c, n] : counts)
        if (n > most)
            most = n, background = c;
    // Second pass: -1 means no ink found yet. The first row with ink sets top once, and each later
    // one moves bottom down, so gaps inside a glyph count towards its height.
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 128) {
                if (top < 0)
                    top = y;
                bottom = y;
                // One pixel is enough for a row. It must differ by more than 128 of 255 grey
                // levels, so the faint edges of smoothed text are not counted.
                break;
            }
    // Both rows belong to the glyph, hence the + 1: ink from row 12 to row 31 is 20 high. An area
    // without ink gives 0 and fails the minimum.
    return top < 0 ? 0 : bottom - top + 1;
}

// In large text the keypad's keys are at least 60 pixels high with glyphs
// of at least 20 pixels on a 1024 x 768 screen (25 on full HD), and it
// still fits the screen.
TEST_F(TouchTest, KeypadInLargeTextOnEveryScreen)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        SCOPED_TRACE(testing::Message() << geometry.width() << "x" << geometry.height());
        const int minGlyph = geometry.height() >= 1080 ? 25 : 20;
        // The text size passed below grows with the screen but not under 26: 768 * 32 / 1080 is 22
        // and 800 gives 23, so both become 26, while 1080 gives 32.
        auto main = MainWindowOn(screen);
        // The main window's large text size on this screen.
        CDlgPassword keypad(main.get(), std::max(26, geometry.height() * 32 / 1080));
        keypad.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(geometry.contains(QRect(keypad.mapToGlobal(QPoint(0, 0)), keypad.size())));
        // The picture has the keypad's own coordinates, so a key's geometry can be used directly
        // as the area to look at.
        const QImage picture = keypad.grab().toImage();
        for (int id : {1000, 1021, 1, 1022, 2}) {
            QWidget* key = keypad.Control(id);
            SCOPED_TRACE(key->accessibleName().toStdString());
            EXPECT_GE(key->height(), 60);
            // Takes 6 pixels off each side so that the key's border is not measured as ink.
            EXPECT_GE(InkHeight(picture, key->geometry().adjusted(6, 6, -6, -6)), minGlyph);
        }
    }
    // Without large text the keypad keeps its own text size.
    auto main = MainWindowOn(QGuiApplication::screens().first());
    CDlgPassword normal(main.get());
    CDlgPassword large(main.get(), 26);
    normal.show();
    large.show();
    QCoreApplication::processEvents();
    // Compares the same key in both keypads, so the default must stay below 26 without its exact
    // size being fixed here.
    EXPECT_LT(QFontInfo(normal.Control(1)->font()).pixelSize(), QFontInfo(large.Control(1)->font()).pixelSize());
}

TEST_F(TouchTest, FolderChooserStartsOnRemovableMedia)
{
    fs::create_directories(m_dir / "media/visitor/STICK");
    fs::create_directories(m_dir / "home");
    const QString media = m_dir.qpath("media/visitor");
    const QString runMedia = m_dir.qpath("run/media/visitor");  // not there
    const QString home = m_dir.qpath("home");
    // The first candidate that exists wins, wherever it stands in the list; missing ones are
    // passed over. If none exists, the start is the root folder.
    const struct {
        QStringList candidates;
        QString start;
    } cases[] = {
        {{media, runMedia, home}, media},
        {{runMedia, media, home}, media},
        {{runMedia, home}, home},
        {{runMedia}, QStringLiteral("/")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFolderChooser::StartFolder(c.candidates), c.start) << c.candidates.join(',').toStdString();

    // The order matters, since the first existing folder is taken: both media folders come before
    // the home folder. Only the beginning of the media paths is checked, as the rest differs
    // between machines.
    const QStringList defaults = CFolderChooser::DefaultStart();
    ASSERT_EQ(defaults.size(), 3);
    EXPECT_TRUE(defaults[0].startsWith("/media/"));
    EXPECT_TRUE(defaults[1].startsWith("/run/media/"));
    EXPECT_EQ(defaults[2], QDir::homePath());
}

TEST_F(TouchTest, FolderChooserSpeaksChineseAndTakesAFinger)
{
    fs::create_directories(m_dir / "media/visitor/Trip/Day1");
    fs::create_directories(m_dir / "media/visitor/Scans");
    const QString media = m_dir.qpath("media/visitor");
    QScreen* small = QGuiApplication::screens().first();
    auto main = MainWindowOn(small);

    // Each pass makes the same choice in the tree and differs only in the key pressed at the end.
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "确定" : "取消");
        CFolderChooser chooser(main.get(), QStringLiteral("选择一个目录，点击确定完成选择"), {media});
        // Neither Accepted nor Rejected.
        int result = -1;
        // Queued now, run once exec() has started its loop. All checks on the open chooser have to
        // sit in here, because the line after exec() is reached only when it has closed.
        QTimer::singleShot(0, &chooser, [&] {
            QCoreApplication::processEvents();
            ExpectFingerSized(&chooser, small->geometry());
            EXPECT_EQ(chooser.Folder(), media) << "opens at the media folder";
            // Everything the chooser says itself is Chinese (folder names
            // are the file system's own).
            const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
            for (auto* b : chooser.findChildren<QAbstractButton*>())
                if (b->isVisible()) {
                    EXPECT_FALSE(b->text().contains(latin)) << b->text().toStdString();
                }
            for (auto* l : chooser.findChildren<QLabel*>())
                if (l->isVisible()) {
                    EXPECT_FALSE(l->text().contains(latin)) << l->text().toStdString();
                }
            EXPECT_EQ(Key(&chooser, "取消")->size(), Key(&chooser, "确定")->size());
            // The indentation is the width in which the arrow for opening a folder is drawn, so it
            // is a touch target too.
            EXPECT_GE(FolderTree(&chooser)->indentation(), kFinger) << "the arrow's column";

            auto* model = qobject_cast<QFileSystemModel*>(FolderTree(&chooser)->model());
            // The start folder is in sight, deep as it lies under "/".
            const QModelIndex start = model->index(media);
            // QFileSystemModel reads folders in the background, so the rows appear and move after
            // the window is shown. The check is repeated until the start row lies inside the
            // visible part.
            EXPECT_TRUE(Until([&] {
                return FolderTree(&chooser)->viewport()->rect().contains(FolderTree(&chooser)->visualRect(start));
            })) << "the tree stays at the top of the file system";
            const QModelIndex trip = model->index(media + "/Trip");
            // The rectangle stays invalid until the folder has been read and its row laid out;
            // only then is there a place to click.
            ASSERT_TRUE(Until([&] { return FolderTree(&chooser)->visualRect(trip).isValid(); }));
            const QRect row = FolderTree(&chooser)->visualRect(trip);
            EXPECT_GE(row.height(), kFinger);
            // The click goes to the viewport, because the row's rectangle is in its coordinates
            // and item views take their mouse events there.
            QTest::mouseClick(FolderTree(&chooser)->viewport(), Qt::LeftButton, {}, row.center());
            EXPECT_EQ(chooser.Folder(), media + "/Trip");
            QTest::mouseClick(confirm ? Key(&chooser, "确定") : Key(&chooser, "取消"), Qt::LeftButton);
        });
        result = chooser.exec();
        EXPECT_EQ(result, confirm ? QDialog::Accepted : QDialog::Rejected);
        // The choice must still be readable after the dialog has closed, since a caller asks for
        // it only then.
        if (confirm) {
            EXPECT_EQ(chooser.Folder(), media + "/Trip");
        }
    }

    // With a keyboard: a typed path and Enter, as staff may do.
    CFolderChooser typed(main.get(), QStringLiteral("选择"), {media});
    // No row is clicked here: Enter in the line alone has to accept the dialog and make the typed
    // path the chosen folder.
    QTimer::singleShot(0, &typed, [&] {
        QTest::keyClicks(typed.findChild<QLineEdit*>(), media + "/Scans");
        QTest::keyClick(typed.findChild<QLineEdit*>(), Qt::Key_Return);
    });
    EXPECT_EQ(typed.exec(), QDialog::Accepted);
    EXPECT_EQ(typed.Folder(), media + "/Scans");
}

TEST_F(TouchTest, TheUploadPageUsesTheChooser)
{
    auto main = MainWindowOn(QGuiApplication::screens().first());
    CTabDlg console(main.get());
    console.show();
    QString shownAt;
    bool isChooser = false;
    // Set before OnChoosePicture(), which blocks while its dialog is open.
    QTimer::singleShot(100, [&] {
        // Null if another kind of dialog is open or none is. The result is kept in a flag and
        // checked after the call has returned.
        auto* chooser = qobject_cast<CFolderChooser*>(QApplication::activeModalWidget());
        isChooser = chooser != nullptr;
        if (!chooser)
            return;
        // Read while the chooser is still open, as it belongs to the page's call and may not exist
        // afterwards.
        shownAt = chooser->Folder();
        QTest::mouseClick(Key(chooser, "取消"), Qt::LeftButton);
    });
    PageOf<CArticleDlg>(&console)->OnChoosePicture();
    EXPECT_TRUE(isChooser);
    // Worked out by the same functions instead of written down, because it depends on which
    // folders this machine has.
    EXPECT_EQ(shownAt, CFolderChooser::StartFolder(CFolderChooser::DefaultStart()));
    // After 取消 nothing may be taken over from the chooser into the page.
    EXPECT_TRUE(ControlOf<QLineEdit>(PageOf<CArticleDlg>(&console), 1019)->text().isEmpty());
}

}  // namespace

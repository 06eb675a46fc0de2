/*
 * Drives the real main window on a live X server and checks how it deals with windows and dialogs
 * around it: the AR program's top-level window, a lost input focus, and modal boxes that block the
 * calling method. SetUp gives each test an exposed window over a small Storage tree, and TearDown
 * closes the AR window before the fixture is taken down. Results that depend on the X server or
 * another process are polled with Until, while calls that block in a dialog are answered by a
 * timer armed beforehand.
 */
#include "common/EventWait.h"
#include "common/MainWindowFixture.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/x11/Windows.h"
#include "shell/CFolivarDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QWindow>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using shell::CFolivarDlg;

namespace x11 = platform::x11;

namespace {

using eventwait::Until;

class GuardsTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        m_dir.write("Storage/Paper/paper.ini", "[NewsPapers]\n");
        OpenWindow();
        ShowExposed();
    }
    void TearDown() override
    {
        // The AR program is a separate process and can outlive the window under test. A leftover
        // would be found by name in a later test, where the lookup is expected to give 0.
        if (auto ar = x11::FindTopLevelWindow("Velmora-ar"))
            x11::CloseWindowAndWait(ar, 2000);
        MainWindowFixture::TearDown();
    }
    void installArProgram()
    {
        // copy_file creates no missing folders, so the target folder comes first. It also fails
        // when the target file already exists, so call this once per content folder.
        std::filesystem::create_directories(m_dir / "Lumenfold");
        std::filesystem::copy_file(FOLIVAR_TEST_AR_APP, m_dir / "Lumenfold/Lumenview.exe");
    }
};

TEST_F(GuardsTest, TheArProgramIsStartedPlacedKeptInFrontAndReused)
{
    installArProgram();
    m_dlg->OnAr();
    const auto ar = x11::FindTopLevelWindow("Velmora-ar");
    ASSERT_NE(ar, 0u) << "started from Lumenfold beside the content";
    int x = 0, y = 0, w = 0, h = 0;
    // 1508 is the view's width at 1920x1080, 1900 - 392. Waiting for it lets the resize reach the
    // X server before the whole rectangle is compared.
    ASSERT_TRUE(Until([&] { return x11::WindowGeometry(ar, x, y, w, h) && w == 1508; }));
    EXPECT_EQ(QRect(x, y, w, h), m_dlg->ViewRect());
    EXPECT_TRUE(Until([&] { return x11::IsWindowVisible(ar); }));

    // A touch on the kiosk's own window gives the front back to the AR window.
    x11::SetForegroundWindow(static_cast<x11::WindowId>(m_dlg->winId()));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_dlg.get(), &press);
    EXPECT_TRUE(Until([&] { return x11::IsForegroundWindow(ar); }));

    // Found again, not started twice; another category hides it.
    EXPECT_EQ(m_dlg->FindOrLaunchArWindow(), ar);
    m_dlg->OnArticle();
    EXPECT_TRUE(Until([&] { return !x11::IsWindowVisible(ar); }));
}

TEST_F(GuardsTest, AMissingArProgramGivesNoWindowWithinAboutTwoSeconds)
{
    QElapsedTimer clock;
    clock.start();
    // Nothing was installed here, so the call has to run through all its tries: 200 waits of 10 ms
    // are 2000 ms, between the two bounds below.
    EXPECT_EQ(m_dlg->FindOrLaunchArWindow(), 0u);
    EXPECT_LT(clock.elapsed(), 8000) << "200 looks 10 ms apart, and the lookups themselves";
    EXPECT_GE(clock.elapsed(), 1500) << "it looked 200 times";
}

TEST_F(GuardsTest, AdministrationClosesTheArWindowFirst)
{
    installArProgram();
    m_dlg->OnAr();
    const auto ar = x11::FindTopLevelWindow("Velmora-ar");
    ASSERT_NE(ar, 0u);
    bool arGoneWhenPasswordShown = false;
    // OnOK blocks in the password dialog's event loop, so the check is armed first and runs inside
    // that loop. Closing the modal there lets OnOK return. The flag starts false, so an AR window
    // that still exists, or a timer that never ran, fails the test.
    QTimer::singleShot(300, [&] {
        arGoneWhenPasswordShown = !x11::WindowExists(ar);
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    m_dlg->OnOK();
    EXPECT_TRUE(arGoneWhenPasswordShown);
}

// Without a window manager, giving the focus back raises the main window;
// the kiosk's own windows above it (the title card over the video area)
// must stay above it.
TEST_F(GuardsTest, FocusGivenBackLeavesTheKiosksOwnWindowsAboveTheMainWindow)
{
    // Qt::Tool makes the card a top-level X window although it has a parent; a plain child widget
    // would have no place of its own in the stacking order.
    QWidget card(m_dlg.get(), Qt::Tool | Qt::FramelessWindowHint);
    card.setAttribute(Qt::WA_ShowWithoutActivating);
    card.setGeometry(400, 300, 300, 200);
    card.show();
    card.raise();
    const auto main = static_cast<x11::WindowId>(m_dlg->winId());
    const auto cardWindow = static_cast<x11::WindowId>(card.winId());
    const auto above = [&] {
        // The list is read from bottom to top, so a later position means higher. A window missing
        // from the list counts as not above.
        const std::vector<x11::WindowId> stack = x11::StackingOrder();
        const auto m = std::find(stack.begin(), stack.end(), main);
        const auto c = std::find(stack.begin(), stack.end(), cardWindow);
        return m != stack.end() && c != stack.end() && c > m;
    };
    ASSERT_TRUE(Until(above));

    // The focus goes nowhere, as when another program's window closes.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    // xcb only queues this request. Waiting for the reply to a later request on the same
    // connection shows that the server has handled it before the disconnect; the reply is
    // allocated for the caller, hence the free.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip: done
    xcb_disconnect(c);
    EXPECT_TRUE(Until([&] { return x11::IsForegroundWindow(main); }, 5000)) << "the guard gives the focus back";
    EXPECT_TRUE(above()) << "the card is still above the main window";
}

TEST_F(GuardsTest, CollageThatIsNotInstalledIsReported)
{
    ASSERT_FALSE(QFileInfo::exists(CFolivarDlg::CollageFolder() + "/Collage.exe"));
    QString text;
    // LaunchCollage blocks in its message box, so the text is read and the box closed from within
    // its event loop. If no box is up by then, text stays empty and the comparison fails.
    QTimer::singleShot(300, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->close();
        }
    });
    m_dlg->LaunchCollage();
    EXPECT_EQ(text, QStringLiteral("未安装 Microsoft Surface Collage,请手动安装"));
}

}  // namespace

/*
 * Exercises the X11 window calls against a live helper program, and the click hook against a real
 * line edit. The fixture starts the program and holds its window handle, and one long test takes
 * that window through lookup, placement, hiding, focus and closing. X requests take effect
 * asynchronously, so changes are polled with Until instead of being read straight after the call.
 * Closing has to come last because it ends the program.
 */
#include "hookwell/hookwell.h"
#include "common/EventWait.h"
#include "platform/x11/Windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

namespace x11 = platform::x11;

namespace {

using eventwait::Pump;
using eventwait::Until;

void xdotool(const QStringList& args)
{
    QProcess::execute(QStringLiteral("xdotool"), args);
}

class ArWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app.start(QStringLiteral(FOLIVAR_TEST_AR_APP), {});
        ASSERT_TRUE(m_app.waitForStarted());
        // The lambda stores the handle on each poll; 0 means the window is not up yet.
        ASSERT_TRUE(Until([&] { return (m_window = x11::FindTopLevelWindow("Velmora-ar")) != 0; }));
    }
    void TearDown() override
    {
        // A test that ran through has already seen the program exit; only one that stopped early
        // leaves something to kill.
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished();
        }
    }
    QProcess m_app;
    x11::WindowId m_window = 0;
};

TEST_F(ArWindow, FoundPlacedShownAndClosed)
{
    EXPECT_EQ(x11::FindTopLevelWindow("Velmora-ar", "Lumenview"), m_window);
    EXPECT_EQ(x11::FindTopLevelWindow("Velmora-ar", "Other"), 0u);
    EXPECT_EQ(x11::FindTopLevelWindow("Velmora"), 0u) << "titles compare whole";

    ASSERT_TRUE(x11::MoveWindow(m_window, 392, 115, 1508, 830));
    int x = 0, y = 0, w = 0, h = 0;
    // MoveWindow only asks, so the width is polled; x, y and h below come from the same reading
    // that showed 1508.
    ASSERT_TRUE(Until([&] { return x11::WindowGeometry(m_window, x, y, w, h) && w == 1508; }));
    EXPECT_EQ(x, 392);
    EXPECT_EQ(y, 115);
    EXPECT_EQ(h, 830);

    ASSERT_TRUE(x11::ShowWindow(m_window, false));
    EXPECT_TRUE(Until([&] { return !x11::IsWindowVisible(m_window); }));
    ASSERT_TRUE(x11::ShowWindow(m_window, true));
    EXPECT_TRUE(Until([&] { return x11::IsWindowVisible(m_window); }));
    ASSERT_TRUE(x11::SetForegroundWindow(m_window));
    EXPECT_TRUE(Until([&] { return x11::IsForegroundWindow(m_window); }));
    EXPECT_TRUE(x11::RemoveFrame(m_window));
    EXPECT_TRUE(x11::SetAlwaysOnTop(m_window, true));

    EXPECT_TRUE(x11::CloseWindowAndWait(m_window, 3000));
    EXPECT_TRUE(m_app.waitForFinished(3000));
    EXPECT_EQ(m_app.exitCode(), 0) << "the program ended on its own close request";
    // The handle is stale from here on, and a move through it must report failure.
    EXPECT_FALSE(x11::WindowExists(m_window));
    EXPECT_FALSE(x11::MoveWindow(m_window, 0, 0, 10, 10));
}

TEST(X11Windows, NothingToFindOrClose)
{
    EXPECT_EQ(x11::FindTopLevelWindow("no such window title"), 0u);
    EXPECT_TRUE(x11::FindDocks().empty()) << "the test display has no desktop";
    // 0 is also what a failed lookup returns, so an unchecked result passed on must be refused.
    EXPECT_FALSE(x11::SetForegroundWindow(0));
}

// A right-click on a line edit normally opens its context menu; while the
// hook is set, it does not.
TEST(Hookwell, SwallowsSecondaryClicksUntilReleased)
{
    QLineEdit edit;
    edit.setGeometry(200, 200, 300, 40);
    edit.show();
    ASSERT_TRUE(Until([&] { return edit.isVisible() && edit.windowHandle()->isExposed(); }));
    Pump(200);
    // (150, 20) is the centre of the 300x40 edit.
    const QPoint at = edit.mapToGlobal(QPoint(150, 20));
    const QStringList rightClick = {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"};

    ASSERT_EQ(SetHook(), 1);
    EXPECT_EQ(SetHook(), 1) << "a second SetHook changes nothing";
    xdotool(rightClick);
    // A menu that must not appear cannot be waited for, so a fixed time passes instead.
    Pump(500);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    ASSERT_EQ(ReleaseHook(), 1);
    // The same click now has to open the menu, which shows that the first one was swallowed and
    // did not simply miss.
    xdotool(rightClick);
    EXPECT_TRUE(Until([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    if (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
    EXPECT_EQ(ReleaseHook(), 1);
}

}  // namespace

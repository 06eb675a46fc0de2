// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "platform/x11/XlibErrors.h"

#include <X11/Xlib.h>

namespace {

int g_nOtherErrors = 0;
int CountOtherErrors(Display*, XErrorEvent*)
{
    ++g_nOtherErrors;
    return 0;
}

// A request that the server refuses: mapping a window id that does not exist.
void ProvokeError(Display* display)
{
    XMapWindow(display, 0x1FFFFFFF);
    XSync(display, False);
}

struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

// Errors on a trapped connection are counted and harmless; errors on any
// other connection still reach the handler that was there before, also
// after several traps came and went (nothing swaps the handler back).
TEST(XlibErrors, TrapsOnlyItsOwnConnection)
{
    platform::x11::InitXlibThreads();
    const XErrorHandler before = XSetErrorHandler(CountOtherErrors);
    Connection own, other;
    ASSERT_TRUE(own.display && other.display) << "needs an X display";
    {
        platform::x11::ErrorTrap trap(own.display);
        ASSERT_TRUE(trap.valid());
        ProvokeError(own.display);
        ProvokeError(own.display);
        EXPECT_EQ(trap.errors(), 2);
        EXPECT_EQ(g_nOtherErrors, 0);

        ProvokeError(other.display);
        EXPECT_EQ(g_nOtherErrors, 1) << "another connection's error goes on to its handler";
        EXPECT_EQ(trap.errors(), 2);

        platform::x11::ErrorTrap second(other.display);
        ProvokeError(other.display);
        EXPECT_EQ(second.errors(), 1);
        EXPECT_EQ(g_nOtherErrors, 1);
    }
    // Both traps are gone: the connections' errors go on again.
    ProvokeError(own.display);
    ProvokeError(other.display);
    EXPECT_EQ(g_nOtherErrors, 3);

    platform::x11::ErrorTrap none(nullptr);
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.errors(), 0);
    XSetErrorHandler(before);
}

}  // namespace

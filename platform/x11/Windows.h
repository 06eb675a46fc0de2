#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Top-level windows of other programs on the X display: finding them by
// title, placing, showing, raising and closing them, and the desktop's dock.
// Window managers are spoken to through EWMH/ICCCM; without one, the calls
// act on the windows directly. All functions are for the GUI thread; each
// returns false (or 0) when there is no display or no such window.
namespace platform::x11 {

using WindowId = std::uint32_t;

// The first top-level window whose title (_NET_WM_NAME, else WM_NAME) is
// exactly `utf8Title`, and whose WM_CLASS class matches `wmClass` when one
// is given; 0 when there is none. The one way the program finds a window by
// its title; safe from any thread (the connection is behind a lock).
WindowId FindTopLevelWindow(const std::string& utf8Title, const char* wmClass = nullptr);
// Asks the window to repaint: an Expose event for its whole area, sent and
// handled by the server when this returns. Safe from any thread.
bool RequestRepaint(WindowId window);

bool MoveWindow(WindowId window, int x, int y, int width, int height);
bool ShowWindow(WindowId window, bool show);
bool IsWindowVisible(WindowId window);
// Raises the window and gives it the input focus.
bool SetForegroundWindow(WindowId window);
// Puts the window above its siblings without touching the focus (for a
// desktop without a window manager).
bool RaiseWindow(WindowId window);
bool IsForegroundWindow(WindowId window);
// Asks for no title bar and no sizing frame.
bool RemoveFrame(WindowId window);
// Keeps the window above others (or not).
bool SetAlwaysOnTop(WindowId window, bool above);
// Sends a polite close request (WM_DELETE_WINDOW) and waits until the
// window is gone or `timeoutMs` has passed. True when it is gone.
bool CloseWindowAndWait(WindowId window, int timeoutMs);
bool WindowExists(WindowId window);
// The window's place on the screen: x, y, width, height.
bool WindowGeometry(WindowId window, int& x, int& y, int& width, int& height);

// The desktop's dock windows (task bars and panels).
std::vector<WindowId> FindDocks();
// The dock gives way to full-screen windows (below) or stays on top (above).
bool SetDockOnTop(WindowId dock, bool onTop);

}  // namespace platform::x11

namespace platform::x11 {

// How the window manager keeps a window: what a kiosk window needs to stay
// in front of a visitor.
struct PinState {
    bool bManaged = false;  // an EWMH window manager runs
    bool bViewable = false;  // mapped and on screen
    bool bIconic = false;  // iconified (WM_STATE or _NET_WM_STATE_HIDDEN)
    bool bFullScreen = false;  // _NET_WM_STATE_FULLSCREEN
    bool bAbove = false;  // _NET_WM_STATE_ABOVE
    bool bSticky = false;  // _NET_WM_STATE_STICKY, or a manager without it
    bool bAllDesktops = false;  // _NET_WM_DESKTOP is 0xFFFFFFFF
    bool bShowingDesktop = false;  // the manager hides every window for the desktop
};

// Asks for full screen, above the others, sticky and on every desktop: as
// properties of a window not yet mapped (the manager reads them when it
// takes the window), as requests to the manager for a mapped one.
bool PinWindow(WindowId window);
// The window's present standing; false when it cannot be read.
bool ReadPinState(WindowId window, PinState& state);
// Brings a window back as PinWindow leaves it: ends "show the desktop",
// maps (de-iconifies) it, pins it again and raises it.
bool RestorePinnedWindow(WindowId window);
// The active top-level window (the manager's, else the one holding the
// keyboard focus); 0 when none.
WindowId ActiveWindow();
// Viewable top-level windows from the bottom of the stack to the top
// (clients of the manager; without one the root's children that are not
// menus or tooltips).
std::vector<WindowId> StackingOrder();

}  // namespace platform::x11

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
// is given; 0 when there is none.
WindowId FindTopLevelWindow(const std::string& utf8Title, const char* wmClass = nullptr);

bool MoveWindow(WindowId window, int x, int y, int width, int height);
bool ShowWindow(WindowId window, bool show);
bool IsWindowVisible(WindowId window);
// Raises the window and gives it the input focus.
bool SetForegroundWindow(WindowId window);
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

#pragma once

namespace platform::x11 {

// Finds a top-level window whose title (_NET_WM_NAME, else WM_NAME) is exactly
// utf8Title and asks it to repaint by sending it an Expose event for its whole
// area. Returns true when such a window was found and the request was
// delivered to the X server, false when there is no display or no such window.
//
// Top-level windows are taken from the window manager's _NET_CLIENT_LIST;
// without a window manager the root window's children (and their children,
// for reparenting managers without EWMH) are searched.
//
// Safe to call from any thread: the function uses its own X connection,
// opened on first use and guarded by a mutex. When no display can be opened
// it retries at most every few seconds, so calling it every frame is cheap.
bool RequestRepaintOfWindowTitled(const char* utf8Title);

}  // namespace platform::x11

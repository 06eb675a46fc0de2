#pragma once

namespace platform::x11 {

// Finds a top-level window whose title (_NET_WM_NAME, else WM_NAME) is exactly
// utf8Title and asks it to repaint by sending it an Expose event for its whole
// area. Returns true when such a window was found and the request was
// delivered to the X server, false when there is no display or no such window.
//
// The window is found as FindTopLevelWindow finds it (Windows.h), on the
// same connection, so it is safe to call from any thread.
bool RequestRepaintOfWindowTitled(const char* utf8Title);

}  // namespace platform::x11

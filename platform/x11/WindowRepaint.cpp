/*
 * Looks up a title's window and requests its repaint, rejecting null before it becomes a
 * std::string.
 */
#include "platform/x11/WindowRepaint.h"

#include "platform/x11/Windows.h"

namespace platform::x11 {

bool RequestRepaintOfWindowTitled(const char* utf8Title)
{
    if (!utf8Title)
        return false;
    const WindowId window = FindTopLevelWindow(utf8Title);
    return window != 0 && RequestRepaint(window);
}

}  // namespace platform::x11

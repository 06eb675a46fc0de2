// Sends a window manager's close request (WM_DELETE_WINDOW) to a top-level
// window, given by its decimal id or its title, as a desktop's close button
// would, and says whether the window went away within the given time.
//   test_send_close <id|title> [timeout-ms]
#include "platform/x11/Windows.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 10);
    const auto window = (end && *end == '\0' && id) ? static_cast<platform::x11::WindowId>(id)
                                                    : platform::x11::FindTopLevelWindow(argv[1]);
    if (!window) {
        std::puts("no such window");
        return 3;
    }
    const bool gone = platform::x11::CloseWindowAndWait(window, argc > 2 ? std::atoi(argv[2]) : 1000);
    std::puts(gone ? "gone" : "still there");
    return gone ? 0 : 1;
}

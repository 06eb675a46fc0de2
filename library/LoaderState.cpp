/*
 * Reads the two loader flags and waits on them by polling.
 */
#include "library/LoaderState.h"

#include "library/LoaderFlags.h"

#include <thread>

namespace library {

bool IsPdfLoading()
{
    return g_bPdfLoading.load();
}

bool IsPictureLoading()
{
    return g_bPictureLoading.load();
}

bool WaitForLoaders(std::chrono::milliseconds timeout)
{
    // The steady clock ignores changes of the system time. Flags are tested before the deadline,
    // so a zero timeout still reports idle loaders as true.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (IsPdfLoading() || IsPictureLoading()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace library

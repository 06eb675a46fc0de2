#pragma once

#include <atomic>

namespace library {

// The loader flags, inside the library only: set by the GUI thread just
// before a loader thread starts, cleared by the thread when its one call
// returns. Other modules read them through LoaderState.h, which gives waits
// with deadlines.
extern std::atomic<bool> g_bPdfLoading;
extern std::atomic<bool> g_bPictureLoading;

}  // namespace library

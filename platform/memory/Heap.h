#pragma once

namespace platform::memory {

// Makes every block of 1 MiB or more a mapping of its own, returned to the
// system as soon as it is freed, for the rest of the process's life. Call it
// first thing in main(), before other threads start. Left alone when the
// MALLOC_MMAP_THRESHOLD_ environment variable already sets the threshold.
// False when the allocator refused (a sanitizer's allocator does).
bool KeepLargeBlocksOffHeap();

}  // namespace platform::memory

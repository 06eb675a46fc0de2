#pragma once

namespace platform::memory {

// Makes every block of 1 MiB or more a mapping of its own, returned to the
// system as soon as it is freed, for the rest of the process's life. Call it
// first thing in main(), before other threads start. Left alone when the
// MALLOC_MMAP_THRESHOLD_ environment variable already sets the threshold.
// False when the allocator refused (a sanitizer's allocator does).
bool KeepLargeBlocksOffHeap();

// Hands the heap's free pages back to the system. Worth it after a large
// group of objects has gone at once (a visitor's web session): what they
// freed is scattered through the heap between blocks still in use, where
// the allocator would otherwise keep it for the process's whole life.
void GiveBackFreePages();

}  // namespace platform::memory

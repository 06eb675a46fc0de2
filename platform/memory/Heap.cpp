#include "platform/memory/Heap.h"

#include <cstdlib>
#include <malloc.h>

namespace platform::memory {
namespace {

constexpr int kOwnMappingFrom = 1 << 20;

}  // namespace

bool KeepLargeBlocksOffHeap()
{
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr)
        return true;
    // glibc raises its threshold for mapped blocks each time one is freed, up
    // to 32 MiB. From then on frame-sized buffers (the web view's frames,
    // decoded pictures) are cut from the main heap, and any small block left
    // above them keeps the heap from shrinking. With page after page loaded
    // all day, the heap grows by megabytes a page while a tenth of it is in
    // use. A fixed threshold also turns that raising off.
    return ::mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom) == 1;
}

void GiveBackFreePages()
{
    ::malloc_trim(0);
}

}  // namespace platform::memory

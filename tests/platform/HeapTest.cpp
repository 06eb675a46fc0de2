#include "platform/memory/Heap.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif
#else
constexpr bool kSanitizerAllocator = false;
#endif

size_t MappedBytes()
{
    return ::mallinfo2().hblkhd;
}

// Through a volatile pointer, so the compiler cannot drop a block nobody reads.
void* Allocate(size_t bytes)
{
    void* volatile p = std::malloc(bytes);
    return p;
}

// Needs a fresh process: a large free block left in the heap by earlier work
// would be reused whatever the threshold.
// A freed 8 MiB block raises glibc's own threshold above 2 MiB, so without
// the fixed threshold the next 2 MiB block would come from the heap.
TEST(Heap, LargeBlocksStayMappedAfterAnEvenLargerOneWasFreed)
{
    if (kSanitizerAllocator)
        GTEST_SKIP() << "a sanitizer's allocator ignores the glibc settings";
    ASSERT_EQ(std::getenv("MALLOC_MMAP_THRESHOLD_"), nullptr);
    ASSERT_TRUE(platform::memory::KeepLargeBlocksOffHeap());

    void* pBig = Allocate(8u << 20);
    ASSERT_NE(pBig, nullptr);
    std::free(pBig);

    const size_t before = MappedBytes();
    void* pFrame = Allocate(2u << 20);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_GE(MappedBytes(), before + (2u << 20));
    std::free(pFrame);
    EXPECT_EQ(MappedBytes(), before) << "a freed large block goes back to the system";

    // Small blocks still come from the heap.
    void* pSmall = Allocate(64u << 10);
    EXPECT_EQ(MappedBytes(), before);
    std::free(pSmall);
}

}  // namespace

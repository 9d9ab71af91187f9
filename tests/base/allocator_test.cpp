#include "base/Allocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

using namespace scryline;

namespace {

// The allocator's own account of its arenas, one <heap> element each.
int arenaCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    malloc_info(0, stream);
    std::fclose(stream);
    const std::string info(text, size);
    std::free(text);
    int count = 0;
    for (size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1))
        ++count;
    return count;
}

// Hands `block` to code the compiler cannot see into: an optimised build drops a
// block that is freed without being used, the allocation with it, and the allocator
// would never see these tests' blocks.
void *kept(void *block)
{
    asm volatile("" : : "r"(block) : "memory");
    return block;
}

// Each test program is a process of its own: nothing but these tests has started a
// thread, so every arena beyond the first is one their threads asked for.
class ProcessAllocator : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the address sanitizer's allocator serves every block; the C library's settings do not apply";
#endif
        configureProcessAllocator();
    }
};

} // namespace

TEST_F(ProcessAllocator, ThreadsThatAllocateAtOnceShareTwoArenas)
{
    constexpr int threads = 6;
    std::latch allHold(threads);
    std::vector<std::thread> started;
    for (int i = 0; i < threads; ++i) {
        started.emplace_back([&allHold] {
            void *block = kept(std::malloc(4096));
            allHold.arrive_and_wait(); // every thread holds a block at the same time
            std::free(block);
        });
    }
    for (std::thread &thread : started)
        thread.join();
    EXPECT_LE(arenaCount(), 2);
}

TEST_F(ProcessAllocator, MegabyteBlocksGoBackToTheSystemAfterALargerOneWasFreed)
{
    // Left to itself, the allocator would raise its threshold to this block's size
    // when it is freed, and keep the next few-megabyte blocks in its heap.
    std::free(kept(std::malloc(8 * 1024 * 1024)));
    const size_t mappedBefore = mallinfo2().hblks;
    void *frame = kept(std::malloc(2 * 1024 * 1024));
    EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1);
    std::free(frame);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);
}

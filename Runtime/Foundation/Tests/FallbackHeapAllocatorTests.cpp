/*
 * Exercises the heap through its public calls: ownership queries, live and peak counts,
 * reallocation, and use from several threads at once. Each test builds its own heap, so the counts
 * start from nothing and can be compared exactly. Blocks go back to the heap they came from before
 * it is destroyed, and the later tests finish with the heap's own consistency check.
 */
#include "Runtime/Foundation/Memory/FallbackHeapAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace morix
{
namespace
{
TEST(FallbackHeapAllocator, KnowsItsOwnBlocksOnly)
{
    FallbackHeapAllocator heap("TEST_HEAP");
    int onStack = 0;
    void* block = heap.Allocate(100, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(heap.Contains(block));
    EXPECT_FALSE(heap.Contains(&onStack));
    // Still a multiple of 16 and inside the block, so neither alignment nor address range is
    // enough: only the start of a block counts as its own.
    EXPECT_FALSE(heap.Contains(static_cast<char*>(block) + 16));
    EXPECT_FALSE(heap.Contains(nullptr));
    EXPECT_FALSE(heap.TryDeallocate(&onStack));
    EXPECT_GE(heap.GetBlockSize(block), 100u);
    EXPECT_TRUE(heap.TryDeallocate(block));
    EXPECT_FALSE(heap.Contains(block));
}

TEST(FallbackHeapAllocator, CountsLiveBlocksAndBytes)
{
    FallbackHeapAllocator heap("TEST_HEAP");
    void* a = heap.Allocate(64, 16);
    void* b = heap.Allocate(200, 16);
    EXPECT_EQ(heap.GetAllocationCount(), 2u);
    // The used bytes are the sum of the block sizes the heap reports, which may exceed the 64 and
    // 200 bytes asked for.
    EXPECT_EQ(heap.GetUsedBytes(), heap.GetBlockSize(a) + heap.GetBlockSize(b));
    const uint64_t peak = heap.GetUsedBytes();
    heap.Deallocate(a);
    EXPECT_EQ(heap.GetAllocationCount(), 1u);
    EXPECT_EQ(heap.GetPeakUsedBytes(), peak);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_TRUE(heap.CheckConsistency());
}

TEST(FallbackHeapAllocator, ReallocationKeepsContentsAndLargeAlignments)
{
    FallbackHeapAllocator heap("TEST_HEAP");
    for (size_t alignment : {16u, 64u, 256u, 4096u})
    {
        char* block = static_cast<char*>(heap.Allocate(10, alignment));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        // Nine digits and the terminator fill the ten bytes exactly.
        std::memcpy(block, "123456789", 10);
        block = static_cast<char*>(heap.Reallocate(block, 5000, alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        EXPECT_STREQ(block, "123456789");
        // Shrinking to 4 bytes drops the terminator, so the contents are compared with memcmp and
        // not as a string.
        block = static_cast<char*>(heap.Reallocate(block, 4, alignment));
        EXPECT_EQ(std::memcmp(block, "1234", 4), 0);
        heap.Deallocate(block);
    }
    int foreign = 0;
    // A pointer the heap does not own is refused with null.
    EXPECT_EQ(heap.Reallocate(&foreign, 10, 16), nullptr);
}

TEST(FallbackHeapAllocator, ManyThreadsAllocateAndFreeConsistently)
{
    FallbackHeapAllocator heap("TEST_HEAP");
    constexpr int kThreads = 4;
    constexpr int kBlocksPerThread = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&heap, t] {
            std::vector<unsigned char*> blocks;
            for (int i = 0; i < kBlocksPerThread; ++i)
            {
                // The sizes run through 16, 40, 64 and so on up to 160 bytes, then start again.
                unsigned char* block = static_cast<unsigned char*>(heap.Allocate(16 + (i % 7) * 24, 16));
                ASSERT_NE(block, nullptr);
                // The thread's number marks the block; if two threads were given the same one, the
                // check before freeing could find the other's number.
                block[0] = static_cast<unsigned char>(t);
                blocks.push_back(block);
                // Frees the oldest block after each third allocation, so frees mix with
                // allocations: of 3000 blocks 1000 go here and 2000 remain for the loop below.
                if (i % 3 == 2)
                {
                    EXPECT_EQ(blocks.front()[0], t);
                    heap.Deallocate(blocks.front());
                    blocks.erase(blocks.begin());
                }
            }
            for (unsigned char* block : blocks)
            {
                EXPECT_TRUE(heap.Contains(block));
                heap.Deallocate(block);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
    EXPECT_TRUE(heap.CheckConsistency());
}
} // namespace
} // namespace morix

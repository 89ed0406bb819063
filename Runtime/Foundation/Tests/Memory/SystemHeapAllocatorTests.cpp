/*
 * Checks an allocator layered on the system heap: the bytes it lays before a block, its running
 * totals, its answers about ownership, and what survives when the heap beneath refuses. Each test
 * builds its own allocator and returns the blocks it took, so totals can be compared with exact
 * numbers. The refusal test replaces malloc and realloc with functions that read one shared flag,
 * raised only around the calls expected to fail.
 */
#include "Runtime/Foundation/Memory/SystemHeapAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Foundation/Memory/LargeBlockHeader.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(SystemHeapAllocator, BlocksCarryTheLargeBlockHeaderAndPadding)
{
    SystemHeapAllocator heap("TEST_SYSTEM");
    for (size_t alignment : {16u, 32u, 64u, 256u})
    {
        void* block = heap.Allocate(100, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        EXPECT_EQ(heap.GetBlockSize(block), 100u);
        // The padding before the header is 0xAA up to its own 32-bit length, which sits in
        // the padding's last four bytes.
        const size_t padding = LargeBlockHeader::Padding(block);
        const unsigned char* raw = static_cast<const unsigned char*>(LargeBlockHeader::Raw(block));
        // The header fills the eight bytes between padding and block, so the three parts are
        // contiguous.
        EXPECT_EQ(raw + padding + 8, block);
        // The size is shifted left by one and the low bit tells whether padding exists: 100 bytes
        // read as 200 without padding, 201 with it.
        EXPECT_EQ(LargeBlockHeader::ReadHeader(block), (uint64_t(100) << 1) | (padding != 0 ? 1 : 0));
        // Written as an addition because padding is unsigned: with no padding, padding - 4 would
        // wrap to a huge bound.
        for (size_t i = 0; i + 4 < padding; ++i)
            EXPECT_EQ(raw[i], 0xAA) << "alignment " << alignment << " byte " << i;
        heap.Deallocate(block);
    }
}

TEST(SystemHeapAllocator, CountsRequestedSizesPlusHeaderOverhead)
{
    SystemHeapAllocator heap("TEST_SYSTEM");
    void* a = heap.Allocate(100, 16);
    void* b = heap.Allocate(28, 16);
    EXPECT_EQ(heap.GetUsedBytes(), 128u);
    EXPECT_EQ(heap.GetReservedBytes(), 128u + 2 * SystemHeapAllocator::kBlockOverhead);
    // Strictly greater, since the bitmap nodes count as overhead on top of the two headers.
    EXPECT_GT(heap.GetOverheadBytes(), 2 * SystemHeapAllocator::kBlockOverhead);
    EXPECT_EQ(heap.GetAllocationCount(), 2u);
    heap.Deallocate(a);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    // Every bitmap node is freed with the last block it counted.
    EXPECT_EQ(heap.GetOverheadBytes(), 0u);
}

TEST(SystemHeapAllocator, ContainsAnswersFromTheBitmapOnly)
{
    SystemHeapAllocator heap("TEST_SYSTEM");
    void* block = heap.Allocate(64, 16);
    void* foreign = std::malloc(64);
    int onStack = 0;
    EXPECT_TRUE(heap.Contains(block));
    EXPECT_FALSE(heap.Contains(foreign));
    EXPECT_FALSE(heap.Contains(&onStack));
    // Still 16-aligned and inside a live block, but only the block's start is registered.
    EXPECT_FALSE(heap.Contains(static_cast<char*>(block) + 16));
    EXPECT_FALSE(heap.Contains(nullptr));
    heap.Deallocate(block);
    EXPECT_FALSE(heap.Contains(block));
    std::free(foreign);
}

TEST(SystemHeapAllocator, ReallocationKeepsContentsAndMovesTheRegistration)
{
    SystemHeapAllocator heap("TEST_SYSTEM");
    for (size_t alignment : {16u, 64u, 4096u})
    {
        char* block = static_cast<char*>(heap.Allocate(24, alignment));
        std::memcpy(block, "twenty-three characters", 24);
        // realloc promises no more than malloc's alignment, so for 64 and 4096 the allocator
        // itself must bring the result, contents included, to the asked boundary.
        char* moved = static_cast<char*>(heap.Reallocate(block, 200000, alignment));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % alignment, 0u);
        EXPECT_STREQ(moved, "twenty-three characters");
        EXPECT_TRUE(heap.Contains(moved));
        // The heap may grow a block in place, and then the old address is rightly still
        // registered.
        if (moved != block)
        {
            EXPECT_FALSE(heap.Contains(block));
        }
        EXPECT_EQ(heap.GetBlockSize(moved), 200000u);
        // The new size replaces the old one in the total: 200000, not 200024.
        EXPECT_EQ(heap.GetUsedBytes(), 200000u);
        heap.Deallocate(moved);
    }
}

// A system heap that refuses on request, to stand in for an exhausted machine.
bool s_RefuseSystemHeap = false;
void* RefusingAllocate(size_t size) { return s_RefuseSystemHeap ? nullptr : std::malloc(size); }
// As with realloc, a refusal leaves the old block allocated and unchanged.
void* RefusingReallocate(void* block, size_t size) { return s_RefuseSystemHeap ? nullptr : std::realloc(block, size); }

TEST(SystemHeapAllocator, RefusalsLeaveTheOldBlockValid)
{
    SystemHeapAllocator heap("TEST_SYSTEM", SystemHeapAllocator::SystemHeap{RefusingAllocate, RefusingReallocate, std::free});
    char* block = static_cast<char*>(heap.Allocate(16, 16));
    std::memcpy(block, "still here", 11);
    s_RefuseSystemHeap = true;
    EXPECT_EQ(heap.Allocate(16, 16), nullptr);
    EXPECT_EQ(heap.Reallocate(block, 5000, 16), nullptr);
    s_RefuseSystemHeap = false;
    // A failed reallocation must also leave the old address registered, or the block could no
    // longer be recognised as this heap's.
    EXPECT_TRUE(heap.Contains(block));
    EXPECT_STREQ(block, "still here");
    heap.Deallocate(block);
}

// Some heaps (the sanitizers' among them) spread their size classes over many 4 GB ranges.
TEST(SystemHeapAllocator, ManyBlocksAcrossTheAddressSpace)
{
    SystemHeapAllocator heap("TEST_SYSTEM");
    std::vector<void*> blocks;
    // The sizes cycle through 16, 4016, 8016, 12016 and 16016 bytes, 400 blocks of each.
    for (int i = 0; i < 2000; ++i)
        blocks.push_back(heap.Allocate(16 + (i % 5) * 4000, 16));
    for (void* block : blocks)
        ASSERT_TRUE(heap.Contains(block));
    for (void* block : blocks)
        heap.Deallocate(block);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

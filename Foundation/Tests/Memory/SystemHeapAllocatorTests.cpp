/*
 * Tests a heap that puts its own header in front of each block and records block starts in a
 * bitmap, so that ownership can be answered without reading the memory asked about. The heap
 * underneath is a set of three function pointers, which lets the tests swap in one that refuses on
 * request and one that places blocks at chosen addresses. The placed heap keeps its state in
 * file-level variables: the test maps the pages first, then picks a range before it allocates. The
 * byte counters must return to zero once the last block is freed.
 */
#include "Foundation/Memory/SystemHeapAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include "Foundation/Memory/LargeBlockHeader.h"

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
        EXPECT_EQ(raw + padding + 8, block);
        // Bit 0 tells whether padding is present and the size sits above it: 100 gives 200 without
        // padding and 201 with it.
        EXPECT_EQ(LargeBlockHeader::ReadHeader(block), (uint64_t(100) << 1) | (padding != 0 ? 1 : 0));
        // Written as i + 4 < padding because padding - 4 would wrap around for an unsigned padding
        // of 0. With 0 the loop checks nothing; with 16 it would check bytes 0 to 11.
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
    // Strictly greater, since the bitmap's nodes count as overhead on top of the two block
    // headers.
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
    // An address inside a live block is not a block; it is the start that is registered.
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
        // The growth from 24 to 200000 bytes may or may not move the block, so the old address is
        // checked only if it changed.
        char* moved = static_cast<char*>(heap.Reallocate(block, 200000, alignment));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % alignment, 0u);
        EXPECT_STREQ(moved, "twenty-three characters");
        EXPECT_TRUE(heap.Contains(moved));
        if (moved != block)
        {
            EXPECT_FALSE(heap.Contains(block));
        }
        EXPECT_EQ(heap.GetBlockSize(moved), 200000u);
        EXPECT_EQ(heap.GetUsedBytes(), 200000u);
        heap.Deallocate(moved);
    }
}

// A system heap that refuses on request, to stand in for an exhausted machine.
bool s_RefuseSystemHeap = false;
void* RefusingAllocate(size_t size) { return s_RefuseSystemHeap ? nullptr : std::malloc(size); }
void* RefusingReallocate(void* block, size_t size) { return s_RefuseSystemHeap ? nullptr : std::realloc(block, size); }

TEST(SystemHeapAllocator, RefusalsLeaveTheOldBlockValid)
{
    // Freeing goes straight to std::free, so the flag affects allocation and reallocation alone.
    SystemHeapAllocator heap("TEST_SYSTEM", SystemHeapAllocator::SystemHeap{RefusingAllocate, RefusingReallocate, std::free});
    char* block = static_cast<char*>(heap.Allocate(16, 16));
    std::memcpy(block, "still here", 11);
    s_RefuseSystemHeap = true;
    EXPECT_EQ(heap.Allocate(16, 16), nullptr);
    // As with realloc, null here means the old block is untouched and still owned by the caller,
    // which the checks after it confirm.
    EXPECT_EQ(heap.Reallocate(block, 5000, 16), nullptr);
    s_RefuseSystemHeap = false;
    EXPECT_TRUE(heap.Contains(block));
    EXPECT_STREQ(block, "still here");
    heap.Deallocate(block);
}

// Some heaps (the sanitizers' among them) spread their size classes over many 4 GB ranges.
TEST(SystemHeapAllocator, ManyBlocksAcrossTheAddressSpace)
{
    SystemHeapAllocator heap("TEST_SYSTEM");
    std::vector<void*> blocks;
    // Sizes cycle through 16, 4016, 8016, 12016 and 16016 bytes. All 2000 blocks are live together
    // before the first lookup.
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
// A heap whose blocks come from pages placed in chosen 4 GB ranges: more ranges than the
// five, ranges that share a slot of the lookup cache (72 of them over 64 slots), and ranges
// that empty and are taken again by others.
constexpr int kPlacedRanges = 72;
constexpr size_t kPlacedPageBytes = 64 * 1024;
uint8_t* s_PlacedPages[kPlacedRanges] = {};
size_t s_PlacedUsed[kPlacedRanges] = {};
int s_PlacedRange = 0;

// Hands out the current range's page from the front, each start rounded up to 16: with 40 bytes
// used the next block starts at 48. A page without enough room gives null.
void* PlacedAllocate(size_t size)
{
    const size_t at = (s_PlacedUsed[s_PlacedRange] + 15) & ~size_t(15);
    if (at + size > kPlacedPageBytes)
        return nullptr;
    s_PlacedUsed[s_PlacedRange] = at + size;
    return s_PlacedPages[s_PlacedRange] + at;
}
void* PlacedReallocate(void*, size_t) { return nullptr; }
// Freed space is never reused, so an old address stays dead and can be asked about later without a
// new block taking its place.
void PlacedFree(void*) {}

TEST(SystemHeapAllocator, RangesSharingALookupSlotOrTakenAgainStayApart)
{
    // High in the address space, clear of the sanitizers' shadow memory and heaps.
    const uintptr_t base = uintptr_t(0x2345) << 32;
    for (int range = 0; range < kPlacedRanges; ++range)
    {
        // MAP_FIXED_NOREPLACE fails instead of replacing an existing mapping. Kernels that do not
        // know the flag treat the address as a hint and may map elsewhere, hence the comparison of
        // the result.
        void* page = mmap(reinterpret_cast<void*>(base + (uintptr_t(range) << 32)), kPlacedPageBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (page == MAP_FAILED || page != reinterpret_cast<void*>(base + (uintptr_t(range) << 32)))
        {
            // GTEST_SKIP returns from the test, so the pages mapped so far have to be given back
            // first.
            for (int placed = 0; placed < range; ++placed)
                munmap(s_PlacedPages[placed], kPlacedPageBytes);
            if (page != MAP_FAILED)
                munmap(page, kPlacedPageBytes);
            GTEST_SKIP() << "the address space has no room at the chosen ranges";
        }
        s_PlacedPages[range] = static_cast<uint8_t*>(page);
        s_PlacedUsed[range] = 0;
    }
    {
        // Lives in an inner scope so that it is destroyed before the pages are unmapped.
        SystemHeapAllocator heap("TEST_SYSTEM", SystemHeapAllocator::SystemHeap{PlacedAllocate, PlacedReallocate, PlacedFree});
        // Ranges 0 and 64, 1 and 65, ... share a cache slot; they are asked in turns.
        std::vector<void*> first(kPlacedRanges);
        for (int round = 0; round < 3; ++round)
        {
            for (int range = 0; range < kPlacedRanges; ++range)
            {
                // 37 shares no factor with 72, so each round visits every range once in a
                // scattered order: round 0 goes 0, 37, 2, 39 and on. Round 0 leaves one live block
                // per range; the later rounds add and remove a second.
                s_PlacedRange = (range * 37 + round) % kPlacedRanges;
                void* block = heap.Allocate(32, 16);
                ASSERT_NE(block, nullptr);
                if (round == 0)
                    first[static_cast<size_t>(s_PlacedRange)] = block;
                else
                    heap.Deallocate(block);
            }
        }
        for (int range = 0; range < kPlacedRanges; ++range)
            EXPECT_TRUE(heap.Contains(first[static_cast<size_t>(range)])) << range;
        // The first ranges empty; the next ranges asked for take their places among the five.
        for (int range = 0; range < 8; ++range)
        {
            heap.Deallocate(first[static_cast<size_t>(range)]);
            EXPECT_FALSE(heap.Contains(first[static_cast<size_t>(range)])) << range;
        }
        // Ranges 64 to 71 share cache slots with ranges 0 to 7, which were just emptied, so a
        // stale slot would show up here.
        for (int range = 8; range < kPlacedRanges; ++range)
            EXPECT_TRUE(heap.Contains(first[static_cast<size_t>(range)])) << range;
        for (int range = 0; range < 8; ++range)
        {
            s_PlacedRange = range;
            void* again = heap.Allocate(32, 16);
            ASSERT_NE(again, nullptr);
            EXPECT_TRUE(heap.Contains(again)) << range;
            // The new block has a different address, so the old one must stay unknown even though
            // its range is in use again.
            EXPECT_FALSE(heap.Contains(first[static_cast<size_t>(range)])) << range;
            heap.Deallocate(again);
            EXPECT_FALSE(heap.Contains(again)) << range;
        }
        for (int range = 8; range < kPlacedRanges; ++range)
        {
            EXPECT_TRUE(heap.Contains(first[static_cast<size_t>(range)])) << range;
            heap.Deallocate(first[static_cast<size_t>(range)]);
        }
        EXPECT_EQ(heap.GetAllocationCount(), 0u);
        EXPECT_EQ(heap.GetUsedBytes(), 0u);
    }
    for (uint8_t* page : s_PlacedPages)
        munmap(page, kPlacedPageBytes);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

/*
 * Exercises a pool that carves fixed-size blocks out of larger bubbles, checking size rounding,
 * refusal of oversized requests, reuse order, growth, release and registration. Each test builds
 * its own pool and calls Init before allocating. Bubbles appear on demand or through Reserve, and
 * freed blocks are handed out again. The tests observe this through returned pointers, bubble
 * counts, captured log records and the number of live allocations.
 */
#include "Foundation/Memory/FixedBlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(FixedBlockPool, SizesAreRaisedToTheirMinimumAndGranularity)
{
    struct Case
    {
        uint32_t blockSize;
        uint32_t bubbleSize;
        uint32_t expectedBlock;
        uint32_t expectedBubble;
        uint32_t expectedBlocksPerBubble;
    };
    // Blocks per bubble follow from the adjusted sizes, not the requested ones: 5 and 5000 become
    // 8 and 8192, giving 1024. A remainder is dropped, so 4096 / 24 gives 170 with 16 bytes left
    // over.
    const Case cases[] = {{5, 5000, 8, 8192, 1024}, {24, 4096, 24, 4096, 170}, {8, 1, 8, 4096, 512}, {6000, 4096, 6000, 8192, 1}};
    for (const Case& c : cases)
    {
        FixedBlockPool pool;
        pool.Init(kMemPoolAlloc, "TestPool", c.blockSize, c.bubbleSize, 16);
        EXPECT_EQ(pool.GetBlockSize(), c.expectedBlock);
        EXPECT_EQ(pool.GetBubbleSize(), c.expectedBubble);
        EXPECT_EQ(pool.GetBlocksPerBubble(), c.expectedBlocksPerBubble);
    }
}

TEST(FixedBlockPool, RequestsLargerThanTheBlockAreRefusedWithAMessage)
{
    FixedBlockPool pool;
    pool.Init(kMemPoolAlloc, "TestPool", 32, 4096, 16);
    test::LogCapture capture;
    EXPECT_EQ(pool.Allocate(33), nullptr);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "requested larger amount than block size! requested: 33, blocksize: 32");
    EXPECT_EQ(capture.Records()[0].mode, 0x1);
    // The refusal must come before any bubble is created.
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    void* block = pool.Allocate(32);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(capture.Records().size(), 1u);
    pool.Free(block);
}

TEST(FixedBlockPool, FreedBlocksComeBackLastInFirstOut)
{
    FixedBlockPool pool;
    pool.Init(kMemPoolAlloc, "TestPool", 16, 4096, 16);
    void* a = pool.Allocate(16);
    void* b = pool.Allocate(16);
    void* c = pool.Allocate(16);
    pool.Free(a);
    pool.Free(c);
    // Freeing null must leave the free list untouched, or the next Allocate would not return c.
    pool.Free(nullptr);
    EXPECT_EQ(pool.Allocate(16), c);
    EXPECT_EQ(pool.Allocate(16), a);
    pool.Free(b);
}

TEST(FixedBlockPool, BubblesAreAddedAsNeededAndAllReleasedTogether)
{
    std::vector<char*> blocks;
    // Reserved before the live count is read, so vector growth cannot disturb the later
    // comparisons.
    blocks.reserve(1025);
    const int64_t liveBefore = test::LiveAllocationCount();
    {
        FixedBlockPool pool;
        pool.Init(kMemPoolAlloc, "TestPool", 5, 5000, 16);
        // One bubble holds 8192 / 8 = 1024 blocks, so the last pass forces a second.
        for (int i = 0; i < 1025; ++i)
        {
            char* block = static_cast<char*>(pool.Allocate(5));
            ASSERT_NE(block, nullptr);
            // Fills the full rounded block, not just the 5 bytes requested; overlapping neighbours
            // would overwrite each other's pattern, which the check of byte 7 would reveal.
            std::memset(block, i & 0xFF, 8);
            blocks.push_back(block);
        }
        EXPECT_EQ(pool.GetBubbleCount(), 2u);
        for (int i = 0; i < 1025; ++i)
            ASSERT_EQ(static_cast<unsigned char>(blocks[i][7]), i & 0xFF) << "block " << i;
        // Sorting loses the index order, so it has to follow the pattern check.
        std::sort(blocks.begin(), blocks.end());
        EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end());
        EXPECT_EQ(test::LiveAllocationCount() - liveBefore, 3); // two bubbles and their table
        pool.ReleaseAll();
        EXPECT_EQ(test::LiveAllocationCount(), liveBefore);
        EXPECT_EQ(pool.GetBubbleCount(), 0u);
        EXPECT_NE(pool.Allocate(8), nullptr); // usable again after a release
    }
    // The allocation made after ReleaseAll created a new bubble, which the pool's destructor must
    // give back.
    EXPECT_EQ(test::LiveAllocationCount(), liveBefore);
}

TEST(FixedBlockPool, APoolThatMayNotGrowServesOnlyReservedBubbles)
{
    FixedBlockPool pool;
    pool.Init(kMemPoolAlloc, "TestPool", 64, 4096, 16, false);
    EXPECT_EQ(pool.Allocate(64), nullptr);
    // 64 blocks of 64 bytes per bubble: 10,000 bytes is a quotient of 2, so 3 bubbles.
    EXPECT_EQ(pool.Reserve(10000), 2u);
    EXPECT_EQ(pool.GetBubbleCount(), 3u);
    for (int i = 0; i < 3 * 64; ++i)
        ASSERT_NE(pool.Allocate(64), nullptr) << i;
    // All 192 reserved blocks are in use, so request 193 fails instead of adding a bubble.
    EXPECT_EQ(pool.Allocate(64), nullptr);
}

TEST(FixedBlockPool, RegisteredPoolsAreListed)
{
    FixedBlockPool pool;
    const size_t before = GetRegisteredFixedBlockPoolCount();
    RegisterFixedBlockPool(&pool);
    EXPECT_EQ(GetRegisteredFixedBlockPoolCount(), before + 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

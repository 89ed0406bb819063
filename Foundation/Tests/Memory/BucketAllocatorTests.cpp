/*
 * Exercises BucketAllocator from single requests up to many threads allocating and freeing at
 * once. In the usual configuration bucket n serves blocks of 16 * (n + 1) bytes, cut from 16 KB
 * pages that are themselves carved out of larger blocks. The fixture gives each of its tests a
 * fresh allocator limited to one large block, while tests of other limits build their own. The
 * threaded tests record the blocks they get, join, and then compare contents and counters. Many
 * tests finish by freeing everything and expecting zero used bytes, which exposes a lost or doubly
 * counted block.
 */
#include "Foundation/Memory/BucketAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// 4 MB is the space of 256 pages of 16 KB, of which the growth test below expects 254 to be handed
// out.
constexpr uint32_t kLargeBlockSize = 4 * 1024 * 1024;

class BucketAllocatorTest : public testing::Test
{
protected:
    // The arguments after the name are the 16-byte granularity, 8 buckets (so 128 bytes at most),
    // the large-block size and the number of large blocks allowed. The thread running the test is
    // the one that builds the allocator, which the cross-thread counting tests rely on.
    BucketAllocator allocator{"TEST_BUCKET", 16, 8, kLargeBlockSize, 1};
};

struct SizeCase
{
    size_t size;
    size_t alignment;
    size_t expectedBlockSize; // 0: refused
};

TEST_F(BucketAllocatorTest, RequestsMapToTheirSizeClassOrAreRefused)
{
    // Sizes round up to a multiple of 16: 17 becomes 32, and 0 still gets a 16-byte block. 129 is
    // past the last bucket, and {16, 32} is refused for its alignment alone.
    const SizeCase cases[] = {
        // clang-format off
        {0, 16, 16}, {1, 16, 16}, {16, 16, 16}, {17, 16, 32}, {20, 16, 32}, {48, 8, 48},
        {127, 16, 128}, {128, 16, 128}, {129, 16, 0}, {16, 32, 0}, {1000, 16, 0},
        // clang-format on
    };
    for (const SizeCase& c : cases)
    {
        void* block = allocator.Allocate(c.size, c.alignment);
        if (c.expectedBlockSize == 0)
        {
            EXPECT_EQ(block, nullptr) << "size " << c.size << " alignment " << c.alignment;
            continue;
        }
        ASSERT_NE(block, nullptr) << "size " << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_TRUE(allocator.Contains(block));
        EXPECT_EQ(allocator.GetBlockSize(block), c.expectedBlockSize) << "size " << c.size;
        allocator.Deallocate(block);
    }
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST_F(BucketAllocatorTest, EachPageHoldsAsManyBlocksAsFitAfterItsHeader)
{
    // Each count is (16384 - 16) / block size, rounded down. For 48-byte blocks 16368 / 48 = 341
    // exactly; for 128-byte blocks 127.875 becomes 127.
    const uint32_t blocksPerPage[8] = {1023, 511, 341, 255, 204, 170, 146, 127};
    for (uint32_t bucket = 0; bucket < 8; ++bucket)
    {
        const size_t size = 16 * (bucket + 1);
        std::vector<void*> blocks;
        for (uint32_t i = 0; i < blocksPerPage[bucket]; ++i)
            blocks.push_back(allocator.Allocate(size, 16));
        EXPECT_EQ(allocator.GetBucketPageCount(bucket), 1u) << "bucket " << bucket;
        // The first page is now full, so this one further request must bring in a second page.
        void* next = allocator.Allocate(size, 16);
        EXPECT_EQ(allocator.GetBucketPageCount(bucket), 2u) << "bucket " << bucket;
        // Appended last, so indices below blocksPerPage[bucket] still mean blocks of the first
        // page in the checks that follow.
        blocks.push_back(next);
        // Every block of the first page lies inside one 16 KB page, after its 16-byte header.
        const uintptr_t page = reinterpret_cast<uintptr_t>(blocks[0]) & ~uintptr_t(BucketAllocator::kPageSize - 1);
        for (uint32_t i = 0; i < blocksPerPage[bucket]; ++i)
        {
            const uintptr_t address = reinterpret_cast<uintptr_t>(blocks[i]);
            ASSERT_EQ(address & ~uintptr_t(BucketAllocator::kPageSize - 1), page);
            ASSERT_GE(address, page + 16);
            ASSERT_LE(address + size, page + BucketAllocator::kPageSize);
        }
        for (void* block : blocks)
            allocator.Deallocate(block);
    }
}

TEST_F(BucketAllocatorTest, BlocksDoNotOverlapAndKeepTheirContents)
{
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 3000; ++i)
    {
        // 7 and 128 share no factor, so 128 consecutive values of i run through each size from 1
        // to 128 once: 1, 8, 15 and so on.
        const size_t size = 1 + (i * 7) % 128;
        unsigned char* block = static_cast<unsigned char*>(allocator.Allocate(size, 16));
        ASSERT_NE(block, nullptr);
        std::memset(block, i & 0xFF, size);
        blocks.push_back(block);
    }
    // Reading starts only after all 3000 blocks are written, so an overlap would show as bytes of
    // a later block. Each block is checked before it is freed, while its contents still belong to
    // the test.
    for (int i = 0; i < 3000; ++i)
    {
        const size_t size = 1 + (i * 7) % 128;
        for (size_t b = 0; b < size; ++b)
            ASSERT_EQ(blocks[i][b], i & 0xFF) << "block " << i;
        allocator.Deallocate(blocks[i]);
    }
}

TEST_F(BucketAllocatorTest, FreedBlocksAreReusedLastInFirstOut)
{
    void* a = allocator.Allocate(24, 16);
    void* b = allocator.Allocate(24, 16);
    allocator.Deallocate(a);
    allocator.Deallocate(b);
    // Requests of 24, 30 and 32 bytes all fall into the 32-byte bucket and so share its free
    // blocks. b was freed last and comes back first.
    EXPECT_EQ(allocator.Allocate(30, 16), b);
    EXPECT_EQ(allocator.Allocate(32, 16), a);
}

TEST_F(BucketAllocatorTest, StatisticsFollowBucketSizes)
{
    void* a = allocator.Allocate(20, 16);  // 32
    void* b = allocator.Allocate(100, 16); // 112
    // Usage is counted in block sizes, not requested sizes: 32 + 112 = 144, not 20 + 100.
    EXPECT_EQ(allocator.GetUsedBytes(), 144u);
    // The whole large block counts as reserved, however little of it is in use.
    EXPECT_EQ(allocator.GetReservedBytes(), uint64_t(kLargeBlockSize));
    EXPECT_EQ(allocator.GetOverheadBytes(), 0u);
    allocator.Deallocate(a);
    EXPECT_EQ(allocator.GetUsedBytes(), 112u);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 144u);
    allocator.Deallocate(b);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST_F(BucketAllocatorTest, OneLargeBlockYields254PagesThenOnlyTheRequestingBucketStopsGrowing)
{
    void* small = allocator.Allocate(16, 16); // bucket 0 takes its page first
    ASSERT_NE(small, nullptr);
    std::vector<void*> blocks;
    for (;;)
    {
        void* block = allocator.Allocate(128, 16);
        if (block == nullptr)
            break;
        blocks.push_back(block);
        // Bounds the loop should the allocator never refuse; the expected total is 32131 blocks.
        ASSERT_LT(blocks.size(), 40000u);
    }
    EXPECT_EQ(allocator.GetBucketPageCount(0) + allocator.GetBucketPageCount(7), 254u);
    // One of the 254 pages went to bucket 0, leaving 253 pages of 127 blocks for bucket 7.
    EXPECT_EQ(blocks.size(), size_t(253) * 127);
    EXPECT_FALSE(allocator.CanBucketGrow(7));
    // Bucket 0 has not been refused a page yet, so it still reports that it can grow although no
    // page is left. The answer is kept per bucket.
    EXPECT_TRUE(allocator.CanBucketGrow(0));
    EXPECT_EQ(allocator.GetLargeBlockCount(), 1u);
    // Bucket 0 still serves from its page; bucket 7 only recycles its own blocks.
    void* another = allocator.Allocate(8, 16);
    EXPECT_NE(another, nullptr);
    allocator.Deallocate(blocks.back());
    // The recycled block has the same address as the one just freed, so the vector still lists
    // each live block once and the clean-up loop stays correct.
    EXPECT_EQ(allocator.Allocate(128, 16), blocks.back());
    EXPECT_EQ(allocator.Allocate(128, 16), nullptr);
    for (void* block : blocks)
        allocator.Deallocate(block);
    allocator.Deallocate(small);
    allocator.Deallocate(another);
}

// The suite name differs from the fixture's because GoogleTest does not allow TEST and TEST_F to
// share one suite.
TEST(BucketAllocator, MoreLargeBlocksAreAddedWhenAllowed)
{
    BucketAllocator allocator("TEST_BUCKET", 16, 8, 64 * 1024, 3); // 3 pages per large block
    std::vector<void*> blocks;
    while (void* block = allocator.Allocate(128, 16))
        blocks.push_back(block);
    EXPECT_EQ(allocator.GetLargeBlockCount(), 3u);
    // Three large blocks with two usable pages each and 127 blocks per page give 762 blocks.
    EXPECT_EQ(blocks.size(), size_t(3) * 2 * 127);
    for (void* block : blocks)
    {
        ASSERT_TRUE(allocator.Contains(block));
        allocator.Deallocate(block);
    }
}

TEST_F(BucketAllocatorTest, ReallocationStaysWhileTheBucketFitsAndMovesOtherwise)
{
    // A 40-byte request gets a 48-byte block, so the loop below may fill all 48 bytes and the
    // reallocation to 48 can stay in place.
    unsigned char* block = static_cast<unsigned char*>(allocator.Allocate(40, 16));
    for (int i = 0; i < 48; ++i)
        block[i] = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(allocator.Reallocate(block, 48, 16), block);

    // 60 bytes need the 64-byte bucket, so the block moves. All 48 old bytes must be carried over,
    // and the old block must be returned, which is why only 64 bytes are in use afterwards.
    unsigned char* moved = static_cast<unsigned char*>(allocator.Reallocate(block, 60, 16));
    ASSERT_NE(moved, block);
    EXPECT_EQ(allocator.GetBlockSize(moved), 64u);
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(moved[i], i + 1);
    EXPECT_EQ(allocator.GetUsedBytes(), 64u);

    // Past the largest size the block stays where it was.
    EXPECT_EQ(allocator.Reallocate(moved, 200, 16), nullptr);
    EXPECT_EQ(allocator.GetBlockSize(moved), 64u);
    // A null result has two meanings here: after the refused 200 bytes the old block is still
    // owned by the caller, whereas a size of 0 has freed it.
    EXPECT_EQ(allocator.Reallocate(moved, 0, 16), nullptr);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    void* fresh = allocator.Reallocate(nullptr, 10, 16);
    EXPECT_EQ(allocator.GetBlockSize(fresh), 16u);
    allocator.Deallocate(fresh);
}

TEST_F(BucketAllocatorTest, ForeignPointersAreNotClaimed)
{
    void* heap = std::malloc(32);
    std::memset(heap, 0, 32);
    EXPECT_FALSE(allocator.Contains(heap));
    EXPECT_EQ(allocator.GetBlockSize(heap), 0u);
    // A false result leaves ownership with the caller, so the malloc block still has to go to
    // std::free.
    EXPECT_FALSE(allocator.TryDeallocate(heap));
    EXPECT_FALSE(allocator.TryDeallocate(nullptr));
    std::free(heap);

    void* own = allocator.Allocate(64, 16);
    EXPECT_TRUE(allocator.TryDeallocate(own));
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST_F(BucketAllocatorTest, FreesOfPointersThatAreNoBlockAreRefused)
{
    char* a = static_cast<char*>(allocator.Allocate(48, 16));
    char* b = static_cast<char*>(allocator.Allocate(48, 16));
    const uintptr_t page = reinterpret_cast<uintptr_t>(a) & ~uintptr_t(BucketAllocator::kPageSize - 1);
    test::LogCapture capture;
    // Inside a block, in the page header, and a pointer outside every large block.
    void* const bad[] = {a + 16, reinterpret_cast<void*>(page + 4), &capture};
    for (void* pointer : bad)
    {
        EXPECT_EQ(allocator.GetBlockSize(pointer), 0u);
        allocator.Deallocate(pointer);
    }
    // One record for each of the three refused frees; the GetBlockSize calls on the same pointers
    // log nothing.
    EXPECT_EQ(capture.Records().size(), 3u);
    // The two 48-byte blocks are still counted, so a refused free does not touch the statistics.
    EXPECT_EQ(allocator.GetUsedBytes(), 96u);
    // The free lists were left alone: the next blocks are fresh ones, not the bad pointers.
    char* c = static_cast<char*>(allocator.Allocate(48, 16));
    EXPECT_NE(c, a + 16);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    allocator.Deallocate(a);
    allocator.Deallocate(b);
    allocator.Deallocate(c);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST_F(BucketAllocatorTest, EverySlotOfAPageIsFoundAndEveryOtherOffsetRefused)
{
    for (uint32_t bucketIndex = 0; bucketIndex < 8; ++bucketIndex)
    {
        const uint32_t blockSize = 16 * (bucketIndex + 1);
        void* block = allocator.Allocate(blockSize, 16);
        ASSERT_NE(block, nullptr);
        const uintptr_t page = reinterpret_cast<uintptr_t>(block) & ~uintptr_t(BucketAllocator::kPageSize - 1);
        int mismatches = 0;
        // Steps of 8 also try addresses that are not multiples of 16, which can never be a slot.
        for (uint32_t offset = 0; offset < BucketAllocator::kPageSize; offset += 8)
        {
            // The last condition rules out the tail of the page. With 128-byte blocks, offset 16 +
            // 127 * 128 = 16272 lies on the grid, but a block there would end at 16400, past
            // 16384.
            const bool isSlot = offset >= BucketAllocator::kPageHeaderSize &&
                                (offset - BucketAllocator::kPageHeaderSize) % blockSize == 0 &&
                                offset + blockSize <= BucketAllocator::kPageSize;
            // Only one block of the page is allocated, yet each slot must report its size: the
            // answer depends on the position in the page, not on whether the slot is in use.
            if (allocator.GetBlockSize(reinterpret_cast<void*>(page + offset)) != (isSlot ? blockSize : 0u))
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << "block size " << blockSize;
        allocator.Deallocate(block);
    }
}

TEST_F(BucketAllocatorTest, CountsStayExactWhenBlocksCrossBetweenTheBuildingThreadAndOthers)
{
    // The worker is joined before the call returns, so the steps of this test run strictly one
    // after another. It checks how counts are divided between threads, not races.
    auto onWorker = [](auto body) {
        std::thread worker(body);
        worker.join();
    };
    std::vector<void*> ownerBlocks;
    for (int i = 0; i < 100; ++i)
        ownerBlocks.push_back(allocator.Allocate(32, 16));
    EXPECT_EQ(allocator.GetUsedBytes(), 3200u);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 3200u);

    // Freed elsewhere: the building thread's share and the others' share must still add up.
    onWorker([&] {
        for (void* block : ownerBlocks)
            allocator.Deallocate(block);
    });
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);

    std::vector<void*> workerBlocks;
    onWorker([&] {
        for (int i = 0; i < 50; ++i)
            workerBlocks.push_back(allocator.Allocate(32, 16));
    });
    EXPECT_EQ(allocator.GetUsedBytes(), 1600u);
    // The worker's 50 blocks make 1600 bytes, which is below the earlier 3200, so the peak must
    // not move.
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 3200u);
    // These pointers were freed on the worker, so they are dropped before the vector is filled
    // again.
    ownerBlocks.clear();
    for (int i = 0; i < 100; ++i)
        ownerBlocks.push_back(allocator.Allocate(32, 16));
    // The peak sees both shares: 50 blocks of the worker and 100 of this thread.
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 4800u);
    for (void* block : workerBlocks)
        allocator.Deallocate(block);
    onWorker([&] {
        for (void* block : ownerBlocks)
            allocator.Deallocate(block);
    });
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST_F(BucketAllocatorTest, CountsStayExactWhileTheBuildingThreadAndWorkersChurnTogether)
{
    constexpr int kWorkers = 4;
    constexpr int kRounds = 3000;
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    // Each worker frees blocks this thread allocated, and this thread frees the workers'.
    std::vector<std::vector<void*>> handedToWorkers(kWorkers);
    // The outer vector gets its full size up front and each worker appends only to its own entry,
    // so no lock is needed.
    std::vector<std::vector<void*>> handedBack(kWorkers);
    for (int w = 0; w < kWorkers; ++w)
    {
        for (int i = 0; i < 500; ++i)
            handedToWorkers[w].push_back(allocator.Allocate(16 + (i % 8) * 16, 16));
    }
    for (int w = 0; w < kWorkers; ++w)
    {
        // w is captured by value because the loop variable changes while the workers run; the rest
        // is shared by reference.
        workers.emplace_back([&, w] {
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i)
            {
                void* block = allocator.Allocate(1 + (i + w) % 128, 16);
                if (i % 2 == 0)
                    allocator.Deallocate(block);
                else
                    handedBack[w].push_back(block);
            }
            for (void* block : handedToWorkers[w])
                allocator.Deallocate(block);
        });
    }
    // The release store pairs with the workers' acquire loads and lets them start together, so
    // their work overlaps the loop below on the building thread.
    go.store(true, std::memory_order_release);
    for (int i = 0; i < kRounds; ++i)
        allocator.Deallocate(allocator.Allocate(1 + i % 128, 16));
    for (std::thread& worker : workers)
        worker.join();
    uint64_t expectedBytes = 0;
    uint32_t expectedCount = 0;
    for (const std::vector<void*>& blocks : handedBack)
    {
        for (void* block : blocks)
        {
            // The block size is summed rather than the requested size, since a 1-byte request
            // counts as 16 used bytes.
            expectedBytes += allocator.GetBlockSize(block);
            ++expectedCount;
        }
    }
    EXPECT_EQ(allocator.GetUsedBytes(), expectedBytes);
    EXPECT_EQ(allocator.GetAllocationCount(), expectedCount);
    for (const std::vector<void*>& blocks : handedBack)
        for (void* block : blocks)
            allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST(BucketAllocator, ThreadsRacingToGrowGetEveryPageExactlyOnce)
{
    // 64 KB large blocks give 2 pages each: growth goes through page and large-block
    // additions all the time.
    constexpr uint32_t kMaxLargeBlocks = 6;
    BucketAllocator allocator("TEST_BUCKET", 16, 8, 64 * 1024, kMaxLargeBlocks);
    constexpr int kThreads = 8;
    std::vector<std::vector<void*>> blocks(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Even threads draw on bucket 7 and odd ones on bucket 3, so two buckets compete for
            // the same 12 pages, with four threads racing inside each.
            const size_t size = t % 2 == 0 ? 128 : 64;
            while (void* block = allocator.Allocate(size, 16))
            {
                std::memset(block, t + 1, size);
                blocks[t].push_back(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<void*> all;
    size_t blocksOf128 = 0;
    size_t blocksOf64 = 0;
    for (int t = 0; t < kThreads; ++t)
    {
        for (void* block : blocks[t])
        {
            // The first byte still carries the owner's tag; a block given to two threads would
            // hold the later writer's.
            ASSERT_EQ(static_cast<unsigned char*>(block)[0], t + 1);
            (t % 2 == 0 ? blocksOf128 : blocksOf64) += 1;
            all.push_back(block);
        }
    }
    // Sorting puts equal addresses next to each other, so adjacent_find detects any block handed
    // out twice.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(allocator.GetLargeBlockCount(), kMaxLargeBlocks);
    const uint32_t pages128 = allocator.GetBucketPageCount(7);
    const uint32_t pages64 = allocator.GetBucketPageCount(3);
    // Six large blocks of two pages make 12. The sum holds however the race divides the pages
    // between the buckets, so only the total is fixed.
    EXPECT_EQ(pages128 + pages64, 2 * kMaxLargeBlocks);
    // Threads stop at their first refusal, so full pages here also show that no thread was refused
    // while its bucket still had unused blocks.
    EXPECT_EQ(blocksOf128, size_t(pages128) * 127);
    EXPECT_EQ(blocksOf64, size_t(pages64) * 255);
    for (void* block : all)
        allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST(BucketAllocator, AGranularityThatIsNoPowerOfTwoGivesAnAllocatorThatRefusesEverything)
{
    // The capture comes before the allocator because the constructor itself logs the one expected
    // record.
    test::LogCapture capture;
    BucketAllocator allocator("TEST_BUCKET", 24, 8, kLargeBlockSize, 1);
    EXPECT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(allocator.Allocate(0, 16), nullptr);
    EXPECT_EQ(allocator.Allocate(16, 16), nullptr);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST(BucketAllocator, WithoutALargeBlockEveryRequestIsRefused)
{
    BucketAllocator allocator("TEST_BUCKET", 16, 8, kLargeBlockSize, 0);
    EXPECT_EQ(allocator.Allocate(16, 16), nullptr);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    // All eight buckets must report that they cannot grow, although only bucket 0 has been asked
    // for a block.
    for (uint32_t bucket = 0; bucket < 8; ++bucket)
        EXPECT_FALSE(allocator.CanBucketGrow(bucket));
}

TEST_F(BucketAllocatorTest, ThreadsAllocateAndFreeEachOthersBlocksConcurrently)
{
    constexpr int kThreads = 8;
    constexpr int kBlocksPerThread = 4000;
    std::vector<std::vector<unsigned char*>> blocks(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocksPerThread; ++i)
            {
                const size_t size = 1 + (i + t) % 128;
                unsigned char* block = static_cast<unsigned char*>(allocator.Allocate(size, 16));
                // A refusal is tolerated because this test is about ownership, not capacity; the
                // null must not reach memset or the list.
                if (block == nullptr)
                    continue;
                std::memset(block, t + 1, size);
                blocks[t].push_back(block);
                // Churn: give some back at once so pops and pushes interleave across threads.
                if (i % 3 == 0)
                {
                    allocator.Deallocate(blocks[t].back());
                    blocks[t].pop_back();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Every surviving block still holds its owner's bytes: no block was handed out twice.
    for (int t = 0; t < kThreads; ++t)
    {
        for (unsigned char* block : blocks[t])
        {
            const size_t size = allocator.GetBlockSize(block);
            ASSERT_GE(size, 16u);
            ASSERT_EQ(block[0], t + 1);
        }
    }
    // The joined thread objects are removed so that the vector can hold the second round.
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread frees its neighbour's list, with thread 7 wrapping round to list 0. Each
            // list therefore has exactly one freeing thread, and never the one that filled it.
            for (unsigned char* block : blocks[(t + 1) % kThreads])
                allocator.Deallocate(block);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

/*
 * Tests an allocator that serves small requests from a bucket allocator and the rest from one of
 * two heaps, one for the main thread and one for all others. A main-heap block freed by a worker
 * is only queued; the main thread carries the free out later, during an allocation that misses the
 * buckets, a frame update or its cleanup. The queue's array itself lives in the thread heap, which
 * is why several tests call FrameUpdate(true) before they count that heap's blocks. A worker here
 * is any thread other than the one running the test.
 */
#include "Foundation/Memory/ThreadSplitAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/DynamicHeapAllocator.h"
#include "Foundation/Memory/Tlsf.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr size_t kMegabyte = 1024 * 1024;

// Starts a new thread per call and joins it, so what the body wrote to captured locals can be read
// on return, and nothing may rely on thread-local state carrying over between calls.
void OnWorker(const std::function<void()>& body)
{
    std::thread worker(body);
    worker.join();
}

class ThreadSplitAllocatorTest : public testing::Test
{
protected:
    // Runs on the main thread while the heaps still exist: carries out frees still queued and
    // gives back the queue's array.
    void TearDown() override { split.FrameUpdate(true); }

    test::SmallBlockTestAllocator bucket;
    DynamicHeapAllocator mainHeap{kMegabyte, 1024, false, nullptr, "TEST_SPLIT_MAIN"};
    DynamicHeapAllocator threadHeap{kMegabyte, 1024, true, nullptr, "TEST_SPLIT_THREAD"};
    // Declared last and so destroyed first, since it points at the three allocators above.
    ThreadSplitAllocator split{"TEST_SPLIT", &bucket, &mainHeap, &threadHeap};
};

TEST_F(ThreadSplitAllocatorTest, EachThreadAllocatesFromItsOwnHeap)
{
    struct Case
    {
        size_t size;
        size_t alignment;
        bool fromBucket;
    };
    // 64 bytes would fit a bucket, but the alignment of 32 sends the request to the heaps; 2 MB is
    // larger than the 1 MB the heaps are built with.
    const Case cases[] = {{16, 16, true}, {128, 16, true}, {64, 32, false}, {500, 16, false}, {2 * kMegabyte, 16, false}};
    for (const Case& c : cases)
    {
        void* onMain = split.Allocate(c.size, c.alignment);
        void* onWorker = nullptr;
        OnWorker([&] { onWorker = split.Allocate(c.size, c.alignment); });
        for (void* block : {onMain, onWorker})
        {
            ASSERT_NE(block, nullptr) << c.size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
            EXPECT_EQ(bucket.Contains(block), c.fromBucket) << c.size;
            EXPECT_TRUE(split.Contains(block));
        }
        EXPECT_EQ(mainHeap.Contains(onMain), !c.fromBucket) << c.size;
        EXPECT_EQ(threadHeap.Contains(onWorker), !c.fromBucket) << c.size;
        EXPECT_FALSE(threadHeap.Contains(onMain)) << c.size;
        EXPECT_FALSE(mainHeap.Contains(onWorker)) << c.size;
        split.Deallocate(onMain);
        // Freed by the main thread although a worker allocated it; the thread heap takes that at
        // once, with no queue.
        split.Deallocate(onWorker);
    }
    EXPECT_EQ(mainHeap.GetAllocationCount(), 0u);
    EXPECT_EQ(threadHeap.GetAllocationCount(), 0u);
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
}

TEST_F(ThreadSplitAllocatorTest, WorkerFreeOfAMainHeapBlockWaitsForTheMainThread)
{
    struct Case
    {
        const char* name;
        std::function<void*(ThreadSplitAllocator&)> trigger; // returns a block to free afterwards
    };
    const Case cases[] = {
        {"allocation that misses the bucket allocator", [](ThreadSplitAllocator& s) { return s.Allocate(500, 16); }},
        {"frame update",
         [](ThreadSplitAllocator& s) {
             s.FrameUpdate(false);
             return static_cast<void*>(nullptr);
         }},
    };
    for (const Case& c : cases)
    {
        void* block = split.Allocate(300, 16);
        ASSERT_TRUE(mainHeap.Contains(block));
        bool taken = false;
        // True means the free was accepted, not that it was done: the block stays in the main heap
        // and in its count until the queue is drained.
        OnWorker([&] { taken = split.TryDeallocate(block); });
        EXPECT_TRUE(taken) << c.name;
        EXPECT_EQ(split.GetPendingDeferredFreeCount(), 1u) << c.name;
        EXPECT_TRUE(mainHeap.Contains(block)) << c.name;

        // Neither a bucket hit on the main thread nor any work on a worker drains the queue.
        void* small = split.Allocate(32, 16);
        OnWorker([&] { split.Deallocate(split.Allocate(700, 16)); });
        EXPECT_EQ(split.GetPendingDeferredFreeCount(), 1u) << c.name;
        EXPECT_EQ(mainHeap.GetAllocationCount(), 1u) << c.name;

        void* extra = c.trigger(split);
        EXPECT_EQ(split.GetPendingDeferredFreeCount(), 0u) << c.name;
        // The new block may take the freed one's place; the count tells them apart.
        EXPECT_TRUE(extra == block || !mainHeap.Contains(block)) << c.name;
        // With the allocation trigger the new 500-byte block is the one left; the frame update
        // returns null and leaves none.
        EXPECT_EQ(mainHeap.GetAllocationCount(), extra ? 1u : 0u) << c.name;
        split.Deallocate(extra);
        split.Deallocate(small);
    }
    EXPECT_EQ(mainHeap.GetReservedBytes(), 0u);
}

TEST_F(ThreadSplitAllocatorTest, WorkerFreeOfASmallBlockIsImmediate)
{
    void* block = split.Allocate(128, 16);
    ASSERT_TRUE(bucket.Contains(block));
    // The bucket allocator takes a worker's free directly, so its count drops without any call on
    // the main thread.
    OnWorker([&] { EXPECT_TRUE(split.TryDeallocate(block)); });
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
    EXPECT_EQ(split.GetPendingDeferredFreeCount(), 0u);
}

TEST_F(ThreadSplitAllocatorTest, FreeOfABlockNoHeapHoldsIsRefusedNotQueued)
{
    // Built like the thread heap, so the foreign block looks like one of the split allocator's own
    // but belongs to neither of its heaps.
    DynamicHeapAllocator otherHeap(kMegabyte, 0, true, nullptr, "TEST_OTHER_HEAP");
    void* foreign = otherHeap.Allocate(400, 16);
    void* mainBlock = split.Allocate(400, 16); // keeps the main heap's pool alive
    // Both threads are tried because a worker cannot free into the main heap itself: it has to
    // tell a foreign block from one worth queueing.
    for (bool onWorker : {true, false})
    {
        bool taken = true;
        bool logged = false;
        auto attempt = [&] {
            taken = split.TryDeallocate(foreign);
            // Opened after TryDeallocate, so the message must come from Deallocate, which has no
            // result to report the refusal with.
            test::LogCapture capture;
            split.Deallocate(foreign);
            logged = capture.Contains("is not a block of this allocator");
        };
        if (onWorker)
            OnWorker(attempt);
        else
            attempt();
        EXPECT_FALSE(taken) << onWorker;
        EXPECT_TRUE(logged) << onWorker;
        EXPECT_EQ(split.GetPendingDeferredFreeCount(), 0u) << onWorker;
    }
    EXPECT_TRUE(otherHeap.Contains(foreign));
    EXPECT_EQ(mainHeap.GetAllocationCount(), 1u);
    otherHeap.Deallocate(foreign);
    split.Deallocate(mainBlock);
}

TEST_F(ThreadSplitAllocatorTest, ThreadHeapBlocksAreFreedAtOnceFromAnyThread)
{
    void* freedByMain = nullptr;
    OnWorker([&] { freedByMain = split.Allocate(500, 16); });
    EXPECT_TRUE(split.TryDeallocate(freedByMain));
    EXPECT_EQ(threadHeap.GetAllocationCount(), 0u);
    OnWorker([&] { EXPECT_TRUE(split.TryDeallocate(split.Allocate(500, 16))); });
    EXPECT_EQ(threadHeap.GetAllocationCount(), 0u);
    EXPECT_EQ(split.GetPendingDeferredFreeCount(), 0u);
}

TEST_F(ThreadSplitAllocatorTest, ReallocationMovesBlocksIntoTheCallersHeap)
{
    struct Case
    {
        const char* name;
        bool allocateOnWorker;
        bool reallocateOnWorker;
        size_t from;
    };
    // The thread that calls Reallocate decides where the block ends up, whatever heap it came
    // from. The new size of 6000 bytes is past the bucket limit, so the grown block is in one of
    // the two heaps in all four cases.
    const Case cases[] = {
        {"worker block reallocated on the main thread", true, false, 3000},
        {"main block reallocated on a worker", false, true, 3000},
        {"main block reallocated on the main thread", false, false, 3000},
        {"bucket block grown on a worker", false, true, 100},
    };
    for (const Case& c : cases)
    {
        unsigned char* block = nullptr;
        auto allocate = [&] { block = static_cast<unsigned char*>(split.Allocate(c.from, 16)); };
        c.allocateOnWorker ? OnWorker(allocate) : allocate();
        for (size_t i = 0; i < c.from; ++i)
            block[i] = static_cast<unsigned char>(i * 13);

        unsigned char* moved = nullptr;
        auto reallocate = [&] { moved = static_cast<unsigned char*>(split.Reallocate(block, 6000, 16)); };
        c.reallocateOnWorker ? OnWorker(reallocate) : reallocate();
        ASSERT_NE(moved, nullptr) << c.name;
        for (size_t i = 0; i < c.from; ++i)
            ASSERT_EQ(moved[i], static_cast<unsigned char>(i * 13)) << c.name;
        AllocatorBase& callersHeap = c.reallocateOnWorker ? static_cast<AllocatorBase&>(threadHeap) : mainHeap;
        EXPECT_TRUE(callersHeap.Contains(moved)) << c.name;

        // Carries out a deferred free of the old block and gives back the queue's array.
        split.FrameUpdate(true);
        EXPECT_EQ(bucket.GetAllocationCount(), 0u) << c.name;
        // Just moved is left. The sum would be higher if the queued free of the old block or the
        // queue's array were still there, hence FrameUpdate(true) first.
        EXPECT_EQ(mainHeap.GetAllocationCount() + threadHeap.GetAllocationCount(), 1u) << c.name;
        auto release = [&] { split.Deallocate(moved); };
        // Freed on the thread whose heap holds it, so this adds nothing to the queue.
        c.reallocateOnWorker ? OnWorker(release) : release();
        split.FrameUpdate(false);
    }
    EXPECT_EQ(mainHeap.GetAllocationCount(), 0u);
}

// A worker that moves a main-heap block reads the block's size word while the main thread,
// freeing the block in front of it, rewrites that word's previous-free flag.
TEST_F(ThreadSplitAllocatorTest, WorkerMovesAMainHeapBlockWhileTheMainThreadFreesTheBlockInFront)
{
    struct Case
    {
        const char* name;
        bool workerFreesFront; // queued for the main thread, which carries it out below
        std::function<void(ThreadSplitAllocator&, void*& front)> onMain;
    };
    const Case cases[] = {
        {"block in front freed", false,
         [](ThreadSplitAllocator& s, void*& front) {
             s.Deallocate(front);
             front = nullptr;
         }},
        {"queued free of the block in front carried out", true, [](ThreadSplitAllocator& s, void*&) { s.FrameUpdate(false); }},
    };
    constexpr size_t kSize = 3000;
    for (const Case& c : cases)
    {
        void* front = split.Allocate(kSize, 16);
        auto* block = static_cast<unsigned char*>(split.Allocate(kSize, 16));
        // Right behind it, or behind the one small free block that aligning the data to 16
        // bytes leaves between them; freeing the front block tells the block either way.
        const ptrdiff_t between = block - (static_cast<unsigned char*>(front) + TlsfBlockSize(front) + kTlsfSizeWordOffset);
        // The race needs the two blocks to be neighbours; the test stops here if the heap laid
        // them out otherwise.
        ASSERT_TRUE(between == 0 || between == ptrdiff_t(kTlsfSizeWordOffset + 32)) << c.name << ": " << between;
        for (size_t i = 0; i < kSize; ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        // This worker is joined before the race begins, so exactly one free is waiting for the
        // FrameUpdate that runs against the second worker's Reallocate.
        if (c.workerFreesFront)
        {
            OnWorker([&] { split.Deallocate(front); });
            front = nullptr;
            ASSERT_EQ(split.GetPendingDeferredFreeCount(), 1u) << c.name;
        }

        unsigned char* moved = nullptr;
        // The two threads run unordered from here to the join, so the flag change can fall before,
        // during or after the copy, and the bytes must arrive whole each time. moved may be read
        // only after the join.
        std::thread worker([&] { moved = static_cast<unsigned char*>(split.Reallocate(block, 2 * kSize, 16)); });
        c.onMain(split, front);
        worker.join();

        ASSERT_NE(moved, nullptr) << c.name;
        EXPECT_TRUE(threadHeap.Contains(moved)) << c.name;
        for (size_t i = 0; i < kSize; ++i)
            ASSERT_EQ(moved[i], static_cast<unsigned char>(i * 7)) << c.name << " at " << i;
        // Both cases have set front to null by now, one in its onMain and the other when the
        // worker queued the free, so this call has nothing to free.
        split.Deallocate(front);
        OnWorker([&] { split.Deallocate(moved); });
        // Carries out the worker's queued free of the old block and gives back the queue's array.
        split.FrameUpdate(true);
        EXPECT_EQ(mainHeap.GetAllocationCount(), 0u) << c.name;
        EXPECT_EQ(threadHeap.GetAllocationCount(), 0u) << c.name;
        EXPECT_TRUE(split.CheckConsistency()) << c.name;
    }
}

TEST_F(ThreadSplitAllocatorTest, BlockSizesAreAnsweredForEveryKindOfBlock)
{
    void* workerBlock = nullptr;
    OnWorker([&] { workerBlock = split.Allocate(1000, 16); });
    void* mainBlock = split.Allocate(2000, 16);
    void* largeBlock = split.Allocate(3 * kMegabyte, 16);
    void* small = split.Allocate(20, 16);
    int onTheStack = 0;

    // These are the rounded sizes, not the requested ones. 2000 is already a multiple of 16 and
    // still becomes 2016, so the rounding step grows with the size. The large block reports its
    // exact 3 MB, and the bucket block reports the size of its bucket.
    EXPECT_EQ(split.GetBlockSize(workerBlock), 1008u);
    EXPECT_EQ(split.GetBlockSize(mainBlock), 2016u);
    EXPECT_EQ(split.GetBlockSize(largeBlock), 3 * kMegabyte);
    EXPECT_EQ(split.GetBlockSize(small), test::SmallBlockTestAllocator::kBlockSize);
    EXPECT_EQ(split.GetBlockSize(&onTheStack), 0u);
    // Size queries from a worker must work for main-heap blocks too, since moving such a block on
    // a worker needs to know how much to copy.
    OnWorker([&] {
        EXPECT_EQ(split.GetBlockSize(mainBlock), 2016u);
        EXPECT_EQ(split.GetBlockSize(workerBlock), 1008u);
        EXPECT_TRUE(split.Contains(mainBlock));
        EXPECT_FALSE(split.Contains(&onTheStack));
    });
    for (void* block : {workerBlock, mainBlock, largeBlock, small})
        split.Deallocate(block);
}

TEST_F(ThreadSplitAllocatorTest, CountersAreTheSumsOfTheTwoHeaps)
{
    void* workerBlock = nullptr;
    OnWorker([&] { workerBlock = split.Allocate(3 * kMegabyte, 16); });
    void* mainBlock = split.Allocate(5000, 16);
    void* small = split.Allocate(20, 16);
    EXPECT_EQ(split.GetUsedBytes(), mainHeap.GetUsedBytes() + threadHeap.GetUsedBytes());
    // 5000 is rounded to 5120 in the main heap, and the 3 MB block counts in full. The 20-byte
    // bucket block is in neither heap and so is missing from the sum.
    EXPECT_EQ(split.GetUsedBytes(), 5120u + 3 * kMegabyte);
    EXPECT_EQ(split.GetReservedBytes(), kMegabyte + 3 * kMegabyte);
    EXPECT_EQ(split.GetOverheadBytes(), 16u + 7u);
    // Peak and count read 0 though three blocks are live: these two are not sums, so live blocks
    // have to be counted on the heaps themselves.
    EXPECT_EQ(split.GetPeakUsedBytes(), 0u);
    EXPECT_EQ(split.GetAllocationCount(), 0u);
    for (void* block : {workerBlock, mainBlock, small})
        split.Deallocate(block);
    EXPECT_EQ(split.GetReservedBytes(), 0u);
}

TEST_F(ThreadSplitAllocatorTest, ConsistencyCheckCoversTheMainHeapOnlyOnTheMainThread)
{
    void* first = split.Allocate(300, 16);
    void* second = split.Allocate(300, 16);
    EXPECT_TRUE(split.CheckConsistency());
    uint64_t* sizeWord = static_cast<uint64_t*>(second) - 1;
    *sizeWord |= 1; // the main heap now disagrees with itself
    bool onWorker = false;
    // A worker leaves out the main heap, which the main thread may be changing at that moment, and
    // so does not see the damage.
    OnWorker([&] { onWorker = split.CheckConsistency(); });
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(split.CheckConsistency());
    *sizeWord &= ~uint64_t(1);
    // The bit has to be back before the frees below, which would otherwise act on a false flag.
    EXPECT_TRUE(split.CheckConsistency());
    split.Deallocate(first);
    split.Deallocate(second);
}

TEST_F(ThreadSplitAllocatorTest, ManyWorkersDeferringFreesAreAllCarriedOut)
{
    constexpr int kWorkers = 4;
    constexpr int kBlocksPerWorker = 600;
    std::vector<void*> blocks;
    std::mt19937 random(5);
    // The fixed seed repeats the same sizes on each run. They lie between 200 and 3999, past the
    // bucket limit, so all 2400 blocks are in the main heap.
    for (int i = 0; i < kWorkers * kBlocksPerWorker; ++i)
        blocks.push_back(split.Allocate(200 + random() % 3800, 16));
    const uint32_t live = mainHeap.GetAllocationCount();
    ASSERT_EQ(live, static_cast<uint32_t>(kWorkers * kBlocksPerWorker));

    std::vector<std::thread> workers;
    std::atomic<int> refused{0};
    for (int w = 0; w < kWorkers; ++w)
    {
        workers.emplace_back([&, w] {
            // Each worker frees its own slice, so no block is freed twice: worker 2 takes blocks
            // 1200 to 1799.
            for (int i = 0; i < kBlocksPerWorker; ++i)
                if (!split.TryDeallocate(blocks[w * kBlocksPerWorker + i]))
                    ++refused;
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(split.GetPendingDeferredFreeCount(), live);
    EXPECT_EQ(mainHeap.GetAllocationCount(), live);
    EXPECT_EQ(threadHeap.GetAllocationCount(), 1u); // the queue's array

    // With false the queued frees are carried out but the array is kept for later use; true also
    // gives the array back.
    split.FrameUpdate(false);
    EXPECT_EQ(mainHeap.GetAllocationCount(), 0u);
    EXPECT_EQ(mainHeap.GetReservedBytes(), 0u);
    EXPECT_EQ(threadHeap.GetAllocationCount(), 1u);
    split.FrameUpdate(true);
    EXPECT_EQ(threadHeap.GetAllocationCount(), 0u);
    EXPECT_EQ(split.GetPendingDeferredFreeCount(), 0u);
}

TEST_F(ThreadSplitAllocatorTest, CleanupReleasesTheQueueOnlyOnTheMainThread)
{
    void* block = split.Allocate(400, 16);
    // Neither cleanup nor a frame update touches the queue when a worker calls it, so the free is
    // still waiting afterwards.
    OnWorker([&] {
        split.Deallocate(block);
        split.ThreadCleanup();
        split.FrameUpdate(true);
    });
    EXPECT_EQ(split.GetPendingDeferredFreeCount(), 1u);
    // On the main thread the same call drains the queue and releases its array, as the thread
    // heap's count of 0 shows.
    split.ThreadCleanup();
    EXPECT_EQ(split.GetPendingDeferredFreeCount(), 0u);
    EXPECT_EQ(mainHeap.GetAllocationCount(), 0u);
    EXPECT_EQ(threadHeap.GetAllocationCount(), 0u);

    // A later deferral builds a new queue.
    block = split.Allocate(400, 16);
    OnWorker([&] { split.Deallocate(block); });
    EXPECT_EQ(split.GetPendingDeferredFreeCount(), 1u);
    split.FrameUpdate(false);
    EXPECT_EQ(mainHeap.GetAllocationCount(), 0u);
}

TEST_F(ThreadSplitAllocatorTest, MainThreadKeepsAllocatingWhileWorkersDefer)
{
    // Guards handOver, and also makes the marker byte that the main thread writes before a push
    // visible to the worker that pops the block.
    std::mutex handOverMutex;
    std::vector<void*> handOver;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
    {
        workers.emplace_back([&, w] {
            std::mt19937 random(900 + w);
            while (true)
            {
                void* block = nullptr;
                {
                    std::lock_guard<std::mutex> lock(handOverMutex);
                    if (!handOver.empty())
                    {
                        block = handOver.back();
                        handOver.pop_back();
                    }
                }
                if (block == nullptr)
                {
                    if (done.load())
                        break;
                    std::this_thread::yield();
                    continue;
                }
                // A changed marker would mean that the memory was reused or written to while the
                // block was still live.
                if (static_cast<unsigned char*>(block)[0] != 0xC3 || !split.TryDeallocate(block))
                    ++failures;
                // Some work of the worker's own in between.
                void* own = split.Allocate(100 + random() % 5000, 16);
                // Sizes run from 100 to 5099, so these requests reach both the buckets and the
                // thread heap while other frees are being queued.
                if (own == nullptr || !split.TryDeallocate(own))
                    ++failures;
            }
        });
    }
    std::mt19937 random(31);
    for (int i = 0; i < 20000; ++i)
    {
        // At least 129 bytes, one above the bucket limit, so each request goes to the main heap
        // and drains the queue on the way.
        void* block = split.Allocate(129 + random() % 8000, 16);
        if (block == nullptr)
        {
            ++failures;
            continue;
        }
        static_cast<unsigned char*>(block)[0] = 0xC3;
        {
            std::lock_guard<std::mutex> lock(handOverMutex);
            handOver.push_back(block);
        }
        if (i % 1000 == 999)
            split.FrameUpdate(false);
    }
    done.store(true);
    for (std::thread& worker : workers)
        worker.join();
    // Frees queued after the last allocation may still be waiting; with the workers joined, no
    // more can arrive.
    split.FrameUpdate(false);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mainHeap.GetAllocationCount(), 0u);
    EXPECT_EQ(mainHeap.GetReservedBytes(), 0u);
    EXPECT_TRUE(split.CheckConsistency());
}
TEST(ThreadSplitAllocator, OverTheEngineBucketAllocatorOnlySmallRequestsReachIt)
{
    BucketAllocator bucket{"TEST_SPLIT_BUCKET", 16, 8, 4 * 1024 * 1024, 1};
    DynamicHeapAllocator mainHeap{kMegabyte, 1024, false, nullptr, "TEST_SPLIT_MAIN"};
    DynamicHeapAllocator threadHeap{kMegabyte, 1024, true, nullptr, "TEST_SPLIT_THREAD"};
    ThreadSplitAllocator split{"TEST_SPLIT", &bucket, &mainHeap, &threadHeap};
    struct Case
    {
        size_t size;
        size_t alignment;
        bool fromBucket;
    };
    // The engine's bucket allocator has the same limit in this setup: 128 bytes is in, 129 is out,
    // and 64 bytes aligned to 32 is out as well.
    const Case cases[] = {{1, 16, true}, {128, 16, true}, {129, 16, false}, {64, 32, false}, {4096, 16, false}};
    for (const Case& c : cases)
    {
        void* onMain = split.Allocate(c.size, c.alignment);
        void* onWorker = nullptr;
        OnWorker([&] { onWorker = split.Allocate(c.size, c.alignment); });
        ASSERT_NE(onMain, nullptr) << c.size;
        ASSERT_NE(onWorker, nullptr) << c.size;
        EXPECT_EQ(bucket.Contains(onMain), c.fromBucket) << c.size;
        EXPECT_EQ(bucket.Contains(onWorker), c.fromBucket) << c.size;
        EXPECT_EQ(mainHeap.Contains(onMain), !c.fromBucket) << c.size;
        EXPECT_EQ(threadHeap.Contains(onWorker), !c.fromBucket) << c.size;
        // Each is freed by the other thread: bucket blocks at once, main-heap blocks later.
        OnWorker([&] { EXPECT_TRUE(split.TryDeallocate(onMain)); });
        EXPECT_TRUE(split.TryDeallocate(onWorker));
        // onWorker never enters the queue, so the count depends on onMain alone: 0 if it came from
        // a bucket, 1 if from the main heap.
        EXPECT_EQ(split.GetPendingDeferredFreeCount(), c.fromBucket ? 0u : 1u) << c.size;
        split.FrameUpdate(false);
        EXPECT_EQ(bucket.GetUsedBytes(), 0u) << c.size;
        EXPECT_EQ(mainHeap.GetUsedBytes(), 0u) << c.size;
        // Only the deferred-free queue's array may stay, in the thread heap.
        EXPECT_LE(threadHeap.GetAllocationCount(), 1u) << c.size;
    }
    int onTheStack = 0;
    EXPECT_FALSE(split.TryDeallocate(&onTheStack));
    // There is no fixture here, so the test itself gives the queue's array back before the heaps
    // are destroyed.
    split.FrameUpdate(true);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

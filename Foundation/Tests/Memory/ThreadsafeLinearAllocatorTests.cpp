/*
 * Exercises a block-based, thread-safe temporary allocator against a private memory system, so
 * that spills out of its blocks land in a heap the tests can count. The fixture wires that system
 * up, and a test builds an allocator from it, drives it through allocation, free, reallocation and
 * frame updates, then compares its counters with the heap's. Misuse is observed through captured
 * log records, whose text has to match the expected messages exactly. The sizing tests rest on one
 * sum: a request costs its size plus a 16-byte header plus alignment minus one, and has to stay
 * below the block size.
 */
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Tests/Fixtures/TestHeap.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kBlockSize = 1048576;
// Compared with whole log records in CountMessages, so a change to the allocator's wording, even
// of punctuation, makes the counts drop to zero.
const char kInvalidPointer[] = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";
const char kFrameAgeWarning[] =
    "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
const char kRemainingWarning[] =
    "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";

// The "TempOverflow" heap of a private memory system; counts what reaches it.
class CountingHeap : public AllocatorBase
{
public:
    explicit CountingHeap(const char* name) : AllocatorBase(name), m_Heap(name) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // Counts the attempt before the heap answers, so a failed allocation is counted too.
        // Reallocate below bypasses both counters.
        allocateCalls.fetch_add(1);
        return m_Heap.Allocate(size, alignment);
    }
    void* Reallocate(void* block, size_t size, size_t alignment) override { return m_Heap.Reallocate(block, size, alignment); }
    void Deallocate(void* block) override
    {
        deallocateCalls.fetch_add(1);
        m_Heap.Deallocate(block);
    }
    bool Contains(const void* pointer) const override { return m_Heap.Contains(pointer); }
    size_t GetBlockSize(const void* block) const override { return m_Heap.GetBlockSize(block); }
    uint32_t GetAllocationCount() const override { return m_Heap.GetAllocationCount(); }

    // Atomic because RunThreads lets several threads overflow into this heap at once. Both
    // counters only grow; the number of live blocks comes from GetAllocationCount instead.
    std::atomic<int> allocateCalls{0};
    std::atomic<int> deallocateCalls{0};

private:
    test::TestHeap m_Heap;
};

class ThreadsafeLinearAllocatorTest : public testing::Test
{
protected:
    ThreadsafeLinearAllocatorTest()
        : fallback("TEST_FALLBACK")
        , overflowHeap("TEST_OVERFLOW")
        , system(std::make_unique<MemorySystem>(&fallback))
    {
        // The route has to be in place before FinishSetUp ends the set-up phase; it is what sends
        // overflow to the counting heap and not to the fallback.
        system->SetRoute(kMemTempOverflow, &overflowHeap);
        system->FinishSetUp();
    }

    // The allocator gets a raw pointer to the fixture's system. Tests keep the result in a local,
    // which is destroyed before the fixture members it points to.
    std::unique_ptr<ThreadsafeLinearAllocator> Make(uint32_t blockSize = kBlockSize, uint32_t maxBlocks = 64)
    {
        return std::make_unique<ThreadsafeLinearAllocator>(blockSize, maxBlocks, "ALLOC_TEMP_JOB", system.get());
    }

    // Takes ownership, so the allocator is destroyed on return and the next configuration starts
    // with a new one.
    void RunThreads(std::unique_ptr<ThreadsafeLinearAllocator> allocator);

    size_t CountMessages(const test::LogCapture& capture, const std::string& text)
    {
        size_t count = 0;
        // Adds the comparison result as 0 or 1. The whole message has to be equal; a record that
        // merely contains the text does not count.
        for (const test::CapturedRecord& record : capture.Records())
            count += record.message == text;
        return count;
    }

    // Declaration order matters: members are destroyed in reverse, so the system goes first, while
    // the two heaps it was given still exist.
    test::TestHeap fallback;
    CountingHeap overflowHeap;
    std::unique_ptr<MemorySystem> system;
};

TEST_F(ThreadsafeLinearAllocatorTest, RequestsOfAWholeBlockOverflowAndOneByteLessFits)
{
    struct Case
    {
        size_t size;
        bool overflows;
    };
    // With 16-byte alignment, 1048545 + 16 + 15 = 1048576 equals the block size and overflows,
    // while 1048544 gives 1048575 and fits. Size 0 still has to yield a distinct, freeable block
    // of reported size 0.
    const Case cases[] = {{kBlockSize - 16 - 15, true}, {kBlockSize - 16 - 15 - 1, false}, {kBlockSize * 2, true}, {0, false}};
    auto allocator = Make();
    for (const Case& c : cases)
    {
        // The heap's call counter runs on across the cases, so only the difference is meaningful.
        // The allocator's own overflow count is a live count and returns to zero after the free
        // below.
        const int before = overflowHeap.allocateCalls.load();
        void* block = allocator->Allocate(c.size, 16);
        ASSERT_NE(block, nullptr) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_EQ(overflowHeap.allocateCalls.load() - before, c.overflows ? 1 : 0) << c.size;
        EXPECT_EQ(allocator->GetOverflowAllocationCount(), c.overflows ? 1u : 0u);
        EXPECT_TRUE(allocator->Contains(block));
        EXPECT_EQ(allocator->GetBlockSize(block), c.size);
        std::memset(block, 0x5A, c.size);
        allocator->Deallocate(block);
        EXPECT_EQ(allocator->GetOverflowAllocationCount(), 0u);
    }
    EXPECT_EQ(overflowHeap.GetAllocationCount(), 0u);
}

TEST_F(ThreadsafeLinearAllocatorTest, AllocationsHonourTheirAlignmentInBlocksAndInOverflow)
{
    auto allocator = Make();
    const size_t alignments[] = {16, 32, 64, 256, 4096};
    for (size_t alignment : alignments)
    {
        // 24 bytes fit a block even at alignment 4096 (24 + 16 + 4095 = 4135), while a request of
        // the whole block size overflows at any alignment. This covers both paths for each
        // alignment.
        for (size_t size : {size_t(24), size_t(kBlockSize)})
        {
            void* block = allocator->Allocate(size, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
            EXPECT_EQ(allocator->GetBlockSize(block), size);
            allocator->Deallocate(block);
        }
    }
    EXPECT_EQ(overflowHeap.GetAllocationCount(), 0u);
}

TEST_F(ThreadsafeLinearAllocatorTest, SecondFreeIsReportedAndChangesNothing)
{
    auto allocator = Make();
    void* inBlock = allocator->Allocate(64, 16);
    // Stays live in the same block as inBlock. If the refused free lowered the block's count
    // anyway, freeing this one later would no longer balance.
    void* keep = allocator->Allocate(64, 16);
    void* overflow = allocator->Allocate(kBlockSize, 16);
    allocator->Deallocate(inBlock);
    // Starts after the first, valid free, so what it records can only come from the second one and
    // the frees that follow.
    test::LogCapture capture;
    allocator->Deallocate(inBlock);
    EXPECT_EQ(CountMessages(capture, kInvalidPointer), 1u);
    EXPECT_EQ(capture.Records()[0].mode, 0x1);

    allocator->Deallocate(overflow);
    EXPECT_EQ(overflowHeap.deallocateCalls.load(), 1);
    allocator->Deallocate(keep);
    EXPECT_EQ(CountMessages(capture, kInvalidPointer), 1u);
}

TEST_F(ThreadsafeLinearAllocatorTest, OfTwoThreadsFreeingOneBlockOnlyOneSucceeds)
{
    auto allocator = Make();
    test::LogCapture capture;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round)
    {
        void* block = allocator->Allocate(32, 16);
        std::atomic<int> ready{0};
        // Each thread announces itself and spins until both have arrived, so the two frees start
        // as close together as possible. Without this the first thread would often finish before
        // the second began, and the race would go untested.
        auto free = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2)
            {
                std::this_thread::yield();
            }
            allocator->Deallocate(block);
        };
        std::thread first(free);
        std::thread second(free);
        first.join();
        second.join();
    }
    // One refusal per round: two would mean the block was lost, none that it was freed twice.
    EXPECT_EQ(CountMessages(capture, kInvalidPointer), size_t(kRounds));
    // Every live count went down exactly once: nothing is left for the shutdown check.
    capture.Clear();
    allocator->FrameUpdate(true);
    EXPECT_EQ(CountMessages(capture, kRemainingWarning), 0u);
}

TEST_F(ThreadsafeLinearAllocatorTest, ForeignPointersAreRefusedWithoutBeingRead)
{
    auto allocator = Make();
    void* overflow = allocator->Allocate(kBlockSize, 16); // makes overflow allocations live
    ASSERT_NE(overflow, nullptr);

    // A pointer at the start of a page whose previous page is unreadable: reading the
    // header before it would fault.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    char* pages = static_cast<char*>(mmap(nullptr, page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    // Makes the lower page unreadable and leaves the upper one usable, so pages + page is itself a
    // valid address with a faulting one just before it.
    ASSERT_EQ(mprotect(pages, page, PROT_NONE), 0);
    // A block that "TempOverflow" owns but that this allocator never made.
    void* overflowOwned = overflowHeap.Allocate(64, 16);
    std::memset(overflowOwned, 0, 64);
    // A pointer into a block of the allocator, right at its start where no header can be.
    void* inside = allocator->Allocate(16, 16);
    char* blockStart = static_cast<char*>(inside) - 16;

    test::LogCapture capture;
    // In order: memory from outside, memory of the overflow heap, a block start with no allocation
    // of its own, and a live allocation's address shifted by one byte.
    void* const foreign[] = {pages + page, overflowOwned, blockStart, static_cast<char*>(inside) + 1};
    for (void* pointer : foreign)
    {
        allocator->Deallocate(pointer);
        // Reallocate refuses by returning null and does not log this message: eight calls are
        // made, but four records are expected below, one for each Deallocate.
        EXPECT_EQ(allocator->Reallocate(pointer, 8, 16), nullptr);
    }
    EXPECT_EQ(CountMessages(capture, kInvalidPointer), 4u);
    // Proves that overflowOwned was not simply handed on to the heap that owns it, though that
    // heap would have recognised it.
    EXPECT_EQ(overflowHeap.deallocateCalls.load(), 0);
    EXPECT_FALSE(allocator->Contains(pages + page));
    EXPECT_EQ(allocator->GetBlockSize(pages + page), 0u);

    overflowHeap.Deallocate(overflowOwned);
    allocator->Deallocate(inside);
    allocator->Deallocate(overflow);
    munmap(pages, page * 2);
}

TEST_F(ThreadsafeLinearAllocatorTest, AnAllocationKeptOverFourFrameUpdatesIsReportedOnceAtTheFourth)
{
    auto allocator = Make();
    test::LogCapture capture;
    void* leaked = allocator->Allocate(32, 16);
    void* freedInTime = nullptr;
    // Both allocations are made before the first update. The fourth update therefore finds only
    // the leaked one, and going on to the eighth shows that the report is not repeated while the
    // allocation stays live.
    for (int frame = 1; frame <= 8; ++frame)
    {
        if (frame == 1)
            freedInTime = allocator->Allocate(32, 16);
        if (frame == 4)
            allocator->Deallocate(freedInTime); // made in the same slot, freed just before its fourth update
        allocator->FrameUpdate(false);
        EXPECT_EQ(CountMessages(capture, kFrameAgeWarning), frame >= 4 ? 1u : 0u) << "after frame update " << frame;
    }
    ASSERT_FALSE(capture.Records().empty());
    EXPECT_EQ(capture.Records()[0].mode, 0x200);
    allocator->Deallocate(leaked);
}

// A report clears the slot's count; the allocation freed afterwards must not leave the count
// looking live, or the slot's next turns report a leak that is not there.
TEST_F(ThreadsafeLinearAllocatorTest, AnOldAllocationFreedAfterItsReportIsNotReportedAgain)
{
    auto allocator = Make();
    test::LogCapture capture;
    void* late = allocator->Allocate(32, 16);
    for (int frame = 1; frame <= 4; ++frame)
        allocator->FrameUpdate(false);
    ASSERT_EQ(CountMessages(capture, kFrameAgeWarning), 1u);
    allocator->Deallocate(late);
    // Eight more updates go well past another four-frame span, so a count left wrong by the late
    // free would have time to show up as a second report.
    for (int frame = 5; frame <= 12; ++frame)
    {
        // Allocations of these frames go within them.
        allocator->Deallocate(allocator->Allocate(32, 16));
        allocator->FrameUpdate(false);
    }
    EXPECT_EQ(CountMessages(capture, kFrameAgeWarning), 1u);
}

TEST_F(ThreadsafeLinearAllocatorTest, ShutdownWarnsOnceAboutRemainingAllocations)
{
    // Four 4096-byte blocks give 16384 bytes, while 600 requests of 16 bytes plus a 16-byte header
    // need at least 19200. The leftovers thus sit in several blocks and in overflow, yet one
    // warning has to cover them all.
    auto allocator = Make(4096, 4);
    test::LogCapture capture;
    allocator->FrameUpdate(true);
    EXPECT_EQ(CountMessages(capture, kRemainingWarning), 0u);
    std::vector<void*> blocks;
    for (int i = 0; i < 600; ++i) // spread over several blocks
        blocks.push_back(allocator->Allocate(16, 16));
    EXPECT_GT(allocator->GetBlockCount(), 1u);
    allocator->FrameUpdate(true);
    EXPECT_EQ(CountMessages(capture, kRemainingWarning), 1u);
    for (void* block : blocks)
        allocator->Deallocate(block);
}

TEST_F(ThreadsafeLinearAllocatorTest, ExhaustedBlocksOverflowUntilOneEmptiesAndBecomesCurrent)
{
    // Each 100-byte request needs 131 bytes: 31 fit in a 4 KB block.
    auto allocator = Make(4096, 2);
    std::vector<void*> blocks;
    // 31 requests take 31 * 131 = 4061 bytes and a 32nd would need 4192, so 62 requests fill both
    // permitted blocks exactly and none reaches the overflow heap.
    for (int i = 0; i < 62; ++i)
        blocks.push_back(allocator->Allocate(100, 16));
    EXPECT_EQ(allocator->GetBlockCount(), 2u);
    EXPECT_EQ(overflowHeap.allocateCalls.load(), 0);
    EXPECT_EQ(allocator->GetReservedBytes(), 8192u);

    // The 63rd request finds both blocks full and no third one allowed. The index -1 stands for
    // having no current block.
    void* spilled = allocator->Allocate(100, 16);
    EXPECT_EQ(allocator->GetCurrentBlockIndex(), -1);
    EXPECT_EQ(overflowHeap.allocateCalls.load(), 1);
    EXPECT_TRUE(allocator->Contains(spilled));

    // Emptying block 0 while no block is current makes it current again.
    for (int i = 0; i < 31; ++i)
        allocator->Deallocate(blocks[i]);
    EXPECT_EQ(allocator->GetCurrentBlockIndex(), 0);
    void* reused = allocator->Allocate(100, 16);
    EXPECT_EQ(overflowHeap.allocateCalls.load(), 1);
    // Less than a block's length from the first allocation, so the memory came from block 0 again;
    // the unchanged heap counter above confirms it.
    EXPECT_LT(std::abs(static_cast<char*>(reused) - static_cast<char*>(blocks[0])), 4096);

    allocator->Deallocate(spilled);
    allocator->Deallocate(reused);
    for (int i = 31; i < 62; ++i)
        allocator->Deallocate(blocks[i]);
    EXPECT_EQ(allocator->GetUsedBytes(), 0u);
}

// The live count takes in every allocation not yet freed, in any block and in overflow, so that a
// leftover that holds a block is seen; a refused second free leaves it as it is.
TEST_F(ThreadsafeLinearAllocatorTest, LiveCountFollowsAllocationsInBlocksAndInOverflow)
{
    auto allocator = Make(4096, 1);
    EXPECT_EQ(allocator->GetLiveAllocationCount(), 0u);
    std::vector<void*> blocks;
    for (int i = 0; i < 31; ++i)
        blocks.push_back(allocator->Allocate(100, 16));
    void* spilled = allocator->Allocate(100, 16);
    ASSERT_EQ(allocator->GetOverflowAllocationCount(), 1u);
    EXPECT_EQ(allocator->GetLiveAllocationCount(), 32u);
    allocator->Deallocate(spilled);
    EXPECT_EQ(allocator->GetLiveAllocationCount(), 31u);
    // Skips index 0, so that one leftover keeps the block occupied. The repeated free of blocks[1]
    // then meets a block that has not been emptied.
    for (int i = 1; i < 31; ++i)
        allocator->Deallocate(blocks[i]);
    EXPECT_EQ(allocator->GetLiveAllocationCount(), 1u);
    {
        test::LogCapture capture;
        allocator->Deallocate(blocks[1]);
        EXPECT_EQ(CountMessages(capture, kInvalidPointer), 1u);
    }
    EXPECT_EQ(allocator->GetLiveAllocationCount(), 1u);
    allocator->Deallocate(blocks[0]);
    EXPECT_EQ(allocator->GetLiveAllocationCount(), 0u);
}

TEST_F(ThreadsafeLinearAllocatorTest, AFullCurrentBlockMovesToAnEmptyOneBeforeTakingANewOne)
{
    auto allocator = Make(4096, 8);
    std::vector<void*> first;
    for (int i = 0; i < 31; ++i)
        first.push_back(allocator->Allocate(100, 16));
    void* second = allocator->Allocate(100, 16); // opens block 1
    EXPECT_EQ(allocator->GetCurrentBlockIndex(), 1);
    for (void* block : first)
        allocator->Deallocate(block);
    // Block 1 already holds one allocation, so 30 of these fit there and the 31st has to go
    // elsewhere. Eight blocks are permitted, so a count that stays at two shows that the emptied
    // block was preferred.
    for (int i = 0; i < 31; ++i)
        first[i] = allocator->Allocate(100, 16); // fills block 1, then reuses block 0
    EXPECT_EQ(allocator->GetCurrentBlockIndex(), 0);
    EXPECT_EQ(allocator->GetBlockCount(), 2u);
    for (void* block : first)
        allocator->Deallocate(block);
    allocator->Deallocate(second);
}

TEST_F(ThreadsafeLinearAllocatorTest, ReallocationKeepsTheBlockWhileItFitsAndCopiesOtherwise)
{
    auto allocator = Make();
    char* block = static_cast<char*>(allocator->Reallocate(nullptr, 64, 16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<char>(i);
    // Shrinking from 64 to 40 returns the same pointer with the contents untouched, so the move to
    // 200 bytes still has all 64 bytes to copy.
    EXPECT_EQ(allocator->Reallocate(block, 40, 16), block);
    char* moved = static_cast<char*>(allocator->Reallocate(block, 200, 16));
    ASSERT_NE(moved, block);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(moved[i], static_cast<char>(i));
    test::LogCapture capture;
    allocator->Deallocate(block); // the move freed it already
    EXPECT_EQ(CountMessages(capture, kInvalidPointer), 1u);
    // Ten bytes would fit, but the alignment may not. Only the alignment is checked, because the
    // old address could happen to be a multiple of 256 already.
    char* realigned = static_cast<char*>(allocator->Reallocate(moved, 10, 256));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(realigned) % 256, 0u);
    allocator->Deallocate(realigned);
}

TEST_F(ThreadsafeLinearAllocatorTest, ThreadsAllocateAndFreeEachOthersMemoryConcurrently)
{
    struct Case
    {
        uint32_t blockSize;
        uint32_t maxBlocks;
    };
    // Roomy blocks, then so few small ones that threads keep switching blocks and overflowing.
    const Case cases[] = {{65536, 64}, {4096, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blockSize);
        RunThreads(Make(c.blockSize, c.maxBlocks));
    }
}

// Runs two phases on one allocator. First eight threads allocate, fill, verify and free their own
// memory; then, after a join, each frees what another thread left over. Every counter has to end
// at zero, with no free refused.
void ThreadsafeLinearAllocatorTest::RunThreads(std::unique_ptr<ThreadsafeLinearAllocator> allocator)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 3000;
    // Sized before the threads start, so each thread assigns its own element and the vector itself
    // is not changed while they run.
    std::vector<std::vector<unsigned char*>> kept(kThreads);
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    test::LogCapture capture;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            std::vector<unsigned char*> live;
            for (int i = 0; i < kRounds; ++i)
            {
                // Gives 8 to 307 bytes, varied by round and thread: round 1 of thread 2 asks for 8
                // + 15 = 23.
                const size_t size = 8 + (i * 13 + t) % 300;
                unsigned char* block = static_cast<unsigned char*>(allocator->Allocate(size, 16));
                if (block == nullptr)
                    continue;
                // The fill is the thread's number plus one, so memory handed to two threads at
                // once shows up as a foreign byte in the check below.
                std::memset(block, t + 1, size);
                live.push_back(block);
                if (live.size() > 20)
                {
                    unsigned char* oldest = live.front();
                    // The reported size is the requested one, so the loop reads exactly the bytes
                    // that were filled.
                    const size_t oldSize = allocator->GetBlockSize(oldest);
                    for (size_t b = 0; b < oldSize; ++b)
                        corrupt.fetch_add(oldest[b] != t + 1);
                    allocator->Deallocate(oldest);
                    live.erase(live.begin());
                }
            }
            kept[t] = live;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Adding 3 modulo 8 maps the threads one to one onto the lists: each list is freed
            // once and by a thread other than its owner, for example list 3 by thread 0.
            for (unsigned char* block : kept[(t + 3) % kThreads])
                allocator->Deallocate(block);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(CountMessages(capture, kInvalidPointer), 0u);
    EXPECT_EQ(allocator->GetUsedBytes(), 0u);
    EXPECT_EQ(allocator->GetOverflowAllocationCount(), 0u);
    EXPECT_EQ(overflowHeap.GetAllocationCount(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

/*
 * Checks a stack allocator that hands out memory from one block, from the bottom up, and passes
 * requests that do not fit to another allocator. The fixture builds a memory system of its own and
 * routes two labels to heaps that count calls, so a test can tell from the counters whether a
 * request stayed in the block or left it. An allocation freed below the top is only marked, and
 * its space returns when what lies above it has gone. Resizing waits in a similar way until the
 * stack is empty.
 */
#include "Foundation/Memory/StackAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Tests/Fixtures/TestHeap.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A heap that counts what reaches it through the memory system.
class CountingHeap : public AllocatorBase
{
public:
    explicit CountingHeap(const char* name) : AllocatorBase(name), m_Heap(name) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        ++allocateCalls;
        lastAlignment = alignment;
        return m_Heap.Allocate(size, alignment);
    }
    void* Reallocate(void* block, size_t size, size_t alignment) override
    {
        ++reallocateCalls;
        return m_Heap.Reallocate(block, size, alignment);
    }
    void Deallocate(void* block) override
    {
        ++deallocateCalls;
        m_Heap.Deallocate(block);
    }
    bool Contains(const void* pointer) const override { return m_Heap.Contains(pointer); }
    size_t GetBlockSize(const void* block) const override { return m_Heap.GetBlockSize(block); }

    int allocateCalls = 0;
    int reallocateCalls = 0;
    int deallocateCalls = 0;
    size_t lastAlignment = 0;

private:
    test::TestHeap m_Heap;
};

// A private memory system whose job and overflow labels each have a counting heap.
class StackAllocatorTest : public testing::Test
{
protected:
    // system is declared after the heaps it points at, so it is built last and destroyed first.
    StackAllocatorTest()
        : fallback("TEST_FALLBACK")
        , jobHeap("TEST_JOB")
        , overflowHeap("TEST_OVERFLOW")
        , system(std::make_unique<MemorySystem>(&fallback))
    {
        system->SetRoute(kMemTempJobAlloc, &jobHeap);
        system->SetRoute(kMemTempOverflow, &overflowHeap);
        system->FinishSetUp();
    }

    // The stack is given the fixture's system, so it must not outlive the test body; the returned
    // pointer is a local there and goes before the fixture's members.
    std::unique_ptr<StackAllocator> MakeStack(size_t size, MemoryLabel overflow = kMemTempOverflow)
    {
        return std::make_unique<StackAllocator>(size, overflow, "ALLOC_TEMP_THREAD", system.get());
    }

    test::TestHeap fallback;
    CountingHeap jobHeap;
    CountingHeap overflowHeap;
    std::unique_ptr<MemorySystem> system;
};

TEST_F(StackAllocatorTest, FreeingALowerAllocationFirstOnlyFlagsItUntilTheTopGoes)
{
    auto stack = MakeStack(4096);
    char* a = static_cast<char*>(stack->Allocate(100, 16));
    char* b = static_cast<char*>(stack->Allocate(50, 16));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, a + 112 + 16); // a's 100 bytes rounded to 16, then b's header
    EXPECT_EQ(stack->GetUsedBytes(), 150u);
    // Two headers of 16 bytes. The 12 bytes that round a up from 100 to 112 count neither as used
    // nor as overhead.
    EXPECT_EQ(stack->GetOverheadBytes(), 32u);
    EXPECT_EQ(stack->GetAllocationCount(), 2u);

    stack->Deallocate(a);
    // The byte count drops at once, 150 - 100 = 50, although the top has not moved.
    EXPECT_EQ(stack->GetUsedBytes(), 50u);
    // a's space stays taken while b lies above it.
    char* c = static_cast<char*>(stack->Allocate(10, 16));
    EXPECT_GT(c, b);
    stack->Deallocate(c);

    stack->Deallocate(b);
    // Popping b also drops the flagged a beneath it, which is why a's address is handed out again
    // next.
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->Allocate(10, 16), a);
    EXPECT_EQ(stack->GetUsedBytes(), 10u);
    // The peak dates from a and b together; b and c later reached only 50 + 10 = 60.
    EXPECT_EQ(stack->GetPeakUsedBytes(), 150u);
    EXPECT_EQ(overflowHeap.allocateCalls, 0);
}

TEST_F(StackAllocatorTest, LargeAlignmentPutsTheHeaderInTheAlignmentBeforeTheBlock)
{
    auto stack = MakeStack(4096);
    char* first = static_cast<char*>(stack->Allocate(10, 16));
    char* aligned = static_cast<char*>(stack->Allocate(8, 64));
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    EXPECT_GE(aligned - 64, first + 10);
    EXPECT_LT(aligned - 64, first + 10 + 64);
    char* previousTop = nullptr;
    // The header takes the last 16 bytes before the block and begins with the pointer to the
    // allocation below, here first. That link lets the top step back down when the block is freed.
    std::memcpy(&previousTop, aligned - 16, sizeof(previousTop));
    EXPECT_EQ(previousTop, first);
    EXPECT_EQ(stack->GetBlockSize(aligned), 8u);
    stack->Deallocate(aligned);
    stack->Deallocate(first);
    EXPECT_TRUE(stack->IsEmpty());
}

TEST_F(StackAllocatorTest, RequestsThatDoNotFitGoToTheOverflowLabel)
{
    struct Case
    {
        MemoryLabel overflowLabel;
        CountingHeap* expected;
        CountingHeap* untouched;
    };
    const Case cases[] = {{kMemTempJobAlloc, &jobHeap, &overflowHeap}, {kMemTempOverflow, &overflowHeap, &jobHeap}};
    for (const Case& c : cases)
    {
        auto stack = MakeStack(1024, c.overflowLabel);
        // Baselines are taken after the stack is built and compared as differences, because both
        // cases share the fixture's heaps: the job heap is the expected one in the first case and
        // the untouched one in the second.
        const int before = c.expected->allocateCalls;
        const int untouchedBefore = c.untouched->allocateCalls;
        void* inside = stack->Allocate(900, 16);
        // The first allocation takes 16 + 912 = 928 of the 1024 bytes, so 96 are left and 200
        // cannot fit.
        void* outside = stack->Allocate(200, 8);
        ASSERT_NE(outside, nullptr);
        EXPECT_TRUE(stack->InBlock(inside));
        EXPECT_FALSE(stack->InBlock(outside));
        EXPECT_EQ(c.expected->allocateCalls, before + 1);
        // The request asked for 8, but the overflow heap must still be asked for a multiple of 16.
        EXPECT_EQ(c.expected->lastAlignment % 16, 0u);
        EXPECT_EQ(c.untouched->allocateCalls, untouchedBefore);
        EXPECT_TRUE(stack->Contains(outside));

        const int freesBefore = c.expected->deallocateCalls;
        EXPECT_TRUE(stack->TryDeallocate(outside));
        EXPECT_EQ(c.expected->deallocateCalls, freesBefore + 1);
        stack->Deallocate(inside);
        EXPECT_EQ(stack->GetUsedBytes(), 0u);
    }
}

TEST_F(StackAllocatorTest, ExactFitStaysInTheBlockAndOneByteMoreOverflows)
{
    auto stack = MakeStack(1024);
    // 1008 bytes plus the 16-byte header fill the 1024 exactly; 1009 below would need 1025.
    void* whole = stack->Allocate(1024 - 16, 16);
    EXPECT_TRUE(stack->InBlock(whole));
    stack->Deallocate(whole);
    void* tooBig = stack->Allocate(1024 - 15, 16);
    EXPECT_FALSE(stack->InBlock(tooBig));
    EXPECT_EQ(overflowHeap.allocateCalls, 1);
    stack->Deallocate(tooBig);
}

TEST_F(StackAllocatorTest, TheTopGrowsInPlaceWhileItFitsAndOthersMove)
{
    auto stack = MakeStack(4096);
    char* a = static_cast<char*>(stack->Allocate(64, 16));
    char* b = static_cast<char*>(stack->Allocate(64, 16));
    std::memset(a, 0xA5, 64);
    // b is the top, so it grows where it is: 64 + 2000 = 2064 bytes used.
    EXPECT_EQ(stack->Reallocate(b, 2000, 16), b);
    EXPECT_EQ(stack->GetBlockSize(b), 2000u);
    EXPECT_EQ(stack->GetUsedBytes(), 2064u);
    // Shrinking a lower allocation stays in place too.
    EXPECT_EQ(stack->Reallocate(a, 32, 16), a);

    // a is 32 bytes by now and has b above it, so growing it takes a fresh allocation on top and
    // copies the 32 live bytes. Used bytes went from 2064 to 2032 with the shrink and now reach
    // 2032 - 32 + 100 = 2100.
    char* moved = static_cast<char*>(stack->Reallocate(a, 100, 16));
    ASSERT_NE(moved, a);
    EXPECT_TRUE(stack->InBlock(moved));
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(static_cast<unsigned char>(moved[i]), 0xA5);
    EXPECT_EQ(stack->GetUsedBytes(), 2100u);

    // The top cannot grow past the end of the block: it moves to the overflow label.
    char* top = moved;
    char* outside = static_cast<char*>(stack->Reallocate(top, 8000, 16));
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(stack->InBlock(outside));
    EXPECT_EQ(overflowHeap.allocateCalls, 1);
    char* outsideAgain = static_cast<char*>(stack->Reallocate(outside, 9000, 16));
    EXPECT_EQ(overflowHeap.reallocateCalls, 1);
    stack->Deallocate(outsideAgain);
    stack->Deallocate(b);
    EXPECT_TRUE(stack->IsEmpty());
}

TEST_F(StackAllocatorTest, ResizeWaitsForTheStackToEmpty)
{
    auto stack = MakeStack(1024);
    stack->RequestResize(2048);
    EXPECT_EQ(stack->GetStackBlockSize(), 2048u);
    EXPECT_EQ(stack->GetReservedBytes(), 2048u);

    void* held = stack->Allocate(16, 16);
    // With held live the request is only recorded: replacing the block now would leave held
    // pointing at released memory.
    stack->RequestResize(4096);
    EXPECT_EQ(stack->GetRequestedSize(), 4096u);
    stack->FrameUpdate(false);
    EXPECT_EQ(stack->GetStackBlockSize(), 2048u);
    stack->Deallocate(held);
    stack->FrameUpdate(false);
    EXPECT_EQ(stack->GetStackBlockSize(), 4096u);
    void* big = stack->Allocate(3000, 16);
    EXPECT_TRUE(stack->InBlock(big));
    stack->Deallocate(big);
}

TEST_F(StackAllocatorTest, WithoutABlockEveryRequestOverflows)
{
    auto stack = MakeStack(0);
    void* block = stack->Allocate(1, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(overflowHeap.allocateCalls, 1);
    stack->Deallocate(block);
    EXPECT_EQ(overflowHeap.deallocateCalls, 1);
}

TEST_F(StackAllocatorTest, FreesOfDeadPointersInsideTheBlockAreRefused)
{
    auto stack = MakeStack(4096);
    char* a = static_cast<char*>(stack->Allocate(32, 16));
    char* b = static_cast<char*>(stack->Allocate(32, 16));
    // a lies under b, so it is only flagged; its address is still below the top, and a second free
    // of it must be caught by the flag.
    stack->Deallocate(a);
    test::LogCapture capture;
    // Freed twice, never handed out, and above the top: none may touch the counters.
    char* const dead[] = {a, a + 8, b + 64};
    for (char* pointer : dead)
        EXPECT_TRUE(stack->TryDeallocate(pointer));
    EXPECT_EQ(capture.Records().size(), 3u);
    EXPECT_TRUE(capture.Contains("Invalid memory pointer"));
    EXPECT_EQ(stack->GetUsedBytes(), 32u);
    EXPECT_EQ(stack->GetAllocationCount(), 1u);
    EXPECT_EQ(stack->Reallocate(a, 64, 16), nullptr);
    stack->Deallocate(b);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetAllocationCount(), 0u);
}

TEST(StackAllocator, TheMainThreadOverflowsToTheJobLabelAndOtherThreadsToTempOverflow)
{
    EXPECT_EQ(StackAllocator::OverflowLabelForCurrentThread(), kMemTempJobAlloc);
    // -1 stands for no answer yet; the join makes the thread's write visible before it is read.
    MemoryLabel other = -1;
    std::thread thread([&] { other = StackAllocator::OverflowLabelForCurrentThread(); });
    thread.join();
    EXPECT_EQ(other, kMemTempOverflow);
}

TEST_F(StackAllocatorTest, ContainsAsksTheOverflowAllocatorOutsideTheLiveStack)
{
    auto stack = MakeStack(1024);
    void* inside = stack->Allocate(16, 16);
    EXPECT_TRUE(stack->Contains(inside));
    stack->Deallocate(inside);
    EXPECT_FALSE(stack->Contains(inside)); // empty stack: nothing inside is live
    int local = 0;
    EXPECT_FALSE(stack->Contains(&local));
    EXPECT_TRUE(stack->TryDeallocate(nullptr));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

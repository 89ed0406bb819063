/*
 * Tests a front that sends each request to the stack allocator bound to the calling thread and
 * adds up the figures of the stacks registered with it. ThreadInitialize binds a stack and hands
 * it over; ThreadCleanup, or the front's destruction, releases it, so no test deletes one. Because
 * the binding belongs to a thread, the tests that bind stacks do so on new threads, which are
 * joined before the test ends.
 */
#include "Foundation/Memory/TLSAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/StackAllocator.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
StackAllocator* NewStack(size_t size) { return MORIX_NEW(StackAllocator, kMemManager, size, kMemTempOverflow, "ALLOC_TEMP_THREAD"); }

// The thread-local binding is process-wide and the main thread already has its stack from
// the allocator set-up: tests that bind stacks run on a fresh thread of their own.
template<class Body>
void OnFreshThread(Body body)
{
    // Joined before returning, so the body may use the caller's locals and its failures land in
    // the running test.
    std::thread thread(body);
    thread.join();
}

TEST(TLSAllocator, AThreadWithoutAStackGetsNothing)
{
    OnFreshThread([] {
        TLSAllocator front;
        EXPECT_FALSE(front.IsActiveOnThread());
        EXPECT_EQ(front.Allocate(16, 16), nullptr);
        EXPECT_EQ(front.Reallocate(nullptr, 16, 16), nullptr);
        int local = 0;
        EXPECT_FALSE(front.TryDeallocate(&local));
        EXPECT_FALSE(front.Contains(&local));
        EXPECT_EQ(front.GetBlockSize(&local), 0u);
        front.FrameUpdate(false);
    });
}

TEST(TLSAllocator, RequestsGoToTheCallingThreadsOwnStack)
{
    TLSAllocator front;
    constexpr int kThreads = 6;
    std::atomic<int> registered{0};
    std::atomic<bool> release{false};
    std::vector<void*> blocks(kThreads, nullptr);
    // One slot per thread, written by that thread and read after the joins, so no lock is needed.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            StackAllocator* stack = NewStack(4096 * (t + 1));
            front.ThreadInitialize(stack);
            failures[t] += !front.IsActiveOnThread() || TLSAllocator::GetCurrentThreadAllocator() != stack;
            void* block = front.Allocate(100, 16);
            failures[t] += !stack->InBlock(block) || front.GetBlockSize(block) != 100;
            blocks[t] = block;
            registered.fetch_add(1);
            // Holds all six stacks registered with one live block each while the main thread reads
            // the totals; without it an early thread could clean up first.
            while (!release.load())
                std::this_thread::yield();
            // Another thread's live block is not this thread's.
            void* other = blocks[(t + 1) % kThreads];
            failures[t] += front.Contains(other) || !front.Contains(block);
            // The block is the top of its stack, so it grows in place and keeps its address.
            void* grown = front.Reallocate(block, 200, 16);
            failures[t] += grown != block;
            front.Deallocate(grown);
            // Read before ThreadCleanup, after which the stack pointer is no longer valid.
            failures[t] += stack->GetUsedBytes() != 0;
            front.ThreadCleanup();
            failures[t] += front.IsActiveOnThread();
        });
    }
    while (registered.load() < kThreads)
        std::this_thread::yield();
    EXPECT_EQ(front.GetRegisteredCount(), kThreads);
    uint64_t expectedReserved = 0;
    for (int t = 0; t < kThreads; ++t)
        expectedReserved += 4096 * (t + 1);
    // 4096 * (1 + 2 + 3 + 4 + 5 + 6) = 86016 bytes. The sizes differ, so a stack missed or counted
    // in place of another would show.
    EXPECT_EQ(front.GetReservedBytes(), expectedReserved);
    EXPECT_EQ(front.GetUsedBytes(), uint64_t(kThreads) * 100);
    EXPECT_EQ(front.GetOverheadBytes(), uint64_t(kThreads) * 16);
    release.store(true);
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_EQ(front.GetRegisteredCount(), 0);
    EXPECT_EQ(front.GetReservedBytes(), 0u);
}

TEST(TLSAllocator, DestructionReleasesTheStacksStillRegistered)
{
    OnFreshThread([] {
        {
            TLSAllocator front;
            front.ThreadInitialize(NewStack(2048));
            EXPECT_TRUE(front.IsActiveOnThread());
            EXPECT_EQ(front.GetRegisteredCount(), 1);
        }
        // The binding went with the stack: a new front finds the thread unbound.
        TLSAllocator next;
        // A binding left behind would point at a released stack.
        EXPECT_FALSE(next.IsActiveOnThread());
    });
}

TEST(TLSAllocator, AnInstanceBesideTheMemorySystemsOwnIsReported)
{
    // The allocator set-up made the process's one instance before the tests started.
    ASSERT_NE(GetMemorySystem().GetTLSFront(), nullptr);
    test::LogCapture capture;
    // Reporting does not stop construction: the other tests here work with instances built beside
    // the process's own.
    TLSAllocator second;
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "Only one instance of the TLS allocator is allowed because of TLS implementation");
    EXPECT_EQ(capture.Records()[0].mode, 0x1);
}

TEST(TLSAllocator, FrameUpdateAppliesTheCallingThreadsWaitingResize)
{
    OnFreshThread([] {
        TLSAllocator front;
        StackAllocator* stack = NewStack(1024);
        front.ThreadInitialize(stack);
        // Without a live block RequestResize would act at once and leave FrameUpdate nothing to
        // do.
        void* held = front.Allocate(16, 16);
        stack->RequestResize(8192);
        front.Deallocate(held);
        front.FrameUpdate(false);
        EXPECT_EQ(stack->GetStackBlockSize(), 8192u);
        front.ThreadCleanup();
    });
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

/*
 * Exercises a recursive mutex from both sides: the thread that owns it and a second thread that
 * asks for it. Whether the mutex can be taken depends on who asks, so a helper runs a probe on a
 * fresh thread to get the outside view. Further cases cover waiting for a holder, contention on a
 * shared counter and a mutex created on the heap.
 */
#include "Foundation/Threads/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs a probe on another thread and returns its answer.
template<class Probe>
bool FromOtherThread(Probe probe)
{
    bool answer = false;
    // Capturing locals by reference works because the join comes before the return; it also orders
    // the write of the plain bool before its read.
    std::thread other([&] { answer = probe(); });
    other.join();
    return answer;
}

TEST(Mutex, OwnerMayLockAgainAndMustUnlockAsOften)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Lock();
    // Three acquisitions, the successful TryLock included, less two releases leave a depth of one.
    mutex.Unlock();
    mutex.Unlock();
    // Still held once by this thread.
    EXPECT_FALSE(FromOtherThread([&] { return mutex.TryLock(); }));
    mutex.Unlock();
    EXPECT_TRUE(FromOtherThread([&] {
        const bool taken = mutex.TryLock();
        // The probe's thread has to release what it took, since it is the owner and ends right
        // after.
        if (taken)
            mutex.Unlock();
        return taken;
    }));
}

TEST(Mutex, IsLockedIsFalseForOwnerAndTrueForOthers)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.IsLocked());
    mutex.Lock();
    EXPECT_FALSE(mutex.IsLocked());
    EXPECT_TRUE(FromOtherThread([&] { return mutex.IsLocked(); }));
    mutex.Unlock();
    EXPECT_FALSE(FromOtherThread([&] { return mutex.IsLocked(); }));
    // IsLocked must not leave the mutex held.
    EXPECT_FALSE(FromOtherThread([&] { return mutex.IsLocked(); }));
}

TEST(Mutex, BlockUntilUnlockedWaitsForHolderToRelease)
{
    Mutex mutex;
    std::atomic<bool> held{false};
    std::atomic<bool> releasedAfterWork{false};
    int work = 0;
    std::thread holder([&] {
        MutexLock lock(mutex);
        held.store(true);
        // The waiter below must not get past BlockUntilUnlocked before this is written.
        for (int i = 0; i < 100; ++i)
            std::this_thread::yield();
        work = 42;
        releasedAfterWork.store(true);
    });
    // Without this wait the main thread could reach BlockUntilUnlocked before the holder has
    // locked, and would have nothing to wait for.
    while (!held.load())
        std::this_thread::yield();
    mutex.BlockUntilUnlocked();
    EXPECT_TRUE(releasedAfterWork.load());
    EXPECT_EQ(work, 42);
    holder.join();
    EXPECT_FALSE(mutex.IsLocked());
}

TEST(Mutex, GuardsSharedCounterAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    Mutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < kIncrements; ++i)
            {
                MutexLock outer(mutex);
                // Relocking on the same thread must not deadlock, and releasing this inner level
                // must leave the outer one held.
                MutexLock nested(mutex);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads times 20000 increments make 80000; a lost update would leave less.
    EXPECT_EQ(counter, long(kThreads) * kIncrements);
}

TEST(Mutex, HeapMutexStartsWithZeroedWordAndWorks)
{
    HeapMutex* heapMutex = CreateHeapMutex();
    ASSERT_NE(heapMutex, nullptr);
    EXPECT_EQ(heapMutex->reserved, nullptr);
    heapMutex->mutex.Lock();
    EXPECT_TRUE(FromOtherThread([&] { return heapMutex->mutex.IsLocked(); }));
    heapMutex->mutex.Unlock();
    DestroyHeapMutex(heapMutex);
    DestroyHeapMutex(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

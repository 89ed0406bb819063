/*
 * Pins the arithmetic of a bounded semaphore whose count is the stored signals when positive and
 * the sleeping threads when negative. The tests put real threads to sleep, poll the count until
 * they are all registered, then signal and compare both the count and the number of threads that
 * came through.
 */
#include "Runtime/Foundation/Jobs/FastSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Foundation/Threads/Thread.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(FastSemaphore, SignalsBeyondTheBoundAreDropped)
{
    FastSemaphore semaphore(2);
    // Five signals on an empty semaphore bounded at 2 leave 2; the other three are lost.
    semaphore.Signal(5);
    EXPECT_EQ(semaphore.GetCount(), 2);
    semaphore.WaitForSignal(); // both return without sleeping
    semaphore.WaitForSignal();
    EXPECT_EQ(semaphore.GetCount(), 0);
    semaphore.Signal(0);
    semaphore.Signal(-3);
    EXPECT_EQ(semaphore.GetCount(), 0);
}

TEST(FastSemaphore, SignalWakesEverySleeperItAbsorbs)
{
    FastSemaphore semaphore(3);
    std::atomic<int> woken{0};
    std::thread sleepers[3];
    for (std::thread& sleeper : sleepers)
        sleeper = std::thread([&] {
            semaphore.WaitForSignal();
            woken.fetch_add(1);
        });
    // Signalling before all three are counted would change the result: from -2 the count would be
    // capped at 3, and the late thread would then take one and leave 2.
    while (semaphore.GetCount() != -3)
        Thread::SleepSeconds(0.0005);
    EXPECT_EQ(woken.load(), 0);
    semaphore.Signal(10); // capped at the bound: the three sleepers woken, three signals left
    for (std::thread& sleeper : sleepers)
        sleeper.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(semaphore.GetCount(), 3);
}

TEST(FastSemaphore, OneSignalReleasesOnlyTheSleepersItPaysFor)
{
    constexpr int kSleepers = 4;
    FastSemaphore semaphore(kSleepers);
    std::atomic<int> woken{0};
    std::thread sleepers[kSleepers];
    for (std::thread& sleeper : sleepers)
        sleeper = std::thread([&] {
            semaphore.WaitForSignal();
            woken.fetch_add(1);
        });
    while (semaphore.GetCount() != -kSleepers)
        Thread::SleepSeconds(0.0005);
    // Raises the count from -4 to -2, which pays for two of the four sleepers.
    semaphore.Signal(2);
    while (woken.load() < 2)
        Thread::SleepSeconds(0.0005);
    // The other two stay asleep however long they are given; only more signals free them.
    Thread::SleepSeconds(0.02);
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(semaphore.GetCount(), -2);
    semaphore.Signal(1);
    semaphore.Signal(1);
    for (std::thread& sleeper : sleepers)
        sleeper.join();
    EXPECT_EQ(woken.load(), kSleepers);
    EXPECT_EQ(semaphore.GetCount(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

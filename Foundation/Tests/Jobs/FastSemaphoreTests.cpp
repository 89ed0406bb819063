#include "Foundation/Jobs/FastSemaphore.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "Foundation/Threads/Thread.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(FastSemaphore, SignalsBeyondTheBoundAreDropped)
{
    FastSemaphore semaphore(2);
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

std::atomic<int> g_SignalsHandled{0};

void CountHandledSignal(int) { g_SignalsHandled.fetch_add(1); }

// A worker asleep on the wake-up semaphore takes a signal while it sleeps: the managed
// runtime stops threads for its collections by signalling them and waits for each to answer,
// so a signal held back until the sleeper is woken would stop every thread for good.
TEST(FastSemaphore, ASleeperTakesASignalWhileItSleeps)
{
    struct sigaction action = {};
    action.sa_handler = &CountHandledSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // as the runtime asks: the sleep goes on after the handler
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);

    FastSemaphore semaphore(1);
    std::atomic<bool> woken{false};
    std::thread sleeper([&] {
        semaphore.WaitForSignal();
        woken.store(true);
    });
    while (semaphore.GetCount() != -1)
        Thread::SleepSeconds(0.0005);
    Thread::SleepSeconds(0.01);
    const int before = g_SignalsHandled.load();
    pthread_kill(sleeper.native_handle(), SIGUSR2);
    for (int wait = 0; wait < 5000 && g_SignalsHandled.load() == before; ++wait)
        Thread::SleepSeconds(0.001);
    EXPECT_EQ(g_SignalsHandled.load(), before + 1) << "the signal waited for the sleeper to be woken";
    EXPECT_FALSE(woken.load());
    semaphore.Signal(1);
    sleeper.join();
    EXPECT_TRUE(woken.load());
    sigaction(SIGUSR2, &previous, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

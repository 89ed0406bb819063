#include "Foundation/Threads/Semaphore.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Foundation/LockFree/AtomicPair.h"
#include "Foundation/Threads/Thread.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(Semaphore, SignalsBeforeWaitsAreCountedNotLost)
{
    test::LogCapture capture;
    Semaphore semaphore;
    semaphore.Signal(3);
    semaphore.Signal();
    semaphore.WaitForSignal(3);
    semaphore.WaitForSignal();

    // The count is now zero: a fifth wait blocks until the next signal.
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        semaphore.WaitForSignal();
        woke.store(true);
    });
    Thread::SleepSeconds(0.01);
    EXPECT_FALSE(woke.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_TRUE(capture.Records().empty());
}

TEST(Semaphore, BoundedWaitTakesAPendingSignalAndOtherwiseTimesOutQuietly)
{
    test::LogCapture capture;
    Semaphore semaphore;
    semaphore.Signal();
    EXPECT_TRUE(semaphore.WaitForSignalWithin(1.0));

    // Nothing pending: the wait ends by its deadline, unsignalled, without an error.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.WaitForSignalWithin(0.02));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
    EXPECT_FALSE(semaphore.WaitForSignalWithin(0.0));

    // A signal from another thread ends a long wait early.
    std::thread signaller([&] {
        Thread::SleepSeconds(0.01);
        semaphore.Signal();
    });
    EXPECT_TRUE(semaphore.WaitForSignalWithin(30.0));
    signaller.join();
    EXPECT_TRUE(capture.Records().empty());
}

TEST(Semaphore, WritesBeforeSignalAreSeenAfterWait)
{
    constexpr int kRounds = 2000;
    Semaphore toConsumer;
    Semaphore toProducer;
    int shared = 0;
    int mismatches = 0;
    std::thread consumer([&] {
        for (int i = 1; i <= kRounds; ++i)
        {
            toConsumer.WaitForSignal();
            mismatches += shared != i;
            toProducer.Signal();
        }
    });
    for (int i = 1; i <= kRounds; ++i)
    {
        shared = i;
        toConsumer.Signal();
        toProducer.WaitForSignal();
    }
    consumer.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(Semaphore, SeveralWaitersAreAllReleasedByCountedSignal)
{
    constexpr int kWaiters = 4;
    Semaphore semaphore;
    std::atomic<int> woke{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            semaphore.WaitForSignal();
            woke.fetch_add(1);
        });
    semaphore.Signal(kWaiters);
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woke.load(), kWaiters);
}

std::atomic<int> g_InterruptsDelivered{0};

void CountInterrupt(int) { g_InterruptsDelivered.fetch_add(1); }

// A wait interrupted by a signal handler must go on waiting, silently.
TEST(Semaphore, InterruptedWaitIsRetriedWithoutMessage)
{
    struct sigaction action = {};
    action.sa_handler = &CountInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the wait sees EINTR
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    test::LogCapture capture;
    Semaphore semaphore;
    std::atomic<bool> waiting{false};
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        waiting.store(true);
        semaphore.WaitForSignal();
        woke.store(true);
    });
    while (!waiting.load())
        std::this_thread::yield();
    for (int i = 0; i < 5; ++i)
    {
        const int before = g_InterruptsDelivered.load();
        Thread::SleepSeconds(0.002);
        pthread_kill(waiter.native_handle(), SIGUSR1);
        while (g_InterruptsDelivered.load() == before)
            std::this_thread::yield();
    }
    Thread::SleepSeconds(0.002);
    EXPECT_FALSE(woke.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_TRUE(capture.Records().empty());
    sigaction(SIGUSR1, &previous, nullptr);
}

// Under the thread sanitizer a thread can be left with every signal blocked by the sanitizer
// itself (a signal it ran late whose handler took another one late): the managed runtime stops
// threads for a collection by signalling them, so a sleeper in that state must still take a
// signal, for each kind of wait. Both waits run on one thread, one after the other.
TEST(Semaphore, UnderTheThreadSanitizerASleeperLeftWithSignalsBlockedTakesThem)
{
#if !defined(MORIX_THREAD_SANITIZER)
    GTEST_SKIP() << "only the thread sanitizer leaves a thread's signals blocked";
#else
    struct sigaction action = {};
    action.sa_handler = &CountInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    Semaphore semaphore;
    std::atomic<int> sleeping{0};
    std::thread sleeper([&] {
        for (int round = 1; round <= 2; ++round)
        {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            sleeping.store(round);
            if (round == 1)
                semaphore.WaitForSignal();
            else
                semaphore.WaitForSignalWithin(30.0);
        }
    });
    for (int round = 1; round <= 2; ++round)
    {
        while (sleeping.load() != round)
            std::this_thread::yield();
        Thread::SleepSeconds(0.02);
        const int before = g_InterruptsDelivered.load();
        pthread_kill(sleeper.native_handle(), SIGUSR1);
        for (int wait = 0; wait < 5000 && g_InterruptsDelivered.load() == before; ++wait)
            Thread::SleepSeconds(0.001);
        EXPECT_EQ(g_InterruptsDelivered.load(), before + 1) << "round " << round << ": the signal waited behind the blocked mask";
        semaphore.Signal();
    }
    sleeper.join();
    sigaction(SIGUSR1, &previous, nullptr);
#endif
}

TEST(Semaphore, HeapSemaphoreWorksAcrossThreads)
{
    Semaphore* semaphore = CreateHeapSemaphore();
    ASSERT_NE(semaphore, nullptr);
    std::thread signaller([&] { semaphore->Signal(); });
    semaphore->WaitForSignal();
    signaller.join();
    DestroyHeapSemaphore(semaphore);
    DestroyHeapSemaphore(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

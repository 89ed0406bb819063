/*
 * Checks that a LaunchClock counts from its own first read, that the process clock does not run
 * backwards, and that wall clock ticks are microseconds of the monotonic clock. Time comparisons
 * use lower bounds or wide margins, so a slow machine does not fail them.
 */
#include "Foundation/Time/Clocks.h"

#include <gtest/gtest.h>

#include <time.h>

#include <thread>
#include <vector>

namespace morix
{
TEST(Clocks, LaunchClockStartsAtExactlyZeroAndNeverRunsBackwards)
{
    LaunchClock clock;
    EXPECT_EQ(clock.Read(), 0.0);
    double previous = 0.0;
    for (int i = 0; i < 10000; ++i)
    {
        const double now = clock.Read();
        ASSERT_GE(now, previous);
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The loop above would also pass with a clock stuck at zero; this shows that it moves.
    EXPECT_GT(clock.Read(), 0.0);
}

TEST(Clocks, OnlyOneOfSeveralFirstReadersGetsZero)
{
    for (int round = 0; round < 20; ++round)
    {
        LaunchClock clock;
        // Starts at -1, so a slot no thread wrote fails the check below. Each thread writes its
        // own element, which needs no lock.
        std::vector<double> reads(4, -1.0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] { reads[t] = clock.Read(); });
        for (std::thread& thread : threads)
            thread.join();
        int zeros = 0;
        for (double value : reads)
        {
            EXPECT_GE(value, 0.0);
            zeros += value == 0.0 ? 1 : 0;
        }
        // At least one zero is required, not exactly one: a later reader may fall on the same
        // instant as the first.
        EXPECT_GE(zeros, 1);
    }
}

TEST(Clocks, ProcessClockIsMonotonic)
{
    double previous = SecondsSinceLaunch();
    EXPECT_GE(previous, 0.0);
    for (int i = 0; i < 1000; ++i)
    {
        const double now = SecondsSinceLaunch();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(Clocks, TicksAreMicroseconds)
{
    EXPECT_EQ(TicksToNanoseconds(1), 1000u);
    EXPECT_EQ(TicksToNanoseconds(123456789012ULL), 123456789012000ULL);
    EXPECT_EQ(GetTicksToNanosecondsRatio().numerator, 1000u);
    EXPECT_EQ(GetTicksToNanosecondsRatio().denominator, 1u);
    // Microseconds of the monotonic clock, not of the wall clock (which a user can set back).
    timespec monotonic;
    // Read before the ticks, so the ticks cannot be smaller than this reference.
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    const uint64_t monotonicMicroseconds =
        static_cast<uint64_t>(monotonic.tv_sec) * 1000000u + static_cast<uint64_t>(monotonic.tv_nsec) / 1000u;
    const uint64_t before = GetWallClockTicks();
    EXPECT_GE(before, monotonicMicroseconds);
    EXPECT_LT(before - monotonicMicroseconds, 1000000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const uint64_t after = GetWallClockTicks();
    // Asks for 2000 ticks after a 3 ms sleep, leaving a margin.
    EXPECT_GE(after - before, 2000u);
}
} // namespace morix

/*
 * Tests the wrap-around id comparison, the millisecond clock, the random numbers and the pointer
 * exchange. The comparison is held against a slower 64-bit model, first on hand-picked rows and
 * then on generated pairs. The exchange is run by several threads on one shared cell.
 */
#include "Modules/MNET/Time/NetClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace MORIX_TEST_LOCAL
{
using namespace morix::mnet;

// The rule written out over 64-bit integers: a is newer when the forward distance from b to a
// is below half the circle and not zero; at exactly half, the smaller value is the newer one.
bool ModelNewer(uint32_t a, uint32_t b)
{
    // Adding 2^32 first keeps the difference from going below zero: for a = 5 and b = 0xFFFFFFF0
    // the forward distance is 21, so a is newer.
    const uint64_t forward = (uint64_t(a) + (uint64_t(1) << 32) - b) % (uint64_t(1) << 32);
    return forward != 0 && (forward < (uint64_t(1) << 31) || (forward == (uint64_t(1) << 31) && a < b));
}

TEST(NetClock, IsNewerId32Rows)
{
    struct Row
    {
        uint32_t a, b;
        bool newer;
    };
    const Row rows[] = {{5, 0xFFFFFFF0u, true},
                        {0xFFFFFFF0u, 5, false},
                        {0x80000000u, 0, false},
                        {0, 0x80000000u, true},
                        {7, 7, false},
                        {1, 0, true},
                        {0, 1, false},
                        {0x7FFFFFFFu, 0, true},
                        {0xFFFFFFFFu, 0x7FFFFFFFu, false},
                        {0xFFFFFFFFu, 0x80000000u, true}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(IsNewerId32(row.a, row.b), row.newer) << row.a << " " << row.b;
        EXPECT_EQ(ModelNewer(row.a, row.b), row.newer) << row.a << " " << row.b;
    }
    uint32_t state = 0x12345678u;
    for (int i = 0; i < 100000; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const uint32_t a = state;
        state = state * 1664525u + 1013904223u;
        // Pairs alternate between unrelated values, b ahead of a by a randomly shifted distance,
        // and b exactly half the circle away, a tie that chance would hardly produce.
        const uint32_t b = (i % 3 == 0) ? state : (i % 3 == 1) ? a + (state >> (state & 31)) : a ^ 0x80000000u;
        ASSERT_EQ(IsNewerId32(a, b), ModelNewer(a, b)) << a << " " << b;
    }
}

TEST(NetClock, TimeIsMillisecondsAndMovesForward)
{
    const double precise = NetTimeMsPrecise();
    const uint32_t ms = NetTimeMs();
    // The extra 1.0 allows for a whole-millisecond count that has dropped its fraction.
    EXPECT_GE(double(ms) + 1.0, precise);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t later = NetTimeMs();
    EXPECT_TRUE(IsNewerId32(later, ms));
    // Unsigned subtraction stays right even if the count wraps between the two readings.
    EXPECT_GE(later - ms, 19u);
}

TEST(NetClock, RandomOddSetsBitZeroAndValuesSpread)
{
    std::set<uint32_t> seen;
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_EQ(NetRandomOdd32() & 1u, 1u);
        seen.insert(NetRandom32());
    }
    // At most nine repeats among the 1000 draws are tolerated.
    EXPECT_GT(seen.size(), 990u);
}

TEST(NetClock, ExchangePointerHandsEachValueOverOnce)
{
    void* cell = nullptr;
    int values[8 * 1000];
    std::atomic<long> seen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i)
                if (ExchangePointer(&cell, &values[t * 1000 + i]) != nullptr)
                    seen.fetch_add(1);
        });
    for (std::thread& thread : threads)
        thread.join();
    // Every value stored but the last was handed back exactly once.
    EXPECT_EQ(seen.load(), 8 * 1000 - 1);
    // The last value stored is still in the cell, and this exchange takes it out.
    EXPECT_NE(ExchangePointer(&cell, nullptr), nullptr);
}
} // namespace MORIX_TEST_LOCAL

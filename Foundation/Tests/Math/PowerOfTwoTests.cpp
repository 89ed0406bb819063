/*
 * Runs one table through the next-power, closest-power and is-power functions, covering zero,
 * exact powers, ties and the top of the 32-bit range.
 */
#include "Foundation/Math/PowerOfTwo.h"

#include <gtest/gtest.h>

namespace morix
{
TEST(PowerOfTwo, NextClosestAndIsPowerOfTwo)
{
    struct Case
    {
        uint32_t value, next, closest;
        bool isPower;
    };
    // A tie goes up: 6 is 2 away from both 4 and 8 and gives 8, just as 1536 gives 2048. Zero
    // counts as a power.
    const Case cases[] = {
        // clang-format off
        {0, 0, 0, true},       {1, 1, 1, true},       {2, 2, 2, true},          {3, 4, 4, false},
        {5, 8, 4, false},      {6, 8, 8, false},      {7, 8, 8, false},         {1000, 1024, 1024, false},
        {1024, 1024, 1024, true}, {1025, 2048, 1024, false}, {1536, 2048, 2048, false},
        // clang-format on
        {0x80000000u, 0x80000000u, 0x80000000u, true},
        {0x80000001u, 0, 0x80000000u, false}, // the next power wraps in 32 bits
        {0xFFFFFFFFu, 0, 0x80000000u, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(NextPowerOfTwo(c.value), c.next) << c.value;
        EXPECT_EQ(ClosestPowerOfTwo(c.value), c.closest) << c.value;
        EXPECT_EQ(IsPowerOfTwo(c.value), c.isPower) << c.value;
    }
}
} // namespace morix

/*
 * Tests PerlinNoise2D from two sides: numbers worked out elsewhere, and properties that hold
 * whatever the numbers, namely zeros at integers, mirroring, a period of 256 and small steps
 * across cell edges. The permutation table is tested directly too. Comparisons are exact where
 * both sides should follow the same arithmetic and tolerant where rounding may differ.
 */
#include "Foundation/Math/PerlinNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(PerlinNoise, PermutationIsTheReferenceTableTwice)
{
    const int32_t* p = GetPerlinPermutation();
    const int32_t start[] = {151, 160, 137, 91, 90, 15, 131, 13, 201, 95};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p[i], start[i]);
    EXPECT_EQ(p[255], 180);

    // Sorting a copy shows that 0 to 255 each occur once: a duplicate leaves some other value out,
    // so an entry no longer equals its index.
    std::vector<int32_t> sorted(p, p + 256);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(sorted[i], i);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(p[i + 256], p[i]);
}

TEST(PerlinNoise, MatchesAnIndependentSinglePrecisionReference)
{
    // Computed offline by a separate single-precision model of the algorithm.
    struct Case
    {
        float x, y, expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, -2.500000000e-01f},    {1.25f, 3.75f, -2.089576721e-01f},   {-2.3f, 4.1f, -2.253336012e-01f},
        {10.1f, 200.7f, -1.930302382e-01f}, {255.5f, 255.5f, -6.250000000e-01f}, {256.3f, 1.1f, 2.403665483e-01f},
        {0.1f, 0.0f, 9.143999964e-02f},     {7.9f, -0.35f, 4.999799132e-01f},    {1000.123f, 77.77f, 2.731507123e-01f},
        {3.0f, 7.5f, -5.000000000e-01f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_FLOAT_EQ(PerlinNoise2D(c.x, c.y), c.expected);
    }
}

TEST(PerlinNoise, IsZeroAtIntegerLatticePoints)
{
    // 255 and 256 sit on either side of the table's wrap. The comparison is exact, though a result
    // of -0.0f would pass as well.
    for (int x : {0, 1, 3, 17, 255, 256, 1000, -4})
        for (int y : {0, 2, 7, 128, 511, -9})
            EXPECT_EQ(PerlinNoise2D(static_cast<float>(x), static_cast<float>(y)), 0.0f) << x << ", " << y;
}

TEST(PerlinNoise, IsMirroredAboutBothAxes)
{
    for (float x : {0.3f, 1.7f, 12.25f, 300.6f})
        for (float y : {0.45f, 5.5f, 99.9f})
        {
            // The noise is even in each coordinate: -0.3 must give the value at 0.3, not that of a
            // cell from -1 to 0 with fraction 0.7.
            const float value = PerlinNoise2D(x, y);
            EXPECT_EQ(PerlinNoise2D(-x, y), value);
            EXPECT_EQ(PerlinNoise2D(x, -y), value);
            EXPECT_EQ(PerlinNoise2D(-x, -y), value);
        }
}

TEST(PerlinNoise, RepeatsEvery256Cells)
{
    // Fractions exactly representable at both magnitudes, so both samples see the same offsets.
    for (float x : {0.25f, 1.75f, 12.125f})
        for (float y : {0.375f, 5.5f})
        {
            // For example 12.125 + 256 = 268.125 keeps the fraction 0.125 exactly, so equality can
            // be demanded. The y shift spans two periods.
            EXPECT_EQ(PerlinNoise2D(x + 256.0f, y), PerlinNoise2D(x, y));
            EXPECT_EQ(PerlinNoise2D(x, y + 512.0f), PerlinNoise2D(x, y));
        }
}

TEST(PerlinNoise, StaysWithinUnitRangeAndIsContinuousAcrossCellEdges)
{
    for (int i = 0; i < 400; ++i)
    {
        const float x = 0.173f * static_cast<float>(i);
        const float y = 0.291f * static_cast<float>(i);
        const float value = PerlinNoise2D(x, y);
        EXPECT_LE(std::fabs(value), 1.0f);
    }
    // Just either side of a cell edge the values nearly agree.
    for (float edge : {1.0f, 2.0f, 40.0f})
        EXPECT_NEAR(PerlinNoise2D(edge - 1e-4f, 0.5f), PerlinNoise2D(edge + 1e-4f, 0.5f), 1e-3f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

/*
 * Tests the packing of planes into blocks of four, the signed distance of a point to a plane, and
 * the smallest violation over a set of planes. The packing tests give every plane distinct
 * numbers, then read each slot back, padding included, to see which plane landed there. The
 * distance tests use small values that floats hold exactly, so results are compared without
 * tolerance.
 */
#include "Foundation/Math/Plane.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Plane i has normal (i+1, i+2, i+3) and distance i+4, so every slot shows which plane it
// holds.
Plane NumberedPlane(int i)
{
    const float f = static_cast<float>(i);
    return Plane(f + 1, f + 2, f + 3, f + 4);
}

void ExpectSlotHolds(const PlanesSoA& block, int slot, const Plane& plane)
{
    EXPECT_EQ(block.normalX[slot], plane.normal.x);
    EXPECT_EQ(block.normalY[slot], plane.normal.y);
    EXPECT_EQ(block.normalZ[slot], plane.normal.z);
    EXPECT_EQ(block.distance[slot], plane.distance);
}

TEST(PlanesToSoA, PacksSlotsAndRepeatsTheLastPlaneInThePadding)
{
    struct Case
    {
        int count;
        int paddedCount;
    };
    const Case cases[] = {{1, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}, {13, 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        Plane planes[16];
        for (int i = 0; i < 16; ++i)
            planes[i] = NumberedPlane(i);
        // The largest count, 13, packs into four blocks, which leaves the fifth as its guard.
        PlanesSoA blocks[5];
        // A guard block after the packed ones must stay untouched.
        const int blockCount = GetPlanesSoABlockCount(c.count);
        // The guard is the first block past the packed ones, blocks[2] for a count of 5. Only its
        // normalX is marked and checked, so a stray write to its other arrays would go unnoticed.
        for (float& value : blocks[blockCount].normalX)
            value = -99.0f;

        EXPECT_EQ(PlanesToSoA(planes, c.count, blocks), c.paddedCount);
        EXPECT_EQ(blockCount * 4, c.paddedCount);
        for (int slot = 0; slot < c.paddedCount; ++slot)
        {
            // With 5 planes, slots 0 to 4 hold their own plane and slots 5 to 7 repeat plane 4;
            // slot 5 is lane 1 of blocks[1].
            const int expected = slot < c.count ? slot : c.count - 1;
            ExpectSlotHolds(blocks[slot / 4], slot % 4, planes[expected]);
        }
        for (float value : blocks[blockCount].normalX)
            EXPECT_EQ(value, -99.0f);
    }
}

TEST(PlanesToSoA, FivePlanesFillTheSecondBlockWithPlaneFour)
{
    Plane planes[5];
    for (int i = 0; i < 5; ++i)
        planes[i] = NumberedPlane(i);
    PlanesSoA blocks[2];
    EXPECT_EQ(PlanesToSoA(planes, 5, blocks), 8);
    for (int slot = 0; slot < 4; ++slot)
        ExpectSlotHolds(blocks[1], slot, planes[4]);
    // The second entry forwards, whatever its extra argument.
    PlanesSoA again[2];
    EXPECT_EQ(PlanesToSoA(planes, 5, again, 12345), 8);
    for (int slot = 0; slot < 4; ++slot)
        ExpectSlotHolds(again[1], slot, planes[4]);
}

TEST(PlanesToSoA, NoPlanesOrMissingArraysGiveZero)
{
    Plane planes[1] = {NumberedPlane(0)};
    PlanesSoA blocks[1];
    EXPECT_EQ(PlanesToSoA(planes, 0, blocks), 0);
    EXPECT_EQ(PlanesToSoA(planes, -3, blocks), 0);
    // The capture starts after the zero and negative counts, so the two records expected below
    // belong to the two calls with a null array.
    test::LogCapture capture;
    EXPECT_EQ(PlanesToSoA(nullptr, 2, blocks), 0);
    EXPECT_EQ(PlanesToSoA(planes, 1, nullptr), 0);
    EXPECT_EQ(capture.Records().size(), 2u);
}

TEST(Plane, SignedDistanceIsPositiveOnTheNormalSide)
{
    // The result scales with the normal's length: at y = 3 it is 2 * 3 - 4 = 2, although the point
    // lies only 1 from the plane.
    const Plane plane(Vector3f(0, 2, 0), -4); // y = 2, not normalised
    EXPECT_EQ(plane.GetDistanceToPoint(Vector3f(5, 3, 1)), 2.0f);
    EXPECT_EQ(plane.GetDistanceToPoint(Vector3f(5, 2, 1)), 0.0f);
    EXPECT_EQ(plane.GetDistanceToPoint(Vector3f(0, 0, 0)), -4.0f);
}

TEST(Plane, SmallestViolationIsTheViolationClosestToZero)
{
    // The unit cube [0, 1]^3 bounded by six inward planes.
    const Plane cube[6] = {Plane(1, 0, 0, 0),  Plane(-1, 0, 0, 1), Plane(0, 1, 0, 0),
                           Plane(0, -1, 0, 1), Plane(0, 0, 1, 0),  Plane(0, 0, -1, 1)};
    struct Case
    {
        const char* name;
        Vector3f point;
        float expected;
    };
    // Planes the point satisfies don't take part, otherwise their zero would always win. {-0.25,
    // 4, 0.5} breaks x >= 0 by 0.25 and y <= 1 by 3, giving 0.25; {2, 3, -5} breaks three planes
    // by 1, 2 and 5, giving 1.
    const Case cases[] = {
        {"inside", {0.5f, 0.5f, 0.5f}, 0.0f},        {"on a face", {1, 0.5f, 0.5f}, 0.0f},
        {"behind one plane", {3, 0.5f, 0.5f}, 2.0f}, {"behind two planes", {-0.25f, 4, 0.5f}, 0.25f},
        {"behind three planes", {2, 3, -5}, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetSmallestPlaneViolation(c.point, cube, 6), c.expected);
    }
    // With a count of zero nothing can be violated, so even a point far outside the cube gives 0.
    EXPECT_EQ(GetSmallestPlaneViolation(Vector3f(9, 9, 9), cube, 0), 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

#include "Foundation/Math/Simd/AABBx4.h"

#include <gtest/gtest.h>

#include "Foundation/Math/AABB.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The four lanes: unit boxes at x = 0, 10, 20, 30 (extents 1, 1, 1), so a listed box meets at
// most one lane.
Float3x4 Centres()
{
    Float3x4 centres{};
    for (int lane = 0; lane < 4; ++lane)
        centres.x[lane] = 10.0f * static_cast<float>(lane);
    return centres;
}
Float3x4 Extents()
{
    Float3x4 extents{};
    for (int lane = 0; lane < 4; ++lane)
        extents.x[lane] = extents.y[lane] = extents.z[lane] = 1.0f;
    return extents;
}

TEST(AABBx4, AnyLaneAgainstAnyListedBoxOnAllThreeAxes)
{
    const struct
    {
        Vector3f centre, extent;
        bool overlaps;
    } rows[] = {
        {{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, true},    // inside lane 0
        {{31.5f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, true},   // touches lane 3 along x (1.5 = 1 + 0.5)
        {{31.6f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, false},  // just past lane 3
        {{15.0f, 0.0f, 0.0f}, {3.0f, 0.5f, 0.5f}, false},  // between lanes 1 and 2
        {{15.0f, 0.0f, 0.0f}, {4.0f, 0.5f, 0.5f}, true},   // reaches both
        {{20.0f, 1.6f, 0.0f}, {0.5f, 0.5f, 0.5f}, false},  // beside lane 2 along y only
        {{20.0f, 0.0f, -1.6f}, {0.5f, 0.5f, 0.5f}, false}, // beside lane 2 along z only
        {{20.0f, 1.5f, -1.5f}, {0.5f, 0.5f, 0.5f}, true},  // touching its corner edge
    };
    const Float3x4 centres = Centres(), extents = Extents();
    for (const auto& row : rows)
    {
        const AABB box(row.centre, row.extent);
        EXPECT_EQ(IntersectAABBx4AABBList(centres, extents, &box, 1), row.overlaps)
            << row.centre.x << " " << row.centre.y << " " << row.centre.z;
    }
    // A list overlaps when any of its boxes does, wherever in the list.
    const AABB list[] = {AABB({5.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}), AABB({0.0f, 9.0f, 0.0f}, {0.5f, 0.5f, 0.5f}),
                         AABB({29.0f, 0.0f, 0.5f}, {0.1f, 0.1f, 0.1f})};
    EXPECT_TRUE(IntersectAABBx4AABBList(centres, extents, list, 3));
    EXPECT_FALSE(IntersectAABBx4AABBList(centres, extents, list, 2));
    EXPECT_FALSE(IntersectAABBx4AABBList(centres, extents, nullptr, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

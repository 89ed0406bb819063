// The shared geometry of the point-list colliders: the convexity test's rows (weld, vertex
// limits, collinear and tiny pieces, either winding) and the path transform's rows (welding,
// the near-zero snap, far and non-finite points voiding the path).
#include "Modules/Physics2D/Bodies/ColliderGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each row goes through IsValidConvexPolygon once with the colliders' own weld distance, and only
// the verdict is compared, never a resulting hull.
TEST(ColliderGeometry, ConvexityTestRows)
{
    struct Row
    {
        const char* name;
        std::vector<Vector2f> points;
        bool valid;
    };
    // The two thin triangles bracket the area limit of 2^-23, about 1.19e-7: base 1 with height
    // 2e-7 gives 1e-7 and fails, height 3e-7 gives 1.5e-7 and passes. The nine-point ring is
    // convex, so it is its count that rejects it. The dart's point (0.5, 1) lies inside the
    // triangle of the other three.
    const Row rows[] = {
        {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"clockwise square: the test wraps its own hull", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
        {"a duplicate within the weld is dropped", {{0, 0}, {1, 0}, {1.001f, 0.001f}, {1, 1}, {0, 1}}, true},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"three collinear points", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"four points welding to two", {{0, 0}, {0.001f, 0}, {1, 1}, {1.001f, 1}}, false},
        {"nine points",
         {{1, 0},
          {0.77f, 0.64f},
          {0.17f, 0.98f},
          {-0.5f, 0.87f},
          {-0.94f, 0.34f},
          {-0.94f, -0.34f},
          {-0.5f, -0.87f},
          {0.17f, -0.98f},
          {0.77f, -0.64f}},
         false},
        {"area below 2^-23", {{0, 0}, {1, 0}, {0.5f, 2e-7f}}, false},
        {"area just above 2^-23", {{0, 0}, {1, 0}, {0.5f, 3e-7f}}, true},
        {"a dart: its hull is a triangle", {{0, 0}, {2, 1}, {0, 2}, {0.5f, 1}}, true},
        {"a non-finite point", {{0, 0}, {1, 0}, {std::nanf(""), 1}}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsValidConvexPolygon(row.points.data(), row.points.size(), kColliderWeldDistanceSquared), row.valid);
    }
}

TEST(ColliderGeometry, TransformPathPointsRows)
{
    Matrix4x4f moved;
    moved.SetTR(Vector3f(10.0f, 0.0f, 0.0f), Quaternionf::identity());
    struct Row
    {
        const char* name;
        std::vector<Vector2f> points;
        Matrix4x4f matrix;
        Vector2f offset;
        std::vector<Vector2f> expected;
    };
    // In the weld row 0.002 is dropped but 0.004 stays, because it is measured from the written
    // point 0 and not from its dropped neighbour. An empty expectation means a count of 0, even
    // where points before the bad one were good.
    const Row rows[] = {
        {"welded against the last written",
         {{0, 0}, {0.002f, 0}, {0.004f, 0}, {1, 0}},
         Matrix4x4f::identity,
         {0, 0},
         {{0, 0}, {0.004f, 0}, {1, 0}}},
        {"moved and offset", {{0, 0}, {1, 1}}, moved, {0.5f, 0}, {{10.5f, 0}, {11.5f, 1}}},
        {"a coordinate near zero snaps", {{0.000001f, 2}, {1, -0.000001f}}, Matrix4x4f::identity, {0, 0}, {{0, 2}, {1, 0}}},
        {"a far point voids the path", {{0, 0}, {1, 0}, {1000001, 0}}, Matrix4x4f::identity, {0, 0}, {}},
        {"a non-finite point voids the path", {{0, 0}, {INFINITY, 0}, {1, 1}}, Matrix4x4f::identity, {0, 0}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The function writes through a bare pointer and is given no capacity. Welding can only
        // shorten a path, so one slot per input point is enough.
        std::vector<Vector2f> output(row.points.size());
        const size_t count =
            TransformPathPoints(row.points.data(), row.points.size(), row.matrix, row.offset, kColliderWeldDistanceSquared, output.data());
        // This has to stop the test on a mismatch, since the loop below indexes the expected
        // points by count.
        ASSERT_EQ(count, row.expected.size());
        for (size_t i = 0; i < count; ++i)
        {
            EXPECT_NEAR(output[i].x, row.expected[i].x, 1e-6f) << i;
            EXPECT_NEAR(output[i].y, row.expected[i].y, 1e-6f) << i;
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

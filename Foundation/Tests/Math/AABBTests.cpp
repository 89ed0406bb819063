/*
 * Checks axis-aligned box geometry with GoogleTest, for boxes held as centre plus half-size and
 * for boxes held as min plus max corners. Expected values are either worked out by hand in tables
 * or come from a second route to the same answer, such as transforming the eight corners one by
 * one. Box results mostly pass through ExpectBox, which hands centre and extent to ExpectVector.
 * Hand-made inputs are compared exactly, while random rotations compared across two routes get a
 * tolerance of 1e-4. The tests share only these helpers and a constant, so they can run in any
 * order.
 */
#include "Foundation/Math/AABB.h"

#include <gtest/gtest.h>

#include "Foundation/Tests/Fixtures/RecordingTransfer.h"

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Foundation/Math/Rotations.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Extent on each axis of the box that is returned when there are no points to bound.
constexpr float kInf = std::numeric_limits<float>::infinity();

// A tolerance of exactly zero selects == instead of a difference check. That matters for infinite
// extents, since inf == inf holds while inf - inf is NaN.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance = 0.0f)
{
    if (tolerance == 0.0f)
    {
        EXPECT_EQ(actual, expected);
        return;
    }
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Extent is half the size on each axis: centre 1 with extent 0.5 spans 0.5 to 1.5. One tolerance
// serves both vectors.
void ExpectBox(const AABB& actual, const AABB& expected, float tolerance = 0.0f)
{
    ExpectVector(actual.m_Center, expected.m_Center, tolerance);
    ExpectVector(actual.m_Extent, expected.m_Extent, tolerance);
}

TEST(AABB, TransfersCenterThenExtentUnderTheirSerializedNames)
{
    AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    test::NameRecordingTransfer transfer;
    box.Transfer(transfer);
    // The recorder yields one flat list, so each vector's own name comes directly before its three
    // components. Reordering or renaming the members fails here.
    EXPECT_EQ(transfer.names, (std::vector<std::string>{"m_Center", "x", "y", "z", "m_Extent", "x", "y", "z"}));
    EXPECT_STREQ(AABB::kTypeName, "AABB");
}

TEST(AABB, CornersTakeExtentSignsFromTheIndexBits)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    // Bit 0 of the index picks the x side, bit 1 the y side and bit 2 the z side, with a set bit
    // meaning plus extent. Index 5 is binary 101, so it is max x, min y, max z: (1.5, 1, 5).
    const Vector3f expected[8] = {{0.5f, 1, 1},
                                  {1.5f, 1, 1},
                                  {0.5f, 3, 1},
                                  {1.5f, 3, 1},
                                  // clang-format off
                                  {0.5f, 1, 5}, {1.5f, 1, 5}, {0.5f, 3, 5}, {1.5f, 3, 5}};
    // clang-format on
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << i;
}

TEST(MinMaxAABB, CornersRunRoundTheBottomFaceThenTheTop)
{
    const MinMaxAABB box(Vector3f(0, 1, 2), Vector3f(3, 4, 5));
    // The order here is a walk round the face, not index bits: corner 2 is max x, max y and corner
    // 3 is min x, max y. Code that takes corners from both functions can't share one index table.
    const Vector3f expected[8] = {{0, 1, 2}, {3, 1, 2}, {3, 4, 2}, {0, 4, 2}, {0, 1, 5}, {3, 1, 5}, {3, 4, 5}, {0, 4, 5}};
    Vector3f corners[8];
    GetMinMaxAABBCorners(box, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << i;
}

TEST(AABB, TransformUsesAbsoluteMatrixForExtentAndIgnoresTheFourthRow)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    struct Case
    {
        const char* name;
        Matrix4x4f matrix;
        AABB expected;
    };
    // Matrix arguments are written row by row, so the translation is the fourth value of each of
    // the first three rows. The centre takes the signed matrix and the extent the absolute one. In
    // the shear, x' = x + y gives centre 1 + 2 = 3 and extent 1 + 2 = 3; in the mirror, a factor
    // of -2 still gives a positive extent of 2.
    const Case cases[] = {
        {"identity", Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), box},
        {"translation", Matrix4x4f(1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1), AABB(Vector3f(11, 22, 33), Vector3f(1, 2, 3))},
        // Quarter turn about z: x' = -y, y' = x.
        {"quarter turn", Matrix4x4f(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), AABB(Vector3f(-2, 1, 3), Vector3f(2, 1, 3))},
        {"mirror and scale", Matrix4x4f(-2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1),
         AABB(Vector3f(-2, 2, 1.5f), Vector3f(2, 2, 1.5f))},
        {"shear", Matrix4x4f(1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), AABB(Vector3f(3, 2, 3), Vector3f(3, 2, 3))},
        {"projective row", Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 8), box},
    };
    for (const Case& c : cases)
    {
        // Adds the row's name to a failure message, which would otherwise point at the same line
        // for every row.
        SCOPED_TRACE(c.name);
        AABB out;
        TransformAABB(box, c.matrix, out);
        ExpectBox(out, c.expected);
    }
}

// A seeded set of rotation-scale-translation matrices.
std::vector<Matrix4x4f> SeededPlacements(uint32_t seed, int count)
{
    // A fixed seed makes a failing matrix come back on the next run of the same build.
    XorshiftRandom random(seed);
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f position(RangedRandom(random, -50.0f, 50.0f), RangedRandom(random, -50.0f, 50.0f),
                                RangedRandom(random, -50.0f, 50.0f));
        const Quaternionf rotation = RandomQuaternion(random);
        // The y scale is always negative, so each matrix mirrors as well as rotates and signs in
        // the extent are put to the test. Magnitudes stay at or above 0.2, which keeps the
        // matrices from flattening the box.
        const Vector3f scale(RangedRandom(random, 0.2f, 3.0f), RangedRandom(random, -3.0f, -0.2f), RangedRandom(random, 0.2f, 3.0f));
        Matrix4x4f matrix;
        matrix.SetTRS(position, rotation, scale);
        matrices.push_back(matrix);
    }
    return matrices;
}

TEST(AABB, TransformByCornersAgreesWithTheAbsoluteMatrixFormForAffineMatrices)
{
    const AABB box(Vector3f(0.5f, -1, 2), Vector3f(1, 3, 0.25f));
    for (const Matrix4x4f& matrix : SeededPlacements(11, 40))
    {
        AABB viaMatrix;
        AABB viaCorners;
        TransformAABB(box, matrix, viaMatrix);
        TransformAABBByCorners(box, matrix, viaCorners);
        // For an affine matrix some corner reaches the extreme on each axis, so both routes
        // describe the same box. The tolerance covers only their different rounding.
        ExpectBox(viaCorners, viaMatrix, 1e-4f);
    }
}

TEST(MinMaxAABB, TransformByCornersBoundsEveryTransformedCorner)
{
    const MinMaxAABB box(Vector3f(-1, 0, 2), Vector3f(1, 4, 3));
    Vector3f corners[8];
    GetMinMaxAABBCorners(box, corners);
    for (const Matrix4x4f& matrix : SeededPlacements(12, 20))
    {
        MinMaxAABB out;
        TransformMinMaxBoundsByCorners(box, matrix, out);
        // Bounds alone would also pass for a box that is too large. These flags require some
        // corner to lie on each of the six sides, which proves the fit is tight. The comparisons
        // are exact, so the function's rounding has to match MultiplyPoint3.
        bool touchesMin[3] = {};
        bool touchesMax[3] = {};
        for (const Vector3f& corner : corners)
        {
            const Vector3f p = matrix.MultiplyPoint3(corner);
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_LE(out.m_Min[axis], p[axis]);
                EXPECT_GE(out.m_Max[axis], p[axis]);
                touchesMin[axis] = touchesMin[axis] || out.m_Min[axis] == p[axis];
                touchesMax[axis] = touchesMax[axis] || out.m_Max[axis] == p[axis];
            }
        }
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_TRUE(touchesMin[axis] && touchesMax[axis]);
    }
}

TEST(AABB, RotationFormMatchesTheMatrixFormAndInverseUndoesIt)
{
    const AABB box(Vector3f(3, -2, 1), Vector3f(0.5f, 2, 1));
    XorshiftRandom random(5);
    for (int i = 0; i < 20; ++i)
    {
        const Quaternionf rotation = RandomQuaternion(random);
        const Vector3f position(RangedRandom(random, -9.0f, 9.0f), RangedRandom(random, -9.0f, 9.0f), RangedRandom(random, -9.0f, 9.0f));
        Matrix4x4f matrix;
        matrix.SetTR(position, rotation);

        AABB rotated;
        TransformAABBByRotation(box, position, rotation, rotated);
        AABB viaMatrix;
        TransformAABB(box, matrix, viaMatrix);
        ExpectBox(rotated, viaMatrix, 1e-4f);

        AABB back;
        // The centre returns to where it began, but the extent need not. Half-sizes of 1 by 1
        // turned by 45 degrees need about 1.41 by 1.41, and turning that box back needs 2 by 2.
        // Hence the extent gets just a lower bound.
        InverseTransformAABB(rotated, position, rotation, back);
        ExpectVector(back.m_Center, box.m_Center, 1e-4f);
        // A box rotated twice only grows.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_GE(back.m_Extent[axis], box.m_Extent[axis] - 1e-4f);
    }
    // The identity rotation gives back the very box.
    AABB same;
    InverseTransformAABB(box, Vector3f(0, 0, 0), Quaternionf::identity(), same);
    ExpectBox(same, box);
}

TEST(AABB, FromTransformedPointsHandlesNoPointsIdentityAndProjectiveMatrices)
{
    const Matrix4x4f identity = Matrix4x4f::Identity();
    const Vector3f points[3] = {{1, 5, -2}, {-3, 2, 4}, {0, 0, 0}};

    AABB empty;
    // A null array counts as no points even though the count says 3.
    AABBFromTransformedPoints(nullptr, 3, identity, empty);
    ExpectBox(empty, AABB(Vector3f(0, 0, 0), Vector3f(kInf, kInf, kInf)));
    AABBFromTransformedPoints(points, 0, identity, empty);
    ExpectBox(empty, AABB(Vector3f(0, 0, 0), Vector3f(kInf, kInf, kInf)));
    {
        // The block ends the capture's lifetime before the calls that follow.
        test::LogCapture capture;
        AABBFromTransformedPoints(points, -1, identity, empty);
        EXPECT_TRUE(capture.Contains("negative point count"));
        ExpectBox(empty, AABB(Vector3f(0, 0, 0), Vector3f(kInf, kInf, kInf)));
    }

    // Worked from the points: x runs from -3 to 1, giving centre -1 and extent 2; y from 0 to 5
    // gives 2.5 and 2.5; z from -2 to 4 gives 1 and 3.
    const AABB raw(Vector3f(-1, 2.5f, 1), Vector3f(2, 2.5f, 3));
    AABB out;
    AABBFromTransformedPoints(points, 3, identity, out);
    ExpectBox(out, raw);

    // Within 1e-5 of the identity the matrix is skipped: the box is exactly the raw one.
    Matrix4x4f nearIdentity = identity;
    nearIdentity[12] = 5e-6f;
    // The scale alone would move x = -3 to about -3.000015, which a float can tell from -3, so the
    // exact comparison shows whether the matrix was applied.
    nearIdentity[0] = 1.0f + 5e-6f;
    AABBFromTransformedPoints(points, 3, nearIdentity, out);
    ExpectBox(out, raw);

    // A bottom row other than 0,0,0,1 is used with w = 1 and no division.
    const Matrix4x4f projective(2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 9);
    // The first row maps x to 2x + 1, so -3 and 1 become -5 and 3: centre -1, extent 4. Dividing
    // by 3z + 9 from the last row would have changed y and z too.
    AABBFromTransformedPoints(points, 3, projective, out);
    ExpectBox(out, AABB(Vector3f(-1, 2.5f, 1), Vector3f(4, 2.5f, 3)));
}

TEST(AABB, BoundingSphereAboutOriginReachesTheFarthestPoint)
{
    const Vector3f points[3] = {{1, 0, 0}, {0, -3, 4}, {2, 2, 0}};
    // Starts with a wrong centre and radius so that values left unwritten would show.
    Sphere sphere(Vector3f(9, 9, 9), 9);
    BoundingSphereAboutOrigin(points, 3, sphere);
    EXPECT_EQ(sphere.center, Vector3f(0, 0, 0));
    EXPECT_EQ(sphere.radius, 5.0f);
    // The sphere still holds radius 5 here, so a result of 0 proves that an empty set resets it.
    BoundingSphereAboutOrigin(points, 0, sphere);
    EXPECT_EQ(sphere.radius, 0.0f);
}

TEST(AABB, ClosestPointAndSquaredDistanceByRegion)
{
    const AABB box(Vector3f(1, 1, 1), Vector3f(1, 2, 3));
    struct Case
    {
        const char* name;
        Vector3f point;
        Vector3f closest;
        float sqrDistance;
    };
    // The box spans x 0 to 2, y -1 to 3 and z -2 to 4. Each axis adds its squared overshoot: (4,
    // 6, 1) is 2 past x and 3 past y, so 4 + 9 = 13. Points inside or on the surface are their own
    // closest point.
    const Case cases[] = {
        {"inside", {1.5f, 0, 2}, {1.5f, 0, 2}, 0},       {"on a face", {2, 0.5f, -1}, {2, 0.5f, -1}, 0},
        {"on a corner", {0, -1, -2}, {0, -1, -2}, 0},    {"beyond one face", {5, 1, 1}, {2, 1, 1}, 9},
        {"below one face", {1, -4, 1}, {1, -1, 1}, 9},   {"beyond an edge", {4, 6, 1}, {2, 3, 1}, 13},
        {"beyond a corner", {-1, -2, 6}, {0, -1, 4}, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3f closest;
        // No squared distance can be -1, so an output left unwritten fails.
        float sqrDistance = -1;
        ClosestPointOnAABB(c.point, box, closest, sqrDistance);
        EXPECT_EQ(closest, c.closest);
        EXPECT_EQ(sqrDistance, c.sqrDistance);
        EXPECT_EQ(SqrDistancePointAABB(c.point, box), c.sqrDistance);
    }
}

TEST(AABB, SqrDistanceOfANaNPointIsNaN)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a distance summed only where a point tests as outside
    // would come out as 0 here. The NaN has to reach the result instead.
    EXPECT_TRUE(std::isnan(SqrDistancePointAABB(Vector3f(nan, 0, 0), box)));
}

TEST(AABB, ContainmentIncludesTheSurface)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    const MinMaxAABB minMax(Vector3f(-1, -2, -3), Vector3f(1, 2, 3));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f point;
        bool inside;
    };
    // A point is outside only when some axis is found to be beyond the box. A NaN axis never is,
    // so (nan, 0, 0) counts as inside, while (nan, 5, 0) is still rejected because 5 exceeds 2 on
    // y. Both box forms cover the same volume and must agree.
    const Case cases[] = {
        {{0, 0, 0}, true},         {{1, 2, 3}, true},        {{-1, -2, -3}, true}, {{1.0001f, 0, 0}, false},
        {{0, -2.0001f, 0}, false}, {{0, 0, 3.0001f}, false}, {{nan, 0, 0}, true},  {{nan, 5, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y << ", " << c.point.z);
        EXPECT_EQ(AABBContainsPoint(box, c.point), c.inside);
        EXPECT_EQ(MinMaxAABBContainsPoint(minMax, c.point), c.inside);
    }
}

TEST(AABB, InsideAnotherCountsTouchingFromInside)
{
    const AABB outer(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    struct Case
    {
        const char* name;
        AABB inner;
        bool inside;
    };
    // The outer box spans -2 to 2. Centre 1 with extent 1 ends exactly at 2 and passes, while
    // centre 1.5 ends at 2.5 and fails. A zero extent is valid, so the flat box lying in the plane
    // y = 2 is inside.
    const Case cases[] = {
        {"same box", outer, true},
        {"smaller", AABB(Vector3f(0.5f, 0, 0), Vector3f(1, 1, 1)), true},
        {"touching a face from inside", AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), true},
        {"poking out at max", AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), false},
        {"poking out at min", AABB(Vector3f(0, 0, -1.5f), Vector3f(1, 1, 1)), false},
        {"enclosing", AABB(Vector3f(0, 0, 0), Vector3f(3, 3, 3)), false},
        {"flat box on a face", AABB(Vector3f(0, 2, 0), Vector3f(1, 0, 1)), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AABBInsideAABB(c.inner, outer), c.inside);
    }
}

TEST(AABB, ClampedRatioClampsBothEnds)
{
    struct Case
    {
        float a, b, expected;
    };
    // A quotient between 0 and 1 passes through, as 1 / 4 = 0.25; below that it becomes 0 and
    // above it 1, as with 9 / 4. A positive value over zero must also give 1.
    const Case cases[] = {{-1, 4, 0}, {0, 4, 0}, {1, 4, 0.25f}, {4, 4, 1}, {9, 4, 1}, {2, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ClampedRatio(c.a, c.b), c.expected) << c.a << " / " << c.b;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

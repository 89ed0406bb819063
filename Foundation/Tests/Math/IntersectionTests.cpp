/*
 * Checks the intersection tests between boxes, spheres, planes, triangles and segments, and the
 * barycentric weights of a point. Small tables pin touching, zero-size and NaN input, while seeded
 * random sets compare the library with slower references: scalar loops, an inverse matrix, dense
 * sampling, a calculation in doubles and NumPy. Counters of hits and misses make sure that a
 * random set does not exercise just one answer. An AABB is a centre with half sizes, a MinMaxAABB
 * is two corners, and the inner side of a plane is where its distance is positive.
 */
#include "Foundation/Math/Intersection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Foundation/Math/Rotations.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Comparisons with NaN are false, so the NaN rows catch a test that is written to look for
// separation and otherwise reports a hit.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(IntersectAABBAABB, StrictAndInclusiveFormsDifferOnlyWhenTouching)
{
    // The extents are half sizes, so this box spans -1 to 1 on each axis. A unit box centred at x
    // = 2 touches it exactly, since the distance 2 equals the summed extents 1 + 1.
    const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        const char* name;
        AABB b;
        bool strict;
        bool inclusive;
    };
    const Case cases[] = {
        {"overlapping", AABB(Vector3f(1.5f, 0.5f, -0.5f), Vector3f(1, 1, 1)), true, true},
        {"sharing the x face", AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), false, true},
        {"sharing the z face", AABB(Vector3f(0.3f, -0.2f, -2), Vector3f(1, 1, 1)), false, true},
        {"sharing only an edge", AABB(Vector3f(2, 2, 0), Vector3f(1, 1, 1)), false, true},
        {"apart on y", AABB(Vector3f(0, 2.5f, 0), Vector3f(1, 1, 1)), false, false},
        {"contained", AABB(Vector3f(0.1f, 0, 0), Vector3f(0.2f, 0.2f, 0.2f)), true, true},
        {"zero-size box inside", AABB(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0, 0, 0)), true, true},
        {"zero-size box on the surface", AABB(Vector3f(1, 0, 0), Vector3f(0, 0, 0)), false, true},
        {"NaN centre", AABB(Vector3f(kNaN, 0, 0), Vector3f(1, 1, 1)), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectAABBAABB(a, c.b), c.strict);
        // Swapping the boxes must not change the answer, which also covers the zero-size and NaN
        // boxes as first argument.
        EXPECT_EQ(IntersectAABBAABB(c.b, a), c.strict);
        EXPECT_EQ(IntersectAABBAABBInclusive(a, c.b), c.inclusive);
        EXPECT_EQ(IntersectAABBAABBInclusive(c.b, a), c.inclusive);
    }
}

TEST(IntersectMinMaxAABB, TouchingCountsAndTheOverlapBoxIsWritten)
{
    const MinMaxAABB a(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    struct Case
    {
        const char* name;
        MinMaxAABB b;
        bool meets;
        MinMaxAABB overlap;
    };
    // The overlap takes the larger minimum and the smaller maximum on each axis. In the first row
    // x gives max(0, 1) = 1 and min(2, 3) = 2. The box in the last row is never compared, because
    // nothing meets there.
    const Case cases[] = {
        {"overlapping", MinMaxAABB(Vector3f(1, -1, 0.5f), Vector3f(3, 1, 1.5f)), true,
         MinMaxAABB(Vector3f(1, 0, 0.5f), Vector3f(2, 1, 1.5f))},
        {"sharing a face", MinMaxAABB(Vector3f(2, 0, 0), Vector3f(4, 2, 2)), true, MinMaxAABB(Vector3f(2, 0, 0), Vector3f(2, 2, 2))},
        {"contained", MinMaxAABB(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 1, 1)), true,
         MinMaxAABB(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 1, 1))},
        {"apart", MinMaxAABB(Vector3f(0, 0, 2.5f), Vector3f(1, 1, 3)), false, MinMaxAABB()},
    };
    // Unlike any expected overlap, so a write to the output on a miss shows up.
    const MinMaxAABB untouched(Vector3f(-7, -7, -7), Vector3f(-7, -7, -7));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectMinMaxAABB(a, c.b), c.meets);
        EXPECT_EQ(IntersectMinMaxAABB(c.b, a), c.meets);
        MinMaxAABB out = untouched;
        EXPECT_EQ(IntersectAABBMinMax(a, c.b, out), c.meets);
        EXPECT_EQ(out, c.meets ? c.overlap : untouched);
    }
}

TEST(IntersectSphere, StrictAndInclusiveFormsAgainstSpheresAndBoxes)
{
    const Sphere unit(Vector3f(0, 0, 0), 1);
    // The distance is compared with the sum of the radii: 1.5 is below 2, while a centre at 2 only
    // touches and separates the strict form from the inclusive one.
    EXPECT_TRUE(IntersectSphereSphere(unit, Sphere(Vector3f(1.5f, 0, 0), 1)));
    EXPECT_FALSE(IntersectSphereSphere(unit, Sphere(Vector3f(2, 0, 0), 1)));
    EXPECT_TRUE(IntersectSphereSphereInclusive(unit, Sphere(Vector3f(2, 0, 0), 1)));
    EXPECT_FALSE(IntersectSphereSphereInclusive(unit, Sphere(Vector3f(0, 2.01f, 0), 1)));
    // A zero radius point on the other sphere's surface.
    EXPECT_FALSE(IntersectSphereSphere(unit, Sphere(Vector3f(0, 0, 1), 0)));
    EXPECT_TRUE(IntersectSphereSphereInclusive(unit, Sphere(Vector3f(0, 0, 1), 0)));

    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        const char* name;
        Sphere sphere;
        bool strict;
        bool inclusive;
    };
    // Distances run from the sphere's centre to the closest point of the box. For the touching
    // edge that point is (1, 1, 0), offset by 3 and 4, so the distance is 5, exactly the radius. A
    // zero radius inside the box fails the strict form because 0 < 0 is false.
    const Case cases[] = {
        {"centre inside", Sphere(Vector3f(0.5f, 0, 0), 0.1f), true, true},
        {"touching a face", Sphere(Vector3f(3, 0, 0), 2), false, true},
        {"touching an edge", Sphere(Vector3f(4, 5, 0), 5), false, true},
        {"overlapping an edge", Sphere(Vector3f(2, 2, 0), 1.5f), true, true},
        {"apart", Sphere(Vector3f(0, -4, 0), 2.5f), false, false},
        {"zero radius inside", Sphere(Vector3f(0, 0, 0), 0), false, true},
        {"NaN centre", Sphere(Vector3f(0, kNaN, 0), 5), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectAABBSphere(box, c.sphere), c.strict);
        EXPECT_EQ(IntersectAABBSphereInclusive(box, c.sphere), c.inclusive);
    }
}

// The unit cube [-1, 1]^3 as six inward planes (a frustum-like closed set).
void CubePlanes(Plane planes[6])
{
    // A point is inside where normal * point + d is zero or more, so plane 0 keeps x >= -1 and
    // plane 1 keeps x <= 1. The order matters, since the mask test names planes 0 and 3 by their
    // bits.
    planes[0] = Plane(1, 0, 0, 1);
    planes[1] = Plane(-1, 0, 0, 1);
    planes[2] = Plane(0, 1, 0, 1);
    planes[3] = Plane(0, -1, 0, 1);
    planes[4] = Plane(0, 0, 1, 1);
    planes[5] = Plane(0, 0, -1, 1);
}

TEST(IntersectAABBPlanes, BoxTouchingAPlaneFromOutsidePassesEveryForm)
{
    Plane planes[6];
    CubePlanes(planes);
    PlanesSoA blocks[2];
    // Planes are packed four to a block, so six fill two blocks and the returned count is padded
    // to 8. The two padding lanes must not reject anything.
    ASSERT_EQ(PlanesToSoA(planes, 6, blocks), 8);

    struct Case
    {
        const char* name;
        AABB box;
        bool inside;
    };
    // A box is outside a plane when even its nearest corner is behind it. Touching at x = 1.5
    // gives -0.5 + 0.5 = 0 and passes; with an extent of 0.49 the sum is -0.01 and the box is
    // rejected.
    const Case cases[] = {
        {"inside", AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {"straddling", AABB(Vector3f(1.2f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {"touching from outside", AABB(Vector3f(1.5f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {"zero-size box on a face", AABB(Vector3f(0, 0, -1), Vector3f(0, 0, 0)), true},
        {"just outside", AABB(Vector3f(1.5f, 0, 0), Vector3f(0.49f, 0.5f, 0.5f)), false},
        {"outside the last plane", AABB(Vector3f(0, 0, -3), Vector3f(1, 1, 1)), false},
        {"enclosing", AABB(Vector3f(0, 0, 0), Vector3f(5, 5, 5)), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectAABBFrustum(c.box, planes), c.inside);
        EXPECT_EQ(IntersectAABBPlanes(c.box, planes, 6), c.inside);
        EXPECT_EQ(IntersectAABBPlanesMask(c.box, planes, 0x3Fu), c.inside);
        EXPECT_EQ(IntersectAABBPlanesSoA(c.box, blocks, 6), c.inside);
    }
    const AABB far(Vector3f(10, 0, 0), Vector3f(1, 1, 1));
    // With no planes there is nothing to reject, so even a distant box passes. A negative count is
    // treated like zero.
    EXPECT_TRUE(IntersectAABBPlanes(far, planes, 0));
    EXPECT_TRUE(IntersectAABBPlanes(far, planes, -2));
    EXPECT_TRUE(IntersectAABBPlanesSoA(far, blocks, 0));
}

TEST(IntersectAABBPlanes, MaskSelectsPlanesByBit)
{
    Plane planes[6];
    CubePlanes(planes);
    const AABB beyondPlane0(Vector3f(-5, 0, 0), Vector3f(1, 1, 1)); // behind plane 0 only
    const AABB beyondPlane3(Vector3f(0, 5, 0), Vector3f(1, 1, 1));  // behind plane 3 only
    struct Case
    {
        uint32_t mask;
        bool box0;
        bool box3;
    };
    // Mask 5 selects planes 0 and 2, mask 8 only plane 3, and 0x3E all but plane 0. A box is
    // rejected only when the plane behind which it lies is selected.
    const Case cases[] = {{0u, true, true},    {1u, false, true},    {5u, false, true},
                          {0x8u, true, false}, {0x3Eu, true, false}, {0x3Fu, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(IntersectAABBPlanesMask(beyondPlane0, planes, c.mask), c.box0);
        EXPECT_EQ(IntersectAABBPlanesMask(beyondPlane3, planes, c.mask), c.box3);
    }
    // A plane mask needs no array when it is empty.
    EXPECT_TRUE(IntersectAABBPlanesMask(beyondPlane0, nullptr, 0u));
}

TEST(IntersectAABBPlanes, MaskWithBit31IsLoggedAndTheBitDropped)
{
    // Thirty-one planes reach index 30, the highest usable bit. Honouring bit 31 would read past
    // the end of this array.
    Plane planes[31];
    for (Plane& plane : planes)
        plane = Plane(0, 1, 0, 1);
    planes[30] = Plane(1, 0, 0, 1);
    const AABB box(Vector3f(-5, 0, 0), Vector3f(1, 1, 1)); // behind plane 30 only
    test::LogCapture capture;
    // Bits 30 and 31 are set. Dropping bit 31 must leave bit 30 working, so plane 30 still rejects
    // the box.
    EXPECT_FALSE(IntersectAABBPlanesMask(box, planes, 0xC0000000u));
    EXPECT_TRUE(capture.Contains("bit 31"));
    // Once bit 31 is dropped this mask is empty, and an empty mask passes every box.
    EXPECT_TRUE(IntersectAABBPlanesMask(box, planes, 0x80000000u));
}

// Seeded planes with normals of various lengths and boxes scattered around them.
struct PlaneSet
{
    std::vector<Plane> planes;
    std::vector<AABB> boxes;
    // Entry i has the same centre as boxes[i], with a radius of its own.
    std::vector<Sphere> spheres;
};

// The same seed repeats the same sequence of draws. Adding, removing or moving a draw changes the
// values that follow it, and with them the mix of kept and rejected boxes.
PlaneSet SeededPlaneSet(uint32_t seed, int planeCount, int boxCount)
{
    XorshiftRandom random(seed);
    PlaneSet set;
    for (int i = 0; i < planeCount; ++i)
    {
        const Vector3f normal = RandomUnitVector(random) * RangedRandom(random, 0.5f, 2.0f);
        // The positive offset puts the origin on the inner side of each plane, so boxes near it
        // tend to be kept while those further out are cut off.
        set.planes.push_back(Plane(normal, RangedRandom(random, 1.0f, 6.0f)));
    }
    for (int i = 0; i < boxCount; ++i)
    {
        const Vector3f center = RandomPointInsideUnitSphere(random) * 10.0f;
        const Vector3f extent(RangedRandom(random, 0.0f, 2.0f), RangedRandom(random, 0.0f, 2.0f), RangedRandom(random, 0.0f, 2.0f));
        set.boxes.push_back(AABB(center, extent));
        set.spheres.push_back(Sphere(center, RangedRandom(random, 0.0f, 3.0f)));
    }
    return set;
}

// Rejects only a centre more than the radius behind a plane, so touching passes as it does for
// boxes. The distance is used as GetDistanceToPoint returns it, with no correction for the length
// of the normal.
bool ReferenceSpherePlanes(const Sphere& sphere, const std::vector<Plane>& planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (planes[i].GetDistanceToPoint(sphere.center) < -sphere.radius)
            return false;
    return true;
}

TEST(IntersectAABBPlanesSoA, AgreesWithTheScalarTestsOnASeededSet)
{
    // The counts cover partly filled, full and multiple blocks of four: 3 leaves a lane free, 4
    // fills a block, 5 starts a second one and 9 needs all three blocks.
    for (int planeCount : {1, 3, 4, 5, 6, 7, 8, 9})
    {
        SCOPED_TRACE(planeCount);
        const PlaneSet set = SeededPlaneSet(1000u + static_cast<uint32_t>(planeCount), planeCount, 600);
        PlanesSoA blocks[3];
        PlanesToSoA(set.planes.data(), planeCount, blocks);
        // Sets one bit per plane: for three planes, (1 << 3) - 1 is 7.
        const uint32_t allPlanes = (1u << planeCount) - 1u;
        int visible = 0;
        for (size_t i = 0; i < set.boxes.size(); ++i)
        {
            const bool scalar = IntersectAABBPlanes(set.boxes[i], set.planes.data(), planeCount);
            visible += scalar ? 1 : 0;
            EXPECT_EQ(IntersectAABBPlanesSoA(set.boxes[i], blocks, planeCount), scalar) << i;
            EXPECT_EQ(IntersectAABBPlanesMask(set.boxes[i], set.planes.data(), allPlanes), scalar) << i;
            EXPECT_EQ(IntersectSpherePlanesSoA(set.spheres[i], blocks, planeCount),
                      ReferenceSpherePlanes(set.spheres[i], set.planes, planeCount))
                << i;
        }
        // The set must exercise both answers.
        EXPECT_GT(visible, 0);
        // At least one box must be rejected as well, or a test that keeps everything would go
        // unnoticed.
        EXPECT_LT(visible, static_cast<int>(set.boxes.size()));
    }
}

TEST(FilterIndexedAABBsByPlanesSoA, KeepsTheIndicesOfTheBoxesTheScalarTestKeepsInOrder)
{
    // Up to 13 planes, which take four blocks of four, the size of the array below.
    for (int planeCount : {1, 4, 5, 6, 8, 9, 12, 13})
    {
        SCOPED_TRACE(planeCount);
        const PlaneSet set = SeededPlaneSet(2000u + static_cast<uint32_t>(planeCount), planeCount, 600);
        PlanesSoA blocks[4];
        PlanesToSoA(set.planes.data(), planeCount, blocks);
        // Every other box, from the end backwards: the order given must be the order kept.
        std::vector<int32_t> indices;
        // Starts at 599 and goes down to 1 in steps of two. The index is signed so that it can
        // fall below zero and end the loop.
        for (int32_t i = static_cast<int32_t>(set.boxes.size()) - 1; i >= 0; i -= 2)
            indices.push_back(i);
        std::vector<int32_t> expected;
        for (int32_t index : indices)
        {
            if (IntersectAABBPlanes(set.boxes[static_cast<size_t>(index)], set.planes.data(), planeCount))
                expected.push_back(index);
        }
        const int32_t kept =
            FilterIndexedAABBsByPlanesSoA(set.boxes.data(), indices.data(), static_cast<int32_t>(indices.size()), blocks, planeCount);
        // The filter works inside the index array: the kept entries move to the front and their
        // number is returned. Whatever lies beyond that number has no meaning and must be cut off
        // before comparing.
        indices.resize(static_cast<size_t>(kept));
        EXPECT_EQ(indices, expected);
        EXPECT_GT(kept, 0);
    }
}

TEST(IntersectSpherePlanesSoA, CentreExactlyTheRadiusBehindPasses)
{
    Plane planes[6];
    CubePlanes(planes);
    PlanesSoA blocks[2];
    PlanesToSoA(planes, 6, blocks);
    // The centre is 2 behind the plane x <= 1, exactly its radius, and passes; with 1.99 it fails.
    // These numbers, like the 0.25 case below, are exact in floats, so no tolerance is needed.
    EXPECT_TRUE(IntersectSpherePlanesSoA(Sphere(Vector3f(3, 0, 0), 2), blocks, 6));
    EXPECT_FALSE(IntersectSpherePlanesSoA(Sphere(Vector3f(3, 0, 0), 1.99f), blocks, 6));
    EXPECT_TRUE(IntersectSpherePlanesSoA(Sphere(Vector3f(0, 0, -1.25f), 0.25f), blocks, 6));
    EXPECT_TRUE(IntersectSpherePlanesSoA(Sphere(Vector3f(50, 0, 0), 0), blocks, 0));
}

// Squared distance from a point to the box placed by the matrix, through the matrix inverse:
// for orthogonal axes the closest point clamps in local coordinates.
float ReferenceSqrDistanceToPlacedBox(const AABB& box, const Matrix4x4f& matrix, const Vector3f& point)
{
    Matrix4x4f inverse;
    // Needs an invertible matrix. The caller below ensures this by keeping its scales at 0.3 or
    // more.
    matrix.InvertFull(inverse);
    const Vector3f local = inverse.MultiplyPoint3(point);
    Vector3f clamped;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float lo = box.m_Center[axis] - box.m_Extent[axis];
        const float hi = box.m_Center[axis] + box.m_Extent[axis];
        clamped[axis] = local[axis] < lo ? lo : (local[axis] > hi ? hi : local[axis]);
    }
    // The clamped point goes back through the matrix before measuring, because a scaled local
    // space would give the wrong length.
    return SqrMagnitude(matrix.MultiplyPoint3(clamped) - point);
}

TEST(IntersectTransformedAABBSphere, MatchesTheExactDistanceForRigidUniformAndAxisScaledMatrices)
{
    const AABB box(Vector3f(0.5f, -0.25f, 1), Vector3f(1, 0.5f, 2));
    XorshiftRandom random(77);
    int hits = 0;
    int misses = 0;
    for (int i = 0; i < 400; ++i)
    {
        const Vector3f position(RangedRandom(random, -5.0f, 5.0f), RangedRandom(random, -5.0f, 5.0f), RangedRandom(random, -5.0f, 5.0f));
        const Quaternionf rotation = RandomQuaternion(random);
        // Cycles through three kinds: no scale, one scale for all axes and a scale for each axis.
        // The branches below must build a scale that matches the kind passed on to the tested
        // function.
        const TransformScaleType kind = static_cast<TransformScaleType>(i % 3);
        Vector3f scale(1, 1, 1);
        if (kind == 1)
            scale = Vector3f(1, 1, 1) * RangedRandom(random, 0.3f, 3.0f);
        else if (kind == 2)
            scale = Vector3f(RangedRandom(random, 0.3f, 3.0f), RangedRandom(random, 0.3f, 3.0f), RangedRandom(random, 0.3f, 3.0f));
        Matrix4x4f matrix;
        matrix.SetTRS(position, rotation, scale);
        const Sphere sphere(
            Vector3f(RangedRandom(random, -9.0f, 9.0f), RangedRandom(random, -9.0f, 9.0f), RangedRandom(random, -9.0f, 9.0f)),
            RangedRandom(random, 0.1f, 4.0f));

        const float reference = ReferenceSqrDistanceToPlacedBox(box, matrix, sphere.center);
        const float r2 = sphere.radius * sphere.radius;
        // The band grows with the radius: for a radius of 2 it is 0.01 * (1 + 4) = 0.05 in squared
        // distance.
        if (std::fabs(reference - r2) < 1e-2f * (1.0f + r2))
            continue; // too close to touching for a float comparison
        const bool expected = r2 > reference;
        hits += expected ? 1 : 0;
        misses += expected ? 0 : 1;
        EXPECT_EQ(IntersectTransformedAABBSphere(box, matrix, kind, sphere), expected) << "case " << i << " kind " << kind;
    }
    // Skipped cases count as neither, so both totals also show that the band has not swallowed the
    // set.
    EXPECT_GT(hits, 20);
    EXPECT_GT(misses, 20);
}

TEST(IntersectTransformedAABBSphere, SkewedMatrixNeverMissesASphereThatMeetsTheBox)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Shear x by y: the axes are no longer orthogonal.
    const Matrix4x4f skew(1, 0.8f, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    XorshiftRandom random(3);
    int rejected = 0;
    for (int i = 0; i < 300; ++i)
    {
        const Sphere sphere(
            Vector3f(RangedRandom(random, -8.0f, 8.0f), RangedRandom(random, -8.0f, 8.0f), RangedRandom(random, -8.0f, 8.0f)),
            RangedRandom(random, 0.1f, 2.0f));
        // Brute-force distance to the sheared box by sampling its local grid densely.
        float nearest = std::numeric_limits<float>::infinity();
        // Takes 21 steps per axis from -1 to 1, so 9261 points, with the box's corners and faces
        // among them.
        for (int a = 0; a <= 20; ++a)
            for (int b = 0; b <= 20; ++b)
                for (int c = 0; c <= 20; ++c)
                {
                    const Vector3f local(-1 + 0.1f * a, -1 + 0.1f * b, -1 + 0.1f * c);
                    const float d = SqrMagnitude(skew.MultiplyPoint3(local) - sphere.center);
                    nearest = d < nearest ? d : nearest;
                }
        const bool result = IntersectTransformedAABBSphere(box, skew, kNonUniformScaleTransform, sphere);
        // Only one direction is checked. A sampled distance is never shorter than the true one, so
        // a sample inside the sphere proves that they meet. The function may still answer true for
        // a sphere that merely comes near the skewed box, and that is not counted as an error.
        if (nearest < sphere.radius * sphere.radius)
        {
            EXPECT_TRUE(result) << i;
        }
        rejected += result ? 0 : 1;
    }
    // Far spheres are still rejected.
    EXPECT_GT(rejected, 100);
    // The sheared box reaches x = 1 + 0.8 + 2 = 3.8 at most, so a unit sphere at 20 is far beyond
    // it.
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, skew, kNonUniformScaleTransform, Sphere(Vector3f(20, 0, 0), 1)));
}

TEST(IntersectSegmentLine2D, OnlyTheSegmentsParameterIsBounded)
{
    struct Case
    {
        const char* name;
        Vector2f p1, p2, p3, p4;
        bool crosses;
        Vector2f point;
    };
    // Expected back on every miss, so the output point must stay unwritten when there is no
    // crossing.
    const Vector2f untouched(-77.0f, -77.0f);
    const Case cases[] = {
        {"crossing in the middle", {0, 0}, {2, 0}, {1, -1}, {1, 1}, true, {1, 0}},
        {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false, untouched},
        {"collinear counts as parallel", {0, 0}, {2, 0}, {3, 0}, {5, 0}, false, untouched},
        {"ending on the line (t = 1)", {0, 0}, {2, 0}, {2, -1}, {2, 1}, true, {2, 0}},
        // 5e-6 of its length short: inside the tolerance, the point lies just beyond the end.
        {"short by 5e-6", {0, 0}, {1, 0}, {1.000005f, -1}, {1.000005f, 1}, true, {1.000005f, 0}},
        {"past 1 + 1e-5", {0, 0}, {1, 0}, {1.0001f, -1}, {1.0001f, 1}, false, untouched},
        {"before the start", {0, 0}, {1, 0}, {-0.5f, -1}, {-0.5f, 1}, false, untouched},
        // The line's own parameter is not bounded: the crossing lies far beyond p3-p4.
        {"beyond p3-p4", {0, 0}, {2, 0}, {1, 5}, {1, 6}, true, {1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector2f point = untouched;
        EXPECT_EQ(IntersectSegmentLine2D(c.p1, c.p2, c.p3, c.p4, point), c.crosses);
        EXPECT_NEAR(point.x, c.point.x, 1e-6f);
        EXPECT_NEAR(point.y, c.point.y, 1e-6f);
    }
}

// The closest point of a triangle in doubles, computed independently of the region method:
// the projection onto the plane when it falls inside (barycentric test), else the nearest of
// the three edges.
double BruteSquaredDistance(const Vector3f& pf, const Vector3f& af, const Vector3f& bf, const Vector3f& cf)
{
    struct D3
    {
        double x, y, z;
    };
    auto v = [](const Vector3f& f) { return D3{f.x, f.y, f.z}; };
    auto sub = [](D3 a, D3 b) { return D3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto dot = [](D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto segment = [&](D3 p, D3 a, D3 b) {
        const D3 ab = sub(b, a);
        const double len = dot(ab, ab);
        // The parameter is clamped to the segment below. A segment of zero length uses its start
        // point, which avoids dividing by zero.
        double t = len > 0 ? dot(sub(p, a), ab) / len : 0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const D3 q{a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z};
        return dot(sub(p, q), sub(p, q));
    };
    const D3 p = v(pf), a = v(af), b = v(bf), c = v(cf);
    const D3 e0 = sub(b, a), e1 = sub(c, a), w = sub(p, a);
    // These products form a 2 by 2 system for the projection a + s * e0 + t * e1. With a at the
    // origin, b = (4, 0, 0), c = (0, 4, 0) and p = (1, 1, 0.5), s and t are both 0.25, the foot is
    // (1, 1, 0) and the squared distance is 0.25.
    const double d00 = dot(e0, e0), d01 = dot(e0, e1), d11 = dot(e1, e1), d20 = dot(w, e0), d21 = dot(w, e1);
    const double det = d00 * d11 - d01 * d01;
    // The threshold is relative to the edge lengths, so the size of the triangle does not matter.
    // A nearly collinear triangle skips the division and is settled by its edges.
    if (det > 1e-12 * d00 * d11)
    {
        const double s = (d11 * d20 - d01 * d21) / det, t = (d00 * d21 - d01 * d20) / det;
        if (s >= 0 && t >= 0 && s + t <= 1)
        {
            const D3 q{a.x + s * e0.x + t * e1.x, a.y + s * e0.y + t * e1.y, a.z + s * e0.z + t * e1.z};
            return dot(sub(p, q), sub(p, q));
        }
    }
    // When the projection falls outside, the closest point lies on the border, so the nearest of
    // the three edges is the answer.
    return std::min({segment(p, a, b), segment(p, b, c), segment(p, c, a)});
}

TEST(IntersectSphereTriangle, DistancesAgreeWithAnIndependentClosestPointOverSeededCases)
{
    XorshiftRandom random(91);
    auto point = [&](float range) {
        return Vector3f(RangedRandom(random, -range, range), RangedRandom(random, -range, range), RangedRandom(random, -range, range));
    };
    int hits = 0, misses = 0;
    for (int i = 0; i < 10000; ++i)
    {
        const Vector3f a = point(2.0f), b = point(2.0f), c = point(2.0f);
        const Sphere sphere(point(4.0f), RangedRandom(random, 0.05f, 2.0f));
        // A squared distance cannot be negative, so -1 would show that the output was not written.
        float distance = -1.0f;
        const bool result = IntersectSphereTriangle(sphere, a, b, c, distance);
        const double r2 = double(sphere.radius) * sphere.radius;
        const double brute = BruteSquaredDistance(sphere.center, a, b, c);
        // A corner within the sphere answers at once with its own squared distance, which need not
        // be the smallest. The distance is therefore compared only when no corner is inside, while
        // the hit itself is checked either way.
        const bool cornerInside = SqrMagnitude(a - sphere.center) <= sphere.radius * sphere.radius ||
                                  SqrMagnitude(b - sphere.center) <= sphere.radius * sphere.radius ||
                                  SqrMagnitude(c - sphere.center) <= sphere.radius * sphere.radius;
        if (!cornerInside)
        {
            // The region method in floats against the doubles, relative to the triangle's scale.
            EXPECT_NEAR(distance, brute, 1e-4 * (1.0 + brute)) << i;
        }
        // Away from the boundary the answer must be the brute force's.
        if (std::fabs(brute - r2) > 1e-3 * (1.0 + r2))
        {
            // Touching counts as a hit, hence <=, though cases this close to the boundary have
            // already been left out.
            EXPECT_EQ(result, brute <= r2) << i;
        }
        (result ? hits : misses) += 1;
    }
    // Both answers were exercised often.
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 3000);
}

TEST(IntersectSphereTriangle, CornersAreTriedBThenCThenAAndADegenerateInteriorIsFalse)
{
    const Vector3f a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    float distance = -1.0f;
    // Every corner inside: b answers first.
    EXPECT_TRUE(IntersectSphereTriangle(Sphere(Vector3f(0.5f, 0.5f, 0), 10.0f), a, b, c, distance));
    // Corner b is at squared distance 3.5 * 3.5 + 0.5 * 0.5 = 12.5, while a is at 0.5. Getting
    // 12.5 shows that the order of the corners decides, not their nearness.
    EXPECT_FLOAT_EQ(distance, SqrMagnitude(b - Vector3f(0.5f, 0.5f, 0)));
    // a alone inside: its distance.
    EXPECT_TRUE(IntersectSphereTriangle(Sphere(Vector3f(-0.5f, 0, 0), 1.0f), a, b, c, distance));
    EXPECT_FLOAT_EQ(distance, 0.25f);
    // Above the interior: the plane distance.
    EXPECT_TRUE(IntersectSphereTriangle(Sphere(Vector3f(1, 1, 0.5f), 0.75f), a, b, c, distance));
    EXPECT_FLOAT_EQ(distance, 0.25f);
    // The squared distance is still 0.25, but the squared radius is now 0.0625.
    EXPECT_FALSE(IntersectSphereTriangle(Sphere(Vector3f(1, 1, 0.5f), 0.25f), a, b, c, distance));

    // Three collinear corners, none inside: a centre whose region is the interior gives the
    // largest float, though the line passes at distance 1.
    const Vector3f d(2, 0, 0), e(4, 0, 0);
    // The corners are at squared distances 3.25, 1.25 and 7.25, all beyond the radius of 1, so no
    // corner answers early.
    EXPECT_FALSE(IntersectSphereTriangle(Sphere(Vector3f(1.5f, 0.0f, 1.0f), 1.0f), a, d, e, distance));
    EXPECT_EQ(distance, std::numeric_limits<float>::max());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// NumPy's weights of a point of the triangle's plane: the least-squares solution of
// wA A + wB B + wC C = P with wA + wB + wC = 1.
constexpr const char* kBarycentricReference = R"(
import sys
import numpy as np
for line in open(sys.argv[1]):
    v = np.array([float(x) for x in line.split()], dtype=np.float64).reshape(4, 3)
    a, b, c, p = v
    system = np.vstack([np.column_stack([a, b, c]), np.ones(3)])
    weights = np.linalg.lstsq(system, np.append(p, 1.0), rcond=None)[0]
    print(" ".join(repr(float(w)) for w in weights))
)";

TEST(Barycentric, WeightsOfPointsOfTheTrianglesPlaneAreNumPys)
{
    std::mt19937 random(116);
    std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f);
    // Weights below 0 and above 1 place points outside the triangle too, where the formula must
    // still hold.
    std::uniform_real_distribution<float> weight(-0.5f, 1.5f);
    std::vector<std::array<Vector3f, 4>> cases;
    for (int i = 0; i < 200; ++i)
    {
        Vector3f a(coordinate(random), coordinate(random), coordinate(random));
        Vector3f b(coordinate(random), coordinate(random), coordinate(random));
        Vector3f c(coordinate(random), coordinate(random), coordinate(random));
        if (i % 4 == 0)
        {
            // A triangle of the x-y plane: solved in the x-y projection.
            a.z = b.z = c.z = 1.5f;
        }
        const float wa = weight(random);
        const float wb = weight(random);
        // The third weight makes the sum 1, which keeps the point in the triangle's plane.
        // Elsewhere no exact weights would exist and the least-squares answer would be only an
        // approximation.
        const Vector3f p = a * wa + b * wb + c * (1.0f - wa - wb);
        cases.push_back({a, b, c, p});
    }
    std::string input;
    char number[32];
    for (const auto& c : cases)
    {
        for (const Vector3f& v : c)
            for (int k = 0; k < 3; ++k)
            {
                // Nine significant digits carry a float through text without loss, so NumPy starts
                // from the same values as the C++ code.
                std::snprintf(number, sizeof(number), "%.9g ", double(v[k]));
                input += number;
            }
        // One line per case holds twelve numbers, a, b, c and then p, which the script reshapes
        // into four rows of three.
        input += "\n";
    }
    // A single Python run answers all the cases, and its output is read back in the order they
    // were written.
    std::istringstream expected(test::RunPythonReference(kBarycentricReference, input));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Vector3f w = ComputeBarycentricCoordinates(cases[i][0], cases[i][1], cases[i][2], cases[i][3]);
        for (int k = 0; k < 3; ++k)
        {
            double reference = 0.0;
            // Stops at the first missing number, since every later weight would otherwise be
            // compared with the wrong case or with nothing.
            ASSERT_TRUE(static_cast<bool>(expected >> reference)) << i;
            EXPECT_NEAR(w[k], reference, 2e-4) << "case " << i << " weight " << k;
        }
    }
}

TEST(Barycentric, ACornerWeighsOneAndADegenerateTriangleGivesNoFiniteWeights)
{
    const Vector3f a(0.0f, 0.0f, 0.0f), b(2.0f, 0.0f, 1.0f), c(0.0f, 3.0f, 0.5f);
    // The weights come in the order of the corners, so the point b must give 0, 1, 0.
    const Vector3f atB = ComputeBarycentricCoordinates(a, b, c, b);
    EXPECT_FLOAT_EQ(atB.x, 0.0f);
    EXPECT_FLOAT_EQ(atB.y, 1.0f);
    EXPECT_FLOAT_EQ(atB.z, 0.0f);
    const Vector3f atA = ComputeBarycentricCoordinates(a, b, c, a);
    EXPECT_FLOAT_EQ(atA.x, 1.0f);
    EXPECT_FLOAT_EQ(atA.z, 0.0f);
    // The corners a, b and 2 * b lie on one line through the origin, so the triangle has no area
    // to divide by. The result is not reported as an error; a caller has to test whether the
    // weights are finite.
    const Vector3f line = ComputeBarycentricCoordinates(a, b, b * 2.0f, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(std::isfinite(line.x) && std::isfinite(line.y));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

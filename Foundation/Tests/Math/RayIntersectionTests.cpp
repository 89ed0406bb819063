/*
 * Checks intersection and distance routines for rays, segments, planes, boxes, spheres, capsules
 * and triangles, mainly with tables of named cases small enough to work out by hand. The loop over
 * a table puts the case name in the trace, so a failure names its row. Outputs are often preset to
 * a value that no case expects, such as -99 or 123, to show whether a call wrote them. Ray
 * distances count lengths of the direction vector, so doubling the direction halves them. Segment
 * distances are also compared with a slow search over random segments.
 */
#include "Foundation/Math/RayIntersection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Foundation/Math/Random.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(IntersectRayAABB, SlabTestCasesIncludingGrazingAndZeroDirections)
{
    // The arguments are centre and half size, so the box runs from -1 to 1 on each axis.
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        float entry;
        float exit;
    };
    // In the grazing case x stays in its slab for t from 0 to 2 and y for t from 2 to 4, which
    // leaves t = 2 alone and still counts as a hit. Starting at y = 3.01 moves the second interval
    // to 2.01 and the overlap is gone. An axis with zero direction sets no limit if the origin is
    // within its slab, faces included, and rules out a hit otherwise.
    const Case cases[] = {
        {"straight through", Ray(Vector3f(-5, 0, 0), Vector3f(1, 0, 0)), true, 4, 6},
        {"from inside", Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), true, -1, 1},
        {"pointing away", Ray(Vector3f(-5, 0, 0), Vector3f(-1, 0, 0)), false, 0, 0},
        {"parallel outside a slab", Ray(Vector3f(-5, 2, 0), Vector3f(1, 0, 0)), false, 0, 0},
        {"parallel on the max face", Ray(Vector3f(-5, 1, 0), Vector3f(1, 0, 0)), true, 4, 6},
        {"parallel on the min face", Ray(Vector3f(-5, -1, 0), Vector3f(1, 0, 0)), true, 4, 6},
        {"along an edge", Ray(Vector3f(-5, 1, -1), Vector3f(2, 0, 0)), true, 2, 3},
        {"grazing an edge", Ray(Vector3f(-1, 3, 0), Vector3f(1, -1, 0)), true, 2, 2},
        {"missing a corner", Ray(Vector3f(-1, 3.01f, 0), Vector3f(1, -1, 0)), false, 0, 0},
        {"zero direction inside", Ray(Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0)), true, -kInf, kInf},
        {"zero direction outside", Ray(Vector3f(5, 5, 5), Vector3f(0, 0, 0)), false, 0, 0},
        {"negative direction", Ray(Vector3f(0, 0, 10), Vector3f(0, 0, -2)), true, 4.5f, 5.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectRayAABB(c.ray, box), c.hit);
        float entry = -99;
        float exit = -99;
        EXPECT_EQ(IntersectRayAABBRange(c.ray, box, entry, exit), c.hit);
        float distance = -99;
        EXPECT_EQ(IntersectRayAABBDistance(c.ray, box, distance), c.hit);
        if (c.hit)
        {
            EXPECT_EQ(entry, c.entry);
            EXPECT_EQ(exit, c.exit);
            // From inside the box the distance is the negative entry, -1 in the second case, and
            // not 0.
            EXPECT_EQ(distance, c.entry);
        }
        else
        {
            // A miss must leave the caller's distance as it was.
            EXPECT_EQ(distance, -99);
        }
    }
    // A zero-size box is hit by a ray through its point.
    EXPECT_TRUE(IntersectRayAABB(Ray(Vector3f(-3, 0.5f, 0), Vector3f(1, 0, 0)), AABB(Vector3f(2, 0.5f, 0), Vector3f(0, 0, 0))));
}

TEST(IntersectRayPlane, ParallelRaysAndOriginsOnThePlaneMiss)
{
    const Plane ground(Vector3f(0, 1, 0), 0);
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        bool facingHit;
        // Tells whether the distance is stored, which can happen on a miss too.
        bool written;
        float distance;
    };
    // Moving away stores t = -5 / 2 = -2.5 and still returns false, so callers must test the
    // result and not the distance. A near-parallel ray returns before storing anything. An origin
    // on the plane gives t = 0, which does not count as a hit.
    const Case cases[] = {
        {"down onto the plane", Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), true, true, true, 5},
        {"up from below", Ray(Vector3f(0, -5, 0), Vector3f(0, 1, 0)), true, false, true, 5},
        {"away from the plane", Ray(Vector3f(0, 5, 0), Vector3f(0, 2, 0)), false, false, true, -2.5f},
        {"parallel", Ray(Vector3f(0, 5, 0), Vector3f(1, 0, 0)), false, false, false, 0},
        {"within 1e-6 of parallel", Ray(Vector3f(0, 5, 0), Vector3f(1, 1e-6f, 0)), false, false, false, 0},
        {"origin on the plane", Ray(Vector3f(3, 0, 0), Vector3f(0, -1, 0)), false, false, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float t = 123;
        EXPECT_EQ(IntersectRayPlane(c.ray, ground, t), c.hit);
        EXPECT_EQ(t, c.written ? c.distance : 123.0f);
        float facing = 123;
        // This form also requires the ray to run against the plane's normal, so the hit from below
        // is refused.
        EXPECT_EQ(IntersectRayPlaneFacing(c.ray, ground, facing), c.facingHit);
        if (c.facingHit)
        {
            EXPECT_EQ(facing, c.distance);
        }
    }
}

TEST(IntersectRayPlanesNearest, PicksTheNearestFacingPlaneAndTheFirstOfEquals)
{
    // A point p is on a plane when normal . p + d = 0, so these lie at x = -1, 3, 1 and 1. The
    // last two are equal, to test the tie.
    const Plane planes[4] = {Plane(1, 0, 0, 1), Plane(-1, 0, 0, 3), Plane(-1, 0, 0, 1), Plane(-1, 0, 0, 1)};
    int index = 7;
    // From the origin along +x: planes 1, 2 and 3 face against the ray at x = 3, 1, 1.
    EXPECT_EQ(IntersectRayPlanesNearest(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), planes, 4, index), 1.0f);
    EXPECT_EQ(index, 2);
    // Starting past x = 1 only plane 1 lies ahead.
    EXPECT_EQ(IntersectRayPlanesNearest(Ray(Vector3f(2, 0, 0), Vector3f(1, 0, 0)), planes, 4, index), 1.0f);
    // From x = 2 the planes at x = 1 are behind, and the one at x = 3 is 1 away.
    EXPECT_EQ(index, 1);
    // Along -x only plane 0 faces against the ray, and it lies behind.
    EXPECT_EQ(IntersectRayPlanesNearest(Ray(Vector3f(0, 0, 0), Vector3f(-1, 0, 0)), planes, 4, index), 1.0f);
    // From the origin the plane at x = -1 is hit at distance 1.
    EXPECT_EQ(index, 0);
    // From x = -2 that plane is behind, and the others face along the ray, so both the distance
    // and the index report -1.
    EXPECT_EQ(IntersectRayPlanesNearest(Ray(Vector3f(-2, 0, 0), Vector3f(-1, 0, 0)), planes, 4, index), -1.0f);
    EXPECT_EQ(index, -1);
    // Reset to a value other than -1, so that the checks below show that a miss writes the index
    // itself. The +y ray is parallel to all four planes, and the last call passes no planes.
    index = 7;
    EXPECT_EQ(IntersectRayPlanesNearest(Ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), planes, 4, index), -1.0f);
    EXPECT_EQ(index, -1);
    index = 7;
    EXPECT_EQ(IntersectRayPlanesNearest(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), planes, 0, index), -1.0f);
    EXPECT_EQ(index, -1);
}

TEST(IntersectSegmentPlane, EndPointsCountAndParallelOrEmptySegmentsMiss)
{
    // The plane equation is 2y - 2 = 0. For the crossing case the end points give -2 and 6, so the
    // hit is at 2 / 8 = 0.25 of the segment, at y = 1.
    const Plane ground(Vector3f(0, 2, 0), -2); // y = 1
    struct Case
    {
        const char* name;
        Vector3f start;
        Vector3f end;
        bool hit;
        Vector3f point;
    };
    const Case cases[] = {
        {"crossing", {0, 0, 0}, {0, 4, 0}, true, {0, 1, 0}},
        {"starting on the plane", {1, 1, 2}, {1, 3, 2}, true, {1, 1, 2}},
        {"ending on the plane", {1, -3, 2}, {1, 1, 2}, true, {1, 1, 2}},
        {"short of the plane", {0, 2, 0}, {0, 3, 0}, false, {}},
        {"parallel in the plane", {0, 1, 0}, {5, 1, 0}, false, {}},
        {"zero length on the plane", {0, 1, 0}, {0, 1, 0}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3f point(-9, -9, -9);
        EXPECT_EQ(IntersectSegmentPlane(c.start, c.end, ground, point), c.hit);
        // A segment lying in the plane has no single crossing point, so it is a miss, and a miss
        // leaves the point untouched.
        EXPECT_EQ(point, c.hit ? c.point : Vector3f(-9, -9, -9));
    }
}

TEST(IntersectRayTriangle, EdgesAndZeroDistanceCount)
{
    // With these corners the barycentric u and v of a hit are simply its x and y. A hit needs u >=
    // 0, v >= 0 and u + v <= 1, so (0.6, 0.6) misses with a sum of 1.2.
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        float distance;
    };
    // Both sides of the triangle can be hit, as the case from below shows. A ray within the
    // triangle's plane is a miss.
    const Case cases[] = {
        {"inside", Ray(Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -1)), true, 1},
        {"from below", Ray(Vector3f(0.25f, 0.25f, -2), Vector3f(0, 0, 1)), true, 2},
        {"on the edge u = 0", Ray(Vector3f(0, 0.5f, 1), Vector3f(0, 0, -1)), true, 1},
        {"on the edge u + v = 1", Ray(Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, -1)), true, 1},
        {"on a vertex", Ray(Vector3f(1, 0, 1), Vector3f(0, 0, -1)), true, 1},
        {"outside the hypotenuse", Ray(Vector3f(0.6f, 0.6f, 1), Vector3f(0, 0, -1)), false, 0},
        {"outside u < 0", Ray(Vector3f(-0.1f, 0.5f, 1), Vector3f(0, 0, -1)), false, 0},
        {"origin on the triangle", Ray(Vector3f(0.25f, 0.25f, 0), Vector3f(0, 0, -1)), true, 0},
        {"triangle behind", Ray(Vector3f(0.25f, 0.25f, -1), Vector3f(0, 0, -1)), false, 0},
        {"parallel", Ray(Vector3f(-1, 0.25f, 0), Vector3f(1, 0, 0)), false, 0},
        {"non-unit direction", Ray(Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -4)), true, 0.25f},
    };
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(IntersectRayTriangle(t.ray, a, b, c), t.hit);
        float distance = -99;
        EXPECT_EQ(IntersectRayTriangleDistance(t.ray, a, b, c, distance), t.hit);
        EXPECT_EQ(distance, t.hit ? t.distance : -99.0f);
    }
    // A degenerate (collinear) triangle is missed.
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.5f, 0, 1), Vector3f(0, 0, -1)), a, b, Vector3f(2, 0, 0)));
}

TEST(IntersectRaySphere, BehindInsideTangentAndMissing)
{
    struct Case
    {
        const char* name;
        Sphere sphere;
        bool hit;
        float near;
        float far;
    };
    // A hit needs the far distance not to be negative. The sphere behind spans -6 to -4 and is
    // missed; the one around the origin spans -1.5 to 0.5 and is hit, with a negative near value.
    // A tangent ray gives the same value twice.
    const Case cases[] = {
        {"ahead", Sphere(Vector3f(0, 0, 5), 1), true, 4, 6},
        {"behind", Sphere(Vector3f(0, 0, -5), 1), false, 0, 0},
        {"origin inside, centre behind", Sphere(Vector3f(0, 0, -0.5f), 1), true, -1.5f, 0.5f},
        {"tangent", Sphere(Vector3f(1, 0, 5), 1), true, 5, 5},
        {"beside", Sphere(Vector3f(2, 0, 5), 1), false, 0, 0},
    };
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectRaySphere(ray, c.sphere), c.hit);
        float near = -99;
        float far = -99;
        EXPECT_EQ(IntersectRaySphereRange(ray, c.sphere, near, far), c.hit);
        if (c.hit)
        {
            EXPECT_EQ(near, c.near);
            EXPECT_EQ(far, c.far);
        }
    }
}

TEST(SqrDistancePointRayLine, MeasuresToTheInfiniteLine)
{
    // The direction has length 3, so the projection must allow for its length. The second point
    // lies behind the origin and is still measured to the line, not to the origin.
    const Ray ray(Vector3f(1, 1, 0), Vector3f(3, 0, 0));
    EXPECT_EQ(SqrDistancePointRayLine(Vector3f(4, 3, 0), ray), 4.0f);
    EXPECT_EQ(SqrDistancePointRayLine(Vector3f(-9, 1, 2), ray), 4.0f);
    EXPECT_EQ(SqrDistancePointRayLine(Vector3f(7, 1, 0), ray), 0.0f);
}

TEST(Capsule, PointAndSphereTestsMeasureToTheClampedSegment)
{
    const Capsule capsule(Vector3f(0, 0, 0), Vector3f(0, 2, 0), 1);
    struct Case
    {
        const char* name;
        Vector3f point;
        float sqrDistance;
    };
    // Past an end the distance is to that end: (0, 5, 0) is 3 from (0, 2, 0), which gives 9, and
    // (0, 3, 1) gives 1 + 1 = 2.
    const Case cases[] = {
        {"beside the middle", {3, 1, 0}, 9}, {"past the end", {0, 5, 0}, 9},   {"before the start", {0, -2, 0}, 4},
        {"on the axis", {0, 1.5f, 0}, 0},    {"beside the end", {0, 3, 1}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SqrDistancePointSegment(c.point, capsule.start, capsule.end), c.sqrDistance);
    }
    // Touching counts for spheres, not for points.
    EXPECT_TRUE(IntersectCapsuleSphere(capsule, Sphere(Vector3f(3, 1, 0), 2)));
    // The centre is 3 from the axis and the capsule radius is 1, so a sphere radius of 2 just
    // touches and 1.99 falls short.
    EXPECT_FALSE(IntersectCapsuleSphere(capsule, Sphere(Vector3f(3, 1, 0), 1.99f)));
    EXPECT_FALSE(IntersectCapsuleSphere(capsule, Sphere(Vector3f(0, 5, 0), 1.9f)));
    EXPECT_FALSE(CapsuleContainsPoint(capsule, Vector3f(1, 1, 0)));
    EXPECT_TRUE(CapsuleContainsPoint(capsule, Vector3f(0.99f, 1, 0)));
    EXPECT_FALSE(CapsuleContainsPoint(capsule, Vector3f(0, 3, 0)));

    // A segment shorter than sqrt(1e-5) is its start point.
    EXPECT_EQ(SqrDistancePointSegment(Vector3f(0.002f, 1, 0), Vector3f(0, 0, 0), Vector3f(0.002f, 0, 0)), 0.002f * 0.002f + 1.0f);
    // In the case above the squared length is 4e-6, and projecting would give exactly 1 without
    // the small term. Here the length is zero, where projecting would divide by zero; the start
    // point gives (5 - 1)^2 = 16.
    EXPECT_EQ(SqrDistancePointSegment(Vector3f(5, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)), 16.0f);
}

TEST(Capsule, CapsuleOverlapCountsTouchingForCrossingParallelAndPointSegments)
{
    struct Case
    {
        const char* name;
        Capsule a;
        Capsule b;
        float sqrDistance;
    };
    // The radii are 0 because the loop takes just the segments from here and sets its own radii.
    // The cases include parallel and zero-length segments, for which the general closest-point
    // equations have no unique solution.
    const Case cases[] = {
        {"crossing at a height", Capsule({-1, 0, 0}, {1, 0, 0}, 0), Capsule({0, -1, 1}, {0, 1, 1}, 0), 1},
        {"parallel side by side", Capsule({0, 0, 0}, {4, 0, 0}, 0), Capsule({1, 2, 0}, {3, 2, 0}, 0), 4},
        {"collinear end to end", Capsule({0, 0, 0}, {1, 0, 0}, 0), Capsule({3, 0, 0}, {4, 0, 0}, 0), 4},
        {"collinear reversed", Capsule({0, 0, 0}, {1, 0, 0}, 0), Capsule({4, 0, 0}, {3, 0, 0}, 0), 4},
        {"both points", Capsule({0, 0, 0}, {0, 0, 0}, 0), Capsule({0, 3, 4}, {0, 3, 4}, 0), 25},
        {"point against segment", Capsule({1, 5, 0}, {1, 5, 0}, 0), Capsule({0, 0, 0}, {2, 0, 0}, 0), 25},
        {"segment against point", Capsule({0, 0, 0}, {2, 0, 0}, 0), Capsule({-3, 4, 0}, {-3, 4, 0}, 0), 25},
        {"skew, closest at ends", Capsule({0, 0, 0}, {1, 0, 0}, 0), Capsule({2, 1, 0}, {2, 3, 0}, 0), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(SqrDistanceSegmentSegment(c.a.start, c.a.end, c.b.start, c.b.end), c.sqrDistance);
        const float reach = std::sqrt(c.sqrDistance);
        // Each capsule gets half of the true distance, so the two would just touch. The extra 1e-5
        // keeps rounding in the square root from deciding the result; 0.45 on each side leaves a
        // clear gap of a tenth.
        EXPECT_TRUE(IntersectCapsuleCapsule(Capsule(c.a.start, c.a.end, reach * 0.5f), Capsule(c.b.start, c.b.end, reach * 0.5f + 1e-5f)));
        EXPECT_FALSE(IntersectCapsuleCapsule(Capsule(c.a.start, c.a.end, reach * 0.45f), Capsule(c.b.start, c.b.end, reach * 0.45f)));
    }
    // Exact touching: reach 2 between parallel segments 2 apart.
    EXPECT_TRUE(IntersectCapsuleCapsule(Capsule({0, 0, 0}, {4, 0, 0}, 1), Capsule({1, 2, 0}, {3, 2, 0}, 1)));
}

// Closest distance by nested ternary search in double precision: the squared distance is
// convex in both segment parameters.
double ReferenceSegmentDistance(const Vector3f& p0, const Vector3f& p1, const Vector3f& q0, const Vector3f& q1)
{
    // Interpolates one coordinate in double, so that float rounding does not enter the reference
    // value.
    auto at = [](const Vector3f& a, const Vector3f& b, double t, int axis) {
        return a[axis] + (static_cast<double>(b[axis]) - a[axis]) * t;
    };
    auto distance = [&](double s, double t) {
        double sum = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const double d = at(p0, p1, s, axis) - at(q0, q1, t, axis);
            sum += d * d;
        }
        return sum;
    };
    auto bestOverT = [&](double s) {
        // Each step drops a third of the interval, so 80 steps shrink it to about 8e-15.
        double lo = 0, hi = 1;
        for (int i = 0; i < 80; ++i)
        {
            const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            if (distance(s, m1) < distance(s, m2))
                hi = m2;
            else
                lo = m1;
        }
        return distance(s, (lo + hi) / 2);
    };
    // The outer search runs over s and asks for the best t at each trial value. Minimising a
    // convex function over t leaves a function that is convex in s, so dropping a third is valid
    // here too.
    double lo = 0, hi = 1;
    for (int i = 0; i < 80; ++i)
    {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (bestOverT(m1) < bestOverT(m2))
            hi = m2;
        else
            lo = m1;
    }
    return bestOverT((lo + hi) / 2);
}

TEST(Capsule, SegmentDistanceMatchesAnIndependentSearchOnASeededSet)
{
    XorshiftRandom random(2718);
    auto point = [&] {
        return Vector3f(RangedRandom(random, -4.0f, 4.0f), RangedRandom(random, -4.0f, 4.0f), RangedRandom(random, -4.0f, 4.0f));
    };
    for (int i = 0; i < 150; ++i)
    {
        // General positions only: for nearly parallel long segments the fixed 1e-5 threshold
        // on the determinant lets rounding noise through, so those are covered by exact cases.
        const Vector3f p0 = point(), p1 = point(), q0 = point(), q1 = point();
        const double expected = ReferenceSegmentDistance(p0, p1, q0, q1);
        // The tolerance is 1e-3 for a distance near zero and grows with the distance, to about 0.1
        // at a squared distance of 100.
        EXPECT_NEAR(SqrDistanceSegmentSegment(p0, p1, q0, q1), expected, 1e-3 * (1.0 + expected)) << i;
    }
}

void ExpectSegment(const Vector3f& start, const Vector3f& end, const Vector3f& p, const Vector3f& q)
{
    // The end points may come in either order.
    const bool forward = CompareApproximately(start, p, 1e-5f) && CompareApproximately(end, q, 1e-5f);
    const bool backward = CompareApproximately(start, q, 1e-5f) && CompareApproximately(end, p, 1e-5f);
    // The points are printed because a failed bool check would not show them.
    EXPECT_TRUE(forward || backward) << "(" << start.x << ", " << start.y << ", " << start.z << ") - (" << end.x << ", " << end.y << ", "
                                     << end.z << ")";
}

TEST(IntersectTriangleTriangle, CrossingTrianglesWriteTheirIntersectionSegment)
{
    const Vector3f a0(0, 0, 0), a1(2, 0, 0), a2(0, 2, 0);
    // Preset to the opposite of the expected answer, so that the check proves the call wrote it.
    bool coplanar = true;
    Vector3f start, end;
    // A vertical triangle in the plane x = 0.5 that meets z = 0 along y in [0, 2]; the
    // first triangle spans y in [0, 1.5] there.
    ASSERT_TRUE(
        IntersectTriangleTriangle(a0, a1, a2, Vector3f(0.5f, -1, -1), Vector3f(0.5f, 3, -1), Vector3f(0.5f, 1, 1), coplanar, start, end));
    EXPECT_FALSE(coplanar);
    // At z = 0 the vertical triangle is halfway to its tip and covers y from 0 to 2. The slanted
    // side x + y = 2 of the first triangle cuts that at y = 1.5.
    ExpectSegment(start, end, Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1.5f, 0));

    // The same with the triangles swapped.
    ASSERT_TRUE(
        IntersectTriangleTriangle(Vector3f(0.5f, -1, -1), Vector3f(0.5f, 3, -1), Vector3f(0.5f, 1, 1), a0, a1, a2, coplanar, start, end));
    ExpectSegment(start, end, Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1.5f, 0));

    // A small vertical triangle piercing the interior: the segment lies within both.
    ASSERT_TRUE(IntersectTriangleTriangle(a0, a1, a2, Vector3f(0.2f, 0.2f, -1), Vector3f(0.8f, 0.2f, -1), Vector3f(0.5f, 0.2f, 1), coplanar,
                                          start, end));
    // Halfway up, the base from x = 0.2 to 0.8 has narrowed to 0.35 to 0.65. All of that is inside
    // the first triangle, so the piercing triangle sets both ends.
    ExpectSegment(start, end, Vector3f(0.35f, 0.2f, 0), Vector3f(0.65f, 0.2f, 0));
}

TEST(IntersectTriangleTriangle, SeparatedTrianglesMiss)
{
    const Vector3f a0(0, 0, 0), a1(2, 0, 0), a2(0, 2, 0);
    bool coplanar = true;
    Vector3f start(7, 7, 7), end(7, 7, 7);
    // Entirely above the plane.
    EXPECT_FALSE(IntersectTriangleTriangle(a0, a1, a2, Vector3f(0, 0, 1), Vector3f(1, 0, 2), Vector3f(0, 1, 3), coplanar, start, end));
    // The flag must be written on a miss as well.
    EXPECT_FALSE(coplanar);
    // Crossing the plane outside the first triangle.
    EXPECT_FALSE(IntersectTriangleTriangle(a0, a1, a2, Vector3f(5, -1, -1), Vector3f(5, 3, -1), Vector3f(5, 1, 1), coplanar, start, end));
    EXPECT_FALSE(coplanar);
    // This triangle does cross z = 0, but at x = 5, beyond the first one's reach of x = 2. The
    // start point keeps its preset value on both misses.
    EXPECT_EQ(start, Vector3f(7, 7, 7));
}

TEST(IntersectTriangleTriangle, CoplanarTrianglesAreFlaggedAndTestedIn2D)
{
    const Vector3f a0(0, 0, 0), a1(2, 0, 0), a2(0, 2, 0);
    struct Case
    {
        const char* name;
        Vector3f b0, b1, b2;
        bool meet;
    };
    // In the second and third cases no edges cross, so containment has to be tested in both
    // directions. In the last one, corners 1e-7 off the plane are taken as lying on it.
    const Case cases[] = {
        {"edges crossing", {0.5f, 0.5f, 0}, {3, 0.5f, 0}, {0.5f, 3, 0}, true},
        {"inside the first", {0.2f, 0.2f, 0}, {0.6f, 0.2f, 0}, {0.2f, 0.6f, 0}, true},
        {"enclosing the first", {-1, -1, 0}, {6, -1, 0}, {-1, 6, 0}, true},
        {"apart", {3, 3, 0}, {4, 3, 0}, {3, 4, 0}, false},
        {"within the distance epsilon", {0.2f, 0.2f, 1e-7f}, {0.6f, 0.2f, -1e-7f}, {0.2f, 0.6f, 0}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool coplanar = false;
        Vector3f start, end;
        EXPECT_EQ(IntersectTriangleTriangle(a0, a1, a2, c.b0, c.b1, c.b2, coplanar, start, end), c.meet);
        // The flag describes the planes and not the overlap, so it is set for the separate
        // triangles too. The segment outputs are not checked for coplanar input.
        EXPECT_TRUE(coplanar);
    }
    // Coplanar in a plane whose normal is largest on x: projected onto y and z.
    bool coplanar = false;
    Vector3f start, end;
    // All corners have x = 1, so x is the coordinate to drop. Dropping y or z would flatten both
    // triangles to lines.
    EXPECT_TRUE(IntersectTriangleTriangle(Vector3f(1, 0, 0), Vector3f(1, 2, 0), Vector3f(1, 0, 2), Vector3f(1, 0.2f, 0.2f),
                                          Vector3f(1, 0.6f, 0.2f), Vector3f(1, 0.2f, 0.6f), coplanar, start, end));
    EXPECT_TRUE(coplanar);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

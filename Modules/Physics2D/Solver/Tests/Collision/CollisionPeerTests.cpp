// Manifolds, world manifolds and distance against Box2D 2.4.1 on the same seeded inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Collision/Distance.h"
#include "Modules/Physics2D/Solver/Tests/PeerRecords.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::FromPeer;
using test::ToPeer;

// An absolute bound on each component, shared by the tests on random shapes. The box-on-edge test
// allows 1e-4f instead, since it compares two different algorithms.
constexpr float kTolerance = 1e-5f;

// Uses EXPECT, so both components are reported and the trial goes on. The trial number, with the
// test's fixed seed, is what leads back to a failing case.
void ExpectNear(const b2Vec2& ours, const peer::Vec& expected, float tolerance, const char* what, int32_t trial)
{
    EXPECT_NEAR(ours.x, expected.x, tolerance) << what << ", trial " << trial;
    EXPECT_NEAR(ours.y, expected.y, tolerance) << what << ", trial " << trial;
}

// Ours against the peer's: the same type, points and keys, local vectors within the tolerance,
// and the world manifolds of both alike. The number of cases with points.
void ExpectManifoldsMatch(const b2Manifold& ours, const peer::Manifold& expected, const b2Transform& xfA, float radiusA,
                          const b2Transform& xfB, float radiusB, int32_t trial, int32_t* withPoints)
{
    // ASSERT returns from this helper only: the calling test carries on with its next trial, and
    // this one is not counted in withPoints. It must come first, because the loops below index
    // both records by our point count.
    ASSERT_EQ(ours.pointCount, expected.pointCount) << "trial " << trial;
    // Initialize leaves the world manifold as it was when there are no points, so going on would
    // compare a normal that was never written.
    if (ours.pointCount == 0)
        return;
    // Steps the caller's counter, not the pointer. Each caller checks the total at the end, so
    // that a run of mostly empty manifolds cannot pass.
    ++*withPoints;
    EXPECT_EQ(int32_t(ours.type), expected.type) << "trial " << trial;
    ExpectNear(ours.localNormal, expected.localNormal, kTolerance, "local normal", trial);
    ExpectNear(ours.localPoint, expected.localPoint, kTolerance, "local point", trial);
    for (int32_t i = 0; i < ours.pointCount; ++i)
    {
        // Keys are compared exactly and slot by slot, so the order of the points counts too: the
        // same two contacts swapped would fail.
        EXPECT_EQ(ours.points[i].id.key, expected.points[i].key) << "trial " << trial << " point " << i;
        ExpectNear(ours.points[i].localPoint, expected.points[i].localPoint, kTolerance, "point", trial);
    }

    b2WorldManifold world;
    world.Initialize(&ours, xfA, radiusA, xfB, radiusB);
    // Each side starts from its own local manifold, with the same poses and radii, so this also
    // covers the step from local to world space.
    const peer::WorldManifold expectedWorld = peer::InitializeWorldManifold(expected, ToPeer(xfA), radiusA, ToPeer(xfB), radiusB);
    ExpectNear(world.normal, expectedWorld.normal, kTolerance, "world normal", trial);
    for (int32_t i = 0; i < ours.pointCount; ++i)
    {
        ExpectNear(world.points[i], expectedWorld.points[i], kTolerance, "world point", trial);
        EXPECT_NEAR(world.separations[i], expectedWorld.separations[i], kTolerance) << "trial " << trial;
    }
}

b2CircleShape RandomCircle(test::RandomShapes& random)
{
    b2CircleShape circle;
    // A centre away from the body's origin makes the pose's rotation move the circle; a centre at
    // the origin would hide a mistake there.
    circle.m_p = random.Point(0.3f);
    circle.m_radius = random.Uniform(0.1f, 1.0f);
    return circle;
}

TEST(SolverCollisionPeer, CirclesMatchBox2D)
{
    test::RandomShapes random(2951);
    int32_t withPoints = 0;
    for (int32_t trial = 0; trial < 2000; ++trial)
    {
        const b2CircleShape a = RandomCircle(random);
        const b2CircleShape b = RandomCircle(random);
        const b2Transform xfA = random.Pose(1.0f);
        b2Transform xfB = random.Pose(1.0f);
        // Replaces the position drawn by Pose but keeps its rotation. Placing B relative to A
        // keeps the pair close enough to touch often.
        xfB.p = xfA.p + random.Point(2.0f);
        b2Manifold manifold;
        b2CollideCircles(&manifold, &a, xfA, &b, xfB);
        const peer::Manifold expected = peer::Collide(ToPeer(a), ToPeer(xfA), ToPeer(b), ToPeer(xfB));
        ExpectManifoldsMatch(manifold, expected, xfA, a.m_radius, xfB, b.m_radius, trial, &withPoints);
    }
    // More than a fifth of the trials must touch. Two empty manifolds agree trivially, so without
    // this floor the test could pass having compared almost nothing.
    EXPECT_GT(withPoints, 400);
}

TEST(SolverCollisionPeer, PolygonAndCircleMatchesBox2D)
{
    test::RandomShapes random(2952);
    int32_t withPoints = 0;
    for (int32_t trial = 0; trial < 3000; ++trial)
    {
        const b2PolygonShape a = random.Polygon(random.Uniform(0.3f, 1.0f));
        const b2CircleShape b = RandomCircle(random);
        const b2Transform xfA = random.Pose(1.0f);
        b2Transform xfB = random.Pose(1.0f);
        xfB.p = xfA.p + random.Point(2.0f);
        b2Manifold manifold;
        b2CollidePolygonAndCircle(&manifold, &a, xfA, &b, xfB);
        const peer::Manifold expected = peer::Collide(ToPeer(a), ToPeer(xfA), ToPeer(b), ToPeer(xfB));
        ExpectManifoldsMatch(manifold, expected, xfA, a.m_radius, xfB, b.m_radius, trial, &withPoints);
    }
    EXPECT_GT(withPoints, 400);
}

TEST(SolverCollisionPeer, PolygonsMatchBox2D)
{
    test::RandomShapes random(2953);
    int32_t withPoints = 0;
    int32_t twoPoints = 0;
    int32_t faceB = 0;
    for (int32_t trial = 0; trial < 4000; ++trial)
    {
        // Boxes half the time, so that parallel faces (two-point manifolds) are common.
        b2PolygonShape a = random.Polygon(random.Uniform(0.3f, 1.0f));
        b2PolygonShape b = random.Polygon(random.Uniform(0.3f, 1.0f));
        if (trial % 2 == 0)
        {
            // Even trials overwrite both random polygons with boxes; odd trials keep them as
            // drawn.
            a.SetAsBox(random.Uniform(0.2f, 1.0f), random.Uniform(0.2f, 1.0f));
            b.SetAsBox(random.Uniform(0.2f, 1.0f), random.Uniform(0.2f, 1.0f));
        }
        const b2Transform xfA = random.Pose(1.0f);
        b2Transform xfB = random.Pose(1.0f);
        xfB.p = xfA.p + random.Point(2.0f);
        // Multiples of four are even, so these pairs are both boxes, now with exactly parallel
        // sides. Trials 0, 4 and 8 share a rotation; trials 2 and 6 are boxes at independent
        // angles. Parallel sides can bring the best separations of A and B close to a tie, where
        // both libraries must still pick the same reference face.
        if (trial % 4 == 0)
            xfB.q = xfA.q;
        b2Manifold manifold;
        b2CollidePolygons(&manifold, &a, xfA, &b, xfB);
        const peer::Manifold expected = peer::Collide(ToPeer(a), ToPeer(xfA), ToPeer(b), ToPeer(xfB));
        ExpectManifoldsMatch(manifold, expected, xfA, a.m_radius, xfB, b.m_radius, trial, &withPoints);
        twoPoints += manifold.pointCount == 2 ? 1 : 0;
        // The type is read only after the point count, as it is not checked for an empty manifold.
        faceB += manifold.pointCount > 0 && manifold.type == b2Manifold::e_faceB ? 1 : 0;
    }
    EXPECT_GT(withPoints, 1000);
    // These two floors make sure that clipping to two points and the case with B as the reference
    // face really occur, which the total alone would not show.
    EXPECT_GT(twoPoints, 300);
    EXPECT_GT(faceB, 200);
}

// A lone two-sided edge against circles: Box2D 2.4.1 keeps this routine's regions.
TEST(SolverCollisionPeer, EdgeAndCircleMatchesBox2D)
{
    test::RandomShapes random(2959);
    int32_t withPoints = 0;
    for (int32_t trial = 0; trial < 2000; ++trial)
    {
        b2EdgeShape edge;
        edge.Set(random.Point(1.0f), random.Point(1.0f));
        const b2CircleShape circle = RandomCircle(random);
        const b2Transform xfA = random.Pose(1.0f);
        b2Transform xfB = random.Pose(1.0f);
        xfB.p = xfA.p + random.Point(2.0f);
        b2Manifold manifold;
        b2CollideEdgeAndCircle(&manifold, &edge, xfA, &circle, xfB);
        const peer::Manifold expected = peer::Collide(ToPeer(edge), ToPeer(xfA), ToPeer(circle), ToPeer(xfB));
        ExpectManifoldsMatch(manifold, expected, xfA, edge.m_radius, xfB, circle.m_radius, trial, &withPoints);
    }
    EXPECT_GT(withPoints, 200);
}

// A box resting on a two-sided edge at small tilts and depths: Box2D's edge routine is another
// algorithm, so only the normal and the deepest separation are compared.
TEST(SolverCollisionPeer, BoxOnTwoSidedEdgeAgreesWithBox2D)
{
    b2EdgeShape edge;
    edge.Set(b2Vec2(-3.0f, 0.0f), b2Vec2(3.0f, 0.0f));
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.25f);
    // Set changes the transform in place, so the lambda lets xfA be const. The tilt of 0.3 keeps
    // the edge's world normal off the axes, so a missed rotation shows up.
    const b2Transform xfA = [] {
        b2Transform xf;
        xf.Set(b2Vec2(0.2f, -0.1f), 0.3f);
        return xf;
    }();
    test::RandomShapes random(2954);
    for (int32_t trial = 0; trial < 200; ++trial)
    {
        const float angle = random.Uniform(-0.2f, 0.2f);
        // A negative depth is a gap: -0.005 leaves the corner 0.005 above the edge. That is less
        // than the skins together, so points are still expected.
        const float depth = random.Uniform(-0.005f, 0.05f);
        // Keeps the box away from the edge's ends at ±3. At the largest tilt its corners reach
        // about 0.49 + 0.05 = 0.54 sideways, so at most 2.54 from the middle.
        const float x = random.Uniform(-2.0f, 2.0f);
        // The box's lowest corner at -depth below the edge, in the edge's frame.
        b2Transform local;
        local.Set(b2Vec2(x, 0.0f), angle);
        float lowest = b2_maxFloat;
        for (int32_t i = 0; i < box.m_count; ++i)
            lowest = b2Min(lowest, b2Mul(local, box.m_vertices[i]).y);
        // lowest was measured with the box at height 0, so this shift puts that corner at exactly
        // -depth. Untilted with depth 0.05: lowest is -0.25, the height becomes 0.25 - 0.05 = 0.2
        // and the corner lies at -0.05.
        local.p.y = -lowest - depth;
        const b2Transform xfB = b2Mul(xfA, local);

        b2Manifold manifold;
        b2CollideEdgeAndPolygon(&manifold, &edge, xfA, &box, xfB);
        const peer::Manifold expected = peer::Collide(ToPeer(edge), ToPeer(xfA), ToPeer(box), ToPeer(xfB));
        // Here ASSERT ends the whole test. Without points the world normal would be unset and the
        // deepest separation would stay at b2_maxFloat.
        ASSERT_GT(manifold.pointCount, 0) << "trial " << trial;
        ASSERT_GT(expected.pointCount, 0) << "trial " << trial;
        b2WorldManifold world;
        world.Initialize(&manifold, xfA, edge.m_radius, xfB, box.m_radius);
        const peer::WorldManifold expectedWorld =
            peer::InitializeWorldManifold(expected, ToPeer(xfA), edge.m_radius, ToPeer(xfB), box.m_radius);
        EXPECT_NEAR(world.normal.x, expectedWorld.normal.x, 1e-4f) << "trial " << trial;
        EXPECT_NEAR(world.normal.y, expectedWorld.normal.y, 1e-4f) << "trial " << trial;
        // Overlap is negative, so the deepest point has the smallest separation. Each manifold is
        // scanned by its own count, since the two algorithms may differ in the number and order of
        // points.
        float deepest = b2_maxFloat, expectedDeepest = b2_maxFloat;
        for (int32_t i = 0; i < manifold.pointCount; ++i)
            deepest = b2Min(deepest, world.separations[i]);
        for (int32_t i = 0; i < expected.pointCount; ++i)
            expectedDeepest = b2Min(expectedDeepest, expectedWorld.separations[i]);
        EXPECT_NEAR(deepest, expectedDeepest, 1e-4f) << "trial " << trial;
        // Checks against the geometry itself, so an error common to both libraries would still
        // fail. Separation is measured between the skins, hence both radii come off as well.
        EXPECT_NEAR(deepest, -depth - edge.m_radius - box.m_radius, 1e-4f) << "trial " << trial;
    }
}

TEST(SolverCollisionPeer, DistanceMatchesBox2DColdAndWithTheCache)
{
    test::RandomShapes random(2955);
    int32_t separated = 0;
    int32_t quickRepeats = 0;
    for (int32_t trial = 0; trial < 3000; ++trial)
    {
        b2PolygonShape polygonA = random.Polygon(random.Uniform(0.2f, 1.0f));
        b2PolygonShape polygonB = random.Polygon(random.Uniform(0.2f, 1.0f));
        b2CircleShape circle = RandomCircle(random);
        // Polygons against polygons, and a third of the time against a circle.
        const b2Shape* a = &polygonA;
        // The cast gives both branches a common pointer type. The circle comes every third trial
        // and the radii every second, so any six trials in a row cover all four combinations.
        const b2Shape* b = trial % 3 == 0 ? static_cast<const b2Shape*>(&circle) : &polygonB;
        const peer::Shape peerA = ToPeer(polygonA);
        const peer::Shape peerB = trial % 3 == 0 ? ToPeer(circle) : ToPeer(polygonB);
        const bool useRadii = trial % 2 == 0;
        const b2Transform xfA = random.Pose(1.0f);
        b2Transform xfB = random.Pose(1.0f);
        xfB.p = xfA.p + random.Point(2.0f);

        b2DistanceInput input;
        input.proxyA.Set(a, 0);
        input.proxyB.Set(b, 0);
        input.transformA = xfA;
        input.transformB = xfB;
        input.useRadii = useRadii;
        b2SimplexCache cache;
        // A zero count means no saved simplex, so the first query starts cold. The cache is then
        // left alone, because the two later queries start from what the previous one stored.
        cache.count = 0;
        b2DistanceOutput output;
        b2Distance(&output, &cache, &input);
        peer::SimplexCache peerCache{};
        const peer::DistanceResult expected = peer::Distance(peerA, ToPeer(xfA), peerB, ToPeer(xfB), useRadii, &peerCache);
        EXPECT_NEAR(output.distance, expected.distance, kTolerance) << "trial " << trial;
        // Overlapping shapes have no unique closest points, so the points are compared only when
        // the shapes are apart.
        if (expected.distance > 0.0f)
        {
            ++separated;
            ExpectNear(output.pointA, expected.pointA, kTolerance, "point A", trial);
            ExpectNear(output.pointB, expected.pointB, kTolerance, "point B", trial);
        }
        EXPECT_EQ(cache.count, peerCache.count) << "trial " << trial;

        // The same query again converges at once from the cache, as the peer's does.
        b2DistanceOutput again;
        b2Distance(&again, &cache, &input);
        const peer::DistanceResult expectedRepeat = peer::Distance(peerA, ToPeer(xfA), peerB, ToPeer(xfB), useRadii, &peerCache);
        // Equal iteration counts show that both searches take equally many steps, which equal
        // distances alone would not.
        EXPECT_EQ(again.iterations, expectedRepeat.iterations) << "trial " << trial;
        quickRepeats += again.iterations <= 2 ? 1 : 0;
        // Compared with our own cold answer: the cache may shorten the search but must not change
        // the result.
        EXPECT_NEAR(again.distance, output.distance, kTolerance) << "trial " << trial;

        // A small motion, both warm-started from their own caches.
        input.transformB.p += b2Vec2(0.01f, -0.02f);
        b2Distance(&again, &cache, &input);
        // The moved pose is in input.transformB; xfB still holds the old one and would give the
        // peer a different query.
        const peer::DistanceResult expectedAgain =
            peer::Distance(peerA, ToPeer(xfA), peerB, ToPeer(input.transformB), useRadii, &peerCache);
        EXPECT_NEAR(again.distance, expectedAgain.distance, kTolerance) << "trial " << trial;
        EXPECT_EQ(again.iterations, expectedAgain.iterations) << "trial " << trial;
    }
    EXPECT_GT(separated, 1000);
    // Nearly every repeated query takes one or two support searches.
    EXPECT_GT(quickRepeats, 2950);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

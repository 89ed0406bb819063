// Manifolds, distance, overlap and time of impact on hand-computed cases.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Collision/Distance.h"
#include "Modules/Physics2D/Solver/Collision/PolygonClipping.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Collision/TimeOfImpact.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
b2Transform At(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

TEST(SolverCollisionRows, RecordLayouts)
{
    static_assert(sizeof(b2ContactFeature) == 4);
    b2ContactID id;
    id.key = 0;
    id.cf.indexA = 1;
    id.cf.indexB = 2;
    id.cf.typeA = b2ContactFeature::e_face;
    id.cf.typeB = b2ContactFeature::e_vertex;
    // Little-endian: indexA is the lowest byte of the key.
    EXPECT_EQ(id.key, 0x00010201u);
    EXPECT_EQ(int(b2Manifold::e_circles), 0);
    EXPECT_EQ(int(b2Manifold::e_faceA), 1);
    EXPECT_EQ(int(b2Manifold::e_faceB), 2);
}

// Two unit boxes, B resting 0.1 deep on A's top face, jittered by less than the reference
// tolerance over 60 steps: the same two face-A points and keys throughout.
TEST(SolverCollisionRows, RestingBoxesKeepTheirKeys)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2Manifold first;
    b2CollidePolygons(&first, &box, At(0.0f, 0.0f), &box, At(0.1f, 0.9f));
    ASSERT_EQ(first.pointCount, 2);
    EXPECT_EQ(first.type, b2Manifold::e_faceA);
    EXPECT_NEAR(first.localNormal.y, 1.0f, 1e-6f);
    EXPECT_NE(first.points[0].id.key, first.points[1].id.key);
    b2WorldManifold world;
    world.Initialize(&first, At(0.0f, 0.0f), box.m_radius, At(0.1f, 0.9f), box.m_radius);
    EXPECT_NEAR(world.separations[0], -0.1f - 2.0f * box.m_radius, 1e-5f);
    EXPECT_NEAR(world.separations[1], -0.1f - 2.0f * box.m_radius, 1e-5f);

    for (int32_t step = 0; step < 60; ++step)
    {
        const float jitter = 1e-4f * std::sin(0.7f * float(step));
        b2Manifold manifold;
        b2CollidePolygons(&manifold, &box, At(0.0f, 0.0f), &box, At(0.1f + jitter, 0.9f + jitter, 0.5f * jitter));
        ASSERT_EQ(manifold.pointCount, 2) << "step " << step;
        EXPECT_EQ(manifold.type, b2Manifold::e_faceA) << "step " << step;
        EXPECT_EQ(manifold.points[0].id.key, first.points[0].id.key) << "step " << step;
        EXPECT_EQ(manifold.points[1].id.key, first.points[1].id.key) << "step " << step;
        b2PointState state1[2], state2[2];
        b2GetPointStates(state1, state2, &first, &manifold);
        EXPECT_EQ(state1[0], b2_persistState);
        EXPECT_EQ(state2[1], b2_persistState);
    }
}

// The largest face separation of poly1 against poly2, as the reference choice sees it.
float MaxSeparation(const b2PolygonShape& poly1, const b2Transform& xf1, const b2PolygonShape& poly2, const b2Transform& xf2)
{
    float best = -b2_maxFloat;
    for (int32_t i = 0; i < poly1.m_count; ++i)
    {
        const b2Vec2 n = b2Mul(xf1.q, poly1.m_normals[i]);
        const b2Vec2 v = b2Mul(xf1, poly1.m_vertices[i]);
        float least = b2_maxFloat;
        for (int32_t j = 0; j < poly2.m_count; ++j)
            least = b2Min(least, b2Dot(n, b2Mul(xf2, poly2.m_vertices[j]) - v));
        best = b2Max(best, least);
    }
    return best;
}

// A narrow box under a wide one tilted by a small angle: the wide box's face is better by about
// half the angle. Below 0.0005 better A stays the reference, above it B takes over.
TEST(SolverCollisionRows, ReferenceFaceTolerance)
{
    b2PolygonShape a;
    a.SetAsBox(0.5f, 0.5f);
    b2PolygonShape b;
    b.SetAsBox(1.0f, 0.5f);
    int32_t keptA = 0, tookB = 0;
    for (int32_t step = 1; step <= 40; ++step)
    {
        const b2Transform xfA = At(0.0f, 0.0f);
        const b2Transform xfB = At(0.0f, 0.95f, 0.0001f * float(step));
        const float difference = MaxSeparation(b, xfB, a, xfA) - MaxSeparation(a, xfA, b, xfB);
        if (std::fabs(difference - 0.0005f) < 2e-5f)
            continue;
        b2Manifold manifold;
        b2CollidePolygons(&manifold, &a, xfA, &b, xfB);
        ASSERT_EQ(manifold.pointCount, 2) << "step " << step;
        if (difference < 0.0005f)
        {
            ++keptA;
            EXPECT_EQ(manifold.type, b2Manifold::e_faceA) << "difference " << difference;
        }
        else
        {
            ++tookB;
            EXPECT_EQ(manifold.type, b2Manifold::e_faceB) << "difference " << difference;
        }
    }
    // The row of 0.0004 and rows past the tolerance both occur.
    EXPECT_GT(keptA, 5);
    EXPECT_GT(tookB, 5);
}

TEST(SolverCollisionRows, CircleAtTheVertexRegionBoundaryTakesTheVertex)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    // Above the top-right corner, straight up: u1 = 0 on the right face, whose region the vertex
    // takes; the normal points from the corner to the centre.
    b2Manifold manifold;
    b2CollidePolygonAndCircle(&manifold, &box, At(0.0f, 0.0f), &circle, At(1.3f, 1.0f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, b2Manifold::e_faceA);
    EXPECT_FLOAT_EQ(manifold.localPoint.x, 1.0f);
    EXPECT_FLOAT_EQ(manifold.localPoint.y, 1.0f);
    EXPECT_NEAR(manifold.localNormal.x, 1.0f, 1e-6f);
    EXPECT_NEAR(manifold.localNormal.y, 0.0f, 1e-6f);

    // The centre inside: the face midpoint.
    b2CollidePolygonAndCircle(&manifold, &box, At(0.0f, 0.0f), &circle, At(0.2f, 0.9f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_FLOAT_EQ(manifold.localPoint.x, 0.0f);
    EXPECT_FLOAT_EQ(manifold.localPoint.y, 1.0f);
    EXPECT_FLOAT_EQ(manifold.localNormal.y, 1.0f);
}

TEST(SolverCollisionRows, WorldManifoldRows)
{
    // Two circles at one centre: the normal (1, 0).
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2Manifold manifold;
    b2CollideCircles(&manifold, &circle, At(2.0f, 3.0f), &circle, At(2.0f, 3.0f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, b2Manifold::e_circles);
    b2WorldManifold world;
    world.Initialize(&manifold, At(2.0f, 3.0f), 0.5f, At(2.0f, 3.0f), 0.5f);
    EXPECT_EQ(world.normal.x, 1.0f);
    EXPECT_EQ(world.normal.y, 0.0f);
    EXPECT_FLOAT_EQ(world.separations[0], -1.0f);
    EXPECT_FLOAT_EQ(world.points[0].x, 2.0f);

    // No points: the record stays as it was.
    b2Manifold empty;
    empty.pointCount = 0;
    b2WorldManifold untouched;
    untouched.normal.Set(7.0f, 8.0f);
    untouched.Initialize(&empty, At(0.0f, 0.0f), 1.0f, At(0.0f, 0.0f), 1.0f);
    EXPECT_EQ(untouched.normal.x, 7.0f);

    // Face B: the normal still points from A to B; a circle A under a box B.
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2PolygonShape small;
    small.SetAsBox(0.25f, 0.25f);
    b2CollidePolygons(&manifold, &small, At(0.0f, 0.0f, 0.3f), &box, At(0.0f, 1.2f));
    ASSERT_GT(manifold.pointCount, 0);
    ASSERT_EQ(manifold.type, b2Manifold::e_faceB);
    world.Initialize(&manifold, At(0.0f, 0.0f, 0.3f), small.m_radius, At(0.0f, 1.2f), box.m_radius);
    EXPECT_NEAR(world.normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(world.normal.y, 1.0f, 1e-6f);
    EXPECT_LT(world.separations[0], 0.0f);
}

TEST(SolverCollisionRows, PointStates)
{
    b2Manifold one;
    one.pointCount = 1;
    one.points[0].id.key = 5;
    b2Manifold none;
    none.pointCount = 0;
    b2PointState state1[2], state2[2];
    b2GetPointStates(state1, state2, &one, &none);
    EXPECT_EQ(state1[0], b2_removeState);
    EXPECT_EQ(state1[1], b2_nullState);
    EXPECT_EQ(state2[0], b2_nullState);
    b2GetPointStates(state1, state2, &none, &one);
    EXPECT_EQ(state2[0], b2_addState);
    EXPECT_EQ(state1[0], b2_nullState);

    b2Manifold two;
    two.pointCount = 2;
    two.points[0].id.key = 9;
    two.points[1].id.key = 5;
    b2GetPointStates(state1, state2, &one, &two);
    EXPECT_EQ(state1[0], b2_persistState);
    EXPECT_EQ(state2[0], b2_addState);
    EXPECT_EQ(state2[1], b2_persistState);
}

TEST(SolverCollisionRows, ClipSegmentToLine)
{
    b2ClipVertex in[2];
    in[0].v.Set(-1.0f, 0.0f);
    in[0].id.key = 0;
    in[0].id.cf.indexB = 3;
    in[1].v.Set(1.0f, 0.0f);
    in[1].id.key = 0;
    b2ClipVertex out[2];
    // Keep x ≤ 0.5: the first point and the crossing, which names the clipping vertex.
    ASSERT_EQ(b2ClipSegmentToLine(out, in, b2Vec2(1.0f, 0.0f), 0.5f, 6), 2);
    EXPECT_EQ(out[0].v.x, -1.0f);
    EXPECT_FLOAT_EQ(out[1].v.x, 0.5f);
    EXPECT_EQ(out[1].id.cf.indexA, 6);
    EXPECT_EQ(out[1].id.cf.indexB, 3);
    EXPECT_EQ(out[1].id.cf.typeA, b2ContactFeature::e_vertex);
    EXPECT_EQ(out[1].id.cf.typeB, b2ContactFeature::e_face);
    // Both beyond: nothing.
    EXPECT_EQ(b2ClipSegmentToLine(out, in, b2Vec2(1.0f, 0.0f), -2.0f, 0), 0);
}

TEST(SolverCollisionRows, AABBRayCast)
{
    b2AABB box;
    box.lowerBound.Set(0.0f, 0.0f);
    box.upperBound.Set(1.0f, 1.0f);
    const struct
    {
        b2Vec2 p1, p2;
        float maxFraction;
        bool hit;
        float fraction;
        b2Vec2 normal;
    } rows[] = {
        {{-1.0f, 0.5f}, {2.0f, 0.5f}, 1.0f, true, 1.0f / 3.0f, {-1.0f, 0.0f}},
        {{0.5f, 3.0f}, {0.5f, -1.0f}, 1.0f, true, 0.5f, {0.0f, 1.0f}},
        {{-1.0f, 0.5f}, {2.0f, 0.5f}, 0.3f, false, 0.0f, {0.0f, 0.0f}},
        // Parallel to a slab, outside it.
        {{-1.0f, 1.5f}, {2.0f, 1.5f}, 1.0f, false, 0.0f, {0.0f, 0.0f}},
        // From inside: the entry lies behind the start.
        {{0.5f, 0.5f}, {2.0f, 0.5f}, 1.0f, false, 0.0f, {0.0f, 0.0f}},
    };
    for (const auto& row : rows)
    {
        b2RayCastOutput output{};
        EXPECT_EQ(box.RayCast(&output, b2RayCastInput{row.p1, row.p2, row.maxFraction}), row.hit);
        if (!row.hit)
            continue;
        EXPECT_FLOAT_EQ(output.fraction, row.fraction);
        EXPECT_EQ(output.normal.x, row.normal.x);
        EXPECT_EQ(output.normal.y, row.normal.y);
    }
}

// The rounded routine's fallback, the closest pair of the reference face's ends and the incident
// edge, on clip records made by hand: an incident vertex within the total radius of a reference
// end also lies inside the clip's side planes, so the clip itself keeps it, and only rounding
// reaches the fallback from real shapes.
TEST(SolverCollisionRows, RoundedFallbackTakesTheClosestCorners)
{
    b2PolygonShape a;
    a.SetAsBox(0.5f, 0.5f);
    a.m_radius = 0.2f;
    b2PolygonShape b = a;
    b2PolygonClip clip;
    clip.poly1 = &a;
    clip.poly2 = &b;
    clip.xf1 = At(0.0f, 0.0f);
    clip.xf2 = At(1.2f, 1.1f);
    clip.totalRadius = 0.4f;
    // A's right face: v11 = vertex 1 (0.5, -0.5), v12 = vertex 2 (0.5, 0.5); B's bottom face:
    // vertices 0 (-0.5, -0.5) and 1 (0.5, -0.5), at (0.7, 0.6) and (1.7, 0.6) in the world.
    clip.referenceIndex1 = 1;
    clip.referenceIndex2 = 2;
    clip.v11 = b2Vec2(0.5f, -0.5f);
    clip.v12 = b2Vec2(0.5f, 0.5f);
    clip.incidentEdge[0].v = b2Mul(clip.xf2, b.m_vertices[0]);
    clip.incidentEdge[0].id.cf.indexB = 0;
    clip.incidentEdge[1].v = b2Mul(clip.xf2, b.m_vertices[1]);
    clip.incidentEdge[1].id.cf.indexB = 1;
    const struct
    {
        bool flip;
        b2Vec2 localPoint;
        b2Vec2 pointLocalPoint;
    } rows[] = {
        // A is the reference: its corner first, B's corner in B's frame.
        {false, {0.5f, 0.5f}, {-0.5f, -0.5f}},
        // B is the reference (poly1 is B's record): A's corner is the incident one.
        {true, {-0.5f, -0.5f}, {0.5f, 0.5f}},
    };
    for (const auto& row : rows)
    {
        clip.flip = row.flip;
        b2Manifold manifold;
        b2CollideClosestCorners(&manifold, clip);
        ASSERT_EQ(manifold.pointCount, 1);
        EXPECT_EQ(manifold.type, b2Manifold::e_circles);
        EXPECT_EQ(manifold.points[0].id.key, 0u);
        EXPECT_EQ(manifold.localNormal.x, 0.0f);
        EXPECT_EQ(manifold.localPoint, row.localPoint);
        EXPECT_EQ(manifold.points[0].localPoint, row.pointLocalPoint);
    }

    // The corners 0.3 apart on both axes are 0.42 apart: beyond the total radius, no point.
    clip.flip = false;
    clip.incidentEdge[0].v = b2Vec2(0.8f, 0.8f);
    b2Manifold manifold;
    b2CollideClosestCorners(&manifold, clip);
    EXPECT_EQ(manifold.pointCount, 0);

    // Equal distances to both ends: v12 and, of equal incident vertices, the second.
    clip.incidentEdge[0].v = b2Vec2(0.8f, 0.0f);
    clip.incidentEdge[1].v = b2Vec2(0.8f, 0.0f);
    clip.v11 = b2Vec2(0.5f, -0.1f);
    clip.v12 = b2Vec2(0.5f, 0.1f);
    b2CollideClosestCorners(&manifold, clip);
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.localPoint, a.m_vertices[2]);
    EXPECT_EQ(manifold.points[0].localPoint, b.m_vertices[1]);
}

TEST(SolverCollisionRows, RoundedPolygonsAsPlainOnesWhereTheFacesMeet)
{
    b2PolygonShape a;
    a.SetAsBox(0.5f, 0.5f);
    a.m_radius = 0.2f;
    const b2PolygonShape b = a;
    const b2Transform xfA = At(0.0f, 0.0f);
    b2Manifold rounded, plain;
    // Farther apart than the skins: nothing from either.
    b2CollideRoundedPolygons(&rounded, &a, xfA, &b, At(1.5f, 1.5f));
    EXPECT_EQ(rounded.pointCount, 0);
    // Face to face the rounded routine is the plain one.
    b2CollideRoundedPolygons(&rounded, &a, xfA, &b, At(0.2f, 1.3f));
    b2CollidePolygons(&plain, &a, xfA, &b, At(0.2f, 1.3f));
    ASSERT_EQ(rounded.pointCount, 2);
    EXPECT_EQ(plain.pointCount, 2);
    EXPECT_EQ(rounded.type, plain.type);
    EXPECT_EQ(rounded.points[0].id.key, plain.points[0].id.key);
    EXPECT_EQ(rounded.points[1].id.key, plain.points[1].id.key);
    EXPECT_EQ(rounded.points[1].localPoint, plain.points[1].localPoint);
}

// Capsules collide as two-vertex polygons with their radius.
TEST(SolverCollisionRows, CapsulesThroughTheTwoPointPolygon)
{
    b2PolygonShape capsule;
    capsule.SetAsEdge(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    capsule.m_radius = 0.25f;
    ASSERT_EQ(capsule.m_count, 2);

    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2Manifold manifold;
    b2CollidePolygonAndCircle(&manifold, &capsule, At(0.0f, 0.0f), &circle, At(0.3f, 0.7f));
    ASSERT_EQ(manifold.pointCount, 1);
    b2WorldManifold world;
    world.Initialize(&manifold, At(0.0f, 0.0f), capsule.m_radius, At(0.3f, 0.7f), circle.m_radius);
    EXPECT_NEAR(world.normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(world.separations[0], 0.7f - 0.75f, 1e-5f);
    // Beyond the end cap: the normal from the end.
    b2CollidePolygonAndCircle(&manifold, &capsule, At(0.0f, 0.0f), &circle, At(1.5f, 0.3f));
    ASSERT_EQ(manifold.pointCount, 1);
    world.Initialize(&manifold, At(0.0f, 0.0f), capsule.m_radius, At(1.5f, 0.3f), circle.m_radius);
    EXPECT_NEAR(world.separations[0], std::sqrt(0.25f + 0.09f) - 0.75f, 1e-5f);

    // A box resting on the capsule: two points, both 0.05 deep.
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2CollideRoundedPolygons(&manifold, &capsule, At(0.0f, 0.0f), &box, At(0.2f, 0.5f + 0.25f + box.m_radius - 0.05f));
    ASSERT_EQ(manifold.pointCount, 2);
    world.Initialize(&manifold, At(0.0f, 0.0f), capsule.m_radius, At(0.2f, 0.5f + 0.25f + box.m_radius - 0.05f), box.m_radius);
    EXPECT_NEAR(world.separations[0], -0.05f, 1e-5f);
    EXPECT_NEAR(world.separations[1], -0.05f, 1e-5f);

    // A capsule standing on another's middle.
    b2PolygonShape other = capsule;
    // Its lower end 0.4 above A's segment, the skins 0.1 deep.
    b2CollideRoundedPolygons(&manifold, &capsule, At(0.0f, 0.0f), &other, At(0.0f, 1.4f, 0.5f * b2_pi));
    ASSERT_EQ(manifold.pointCount, 1);
    world.Initialize(&manifold, At(0.0f, 0.0f), capsule.m_radius, At(0.0f, 1.4f, 0.5f * b2_pi), other.m_radius);
    EXPECT_NEAR(world.separations[0], -0.1f, 1e-5f);
    EXPECT_NEAR(world.points[0].x, 0.0f, 1e-5f);
}

TEST(SolverDistanceRows, CirclesAndProxies)
{
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2DistanceInput input;
    input.proxyA.Set(&circle, 0);
    input.proxyB.Set(&circle, 0);
    input.transformA = At(0.0f, 0.0f);
    input.transformB = At(3.0f, 0.0f);
    input.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    EXPECT_FLOAT_EQ(output.distance, 1.0f);
    EXPECT_FLOAT_EQ(output.pointA.x, 1.0f);
    EXPECT_FLOAT_EQ(output.pointB.x, 2.0f);

    input.transformB = At(1.5f, 0.0f);
    cache.count = 0;
    b2Distance(&output, &cache, &input);
    EXPECT_EQ(output.distance, 0.0f);
    EXPECT_FLOAT_EQ(output.pointA.x, 0.75f);
    EXPECT_FLOAT_EQ(output.pointB.x, 0.75f);

    // Without the radii: the centres.
    input.useRadii = false;
    b2Distance(&output, &cache, &input);
    EXPECT_FLOAT_EQ(output.distance, 1.5f);

    // The point proxy of the queries that have no shape.
    input.proxyB.SetPoint(b2Vec2(0.0f, 0.0f), 0.25f);
    input.transformB = At(0.0f, 2.0f);
    input.useRadii = true;
    cache.count = 0;
    b2Distance(&output, &cache, &input);
    EXPECT_FLOAT_EQ(output.distance, 0.75f);
}

TEST(SolverDistanceRows, ProxiesOfEveryShape)
{
    b2Vec2 two[2] = {b2Vec2(1.0f, 2.0f), b2Vec2(3.0f, 4.0f)};
    b2ChainShape chain;
    chain.CreateChain(two, 2);
    b2DistanceProxy proxy;
    proxy.Set(&chain, 0);
    ASSERT_EQ(proxy.m_count, 2);
    EXPECT_EQ(proxy.m_vertices, proxy.m_buffer);
    EXPECT_EQ(proxy.GetVertex(0), two[0]);
    EXPECT_EQ(proxy.GetVertex(1), two[1]);
    EXPECT_EQ(proxy.m_radius, chain.m_radius);

    b2EdgeShape edge;
    edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.5f));
    proxy.Set(&edge, 0);
    ASSERT_EQ(proxy.m_count, 2);
    EXPECT_EQ(proxy.GetVertex(1), edge.m_vertex2);

    b2CapsuleShape capsule;
    capsule.Set(b2Vec2(0.0f, -1.0f), b2Vec2(0.0f, 1.0f), 0.3f);
    proxy.Set(&capsule, 0);
    ASSERT_EQ(proxy.m_count, 2);
    EXPECT_EQ(proxy.GetVertex(0), capsule.m_vertex1);
    EXPECT_EQ(proxy.m_radius, 0.3f);

    // The support: the first of equal vertices.
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    proxy.Set(&box, 0);
    EXPECT_EQ(proxy.m_count, 4);
    const int32_t support = proxy.GetSupport(b2Vec2(1.0f, 0.0f));
    EXPECT_EQ(proxy.GetVertex(support).x, 1.0f);
    for (int32_t i = 0; i < support; ++i)
        EXPECT_LT(proxy.GetVertex(i).x, 1.0f);
}

TEST(SolverDistanceRows, EmptyProxyAndStaleCache)
{
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2DistanceInput input;
    input.proxyA.Set(&circle, 0);
    // A chain without children gives no proxy vertices.
    b2ChainShape empty;
    input.proxyB.Set(&empty, 0);
    EXPECT_EQ(input.proxyB.m_count, 0);
    input.transformA = At(0.0f, 0.0f);
    input.transformB = At(1.0f, 0.0f);
    input.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    EXPECT_EQ(output.distance, b2_maxFloat);
    EXPECT_EQ(cache.count, 0);

    // A shape of no known type empties a proxy that held a circle.
    b2CircleShape unknown;
    unknown.m_type = b2Shape::e_typeCount;
    input.proxyB.Set(&circle, 0);
    input.proxyB.Set(&unknown, 0);
    EXPECT_EQ(input.proxyB.m_count, 0);
    b2Distance(&output, &cache, &input);
    EXPECT_EQ(output.distance, b2_maxFloat);

    // A cache from a polygon pair read with a circle pair: its indices are out of range and it is
    // dropped rather than read past the circle's one vertex.
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    cache.count = 2;
    cache.metric = 1.0f;
    cache.indexA[0] = 3;
    cache.indexB[0] = 2;
    cache.indexA[1] = 2;
    cache.indexB[1] = 2;
    input.proxyB.Set(&circle, 0);
    input.transformB = At(3.0f, 0.0f);
    b2Distance(&output, &cache, &input);
    EXPECT_FLOAT_EQ(output.distance, 1.0f);

    // A cache whose metric is far from the simplex's own is discarded: the same answer.
    input.proxyA.Set(&box, 0);
    input.proxyB.Set(&box, 0);
    input.transformB = At(3.0f, 0.5f);
    cache.count = 0;
    b2Distance(&output, &cache, &input);
    const float fresh = output.distance;
    ASSERT_EQ(cache.count, 2);
    cache.metric *= 3.0f;
    b2Distance(&output, &cache, &input);
    EXPECT_FLOAT_EQ(output.distance, fresh);
    EXPECT_FLOAT_EQ(fresh, 1.0f - 2.0f * box.m_radius);
}

TEST(SolverDistanceRows, OverlapOfSkinnedBoxes)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    ASSERT_EQ(box.m_radius, 0.01f);
    const struct
    {
        float gap;
        bool overlap;
    } rows[] = {{0.015f, true}, {0.025f, false}, {-0.1f, true}, {0.0199f, true}};
    for (const auto& row : rows)
        EXPECT_EQ(b2TestOverlap(&box, 0, &box, 0, At(0.0f, 0.0f), At(1.0f + row.gap, 0.0f)), row.overlap) << "gap " << row.gap;
}

b2Sweep Linear(const b2Vec2& from, const b2Vec2& to, float a0 = 0.0f, float a = 0.0f)
{
    b2Sweep sweep;
    sweep.localCenter.SetZero();
    sweep.c0 = from;
    sweep.c = to;
    sweep.a0 = a0;
    sweep.a = a;
    sweep.alpha0 = 0.0f;
    return sweep;
}

TEST(SolverTimeOfImpactRows, Rows)
{
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2TOIInput input;
    input.proxyA.Set(&circle, 0);
    input.proxyB.Set(&circle, 0);
    input.tMax = 1.0f;
    const float target = 1.0f - 3.0f * b2_linearSlop;
    const float tolerance = 0.25f * b2_linearSlop;

    // Towards each other, their surfaces meeting at half the sweep.
    input.sweepA = Linear(b2Vec2(-1.0f, 0.0f), b2Vec2(0.0f, 0.0f));
    input.sweepB = Linear(b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 0.0f));
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    EXPECT_EQ(output.state, b2TOIOutput::e_touching);
    EXPECT_NEAR(output.t, 0.5f, 0.01f);
    const float gap = 2.0f - 2.0f * output.t;
    EXPECT_GE(gap, target - tolerance);
    EXPECT_LE(gap, target + tolerance);

    // Passing by, never within the target.
    input.sweepA = Linear(b2Vec2(-2.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    input.sweepB = Linear(b2Vec2(-2.0f, 2.0f), b2Vec2(2.0f, 2.0f));
    b2TimeOfImpact(&output, &input);
    EXPECT_EQ(output.state, b2TOIOutput::e_separated);
    EXPECT_EQ(output.t, 1.0f);

    // Overlapping at the start.
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    input.proxyA.Set(&box, 0);
    input.proxyB.Set(&box, 0);
    input.sweepA = Linear(b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    input.sweepB = Linear(b2Vec2(0.5f, 0.0f), b2Vec2(3.0f, 0.0f));
    b2TimeOfImpact(&output, &input);
    EXPECT_EQ(output.state, b2TOIOutput::e_overlapped);
    EXPECT_EQ(output.t, 0.0f);

    // Within the target at the start: touching at once.
    input.sweepB = Linear(b2Vec2(1.005f, 0.0f), b2Vec2(3.0f, 0.0f));
    b2TimeOfImpact(&output, &input);
    EXPECT_EQ(output.state, b2TOIOutput::e_touching);
    EXPECT_EQ(output.t, 0.0f);

    // A spinning box sweeping into a resting one: the gap at t is on target.
    input.sweepA = Linear(b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f));
    input.sweepB = Linear(b2Vec2(3.0f, 0.2f), b2Vec2(0.0f, 0.2f), 0.0f, 3.0f);
    input.tMax = 0.9f;
    b2TimeOfImpact(&output, &input);
    ASSERT_EQ(output.state, b2TOIOutput::e_touching);
    b2Transform xfA, xfB;
    input.sweepA.GetTransform(&xfA, output.t);
    input.sweepB.GetTransform(&xfB, output.t);
    b2DistanceInput distance;
    distance.proxyA = input.proxyA;
    distance.proxyB = input.proxyB;
    distance.transformA = xfA;
    distance.transformB = xfB;
    distance.useRadii = false;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput at;
    b2Distance(&at, &cache, &distance);
    const float boxTarget = b2_linearSlop;
    EXPECT_GE(at.distance, boxTarget - tolerance);
    EXPECT_LE(at.distance, boxTarget + tolerance);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

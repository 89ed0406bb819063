// The shapes against Box2D 2.4.1 on the same seeded inputs: polygon hulls, mass and ray casts.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Physics2D/Solver/Tests/PeerRecords.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::FromPeer;
using test::ToPeer;

// Feeds seeded random shapes and rays to the solver's own shapes and to the Box2D library, then
// compares the answers within small tolerances. ToPeer turns our values into peer records, so both
// sides start from the same floats. The hull test hands over raw points, while the mass and ray
// tests convert a shape that is already built, so a hull difference can't show up there as a mass
// or ray difference. Each test owns its random stream, and the draws depend on their order: an
// added draw changes the inputs that follow it.
TEST(SolverShapePeer, PolygonSetMatchesBox2D)
{
    test::RandomShapes random(2941);
    for (int32_t trial = 0; trial < 2000; ++trial)
    {
        const int32_t count = random.Integer(3, 8);
        b2Vec2 points[8];
        peer::Vec peerPoints[8];
        for (int32_t i = 0; i < count; ++i)
        {
            points[i] = random.Point(trial % 2 == 0 ? 1.0f : 20.0f);
            peerPoints[i] = ToPeer(points[i]);
        }
        b2PolygonShape polygon;
        polygon.Set(points, count);
        const peer::Polygon expected = peer::SetPolygon(peerPoints, count);
        // Fatal, because the loop below indexes the expected arrays with our count. Comparing by
        // index also requires the same starting vertex, not just the same set of corners.
        ASSERT_EQ(polygon.m_count, expected.count) << "trial " << trial;
        for (int32_t i = 0; i < polygon.m_count; ++i)
        {
            // From magnitude 16 upwards neighbouring floats are about 1.9e-6 apart, so there this
            // tolerance accepts nothing but the identical value.
            EXPECT_NEAR(polygon.m_vertices[i].x, expected.vertices[i].x, 1e-6f) << "trial " << trial << " vertex " << i;
            EXPECT_NEAR(polygon.m_vertices[i].y, expected.vertices[i].y, 1e-6f) << "trial " << trial << " vertex " << i;
            EXPECT_NEAR(polygon.m_normals[i].x, expected.normals[i].x, 1e-6f) << "trial " << trial << " normal " << i;
            EXPECT_NEAR(polygon.m_normals[i].y, expected.normals[i].y, 1e-6f) << "trial " << trial << " normal " << i;
            // Two successive edges; the modulo wraps them past the last vertex. A strictly
            // positive cross product means a left turn, so collinear or duplicate corners fail as
            // well as a clockwise order.
            const b2Vec2 e1 = polygon.m_vertices[(i + 1) % polygon.m_count] - polygon.m_vertices[i];
            const b2Vec2 e2 = polygon.m_vertices[(i + 2) % polygon.m_count] - polygon.m_vertices[(i + 1) % polygon.m_count];
            EXPECT_GT(b2Cross(e1, e2), 0.0f) << "counter-clockwise, trial " << trial;
        }
        // Rounding in the centroid grows with its distance from the origin: a centroid of (10, -5)
        // gives scale 16 and a tolerance of 1.6e-4.
        const float scale = 1.0f + std::fabs(expected.centroid.x) + std::fabs(expected.centroid.y);
        EXPECT_NEAR(polygon.m_centroid.x, expected.centroid.x, 1e-5f * scale) << "trial " << trial;
        EXPECT_NEAR(polygon.m_centroid.y, expected.centroid.y, 1e-5f * scale) << "trial " << trial;
    }
}

// Mass and inertia are compared relatively, so a mass of 200 may differ by 0.002 and an expected
// zero must be met exactly. The centre gets an added 1, which keeps its tolerance above zero near
// the origin.
void ExpectMass(const b2MassData& ours, const peer::Mass& expected, int32_t trial)
{
    EXPECT_NEAR(ours.mass, expected.mass, 1e-5f * std::fabs(expected.mass)) << "trial " << trial;
    const float centre = 1e-5f * (1.0f + std::fabs(expected.center.x) + std::fabs(expected.center.y));
    EXPECT_NEAR(ours.center.x, expected.center.x, centre) << "trial " << trial;
    EXPECT_NEAR(ours.center.y, expected.center.y, centre) << "trial " << trial;
    EXPECT_NEAR(ours.I, expected.inertia, 1e-5f * std::fabs(expected.inertia)) << "trial " << trial;
}

TEST(SolverShapePeer, MassOfPolygonsAndCirclesMatchesBox2D)
{
    test::RandomShapes random(2942);
    for (int32_t trial = 0; trial < 1000; ++trial)
    {
        const float density = random.Uniform(0.01f, 50.0f);
        b2PolygonShape polygon = random.Polygon(random.Uniform(0.1f, 5.0f));
        // Moved off the origin, so the centroid term of the inertia counts.
        b2Vec2 moved[8];
        const b2Vec2 offset = random.Point(3.0f);
        for (int32_t i = 0; i < polygon.m_count; ++i)
            moved[i] = polygon.m_vertices[i] + offset;
        // Set builds the hull anew from the shifted copy, and the peer record is taken from the
        // result, after this call.
        polygon.Set(moved, polygon.m_count);
        b2MassData ours{};
        polygon.ComputeMass(&ours, density);
        ExpectMass(ours, peer::ComputeMass(ToPeer(polygon), density), trial);

        b2CircleShape circle;
        circle.m_p = random.Point(3.0f);
        circle.m_radius = random.Uniform(0.05f, 4.0f);
        circle.ComputeMass(&ours, density);
        ExpectMass(ours, peer::ComputeMass(ToPeer(circle), density), trial);
    }
}

// Rays from anywhere around the shape (so some start inside it) to anywhere, with maxFraction
// often short of the shape.
struct RayTally
{
    int32_t hits = 0;
    int32_t misses = 0;
};

// The fraction where a ray crosses a segment at a shallow angle is ill-conditioned: two sound
// formulations (or two compilers) differ there by a few ulps over the sine of the angle.
float FractionTolerance(const b2Shape& shape, const b2Transform& xf, const b2RayCastInput& input)
{
    // The looser tolerance is for edges alone; this check also makes the cast below valid.
    if (shape.GetType() != b2Shape::e_edge)
        return 1e-6f;
    const b2EdgeShape& edge = static_cast<const b2EdgeShape&>(shape);
    b2Vec2 direction = input.p2 - input.p1;
    direction.Normalize();
    // Only the rotation is applied, since a direction doesn't change with the body's position.
    b2Vec2 along = b2Mul(xf.q, edge.m_vertex2 - edge.m_vertex1);
    along.Normalize();
    // The cross product of two unit vectors is the sine of their angle. A perpendicular ray gets
    // 1e-6 and one at 30 degrees 2e-6; the floor of 0.25 stops the growth at 4e-6 and avoids
    // dividing by zero for a parallel ray.
    return 1e-6f / b2Max(std::fabs(b2Cross(direction, along)), 0.25f);
}

void ExpectRaysMatch(const b2Shape& shape, const peer::Shape& peerShape, test::RandomShapes& random, RayTally* tally)
{
    for (int32_t trial = 0; trial < 10000; ++trial)
    {
        const b2Transform xf = random.Pose(1.0f);
        b2RayCastInput input;
        // Both ends are drawn around the body's position, so moving the pose doesn't carry the
        // shape away from its rays.
        input.p1 = xf.p + random.Point(3.0f);
        input.p2 = xf.p + random.Point(3.0f);
        input.maxFraction = trial % 3 == 0 ? random.Uniform(0.0f, 0.6f) : 1.0f;
        b2RayCastOutput output{};
        const bool hit = shape.RayCast(&output, input, xf, 0);
        peer::RayHit expected{};
        const bool expectedHit =
            peer::RayCast(peerShape, ToPeer(xf), peer::Ray{ToPeer(input.p1), ToPeer(input.p2), input.maxFraction}, &expected);
        // A fatal failure leaves just this function; the calling test goes on to check the tally.
        ASSERT_EQ(hit, expectedHit) << "trial " << trial;
        if (!hit)
        {
            ++tally->misses;
            continue;
        }
        ++tally->hits;
        EXPECT_NEAR(output.fraction, expected.fraction, FractionTolerance(shape, xf, input)) << "trial " << trial;
        EXPECT_NEAR(output.normal.x, expected.normal.x, 1e-6f) << "trial " << trial;
        EXPECT_NEAR(output.normal.y, expected.normal.y, 1e-6f) << "trial " << trial;
    }
}

TEST(SolverShapePeer, RayCastsMatchBox2D)
{
    test::RandomShapes random(2943);
    b2CircleShape circle;
    circle.m_p.Set(0.2f, -0.1f);
    circle.m_radius = 0.8f;
    b2PolygonShape box;
    box.SetAsBox(0.7f, 0.4f, b2Vec2(0.1f, 0.2f), 0.3f);
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1.0f, 0.3f), b2Vec2(0.9f, -0.5f));
    // The shape member refers to the locals above, and ToPeer runs while this array is built, so
    // the shapes must be fully set up before it.
    const struct
    {
        const char* name;
        const b2Shape& shape;
        peer::Shape peerShape;
    } cases[] = {{"circle", circle, ToPeer(circle)}, {"thin box", box, ToPeer(box)}, {"two-sided edge", edge, ToPeer(edge)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RayTally tally;
        ExpectRaysMatch(c.shape, c.peerShape, random, &tally);
        // Both answers are exercised in earnest.
        EXPECT_GT(tally.hits, 1000);
        // With 10000 rays per shape, at least a tenth must fall on either side; otherwise
        // agreement could come from rays that nearly all miss or nearly all hit.
        EXPECT_GT(tally.misses, 1000);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// The agents' wall boundaries: against DetourCrowd's dtLocalBoundary on the same random walled
// floors, the sorted insert's rows, and the update's rules of when walls are dropped or refreshed.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "Modules/AI/Crowd/AgentBoundary.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Crowd/Tests/Peer/DetourCorridorPeer.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Squared horizontal distance from p to the segment, in double.
double SegmentDistanceSq(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const double dx = double(b.x) - a.x, dz = double(b.z) - a.z;
    const double length = dx * dx + dz * dz;
    // A segment without length gives t = 0, so the distance is then measured to its first point.
    // The clamp below does the same for points beyond either end.
    double t = length > 0 ? ((double(p.x) - a.x) * dx + (double(p.z) - a.z) * dz) / length : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = a.x + t * dx - p.x, ez = a.z + t * dz - p.z;
    return ex * ex + ez * ez;
}

// 3 x 3 tiles of 2, 3, 4 or 6 divisions; about one quad in seven a hole and one in six of the
// second flag, which the filter of mask 1 excludes.
struct BoundaryWorld
{
    explicit BoundaryWorld(uint32_t seed)
    {
        // The generator's raw numbers are fixed by the C++ standard, and taking them by remainder
        // keeps the floors the same with every library.
        std::mt19937 random(seed);
        const int divisions[4] = {2, 3, 4, 6};
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
            {
                GridTileShape shape;
                shape.tileX = x;
                shape.tileY = y;
                shape.divisions = divisions[random() % 4];
                for (int q = 0; q < shape.divisions * shape.divisions; ++q)
                {
                    // One bit for each quad: 6 divisions need 36 bits, hence the 64-bit shift. The
                    // second flag is drawn only for quads that are not holes.
                    if (random() % 7 == 0)
                        shape.holes |= uint64_t(1) << q;
                    else if (random() % 6 == 0)
                        shape.secondFlag |= uint64_t(1) << q;
                }
                shapes.push_back(shape);
            }
        test = std::make_unique<TestMesh>();
        // Both sides are built from the same shapes, so any difference in walls comes from the
        // boundary code or the queries beneath it.
        detour = std::make_unique<DetourGridQuery>(shapes, 0.5f, true, 4096);
        for (const GridTileShape& shape : shapes)
        {
            const PolygonRef base = test->AddGrid(shape);
            const int count = test->mesh.TileOfRef(base)->header->polygonCount;
            // The base reference stands for polygon 0 of its tile, so the polygon index goes into
            // its low bits.
            for (int p = 0; p < count; ++p)
                polygons.push_back(base | PolygonRef(p));
        }
    }
    std::vector<GridTileShape> shapes;
    std::unique_ptr<TestMesh> test;
    std::unique_ptr<DetourGridQuery> detour;
    std::vector<PolygonRef> polygons;
};

// 2,000 random positions and ranges over four floors: equal walls in equal order, and distances
// equal to a double computation.
TEST(AgentBoundaryPeer, WallsEqualDetoursLocalBoundary)
{
    // These counts are checked at the end, so the test cannot pass by skipping its cases or
    // meeting no walls.
    int cases = 0, walls = 0, full = 0;
    std::mt19937 random(4611);
    std::uniform_real_distribution<float> unit(0.02f, 0.98f), rangeOf(0.3f, 5.0f);
    for (uint32_t seed = 1; seed <= 4; ++seed)
    {
        BoundaryWorld world(seed);
        ASSERT_TRUE(world.detour->IsValid());
        NavMeshPathQuery query;
        query.Setup(&world.test->mesh, 4096);
        for (int i = 0; i < 500; ++i)
        {
            const PolygonRef ref = world.polygons[random() % world.polygons.size()];
            // Alternates the filters: mask 1 turns second-flag polygons into walls, while 0xFFFF
            // lets them be crossed.
            const uint32_t mask = i % 2 == 0 ? 1u : 0xFFFFu;
            // The agent has to stand on a polygon its own filter accepts, so the other draws are
            // skipped and not counted.
            if ((world.test->mesh.GetRefFlags(ref) & mask) == 0)
                continue;
            Vector3f corners[6];
            world.test->mesh.GetPolygonShape(ref, corners, nullptr, 0);
            const float u = unit(random), v = unit(random);
            // Corners 0 and 2 are opposite, so u and v place the point inside the quad. Their
            // range of 0.02 to 0.98 keeps it off the edges.
            const Vector3f position(corners[0].x + (corners[2].x - corners[0].x) * u, 0.0f,
                                    corners[0].z + (corners[2].z - corners[0].z) * v);
            const float range = rangeOf(random);
            PathFilter filter;
            filter.includeMask = mask;
            AgentBoundary ours;
            ours.Update(ref, position, query, filter, range);
            const NavMeshTile* tile = world.test->mesh.TileOfRef(ref);
            // The two meshes are matched by tile and polygon index instead of by reference value.
            const int triple[3] = {tile->header->tileX, tile->header->tileY, int(GetRefPolygonIndex(ref))};
            const float at[3] = {position.x, position.y, position.z};
            const std::vector<float> theirs = DetourLocalBoundary(*world.detour, triple, at, range, mask);
            ++cases;
            // Each wall is six floats, two end points. A mismatch stops the test here because the
            // loop below indexes the peer's list by our count.
            ASSERT_EQ(size_t(ours.segmentCount) * 6, theirs.size()) << "case " << i << " of floor " << seed;
            EXPECT_EQ(ours.polygon, ref);
            EXPECT_EQ(ours.range, range);
            walls += ours.segmentCount;
            full += ours.segmentCount == AgentBoundary::kMaxSegments;
            for (int k = 0; k < ours.segmentCount; ++k)
            {
                const AgentBoundary::Segment& s = ours.segments[k];
                const float* t = theirs.data() + k * 6;
                EXPECT_NEAR(s.a.x, t[0], 1e-5f);
                EXPECT_NEAR(s.a.y, t[1], 1e-5f);
                EXPECT_NEAR(s.a.z, t[2], 1e-5f);
                EXPECT_NEAR(s.b.x, t[3], 1e-5f);
                EXPECT_NEAR(s.b.y, t[4], 1e-5f);
                EXPECT_NEAR(s.b.z, t[5], 1e-5f);
                // Worked out again from our own end points, so the stored distance is checked
                // independently of the peer.
                EXPECT_NEAR(s.distanceSq, SegmentDistanceSq(position, s.a, s.b), 1e-5);
                EXPECT_LE(s.distanceSq, range * range);
                if (k > 0)
                {
                    EXPECT_LE(ours.segments[k - 1].distanceSq, s.distanceSq);
                }
            }
        }
    }
    EXPECT_GT(cases, 1500);
    // On average more than one wall must be found per case.
    EXPECT_GT(walls, cases) << "walls are met";
    EXPECT_GT(full, 50) << "and the eight nearest are kept often";
}

TEST(AgentBoundaryRows, SortedInsert)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0);
    {
        // Ten walls, farthest first: the nearest eight stay, ascending.
        AgentBoundary boundary;
        // The first eight calls fill the list with 9 down to 2; then 1 pushes out 9 and 0 pushes
        // out 8, leaving 0 to 7. The end point carries the same number, so each wall is distinct.
        for (int i = 9; i >= 0; --i)
            boundary.AddSegment(a, Vector3f(float(i), 0, 0), float(i));
        ASSERT_EQ(boundary.segmentCount, 8);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(boundary.segments[k].distanceSq, float(k));
    }
    {
        // Ties: one equal to an inner entry goes before it; one equal to the last after it, or
        // nowhere once the list is full.
        AgentBoundary boundary;
        // The distances run 1, 3, then 1, 1, 3 and 1, 1, 3, 3. The z of the second end point marks
        // which wall went where, since equal distances cannot tell them apart.
        boundary.AddSegment(a, b, 1.0f);
        boundary.AddSegment(a, b, 3.0f);
        boundary.AddSegment(a, Vector3f(0, 0, 7), 1.0f); // equal to the first entry
        ASSERT_EQ(boundary.segmentCount, 3);
        EXPECT_EQ(boundary.segments[0].b.z, 7.0f) << "before the equal inner entry";
        boundary.AddSegment(a, Vector3f(0, 0, 9), 3.0f);
        EXPECT_EQ(boundary.segments[3].b.z, 9.0f) << "after the equal last entry";
        // Fills the list to exactly eight, so the next call meets a full list whose last entry
        // ties with it.
        for (int i = 0; i < 4; ++i)
            boundary.AddSegment(a, b, 3.0f);
        ASSERT_EQ(boundary.segmentCount, 8);
        boundary.AddSegment(a, Vector3f(0, 0, 5), 3.0f);
        for (int k = 0; k < 8; ++k)
            EXPECT_NE(boundary.segments[k].b.z, 5.0f) << "dropped from the full list";
        // Nearer than the last entry, so it still gets in: it lands behind the two walls at 1, at
        // index 2, and one wall at 3 drops out.
        boundary.AddSegment(a, Vector3f(0, 0, 4), 2.0f);
        EXPECT_EQ(boundary.segmentCount, 8);
        EXPECT_EQ(boundary.segments[2].b.z, 4.0f);
        EXPECT_EQ(boundary.segments[2].distanceSq, 2.0f);
        EXPECT_EQ(boundary.segments[7].distanceSq, 3.0f) << "the last one fell off";
    }
}

// One tile of 6 units in 3-unit quads: the only wall within reach of (1, 0, 4) is the floor's
// edge x = 0, exactly 1 away.
TEST(AgentBoundaryRows, RangeEdgeAndPolygonZero)
{
    TestMesh mesh;
    GridTileShape shape;
    const PolygonRef base = mesh.AddGrid(shape);
    NavMeshPathQuery query;
    query.Setup(&mesh.mesh, 1024);
    PathFilter filter;
    const PolygonRef quad = base | 1; // x 0..3, z 3..6
    AgentBoundary boundary;
    // These coordinates are exact in float, so the squared distance is exactly 1 and the test
    // really meets the limit.
    boundary.Update(quad, Vector3f(1, 0, 4), query, filter, 1.0f);
    ASSERT_EQ(boundary.segmentCount, 1) << "exactly at the range: kept";
    EXPECT_EQ(boundary.segments[0].distanceSq, 1.0f);
    EXPECT_EQ(boundary.segments[0].a.x, 0.0f);
    EXPECT_EQ(boundary.segments[0].b.x, 0.0f);
    // 0.999 squared is about 0.998, just below the wall's 1. The polygon is still recorded, so an
    // empty list does not mean that the update was refused.
    boundary.Update(quad, Vector3f(1, 0, 4), query, filter, 0.999f);
    EXPECT_EQ(boundary.segmentCount, 0) << "farther: skipped";
    EXPECT_EQ(boundary.polygon, quad);
    // The list was already empty from the call before, so it is the polygon and the centre that
    // show the boundary was reset.
    boundary.Update(0, Vector3f(1, 0, 4), query, filter, 1.0f);
    EXPECT_EQ(boundary.segmentCount, 0);
    EXPECT_EQ(boundary.polygon, 0u);
    EXPECT_EQ(boundary.centre.x, FLT_MAX);
}
} // namespace MORIX_TEST_LOCAL

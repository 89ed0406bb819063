// The walks and neighbourhood queries against Detour on the same random multi-tile grids (tiles of
// 2, 3, 4 or 6 divisions, so that borders carry partial links, holes and a second flag).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Holds one random grid twice, once as our mesh and once inside the Detour peer, plus what is
// needed to translate between them. The peer names a polygon by tile coordinates and index, so its
// answers pass through RefOf or Refs before they can be compared with ours.
struct PeerWorld
{
    std::vector<GridTileShape> shapes;
    std::unique_ptr<TestMesh> test;
    std::unique_ptr<DetourGridQuery> detour;
    // Maps tile coordinates to the ref of polygon 0 in that tile. The index bits of that ref are
    // zero, so OR-ing in an index gives the ref of a sibling polygon.
    std::map<std::pair<int, int>, PolygonRef> bases;
    // Lists the polygons of the nine tiles in insertion order. The tests draw their start polygons
    // from it, and the model test also uses a position here plus one as a polygon id.
    std::vector<PolygonRef> polygons;

    PolygonRef RefOf(int tileX, int tileY, int polygon) const
    {
        // A negative tileX stands for no polygon and becomes the null ref. For other coordinates,
        // at() throws if the tile was never added, so a bad key cannot turn into a plausible ref.
        if (tileX < 0)
            return 0;
        return bases.at({tileX, tileY}) | PolygonRef(polygon);
    }
    std::vector<PolygonRef> Refs(const std::vector<int>& keys) const
    {
        std::vector<PolygonRef> refs;
        // Keys are flat triples of tileX, tileY and index. An incomplete tail is ignored: with 7
        // values the loop runs at k = 0 and k = 3 and yields two refs.
        for (size_t k = 0; k + 2 < keys.size(); k += 3)
            refs.push_back(RefOf(keys[k], keys[k + 1], keys[k + 2]));
        return refs;
    }
};

// With innerFlagsOnly the second flag stays off the tile borders: Detour reads only the first link
// of a border edge when it asks whether the edge is a wall, where any passing link opens it here.
PeerWorld MakeWorld(uint32_t seed, bool sloped, bool innerFlagsOnly = false)
{
    PeerWorld world;
    // The one generator drives every choice below, so the layout depends on the order and number
    // of draws. Adding or moving a draw changes every later tile, and with it the counts that the
    // tests check at their end.
    std::mt19937 random(seed);
    const int divisions[4] = {2, 3, 4, 6};
    for (int x = 0; x < 3; ++x)
    {
        for (int y = 0; y < 3; ++y)
        {
            GridTileShape shape;
            shape.tileX = x;
            shape.tileY = y;
            shape.divisions = divisions[random() % 4];
            if (sloped)
            {
                shape.slopeX = 0.15f;
                shape.slopeZ = -0.1f;
            }
            // Holes and flags are bit masks with one bit per quad. The largest tile has 6 * 6 = 36
            // quads, which fits the 64 bits.
            for (int q = 0; q < shape.divisions * shape.divisions; ++q)
            {
                if (random() % 8 == 0)
                    shape.holes |= uint64_t(1) << q;
                // Here i is the major index: with 3 divisions, q = 7 gives i = 2, j = 1, a border
                // quad, and only q = 4 is inner. With 2 divisions every quad is a border quad, so
                // innerFlagsOnly leaves such a tile without the second flag.
                const int i = q / shape.divisions, j = q % shape.divisions;
                const bool border = i == 0 || j == 0 || i == shape.divisions - 1 || j == shape.divisions - 1;
                // The draw comes first in the condition, so it is consumed even when the border
                // rule rejects the flag. The same seed therefore gives the same holes and
                // divisions with and without innerFlagsOnly.
                if (random() % 6 == 0 && !(innerFlagsOnly && border))
                    shape.secondFlag |= uint64_t(1) << q;
            }
            world.shapes.push_back(shape);
        }
    }
    world.test = std::make_unique<TestMesh>();
    // Both sides are built from the same shapes, so polygon indices within a tile must agree for
    // the keys to mean the same polygon on each side.
    world.detour = std::make_unique<DetourGridQuery>(world.shapes, 0.5f, true, 4096);
    for (const GridTileShape& shape : world.shapes)
    {
        const PolygonRef base = world.test->AddGrid(shape);
        world.bases[{shape.tileX, shape.tileY}] = base;
        const int count = world.test->mesh.TileOfRef(base)->header->polygonCount;
        for (int p = 0; p < count; ++p)
            world.polygons.push_back(base | PolygonRef(p));
    }
    return world;
}

struct Key
{
    int tileX, tileY, polygon;
};

// The inverse of RefOf: splits one of our refs into the coordinates and index that the peer's
// calls take.
Key KeyOf(const NavMesh& mesh, PolygonRef ref)
{
    const NavMeshTile* tile = mesh.TileOfRef(ref);
    return Key{tile->header->tileX, tile->header->tileY, int(GetRefPolygonIndex(ref))};
}

// A point inside the quad, off its edges by more than 1e-3 of the quad.
Vector3f InsideQuad(const NavMesh& mesh, PolygonRef ref, std::mt19937& random)
{
    Vector3f corners[6];
    mesh.GetPolygonShape(ref, corners, nullptr, 0);
    std::uniform_real_distribution<float> unit(0.01f, 0.99f);
    const float u = unit(random), v = unit(random);
    // Corners 0 and 2 are opposite, and the quads are aligned with x and z, so interpolating each
    // axis on its own stays inside the quad.
    const float x = corners[0].x + (corners[2].x - corners[0].x) * u;
    const float z = corners[0].z + (corners[2].z - corners[0].z) * v;
    float height = 0.0f;
    // The height is halfway between the two opposite corners whatever u and v are. On a sloped
    // tile the point therefore generally lies a little above or below the surface.
    return Vector3f(x, corners[0].y + (corners[2].y - corners[0].y) * 0.5f + height, z);
}

// Off every grid line (all quad edges lie on multiples of the cell size 0.5) by more than 1e-4.
bool OffGridLines(const Vector3f& p)
{
    auto off = [](float c) {
        // The signed distance to the nearest grid line, in cells. For c = 1.2 the ratio is 2.4, f
        // is 0.4 and the distance is 0.2, which passes; for c = 1.50004 the distance is about
        // 0.00004, which fails.
        const float f = c / 0.5f - std::round(c / 0.5f);
        return std::fabs(f) * 0.5f > 1e-4f;
    };
    return off(p.x) && off(p.z);
}

// The parameter chooses between flat tiles (false) and sloped ones (true).
class SurfaceWalkPeer : public ::testing::TestWithParam<bool>
{
};

TEST_P(SurfaceWalkPeer, RaycastsEqualDetours)
{
    const PeerWorld world = MakeWorld(451, GetParam());
    ASSERT_TRUE(world.detour->IsValid());
    NavMeshPathQuery query;
    query.Setup(&world.test->mesh, 4096);
    std::mt19937 random(1451);
    // Offsets of up to 9 units are many cells long, so rays cross several tiles and some leave the
    // grid.
    std::uniform_real_distribution<float> offset(-9.0f, 9.0f);
    int walls = 0, long_walks = 0;
    for (int round = 0; round < 10000; ++round)
    {
        const PolygonRef start = world.polygons[random() % world.polygons.size()];
        const Vector3f from = InsideQuad(world.test->mesh, start, random);
        const Vector3f to(from.x + offset(random), from.y, from.z + offset(random));
        PathFilter filter;
        filter.includeMask = random() % 3 == 0 ? 3u : 1u;
        // A start polygon that the drawn mask refuses gets the wider mask, so that the walk does
        // not begin on a polygon its own filter rejects.
        if ((world.test->mesh.GetRefFlags(start) & filter.includeMask) == 0)
            filter.includeMask = 3u;
        RaycastResult ours;
        PolygonRef path[256];
        int count = 0;
        const NavMeshStatus status = query.SurfaceRaycast(start, from, to, filter, ours, path, &count, 256);
        const Key key = KeyOf(world.test->mesh, start);
        // Points go to the peer as a pointer to x, which relies on Vector3f keeping x, y and z
        // contiguous.
        const auto theirs = world.detour->Raycast(key.tileX, key.tileY, key.polygon, &from.x, &to.x, filter.includeMask);
        ASSERT_TRUE(theirs.ok) << round;
        ASSERT_EQ(status, kNavMeshStatusSuccess) << round;
        EXPECT_NEAR(ours.t, theirs.t, 1e-5f) << round;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(ours.normal[axis], theirs.normal[axis], 1e-5f) << round;
        // The chains must match in order and length, not just as sets. This also comes before the
        // read of path[count - 1] below.
        ASSERT_EQ(std::vector<PolygonRef>(path, path + count), world.Refs(theirs.polygons)) << round;
        ASSERT_EQ(ours.lastRef, path[count - 1]) << round;
        walls += ours.t < 1.0f ? 1 : 0;
        long_walks += count > 4 ? 1 : 0;
    }
    // These floors keep the test meaningful: if nearly all rays were short or unobstructed, the
    // comparisons above could pass without exercising walls or tile crossings.
    EXPECT_GT(walls, 2000);
    EXPECT_GT(long_walks, 2000);
}

TEST_P(SurfaceWalkPeer, SlidesEqualDetours)
{
    const PeerWorld world = MakeWorld(452, GetParam());
    NavMeshPathQuery query;
    query.Setup(&world.test->mesh, 4096);
    std::mt19937 random(1452);
    std::uniform_real_distribution<float> offset(-2.5f, 2.5f);
    int reached = 0, stopped = 0, strictly = 0;
    for (int round = 0; round < 10000; ++round)
    {
        const PolygonRef start = world.polygons[random() % world.polygons.size()];
        const Vector3f from = InsideQuad(world.test->mesh, start, random);
        // The target is lifted by 0.25, so a result that took its height from the surface or from
        // the start would fail the exact y check for reached targets.
        const Vector3f to(from.x + offset(random), from.y + 0.25f, from.z + offset(random));
        // A target on a shared edge belongs to two polygons, and the two sides could end in
        // different ones without either being wrong, so such targets are skipped.
        if (!OffGridLines(to))
            continue;
        PathFilter filter;
        filter.includeMask = 1u;
        if ((world.test->mesh.GetRefFlags(start) & filter.includeMask) == 0)
            filter.includeMask = 3u;
        Vector3f result;
        PolygonRef visited[64];
        int count = 0;
        const NavMeshStatus status = query.SlideAlongSurface(start, from, to, filter, result, visited, count, 64);
        const Key key = KeyOf(world.test->mesh, start);
        const auto theirs = world.detour->MoveAlongSurface(key.tileX, key.tileY, key.polygon, &from.x, &to.x, filter.includeMask);
        ASSERT_TRUE(theirs.ok) << round;
        ASSERT_EQ(status, kNavMeshStatusSuccess) << round;
        // Exact comparison works because Detour copies the target into its result when it finds
        // the polygon containing it.
        const bool theirsReached = theirs.point[0] == to.x && theirs.point[2] == to.z;
        if (theirsReached)
        {
            // The target reached: the same point at its own height and the same chain of polygons.
            EXPECT_TRUE(result.x == to.x && result.y == to.y && result.z == to.z) << round;
            ASSERT_EQ(std::vector<PolygonRef>(visited, visited + count), world.Refs(theirs.polygons)) << round;
            ++reached;
            continue;
        }
        // Otherwise both stop on a wall of the same explored set; edges back to explored polygons
        // and out of the circle count as walls here, so the point is never farther from the target.
        ASSERT_GT(count, 0) << round;
        float s;
        Vector3f corners[6];
        const int nv = world.test->mesh.GetPolygonShape(visited[count - 1], corners, nullptr, 0);
        // The smallest squared distance from the result to the edges of the last visited polygon.
        // The limit of 1e-10 below therefore means within 1e-5 units of an edge.
        float onEdge = 1e30f;
        for (int k = 0; k < nv; ++k)
            onEdge = std::fmin(onEdge, SegmentPointDistanceSqXZ(s, result, corners[k], corners[(k + 1) % nv]));
        EXPECT_LT(onEdge, 1e-10f) << round;
        const float ours = std::hypot(result.x - to.x, result.z - to.z);
        const float detours = std::hypot(theirs.point[0] - to.x, theirs.point[2] - to.z);
        EXPECT_LE(ours, detours + 1e-5f) << round;
        // Detour did not reach this target, so ours must not report it as reached either.
        EXPECT_GT(ours, 0.0f) << round;
        // Counts the slides that end clearly nearer to the target than Detour's, which shows that
        // the looser comparison above is really needed.
        strictly += ours < detours - 1e-4f ? 1 : 0;
        ++stopped;
    }
    EXPECT_GT(strictly, 10) << "the wall rules differ somewhere";
    EXPECT_GT(reached, 1000);
    EXPECT_GT(stopped, 1000);
}

TEST_P(SurfaceWalkPeer, NearestWallsEqualDetours)
{
    const PeerWorld world = MakeWorld(453, GetParam(), true);
    NavMeshPathQuery query;
    query.Setup(&world.test->mesh, 4096);
    std::mt19937 random(1453);
    int edgeNormals = 0;
    for (int round = 0; round < 10000; ++round)
    {
        const PolygonRef start = world.polygons[random() % world.polygons.size()];
        const Vector3f centre = InsideQuad(world.test->mesh, start, random);
        if (!OffGridLines(centre))
            continue;
        PathFilter filter;
        // Unlike in the raycasts and slides, the mask is not widened here, so a start polygon that
        // the filter refuses is compared too.
        filter.includeMask = random() % 2 == 0 ? 3u : 1u;
        float distance = 0.0f;
        Vector3f point, normal;
        const NavMeshStatus status = query.NearestWall(start, centre, filter, distance, point, normal, nullptr);
        const Key key = KeyOf(world.test->mesh, start);
        // The radius of 1e30 makes the peer's search effectively unbounded, since our call takes
        // no radius.
        const auto theirs = world.detour->DistanceToWall(key.tileX, key.tileY, key.polygon, &centre.x, 1e30f, filter.includeMask);
        ASSERT_TRUE(theirs.ok) << round;
        ASSERT_EQ(status, kNavMeshStatusSuccess) << round;
        EXPECT_NEAR(distance, theirs.distance, 1e-5f) << round;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(point[axis], theirs.point[axis], 1e-5f) << round;
        // Detour's normal is the 3D direction from the wall; ours is its horizontal part, or the
        // wall's own inward normal when the centre does not lie in front of the wall.
        const float gx = centre.x - point.x, gz = centre.z - point.z, length = std::hypot(gx, gz);
        EXPECT_NEAR(std::hypot(normal.x, normal.z), 1.0f, 1e-5f) << round;
        EXPECT_EQ(normal.y, 0.0f);
        // A normal that differs from the direction to the centre must be the wall's own normal.
        // That is accepted only if the centre is not in front of the wall, so the dot product is
        // at most about zero, and if the normal runs along one axis.
        if (std::fabs(normal.x - gx / length) > 1e-4f || std::fabs(normal.z - gz / length) > 1e-4f)
        {
            EXPECT_LE(normal.x * gx + normal.z * gz, 1e-4f) << round;
            EXPECT_TRUE(normal.x == 0.0f || normal.z == 0.0f) << round; // grid walls run along x or z
            ++edgeNormals;
        }
        else
        {
            // Dropping y shortens the peer's unit normal on a slope, so it is rescaled first:
            // (0.3, 0.866, 0.4) has a horizontal length of 0.5 and becomes 0.6 and 0.8.
            const float theirsLength = std::hypot(theirs.normal[0], theirs.normal[2]);
            EXPECT_NEAR(normal.x, theirs.normal[0] / theirsLength, 1e-4f) << round;
            EXPECT_NEAR(normal.z, theirs.normal[2] / theirsLength, 1e-4f) << round;
        }
    }
    EXPECT_GT(edgeNormals, 10);
}

TEST_P(SurfaceWalkPeer, NeighbourhoodsAndSegmentsEqualDetours)
{
    const PeerWorld world = MakeWorld(454, GetParam());
    NavMeshPathQuery query;
    query.Setup(&world.test->mesh, 4096);
    std::mt19937 random(1454);
    std::uniform_real_distribution<float> radii(0.3f, 5.0f);
    int largest = 0;
    for (int round = 0; round < 10000; ++round)
    {
        const PolygonRef start = world.polygons[random() % world.polygons.size()];
        const Vector3f centre = InsideQuad(world.test->mesh, start, random);
        PathFilter filter;
        filter.includeMask = random() % 2 == 0 ? 3u : 1u;
        const float radius = radii(random);
        PolygonRef refs[64], parents[64];
        int count = 0;
        ASSERT_EQ(query.GatherLocalPolygons(start, centre, radius, filter, refs, parents, count, 64), kNavMeshStatusSuccess);
        const Key key = KeyOf(world.test->mesh, start);
        const auto theirs = world.detour->LocalNeighbourhood(key.tileX, key.tileY, key.polygon, &centre.x, radius, filter.includeMask);
        ASSERT_TRUE(theirs.ok) << round;
        ASSERT_EQ(std::vector<PolygonRef>(refs, refs + count), world.Refs(theirs.polygons)) << round;
        // Order matters in both lists, so the search must visit polygons in the same sequence and
        // reach each one from the same parent, not merely find the same set.
        ASSERT_EQ(std::vector<PolygonRef>(parents, parents + count), world.Refs(theirs.parents)) << round;
        largest = std::max(largest, count);

        const PolygonRef polygon = world.polygons[random() % world.polygons.size()];
        const Key polygonKey = KeyOf(world.test->mesh, polygon);
        // The first pass asks for walls alone by passing a null ref array; the second also asks
        // for the portals to neighbours.
        for (bool portals : {false, true})
        {
            float segments[64 * 6];
            PolygonRef segmentRefs[64];
            int segmentCount = 0;
            ASSERT_EQ(query.GetBoundarySegments(polygon, filter, segments, portals ? segmentRefs : nullptr, segmentCount, 64),
                      kNavMeshStatusSuccess);
            const auto walls =
                world.detour->WallSegments(polygonKey.tileX, polygonKey.tileY, polygonKey.polygon, portals, filter.includeMask);
            ASSERT_TRUE(walls.ok);
            // Each segment is two end points of three floats, so 4 segments must match 24 values.
            // The size check also guards the indexing below.
            ASSERT_EQ(size_t(segmentCount) * 6, walls.segments.size()) << round << " " << portals;
            for (int k = 0; k < segmentCount * 6; ++k)
                EXPECT_NEAR(segments[k], walls.segments[size_t(k)], 1e-6f) << round;
            if (!portals)
                continue;
            // An inner neighbour the filter refuses keeps its ref here; Detour writes 0 for it.
            std::vector<PolygonRef> ours(segmentRefs, segmentRefs + segmentCount);
            for (PolygonRef& ref : ours)
                if (ref != 0 && (world.test->mesh.GetRefFlags(ref) & filter.includeMask) == 0)
                    ref = 0;
            EXPECT_EQ(ours, world.Refs(walls.polygons)) << round;
        }
    }
    EXPECT_GT(largest, 8);
}

// Where the wall rules part from Detour's (explored and out-of-circle edges are walls here), the
// slide is held to a float32 Python model of its rules, walls and all.
TEST_P(SurfaceWalkPeer, SlidesEqualAModelOfTheirRules)
{
    const PeerWorld world = MakeWorld(455, GetParam());
    NavMeshPathQuery query;
    query.Setup(&world.test->mesh, 64);
    std::map<PolygonRef, int> ids;
    std::ostringstream input;
    // Nine significant digits are enough for any float32 to survive the trip through text
    // unchanged, so the model works on the same inputs.
    input.precision(9);
    // Ids start at 1 because 0 means no neighbour in the input. All are assigned before any
    // polygon is written, since a neighbour may come later in the list.
    for (size_t k = 0; k < world.polygons.size(); ++k)
        ids[world.polygons[k]] = int(k) + 1;
    for (size_t k = 0; k < world.polygons.size(); ++k)
    {
        Vector3f corners[6];
        // Room for up to 6 edges with 4 neighbour slots each, as a border edge can touch several
        // polygons of the next tile.
        PolygonRef slots[6 * 4];
        const int n = world.test->mesh.GetPolygonShape(world.polygons[k], corners, slots, 4);
        // One line per polygon: id, flags, corner count, corners, then the neighbour slots edge by
        // edge. A quad has 12 coordinates followed by 16 slots, with 0 in the empty ones.
        input << "poly " << k + 1 << " " << world.test->mesh.GetRefFlags(world.polygons[k]) << " " << n;
        for (int v = 0; v < n; ++v)
            input << " " << corners[v].x << " " << corners[v].y << " " << corners[v].z;
        for (int slot = 0; slot < n * 4; ++slot)
            input << " " << (slots[slot] == 0 ? 0 : ids.at(slots[slot]));
        input << "\n";
    }
    struct Case
    {
        PolygonRef start;
        uint32_t mask;
        Vector3f from, to;
    };
    std::vector<Case> cases;
    std::mt19937 random(1455);
    std::uniform_real_distribution<float> offset(-3.0f, 3.0f);
    while (cases.size() < 3000)
    {
        const PolygonRef start = world.polygons[random() % world.polygons.size()];
        const Vector3f from = InsideQuad(world.test->mesh, start, random);
        const Vector3f to(from.x + offset(random), from.y + 0.25f, from.z + offset(random));
        // The narrow mask is used only for starts that carry the first flag, and then for about
        // half of them; the others get mask 3.
        const uint32_t mask = (world.test->mesh.GetRefFlags(start) & 1u) != 0 && random() % 2 == 0 ? 1u : 3u;
        cases.push_back(Case{start, mask, from, to});
        input << "slide " << ids.at(start) << " " << mask << " " << from.x << " " << from.y << " " << from.z << " " << to.x << " " << to.y
              << " " << to.z << "\n";
    }
    // The script runs once for the whole batch. Its answers are matched to the cases by position,
    // so it must print one result per slide line, in input order.
    const std::string output = RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/slide_model.py", {}, input.str());
    std::istringstream lines(output);
    int differentFromTarget = 0;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        Vector3f expected;
        int expectedCount = 0;
        ASSERT_TRUE(bool(lines >> expected.x >> expected.y >> expected.z >> expectedCount)) << k;
        std::vector<PolygonRef> expectedVisited;
        for (int v = 0; v < expectedCount; ++v)
        {
            int id = 0;
            lines >> id;
            // Ids count from 1, so id 1 is polygons[0].
            expectedVisited.push_back(world.polygons[size_t(id - 1)]);
        }
        PathFilter filter;
        filter.includeMask = cases[k].mask;
        Vector3f result;
        PolygonRef visited[64];
        int count = 0;
        ASSERT_EQ(query.SlideAlongSurface(cases[k].start, cases[k].from, cases[k].to, filter, result, visited, count, 64),
                  kNavMeshStatusSuccess);
        EXPECT_NEAR(result.x, expected.x, 1e-5f) << k;
        EXPECT_NEAR(result.y, expected.y, 1e-5f) << k;
        EXPECT_NEAR(result.z, expected.z, 1e-5f) << k;
        ASSERT_EQ(std::vector<PolygonRef>(visited, visited + count), expectedVisited) << k;
        differentFromTarget += result.x != cases[k].to.x || result.z != cases[k].to.z ? 1 : 0;
    }
    // Makes sure that enough slides were stopped short of their target, the cases where the wall
    // rules decide the result.
    EXPECT_GT(differentFromTarget, 500);
}

// Runs each test twice, on flat tiles and then on sloped ones.
INSTANTIATE_TEST_SUITE_P(FlatAndSloped, SurfaceWalkPeer, ::testing::Bool());
} // namespace MORIX_TEST_LOCAL

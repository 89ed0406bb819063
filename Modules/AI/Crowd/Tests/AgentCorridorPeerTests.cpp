// The corridor against DetourCrowd's dtPathCorridor on the same random floors of 3 x 3 tiles
// (2, 3, 4 or 6 divisions, holes as walls): reset, path, corners, surface moves and the
// visibility shortcut give the same paths, positions and corners.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "Modules/AI/Crowd/AgentCorridor.h"
#include "Modules/AI/Crowd/Tests/Peer/DetourCorridorPeer.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Holds one random floor twice, as this library's mesh and as Detour's query, both built from the
// same shapes. The mesh side names a polygon by ref and the Detour side by a triple of tile x,
// tile y and index within the tile; Refs and Triple translate between them. The comparison rests
// on both sides giving a quad the same index in its tile.
struct CorridorWorld
{
    std::vector<GridTileShape> shapes;
    std::unique_ptr<TestMesh> test;
    std::unique_ptr<DetourGridQuery> detour;
    // The ref of polygon 0 of each tile, keyed by tile x and y. OR-ing in an index gives the refs
    // of the tile's other polygons.
    std::map<std::pair<int, int>, PolygonRef> bases;
    std::vector<PolygonRef> polygons;

    // Reads a flat list three ints at a time, so {0, 2, 5} becomes the base of tile (0, 2) with
    // index 5 in its low bits. A negative first int gives ref 0 without a tile lookup, and a tail
    // shorter than three ints is ignored.
    std::vector<PolygonRef> Refs(const std::vector<int>& triples) const
    {
        std::vector<PolygonRef> refs;
        for (size_t k = 0; k + 2 < triples.size(); k += 3)
            refs.push_back(triples[k] < 0 ? 0 : (bases.at({triples[k], triples[k + 1]}) | PolygonRef(triples[k + 2])));
        return refs;
    }
    // The inverse of Refs for a real polygon. The ref must belong to this mesh, because the tile
    // found for it is read directly; the 0 that Refs can produce has no triple.
    std::vector<int> Triple(PolygonRef ref) const
    {
        const NavMeshTile* tile = test->mesh.TileOfRef(ref);
        return {tile->header->tileX, tile->header->tileY, int(GetRefPolygonIndex(ref))};
    }
};

CorridorWorld MakeWorld(uint32_t seed)
{
    CorridorWorld world;
    // The raw output of mt19937 is fixed by the C++ standard, so a seed gives the same floor with
    // every standard library. The order of the draws is part of the floor: one more draw here
    // changes every tile after it.
    std::mt19937 random(seed);
    const int divisions[4] = {2, 3, 4, 6};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
        {
            GridTileShape shape;
            shape.tileX = x;
            shape.tileY = y;
            shape.divisions = divisions[random() % 4];
            // One draw and one bit per cell, about one cell in seven being a hole. Six divisions
            // need bits 0 to 35, so the shifted value must be 64 bits wide.
            for (int q = 0; q < shape.divisions * shape.divisions; ++q)
                if (random() % 7 == 0)
                    shape.holes |= uint64_t(1) << q;
            world.shapes.push_back(shape);
        }
    world.test = std::make_unique<TestMesh>();
    world.detour = std::make_unique<DetourGridQuery>(world.shapes, 0.5f, true, 4096);
    for (const GridTileShape& shape : world.shapes)
    {
        const PolygonRef base = world.test->AddGrid(shape);
        world.bases[{shape.tileX, shape.tileY}] = base;
        const int count = world.test->mesh.TileOfRef(base)->header->polygonCount;
        // Every polygon of every tile goes into one flat list, so that a trial can pick its start
        // and end with a single index.
        for (int p = 0; p < count; ++p)
            world.polygons.push_back(base | PolygonRef(p));
    }
    return world;
}

Vector3f InsideQuad(const NavMesh& mesh, PolygonRef ref, std::mt19937& random)
{
    Vector3f corners[6];
    mesh.GetPolygonShape(ref, corners, nullptr, 0);
    std::uniform_real_distribution<float> unit(0.02f, 0.98f);
    const float u = unit(random), v = unit(random);
    return Vector3f(corners[0].x + (corners[2].x - corners[0].x) * u, 0.0f, corners[0].z + (corners[2].z - corners[0].z) * v);
}

// Off every grid line (all quad edges lie on multiples of the cell size 0.5) by more than 1e-4.
bool OffGridLines(const Vector3f& p)
{
    // The difference is the signed distance to the nearest line in cells, and the factor 0.5 turns
    // it back into units. For c = 1.2 that is 2.4 - 2 = 0.4 cells or 0.2 units, which is off the
    // line; c = 1.00004 is only 0.00004 units away and counts as on it.
    auto off = [](float c) {
        const float f = c / 0.5f - std::round(c / 0.5f);
        return std::fabs(f) * 0.5f > 1e-4f;
    };
    return off(p.x) && off(p.z);
}

// The second argument points at three consecutive floats x, y, z, either a whole position or an
// entry inside a flat array.
void ExpectNear(const Vector3f& ours, const float* theirs, const char* what)
{
    EXPECT_NEAR(ours.x, theirs[0], 1e-5f) << what;
    EXPECT_NEAR(ours.y, theirs[1], 1e-5f) << what;
    EXPECT_NEAR(ours.z, theirs[2], 1e-5f) << what;
}

// The corner query here leaves the end flag off an end that exactly fills the buffer (a full
// answer is a prefix); Detour's flags it, and so does the corridor's FindCorners.
bool FullBufferEnd(int c, int count, int ours, int theirs)
{
    return c == count - 1 && count == kAgentMaxCorners && ours == 0 && theirs == 2;
}

// Both straight paths of four corners from the corridor's position to its target.
bool SameStraightPath(const CorridorWorld& world, const NavMeshPathQuery& query, const AgentCorridor& ours, const DetourCorridorRun& theirs,
                      int& fullBufferEnds)
{
    Vector3f positions[kAgentMaxCorners];
    uint8_t flags[kAgentMaxCorners];
    PolygonRef polygons[kAgentMaxCorners];
    int count = 0;
    // Asks the query directly instead of calling FindCorners, so neither the pruning of near
    // corners nor the cut at a link has touched these corners yet.
    query.ComputeCorners(ours.GetPosition(), ours.GetTarget(), ours.GetPath(), ours.GetPathCount(), positions, flags, polygons, count,
                         kAgentMaxCorners);
    const DetourCorridorRun::Corners straight = theirs.StraightPath(kAgentMaxCorners);
    // Adds 0 or 1, and does so before the comparison, so the end is counted even if the paths turn
    // out to differ. The order of the conditions matters: both indexing expressions are reached
    // only once the counts are known to be full and equal.
    fullBufferEnds += count == kAgentMaxCorners && flags[count - 1] == 0 && straight.flags.size() == size_t(count) &&
                      straight.flags[size_t(count) - 1] == kAgentCornerEnd;
    if (count != int(straight.flags.size()))
        return false;
    // Heights are not compared, only x, z and flags. The polygon is checked for corners other than
    // the end, because Detour gives none there.
    for (int c = 0; c < count; ++c)
        if (std::fabs(positions[c].x - straight.positions[size_t(c) * 3]) > 1e-5f ||
            std::fabs(positions[c].z - straight.positions[size_t(c) * 3 + 2]) > 1e-5f ||
            (int(flags[c]) != straight.flags[size_t(c)] && !FullBufferEnd(c, count, flags[c], straight.flags[size_t(c)])))
            return false;
        else if ((straight.flags[size_t(c)] & kAgentCornerEnd) == 0 &&
                 polygons[c] != world.Refs({straight.polygons.begin() + c * 3, straight.polygons.begin() + c * 3 + 3})[0])
            return false;
    return true;
}

TEST(AgentCorridorPeer, CorridorOperationsEqualDetours)
{
    const CorridorWorld world = MakeWorld(459);
    ASSERT_TRUE(world.detour->IsValid());
    NavMeshPathQuery query;
    query.Setup(&world.test->mesh, 4096);
    PathFilter filter;
    filter.agentTypeID = -1;
    // A second generator with its own seed, so changing how the floor is drawn does not shift the
    // numbers the trials use.
    std::mt19937 random(1459);
    std::uniform_real_distribution<float> step(-1.5f, 1.5f);
    // These counters are checked after the loop. Many rounds are skipped or cut short, and without
    // minimum counts the test could pass having compared almost nothing.
    int runs = 0, moved = 0, shortened = 0, cornersSeen = 0, cornerChecks = 0, funnelDifferences = 0, wallStops = 0, fullBufferEnds = 0;
    for (int trial = 0; trial < 2000; ++trial)
    {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const PolygonRef startRef = world.polygons[random() % world.polygons.size()];
        const PolygonRef endRef = world.polygons[random() % world.polygons.size()];
        const Vector3f start = InsideQuad(world.test->mesh, startRef, random);
        const Vector3f end = InsideQuad(world.test->mesh, endRef, random);
        const std::vector<int> s = world.Triple(startRef), e = world.Triple(endRef);
        // Both corridors are given this one path from Detour, so a difference found later comes
        // from the corridor operations and not from the path search.
        const DetourGridQuery::PathAnswer answer = world.detour->FindPath(s[0], s[1], s[2], e[0], e[1], e[2], &start.x, &end.x);
        if (!answer.found)
            continue;
        ++runs;
        AgentCorridor ours;
        ours.SetMesh(&world.test->mesh);
        ours.Reset(startRef, start);
        DetourCorridorRun theirs(*world.detour);
        theirs.Reset(s.data(), &start.x);
        ASSERT_EQ(ours.GetPathCount(), 1);
        const std::vector<PolygonRef> path = world.Refs(answer.corridor);
        ours.SetPath(end, query, path.data(), int(path.size()), answer.partial);
        theirs.SetCorridor(&end.x, answer.corridor);
        ASSERT_EQ(std::vector<PolygonRef>(ours.GetPath(), ours.GetPath() + ours.GetPathCount()), world.Refs(theirs.Path()));
        ExpectNear(ours.GetTarget(), theirs.Target(), "target");
        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE(testing::Message() << "round " << round << " at " << ours.GetPosition().x << " " << ours.GetPosition().z
                                            << " path " << ours.GetPathCount());
            Vector3f positions[kAgentMaxCorners];
            uint8_t flags[kAgentMaxCorners];
            PolygonRef polygons[kAgentMaxCorners];
            int count = 0;
            ours.FindCorners(positions, flags, polygons, count, kAgentMaxCorners, query);
            // The corridor's own rules (pruning, the link cut) are compared where the two
            // straight-path queries under them agree; where they do not, it is the funnel's
            // business, counted below.
            if (!SameStraightPath(world, query, ours, theirs, fullBufferEnds))
            {
                ++funnelDifferences;
                // Dropping the corners turns the rest of the round into a random move without a
                // shortcut, since there is no agreed corner to aim at.
                count = 0;
            }
            else
            {
                const DetourCorridorRun::Corners corners = theirs.FindCorners(kAgentMaxCorners);
                ASSERT_EQ(count, int(corners.flags.size()));
                cornersSeen += count;
                ++cornerChecks;
                for (int c = 0; c < count; ++c)
                {
                    ExpectNear(positions[c], &corners.positions[size_t(c) * 3], "corner");
                    EXPECT_EQ(int(flags[c]), corners.flags[size_t(c)]);
                    // Detour names no polygon at the end; the end corner here is on the last one.
                    if ((corners.flags[size_t(c)] & kAgentCornerEnd) != 0)
                        EXPECT_EQ(polygons[c], ours.GetLastPolygon());
                    else
                        EXPECT_EQ(polygons[c], world.Refs({corners.polygons.begin() + c * 3, corners.polygons.begin() + c * 3 + 3})[0]);
                }
            }
            // A step towards the first corner (or anywhere when there is none), then the shortcut
            // towards the last one; Detour's range ends the ray at that corner.
            Vector3f to = ours.GetPosition() + Vector3f(step(random), 0.0f, step(random));
            // Even rounds go 60% of the way to the first corner, for example from x = 1 towards x
            // = 3 they stop at 2.2. Odd rounds keep the random step of up to 1.5 on each axis,
            // which may leave the path or hit a wall.
            if (count > 0 && round % 2 == 0)
                to = ours.GetPosition() + (positions[0] - ours.GetPosition()) * 0.6f;
            to.y = ours.GetPosition().y;
            // An end on a grid line may be taken by either polygon beside it.
            if (!OffGridLines(to) || (to.x == ours.GetPosition().x && to.z == ours.GetPosition().z))
                continue;
            const int before = ours.GetPathCount();
            const Vector3f from = ours.GetPosition();
            ours.MovePosition(to, query, filter);
            theirs.MovePosition(&to.x);
            // The comparison is exact on purpose of telling the cases apart: a move that arrives
            // ends on the requested x and z themselves, so any other position means that a wall
            // stopped it.
            if (theirs.Position()[0] != to.x || theirs.Position()[2] != to.z)
            {
                // Stopped by a wall: the slide here follows walls of its own rules (never ending
                // farther from the target), so the two corridors part and the run ends.
                const float oursLeft = std::hypot(ours.GetPosition().x - to.x, ours.GetPosition().z - to.z);
                const float theirsLeft = std::hypot(theirs.Position()[0] - to.x, theirs.Position()[2] - to.z);
                EXPECT_LE(oursLeft, theirsLeft + 1e-5f);
                ++wallStops;
                // Leaves the rounds of this trial only. The two positions may now differ, so later
                // rounds would compare corridors in different states.
                break;
            }
            ASSERT_EQ(std::vector<PolygonRef>(ours.GetPath(), ours.GetPath() + ours.GetPathCount()), world.Refs(theirs.Path()))
                << "move from " << from.x << " " << from.z << " to " << to.x << " " << to.z << ": ours " << ours.GetPosition().x << " "
                << ours.GetPosition().z << ", theirs " << theirs.Position()[0] << " " << theirs.Position()[2];
            ExpectNear(ours.GetPosition(), theirs.Position(), "position");
            // Counts a changed path length, so a move that replaces the start without changing the
            // number of polygons is not counted.
            moved += ours.GetPathCount() != before;
            if (count == 0)
                continue;
            const Vector3f ahead = positions[count - 1];
            const float dx = ahead.x - ours.GetPosition().x, dz = ahead.z - ours.GetPosition().z;
            const float distance = std::sqrt(dx * dx + dz * dz);
            // Almost at the corner there is no useful direction for a ray, so the shortcut is
            // skipped on both sides.
            if (distance < 0.02f)
                continue;
            const int length = ours.GetPathCount();
            ours.OptimizePathVisibility(ahead, query, filter);
            // Detour adds 0.01 to the distance and scales the ray by the range over that sum.
            // Passing the same sum makes the factor 1, so both rays end at the same corner.
            theirs.OptimizePathVisibility(&ahead.x, distance + 0.01f);
            ASSERT_EQ(std::vector<PolygonRef>(ours.GetPath(), ours.GetPath() + ours.GetPathCount()), world.Refs(theirs.Path()));
            shortened += ours.GetPathCount() != length;
        }
    }
    EXPECT_GT(runs, 1500);
    EXPECT_GT(moved, 500) << "moves must cross polygons";
    EXPECT_GT(shortened, 50) << "shortcuts must happen";
    EXPECT_GT(cornersSeen, 2000);
    EXPECT_GT(fullBufferEnds, 100) << "ends that fill the corner buffer are compared too";
    printf("corner checks %d, funnel differences %d, moves across polygons %d, shortcuts %d, wall stops %d, unflagged ends %d\n",
           cornerChecks, funnelDifferences, moved, shortened, wallStops, fullBufferEnds);
    // Differences must stay below a tenth of the rounds that agreed: 1000 checks allow at most 99.
    EXPECT_LT(funnelDifferences * 10, cornerChecks) << "the straight paths under the corners mostly agree";
}
} // namespace MORIX_TEST_LOCAL

/*
 * Builds a small scene twice, once through BuildTile and once through a direct use of Recast, and
 * compares first the meshes and then the paths found on them. Both sides start from the same box
 * inputs and the same per-tile configuration, which PeerConfig passes on. The pipeline's blobs go
 * into a NavMesh, the peer meshes into DetourTilePaths, and each random pair of points is then put
 * to both. The blobs stay in the build state, so it has to outlive the mesh and its records must
 * not be resized after loading.
 */
#include "Modules/AI/Builder/TileBuildPipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/Tests/Peer/RecastTilePeer.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// An unrotated box given by centre and size. The bounds are worked out here and have to agree with
// the transform, since the test merges them into the area to build.
BuildInput Block(float cx, float cy, float cz, float sx, float sy, float sz)
{
    BuildInput input;
    input.shape = kNavMeshBuildShapeBox;
    input.transform = Matrix4x4f::Identity();
    // Elements 12 to 14 are the translation of a column-major matrix.
    input.transform.m_Data[12] = cx;
    input.transform.m_Data[13] = cy;
    input.transform.m_Data[14] = cz;
    input.size = Vector3f(sx, sy, sz);
    input.boundsMin = Vector3f(cx - sx / 2, cy - sy / 2, cz - sz / 2);
    input.boundsMax = Vector3f(cx + sx / 2, cy + sy / 2, cz + sz / 2);
    return input;
}

// Takes the values already derived for one tile instead of the agent's settings, so a difference
// between the meshes can't come from converting units to cells twice.
RecastPeerConfig PeerConfig(const NavMeshBuildConfiguration& tile)
{
    RecastPeerConfig c;
    c.cellSize = tile.cellSize;
    c.cellHeight = tile.cellHeight;
    c.walkableSlope = tile.walkableSlopeAngle;
    c.walkableHeight = tile.walkableHeight;
    c.walkableClimb = tile.walkableClimb;
    c.walkableRadius = tile.walkableRadius;
    c.borderSize = tile.borderSize;
    c.minRegionArea = tile.minRegionArea;
    c.maxError = tile.maxSimplificationError;
    c.detailSampleDistance = tile.detailSampleDistance;
    c.detailSampleError = tile.detailSampleMaxError;
    c.width = tile.width;
    c.height = tile.height;
    // The size is that of the destination, so both bounds need the same type and length.
    std::memcpy(c.boundsMin, tile.boundsMin, sizeof(c.boundsMin));
    std::memcpy(c.boundsMax, tile.boundsMax, sizeof(c.boundsMax));
    return c;
}

// Four tiles of a floor with blocks across the tile borders, built by the pipeline and loaded
// into the mesh; the same tiles built by Recast by hand and written by Detour's own writer: the
// same polygon counts, and 200 random paths with the same corners.
TEST(BuildTile, PathsOnBuiltTilesMatchDetourOnTheSameRecastMeshes)
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = 0;
    settings.cellSize = 0.25f;
    settings.tileSize = 64;
    NavMeshBuildState state;
    state.settings = settings;
    // The floor's top is at -0.1 + 0.1 = 0 and it spans 0 to 32 in x and z. With tiles of 64 *
    // 0.25 = 16 units that gives two by two tiles. The first block spans x 13 to 17 and the second
    // z 14 to 20, so each crosses a border at 16; the last is a low step, 0.3 high.
    const BuildInput inputs[] = {Block(16, -0.1f, 16, 32, 0.2f, 32), Block(15, 1, 10, 4, 2, 2), Block(22, 1, 17, 2, 2, 6),
                                 Block(8, 1, 24, 3, 2, 3), Block(24, 0.15f, 6, 5, 0.3f, 4)};
    // An inverted box, so that the first input replaces both corners whatever its position.
    Vector3f low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
    for (const BuildInput& input : inputs)
    {
        state.inputs.push_back(input);
        low = Min(low, input.boundsMin);
        high = Max(high, input.boundsMax);
    }
    ComputeBuildConfiguration(settings, low, high, state.configuration);
    ASSERT_TRUE(ComputeTileGrid(state.configuration, state.tileCoordinates));
    // One record per tile has to exist before the loop, because BuildTile is given only an index
    // and its result is read from the record with that index.
    state.tileRecords.resize_initialized(state.tileCoordinates.size(), NavMeshBuildTileRecord(kMemAI));
    InstallRecastAllocationHooks();
    for (uint32_t i = 0; i < uint32_t(state.tileCoordinates.size()); ++i)
        BuildTile(state, i);

    dynamic_array<float> vertices(kMemTempAlloc);
    dynamic_array<int> triangles(kMemTempAlloc);
    // The peer gets the triangles of the whole scene for each tile; the tile's bounds in its
    // configuration select the part to build.
    for (const BuildInput& input : inputs)
        AppendInputTriangles(input, vertices, triangles);
    const std::vector<float> soup(vertices.begin(), vertices.end());
    const std::vector<int> corners(triangles.begin(), triangles.end());

    NavMesh mesh;
    const int surface = mesh.AddSurface(int(state.tileCoordinates.size()), settings, Vector3f(0, 0, 0), Quaternionf::identity());
    std::vector<DetourTilePaths::Tile> peerTiles;
    for (uint32_t i = 0; i < uint32_t(state.tileCoordinates.size()); ++i)
    {
        dynamic_array<uint8_t>& blob = state.tileRecords[i].meshData;
        PolygonRef ref = 0;
        ASSERT_EQ(mesh.AddTile(blob.data(), int(blob.size()), kNavMeshTileNoFlags, surface, &ref), kNavMeshStatusSuccess);
        NavMeshTileHeader header;
        std::memcpy(&header, blob.data(), sizeof(header));
        NavMeshBuildConfiguration tile;
        // With no configuration for a tile there is nothing for the peer to build, and the
        // pipeline's blob must then hold no polygons.
        if (!ComputeTileConfiguration(state.tileCoordinates[i].x, state.tileCoordinates[i].y, state.configuration, tile))
        {
            EXPECT_EQ(header.polygonCount, 0);
            continue;
        }
        DetourTilePaths::Tile peer;
        peer.tileX = state.tileCoordinates[i].x;
        peer.tileY = state.tileCoordinates[i].y;
        ASSERT_TRUE(RecastPeerBuildTile(soup, corners, PeerConfig(tile), peer.meshes)) << i;
        EXPECT_EQ(peer.meshes.polygonCount, header.polygonCount) << i;
        EXPECT_EQ(peer.meshes.vertexCount, header.vertexCount) << i;
        // The same Recast calls make the same meshes: vertex cells and polygon rows as the blob has them.
        const uint8_t* vertexBytes = blob.data() + 72;
        // The lower of the two counts bounds the loop, because the count checks above report a
        // mismatch but let the test go on.
        for (int v = 0; v < std::min(header.vertexCount, peer.meshes.vertexCount); ++v)
        {
            float position[3];
            std::memcpy(position, vertexBytes + 12 * size_t(v), 12);
            for (int a = 0; a < 3; ++a)
            {
                // Heights have their own cell size. The comparison is exact: cell 8 of a tile
                // whose corner is at 16 must give 8 * 0.25 + 16 = 18, and doing the arithmetic in
                // another order could change the last bit.
                const float step = a == 1 ? tile.cellHeight : tile.cellSize;
                EXPECT_EQ(position[a], float(peer.meshes.vertices[3 * size_t(v) + size_t(a)]) * step + header.boundsMin[a])
                    << i << " vertex " << v;
            }
        }
        const uint8_t* polygonBytes = vertexBytes + 12 * size_t(header.vertexCount);
        for (int p = 0; p < std::min(header.polygonCount, peer.meshes.polygonCount); ++p)
        {
            NavMeshPolygon polygon;
            // Polygon records are 32 bytes in the blob, whereas a peer row is 12 values, six
            // indices and six edge codes; only the indices in use are compared.
            std::memcpy(&polygon, polygonBytes + 32 * size_t(p), sizeof(polygon));
            for (int e = 0; e < polygon.vertexCount; ++e)
                EXPECT_EQ(polygon.vertices[e], peer.meshes.polygons[12 * size_t(p) + size_t(e)]) << i << " polygon " << p;
        }
        // One area and one flag for all peer polygons, so that neither can make Detour prefer or
        // avoid a polygon. This has to come before the push_back below, which copies the tile.
        for (uint8_t& area : peer.meshes.areas)
            area = 0;
        for (uint16_t& flags : peer.meshes.flags)
            flags = 1;
        peerTiles.push_back(peer);
    }
    // Makes sure the skip above can't quietly reduce the comparison to fewer tiles.
    ASSERT_EQ(peerTiles.size(), 4u);
    const float tileWidth = 64 * 0.25f;
    DetourTilePaths detour(peerTiles, tileWidth, settings.agentHeight, settings.agentRadius, settings.agentClimb);
    ASSERT_TRUE(detour.IsValid());

    NavMeshPathQuery query;
    query.Setup(&mesh, 4096);
    PathFilter filter;
    // The fixed seed repeats the same points from run to run. The standard leaves the
    // distribution's algorithm open, so another standard library may draw others; the limits at
    // the end are therefore loose.
    std::mt19937 random(472);
    std::uniform_real_distribution<float> across(0.5f, 31.5f);
    const Vector3f extents(2, 4, 2);
    int compared = 0, turning = 0, sameCorridor = 0;
    for (int q = 0; q < 200; ++q)
    {
        // Points on the open floor, clear of the blocks by more than the agent's radius: the two
        // nearest-polygon rules (which differ beside and over walls) then pick the same polygons.
        auto open = [&]() {
            for (;;)
            {
                const Vector3f p(across(random), 0.0f, across(random));
                bool clear = true;
                // Starts at 1 because input 0 is the floor, which covers every point drawn.
                for (size_t b = 1; b < std::size(inputs); ++b)
                    clear = clear && !(p.x > inputs[b].boundsMin.x - 1.0f && p.x < inputs[b].boundsMax.x + 1.0f &&
                                       p.z > inputs[b].boundsMin.z - 1.0f && p.z < inputs[b].boundsMax.z + 1.0f);
                if (clear)
                    return p;
            }
        };
        const Vector3f from = open(), to = open();
        std::vector<int> theirCorridor;
        const std::vector<float> theirs = detour.FindCorners(&from.x, &to.x, &extents.x, &theirCorridor);
        PolygonRef startRef = 0, endRef = 0;
        Vector3f start, end;
        query.LocateNearestPolygon(from, extents, filter, &startRef, &start);
        query.LocateNearestPolygon(to, extents, filter, &endRef, &end);
        // Both sides must agree on whether the query can be answered: two polygons found here
        // exactly when Detour returns corners.
        ASSERT_EQ(startRef != 0 && endRef != 0, !theirs.empty()) << q;
        if (theirs.empty())
            continue;
        NavMeshStatus status = query.BeginPathSearch(startRef, endRef, start, end, filter);
        // Each call does a bounded amount of work, so the search is stepped until it no longer
        // reports being in progress.
        while (status & kNavMeshStatusInProgress)
            status = query.StepPathSearch(1024, nullptr);
        int length = 0;
        query.EndPathSearch(length);
        // At least one element, so that there is storage to point to even when the length is 0.
        std::vector<PolygonRef> path(size_t(std::max(length, 1)));
        int count = 0;
        query.CopySearchPath(path.data(), count, length);
        std::vector<Vector3f> points(256);
        std::vector<uint8_t> flags(256);
        std::vector<PolygonRef> refs(256);
        int cornerCount = 0;
        // Our search places its nodes by its own rule, not at Detour's edge midpoints, so where
        // several routes are about as long the corridors may differ; the corners are compared on
        // Detour's corridor, whose polygons are named by tile and index in both meshes.
        EXPECT_EQ(path[size_t(count - 1)], endRef) << "query " << q;
        std::vector<PolygonRef> corridor;
        // Detour's corridor comes as triples of tile x, tile y and polygon index. The polygon
        // index fills the low bits of a reference, so joining it to the tile's base reference
        // names the same polygon in this mesh.
        for (size_t i = 0; i < theirCorridor.size(); i += 3)
        {
            const NavMeshTile* owner = mesh.FindTileAt(surface, theirCorridor[i], theirCorridor[i + 1]);
            ASSERT_NE(owner, nullptr);
            corridor.push_back(mesh.TileBaseRef(owner) | PolygonRef(theirCorridor[i + 2]));
        }
        // Only the first count entries of the path are filled in by the copy. Equal corridors are
        // counted, not required for each query.
        sameCorridor += corridor == std::vector<PolygonRef>(path.begin(), path.begin() + count) ? 1 : 0;
        query.ComputeCorners(start, end, corridor.data(), int(corridor.size()), points.data(), flags.data(), refs.data(), cornerCount, 256);
        // Three floats per corner. A different number of corners ends the test here, before the
        // loop indexes theirs by cornerCount.
        ASSERT_EQ(size_t(cornerCount) * 3, theirs.size()) << "query " << q;
        for (int c = 0; c < cornerCount; ++c)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(points[size_t(c)][a], theirs[3 * size_t(c) + size_t(a)], 1e-4f) << "query " << q << " corner " << c;
        ++compared;
        // A straight path has two corners, its start and its end; a third means that it bends.
        turning += cornerCount > 2 ? 1 : 0;
    }
    // Fails if any query was skipped for having no path, so an unreachable floor can't pass as
    // agreement.
    EXPECT_EQ(compared, 200);
    EXPECT_GT(sameCorridor, 150);
    EXPECT_GT(turning, 20) << "paths that bend around the blocks";
}
} // namespace MORIX_TEST_LOCAL

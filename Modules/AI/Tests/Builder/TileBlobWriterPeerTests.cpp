/*
 * Checks the tile blob writer against Detour on the same Recast meshes, then uses the result in a
 * navigation mesh. Each scene tile is built once by Recast, given areas and flags, and handed to
 * both writers; the blob is then cut back into its sections and compared with Detour's records.
 * The box tree is checked by its structure and its leaf boxes instead. Last, random box queries on
 * the tile are held against a plain scan of its leaves and against a second tile written without a
 * tree. The writer's input borrows its arrays, so the meshes, areas and widened copies must stay
 * alive and unchanged until the blob is written.
 */
#include "Modules/AI/Builder/TileBlobWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Mesh/PolygonCollectors.h"
#include "Modules/AI/Tests/Builder/BuilderTestScenes.h"
#include "Modules/AI/Tests/Peer/RecastTilePeer.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// One row of the scene table: geometry, and the tiles to build from it, so that one scene can be
// tested at several tile coordinates.
struct Scene
{
    // Printed with failures. Only the pointer is kept, so a string literal is expected.
    const char* name;
    TriangleSoup soup;
    // Tile x and y; y runs along world z. Tiles are 8 m wide, so (1, 0) covers x from 8 to 16 and
    // z from 0 to 8.
    std::vector<std::pair<int, int>> tiles;
};

std::vector<Scene> Scenes()
{
    std::vector<Scene> scenes;
    // The floor runs 2 m past the tile on each side, so the tile's edges are not the floor's own
    // edges.
    Scene flat{"flat", {}, {{0, 0}}};
    flat.soup.Floor(-2, -2, 10, 10, 0);
    scenes.push_back(flat);
    // The two floors meet at x = 4, so the 0.25 m rise lies inside the tile and not on its border.
    Scene step{"step", {}, {{0, 0}}};
    step.soup.Floor(-2, -2, 4, 10, 0);
    step.soup.Floor(4, -2, 10, 10, 0.25f);
    scenes.push_back(step);
    Scene ramp{"ramp", {}, {{0, 0}}};
    ramp.soup.Floor(-2, -2, 10, 10, 0, 3.0f);
    scenes.push_back(ramp);
    // The box top at y = 3 lies above the floor at y = 0, so polygons overlap in x and z and only
    // their height tells them apart.
    Scene floors{"two floors", {}, {{0, 0}}};
    floors.soup.Floor(-2, -2, 10, 10, 0);
    floors.soup.Box(2, 2.5f, 2, 6, 3, 6);
    scenes.push_back(floors);
    // The wall stands at x from 3 to 3.5 along the whole floor, so it cuts tiles (0, 0) and (0, 1)
    // and leaves (1, 0) open.
    Scene wall{"wall through tiles", {}, {{0, 0}, {0, 1}, {1, 0}}};
    wall.soup.Floor(-2, -2, 18, 18, 0);
    wall.soup.Box(3, 0, -2, 3.5f, 2, 18);
    scenes.push_back(wall);
    // 36 by 20 quads of 0.5 m reach from -2 to 16 on x and to 8 on z. Unlike the flat floors, this
    // surface ends exactly at the far edges of its tiles.
    Scene hills{"hills", {}, {{0, 0}, {1, 0}}};
    for (int i = 0; i < 36; ++i)
        for (int j = 0; j < 20; ++j)
        {
            // The height depends on x and z alone, and steps of 0.5 are exact in float, so
            // neighbouring quads get identical shared corners and leave no cracks.
            auto y = [](float x, float z) { return 0.35f * std::sin(x * 0.9f) * std::cos(z * 0.7f); };
            const float x0 = -2.0f + 0.5f * float(i), z0 = -2.0f + 0.5f * float(j), x1 = x0 + 0.5f, z1 = z0 + 0.5f;
            const float a[3] = {x0, y(x0, z0), z0}, b[3] = {x0, y(x0, z1), z1}, c[3] = {x1, y(x1, z1), z1}, d[3] = {x1, y(x1, z0), z0};
            hills.soup.Quad(a, b, c, d);
        }
    scenes.push_back(hills);
    // With its centre at (4, 4) and a radius of 3.5 the disc spans 0.5 to 7.5, so the tile's edges
    // do not cut its outline.
    Scene disc{"disc of six-vertex polygons", {}, {{0, 0}}};
    disc.soup.Disc(4, 4, 3.5f, 0, 24);
    scenes.push_back(disc);
    return scenes;
}

// The writer's input over Recast's meshes: 16-bit flags and 8-bit detail triangles widened.
struct WidenedInput
{
    std::vector<uint32_t> flags;
    std::vector<uint16_t> detailTriangles;
    // Points into the two vectors above. A copy of this struct would still point into the vectors
    // of the one it was copied from.
    TileWriteInput input;
};

// Copies the counts, bounds and cell sizes but borrows the arrays. The areas need one entry per
// polygon.
void FillInput(const RecastPeerMeshes& m, const std::vector<uint8_t>& areas, int tileX, int tileY, bool tree, WidenedInput& w)
{
    // The vectors are filled before their addresses are taken below, because assigning may move
    // their storage.
    w.flags.assign(m.flags.begin(), m.flags.end());
    w.detailTriangles.assign(m.detailTriangles.begin(), m.detailTriangles.end());
    TileWriteInput& in = w.input;
    in.vertices = m.vertices.data();
    in.vertexCount = m.vertexCount;
    in.polygons = m.polygons.data();
    in.polygonFlags = w.flags.data();
    in.polygonAreas = areas.data();
    in.polygonCount = m.polygonCount;
    in.verticesPerPolygon = m.verticesPerPolygon;
    in.detailMeshes = m.detailMeshes.data();
    in.detailVertices = m.detailVertices.data();
    // The peer's arrays are flat, the writer wants records: three floats make a vertex and four
    // values a triangle, so 12 floats are 4 vertices.
    in.detailVertexCount = int32_t(m.detailVertices.size() / 3);
    in.detailTriangles = w.detailTriangles.data();
    in.detailTriangleCount = int32_t(w.detailTriangles.size() / 4);
    in.tileX = tileX;
    in.tileY = tileY;
    std::copy(m.boundsMin, m.boundsMin + 3, in.boundsMin);
    std::copy(m.boundsMax, m.boundsMax + 3, in.boundsMax);
    in.cellSize = m.cellSize;
    in.cellHeight = m.cellHeight;
    in.buildTree = tree;
}

template<typename T>
const T* Section(const dynamic_array<uint8_t>& blob, size_t offset)
{
    // A view into the blob's bytes, not a copy: it ends with the blob or its next reallocation.
    return reinterpret_cast<const T*>(blob.data() + offset);
}

// Finds the sections by adding up their sizes from the header's counts, so the order of the steps
// is the layout itself. With 4 vertices, 1 polygon, no detail vertices and 2 detail triangles the
// polygons start at 120, the ranges at 152, the triangles at 164 and the nodes at 180; 2 nodes
// then end the blob at 212.
struct BlobView
{
    explicit BlobView(const dynamic_array<uint8_t>& blob)
    {
        std::memcpy(&header, blob.data(), sizeof(header));
        size_t at = 72;
        vertices = Section<float>(blob, at);
        at += 12 * size_t(header.vertexCount);
        polygons = Section<NavMeshPolygon>(blob, at);
        at += 32 * size_t(header.polygonCount);
        ranges = Section<PolygonDetailRange>(blob, at);
        // There is one detail range per polygon, so the polygon count steps over this section too.
        at += 12 * size_t(header.polygonCount);
        detailVertices = Section<float>(blob, at);
        at += 12 * size_t(header.detailVertexCount);
        triangles = Section<PolygonDetailTriangle>(blob, at);
        at += 8 * size_t(header.detailTriangleCount);
        nodes = Section<TileBoxTreeNode>(blob, at);
        at += 16 * size_t(header.boxTreeNodeCount);
        // The end of the last section. The test compares it with the blob's size, so missing or
        // surplus bytes show.
        size = at;
    }
    NavMeshTileHeader header;
    const float* vertices;
    const NavMeshPolygon* polygons;
    const PolygonDetailRange* ranges;
    const float* detailVertices;
    const PolygonDetailTriangle* triangles;
    const TileBoxTreeNode* nodes;
    size_t size;
};

// The pre-order tree: each inner node's skip count spans its subtree, its box encloses its
// children's; every polygon is one leaf. Returns the index after the subtree at i.
int CheckSubtree(const TileBoxTreeNode* nodes, int i, int end, std::vector<int>& leaves, const char* name)
{
    EXPECT_LT(i, end) << name;
    // The expectation above does not stop the function, so this return keeps a broken tree from
    // being read past its end.
    if (i >= end)
        return end;
    const TileBoxTreeNode& node = nodes[i];
    // An index of zero or more is a leaf's polygon; a negative one is an inner node's skip count.
    if (node.index >= 0)
    {
        leaves.push_back(node.index);
        return i + 1;
    }
    // The left child follows its parent directly, and the right one starts where the left subtree
    // ended, so the left must be walked first. An inner node at 0 with two leaves has children 1
    // and 2 and ends at 3, so its index must be -3.
    const int left = i + 1;
    const int right = CheckSubtree(nodes, left, end, leaves, name);
    const int after = CheckSubtree(nodes, right, end, leaves, name);
    EXPECT_EQ(after, i - node.index) << name << " node " << i;
    for (int child : {left, right})
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_LE(node.boxMin[a], nodes[child].boxMin[a]) << name << " node " << i;
            EXPECT_GE(node.boxMax[a], nodes[child].boxMax[a]) << name << " node " << i;
        }
    return after;
}

// Gathers hits over all batches as polygon indices. Dropping the rest of the reference lets
// results from two different tiles be compared, and the set makes visiting order irrelevant.
class SetCollector final : public PolygonCollector
{
public:
    void Process(const NavMeshTile&, const PolygonRef* refs, const NavMeshPolygon* const*, int count) override
    {
        for (int i = 0; i < count; ++i)
            found.insert(GetRefPolygonIndex(refs[i]));
    }
    std::set<uint32_t> found;
};

// Real Recast meshes of a table of scenes written by both writers: every field equal (the tree
// apart: its y rule is not Detour's, so it is checked by what it must do).
TEST(TileBlobWriter, WritesRecastMeshesFieldForFieldAsDetour)
{
    int compared = 0;
    // Guards against an empty success: the comparisons below would also pass if no scene ever
    // produced these cases.
    bool sawSixVertices = false, sawPortal = false, sawDetailVertices = false;
    for (const Scene& scene : Scenes())
    {
        for (const auto& [tx, ty] : scene.tiles)
        {
            RecastPeerMeshes meshes;
            ASSERT_TRUE(RecastPeerBuildTile(scene.soup.vertices, scene.soup.triangles, PeerTileConfig(tx, ty), meshes)) << scene.name;
            std::vector<uint8_t> areas;
            for (int i = 0; i < meshes.polygonCount; ++i)
            {
                // Neighbouring polygons get different values, so a shifted or swapped entry shows:
                // polygon 7 gets area 2 and flag 4. This must come before both writers run, since
                // both read these flags.
                areas.push_back(uint8_t(i % 5));
                meshes.flags[size_t(i)] = uint16_t(1u << (i % 5));
            }
            DetourTileRecords detour;
            ASSERT_TRUE(DetourWriteTile(meshes, areas, tx, ty, true, detour)) << scene.name;
            WidenedInput w;
            FillInput(meshes, areas, tx, ty, true, w);
            dynamic_array<uint8_t> blob(kMemAI);
            ASSERT_TRUE(WriteTileBlob(w.input, blob)) << scene.name;
            const BlobView ours(blob);
            // The counts are asserted, not just expected, because the loops below index our
            // sections by Detour's sizes.
            ASSERT_EQ(ours.size, blob.size());
            ASSERT_EQ(ours.header.polygonCount, int(detour.polygons.size())) << scene.name;
            ASSERT_EQ(ours.header.vertexCount * 3, int(detour.vertices.size())) << scene.name;
            ASSERT_EQ(ours.header.detailRangeCount, int(detour.detailMeshes.size()));
            ASSERT_EQ(ours.header.detailVertexCount * 3, int(detour.detailVertices.size())) << scene.name;
            ASSERT_EQ(ours.header.detailTriangleCount * 4, int(detour.detailTriangles.size())) << scene.name;
            ASSERT_EQ(ours.header.boxTreeNodeCount, int(detour.nodes.size())) << scene.name;
            EXPECT_EQ(ours.header.tileX, tx);
            EXPECT_EQ(ours.header.tileY, ty);
            for (int a = 0; a < 3; ++a)
            {
                // Floats are compared without a tolerance here and below: both writers must arrive
                // at the same value.
                EXPECT_EQ(ours.header.boundsMin[a], detour.boundsMin[a]);
                EXPECT_EQ(ours.header.boundsMax[a], detour.boundsMax[a]);
            }
            EXPECT_EQ(ours.header.boxQuantisation, detour.quantisation);
            for (size_t v = 0; v < detour.vertices.size(); ++v)
                EXPECT_EQ(ours.vertices[v], detour.vertices[v]) << scene.name << " vertex component " << v;
            for (size_t p = 0; p < detour.polygons.size(); ++p)
            {
                const NavMeshPolygon& a = ours.polygons[p];
                const DetourTileRecords::Polygon& b = detour.polygons[p];
                ASSERT_EQ(a.vertexCount, b.vertexCount) << scene.name << " polygon " << p;
                sawSixVertices |= a.vertexCount == 6;
                // Only the edges in use are compared; slots past the vertex count are not looked
                // at.
                for (int e = 0; e < a.vertexCount; ++e)
                {
                    EXPECT_EQ(a.vertices[e], b.vertices[e]) << scene.name << " polygon " << p;
                    EXPECT_EQ(a.neighbours[e], b.neighbours[e]) << scene.name << " polygon " << p << " edge " << e;
                    // The high bit marks an edge on the tile's border, to be linked to another
                    // tile, instead of a polygon inside this one.
                    sawPortal |= (a.neighbours[e] & 0x8000) != 0;
                }
                EXPECT_EQ(a.flags, b.flags);
                EXPECT_EQ(a.area, b.area);
                const PolygonDetailRange& r = ours.ranges[p];
                EXPECT_EQ(r.vertexBase, detour.detailMeshes[p][0]);
                EXPECT_EQ(r.triangleBase, detour.detailMeshes[p][1]);
                EXPECT_EQ(r.vertexCount, detour.detailMeshes[p][2]);
                EXPECT_EQ(r.triangleCount, detour.detailMeshes[p][3]);
            }
            sawDetailVertices |= !detour.detailVertices.empty();
            for (size_t v = 0; v < detour.detailVertices.size(); ++v)
                EXPECT_EQ(ours.detailVertices[v], detour.detailVertices[v]) << scene.name;
            for (int t = 0; t < ours.header.detailTriangleCount; ++t)
            {
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(ours.triangles[t].indices[k], detour.detailTriangles[size_t(4 * t + k)]) << scene.name;
                EXPECT_EQ(ours.triangles[t].extra, detour.detailTriangles[size_t(4 * t + 3)]) << scene.name;
            }

            // The tree by behaviour.
            const int nodeCount = ours.header.boxTreeNodeCount;
            std::vector<int> leaves;
            // A binary tree with n leaves has 2n - 1 nodes, and the section holds one more. Three
            // polygons give nodes 0 to 4 and a spare at 5, which must be all zero.
            EXPECT_EQ(CheckSubtree(ours.nodes, 0, nodeCount - 1, leaves, scene.name), nodeCount - 1);
            // Leaves arrive in tree order. Once sorted they must read 0, 1, 2 and so on, so a
            // missing or repeated polygon fails.
            std::vector<int> sorted = leaves;
            std::sort(sorted.begin(), sorted.end());
            std::vector<int> every(size_t(ours.header.polygonCount));
            for (size_t i = 0; i < every.size(); ++i)
                every[i] = int(i);
            EXPECT_EQ(sorted, every) << scene.name;
            const TileBoxTreeNode zero{};
            EXPECT_EQ(std::memcmp(&ours.nodes[nodeCount - 1], &zero, 16), 0);
            const float quant = ours.header.boxQuantisation;
            for (int i = 0; i < nodeCount - 1; ++i)
            {
                const TileBoxTreeNode& node = ours.nodes[i];
                if (node.index < 0)
                    continue;
                const NavMeshPolygon& polygon = ours.polygons[node.index];
                for (int e = 0; e < polygon.vertexCount; ++e)
                {
                    const float* v = ours.vertices + 3 * polygon.vertices[e];
                    for (int a = 0; a < 3; ++a)
                    {
                        // On x and z the half rounds to the nearest step, so 4.9999 counts as 5
                        // and not 4. Height is rounded down: 0.3 m at a factor of 4 is 1.2 and
                        // gives 1.
                        const int q = int(std::floor((v[a] - ours.header.boundsMin[a]) * quant + (a == 1 ? 0.0f : 0.5f)));
                        EXPECT_LE(node.boxMin[a], q) << scene.name << " leaf of polygon " << node.index << " axis " << a;
                        EXPECT_GE(node.boxMax[a], q) << scene.name << " leaf of polygon " << node.index << " axis " << a;
                    }
                }
            }

            // Box queries through the mesh's tree walk against a scan of the leaves under the
            // walk's own quantisation, and a superset of the exact bounds test of the tree-less tile.
            WidenedInput plain;
            // The same tile without its tree, in an input of its own because each input points
            // into its own vectors.
            FillInput(meshes, areas, tx, ty, false, plain);
            dynamic_array<uint8_t> flatBlob(kMemAI);
            ASSERT_TRUE(WriteTileBlob(plain.input, flatBlob));
            NavMeshBuildSettings settings;
            settings.tileSize = 32;
            settings.cellSize = 0.25f;
            NavMesh mesh;
            // Two surfaces at the same place, so that both tiles can be added under the same tile
            // coordinates. Both blobs are declared before the mesh and so outlive it.
            const int withTree = mesh.AddSurface(1, settings, Vector3f(0, 0, 0), Quaternionf::identity());
            const int withoutTree = mesh.AddSurface(1, settings, Vector3f(0, 0, 0), Quaternionf::identity());
            PolygonRef treeRef = 0, flatRef = 0;
            ASSERT_EQ(mesh.AddTile(blob.data(), int(blob.size()), kNavMeshTileNoFlags, withTree, &treeRef), kNavMeshStatusSuccess);
            ASSERT_EQ(mesh.AddTile(flatBlob.data(), int(flatBlob.size()), kNavMeshTileNoFlags, withoutTree, &flatRef),
                      kNavMeshStatusSuccess);
            const NavMeshTile& treeTile = *mesh.TileOfRef(treeRef);
            const NavMeshTile& flatTile = *mesh.TileOfRef(flatRef);
            // A fixed seed for each tile, so a failing query comes back on the next run while
            // different tiles get different queries.
            std::mt19937 random(uint32_t(compared + 7));
            // Centres reach 1 m past the 8 m tile on both sides, and half sizes start at zero, so
            // boxes outside the tile and nearly flat ones are tried too.
            std::uniform_real_distribution<float> across(-1.0f, 9.0f), up(-0.5f, 3.5f), size(0.0f, 1.5f);
            for (int q = 0; q < 300; ++q)
            {
                const Vector3f centre(across(random) + float(tx) * 8.0f, up(random), across(random) + float(ty) * 8.0f);
                const Vector3f half(size(random), size(random), size(random));
                SetCollector walked, exact;
                CollectTilePolygonsInBox(mesh, treeTile, centre, half, walked);
                CollectTilePolygonsInBox(mesh, flatTile, centre, half, exact);
                std::set<uint32_t> scanned;
                int low[3], high[3];
                for (int a = 0; a < 3; ++a)
                {
                    const float bmin = ours.header.boundsMin[a], bmax = ours.header.boundsMax[a];
                    // Clamping keeps the values below from going negative. A box wholly outside
                    // collapses onto the tile's edge and can still hit leaves there, one reason
                    // why the walk may find more than the exact test.
                    const float l = std::fmin(std::fmax(centre[a] - half[a], bmin), bmax);
                    const float h = std::fmin(std::fmax(centre[a] + half[a], bmin), bmax);
                    // The low end is rounded down to an even step and the high end up to an odd
                    // one, so the box only grows. At a factor of 4, an offset of 1.3 m is 5.2 and
                    // gives 4 as the low end and 7 as the high one.
                    low[a] = int((l - bmin) * quant) & 0xFFFE;
                    high[a] = (int((h - bmin) * quant + 1.0f) | 1) & 0xFFFF;
                }
                for (int i = 0; i < nodeCount - 1; ++i)
                {
                    const TileBoxTreeNode& node = ours.nodes[i];
                    // Looks at each leaf directly and ignores skip counts and inner boxes, so a
                    // mistake in either shows as a difference from the walk.
                    bool overlap = node.index >= 0;
                    for (int a = 0; a < 3; ++a)
                        overlap = overlap && low[a] <= node.boxMax[a] && high[a] >= node.boxMin[a];
                    if (overlap)
                        scanned.insert(uint32_t(node.index));
                }
                EXPECT_EQ(walked.found, scanned) << scene.name << " query " << q;
                // Checked in one direction only: the walk may return extra polygons but must not
                // miss one.
                for (uint32_t p : exact.found)
                    EXPECT_EQ(walked.found.count(p), 1u) << scene.name << " query " << q << " misses polygon " << p;
            }
            // Also moves the seed on for the next tile.
            ++compared;
        }
    }
    // Fails when a change to the scene table leaves one of these cases without a tile that covers
    // it.
    EXPECT_TRUE(sawSixVertices);
    EXPECT_TRUE(sawPortal);
    EXPECT_TRUE(sawDetailVertices);
}
} // namespace MORIX_TEST_LOCAL

/*
 * Loads tile blobs into a NavMesh and checks what it accepts, refuses, links, hands back and
 * frees. The blobs come from WriteTileBlob or TestMesh::AddGrid; a test then damages or byte-swaps
 * the bytes, adds them with AddTile and reads the result through the tile table, the surface's
 * grid and LinksOf. Tests build their own meshes, so slot numbers and link counts in the checks
 * are exact and depend on the order of the adds. A polygon is addressed by or-ing its index into
 * the base reference that an add returned.
 */
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// The three Poke helpers overwrite a field in place, in native byte order. memcpy makes any offset
// usable whatever its alignment, but nothing checks the range: offset plus the width must lie
// inside the blob.
void Poke32(std::vector<uint8_t>& blob, size_t offset, uint32_t value) { std::memcpy(blob.data() + offset, &value, 4); }
void Poke16(std::vector<uint8_t>& blob, size_t offset, uint16_t value) { std::memcpy(blob.data() + offset, &value, 2); }
void Poke8(std::vector<uint8_t>& blob, size_t offset, uint8_t value) { blob[offset] = value; }

// With one division the whole tile is a single quad, the least geometry a grid tile can have.
GridTileShape Quad(int tileX)
{
    GridTileShape shape;
    shape.tileX = tileX;
    shape.divisions = 1;
    return shape;
}

// The damage function edits the row's own copy of the good blob, and may also change its length.
// AddTile must then return exactly the expected status.
struct HostileRow
{
    const char* name;
    NavMeshStatus expected;
    std::function<void(std::vector<uint8_t>&)> damage;
};

// One blob per row, damaged after it was written: each refusal leaves the tile table, the grid
// and the neighbour's links untouched. The tile: 2 × 2 quads, a detail vertex on polygon 0 (its
// triangles reach index 4) and a box tree of 8 nodes. Offsets from the blob table.
TEST(TileLoading, RefusesHostileBlobsWithTheirStatusAndChangesNothing)
{
    // Tile x = 1 lies right beside the neighbour at cell (0, 0) that each row loads first, so a
    // load that got too far before refusing could leave links on that neighbour.
    GridTileShape shape;
    shape.tileX = 1;
    TileBlobDescription description = MakeGridTile(shape);
    description.boxTree = true;
    description.polygons[0].detailVertices = {Vector3f(6.5f, 0.0f, 0.5f)};
    // Indices 0 to 3 are the quad's own corners and 4 is its first detail vertex, so the four
    // triangles fan around that vertex.
    description.polygons[0].triangles = {{0, 4, 1}, {1, 4, 2}, {2, 4, 3}, {3, 4, 0}};
    const std::vector<uint8_t> good = WriteTileBlob(description);
    // The sections follow the 72-byte header without gaps: 9 vertices of 12 bytes put the polygons
    // at 180, 4 polygons of 32 put the ranges at 308, and 4 ranges of 12 put the detail vertices
    // at 356. One detail vertex puts the triangles at 368, and 10 triangles of 8 (4 for polygon 0,
    // 2 for each other quad) put the tree at 448.
    const size_t vertices = 72, polygons = vertices + 9 * 12, ranges = polygons + 4 * 32, detailVertices = ranges + 4 * 12;
    const size_t triangles = detailVertices + 12, tree = triangles + 10 * 8;
    // Stops the test if the writer's layout differs from these offsets (448 + 128 = 576 bytes),
    // since the rows would then damage other fields than their names say.
    ASSERT_EQ(good.size(), tree + 8 * 16);
    // Most values sit just past a limit. 12 * 0x15555556 is 2^32 + 8, so a 32-bit sum would see a
    // vertex section of 8 bytes. Polygon 3 has 2 triangles, so a first triangle of 9 ends at 11 of
    // 10. Triangle 4 is the first of polygon 1, which has no detail vertex, so its indices end at
    // 3. A skip is stored negated: -9 leads past the 8 nodes, and the smallest int has no positive
    // counterpart in 32 bits.
    const HostileRow rows[] = {
        {"wrong magic", 0x80000001u, [](auto& b) { Poke32(b, 0, 0x444E4157u); }},
        {"wrong version", 0x80000002u, [](auto& b) { Poke32(b, 4, 15); }},
        {"one byte longer", 0x80000000u, [](auto& b) { b.push_back(0); }},
        {"one byte shorter", 0x80000000u, [](auto& b) { b.pop_back(); }},
        {"shorter than a header", 0x80000000u, [](auto& b) { b.resize(71); }},
        {"magic only", 0x80000000u, [](auto& b) { b.resize(4); }},
        {"negative polygon count", 0x80000000u, [](auto& b) { Poke32(b, 20, uint32_t(-4)); }},
        {"section sum wrapping 32 bits", 0x80000000u, [](auto& b) { Poke32(b, 24, 0x15555556u); }},
        {"detail ranges other than P", 0x80000000u, [](auto& b) { Poke32(b, 28, 3); }},
        {"vertex count 0", 0x80000000u, [=](auto& b) { Poke8(b, polygons + 28, 0); }},
        {"vertex count 7", 0x80000000u, [=](auto& b) { Poke8(b, polygons + 28, 7); }},
        {"vertex index past V", 0x80000000u, [=](auto& b) { Poke16(b, polygons + 32 + 2, 9); }},
        {"inner neighbour past P", 0x80000000u, [=](auto& b) { Poke16(b, polygons + 12 + 2, 5); }},
        {"border side 1", 0x80000000u, [=](auto& b) { Poke16(b, polygons + 12, 0x8001); }},
        {"border side 8", 0x80000000u, [=](auto& b) { Poke16(b, polygons + 12, 0x8008); }},
        {"detail vertices past DV", 0x80000000u, [=](auto& b) { Poke16(b, ranges + 8, 2); }},
        {"detail triangles past DT", 0x80000000u, [=](auto& b) { Poke32(b, ranges + 3 * 12 + 4, 9); }},
        {"detail triangle index past the polygon's", 0x80000000u, [=](auto& b) { Poke16(b, triangles + 4 * 8 + 2, 4); }},
        {"box-tree leaf past P", 0x80000000u, [=](auto& b) { Poke32(b, tree + 16 + 12, 4); }},
        {"box-tree skip past the array", 0x80000000u, [=](auto& b) { Poke32(b, tree + 12, uint32_t(-9)); }},
        {"box-tree skip of the smallest int", 0x80000000u, [=](auto& b) { Poke32(b, tree + 12, 0x80000000u); }},
    };
    for (const HostileRow& row : rows)
    {
        // A fresh mesh for each row keeps one refusal from hiding or causing another. The
        // neighbour takes slot 0.
        TestMesh test;
        const PolygonRef neighbour = test.AddGrid(GridTileShape());
        const std::vector<LinkRecord> before = LinksOf(test.mesh, neighbour | 2);
        std::vector<uint8_t> blob = good;
        row.damage(blob);
        // A copy in storage of exactly the blob's size, so that a read past it shows.
        uint8_t* copy = static_cast<uint8_t*>(MORIX_MALLOC(kMemAI, blob.size()));
        std::memcpy(copy, blob.data(), blob.size());
        // An arbitrary value that must survive the call: a refused AddTile may not write the
        // reference.
        PolygonRef ref = 12345;
        EXPECT_EQ(test.mesh.AddTile(copy, int(blob.size()), kNavMeshTileNoFlags, test.surface, &ref), row.expected) << row.name;
        EXPECT_EQ(ref, 12345u) << row.name;
        // Slot 0 holds the neighbour, so slot 1 must still be the first free one; a slot taken and
        // not given back would move the head.
        EXPECT_EQ(test.mesh.GetTileFreeHead(), 1) << row.name;
        EXPECT_EQ(test.mesh.FindSurface(test.surface)->tileGrid.size(), 1u) << row.name;
        EXPECT_EQ(LinksOf(test.mesh, neighbour | 2), before) << row.name;
        // The blob was passed without kNavMeshTileFreeData and was refused, so the copy still
        // belongs to the test.
        MORIX_FREE(kMemAI, copy);
    }
    TestMesh test;
    std::vector<uint8_t> blob = good;
    // The control for the rows above: the same bytes load when undamaged, so each refusal comes
    // from its damage alone.
    EXPECT_EQ(test.Add(blob), 0u + test.mesh.TileBaseRef(test.mesh.GetTile(0))) << "the undamaged blob loads";
    // A blob that is not 4-byte aligned.
    std::vector<uint8_t> shifted(good.size() + 4);
    // Starting one byte into the vector's storage makes the address odd; the size passed is still
    // the right one, so only the alignment can be refused.
    std::memcpy(shifted.data() + 1, good.data(), good.size());
    EXPECT_EQ(test.mesh.AddTile(shifted.data() + 1, int(good.size()), kNavMeshTileNoFlags, test.surface, nullptr), 0x80000008u);
    EXPECT_EQ(test.mesh.AddTile(nullptr, 0, kNavMeshTileNoFlags, test.surface, nullptr), 0x80000008u);
}

TEST(TileLoading, OtherByteOrderLoadsAfterBothSwaps)
{
    GridTileShape shape;
    TileBlobDescription description = MakeGridTile(shape);
    description.boxTree = true;
    description.polygons[1].detailVertices = {Vector3f(4.5f, 0.0f, 4.0f)};
    description.polygons[1].triangles = {{0, 4, 1}, {1, 4, 2}, {2, 3, 0}};
    const std::vector<uint8_t> native = WriteTileBlob(description);
    description.otherByteOrder = true;
    // Declared before the mesh and so destroyed after it: the blob is added without
    // kNavMeshTileFreeData, and its storage has to outlive the loaded tile.
    std::vector<uint8_t> other = WriteTileBlob(description);
    TestMesh test;
    // A swapped blob fails at the magic, with the same status as a wrong one; AddTile does not
    // convert by itself.
    EXPECT_EQ(test.mesh.AddTile(other.data(), int(other.size()), kNavMeshTileNoFlags, test.surface, nullptr), 0x80000001u);
    EXPECT_FALSE(NavMeshDataSwapEndian(other.data(), int(other.size()))) << "the body needs a native header";
    // The body swap reads the section counts from the header, so the header has to be native while
    // the body is converted. Loading therefore swaps the header first, and producing the other
    // order swaps it last.
    EXPECT_TRUE(NavMeshHeaderSwapEndian(other.data(), int(other.size())));
    EXPECT_TRUE(NavMeshDataSwapEndian(other.data(), int(other.size())));
    // Equality of all bytes shows that each multi-byte field was swapped once and the single-byte
    // fields were left alone.
    EXPECT_EQ(other, native);
    EXPECT_EQ(test.mesh.AddTile(other.data(), int(other.size()), kNavMeshTileNoFlags, test.surface, nullptr), kNavMeshStatusSuccess);

    // Producing the other order: body while the header is native, then the header; and the
    // header swapped twice is as it was.
    std::vector<uint8_t> produced = native;
    EXPECT_TRUE(NavMeshDataSwapEndian(produced.data(), int(produced.size())));
    EXPECT_TRUE(NavMeshHeaderSwapEndian(produced.data(), int(produced.size())));
    description.otherByteOrder = true;
    EXPECT_EQ(produced, WriteTileBlob(description));
    std::vector<uint8_t> twice = native;
    EXPECT_TRUE(NavMeshHeaderSwapEndian(twice.data(), int(twice.size())));
    EXPECT_TRUE(NavMeshHeaderSwapEndian(twice.data(), int(twice.size())));
    EXPECT_EQ(twice, native);

    // Counts that disagree with the size convert nothing; a short blob is refused.
    std::vector<uint8_t> lying = native;
    // Offset 24 is the vertex count: 1000 vertices would need 12000 bytes, far more than the blob
    // has.
    Poke32(lying, 24, 1000);
    const std::vector<uint8_t> kept = lying;
    EXPECT_FALSE(NavMeshDataSwapEndian(lying.data(), int(lying.size())));
    // The sizes must be checked before the first field is converted; a half-converted body could
    // be neither loaded nor swapped back.
    EXPECT_EQ(lying, kept);
    // 71 is one byte less than the header.
    EXPECT_FALSE(NavMeshHeaderSwapEndian(lying.data(), 71));
    EXPECT_EQ(lying, kept);
    // This magic matches in neither byte order, so the header swap cannot tell which way to
    // convert and refuses.
    Poke32(lying, 0, 0x12345678u);
    EXPECT_FALSE(NavMeshHeaderSwapEndian(lying.data(), int(lying.size())));
}

TEST(TileLoading, RemoveTileHandsBackABlobItDoesNotOwn)
{
    TestMesh test;
    const PolygonRef ref = test.AddGrid(GridTileShape());
    uint8_t* data = nullptr;
    int size = 0;
    ASSERT_EQ(test.mesh.RemoveTile(ref, test.surface, &data, &size), kNavMeshStatusSuccess);
    // The same pointer, not merely equal bytes: the mesh used the caller's storage in place and
    // returns it.
    EXPECT_EQ(data, test.blobs.back()->data());
    EXPECT_EQ(size, int(test.blobs.back()->size()));
    EXPECT_EQ(test.mesh.RemoveTile(0, test.surface, &data, &size), 0x80000008u);
    // An owned blob is freed by the mesh and nothing comes back.
    uint8_t* owned = CopyBlobWithLabel(WriteTileBlob(MakeGridTile(GridTileShape())), kMemAI);
    PolygonRef ownedRef = 0;
    // The size is taken from the blob AddGrid wrote earlier, which fits because both come from a
    // default GridTileShape. With kNavMeshTileFreeData a successful add passes ownership to the
    // mesh, so the test must not free the blob.
    ASSERT_EQ(test.mesh.AddTile(owned, int(test.blobs.back()->size()), kNavMeshTileFreeData, test.surface, &ownedRef),
              kNavMeshStatusSuccess);
    ASSERT_EQ(test.mesh.RemoveTile(ownedRef, test.surface, &data, &size), kNavMeshStatusSuccess);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    // An owned blob still loaded when the mesh goes is freed with it (the leak check sees it).
    NavMesh mesh;
    const int surface = mesh.AddSurface(1, GridSettings(), Vector3f(0, 0, 0), Quaternionf::identity());
    uint8_t* kept = CopyBlobWithLabel(*test.blobs.back(), kMemAI);
    EXPECT_EQ(mesh.AddTile(kept, int(test.blobs.back()->size()), kNavMeshTileFreeData, surface, nullptr), kNavMeshStatusSuccess);
}

// The links of a 3 × 3 grid of tiles of mixed divisions, keyed by polygon position: whatever
// the order the tiles arrive in, every polygon ends with the same links in the same order.
std::map<std::pair<int, int>, std::vector<std::tuple<int, int, int, int, int, int>>> GridLinks(const std::vector<int>& order)
{
    TestMesh test;
    std::map<int, PolygonRef> bases;
    for (int index : order)
    {
        GridTileShape shape;
        // Index 5 becomes cell (2, 1) with 1 + 5 % 4 = 2 divisions. No two tiles side by side get
        // the same number, so along every shared border the polygon edges differ in length and
        // links cover only part of an edge.
        shape.tileX = index % 3;
        shape.tileY = index / 3;
        shape.divisions = 1 + index % 4;
        shape.slopeX = 0.02f;
        // References depend on the slot a tile got, and so on the arrival order. They are kept by
        // grid index here and replaced by positions below, so that results from different orders
        // can be compared.
        bases[index] = test.AddGrid(shape);
    }
    std::map<std::pair<int, int>, std::vector<std::tuple<int, int, int, int, int, int>>> links;
    for (const auto& [index, base] : bases)
    {
        const NavMeshTile* tile = test.mesh.TileOfRef(base);
        for (int p = 0; p < tile->header->polygonCount; ++p)
        {
            // Six is the most vertices a polygon may have; a blob with a count of 7 is refused at
            // load.
            Vector3f vertices[6];
            test.mesh.GetPolygonShape(base | PolygonRef(p), vertices, nullptr, 0);
            // The key is the polygon's first vertex in hundredths, cut to whole numbers. The same
            // vertex data gives the same key in every run, and the quads of the grid start at
            // different corners.
            auto& list = links[{int(vertices[0].x * 100), int(vertices[0].z * 100)}];
            for (const LinkRecord& link : LinksOf(test.mesh, base | PolygonRef(p)))
            {
                Vector3f target[6];
                test.mesh.GetPolygonShape(link.target, target, nullptr, 0);
                list.emplace_back(int(target[0].x * 100), int(target[0].z * 100), link.edge, link.side, link.rangeMin, link.rangeMax);
            }
        }
    }
    return links;
}

TEST(TileLoading, AGridLinksAlikeInEveryOrderOfArrival)
{
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const auto expected = GridLinks(order);
    size_t borderLinks = 0;
    for (const auto& [position, list] : expected)
        for (const auto& link : list)
            borderLinks += std::get<3>(link) != 0xFF ? 1 : 0;
    // Without this floor the comparison below could pass on a grid whose tiles never linked to
    // each other.
    EXPECT_GT(borderLinks, 40u);
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(9);
    for (int round = 0; round < 6; ++round)
    {
        std::shuffle(order.begin(), order.end(), random);
        // Link lists are built newest first: the order within a list follows the arrival order,
        // so compare them as sets.
        auto got = GridLinks(order);
        // Takes the map by value, so the const expected result can be sorted as a copy.
        auto sorted = [](auto links) {
            for (auto& [position, list] : links)
                std::sort(list.begin(), list.end());
            return links;
        };
        EXPECT_EQ(sorted(got), sorted(expected)) << "round " << round;
    }
}

TEST(TileLoading, SurfacesOnOneCellNeverLinkAndRemovalLeavesNoLinksBehind)
{
    TestMesh test;
    const int other = test.mesh.AddSurface(1, GridSettings(), Vector3f(0, 0, 0), Quaternionf::identity());
    GridTileShape left, right;
    right.tileX = 1;
    const PolygonRef a = test.AddGrid(left);
    const PolygonRef b = test.AddGrid(right, other);
    // Two tiles of 2 × 2 quads: each of the 4 quads touches 2 others in its tile, giving 8 links a
    // tile. The tiles lie side by side but on different surfaces, so no border links are added.
    EXPECT_EQ(CountAllLinks(test.mesh), 2 * 4 * 2) << "inner links only";
    const PolygonRef c = test.AddGrid(right);
    const int withBorder = CountAllLinks(test.mesh);
    // The third tile brings 8 inner links, and its border with the first has 2 shared edges, each
    // linked from both sides: 24 + 4 = 28.
    EXPECT_EQ(withBorder, 3 * 8 + 2 * 2);
    ASSERT_EQ(test.mesh.RemoveTile(c, test.surface, nullptr, nullptr), kNavMeshStatusSuccess);
    EXPECT_EQ(CountAllLinks(test.mesh), 2 * 4 * 2) << "the border links went both ways";
    // The count alone would miss a stale link that took the place of a good one, so the targets
    // are checked too.
    for (int p = 0; p < 4; ++p)
        for (const LinkRecord& link : LinksOf(test.mesh, a | PolygonRef(p)))
            EXPECT_TRUE(test.mesh.IsLiveRef(link.target));
    (void)b;
}

// A cell filled twice: the grid names the newer tile; removing the older one keeps that entry,
// so the newer tile stays findable and linkable.
TEST(TileLoading, RemovingTheOlderTileOfADoublyFilledCellKeepsTheNewer)
{
    TestMesh test;
    const PolygonRef older = test.AddGrid(GridTileShape());
    const PolygonRef newer = test.AddGrid(GridTileShape());
    EXPECT_EQ(test.mesh.FindTileAt(test.surface, 0, 0), test.mesh.TileOfRef(newer));
    ASSERT_EQ(test.mesh.RemoveTile(older, test.surface, nullptr, nullptr), kNavMeshStatusSuccess);
    EXPECT_EQ(test.mesh.FindTileAt(test.surface, 0, 0), test.mesh.TileOfRef(newer));
    // A tile added beside the cell finds its neighbour through the grid, so its links show which
    // tile the entry names.
    GridTileShape right;
    right.tileX = 1;
    const PolygonRef beside = test.AddGrid(right);
    bool linked = false;
    for (const LinkRecord& link : LinksOf(test.mesh, beside))
        linked = linked || GetRefTileIndex(link.target) == GetRefTileIndex(newer);
    EXPECT_TRUE(linked);
    // Removing the tile that the grid does name must clear the entry; the older one is gone, so
    // the cell is empty.
    ASSERT_EQ(test.mesh.RemoveTile(newer, test.surface, nullptr, nullptr), kNavMeshStatusSuccess);
    EXPECT_EQ(test.mesh.FindTileAt(test.surface, 0, 0), nullptr);
}

// Tiles at the ends of the int range load; the cells past them do not exist.
TEST(TileLoading, TilesAtTheEndsOfTheCoordinateRangeLoad)
{
    TestMesh test;
    for (int x : {INT32_MAX, INT32_MIN})
    {
        // The geometry is that of cell 0 and only the header's coordinates change, so the vertices
        // stay small and exact as floats.
        TileBlobDescription tile = MakeGridTile(Quad(0));
        tile.tileX = x;
        tile.tileY = x;
        // Both tiles share one mesh on purpose: INT32_MAX + 1 would wrap to INT32_MIN, making
        // these opposite corners look like neighbours.
        EXPECT_NE(test.Add(WriteTileBlob(tile)), 0u) << x;
    }
}

// The transform of the surface: identity within 0.00001 (either sign of w) stores no transform;
// a rotated surface stores it and grows its bounds by the rotated tile box.
TEST(TileLoading, RecordsTheSurfaceTransformAndGrowsItsBounds)
{
    struct Row
    {
        Vector3f position;
        Quaternionf rotation;
        int hasTransform;
    };
    // Sine and cosine of 45°, half the 90° turn, as a quaternion stores them.
    const float s = std::sqrt(0.5f);
    // 0.000005 and 0.00002 lie on either side of the tolerance, tried on the position and on the
    // rotation. A quaternion with w = -1 is the same rotation as identity.
    const Row rows[] = {
        {Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0},
        {Vector3f(0, 0, 0), Quaternionf(0, 0, 0, -1), 0},
        {Vector3f(0.000005f, 0, 0), Quaternionf(0.000005f, 0, 0, 1), 0},
        {Vector3f(0.00002f, 0, 0), Quaternionf(0, 0, 0, 1), 1},
        {Vector3f(0, 0, 0), Quaternionf(0, 0.00002f, 0, 1), 1},
        {Vector3f(10, 0, 0), Quaternionf(0, s, 0, s), 1},
    };
    for (const Row& row : rows)
    {
        TestMesh test(row.position, row.rotation);
        const PolygonRef ref = test.AddGrid(GridTileShape());
        const NavMeshTile* tile = test.mesh.TileOfRef(ref);
        EXPECT_EQ(tile->hasTransform, row.hasTransform);
        if (row.hasTransform == 0)
        {
            // Exact values, also for the row that was only nearly identity: its small offsets are
            // dropped, not stored.
            EXPECT_EQ(tile->rotation, Quaternionf::identity());
            EXPECT_EQ(tile->position, Vector3f(0, 0, 0));
        }
    }
    // 90° about Y maps local (x, z) to world (z, −x): the tile [0, 6] × [0, 6] lands on
    // x in [10, 16], z in [−6, 0].
    TestMesh rotated(Vector3f(10, 0, 0), Quaternionf(0, s, 0, s));
    rotated.AddGrid(GridTileShape());
    const NavMeshSurface* surface = rotated.mesh.FindSurface(rotated.surface);
    // World x is 10 plus local z and world z is minus local x, so the signs here also fix the
    // direction of the turn. The tolerance covers the rounding of s.
    EXPECT_NEAR(surface->boundsMin.x, 10.0f, 1e-4f);
    EXPECT_NEAR(surface->boundsMax.x, 16.0f, 1e-4f);
    EXPECT_NEAR(surface->boundsMin.z, -6.0f, 1e-4f);
    EXPECT_NEAR(surface->boundsMax.z, 0.0f, 1e-4f);
}
} // namespace MORIX_TEST_LOCAL

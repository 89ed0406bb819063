/*
 * Pins down how the navigation mesh names and stores its parts: the bit layout of 64-bit polygon
 * refs, which refs still resolve, how the pools grow and how surfaces are kept by id. A ref
 * carries the generation of its slot; adding a tile hands one out, RemoveTile raises the slot's
 * generation, and lookups with the old ref then fail. The cases build small grids through TestMesh
 * or a bare NavMesh, and set counters directly through NavMeshTestAccess to bring them next to a
 * wrap. The out-of-memory case runs a mesh on a heap that refuses blocks on demand.
 */
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

#include <gtest/gtest.h>

#include "Runtime/Serialization/Tests/Fixtures/CountingTestHeap.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestAccess.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// A counting heap that hands out a given number of further blocks, then refuses (-1: no limit).
class RationedHeap final : public AllocatorBase
{
public:
    RationedHeap() : AllocatorBase("TEST_NAVMESH_RATIONED_HEAP") {}
    // The ration counts requests, not bytes: with 1, the next request is served and the one after
    // it gets null. A negative ration passes both tests and is not counted down. Freeing a block
    // gives no ration back.
    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_Ration == 0)
            return nullptr;
        if (m_Ration > 0)
            --m_Ration;
        return m_Heap.Allocate(size, alignment);
    }
    // Refuses at any ration, so a pool on this heap can grow only by asking Allocate for a new
    // block, which the ration counts.
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void* block) override { m_Heap.Deallocate(block); }
    bool Contains(const void* pointer) const override { return m_Heap.Contains(pointer); }
    size_t GetBlockSize(const void* block) const override { return m_Heap.GetBlockSize(block); }
    void SetRation(int blocks) { m_Ration = blocks; }
    size_t LiveBlocks() const { return m_Heap.LiveBlocks(); }

private:
    CountingTestHeap m_Heap;
    // Starts without a limit, so that a mesh can be set up and filled before a test begins to
    // refuse blocks.
    int m_Ration = -1;
};

// The bit fields of a ref, written out by hand.
TEST(PolygonRef, PacksGenerationTileKindAndPolygonInThatOrder)
{
    struct Row
    {
        uint32_t generation, tile;
        PolygonRefKind kind;
        uint32_t polygon;
        PolygonRef expected;
    };
    // From the top: 16 bits of generation, 28 of tile index, 4 of kind, 16 of polygon index. In
    // the third row 3 << 48, 5 << 20 and 7 add up to 0x0003000000500007. The second row puts large
    // values in three fields around a zero kind, so a field that spilled over would show. The last
    // row has the highest tile index, which stands for off-mesh links; the link's own index then
    // sits in the polygon field.
    const Row rows[] = {
        {1, 0, kPolygonRefGround, 0, 0x0001000000000000ull},
        {0xFFFF, 0xFFFFFFE, kPolygonRefGround, 0xFFFF, 0xFFFFFFFFFFE0FFFFull},
        {3, 5, kPolygonRefGround, 7, 0x0003000000500007ull},
        {2, 0xFFFFFFF, kPolygonRefOffMeshLink, 9, 0x0002FFFFFFF10009ull},
    };
    for (const Row& row : rows)
    {
        const PolygonRef ref = MakePolygonRef(row.generation, row.tile, row.kind, row.polygon);
        EXPECT_EQ(ref, row.expected);
        EXPECT_EQ(GetRefGeneration(ref), row.generation);
        EXPECT_EQ(GetRefTileIndex(ref), row.tile);
        EXPECT_EQ(GetRefKind(ref), row.kind);
        EXPECT_EQ(GetRefPolygonIndex(ref), row.polygon);
    }
    EXPECT_EQ(MakeOffMeshLinkRef(2, 9), rows[3].expected);
    EXPECT_EQ(NextGeneration(1), 2u);
    // Generations run from 1 to 65535 and skip 0, because polygon 0 of tile 0 in generation 0
    // would pack to the ref 0, which the lookups treat as no ref at all.
    EXPECT_EQ(NextGeneration(65535), 1u);
    EXPECT_TRUE(NavMeshStatusFailed(0x80000008u));
    // A success may carry detail bits such as buffer-full, so a caller has to ask
    // NavMeshStatusFailed rather than compare with the plain success value.
    EXPECT_FALSE(NavMeshStatusFailed(kNavMeshStatusSuccess | kNavMeshBufferFull));
}

TEST(NavMeshPools, CapacityDoublesFromFourAndStopsBelowTheLimit)
{
    struct Row
    {
        uint32_t capacity, limit, expected;
    };
    // An empty pool starts at 4 slots and a filled one doubles. A result of 0 reports that the
    // pool cannot grow; it is not a size to allocate.
    const Row rows[] = {
        {0, 0xFFFFFFFFu, 4},
        {4, 0xFFFFFFFFu, 8},
        {0x80000000u, 0xFFFFFFFFu, 0},                      // doubling passes 32 bits
        {0x4000000u, NavMesh::kTileTableLimit, 0x8000000u}, // 2^27 slots still fit the 28 tile bits
        {0x8000000u, NavMesh::kTileTableLimit, 0},          // 2^28 would reach the off-mesh tile index
    };
    for (const Row& row : rows)
        EXPECT_EQ(NextNavMeshPoolCapacity(row.capacity, row.limit), row.expected) << row.capacity;
}

// The lookups' edge cases: ref 0, a polygon index equal to the count, a stale generation, a slot
// reused by another tile, an off-mesh ref, and the generation's wrap from 65535 to 1.
TEST(NavMeshReferences, ResolveOnlyLiveRefsOfTheirGeneration)
{
    TestMesh test;
    GridTileShape shape;
    const PolygonRef base = test.AddGrid(shape);
    ASSERT_NE(base, 0u);
    const int polygons = shape.divisions * shape.divisions;
    const NavMeshTile* tile = nullptr;
    const NavMeshPolygon* polygon = nullptr;
    EXPECT_EQ(test.mesh.ResolvePolygonRef(0, &tile, &polygon), 0x80000000u);
    // The base ref has polygon index 0, so OR-ing an index in names that polygon. The default grid
    // has 2 × 2 quads: index 4 is one past the end and must fail, index 3 is the last that
    // resolves.
    EXPECT_EQ(test.mesh.ResolvePolygonRef(base | PolygonRef(polygons), &tile, &polygon), 0x80000008u);
    EXPECT_EQ(test.mesh.ResolvePolygonRef(base | PolygonRef(polygons - 1), &tile, &polygon), kNavMeshStatusSuccess);
    EXPECT_EQ(polygon, &tile->polygons[polygons - 1]);
    EXPECT_EQ(test.mesh.ResolvePolygonRef(MakeOffMeshLinkRef(1, 0), &tile, &polygon), 0x80000008u);
    // One tile has made the table four slots long, so slot 3 exists but holds nothing, and its
    // generation matches the ref. Only the missing header tells it from a loaded tile, which is
    // why a result from TileOfRef alone does not show that a tile is there.
    EXPECT_EQ(test.mesh.ResolvePolygonRef(MakePolygonRef(1, 3, kPolygonRefGround, 0), &tile, &polygon), 0x80000008u)
        << "a free slot has no header";
    EXPECT_EQ(test.mesh.TileOfRef(MakePolygonRef(1, 3, kPolygonRefGround, 0)), test.mesh.GetTile(3))
        << "TileOfRef does not test the header";
    EXPECT_FALSE(test.mesh.IsLiveRef(MakePolygonRef(1, 3, kPolygonRefGround, 0)));
    EXPECT_EQ(test.mesh.GetRefFlags(0), 0u);
    EXPECT_EQ(test.mesh.GetRefFlags(base), 1u);

    ASSERT_EQ(test.mesh.RemoveTile(base, test.surface, nullptr, nullptr), kNavMeshStatusSuccess);
    EXPECT_EQ(test.mesh.ResolvePolygonRef(base, &tile, &polygon), 0x80000008u);
    const PolygonRef reused = test.AddGrid(shape);
    EXPECT_EQ(GetRefTileIndex(reused), GetRefTileIndex(base)) << "the slot is reused";
    EXPECT_EQ(GetRefGeneration(reused), GetRefGeneration(base) + 1);
    EXPECT_FALSE(test.mesh.IsLiveRef(base));
    EXPECT_TRUE(test.mesh.IsLiveRef(reused));
    // The slot is occupied again, so RemoveTile must compare generations; going by the slot alone,
    // an old ref would remove the new tile.
    EXPECT_EQ(test.mesh.RemoveTile(base, test.surface, nullptr, nullptr), 0x80000008u);

    const int slot = int(GetRefTileIndex(reused));
    // Setting the generation by hand saves tens of thousands of add and remove rounds. It also
    // makes the ref in reused stale, so the ref used below is built from the new generation.
    NavMeshTestAccess::SetTileGeneration(test.mesh, slot, 65535);
    const PolygonRef last = MakePolygonRef(65535, uint32_t(slot), kPolygonRefGround, 0);
    EXPECT_TRUE(test.mesh.IsLiveRef(last));
    ASSERT_EQ(test.mesh.RemoveTile(last, test.surface, nullptr, nullptr), kNavMeshStatusSuccess);
    EXPECT_EQ(test.mesh.GetTile(slot)->generation, 1u) << "65535 is followed by 1, never 0";
}

TEST(NavMeshReferences, ChangeCounterStartsAtOneAndSkipsZero)
{
    NavMesh mesh;
    EXPECT_EQ(mesh.GetChangeCounter(), 1u);
    // The next bump would wrap to 0, and the counter has to step over that to 1.
    NavMeshTestAccess::SetChangeCounter(mesh, 0xFFFFFFFFu);
    mesh.BumpChangeCounter();
    EXPECT_EQ(mesh.GetChangeCounter(), 1u);
    TestMesh test;
    test.AddGrid(GridTileShape());
    EXPECT_EQ(test.mesh.GetChangeCounter(), 1u) << "tile changes leave it";
}

TEST(NavMeshPools, TileTableGrowsToFourThenEightAndChainsNewSlotsAscending)
{
    TestMesh test;
    std::vector<uint32_t> capacities;
    for (int x = 0; x < 5; ++x)
    {
        GridTileShape shape;
        shape.tileX = x * 2; // apart, so that no borders link
        test.AddGrid(shape);
        capacities.push_back(test.mesh.GetTileCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 4, 4, 4, 8}));
    // The fifth tile took slot 4, the first of the four new ones. The remaining three are chained
    // 5, 6, 7, and -1 ends the list.
    EXPECT_EQ(test.mesh.GetTileFreeHead(), 5);
    EXPECT_EQ(test.mesh.GetTile(5)->next, 6);
    EXPECT_EQ(test.mesh.GetTile(6)->next, 7);
    EXPECT_EQ(test.mesh.GetTile(7)->next, -1);
    EXPECT_EQ(test.mesh.GetTile(4)->generation, 1u);
}

// Growth that fails for want of memory leaves every pool as it was: the fifth tile's link heads
// are granted and the tile table's growth refused, then the link heads themselves refused.
TEST(NavMeshPools, FailedGrowthLeavesThePoolsAsTheyWere)
{
    RationedHeap heap;
    const MemoryLabel label = GetMemorySystem().AddCustomAllocator(&heap);
    {
        // The inner scope destroys the mesh before the live blocks are counted and the allocator
        // is unregistered. A mesh still alive at that point would hold blocks and later free them
        // through a label that is gone.
        NavMesh mesh(label);
        const int surface = mesh.AddSurface(8, GridSettings(), Vector3f(0, 0, 0), Quaternionf::identity());
        std::vector<std::vector<uint8_t>> blobs;
        for (int x = 0; x < 5; ++x)
        {
            GridTileShape shape;
            shape.tileX = x * 2;
            blobs.push_back(WriteTileBlob(MakeGridTile(shape)));
        }
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(mesh.AddTile(blobs[size_t(x)].data(), int(blobs[size_t(x)].size()), kNavMeshTileNoFlags, surface, nullptr),
                      kNavMeshStatusSuccess);
        const uint32_t linkCapacity = mesh.GetLinkCapacity();
        const int linkHead = mesh.GetLinkFreeHead();
        const int links = CountAllLinks(mesh);
        // With a ration of 1 the first block is already taken when the second is refused, so the
        // mesh has to account for it; if it were lost, LiveBlocks would not be 0 at the end.
        for (int ration : {1, 0})
        {
            heap.SetRation(ration);
            EXPECT_EQ(mesh.AddTile(blobs[4].data(), int(blobs[4].size()), kNavMeshTileNoFlags, surface, nullptr), 0x80000004u) << ration;
            EXPECT_EQ(mesh.GetTileCapacity(), 4u);
            EXPECT_EQ(mesh.GetTileFreeHead(), -1);
            EXPECT_EQ(mesh.GetLinkCapacity(), linkCapacity);
            EXPECT_EQ(mesh.GetLinkFreeHead(), linkHead);
            EXPECT_EQ(CountAllLinks(mesh), links);
            // The fifth tile lies at x = 4 × 2 = 8. Neither a lookup there nor the surface's tile
            // grid may show a half-added tile.
            EXPECT_EQ(mesh.FindTileAt(surface, 8, 0), nullptr);
            EXPECT_EQ(mesh.GetSurfaceEntry(0).surface.tileGrid.size(), 4u);
        }
        heap.SetRation(-1);
        // The same blob goes in once the limit is lifted, so the two failed attempts left nothing
        // behind that blocks a retry.
        EXPECT_EQ(mesh.AddTile(blobs[4].data(), int(blobs[4].size()), kNavMeshTileNoFlags, surface, nullptr), kNavMeshStatusSuccess);
        EXPECT_EQ(mesh.GetTileCapacity(), 8u);
    }
    EXPECT_EQ(heap.LiveBlocks(), 0u);
    GetMemorySystem().RemoveCustomAllocator(label);
}

TEST(NavMeshSurfaces, KeepSortedIdsAndTheirTransforms)
{
    NavMesh mesh;
    const int first = mesh.AddSurface(1, NavMeshBuildSettings(), Vector3f(1, 2, 3), Quaternionf(0, 1, 0, 0));
    const int second = mesh.AddSurface(1, NavMeshBuildSettings(), Vector3f(4, 5, 6), Quaternionf::identity());
    EXPECT_NE(first, 0);
    EXPECT_GT(second, first) << "fresh ids come from one rising counter";
    Vector3f position;
    Quaternionf rotation;
    EXPECT_EQ(mesh.GetSurfaceTransform(first, position, rotation), kNavMeshStatusSuccess);
    EXPECT_EQ(position, Vector3f(1, 2, 3));
    EXPECT_EQ(rotation, Quaternionf(0, 1, 0, 0));
    EXPECT_EQ(mesh.GetSurfaceTransform(second + 1000, position, rotation), kNavMeshStatusFailure);
    // An implicit surface: default settings, empty bounds, all-zero rotation.
    NavMeshSurface* implicit = mesh.GetOrCreateSurface(-5);
    EXPECT_EQ(implicit->settings.tileSize, 256);
    EXPECT_EQ(implicit->rotation, Quaternionf(0, 0, 0, 0));
    // Empty bounds are kept inverted, minimum above maximum, so they differ from a box of zero
    // size at the origin.
    EXPECT_GT(implicit->boundsMin.x, implicit->boundsMax.x);
    // Entries are ordered by id, not by age: -5 came last and moves in front of the others. An
    // entry index is therefore good only until a surface is added or removed; hold the id instead.
    EXPECT_EQ(mesh.GetSurfaceEntry(0).surfaceID, -5);
    EXPECT_EQ(mesh.GetSurfaceEntry(1).surfaceID, first);
    mesh.RemoveSurface(first);
    EXPECT_EQ(mesh.FindSurface(first), nullptr);
    EXPECT_EQ(mesh.GetSurfaceTransform(first, position, rotation), kNavMeshStatusFailure);

    // Tiles added under a surface stay resolvable after it is removed.
    TestMesh test;
    const PolygonRef base = test.AddGrid(GridTileShape());
    test.mesh.RemoveSurface(test.surface);
    EXPECT_TRUE(test.mesh.IsLiveRef(base));
}

// GetPolygonShape lists the links of each edge in list order into its perEdge slots: a border
// edge meeting three polygons of the neighbour keeps the first two with perEdge 2.
TEST(NavMeshReferences, PolygonShapeFillsEachEdgesSlotsInLinkOrder)
{
    TestMesh test;
    GridTileShape left;
    left.divisions = 1;
    GridTileShape right;
    right.tileX = 1;
    right.divisions = 3;
    const PolygonRef leftBase = test.AddGrid(left);
    const PolygonRef rightBase = test.AddGrid(right);
    Vector3f vertices[6];
    // Six edges with two slots each. Edge e starts at e × perEdge, so edge 2 owns slots 4 and 5,
    // and its third link has no place in the array.
    PolygonRef neighbours[12];
    ASSERT_EQ(test.mesh.GetPolygonShape(leftBase, vertices, neighbours, 2), 4);
    EXPECT_EQ(vertices[2], Vector3f(6, 0, 6));
    const std::vector<LinkRecord> links = LinksOf(test.mesh, leftBase);
    ASSERT_EQ(links.size(), 3u);
    for (const LinkRecord& link : links)
        EXPECT_EQ(link.edge, 2) << "the x+ edge";
    EXPECT_EQ(neighbours[4], links[0].target);
    EXPECT_EQ(neighbours[5], links[1].target);
    // The array starts uninitialised, so the call itself must write 0 into the slots of an edge
    // without links.
    EXPECT_EQ(neighbours[0], 0u);
    EXPECT_EQ(GetRefTileIndex(links[2].target), GetRefTileIndex(rightBase));
    EXPECT_EQ(test.mesh.GetPolygonShape(0, vertices, neighbours, 2), 0);
    EXPECT_EQ(test.mesh.GetPolygonShape(MakeOffMeshLinkRef(1, 0), vertices, neighbours, 2), 0);
}
} // namespace MORIX_TEST_LOCAL

// The navigation mesh's tile loading and references beside their peers. A 16 × 16 grid of tiles
// of 196 polygons each (14 × 14 quads, gently sloped) added and removed again, beside Detour
// 1.5.1's addTile and removeTile of the same tiles; ResolvePolygonRef of 1M random live refs
// beside a plain array index into the same polygon records.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times a mesh's tile upkeep and its ref lookup. GridSpecs and GridBlobs make the shapes and their
// serialized tiles once and keep them; the grid rows then add and remove the whole set per
// iteration, while the lookup rows share a fixture whose tiles stay loaded. The lookup rows visit
// the same random records in the same order, one through ResolvePolygonRef and one through raw
// pointers, so the difference is the price of the checked path. GridSettings must agree with the
// cells and cell size given to the shapes here.
const std::vector<test::GridTileShape>& GridSpecs()
{
    static const std::vector<test::GridTileShape> shapes = [] {
        std::vector<test::GridTileShape> tiles;
        for (int x = 0; x < 16; ++x)
        {
            for (int y = 0; y < 16; ++y)
            {
                test::GridTileShape shape;
                shape.tileX = x;
                shape.tileY = y;
                shape.cells = 28;
                shape.divisions = 14;
                shape.cellSize = 0.25f;
                shape.slopeX = 0.02f;
                tiles.push_back(shape);
            }
        }
        return tiles;
    }();
    return shapes;
}

const std::vector<std::vector<uint8_t>>& GridBlobs()
{
    // Written in the order of GridSpecs, so blob i is the tile of shape i.
    static const std::vector<std::vector<uint8_t>> blobs = [] {
        std::vector<std::vector<uint8_t>> out;
        for (const test::GridTileShape& shape : GridSpecs())
        {
            test::TileBlobDescription description = test::MakeGridTile(shape);
            description.boxTree = true;
            out.push_back(test::WriteTileBlob(description));
        }
        return out;
    }();
    return blobs;
}

NavMeshBuildSettings GridSettings()
{
    NavMeshBuildSettings settings;
    settings.tileSize = 28;
    settings.cellSize = 0.25f;
    return settings;
}

void BM_NavMeshTileGridMorix(benchmark::State& state)
{
    // A copy of its own, so the mesh is handed these buffers and not the shared ones. It stands
    // before the mesh, which reads tiles in place, and so outlives it.
    std::vector<std::vector<uint8_t>> blobs = GridBlobs();
    NavMesh mesh;
    const int surface = mesh.AddSurface(256, GridSettings(), Vector3f(0, 0, 0), Quaternionf::identity());
    // Sized in advance, as AddTile writes each tile's first ref through &refs[i].
    std::vector<PolygonRef> refs(blobs.size());
    for (auto _ : state)
    {
        // The surface has room for 256 tiles, just what one round adds, so a round must remove its
        // tiles before the next can add them again.
        for (size_t i = 0; i < blobs.size(); ++i)
            mesh.AddTile(blobs[i].data(), int(blobs[i].size()), kNavMeshTileNoFlags, surface, &refs[i]);
        // Removal takes the refs that this round's adds have just written.
        for (size_t i = 0; i < blobs.size(); ++i)
            mesh.RemoveTile(refs[i], surface, nullptr, nullptr);
    }
    // One item is a tile both added and removed.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(blobs.size()));
}

void BM_NavMeshTileGridPeer(benchmark::State& state)
{
    // Set up outside the loop, so only adding and removing are timed.
    test::DetourGridMesh mesh(GridSpecs(), 0.25f);
    if (!mesh.IsValid())
    {
        state.SkipWithError("Detour refused the grid");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(mesh.AddAllTiles());
        mesh.RemoveAllTiles();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(GridSpecs().size()));
}

// The same records reached both ways: the mesh's checked lookup, and an index into a flat array
// of (tile polygons pointer) built from the same tiles.
struct ResolveFixture
{
    ResolveFixture()
    {
        surface = mesh.AddSurface(256, GridSettings(), Vector3f(0, 0, 0), Quaternionf::identity());
        for (std::vector<uint8_t>& blob : blobs)
        {
            PolygonRef base = 0;
            mesh.AddTile(blob.data(), int(blob.size()), kNavMeshTileNoFlags, surface, &base);
            bases.push_back(base);
            // The pointer leads into a loaded tile and holds only while that tile stays in the
            // mesh; these rows remove none. The add must have given a live ref by this point.
            tilePolygons.push_back(mesh.TileOfRef(base)->polygons);
        }
        std::mt19937 random(101);
        // 1 << 20 is 1,048,576 lookups per iteration.
        for (int i = 0; i < 1 << 20; ++i)
        {
            const uint32_t tile = random() % uint32_t(bases.size());
            // The shapes set no holes, so the 14 × 14 quads give 196 polygons a tile, and an index
            // from 0 to 195 fits whichever tile was drawn.
            const uint32_t polygon = random() % 196;
            // Both lists record the same pick: tile 3, polygon 10 becomes bases[3] | 10 here and
            // {3, 10} below.
            refs.push_back(bases[tile] | polygon);
            indices.push_back({tile, polygon});
        }
    }
    // Filled before the constructor's body adds the tiles, and destroyed after the mesh that reads
    // them.
    std::vector<std::vector<uint8_t>> blobs = GridBlobs();
    NavMesh mesh;
    int surface = 0;
    std::vector<PolygonRef> bases;
    std::vector<const NavMeshPolygon*> tilePolygons;
    std::vector<PolygonRef> refs;
    std::vector<std::pair<uint32_t, uint32_t>> indices;
};

ResolveFixture& Resolve()
{
    static ResolveFixture fixture;
    return fixture;
}

void BM_NavMeshResolveRefMorix(benchmark::State& state)
{
    ResolveFixture& fixture = Resolve();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (PolygonRef ref : fixture.refs)
        {
            const NavMeshTile* tile;
            const NavMeshPolygon* polygon;
            // The two pointers are unset before the call and are read only on success; a ref that
            // fails adds nothing to the sum.
            if (NavMeshStatusSucceeded(fixture.mesh.ResolvePolygonRef(ref, &tile, &polygon)))
                sum += polygon->vertexCount;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.refs.size()));
}

void BM_NavMeshResolveRefPeer(benchmark::State& state)
{
    ResolveFixture& fixture = Resolve();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        // Two index steps with no validity check. Reading vertexCount in both rows makes each of
        // them touch the polygon record itself.
        for (const auto& [tile, polygon] : fixture.indices)
            sum += fixture.tilePolygons[tile][polygon].vertexCount;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.indices.size()));
}
} // namespace

BENCHMARK(BM_NavMeshTileGridMorix)->Name("BM_NavMeshTileGrid/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshTileGridPeer)->Name("BM_NavMeshTileGrid/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshResolveRefMorix)->Name("BM_NavMeshResolveRef/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshResolveRefPeer)->Name("BM_NavMeshResolveRef/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

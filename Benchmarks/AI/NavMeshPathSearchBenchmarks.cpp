// Path searches beside Detour 1.5.1: one-shot search plus corners for 1,000 random start and goal
// polygons over a 32 × 32 grid of tiles of 36 polygons (4096 nodes each side), beside findPath plus
// findStraightPath on the same tiles and pairs; and the same searches sliced 64 iterations at a
// time beside one step. The test command's smoke run, whose figures are not read, searches the
// first 50 pairs: the 1,000 took 25 s of it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"
#include "Benchmarks/AI/NavMeshBenchmarkGrid.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times whole path requests, from a pair of polygons to the corners of the route. The fixture owns
// the walled grid, the query object and the random pairs; PathAndCorners takes one pair through
// the order of begin, step, end, copy and corners, and RunSearches repeats that over the pairs
// with a given slice. The slice sets how many iterations one step may do, so the same code serves
// the one-shot and the sliced rows. The Detour row names the same pairs by tile coordinates and
// polygon index, which its FindPath takes in place of the engine's refs.
struct PathFixture
{
    struct Pair
    {
        // Tiles are indices into both bases and shapes, which AddGridOfTiles fills in the same
        // order: tile (x, y) is at x * 32 + y, so (2, 5) is 69.
        int fromTile, fromPolygon, toTile, toPolygon;
        Vector3f start, end;
    };

    PathFixture()
    {
        surface = bench::AddGridOfTiles(
            mesh, 1024, 32, 12, 0.5f,
            [](test::GridTileShape& shape) {
                shape.divisions = 6;
                // Tile (1, 1) gives 10 % 5 = 0 and gets the holes; tile (1, 0) gives 7 % 5 = 2 and
                // stays whole. Cells and cell size keep the shape's defaults, which must match the
                // 12 and 0.5f passed above.
                shape.holes = (shape.tileX * 7 + shape.tileY * 3) % 5 == 0 ? 0x0C30C000ull : 0; // some walls
            },
            shapes, blobs, &bases);
        // The Detour peer is given the same 4096, so both searches have equal room.
        query.Setup(&mesh, 4096);
        std::mt19937 random(450);
        for (int i = 0, count = bench::Size(1000, 50); i < count; ++i)
        {
            Pair pair;
            pair.fromTile = int(random() % bases.size());
            pair.toTile = int(random() % bases.size());
            // The count is read from the tile's header, as a tile with holes need not hold all 36
            // polygons.
            pair.fromPolygon = int(random() % uint32_t(mesh.TileOfRef(bases[size_t(pair.fromTile)])->header->polygonCount));
            pair.toPolygon = int(random() % uint32_t(mesh.TileOfRef(bases[size_t(pair.toTile)])->header->polygonCount));
            // A base is the ref of the tile's first polygon, so OR-ing in an index gives that
            // polygon's ref; the index must stay below the tile's polygon count.
            pair.start = Centre(bases[size_t(pair.fromTile)] | PolygonRef(pair.fromPolygon));
            pair.end = Centre(bases[size_t(pair.toTile)] | PolygonRef(pair.toPolygon));
            pairs.push_back(pair);
        }
    }
    // Averages the corners: a quad from (0, 0) to (1, 1) sums to (2, 2), and a quarter of that is
    // (0.5, 0.5). The ref must be live, since the corner count divides the sum.
    Vector3f Centre(PolygonRef ref) const
    {
        Vector3f corners[6];
        const int n = mesh.GetPolygonShape(ref, corners, nullptr, 0);
        Vector3f sum(0, 0, 0);
        for (int k = 0; k < n; ++k)
            sum += corners[k];
        return sum * (1.0f / float(n));
    }
    int PathAndCorners(const Pair& pair, int slice)
    {
        PathFilter filter;
        const PolygonRef from = bases[size_t(pair.fromTile)] | PolygonRef(pair.fromPolygon);
        const PolygonRef to = bases[size_t(pair.toTile)] | PolygonRef(pair.toPolygon);
        NavMeshStatus status = query.BeginPathSearch(from, to, pair.start, pair.end, filter);
        // Runs until the in-progress bit clears, so a small slice means more steps, not a shorter
        // search. A search that is already over after BeginPathSearch skips the loop.
        while ((status & kNavMeshStatusInProgress) != 0)
            status = query.StepPathSearch(slice, nullptr);
        int length = 0;
        query.EndPathSearch(length);
        PolygonRef path[1024];
        int count = 0;
        query.CopySearchPath(path, count, 1024);
        Vector3f corners[256];
        uint8_t flags[256];
        PolygonRef refs[256];
        int cornerCount = 0;
        // With no path copied there is nothing to find corners on, and the pair adds 0 to the sum.
        if (count > 0)
            query.ComputeCorners(pair.start, pair.end, path, count, corners, flags, refs, cornerCount, 256);
        return cornerCount;
    }

    std::vector<test::GridTileShape> shapes;
    std::vector<std::vector<uint8_t>> blobs;
    NavMesh mesh;
    NavMeshPathQuery query;
    int surface = 0;
    std::vector<PolygonRef> bases;
    std::vector<Pair> pairs;
};

PathFixture& Fixture()
{
    static PathFixture fixture;
    return fixture;
}

void RunSearches(benchmark::State& state, int slice)
{
    PathFixture& fixture = Fixture();
    for (auto _ : state)
    {
        int corners = 0;
        for (const PathFixture::Pair& pair : fixture.pairs)
            corners += fixture.PathAndCorners(pair, slice);
        benchmark::DoNotOptimize(corners);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.pairs.size()));
}

// A slice this large is there to let a search finish in one step; PathAndCorners would step again
// if it did not.
void BM_NavMeshPathSearchMorix(benchmark::State& state) { RunSearches(state, 65535); }

void BM_NavMeshPathSearchPeer(benchmark::State& state)
{
    PathFixture& fixture = Fixture();
    test::DetourGridQuery detour(fixture.shapes, 0.25f, true, 4096);
    if (!detour.IsValid())
    {
        state.SkipWithError("Detour refused the grid");
        return;
    }
    const auto tileOf = [&](int index) { return fixture.shapes[size_t(index)]; };
    for (auto _ : state)
    {
        size_t corners = 0;
        for (const PathFixture::Pair& pair : fixture.pairs)
        {
            const test::GridTileShape from = tileOf(pair.fromTile), to = tileOf(pair.toTile);
            corners +=
                detour.FindPath(from.tileX, from.tileY, pair.fromPolygon, to.tileX, to.tileY, pair.toPolygon, &pair.start.x, &pair.end.x)
                    .flags.size();
        }
        benchmark::DoNotOptimize(corners);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.pairs.size()));
}

void BM_NavMeshPathSlicedMorix(benchmark::State& state) { RunSearches(state, 64); }
// The peer here is the engine's own search with the large slice, so the two rows show what slicing
// costs.
void BM_NavMeshPathSlicedPeer(benchmark::State& state) { RunSearches(state, 65535); }
} // namespace

BENCHMARK(BM_NavMeshPathSearchMorix)->Name("BM_NavMeshPathSearch/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshPathSearchPeer)->Name("BM_NavMeshPathSearch/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshPathSlicedMorix)->Name("BM_NavMeshPathSliced/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshPathSlicedPeer)->Name("BM_NavMeshPathSliced/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

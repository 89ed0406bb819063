// The navigation mesh's box queries beside Detour 1.5.1's queryPolygons: 100k random boxes over a
// 16 × 16 grid of tiles of 196 polygons with box trees, the engine's walk with a collector that
// only counts. FindNearestPolygon on the same boxes is reported beside the counting walk (the
// cost of measuring the detail triangles), with no target.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Mesh/PolygonCollectors.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"
#include "Benchmarks/AI/NavMeshBenchmarkGrid.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times box lookups over one shared scene, with the engine's walk and Detour's answering the same
// 100,000 boxes. The fixture builds the tiles, the mesh and the boxes once; each benchmark fetches
// it before its timed loop and goes through the boxes in order. In the engine's counting walk,
// polygons reach this collector in batches through Process, and it keeps a running total alone, so
// the walk is timed with next to no work per polygon. Results are folded into one number handed to
// DoNotOptimize, which keeps the compiler from dropping the queries.
class CountingCollector final : public PolygonCollector
{
public:
    void Process(const NavMeshTile&, const PolygonRef*, const NavMeshPolygon* const*, int count) override { found += count; }
    int found = 0;
};

struct BoxQueryFixture
{
    BoxQueryFixture()
    {
        // A tile is 28 cells of 0.25, so 7 units wide, and 16 of them span 112. The cells and
        // cellSize set on each shape must agree with the 28 and 0.25f passed here. The 16 × 16
        // tiles fill the surface's capacity of 256 exactly.
        surface = bench::AddGridOfTiles(
            mesh, 256, 16, 28, 0.25f,
            [](test::GridTileShape& shape) {
                shape.cells = 28;
                shape.divisions = 14;
                shape.cellSize = 0.25f;
                shape.slopeX = 0.02f;
            },
            shapes, blobs);
        std::mt19937 random(448);
        // Centres cover the whole 112 × 112 grid; half extents of 0.1 to 2 make boxes up to 4
        // wide, which can straddle a tile border.
        std::uniform_real_distribution<float> across(0.0f, 112.0f), height(0.0f, 3.0f), size(0.1f, 2.0f);
        for (int i = 0; i < 100000; ++i)
            boxes.push_back({Vector3f(across(random), height(random), across(random)), Vector3f(size(random), 1.0f, size(random))});
    }
    std::vector<test::GridTileShape> shapes;
    std::vector<std::vector<uint8_t>> blobs;
    // Declared after the blobs it reads in place, so it is destroyed before them.
    NavMesh mesh;
    int surface = 0;
    std::vector<std::pair<Vector3f, Vector3f>> boxes;
};

BoxQueryFixture& Fixture()
{
    // Built on the first call; the benchmarks call it ahead of their loops, so the building is not
    // timed.
    static BoxQueryFixture fixture;
    return fixture;
}

void BM_NavMeshBoxQueryMorix(benchmark::State& state)
{
    BoxQueryFixture& fixture = Fixture();
    for (auto _ : state)
    {
        // A fresh collector per iteration starts the count at zero again.
        CountingCollector collector;
        for (const auto& [centre, half] : fixture.boxes)
            CollectPolygonsInBox(fixture.mesh, 0, centre, half, collector);
        benchmark::DoNotOptimize(collector.found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.boxes.size()));
}

void BM_NavMeshBoxQueryPeer(benchmark::State& state)
{
    BoxQueryFixture& fixture = Fixture();
    test::DetourGridQuery detour(fixture.shapes, 0.25f, true);
    if (!detour.IsValid())
    {
        state.SkipWithError("Detour refused the grid");
        return;
    }
    for (auto _ : state)
    {
        int found = 0;
        for (const auto& [centre, half] : fixture.boxes)
            found += detour.CountPolygons(&centre.x, &half.x);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.boxes.size()));
}

void BM_NavMeshFindNearestMorix(benchmark::State& state)
{
    BoxQueryFixture& fixture = Fixture();
    for (auto _ : state)
    {
        PolygonRef last = 0;
        for (const auto& [centre, half] : fixture.boxes)
        {
            Vector3f point;
            // The XOR uses each returned ref at little cost; the nearest point itself is not read.
            last ^= FindNearestPolygon(fixture.mesh, 0, centre, half, &point);
        }
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.boxes.size()));
}

// The peer of the nearest-polygon row is the counting walk of the same boxes: reported, no target.
void BM_NavMeshFindNearestPeer(benchmark::State& state) { BM_NavMeshBoxQueryMorix(state); }
} // namespace

BENCHMARK(BM_NavMeshBoxQueryMorix)->Name("BM_NavMeshBoxQuery/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshBoxQueryPeer)->Name("BM_NavMeshBoxQuery/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshFindNearestMorix)->Name("BM_NavMeshFindNearest/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshFindNearestPeer)->Name("BM_NavMeshFindNearest/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

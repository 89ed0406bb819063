// The query object beside its peers: LocateNearestPolygon for 100k random points over a 16 × 16
// grid of tiles of 196 polygons, beside the mesh's FindNearestPolygon on the same boxes (Detour
// 1.5.1's findNearestPoly, the intended peer, faults inside dtNavMesh::closestPointOnPoly on these
// tiles once they have more than two quads a side);
// the node pool's Acquire and Lookup of 4096 refs then Reset, beside std::unordered_map doing the
// same (a search's bookkeeping). The test command's smoke run, whose figures are not read, takes
// 2,000 points and 20 rounds: the whole counts took 8 s of it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Mesh/PolygonCollectors.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Queries/PathNodePool.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"
#include "Benchmarks/AI/NavMeshBenchmarkGrid.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times two parts of path finding apart from any search: finding the polygon nearest a point, and
// the bookkeeping of nodes by polygon ref. The first pair of benchmarks shares this fixture and
// sends the same points and half extents through the query object and through the mesh's own
// function. The second pair needs no mesh: it takes made-up refs from PoolRefs and, in rounds,
// empties, fills and reads a node pool or a hash map.
struct PointQueryFixture
{
    PointQueryFixture()
    {
        // Tiles are 28 × 0.25 = 7 wide and 16 of them reach 112, the upper bound of the random x
        // and z below.
        surface = bench::AddGridOfTiles(
            mesh, 256, 16, 28, 0.25f,
            [](test::GridTileShape& shape) {
                shape.cells = 28;
                shape.divisions = 14;
                shape.cellSize = 0.25f;
                shape.slopeX = 0.02f;
            },
            shapes, blobs);
        // No search nodes are asked for, as nothing here runs a path search.
        query.Setup(&mesh, 0);
        std::mt19937 random(449);
        std::uniform_real_distribution<float> across(0.0f, 112.0f), height(0.0f, 3.0f);
        // Points are drawn one after another from a fixed seed, so a smoke run gets the first
        // 2,000 points of the full set.
        for (int i = 0, count = bench::Size(100000, 2000); i < count; ++i)
            points.push_back(Vector3f(across(random), height(random), across(random)));
    }
    std::vector<test::GridTileShape> shapes;
    std::vector<std::vector<uint8_t>> blobs;
    NavMesh mesh;
    // Set up with the mesh's address, so it stands after the mesh and is destroyed first.
    NavMeshPathQuery query;
    int surface = 0;
    std::vector<Vector3f> points;
};

PointQueryFixture& Fixture()
{
    static PointQueryFixture fixture;
    return fixture;
}

// Shared by both rows, so they search the same box: 2 wide, 4 high and 2 deep around each point.
const Vector3f kHalfExtents(1.0f, 2.0f, 1.0f);

void BM_NavMeshLocateNearestMorix(benchmark::State& state)
{
    PointQueryFixture& fixture = Fixture();
    PathFilter filter;
    for (auto _ : state)
    {
        PolygonRef last = 0;
        for (const Vector3f& point : fixture.points)
        {
            // Cleared per point, so a lookup that writes no ref adds nothing to the XOR.
            PolygonRef ref = 0;
            Vector3f nearest;
            fixture.query.LocateNearestPolygon(point, kHalfExtents, filter, &ref, &nearest);
            last ^= ref;
        }
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.points.size()));
}

void BM_NavMeshLocateNearestPeer(benchmark::State& state)
{
    PointQueryFixture& fixture = Fixture();
    for (auto _ : state)
    {
        PolygonRef last = 0;
        for (const Vector3f& point : fixture.points)
        {
            Vector3f nearest;
            last ^= FindNearestPolygon(fixture.mesh, 0, point, kHalfExtents, &nearest);
        }
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.points.size()));
}

const std::vector<PolygonRef>& PoolRefs()
{
    static const std::vector<PolygonRef> refs = [] {
        // 4096 distinct refs of 256 tiles of 196 polygons, in random order.
        std::vector<PolygonRef> out;
        // Sixteen refs per tile: i = 17 gives tile 1 and polygon 629 % 196 = 41. Since 37 and 196
        // share no factor, sixteen consecutive values of i give sixteen different polygons, which
        // keeps the refs distinct.
        for (uint32_t i = 0; i < 4096; ++i)
            out.push_back(MakePolygonRef(1, i / 16, kPolygonRefGround, (i * 37) % 196));
        // Shuffling breaks up the runs of refs from one tile, so neither container sees them in a
        // regular order; the fixed seed repeats that order from run to run.
        std::mt19937_64 random(4096);
        std::shuffle(out.begin(), out.end(), random);
        return out;
    }();
    return refs;
}

void BM_NavMeshNodePoolMorix(benchmark::State& state)
{
    const std::vector<PolygonRef>& refs = PoolRefs();
    PathNodePool pool;
    // Room for 4096 nodes, one per ref, so a round needs no more than the pool was set up for.
    pool.Setup(4096, 1024, kMemAI);
    const int rounds = bench::Size(1000, 20);
    for (auto _ : state)
    {
        for (int round = 0; round < rounds; ++round)
        {
            // Emptying the pool first lets Acquire meet refs it does not hold yet; without this,
            // later rounds would time finding existing nodes.
            pool.Reset();
            for (PolygonRef ref : refs)
                pool.Acquire(ref);
            uint32_t found = 0;
            for (PolygonRef ref : refs)
                found += pool.Lookup(ref) != nullptr ? 1 : 0;
            benchmark::DoNotOptimize(found);
        }
    }
    pool.Teardown();
    // An item is one ref acquired and looked up, so a full run counts 1000 × 4096 = 4,096,000
    // items per iteration. The 64-bit factor comes first, which keeps the whole product in 64
    // bits.
    state.SetItemsProcessed(int64_t(state.iterations()) * rounds * int64_t(refs.size()));
}

void BM_NavMeshNodePoolPeer(benchmark::State& state)
{
    const std::vector<PolygonRef>& refs = PoolRefs();
    std::unordered_map<uint64_t, uint16_t> map;
    // Buckets for all 4096 refs up front, so no rehash falls in the timed rounds.
    map.reserve(4096);
    const int rounds = bench::Size(1000, 20);
    for (auto _ : state)
    {
        for (int round = 0; round < rounds; ++round)
        {
            // Clearing destroys the elements, so each round pays for 4096 insertions again.
            map.clear();
            // Numbers the refs 0 to 4095 in order of insertion, well inside 16 bits.
            uint16_t next = 0;
            for (PolygonRef ref : refs)
                map.emplace(ref, next++);
            uint32_t found = 0;
            for (PolygonRef ref : refs)
                found += map.find(ref) != map.end() ? 1 : 0;
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * rounds * int64_t(refs.size()));
}
} // namespace

BENCHMARK(BM_NavMeshLocateNearestMorix)->Name("BM_NavMeshLocateNearest/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshLocateNearestPeer)->Name("BM_NavMeshLocateNearest/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshNodePoolMorix)->Name("BM_NavMeshNodePool/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshNodePoolPeer)->Name("BM_NavMeshNodePool/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

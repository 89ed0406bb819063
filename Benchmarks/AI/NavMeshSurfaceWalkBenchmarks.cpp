// The surface walks beside Detour 1.5.1 on a 16 × 16 grid of tiles of 36 polygons: 100,000
// raycasts and 100,000 sliding moves from random points of random polygons (rays up to 12 long,
// slides up to 1.5), beside raycast and moveAlongSurface on the same cases; and a crowd's boundary
// request (at most 16 local polygons within 2, then the segments with portals of each) beside
// findLocalNeighbourhood plus getPolyWallSegments.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"
#include "Benchmarks/AI/NavMeshBenchmarkGrid.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using Case = test::DetourGridQuery::SurfaceCase;

// Times three local walks that start from a known polygon: casting a ray, sliding a move along the
// surface, and collecting the boundary around a point. The fixture draws one run of random cases
// and splits it into rays and slides; the crowd list is the head of the slides. The engine's rows
// call the query object case by case with a ref from a parallel list, while the Detour rows hand a
// whole list to Peer(), whose cases carry tile coordinates and a polygon index instead. Both sides
// work from the same shapes, points and lengths.
struct WalkFixture
{
    WalkFixture()
    {
        surface = bench::AddGridOfTiles(
            mesh, 256, 16, 12, 0.5f,
            [](test::GridTileShape& shape) {
                shape.divisions = 6;
                // For a given tileX, one tile in five along tileY meets the test, as 3 * tileY
                // runs through the remainders of 5 in turn: at tileX 0 it holds for tileY 0, 5, 10
                // and 15.
                shape.holes = (shape.tileX * 7 + shape.tileY * 3) % 5 == 0 ? 0x0C30C000ull : 0; // some walls
            },
            shapes, blobs, &bases);
        // The same 2048 is passed to the Detour grid in Peer().
        query.Setup(&mesh, 2048);
        std::mt19937 random(451);
        // The unit range stops short of 0 and 1 to keep start points off a polygon's edges, where
        // they could belong to a neighbour too. The angle covers a full turn in radians.
        std::uniform_real_distribution<float> unit(0.05f, 0.95f), angle(0.0f, 6.2831853f), ray(0.5f, 12.0f), slide(0.05f, 1.5f);
        for (int i = 0; i < 200000; ++i)
        {
            const int tile = int(random() % bases.size());
            const int polygon = int(random() % uint32_t(mesh.TileOfRef(bases[size_t(tile)])->header->polygonCount));
            Vector3f corners[6];
            mesh.GetPolygonShape(bases[size_t(tile)] | PolygonRef(polygon), corners, nullptr, 0);
            // Corners 0 and 2 are taken as opposite corners of a quad, so one draw for x and one
            // for z give a point inside it. With corners (3, 4) and (4, 5) and draws of 0.25 and
            // 0.5, the start is (3.25, 4.5).
            const Vector3f start(corners[0].x + (corners[2].x - corners[0].x) * unit(random), corners[0].y,
                                 corners[0].z + (corners[2].z - corners[0].z) * unit(random));
            // The first 100,000 cases are rays and the rest slides; the list choices below must
            // use the same bound, or lengths and lists would no longer match.
            const float a = angle(random), length = i < 100000 ? ray(random) : slide(random);
            // The end is the start moved in a random direction at the same height, so it may well
            // lie outside the polygon or off the mesh.
            const Vector3f end(start.x + std::cos(a) * length, start.y, start.z + std::sin(a) * length);
            // The case names its polygon by tile and index for Detour. The matching ref goes to
            // rayRefs or slideRefs at the same position, and the engine's rows rely on the two
            // lists staying in step.
            Case c{shapes[size_t(tile)].tileX, shapes[size_t(tile)].tileY, polygon, {start.x, start.y, start.z}, {end.x, end.y, end.z}};
            (i < 100000 ? rays : slides).push_back(c);
            (i < 100000 ? rayRefs : slideRefs).push_back(bases[size_t(tile)] | PolygonRef(polygon));
        }
        // These are the first 10,000 slides, so crowd[i] pairs with slideRefs[i] and needs no ref
        // list of its own.
        crowd.assign(slides.begin(), slides.begin() + 10000);
    }

    std::vector<test::GridTileShape> shapes;
    std::vector<std::vector<uint8_t>> blobs;
    NavMesh mesh;
    NavMeshPathQuery query;
    int surface = 0;
    std::vector<PolygonRef> bases;
    std::vector<Case> rays, slides, crowd;
    std::vector<PolygonRef> rayRefs, slideRefs;
};

WalkFixture& Fixture()
{
    static WalkFixture fixture;
    return fixture;
}

// Needs three readable floats, as a case's start and end hold.
Vector3f V(const float* p) { return Vector3f(p[0], p[1], p[2]); }

test::DetourGridQuery& Peer()
{
    // Shared by the three Detour rows. Evaluating the argument completes the fixture first, so at
    // exit this object is destroyed before the fixture.
    static test::DetourGridQuery detour(Fixture().shapes, 0.25f, true, 2048);
    return detour;
}

void BM_SurfaceRaycastMorix(benchmark::State& state)
{
    WalkFixture& fixture = Fixture();
    PathFilter filter;
    // Reused for each ray; its size must match the limit of 256 passed to the call.
    PolygonRef path[256];
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < fixture.rays.size(); ++i)
        {
            RaycastResult hit;
            int count = 0;
            fixture.query.SurfaceRaycast(fixture.rayRefs[i], V(fixture.rays[i].start), V(fixture.rays[i].end), filter, hit, path, &count,
                                         256);
            // Adding both the hit parameter and the polygon count puts both outputs to use.
            sum += hit.t + float(count);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.rays.size()));
}

void BM_SurfaceRaycastPeer(benchmark::State& state)
{
    WalkFixture& fixture = Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(Peer().RaycastAll(fixture.rays));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.rays.size()));
}

void BM_SlideAlongSurfaceMorix(benchmark::State& state)
{
    WalkFixture& fixture = Fixture();
    PathFilter filter;
    PolygonRef visited[64];
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < fixture.slides.size(); ++i)
        {
            Vector3f result;
            int count = 0;
            fixture.query.SlideAlongSurface(fixture.slideRefs[i], V(fixture.slides[i].start), V(fixture.slides[i].end), filter, result,
                                            visited, count, 64);
            sum += result.x + float(count);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.slides.size()));
}

void BM_SlideAlongSurfacePeer(benchmark::State& state)
{
    WalkFixture& fixture = Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(Peer().MoveAlongSurfaceAll(fixture.slides));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.slides.size()));
}

void BM_LocalBoundaryMorix(benchmark::State& state)
{
    WalkFixture& fixture = Fixture();
    PathFilter filter;
    // Sized by the limits passed below: 16 polygons per request and 18 segments per polygon.
    PolygonRef refs[16], parents[16], segmentRefs[18];
    // Six floats a segment, for two points of three coordinates: 18 * 6 = 108.
    float segments[18 * 6];
    for (auto _ : state)
    {
        int total = 0;
        for (size_t i = 0; i < fixture.crowd.size(); ++i)
        {
            int count = 0;
            fixture.query.GatherLocalPolygons(fixture.slideRefs[i], V(fixture.crowd[i].start), 2.0f, filter, refs, parents, count, 16);
            // The segments of one polygon overwrite those of the one before; just their number is
            // summed.
            for (int k = 0; k < count; ++k)
            {
                int segmentCount = 0;
                fixture.query.GetBoundarySegments(refs[k], filter, segments, segmentRefs, segmentCount, 18);
                total += segmentCount;
            }
        }
        benchmark::DoNotOptimize(total);
    }
    // An item is one whole request: a gather plus the segments of up to 16 polygons.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.crowd.size()));
}

void BM_LocalBoundaryPeer(benchmark::State& state)
{
    WalkFixture& fixture = Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(Peer().NeighbourhoodSegmentsAll(fixture.crowd, 2.0f));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.crowd.size()));
}
} // namespace

BENCHMARK(BM_SurfaceRaycastMorix)->Name("BM_SurfaceRaycast/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceRaycastPeer)->Name("BM_SurfaceRaycast/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideAlongSurfaceMorix)->Name("BM_SlideAlongSurface/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideAlongSurfacePeer)->Name("BM_SlideAlongSurface/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalBoundaryMorix)->Name("BM_LocalBoundary/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalBoundaryPeer)->Name("BM_LocalBoundary/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

// The crowd's agent corridor and slots beside DetourCrowd 1.5.1 on an 8 × 8 floor of tiles of
// 36 polygons with some walls: 10,000 corridors (paths from Detour's findPath) each moved 1 unit
// away and back with the corners found after each move, beside dtPathCorridor::movePosition and
// findCorners on the same cases; and 10,000 agents added and removed again (no peer row:
// dtCrowd::addAgent of Debian's 1.5.1 dereferences null in closestPointOnPoly on these tiles).
// Also 1,000 agents sent from the floor's first column of tiles to its last, their queue served
// by ProcessPathRequests at 10,000 iterations per update, beside the same searches run back to
// back on one query as the peer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Modules/AI/Crowd/AgentCorridor.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Crowd/Tests/Peer/DetourCorridorPeer.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Benchmarks/AI/NavMeshBenchmarkGrid.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Tiles per side. The code below turns tile (x, y) into an index of bases as x * kSide + y, so
// tile (2, 3) is entry 19, and the order in which the grid fills bases must stay that way.
constexpr int kSide = 8;
constexpr int kCases = 10000;

// Case i is spread over cases, corridors, froms and tos at the same index, so the four must grow
// together. The mesh and the peer come from the same shapes, which is what makes their rows
// comparable.
struct CrowdFixture
{
    CrowdFixture()
    {
        bench::AddGridOfTiles(
            mesh, 64, kSide, 12, 0.5f,
            [](test::GridTileShape& shape) {
                shape.divisions = 6;
                // The test holds where x and y leave the same remainder by 5: tile (1, 6) gives 25
                // and gets holes, tile (1, 0) gives 7 and gets none. With x and y from 0 to 7 that
                // is 14 of the 64 tiles.
                shape.holes = (shape.tileX * 7 + shape.tileY * 3) % 5 == 0 ? 0x0C30C000ull : 0; // some walls
            },
            shapes, blobs, &bases);
        query.Setup(&mesh, 2048);
        // Has to follow the grid call, because that call fills the shapes the peer is built from.
        detour = std::make_unique<test::DetourGridQuery>(shapes, 0.25f, true, 2048);
        // The fixed seed repeats the same cases from run to run, so timings of two builds with the
        // same standard library compare like with like.
        std::mt19937 random(459);
        std::uniform_real_distribution<float> unit(0.05f, 0.95f), angle(0.0f, 6.2831853f);
        // Picks x and z separately between corners 0 and 2, which stays inside the polygon because
        // it is an axis-aligned rectangle with those corners opposite. Fractions of 0.05 to 0.95
        // keep the point off the edges, and y is taken from corner 0 because the floor is flat.
        auto pointIn = [&](int tile, int polygon) {
            Vector3f corners[6];
            mesh.GetPolygonShape(bases[size_t(tile)] | PolygonRef(polygon), corners, nullptr, 0);
            return Vector3f(corners[0].x + (corners[2].x - corners[0].x) * unit(random), corners[0].y,
                            corners[0].z + (corners[2].z - corners[0].z) * unit(random));
        };
        while (cases.size() < size_t(kCases))
        {
            const int tile = int(random() % bases.size()), endTile = int(random() % bases.size());
            // The count is read from the chosen tile's header rather than assumed to be 36, since
            // tiles differ in their holes.
            const int polygon = int(random() % uint32_t(mesh.TileOfRef(bases[size_t(tile)])->header->polygonCount));
            const int endPolygon = int(random() % uint32_t(mesh.TileOfRef(bases[size_t(endTile)])->header->polygonCount));
            const Vector3f from = pointIn(tile, polygon), target = pointIn(endTile, endPolygon);
            const test::DetourGridQuery::PathAnswer answer =
                detour->FindPath(shapes[size_t(tile)].tileX, shapes[size_t(tile)].tileY, polygon, shapes[size_t(endTile)].tileX,
                                 shapes[size_t(endTile)].tileY, endPolygon, &from.x, &target.x);
            // The corridor holds three ints per polygon, so more than 600 ints means a path of
            // over 200 polygons. The skip stands before the first push_back, so a rejected draw
            // leaves the parallel vectors level and the loop simply draws again. Partial paths are
            // kept.
            if (!answer.found || answer.corridor.size() > 3 * 200)
                continue;
            // Cosine and sine of one angle give a step of length 1 in the plane; angle 0 moves x
            // by 1 and leaves z. Nothing checks where the step ends, so it may point into a wall
            // or past the floor's edge.
            const float a = angle(random);
            const Vector3f to(from.x + std::cos(a), from.y, from.z + std::sin(a));
            test::CorridorCase c{{shapes[size_t(tile)].tileX, shapes[size_t(tile)].tileY, polygon},
                                 {from.x, from.y, from.z},
                                 {to.x, to.y, to.z},
                                 {target.x, target.y, target.z},
                                 answer.corridor};
            cases.push_back(c);
            std::vector<PolygonRef> path;
            // Turns the peer's (tileX, tileY, polygon) triples into this mesh's references: (2, 3,
            // 7) becomes bases[19] | 7. Both corridors therefore start from the identical path,
            // and no second search can choose another one of equal length.
            for (size_t k = 0; k + 2 < answer.corridor.size(); k += 3)
                path.push_back(bases[size_t(answer.corridor[k] * kSide + answer.corridor[k + 1])] | PolygonRef(answer.corridor[k + 2]));
            corridors.emplace_back();
            // Good for this pass alone, as the next emplace_back may move the elements.
            AgentCorridor& corridor = corridors.back();
            corridor.SetMesh(&mesh);
            // The corridor is first placed on the start polygon at from, then given the path that
            // leads on from there.
            corridor.Reset(bases[size_t(tile)] | PolygonRef(polygon), from);
            corridor.SetPath(target, query, path.data(), int(path.size()), answer.partial);
            froms.push_back(from);
            tos.push_back(to);
        }
    }

    std::vector<test::GridTileShape> shapes;
    std::vector<std::vector<uint8_t>> blobs;
    // Its address goes to the query and to the corridors, so the fixture must stay where it was
    // built. Being declared before them, the mesh is also destroyed after them.
    NavMesh mesh;
    NavMeshPathQuery query;
    std::vector<PolygonRef> bases;
    std::unique_ptr<test::DetourGridQuery> detour;
    std::vector<test::CorridorCase> cases;
    std::vector<AgentCorridor> corridors;
    std::vector<Vector3f> froms, tos;
};

// Built on the first call, which the rows make ahead of their timed loops. The rows share this one
// object, and corridors moved by one run are not rebuilt for the next.
CrowdFixture& Fixture()
{
    static CrowdFixture fixture;
    return fixture;
}

void BM_CorridorMoveAndCornersMorix(benchmark::State& state)
{
    CrowdFixture& fixture = Fixture();
    PathFilter filter;
    Vector3f positions[kAgentMaxCorners];
    uint8_t flags[kAgentMaxCorners];
    PolygonRef polygons[kAgentMaxCorners];
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < fixture.corridors.size(); ++i)
        {
            AgentCorridor& corridor = fixture.corridors[i];
            int count = 0;
            corridor.MovePosition(fixture.tos[i], fixture.query, filter);
            corridor.FindCorners(positions, flags, polygons, count, kAgentMaxCorners, fixture.query);
            sum += float(count);
            // The move back lets the next iteration start from about the same place. Without it,
            // later iterations would ask the corridors to move to where they already stand.
            corridor.MovePosition(fixture.froms[i], fixture.query, filter);
            corridor.FindCorners(positions, flags, polygons, count, kAgentMaxCorners, fixture.query);
            sum += float(count) + corridor.GetPosition().x;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Two moves with their corner searches per case, so 20,000 items an iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * int64_t(fixture.corridors.size()));
}

void BM_CorridorMoveAndCornersPeer(benchmark::State& state)
{
    CrowdFixture& fixture = Fixture();
    // Static because the library may call this function several times while it settles the
    // iteration count, and the batch need not be rebuilt for that.
    static test::DetourCorridorBatch batch(*fixture.detour, fixture.cases);
    for (auto _ : state)
        benchmark::DoNotOptimize(batch.MoveAndCornersAll());
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * int64_t(fixture.cases.size()));
}

void BM_CrowdAddRemoveAgentsMorix(benchmark::State& state)
{
    CrowdFixture& fixture = Fixture();
    static CrowdSimulation crowd;
    // Initialised after crowd, as statics of one function are set up in the order control reaches
    // them. A failure is remembered, so later calls skip the row as well.
    static const bool ready = crowd.Init(4) && crowd.InitQueries(&fixture.mesh, nullptr, 4096);
    if (!ready)
    {
        state.SkipWithError("the crowd could not be made");
        return;
    }
    CrowdAgentParams params;
    params.radius = 0.5f;
    // Sized ahead of the loop to keep this allocation out of the timing.
    std::vector<CrowdHandle> handles(fixture.froms.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < fixture.froms.size(); ++i)
            handles[i] = crowd.AddAgent(fixture.froms[i], 0xFFFFFFFFu, -1, params);
        uint64_t sum = 0;
        // Removing what was just added lets the next iteration begin with no agents. One item is
        // an add and its remove together.
        for (CrowdHandle handle : handles)
        {
            sum += handle;
            crowd.RemoveAgent(handle);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.froms.size()));
}

constexpr int kRequestAgents = 1000;
// Used both as the crowd's iterations per update and as the peer's iterations per step, so the two
// rows slice their searches alike.
constexpr int kRequestBudget = 10000;

// Starts in the first column of tiles, destinations in the last: the searches cross the floor.
struct RequestCases
{
    explicit RequestCases(CrowdFixture& fixture)
    {
        std::mt19937 random(460);
        std::uniform_real_distribution<float> unit(0.05f, 0.95f);
        auto pick = [&](int column, PolygonRef& ref, Vector3f& point) {
            // Column 0 gives entries 0 to 7 of bases and column 7 gives entries 56 to 63.
            const int tile = column * kSide + int(random() % kSide);
            const PolygonRef base = fixture.bases[size_t(tile)];
            ref = base | PolygonRef(random() % uint32_t(fixture.mesh.TileOfRef(base)->header->polygonCount));
            Vector3f corners[6];
            fixture.mesh.GetPolygonShape(ref, corners, nullptr, 0);
            point = Vector3f(corners[0].x + (corners[2].x - corners[0].x) * unit(random), corners[0].y,
                             corners[0].z + (corners[2].z - corners[0].z) * unit(random));
        };
        for (int i = 0; i < kRequestAgents; ++i)
        {
            PolygonRef start = 0, end = 0;
            Vector3f from, to;
            pick(0, start, from);
            pick(kSide - 1, end, to);
            starts.push_back(start);
            ends.push_back(end);
            froms.push_back(from);
            tos.push_back(to);
        }
    }
    std::vector<PolygonRef> starts, ends;
    std::vector<Vector3f> froms, tos;
};

// Calls Fixture() while being built, so the fixture is complete first and outlives these cases.
RequestCases& Requests()
{
    static RequestCases cases(Fixture());
    return cases;
}

// The row's crowd of 1,000 agents standing at the starts.
struct RequestCrowd
{
    RequestCrowd()
    {
        CrowdFixture& fixture = Fixture();
        if (!crowd.Init(kRequestAgents) || !crowd.InitQueries(&fixture.mesh, nullptr, 4096))
            return;
        CrowdAgentParams params;
        params.radius = 0.25f;
        for (const Vector3f& from : Requests().froms)
            handles.push_back(crowd.AddAgent(from, 0xFFFFFFFFu, -1, params));
        // Handle 0 marks a failed add. A single one leaves ready false and skips the row, since
        // fewer agents would mean fewer searches than the peer runs.
        ready = std::find(handles.begin(), handles.end(), CrowdHandle(0)) == handles.end();
        crowd.pathfindingIterationsPerFrame = kRequestBudget;
    }
    CrowdSimulation crowd;
    std::vector<CrowdHandle> handles;
    bool ready = false;
};

void BM_CrowdPathRequestsMorix(benchmark::State& state)
{
    RequestCases& cases = Requests();
    RequestCrowd& row = bench::RowFixture<RequestCrowd>();
    if (!row.ready)
    {
        state.SkipWithError("the crowd could not be made");
        return;
    }
    int64_t updates = 0, polygons = 0;
    for (auto _ : state)
    {
        // Setting the requests up again is not timed; serving them is.
        state.PauseTiming();
        for (size_t i = 0; i < row.handles.size(); ++i)
        {
            // Agents still hold the path of the iteration before. No Update is run, so they stay
            // at their starts and the same searches are repeated.
            row.crowd.ResetAgentPath(row.handles[i]);
            row.crowd.RequestMoveTarget(row.handles[i], cases.tos[i]);
        }
        state.ResumeTiming();
        // The number of calls follows from the budget: searches needing 250,000 iterations in
        // total take at least 25.
        while (row.crowd.GetPathRequestCount() > 0)
        {
            row.crowd.ProcessPathRequests();
            ++updates;
        }
        for (CrowdHandle handle : row.handles)
            polygons += row.crowd.GetAgent(handle)->corridor.GetPathCount();
        benchmark::DoNotOptimize(polygons);
    }
    state.counters["updates"] = benchmark::Counter(double(updates) / double(state.iterations()));
    // Polygons per iteration over the agents' paths. Set beside the peer's counter of the same
    // name, it shows whether both rows found paths of like length.
    state.counters["polygons"] = benchmark::Counter(double(polygons) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequestAgents);
}

// The peer of the row above: the same searches back to back on one query, at the same budget.
struct RequestQuery
{
    RequestQuery() { query.Setup(&Fixture().mesh, 4096); }
    NavMeshPathQuery query;
};

void BM_CrowdPathRequestsPeer(benchmark::State& state)
{
    RequestCases& cases = Requests();
    NavMeshPathQuery& query = bench::RowFixture<RequestQuery>().query;
    const PathFilter filter;
    std::vector<PolygonRef> path(256);
    int64_t polygons = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < cases.starts.size(); ++i)
        {
            NavMeshStatus status = query.BeginPathSearch(cases.starts[i], cases.ends[i], cases.froms[i], cases.tos[i], filter);
            // Tests one bit, as the status can carry others. A search that is already over after
            // BeginPathSearch skips the loop.
            while ((status & kNavMeshStatusInProgress) != 0)
                status = query.StepPathSearch(kRequestBudget, nullptr);
            int length = 0;
            query.EndPathSearch(length);
            // The length is known once the search has ended, so the buffer grows before the copy;
            // a path of 300 polygons would not fit the initial 256. It never shrinks, so growth
            // soon stops.
            if (size_t(length) > path.size())
                path.resize(size_t(length));
            int count = 0;
            query.CopySearchPath(path.data(), count, int(path.size()));
            polygons += count;
        }
        benchmark::DoNotOptimize(polygons);
    }
    state.counters["polygons"] = benchmark::Counter(double(polygons) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequestAgents);
}

} // namespace

// Rows to be compared share the name before the slash, so one filter on that name runs both.
BENCHMARK(BM_CorridorMoveAndCornersMorix)->Name("BM_CorridorMoveAndCorners/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorridorMoveAndCornersPeer)->Name("BM_CorridorMoveAndCorners/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdAddRemoveAgentsMorix)->Name("BM_CrowdAddRemoveAgents/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdPathRequestsMorix)->Name("BM_CrowdPathRequests/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdPathRequestsPeer)->Name("BM_CrowdPathRequests/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

// The crowd's update beside DetourCrowd 1.5.1 where a peer exists: the neighbour grid filled with
// 1,000 agents' swept rectangles and queried once per agent (dtProximityGrid's addItem and
// queryItems over the same rectangles and cell size), and 1,000 agents' wall boundaries
// (dtLocalBoundary::update at the same points, range 2) on an 8 x 8 floor of tiles with walls.
// Also 1,000 walking agents (avoidance off) on a 16 x 16 floor, one CrowdSimulation::Update per
// iteration on 1 and on 8 workers beside one dtCrowd::update of the same agents, and the velocity
// planner of 256 agents beside dtObstacleAvoidanceQuery::sampleVelocityAdaptive.
// The test command's smoke run, whose figures are not read, takes 100 agents where these take
// 1,000: the walking crowds' paths alone took 7 s of it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Modules/AI/Crowd/AgentBoundary.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Crowd/NeighbourGrid.h"
#include "Modules/AI/Crowd/Tests/Peer/DetourCorridorPeer.h"
#include "Modules/AI/Crowd/VelocityPlanner.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Benchmarks/AI/NavMeshBenchmarkGrid.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Computed at start-up by a call, hence const and not constexpr. Arrays, grid sizes and item
// counts below derive from it, so a smaller run stays consistent.
const int kMembers = bench::Size(1000, 100);

// 1,000 agents of radius 0.3-0.6 over 60 x 60 units moving at up to 3 units/s, swept over 2 s,
// and the query square of each (maxSpeed 3.5 x 2 + r).
struct GridCases
{
    // Fills items and queries with four floats per member in the order least x, least z, greatest
    // x, greatest z. Both grid rows read the same arrays.
    GridCases()
    {
        std::mt19937 random(4612);
        std::uniform_real_distribution<float> place(0.0f, 60.0f), speed(-3.0f, 3.0f), radius(0.3f, 0.6f);
        float sum = 0.0f;
        for (int i = 0; i < kMembers; ++i)
        {
            const float x = place(random), z = place(random), vx = speed(random), vz = speed(random), r = radius(random);
            const float ax = x + vx * 2.0f, az = z + vz * 2.0f;
            // Covers the disc at both ends of its 2 s of motion. With x = 10, vx = -2 and r = 0.5
            // the end is 6, and the rectangle spans 5.5 to 10.5; fmin and fmax are needed because
            // the velocity may be negative.
            items.insert(items.end(), {std::fmin(x, ax) - r, std::fmin(z, az) - r, std::fmax(x, ax) + r, std::fmax(z, az) + r});
            const float reach = 3.5f * 2.0f + r;
            queries.insert(queries.end(), {x - reach, z - reach, x + reach, z + reach});
            // Adds the mean of the rectangle's two sides. For r = 0.5, vx = -2 and vz = 1 the
            // sides are 5 and 3, and the sum here is 1 + 3 = 4.
            sum += 2.0f * r + 0.5f * (std::fabs(vx) + std::fabs(vz)) * 2.0f;
        }
        // The cell is as wide as the average rectangle, so a typical item touches few cells; the
        // floor of 1 keeps cells from becoming tiny.
        cellSize = std::fmax(1.0f, sum / float(kMembers));
    }
    std::vector<float> items, queries;
    float cellSize;
};

GridCases& Grid()
{
    static GridCases cases;
    return cases;
}

void BM_NeighbourGridFillAndQueryMorix(benchmark::State& state)
{
    GridCases& cases = Grid();
    NeighbourGrid grid;
    // Sixteen times the member count, 16,000 for 1,000 agents, and the peer's grid is given the
    // same figure.
    if (!grid.Init(8 * 2 * kMembers))
    {
        state.SkipWithError("the grid could not be made");
        return;
    }
    // A query returns at most 64 handles. The peer gets the same limit, without which the found
    // counters could differ.
    CrowdHandle out[64];
    for (auto _ : state)
    {
        // The grid is emptied first because the loop below adds the same members again in every
        // iteration.
        grid.Reset(cases.cellSize, cases.cellSize);
        for (int i = 0; i < kMembers; ++i)
        {
            const float* r = &cases.items[size_t(i) * 4];
            grid.AddItem(MakeCrowdHandle(kCrowdAgent, uint32_t(i), 1), NeighbourRect{r[0], r[1], r[2], r[3]});
        }
        // The full fill comes before the first query, so each query sees all members, including
        // the one it was made for.
        int64_t found = 0;
        for (int i = 0; i < kMembers; ++i)
        {
            const float* q = &cases.queries[size_t(i) * 4];
            found += grid.QueryItems(NeighbourRect{q[0], q[1], q[2], q[3]}, out, 64);
        }
        benchmark::DoNotOptimize(found);
        // Overwritten in each iteration with that iteration's own total, so it needs no division
        // by the iteration count.
        state.counters["found"] = benchmark::Counter(double(found));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
}

void BM_NeighbourGridFillAndQueryPeer(benchmark::State& state)
{
    GridCases& cases = Grid();
    // Built outside the timed loop, like the grid of the other row; filling and querying are
    // timed.
    test::DetourProximityGridRun grid(8 * 2 * kMembers, cases.cellSize);
    for (auto _ : state)
    {
        const int64_t found = grid.FillAndQuery(cases.items, cases.queries, 64);
        benchmark::DoNotOptimize(found);
        state.counters["found"] = benchmark::Counter(double(found));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
}

// An 8 x 8 floor of 6-unit tiles of 36 quads with some holes (walls), and 1,000 points in it.
struct BoundaryFixture
{
    // Keeps each point twice: as refs and points for this crowd's boundary, and as flat triples
    // and positions, three values per point, for the peer. Both forms are pushed in the same pass,
    // so index i means the same place in each.
    BoundaryFixture()
    {
        bench::AddGridOfTiles(
            mesh, 64, 8, 12, 0.5f,
            [](test::GridTileShape& shape) {
                shape.divisions = 6;
                // Since 7 * x + 3 * y leaves the same remainder by 3 as x, the columns x = 0, 3
                // and 6 take the first mask and the others the second. Neither mask is zero, so
                // every tile has holes, unlike a floor where some tiles are whole.
                shape.holes = (shape.tileX * 7 + shape.tileY * 3) % 3 == 0 ? 0x0C30C000ull : 0x00000C3000ull;
            },
            shapes, blobs, &bases);
        query.Setup(&mesh, 2048);
        detour = std::make_unique<test::DetourGridQuery>(shapes, 0.25f, true, 2048);
        std::mt19937 random(4613);
        std::uniform_real_distribution<float> unit(0.05f, 0.95f);
        // No draw is rejected here, so the loop runs once per member.
        while (refs.size() < size_t(kMembers))
        {
            const int tile = int(random() % bases.size());
            const int polygon = int(random() % uint32_t(mesh.TileOfRef(bases[size_t(tile)])->header->polygonCount));
            Vector3f corners[6];
            const PolygonRef ref = bases[size_t(tile)] | PolygonRef(polygon);
            mesh.GetPolygonShape(ref, corners, nullptr, 0);
            const Vector3f p(corners[0].x + (corners[2].x - corners[0].x) * unit(random), corners[0].y,
                             corners[0].z + (corners[2].z - corners[0].z) * unit(random));
            refs.push_back(ref);
            points.push_back(p);
            // The polygon index is the one OR-ed into ref above, which makes the triple name the
            // same polygon for the peer.
            triples.insert(triples.end(), {shapes[size_t(tile)].tileX, shapes[size_t(tile)].tileY, polygon});
            positions.insert(positions.end(), {p.x, p.y, p.z});
        }
    }
    std::vector<test::GridTileShape> shapes;
    std::vector<std::vector<uint8_t>> blobs;
    NavMesh mesh;
    NavMeshPathQuery query;
    std::vector<PolygonRef> bases, refs;
    std::vector<Vector3f> points;
    std::vector<int> triples;
    std::vector<float> positions;
    std::unique_ptr<test::DetourGridQuery> detour;
};

void BM_AgentBoundaryUpdateMorix(benchmark::State& state)
{
    BoundaryFixture& fixture = bench::RowFixture<BoundaryFixture>();
    const PathFilter filter;
    // One boundary serves all points in turn. Its segment count must be read right after Update,
    // before the next point replaces it.
    AgentBoundary boundary;
    for (auto _ : state)
    {
        int walls = 0;
        for (size_t i = 0; i < fixture.refs.size(); ++i)
        {
            boundary.Update(fixture.refs[i], fixture.points[i], fixture.query, filter, 2.0f);
            walls += boundary.segmentCount;
        }
        benchmark::DoNotOptimize(walls);
        state.counters["walls"] = benchmark::Counter(double(walls));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
}

void BM_AgentBoundaryUpdatePeer(benchmark::State& state)
{
    BoundaryFixture& fixture = bench::RowFixture<BoundaryFixture>();
    for (auto _ : state)
    {
        // The same points and the same range of 2, so the walls counter can be held against the
        // other row's.
        const int walls = test::DetourLocalBoundaryAll(*fixture.detour, fixture.triples, fixture.positions, 2.0f);
        benchmark::DoNotOptimize(walls);
        state.counters["walls"] = benchmark::Counter(double(walls));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
}

// 1,000 agents across a 16 x 16 floor of 6-unit tiles, each walking to a point far away; the
// crowd is made once per row and walks on through the row's iterations.
struct WalkingCrowd
{
    // An early return leaves ready false, and the row is then skipped instead of timing a crowd
    // that lacks agents.
    WalkingCrowd()
    {
        bench::AddGridOfTiles(
            mesh, 256, 16, 12, 0.5f, [](test::GridTileShape& shape) { shape.divisions = 3; }, shapes, blobs);
        if (!crowd.Init(kMembers) || !crowd.InitQueries(&mesh, nullptr, 4096))
            return;
        // Raised for the single Update below, so that one call can serve the whole queue:
        // 10,000,000 iterations are 10,000 for each of 1,000 agents. The default is put back
        // afterwards, and the timed updates run under it.
        crowd.pathfindingIterationsPerFrame = 10000000;
        std::mt19937 random(4620);
        std::uniform_real_distribution<float> place(0.5f, 95.5f);
        CrowdAgentParams params;
        params.radius = 0.3f;
        // Assigned, not OR-ed, so automatic braking is the one behaviour left switched on.
        params.updateFlags = kAutoBraking;
        for (int i = 0; i < kMembers; ++i)
        {
            const Vector3f from(place(random), 0, place(random));
            const CrowdHandle handle = crowd.AddAgent(from, 0xFFFFFFFFu, -1, params);
            if (handle == 0)
                return;
            // Mirrors the start through (47.5, 47.5): an agent at (10, 20) is sent to (85, 75).
            // Agents starting near the middle have short walks, those near the corners long ones.
            crowd.RequestMoveTarget(handle, Vector3f(95.0f - from.x, 0, 95.0f - from.z));
        }
        crowd.Update(1.0f / 60.0f); // the paths installed before the timing starts
        crowd.pathfindingIterationsPerFrame = CrowdSimulation::kDefaultPathfindingIterationsPerFrame;
        ready = true;
    }
    std::vector<test::GridTileShape> shapes;
    std::vector<std::vector<uint8_t>> blobs;
    NavMesh mesh;
    CrowdSimulation crowd;
    bool ready = false;
};

void RunCrowdUpdateRow(benchmark::State& state, int workers)
{
    // Comes before the fixture, so the Update inside the crowd's constructor already runs with the
    // row's worker count.
    bench::UseJobWorkersForRow(workers);
    WalkingCrowd& row = bench::RowFixture<WalkingCrowd>();
    if (!row.ready)
    {
        state.SkipWithError("the crowd could not be made");
        return;
    }
    // Iterations are successive steps of one walk, not repeats of the same step, so the work per
    // step can change as agents near their targets.
    for (auto _ : state)
        row.crowd.Update(1.0f / 60.0f);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
}

// The same floor and agents in a dtCrowd with visibility shortcuts (the flags matching the
// crowd's: no avoidance, no separation), run until every agent has its path before timing.
struct WalkingPeer
{
    WalkingPeer()
    {
        // The mesh and blobs serve just to have shapes filled; both go when the constructor ends,
        // and the peer is built from the shapes that remain.
        NavMesh unused;
        std::vector<std::vector<uint8_t>> blobs;
        bench::AddGridOfTiles(
            unused, 256, 16, 12, 0.5f, [](test::GridTileShape& shape) { shape.divisions = 3; }, shapes, blobs);
        // The grid must outlive the crowd made from it, which the order of the members ensures, as
        // they are destroyed in reverse.
        grid = std::make_unique<test::DetourGridQuery>(shapes, 0.5f, true, 4096);
        crowd = std::make_unique<test::DetourCrowdRun>(*grid, kMembers, 0.3f);
        std::mt19937 random(4620);
        std::uniform_real_distribution<float> place(0.5f, 95.5f);
        test::DetourCrowdRun::AgentSetup setup;
        setup.radius = 0.3f;
        setup.collisionRange = 2.5f * 0.3f;
        setup.updateFlags = test::DetourCrowdRun::kOptimizeVisibility;
        for (int i = 0; i < kMembers; ++i)
        {
            const float from[3] = {place(random), 0.0f, place(random)};
            const float to[3] = {95.0f - from[0], 0.0f, 95.0f - from[2]};
            // A negative index means the agent was not added. That, or a refused request, ends the
            // constructor with ready still false.
            const int agent = crowd->Add(from, setup);
            if (agent < 0 || !crowd->RequestMove(agent, to))
                return;
        }
        // Stops as soon as no request is pending, or after 2,000 steps, about 33 s of simulated
        // time. Giving up at the limit leaves ready false, so the row cannot time an unfinished
        // queue.
        for (int i = 0; i < 2000 && crowd->PendingRequests() > 0; ++i)
            crowd->Update(1.0f / 60.0f);
        ready = crowd->PendingRequests() == 0;
    }
    std::vector<test::GridTileShape> shapes;
    std::unique_ptr<test::DetourGridQuery> grid;
    std::unique_ptr<test::DetourCrowdRun> crowd;
    bool ready = false;
};

void BM_CrowdUpdateWalkingPeer(benchmark::State& state)
{
    WalkingPeer& row = bench::RowFixture<WalkingPeer>();
    if (!row.ready)
    {
        state.SkipWithError("the peer crowd could not be made");
        return;
    }
    for (auto _ : state)
        row.crowd->Update(1.0f / 60.0f);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
}

// 256 agents' surroundings of 8 moving discs and 8 walls each, planned with preset 0 (7
// divisions, 3 rings, depth 3) beside Detour's adaptive sampler with the same pattern.
constexpr int kPlannerCases = 256;

// Each case packs its surroundings into flat arrays, ten floats per disc and six per wall. The
// loops that read them rely on these strides.
struct PlannerCases
{
    PlannerCases()
    {
        std::mt19937 random(4630);
        std::uniform_real_distribution<float> sym(-1.0f, 1.0f), unit(0.0f, 1.0f);
        for (int c = 0; c < kPlannerCases; ++c)
        {
            // The braces zero the fields, so the y parts of position, velocity and desired stay 0
            // without being set.
            test::AvoidanceCase one{};
            one.position[0] = 10.0f * sym(random);
            one.position[2] = 10.0f * sym(random);
            one.radius = 0.4f;
            one.maxSpeed = 3.5f;
            one.velocity[0] = 2.0f * sym(random);
            one.velocity[2] = 2.0f * sym(random);
            one.desired[0] = 3.0f * sym(random);
            one.desired[2] = 3.0f * sym(random);
            for (int i = 0; i < 8; ++i)
            {
                const float px = one.position[0] + 4.0f * sym(random), pz = one.position[2] + 4.0f * sym(random);
                const float vx = 2.0f * sym(random), vz = 2.0f * sym(random);
                // Position, velocity, the velocity once more, then the radius of 0.3 to 0.6 at
                // offset 9. The planner row skips offsets 6 to 8.
                one.circles.insert(one.circles.end(), {px, 0.0f, pz, vx, 0.0f, vz, vx, 0.0f, vz, 0.3f + 0.3f * unit(random)});
                const float ax = one.position[0] + 4.0f * sym(random), az = one.position[2] + 4.0f * sym(random);
                // The second end lies within 2 units of the first along each axis, so a wall is at
                // most about 2.83 long.
                one.segments.insert(one.segments.end(), {ax, 0.0f, az, ax + 2.0f * sym(random), 0.0f, az + 2.0f * sym(random)});
            }
            cases.push_back(one);
        }
    }
    std::vector<test::AvoidanceCase> cases;
};

void BM_SampleVelocityMorix(benchmark::State& state)
{
    PlannerCases& row = bench::RowFixture<PlannerCases>();
    // This crowd exists just to supply its preset 0, so both sampler rows plan with the crowd's
    // own settings.
    CrowdSimulation crowd;
    crowd.Init(1);
    const AvoidancePreset preset = crowd.GetAvoidancePreset(0);
    VelocityPlanner planner;
    planner.Reset();
    for (auto _ : state)
    {
        int64_t samples = 0;
        for (const test::AvoidanceCase& c : row.cases)
        {
            const Vector3f at(c.position[0], c.position[1], c.position[2]);
            // Called once per case, ahead of the discs and walls, so that those of the previous
            // case do not count in this one.
            planner.Prepare(at, Quaternionf::identity(), c.radius, 2.0f);
            // Eighty floats in steps of ten give the 8 discs.
            for (size_t i = 0; i < c.circles.size(); i += 10)
                planner.AddCircle(Vector3f(c.circles[i], c.circles[i + 1], c.circles[i + 2]),
                                  Vector3f(c.circles[i + 3], c.circles[i + 4], c.circles[i + 5]), c.circles[i + 9], 0.5f);
            for (size_t i = 0; i < c.segments.size(); i += 6)
                planner.AddWallSegment(Vector3f(c.segments[i], c.segments[i + 1], c.segments[i + 2]),
                                       Vector3f(c.segments[i + 3], c.segments[i + 4], c.segments[i + 5]));
            Vector3f out;
            samples += planner.SampleVelocity(out, Vector3f(c.velocity[0], 0, c.velocity[2]), Vector3f(c.desired[0], 0, c.desired[2]),
                                              preset, c.radius, 2.0f, c.maxSpeed, 2.0f);
            // Keeps the chosen velocity in use, so the compiler cannot drop the work that produces
            // it.
            benchmark::DoNotOptimize(out);
        }
        state.counters["samples"] = benchmark::Counter(double(samples));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlannerCases);
}

void BM_SampleVelocityPeer(benchmark::State& state)
{
    PlannerCases& row = bench::RowFixture<PlannerCases>();
    CrowdSimulation crowd;
    crowd.Init(1);
    const AvoidancePreset preset = crowd.GetAvoidancePreset(0);
    // Filled by position, so the order must match the fields of AvoidanceSettings. The values 0.75
    // and 2.0 are fixed here while the rest follow the preset, so a change to those preset fields
    // reaches both rows.
    const test::AvoidanceSettings settings{
        preset.velocityBias,    preset.desiredVelocityWeight, preset.currentVelocityWeight, 0.75f, preset.impactTimeWeight, 2.0f,
        preset.sampleDivisions, preset.sampleRings,           preset.refinementDepth};
    for (auto _ : state)
    {
        const int64_t samples = test::DetourSampleVelocityAll(row.cases, settings);
        benchmark::DoNotOptimize(samples);
        state.counters["samples"] = benchmark::Counter(double(samples));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlannerCases);
}

// The registration macro is given a function that takes just the state, so the worker count is
// bound in these two wrappers.
void BM_CrowdUpdateWalking1(benchmark::State& state) { RunCrowdUpdateRow(state, 1); }
void BM_CrowdUpdateWalking8(benchmark::State& state) { RunCrowdUpdateRow(state, 8); }
} // namespace

// The unit affects how times are printed, not what is measured; the rows of one comparison use the
// same one so they read side by side.
BENCHMARK(BM_NeighbourGridFillAndQueryMorix)->Name("BM_NeighbourGridFillAndQuery/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NeighbourGridFillAndQueryPeer)->Name("BM_NeighbourGridFillAndQuery/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgentBoundaryUpdateMorix)->Name("BM_AgentBoundaryUpdate/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgentBoundaryUpdatePeer)->Name("BM_AgentBoundaryUpdate/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdUpdateWalking1)->Name("BM_CrowdUpdateWalking/Workers1")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdUpdateWalking8)->Name("BM_CrowdUpdateWalking/Workers8")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdUpdateWalkingPeer)->Name("BM_CrowdUpdateWalking/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleVelocityMorix)->Name("BM_SampleVelocity/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleVelocityPeer)->Name("BM_SampleVelocity/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL

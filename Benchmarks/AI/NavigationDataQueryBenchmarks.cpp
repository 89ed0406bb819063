// The navigation manager's data and queries beside the work they stand on: the height query over
// a 100,000-triangle height mesh through its tree beside the same column sampling of every
// triangle; adding navigation data of 256 tiles (and removing it) beside the 256 AddTile and
// RemoveTile calls alone; 100,000 manager raycasts beside the same nearest-polygon and surface
// raycast pairs on the query; 10,000 polygon paths with their corners through one reused path
// object on a 64-tile floor beside Detour 1.5.1's findNearestPoly, findPath and findStraightPath
// from the same points, in turn in one row, the row refused when the answers differ.
// The test command's smoke run, whose figures are not read, asks the heights of 20 points and
// takes 500 rays and pairs: the column sampling of 2,000 points took 45 s there.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// A field of small triangles over 200 × 200 with the bake's tree (median splits, leaves of four).
struct HeightFixture
{
    struct Triangle
    {
        Vector3f v[3];
    };
    HeightFixture()
    {
        std::mt19937 random(457);
        std::uniform_real_distribution<float> place(0.0f, 200.0f), offset(-0.8f, 0.8f), height(0.0f, 4.0f);
        std::vector<Triangle> tris(100000);
        for (Triangle& t : tris)
        {
            const Vector3f c(place(random), height(random), place(random));
            for (Vector3f& v : t.v)
                v = Vector3f(c.x + offset(random), c.y + offset(random) * 0.2f, c.z + offset(random));
        }
        std::vector<HeightMeshBVNode> nodes;
        Build(tris, 0, tris.size(), nodes);
        for (HeightMeshData* mesh : {&treeMeshes.emplace_back(), &flatMeshes.emplace_back()})
        {
            for (const Triangle& t : tris)
                for (const Vector3f& v : t.v)
                {
                    mesh->m_Indices.push_back(int32_t(mesh->m_Vertices.size()));
                    mesh->m_Vertices.push_back(v);
                }
            mesh->m_Bounds = AABB(Vector3f(100, 2, 100), Vector3f(101, 3, 101));
        }
        treeMeshes[0].m_Nodes.assign(nodes.data(), nodes.data() + nodes.size());
        tree.AddSurface(1, treeMeshes, heightmaps, 0.2f, 0.4f, "tree");
        flat.AddSurface(1, flatMeshes, heightmaps, 0.2f, 0.4f, "flat");
        for (int i = 0, count = bench::Size(2000, 20); i < count; ++i)
            points.push_back(Vector3f(place(random), height(random), place(random)));
    }
    static void Build(std::vector<Triangle>& tris, size_t first, size_t end, std::vector<HeightMeshBVNode>& nodes)
    {
        HeightMeshBVNode node;
        node.min = node.max = tris[first].v[0];
        for (size_t i = first; i < end; ++i)
            for (const Vector3f& v : tris[i].v)
            {
                node.min = Vector3f(std::min(node.min.x, v.x), std::min(node.min.y, v.y), std::min(node.min.z, v.z));
                node.max = Vector3f(std::max(node.max.x, v.x), std::max(node.max.y, v.y), std::max(node.max.z, v.z));
            }
        const size_t place = nodes.size();
        nodes.push_back(node);
        if (end - first <= 4)
        {
            nodes[place].i = int32_t(first);
            nodes[place].n = int32_t(end - first);
            return;
        }
        const int axis = node.max.x - node.min.x >= node.max.z - node.min.z ? 0 : 2;
        const size_t middle = first + (end - first) / 2;
        std::nth_element(tris.begin() + long(first), tris.begin() + long(middle), tris.begin() + long(end),
                         [axis](const Triangle& a, const Triangle& b) { return a.v[0][axis] < b.v[0][axis]; });
        Build(tris, first, middle, nodes);
        Build(tris, middle, end, nodes);
        nodes[place].i = -int32_t(nodes.size() - place - 1);
    }

    dynamic_array<HeightMeshData> treeMeshes{kMemAI};
    dynamic_array<HeightMeshData> flatMeshes{kMemAI};
    dynamic_array<HeightmapData> heightmaps{kMemDynamicArray};
    HeightMeshQuery tree;
    HeightMeshQuery flat;
    std::vector<Vector3f> points;
};

HeightFixture& Heights()
{
    static HeightFixture fixture;
    return fixture;
}

void RunHeights(benchmark::State& state, const HeightMeshQuery& query)
{
    const std::vector<Vector3f>& points = Heights().points;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& point : points)
        {
            Vector3f p = point;
            query.GetHeight(p);
            sum += p.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}

void BM_HeightMeshQueryMorix(benchmark::State& state) { RunHeights(state, Heights().tree); }
void BM_HeightMeshQueryPeer(benchmark::State& state) { RunHeights(state, Heights().flat); }

// 16 × 16 grid tiles.
std::vector<std::vector<uint8_t>> GridBlobs()
{
    std::vector<std::vector<uint8_t>> blobs;
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
        {
            test::GridTileShape shape;
            shape.tileX = x;
            shape.tileY = y;
            shape.divisions = 4;
            test::TileBlobDescription description = test::MakeGridTile(shape);
            description.boxTree = true;
            blobs.push_back(test::WriteTileBlob(description));
        }
    return blobs;
}

NavMeshBuildSettings GridSettings()
{
    NavMeshBuildSettings settings;
    settings.tileSize = 12;
    settings.cellSize = 0.5f;
    return settings;
}

NavMeshData* MakeData(const std::vector<std::vector<uint8_t>>& blobs)
{
    Object* object = ProduceObject(nullptr, NavMeshData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    NavMeshData* data = static_cast<NavMeshData*>(object);
    data->SetNavMeshBuildSettings(GridSettings());
    for (const std::vector<uint8_t>& blob : blobs)
        data->GetNavMeshTiles().emplace_back().m_MeshData.assign(blob.data(), blob.data() + blob.size());
    return data;
}

void BM_AddNavMeshData256Morix(benchmark::State& state)
{
    NavMeshData* data = MakeData(GridBlobs());
    NavigationManager manager;
    // A script link keeps the mesh between the additions, as the peer keeps its mesh.
    NavMeshLinkParams keep;
    keep.agentTypeID = -1;
    manager.AddLink(keep, Vector3f(-50, 0, -50), Quaternionf::identity());
    for (auto _ : state)
    {
        const int32_t id = manager.AddNavMeshData(data);
        benchmark::DoNotOptimize(id);
        manager.RemoveNavMeshData(id);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 256);
    manager.CleanupNavMesh();
    Object::Delete(data);
}

void BM_AddNavMeshData256Peer(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> blobs = GridBlobs();
    NavMesh mesh;
    std::vector<PolygonRef> refs(blobs.size());
    for (auto _ : state)
    {
        const int surface = mesh.AddSurface(256, GridSettings(), Vector3f(0, 0, 0), Quaternionf::identity());
        for (size_t i = 0; i < blobs.size(); ++i)
            mesh.AddTile(blobs[i].data(), int(blobs[i].size()), kNavMeshTileNoFlags, surface, &refs[i]);
        for (size_t i = 0; i < blobs.size(); ++i)
            mesh.RemoveTile(refs[i], surface, nullptr, nullptr);
        mesh.RemoveSurface(surface);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 256);
}

// An 8 × 8 floor of grid tiles in a manager, some quads left out, with random rays and pairs.
struct FloorFixture
{
    FloorFixture()
    {
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
            {
                test::GridTileShape shape;
                shape.tileX = x;
                shape.tileY = y;
                shape.divisions = 6;
                shape.holes = (x * 7 + y * 3) % 5 == 0 ? 0x0C30C000ull : 0;
                shapes.push_back(shape);
                test::TileBlobDescription description = test::MakeGridTile(shape);
                description.boxTree = true;
                blobs.push_back(test::WriteTileBlob(description));
            }
        data = MakeData(blobs);
        manager.AddNavMeshData(data);
        filter.agentTypeID = -1;
        std::mt19937 random(458);
        std::uniform_real_distribution<float> place(0.1f, 47.9f);
        for (int i = 0, count = bench::Size(10000, 500); i < count; ++i)
        {
            starts.push_back(Vector3f(place(random), 0.0f, place(random)));
            ends.push_back(Vector3f(place(random), 0.0f, place(random)));
        }
    }
    ~FloorFixture()
    {
        manager.CleanupNavMesh();
        Object::Delete(data);
    }
    FloorFixture(const FloorFixture&) = delete;
    FloorFixture& operator=(const FloorFixture&) = delete;

    std::vector<test::GridTileShape> shapes;
    std::vector<std::vector<uint8_t>> blobs;
    NavMeshData* data = nullptr;
    NavigationManager manager;
    PathFilter filter;
    std::vector<Vector3f> starts;
    std::vector<Vector3f> ends;
};

void BM_ManagerRaycastMorix(benchmark::State& state)
{
    FloorFixture floor; // made and let go within the row: the data object goes with it
    for (auto _ : state)
    {
        int hits = 0;
        for (int repeat = 0; repeat < 10; ++repeat)
            for (size_t i = 0; i < floor.starts.size(); ++i)
            {
                NavMeshQueryHit hit;
                const Vector3f end = floor.starts[i] + (floor.ends[i] - floor.starts[i]) * 0.1f;
                hits += floor.manager.Raycast(hit, floor.starts[i], end, floor.filter) ? 1 : 0;
            }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10 * int64_t(floor.starts.size()));
}

void BM_ManagerRaycastPeer(benchmark::State& state)
{
    FloorFixture floor; // made and let go within the row: the data object goes with it
    NavMeshPathQuery& query = *floor.manager.m_Query;
    const Vector3f extents = floor.manager.m_DefaultQueryExtents;
    for (auto _ : state)
    {
        int hits = 0;
        for (int repeat = 0; repeat < 10; ++repeat)
            for (size_t i = 0; i < floor.starts.size(); ++i)
            {
                const Vector3f end = floor.starts[i] + (floor.ends[i] - floor.starts[i]) * 0.1f;
                PolygonRef start = 0;
                Vector3f startPoint;
                query.LocateNearestPolygon(floor.starts[i], extents, floor.filter, &start, &startPoint);
                RaycastResult result{};
                if (start != 0 &&
                    !NavMeshStatusFailed(query.SurfaceRaycast(start, startPoint, end, floor.filter, result, nullptr, nullptr, 0)))
                    hits += result.t < 1.0f ? 1 : 0;
            }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10 * int64_t(floor.starts.size()));
}

// The floor's pairs as Detour is given them: the same points, snapped by Detour itself.
std::vector<test::DetourGridQuery::PointPair> DetourPairs(const FloorFixture& floor)
{
    std::vector<test::DetourGridQuery::PointPair> pairs(floor.starts.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        for (int a = 0; a < 3; ++a)
            pairs[i].start[a] = floor.starts[i][a], pairs[i].end[a] = floor.ends[i][a];
    return pairs;
}

int ManagerPaths(FloorFixture& floor, NavMeshPath& path)
{
    Vector3f corners[256];
    int total = 0;
    for (size_t i = 0; i < floor.starts.size(); ++i)
        if (floor.manager.CalculatePolygonPath(path, floor.starts[i], floor.ends[i], floor.filter) > 0)
            total += floor.manager.CalculatePathCorners(corners, 256, path);
    return total;
}

// The two searches place their nodes and measure their heuristics by different rules (here on
// the edge point nearest the parent, clamped to 5-95 %, with the goal's distance to a polygon's
// outline; Detour on the edge midpoints), so most corridors differ; what must agree is the work
// asked: the same pairs found and partial, from the same snapped start to the same snapped end,
// and straight paths of about the same total length.
struct PathComparison
{
    std::string difference;     // the first pair that disagrees, empty when none does
    double sameCorridors = 0.0; // share of the pairs with equal corridors
    double lengthRatio = 0.0;   // total corner-path length, the manager's over Detour's
};

PathComparison ComparePaths(FloorFixture& floor, const test::DetourGridQuery& detour,
                            const std::vector<test::DetourGridQuery::PointPair>& pairs)
{
    PathComparison comparison;
    std::vector<test::DetourGridQuery::PathAnswer> theirs;
    detour.PathsFromPoints(pairs, &floor.manager.m_DefaultQueryExtents.x, &theirs);
    const NavMesh& mesh = *floor.manager.m_NavMesh;
    NavMeshPath path;
    Vector3f corners[256];
    double ours = 0.0, theirsLength = 0.0;
    size_t same = 0;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const std::string pair = "pair " + std::to_string(i) + ": ";
        const int32_t n = floor.manager.CalculatePolygonPath(path, floor.starts[i], floor.ends[i], floor.filter);
        const test::DetourGridQuery::PathAnswer& answer = theirs[i];
        if ((n > 0) != answer.found)
            return {pair + "found by one side only"};
        if (n == 0)
            continue;
        if ((path.status == kNavMeshPathPartial) != answer.partial)
            return {pair + "partial on one side only"};
        std::vector<int> corridor;
        for (PolygonRef ref : path.GetPolygons())
        {
            const NavMeshTile* tile = mesh.TileOfRef(ref);
            corridor.insert(corridor.end(), {tile->header->tileX, tile->header->tileY, int(GetRefPolygonIndex(ref))});
        }
        same += corridor == answer.corridor ? 1 : 0;
        if (corridor[0] != answer.corridor[0] || corridor[1] != answer.corridor[1] || corridor[2] != answer.corridor[2] ||
            !std::equal(corridor.end() - 3, corridor.end(), answer.corridor.end() - 3))
            return {pair + "the corridors start or end in other polygons"};
        const int32_t count = floor.manager.CalculatePathCorners(corners, 256, path);
        const size_t theirCount = answer.corners.size() / 3;
        if (count < 2 || theirCount < 2)
            return {pair + "a path without its two ends"};
        for (int a = 0; a < 3; ++a)
            if (std::fabs(corners[0][a] - answer.corners[size_t(a)]) > 1e-4f ||
                std::fabs(corners[count - 1][a] - answer.corners[(theirCount - 1) * 3 + size_t(a)]) > 1e-4f)
                return {pair + "the paths start or end at other points"};
        for (int32_t k = 1; k < count; ++k)
            ours += double(Magnitude(corners[k] - corners[k - 1]));
        for (size_t k = 1; k < theirCount; ++k)
        {
            const float* p = &answer.corners[k * 3];
            theirsLength += std::sqrt(double(p[0] - p[-3]) * double(p[0] - p[-3]) + double(p[1] - p[-2]) * double(p[1] - p[-2]) +
                                      double(p[2] - p[-1]) * double(p[2] - p[-1]));
        }
    }
    comparison.sameCorridors = pairs.empty() ? 0.0 : double(same) / double(pairs.size());
    comparison.lengthRatio = theirsLength > 0.0 ? ours / theirsLength : 0.0;
    if (!(comparison.lengthRatio > 0.95 && comparison.lengthRatio < 1.05))
        comparison.difference = "the straight paths' total lengths differ by more than 5 %";
    return comparison;
}

// The floor, Detour's query of it and the point pairs both path rows search.
struct DetourFloor
{
    FloorFixture floor;
    test::DetourGridQuery detour{floor.shapes, 0.5f, true, NavigationManager::kQueryNodeCount};
    std::vector<test::DetourGridQuery::PointPair> pairs =
        detour.IsValid() ? DetourPairs(floor) : std::vector<test::DetourGridQuery::PointPair>();

    // False, the row skipped, when Detour refused the floor.
    bool IsValid(benchmark::State& state) const
    {
        if (detour.IsValid())
            return true;
        state.SkipWithError("Detour refused the floor");
        return false;
    }
};

// 10,000 manager path requests with their corners beside Detour doing the same from the same
// points (its own nearest-polygon snaps, findPath, findStraightPath), run in turn; the row is
// refused when the answers disagree (see ComparePaths).
void BM_ManagerPolygonPathMorix(benchmark::State& state)
{
    DetourFloor row; // made and let go within the row: the data object goes with it
    if (!row.IsValid(state))
        return;
    FloorFixture& floor = row.floor;
    test::DetourGridQuery& detour = row.detour;
    const std::vector<test::DetourGridQuery::PointPair>& pairs = row.pairs;
    const PathComparison comparison = ComparePaths(floor, detour, pairs);
    if (!comparison.difference.empty())
    {
        state.SkipWithError(("the paths differ from Detour's: " + comparison.difference).c_str());
        return;
    }
    NavMeshPath path;
    const float* extents = &floor.manager.m_DefaultQueryExtents.x;
    bench::RunPairedRow(
        state, [&] { benchmark::DoNotOptimize(ManagerPaths(floor, path)); },
        [&] { benchmark::DoNotOptimize(detour.PathsFromPoints(pairs, extents, nullptr)); });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(floor.starts.size()));
    state.counters["same_corridors"] = comparison.sameCorridors;
    state.counters["length_vs_peer"] = comparison.lengthRatio;
}

void BM_ManagerPolygonPathPeer(benchmark::State& state)
{
    DetourFloor row; // made and let go within the row: the data object goes with it
    if (!row.IsValid(state))
        return;
    FloorFixture& floor = row.floor;
    test::DetourGridQuery& detour = row.detour;
    const std::vector<test::DetourGridQuery::PointPair>& pairs = row.pairs;
    for (auto _ : state)
        benchmark::DoNotOptimize(detour.PathsFromPoints(pairs, &floor.manager.m_DefaultQueryExtents.x, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pairs.size()));
}
} // namespace

BENCHMARK(BM_HeightMeshQueryMorix)->Name("BM_HeightMeshQuery/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeightMeshQueryPeer)->Name("BM_HeightMeshQuery/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddNavMeshData256Morix)->Name("BM_AddNavMeshData256/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddNavMeshData256Peer)->Name("BM_AddNavMeshData256/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerRaycastMorix)->Name("BM_ManagerRaycast/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerRaycastPeer)->Name("BM_ManagerRaycast/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerPolygonPathMorix)->Name("BM_ManagerPolygonPath/Morix")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ManagerPolygonPathPeer)->Name("BM_ManagerPolygonPath/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

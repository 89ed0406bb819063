// The carving's welder and hull builder beside simpler forms of the same work: FindOrAdd of
// 100,000 points (30 % near duplicates) beside a std::unordered_map keyed on the quantised cell
// doing the same search over the same cells; one box obstacle's hulls over a tile of 200
// polygons with triangle trees beside the same tile without them; one box carved into a
// 196-polygon tile beside copying that tile and adding it to a mesh.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/NavMesh/Carving/CarveHulls.h"
#include "Modules/AI/NavMesh/Carving/ObstaclePlanes.h"
#include "Modules/AI/NavMesh/Carving/TriangleTree.h"
#include "Modules/AI/NavMesh/Carving/VertexWelder.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Tests/Support/CarvePipeline.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Weld distance of both welder rows. The peer's cells are 10 times as wide, 0.1, and the near
// duplicates in WeldPoints are moved by less than this, so changing it alone changes how many
// points weld.
constexpr float kTolerance = 0.01f;

// Made once, on the first call, and shared by both welder rows, so they weld the same points in
// the same order. The fixed seed keeps the input the same from run to run of one build.
const std::vector<Vector3f>& WeldPoints()
{
    static const std::vector<Vector3f> points = [] {
        std::mt19937 random(116);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<Vector3f> out;
        out.reserve(100000);
        while (out.size() < 100000)
        {
            // The empty test comes first because the modulo by out.size() needs at least one
            // point. A near duplicate moves at most 0.003 along each axis, about 0.0052 in all, so
            // it lies within kTolerance of the point it was copied from. That point may itself be
            // a copy, so a chain of copies can drift further than the tolerance from its first
            // point.
            if (!out.empty() && random() % 10 < 3)
                out.push_back(out[random() % out.size()] + Vector3f(unit(random), unit(random), unit(random)) * 0.003f);
            else
                out.push_back(Vector3f(unit(random) * 20, unit(random) * 2, unit(random) * 20));
        }
        return out;
    }();
    return points;
}

void BM_CarveWelderMorix(benchmark::State& state)
{
    const std::vector<Vector3f>& points = WeldPoints();
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    // Room for every point even if none weld, so the array does not grow while it is timed.
    vertices.reserve(points.size());
    VertexWelder welder(vertices, 2048);
    for (auto _ : state)
    {
        // Each pass must start with no vertices. Over the vertices of an earlier pass nearly every
        // point would be found, and the row would time searches without adds.
        vertices.clear();
        welder.Reset(kTolerance);
        for (const Vector3f& p : points)
            benchmark::DoNotOptimize(welder.FindOrAdd(p));
    }
}

// The same search (cells of 10 t, the cell range around the point, nearest strictly within t)
// over a hash map from the packed cell to the vertices in it.
void BM_CarveWelderPeer(benchmark::State& state)
{
    const std::vector<Vector3f>& points = WeldPoints();
    const float cell = 10.0f * kTolerance;
    // Rounds down rather than towards zero: -0.05 falls in cell -1 and 0.05 in cell 0, where a
    // plain cast would put both in cell 0 and make that cell twice as wide.
    auto cellOf = [cell](float x) { return int32_t(std::floor(x / cell)); };
    // Packs 21 bits for each axis into one key, and the mask turns a negative cell into its low 21
    // bits, so -1 becomes 0x1FFFFF. Keys are unique while cells stay between -1048576 and 1048575;
    // the points here reach about 20, or cell 200.
    auto key = [](int32_t x, int32_t y, int32_t z) {
        return (uint64_t(uint32_t(x) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(y) & 0x1FFFFF) << 21) | uint64_t(uint32_t(z) & 0x1FFFFF);
    };
    std::vector<Vector3f> vertices;
    vertices.reserve(points.size());
    std::unordered_map<uint64_t, std::vector<int32_t>> cells;
    for (auto _ : state)
    {
        vertices.clear();
        // Destroys the list in every cell as well, so each pass pays again for allocating them.
        cells.clear();
        for (const Vector3f& p : points)
        {
            int32_t best = -1;
            // Squared, to compare without a square root. As the test below is strict, a vertex at
            // exactly the tolerance does not weld, and of two equally near vertices the one met
            // first stays.
            float bestDistance = kTolerance * kTolerance;
            // The tolerance is a tenth of a cell, so each axis covers one or two cells and the
            // search at most eight. With x = 0.105 the range runs from 0.095 to 0.115 and takes
            // cells 0 and 1; with x = 0.15 it takes cell 1 alone.
            for (int32_t z = cellOf(p.z - kTolerance); z <= cellOf(p.z + kTolerance); ++z)
                for (int32_t y = cellOf(p.y - kTolerance); y <= cellOf(p.y + kTolerance); ++y)
                    for (int32_t x = cellOf(p.x - kTolerance); x <= cellOf(p.x + kTolerance); ++x)
                    {
                        const auto found = cells.find(key(x, y, z));
                        if (found == cells.end())
                            continue;
                        for (int32_t i : found->second)
                        {
                            const float d = SqrMagnitude(vertices[size_t(i)] - p);
                            if (d < bestDistance)
                            {
                                best = i;
                                bestDistance = d;
                            }
                        }
                    }
            // The first point of a cluster stands for the later ones and never moves, so it can
            // stay in the one cell it is filed under. The search covers the neighbouring cells,
            // which is why one entry is enough.
            if (best == -1)
            {
                best = int32_t(vertices.size());
                vertices.push_back(p);
                cells[key(cellOf(p.x), cellOf(p.y), cellOf(p.z))].push_back(best);
            }
            benchmark::DoNotOptimize(best);
        }
    }
}

// A tile of 20 x 10 square polygons, each a grid of 8 x 8 cells of detail triangles on a gentle
// slope, with or without the triangle trees.
struct BenchTile
{
    // Vertices are stored relative to centre, while the header's bounds are not. Whatever is
    // tested against the geometry must have centre taken off first, as RunHulls does.
    CarveTileGeometry geometry;
    NavMeshTileHeader header{};
    std::vector<NavMeshPolygon> polygons;
    Vector3f centre;

    explicit BenchTile(bool trees)
    {
        const int columns = 20, rows = 10, d = 8;
        header.polygonCount = columns * rows;
        header.boundsMin = Vector3f(0, -2, 0);
        header.boundsMax = Vector3f(float(columns), 2, float(rows));
        centre = (header.boundsMin + header.boundsMax) * 0.5f;
        for (int pz = 0; pz < rows; ++pz)
            for (int px = 0; px < columns; ++px)
            {
                // Each polygon owns 81 vertices and 128 triangles. The triangle base is divided by
                // 4 because a triangle takes four entries in the array. The two tree fields stay 0
                // unless trees are built below.
                CarvePolyRange range{
                    int32_t(geometry.vertices.size()), (d + 1) * (d + 1), int32_t(geometry.triangles.size() / 4), 2 * d * d, 0, 0};
                for (int j = 0; j <= d; ++j)
                    for (int i = 0; i <= d; ++i)
                    {
                        // Eighths are exact in a float, so the border vertices of neighbouring
                        // polygons coincide although each polygon has its own.
                        const float x = float(px) + float(i) / d, z = float(pz) + float(j) / d;
                        geometry.vertices.push_back(Vector3f(x, 0.05f * x + 0.03f * z, z) - centre);
                    }
                std::vector<TriangleTreeItem> items;
                for (int j = 0; j < d; ++j)
                    for (int i = 0; i < d; ++i)
                    {
                        // Indices count from the polygon's own first vertex, so they stay at or
                        // below 80 and fit 16 bits although the tile has 16,200 vertices. The
                        // first cell has a = 0, b = 1, e = 9 and c = 10, giving triangles 0, 9, 10
                        // and 0, 10, 1, both facing up. The 0 after each fills the fourth entry.
                        const int a = j * (d + 1) + i, b = a + 1, c = a + d + 2, e = a + d + 1;
                        for (int t : {a, e, c, 0, a, c, b, 0})
                            geometry.triangles.push_back(uint16_t(t));
                    }
                for (int t = 0; t < range.triangleCount && trees; ++t)
                {
                    const uint16_t* tri = &geometry.triangles[size_t(range.triangleBase + t) * 4];
                    Vector3f lo = geometry.vertices[range.vertexBase + tri[0]], hi = lo;
                    for (int k = 1; k < 3; ++k)
                    {
                        lo = Min(lo, geometry.vertices[range.vertexBase + tri[k]]);
                        hi = Max(hi, geometry.vertices[range.vertexBase + tri[k]]);
                    }
                    // The item carries the triangle's number within its polygon, not within the
                    // tile, to match triangleBase.
                    items.push_back({lo, hi, t});
                }
                if (trees)
                {
                    // All polygons share one node array, so the base is read before the build and
                    // the count is what the build added.
                    range.treeNodeBase = int32_t(geometry.treeNodes.size());
                    BuildTriangleTree(geometry.treeNodes, items.data(), 0, int(items.size()));
                    range.treeNodeCount = int32_t(geometry.treeNodes.size()) - range.treeNodeBase;
                }
                geometry.ranges.push_back(range);
                NavMeshPolygon polygon{};
                polygon.vertexCount = 4;
                const int self = pz * columns + px;
                // Neighbours are stored as polygon index plus one, with 0 for none, in the order
                // -x, +z, +x, -z. Polygon 21, in the second row and column, gets 21, 42, 23 and 2
                // for polygons 20, 41, 22 and 1.
                polygon.neighbours[0] = px > 0 ? uint16_t(self) : 0;
                polygon.neighbours[1] = pz + 1 < rows ? uint16_t(self + columns + 1) : 0;
                polygon.neighbours[2] = px + 1 < columns ? uint16_t(self + 2) : 0;
                polygon.neighbours[3] = pz > 0 ? uint16_t(self - columns + 1) : 0;
                polygons.push_back(polygon);
            }
    }
};

void RunHulls(benchmark::State& state, bool trees)
{
    // Made for the row and gone with it: the tile's arrays are temporary memory, which must not
    // outlive the row (a static would be freed at exit, after the temporary allocator).
    const BenchTile tile(trees);
    // A box obstacle of 1.6 x 1 x 1.2 standing on the slope in the tile's middle.
    ObstacleFrame frame;
    // In the header's coordinates, not relative to the centre. The slope is about 0.67 high here
    // and the box spans 0.3 to 1.3, so the surface passes through it.
    const Vector3f obstacleCentre(10.3f, 0.8f, 5.2f), half(0.8f, 0.5f, 0.6f);
    for (int k = 0; k < 3; ++k)
        frame.halfSize[k] = half[k];
    frame.boundsMin = obstacleCentre - half;
    frame.boundsMax = obstacleCentre + half;
    Vector3f points[8];
    // The bits of c choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is the
    // greatest x, least y and greatest z.
    for (int c = 0; c < 8; ++c)
        points[c] = Vector3f(c & 1 ? frame.boundsMax.x : frame.boundsMin.x, c & 2 ? frame.boundsMax.y : frame.boundsMin.y,
                             c & 4 ? frame.boundsMax.z : frame.boundsMin.z) -
                    tile.centre;
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    BuildObstaclePlanes(planes, frame, tile.centre, points, 8, 2.0f, 0.5f);
    // The margins are the 0.5 and 2.0 passed to BuildObstaclePlanes times 1.415, a little over the
    // square root of two. The box grows sideways and downwards but not upwards; change these
    // numbers together.
    const MinMaxAABB box(frame.boundsMin - tile.centre - Vector3f(0.7075f, 2.83f, 0.7075f),
                         frame.boundsMax - tile.centre + Vector3f(0.7075f, 0, 0.7075f));
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    // Tile, planes and box are ready by now, so the row times hull building alone.
    for (auto _ : state)
    {
        hulls.clear();
        benchmark::DoNotOptimize(
            BuildTileCarveHulls(hulls, planes, box, tile.geometry, tile.header, tile.polygons.data(), 0.003f, tile.centre));
    }
}

void BM_CarveHullsWithTreesMorix(benchmark::State& state) { RunHulls(state, true); }
// The peer is the same call on a tile whose ranges have no tree nodes, so the ratio is what the
// trees gain.
void BM_CarveHullsWithTreesPeer(benchmark::State& state) { RunHulls(state, false); }
} // namespace

BENCHMARK(BM_CarveWelderMorix)->Name("BM_CarveWelder/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarveWelderPeer)->Name("BM_CarveWelder/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarveHullsWithTreesMorix)->Name("BM_CarveHullsWithTrees/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CarveHullsWithTreesPeer)->Name("BM_CarveHullsWithTrees/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// One box obstacle carved into a 196-polygon grid tile through the carve job's steps, beside the
// floor of any re-tile: copying the blob and adding it to a mesh (and taking it out again).
const std::vector<uint8_t>& CarveBenchTile()
{
    // A square of 28 cells of 0.25, 7 on a side, with 14 x 14 polygons. It can be static, unlike
    // BenchTile, because a std::vector does not use the temporary allocator.
    static const std::vector<uint8_t> blob = [] {
        test::GridTileShape shape;
        shape.cells = 28;
        shape.divisions = 14;
        shape.cellSize = 0.25f;
        shape.slopeX = 0.05f;
        shape.cellHeight = 0.01f;
        return test::WriteTileBlob(test::MakeGridTile(shape));
    }();
    return blob;
}

void BM_CarveTilePipelineMorix(benchmark::State& state)
{
    const std::vector<uint8_t>& blob = CarveBenchTile();
    // The axes are unit length and at right angles (0.64 + 0.36 = 1), turned about y so that the
    // box's sides cross the grid lines at a slant.
    const test::CarveObstacleRecord box{
        1, Vector3f(3.4f, 0.3f, 3.6f), {Vector3f(0.8f, 0, 0.6f), Vector3f(0, 1, 0), Vector3f(-0.6f, 0, 0.8f)}, Vector3f(0.7f, 1.0f, 0.4f)};
    for (auto _ : state)
    {
        uint8_t* carved = nullptr;
        uint32_t size = 0;
        test::CarveTile(blob.data(), int(blob.size()), &box, 1, 2.0f, 0.3f, 0.25f / 64.0f, &carved, &size);
        benchmark::DoNotOptimize(carved);
        // The carved blob belongs to the caller and goes back under kMemAI; freeing it is part of
        // the time.
        if (carved != nullptr)
            MORIX_FREE(kMemAI, carved);
    }
}

void BM_CarveTilePipelinePeer(benchmark::State& state)
{
    const std::vector<uint8_t>& blob = CarveBenchTile();
    NavMesh mesh;
    NavMeshBuildSettings settings;
    // Tile and cell size repeat those of CarveBenchTile and must follow it if it changes.
    settings.tileSize = 28;
    settings.cellSize = 0.25f;
    const int surface = mesh.AddSurface(1, settings, Vector3f::zero, Quaternionf::identity());
    for (auto _ : state)
    {
        auto* copy = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemAI, blob.size(), 16));
        std::memcpy(copy, blob.data(), blob.size());
        PolygonRef ref = 0;
        mesh.AddTile(copy, int(blob.size()), kNavMeshTileNoFlags, surface, &ref);
        // The tile leaves the mesh before its memory is freed, so the mesh never holds a freed
        // blob. The row frees the copy itself and asks for no data back.
        mesh.RemoveTile(ref, surface, nullptr, nullptr);
        MORIX_FREE(kMemAI, copy);
    }
}
} // namespace

// The same tile with 1, 2, 4 and 8 boxes along a diagonal: the time per obstacle should not grow.
void BM_CarveTileObstacleGrowth(benchmark::State& state)
{
    const std::vector<uint8_t>& blob = CarveBenchTile();
    std::vector<test::CarveObstacleRecord> boxes;
    // Steps of 0.7 and 0.65 exceed the box widths of 0.6 and 0.5, so the boxes do not touch. The
    // eighth is centred at 5.7, 5.45 and still fits inside the 7 x 7 tile.
    for (int i = 0; i < int(state.range(0)); ++i)
        boxes.push_back({1,
                         Vector3f(0.8f + 0.7f * float(i), 0.3f, 0.9f + 0.65f * float(i)),
                         {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
                         Vector3f(0.3f, 1.0f, 0.25f)});
    for (auto _ : state)
    {
        uint8_t* carved = nullptr;
        uint32_t size = 0;
        test::CarveTile(blob.data(), int(blob.size()), boxes.data(), int(boxes.size()), 2.0f, 0.3f, 0.25f / 64.0f, &carved, &size);
        benchmark::DoNotOptimize(carved);
        if (carved != nullptr)
            MORIX_FREE(kMemAI, carved);
    }
    // The rate is boxes times iterations over time, and the inversion makes it time per box, in
    // seconds. With 8 boxes, 1,000 iterations and 0.4 s it is 0.4 / 8,000 = 0.00005, or 50
    // microseconds.
    state.counters["per_obstacle_us"] =
        benchmark::Counter(double(boxes.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CarveTilePipelineMorix)->Name("BM_CarveTilePipeline/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CarveTilePipelinePeer)->Name("BM_CarveTilePipeline/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CarveTileObstacleGrowth)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL

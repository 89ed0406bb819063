// The run-time tile builder beside its peers: WriteTileBlob of a 600-polygon tile with detail
// meshes (24 x 25 quads, each with one raised centre vertex and four detail triangles) beside
// Detour 1.5.1's dtCreateNavMeshData of the same meshes, both with a bounding-volume tree; and
// BuildTile of one 256-cell tile (default settings) over a 2,048-triangle rolling mesh beside the
// same Recast calls made by hand on the same triangles.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"
#include "Modules/AI/Builder/TileBlobWriter.h"
#include "Modules/AI/Builder/TileBuildPipeline.h"
#include "Modules/AI/Tests/Peer/RecastTilePeer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Two fixtures feed two pairs of rows. QuadTile builds finished polygon and detail meshes in the
// peer's form, then points the writer's input at the same arrays, so both writers get the same
// tile. RollingTile starts a stage earlier, from triangles: it stores them once as engine mesh
// data and once as plain arrays, and copies the engine's computed tile configuration to the peer.
// Input pointers lead into QuadTile's own vectors, so these must not change after construction,
// and a copied QuadTile would still point at the first one's arrays.
struct QuadTile
{
    QuadTile()
    {
        const int columns = 24, rows = 25;
        m.cellSize = 0.25f;
        m.cellHeight = 0.125f;
        m.verticesPerPolygon = 6;
        // Vertices are stored column by column, 26 to a column and 650 in all. Neighbours lie 4
        // cells of 0.25 apart, which is 1 unit. Heights are 0 to 10 cells, at most 1.25 units, so
        // even a raised centre stays under the upper bound of 2.
        for (int i = 0; i <= columns; ++i)
            for (int j = 0; j <= rows; ++j)
                m.vertices.insert(m.vertices.end(), {uint16_t(4 * i), uint16_t((i * 7 + j * 3) % 11), uint16_t(4 * j)});
        m.vertexCount = int(m.vertices.size() / 3);
        // Has to follow the order of the loop above: index(1, 0) is 26, the first vertex of the
        // second column. The largest, 649, fits 16 bits.
        auto index = [&](int i, int j) { return uint16_t(i * (rows + 1) + j); };
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j)
            {
                const uint16_t q[4] = {index(i, j), index(i, j + 1), index(i + 1, j + 1), index(i + 1, j)};
                // n[k] is the polygon across the edge from q[k] to the next corner. Polygons are
                // numbered i * rows + j, 25 to a column where vertices have 26. On the tile's
                // outer sides the value is 0x8000 plus 0 to 3 for low x, high z, high x and low z,
                // which cannot be mistaken for a polygon number below 600.
                const uint16_t n[4] = {uint16_t(i > 0 ? (i - 1) * rows + j : 0x8000), uint16_t(j + 1 < rows ? i * rows + j + 1 : 0x8001),
                                       uint16_t(i + 1 < columns ? (i + 1) * rows + j : 0x8002),
                                       uint16_t(j > 0 ? i * rows + j - 1 : 0x8003)};
                // Each polygon takes 12 values, six vertex slots and then six neighbour slots. A
                // quad fills four of each, and 0xFFFF marks the two left over.
                m.polygons.insert(m.polygons.end(), {q[0], q[1], q[2], q[3], 0xFFFF, 0xFFFF, n[0], n[1], n[2], n[3], 0xFFFF, 0xFFFF});
                // Both offsets are read before this quad appends anything, so they point at its
                // own first entries: quad 2 starts at detail vertex 10 and detail triangle 8.
                const uint32_t first = uint32_t(m.detailVertices.size() / 3), triangle = uint32_t(m.detailTriangles.size() / 4);
                float centre[3] = {0.0f, 0.0f, 0.0f};
                for (uint16_t v : q)
                {
                    for (int a = 0; a < 3; ++a)
                    {
                        // Turns grid units into world units; the y axis has its own scale,
                        // cellHeight.
                        const float value = float(m.vertices[3 * size_t(v) + size_t(a)]) * (a == 1 ? m.cellHeight : m.cellSize);
                        m.detailVertices.push_back(value);
                        centre[a] += value * 0.25f;
                    }
                }
                // Lifts the fifth vertex above the mean of the corners, so that the detail
                // triangles differ from the flat polygon.
                centre[1] += 0.3f;
                m.detailVertices.insert(m.detailVertices.end(), centre, centre + 3);
                // Four triangles fan around vertex 4, the centre. The indices count from the
                // quad's own first detail vertex, and the fourth value of each group is not a
                // corner.
                m.detailTriangles.insert(m.detailTriangles.end(), {0, 1, 4, 1, 1, 2, 4, 1, 2, 3, 4, 1, 3, 0, 4, 1});
                // First vertex, vertex count, first triangle, triangle count.
                m.detailMeshes.insert(m.detailMeshes.end(), {first, 5, triangle, 4});
                m.flags.push_back(1);
                areas.push_back(0);
            }
        m.polygonCount = columns * rows;
        m.boundsMax[0] = float(4 * columns) * m.cellSize;
        m.boundsMax[1] = 2.0f;
        m.boundsMax[2] = float(4 * rows) * m.cellSize;
        // The writer reads 32-bit flags and 16-bit triangle values, so both lists are copied into
        // vectors of those types, which live as long as input.
        flags.assign(m.flags.begin(), m.flags.end());
        triangles.assign(m.detailTriangles.begin(), m.detailTriangles.end());
        input.vertices = m.vertices.data();
        input.vertexCount = m.vertexCount;
        input.polygons = m.polygons.data();
        input.polygonFlags = flags.data();
        input.polygonAreas = areas.data();
        input.polygonCount = m.polygonCount;
        input.verticesPerPolygon = 6;
        input.detailMeshes = m.detailMeshes.data();
        input.detailVertices = m.detailVertices.data();
        input.detailVertexCount = int32_t(m.detailVertices.size() / 3);
        input.detailTriangles = triangles.data();
        input.detailTriangleCount = int32_t(triangles.size() / 4);
        for (int a = 0; a < 3; ++a)
        {
            input.boundsMin[a] = m.boundsMin[a];
            input.boundsMax[a] = m.boundsMax[a];
        }
        input.cellSize = m.cellSize;
        input.cellHeight = m.cellHeight;
        input.buildTree = true;
    }
    test::RecastPeerMeshes m;
    std::vector<uint8_t> areas;
    std::vector<uint32_t> flags;
    std::vector<uint16_t> triangles;
    TileWriteInput input;
};

const QuadTile& Tile()
{
    static const QuadTile tile;
    return tile;
}

void BM_NavTileWriteMorix(benchmark::State& state)
{
    const QuadTile& tile = Tile();
    for (auto _ : state)
    {
        // A new blob for each iteration, so its allocation is part of the measured time.
        dynamic_array<uint8_t> blob(kMemAI);
        if (!WriteTileBlob(tile.input, blob))
        {
            state.SkipWithError("the writer refused the tile");
            return;
        }
        benchmark::DoNotOptimize(blob.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * tile.m.polygonCount);
}

void BM_NavTileWritePeer(benchmark::State& state)
{
    const QuadTile& tile = Tile();
    for (auto _ : state)
    {
        const int size = test::DetourCreateTileSize(tile.m, tile.areas);
        // A size of 0 is the peer's sign that no tile was made.
        if (size == 0)
        {
            state.SkipWithError("Detour refused the tile");
            return;
        }
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * tile.m.polygonCount);
}
// A 32 x 32 grid of quads over the tile's 42.67 units, gently rolling, as one mesh input.
struct RollingTile
{
    RollingTile()
    {
        const int n = 32;
        // 256 cells at six to the unit are 42.67 units, so each of the 32 quads is about 1.33
        // units wide.
        const float step = 256.0f / 6.0f / float(n);
        data = CreateMeshSharedData(kMemAI);
        const uint32_t count = uint32_t((n + 1) * (n + 1));
        data->vertexData.Resize(count, 1u << kShaderChannelVertex, 0, DefaultStreamLayout, DefaultChannelFormats);
        uint8_t* channel = data->vertexData.GetChannelDataPtr(kShaderChannelVertex);
        const uint32_t stride = data->vertexData.GetChannelStride(kShaderChannelVertex);
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j)
            {
                const float p[3] = {float(i) * step, 0.6f * std::sin(float(i) * 0.4f) * std::cos(float(j) * 0.3f), float(j) * step};
                // 12 bytes are the three floats of a position. Steps between vertices use the
                // channel's stride, which is taken from the vertex data and not assumed to be 12.
                std::memcpy(channel + size_t(i * (n + 1) + j) * stride, p, 12);
                soup.insert(soup.end(), p, p + 3);
            }
        std::vector<uint32_t> indices;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
            {
                // Corners run a, next in z, diagonal, next in x: quad (0, 0) gives 0, 1, 34, 33.
                // The two triangles share the edge from a to c, and 32 * 32 * 2 makes 2,048 of
                // them.
                const uint32_t a = uint32_t(i * (n + 1) + j), b = a + 1, c = a + uint32_t(n + 1) + 1, d = a + uint32_t(n + 1);
                indices.insert(indices.end(), {a, b, c, a, c, d});
            }
        corners.assign(indices.begin(), indices.end());
        data->indexFormat = kMeshIndexFormat32;
        // The buffer is sized in bytes: 6,144 indices of 4 bytes each, in keeping with the 32-bit
        // index format set above.
        data->indexBuffer.resize_uninitialized(4 * indices.size());
        std::memcpy(data->indexBuffer.data(), indices.data(), 4 * indices.size());
        SubMesh all;
        all.indexCount = uint32_t(indices.size());
        data->subMeshes.push_back(all);

        BuildInput input;
        input.shape = kNavMeshBuildShapeMesh;
        input.meshData = data;
        // The heights are 0.6 times a sine and a cosine, so they cannot leave the range from -0.6
        // to 0.6.
        input.boundsMin = Vector3f(0, -0.6f, 0);
        input.boundsMax = Vector3f(float(n) * step, 0.6f, float(n) * step);
        state.inputs.push_back(input);
        // The order matters: the build configuration comes from the settings and bounds, the
        // tile's from the build configuration, and the peer's from the tile's. The peer thus works
        // with the numbers the engine derived, not with a second set kept by hand.
        ComputeBuildConfiguration(state.settings, input.boundsMin, input.boundsMax, state.configuration);
        state.tileCoordinates.push_back({0, 0});
        // One record for the one coordinate pair above; index 0 in BuildTile refers to this tile.
        state.tileRecords.resize_initialized(1, NavMeshBuildTileRecord(kMemAI));
        ComputeTileConfiguration(0, 0, state.configuration, tile);
        peer.cellSize = tile.cellSize;
        peer.cellHeight = tile.cellHeight;
        peer.walkableSlope = tile.walkableSlopeAngle;
        peer.walkableHeight = tile.walkableHeight;
        peer.walkableClimb = tile.walkableClimb;
        peer.walkableRadius = tile.walkableRadius;
        peer.borderSize = tile.borderSize;
        peer.minRegionArea = tile.minRegionArea;
        peer.detailSampleDistance = tile.detailSampleDistance;
        peer.detailSampleError = tile.detailSampleMaxError;
        peer.width = tile.width;
        peer.height = tile.height;
        std::memcpy(peer.boundsMin, tile.boundsMin, sizeof(peer.boundsMin));
        std::memcpy(peer.boundsMax, tile.boundsMax, sizeof(peer.boundsMax));
        InstallRecastAllocationHooks();
    }
    // state.inputs holds the same mesh pointer, so the mesh has to last until the builds are done.
    ~RollingTile() { ReleaseMeshSharedData(data); }
    MeshSharedData* data = nullptr;
    NavMeshBuildState state;
    NavMeshBuildConfiguration tile;
    test::RecastPeerConfig peer;
    std::vector<float> soup;
    std::vector<int> corners;
};

void BM_NavTileBuildMorix(benchmark::State& state)
{
    RollingTile tile;
    for (auto _ : state)
    {
        // Clears the previous iteration's bytes, so that the size test below judges this build and
        // cannot pass on an old result.
        tile.state.tileRecords[0].meshData.clear();
        BuildTile(tile.state, 0);
        if (tile.state.tileRecords[0].meshData.size() <= 72)
        {
            state.SkipWithError("the tile was not built");
            return;
        }
    }
    // Items are source triangles, three corners each, in both build rows.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tile.corners.size() / 3));
}

void BM_NavTileBuildPeer(benchmark::State& state)
{
    RollingTile tile;
    for (auto _ : state)
    {
        // Made anew for each iteration, so the peer starts from empty meshes each time and their
        // release is timed as well.
        test::RecastPeerMeshes meshes;
        if (!test::RecastPeerBuildTile(tile.soup, tile.corners, tile.peer, meshes))
        {
            state.SkipWithError("Recast built nothing");
            return;
        }
        benchmark::DoNotOptimize(meshes.polygonCount);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tile.corners.size() / 3));
}
} // namespace

BENCHMARK(BM_NavTileBuildMorix)->Name("BM_NavTileBuild/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavTileBuildPeer)->Name("BM_NavTileBuild/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavTileWriteMorix)->Name("BM_NavTileWrite/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NavTileWritePeer)->Name("BM_NavTileWrite/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL

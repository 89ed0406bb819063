// The run-time tile builder beside its peers: WriteTileBlob of a 600-polygon tile with detail
// meshes (24 x 25 quads, each with one raised centre vertex and four detail triangles) beside
// Detour 1.5.1's dtCreateNavMeshData of the same meshes, both with a bounding-volume tree.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Modules/AI/Builder/TileBlobWriter.h"
#include "Modules/AI/Tests/Peer/RecastTilePeer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

struct QuadTile
{
    QuadTile()
    {
        const int columns = 24, rows = 25;
        m.cellSize = 0.25f;
        m.cellHeight = 0.125f;
        m.verticesPerPolygon = 6;
        for (int i = 0; i <= columns; ++i)
            for (int j = 0; j <= rows; ++j)
                m.vertices.insert(m.vertices.end(), {uint16_t(4 * i), uint16_t((i * 7 + j * 3) % 11), uint16_t(4 * j)});
        m.vertexCount = int(m.vertices.size() / 3);
        auto index = [&](int i, int j) { return uint16_t(i * (rows + 1) + j); };
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j)
            {
                const uint16_t q[4] = {index(i, j), index(i, j + 1), index(i + 1, j + 1), index(i + 1, j)};
                const uint16_t n[4] = {uint16_t(i > 0 ? (i - 1) * rows + j : 0x8000), uint16_t(j + 1 < rows ? i * rows + j + 1 : 0x8001),
                                       uint16_t(i + 1 < columns ? (i + 1) * rows + j : 0x8002),
                                       uint16_t(j > 0 ? i * rows + j - 1 : 0x8003)};
                m.polygons.insert(m.polygons.end(), {q[0], q[1], q[2], q[3], 0xFFFF, 0xFFFF, n[0], n[1], n[2], n[3], 0xFFFF, 0xFFFF});
                const uint32_t first = uint32_t(m.detailVertices.size() / 3), triangle = uint32_t(m.detailTriangles.size() / 4);
                float centre[3] = {0.0f, 0.0f, 0.0f};
                for (uint16_t v : q)
                {
                    for (int a = 0; a < 3; ++a)
                    {
                        const float value = float(m.vertices[3 * size_t(v) + size_t(a)]) * (a == 1 ? m.cellHeight : m.cellSize);
                        m.detailVertices.push_back(value);
                        centre[a] += value * 0.25f;
                    }
                }
                centre[1] += 0.3f;
                m.detailVertices.insert(m.detailVertices.end(), centre, centre + 3);
                m.detailTriangles.insert(m.detailTriangles.end(), {0, 1, 4, 1, 1, 2, 4, 1, 2, 3, 4, 1, 3, 0, 4, 1});
                m.detailMeshes.insert(m.detailMeshes.end(), {first, 5, triangle, 4});
                m.flags.push_back(1);
                areas.push_back(0);
            }
        m.polygonCount = columns * rows;
        m.boundsMax[0] = float(4 * columns) * m.cellSize;
        m.boundsMax[1] = 2.0f;
        m.boundsMax[2] = float(4 * rows) * m.cellSize;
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
        if (size == 0)
        {
            state.SkipWithError("Detour refused the tile");
            return;
        }
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * tile.m.polygonCount);
}
} // namespace

BENCHMARK(BM_NavTileWriteMorix)->Name("BM_NavTileWrite/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NavTileWritePeer)->Name("BM_NavTileWrite/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL

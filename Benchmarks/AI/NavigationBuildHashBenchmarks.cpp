// Tile fingerprints of a run-time build: ComputeTileHash over the 64 tiles of one 200,000-vertex
// mesh source (every tile overlaps the whole mesh, so each hashes every vertex one piece at a
// time and the index bytes once) beside one SpookyHash128 per tile over the same vertex and index
// bytes in a single piece (the peer). The ratio is what hashing one vertex per piece costs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Foundation/Hashing/Hash128.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"
#include "Modules/AI/Builder/BuildInputs.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr uint32_t kSide = 448; // 448 x 448 = 200,704 vertices

struct HashScene
{
    HashScene()
    {
        mesh = CreateMeshSharedData(kMemAI);
        const uint32_t count = kSide * kSide;
        mesh->vertexData.Resize(count, 1u << kShaderChannelVertex, 0, DefaultStreamLayout, DefaultChannelFormats);
        uint8_t* channel = mesh->vertexData.GetChannelDataPtr(kShaderChannelVertex);
        const uint32_t stride = mesh->vertexData.GetChannelStride(kShaderChannelVertex);
        bytes.resize(size_t(count) * 12);
        // 64 m square: 8 x 8 tiles of 8 m (32 cells of 0.25).
        const float spacing = 64.0f / float(kSide - 1);
        for (uint32_t z = 0; z < kSide; ++z)
            for (uint32_t x = 0; x < kSide; ++x)
            {
                const float p[3] = {float(x) * spacing, 0.0f, float(z) * spacing};
                std::memcpy(channel + size_t(z * kSide + x) * stride, p, 12);
                std::memcpy(bytes.data() + size_t(z * kSide + x) * 12, p, 12);
            }
        std::vector<uint32_t> indices;
        for (uint32_t z = 0; z + 1 < kSide; z += 16)
            for (uint32_t x = 0; x + 1 < kSide; ++x)
            {
                const uint32_t a = z * kSide + x;
                indices.insert(indices.end(), {a, a + kSide, a + kSide + 1, a, a + kSide + 1, a + 1});
            }
        mesh->indexFormat = kMeshIndexFormat32;
        mesh->indexBuffer.resize_uninitialized(indices.size() * 4);
        std::memcpy(mesh->indexBuffer.data(), indices.data(), indices.size() * 4);
        bytes.insert(bytes.end(), mesh->indexBuffer.begin(), mesh->indexBuffer.end());

        state.settings.cellSize = 0.25f;
        state.settings.tileSize = 32;
        BuildInput& input = state.inputs.emplace_back();
        input.shape = kNavMeshBuildShapeMesh;
        input.meshData = mesh;
        input.boundsMin = Vector3f(0, 0, 0);
        input.boundsMax = Vector3f(64, 0, 64);
        ComputeBuildConfiguration(state.settings, Vector3f(0, 0, 0), Vector3f(63.9f, 1, 63.9f), state.configuration);
        ComputeTileGrid(state.configuration, state.tileCoordinates);
        state.tileRecords.resize(state.tileCoordinates.size());
    }
    ~HashScene() { ReleaseBuildInputs(state); }
    HashScene(const HashScene&) = delete;
    HashScene& operator=(const HashScene&) = delete;

    MeshSharedData* mesh;
    std::vector<uint8_t> bytes;
    NavMeshBuildState state;
};

void BM_NavTileHashPerVertex(benchmark::State& state)
{
    HashScene scene;
    if (scene.state.tileCoordinates.size() != 64)
    {
        state.SkipWithError("the grid is not 8 x 8 tiles");
        return;
    }
    for (auto _ : state)
        for (uint32_t i = 0; i < 64; ++i)
        {
            ComputeTileHash(scene.state, i);
            benchmark::DoNotOptimize(scene.state.tileRecords[i].hash);
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64 * int64_t(scene.bytes.size()));
}

void BM_NavTileHashOnePiece(benchmark::State& state)
{
    HashScene scene;
    for (auto _ : state)
        for (uint32_t i = 0; i < 64; ++i)
        {
            Hash128 hash;
            SpookyHash128(scene.bytes.data(), scene.bytes.size(), hash);
            benchmark::DoNotOptimize(hash);
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64 * int64_t(scene.bytes.size()));
}
} // namespace

BENCHMARK(BM_NavTileHashPerVertex)->Name("BM_NavTileHash/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavTileHashOnePiece)->Name("BM_NavTileHash/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

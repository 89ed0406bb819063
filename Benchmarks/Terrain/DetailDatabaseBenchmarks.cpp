// Terrain detail database.
//
// - DetailCreatePatchMesh: CreatePatchMesh of an 8 x 8-cell patch holding 255 grass quads per cell
//   (cut at 65000 vertices, one warning per build, the log muted), against a plain loop writing
//   the same vertex count of constant data in the same layout (position, normal, colour, two UV
//   sets, tangent) and the same 16-bit indices into arrays it keeps. Target: at most 4x (a
//   guess). Measured about 9x at -O2: each of the 16250 objects draws from the generator, reads
//   the interpolated height, Perlin noise and the blended terrain normal and works out its
//   colour and size, which the constant peer does not (about three quarters of the time, the
//   per-sample normals already computed once per patch); recomputing the bounds takes 8% and the
//   index range of the sub-mesh 4%.
// - DetailSetLayer: SetLayer over a 1024 x 1024 grid (128 x 128 patches of 8 x 8 cells), the
//   values alternating between two sets so that every cell changes, against a plain loop storing
//   the same clamped bytes into one array of the grid. Target: at most 2x; measured about 1.8x
//   to 2.0x, the rest being the 16384 patches' short rows of 8 cells.
// Each row makes its terrain data for itself and destroys it when it ends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <cstdarg>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Modules/Terrain/TerrainData.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

struct GrassPatchScene
{
    TerrainData* data = nullptr;
    Texture2D* texture = nullptr;

    GrassPatchScene()
    {
        data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(100.0f, 20.0f, 100.0f));
        std::vector<float> heights(33 * 33);
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = float((i * 37) % 101) / 100.0f;
        data->GetHeightmap().SetHeights(0, 0, 33, 33, heights.data());
        texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        texture->Reset();
        texture->InitTexture(8, 8, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0);
        DetailPrototype grass;
        grass.prototypeTexture = PPtr<Texture2D>::FromInstanceID(texture->GetInstanceID());
        grass.renderMode = kDetailModeBillboard;
        DetailDatabase& details = data->GetDetailDatabase();
        details.SetDetailPrototypes(&grass, 1);
        details.SetDetailResolution(4, 8);
        DetailPatch& patch = details.GetPatches()[5];
        patch.layerIndices.push_back(0);
        patch.numberOfObjects.resize_initialized(64, uint8_t(255));
    }
    ~GrassPatchScene()
    {
        data->GetDetailDatabase().DestroyAtlas();
        DestroyObjectImmediate(data);
        DestroyObjectImmediate(texture);
    }
    GrassPatchScene(const GrassPatchScene&) = delete;
    GrassPatchScene& operator=(const GrassPatchScene&) = delete;
};

// The build's warning is part of the work timed; its console write is dropped.
bool QuietDetailConsole(ConsoleKind, const char*, va_list) { return false; }

void DetailCreatePatchMeshMorix(benchmark::State& state)
{
    GrassPatchScene& scene = bench::RowFixture<GrassPatchScene>();
    const ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&QuietDetailConsole);
    bench::AtRowEnd([previous] { SetConsoleHook(previous); });
    uint32_t vertices = 0;
    for (auto _ : state)
    {
        Mesh* mesh = scene.data->GetDetailDatabase().CreatePatchMesh(1, 1, Vector3f(100.0f, 20.0f, 100.0f), kDetailModeBillboard, 1.0f);
        vertices = mesh->GetVertexCount();
        DestroyObjectImmediate(mesh);
    }
    state.counters["vertices"] = double(vertices);
}

struct PeerVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};

void DetailCreatePatchMeshPeer(benchmark::State& state)
{
    constexpr uint32_t kVertices = 65000, kIndices = 65000 / 4 * 6;
    std::vector<PeerVertex> vertices(kVertices);
    std::vector<uint16_t> indices(kIndices);
    const PeerVertex constant = {Vector3f(1, 2, 3),    Vector3f(0, 1, 0),      ColorRGBA32(1, 2, 3, 4),
                                 Vector2f(0.5f, 0.5f), Vector2f(0.25f, 0.75f), Vector4f(-1, 0, 0, 0)};
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    for (auto _ : state)
    {
        for (uint32_t v = 0; v < kVertices; ++v)
            vertices[v] = constant;
        for (uint32_t i = 0; i < kIndices; ++i)
            indices[i] = uint16_t(quad[i % 6] + (i / 6) * 4);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(kVertices);
}

struct DetailGridScene
{
    static constexpr int32_t kSide = 1024;
    TerrainData* data = nullptr;
    std::vector<int32_t> values[2];

    DetailGridScene()
    {
        data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
        DetailDatabase& details = data->GetDetailDatabase();
        const std::vector<DetailPrototype> prototypes(2);
        details.SetDetailPrototypes(prototypes.data(), prototypes.size());
        details.SetDetailResolution(128, 8);
        for (int k = 0; k < 2; ++k)
        {
            values[k].resize(size_t(kSide) * size_t(kSide));
            for (size_t i = 0; i < values[k].size(); ++i)
                values[k][i] = int32_t((i * 7 + size_t(k) * 13) % 300) + 1;
        }
    }
    ~DetailGridScene()
    {
        data->GetDetailDatabase().DestroyAtlas();
        DestroyObjectImmediate(data);
    }
    DetailGridScene(const DetailGridScene&) = delete;
    DetailGridScene& operator=(const DetailGridScene&) = delete;
};

void DetailSetLayerMorix(benchmark::State& state)
{
    DetailGridScene& scene = bench::RowFixture<DetailGridScene>();
    DetailDatabase& details = scene.data->GetDetailDatabase();
    size_t pass = 0;
    for (auto _ : state)
    {
        const std::vector<int32_t>& values = scene.values[pass++ & 1];
        details.SetLayer(0, 0, DetailGridScene::kSide, DetailGridScene::kSide, 1, values.data(), values.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * DetailGridScene::kSide * DetailGridScene::kSide);
}

void DetailSetLayerPeer(benchmark::State& state)
{
    DetailGridScene& scene = bench::RowFixture<DetailGridScene>();
    std::vector<uint8_t> grid(size_t(DetailGridScene::kSide) * size_t(DetailGridScene::kSide));
    size_t pass = 0;
    for (auto _ : state)
    {
        const std::vector<int32_t>& values = scene.values[pass++ & 1];
        for (size_t i = 0; i < grid.size(); ++i)
            grid[i] = uint8_t(std::clamp(values[i], 0, 255));
        benchmark::DoNotOptimize(grid.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * DetailGridScene::kSide * DetailGridScene::kSide);
}

BENCHMARK(DetailCreatePatchMeshMorix)->Name("DetailCreatePatchMesh/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(DetailCreatePatchMeshPeer)->Name("DetailCreatePatchMesh/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(DetailSetLayerMorix)->Name("DetailSetLayer/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(DetailSetLayerPeer)->Name("DetailSetLayer/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

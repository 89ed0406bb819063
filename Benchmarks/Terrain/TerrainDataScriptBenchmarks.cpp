// A terrain asset's blocks crossing the scripting boundary.
//
// - TerrainScriptSetHeights: a script writing a 513 x 513 block of heights with SetHeights, 20
//   times after filling its array, against the native SetHeights of the same block as often
//   after filling a native array of the same values. The target is 1.2x at most.
// - TerrainScriptGetAlphamaps: a script reading the 512 x 512 weights of 8 layers as a new array,
//   10 times, against the native GetAlphamaps of the same block into a new buffer as often. The
//   target is 1.3x at most. Each new script array is fresh memory the runtime maps for its large
//   objects, and its first writes fault every page in (about 40 % of the row); the peer's
//   buffer reuses the heap's freed block.
// The row makes its terrain data for itself and destroys it when it ends.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainScripting.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kHeights = 513, kHeightWrites = 20;
constexpr int32_t kAlphamap = 512, kLayers = 8, kAlphamapReads = 10;

// The runtime with the terrain asset's calls registered, once for the process, as the player's
// start registers them.
bool StartTerrainScripting()
{
    static const bool registered = [] {
        if (!bench::StartBenchmarkRuntime())
            return false;
        RegisterTerrainDataBindings();
        return true;
    }();
    return registered;
}

MonoMethod* TerrainMethod(benchmark::State& state, const char* name)
{
    MonoClass* klass = StartTerrainScripting() ? bench::FindBenchmarkClass("TerrainDataCalls") : nullptr;
    MonoMethod* method = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, name, 3) : nullptr;
    if (method == nullptr)
        state.SkipWithError("the scripting runtime did not start");
    return method;
}

void Invoke(MonoMethod* method, std::vector<void*> arguments)
{
    MonoObject* exception = nullptr;
    benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments.data(), &exception));
}

struct TerrainScene
{
    TerrainData* data = nullptr;
    std::vector<Texture2D*> textures;

    TerrainScene()
    {
        data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
        data->GetHeightmap().SetResolution(kHeights);
        data->GetHeightmap().SetSize(Vector3f(1000.0f, 200.0f, 1000.0f));
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetResolutions(kAlphamap, 16);
        std::vector<SplatPrototype> layers(kLayers);
        for (SplatPrototype& layer : layers)
        {
            auto* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0,
                                                                  kMemBaseObject, CreationMode::kRegister));
            texture->Reset();
            texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0);
            textures.push_back(texture);
            layer.texture = PPtr<Texture2D>::FromInstanceID(texture->GetInstanceID());
        }
        splats.SetSplatPrototypes(layers.data(), layers.size());
        std::vector<float> weights(size_t(kAlphamap) * kAlphamap * kLayers);
        for (size_t i = 0; i < weights.size(); ++i)
            weights[i] = float((i * 37u) % 256u) / 255.0f;
        splats.SetAlphamaps(0, 0, kAlphamap, kAlphamap, weights.data());
    }
    ~TerrainScene()
    {
        for (const PPtr<Texture2D>& map : data->GetSplatDatabase().GetAlphaTextures())
            if (Object* texture = FindInInstanceIDMap(map.GetInstanceID(), true))
                DestroyObjectImmediate(texture);
        DestroyObjectImmediate(data);
        for (Texture2D* texture : textures)
            DestroyObjectImmediate(texture);
    }
    TerrainScene(const TerrainScene&) = delete;
    TerrainScene& operator=(const TerrainScene&) = delete;
};

void TerrainScriptSetHeightsMorix(benchmark::State& state)
{
    MonoMethod* method = TerrainMethod(state, "WriteHeights");
    if (method == nullptr)
        return;
    TerrainScene& scene = bench::RowFixture<TerrainScene>();
    int32_t size = kHeights, count = kHeightWrites;
    for (auto _ : state)
        Invoke(method, {GetOrCreateManagedObject(scene.data), &size, &count});
    state.SetItemsProcessed(state.iterations() * kHeightWrites * kHeights * kHeights);
    bench::CollectBenchmarkRuntimeGarbage();
}

void TerrainScriptSetHeightsPeer(benchmark::State& state)
{
    TerrainScene& scene = bench::RowFixture<TerrainScene>();
    for (auto _ : state)
    {
        std::vector<float> heights(size_t(kHeights) * kHeights);
        for (int32_t r = 0; r < kHeights; ++r)
            for (int32_t c = 0; c < kHeights; ++c)
                heights[size_t(r) * kHeights + size_t(c)] = float((r * 31 + c * 17) % 1000) / 1000.0f;
        for (int32_t i = 0; i < kHeightWrites; ++i)
        {
            scene.data->GetHeightmap().SetHeights(0, 0, kHeights, kHeights, heights.data());
            scene.data->GetTreeDatabase().RecalculateTreePositions();
        }
    }
    state.SetItemsProcessed(state.iterations() * kHeightWrites * kHeights * kHeights);
}

void TerrainScriptGetAlphamapsMorix(benchmark::State& state)
{
    MonoMethod* method = TerrainMethod(state, "ReadAlphamaps");
    if (method == nullptr)
        return;
    TerrainScene& scene = bench::RowFixture<TerrainScene>();
    int32_t size = kAlphamap, count = kAlphamapReads;
    for (auto _ : state)
        Invoke(method, {GetOrCreateManagedObject(scene.data), &size, &count});
    state.SetItemsProcessed(state.iterations() * kAlphamapReads * kAlphamap * kAlphamap * kLayers);
    bench::CollectBenchmarkRuntimeGarbage();
}

void TerrainScriptGetAlphamapsPeer(benchmark::State& state)
{
    TerrainScene& scene = bench::RowFixture<TerrainScene>();
    for (auto _ : state)
        for (int32_t i = 0; i < kAlphamapReads; ++i)
        {
            std::vector<float> weights(size_t(kAlphamap) * kAlphamap * kLayers);
            scene.data->GetSplatDatabase().GetAlphamaps(0, 0, kAlphamap, kAlphamap, weights.data());
            benchmark::DoNotOptimize(weights.data());
        }
    state.SetItemsProcessed(state.iterations() * kAlphamapReads * kAlphamap * kAlphamap * kLayers);
}

BENCHMARK(TerrainScriptSetHeightsMorix)->Name("TerrainScriptSetHeights/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainScriptSetHeightsPeer)->Name("TerrainScriptSetHeights/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainScriptGetAlphamapsMorix)->Name("TerrainScriptGetAlphamaps/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainScriptGetAlphamapsPeer)->Name("TerrainScriptGetAlphamaps/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// The GI debug view's Render after a camera when nothing changed (its selection found, its
// texture's key computed and found equal, the texture's filter mode set for drawing and put
// back, nothing on screen to draw into), against the key computation and comparison alone, the
// least a check for a changed texture costs.

#include <benchmark/benchmark.h>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/GI/Debug/GIDebugTexture.h"
#include "Runtime/GI/Debug/GIDebugVisualisation.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Benchmarks/GI/BenchmarkGIScene.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// A system of the closed box made live by the module's manager, its renderer a plain object
// selected by the debug view, whose albedo view is fetched once.
struct DebugScene : benchmarks::GIBenchmarkScene
{
    bool ok = false;
    GIDebugVisualisationState* state = nullptr;
    Object* renderer = nullptr;
    Hash128 guid;

    DebugScene() : GIBenchmarkScene("GIDebugVisualisation", "closed_box.txt")
    {
        state = GetGIDebugVisualisationState();
        if (!ready || state == nullptr)
            return;
        InitializeRealtimeGIModule(nullptr);
        const GIDataWriter::GeneratedSystem system = GIDataWriter::GenerateSystem(scene);
        if (!GIDataWriter::WriteGIDataFiles(folder, scene, system))
            return;
        renderer = ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        guid = benchmarks::HashOfGuid(system.guid);
        EnlightenSystemInformation entry;
        entry.inputSystemHash = guid;
        entry.radiositySystemHash = benchmarks::HashOfGuid(system.dataHash);
        entry.rendererSize = 1;
        mapping.GetSystems().push_back(entry);
        EnlightenRendererInformation record;
        record.renderer = renderer->GetInstanceID();
        mapping.GetRenderers().push_back(record);
        mapping.BuildRendererIndex();
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 32;
        atlas.atlasHash = Hash128{1, 0x4744};
        mapping.GetSystemAtlases().push_back(atlas);
        mapping.SetSingleSceneRange(1);
        GetRealtimeGIManager()->SetupSceneGI(1, false, String(folder.c_str()), true);
        state->textureType = GITextureType::Albedo;
        state->CycleSkipInstances(0);
        state->Render();
        ok = state->texture != nullptr && state->selectedRenderer == renderer->GetInstanceID();
    }
    ~DebugScene()
    {
        if (state != nullptr)
        {
            state->ResetTexture();
            state->selectedRenderer = 0;
            state->selectedSystem = Hash128();
            state->cycleIndex = 0;
            state->textureType = GITextureType::Irradiance;
        }
        ShutdownRealtimeGIModule();
        GetEngineCallbacks().cleanupBeforeObjects.Unregister(&ShutdownRealtimeGIModule);
        if (renderer != nullptr)
            Object::Delete(renderer);
    }
};

void BM_GIDebugRenderUnchangedMorix(benchmark::State& state)
{
    DebugScene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the debug view's scene could not be made");
        return;
    }
    for (auto _ : state)
    {
        scene.state->Render();
        benchmark::DoNotOptimize(scene.state->texture);
    }
}

void BM_GIDebugRenderUnchangedPeer(benchmark::State& state)
{
    DebugScene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the debug view's scene could not be made");
        return;
    }
    const RealtimeGIManager& manager = *GetRealtimeGIManager();
    for (auto _ : state)
    {
        const bool same = GetDebugTextureKey(manager, scene.state->selectedSystem, scene.state->textureType) == scene.state->textureKey;
        benchmark::DoNotOptimize(same);
    }
}
} // namespace

BENCHMARK(BM_GIDebugRenderUnchangedMorix)->Name("BM_GIDebugRenderUnchanged/Morix")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GIDebugRenderUnchangedPeer)->Name("BM_GIDebugRenderUnchanged/Peer")->Unit(benchmark::kNanosecond);
} // namespace MORIX_BENCHMARK_LOCAL

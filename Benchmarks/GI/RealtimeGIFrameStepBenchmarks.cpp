// The realtime GI's frame step with 100 live systems (closed boxes of 96 clusters under 100
// names, each in a 32 x 32 atlas of its own) and unchanged lights, against the light digest
// comparison alone, the part of the step that finds the lights unchanged. Between steps (not
// timed) the kit finishes the solver update the step queued, so that every step finds new
// output to commit and upload, as a frame step of a scene still converging does.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Benchmarks/GI/BenchmarkGIScene.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HashMap128.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Tools/GIDataWriter/PatchScene.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kSystems = 100;
constexpr int32_t kScene = 1;

// The systems' files and the lightmap settings that map them; the caller's manager makes them
// live.
struct LiveScene : benchmarks::GIBenchmarkScene
{
    bool ok = false;

    LiveScene() : GIBenchmarkScene("RealtimeGIFrameStep", "closed_box.txt")
    {
        if (!ready)
            return;
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        for (int i = 0; i < kSystems; ++i)
        {
            scene.name = "bench_gi_" + std::to_string(i);
            const GIDataWriter::GeneratedSystem system = GIDataWriter::GenerateSystem(scene);
            if (!GIDataWriter::WriteGIDataFiles(folder, scene, system))
                return;
            EnlightenSystemInformation entry;
            entry.atlasIndex = i;
            entry.inputSystemHash = benchmarks::HashOfGuid(system.guid);
            entry.radiositySystemHash = benchmarks::HashOfGuid(system.dataHash);
            mapping.GetSystems().push_back(entry);
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = 32;
            atlas.atlasHash = Hash128{uint64_t(i) + 1, 0x4154};
            atlas.firstSystemId = i;
            mapping.GetSystemAtlases().push_back(atlas);
        }
        mapping.SetSingleSceneRange(kScene);
        ok = true;
    }
};

void BM_RealtimeGIFrameStepMorix(benchmark::State& state)
{
    LiveScene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the GI scene could not be written");
        return;
    }
    {
        RealtimeGIManager manager;
        manager.SetupSceneGI(kScene, false, String(scene.folder.c_str()), true);
        HLRTManager* kit = manager.GetUpdateManagerIfCreated();
        if (kit == nullptr || manager.GetLiveSystems().GetLoadedSystems().Size() != size_t(kSystems))
        {
            state.SkipWithError("the systems did not go live");
            return;
        }
        for (auto _ : state)
        {
            manager.Update();
            state.PauseTiming();
            kit->Flush();
            state.ResumeTiming();
        }
        state.counters["outputVersion"] = double(manager.GetOutputTextureVersion());
    }
}

// What the frame step does for lights that did not change: one digest comparison.
void BM_RealtimeGIFrameStepPeer(benchmark::State& state)
{
    HashMap128<int32_t> lights, wanted;
    for (int i = 0; i < 8; ++i)
    {
        lights.Append(Hash128{uint64_t(i) * 7919u, 3}, i);
        wanted.Append(Hash128{uint64_t(i) * 7919u, 3}, i);
    }
    HashMap128Difference<int32_t> list;
    for (auto _ : state)
    {
        // The list is collected afresh each frame: its digest is computed again.
        wanted.Append(Hash128{~0ull, 3}, 0);
        wanted.Remove(Hash128{~0ull, 3});
        benchmark::DoNotOptimize(lights.Difference(wanted, list));
    }
}
} // namespace

BENCHMARK(BM_RealtimeGIFrameStepMorix)->Name("BM_RealtimeGIFrameStep100Systems/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RealtimeGIFrameStepPeer)->Name("BM_RealtimeGIFrameStep100Systems/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL

// The realtime GI's frame step with 100 live systems (closed boxes of 96 clusters under 100
// names, each in a 32 x 32 atlas of its own) and unchanged lights, against the light digest
// comparison alone, the part of the step that finds the lights unchanged. Between steps (not
// timed) the kit finishes the solver update the step queued, so that every step finds new
// output to commit and upload, as a frame step of a scene still converging does.

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Benchmarks/BenchmarkFolder.h"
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

Hash128 HashOf(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    memcpy(static_cast<void*>(&hash), &guid, 16);
    return hash;
}

// The systems' files and the lightmap settings that map them; the caller's manager makes them
// live.
struct LiveScene
{
    std::string folder;
    LightmapSettings* settings = nullptr;
    NullGfxDevice device{GfxDeviceRenderer::Null};
    bool ok = false;
    bool m_SavedRGB9e5 = false;

    LiveScene()
    {
        const std::string root = bench::GetBenchmarkFolder().path;
        if (root.empty())
            return;
        folder = root + "/RealtimeGIFrameStep";
        std::ifstream in(std::string(MORIX_GI_SCENES_FOLDER) + "/closed_box.txt");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        GIDataWriter::PatchScene scene;
        std::string error;
        if (!GIDataWriter::ParsePatchScene(text, scene, error))
            return;
        m_SavedRGB9e5 = GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5];
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] = true;
        ChooseIrradianceTextureFormat();
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
        settings->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        for (int i = 0; i < kSystems; ++i)
        {
            scene.name = "bench_gi_" + std::to_string(i);
            const GIDataWriter::GeneratedSystem system = GIDataWriter::GenerateSystem(scene);
            if (!GIDataWriter::WriteGIDataFiles(folder, scene, system))
                return;
            EnlightenSystemInformation entry;
            entry.atlasIndex = i;
            entry.inputSystemHash = HashOf(system.guid);
            entry.radiositySystemHash = HashOf(system.dataHash);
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
    ~LiveScene()
    {
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        if (settings != nullptr)
            Object::Delete(settings);
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] = m_SavedRGB9e5;
        ChooseIrradianceTextureFormat();
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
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

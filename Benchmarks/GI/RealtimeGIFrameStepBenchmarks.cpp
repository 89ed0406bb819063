// The realtime GI's frame step with 100 live systems (closed boxes of 96 clusters under 100
// names, each in a 32 x 32 atlas of its own) and unchanged lights, against the same work called
// directly: the kit's update request (which commits every system's new output into its two
// output textures and queues the next solver pass), the device upload of those 200 textures and
// the light digest comparison that finds the lights unchanged. What is left to the engine's side
// is the manager's own step around them. Between steps (not timed) the kit finishes the solver
// update the step queued, so that every step finds new output to commit and upload, as a frame
// step of a scene still converging does.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HashMap128.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Benchmarks/GI/BenchmarkGIScene.h"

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
    // The systems' data hashes, by which their output textures are found.
    std::vector<Hash128> dataHashes;

    LiveScene() : GIBenchmarkScene("RealtimeGIFrameStep", "closed_box.txt")
    {
        if (!ready)
            return;
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        const GIDataWriter::GeneratedSystem geometry = GIDataWriter::GenerateSystem(scene);
        for (int i = 0; i < kSystems; ++i)
        {
            scene.name = "bench_gi_" + std::to_string(i);
            GIDataWriter::GeneratedSystem system = geometry;
            GIDataWriter::NameSystem(system, scene);
            if (!GIDataWriter::WriteGIDataFiles(folder, scene, system))
                return;
            EnlightenSystemInformation entry;
            entry.atlasIndex = i;
            entry.inputSystemHash = benchmarks::HashOfGuid(system.guid);
            entry.radiositySystemHash = benchmarks::HashOfGuid(system.dataHash);
            mapping.GetSystems().push_back(entry);
            dataHashes.push_back(entry.radiositySystemHash);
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
        // The first step extracts the systems' albedo and hands it to the solver: the steps
        // timed are the ones after it.
        manager.Update();
        kit->Flush();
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

// The device upload the step makes of one output texture, its texels as the kit committed them.
struct TextureUpload
{
    TextureID texture;
    GfxTextureUpload upload;
};

void BM_RealtimeGIFrameStepPeer(benchmark::State& state)
{
    LiveScene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the GI scene could not be written");
        return;
    }
    RealtimeGIManager manager;
    manager.SetupSceneGI(kScene, false, String(scene.folder.c_str()), true);
    HLRTManager* kit = manager.GetUpdateManagerIfCreated();
    if (kit == nullptr || manager.GetLiveSystems().GetLoadedSystems().Size() != size_t(kSystems))
    {
        state.SkipWithError("the systems did not go live");
        return;
    }
    // The manager's first step extracts the systems' albedo and hands it to the solver; the
    // steps timed here come after it, as the engine's side's do after its first.
    manager.Update();
    kit->Flush();
    std::vector<TextureUpload> uploads;
    for (const Hash128& dataHash : scene.dataHashes)
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            Texture2D* texture = manager.GetSystemOutputTexture(dataHash, slot);
            const TextureImageData* image = texture != nullptr ? texture->GetImageData() : nullptr;
            if (image == nullptr)
                continue;
            TextureUpload entry;
            entry.texture = texture->GetMainTextureID();
            entry.upload.data = image->GetData();
            entry.upload.dataSize = image->GetImageSize();
            entry.upload.width = texture->GetDataWidth();
            entry.upload.height = texture->GetDataHeight();
            entry.upload.mipCount = 1;
            entry.upload.format = GetGraphicsFormatForColorSpace(texture->GetTextureFormat(), texture->GetActiveTextureColorSpace());
            entry.upload.uploadFlags = kUploadTextureDataStaysValid | kUploadTextureKeepsReadableCopy;
            uploads.push_back(entry);
        }
    if (uploads.size() != size_t(2 * kSystems))
    {
        state.SkipWithError("the systems' output textures were not made");
        return;
    }
    // The lights' digest comparison of a frame whose lights did not change.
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
        kit->Update();
        for (const TextureUpload& entry : uploads)
            scene.device.UploadTexture2D(entry.texture, entry.upload);
        state.PauseTiming();
        kit->Flush();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK(BM_RealtimeGIFrameStepMorix)->Name("BM_RealtimeGIFrameStep100Systems/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RealtimeGIFrameStepPeer)->Name("BM_RealtimeGIFrameStep100Systems/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL

// 2,000 systems made live in one change list (parallel-square systems under 2,000 names, their
// data already in the GI data store, all in one 1024-texel atlas so that its textures are made
// once), through the live sets' change list, against the same kit calls made in a plain loop that
// finds each system's mapping entry through a table built once: what the live sets' bookkeeping
// and their lookups of the scene mapping add. Between runs (not timed) every system is taken out
// again.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Benchmarks/GI/BenchmarkGIScene.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/LiveSystems.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Tools/GIDataWriter/PatchScene.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// One iteration takes this many systems live, so the time reported is for the whole list, not for
// one system.
constexpr int kSystems = 2000;
// The edge in texels, for the packing, the textures and the row pitch alike. 1024 x 1024 texels
// leave about 524 for each of the 2,000 systems; a patch scene with larger output would fail the
// constructor's fit test.
constexpr int32_t kAtlasSize = 1024;

struct Hash128Hasher
{
    size_t operator()(const Hash128& hash) const
    {
        uint64_t words[2];
        memcpy(words, &hash, 16);
        // The multiplication makes the two halves count differently. With a plain exclusive or,
        // any hash with equal halves would give 0, and swapping the halves would give the same
        // value.
        return size_t(words[0] ^ (words[1] * 0x9E3779B97F4A7C15ull));
    }
};

// The systems' files, the lightmap settings that map them and a manager whose store holds them.
struct Systems : benchmarks::GIBenchmarkScene
{
    // Owned here, and null until the files are written and mapped; deleting it is harmless if the
    // constructor returned earlier.
    RealtimeGIManager* manager = nullptr;
    // Holds the radiosity data hashes, by which the store finds a system, not the input system
    // hashes that key the other row's table.
    HashSet128 requested{kMemGI};
    // Set only by the constructor's last statement, so every early return leaves it false and the
    // benchmark is skipped.
    bool ok = false;

    Systems() : GIBenchmarkScene("RealtimeGISystemAddition", "parallel_squares.txt")
    {
        if (!ready)
            return;
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        // The next free place in the atlas, filled row by row; rowHeight is the tallest system in
        // the current row so far.
        int32_t x = 0, y = 0, rowHeight = 0;
        // The geometry is generated once and copied for each name; NameSystem then gives the copy
        // its own identity, so the hashes must be read after that call.
        const GIDataWriter::GeneratedSystem geometry = GIDataWriter::GenerateSystem(scene);
        for (int i = 0; i < kSystems; ++i)
        {
            scene.name = "bench_gi_add_" + std::to_string(i);
            GIDataWriter::GeneratedSystem system = geometry;
            GIDataWriter::NameSystem(system, scene);
            if (!GIDataWriter::WriteGIDataFiles(folder, scene, system))
                return;
            // A system that would cross the right edge starts a new row. At a width of 30, 34
            // systems fill 1020 texels and the 35th wraps to x 0. The height must be added to y
            // before it is reset.
            if (x + system.width > kAtlasSize)
                x = 0, y += rowHeight, rowHeight = 0;
            // Checked after the wrap, so y is the row the system will really be in. Running out of
            // rows gives up the whole set-up.
            if (y + system.height > kAtlasSize)
                return;
            EnlightenSystemInformation entry;
            entry.atlasIndex = 0;
            entry.atlasOffsetX = x;
            entry.atlasOffsetY = y;
            entry.inputSystemHash = benchmarks::HashOfGuid(system.guid);
            entry.radiositySystemHash = benchmarks::HashOfGuid(system.dataHash);
            mapping.GetSystems().push_back(entry);
            requested.Insert(entry.radiositySystemHash);
            x += system.width;
            rowHeight = rowHeight > system.height ? rowHeight : system.height;
        }
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = kAtlasSize;
        atlas.atlasHash = Hash128{0x41544C4153ull, 1};
        atlas.firstSystemId = 0;
        mapping.GetSystemAtlases().push_back(atlas);
        mapping.SetSingleSceneRange(1);
        // The update manager is made first: made later, it would take the store's systems live.
        manager = new RealtimeGIManager();
        if (manager->GetUpdateManager() == nullptr)
            return;
        // Every system is loaded first, then all are committed in one call. A single failed load
        // leaves ok false, as a shorter list would not be comparable.
        for (const EnlightenSystemInformation& entry : mapping.GetSystems())
            if (!manager->GetGIDataStore().LoadSystem(String(folder.c_str()), entry.radiositySystemHash))
                return;
        manager->GetGIDataStore().CommitNewlyLoaded();
        // No system may be live yet, or the first timed change list would have fewer than 2,000 to
        // add.
        ok = manager->GetLiveSystems().GetLoadedSystems().Size() == 0;
    }
    ~Systems()
    {
        delete manager;
    }

    // The context mostly points into the manager's own objects, so what UpdateSystems changes
    // through it stays in the manager. It must not outlive the manager.
    LiveSystemsContext Context()
    {
        LiveSystemsContext context;
        context.updateManager = manager->GetUpdateManagerIfCreated();
        context.store = &manager->GetGIDataStore();
        context.atlases = &manager->GetAtlases();
        context.environmentGuid = manager->GetEnvironmentGuid();
        context.irradianceFormat = manager->GetActiveIrradianceFormat();
        context.pendingAlbedoSystems = &manager->GetPendingAlbedoSystems();
        context.albedoReadySystems = &manager->GetAlbedoReadySystems();
        return context;
    }
};

void BM_RealtimeGISystemAdditionMorix(benchmark::State& state)
{
    Systems systems;
    if (!systems.ok)
    {
        state.SkipWithError("the GI systems could not be written and loaded");
        return;
    }
    const EnlightenSceneMapping& mapping = systems.settings->GetEnlightenSceneMapping();
    // An empty request: given to UpdateSystems, it takes every live system out again.
    HashSet128 none(kMemGI);
    for (auto _ : state)
    {
        LiveSystemsContext context = systems.Context();
        systems.manager->GetLiveSystems().UpdateSystems(context, systems.requested, false, mapping);
        state.PauseTiming();
        // A list that went live only in part would give too short a time, so the count is checked,
        // untimed, before the systems are removed.
        if (systems.manager->GetLiveSystems().GetLoadedSystems().Size() != size_t(kSystems))
            state.SkipWithError("not every system went live");
        systems.manager->GetLiveSystems().UpdateSystems(context, none, false, mapping);
        // The update and flush run while the timer is paused, so that work left by the additions
        // and removals does not reach into the next timed list.
        context.updateManager->Update();
        context.updateManager->Flush();
        // No albedo is extracted in this benchmark, so the pending list is emptied by hand; each
        // run then starts with it empty.
        systems.manager->GetPendingAlbedoSystems().clear();
        state.ResumeTiming();
    }
}

// The same kit calls in a plain loop: each system's mapping entry from a table built once, its
// output textures over the one atlas's texels.
void BM_RealtimeGISystemAdditionPeer(benchmark::State& state)
{
    Systems systems;
    if (!systems.ok)
    {
        state.SkipWithError("the GI systems could not be written and loaded");
        return;
    }
    const EnlightenSceneMapping& mapping = systems.settings->GetEnlightenSceneMapping();
    HLRTManager* kit = systems.manager->GetUpdateManagerIfCreated();
    // The order matters: index 0 is irradiance and index 1 directionality, as the slot loop below
    // picks its format by the same index.
    Texture2D* atlases[2] = {BuildSystemTexture(kAtlasSize, kAtlasSize, GITextureType::Irradiance),
                             BuildSystemTexture(kAtlasSize, kAtlasSize, GITextureType::Directionality)};
    const uint64_t* environment = systems.manager->GetEnvironmentGuid();
    std::vector<Enlighten::CpuSystem*> live;
    std::vector<Enlighten::CpuSolutionSpace*> spaces;
    for (auto _ : state)
    {
        // Built inside the timed part, once per change list and not per system. The entries are
        // pointers into the mapping's array, which must not grow while the table is in use.
        std::unordered_map<Hash128, const EnlightenSystemInformation*, Hash128Hasher> byGuid;
        byGuid.reserve(mapping.GetSystems().size());
        for (const EnlightenSystemInformation& entry : mapping.GetSystems())
            byGuid.emplace(entry.inputSystemHash, &entry);
        for (const Hash128& dataHash : systems.requested.GetHashes())
        {
            RadiosityData* data = systems.manager->GetGIDataStore().FindSystem(dataHash);
            Enlighten::CpuSystem* system = kit->AllocateSystem(data->inputWorkspace, data->visibilityData, Enlighten::AllocateSystemFlags::Default,
                                                               data->visibilityBytes > 0 ? data->visibilityBytes : -1);
            kit->AddSystem(system);
            // The guid goes through the same HashOfGuid as the mapping's inputSystemHash did, so
            // the two compare equal. The result of find is used directly, which relies on the
            // constructor having added an entry for every requested hash.
            const Hash128 guid = benchmarks::HashOfGuid(data->core->m_Head.m_SystemId);
            const EnlightenSystemInformation* entry = byGuid.find(guid)->second;
            const int32_t width = data->core->m_Head.m_OutputWidth, height = data->core->m_Head.m_OutputHeight;
            Enlighten::IGpuTexture* textures[2];
            for (int slot = 0; slot < 2; ++slot)
            {
                // The first texel of the system's rectangle in the atlas, at four bytes a texel in
                // both formats. An offset of (40, 2) gives (2 * 1024 + 40) * 4 = 8352 bytes. The
                // updater gets the whole atlas's row pitch, so each further row lands below the
                // last.
                uint8_t* address = atlases[slot]->GetImageData()->GetData() + (size_t(entry->atlasOffsetY) * kAtlasSize + size_t(entry->atlasOffsetX)) * 4;
                textures[slot] = MorixGPUTexture::Create(MorixGPUTextureUpdater::Create(
                    slot == 0 ? GIOutputTextureCode::Rgb9e5 : GIOutputTextureCode::Rgba8, kAtlasSize * 4, address, width, height, 0, slot));
            }
            Enlighten::CpuSolutionSpace* space = kit->AllocateSystemSolutionSpace(data->core, textures, Enlighten::IrradianceFormatKind::Rgb9e5);
            system->SetSolutionSpaces(&space, 1);
            kit->SetSystemEnvironment(system->GetId(), Geo::GeoGuid{environment[0], environment[1]});
            // live and spaces are filled in step, so index i names a system and its own solution
            // space in the removal below.
            live.push_back(system);
            spaces.push_back(space);
        }
        kit->SetUpdateCounters(-1);
        state.PauseTiming();
        for (size_t i = 0; i < live.size(); ++i)
        {
            // The solution space is released while its system is still registered, and only then
            // is the system removed.
            kit->ReleaseSystemSolutionSpaces(&spaces[i], 1);
            kit->RemoveSystem(live[i]->GetId(), Enlighten::RemoveFlags::None);
        }
        // Clearing keeps the capacity, so after the first iteration the push_backs in the timed
        // part need no reallocation.
        live.clear();
        spaces.clear();
        kit->Update();
        kit->Flush();
        state.ResumeTiming();
    }
    // Deleted only after the loop, because the updaters made in every iteration write to addresses
    // inside these textures' image data.
    for (Texture2D* atlas : atlases)
        if (atlas != nullptr)
            Object::Delete(atlas);
}
} // namespace

// Wall-clock time is what counts here, not the calling thread's CPU time, so waiting on other
// threads would be included. The paused stretches are left out of it.
BENCHMARK(BM_RealtimeGISystemAdditionMorix)->Name("BM_RealtimeGIAdd2000Systems/Morix")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RealtimeGISystemAdditionPeer)->Name("BM_RealtimeGIAdd2000Systems/Peer")->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL

/*
 * Runs realtime global illumination through one manager that sits between the engine and the
 * Enlighten solver kit. Scene loading reads systems and probe sets into a data store within time
 * slices, and scene set-up then turns the loaded data into live systems on the update manager. The
 * frame step feeds the solver its inputs (albedo, environment, lights and settings), requests a
 * solve, then uploads the atlases and announces new probe output. The update manager is made on
 * demand and replaced when the worker count, irradiance format or lightmaps mode changes, while
 * the data store outlives it. Other layers come in through a table of plain functions that do
 * nothing harmful when no manager exists. Module start-up installs the allocator, the manager and
 * the hooks, and shutdown takes them down with the hooks first.
 */
#include "Runtime/GI/RealtimeGIManager.h"

#include <sys/time.h>

#include <cstring>
#include <new>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"
#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/RealtimeGILights.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
// The irradiance, directionality and third output formats; only the first is ever chosen.
int32_t s_OutputFormats[3] = {kTexFormatRGB9E5, kTexFormatRGBA32, kTexFormatRGBA32};

// Set by InitializeRealtimeGIModule and null again after shutdown, so each forwarder below tests
// it before use.
RealtimeGIManager* s_Manager = nullptr;
// Installed in the kit before the manager is built and destroyed after it, because the manager's
// teardown still releases kit objects.
Geo::AnsiAllocator* s_KitAllocator = nullptr;

int32_t CurrentLightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? static_cast<int32_t>(settings->GetLightmapsMode()) : 0;
}

// The module interface: what other layers call, forwarded to the one manager.
void OnSceneLoadBegin()
{
    if (s_Manager != nullptr)
        s_Manager->SetSceneLoadPending();
}

// The load mode travels on unchanged; RequestSceneGISetup treats 1 and 5 as additive and every
// other value as replacing.
void OnSceneLoaded(int32_t sceneHandle, int32_t loadMode)
{
    if (s_Manager != nullptr)
        s_Manager->RequestSceneGISetup(sceneHandle, loadMode);
}

bool LoadSceneDataTimeSliced(int32_t budgetMilliseconds, int32_t sceneHandle, Object* lightmapSettings, int32_t loadMode)
{
    // True means the load is finished. Without a manager there is nothing to load, and false would
    // keep the caller coming back for another slice.
    if (s_Manager == nullptr)
        return true;
    // An object of another type is treated like a missing one, and the load step then works from
    // an empty mapping.
    LightmapSettings* settings = lightmapSettings != nullptr && lightmapSettings->IsDerivedFrom(&LightmapSettings::s_TypeRecord)
                                     ? static_cast<LightmapSettings*>(lightmapSettings)
                                     : nullptr;
    return s_Manager->LoadSceneGIStep(budgetMilliseconds, sceneHandle, settings, loadMode);
}

bool IsConverged() { return s_Manager == nullptr || s_Manager->GetConverged(); }

// A null path is passed on as an empty string, so the manager can take a String reference without
// a check.
void UpdateSceneSystems(int32_t sceneHandle, bool additive, const char* dataPath, bool skipProbeSets)
{
    if (s_Manager != nullptr)
        s_Manager->SetupSceneGI(sceneHandle, additive, String(dataPath != nullptr ? dataPath : ""), skipProbeSets);
}

constexpr const char* kGIFolderName = "GI";

// What the kit reports (damaged GI data among it) goes to the log, at its severity.
void LogKitMessage(Geo::Severity severity, const char* message, void*)
{
    if (severity == Geo::Severity::Error)
        MORIX_LOG_ERROR("%s", message);
    else
        MORIX_LOG_WARNING("%s", message);
}

int64_t NowMicroseconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    // Seconds are widened to 64 bits before the multiplication, which would overflow a 32-bit
    // value after about 2147 seconds.
    return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
}

// Whole milliseconds since start (microseconds).
int32_t ElapsedMilliseconds(int64_t start)
{
    // Fractions are cut off, not rounded: 7999 microseconds become 7999000 nanoseconds and count
    // as 7 ms, so a budget of 8 counts as spent from 8000 microseconds on.
    const int64_t nanoseconds = (NowMicroseconds() - start) * 1000;
    return static_cast<int32_t>(nanoseconds / 1000000);
}

// Callback for the data store's RemoveUnused. The untyped pointer must be the manager that was
// passed along with it.
bool IsLiveSystem(const Hash128& dataHash, void* manager)
{
    return static_cast<RealtimeGIManager*>(manager)->FindLiveSystem(dataHash) != nullptr;
}

// Callback the manager's constructor gives to the atlases. It finds a system's atlas record
// through the live systems, and yields null when the system is not live.
RealtimeAtlasTextures* LiveSystemRecord(const Hash128& dataHash, void* manager)
{
    AtlasedSystem* system = static_cast<RealtimeGIManager*>(manager)->FindLiveSystem(dataHash);
    return system != nullptr ? system->atlas : nullptr;
}

// The frame step's counters, kept across scenes and re-initialisations.
int32_t s_PreviousPendingCount = 0;
int32_t s_UnfinishedFrames = 0;

// Compared with "greater than" against whole microseconds times 1000: 7999 gives 7999000 and goes
// on, 8000 gives 8000000 and stops, so the hand-over ends at 8 ms.
constexpr int64_t kAlbedoHandOverNanoseconds = 7999999;
constexpr int32_t kExtractionBudgetMilliseconds = 8;
// Synchronous mode waits for every system's update; a solver that never gets there must not
// hold the frame for ever.
constexpr int32_t kMaxSynchronousUpdates = 1000;

// Returns a reference in both cases, so without lightmap settings callers see an empty mapping and
// need no null check.
const EnlightenSceneMapping& CurrentMapping()
{
    static const EnlightenSceneMapping s_Empty(kMemGI);
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetEnlightenSceneMapping() : s_Empty;
}

bool RealtimeLightmapsEnabled()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr && settings->GetSharedData().GetGISettings().m_EnableRealtimeLightmaps;
}

// With no probes the index stays as the caller made it, which is empty at each of its uses here.
void BuildProbeIndex(LightProbes* probes, ProbeSetLookup& index)
{
    if (probes != nullptr)
        BuildProbeSetLookup(probes->GetData(), index);
}

int32_t GetRealtimeLightmapFormat() { return GetIrradianceTextureFormat(); }

bool GetSynchronousMode() { return s_Manager != nullptr && s_Manager->GetSynchronousMode(); }

void SetSynchronousMode(bool synchronous)
{
    if (s_Manager != nullptr)
        s_Manager->SetSynchronousMode(synchronous);
}

int32_t GetEnvironmentFaceResolution() { return s_Manager != nullptr ? s_Manager->GetEnvironmentResolution() : 0; }

// The environment is sent again once its hash no longer matches.
void UpdateEnvironment()
{
    if (s_Manager != nullptr)
        s_Manager->UpdateEnvironment();
}

// The result is false both when the manager turns the values down and when there is no manager.
bool SetEnvironmentData(const float* values, size_t count) { return s_Manager != nullptr && s_Manager->SetEnvironmentData(values, count); }

// The colour pointer must lead to four floats. A null renderer or colour is ignored.
void SetEmissive(Object* renderer, const float* rgba)
{
    if (s_Manager != nullptr && renderer != nullptr && rgba != nullptr)
        s_Manager->SetEmissive(renderer->GetInstanceID(), ColorRGBA(rgba[0], rgba[1], rgba[2], rgba[3]));
}

void UpdateGIMaterialsForRenderer(InstanceID renderer)
{
    if (s_Manager != nullptr)
        s_Manager->UpdateGIMaterialsForRenderer(renderer);
}

void UpdateGIMaterialsForTerrain(InstanceID terrain, const Rectf& rectangle)
{
    if (s_Manager != nullptr)
        s_Manager->UpdateGIMaterialsForTerrain(terrain, rectangle);
}

// Every system's dynamic buffers made again, then every system extracted anew.
void ResetRuntimeInputTextures()
{
    if (s_Manager == nullptr)
        return;
    s_Manager->GetGIDataStore().ReleaseAllDynamicBuffers();
    s_Manager->ResetAllAlbedo();
}

RealtimeGIModuleInterface MakeInterface()
{
    RealtimeGIModuleInterface record;
    record.OnSceneLoadBegin = &OnSceneLoadBegin;
    record.LoadSceneDataTimeSliced = &LoadSceneDataTimeSliced;
    record.IsConverged = &IsConverged;
    record.OnSceneLoaded = &OnSceneLoaded;
    record.UpdateSceneSystems = &UpdateSceneSystems;
    record.GetRealtimeLightmapFormat = &GetRealtimeLightmapFormat;
    record.GetSynchronousMode = &GetSynchronousMode;
    record.SetSynchronousMode = &SetSynchronousMode;
    record.GetEnvironmentFaceResolution = &GetEnvironmentFaceResolution;
    // Despite the entry's name, callers reach UpdateEnvironment, where the manager decides by hash
    // whether anything is sent.
    record.ResetEnvironmentIdentifiers = &UpdateEnvironment;
    record.SetEnvironmentData = &SetEnvironmentData;
    record.SetEmissive = &SetEmissive;
    record.UpdateGIMaterialsForRenderer = &UpdateGIMaterialsForRenderer;
    record.UpdateGIMaterialsForTerrain = &UpdateGIMaterialsForTerrain;
    record.ResetRuntimeInputTextures = &ResetRuntimeInputTextures;
    return record;
}

const RealtimeGIModuleInterface s_Interface = MakeInterface();

// Lights of the engine's attenuation take the manager's one table while it exists.
LightFalloffTable* AcquireRealtimeGIFalloffTable()
{
    if (s_Manager == nullptr)
        return nullptr;
    // The manager makes its table on the first request, so a light asking early can be what
    // creates it.
    LightFalloffTable* table = *s_Manager->GetLightFalloffTable();
    // The caller gets a reference of its own, which is what lets a light keep the table after the
    // manager has released its share.
    if (table != nullptr)
        table->AddRef();
    return table;
}

const LightFalloffHooks s_FalloffHooks{&AcquireRealtimeGIFalloffTable};
} // namespace

// The processor count is held at 1 or more, since the worker count is worked out as a share of it.
RealtimeGIManager::RealtimeGIManager()
    : m_PendingAlbedoSystems(kMemGI)
    , m_AlbedoReadySystems(kMemGI)
    , m_RealtimeLights(kMemGI)
    , m_ProcessorCount(OnlineProcessorCount() > 0 ? OnlineProcessorCount() : 1)
{
    // The atlases keep this object's address as callback context, so the manager has to stay where
    // it was constructed.
    m_Atlases.SetSystemRecordLookup(&LiveSystemRecord, this);
}

RealtimeGIManager::~RealtimeGIManager()
{
    // The active probes are detached first, so that they do not go on pointing at coefficients
    // whose owner is being torn down.
    if (LightProbes* probes = GetActiveLightProbes())
        probes->SetRealtimeCoefficients(nullptr, 0);
    // Runs while the update manager still exists, because removing the live systems and probe sets
    // goes through it.
    ReleaseAll();
    if (m_UpdateManager != nullptr)
    {
        // The update ReleaseAll queued may still run on the command thread over what is about
        // to go: it finishes, and the thread ends, before the manager is released.
        m_UpdateManager->Flush();
        m_UpdateManager->Stop();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    MORIX_FREE(kMemGI, m_EnvironmentBuffer);
    m_EnvironmentBuffer = nullptr;
    m_EnvironmentBufferSize = 0;
    m_RealtimeLights.Clear();
    // Lights that hold the table keep it; the last of them frees it.
    if (m_FalloffTable != nullptr)
        m_FalloffTable->Release();
    m_FalloffTable = nullptr;
    m_PendingAlbedoSystems.ReleaseStorage();
    m_AlbedoReadySystems.ReleaseStorage();
}

// Turns a CPU share into a thread count, rounding down and staying between 1 and the processor
// count. For example, 50 percent of 7 processors is 3.5 and gives 3 workers, 25 percent of 2 is
// 0.5 and still gives 1, and 150 percent is first cut to 100.
int32_t RealtimeGIManager::WorkerCountFor(int32_t cpuUsagePercent, int32_t processorCount)
{
    float fraction = static_cast<float>(cpuUsagePercent) / 100.0f;
    fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    int32_t workers = static_cast<int32_t>(static_cast<float>(processorCount) * fraction);
    workers = workers < processorCount ? workers : processorCount;
    return workers < 1 ? 1 : workers;
}

int32_t RealtimeGIManager::CurrentWorkerCount() const
{
    return WorkerCountFor(GetGraphicsSettings().GetTierSettings().realtimeGICPUUsage, m_ProcessorCount);
}

// Compares the present worker count, irradiance format and lightmaps mode with the values
// Reinitialise recorded. A new condition here needs its value recorded there too, or the manager
// would be rebuilt every frame.
bool RealtimeGIManager::NeedsReinitialise() const
{
    return CurrentWorkerCount() != m_WorkerCount || GetIrradianceTextureFormat() != m_ActiveIrradianceFormat ||
           CurrentLightmapsMode() != m_ActiveLightmapsMode;
}

// Forgets the lights without telling the update manager. The next UpdateLights then sees every
// wanted light as newly added, which is what a fresh update manager needs.
void RealtimeGIManager::EmptyRealtimeLights() { m_RealtimeLights.Clear(); }

// The context is a snapshot holding the raw update manager pointer, the format and the
// environment's id. It must be made again after Reinitialise, since that call releases the manager
// an older context points to.
LiveSystemsContext RealtimeGIManager::MakeContext()
{
    LiveSystemsContext context;
    context.updateManager = m_UpdateManager;
    context.store = &m_GIDataStore;
    context.atlases = &m_Atlases;
    context.environmentGuid = m_EnvironmentGuid;
    context.irradianceFormat = m_ActiveIrradianceFormat;
    context.colorSpace = GetActiveColorSpace();
    context.pendingAlbedoSystems = &m_PendingAlbedoSystems;
    context.albedoReadySystems = &m_AlbedoReadySystems;
    return context;
}

void RealtimeGIManager::Reinitialise()
{
    // Everything live leaves the old manager; the store keeps its data for the new one.
    if (m_UpdateManager != nullptr)
    {
        // Made before the recorded format changes below, so the old systems are removed with the
        // format they were created under.
        LiveSystemsContext context = MakeContext();
        m_Live.RemoveAll(context, false, CurrentMapping());
        // Queued work finishes first, then the thread ends, and only then is the object released;
        // in another order the thread could run on a released manager.
        m_UpdateManager->Flush();
        m_UpdateManager->Stop();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    EmptyRealtimeLights();
    // Recorded before the systems are added again, because MakeContext passes this value on to
    // them.
    m_ActiveIrradianceFormat = GetIrradianceTextureFormat();
    m_EnvironmentHash = Hash128();

    Enlighten::UpdateManagerProperties properties;
    properties.m_IrradianceFormatKind =
        m_ActiveIrradianceFormat == kTexFormatRGB9E5 ? Enlighten::IrradianceFormatKind::Rgb9e5 : Enlighten::IrradianceFormatKind::Rgbm;
    m_ActiveLightmapsMode = CurrentLightmapsMode();
    properties.m_DirectionalOutput = m_ActiveLightmapsMode == kLightmapsModeDirectional ? 1 : 0;
    m_WorkerCount = CurrentWorkerCount();
    properties.m_ThreadGroup = CreateEnlightenThreadGroup(m_WorkerCount);
    m_UpdateManager = CreateHLRTManager(properties);
    // Forced because the new manager has received no settings yet, while the stored block may
    // already equal the current values and would otherwise end the call early.
    UpdateSolverSettings(true);
    // Also ends the recursion: AddSceneSystemsAndProbeSets calls Reinitialise when there is no
    // update manager, so calling it after a failed creation would loop without end.
    if (m_UpdateManager == nullptr)
        return;
    ProbeSetLookup index(kMemTempAlloc);
    BuildProbeIndex(GetActiveLightProbes(), index);
    AddSceneSystemsAndProbeSets(index);
}

// Makes everything the store has loaded live. If the update manager had to be created here,
// Reinitialise has already made one such pass and this one runs on top of it.
void RealtimeGIManager::AddSceneSystemsAndProbeSets(const ProbeSetLookup& index)
{
    if (m_UpdateManager == nullptr)
        Reinitialise();
    if (m_UpdateManager == nullptr)
        return;
    LiveSystemsContext context = MakeContext();
    m_Live.UpdateSystems(context, m_GIDataStore.GetLoadedSystems(), true, CurrentMapping());
    m_Live.UpdateProbeSets(context, m_GIDataStore.GetLoadedProbeSets(), true, index);
}

// Creates the update manager on first use, and still returns null when the creation failed.
HLRTManager* RealtimeGIManager::GetUpdateManager()
{
    if (m_UpdateManager == nullptr)
        Reinitialise();
    return m_UpdateManager;
}

// Copies the scene's bounce, output and coherence values into the kept block and sends it only on
// a change or when forced. Without lightmap settings all three are 1.
void RealtimeGIManager::UpdateSolverSettings(bool force)
{
    float bounceScale = 1.0f;
    float indirectOutputScale = 1.0f;
    float temporalCoherenceThreshold = 1.0f;
    if (const LightmapSettings* settings = GetLightmapSettings())
    {
        const GISettings& gi = settings->GetSharedData().GetGISettings();
        bounceScale = gi.m_BounceScale;
        indirectOutputScale = gi.m_IndirectOutputScale;
        temporalCoherenceThreshold = gi.m_TemporalCoherenceThreshold;
    }
    Enlighten::SolverSettings& block = m_SolverSettings;
    // Exact float comparison is enough here, because the block holds unmodified copies of the same
    // settings. Testing the mode as well lets the call through while the block has not been filled
    // yet.
    if (!force && block.m_BounceScale == bounceScale && block.m_IndirectOutputScale == indirectOutputScale &&
        block.m_TemporalCoherenceThreshold == temporalCoherenceThreshold && block.m_Mode == 2)
        return;
    block.m_BounceScale = bounceScale;
    block.m_Value4 = 0.2f;
    block.m_IndirectOutputScale = indirectOutputScale;
    block.m_Mode = 2;
    block.m_TemporalCoherenceThreshold = temporalCoherenceThreshold;
    // Clears this one bit and leaves the other flags as they were.
    block.m_Flags = static_cast<uint8_t>(block.m_Flags & ~0x40u);
    // The block is filled even without an update manager; Reinitialise later sends it with a
    // forced call.
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->SetSolverSettings(&block);
    m_UpdateManager->SetUpdateCounters(-1);
}

// Returns the manager to an empty state but keeps the update manager itself, so a later scene can
// use it again.
void RealtimeGIManager::ReleaseAll()
{
    // The kit's thread may still read what the store is about to free.
    if (m_UpdateManager != nullptr && m_GIDataStore.GetSystemCount() > 0)
        m_UpdateManager->Flush();
    // Has to come before the live systems are removed, since the callback answers from them.
    m_GIDataStore.RemoveUnused(&IsLiveSystem, this);
    LiveSystemsContext context = MakeContext();
    m_Live.RemoveAll(context, true, CurrentMapping());
    if (m_UpdateManager != nullptr)
    {
        // Starts the removals just queued. With no atlas entries nothing waits for them here,
        // which is why the destructor flushes again.
        m_UpdateManager->Update();
        // The removed systems give their atlas uses back as the kit's thread destroys them.
        if (!m_Atlases.GetEntries().empty())
            m_UpdateManager->Flush();
    }
    m_Atlases.ReleaseAll();
    m_PendingAlbedoSystems.clear();
    m_AlbedoReadySystems.clear();
    EmptyRealtimeLights();
    m_EnvironmentHash = Hash128();
}

// Builds the folder and file stem of a scene's GI data: "Scenes/Town.scene" becomes
// "Scenes/GI/Town". An unknown scene handle gives an empty path.
String RealtimeGIManager::BuildSceneGIDataPath(int32_t sceneHandle)
{
    SceneManager* scenes = GetSceneManagerPtr();
    const Scene* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
    if (scene == nullptr)
        return String();
    String path;
    if (scene->GetBuildIndex() == -1)
    {
        // A scene of a streamed-scene bundle keeps its GI data beside its file inside the
        // archive ("archive:/<mount>/<scene file>"), where the loaders' fallback to the
        // archive's "Lightmaps" folder finds it; its container path names no real folder.
        String scenePath, sharedAssetsFile;
        // Without a bundle registry, or when the bundles do not know the scene, the scene's own
        // path is used instead.
        AssetBundleManager* bundles = GetAssetBundleRegistry();
        if (bundles == nullptr || !bundles->GetSceneFilePaths(scene->GetPath(), scenePath, path, sharedAssetsFile))
            path = scene->GetPath();
    }
    else if (const BuildSettings* build = GetBuildSettingsIfPresent())
        path = build->GetScenePath(scene->GetBuildIndex());
    const String folder = JoinPaths(ParentPath(path), String(kGIFolderName));
    return JoinPaths(folder, PathWithoutExtension(LastPathComponent(path)));
}

void RealtimeGIManager::RequestSceneGISetup(int32_t sceneHandle, int32_t loadMode)
{
    SetupSceneGI(sceneHandle, loadMode == 1 || loadMode == 5, BuildSceneGIDataPath(sceneHandle), false);
}

namespace
{
// The systems a set-up asks for: the scene's range of the mapping when additive, else all.
void RequestedSystems(const EnlightenSceneMapping& mapping, int32_t sceneHandle, bool additive, HashSet128& systems)
{
    // A range with first 4 and count 3 asks for systems 4, 5 and 6; if the mapping holds only 6
    // systems, the second bound stops the walk after 5. A scene without a range asks for none.
    if (additive)
    {
        const int32_t position = mapping.FindSceneRange(sceneHandle);
        if (position < 0)
            return;
        const SceneIndexRange& range = mapping.GetSceneRanges()[size_t(position)];
        for (int32_t i = range.first; i < range.first + range.count && i < int32_t(mapping.GetSystems().size()); ++i)
            systems.Insert(mapping.GetSystems()[size_t(i)].radiositySystemHash);
        return;
    }
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    for (const Hash128& hash : hashes)
        systems.Insert(hash);
}

// Takes no scene handle: probe sets are requested for the whole mapping, for additive set-ups too.
void RequestedProbeSets(const EnlightenSceneMapping& mapping, HashSet128& probeSets)
{
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetProbesetHashes(hashes);
    for (const Hash128& hash : hashes)
        probeSets.Insert(hash);
}

LightProbes* AsLightProbes(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(&LightProbes::s_TypeRecord) ? static_cast<LightProbes*>(object) : nullptr;
}
} // namespace

// Resizes the probe output when the probe count differs from the live records, or when the
// requested probe sets are not the loaded ones, judged by digest. Both callers run it before they
// update the live probe sets.
void RealtimeGIManager::MatchProbeOutput(LightProbes* probes, HashSet128& probeSets)
{
    const int32_t count = probes != nullptr ? probes->GetProbeCount() : 0;
    if (count != m_Live.GetProbeRecordCount() || !(probeSets.GetDigest() == m_GIDataStore.GetLoadedProbeSets().GetDigest()))
    {
        LiveSystemsContext context = MakeContext();
        m_Live.ResizeProbeOutput(context, count);
    }
}

void RealtimeGIManager::SetupSceneGI(int32_t sceneHandle, bool additive, const String& dataPath, bool skipProbeSets)
{
    // The kit's thread must be done with its queued work before the store and the live systems
    // change under it.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    const EnlightenSceneMapping& mapping = CurrentMapping();
    HashSet128 systems(kMemTempAlloc);
    HashSet128 probeSets(kMemTempAlloc);
    RequestedSystems(mapping, sceneHandle, additive, systems);
    if (!skipProbeSets)
        RequestedProbeSets(mapping, probeSets);
    // With the largest possible budget the loading is not sliced, so the returned remainder
    // carries no information and is ignored.
    LoadSystemData(dataPath, systems, INT32_MAX);
    LoadProbeSetData(dataPath, probeSets, INT32_MAX);

    LightProbes* probes = GetActiveLightProbes();
    MatchProbeOutput(probes, probeSets);
    ProbeSetLookup index(kMemTempAlloc);
    BuildProbeIndex(probes, index);
    // Comes after loading, and before the context is made, so that the context holds the new
    // manager's pointer.
    if (m_UpdateManager == nullptr)
        Reinitialise();
    LiveSystemsContext context = MakeContext();
    if (additive)
    {
        // Only the differences between the live and the requested systems are applied, and an
        // unchanged set costs nothing further.
        SystemChangeList list(kMemTempAlloc);
        if (m_Live.GetLoadedSystems().Difference(systems, list) != 0)
            m_Live.ApplySystemChanges(context, list, mapping, true);
        m_Live.UpdateProbeSets(context, probeSets, false, index);
        m_GIDataStore.CommitNewlyLoaded();
    }
    else
    {
        m_Live.UpdateSystems(context, systems, true, mapping);
        m_Live.UpdateProbeSets(context, probeSets, true, index);
        m_GIDataStore.CommitNewlyLoaded();
        // Trimming the store comes last: the live systems have moved to the requested set by then,
        // so data they used before can go.
        m_GIDataStore.RetainSystems(systems);
        m_GIDataStore.RetainProbeSets(probeSets);
    }
    // Runs after the commit, since it takes its systems and probe sets from the store's loaded
    // lists.
    AddSceneSystemsAndProbeSets(index);
    m_Live.PublishProbeOutput(probes);
    m_Atlases.Publish(mapping);
}

// Does one slice of a scene load and returns true once it is complete. Each call builds its
// requests anew, and progress survives between calls because the store skips what it already
// holds. The budget must be above 0, as a remainder of 0 or less counts as out of time.
bool RealtimeGIManager::LoadSceneGIStep(int32_t budgetMilliseconds, int32_t sceneHandle, LightmapSettings* settings, int32_t loadMode)
{
    const String dataPath = BuildSceneGIDataPath(sceneHandle);
    static const EnlightenSceneMapping s_Empty(kMemGI);
    const EnlightenSceneMapping& mapping = settings != nullptr ? settings->GetEnlightenSceneMapping() : s_Empty;
    HashSet128 systems(kMemTempAlloc);
    HashSet128 probeSets(kMemTempAlloc);
    // Asks for the whole mapping of the settings being loaded, whatever the load mode; the mode
    // matters only when the live systems are updated below.
    RequestedSystems(mapping, sceneHandle, false, systems);
    RequestedProbeSets(mapping, probeSets);
    int32_t remaining = LoadSystemData(dataPath, systems, budgetMilliseconds);
    if (remaining <= 0)
        return false;
    // Probe sets get what the systems left over: with a budget of 5 ms and 2 ms spent on systems,
    // 3 ms remain.
    remaining = LoadProbeSetData(dataPath, probeSets, remaining);
    if (remaining <= 0)
        return false;
    // Without an update manager the scene set-up that follows makes it, from the lightmap
    // settings then current: made now, from the settings this load replaces, it would be made
    // again at the next frame step.
    if (m_UpdateManager == nullptr)
    {
        // While a scene load is pending, the frame step stops before it touches the solver;
        // clearing the flag lets it go on.
        m_SceneLoadPending.store(false, std::memory_order_relaxed);
        return true;
    }
    LightProbes* probes = settings != nullptr ? AsLightProbes(settings->GetLightProbes()) : nullptr;
    MatchProbeOutput(probes, probeSets);
    ProbeSetLookup index(kMemTempAlloc);
    BuildProbeIndex(probes, index);
    // Only the live side changes from here on. Committing and trimming the store is left to
    // SetupSceneGI.
    LiveSystemsContext context = MakeContext();
    if (loadMode == 1 || loadMode == 5)
    {
        SystemChangeList list(kMemTempAlloc);
        if (m_Live.GetLoadedSystems().Difference(systems, list) != 0)
            m_Live.ApplySystemChanges(context, list, mapping, true);
        m_Live.UpdateProbeSets(context, probeSets, false, index);
    }
    else
    {
        m_Live.UpdateSystems(context, systems, true, mapping);
        m_Live.UpdateProbeSets(context, probeSets, true, index);
    }
    // The new systems are marked for relighting before the update is requested, so this very
    // request already covers them.
    m_UpdateManager->RelightAll();
    m_UpdateManager->Update();
    m_SceneLoadPending.store(false, std::memory_order_relaxed);
    return true;
}

// Loads the missing systems and returns the milliseconds left, or -1 when time ran out. The clock
// is read after a load, so each call tries at least one missing system. With a budget of 8 and
// three systems of 5 ms each, the first call loads two and returns -1, and the second skips those,
// loads the third and returns 3.
int32_t RealtimeGIManager::LoadSystemData(const String& dataPath, HashSet128& requested, int32_t budget)
{
    const int64_t start = NowMicroseconds();
    for (const Hash128& hash : requested.GetHashes())
    {
        if (m_GIDataStore.FindSystem(hash) != nullptr)
            continue;
        // A failed read is logged by the slice that tried it, also when that slice ran out of
        // time: the data store keeps no record of the failure for a later slice to report.
        if (!m_GIDataStore.LoadSystem(dataPath, hash))
        {
            uint8_t bytes[16];
            memcpy(bytes, &hash, sizeof(bytes));
            MORIX_LOG_ERROR("Failed loading Enlighten system data for hash: 0x%s", FormatBytesHex(bytes).c_str());
        }
        if (ElapsedMilliseconds(start) >= budget)
            return -1;
    }
    return budget - ElapsedMilliseconds(start);
}

// Follows the same budget rule as LoadSystemData, except that the clock is also read after sets
// the store already holds.
int32_t RealtimeGIManager::LoadProbeSetData(const String& dataPath, HashSet128& requested, int32_t budget)
{
    const int64_t start = NowMicroseconds();
    for (const Hash128& hash : requested.GetHashes())
    {
        if (m_GIDataStore.FindProbeSet(hash) == nullptr)
            m_GIDataStore.LoadProbeSet(dataPath, hash);
        if (ElapsedMilliseconds(start) >= budget)
            return -1;
    }
    return budget - ElapsedMilliseconds(start);
}

AtlasedSystem* RealtimeGIManager::FindLiveSystem(const Hash128& dataHash)
{
    LiveSystemsContext context = MakeContext();
    return m_Live.FindLiveSystem(context, dataHash);
}

// Returns the address of the member, so the pointer behind it stays valid as long as the manager
// does. The table is made on the first call and then kept.
LightFalloffTable* const* RealtimeGIManager::GetLightFalloffTable()
{
    if (m_FalloffTable != nullptr)
        return &m_FalloffTable;
    // The registry's default table is the engine's attenuation at the solver's sample
    // distances already: the lights of that attenuation and the solver share that one table.
    if (LightRegistry* registry = GetLightRegistry())
    {
        m_FalloffTable = registry->GetDefaultFalloffTable();
        // The table belongs to the registry, so the manager takes its own reference; the
        // destructor releases exactly one, whichever branch supplied the table.
        m_FalloffTable->AddRef();
    }
    else
    {
        float samples[kLightFalloffSampleCount];
        GetDefaultFalloffSamples(samples);
        m_FalloffTable = LightFalloffTable::Create(samples);
    }
    return &m_FalloffTable;
}

// Compares the lights wanted now with those sent, by key. A light whose key changes appears as one
// removal and one addition, so there is no separate path for modified lights.
void RealtimeGIManager::UpdateLights()
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    if (RealtimeLightmapsEnabled())
        CollectRealtimeGILights(lights);
    HashMap128<int32_t> wanted(kMemTempAlloc);
    for (Light* light : lights)
        wanted.Append(ComputeRealtimeLightKey(*light), light->GetInstanceID());
    HashMap128Difference<int32_t> changes(kMemTempAlloc);
    if (m_RealtimeLights.Difference(wanted, changes) != 0)
        ApplyLightChanges(changes);
}

void RealtimeGIManager::ApplyLightChanges(const HashMap128Difference<int32_t>& changes)
{
    // Leaves the recorded lights untouched, so the same differences turn up again once an update
    // manager exists.
    if (m_UpdateManager == nullptr)
        return;
    dynamic_array<Hash128> removed(kMemTempAlloc);
    removed.reserve(changes.removed.size());
    for (const HashMap128Entry<int32_t>& entry : changes.removed)
    {
        Geo::GeoGuid guid;
        // The solver knows a light by the bytes of its key, so the same key finds it again for
        // removal.
        memcpy(static_cast<void*>(&guid), &entry.key, sizeof(guid));
        m_UpdateManager->RemoveLight(guid);
        removed.push_back(entry.key);
    }
    // Old keys leave the record before new ones are appended, keeping it in step with what the
    // solver was told.
    m_RealtimeLights.RemoveKeys(removed.data(), removed.size());
    for (const HashMap128Entry<int32_t>& entry : changes.added)
    {
        // Recorded before the lookup, so a light that cannot be found is not tried again every
        // frame under the same key.
        m_RealtimeLights.Append(entry.key, entry.value);
        Light* light = FindLight(entry.value);
        if (light == nullptr)
            continue;
        // The light data is read right after this, so pending changes have to be worked in first.
        light->EnsureUpToDate();
        AddLightToEnlighten(entry.key, light->GetLightData(), m_UpdateManager);
    }
}

// The frame step: inputs first, then the solve, then the output. Its early returns leave pending
// work in the lists for a later frame.
void RealtimeGIManager::Update()
{
    if (!RealtimeLightmapsEnabled() || m_UpdateManager == nullptr)
        return;
    if (NeedsReinitialise())
        Reinitialise();
    if (m_UpdateManager == nullptr)
        return;
    // Refreshed ahead of the returns below, so the state stays current while a scene load is
    // pending or the queue is full.
    m_Converged = IsConverged();
    if (IsSceneLoadPending())
        return;
    // A full queue means the solver is behind, so this frame adds nothing. Synchronous mode goes
    // on, because it waits for the solver anyway.
    if (m_UpdateManager->IsUpdateQueueFull() && !m_SynchronousMode)
        return;
    // Counted before this frame's extraction works on the list, then judged against the count kept
    // from the last frame that got this far.
    const int32_t pending = int32_t(m_PendingAlbedoSystems.size());
    const int32_t previous = s_PreviousPendingCount;
    s_PreviousPendingCount = pending;
    if (!ContinueAfterExtraction(ProcessPendingAlbedo(kExtractionBudgetMilliseconds), previous, pending, s_UnfinishedFrames))
        return;
    UpdateEnvironmentFromScene();
    UpdateLights();
    UpdateSolverSettings(false);

    if (!m_AlbedoReadySystems.empty())
    {
        const int64_t start = NowMicroseconds();
        bool failureLogged = false;
        for (;;)
        {
            if (m_AlbedoReadySystems.empty())
            {
                m_UpdateManager->RelightAll();
                ++m_InputTextureVersion;
                break;
            }
            // The list is handled from the front and an entry leaves only on success, so a failing
            // system is tried again and the ones behind it wait.
            if (ApplyAlbedo(m_AlbedoReadySystems[0]))
                m_AlbedoReadySystems.erase(m_AlbedoReadySystems.begin());
            else if (!failureLogged)
            {
                // Retried until the budget is spent; one message a frame step is enough.
                MORIX_LOG_ERROR("Failed to issue albedo update.");
                failureLogged = true;
            }
            // Tested after an attempt, so every frame tries at least one system. Relighting waits
            // until the list is empty, but the input version also goes up after a partial
            // hand-over.
            if ((NowMicroseconds() - start) * 1000 > kAlbedoHandOverNanoseconds)
            {
                if (m_AlbedoReadySystems.empty())
                    m_UpdateManager->RelightAll();
                ++m_InputTextureVersion;
                break;
            }
        }
    }

    if (m_SynchronousMode)
    {
        HashMap128<AtlasedSystem*>& systems = m_Live.GetSystemsByGuid();
        // Each system is given one outstanding update, and the loop below runs until no count is
        // above zero.
        for (const HashMap128<AtlasedSystem*>::Entry& entry : systems.Entries())
            entry.value->SetPendingUpdateCount(1);
        int32_t requests = 0;
        for (;;)
        {
            bool anyPending = false;
            for (const HashMap128<AtlasedSystem*>::Entry& entry : systems.Entries())
                anyPending = anyPending || entry.value->GetPendingUpdateCount() > 0;
            if (!anyPending)
                break;
            if (requests == kMaxSynchronousUpdates)
            {
                MORIX_LOG_ERROR("Realtime GI: synchronous mode stopped after %d solver updates without every system updated",
                                kMaxSynchronousUpdates);
                break;
            }
            m_UpdateManager->Update();
            // One request a solver pass: the counters are read once the pass ran.
            m_UpdateManager->Flush();
            ++requests;
        }
        // The kit hands its output over at the next update request's commit: the pass this
        // frame waited for is committed now, so the frame shows it.
        for (const HashMap128<AtlasedSystem*>::Entry& entry : systems.Entries())
            entry.value->CommitOutput();
        for (const HashMap128<LiveProbeSet>::Entry& entry : m_Live.GetProbeSetsByGuid().Entries())
            entry.value.probeSet->CommitOutput();
    }
    else
        m_UpdateManager->Update();

    // Uploading comes after the solve or the update request above, so output committed by then
    // reaches the textures in this frame.
    const bool uploaded = m_Atlases.UploadDirty();
    bool probesChanged = false;
    for (const HashMap128<LiveProbeSet>::Entry& entry : m_Live.GetProbeSetsByGuid().Entries())
    {
        const int32_t version = entry.value.probeSet->GetOutputVersion();
        if (version != entry.value.outputVersion)
            probesChanged = true;
        // The entries are handed out as const. Only the remembered version in the value is
        // written, never the key, so the map's lookup is unaffected. The loop does not stop at the
        // first change, since every probe set has to record its version.
        const_cast<LiveProbeSet&>(entry.value).outputVersion = version;
    }
    if (uploaded)
        ++m_OutputTextureVersion;
    // The references are counted afresh before unused atlases are released, because the release
    // depends on those counts.
    m_Atlases.RecountReferences(CurrentMapping());
    m_Atlases.ReleaseUnused();
    // Raised once per frame however many probe sets changed, and last, so listeners run after the
    // atlases are settled.
    if (probesChanged)
        GetEngineCallbacks().lightProbesUpdated.Invoke();
}

bool HasRealtimeGIManager() { return s_Manager != nullptr; }

RealtimeGIManager* GetRealtimeGIManager() { return s_Manager; }

int32_t GetIrradianceTextureFormat() { return s_OutputFormats[0]; }

bool IsIrradianceFormatRGB9e5() { return s_OutputFormats[0] == kTexFormatRGB9E5; }

// Registered for the moment the graphics capabilities are ready, since it reads them. Without
// RGB9E5 support it falls back to RGBA32, for which Reinitialise selects the Rgbm kind;
// NeedsReinitialise notices a later change.
void ChooseIrradianceTextureFormat()
{
    const bool usable = GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5];
    s_OutputFormats[0] = usable ? kTexFormatRGB9E5 : kTexFormatRGBA32;
}

// Sets the module up in dependency order: the kit's allocator and error handler, then the manager,
// and the interface and hooks once there is a manager to forward to.
void InitializeRealtimeGIModule(RealtimeGIFrameStepStore storeFrameStep)
{
    void* allocatorMemory = MORIX_MALLOC_ALIGNED(kMemGI, sizeof(Geo::AnsiAllocator), 16);
    s_KitAllocator = new (allocatorMemory) Geo::AnsiAllocator();
    Geo::SetMemoryAllocator(s_KitAllocator);
    Geo::SetErrorHandler(&LogKitMessage, nullptr);

    // Memory and construction are separate steps here, so shutdown has to call the destructor by
    // hand before it frees the block.
    void* managerMemory = MORIX_MALLOC_ALIGNED(kMemGI, sizeof(RealtimeGIManager), 16);
    s_Manager = new (managerMemory) RealtimeGIManager();
    SetRealtimeGIInterface(&s_Interface);
    SetLightFalloffHooks(&s_FalloffHooks);

    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.cleanupBeforeObjects.RegisterUnique(&ShutdownRealtimeGIModule);
    // The caller may pass null when it has no place to keep the frame step.
    if (storeFrameStep != nullptr)
        storeFrameStep(&UpdateRealtimeGI);
    callbacks.graphicsCapsReady.Register(&ChooseIrradianceTextureFormat);
}

void ShutdownRealtimeGIModule()
{
    // Callers find no interface from here on, before anything of the manager goes.
    SetRealtimeGIInterface(nullptr);
    SetLightFalloffHooks(nullptr);
    if (s_Manager != nullptr)
    {
        RealtimeGIManager* manager = s_Manager;
        // The global pointer is still set while the destructor runs and is cleared only after the
        // memory is freed.
        manager->~RealtimeGIManager();
        MORIX_FREE(kMemGI, manager);
        s_Manager = nullptr;
    }
    if (s_KitAllocator != nullptr)
    {
        // The kit lets go of the allocator before it is destroyed, and both follow the manager,
        // whose teardown still needs it.
        Geo::SetMemoryAllocator(nullptr);
        s_KitAllocator->~AnsiAllocator();
        MORIX_FREE(kMemGI, s_KitAllocator);
        s_KitAllocator = nullptr;
    }
    Geo::SetErrorHandler(nullptr, nullptr);
    GetEngineCallbacks().graphicsCapsReady.Unregister(&ChooseIrradianceTextureFormat);
}

// Looks the manager up on every call, so a frame step that is still stored after shutdown does
// nothing.
void UpdateRealtimeGI()
{
    RealtimeGIManager* manager = GetRealtimeGIManager();
    if (manager != nullptr)
        manager->Update();
}
} // namespace morix

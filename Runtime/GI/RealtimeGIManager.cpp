#include "Runtime/GI/RealtimeGIManager.h"

#include <sys/time.h>

#include <cstring>
#include <new>

#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Strings/PathUtilities.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Platform/ProcessorCount.h"
#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"

namespace morix
{
namespace
{
// The irradiance, directionality and third output formats; only the first is ever chosen.
int32_t s_OutputFormats[3] = {kTexFormatRGB9E5, kTexFormatRGBA32, kTexFormatRGBA32};

RealtimeGIManager* s_Manager = nullptr;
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

void OnSceneLoaded(int32_t sceneHandle, int32_t loadMode)
{
    if (s_Manager != nullptr)
        s_Manager->RequestSceneGISetup(sceneHandle, loadMode);
}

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
    return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
}

// Whole milliseconds since start (microseconds).
int32_t ElapsedMilliseconds(int64_t start)
{
    const int64_t nanoseconds = (NowMicroseconds() - start) * 1000;
    return static_cast<int32_t>(nanoseconds / 1000000);
}

bool IsLiveSystem(const Hash128& dataHash, void* manager)
{
    return static_cast<const RealtimeGIManager*>(manager)->FindLiveSystem(dataHash) != nullptr;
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
        s_Manager->SetEnvironmentHash(Hash128());
}

RealtimeGIModuleInterface MakeInterface()
{
    RealtimeGIModuleInterface record;
    record.OnSceneLoadBegin = &OnSceneLoadBegin;
    record.OnSceneLoaded = &OnSceneLoaded;
    record.UpdateSceneSystems = &UpdateSceneSystems;
    record.GetRealtimeLightmapFormat = &GetRealtimeLightmapFormat;
    record.GetSynchronousMode = &GetSynchronousMode;
    record.SetSynchronousMode = &SetSynchronousMode;
    record.GetEnvironmentFaceResolution = &GetEnvironmentFaceResolution;
    record.ResetEnvironmentIdentifiers = &UpdateEnvironment;
    return record;
}

const RealtimeGIModuleInterface s_Interface = MakeInterface();
} // namespace

RealtimeGIManager::RealtimeGIManager()
    : m_PendingAlbedoSystems(kMemGI)
    , m_AlbedoReadySystems(kMemGI)
    , m_RealtimeLights(kMemDefault)
    , m_ProcessorCount(OnlineProcessorCount() > 0 ? OnlineProcessorCount() : 1)
{
}

RealtimeGIManager::~RealtimeGIManager()
{
    if (LightProbes* probes = GetActiveLightProbes())
        probes->SetRealtimeCoefficients(nullptr, 0);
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
    m_RealtimeLights.ReleaseStorage();
    m_PendingAlbedoSystems.ReleaseStorage();
    m_AlbedoReadySystems.ReleaseStorage();
}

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

bool RealtimeGIManager::NeedsReinitialise() const
{
    return CurrentWorkerCount() != m_WorkerCount || GetIrradianceTextureFormat() != m_ActiveIrradianceFormat ||
           CurrentLightmapsMode() != m_ActiveLightmapsMode;
}

void RealtimeGIManager::EmptyRealtimeLights()
{
    m_RealtimeLights.ReleaseStorage();
    m_RealtimeLightsNeedSorting = true;
    m_RealtimeLightsContentChanged = true;
}

void RealtimeGIManager::Reinitialise()
{
    // Live systems and probe sets would be removed here, their data kept; none are live until
    // the scene GI data is read.
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Flush();
        m_UpdateManager->Stop();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    EmptyRealtimeLights();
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
    UpdateSolverSettings(true);
    // The scene's systems and probe sets are added back here once their data is read.
}

HLRTManager* RealtimeGIManager::GetUpdateManager()
{
    if (m_UpdateManager == nullptr)
        Reinitialise();
    return m_UpdateManager;
}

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
    if (!force && block.m_BounceScale == bounceScale && block.m_IndirectOutputScale == indirectOutputScale &&
        block.m_TemporalCoherenceThreshold == temporalCoherenceThreshold && block.m_Mode == 2)
        return;
    block.m_BounceScale = bounceScale;
    block.m_Value4 = 0.2f;
    block.m_IndirectOutputScale = indirectOutputScale;
    block.m_Mode = 2;
    block.m_TemporalCoherenceThreshold = temporalCoherenceThreshold;
    block.m_Flags = static_cast<uint8_t>(block.m_Flags & ~0x40u);
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->SetSolverSettings(&block);
    m_UpdateManager->SetUpdateCounters(-1);
}

void RealtimeGIManager::ReleaseAll()
{
    m_GIDataStore.RemoveUnused(&IsLiveSystem, this);
    // Every live system and probe set would be removed and unloaded here; none is made live yet.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Update();
    m_PendingAlbedoSystems.clear();
    m_AlbedoReadySystems.clear();
    EmptyRealtimeLights();
    m_EnvironmentHash = Hash128();
}

String RealtimeGIManager::BuildSceneGIDataPath(int32_t sceneHandle)
{
    SceneManager* scenes = GetSceneManagerPtr();
    const Scene* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
    if (scene == nullptr)
        return String();
    String path;
    if (scene->GetBuildIndex() == -1)
    {
        String sceneFile, sharedAssetsFile;
        AssetBundleManager* bundles = GetAssetBundleRegistry();
        if (bundles == nullptr || !bundles->GetSceneFilePaths(scene->GetPath(), path, sceneFile, sharedAssetsFile))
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

void RealtimeGIManager::SetupSceneGI(int32_t sceneHandle, bool additive, const String& dataPath, bool skipProbeSets)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    HashSet128 systems(kMemTempAlloc);
    HashSet128 probeSets(kMemTempAlloc);
    if (LightmapSettings* settings = GetLightmapSettings())
    {
        const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        dynamic_array<Hash128> hashes(kMemTempAlloc);
        if (additive)
        {
            const int32_t position = mapping.FindSceneRange(sceneHandle);
            if (position >= 0)
            {
                const SceneIndexRange& range = mapping.GetSceneRanges()[size_t(position)];
                for (int32_t i = range.first; i < range.first + range.count && i < int32_t(mapping.GetSystems().size()); ++i)
                    systems.Insert(mapping.GetSystems()[size_t(i)].radiositySystemHash);
            }
        }
        else
        {
            mapping.GetRadiositySystemHashes(hashes);
            for (const Hash128& hash : hashes)
                systems.Insert(hash);
        }
        if (!skipProbeSets)
        {
            mapping.GetProbesetHashes(hashes);
            for (const Hash128& hash : hashes)
                probeSets.Insert(hash);
        }
    }
    LoadSystemData(dataPath, systems, INT32_MAX);
    LoadProbeSetData(dataPath, probeSets, INT32_MAX);
    if (m_UpdateManager == nullptr)
        Reinitialise();
    // The live systems and probe sets would follow the requested ones here, and the probe
    // output and the atlases be published; the store keeps what is requested.
    m_GIDataStore.CommitNewlyLoaded();
    if (!additive)
    {
        m_GIDataStore.RetainSystems(systems);
        m_GIDataStore.RetainProbeSets(probeSets);
    }
}

int32_t RealtimeGIManager::LoadSystemData(const String& dataPath, HashSet128& requested, int32_t budget)
{
    const int64_t start = NowMicroseconds();
    for (const Hash128& hash : requested.GetHashes())
    {
        if (m_GIDataStore.FindSystem(hash) != nullptr)
            continue;
        const bool loaded = m_GIDataStore.LoadSystem(dataPath, hash);
        if (ElapsedMilliseconds(start) >= budget)
            return -1;
        if (!loaded)
        {
            uint8_t bytes[16];
            memcpy(bytes, &hash, sizeof(bytes));
            MORIX_LOG_ERROR("Failed loading Enlighten system data for hash: 0x%s", FormatBytesHex(bytes).c_str());
        }
    }
    return budget - ElapsedMilliseconds(start);
}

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

void* RealtimeGIManager::FindLiveSystem(const Hash128&) const { return nullptr; }

bool HasRealtimeGIManager() { return s_Manager != nullptr; }

RealtimeGIManager* GetRealtimeGIManager() { return s_Manager; }

int32_t GetIrradianceTextureFormat() { return s_OutputFormats[0]; }

bool IsIrradianceFormatRGB9e5() { return s_OutputFormats[0] == kTexFormatRGB9E5; }

void ChooseIrradianceTextureFormat()
{
    const bool usable = GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5];
    s_OutputFormats[0] = usable ? kTexFormatRGB9E5 : kTexFormatRGBA32;
}

void InitializeRealtimeGIModule(RealtimeGIFrameStepStore storeFrameStep)
{
    void* allocatorMemory = MORIX_MALLOC_ALIGNED(kMemGI, sizeof(Geo::AnsiAllocator), 16);
    s_KitAllocator = new (allocatorMemory) Geo::AnsiAllocator();
    Geo::SetMemoryAllocator(s_KitAllocator);
    Geo::SetErrorHandler(&LogKitMessage, nullptr);

    void* managerMemory = MORIX_MALLOC_ALIGNED(kMemGI, sizeof(RealtimeGIManager), 16);
    s_Manager = new (managerMemory) RealtimeGIManager();
    SetRealtimeGIInterface(&s_Interface);

    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.cleanupBeforeObjects.RegisterUnique(&ShutdownRealtimeGIModule);
    if (storeFrameStep != nullptr)
        storeFrameStep(&UpdateRealtimeGI);
    callbacks.graphicsCapsReady.Register(&ChooseIrradianceTextureFormat);
}

void ShutdownRealtimeGIModule()
{
    // Callers find no interface from here on, before anything of the manager goes.
    SetRealtimeGIInterface(nullptr);
    if (s_Manager != nullptr)
    {
        RealtimeGIManager* manager = s_Manager;
        manager->~RealtimeGIManager();
        MORIX_FREE(kMemGI, manager);
        s_Manager = nullptr;
    }
    if (s_KitAllocator != nullptr)
    {
        Geo::SetMemoryAllocator(nullptr);
        s_KitAllocator->~AnsiAllocator();
        MORIX_FREE(kMemGI, s_KitAllocator);
        s_KitAllocator = nullptr;
    }
    Geo::SetErrorHandler(nullptr, nullptr);
    GetEngineCallbacks().graphicsCapsReady.Unregister(&ChooseIrradianceTextureFormat);
}

void UpdateRealtimeGI()
{
    RealtimeGIManager* manager = GetRealtimeGIManager();
    if (manager == nullptr || manager->GetUpdateManagerIfCreated() == nullptr)
        return;
    if (manager->NeedsReinitialise())
        manager->Reinitialise();
}
} // namespace morix

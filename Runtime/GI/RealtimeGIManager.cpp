#include "Runtime/GI/RealtimeGIManager.h"

#include <new>

#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Platform/ProcessorCount.h"
#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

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

void OnSceneLoaded(int32_t, int32_t)
{
    if (s_Manager != nullptr)
        s_Manager->SetupSceneGI();
}

void UpdateSceneSystems(int32_t, bool, const char*, bool)
{
    if (s_Manager != nullptr)
        s_Manager->SetupSceneGI();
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
    // The data store's unused data and every live system and probe set go here once the scene
    // GI data is read.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Update();
    m_PendingAlbedoSystems.clear();
    m_AlbedoReadySystems.clear();
    EmptyRealtimeLights();
    m_EnvironmentHash = Hash128();
}

void RealtimeGIManager::SetupSceneGI()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    else
        Reinitialise();
}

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

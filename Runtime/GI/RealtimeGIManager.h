#pragma once
// The realtime-GI manager: the one object through which the engine drives the GI kit. It owns
// the kit's update manager (remade from scratch whenever the tier's processor budget, the
// irradiance output format or the lightmaps mode changes), the worker threads that manager
// runs, and the settings block the solver reads. The module set-up makes the one manager,
// installs it as the realtime-GI module interface and hands the frame step to the player; the
// engine's clean-up list takes it down again.
//
// Threads: main thread, except SetSceneLoadPending (the loading thread stores the flag).

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/HashMap128.h"
#include "Runtime/GI/Enlighten/LiveSystems.h"
#include "Runtime/GI/Enlighten/RealtimeAtlasTextures.h"
#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"

namespace morix
{
class HLRTManager;
class LightFalloffTable;
class LightmapSettings;
class LightProbes;
class Texture2D;

class RealtimeGIManager
{
public:
    RealtimeGIManager();
    // Takes the update manager down (after a flush and a stop) and frees everything.
    ~RealtimeGIManager();
    RealtimeGIManager(const RealtimeGIManager&) = delete;
    RealtimeGIManager& operator=(const RealtimeGIManager&) = delete;

    // (Re)creates the update manager from the current settings; also its first creation.
    void Reinitialise();
    // The settings ask for another worker count, irradiance format or lightmaps mode.
    bool NeedsReinitialise() const;
    // The update manager, made first when there is none.
    HLRTManager* GetUpdateManager();
    HLRTManager* GetUpdateManagerIfCreated() const { return m_UpdateManager; }
    // Pushes the lighting settings' solver values when forced or when they changed.
    void UpdateSolverSettings(bool force);
    // Removes and unloads everything live, asks for a last solver update, releases the atlases
    // and forgets lights and environment.
    void ReleaseAll();
    // The frame step: the solver's inputs, one solver update (every system once in synchronous
    // mode), the atlases it wrote uploaded, new probe output announced, unused atlases freed.
    void Update();
    // A scene load's time slice: the mapping's GI data read within the budget; once all of it
    // is in, the live sets follow it and the solver relights everything (true).
    bool LoadSceneGIStep(int32_t budgetMilliseconds, int32_t sceneHandle, LightmapSettings* settings, int32_t loadMode);
    // Whether every live system's solution has settled and its atlas slots hold uploaded, valid
    // output (the directionality slot only in the directional mode); true without systems.
    bool IsConverged() const;
    bool GetConverged() const { return m_Converged; }

    // The worker count a budget percentage gives on processorCount processors.
    static int32_t WorkerCountFor(int32_t cpuUsagePercent, int32_t processorCount);
    // The folder of the scene's GI data: "GI" beside the scene's file, then the scene's name
    // ("Levels/Cave.morix" gives "Levels/GI/Cave"); empty for a scene that is not loaded.
    static String BuildSceneGIDataPath(int32_t sceneHandle);
    // A scene's lightmap settings were set up (load mode 1 or 5: additively).
    void RequestSceneGISetup(int32_t sceneHandle, int32_t loadMode);
    // The scene's GI data read into the store: the mapping's systems (of the scene's range
    // when additive) and probe sets (none when skipped) that it lacks, then, replacing, the
    // store trimmed to them. The update manager is flushed first and made when there is none.
    void SetupSceneGI(int32_t sceneHandle, bool additive, const String& dataPath, bool skipProbeSets);
    // Loads every requested system the store lacks; the milliseconds of the budget left, -1
    // once it ran out (checked after each system read).
    int32_t LoadSystemData(const String& dataPath, HashSet128& requested, int32_t budget);
    int32_t LoadProbeSetData(const String& dataPath, HashSet128& requested, int32_t budget);
    // The live system of the data hash, or null.
    AtlasedSystem* FindLiveSystem(const Hash128& dataHash);
    // The requests (GIRequests.cpp). The environment a script gives: resolution² x 24 floats
    // (none: the scene's environment is sent again once it differs; false for another count).
    bool SetEnvironmentData(const float* values, size_t count);
    // The environment is sent again at the next frame step.
    void UpdateEnvironment();
    // The frame step's environment: sent when its hash changed, cleared without one.
    void UpdateEnvironmentFromScene();
    // A renderer's emission colour (gamma space) through the fast path; its system is then
    // handed to the solver. False for a renderer the scene mapping does not know.
    bool SetEmissive(int32_t rendererInstanceID, const ColorRGBA& colour);
    // The renderer's system (or the terrain's chunk systems within the rectangle, x, y, width,
    // height in its 0-to-1 coordinates) queued for a new extraction.
    bool UpdateGIMaterialsForRenderer(int32_t rendererInstanceID);
    bool UpdateGIMaterialsForTerrain(int32_t terrainInstanceID, const Rectf& rectangle);
    // Every live system queued for a new extraction.
    void ResetAllAlbedo();
    // The extraction time slice: pending systems extracted in order (each leaves the list,
    // those extracted join the ready list) until the list is empty (true) or the budget in
    // milliseconds is spent (false).
    bool ProcessPendingAlbedo(int32_t budgetMilliseconds);
    // A ready system's albedo and emission handed to the solver; false (logged) without its
    // data or buffers.
    bool ApplyAlbedo(const Hash128& guid);
    // Step 7 of the frame step: whether the step goes on after the extraction slice; counts the
    // unfinished frames (process-wide).
    static bool ContinueAfterExtraction(bool extractionFinished, int32_t previousPending, int32_t pending, int32_t& unfinishedFrames);

    GIDataStore& GetGIDataStore() { return m_GIDataStore; }
    LiveSystems& GetLiveSystems() { return m_Live; }
    RealtimeAtlasSet& GetAtlases() { return m_Atlases; }
    // The live system's atlas texture of a slot (0 irradiance, 1 directionality, 2 assembled).
    Texture2D* GetSystemOutputTexture(const Hash128& dataHash, int32_t slot) const { return m_Atlases.GetSystemOutputTexture(dataHash, slot); }
    dynamic_array<Hash128>& GetPendingAlbedoSystems() { return m_PendingAlbedoSystems; }
    dynamic_array<Hash128>& GetAlbedoReadySystems() { return m_AlbedoReadySystems; }
    int32_t GetInputTextureVersion() const { return m_InputTextureVersion; }
    int32_t GetOutputTextureVersion() const { return m_OutputTextureVersion; }

    int32_t GetWorkerCount() const { return m_WorkerCount; }
    int32_t GetProcessorCount() const { return m_ProcessorCount; }
    int32_t GetActiveIrradianceFormat() const { return m_ActiveIrradianceFormat; }
    int32_t GetActiveLightmapsMode() const { return m_ActiveLightmapsMode; }
    int32_t GetEnvironmentResolution() const { return m_EnvironmentResolution; }
    const uint64_t* GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    const Hash128& GetEnvironmentHash() const { return m_EnvironmentHash; }
    void SetEnvironmentHash(const Hash128& hash) { m_EnvironmentHash = hash; }
    const Enlighten::SolverSettings& GetSolverSettings() const { return m_SolverSettings; }
    bool GetSynchronousMode() const { return m_SynchronousMode; }
    void SetSynchronousMode(bool synchronous) { m_SynchronousMode = synchronous; }
    bool IsSceneLoadPending() const { return m_SceneLoadPending.load(std::memory_order_relaxed); }
    // The loading thread's one write: a flag the main thread polls, atomic so the two never race.
    void SetSceneLoadPending() { m_SceneLoadPending.store(true, std::memory_order_relaxed); }
    HashMap128<int32_t>& GetRealtimeLights() { return m_RealtimeLights; }
    // The one falloff table of the engine's attenuation that lights hand to the solver: the
    // light registry's default table (a table of its own without a registry), taken on the
    // first request and held, never rebuilt, until the manager goes. The address of the field;
    // a caller that keeps the table adds its own reference.
    LightFalloffTable* const* GetLightFalloffTable();
    // The realtime lights follow the scene's: those collected now, keyed by their hash and
    // bake mode, against those the solver has (nothing when the two digests agree).
    void UpdateLights();
    // Lights removed from the solver under their old keys, then those added handed to it.
    void ApplyLightChanges(const HashMap128Difference<int32_t>& changes);

private:
    LiveSystemsContext MakeContext();
    // The live sets follow the store's loaded ones (the update manager made first).
    void AddSceneSystemsAndProbeSets(const ProbeSetLookup& index);
    // The probe output resized when the light probes' count or the probe sets changed.
    void MatchProbeOutput(LightProbes* probes, HashSet128& probeSets);
    // The worker count the current tier's budget gives.
    int32_t CurrentWorkerCount() const;
    void EmptyRealtimeLights();

    GIDataStore m_GIDataStore;
    bool m_SynchronousMode = false;
    dynamic_array<Hash128> m_PendingAlbedoSystems;
    dynamic_array<Hash128> m_AlbedoReadySystems;
    int32_t m_WorkerCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::SolverSettings m_SolverSettings;
    HashMap128<int32_t> m_RealtimeLights;
    LightFalloffTable* m_FalloffTable = nullptr;
    Hash128 m_EnvironmentHash;
    int32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentBuffer = nullptr;
    int32_t m_EnvironmentBufferSize = 0;
    uint64_t m_EnvironmentGuid[2] = {0, 8};
    std::atomic<bool> m_SceneLoadPending{false};
    int32_t m_ProcessorCount = 1;
    int32_t m_ActiveIrradianceFormat = 22;
    int32_t m_ActiveLightmapsMode = 0;
    int32_t m_InputTextureVersion = 0;
    int32_t m_OutputTextureVersion = 0;
    bool m_Converged = false;
    RealtimeAtlasSet m_Atlases;
    LiveSystems m_Live;
};

bool HasRealtimeGIManager();
RealtimeGIManager* GetRealtimeGIManager();

// The irradiance output format chosen for the device (22, the shared-exponent float format,
// or 4, RGBA32); in force from the next Reinitialise.
int32_t GetIrradianceTextureFormat();
bool IsIrradianceFormatRGB9e5();
// Chooses it from the graphics capabilities (the graphics-capabilities callback).
void ChooseIrradianceTextureFormat();

// The module's set-up and clean-up. storeFrameStep receives the per-frame step, to put into
// the frame table (the player's part); null skips that step.
using RealtimeGIFrameStepStore = void (*)(void (*frameStep)());
void InitializeRealtimeGIModule(RealtimeGIFrameStepStore storeFrameStep);
void ShutdownRealtimeGIModule();
// The per-frame step: the manager's Update (nothing without a manager).
void UpdateRealtimeGI();
} // namespace morix

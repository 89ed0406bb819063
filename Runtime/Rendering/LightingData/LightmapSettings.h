#pragma once
// LightmapSettings: the level manager (slot 26) that says which baked lightmaps, which light
// probe set and which realtime-GI scene mapping the renderers of the loaded scenes use, and
// with which GI settings. Each scene carries one; the active scene's is the current one and
// holds the combined lightmaps of every loaded scene, in per-scene ranges that move when
// scenes load additively, unload or become active. Renderers keep 16-bit indices into its
// lightmap list; 0xFFFE and 0xFFFF are reserved, so at most 65533 lightmaps are loaded.
//
// Render code reads SharedLightmapSettingsData, a reference-counted block copied on write:
//     SharedLightmapSettingsData* data = settings->AcquireSharedData();
//     ... read data->GetBakedTextures(), data->GetGISettings() on any thread ...
//     data->Release();
// The main thread only ever writes a block whose count is 1, so a reader's block never
// changes under it.
//
// Threads: the manager on the main thread; a held shared block on any thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Callbacks/CallbackList.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"
#include "Runtime/Rendering/LightingData/GISettings.h"

namespace morix
{
class Scene;
class Texture2D;

enum LightmapsMode : int32_t
{
    kLightmapsModeNonDirectional = 0,
    kLightmapsModeDirectional = 1,
};
// "Non-Directional" for 0, "Directional" for anything else.
const char* GetLightmapsModeName(LightmapsMode mode);

// Renderer lightmap indices at or above this are reserved and never move.
constexpr int32_t kFirstReservedLightmapIndex = 0xFFFE;
constexpr int32_t kMaxLightmapCount = 65533;
// The realtime GI's HDR realtime lightmap format.
constexpr int32_t kRealtimeLightmapHDRFormat = 22;
// RemoveSceneLightmaps' answer when no renderer index needs to move.
constexpr int64_t kNoLightmapShift = -1;

// Told when lightmaps move in the current lightmap settings, so that whoever keeps lightmap
// indices renumbers them: the renderers register at their class start-up (the terrain module
// hears the same through its module interface).
// - sceneMerged: a scene merged additively; the objects it brought add lightmapOffset to their
//   static index and atlasOffset to their dynamic one (indices below the reserved ones).
// - sceneRemoved: a scene's lightmaps left; every scene index at or past a shift's first
//   index (low word) moves by its delta (high word); kNoLightmapShift and kNoAtlasShift move
//   nothing.
struct LightmapIndexChangeLists
{
    CallbackList<void(const InstanceID* loadedObjects, size_t count, int32_t lightmapOffset, int32_t atlasOffset)> sceneMerged;
    CallbackList<void(int64_t staticShift, int64_t realtimeShift)> sceneRemoved;
};
LightmapIndexChangeLists& GetLightmapIndexChangeLists();

struct LightmapData
{
    static constexpr const char* kTypeName = "LightmapData";
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The device textures of one lightmap (or realtime atlas).
struct LightmapTextureIDs
{
    TextureID colour = 0;
    TextureID directional = 0;
    TextureID shadowMask = 0;
};

class SharedLightmapSettingsData
{
public:
    // Reference count 1, "Directional", GI defaults, empty tables.
    static SharedLightmapSettingsData* Create(MemoryLabel label);
    // A new block (count 1) with this one's values and copies of both tables.
    SharedLightmapSettingsData* Clone() const;

    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block (and both tables) with the last reference.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

    int32_t GetLightmapsMode() const { return m_LightmapsMode; }
    bool HasShadowMask() const { return m_HasShadowMask; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    const dynamic_array<LightmapTextureIDs>& GetBakedTextures() const { return m_BakedTextures; }
    const dynamic_array<LightmapTextureIDs>& GetRealtimeTextures() const { return m_RealtimeTextures; }

    // Writers: only through LightmapSettings on a block it made unique.
    int32_t m_LightmapsMode = kLightmapsModeDirectional;
    bool m_HasShadowMask = false;
    GISettings m_GISettings;
    dynamic_array<LightmapTextureIDs> m_BakedTextures;
    dynamic_array<LightmapTextureIDs> m_RealtimeTextures;

private:
    explicit SharedLightmapSettingsData(MemoryLabel label);
    ~SharedLightmapSettingsData() = default;

    MemoryLabel m_Label;
    std::atomic<int32_t> m_ReferenceCount{1};
};

class LightmapSettings : public LevelGameManager
{
public:
    explicit LightmapSettings(MemoryLabel label);
    ~LightmapSettings() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override {}
    // GI settings to their defaults and m_UseShadowmask true; lightmaps, probes and mapping stay.
    void Reset() override;

    // The shared block with one more reference (made with defaults when absent).
    SharedLightmapSettingsData* AcquireSharedData();
    // Main-thread reads without a reference.
    const SharedLightmapSettingsData& GetSharedData() const { return *m_SharedData; }
    // Copy on write: the block made unique, then returned for writing.
    SharedLightmapSettingsData& GetWritableSharedData();
    GISettings& GetWritableGISettings() { return GetWritableSharedData().m_GISettings; }
    LightmapsMode GetLightmapsMode() const { return static_cast<LightmapsMode>(m_SharedData->m_LightmapsMode); }
    void SetLightmapsMode(LightmapsMode mode) { GetWritableSharedData().m_LightmapsMode = mode; }

    InstanceID GetLightProbesID() const { return m_LightProbes; }
    // The referenced light probe set, or null (0 or unresolvable).
    Object* GetLightProbes() const;
    void SetLightProbes(Object* lightProbes) { m_LightProbes = lightProbes != nullptr ? lightProbes->GetInstanceID() : 0; }
    void SetLightProbesID(InstanceID instanceID) { m_LightProbes = instanceID; }
    bool HasLightProbePositions() const;
    bool HasLightProbeTetrahedra() const;

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // Copies the list, empties the per-scene ranges and rebuilds the texture table.
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    // False (with an error) past the 65533 limit; nothing for an empty list.
    bool AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    // kNoLightmapShift, or {first index after the span} low and {-count} high.
    int64_t RemoveSceneLightmaps(int32_t sceneHandle);
    void RebuildLightmapTextureTable();
    void SetRealtimeLightmapTextures(const LightmapTextureIDs* entries, int32_t count);
    const SceneIndexRangeList& GetSceneLightmapRanges() const { return m_SceneLightmapRanges; }

    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }

    bool GetUseShadowmask() const { return m_UseShadowmask; }
    void SetUseShadowmask(bool use) { m_UseShadowmask = use; }

    Vector4f GetLightmapDecodeValues() const;
    Vector4f GetRealtimeLightmapDecodeValues() const;

    // Scene hooks. The loaded objects are instance IDs (objects gone since are skipped); the
    // mode is the scene load's (0 single, 1 additive, 2 first scene, 5 additive too).
    static void OnSceneLoaded(int32_t sceneHandle, const InstanceID* loadedObjects, size_t count, int32_t loadMode);
    static void OnSceneRemoved(int32_t sceneHandle);
    static void OnActiveSceneChanged(Scene* previous, Scene* next);

    static void InitializeClass();
    static void CleanupClass();

private:
    void MergeLoadedScene(int32_t sceneHandle, const InstanceID* loadedObjects, size_t count);
    // After a stored read that ran out of bytes: an empty manager, with an error.
    void ClearAfterDamagedRead();

    SharedLightmapSettingsData* m_SharedData = nullptr;
    InstanceID m_LightProbes = 0;
    dynamic_array<LightmapData> m_Lightmaps;
    SceneIndexRangeList m_SceneLightmapRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask = true;
};

// The manager in slot 26, or null while no scene is loaded.
LightmapSettings* GetLightmapSettings();
// The current manager's GI settings made writable; null without a manager.
GISettings* WritableGISettings();

// Class 157. Main thread, before type indices are assigned.
void RegisterClass_LightmapSettings();
} // namespace morix

/*
 * Keeps a scene's lightmaps, light probe reference and realtime GI mapping consistent as scenes
 * come and go. A merging load appends the loaded scene's lists to the current manager and
 * announces the offsets for the loaded objects' indices; an unload cuts the scene's range out and
 * announces the shift for the indices behind it; a change of active scene copies the lists to the
 * next scene's manager. The texture references are resolved into a reference-counted block, which
 * is cloned before a write when someone else holds it too. InitializeClass hooks these steps to
 * the engine's scene events, and CleanupClass unhooks them.
 */
#include "Runtime/Rendering/LightingData/LightmapSettings.h"

#include <new>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/Assets/SceneLoadServices.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/TextureDecodeValues.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"

namespace morix
{
// Any value other than the non-directional one is named Directional.
const char* GetLightmapsModeName(LightmapsMode mode) { return mode == kLightmapsModeNonDirectional ? "Non-Directional" : "Directional"; }

// ---- Shared data ----

SharedLightmapSettingsData::SharedLightmapSettingsData(MemoryLabel label)
    : m_BakedTextures(label)
    , m_RealtimeTextures(label)
    , m_Label(label)
{
}

// The manager stores the result without calling AddRef: the reference that comes with creation is
// its own, and it gives that one up with Release.
SharedLightmapSettingsData* SharedLightmapSettingsData::Create(MemoryLabel label)
{
    // The block is built by placement new in memory taken under a label chosen at run time, so
    // plain delete must not be used on it; Release destroys and frees it by hand.
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(SharedLightmapSettingsData), alignof(SharedLightmapSettingsData));
    return new (memory) SharedLightmapSettingsData(label);
}

// Copies the contents but not the reference count, as the copy starts with a count of its own.
SharedLightmapSettingsData* SharedLightmapSettingsData::Clone() const
{
    SharedLightmapSettingsData* copy = Create(m_Label);
    copy->m_LightmapsMode = m_LightmapsMode;
    copy->m_HasShadowMask = m_HasShadowMask;
    copy->m_GISettings = m_GISettings;
    copy->m_BakedTextures.assign(m_BakedTextures.begin(), m_BakedTextures.end());
    copy->m_RealtimeTextures.assign(m_RealtimeTextures.begin(), m_RealtimeTextures.end());
    return copy;
}

void SharedLightmapSettingsData::Release()
{
    // fetch_sub returns the count from before the decrement, so 1 means this was the last
    // reference; with two holders the first Release sees 2 and leaves the block alone. The
    // acquire-release order makes the other holders' earlier work on the block visible before it
    // is destroyed.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the destructor ends the life of m_Label and the free still needs
    // it.
    const MemoryLabel label = m_Label;
    this->~SharedLightmapSettingsData();
    MORIX_FREE(label, this);
}

// ---- The manager ----

MORIX_IMPLEMENT_TYPE_RECORD(LightmapSettings);

LightmapSettings::LightmapSettings(MemoryLabel label)
    : LevelGameManager(label)
    , m_SharedData(SharedLightmapSettingsData::Create(label))
    , m_Lightmaps(label)
    , m_SceneLightmapRanges(label)
    , m_EnlightenSceneMapping(label)
{
}

LightmapSettings::~LightmapSettings()
{
    // Gives up only the manager's own reference; a block acquired by someone else outlives the
    // manager.
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    LevelGameManager::AwakeFromLoad(awakeMode);
    // The shared block holds resolved texture IDs, not references, so it has to be filled again
    // once the lightmap list has been loaded.
    RebuildLightmapTextureTable();
}

void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_UseShadowmask = true;
    // Going through the writable accessor leaves the old GI settings untouched for anyone who
    // still holds the previous block.
    GetWritableSharedData().m_GISettings.Reset();
}

// The caller owes one Release. While it holds the block, GetWritableSharedData moves the manager
// to a clone, so the holder keeps the state it acquired.
SharedLightmapSettingsData* LightmapSettings::AcquireSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = SharedLightmapSettingsData::Create(GetMemoryLabel());
    m_SharedData->AddRef();
    return m_SharedData;
}

// Makes sure the manager is the only holder before it writes. With a count of 2 (the manager and
// one holder), the manager goes on with a clone and the holder keeps the old block. Use the
// returned reference at once: after another AcquireSharedData, writing through it would change
// what that holder sees.
SharedLightmapSettingsData& LightmapSettings::GetWritableSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = SharedLightmapSettingsData::Create(GetMemoryLabel());
    else if (m_SharedData->GetReferenceCount() != 1)
    {
        // The clone is made before the release, because afterwards the other holder could drop the
        // last reference and free the source.
        SharedLightmapSettingsData* copy = m_SharedData->Clone();
        m_SharedData->Release();
        m_SharedData = copy;
    }
    return *m_SharedData;
}

Object* LightmapSettings::GetLightProbes() const { return m_LightProbes != 0 ? DereferenceInstanceID(m_LightProbes) : nullptr; }

bool LightmapSettings::HasLightProbePositions() const
{
    const LightProbeSetView* data = GetLightProbeSetView(GetLightProbes());
    return data != nullptr && data->probeCount > 0;
}

// Can be false while HasLightProbePositions is true: a set whose cells were found unusable has a
// view without cells, but its probes still count.
bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbeSetView* data = GetLightProbeSetView(GetLightProbes());
    return data != nullptr && data->tetrahedronCount > 0;
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    if (&lightmaps != &m_Lightmaps)
        m_Lightmaps.assign(lightmaps.begin(), lightmaps.end());
    // The old ranges describe positions in the replaced list. Left in place, they would let a
    // later RemoveSceneLightmaps cut out entries that never belonged to that scene.
    m_SceneLightmapRanges.GetRanges().clear();
    RebuildLightmapTextureTable();
}

bool LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const int64_t count = static_cast<int64_t>(lightmaps.size());
    // Appending nothing succeeds, but records no range for the scene.
    if (count <= 0)
        return true;
    // Added up in 64 bits so a large count cannot wrap below the limit. Reaching kMaxLightmapCount
    // exactly is allowed, and a refusal leaves the list as it was.
    if (static_cast<int64_t>(m_Lightmaps.size()) + count > kMaxLightmapCount)
    {
        MORIX_LOG_ERROR("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", static_cast<int>(count),
                        kMaxLightmapCount);
        return false;
    }
    // Taken before the list grows: appending 3 lightmaps to 5 gives the scene the range that
    // starts at 5 with a count of 3.
    const int32_t first = static_cast<int32_t>(m_Lightmaps.size());
    // A list that is our own would be read while it grows.
    if (&lightmaps == &m_Lightmaps)
    {
        const dynamic_array<LightmapData> copy(lightmaps.begin(), lightmaps.end(), kMemTempAlloc);
        m_Lightmaps.append(copy.begin(), copy.end());
    }
    else
        m_Lightmaps.append(lightmaps.begin(), lightmaps.end());
    m_SceneLightmapRanges.Append(sceneHandle, first, static_cast<int32_t>(count));
    RebuildLightmapTextureTable();
    return true;
}

// Cuts the scene's lightmaps out and returns how the indices behind them move, packed in one
// 64-bit word, or kNoLightmapShift when no index has to move.
int64_t LightmapSettings::RemoveSceneLightmaps(int32_t sceneHandle)
{
    const int32_t position = m_SceneLightmapRanges.Find(sceneHandle);
    if (position < 0)
        return kNoLightmapShift;
    dynamic_array<SceneIndexRange>& ranges = m_SceneLightmapRanges.GetRanges();
    // Copied by value, because the entry itself is erased below while its numbers are still
    // needed.
    const SceneIndexRange range = ranges[static_cast<size_t>(position)];
    const bool wasLast = static_cast<size_t>(position) + 1 == ranges.size();
    // Ranges come from our own appends; clamp anyway so a stale range cannot cut past the list.
    const size_t size = m_Lightmaps.size();
    const size_t first = std::min<size_t>(static_cast<size_t>(std::max(range.first, 0)), size);
    const size_t end = std::min<size_t>(first + static_cast<size_t>(std::max(range.count, 0)), size);
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    ranges.erase(ranges.begin() + position);
    // After the erase, position names the range that followed. With (first, count) ranges (0, 4),
    // (4, 3), (7, 2), removing the middle one cuts entries 4 to 6 and turns (7, 2) into (4, 2).
    // This relies on the ranges being in the order of the list.
    for (size_t i = static_cast<size_t>(position); i < ranges.size(); ++i)
        ranges[i].first -= range.count;
    RebuildLightmapTextureTable();
    // Nothing lies behind the last range, so the remaining indices are still right; the table
    // above had to be rebuilt even so.
    if (wasLast)
        return kNoLightmapShift;
    // In the example of ranges above, the low half becomes 7, the first index behind the cut, and
    // the high half -3, held as 0xFFFFFFFD. Going through uint32_t keeps a sign from spreading out
    // of its half.
    const uint32_t threshold = static_cast<uint32_t>(range.first + range.count);
    const uint32_t delta = static_cast<uint32_t>(-range.count);
    return static_cast<int64_t>((static_cast<uint64_t>(delta) << 32) | threshold);
}

namespace
{
TextureID TextureIDOrBlack(const PPtr<Texture2D>& reference, bool& resolved)
{
    // The ID returned is usable either way, so the flag is the caller's only way to tell a missing
    // texture from a present one.
    Texture2D* texture = reference.Get();
    resolved = texture != nullptr;
    return texture != nullptr ? texture->GetTextureID() : GetBlackTextureID();
}
} // namespace

void LightmapSettings::RebuildLightmapTextureTable()
{
    // A clone may be made here, so a holder of the previous block keeps its old table while this
    // one is refilled.
    SharedLightmapSettingsData& data = GetWritableSharedData();
    data.m_BakedTextures.clear();
    data.m_BakedTextures.shrink_to_fit();
    // The new entries hold garbage until the loop below writes their three IDs, so nothing may
    // read the table in between.
    data.m_BakedTextures.resize_uninitialized(m_Lightmaps.size());
    bool hasShadowMask = false;
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        bool resolved = false;
        LightmapTextureIDs& entry = data.m_BakedTextures[i];
        entry.colour = TextureIDOrBlack(m_Lightmaps[i].m_Lightmap, resolved);
        entry.directional = TextureIDOrBlack(m_Lightmaps[i].m_DirLightmap, resolved);
        entry.shadowMask = TextureIDOrBlack(m_Lightmaps[i].m_ShadowMask, resolved);
        // Each call overwrites resolved, so at this point it speaks for the shadow mask alone;
        // moving that call up would change what m_HasShadowMask means. One lightmap with a mask is
        // enough to set it.
        hasShadowMask = hasShadowMask || resolved;
    }
    data.m_HasShadowMask = hasShadowMask;
}

void LightmapSettings::SetRealtimeLightmapTextures(const LightmapTextureIDs* entries, int32_t count)
{
    SharedLightmapSettingsData& data = GetWritableSharedData();
    // A null pointer or a count of zero or less leaves the list empty, which is how it is cleared.
    data.m_RealtimeTextures.clear();
    if (entries != nullptr && count > 0)
        data.m_RealtimeTextures.assign(entries, entries + count);
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    // The first lightmap speaks for the whole list. If there is none, or its texture does not
    // resolve, the values for usage mode 0 and colour space 0 are returned.
    if (!m_Lightmaps.empty())
    {
        if (const Texture2D* texture = m_Lightmaps[0].m_Lightmap.Get())
            return GetTextureDecodeValues(texture->GetUsageMode(), texture->GetActiveTextureColorSpace());
    }
    return GetTextureDecodeValues(0, 0);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    // Both the module and its function are optional; without either, format 0 goes through the
    // same comparison as a reported one.
    const RealtimeGIModuleInterface* realtimeGI = GetRealtimeGIInterface();
    const int32_t format =
        realtimeGI != nullptr && realtimeGI->GetRealtimeLightmapFormat != nullptr ? realtimeGI->GetRealtimeLightmapFormat() : 0;
    // Another format in gamma space gives about (5, 0.4545, 0, 0); the HDR format outside gamma
    // space gives (1, 1, 0, 0).
    const float range = format == kRealtimeLightmapHDRFormat ? 1.0f : 5.0f;
    const float gammaExponent = GetActiveColorSpace() == kColorSpaceGamma ? 1.0f / 2.2f : 1.0f;
    return Vector4f(range, gammaExponent, 0.0f, 0.0f);
}

// ---- Scene hooks ----

namespace
{
template<class T>
T* FindDerived(InstanceID instanceID)
{
    Object* object = FindInInstanceIDMap(instanceID, false);
    return object != nullptr && object->IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<T*>(object) : nullptr;
}

void ShiftParts(int64_t shift, int32_t& first, int32_t& delta)
{
    // Takes apart the word that RemoveSceneLightmaps packs: a high half of 0xFFFFFFFD comes back
    // as a delta of -3. A shift of kNoLightmapShift gives 0 and 0.
    first = 0;
    delta = 0;
    if (shift == kNoLightmapShift)
        return;
    first = static_cast<int32_t>(static_cast<uint32_t>(shift));
    delta = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(shift) >> 32));
}
} // namespace

void LightmapSettings::OnSceneLoaded(int32_t sceneHandle, const InstanceID* loadedObjects, size_t count, int32_t loadMode)
{
    LightmapSettings* current = GetLightmapSettings();
    switch (loadMode)
    {
        // In modes 0 and 2 the current manager's lists are taken as the loaded scene's own, so one
        // range over the whole list is recorded; a later unload needs it to find the entries.
        case 0:
        case 2:
            if (current != nullptr)
            {
                current->m_EnlightenSceneMapping.SetSingleSceneRange(sceneHandle);
                current->m_SceneLightmapRanges.SetSingle(sceneHandle, static_cast<int32_t>(current->m_Lightmaps.size()));
            }
            break;
        // In these two modes the current manager stays and takes in what the loaded scene brought.
        case 1:
        case 5:
            if (current != nullptr)
                current->MergeLoadedScene(sceneHandle, loadedObjects, count);
            break;
        default: break;
    }
    // Told in every mode, and after the merge, so the module finds the mapping already extended.
    const RealtimeGIModuleInterface* realtimeGI = GetRealtimeGIInterface();
    if (realtimeGI != nullptr && realtimeGI->OnSceneLoaded != nullptr)
        realtimeGI->OnSceneLoaded(sceneHandle, loadMode);
}

void LightmapSettings::MergeLoadedScene(int32_t sceneHandle, const InstanceID* loadedObjects, size_t count)
{
    LightmapSettings* loaded = nullptr;
    // Stops at the first lightmap settings among the loaded objects; IDs that resolve to nothing
    // or to another class are passed over.
    for (size_t i = 0; i < count && loaded == nullptr; ++i)
        loaded = FindDerived<LightmapSettings>(loadedObjects[i]);
    // The current manager among the loaded objects has nothing to merge into itself.
    if (loaded == nullptr || loaded == this)
        return;

    EnlightenSceneMapping& loadedMapping = loaded->m_EnlightenSceneMapping;
    if (!loaded->m_Lightmaps.empty() || !loadedMapping.GetSystems().empty())
    {
        // A differing mode only warns: the lightmaps are still appended, under the current
        // manager's mode.
        if (loaded->GetLightmapsMode() != GetLightmapsMode())
            MORIX_LOG_WARNING(
                "The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.",
                GetLightmapsModeName(GetLightmapsMode()), GetLightmapsModeName(loaded->GetLightmapsMode()),
                GetLightmapsModeName(GetLightmapsMode()));

        // Both offsets must be read before the lists grow. With 6 lightmaps already here, the
        // loaded scene's entry 2 ends up at 8; read after the append, the offset would count the
        // loaded entries as well.
        const int32_t lightmapOffset = static_cast<int32_t>(m_Lightmaps.size());
        const int32_t atlasOffset = static_cast<int32_t>(m_EnlightenSceneMapping.GetSystemAtlases().size());
        // When both lists start out empty, the loaded indices are already right and no listener is
        // called.
        if (lightmapOffset != 0 || atlasOffset != 0)
        {
            GetLightmapIndexChangeLists().sceneMerged.Invoke(loadedObjects, count, lightmapOffset, atlasOffset);
            const TerrainModuleInterface* terrain = GetTerrainInterface();
            if (terrain != nullptr && terrain->OffsetLightmapIndices != nullptr)
                terrain->OffsetLightmapIndices(loadedObjects, count, lightmapOffset, atlasOffset);
        }

        AppendLightmaps(sceneHandle, loaded->m_Lightmaps);

        if (!loadedMapping.GetSystems().empty())
        {
            // Systems stored without any scene range are taken to belong wholly to the loaded
            // scene.
            if (loadedMapping.GetSceneRanges().empty())
                loadedMapping.SetSingleSceneRange(sceneHandle);
            // A mapping whose indices do not fit its own lists would renumber into wild values.
            if (loadedMapping.Validate("the loaded scene's lightmap settings"))
                m_EnlightenSceneMapping.AppendScene(sceneHandle, loadedMapping);
        }
    }

    // Probe sets are replaced, not merged: a loaded set with at least one probe takes over, while
    // a missing or empty one leaves the current reference. This sits outside the test above, so a
    // scene that brings only probes still hands them on.
    const LightProbeSetView* probes = GetLightProbeSetView(loaded->GetLightProbes());
    if (probes != nullptr && probes->probeCount > 0)
        m_LightProbes = loaded->m_LightProbes;
}

void LightmapSettings::OnSceneRemoved(int32_t sceneHandle)
{
    LightmapSettings* current = GetLightmapSettings();
    if (current == nullptr)
        return;
    int64_t staticShift = kNoLightmapShift;
    int64_t realtimeShift = kNoAtlasShift;
    EnlightenSceneMapping& mapping = current->m_EnlightenSceneMapping;
    const int32_t position = mapping.FindSceneRange(sceneHandle);
    // The scene has no range in the mapping, so only its lightmaps can move indices; if they do
    // not, no listener needs to hear of it.
    if (position < 0)
    {
        staticShift = current->RemoveSceneLightmaps(sceneHandle);
        if (staticShift == kNoLightmapShift)
            return;
    }
    else
    {
        // Takes the position found above, so the mapping must not change between the search and
        // this call.
        realtimeShift = mapping.RemoveScene(position);
        const RealtimeGIModuleInterface* realtimeGI = GetRealtimeGIInterface();
        if (realtimeGI != nullptr && realtimeGI->UpdateSceneSystems != nullptr)
            realtimeGI->UpdateSceneSystems(sceneHandle, false, "", true);
        staticShift = current->RemoveSceneLightmaps(sceneHandle);
        // Both must be without a shift to stop here; when only one list moved, the listeners still
        // get both values.
        if (staticShift == kNoLightmapShift && realtimeShift == kNoAtlasShift)
            return;
    }

    GetLightmapIndexChangeLists().sceneRemoved.Invoke(staticShift, realtimeShift);
    const TerrainModuleInterface* terrain = GetTerrainInterface();
    if (terrain != nullptr && terrain->ShiftLightmapIndices != nullptr)
    {
        // The shifts are unpacked and packed again, so a static shift of kNoLightmapShift reaches
        // the terrain as a zero word and not as that marker.
        int32_t staticFirst, staticDelta, realtimeFirst, realtimeDelta;
        ShiftParts(staticShift, staticFirst, staticDelta);
        ShiftParts(realtimeShift, realtimeFirst, realtimeDelta);
        // Each (first index, delta) pair travels as one word, the first index low.
        const auto word = [](int32_t first, int32_t delta) { return uint64_t(uint32_t(first)) | uint64_t(uint32_t(delta)) << 32; };
        terrain->ShiftLightmapIndices(word(staticFirst, staticDelta), word(realtimeFirst, realtimeDelta));
    }
}

void LightmapSettings::OnActiveSceneChanged(Scene* previous, Scene* next)
{
    if (previous == nullptr || next == nullptr)
        return;
    auto* from = static_cast<LightmapSettings*>(nullptr);
    auto* to = static_cast<LightmapSettings*>(nullptr);
    if (Object* object = previous->GetLevelManager(kManagerSlotLightmapSettings);
        object != nullptr && object->IsDerivedFrom(LightmapSettings::GetStaticTypeRecord()))
        from = static_cast<LightmapSettings*>(object);
    if (Object* object = next->GetLevelManager(kManagerSlotLightmapSettings);
        object != nullptr && object->IsDerivedFrom(LightmapSettings::GetStaticTypeRecord()))
        to = static_cast<LightmapSettings*>(object);
    // Both scenes must have lightmap settings of their own; otherwise nothing is carried over.
    if (from == nullptr || to == nullptr)
        return;
    to->m_LightProbes = from->m_LightProbes;
    // Both scenes can name the same manager, whose lists then need no copying onto themselves.
    if (to != from)
    {
        to->m_Lightmaps.assign(from->m_Lightmaps.begin(), from->m_Lightmaps.end());
        to->m_SceneLightmapRanges.GetRanges().assign(from->m_SceneLightmapRanges.GetRanges().begin(),
                                                     from->m_SceneLightmapRanges.GetRanges().end());
        to->m_EnlightenSceneMapping.CopyFrom(from->m_EnlightenSceneMapping);
    }
    // Resolves the copied references into the next manager's own shared block. The lightmaps mode
    // and the GI settings are not copied, so those stay its own.
    to->RebuildLightmapTextureTable();
    // Realtime textures are not part of m_Lightmaps, so the rebuild does not bring them. With a
    // single manager the source would be the very list that SetRealtimeLightmapTextures clears
    // before copying.
    if (to != from)
    {
        const dynamic_array<LightmapTextureIDs>& realtime = from->GetSharedData().GetRealtimeTextures();
        to->SetRealtimeLightmapTextures(realtime.data(), static_cast<int32_t>(realtime.size()));
    }
}

// Drops whatever the read had filled in before it failed, so that no half-read list is used. The
// texture table is not touched here; RebuildLightmapTextureTable has to run for it to follow.
void LightmapSettings::ClearAfterDamagedRead()
{
    MORIX_LOG_ERROR("The stored lightmap settings are damaged (a list runs past the data); the lightmap settings are left empty");
    m_Lightmaps.clear();
    m_EnlightenSceneMapping.Clear();
    m_LightProbes = 0;
}

// ---- Registration ----

namespace
{
void SceneLoadedUpCall(int32_t sceneHandle, AwakeOrderQueue& awakeQueue, SceneLoadMode mode)
{
    // The list lives only for this call, so nothing that OnSceneLoaded calls may keep the pointer.
    dynamic_array<InstanceID> loaded(kMemTempAlloc);
    awakeQueue.CollectInstanceIDs(loaded);
    LightmapSettings::OnSceneLoaded(sceneHandle, loaded.data(), loaded.size(), static_cast<int32_t>(mode));
}

// Static, because SetSceneLoadServices is given its address and it has to outlive InitializeClass.
SceneLoadServices s_SceneLoadServices;
const SceneLoadServices* s_PreviousSceneLoadServices = nullptr;
} // namespace

void LightmapSettings::InitializeClass()
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    // A full callback list is only logged; initialisation goes on without that hook.
    if (!callbacks.sceneUnloaded.Register(&LightmapSettings::OnSceneRemoved))
        MORIX_LOG_ERROR("Callback registration failed. Increase kMaxCallback.");
    if (!callbacks.activeSceneChanged.Register(&LightmapSettings::OnActiveSceneChanged))
        MORIX_LOG_ERROR("Callback registration failed. Increase kMaxCallback.");
    // Other members of the record (the input layer's) stay as whoever installed them set them.
    const SceneLoadServices* current = GetSceneLoadServices();
    // On a repeated call our record is already installed. Going on would remember it as its own
    // predecessor, and CleanupClass could then no longer restore the earlier one.
    if (current == &s_SceneLoadServices)
        return;
    s_PreviousSceneLoadServices = current;
    s_SceneLoadServices = current != nullptr ? *current : SceneLoadServices{};
    s_SceneLoadServices.lightmapSettingsSceneLoaded = &SceneLoadedUpCall;
    SetSceneLoadServices(&s_SceneLoadServices);
}

void LightmapSettings::CleanupClass()
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.sceneUnloaded.Unregister(&LightmapSettings::OnSceneRemoved);
    callbacks.activeSceneChanged.Unregister(&LightmapSettings::OnActiveSceneChanged);
    // Restores the earlier record only while ours is the installed one; a record that someone set
    // later stays.
    if (GetSceneLoadServices() == &s_SceneLoadServices)
        SetSceneLoadServices(s_PreviousSceneLoadServices);
    s_PreviousSceneLoadServices = nullptr;
}

LightmapIndexChangeLists& GetLightmapIndexChangeLists()
{
    // constinit has the lists initialised at compile time, so they are ready even for code that
    // registers during static initialisation.
    static constinit LightmapIndexChangeLists s_Lists;
    return s_Lists;
}

LightmapSettings* GetLightmapSettings()
{
    Object* object = GetGameManagerByIndex(kManagerSlotLightmapSettings);
    // An object of another class in the slot counts as no manager, so callers have to handle null.
    return object != nullptr && object->IsDerivedFrom(LightmapSettings::GetStaticTypeRecord()) ? static_cast<LightmapSettings*>(object)
                                                                                               : nullptr;
}

GISettings* WritableGISettings()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetWritableGISettings() : nullptr;
}

void RegisterClass_LightmapSettings()
{
    RegisterClass<LightmapSettings>({.className = "LightmapSettings",
                                     .classID = 157,
                                     .base = &LevelGameManager::s_TypeRecord,
                                     .initializeClass = &LightmapSettings::InitializeClass,
                                     .cleanupClass = &LightmapSettings::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(LightmapSettings);
} // namespace morix

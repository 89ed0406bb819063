/*
 * Keeps the kit's systems and probe sets in step with the requested data hashes. An update takes
 * the difference from the loaded map, applies removals and then additions, and can drop the
 * removed data from the store after a flush. Data hashes name stored data and GUIDs name the kit's
 * objects; the maps translate between the two, so adding or removing has to change them together.
 * An addition enters the maps after the kit has accepted it, so a failed one is tried again at a
 * later update. All probe sets write into one shared float buffer.
 */
#include "Runtime/GI/Enlighten/LiveSystems.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Foundation/Containers/SortedArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/GI/Enlighten/GuidCommands.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/RealtimeAtlasTextures.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"

namespace morix
{
namespace
{
constexpr const char* kLiveSystemsSource = "Runtime/GI/Enlighten/LiveSystems";
// From this many additions on, a change list looks its systems up through an index.
constexpr size_t kIndexedAdditions = 8;

// PublishProbeOutput reinterprets the float buffer as an array of this type, which holds only
// while the two sizes agree: 27 floats, 108 bytes a record.
static_assert(sizeof(SphericalHarmonicsL2) == LiveSystems::kProbeRecordFloats * sizeof(float), "a probe record is nine coefficients per channel");

String LiveHashText(const Hash128& hash)
{
    uint8_t bytes[16];
    memcpy(bytes, &hash, sizeof(bytes));
    return FormatBytesHex(bytes);
}

// Copies the 16 bytes as they are, as HashOfGuid does the other way, so a GUID that goes through
// both comes back unchanged and can serve as a map key.
Geo::GeoGuid GuidOfHash(const Hash128& hash)
{
    Geo::GeoGuid guid;
    memcpy(static_cast<void*>(&guid), &hash, sizeof(guid));
    return guid;
}

Hash128 HashOfGuid(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    memcpy(static_cast<void*>(&hash), &guid, sizeof(hash));
    return hash;
}

} // namespace

LiveSystems::LiveSystems()
    : m_LoadedSystems(kMemGI)
    , m_LoadedProbeSets(kMemGI)
    , m_DataHashByGuid(kMemGI)
    , m_SystemsByGuid(kMemGI)
    , m_ProbeSetsByGuid(kMemGI)
    , m_ProbeOutput(kMemGI)
{
}

LiveSystems::~LiveSystems() = default;

// Overwrites or appends, so it also suits a GUID that still has an entry, as a probe set does
// after ResizeProbeOutput.
void LiveSystems::SetDataHash(const Hash128& guid, const Hash128& dataHash)
{
    if (HashMap128<Hash128>::Entry* entry = m_DataHashByGuid.Find(guid))
        entry->value = dataHash;
    else
        m_DataHashByGuid.Append(guid, dataHash);
}

Hash128 LiveSystems::FindDataHashByGuid(const Hash128& guid)
{
    const HashMap128<Hash128>::Entry* entry = m_DataHashByGuid.Find(guid);
    return entry != nullptr ? entry->value : Hash128();
}

AtlasedSystem* LiveSystems::FindLiveSystem(const LiveSystemsContext& context, const Hash128& dataHash)
{
    const HashMap128<Hash128>::Entry* entry = m_LoadedSystems.Find(dataHash);
    if (entry == nullptr || context.updateManager == nullptr)
        return nullptr;
    // The cast relies on every system in the manager having come from its AllocateSystem as an
    // AtlasedSystem, the same assumption AddSystem makes.
    return static_cast<AtlasedSystem*>(context.updateManager->GetSystemByGuid(GuidOfHash(entry->value)));
}

// Brings the kit up to date first and unloads data second. The order matters: the store's data may
// go only once the kit has let go of the systems that read it.
void LiveSystems::UpdateSystems(LiveSystemsContext& context, HashSet128& requested, bool unloadRemoved, const EnlightenSceneMapping& mapping)
{
    SystemChangeList list(kMemTempAlloc);
    if (m_LoadedSystems.Difference(requested, list) == 0)
        return;
    ApplySystemChanges(context, list, mapping, false);
    if (!unloadRemoved)
        return;
    // The list still holds the removed entries although ApplySystemChanges took them out of the
    // maps, so their data hashes can be used here as store keys.
    for (const HashMap128<Hash128>::Entry& removed : list.removed)
    {
        if (context.updateManager != nullptr)
            context.updateManager->Flush();
        context.store->RemoveSystem(removed.key);
    }
}

// Without an update manager nothing changes, not even the maps. With skipRemovals the removed
// entries are left live and do not count towards the counter request at the end.
void LiveSystems::ApplySystemChanges(LiveSystemsContext& context, SystemChangeList& list, const EnlightenSceneMapping& mapping,
                                     bool skipRemovals)
{
    HLRTManager* manager = context.updateManager;
    if (manager == nullptr)
        return;
    if (!skipRemovals)
    {
        for (const HashMap128<Hash128>::Entry& removed : list.removed)
        {
            const Hash128 guid = removed.value;
            const HashMap128<AtlasedSystem*>::Entry* live = m_SystemsByGuid.Find(guid);
            // The solution space has to be fetched while the GUID is still in m_SystemsByGuid,
            // that is, before the removals from the maps below.
            Enlighten::CpuSolutionSpace* space = live != nullptr && live->value != nullptr ? live->value->GetSolutionSpace(0) : nullptr;
            Enlighten::CpuSolutionSpace** spaces = static_cast<Enlighten::CpuSolutionSpace**>(
                Geo::GeoAlloc(sizeof(Enlighten::CpuSolutionSpace*), 8, kLiveSystemsSource, __LINE__, "solution spaces"));
            if (spaces != nullptr)
            {
                spaces[0] = space;
                manager->ReleaseSystemSolutionSpaces(spaces, 1);
            }
            // The solution spaces are handed back before the system itself goes. After that, every
            // trace of the GUID leaves the maps, or a later lookup would return a pointer to a
            // removed system.
            manager->RemoveSystem(GuidOfHash(guid), Enlighten::RemoveFlags::None);
            m_DataHashByGuid.Remove(guid);
            m_SystemsByGuid.Remove(guid);
            m_LoadedSystems.Remove(removed.key);
            // The list is kept sorted, which EraseSorted depends on; a GUID that stayed here would
            // still count as ready after its system had gone.
            if (context.albedoReadySystems != nullptr)
                EraseSorted(*context.albedoReadySystems, guid);
            if (spaces != nullptr)
                Geo::GeoFree(spaces, kLiveSystemsSource, __LINE__, "solution spaces");
        }
    }
    // Each addition looks its system up in the mapping twice a slot: a long list does it through
    // an index built once, not by walking the mapping each time.
    const MappingSystemIndex* index = nullptr;
    // Raw stack storage lets the index be constructed only for long lists, without a heap
    // allocation for the object itself. It also means that the destructor has to be called by hand
    // below.
    alignas(MappingSystemIndex) unsigned char indexMemory[sizeof(MappingSystemIndex)];
    // Seven additions walk the mapping directly; eight or more build the index and share it.
    if (list.added.size() >= kIndexedAdditions)
        index = new (indexMemory) MappingSystemIndex(mapping);
    for (const HashMap128<Hash128>::Entry& added : list.added)
        AddSystem(context, added.key, mapping, index);
    if (index != nullptr)
        index->~MappingSystemIndex();
    if (list.added.size() + (skipRemovals ? 0 : list.removed.size()) > 0)
        manager->SetUpdateCounters(-1);
}

// Works in stages: find the data, allocate the system, add it to the manager, acquire both
// outputs, allocate the solution space, then record it as live. Each failure after the allocation
// has to undo what the earlier stages gave the kit. The caller must have checked that the update
// manager is not null.
bool LiveSystems::AddSystem(LiveSystemsContext& context, const Hash128& dataHash, const EnlightenSceneMapping& mapping,
                            const MappingSystemIndex* index)
{
    HLRTManager* manager = context.updateManager;
    RadiosityData* data = context.store->FindSystem(dataHash);
    if (data == nullptr || data->core == nullptr)
    {
        MORIX_LOG_ERROR("Error adding Enlighten system data: %s. RadiosityData is missing.", LiveHashText(dataHash).c_str());
        return false;
    }
    // The GUID comes from the header of the precomputed core, not from the data hash; from here on
    // the kit and the GUID maps know the system by it.
    const Hash128 guid = HashOfGuid(data->core->m_Head.m_SystemId);
    // A visibility size of zero or less is passed as -1, any positive size as it is.
    AtlasedSystem* system = static_cast<AtlasedSystem*>(manager->AllocateSystem(
        data->inputWorkspace, data->visibilityData, Enlighten::AllocateSystemFlags::Default, data->visibilityBytes > 0 ? data->visibilityBytes : -1));
    if (system == nullptr)
    {
        MORIX_LOG_ERROR("Error adding Enlighten system %s: Failed to allocate system.", LiveHashText(dataHash).c_str());
        return false;
    }
    if (!manager->AddSystem(system))
    {
        manager->RemoveSystem(GuidOfHash(guid), Enlighten::RemoveFlags::None);
        MORIX_LOG_ERROR("Error adding Enlighten system %s: Failed to add system to manager.", LiveHashText(dataHash).c_str());
        return false;
    }
    const int32_t width = data->core->m_Head.m_OutputWidth;
    const int32_t height = data->core->m_Head.m_OutputHeight;
    const bool rgb9e5 = context.irradianceFormat == kTexFormatRGB9E5;
    // Slot 0 is irradiance in the context's format, slot 1 directionality, which is RGBA32
    // whatever the irradiance format.
    const int32_t formats[2] = {context.irradianceFormat, kTexFormatRGBA32};
    Enlighten::IGpuTexture* textures[2] = {nullptr, nullptr};
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        // The pitch is that of the whole atlas, not of the system's rectangle, because the kit's
        // output is written straight into the atlas. A GUID without an atlas gives 0, and Acquire
        // then returns null.
        const int32_t rowBytes = GetAtlasRowBytes(mapping, guid, formats[slot], index);
        uint8_t* address = context.atlases->Acquire(guid, *system, slot, width, height, mapping, *context.store, index);
        // Only irradiance can be RGB9E5, so slot 1 gets the Rgba8 code even when slot 0 does not.
        const GIOutputTextureCode code = slot == 0 && rgb9e5 ? GIOutputTextureCode::Rgb9e5 : GIOutputTextureCode::Rgba8;
        textures[slot] = MorixGPUTexture::Create(MorixGPUTextureUpdater::Create(code, rowBytes, address, width, height, context.colorSpace, slot));
    }
    Enlighten::CpuSolutionSpace* space = manager->AllocateSystemSolutionSpace(
        data->core, textures, rgb9e5 ? Enlighten::IrradianceFormatKind::Rgb9e5 : Enlighten::IrradianceFormatKind::Rgbm);
    if (space == nullptr)
    {
        // The kit took nothing: the output handles are still ours. The system goes too, or the
        // kit would go on solving over data the store may free, as it is not live to us.
        for (Enlighten::IGpuTexture* texture : textures)
            if (texture != nullptr)
                texture->Release();
        manager->RemoveSystem(GuidOfHash(guid), Enlighten::RemoveFlags::None);
        MORIX_LOG_ERROR("Error adding Enlighten system %s: Failed to allocate system solution space.", LiveHashText(dataHash).c_str());
        return false;
    }
    // Ties the space to the system, so that ApplySystemChanges can later get it back through
    // GetSolutionSpace(0) and release it.
    system->SetSolutionSpaces(&space, 1);
    // Goes to the worker as a queued command that names the system by GUID, not as a direct call.
    // The environment GUID is read as two 64-bit words, so its pointer must not be null here.
    manager->GetWorker()->EnqueueCommand<SystemGuidCommand>(GuidOfHash(guid), &Enlighten::CpuSystem::SetEnvironmentId, context.environmentGuid[0],
                                                            context.environmentGuid[1]);
    // Nothing can fail from here on, so the maps never list a half-built system.
    m_LoadedSystems.Append(dataHash, guid);
    m_SystemsByGuid.Append(guid, system);
    // The kit refuses a GUID it holds and a removal drops the GUID's entry, so the key is new:
    // appended without the lookup, whose normalising would sort the map once per addition.
    m_DataHashByGuid.Append(guid, dataHash);
    // The list stays sorted and free of duplicates, so a system that is added again before its
    // albedo is handled waits there once.
    if (context.pendingAlbedoSystems != nullptr)
        InsertSortedUnique(*context.pendingAlbedoSystems, guid);
    return true;
}

// Follows the same path as UpdateSystems: difference, change, then a flush before each unload. The
// index says where in the probe output each set's records begin.
void LiveSystems::UpdateProbeSets(LiveSystemsContext& context, HashSet128& requested, bool unloadRemoved, const ProbeSetLookup& index)
{
    SystemChangeList list(kMemTempAlloc);
    // No difference means no change to the kit and no request to reset its counters.
    if (m_LoadedProbeSets.Difference(requested, list) == 0)
        return;
    ApplyProbeSetChanges(context, list, index);
    if (!unloadRemoved)
        return;
    for (const HashMap128<Hash128>::Entry& removed : list.removed)
    {
        if (context.updateManager != nullptr)
            context.updateManager->Flush();
        context.store->RemoveProbeSet(removed.key);
    }
}

void LiveSystems::ApplyProbeSetChanges(LiveSystemsContext& context, SystemChangeList& list, const ProbeSetLookup& index)
{
    HLRTManager* manager = context.updateManager;
    if (manager == nullptr)
        return;
    for (const HashMap128<Hash128>::Entry& removed : list.removed)
    {
        // The kit's object goes before the map entries. The list keeps its own key and value,
        // which the calling update still needs for the unload.
        manager->RemoveProbeSet(GuidOfHash(removed.value), Enlighten::RemoveFlags::None);
        m_DataHashByGuid.Remove(removed.value);
        m_ProbeSetsByGuid.Remove(removed.value);
        m_LoadedProbeSets.Remove(removed.key);
    }
    for (const HashMap128<Hash128>::Entry& added : list.added)
    {
        ProbeSetData* data = context.store->FindProbeSet(added.key);
        // A set with the invalid GUID could not be told apart in the GUID maps, so it is refused
        // together with missing data; the other additions go on.
        if (data == nullptr || data->core == nullptr || data->core->m_Head.m_ProbeSetId == Geo::GeoGuid::Invalid)
        {
            MORIX_LOG_ERROR("Error adding Enlighten probeset %s: Data not available.", LiveHashText(added.key).c_str());
            continue;
        }
        // AddProbeSet fills the two GUID maps itself, while the loaded map is filled here, so a
        // direct caller of AddProbeSet has to record the set as loaded on its own.
        if (AddProbeSet(context, added.key, *data, index))
            m_LoadedProbeSets.Append(added.key, HashOfGuid(data->core->m_Head.m_ProbeSetId));
    }
    if (list.GetTotalCount() > 0)
        manager->SetUpdateCounters(-1);
}

bool LiveSystems::AddProbeSet(LiveSystemsContext& context, const Hash128& dataHash, ProbeSetData& data, const ProbeSetLookup& index)
{
    HLRTManager* manager = context.updateManager;
    // A negative offset means that the set has no place in the probe output; it is left out
    // without a log line.
    const int32_t first = FindProbeSetOffset(index, dataHash);
    if (first < 0)
        return false;
    const int32_t count = data.core->m_Head.m_ProbeCount;
    // The probe set writes its records from its first on: they must all be ours.
    if (count < 0 || int64_t(first) + count > GetProbeRecordCount() || data.positions == nullptr)
    {
        MORIX_LOG_ERROR("Error adding Enlighten probe set: Failed to allocate probe set %s.", LiveHashText(dataHash).c_str());
        return false;
    }
    // The output address counts floats and the size counts bytes: a set of 12 probes that starts
    // at record 10 writes from float 270 on and gets 1296 bytes. The address points into
    // m_ProbeOutput, so that buffer must not move while the set is live.
    Enlighten::CpuProbeSet* probeSet =
        manager->AllocateProbeSet(data.core, false, data.positions->positions.data(), 9, m_ProbeOutput.data() + size_t(first) * kProbeRecordFloats,
                                  int32_t(kProbeRecordFloats * sizeof(float)) * count);
    if (probeSet == nullptr)
    {
        MORIX_LOG_ERROR("Error adding Enlighten probe set: Failed to allocate probe set %s.", LiveHashText(dataHash).c_str());
        return false;
    }
    // The manager did not take the set, so it is still ours to release.
    if (!manager->AddProbeSet(probeSet))
    {
        probeSet->Release();
        MORIX_LOG_ERROR("Error adding Enlighten probe set: Failed to add probe set %s to update manager.", LiveHashText(dataHash).c_str());
        return false;
    }
    const Hash128 guid = HashOfGuid(data.core->m_Head.m_ProbeSetId);
    manager->GetWorker()->EnqueueCommand<ProbeSetGuidCommand>(probeSet->GetId(), &Enlighten::CpuProbeSet::SetEnvironmentId,
                                                              context.environmentGuid[0], context.environmentGuid[1]);
    // A GUID that is already known keeps its outputVersion and gets the new pointer; a new one
    // starts at version 0.
    if (HashMap128<LiveProbeSet>::Entry* entry = m_ProbeSetsByGuid.Find(guid))
        entry->value.probeSet = probeSet;
    else
        m_ProbeSetsByGuid.Append(guid, LiveProbeSet{probeSet, 0});
    // An overwrite, not a plain append: ResizeProbeOutput takes the set out of the other two maps
    // but leaves its data hash here, so the entry may already exist.
    SetDataHash(guid, dataHash);
    return true;
}

// Requests an empty set, so that everything live becomes a removal. Nothing is added, hence the
// empty probe lookup will do.
void LiveSystems::RemoveAll(LiveSystemsContext& context, bool unloadData, const EnlightenSceneMapping& mapping)
{
    HashSet128 none(kMemTempAlloc);
    UpdateSystems(context, none, unloadData, mapping);
    UpdateProbeSets(context, none, unloadData, ProbeSetLookup(kMemTempAlloc));
}

void LiveSystems::ResizeProbeOutput(LiveSystemsContext& context, int32_t count)
{
    if (context.updateManager != nullptr)
    {
        context.updateManager->Flush();
        // The live probe sets write into the buffer about to move: out of the kit first (the
        // kit lets them go on its thread, hence the second flush), back at the next update.
        if (!m_LoadedProbeSets.Empty())
        {
            for (const HashMap128<Hash128>::Entry& entry : m_LoadedProbeSets.Entries())
            {
                context.updateManager->RemoveProbeSet(GuidOfHash(entry.value), Enlighten::RemoveFlags::None);
                m_ProbeSetsByGuid.Remove(entry.value);
            }
            // Emptying the loaded map is what makes the next UpdateProbeSets see every requested
            // set as an addition again.
            m_LoadedProbeSets.Clear();
            context.updateManager->Flush();
        }
    }
    // A negative count is taken as zero; 100 records make 2700 floats.
    m_ProbeOutput.resize_initialized(size_t(count > 0 ? count : 0) * kProbeRecordFloats, 0.0f);
    // The resize alone could leave records from before in place; the fill clears those too, so no
    // earlier lighting is published.
    std::fill(m_ProbeOutput.begin(), m_ProbeOutput.end(), 0.0f);
}

// Hands over all records, including the zeroed ones of sets that are not live yet.
void LiveSystems::PublishProbeOutput(LightProbes* probes)
{
    if (probes == nullptr)
        return;
    probes->SetRealtimeCoefficients(reinterpret_cast<const SphericalHarmonicsL2*>(m_ProbeOutput.data()), size_t(GetProbeRecordCount()));
}
} // namespace morix

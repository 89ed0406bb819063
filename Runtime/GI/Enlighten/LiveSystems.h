#pragma once
// The systems and probe sets live in the kit's update manager, kept equal to what a scene
// requests. A system is live once it was allocated, given its two output textures (its
// rectangles of its atlas's irradiance and directionality textures) and a solution space, and
// added; a probe set once it was allocated over its records of the probe output and added.
// Each change list (the difference between the requested hashes and the live ones) removes
// before it adds and ends with the update-counter request; unloading a removed one's data from
// the GI data store waits for a flush, since the kit's threads may still read it.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Runtime/GI/Enlighten/HashMap128.h"
#include "Runtime/GI/Enlighten/HashSet128.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"

namespace Enlighten
{
class CpuProbeSet;
}

namespace morix
{
class AtlasedSystem;
class EnlightenSceneMapping;
class GIDataStore;
class HLRTManager;
class LightProbes;
class MappingSystemIndex;
struct ProbeSetData;
class RealtimeAtlasSet;

// What the live sets work with, owned by the realtime-GI manager.
struct LiveSystemsContext
{
    HLRTManager* updateManager = nullptr;
    GIDataStore* store = nullptr;
    RealtimeAtlasSet* atlases = nullptr;
    const uint64_t* environmentGuid = nullptr;
    int32_t irradianceFormat = 22; // the irradiance atlas's texture format
    int32_t colorSpace = 0;
    dynamic_array<Hash128>* pendingAlbedoSystems = nullptr;
    dynamic_array<Hash128>* albedoReadySystems = nullptr;
};

struct LiveProbeSet
{
    Enlighten::CpuProbeSet* probeSet = nullptr;
    int32_t outputVersion = 0;
};

using SystemChangeList = HashMap128Difference<Hash128>;

class LiveSystems
{
public:
    static constexpr size_t kProbeRecordFloats = 27;

    LiveSystems();
    ~LiveSystems();

    // The live systems follow requested (nothing when the digests agree); removed ones are
    // unloaded from the store when asked, each after a flush.
    void UpdateSystems(LiveSystemsContext& context, HashSet128& requested, bool unloadRemoved, const EnlightenSceneMapping& mapping);
    void ApplySystemChanges(LiveSystemsContext& context, SystemChangeList& list, const EnlightenSceneMapping& mapping, bool skipRemovals);
    void UpdateProbeSets(LiveSystemsContext& context, HashSet128& requested, bool unloadRemoved, const ProbeSetLookup& index);
    void ApplyProbeSetChanges(LiveSystemsContext& context, SystemChangeList& list, const ProbeSetLookup& index);
    bool AddProbeSet(LiveSystemsContext& context, const Hash128& dataHash, ProbeSetData& data, const ProbeSetLookup& index);
    void RemoveAll(LiveSystemsContext& context, bool unloadData, const EnlightenSceneMapping& mapping);

    // The kit's system of a live data hash, or null.
    AtlasedSystem* FindLiveSystem(const LiveSystemsContext& context, const Hash128& dataHash);
    // The data hash of a live GUID (zero when unknown).
    Hash128 FindDataHashByGuid(const Hash128& guid);

    // Flushes, takes the live probe sets out of the kit (they write into the old buffer; the
    // next UpdateProbeSets adds them again), then count zeroed records.
    void ResizeProbeOutput(LiveSystemsContext& context, int32_t count);
    // Hands the records to the light probes as their realtime output.
    void PublishProbeOutput(LightProbes* probes);
    int32_t GetProbeRecordCount() const { return int32_t(m_ProbeOutput.size() / kProbeRecordFloats); }
    const dynamic_array<float>& GetProbeOutput() const { return m_ProbeOutput; }

    HashMap128<Hash128>& GetLoadedSystems() { return m_LoadedSystems; }
    HashMap128<Hash128>& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    HashMap128<AtlasedSystem*>& GetSystemsByGuid() { return m_SystemsByGuid; }
    HashMap128<LiveProbeSet>& GetProbeSetsByGuid() { return m_ProbeSetsByGuid; }

private:
    void SetDataHash(const Hash128& guid, const Hash128& dataHash);
    bool AddSystem(LiveSystemsContext& context, const Hash128& dataHash, const EnlightenSceneMapping& mapping, const MappingSystemIndex* index);

    HashMap128<Hash128> m_LoadedSystems;    // data hash -> GUID
    HashMap128<Hash128> m_LoadedProbeSets;  // data hash -> GUID
    HashMap128<Hash128> m_DataHashByGuid;   // GUID -> data hash
    HashMap128<AtlasedSystem*> m_SystemsByGuid;
    HashMap128<LiveProbeSet> m_ProbeSetsByGuid;
    dynamic_array<float> m_ProbeOutput;
};
} // namespace morix

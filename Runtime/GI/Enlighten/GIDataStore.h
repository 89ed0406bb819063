#pragma once
// The GI data store: what the player has read of the GI data files, one RadiosityData per
// system and one ProbeSetData per probe set, each under its data hash, with the sets of hashes
// loaded (committed) and loaded since the last commit. A system is newly loaded once its core,
// RGBX texture and texel image are in; removing one releases its data and takes it out of both
// sets. RadiosityData also owns the dynamic material buffers through which albedo and emission
// reach the solver, made on first use.
//
// Threads: main thread. While a system or probe set is live in the update manager its owner
// removes it from the update manager and flushes before the store releases its data.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GI/Enlighten/HashSet128.h"
#include "PlatformLayers/Enlighten/EnlightenMaterials.h"
#include "PlatformLayers/Enlighten/EnlightenRecords.h"

namespace Geo
{
class GeoRGBXTexture;
}

namespace morix
{
struct GITexelImage;
struct ProbeSetPositions;

// The data of one GI system, each item null until it is filled.
class RadiosityData
{
public:
    RadiosityData() = default;
    ~RadiosityData() { Release(); }
    RadiosityData(const RadiosityData&) = delete;
    RadiosityData& operator=(const RadiosityData&) = delete;

    // Each makes the dynamic buffers first when they are missing; null when they cannot be made.
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();
    // The albedo texture's size from the core (false without a core).
    bool GetAlbedoTextureSize(int32_t& width, int32_t& height) const;
    // The five dynamic items together (false, none made, without the input workspace, the core
    // or the material data).
    bool CreateDynamicBuffers();
    void ReleaseDynamicBuffers();
    // Every item, in its order.
    void Release();
    // The texture data as it is, without making it.
    uint8_t* GetAlbedoTextureDataIfMade() const { return albedoTextureData; }
    uint8_t* GetEmissiveTextureDataIfMade() const { return emissiveTextureData; }

    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    void* visibilityData = nullptr;
    Enlighten::RadSystemCore* core = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Geo::GeoRGBXTexture* rgbxTexture = nullptr;
    GITexelImage* texelImage = nullptr;
    uint8_t* albedoTextureData = nullptr;   // W x H x 4 bytes
    uint8_t* emissiveTextureData = nullptr; // W x H x 8 bytes
    Enlighten::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* albedoBuffer = nullptr;
    Enlighten::EmissiveBuffer* emissiveBuffer = nullptr;
    // The visibility file's stored length, which the update manager holds the data against.
    int32_t visibilityBytes = 0;
};

struct ProbeSetData
{
    ProbeSetData() = default;
    ~ProbeSetData() { Release(); }
    ProbeSetData(const ProbeSetData&) = delete;
    ProbeSetData& operator=(const ProbeSetData&) = delete;
    void Release();

    Enlighten::RadProbeSetCore* core = nullptr;
    ProbeSetPositions* positions = nullptr;
};

class GIDataStore
{
public:
    GIDataStore();
    // Releases whatever is still held.
    ~GIDataStore();
    GIDataStore(const GIDataStore&) = delete;
    GIDataStore& operator=(const GIDataStore&) = delete;

    RadiosityData* FindSystem(const Hash128& hash) const;
    ProbeSetData* FindProbeSet(const Hash128& hash) const;

    // The four steps of loading a system, each one file (logged when it fails). The core step
    // loads the core, then the RGBX texture and the texel image: a failure of either of the
    // last two removes the whole system; all three make the hash newly loaded.
    bool LoadSystemInputWorkspace(const String& dataFolder, const Hash128& hash);
    bool LoadSystemVisibility(const String& dataFolder, const Hash128& hash);
    bool LoadSystemCore(const String& dataFolder, const Hash128& hash);
    bool LoadSystemMaterialData(const String& dataFolder, const Hash128& hash);
    // All four in that order, each run; true when all succeed.
    bool LoadSystem(const String& dataFolder, const Hash128& hash);
    // The core, then the positions (whose failure removes the probe set).
    bool LoadProbeSet(const String& dataFolder, const Hash128& hash);

    void RemoveSystem(const Hash128& hash);
    void RemoveProbeSet(const Hash128& hash);
    // Remove what the set no longer holds (nothing when the digests agree).
    void RetainSystems(HashSet128& systems);
    void RetainProbeSets(HashSet128& probeSets);
    // Removes every system the predicate finds not live (the manager's FindLiveSystem).
    using IsLive = bool (*)(const Hash128& hash, void* user);
    void RemoveUnused(IsLive isLive, void* user);
    void CommitNewlyLoaded();
    void ReleaseAllDynamicBuffers();

    HashSet128& GetLoadedSystems() { return m_LoadedSystems; }
    HashSet128& GetNewlyLoadedSystems() { return m_NewlyLoadedSystems; }
    HashSet128& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    HashSet128& GetNewlyLoadedProbeSets() { return m_NewlyLoadedProbeSets; }
    size_t GetSystemCount() const { return m_Systems.size(); }
    size_t GetProbeSetCount() const { return m_ProbeSets.size(); }
    // The hashes of the systems map, in order.
    void GetSystemHashes(dynamic_array<Hash128>& hashes) const;

private:
    template<class Data>
    struct Entry
    {
        Hash128 hash;
        Data* data;
    };
    RadiosityData& FindOrCreateSystem(const Hash128& hash);
    ProbeSetData& FindOrCreateProbeSet(const Hash128& hash);

    HashSet128 m_LoadedSystems;
    HashSet128 m_NewlyLoadedSystems;
    dynamic_array<Entry<RadiosityData>> m_Systems{kMemGI};
    HashSet128 m_LoadedProbeSets;
    HashSet128 m_NewlyLoadedProbeSets;
    dynamic_array<Entry<ProbeSetData>> m_ProbeSets{kMemGI};
};
} // namespace morix

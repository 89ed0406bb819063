/*
 * Keeps GI data read from files in two arrays sorted by hash, with sets that track which hashes
 * are loaded. A load step reads into a local first, then finds or creates the entry, releases the
 * old item and stores the new one. The entry's object owns what it is given, and deleting it
 * releases everything. Dynamic buffers come later, built by the getters once the input workspace,
 * core and material data are present. A hash starts out newly loaded, CommitNewlyLoaded moves it
 * to the loaded set, and the Retain calls look at the loaded sets alone.
 */
#include "Runtime/GI/Enlighten/GIDataStore.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GITexelImage.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "PlatformLayers/Enlighten/GeoRGBXTexture.h"

namespace morix
{
namespace
{
constexpr const char* kWorkspaceName = "DynamicMaterialWorkspace";
constexpr const char* kAlbedoName = "AlbedoBuffer";
constexpr const char* kEmissiveName = "EmissiveBuffer";
constexpr const char* kAlbedoTextureName = "AlbedoTextureData";
constexpr const char* kEmissiveTextureName = "EmissiveTextureData";

// A size of 0 gives null, which the callers handle just like a failed allocation.
void* KitAllocate(size_t bytes, const char* what) { return bytes > 0 ? GEO_ALIGNED_MALLOC(bytes, 16, what) : nullptr; }

// Takes the pointer by reference so that the caller's own variable becomes null; a second call on
// it then does nothing.
template<class Pointer>
void KitFree(Pointer*& memory, const char* what)
{
    if (memory != nullptr)
        GEO_ALIGNED_FREE(memory, what);
    memory = nullptr;
}

// Binary search for the first entry whose hash is not less than the key, which works only while
// the array stays sorted by hash. With hashes 10, 20 and 30, key 20 gives the second entry, key 25
// the third and key 40 the end. Callers therefore test for the end and for an equal hash before
// using the result; for an absent key it is the place to insert.
template<class EntryArray>
auto LowerBound(EntryArray& entries, const Hash128& hash)
{
    return std::lower_bound(entries.begin(), entries.end(), hash, [](const auto& entry, const Hash128& key) { return entry.hash < key; });
}
} // namespace

bool RadiosityData::GetAlbedoTextureSize(int32_t& width, int32_t& height) const
{
    return core != nullptr && Enlighten::GetTextureSize(core, 1, width, height);
}

bool RadiosityData::CreateDynamicBuffers()
{
    if (inputWorkspace == nullptr || core == nullptr || materialData == nullptr)
        return false;
    // The members are overwritten below, so blocks from an earlier call are freed first.
    ReleaseDynamicBuffers();
    void* workspaceMemory = KitAllocate(Enlighten::CalcDynamicMaterialWorkspaceSize(materialData), kWorkspaceName);
    if (workspaceMemory != nullptr)
        dynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(materialData, workspaceMemory);
    // When creation fails no member owns the block, so it is freed here. On success
    // ReleaseDynamicBuffers later frees the member's address, so the created object must begin at
    // the start of its block. The albedo and emissive buffers below follow the same pattern.
    if (dynamicMaterialWorkspace == nullptr)
        KitFree(workspaceMemory, kWorkspaceName);
    void* albedoMemory = KitAllocate(Enlighten::CalcAlbedoBufferSize(inputWorkspace), kAlbedoName);
    if (albedoMemory != nullptr)
        albedoBuffer = Enlighten::CreateAlbedoBuffer(inputWorkspace, albedoMemory);
    if (albedoBuffer == nullptr)
        KitFree(albedoMemory, kAlbedoName);
    void* emissiveMemory = KitAllocate(Enlighten::CalcEmissiveBufferSize(inputWorkspace), kEmissiveName);
    if (emissiveMemory != nullptr)
        emissiveBuffer = Enlighten::CreateEmissiveBuffer(inputWorkspace, emissiveMemory);
    if (emissiveBuffer == nullptr)
        KitFree(emissiveMemory, kEmissiveName);
    int32_t width = 0, height = 0;
    // Without a usable size both texture pointers stay null, and the check at the end fails the
    // whole call.
    if (GetAlbedoTextureSize(width, height) && width > 0 && height > 0)
    {
        // Widened before multiplying, so the product is not an int32_t one. A 64 x 32 texture has
        // 2048 texels: 8192 bytes of albedo and 16384 of emission.
        const size_t texels = size_t(width) * size_t(height);
        albedoTextureData = static_cast<uint8_t*>(KitAllocate(texels * 4, kAlbedoTextureName));
        emissiveTextureData = static_cast<uint8_t*>(KitAllocate(texels * 8, kEmissiveTextureName));
        if (albedoTextureData != nullptr)
            memset(albedoTextureData, 0, texels * 4);
        if (emissiveTextureData != nullptr)
            memset(emissiveTextureData, 0, texels * 8);
    }
    // All five, or none.
    if (dynamicMaterialWorkspace == nullptr || albedoBuffer == nullptr || emissiveBuffer == nullptr || albedoTextureData == nullptr ||
        emissiveTextureData == nullptr)
    {
        // A partial set is dropped, so each getter can tell from its own pointer alone whether the
        // set exists.
        ReleaseDynamicBuffers();
        return false;
    }
    return true;
}

// Leaves the five pointers null, which makes the next getter build the set again. Rebuilt textures
// start at zero, so their earlier contents are lost.
void RadiosityData::ReleaseDynamicBuffers()
{
    KitFree(dynamicMaterialWorkspace, kWorkspaceName);
    KitFree(albedoBuffer, kAlbedoName);
    KitFree(emissiveBuffer, kEmissiveName);
    KitFree(albedoTextureData, kAlbedoTextureName);
    KitFree(emissiveTextureData, kEmissiveTextureName);
}

// A failed build is not remembered: while an input is missing, each call tries again and returns
// null. Pointers handed out earlier are stale after ReleaseDynamicBuffers. The four getters below
// work the same way.
uint8_t* RadiosityData::GetAlbedoTextureData()
{
    if (albedoTextureData == nullptr)
        CreateDynamicBuffers();
    return albedoTextureData;
}

uint8_t* RadiosityData::GetEmissiveTextureData()
{
    if (emissiveTextureData == nullptr)
        CreateDynamicBuffers();
    return emissiveTextureData;
}

Enlighten::AlbedoBuffer* RadiosityData::GetAlbedoBuffer()
{
    if (albedoBuffer == nullptr)
        CreateDynamicBuffers();
    return albedoBuffer;
}

Enlighten::EmissiveBuffer* RadiosityData::GetEmissiveBuffer()
{
    if (emissiveBuffer == nullptr)
        CreateDynamicBuffers();
    return emissiveBuffer;
}

Enlighten::DynamicMaterialWorkspace* RadiosityData::GetDynamicMaterialWorkspace()
{
    if (dynamicMaterialWorkspace == nullptr)
        CreateDynamicBuffers();
    return dynamicMaterialWorkspace;
}

// Pointers are set to null after their release because the destructor calls this again, and
// nothing may be freed twice.
void RadiosityData::Release()
{
    ReleaseInputWorkspace(inputWorkspace);
    inputWorkspace = nullptr;
    ReleaseVisibilityData(visibilityData);
    visibilityData = nullptr;
    visibilityBytes = 0;
    ReleaseRadSystemCore(core);
    core = nullptr;
    ReleaseClusterAlbedoWorkspaceMaterialData(materialData);
    materialData = nullptr;
    if (rgbxTexture != nullptr)
        rgbxTexture->Release();
    rgbxTexture = nullptr;
    GITexelImage::Destroy(texelImage);
    texelImage = nullptr;
    ReleaseDynamicBuffers();
}

void ProbeSetData::Release()
{
    ReleaseRadProbeSetCore(core);
    core = nullptr;
    ProbeSetPositions::Destroy(positions);
    positions = nullptr;
}

GIDataStore::GIDataStore() = default;

GIDataStore::~GIDataStore()
{
    for (Entry<RadiosityData>& entry : m_Systems)
        MORIX_DELETE(entry.data, kMemGI);
    for (Entry<ProbeSetData>& entry : m_ProbeSets)
        MORIX_DELETE(entry.data, kMemGI);
}

// Null when the hash has no entry. The object is allocated apart from the array, so the pointer
// stays valid while other entries come and go, until this hash is removed.
RadiosityData* GIDataStore::FindSystem(const Hash128& hash) const
{
    auto found = LowerBound(m_Systems, hash);
    return found != m_Systems.end() && found->hash == hash ? found->data : nullptr;
}

ProbeSetData* GIDataStore::FindProbeSet(const Hash128& hash) const
{
    auto found = LowerBound(m_ProbeSets, hash);
    return found != m_ProbeSets.end() && found->hash == hash ? found->data : nullptr;
}

// Inserting where the search stopped keeps the array sorted and free of duplicate hashes. A new
// object starts with its items null, and its hash enters no set here.
RadiosityData& GIDataStore::FindOrCreateSystem(const Hash128& hash)
{
    auto found = LowerBound(m_Systems, hash);
    if (found != m_Systems.end() && found->hash == hash)
        return *found->data;
    RadiosityData* data = MORIX_NEW(RadiosityData, kMemGI);
    m_Systems.insert(found, Entry<RadiosityData>{hash, data});
    return *data;
}

ProbeSetData& GIDataStore::FindOrCreateProbeSet(const Hash128& hash)
{
    auto found = LowerBound(m_ProbeSets, hash);
    if (found != m_ProbeSets.end() && found->hash == hash)
        return *found->data;
    ProbeSetData* data = MORIX_NEW(ProbeSetData, kMemGI);
    m_ProbeSets.insert(found, Entry<ProbeSetData>{hash, data});
    return *data;
}

// This step may create the entry before any core is loaded; only LoadSystemCore marks the hash
// newly loaded.
bool GIDataStore::LoadSystemInputWorkspace(const String& dataFolder, const Hash128& hash)
{
    Enlighten::InputWorkspace* workspace = nullptr;
    if (!LoadInputWorkspace(workspace, dataFolder, hash, false))
        return false;
    RadiosityData& data = FindOrCreateSystem(hash);
    ReleaseInputWorkspace(data.inputWorkspace);
    data.inputWorkspace = workspace;
    return true;
}

bool GIDataStore::LoadSystemVisibility(const String& dataFolder, const Hash128& hash)
{
    void* visibility = nullptr;
    int32_t bytes = 0;
    if (!LoadVisibilityData(visibility, dataFolder, hash, false, &bytes))
        return false;
    RadiosityData& data = FindOrCreateSystem(hash);
    ReleaseVisibilityData(data.visibilityData);
    data.visibilityData = visibility;
    // Replaced together with the buffer, so the length describes the data now held.
    data.visibilityBytes = bytes;
    return true;
}

bool GIDataStore::LoadSystemCore(const String& dataFolder, const Hash128& hash)
{
    Enlighten::RadSystemCore* core = nullptr;
    if (!LoadRadSystemCore(core, dataFolder, hash, false))
        return false;
    RadiosityData& data = FindOrCreateSystem(hash);
    ReleaseRadSystemCore(data.core);
    data.core = core;
    Geo::GeoRGBXTexture* texture = nullptr;
    GITexelImage* image = nullptr;
    const bool textureLoaded = LoadRGBXTexture(texture, dataFolder, hash, false);
    // Each result is stored as soon as it loads, even if the other one fails, so that the entry
    // owns it and the removal below releases it.
    if (textureLoaded)
    {
        if (data.rgbxTexture != nullptr)
            data.rgbxTexture->Release();
        data.rgbxTexture = texture;
    }
    const bool imageLoaded = LoadGITexelImage(image, dataFolder, hash, false);
    if (imageLoaded)
    {
        GITexelImage::Destroy(data.texelImage);
        data.texelImage = image;
    }
    if (!textureLoaded || !imageLoaded)
    {
        // The old core is already gone by now, so the whole entry goes, including items from
        // earlier steps. The reference data is dangling after this call.
        RemoveSystem(hash);
        return false;
    }
    m_NewlyLoadedSystems.Insert(hash);
    return true;
}

bool GIDataStore::LoadSystemMaterialData(const String& dataFolder, const Hash128& hash)
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    if (!LoadClusterAlbedoWorkspaceMaterialData(materialData, dataFolder, hash, false))
        return false;
    RadiosityData& data = FindOrCreateSystem(hash);
    // The dynamic buffers were built over the old material data.
    data.ReleaseDynamicBuffers();
    // Freed only after the buffers built over it; the next getter builds them again over the new
    // data.
    ReleaseClusterAlbedoWorkspaceMaterialData(data.materialData);
    data.materialData = materialData;
    return true;
}

// The results are kept in variables because chaining the calls with && would skip the later files
// after a failure. A false return may still leave an entry holding items that did load.
bool GIDataStore::LoadSystem(const String& dataFolder, const Hash128& hash)
{
    const bool workspace = LoadSystemInputWorkspace(dataFolder, hash);
    const bool visibility = LoadSystemVisibility(dataFolder, hash);
    const bool core = LoadSystemCore(dataFolder, hash);
    const bool materialData = LoadSystemMaterialData(dataFolder, hash);
    return workspace && visibility && core && materialData;
}

bool GIDataStore::LoadProbeSet(const String& dataFolder, const Hash128& hash)
{
    Enlighten::RadProbeSetCore* core = nullptr;
    if (!LoadRadProbeSetCore(core, dataFolder, hash, false))
        return false;
    ProbeSetData& data = FindOrCreateProbeSet(hash);
    ReleaseRadProbeSetCore(data.core);
    data.core = core;
    ProbeSetPositions* positions = nullptr;
    if (!LoadProbeSetPositions(positions, dataFolder, hash, false))
    {
        // The core was already replaced, and keeping it would pair it with missing or older
        // positions.
        RemoveProbeSet(hash);
        return false;
    }
    ProbeSetPositions::Destroy(data.positions);
    data.positions = positions;
    m_NewlyLoadedProbeSets.Insert(hash);
    return true;
}

// The object is deleted while the iterator still points at its entry. The hash is read again after
// the erase, so the argument must not refer to the erased entry's own hash. Both sets are updated
// even when no entry was found.
void GIDataStore::RemoveSystem(const Hash128& hash)
{
    auto found = LowerBound(m_Systems, hash);
    if (found != m_Systems.end() && found->hash == hash)
    {
        MORIX_DELETE(found->data, kMemGI);
        m_Systems.erase(found);
    }
    m_LoadedSystems.Remove(hash);
    m_NewlyLoadedSystems.Remove(hash);
}

void GIDataStore::RemoveProbeSet(const Hash128& hash)
{
    auto found = LowerBound(m_ProbeSets, hash);
    if (found != m_ProbeSets.end() && found->hash == hash)
    {
        MORIX_DELETE(found->data, kMemGI);
        m_ProbeSets.erase(found);
    }
    m_LoadedProbeSets.Remove(hash);
    m_NewlyLoadedProbeSets.Remove(hash);
}

// Only committed hashes are compared, so a newly loaded system is not dropped for being absent
// from the argument. With A, B and C loaded and B, C and D wanted, A is removed; D is not loaded
// here.
void GIDataStore::RetainSystems(HashSet128& systems)
{
    if (m_LoadedSystems.GetDigest() == systems.GetDigest())
        return;
    HashSet128Difference difference;
    HashSet128::Difference(m_LoadedSystems, systems, difference);
    for (const Hash128& hash : difference.toRemove)
        RemoveSystem(hash);
}

void GIDataStore::RetainProbeSets(HashSet128& probeSets)
{
    if (m_LoadedProbeSets.GetDigest() == probeSets.GetDigest())
        return;
    HashSet128Difference difference;
    HashSet128::Difference(m_LoadedProbeSets, probeSets, difference);
    for (const Hash128& hash : difference.toRemove)
        RemoveProbeSet(hash);
}

// A null predicate removes all systems. Probe sets are left alone.
void GIDataStore::RemoveUnused(IsLive isLive, void* user)
{
    // Hashes are collected first because RemoveSystem erases from m_Systems, which must not happen
    // while the loop walks it.
    HashSet128 unused(kMemTempAlloc);
    for (const Entry<RadiosityData>& entry : m_Systems)
        if (isLive == nullptr || !isLive(entry.hash, user))
            unused.Insert(entry.hash);
    for (const Hash128& hash : unused.GetHashes())
        RemoveSystem(hash);
}

// Until this runs, the Retain calls do not see what was just loaded.
void GIDataStore::CommitNewlyLoaded()
{
    struct Pair
    {
        HashSet128& newly;
        HashSet128& loaded;
    };
    // Pair holds references, so the copy made by the loop still fills and clears the store's own
    // sets.
    for (Pair pair : {Pair{m_NewlyLoadedSystems, m_LoadedSystems}, Pair{m_NewlyLoadedProbeSets, m_LoadedProbeSets}})
    {
        for (const Hash128& hash : pair.newly.GetHashes())
            pair.loaded.Insert(hash);
        pair.newly.Clear();
    }
}

// Frees only what can be built again; the data read from files stays.
void GIDataStore::ReleaseAllDynamicBuffers()
{
    for (Entry<RadiosityData>& entry : m_Systems)
        entry.data->ReleaseDynamicBuffers();
}

// Replaces the previous contents of the array. The order is ascending because m_Systems is sorted.
void GIDataStore::GetSystemHashes(dynamic_array<Hash128>& hashes) const
{
    hashes.clear();
    for (const Entry<RadiosityData>& entry : m_Systems)
        hashes.push_back(entry.hash);
}
} // namespace morix

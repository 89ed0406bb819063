/*
 * Holds one record of three textures per system atlas, in an array sorted by atlas hash, and gives
 * each system the address of its rectangle. Acquire finds or creates the record, builds missing
 * textures and counts the user; UploadDirty sends changed slots on, and Publish passes the device
 * textures to the lightmap settings. Textures are kept as instance IDs and resolved at each use,
 * so one deleted elsewhere shows up as null. A record may go once no system uses it; ReleaseUnused
 * also wants it absent from the scene, which RecountReferences must have established first.
 */
#include "Runtime/GI/Enlighten/RealtimeAtlasTextures.h"

#include <algorithm>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "PlatformLayers/Enlighten/GeoRGBXTexture.h"

namespace morix
{
namespace
{
// A plain walk that returns the first match; MappingSystemIndex must give the same answer for
// duplicates.
const EnlightenSystemInformation* FindSystemOfGuid(const EnlightenSceneMapping& mapping, const Hash128& guid)
{
    for (const EnlightenSystemInformation& system : mapping.GetSystems())
        if (system.inputSystemHash == guid)
            return &system;
    return nullptr;
}

const EnlightenSystemInformation* FindSystemOfGuid(const EnlightenSceneMapping& mapping, const Hash128& guid, const MappingSystemIndex* index)
{
    return index != nullptr ? index->Find(guid) : FindSystemOfGuid(mapping, guid);
}

// Accepts a null system, so that a failed lookup can be passed straight in; an atlas index outside
// the mapping also gives null.
const EnlightenSystemAtlasInformation* AtlasOf(const EnlightenSceneMapping& mapping, const EnlightenSystemInformation* system)
{
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= mapping.GetSystemAtlases().size())
        return nullptr;
    return &mapping.GetSystemAtlases()[size_t(system->atlasIndex)];
}

String AtlasHashText(const Hash128& hash)
{
    uint8_t bytes[16];
    memcpy(bytes, &hash, sizeof(bytes));
    return FormatBytesHex(bytes);
}

// The record was placed into raw memory, so it is destroyed and freed in two steps. Its textures
// are not touched: ReleaseTextures has to run first where they should go too.
void DestroyRecord(RealtimeAtlasTextures* record)
{
    record->~RealtimeAtlasTextures();
    MORIX_FREE(kMemGI, record);
}

// The system's RGBX image copied into the slot-2 texture at the system's offset.
void FillAssembledAtlas(Texture2D& texture, const EnlightenSystemInformation& system, GIDataStore& store)
{
    const RadiosityData* data = store.FindSystem(system.radiositySystemHash);
    if (data == nullptr || data->rgbxTexture == nullptr || data->rgbxTexture->GetTexels() == nullptr)
        return;
    ImageBuffer destination;
    // The pixels are made the texture's own before writing, so that a buffer shared with another
    // holder does not change under it.
    if (!texture.UnshareData() || !texture.GetWritableImage(destination, 0, 0))
        return;
    const Geo::GeoRGBXTexture& rgbx = *data->rgbxTexture;
    const TextureFormat format = destination.GetFormat();
    ImageBuffer source;
    // The source is a view over the kit's texels, not a copy, and is read in the destination's
    // format. The const_cast serves the view's interface; the blit takes this image as its source.
    source.InitView(rgbx.GetWidth(), rgbx.GetHeight(), GetRowBytes(rgbx.GetWidth(), format), format, const_cast<uint8_t*>(rgbx.GetTexels()));
    ImageBuffer::BlitAtOffset(source, destination, system.atlasOffsetX, system.atlasOffsetY);
}
} // namespace

// Entries hold positions in the mapping's system list, not copies, so the index is good only while
// the mapping lives and its list stays the same.
MappingSystemIndex::MappingSystemIndex(const EnlightenSceneMapping& mapping) : m_Mapping(mapping), m_Entries(kMemTempAlloc)
{
    const dynamic_array<EnlightenSystemInformation>& systems = mapping.GetSystems();
    m_Entries.reserve(systems.size());
    for (size_t i = 0; i < systems.size(); ++i)
        m_Entries.push_back(Entry{systems[i].inputSystemHash, int32_t(i)});
    // Equal GUIDs are ordered by position, so lower_bound lands on the earliest one. With a GUID
    // at positions 2 and 5, Find returns 2, as the plain walk would.
    std::sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) {
        return a.guid < b.guid || (a.guid == b.guid && a.index < b.index);
    });
}

const EnlightenSystemInformation* MappingSystemIndex::Find(const Hash128& guid) const
{
    const Entry* found =
        std::lower_bound(m_Entries.begin(), m_Entries.end(), guid, [](const Entry& entry, const Hash128& hash) { return entry.guid < hash; });
    return found != m_Entries.end() && found->guid == guid ? &m_Mapping.GetSystems()[size_t(found->index)] : nullptr;
}

// Measures a row of the whole atlas, which is square with side atlasSize; 0 means that the GUID
// has no atlas in the mapping.
int32_t GetAtlasRowBytes(const EnlightenSceneMapping& mapping, const Hash128& guid, int32_t format, const MappingSystemIndex* index)
{
    const EnlightenSystemAtlasInformation* atlas = AtlasOf(mapping, FindSystemOfGuid(mapping, guid, index));
    return atlas != nullptr ? GetRowBytes(atlas->atlasSize, static_cast<TextureFormat>(format)) : 0;
}

// Frees the records but deletes no textures; ReleaseAll does that. Systems keep plain pointers to
// their records, so they must be done with them before this runs.
RealtimeAtlasSet::~RealtimeAtlasSet()
{
    for (const Entry& entry : m_Entries)
        DestroyRecord(entry.record);
    m_Entries.ReleaseStorage();
}

// Depends on the array being sorted by atlas hash, which Acquire keeps up by inserting at the
// lower bound.
RealtimeAtlasTextures* RealtimeAtlasSet::Find(const Hash128& atlasHash) const
{
    const Entry* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), atlasHash,
                                          [](const Entry& entry, const Hash128& hash) { return entry.atlasHash < hash; });
    return found != m_Entries.end() && found->atlasHash == atlasHash ? found->record : nullptr;
}

// Zero stands for no texture. An ID whose object is gone, or is not a Texture2D, also gives null,
// so callers treat a lost texture like one not yet built.
Texture2D* RealtimeAtlasSet::ResolveTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(Texture2D::GetStaticTypeRecord()) ? static_cast<Texture2D*>(object) : nullptr;
}

// Links the system to its atlas record, makes sure that the slot's texture exists and returns
// where the system's output starts in it. The record can be linked and the result still be null,
// when the output does not fit or has no pixels; callers have to handle both.
uint8_t* RealtimeAtlasSet::Acquire(const Hash128& guid, AtlasedSystem& system, int32_t slot, int32_t width, int32_t height,
                                   const EnlightenSceneMapping& mapping, GIDataStore& store, const MappingSystemIndex* systemIndex)
{
    // Every slot other than 1 is handled as irradiance.
    const int32_t index = slot == 1 ? 1 : 0;
    const EnlightenSystemInformation* entry = FindSystemOfGuid(mapping, guid, systemIndex);
    const EnlightenSystemAtlasInformation* atlas = AtlasOf(mapping, entry);
    if (atlas == nullptr)
    {
        system.atlas = nullptr;
        return nullptr;
    }
    RealtimeAtlasTextures* record = Find(atlas->atlasHash);
    // A record that is found gains a user at each call, so the two slots of one system are counted
    // separately.
    if (record != nullptr)
        record->users.fetch_add(1, std::memory_order_acq_rel);
    else
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemGI, sizeof(RealtimeAtlasTextures), 16);
        record = new (memory) RealtimeAtlasTextures();
        const Entry* at = std::lower_bound(m_Entries.begin(), m_Entries.end(), atlas->atlasHash,
                                           [](const Entry& e, const Hash128& hash) { return e.atlasHash < hash; });
        // The subtraction turns the constant search result into an iterator that insert accepts;
        // inserting at this place keeps the array sorted for Find.
        m_Entries.insert(m_Entries.begin() + (at - m_Entries.begin()), Entry{atlas->atlasHash, record});
    }
    const int32_t size = atlas->atlasSize;
    // Also true for a texture that was built earlier and has since been deleted. The new one is
    // marked dirty so that it is uploaded, and not valid because no output has been written to it
    // yet.
    if (ResolveTexture(record->textureIDs[index]) == nullptr)
    {
        Texture2D* texture = BuildSystemTexture(size, size, index == 0 ? GITextureType::Irradiance : GITextureType::Directionality);
        record->textureIDs[index] = texture != nullptr ? texture->GetInstanceID() : 0;
        record->dirty[index] = true;
        record->valid[index] = false;
    }
    // The third slot has no Acquire call of its own from AddSystem: it is filled along with
    // directionality, from the system's stored image instead of the kit's output. That is why it
    // is valid at once.
    if (index == 1)
    {
        Texture2D* assembled = ResolveTexture(record->textureIDs[2]);
        if (assembled == nullptr)
            assembled = BuildSystemTexture(size, size, GITextureType::Directionality);
        if (assembled != nullptr)
        {
            FillAssembledAtlas(*assembled, *entry, store);
            record->dirty[2] = true;
            record->valid[2] = true;
            record->textureIDs[2] = assembled->GetInstanceID();
        }
    }
    system.atlas = record;
    // Set before the checks below, so each early return leaves the slot marked as having no output
    // instead of an offset from an earlier call.
    system.outputOffsets[index] = AtlasedSystem::kNoOutput;

    Texture2D* texture = ResolveTexture(record->textureIDs[index]);
    // The kit writes width x height texels from the address with the atlas's pitch: an output
    // that does not fit, or a texture without pixels, gets nothing to write through.
    if (texture == nullptr || width < 0 || height < 0 || entry->atlasOffsetX < 0 || entry->atlasOffsetY < 0 ||
        int64_t(entry->atlasOffsetX) + width > size || int64_t(entry->atlasOffsetY) + height > size)
        return nullptr;
    // Comes before the data pointer is read, since unsharing may give the texture a different
    // buffer.
    texture->UnshareData();
    const TextureImageData* image = texture->GetImageData();
    TextureFormat format = image != nullptr ? image->GetFormat() : texture->GetTextureFormat();
    if (static_cast<int32_t>(format) == -1)
        format = kTexFormatARGB32;
    uint8_t* base = image != nullptr ? image->GetData() : nullptr;
    if (base == nullptr || image->GetWidth() < size || image->GetHeight() < size)
        return nullptr;
    // Whole rows down, then pixels across: with 1024-byte rows, 4-byte pixels and an offset of
    // (16, 8), this is 8 * 1024 + 16 * 4 = 8256.
    const size_t offset =
        size_t(GetRowBytes(size, format)) * size_t(entry->atlasOffsetY) + size_t(entry->atlasOffsetX) * size_t(GetBytesPerPixel(format));
    // The offset is kept beside the address, so that the place can be found again through
    // WritableOutput if the texture's buffer has changed.
    system.outputOffsets[index] = offset;
    return base + offset;
}

// Works the address out anew from the texture's present buffer and checks that the whole extent
// lies in it; null means that nothing may be written.
uint8_t* RealtimeAtlasSet::WritableOutput(const RealtimeAtlasTextures& record, int32_t slot, size_t offset, size_t extent)
{
    if (slot < 0 || slot >= RealtimeAtlasTextures::kSlotCount)
        return nullptr;
    Texture2D* texture = ResolveTexture(record.textureIDs[slot]);
    if (texture == nullptr || !texture->UnshareData())
        return nullptr;
    const TextureImageData* image = texture->GetImageData();
    uint8_t* base = image != nullptr ? image->GetData() : nullptr;
    // The kit writes into the first mip only.
    const uint64_t firstMip = base != nullptr ? uint64_t(GetRowBytes(image->GetWidth(), image->GetFormat())) * uint64_t(image->GetHeight()) : 0;
    const uint64_t bytes = std::min<uint64_t>(firstMip, image != nullptr ? image->GetDataSize() : 0);
    // Comparing with what is left after the offset avoids a sum that could overflow. Of 4096
    // bytes, offset 4000 leaves room for an extent of 96 but not 97.
    if (base == nullptr || offset > bytes || extent > bytes - offset)
        return nullptr;
    return base + offset;
}

// Refuses as a whole while any system uses the record, so callers must keep the record when this
// returns false.
bool RealtimeAtlasSet::ReleaseTextures(RealtimeAtlasTextures& record)
{
    if (record.users.load(std::memory_order_acquire) > 0)
    {
        MORIX_LOG_ERROR("Attempting to release atlas texture that is in use. Cannot release texture.");
        return false;
    }
    // The IDs are taken by reference and zeroed even where the texture was already gone, so a
    // second call finds nothing to delete.
    for (int32_t& id : record.textureIDs)
    {
        if (Texture2D* texture = ResolveTexture(id))
            Object::Delete(texture);
        id = 0;
    }
    return true;
}

void RealtimeAtlasSet::Erase(size_t index) { m_Entries.erase(m_Entries.begin() + index); }

// Goes from the end, so that erasing an entry does not shift those still to be visited.
void RealtimeAtlasSet::ReleaseAll()
{
    // A record still in use stays reachable by its systems until they are gone.
    for (size_t i = m_Entries.size(); i-- > 0;)
    {
        if (!ReleaseTextures(*m_Entries[i].record))
            continue;
        DestroyRecord(m_Entries[i].record);
        Erase(i);
    }
}

// All counts are cleared before any is raised, so the result reflects this mapping alone. Atlases
// without a record are passed over, and a hash listed twice counts twice.
void RealtimeAtlasSet::RecountReferences(const EnlightenSceneMapping& mapping)
{
    for (const Entry& entry : m_Entries)
        entry.record->sceneReferences.store(0, std::memory_order_release);
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
        if (RealtimeAtlasTextures* record = Find(atlas.atlasHash))
            record->sceneReferences.fetch_add(1, std::memory_order_acq_rel);
}

void RealtimeAtlasSet::ReleaseUnused()
{
    for (size_t i = m_Entries.size(); i-- > 0;)
    {
        RealtimeAtlasTextures& record = *m_Entries[i].record;
        // Both counts have to be zero: users stands for live systems, sceneReferences for the
        // mapping last counted. A record that the scene still names survives without systems, and
        // its textures can be used again.
        if (record.users.load(std::memory_order_acquire) != 0 || record.sceneReferences.load(std::memory_order_acquire) != 0)
            continue;
        ReleaseTextures(record);
        DestroyRecord(&record);
        Erase(i);
    }
}

bool RealtimeAtlasSet::UploadDirty()
{
    bool uploaded = false;
    for (const Entry& entry : m_Entries)
        for (int slot = 0; slot < RealtimeAtlasTextures::kSlotCount; ++slot)
        {
            if (!entry.record->dirty[slot])
                continue;
            // Cleared even if the texture no longer resolves, so a lost texture is not tried at
            // every call. The return value therefore says that some slot was dirty, not that a
            // texture was applied.
            entry.record->dirty[slot] = false;
            uploaded = true;
            if (Texture2D* texture = ResolveTexture(entry.record->textureIDs[slot]))
                texture->Apply(false, false);
        }
    return uploaded;
}

// Goes from data hash to record through the installed lookup callback; without one, every query
// gives null.
Texture2D* RealtimeAtlasSet::GetSystemOutputTexture(const Hash128& dataHash, int32_t slot) const
{
    RealtimeAtlasTextures* record = m_Lookup != nullptr ? m_Lookup(dataHash, m_LookupUser) : nullptr;
    if (record == nullptr || slot < 0 || slot >= RealtimeAtlasTextures::kSlotCount)
        return nullptr;
    return ResolveTexture(record->textureIDs[slot]);
}

// Builds one entry per atlas in the mapping's order and replaces the whole list in the settings; a
// mapping without atlases clears it.
void RealtimeAtlasSet::Publish(const EnlightenSceneMapping& mapping) const
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const dynamic_array<EnlightenSystemAtlasInformation>& atlases = mapping.GetSystemAtlases();
    if (atlases.empty())
    {
        settings->SetRealtimeLightmapTextures(nullptr, 0);
        return;
    }
    dynamic_array<LightmapTextureIDs> records(kMemTempAlloc);
    // Every entry starts out as a default, so an atlas that is skipped below keeps its place and
    // the later ones keep their index.
    records.resize_initialized(atlases.size(), LightmapTextureIDs());
    for (size_t k = 0; k < atlases.size(); ++k)
    {
        // The atlas is looked up through its first system, as the systems of one atlas share a
        // record and so the same textures.
        const int32_t first = atlases[k].firstSystemId;
        if (first < 0 || size_t(first) >= mapping.GetSystems().size())
            continue;
        const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(first)];
        Texture2D* textures[3];
        for (int slot = 0; slot < 3; ++slot)
            textures[slot] = GetSystemOutputTexture(system.radiositySystemHash, slot);
        // A missing irradiance texture is only reported: the entry is still published, with 0 for
        // each texture that is absent.
        if (textures[0] == nullptr)
            MORIX_LOG_WARNING("GI output for inputsystem: %s (%s) is missing.", AtlasHashText(system.inputSystemHash).c_str(),
                              AtlasHashText(system.radiositySystemHash).c_str());
        // The lightmap settings' lists hold the device textures the renderer binds.
        records[k].colour = textures[0] != nullptr ? textures[0]->GetTextureID() : 0;
        records[k].directional = textures[1] != nullptr ? textures[1]->GetTextureID() : 0;
        records[k].shadowMask = textures[2] != nullptr ? textures[2]->GetTextureID() : 0;
    }
    settings->SetRealtimeLightmapTextures(records.data(), int32_t(records.size()));
}
} // namespace morix

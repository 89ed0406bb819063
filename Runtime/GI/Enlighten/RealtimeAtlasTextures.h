#pragma once
// The realtime lightmap atlases: several systems' output shares one atlas texture, each at its
// own offset. One record per atlas hash holds the instance IDs of its three textures
// (irradiance, directionality, and the atlas assembled from its systems' RGBX images), which
// slots must be uploaded (dirty) and which hold usable output (valid), the uses by live
// systems (two per system: its two outputs) and how many scene-mapping entries name it.
// RealtimeAtlasSet owns the records: it makes an atlas's textures when its first system goes
// live, answers each system's texel address inside them (where the kit writes), releases them
// and publishes them to the lightmap settings as the scene's realtime lightmaps.
//
// Threads: main thread; the kit may destroy systems (which drop their uses) on its command
// thread, hence the atomic counts.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"

namespace morix
{
class AtlasedSystem;
class EnlightenSceneMapping;
struct EnlightenSystemInformation;
class GIDataStore;
class Texture2D;

struct RealtimeAtlasTextures
{
    static constexpr int kSlotCount = 3;
    int32_t textureIDs[kSlotCount] = {0, 0, 0};
    bool dirty[kSlotCount] = {false, false, false};
    bool valid[kSlotCount] = {false, false, false};
    std::atomic<int32_t> users{1};
    std::atomic<int32_t> sceneReferences{0};
};

// The mapping's systems by GUID (inputSystemHash), the first entry of each: what a change list
// of many additions looks its systems up in, built once for the list, in place of a walk over
// the mapping per lookup. Valid while the mapping's system list is unchanged.
class MappingSystemIndex
{
public:
    explicit MappingSystemIndex(const EnlightenSceneMapping& mapping);
    const EnlightenSystemInformation* Find(const Hash128& guid) const;

private:
    struct Entry
    {
        Hash128 guid;
        int32_t index;
    };
    const EnlightenSceneMapping& m_Mapping;
    dynamic_array<Entry> m_Entries; // sorted by GUID, then mapping index
};

class RealtimeAtlasSet
{
public:
    struct Entry
    {
        Hash128 atlasHash;
        RealtimeAtlasTextures* record;
    };

    RealtimeAtlasSet() : m_Entries(kMemGI) {}
    // Frees the records (their textures are the object store's by then).
    ~RealtimeAtlasSet();
    RealtimeAtlasSet(const RealtimeAtlasSet&) = delete;
    RealtimeAtlasSet& operator=(const RealtimeAtlasSet&) = delete;

    // The address in the slot's atlas texture (0 irradiance, 1 directionality, which also
    // assembles the slot-2 texture from the system's RGBX image) of the corner of the
    // width x height output of the system with that GUID; the system's record is set. Null
    // (and no record) without a mapping entry or atlas; null when the output does not fit the
    // atlas at its offset or the texture has no pixels.
    // The index, when given, is the mapping's. The system's output offset of the slot is set
    // with the address (kNoOutput without one).
    uint8_t* Acquire(const Hash128& guid, AtlasedSystem& system, int32_t slot, int32_t width, int32_t height,
                     const EnlightenSceneMapping& mapping, GIDataStore& store, const MappingSystemIndex* index = nullptr);
    // The address offset bytes into the slot's atlas texture's pixels, which are first made the
    // texture's own (copied when an upload still holds them); null when the texture is gone or
    // its first mip ends before offset + extent.
    static uint8_t* WritableOutput(const RealtimeAtlasTextures& record, int32_t slot, size_t offset, size_t extent);
    // Deletes the record's textures; false (logged, nothing changed) while systems use it.
    static bool ReleaseTextures(RealtimeAtlasTextures& record);
    // Releases and frees every record, except those still used, which keep their textures
    // until the frame step finds them unused.
    void ReleaseAll();
    // Every record's scene references recounted from the mapping's atlases.
    void RecountReferences(const EnlightenSceneMapping& mapping);
    // Releases and frees the records neither systems nor the mapping use.
    void ReleaseUnused();
    // Uploads every dirty slot, in hash then slot order; true when any slot was dirty.
    bool UploadDirty();
    // The mapping's atlases, one {irradiance, directionality, slot 2} triple of device
    // textures each from the first system of the atlas, as the lightmap settings' realtime
    // lightmaps (0 for a missing texture).
    void Publish(const EnlightenSceneMapping& mapping) const;

    RealtimeAtlasTextures* Find(const Hash128& atlasHash) const;
    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }

    // The live texture of an instance ID, or null.
    static Texture2D* ResolveTexture(int32_t instanceID);
    // The live system's slot texture of a data hash, given by the caller's lookup.
    using SystemRecordLookup = RealtimeAtlasTextures* (*)(const Hash128& dataHash, void* user);
    void SetSystemRecordLookup(SystemRecordLookup lookup, void* user)
    {
        m_Lookup = lookup;
        m_LookupUser = user;
    }
    Texture2D* GetSystemOutputTexture(const Hash128& dataHash, int32_t slot) const;

private:
    void Erase(size_t index);

    dynamic_array<Entry> m_Entries; // sorted by atlas hash
    SystemRecordLookup m_Lookup = nullptr;
    void* m_LookupUser = nullptr;
};

// The row bytes of the atlas of the system with that GUID in the format (0 without an entry).
int32_t GetAtlasRowBytes(const EnlightenSceneMapping& mapping, const Hash128& guid, int32_t format, const MappingSystemIndex* index = nullptr);
} // namespace morix

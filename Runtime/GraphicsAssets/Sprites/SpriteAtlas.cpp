/*
 * Stores where each packed sprite lies in its atlas texture and hands that placement out by render
 * data key or the sprite itself by name. Sprites reach their entry through FindSpriteRenderData,
 * using the key they carry. The packed sprites and their names are two parallel arrays matched by
 * index, while the placements are in a separate hash map. Transfer converts these to plain arrays
 * of pairs and references for storage and rebuilds them on reading. The class hooks also connect
 * the atlas update to the player loop.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"

#include <cstring>
#include <type_traits>

#include "Foundation/Hashing/SpookyHash.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlasManager.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(SpriteAtlas);

// The key is written out byte by byte, low byte first, so the hash does not depend on the
// machine's byte order or on padding in the struct. The word 0x11223344 becomes 44 33 22 11. The
// 24 bytes are four 32-bit words followed by the 64-bit second part.
uint32_t HashSpriteRenderDataKey(const SpriteRenderDataKey& key)
{
    uint8_t bytes[24];
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t word = key.first.data[i];
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    const uint64_t second = static_cast<uint64_t>(key.second);
    for (int b = 0; b < 8; ++b)
        bytes[16 + b] = static_cast<uint8_t>(second >> (8 * b));
    // SpookyHash takes its two seeds through these variables and returns the hash in them, so they
    // must be set before the call.
    uint64_t hash1 = 0;
    uint64_t hash2 = 0;
    SpookyHash128(bytes, sizeof(bytes), &hash1, &hash2);
    // Folds all 128 bits into 32 by XOR, so each part of the hash still affects the result.
    return static_cast<uint32_t>(hash1) ^ static_cast<uint32_t>(hash1 >> 32) ^ static_cast<uint32_t>(hash2) ^ static_cast<uint32_t>(hash2 >> 32);
}

namespace
{
// An atlas's references are stored with parts that are hidden and not animatable.
template<class T>
struct StoredReference
{
    InstanceID instanceID = 0;

    static const char* GetTypeString()
    {
        // Only two names are provided: a T other than Sprite is stored as a texture reference, so
        // a further type needs its own branch.
        if constexpr (std::is_same_v<T, Sprite>)
            return "PPtr<Sprite>";
        else
            return "PPtr<Texture2D>";
    }
    static constexpr size_t kMinimumStoredBytes = 12;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Binary and type-tree transfers go through the reference's separate parts, which is where
        // the two flags apply; the others handle the reference as a whole.
        if constexpr (kIsBinaryReadKind<TransferFunction> || kIsBinaryWriteKind<TransferFunction> ||
                      kIsTypeTreeBuildKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
            TransferObjectReferenceParts(transfer, instanceID, kMetaFlagHiddenPart | kMetaFlagNotAnimatable, T::GetStaticTypeRecord());
        else
            TransferObjectReference(transfer, instanceID, T::GetStaticTypeRecord());
    }
};

// Wraps the ID for the transfer and copies it back only on reading, so writing leaves the PPtr
// unchanged.
template<class T, class TransferFunction>
void TransferReference(TransferFunction& transfer, PPtr<T>& reference, const char* name)
{
    StoredReference<T> stored{reference.GetInstanceID()};
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::IsReading())
        reference.SetInstanceID(stored.instanceID);
}
} // namespace

template<class TransferFunction>
void SpriteAtlasData::Transfer(TransferFunction& transfer)
{
    TransferReference(transfer, texture, "texture");
    TransferReference(transfer, alphaTexture, "alphaTexture");
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset", kMetaFlagVectorField);
    transfer.Transfer(atlasRectOffset, "atlasRectOffset", kMetaFlagVectorField);
    transfer.Transfer(uvTransform, "uvTransform", kMetaFlagVectorField);
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    transfer.Transfer(settingsRaw, "settingsRaw");
}

SpriteAtlas::SpriteAtlas(MemoryLabel label)
    : NamedObject(label), m_RenderDataMap(label), m_PackedSprites(kMemDynamicArray), m_PackedSpriteNamesToIndex(kMemDynamicArray), m_Tag(kMemString)
{
}

SpriteAtlas::~SpriteAtlas() = default;

// Returns null when the atlas has no entry under the sprite's key. The pointer leads into the map
// itself, so use it before the map is changed or read again.
const SpriteAtlasData* SpriteAtlas::FindSpriteRenderData(const Sprite& sprite) const
{
    SpriteAtlasRenderDataMap::const_iterator it = m_RenderDataMap.find(sprite.GetRenderDataKey());
    return it == m_RenderDataMap.end() ? nullptr : &it->value();
}

// Appends to out without clearing it, in packing order. Several sprites may share a name, and each
// is added unless firstOnly is set.
void SpriteAtlas::FindSpritesByName(dynamic_array<InstanceID>& out, const char* name, size_t nameLength, bool firstOnly) const
{
    // The two arrays are read separately and may differ in length; the shorter one bounds the loop
    // so that both can be indexed.
    const size_t count = m_PackedSpriteNamesToIndex.size() < m_PackedSprites.size() ? m_PackedSpriteNamesToIndex.size() : m_PackedSprites.size();
    for (size_t i = 0; i < count; ++i)
    {
        const String& stored = m_PackedSpriteNamesToIndex[i];
        // Lengths are compared first, so memcmp stays within both strings. An empty name skips
        // memcmp and matches sprites stored with an empty name.
        if (stored.length() != nameLength || (nameLength != 0 && std::memcmp(stored.c_str(), name, nameLength) != 0))
            continue;
        out.push_back(m_PackedSprites[i].GetInstanceID());
        if (firstOnly)
            return;
    }
}

void SpriteAtlas::AddPackedSprite(Sprite* sprite, const char* name, const SpriteAtlasData* data)
{
    // Both arrays grow together, even for a null sprite, because FindSpritesByName pairs them by
    // index.
    m_PackedSprites.push_back(PPtr<Sprite>(sprite));
    m_PackedSpriteNamesToIndex.push_back(String(name, kMemString));
    // The map key comes from the sprite, so its render data key must be set before this call;
    // changing it later would make the placement unreachable.
    if (sprite != nullptr && data != nullptr)
        m_RenderDataMap.insert(sprite->GetRenderDataKey(), *data);
}

template<class TransferFunction>
void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // Remapping works on the references in place. The other transfers go through a temporary array
    // whose elements carry the stored type name and flags.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        transfer.Transfer(m_PackedSprites, "m_PackedSprites");
    else
    {
        dynamic_array<StoredReference<Sprite>> packed(kMemTempAlloc);
        packed.resize(m_PackedSprites.size());
        for (size_t i = 0; i < m_PackedSprites.size(); ++i)
            packed[i].instanceID = m_PackedSprites[i].GetInstanceID();
        transfer.Transfer(packed, "m_PackedSprites");
        if constexpr (TransferFunction::IsReading())
        {
            // Sized to what was read, which may be more or fewer sprites than the atlas held
            // before.
            m_PackedSprites.resize(packed.size());
            for (size_t i = 0; i < packed.size(); ++i)
                m_PackedSprites[i].SetInstanceID(packed[i].instanceID);
        }
    }
    transfer.Align();
    transfer.Transfer(m_PackedSpriteNamesToIndex, "m_PackedSpriteNamesToIndex");
    transfer.Align();
    using KeyPair = TransferPair<GUID, int64_t>;
    using Entry = TransferPair<KeyPair, SpriteAtlasData>;
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The entries are remapped where they live; the map's keys hold no references.
        for (SpriteAtlasRenderDataMap::iterator it = m_RenderDataMap.begin(); it != m_RenderDataMap.end(); ++it)
        {
            // The references themselves are passed, so a changed ID lands directly in the map with
            // no copy back.
            transfer.Transfer(it->value().texture, "texture");
            transfer.Transfer(it->value().alphaTexture, "alphaTexture");
        }
    }
    else
    {
        dynamic_array<Entry> entries(kMemTempAlloc);
        // Filled only when not reading; a read starts from an empty array and fills the map from
        // it afterwards.
        if constexpr (!TransferFunction::IsReading())
        {
            // Bucket order: the stored bytes follow the table's hash and growth.
            entries.reserve(m_RenderDataMap.size());
            for (auto it = m_RenderDataMap.begin(); it != m_RenderDataMap.end(); ++it)
            {
                Entry entry;
                entry.first.first = it->key().first;
                entry.first.second = it->key().second;
                entry.second = it->value();
                entries.push_back(entry);
            }
        }
        // The array of pairs is given the type name "map", so the stored type describes a map and
        // not a plain array.
        transfer.TransferWithTypeString(entries, "m_RenderDataMap", "map");
        if constexpr (TransferFunction::IsReading())
        {
            // Emptied with its storage, so a read table grows as a fresh one does.
            m_RenderDataMap = SpriteAtlasRenderDataMap(GetMemoryLabel());
            for (const Entry& entry : entries)
            {
                SpriteRenderDataKey key;
                key.first = entry.first.first;
                key.second = entry.first.second;
                m_RenderDataMap.insert(key, entry.second);
            }
        }
    }
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Align();
    transfer.Transfer(m_IsVariant, "m_IsVariant");
    // The flag before this is a bool, so the stream is padded here for whatever follows the atlas.
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(SpriteAtlas);

namespace
{
// The frame slot is filled with the class, once the module interfaces are in place.
void SetAtlasFrameCallback(PlayerLoopCallback callback)
{
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(kPlayerLoopSpriteAtlasFrameUpdate, callback);
}
void InitializeSpriteAtlasClass() { SetAtlasFrameCallback(&SpriteAtlasFrameUpdate); }
// Clears the slot so that the player loop no longer calls SpriteAtlasFrameUpdate once the class is
// gone.
void CleanupSpriteAtlasClass() { SetAtlasFrameCallback(nullptr); }
} // namespace

void RegisterClass_SpriteAtlas()
{
    RegisterClass<SpriteAtlas>({.className = "SpriteAtlas",
                                .classID = 687078895,
                                .base = &NamedObject::s_TypeRecord,
                                .initializeClass = &InitializeSpriteAtlasClass,
                                .cleanupClass = &CleanupSpriteAtlasClass});
}
MORIX_REGISTER_CORE_CLASS(SpriteAtlas);
} // namespace morix

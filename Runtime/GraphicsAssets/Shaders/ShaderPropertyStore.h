#pragma once
// ShaderPropertyStore: the flat, typed table of shader property values that programs read
// when a pass is drawn. Materials, property blocks, the global shader properties, a shader's
// defaults and the one-draw stores of render loops are all one.
//
// Entries are keyed by FastPropertyName ids and come in five kinds, kept in index ranges in
// kind order (floats, vectors, matrices, textures, buffers); a new entry goes to the end of its
// kind's range, which moves the names and descriptors of later kinds up by one. Values of all
// kinds live in one byte buffer, appended in the order entries are added and never moved; a
// descriptor holds the value's byte offset (20 bits), the array count (10 bits), the sticky
// colour flag and the companion flag. Entries are never removed one by one.
//
// Colours are stored in linear space when the project renders in linear colour space
// (GetActiveColorSpace 1) and read back in gamma space. A texture entry holds the binding of
// one device texture and the indices of its "_ST", "_TexelSize" and "_HDR" companion vectors,
// counted from the first vector so that floats added later leave them valid.
//
// Entries may also be appended out of kind order (AddPendingEntry): they take their value bytes
// at once but stay on a pending list, unseen by lookups, copies' ranges and the flattened form,
// until CommitPendingEntries merges them all in one pass (each kind's existing entries first,
// then its pending ones in the order they came), which a render loop does before it hands a
// one-draw store to the device.
//
// Indices and pointers into the store are valid until the next entry is added. The store is
// passive: it never looks into other stores, never calls the device and reports misuse through
// the log.
//
// Threads: a store has no lock and belongs to one thread at a time; only the reference count
// is atomic, so holders on any thread may Retain and Release. The render thread reads the
// flattened copy the device's command stream carries (AttachFlattened).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORIX_PROPERTY_STORE_VERIFIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MORIX_PROPERTY_STORE_VERIFIES 1
#endif
#endif
#ifndef MORIX_PROPERTY_STORE_VERIFIES
#define MORIX_PROPERTY_STORE_VERIFIES 0
#endif

namespace morix
{
class Texture;
class RenderTexture;

enum ShaderPropertyKind : int32_t
{
    kShaderPropertyFloat = 0,
    kShaderPropertyVector = 1,
    kShaderPropertyMatrix = 2,
    kShaderPropertyTexture = 3,
    kShaderPropertyBuffer = 4,
    kShaderPropertyKindCount = 5,
};

// The flags of the setters.
enum ShaderPropertyFlags : uint32_t
{
    kShaderPropertyFlagsNone = 0,
    // The value is a colour (converted to linear space in linear colour space, then for good).
    kShaderPropertyFlagColor = 1,
    // The caller knows the name is not in the store yet: the search is skipped.
    kShaderPropertyFlagNotInStore = 2,
};
MORIX_ENUM_FLAGS(ShaderPropertyFlags);

// The companions of a texture property, in the order of their words in the texture value.
enum TextureCompanion : int32_t
{
    kTextureCompanionScaleOffset = 0, // N + "_ST"
    kTextureCompanionTexelSize = 1,   // N + "_TexelSize"
    kTextureCompanionDecode = 2,      // N + "_HDR"
    kTextureCompanionCount = 3,
};

// How callers name a texture property: its id and its companions' ids; -1 for a companion
// not known yet, whose name the store builds from the texture's.
struct TexturePropertyIds
{
    int32_t texture = -1;
    int32_t companions[kTextureCompanionCount] = {-1, -1, -1};

    constexpr TexturePropertyIds() = default;
    constexpr explicit TexturePropertyIds(int32_t textureName) : texture(textureName) {}
    constexpr TexturePropertyIds(int32_t textureName, int32_t scaleOffset, int32_t texelSize, int32_t decode)
        : texture(textureName), companions{scaleOffset, texelSize, decode}
    {
    }
};

// The binding words of a texture value; also the shape of the device's built-in textures.
struct TextureBinding
{
    int32_t textureId = 0;
    int32_t dimension = kTexDimNone;
    int32_t acceptedDimension = kTexDimAny;
    int32_t xrUsage = 0;
    int32_t multisampled = 0;
    // The id of the property's default texture name; -1 for none.
    int32_t defaultNameId = -1;
};
static_assert(sizeof(TextureBinding) == 24);

// The nine words a texture entry keeps in the value bytes.
struct TexturePropertyValue
{
    TextureBinding binding;
    // Indices of the companion vectors counted from the first vector; -1 for none.
    int32_t companionIndices[kTextureCompanionCount] = {-1, -1, -1};
};
static_assert(sizeof(TexturePropertyValue) == 36);

// A binding prepared by a render loop.
struct TextureBindingInfo
{
    int32_t textureId = 0;
    int32_t dimension = kTexDimNone;
    int32_t xrUsage = 0;
    uint8_t multisampled = 0;
    Vector4f texelSize;
    Vector4f decodeValues;
};

class ShaderPropertyStore
{
public:
    static constexpr int32_t kMaxArrayCount = 1023;
    static constexpr uint32_t kOffsetMask = 0x000FFFFFu;
    static constexpr int kCountShift = 20;
    static constexpr uint32_t kCountMask = 0x3FFu;
    static constexpr uint32_t kColorBit = 1u << 30;
    static constexpr uint32_t kCompanionBit = 1u << 31;
    // Values start within the first 1 MiB of the value bytes (the offset field's 20 bits).
    static constexpr size_t kMaxValueStart = size_t(1) << 20;
    static constexpr size_t kFlattenedHeaderBytes = 24;
    static constexpr uint32_t kHashSeed = 0x8F37154Bu;
    // Bytes one array element of a kind takes.
    static constexpr uint32_t kElementBytes[kShaderPropertyKindCount] = {4, 16, 64, 36, 4};
    // Whether the skip-search flag is checked against the store (debug and sanitizer builds).
    static constexpr bool kVerifiesSkippedSearch = MORIX_PROPERTY_STORE_VERIFIES != 0;

    // An empty store under the label (its arrays too); ownedByHeap is only kept and copied.
    explicit ShaderPropertyStore(MemoryLabel label, bool ownedByHeap = false);
    // CopyConstruct's copy on the caller's storage.
    ShaderPropertyStore(MemoryLabel label, const ShaderPropertyStore& source);
    virtual ~ShaderPropertyStore();
    ShaderPropertyStore(const ShaderPropertyStore&) = delete;
    ShaderPropertyStore& operator=(const ShaderPropertyStore&) = delete;
    // No store of this kind is special; kept for the holders that ask.
    virtual bool IsSpecialStore() const { return false; }

    // ---- Life cycle.

    // A new empty store allocated under the label, reference count 1, ownedByHeap set.
    static ShaderPropertyStore* Create(MemoryLabel label);
    // A new store under the label with copies of the source's arrays (capacity = size), its
    // ranges, hashes and ownedByHeap; reference count 1.
    static ShaderPropertyStore* CopyConstruct(MemoryLabel label, const ShaderPropertyStore& source);
    // Keeps this store's label and reference count; takes everything else of the source.
    void CopyFrom(const ShaderPropertyStore& source);
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The holder that drops the last reference destroys the store and frees it with its label
    // (stores made by Create or CopyConstruct only).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemoryLabel GetLabel() const { return m_Label; }
    bool IsOwnedByHeap() const { return m_OwnedByHeap; }

    // Empties the store; keepMemory keeps the arrays' storage.
    void Clear(bool keepMemory);
    // Capacity for n entries (names and descriptors) and for n value bytes, exactly n when short.
    void Reserve(size_t entryCount);
    void ReserveValueBytes(size_t byteCount);
    // layoutHash and contentHash; nothing recomputes them on its own.
    void ComputeHash();
    uint32_t GetLayoutHash() const { return m_LayoutHash; }
    uint32_t GetContentHash() const { return m_ContentHash; }

    // ---- Entries.

    int32_t GetEntryCount() const { return m_KindRanges[kShaderPropertyKindCount]; }
    int32_t GetKindBegin(ShaderPropertyKind kind) const { return m_KindRanges[kind]; }
    int32_t GetKindEnd(ShaderPropertyKind kind) const { return m_KindRanges[kind + 1]; }
    const int32_t* GetKindRanges() const { return m_KindRanges; }
    int32_t GetNameAt(int32_t index) const { return m_Names[static_cast<size_t>(index)]; }
    uint32_t GetDescriptorAt(int32_t index) const { return m_Descriptors[static_cast<size_t>(index)]; }
    uint32_t GetValueOffsetAt(int32_t index) const { return GetDescriptorAt(index) & kOffsetMask; }
    int32_t GetArrayCountAt(int32_t index) const { return static_cast<int32_t>(GetDescriptorAt(index) >> kCountShift & kCountMask); }
    bool IsColorAt(int32_t index) const { return (GetDescriptorAt(index) & kColorBit) != 0; }
    const int32_t* GetNames() const { return m_Names.data(); }
    const uint32_t* GetDescriptors() const { return m_Descriptors.data(); }
    const uint8_t* GetValueBytes() const { return m_Values.data(); }
    size_t GetValueByteCount() const { return m_Values.size(); }
    size_t GetEntryCapacity() const { return m_Names.capacity(); }
    size_t GetValueCapacity() const { return m_Values.capacity(); }

    // The index of the name in the kind's range, -1 when absent.
    int32_t FindEntry(int32_t name, ShaderPropertyKind kind) const;
    // Whether any entry of any kind has the name.
    bool HasProperty(int32_t name) const;

    // No search: the entry goes to the end of its kind's range with uninitialised value bytes.
    // -1 (logged) when its value would start past the offset field's reach.
    int32_t AddEntry(int32_t name, ShaderPropertyKind kind, int32_t arrayCount);
    int32_t FindOrAddEntry(int32_t name, ShaderPropertyKind kind, int32_t arrayCount, ShaderPropertyFlags flags);
    // Nothing for a count of 0 or a name the kind's range holds; counts cap at 1023 (warning).
    void AddEntryIfMissing(int32_t name, ShaderPropertyKind kind, int32_t arrayCount);
    // A texture entry whose 36 value bytes the caller fills.
    int32_t InsertTextureSlot(int32_t name);

    // ---- Pending entries.

    // The entry's value bytes (uninitialised, for the caller to fill; valid until the next
    // value bytes are added), the entry itself on the pending list; null (logged) when it
    // cannot be made. No search: the caller knows the name is new to the kind.
    void* AddPendingEntry(int32_t name, ShaderPropertyKind kind, int32_t arrayCount);
    // Merges the pending entries into their kinds' ranges; the value bytes stay where they are.
    void CommitPendingEntries();
    // Whether the pending list holds the name with the kind (a linear search).
    bool HasPendingEntry(int32_t name, ShaderPropertyKind kind) const;
    size_t GetPendingEntryCount() const { return m_Pending.size(); }

    // ---- Values. Setters whose entry cannot be added write nothing.

    void SetFloat(int32_t name, ShaderPropertyFlags flags, float value);
    void SetVector(int32_t name, const Vector4f& value, ShaderPropertyFlags flags);
    // One component (0 to 3; 3 is alpha, never converted); a missing entry starts from the
    // default vector.
    void SetVectorComponent(int32_t name, int component, const Vector4f& defaultValue, ShaderPropertyFlags flags, float value);
    Matrix4x4f* SetMatrix(int32_t name, const Matrix4x4f& value, ShaderPropertyFlags flags);
    int32_t* SetBuffer(int32_t name, int32_t bufferHandle, ShaderPropertyFlags flags);
    // Kinds 0 to 2; a null data pointer zero-fills. Returns the entry index, -1 for a count of
    // 0 or below and for another kind. The entry's count is fixed when it is made: more
    // elements are capped to it, fewer overwrite only the first ones.
    int32_t SetFloatArray(int32_t name, ShaderPropertyKind kind, const void* data, int32_t count);
    // The properties of an instanced draw: the block's (may be null) in place of this store's,
    // then "morix_ObjectToWorldArray" as the count matrices, with room for exactly those made
    // first. A count below 1 adds no matrices.
    void SetInstanceMatrices(const Matrix4x4f* matrices, int32_t count, const ShaderPropertyStore* block);
    // The source entry's vector as SetVector would store it, with its colour and companion flags.
    void CopyVectorFrom(const ShaderPropertyStore& source, int32_t sourceIndex);
    // Read back in gamma space when the entry is a colour and the colour space linear.
    float GetFloatAt(int32_t index) const;
    Vector4f GetVectorAt(int32_t index) const;
    // Blends the start store's floats and vectors towards the end store's (missing ones are 0),
    // on their stored values, and sets the results here.
    void LerpFrom(const ShaderPropertyStore& start, const ShaderPropertyStore& end, float t);

    // Raw value access by index (no conversion).
    const void* GetValuePointerAt(int32_t index) const { return m_Values.data() + GetValueOffsetAt(index); }
    void* GetValuePointerAt(int32_t index) { return m_Values.data() + GetValueOffsetAt(index); }
    const TexturePropertyValue& GetTextureValueAtOffset(uint32_t offset) const
    {
        return *reinterpret_cast<const TexturePropertyValue*>(m_Values.data() + offset);
    }

    // ---- Textures. Offsets are value byte offsets of texture entries; -1 when none could be
    // made. Vectors returned point into the store until its next add.

    // Adds a texture entry with the new-entry values (or, given, a declared property's binding
    // words) and its three companions at their new-entry values.
    int32_t SetTextureDefault(const TexturePropertyIds& ids, const TextureBinding* declared = nullptr);
    int32_t FindOrAddTextureEntry(const TexturePropertyIds& ids);
    void SetTexture(const TexturePropertyIds& ids, const Texture* texture);
    Vector4f* SetTextureWithScaleOffset(const TexturePropertyIds& ids, const Texture* texture, const float scale[2], const float offset[2]);
    // The data variant: the texture's active id and data size.
    Vector4f* SetTextureDataWithScaleOffset(const TexturePropertyIds& ids, const Texture* texture, const float scale[2],
                                            const float offset[2]);
    // A bare name; binds even an unbindable texture and makes no "_ST".
    void SetTextureByNameId(int32_t name, const Texture* texture);
    void SetTextureFromDepth(const TexturePropertyIds& ids, const RenderTexture* renderTexture);
    void SetTextureRaw2D(const TexturePropertyIds& ids, int32_t textureId, int32_t width, int32_t height, float texelSizeX, float texelSizeY);
    // Binding words only; companions are neither made nor changed.
    void SetTextureId(int32_t name, int32_t textureId, TextureDimension dimension, int32_t xrUsage);
    void SetTextureBinding(const TexturePropertyIds& ids, const TextureBindingInfo* info);
    void ApplyTextureBindingAt(int32_t textureOffset, const TexturePropertyIds& ids, const TextureBindingInfo* info);
    // All nine words, companion indices included.
    void SetTextureValue(int32_t name, const TexturePropertyValue& value);
    // Words 0 to 5 of the source's entry of that name, then each companion it has.
    void CopyTextureFrom(int32_t name, const ShaderPropertyStore& source);
    // Word 0 becomes 0 in every texture entry holding the id.
    void ClearTextureReferences(uint32_t textureId);
    Vector4f* SetTextureScaleOffset(const TexturePropertyIds& ids, const float scale[2], const float offset[2]);
    Vector4f* SetTextureScaleOffsetAt(int32_t textureOffset, const TexturePropertyIds& ids, float scaleX, float scaleY, float offsetX,
                                      float offsetY);
    // Component 0, 1 scale x, y; 2, 3 offset x, y.
    void SetTextureScaleOffsetComponent(const TexturePropertyIds& ids, int component, float value);
    // Makes the companion when the entry has none and writes the vector into it.
    Vector4f* SetCompanionAt(int32_t textureOffset, const TexturePropertyIds& ids, TextureCompanion companion, const Vector4f& value);
    // The companion vector's index counted from the first vector, made when missing (its value
    // bytes left to the caller); -1 when it cannot be made.
    int32_t FindOrAddCompanion(int32_t textureName, int32_t companionId, TextureCompanion companion);

    // ---- Flattened form: ranges, names, descriptors, values, content hash, layout hash.

    size_t GetFlattenedSize() const;
    void WriteFlattened(void* destination) const;
    // Points the store into the bytes (4-byte aligned, alive while the store uses them; setters
    // of entries it holds write into them in place), freeing nothing then or later. Bytes that do not hold a consistent store leave
    // it empty, logged, and answer false.
    bool AttachFlattened(const void* bytes, size_t size);

    // The names other parts of the engine know these operations by.
    size_t GetSerializedSize() const { return GetFlattenedSize(); }
    void SerializeTo(void* destination) const { WriteFlattened(destination); }
    void ClearTextureID(uint32_t textureId) { ClearTextureReferences(textureId); }

private:
    bool IsLinearColorAt(int32_t index) const;
    Vector4f* VectorAtCompanionIndex(int32_t companionIndex);
    TexturePropertyValue* TextureValueAt(int32_t textureOffset)
    {
        return reinterpret_cast<TexturePropertyValue*>(m_Values.data() + textureOffset);
    }
    // The entry of a bare name, made with the new-entry values and no companions when missing.
    int32_t FindOrInsertBareTextureSlot(int32_t name);
    // The shared steps of binding a texture (or none).
    struct BoundTexture
    {
        uint32_t textureId;
        TextureDimension dimension;
        int32_t xrUsage;
        int32_t multisampled;
        Vector4f texelSize;
        Vector4f decodeValues;
    };
    void BindAt(int32_t textureOffset, const TexturePropertyIds& ids, const BoundTexture* bound);
    void SetBindingWords(int32_t textureOffset, int32_t propertyName, uint32_t textureId, TextureDimension dimension, int32_t xrUsage,
                         int32_t multisampled);
    void ApplyTexture(int32_t textureOffset, const TexturePropertyIds& ids, const Texture* texture, bool dataVariant);
    void FreeArrays();

    struct PendingEntry
    {
        ShaderPropertyKind kind;
        int32_t name;
        uint32_t descriptor;
    };
    // The descriptor of a new entry whose value bytes were appended; false (logged) when the
    // value would start out of the offset field's reach or the count is out of range.
    bool AppendValueBytes(int32_t name, ShaderPropertyKind kind, int32_t arrayCount, uint32_t& descriptor);

    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
    int32_t m_KindRanges[kShaderPropertyKindCount + 1] = {};
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
    dynamic_array<PendingEntry> m_Pending;
    uint32_t m_ContentHash = 0;
    uint32_t m_LayoutHash = 0;
    bool m_OwnedByHeap = false;
};

// The scale-offset snapping: both scales within 1e-6 of 1 become 1, both offsets within 1e-6
// of 0 become 0, never one alone.
Vector4f SnapTextureScaleOffset(float scaleX, float scaleY, float offsetX, float offsetY);
} // namespace morix

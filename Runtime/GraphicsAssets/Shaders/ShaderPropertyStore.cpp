/*
 * Keeps named shader values in parallel name and descriptor arrays, grouped by kind, with the
 * value bytes in one buffer that each descriptor points into. Setters find or append an entry and
 * write its bytes; adding may move the buffer, so pointers into it last only until the next add,
 * while byte offsets stay good. Texture values also refer to companion vectors for scale-offset,
 * texel size and decode values. Colours are held in linear space in a linear project and converted
 * at the setters and getters. Entries can be added one by one or queued and committed together.
 * The whole store flattens to one block of bytes that another store can read in place.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"

#include <xxhash.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsFormats/Formats/TextureDecodeValues.h"

namespace morix
{
// The device's built-in texture slots are read as texture bindings.
static_assert(sizeof(BuiltinTextureBinding) == sizeof(TextureBinding));
// Equal sizes alone would not catch two fields that had changed places, so the offsets are checked
// as well.
static_assert(offsetof(BuiltinTextureBinding, acceptedDimension) == offsetof(TextureBinding, acceptedDimension));
static_assert(offsetof(BuiltinTextureBinding, defaultNameId) == offsetof(TextureBinding, defaultNameId));

namespace
{
constexpr const char* kCompanionSuffixes[kTextureCompanionCount] = {"_ST", "_TexelSize", "_HDR"};
constexpr Vector4f kNewScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
constexpr Vector4f kUnboundTexelSize(1.0f, 1.0f, 1.0f, 1.0f);
constexpr float kScaleOffsetSnap = 1e-6f;

// Asked again at each conversion, so stored colours are only meaningful while the project's colour
// space stays what it was when they were written.
bool IsProjectLinearColorSpace() { return GetActiveColorSpace() == kColorSpaceLinear; }

const char* PropertyNameText(int32_t name) { return FastPropertyName::FromId(name).GetName(); }

// The fourth component is alpha, which is not gamma-coded, so it passes through unchanged.
Vector4f GammaToLinearXYZ(const Vector4f& value)
{
    return Vector4f(GammaToLinearSpace(value.x), GammaToLinearSpace(value.y), GammaToLinearSpace(value.z), value.w);
}

Vector4f LinearToGammaXYZ(const Vector4f& value)
{
    return Vector4f(LinearToGammaSpace(value.x), LinearToGammaSpace(value.y), LinearToGammaSpace(value.z), value.w);
}

// Unaligned-safe reads and writes of plain values in the value bytes.
template<class T>
T ReadPropertyBytes(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}
template<class T>
void WritePropertyBytes(uint8_t* at, const T& value)
{
    std::memcpy(at, &value, sizeof(T));
}

// The printed name of a dimension; out-of-range numbers are printed as numbers.
struct DimensionText
{
    // Sixteen characters hold any 32-bit number, the longest being -2147483648 with 11 characters
    // and the terminator. A longer name is cut by snprintf, not written past the end.
    char text[16];
    explicit DimensionText(TextureDimension dimension)
    {
        const char* name = GetTextureDimensionName(dimension);
        if (name != nullptr)
            std::snprintf(text, sizeof(text), "%s", name);
        else
            std::snprintf(text, sizeof(text), "%d", dimension);
    }
};

// Only reports. The callers have already written the binding or go on to write the rest of it, so
// a mismatched texture stays bound.
void ReportDimensionMismatch(TextureDimension dimension, TextureDimension accepted, int32_t propertyName)
{
    const DimensionText bound(dimension);
    const DimensionText property(accepted);
    MORIX_LOG_ERROR("Error assigning %s texture to %s texture property '%s': Dimensions must match", bound.text, property.text,
                    PropertyNameText(propertyName));
}

const TexturePropertyValue kNewTextureValue = {};
} // namespace

// Scale and offset are snapped as pairs, each only when both of its components are within 1e-6 of
// the neutral value. A scale of (1.0000005, 1) becomes (1, 1), but (1.0000005, 2) is kept as it
// is. This makes nearly neutral transforms bitwise equal to the default, which matters wherever
// the value bytes are hashed or compared.
Vector4f SnapTextureScaleOffset(float scaleX, float scaleY, float offsetX, float offsetY)
{
    if (std::fabs(scaleX - 1.0f) <= kScaleOffsetSnap && std::fabs(scaleY - 1.0f) <= kScaleOffsetSnap)
    {
        scaleX = 1.0f;
        scaleY = 1.0f;
    }
    if (std::fabs(offsetX) <= kScaleOffsetSnap && std::fabs(offsetY) <= kScaleOffsetSnap)
    {
        offsetX = 0.0f;
        offsetY = 0.0f;
    }
    return Vector4f(scaleX, scaleY, offsetX, offsetY);
}

// ---- Life cycle.

ShaderPropertyStore::ShaderPropertyStore(MemoryLabel label, bool ownedByHeap)
    : m_Label(label), m_Names(label), m_Descriptors(label), m_Values(label), m_Pending(label), m_OwnedByHeap(ownedByHeap)
{
}

// Copies entries, pending entries and hashes into arrays under the new label. The reference count
// is not among the copied members, because the holders of the source do not hold the copy.
ShaderPropertyStore::ShaderPropertyStore(MemoryLabel label, const ShaderPropertyStore& source)
    : m_Label(label),
      m_Names(source.m_Names, label),
      m_Descriptors(source.m_Descriptors, label),
      m_Values(source.m_Values, label),
      m_Pending(source.m_Pending, label),
      m_ContentHash(source.m_ContentHash),
      m_LayoutHash(source.m_LayoutHash),
      m_OwnedByHeap(source.m_OwnedByHeap)
{
    std::memcpy(m_KindRanges, source.m_KindRanges, sizeof(m_KindRanges));
}

ShaderPropertyStore::~ShaderPropertyStore() { FreeArrays(); }

// The label is given twice, once for the allocation and once for the store to remember, because
// Release deletes the store under the label it remembers.
ShaderPropertyStore* ShaderPropertyStore::Create(MemoryLabel label) { return MORIX_NEW(ShaderPropertyStore, label, label, true); }

ShaderPropertyStore* ShaderPropertyStore::CopyConstruct(MemoryLabel label, const ShaderPropertyStore& source)
{
    return MORIX_NEW(ShaderPropertyStore, label, label, source);
}

// fetch_sub returns the count before the decrement, so 1 means that this was the last reference.
// The acquire-release order makes the other holders' writes visible to the thread that deletes. A
// store that can reach this point must come from Create or CopyConstruct, never from the stack.
void ShaderPropertyStore::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        MORIX_DELETE(this, m_Label);
}

void ShaderPropertyStore::FreeArrays()
{
    // Storage the store was attached to is not its own: ReleaseStorage leaves it alone.
    m_Names.ReleaseStorage();
    m_Descriptors.ReleaseStorage();
    m_Values.ReleaseStorage();
    m_Pending.ReleaseStorage();
}

// Replaces the whole content but keeps this store's label and reference count. The heap-ownership
// mark does come from the source, so a caller that wants its own mark must save it, as
// SetInstanceMatrices does.
void ShaderPropertyStore::CopyFrom(const ShaderPropertyStore& source)
{
    // Without this test, a store attached to outside bytes would release its arrays and then copy
    // from the emptied ones.
    if (&source == this)
        return;
    std::memcpy(m_KindRanges, source.m_KindRanges, sizeof(m_KindRanges));
    // Attached bytes are never written through: such arrays take storage of their own.
    const auto copyArray = [](auto& to, const auto& from) {
        if (to.HasOutsideStorage())
            to.ReleaseStorage();
        to.reserve(from.size());
        to.assign(from.begin(), from.end());
    };
    copyArray(m_Names, source.m_Names);
    copyArray(m_Descriptors, source.m_Descriptors);
    copyArray(m_Values, source.m_Values);
    copyArray(m_Pending, source.m_Pending);
    m_ContentHash = source.m_ContentHash;
    m_LayoutHash = source.m_LayoutHash;
    m_OwnedByHeap = source.m_OwnedByHeap;
}

// Hashes and ranges are reset in both modes. Keeping the memory suits a store that is about to be
// refilled; otherwise the arrays give their storage back.
void ShaderPropertyStore::Clear(bool keepMemory)
{
    std::memset(m_KindRanges, 0, sizeof(m_KindRanges));
    m_ContentHash = 0;
    m_LayoutHash = 0;
    if (keepMemory)
    {
        m_Names.clear();
        m_Descriptors.clear();
        m_Values.clear();
        m_Pending.clear();
    }
    else
        FreeArrays();
}

// Makes room for entries only; value bytes differ by kind and are reserved through
// ReserveValueBytes.
void ShaderPropertyStore::Reserve(size_t entryCount)
{
    m_Names.reserve(entryCount);
    m_Descriptors.reserve(entryCount);
}

void ShaderPropertyStore::ReserveValueBytes(size_t byteCount) { m_Values.reserve(byteCount); }

// Chains the hashes: the names' hash seeds the descriptors' hash, which gives the layout hash, and
// that seeds the values' hash. Changing a float's value therefore changes only the content hash,
// while adding a property changes both. The setters do not update either hash, so this must run
// after the last change and after pending entries are committed.
void ShaderPropertyStore::ComputeHash()
{
    const size_t count = static_cast<size_t>(GetEntryCount());
    if (count == 0)
    {
        m_LayoutHash = 0;
        m_ContentHash = 0;
        return;
    }
    const uint32_t namesHash = XXH32(m_Names.data(), count * sizeof(int32_t), kHashSeed);
    m_LayoutHash = XXH32(m_Descriptors.data(), count * sizeof(uint32_t), namesHash);
    m_ContentHash = XXH32(m_Values.data(), m_Values.size(), m_LayoutHash);
}

// ---- Entries.

int32_t ShaderPropertyStore::FindEntry(int32_t name, ShaderPropertyKind kind) const
{
    // Scans only the kind's own range, so the same name may exist once under each kind. Pending
    // entries are outside the ranges and are not found until CommitPendingEntries.
    const int32_t* names = m_Names.data();
    for (int32_t i = m_KindRanges[kind], end = m_KindRanges[kind + 1]; i < end; ++i)
    {
        if (names[i] == name)
            return i;
    }
    return -1;
}

// Looks through the entries of every kind, unlike FindEntry; pending entries do not count here
// either.
bool ShaderPropertyStore::HasProperty(int32_t name) const
{
    for (int32_t i = 0, end = GetEntryCount(); i < end; ++i)
    {
        if (m_Names[static_cast<size_t>(i)] == name)
            return true;
    }
    return false;
}

// Reserves bytes at the end of the value buffer and builds the descriptor that points to them.
// Both refusals come before any change, so a failed call leaves the store as it was. The new bytes
// are uninitialized and the caller must fill them.
bool ShaderPropertyStore::AppendValueBytes(int32_t name, ShaderPropertyKind kind, int32_t arrayCount, uint32_t& descriptor)
{
    const size_t offset = m_Values.size();
    // The offset field reaches the first 1 MiB only; a later start would alias earlier values.
    if (offset >= kMaxValueStart)
    {
        MORIX_LOG_ERROR("Shader property '%s' cannot be added: the property store's values already fill %zu bytes, past the %zu an "
                        "entry may start within",
                        PropertyNameText(name), offset, kMaxValueStart);
        return false;
    }
    if (arrayCount < 1 || arrayCount > kMaxArrayCount)
    {
        MORIX_LOG_ERROR("Shader property '%s' cannot be added with an array count of %d", PropertyNameText(name), arrayCount);
        return false;
    }
    // Packs the start offset into the low bits and the element count above it. Four vectors
    // starting at byte 32 give offset 32 and count 4, and take 64 bytes. The colour and companion
    // bits start clear and are set by the setters.
    descriptor = static_cast<uint32_t>(offset) | (static_cast<uint32_t>(arrayCount) << kCountShift);
    m_Values.resize_uninitialized(offset + static_cast<size_t>(arrayCount) * kElementBytes[kind], true);
    return true;
}

// Does not look for an existing entry, so callers search first; a duplicate would be hidden behind
// the first match in FindEntry. Returns the entry index, or -1 when the value bytes were refused.
int32_t ShaderPropertyStore::AddEntry(int32_t name, ShaderPropertyKind kind, int32_t arrayCount)
{
    uint32_t descriptor = 0;
    if (!AppendValueBytes(name, kind, arrayCount, descriptor))
        return -1;
    // Inserting at the end of the kind's range keeps the positions of its older entries relative
    // to the range start. The companion indices held in texture values depend on that.
    const int32_t index = m_KindRanges[kind + 1];
    m_Names.insert(m_Names.begin() + index, name);
    m_Descriptors.insert(m_Descriptors.begin() + index, descriptor);
    // Every later range boundary moves up by one. With boundaries 0, 2, 5, a new entry of kind 0
    // goes in at index 2 and the boundaries become 0, 3, 6.
    for (int j = kind + 1; j <= kShaderPropertyKindCount; ++j)
        ++m_KindRanges[j];
    return index;
}

// Queues an entry so that many can be added without shifting the sorted arrays each time. The
// value bytes get their final place at once, and the caller writes them through the returned
// pointer before the next add, which may move the buffer. Duplicates are not checked here;
// FindEntry and HasPendingEntry answer that.
void* ShaderPropertyStore::AddPendingEntry(int32_t name, ShaderPropertyKind kind, int32_t arrayCount)
{
    if (kind < kShaderPropertyFloat || kind >= kShaderPropertyKindCount)
        return nullptr;
    uint32_t descriptor = 0;
    if (!AppendValueBytes(name, kind, arrayCount, descriptor))
        return nullptr;
    m_Pending.push_back(PendingEntry{kind, name, descriptor});
    return m_Values.data() + (descriptor & kOffsetMask);
}

// Merges the queued entries into the sorted arrays in one pass. Only names and descriptors move,
// since the value bytes already lie where the descriptors point. Older entries of a kind keep
// their order and the new ones follow in the order they were queued, so companion indices stay
// valid.
void ShaderPropertyStore::CommitPendingEntries()
{
    if (m_Pending.empty())
        return;
    int32_t pendingOfKind[kShaderPropertyKindCount] = {};
    for (const PendingEntry& entry : m_Pending)
        ++pendingOfKind[entry.kind];
    const size_t total = static_cast<size_t>(GetEntryCount()) + m_Pending.size();
    // Attached bytes are never written through: the arrays take storage of their own first.
    const auto ownStorage = [this, total](auto& array) {
        // An array that already owns its storage is grown in place by the resize below.
        if (!array.HasOutsideStorage())
            return;
        std::remove_reference_t<decltype(array)> own(m_Label);
        own.reserve(total);
        own.assign(array.begin(), array.end());
        array = std::move(own);
    };
    ownStorage(m_Names);
    ownStorage(m_Descriptors);
    // Grows both arrays at the end while keeping their content; the added slots hold no meaningful
    // values until the moves and the fill below are done.
    m_Names.resize_uninitialized(total, true);
    m_Descriptors.resize_uninitialized(total, true);
    // Each kind's entries move up by the pending entries of the kinds before it; the last kind
    // first, so that no entry is overwritten before it moved.
    int32_t ranges[kShaderPropertyKindCount + 1] = {};
    // Builds the new boundaries from the old counts plus the queued ones. With old boundaries 0,
    // 2, 5 and one entry queued for kind 0 and two for kind 1, the new ones are 0, 3, 8.
    for (int kind = 0; kind < kShaderPropertyKindCount; ++kind)
        ranges[kind + 1] = ranges[kind] + (m_KindRanges[kind + 1] - m_KindRanges[kind]) + pendingOfKind[kind];
    for (int kind = kShaderPropertyKindCount - 1; kind >= 0; --kind)
    {
        const int32_t begin = m_KindRanges[kind], count = m_KindRanges[kind + 1] - begin, target = ranges[kind];
        if (count == 0 || target == begin)
            continue;
        // Old and new places may overlap, which memmove allows and memcpy does not. In the example
        // with boundaries 0, 2, 5, the three entries of kind 1 move from index 2 to index 3.
        std::memmove(m_Names.data() + target, m_Names.data() + begin, static_cast<size_t>(count) * sizeof(int32_t));
        std::memmove(m_Descriptors.data() + target, m_Descriptors.data() + begin, static_cast<size_t>(count) * sizeof(uint32_t));
    }
    // The first free slot of each kind lies just after its moved entries: 2 for kind 0 and 6 for
    // kind 1 in the same example.
    int32_t next[kShaderPropertyKindCount];
    for (int kind = 0; kind < kShaderPropertyKindCount; ++kind)
        next[kind] = ranges[kind] + (m_KindRanges[kind + 1] - m_KindRanges[kind]);
    for (const PendingEntry& entry : m_Pending)
    {
        const int32_t at = next[entry.kind]++;
        m_Names[static_cast<size_t>(at)] = entry.name;
        m_Descriptors[static_cast<size_t>(at)] = entry.descriptor;
    }
    // Published only now, because the moves and the free slots above are computed from the old
    // boundaries.
    std::memcpy(m_KindRanges, ranges, sizeof(m_KindRanges));
    m_Pending.clear();
}

// The counterpart of FindEntry for the queue, which the sorted search does not see.
bool ShaderPropertyStore::HasPendingEntry(int32_t name, ShaderPropertyKind kind) const
{
    for (const PendingEntry& entry : m_Pending)
        if (entry.name == name && entry.kind == kind)
            return true;
    return false;
}

// Returns an existing entry as it is, whatever its array count; arrayCount only matters when an
// entry is made. The flag is the caller's promise that the property is absent, and it saves the
// linear search.
int32_t ShaderPropertyStore::FindOrAddEntry(int32_t name, ShaderPropertyKind kind, int32_t arrayCount, ShaderPropertyFlags flags)
{
    if ((flags & kShaderPropertyFlagNotInStore) == 0)
    {
        const int32_t found = FindEntry(name, kind);
        if (found >= 0)
            return found;
    }
    else if constexpr (kVerifiesSkippedSearch)
    {
        // A caller that was wrong would make a second entry that no search ever reaches.
        const int32_t found = FindEntry(name, kind);
        // After the assertion the existing entry is still returned, so a wrong promise does not
        // create a duplicate while verification is on.
        MORIX_ASSERT(found < 0 && "the skip-search flag was given for a property the store holds");
        if (found >= 0)
            return found;
    }
    return AddEntry(name, kind, arrayCount);
}

// Declares a property without giving it a value: a new entry's bytes are left uninitialized for
// the caller to fill. A count of zero or less is ignored, and an oversized one is capped with a
// warning.
void ShaderPropertyStore::AddEntryIfMissing(int32_t name, ShaderPropertyKind kind, int32_t arrayCount)
{
    if (arrayCount <= 0 || FindEntry(name, kind) >= 0)
        return;
    if (arrayCount > kMaxArrayCount)
    {
        MORIX_LOG_WARNING("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", PropertyNameText(name), arrayCount,
                          kMaxArrayCount);
        arrayCount = kMaxArrayCount;
    }
    AddEntry(name, kind, arrayCount);
}

int32_t ShaderPropertyStore::InsertTextureSlot(int32_t name) { return AddEntry(name, kShaderPropertyTexture, 1); }

// True only when the entry is marked as a colour and the project is linear. In that case the
// stored bytes are linear while the setters and getters speak gamma.
bool ShaderPropertyStore::IsLinearColorAt(int32_t index) const { return IsColorAt(index) && IsProjectLinearColorSpace(); }

// ---- Values.

void ShaderPropertyStore::SetFloat(int32_t name, ShaderPropertyFlags flags, float value)
{
    const int32_t index = FindOrAddEntry(name, kShaderPropertyFloat, 1, flags);
    if (index < 0)
        return;
    // The colour mark is set before the conversion test reads it, and no setter clears it. Once a
    // property is marked, later calls without the flag are converted too.
    if ((flags & kShaderPropertyFlagColor) != 0)
        m_Descriptors[static_cast<size_t>(index)] |= kColorBit;
    if (IsLinearColorAt(index))
        value = GammaToLinearSpace(value);
    WritePropertyBytes(m_Values.data() + GetValueOffsetAt(index), value);
}

void ShaderPropertyStore::SetVector(int32_t name, const Vector4f& value, ShaderPropertyFlags flags)
{
    const int32_t index = FindOrAddEntry(name, kShaderPropertyVector, 1, flags);
    if (index < 0)
        return;
    if ((flags & kShaderPropertyFlagColor) != 0)
        m_Descriptors[static_cast<size_t>(index)] |= kColorBit;
    // The value is given in gamma space and converted only for a colour in a linear project; alpha
    // is stored as given.
    WritePropertyBytes(m_Values.data() + GetValueOffsetAt(index), IsLinearColorAt(index) ? GammaToLinearXYZ(value) : value);
}

void ShaderPropertyStore::SetVectorComponent(int32_t name, int component, const Vector4f& defaultValue, ShaderPropertyFlags flags,
                                             float value)
{
    if (component < 0 || component > 3)
    {
        MORIX_LOG_ERROR("Shader property '%s': vector component %d does not exist", PropertyNameText(name), component);
        return;
    }
    const bool isColor = (flags & kShaderPropertyFlagColor) != 0;
    // With the flag given, the search is skipped and the property is treated as absent.
    const int32_t existing = (flags & kShaderPropertyFlagNotInStore) != 0 ? -1 : FindEntry(name, kShaderPropertyVector);
    Vector4f vector = defaultValue;
    // Reads the raw stored vector, not GetVectorAt, so the components that are not being set go
    // back bit for bit without a round trip through gamma.
    if (existing >= 0)
        vector = ReadPropertyBytes<Vector4f>(m_Values.data() + GetValueOffsetAt(existing));
    else if (isColor && component != 3 && IsProjectLinearColorSpace())
        vector = GammaToLinearXYZ(defaultValue);

    const int32_t index = existing >= 0 ? existing : FindOrAddEntry(name, kShaderPropertyVector, 1, flags);
    if (index < 0)
        return;
    if (isColor)
        m_Descriptors[static_cast<size_t>(index)] |= kColorBit;
    // Component 3 is alpha and is never converted.
    if (component != 3 && IsLinearColorAt(index))
        value = GammaToLinearSpace(value);
    vector[component] = value;
    WritePropertyBytes(m_Values.data() + GetValueOffsetAt(index), vector);
}

// Returns a pointer into the value buffer, good until the next entry is added, or null when no
// entry could be made.
Matrix4x4f* ShaderPropertyStore::SetMatrix(int32_t name, const Matrix4x4f& value, ShaderPropertyFlags flags)
{
    const int32_t index = FindOrAddEntry(name, kShaderPropertyMatrix, 1, flags);
    if (index < 0)
        return nullptr;
    uint8_t* at = m_Values.data() + GetValueOffsetAt(index);
    std::memcpy(at, value.GetPtr(), sizeof(Matrix4x4f));
    return reinterpret_cast<Matrix4x4f*>(at);
}

// Stores the handle as a plain number; nothing here takes a reference to the buffer it names. The
// returned pointer lasts until the next add.
int32_t* ShaderPropertyStore::SetBuffer(int32_t name, int32_t bufferHandle, ShaderPropertyFlags flags)
{
    const int32_t index = FindOrAddEntry(name, kShaderPropertyBuffer, 1, flags);
    if (index < 0)
        return nullptr;
    uint8_t* at = m_Values.data() + GetValueOffsetAt(index);
    WritePropertyBytes(at, bufferHandle);
    return reinterpret_cast<int32_t*>(at);
}

// Optionally replaces the content with that of a block, then sets the instance matrices as one
// matrix array. Without a block, the properties already held stay. If the array already exists,
// SetFloatArray keeps its old size and caps the count to it.
void ShaderPropertyStore::SetInstanceMatrices(const Matrix4x4f* matrices, int32_t count, const ShaderPropertyStore* block)
{
    static const int32_t objectToWorldArray = ShaderPropertyNameToID("morix_ObjectToWorldArray");
    // A negative count is taken as zero first, since converting it to size_t would ask for an
    // enormous reservation.
    const size_t matrixBytes = static_cast<size_t>(count > 0 ? count : 0) * sizeof(Matrix4x4f);
    if (block != nullptr)
    {
        // Room first, so that neither the copy nor the matrices grow the arrays again. The
        // store stays the heap's or its holder's whatever the block is.
        Reserve(static_cast<size_t>(block->GetEntryCount()) + 1);
        ReserveValueBytes(block->GetValueByteCount() + matrixBytes);
        const bool ownedByHeap = m_OwnedByHeap;
        CopyFrom(*block);
        m_OwnedByHeap = ownedByHeap;
    }
    else
    {
        Reserve(1);
        ReserveValueBytes(matrixBytes);
    }
    if (matrices != nullptr && count > 0)
        SetFloatArray(objectToWorldArray, kShaderPropertyMatrix, matrices, count);
}

// Copies raw elements of the float, vector or matrix kind with no colour conversion. Returns the
// entry index, or -1 for another kind, an empty array or a refused entry.
int32_t ShaderPropertyStore::SetFloatArray(int32_t name, ShaderPropertyKind kind, const void* data, int32_t count)
{
    if (kind != kShaderPropertyFloat && kind != kShaderPropertyVector && kind != kShaderPropertyMatrix)
    {
        MORIX_LOG_ERROR("Shader property '%s': arrays of property kind %d cannot be set as floats", PropertyNameText(name),
                        static_cast<int>(kind));
        return -1;
    }
    if (count <= 0)
        return -1;
    if (count > kMaxArrayCount)
    {
        MORIX_LOG_WARNING("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", PropertyNameText(name), count,
                          kMaxArrayCount);
        count = kMaxArrayCount;
    }
    int32_t index = FindEntry(name, kind);
    if (index < 0)
    {
        index = AddEntry(name, kind, count);
        if (index < 0)
            return -1;
    }
    else
    {
        // An entry's array size is fixed when it is made, because other values may follow its
        // bytes directly. For an entry of 8 elements, setting 10 writes 8 with a warning, and
        // setting 3 writes the first 3, leaves the other 5 as they were and keeps the count at 8.
        const int32_t previous = GetArrayCountAt(index);
        if (count > previous)
        {
            MORIX_LOG_WARNING("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", PropertyNameText(name), count,
                              previous);
            count = previous;
        }
    }
    uint8_t* at = m_Values.data() + GetValueOffsetAt(index);
    const size_t bytes = static_cast<size_t>(count) * kElementBytes[kind];
    // Null data is allowed and zeroes the elements, which also serves to reserve an array of a
    // given size.
    if (data != nullptr)
        std::memcpy(at, data, bytes);
    else
        std::memset(at, 0, bytes);
    return index;
}

// Copies one vector with its colour and companion marks. The value is read into a local first, so
// adding the entry cannot disturb it.
void ShaderPropertyStore::CopyVectorFrom(const ShaderPropertyStore& source, int32_t sourceIndex)
{
    const int32_t name = source.GetNameAt(sourceIndex);
    const uint32_t sourceDescriptor = source.GetDescriptorAt(sourceIndex);
    const Vector4f value = ReadPropertyBytes<Vector4f>(source.m_Values.data() + (sourceDescriptor & kOffsetMask));
    const int32_t index = FindOrAddEntry(name, kShaderPropertyVector, 1, kShaderPropertyFlagsNone);
    if (index < 0)
        return;
    // A source colour already holds linear values; converting those again would darken them.
    const bool convert = IsLinearColorAt(index) && (sourceDescriptor & kColorBit) == 0;
    WritePropertyBytes(m_Values.data() + GetValueOffsetAt(index), convert ? GammaToLinearXYZ(value) : value);
    // The marks are added after the conversion was decided. Marking earlier would make a plain
    // target look like a colour when that decision is made.
    m_Descriptors[static_cast<size_t>(index)] |= sourceDescriptor & (kColorBit | kCompanionBit);
}

// Undoes the conversion SetFloat made, so callers get back a gamma value for colours. Code that
// needs the stored linear value reads the bytes directly, as LerpFrom does.
float ShaderPropertyStore::GetFloatAt(int32_t index) const
{
    const float value = ReadPropertyBytes<float>(m_Values.data() + GetValueOffsetAt(index));
    return IsLinearColorAt(index) ? LinearToGammaSpace(value) : value;
}

Vector4f ShaderPropertyStore::GetVectorAt(int32_t index) const
{
    const Vector4f value = ReadPropertyBytes<Vector4f>(m_Values.data() + GetValueOffsetAt(index));
    return IsLinearColorAt(index) ? LinearToGammaXYZ(value) : value;
}

// Blends the floats and vectors of start towards end and stores them here; other kinds are not
// blended. The names come from start, so a property only in end is skipped, and one missing from
// end blends towards zero. With t 0.25, a start of 2 and an end of 10 give 10 * 0.25 + 2 * 0.75 =
// 4; without the end value the result is 1.5.
void ShaderPropertyStore::LerpFrom(const ShaderPropertyStore& start, const ShaderPropertyStore& end, float t)
{
    const bool linear = IsProjectLinearColorSpace();
    for (int32_t i = start.GetKindBegin(kShaderPropertyFloat); i < start.GetKindEnd(kShaderPropertyFloat); ++i)
    {
        const int32_t name = start.GetNameAt(i);
        const float s = ReadPropertyBytes<float>(start.m_Values.data() + start.GetValueOffsetAt(i));
        const int32_t endIndex = end.FindEntry(name, kShaderPropertyFloat);
        const float e = endIndex >= 0 ? ReadPropertyBytes<float>(end.m_Values.data() + end.GetValueOffsetAt(endIndex)) : 0.0f;
        float blended = e * t + s * (1.0f - t);
        if (start.IsColorAt(i))
        {
            // Colours are mixed on their stored linear values. SetFloat converts colours from
            // gamma again, so the result is turned back to gamma first; otherwise it would be
            // converted twice.
            if (linear)
                blended = LinearToGammaSpace(blended);
            SetFloat(name, kShaderPropertyFlagColor, blended);
        }
        else
            SetFloat(name, kShaderPropertyFlagsNone, blended);
    }
    for (int32_t i = start.GetKindBegin(kShaderPropertyVector); i < start.GetKindEnd(kShaderPropertyVector); ++i)
    {
        const int32_t name = start.GetNameAt(i);
        const Vector4f s = ReadPropertyBytes<Vector4f>(start.m_Values.data() + start.GetValueOffsetAt(i));
        const int32_t endIndex = end.FindEntry(name, kShaderPropertyVector);
        const Vector4f e = endIndex >= 0 ? ReadPropertyBytes<Vector4f>(end.m_Values.data() + end.GetValueOffsetAt(endIndex)) : Vector4f();
        Vector4f blended;
        for (int c = 0; c < 4; ++c)
            blended[c] = e[c] * t + s[c] * (1.0f - t);
        // The same round trip as for floats: the mix is made in linear space, and SetVector
        // expects gamma.
        if (start.IsColorAt(i))
            SetVector(name, linear ? LinearToGammaXYZ(blended) : blended, kShaderPropertyFlagColor);
        else
            SetVector(name, blended, kShaderPropertyFlagsNone);
    }
}

// ---- Textures.

Vector4f* ShaderPropertyStore::VectorAtCompanionIndex(int32_t companionIndex)
{
    // A companion index counts from the start of the vector range. If that range begins at entry
    // 5, index 2 means entry 7. Floats or other kinds added ahead of the range therefore do not
    // invalidate stored indices.
    return reinterpret_cast<Vector4f*>(m_Values.data() + GetValueOffsetAt(m_KindRanges[kShaderPropertyVector] + companionIndex));
}

// Finds the vector that goes with a texture, or adds it uninitialized for SetCompanionAt to fill,
// and returns its position within the vector range, or -1. The companion mark is set even on a
// vector that existed before, for example one set by name earlier.
int32_t ShaderPropertyStore::FindOrAddCompanion(int32_t textureName, int32_t companionId, TextureCompanion companion)
{
    // No id was given, so the name is built from the texture's name and the suffix, such as
    // _MainTex and _ST giving _MainTex_ST, and then interned.
    if (companionId == -1)
    {
        String text(PropertyNameText(textureName), kMemTempAlloc);
        text += kCompanionSuffixes[companion];
        FastPropertyName interned;
        interned.SetName(text.c_str());
        companionId = interned.GetId();
    }
    int32_t index = FindEntry(companionId, kShaderPropertyVector);
    if (index < 0)
        index = AddEntry(companionId, kShaderPropertyVector, 1);
    if (index < 0)
        return -1;
    m_Descriptors[static_cast<size_t>(index)] |= kCompanionBit;
    return index - m_KindRanges[kShaderPropertyVector];
}

// Writes one companion vector, using the index cached in the texture value and looking it up by
// name only the first time. A negative texture offset gives null, so callers may pass on a failed
// lookup untested. The returned pointer is good until the next add.
Vector4f* ShaderPropertyStore::SetCompanionAt(int32_t textureOffset, const TexturePropertyIds& ids, TextureCompanion companion,
                                              const Vector4f& value)
{
    if (textureOffset < 0)
        return nullptr;
    int32_t companionIndex = TextureValueAt(textureOffset)->companionIndices[companion];
    if (companionIndex < 0)
    {
        companionIndex = FindOrAddCompanion(ids.texture, ids.companions[companion], companion);
        if (companionIndex < 0)
            return nullptr;
        // The add may have moved the value bytes: the texture value is read again.
        TextureValueAt(textureOffset)->companionIndices[companion] = companionIndex;
    }
    Vector4f* vector = VectorAtCompanionIndex(companionIndex);
    WritePropertyBytes(reinterpret_cast<uint8_t*>(vector), value);
    return vector;
}

// Adds a texture with no texture bound and neutral companions: unit scale, zero offset, a texel
// size of all ones and the decode values for mode 0. It does not search first, so the name must
// not be in the store yet. Returns the byte offset of the value, or -1.
int32_t ShaderPropertyStore::SetTextureDefault(const TexturePropertyIds& ids, const TextureBinding* declared)
{
    const int32_t index = InsertTextureSlot(ids.texture);
    if (index < 0)
        return -1;
    // From here on the value is addressed by byte offset. Adding the companion vectors can shift
    // entry indices, but value bytes are only appended, so the offset stays right.
    const int32_t offset = static_cast<int32_t>(GetValueOffsetAt(index));
    TexturePropertyValue value = kNewTextureValue;
    if (declared != nullptr)
        value.binding = *declared;
    WritePropertyBytes(m_Values.data() + offset, value);
    SetCompanionAt(offset, ids, kTextureCompanionScaleOffset, kNewScaleOffset);
    SetCompanionAt(offset, ids, kTextureCompanionTexelSize, kUnboundTexelSize);
    SetCompanionAt(offset, ids, kTextureCompanionDecode, GetTextureDecodeValues(0, 0));
    return offset;
}

// Returns a byte offset, not an entry index; -1 means that no entry could be added.
int32_t ShaderPropertyStore::FindOrAddTextureEntry(const TexturePropertyIds& ids)
{
    const int32_t index = FindEntry(ids.texture, kShaderPropertyTexture);
    if (index >= 0)
        return static_cast<int32_t>(GetValueOffsetAt(index));
    return SetTextureDefault(ids, nullptr);
}

// Adds just the texture value, without creating companion vectors as SetTextureDefault does. The
// slot's bytes come uninitialized and must be given the starting value here.
int32_t ShaderPropertyStore::FindOrInsertBareTextureSlot(int32_t name)
{
    int32_t index = FindEntry(name, kShaderPropertyTexture);
    if (index < 0)
    {
        index = InsertTextureSlot(name);
        if (index < 0)
            return -1;
        WritePropertyBytes(m_Values.data() + GetValueOffsetAt(index), kNewTextureValue);
    }
    return static_cast<int32_t>(GetValueOffsetAt(index));
}

// Writes only the binding; the accepted dimension and the default name belong to the declaration
// and stay. The texel-size and decode vectors are the caller's to update.
void ShaderPropertyStore::SetBindingWords(int32_t textureOffset, int32_t propertyName, uint32_t textureId, TextureDimension dimension,
                                          int32_t xrUsage, int32_t multisampled)
{
    TexturePropertyValue* value = TextureValueAt(textureOffset);
    value->binding.textureId = static_cast<int32_t>(textureId);
    value->binding.dimension = dimension;
    const TextureDimension accepted = static_cast<TextureDimension>(value->binding.acceptedDimension);
    // An id and a dimension that are both 0 mean no texture and cannot mismatch. Otherwise a
    // difference is logged, unless any dimension is accepted, and the binding is kept.
    if ((textureId != 0 || dimension != 0) && accepted != kTexDimAny && dimension != accepted)
        ReportDimensionMismatch(dimension, accepted, propertyName);
    value->binding.xrUsage = xrUsage;
    value->binding.multisampled = multisampled;
}

// The common end of the paths that bind a texture: it updates the binding together with the
// texel-size and decode vectors, so the shader never sees one texture with another's sizes. Scale
// and offset belong to the property, not to the texture, and are left alone.
void ShaderPropertyStore::BindAt(int32_t textureOffset, const TexturePropertyIds& ids, const BoundTexture* bound)
{
    if (bound != nullptr)
    {
        SetBindingWords(textureOffset, ids.texture, bound->textureId, bound->dimension, bound->xrUsage, bound->multisampled);
        SetCompanionAt(textureOffset, ids, kTextureCompanionTexelSize, bound->texelSize);
        SetCompanionAt(textureOffset, ids, kTextureCompanionDecode, bound->decodeValues);
        return;
    }
    // No texture: the accepted dimension and the default name stay.
    TexturePropertyValue* value = TextureValueAt(textureOffset);
    value->binding.textureId = 0;
    value->binding.dimension = kTexDimNone;
    value->binding.xrUsage = 0;
    value->binding.multisampled = 0;
    // The pointer to the texture value is not used past this point, because SetCompanionAt may add
    // a vector and move the buffer.
    SetCompanionAt(textureOffset, ids, kTextureCompanionTexelSize, kUnboundTexelSize);
    SetCompanionAt(textureOffset, ids, kTextureCompanionDecode, GetTextureDecodeValues(0, 0));
}

// Gathers what BindAt needs from a texture. The data variant takes the active texture id and the
// data size, the other takes the ordinary id and the bind size; the rest is the same for both.
void ShaderPropertyStore::ApplyTexture(int32_t textureOffset, const TexturePropertyIds& ids, const Texture* texture, bool dataVariant)
{
    if (textureOffset < 0)
        return;
    if (texture == nullptr)
    {
        BindAt(textureOffset, ids, nullptr);
        return;
    }
    BoundTexture bound;
    bound.multisampled = texture->IsBoundMultisampled() ? 1 : 0;
    bound.xrUsage = texture->GetXRUsage();
    bound.dimension = texture->GetDimension();
    bound.textureId = dataVariant ? texture->GetActiveTextureID() : texture->GetTextureID();
    const int32_t width = dataVariant ? texture->GetDataWidth() : texture->GetBindWidth();
    const int32_t height = dataVariant ? texture->GetDataHeight() : texture->GetBindHeight();
    // The first two components are the texel size and the last two the width and height in pixels.
    bound.texelSize = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), static_cast<float>(width), static_cast<float>(height));
    // The texture's own colour-space mode affects decoding only in a linear project; in a gamma
    // project mode 0 is used.
    bound.decodeValues = GetTextureDecodeValues(texture->GetUsageMode(), IsProjectLinearColorSpace() ? texture->GetColorSpaceMode() : 0);
    BindAt(textureOffset, ids, &bound);
}

void ShaderPropertyStore::SetTexture(const TexturePropertyIds& ids, const Texture* texture)
{
    // An unbindable texture is treated as none. The property is still added if missing and gets
    // the unbound values.
    if (texture != nullptr && texture->IsUnbindable())
        texture = nullptr;
    ApplyTexture(FindOrAddTextureEntry(ids), ids, texture, false);
}

Vector4f* ShaderPropertyStore::SetTextureWithScaleOffset(const TexturePropertyIds& ids, const Texture* texture, const float scale[2],
                                                         const float offset[2])
{
    if (texture != nullptr && texture->IsUnbindable())
        texture = nullptr;
    // Looked up once and used for both steps. A failed lookup gives -1, which ApplyTexture ignores
    // and the scale-offset step turns into a null result.
    const int32_t textureOffset = FindOrAddTextureEntry(ids);
    ApplyTexture(textureOffset, ids, texture, false);
    return SetTextureScaleOffsetAt(textureOffset, ids, scale[0], scale[1], offset[0], offset[1]);
}

Vector4f* ShaderPropertyStore::SetTextureDataWithScaleOffset(const TexturePropertyIds& ids, const Texture* texture, const float scale[2],
                                                             const float offset[2])
{
    if (texture != nullptr && texture->IsUnbindable())
        texture = nullptr;
    const int32_t textureOffset = FindOrAddTextureEntry(ids);
    ApplyTexture(textureOffset, ids, texture, true);
    return SetTextureScaleOffsetAt(textureOffset, ids, scale[0], scale[1], offset[0], offset[1]);
}

// Uses the bare slot, so setting a texture by name does not write a scale-offset vector; BindAt
// still updates texel size and decode values.
void ShaderPropertyStore::SetTextureByNameId(int32_t name, const Texture* texture)
{
    const TexturePropertyIds ids(name);
    ApplyTexture(FindOrInsertBareTextureSlot(name), ids, texture, false);
}

void ShaderPropertyStore::SetTextureFromDepth(const TexturePropertyIds& ids, const RenderTexture* renderTexture)
{
    const int32_t textureOffset = FindOrAddTextureEntry(ids);
    if (textureOffset < 0)
        return;
    // A null render texture and one without a depth texture both give id 0 and leave the property
    // unbound.
    const uint32_t depthId = renderTexture != nullptr ? renderTexture->GetDepthTextureID() : 0;
    if (depthId == 0)
    {
        BindAt(textureOffset, ids, nullptr);
        return;
    }
    BoundTexture bound;
    bound.multisampled = renderTexture->IsDepthTextureMultisampled() ? 1 : 0;
    bound.xrUsage = renderTexture->GetXRUsage();
    bound.dimension = renderTexture->GetDimension();
    bound.textureId = depthId;
    bound.texelSize = Vector4f(renderTexture->GetTexelSizeX(), renderTexture->GetTexelSizeY(),
                               static_cast<float>(renderTexture->GetDataWidth()), static_cast<float>(renderTexture->GetDataHeight()));
    bound.decodeValues =
        GetTextureDecodeValues(renderTexture->GetUsageMode(), IsProjectLinearColorSpace() ? renderTexture->GetColorSpaceMode() : 0);
    BindAt(textureOffset, ids, &bound);
}

// Binds a 2D texture known only by its device id, with the sizes given by the caller. An id of 0
// unbinds the property, and the sizes are then ignored.
void ShaderPropertyStore::SetTextureRaw2D(const TexturePropertyIds& ids, int32_t textureId, int32_t width, int32_t height,
                                          float texelSizeX, float texelSizeY)
{
    const int32_t textureOffset = FindOrAddTextureEntry(ids);
    if (textureOffset < 0)
        return;
    if (textureId == 0)
    {
        BindAt(textureOffset, ids, nullptr);
        return;
    }
    TexturePropertyValue* value = TextureValueAt(textureOffset);
    value->binding.textureId = textureId;
    value->binding.dimension = kTexDim2D;
    const TextureDimension accepted = static_cast<TextureDimension>(value->binding.acceptedDimension);
    if (accepted != kTexDimAny && accepted != kTexDim2D)
        ReportDimensionMismatch(kTexDim2D, accepted, ids.texture);
    value->binding.xrUsage = 0;
    value->binding.multisampled = 0;
    // The binding is complete before the companions are touched, since adding one may move the
    // bytes that the value pointer refers to.
    SetCompanionAt(textureOffset, ids, kTextureCompanionTexelSize,
                   Vector4f(texelSizeX, texelSizeY, static_cast<float>(width), static_cast<float>(height)));
    SetCompanionAt(textureOffset, ids, kTextureCompanionDecode, GetTextureDecodeValues(0, 0));
}

// Changes the binding only. Companion vectors that the property already has keep the sizes of the
// previous texture, so a caller that needs them right must set them itself.
void ShaderPropertyStore::SetTextureId(int32_t name, int32_t textureId, TextureDimension dimension, int32_t xrUsage)
{
    const int32_t textureOffset = FindOrInsertBareTextureSlot(name);
    if (textureOffset < 0)
        return;
    SetBindingWords(textureOffset, name, static_cast<uint32_t>(textureId), dimension, xrUsage, 0);
}

void ShaderPropertyStore::SetTextureBinding(const TexturePropertyIds& ids, const TextureBindingInfo* info)
{
    ApplyTextureBindingAt(FindOrAddTextureEntry(ids), ids, info);
}

// Missing information and a texture id of 0 both unbind the property, whatever the other fields
// say.
void ShaderPropertyStore::ApplyTextureBindingAt(int32_t textureOffset, const TexturePropertyIds& ids, const TextureBindingInfo* info)
{
    if (textureOffset < 0)
        return;
    if (info == nullptr || info->textureId == 0)
    {
        BindAt(textureOffset, ids, nullptr);
        return;
    }
    BoundTexture bound;
    bound.textureId = static_cast<uint32_t>(info->textureId);
    bound.dimension = static_cast<TextureDimension>(info->dimension);
    bound.xrUsage = info->xrUsage;
    bound.multisampled = info->multisampled;
    bound.texelSize = info->texelSize;
    bound.decodeValues = info->decodeValues;
    BindAt(textureOffset, ids, &bound);
}

// Overwrites the whole value, including the companion indices. These must count within this
// store's vector range; a value from another store goes through CopyTextureFrom.
void ShaderPropertyStore::SetTextureValue(int32_t name, const TexturePropertyValue& value)
{
    const int32_t textureOffset = FindOrAddTextureEntry(TexturePropertyIds(name));
    if (textureOffset >= 0)
        WritePropertyBytes(m_Values.data() + textureOffset, value);
}

void ShaderPropertyStore::CopyTextureFrom(int32_t name, const ShaderPropertyStore& source)
{
    const int32_t sourceIndex = source.FindEntry(name, kShaderPropertyTexture);
    if (sourceIndex < 0)
    {
        MORIX_LOG_ERROR("Shader property '%s': the store copied from holds no such texture", PropertyNameText(name));
        return;
    }
    // Taken as a copy before anything is added, so the later steps do not depend on where the
    // source's bytes lie.
    const TexturePropertyValue sourceValue = source.GetTextureValueAtOffset(source.GetValueOffsetAt(sourceIndex));
    const int32_t textureOffset = FindOrAddTextureEntry(TexturePropertyIds(name));
    if (textureOffset < 0)
        return;
    TexturePropertyValue* value = TextureValueAt(textureOffset);
    value->binding = sourceValue.binding;
    // The source's indices count within the source's vector range and mean nothing here. At -1,
    // the next SetCompanionAt finds the copied vector by its name and stores the right index.
    for (int32_t& companionIndex : value->companionIndices)
        companionIndex = -1;
    // Runs after the last use of the value pointer, as each copied vector may move the value
    // bytes.
    for (const int32_t companionIndex : sourceValue.companionIndices)
    {
        if (companionIndex >= 0)
            CopyVectorFrom(source, source.GetKindBegin(kShaderPropertyVector) + companionIndex);
    }
}

// Clears the id wherever the given texture is bound, for instance before the id goes out of use.
// Dimension and companion vectors keep their old values, and the entries stay.
void ShaderPropertyStore::ClearTextureReferences(uint32_t textureId)
{
    for (int32_t i = GetKindBegin(kShaderPropertyTexture); i < GetKindEnd(kShaderPropertyTexture); ++i)
    {
        TexturePropertyValue* value = TextureValueAt(static_cast<int32_t>(GetValueOffsetAt(i)));
        if (static_cast<uint32_t>(value->binding.textureId) == textureId)
            value->binding.textureId = 0;
    }
}

Vector4f* ShaderPropertyStore::SetTextureScaleOffset(const TexturePropertyIds& ids, const float scale[2], const float offset[2])
{
    return SetTextureScaleOffsetAt(FindOrAddTextureEntry(ids), ids, scale[0], scale[1], offset[0], offset[1]);
}

Vector4f* ShaderPropertyStore::SetTextureScaleOffsetAt(int32_t textureOffset, const TexturePropertyIds& ids, float scaleX, float scaleY,
                                                       float offsetX, float offsetY)
{
    return SetCompanionAt(textureOffset, ids, kTextureCompanionScaleOffset, SnapTextureScaleOffset(scaleX, scaleY, offsetX, offsetY));
}

void ShaderPropertyStore::SetTextureScaleOffsetComponent(const TexturePropertyIds& ids, int component, float value)
{
    // The component indexes scale x, scale y, offset x and offset y in that order.
    if (component < 0 || component > 3)
    {
        MORIX_LOG_ERROR("Shader property '%s': scale-offset component %d does not exist", PropertyNameText(ids.texture), component);
        return;
    }
    const int32_t textureOffset = FindOrAddTextureEntry(ids);
    if (textureOffset < 0)
        return;
    const int32_t companionIndex = TextureValueAt(textureOffset)->companionIndices[kTextureCompanionScaleOffset];
    // Starts from the present vector so that the other three components survive, or from the
    // neutral one if there is none yet. Setting component 2 of (2, 1, 0, 0) to 0.5 gives (2, 1,
    // 0.5, 0), which then goes through the usual snapping.
    Vector4f scaleOffset = companionIndex >= 0 ? ReadPropertyBytes<Vector4f>(reinterpret_cast<const uint8_t*>(VectorAtCompanionIndex(companionIndex)))
                                               : kNewScaleOffset;
    scaleOffset[component] = value;
    SetTextureScaleOffsetAt(textureOffset, ids, scaleOffset.x, scaleOffset.y, scaleOffset.z, scaleOffset.w);
}

// ---- Flattened form.

size_t ShaderPropertyStore::GetFlattenedSize() const
{
    // Eight bytes per entry cover a name and a descriptor, and the last eight the two hashes.
    // Three entries with 40 value bytes need the header plus 24 + 40 + 8 = 72 bytes.
    return kFlattenedHeaderBytes + 8 * static_cast<size_t>(GetEntryCount()) + m_Values.size() + 8;
}

// Writes ranges, names, descriptors, value bytes, content hash and layout hash, in the order
// AttachFlattened reads them. The destination must hold GetFlattenedSize bytes. Pending entries
// are not written as entries, and the hashes go out as they stand, so commit and ComputeHash come
// first.
void ShaderPropertyStore::WriteFlattened(void* destination) const
{
    uint8_t* at = static_cast<uint8_t*>(destination);
    const size_t count = static_cast<size_t>(GetEntryCount());
    std::memcpy(at, m_KindRanges, sizeof(m_KindRanges));
    at += sizeof(m_KindRanges);
    if (count != 0)
    {
        std::memcpy(at, m_Names.data(), count * sizeof(int32_t));
        at += count * sizeof(int32_t);
        std::memcpy(at, m_Descriptors.data(), count * sizeof(uint32_t));
        at += count * sizeof(uint32_t);
    }
    if (!m_Values.empty())
    {
        std::memcpy(at, m_Values.data(), m_Values.size());
        at += m_Values.size();
    }
    std::memcpy(at, &m_ContentHash, sizeof(uint32_t));
    std::memcpy(at + sizeof(uint32_t), &m_LayoutHash, sizeof(uint32_t));
}

// Checks the layout of a flattened store and then points the arrays into the given bytes. The
// caller must keep those bytes alive and unchanged for as long as the store is attached. On
// refusal the store is left empty, its former content gone.
bool ShaderPropertyStore::AttachFlattened(const void* bytes, size_t size)
{
    Clear(false);
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    const auto refuse = [this](const char* why) {
        Clear(false);
        MORIX_LOG_ERROR("A flattened shader property store was refused: %s", why);
        return false;
    };
    if (data == nullptr || size < kFlattenedHeaderBytes + 8)
        return refuse("it is shorter than its fixed fields");
    // Names and descriptors are read in place as 32-bit arrays, so the start must be aligned; the
    // fields ahead of them are whole 32-bit words and keep that alignment.
    if (reinterpret_cast<uintptr_t>(data) % alignof(int32_t) != 0)
        return refuse("its bytes are not 4-byte aligned");
    int32_t ranges[kShaderPropertyKindCount + 1];
    std::memcpy(ranges, data, sizeof(ranges));
    if (ranges[0] != 0)
        return refuse("its first range does not start at 0");
    // Starting at 0 and never falling means that no range is negative, which makes the conversion
    // of the entry count to size_t below sound.
    for (int k = 0; k < kShaderPropertyKindCount; ++k)
    {
        if (ranges[k + 1] < ranges[k])
            return refuse("its kind ranges are out of order");
    }
    const size_t count = static_cast<size_t>(ranges[kShaderPropertyKindCount]);
    // Divides the space left instead of multiplying the count, so a huge count cannot overflow.
    // Passing it also keeps the subtraction for the value bytes from going below zero.
    if (count > (size - kFlattenedHeaderBytes - 8) / 8)
        return refuse("its entry count does not fit its size");
    const size_t valueBytes = size - kFlattenedHeaderBytes - 8 * count - 8;
    const uint8_t* names = data + kFlattenedHeaderBytes;
    const uint8_t* descriptors = names + 4 * count;
    const uint8_t* values = descriptors + 4 * count;
    for (int k = 0; k < kShaderPropertyKindCount; ++k)
    {
        for (int32_t i = ranges[k]; i < ranges[k + 1]; ++i)
        {
            const uint32_t descriptor = ReadPropertyBytes<uint32_t>(descriptors + 4 * static_cast<size_t>(i));
            const size_t arrayCount = descriptor >> kCountShift & kCountMask;
            // The end uses the element size of the entry's kind, so the same offset and count can
            // fit as floats and be refused as matrices. Checking each entry here lets later reads
            // use the descriptors without bounds tests.
            const size_t end = (descriptor & kOffsetMask) + arrayCount * kElementBytes[k];
            if (arrayCount == 0 || end > valueBytes)
                return refuse("an entry's value lies outside its value bytes");
        }
    }
    std::memcpy(m_KindRanges, ranges, sizeof(ranges));
    // The store reads the given bytes in place and never writes or frees them.
    m_Names.WrapOutsideStorage(reinterpret_cast<int32_t*>(const_cast<uint8_t*>(names)), count);
    m_Descriptors.WrapOutsideStorage(reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(descriptors)), count);
    m_Values.WrapOutsideStorage(const_cast<uint8_t*>(values), valueBytes);
    // The hashes follow the value bytes directly, where the address may not be a multiple of four,
    // so they are copied out bytewise. They are taken as stored, not computed again.
    std::memcpy(&m_ContentHash, values + valueBytes, sizeof(uint32_t));
    std::memcpy(&m_LayoutHash, values + valueBytes + sizeof(uint32_t), sizeof(uint32_t));
    return true;
}
} // namespace morix

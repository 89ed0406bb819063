/*
 * Finds the values for a shader program's parameters in the device's built-in tables, a local
 * store, a global store or a constant default, and packs them into byte blobs. WriteProgramValues
 * packs only what one store holds. RecordProgramValues packs a value for each parameter it covers
 * and can list patches for those not fixed by the local store. ResolveValuePatches later repeats
 * the patched lookups and writes fresh bytes in patch order. Both writers keep one blob order:
 * value records, constant buffer records, textures, buffers, samplers. A patch offset is the
 * blob's size just before its record is appended, so the two steps must stay together.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"

namespace morix
{
namespace
{
// Property ids tagged as built-in values address the device's tables, not a store.
constexpr uint32_t kBuiltinTagMask = FastPropertyName::kBuiltinTagMask;
constexpr uint32_t kBuiltinVectorTag = FastPropertyName::kBuiltinVectorTag;
constexpr uint32_t kBuiltinMatrixTag = FastPropertyName::kBuiltinMatrixTag;
constexpr uint32_t kBuiltinTextureTag = FastPropertyName::kBuiltinTextureTag;
constexpr uint32_t kBuiltinIndexMask = FastPropertyName::kIndexMask;

// Indexed by run, as is kRunKinds: bytes in one float, vector and matrix element. The order must
// match RunOf and the first three ValuePatchKind values, because a run number is cast straight to
// a patch kind.
constexpr uint32_t kRunElementBytes[3] = {4, 16, 64};
constexpr ShaderPropertyKind kRunKinds[3] = {kShaderPropertyFloat, kShaderPropertyVector, kShaderPropertyMatrix};

// Sixteen floats, 64 bytes, so that a default of one element can be read at the size of any run
// without passing the end of the array.
alignas(16) constexpr float kZeroValue[16] = {};
alignas(16) constexpr float kIdentityValue[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int32_t kZeroBuffer = 0;

// The count of 1 matters for arrays: a default supplies one element and the writers zero the rest.
// A three-matrix array with no value thus gets one identity matrix and then 128 zero bytes. The
// index of -1 says that no table or store slot stands behind the value.
PropertyValueRef DefaultValueRef(ShaderValueSource source, const void* value)
{
    PropertyValueRef ref;
    ref.value = value;
    ref.sourceIndex = -1;
    ref.count = 1;
    ref.source = source;
    return ref;
}

// Leaves out untouched when it fails, so a caller can try the next store with the same ref. On
// success out.value is the pointer the store gave, not a copy of the value.
bool FindInStore(const ShaderPropertyStore* store, int32_t name, ShaderPropertyKind kind, ShaderValueSource source, PropertyValueRef& out)
{
    if (store == nullptr || store->GetEntryCount() == 0)
        return false;
    const int32_t entry = store->FindEntry(name, kind);
    if (entry < 0)
        return false;
    out.value = store->GetValuePointerAt(entry);
    out.sourceIndex = static_cast<int32_t>(store->GetValueOffsetAt(entry));
    out.count = static_cast<uint16_t>(store->GetArrayCountAt(entry));
    out.source = source;
    return true;
}

// A built-in vector or matrix answers a lookup only when its table holds as many bytes as the
// lookup's elements take: matrix lookups read matrices only.
bool FindBuiltinValue(uint32_t tag, uint32_t index, bool matricesOnly, PropertyValueRef& out)
{
    // With no current device a built-in lookup fails, and FindValue then falls back to the
    // default.
    const GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return false;
    const BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    uint32_t tableSize = 0;
    uint16_t count = 0;
    // Float and vector lookups may land in either table, and then read from the start of the
    // entry. The index test comes before the address is taken and also keeps the subtraction below
    // from wrapping.
    if (tag == kBuiltinVectorTag && !matricesOnly && index < uint32_t(kShaderVectorCount))
    {
        out.value = &builtins.vectors[index];
        tableSize = kShaderVectorCount;
        count = GetBuiltinVectorParamArraySize(static_cast<int32_t>(index));
    }
    else if (tag == kBuiltinMatrixTag && index < uint32_t(kShaderMatrixCount))
    {
        out.value = &builtins.matrices[index];
        tableSize = kShaderMatrixCount;
        count = GetBuiltinMatrixParamArraySize(static_cast<int32_t>(index));
    }
    else
    {
        return false;
    }
    // An array never reads past the end of its table.
    if (count == 0 || count > tableSize - index)
        count = static_cast<uint16_t>(tableSize - index);
    out.sourceIndex = static_cast<int32_t>(index);
    out.count = count;
    out.source = kShaderValueBuiltin;
    return true;
}

// The shared search behind the float, vector and matrix lookups. It always returns a readable
// value, and ref.source tells where it came from, which later decides whether a patch is needed.
PropertyValueRef FindValue(const ShaderPropertyStore* local, const ShaderPropertyStore* global, int32_t name, ShaderPropertyKind kind)
{
    const void* defaultValue = kind == kShaderPropertyMatrix ? static_cast<const void*>(kIdentityValue) : kZeroValue;
    // Tested before the tag, since -1 has all its bits set and so the tag bits too. Its own source
    // value keeps nameless parameters apart from ordinary defaults: RecordValueRecords makes no
    // patch for them.
    if (name == -1)
        return DefaultValueRef(kShaderValueNoName, defaultValue);
    PropertyValueRef ref;
    const uint32_t tag = static_cast<uint32_t>(name) & kBuiltinTagMask;
    if (FastPropertyName::IsBuiltinId(name))
    {
        // A tagged id never reads the stores; an index its table lacks gets the default.
        if (FindBuiltinValue(tag, static_cast<uint32_t>(name) & kBuiltinIndexMask, kind == kShaderPropertyMatrix, ref))
            return ref;
        return DefaultValueRef(kShaderValueDefault, defaultValue);
    }
    // The local store wins; the global one is searched only when the local one has no entry of
    // this name and kind.
    if (FindInStore(local, name, kind, kShaderValueLocal, ref) || FindInStore(global, name, kind, kShaderValueGlobal, ref))
        return ref;
    return DefaultValueRef(kShaderValueDefault, defaultValue);
}

// An id of 0 counts as no texture and never matches, even when the caller accepts any dimension.
bool TextureMatches(const TextureBinding& binding, TextureDimension dimension)
{
    return binding.textureId != 0 && (binding.dimension == dimension || dimension == kTexDimAny);
}

// Serves both a parameter's own name and the fallback name held in a store entry. Names without
// the texture tag are turned down at once, so callers can pass any name.
bool FindBuiltinTexture(int32_t taggedName, TextureDimension dimension, ShaderTextureValue& out)
{
    if (!FastPropertyName::IsBuiltinTextureId(taggedName))
        return false;
    const uint32_t index = static_cast<uint32_t>(taggedName) & kBuiltinIndexMask;
    const GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || index >= uint32_t(kBuiltinShaderTextureCount))
        return false;
    const BuiltinTextureBinding& builtin = device->GetBuiltinParamValues().textures[index];
    // Filled as a local first, so that out keeps its old contents if the dimension turns out not
    // to match.
    TextureBinding binding;
    binding.textureId = builtin.textureId;
    binding.dimension = builtin.dimension;
    binding.acceptedDimension = builtin.acceptedDimension;
    binding.xrUsage = builtin.xrUsage;
    binding.multisampled = builtin.multisampled;
    binding.defaultNameId = builtin.defaultNameId;
    if (!TextureMatches(binding, dimension))
        return false;
    out.binding = binding;
    out.sourceIndex = static_cast<int32_t>(index);
    out.source = kShaderValueBuiltin;
    return true;
}

// The store's texture entry for the name, or null; its value offset in offset.
const TextureBinding* FindStoreTextureEntry(const ShaderPropertyStore* store, int32_t name, uint32_t& offset)
{
    if (store == nullptr || store->GetEntryCount() == 0)
        return nullptr;
    const int32_t entry = store->FindEntry(name, kShaderPropertyTexture);
    if (entry < 0)
        return nullptr;
    // Set only when an entry is found. The binding returned may still be empty or of the wrong
    // dimension: TakeStoreTexture judges that, and the caller needs the entry either way for its
    // fallback name.
    offset = store->GetValueOffsetAt(entry);
    return &store->GetTextureValueAtOffset(offset).binding;
}

bool TakeStoreTexture(const TextureBinding* binding, uint32_t offset, TextureDimension dimension, ShaderValueSource source,
                      ShaderTextureValue& out)
{
    if (binding == nullptr || !TextureMatches(*binding, dimension))
        return false;
    out.binding = *binding;
    out.sourceIndex = static_cast<int32_t>(offset);
    out.source = source;
    return true;
}

// The write position is kept as an index and data() is read after the resize, because growth can
// move the storage. For the same reason bytes must not point into the blob itself.
void AppendBlobBytes(dynamic_array<uint8_t>& blob, const void* bytes, size_t count)
{
    const size_t at = blob.size();
    blob.resize_uninitialized(at + count);
    std::memcpy(blob.data() + at, bytes, count);
}

// Copies the object's bytes as they lie in memory, so T has to be trivially copyable.
template<class T>
void AppendBlobValue(dynamic_array<uint8_t>& blob, T value)
{
    AppendBlobBytes(blob, &value, sizeof(value));
}

// {s16 position, u16 n}, the elements copied, then zeros up to the record's size; one growth.
void AppendValueRecord(dynamic_array<uint8_t>& blob, size_t position, uint32_t count, const void* elements, size_t copiedBytes,
                       size_t recordBytes)
{
    // For example, three vectors wanted with one at hand: the header says 3, 16 bytes are copied
    // and 32 zeroed, and the blob grows by 52 bytes. The zero fill is needed because the resize
    // leaves new bytes uninitialized.
    const size_t at = blob.size();
    blob.resize_uninitialized(at + 4 + recordBytes);
    uint8_t* out = blob.data() + at;
    const int16_t header[2] = {static_cast<int16_t>(position), static_cast<int16_t>(static_cast<uint16_t>(count))};
    std::memcpy(out, header, sizeof(header));
    std::memcpy(out + 4, elements, copiedBytes);
    if (copiedBytes < recordBytes)
        std::memset(out + 4 + copiedBytes, 0, recordBytes - copiedBytes);
}

// Ends a list of value records. Real positions are never negative, so -1 can't be mistaken for
// one; an empty list is just these four bytes.
void AppendTerminator(dynamic_array<uint8_t>& blob)
{
    const int16_t terminator[2] = {-1, 0};
    AppendBlobBytes(blob, terminator, sizeof(terminator));
}

// Overwrites four bytes already in the blob, used to fill in a count once it is known. The caller
// must have appended the word at that offset first.
void StoreBlobWord(dynamic_array<uint8_t>& blob, size_t at, uint32_t value) { std::memcpy(blob.data() + at, &value, sizeof(value)); }

// The run a list position belongs to: 0 floats, 1 vectors, 2 matrices.
int RunOf(size_t position, uint32_t floatCount, uint32_t vectorCount)
{
    // With 2 floats and 3 vectors, positions 0 and 1 give run 0, positions 2 to 4 give run 1, and
    // 5 onward gives run 2. The sum is widened so that two large 32-bit counts can't wrap.
    return position < floatCount ? 0 : (position < size_t(floatCount) + vectorCount ? 1 : 2);
}

// Positions are signed 16-bit: a longer list (which Finalize marks unusable) is cut, never wrapped.
size_t RecordableLength(const dynamic_array<ValueParameterInfo>& values, uint32_t floatCount, uint32_t vectorCount, uint32_t matrixCount)
{
    // The run counts may add up to more than the list holds; cutting to the list's size keeps
    // values[i] in range for the callers' loops.
    size_t total = size_t(floatCount) + vectorCount + matrixCount;
    if (total > values.size())
        total = values.size();
    return total < GpuProgramParameters::kMaxValueListLength ? total : GpuProgramParameters::kMaxValueListLength;
}

// Each kind has its own list, and the order within it matters: ResolveValuePatches writes its
// output in exactly that order.
void AppendPatch(ValuePatchList& list, ValuePatchKind kind, const ValuePatch& patch) { list.patches[kind].push_back(patch); }
} // namespace

// ---- Lookups.

PropertyValueRef FindShaderPropertyValue(const ShaderPropertyStore* local, const ShaderPropertyStore* global, int32_t name)
{
    return FindValue(local, global, name, kShaderPropertyFloat);
}

PropertyValueRef FindShaderVectorValue(const ShaderPropertyStore* local, const ShaderPropertyStore* global, int32_t name)
{
    return FindValue(local, global, name, kShaderPropertyVector);
}

PropertyValueRef FindShaderMatrixValue(const ShaderPropertyStore* local, const ShaderPropertyStore* global, int32_t name)
{
    // A miss yields the identity rather than zeros, and a built-in vector id counts as a miss,
    // since a vector has too few bytes for a matrix.
    return FindValue(local, global, name, kShaderPropertyMatrix);
}

// A stored 0 counts as not set, so a local entry holding 0 doesn't hide a global one. Built-in
// tables are not consulted here, and a miss points at a constant 0, so the result can always be
// read as an int32.
PropertyValueRef FindShaderBufferValue(const ShaderPropertyStore* local, const ShaderPropertyStore* global, int32_t name)
{
    if (name == -1)
        return DefaultValueRef(kShaderValueNoName, &kZeroBuffer);
    PropertyValueRef ref;
    for (const auto& [store, source] : {std::pair{local, kShaderValueLocal}, std::pair{global, kShaderValueGlobal}})
    {
        if (FindInStore(store, name, kShaderPropertyBuffer, source, ref) && *static_cast<const int32_t*>(ref.value) != 0)
            return ref;
    }
    return DefaultValueRef(kShaderValueDefault, &kZeroBuffer);
}

// Always fills out and returns the same source it stores there. A result of kShaderValueBuiltin
// can mean that the name itself was built-in or that a store entry's fallback name was.
ShaderValueSource FindShaderTextureValue(ShaderTextureValue& out, const ShaderPropertyStore* local, const ShaderPropertyStore* global,
                                         int32_t name, TextureDimension dimension, bool multisampled)
{
    if (FindBuiltinTexture(name, dimension, out))
        return out.source;
    uint32_t localOffset = 0;
    uint32_t globalOffset = 0;
    // Both entries are fetched before either is taken, because the fallback step below needs them
    // even when their textures were rejected.
    const TextureBinding* localEntry = FindStoreTextureEntry(local, name, localOffset);
    const TextureBinding* globalEntry = FindStoreTextureEntry(global, name, globalOffset);
    // A material's empty property ("white", "bump" ...) must not hide a global texture of that
    // name: the entries' fallbacks come only after both stores.
    if (TakeStoreTexture(localEntry, localOffset, dimension, kShaderValueLocal, out) ||
        TakeStoreTexture(globalEntry, globalOffset, dimension, kShaderValueGlobal, out))
        return out.source;
    // The local entry's fallback goes first. If the local entry is empty with a built-in fallback
    // and the global entry has no matching texture, the local fallback is used.
    for (const TextureBinding* entry : {localEntry, globalEntry})
        if (entry != nullptr && FindBuiltinTexture(entry->defaultNameId, dimension, out))
            return out.source;
    out.binding = GetDefaultTextureForDimension(dimension, multisampled);
    out.sourceIndex = -1;
    out.source = kShaderValueDefault;
    return out.source;
}

// Turns a looked-up texture into the form that goes into a blob. The bind and sampler indices pass
// through unchanged; only the texture may be replaced, by a default of the same dimension and the
// requested multisampling, when it is missing or its multisampling differs.
void ShaderTextureValue::MakeBinding(int32_t bindIndex, int32_t samplerIndex, bool multisampled, GfxTextureBinding& out) const
{
    const TextureBinding* bound = &binding;
    const bool textureMultisampled = binding.multisampled != 0;
    if (textureMultisampled != multisampled)
    {
        if (textureMultisampled)
            MORIX_LOG_ERROR(
                "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. "
                "Please use Texture2DMS in the shader.");
        else
            MORIX_LOG_ERROR(
                "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. "
                "Please enable the bindMS flag on the texture.");
        bound = &GetDefaultTextureForDimension(binding.dimension, multisampled);
    }
    else if (binding.textureId == 0)
    {
        bound = &GetDefaultTextureForDimension(binding.dimension, multisampled);
    }
    // The flag and id are both read from the binding finally chosen, so after a replacement they
    // describe the default and not the rejected texture.
    out.bindIndex = bindIndex;
    out.samplerIndex = samplerIndex;
    out.multisampled = bound->multisampled != 0 ? 1u : 0u;
    out.textureId = static_cast<uint32_t>(bound->textureId);
}

// ---- Direct blobs.

void WriteValueRecords(const dynamic_array<ValueParameterInfo>& values, uint32_t floatCount, uint32_t vectorCount, uint32_t matrixCount,
                       dynamic_array<uint8_t>& blob, const ShaderPropertyStore& store)
{
    // Writes records only for parameters the store holds, so positions can have gaps and each
    // record must carry its own. Unlike RecordValueRecords it uses no defaults and no zero fill.
    const size_t length = RecordableLength(values, floatCount, vectorCount, matrixCount);
    if (store.GetEntryCount() != 0)
    {
        for (size_t i = 0; i < length; ++i)
        {
            const int run = RunOf(i, floatCount, vectorCount);
            const int32_t entry = store.FindEntry(values[i].name, kRunKinds[run]);
            if (entry < 0)
                continue;
            // The smaller count wins: if the store holds 2 vectors and the parameter wants 4, the
            // record says 2 and carries 32 bytes.
            const int32_t held = store.GetArrayCountAt(entry);
            const int32_t wanted = values[i].ElementCount();
            const uint32_t count = static_cast<uint32_t>(held < wanted ? held : wanted);
            const size_t bytes = size_t(count) * kRunElementBytes[run];
            AppendValueRecord(blob, i, count, store.GetValuePointerAt(entry), bytes, bytes);
        }
    }
    AppendTerminator(blob);
}

// Textures and buffers, like values, are skipped when the store has no entry for them. An empty
// store still gives a well-formed blob of terminators and zero counts.
void WriteProgramValues(const GpuProgramParameters& layout, const ShaderPropertyStore& store, dynamic_array<uint8_t>& blob)
{
    WriteValueRecords(layout.values, layout.floatCount, layout.vectorCount, layout.matrixCount, blob, store);
    for (const ConstantBufferInfo& buffer : layout.constantBuffers)
        WriteValueRecords(buffer.values, buffer.floatCount, buffer.vectorCount, buffer.matrixCount, blob, store);

    // The number of textures isn't known until the loop has filtered them, so a 0 is appended now
    // and overwritten later. The offset stays valid when the blob grows, where a pointer might
    // not.
    const size_t countAt = blob.size();
    AppendBlobValue<uint32_t>(blob, 0);
    uint32_t written = 0;
    for (const TextureParameterInfo& texture : layout.textures)
    {
        const int32_t entry = store.FindEntry(texture.name, kShaderPropertyTexture);
        if (entry < 0)
            continue;
        ShaderTextureValue value;
        value.binding = store.GetTextureValueAtOffset(store.GetValueOffsetAt(entry)).binding;
        // The stored texture has to exist and fit the declared dimension; otherwise it is left out
        // and not counted.
        if (value.binding.textureId == 0 || (value.binding.dimension != texture.dimension && texture.dimension != kTexDimAny))
            continue;
        value.sourceIndex = static_cast<int32_t>(store.GetValueOffsetAt(entry));
        value.source = kShaderValueLocal;
        GfxTextureBinding binding;
        value.MakeBinding(texture.index, texture.samplerIndex, texture.multisampled != 0, binding);
        AppendBlobValue(blob, binding);
        ++written;
    }
    if (written != 0)
        StoreBlobWord(blob, countAt, written);

    for (size_t j = 0; j < layout.buffers.size(); ++j)
    {
        const int32_t entry = store.FindEntry(layout.buffers[j].name, kShaderPropertyBuffer);
        if (entry < 0)
            continue;
        int32_t value;
        std::memcpy(&value, store.GetValuePointerAt(entry), sizeof(value));
        // The buffer's place in the layout goes with its value, since missing buffers leave gaps.
        // A stored 0 is written as it stands.
        const int32_t record[2] = {static_cast<int32_t>(j), value};
        AppendBlobBytes(blob, record, sizeof(record));
    }
    // Ends the buffer records, whose first word is never negative. The 0 after it stands where
    // RecordProgramValues puts its sampler count, so no sampler entries follow.
    AppendBlobValue<int32_t>(blob, -1);
    AppendBlobValue<uint32_t>(blob, 0);
}

// ---- Recorded blobs.

void RecordValueRecords(const dynamic_array<ValueParameterInfo>& values, uint32_t floatCount, uint32_t vectorCount, uint32_t matrixCount,
                        dynamic_array<uint8_t>& blob, const ShaderPropertyStore* local, const ShaderPropertyStore* global,
                        ValuePatchList* patches, uint64_t baseOffset)
{
    // Writes a record for each position up to length, at the full size the parameter declares,
    // whatever was found. That fixed size is what lets a patch replace the elements later without
    // moving anything.
    const size_t length = RecordableLength(values, floatCount, vectorCount, matrixCount);
    for (size_t i = 0; i < length; ++i)
    {
        const ValueParameterInfo& parameter = values[i];
        const int run = RunOf(i, floatCount, vectorCount);
        const PropertyValueRef ref = FindValue(local, global, parameter.name, kRunKinds[run]);
        const uint32_t wanted = static_cast<uint32_t>(parameter.ElementCount());
        // A local value is final and a nameless one can't change, so neither gets a patch. A
        // default does, because the global store may hold the name by the time patches are
        // resolved.
        if (patches != nullptr &&
            (ref.source == kShaderValueGlobal || ref.source == kShaderValueBuiltin || ref.source == kShaderValueDefault))
        {
            ValuePatch patch;
            // Must be computed before the record is appended; the 4 skips its header. With a base
            // of 100 and 20 bytes in the blob, the elements start at 124.
            patch.offset = baseOffset + blob.size() + 4;
            patch.name = static_cast<uint32_t>(parameter.name);
            patch.sourceIndex = static_cast<uint32_t>(ref.sourceIndex);
            patch.count = static_cast<int16_t>(ref.count);
            patch.arraySize = static_cast<uint16_t>(wanted);
            AppendPatch(*patches, static_cast<ValuePatchKind>(run), patch);
            // Counts wanted elements, not copied ones, so the total times the run's element size
            // is the number of bytes ResolveValuePatches writes for that run.
            patches->elementTotals[run] += wanted;
        }
        // A source longer than the parameter is cut, and a shorter one is padded with zeros by
        // AppendValueRecord.
        const uint32_t copied = ref.count < wanted ? ref.count : wanted;
        AppendValueRecord(blob, i, wanted, ref.value, size_t(copied) * kRunElementBytes[run], size_t(wanted) * kRunElementBytes[run]);
    }
    AppendTerminator(blob);
}

// Appends to whatever the blob already holds and returns the start of the whole blob, not of the
// new part; the pointer lasts until the blob next grows. baseOffset is added to the blob offsets
// in patches. textureDefaulted is only ever set to true, and only when patches is given, so the
// caller must clear it first.
uint8_t* RecordProgramValues(const GpuProgramParameters& layout, const ShaderPropertyStore* local, const ShaderPropertyStore* global,
                             dynamic_array<uint8_t>& blob, uint64_t baseOffset, ValuePatchList* patches, bool* textureDefaulted)
{
    blob.reserve(blob.size() + layout.valueBlobSize);
    RecordValueRecords(layout.values, layout.floatCount, layout.vectorCount, layout.matrixCount, blob, local, global, patches, baseOffset);
    // Each constant buffer leaves one terminated list in layout order, even when its values are
    // not recorded, so the lists still line up with the buffers.
    for (const ConstantBufferInfo& buffer : layout.constantBuffers)
    {
        // The client device fills instancing buffers itself.
        if (buffer.kind == kConstantBufferOrdinary)
            RecordValueRecords(buffer.values, buffer.floatCount, buffer.vectorCount, buffer.matrixCount, blob, local, global, patches,
                               baseOffset);
        else
            AppendTerminator(blob);
    }

    const size_t countAt = blob.size();
    AppendBlobValue<uint32_t>(blob, 0);
    for (const TextureParameterInfo& texture : layout.textures)
    {
        ShaderTextureValue value;
        const ShaderValueSource source =
            FindShaderTextureValue(value, local, global, texture.name, texture.dimension, texture.multisampled != 0);
        if (patches != nullptr)
        {
            // Textures from the local store are final. One that fell through to the default gets
            // no patch either, and is reported through textureDefaulted instead.
            if (source == kShaderValueGlobal || source == kShaderValueBuiltin)
            {
                ValuePatch patch;
                // No header is skipped here, as a texture patch replaces the whole binding,
                // indices included.
                patch.offset = baseOffset + blob.size();
                // A built-in texture is named by its tagged table index rather than by the
                // parameter. It may have been reached through a local entry's fallback name, which
                // ResolveValuePatches couldn't find again without the local store; the tagged id
                // leads straight to the same table slot.
                patch.name = source == kShaderValueBuiltin ? static_cast<uint32_t>(value.sourceIndex) | kBuiltinTextureTag
                                                           : static_cast<uint32_t>(texture.name);
                patch.sourceIndex = static_cast<uint32_t>(value.sourceIndex);
                patch.bindIndex = texture.index;
                patch.samplerIndex = static_cast<int16_t>(texture.samplerIndex);
                patch.textureDimension = static_cast<int16_t>(texture.dimension);
                patch.multisampled = texture.multisampled != 0 ? 1 : 0;
                AppendPatch(*patches, kValuePatchTexture, patch);
                ++patches->textureCount;
            }
            else if (source == kShaderValueDefault && textureDefaulted != nullptr)
            {
                *textureDefaulted = true;
            }
        }
        GfxTextureBinding binding;
        value.MakeBinding(texture.index, texture.samplerIndex, texture.multisampled != 0, binding);
        AppendBlobValue(blob, binding);
    }
    // No texture is skipped in this loop, so the count is simply the layout's.
    StoreBlobWord(blob, countAt, static_cast<uint32_t>(layout.textures.size()));

    for (size_t j = 0; j < layout.buffers.size(); ++j)
    {
        const PropertyValueRef ref = FindShaderBufferValue(local, global, layout.buffers[j].name);
        if (patches != nullptr &&
            (ref.source == kShaderValueGlobal || ref.source == kShaderValueBuiltin || ref.source == kShaderValueDefault))
        {
            ValuePatch patch;
            // Skips the index word, so the patch covers only the buffer's value.
            patch.offset = baseOffset + blob.size() + 4;
            patch.name = static_cast<uint32_t>(layout.buffers[j].name);
            patch.sourceIndex = static_cast<uint32_t>(ref.sourceIndex);
            AppendPatch(*patches, kValuePatchBuffer, patch);
            ++patches->bufferCount;
        }
        int32_t value;
        std::memcpy(&value, ref.value, sizeof(value));
        const int32_t record[2] = {static_cast<int32_t>(j), value};
        AppendBlobBytes(blob, record, sizeof(record));
    }
    AppendBlobValue<int32_t>(blob, -1);

    // Samplers are copied from the layout and depend on no store, so they need no patches.
    AppendBlobValue<uint32_t>(blob, static_cast<uint32_t>(layout.samplers.size()));
    for (const SamplerParameterInfo& sampler : layout.samplers)
    {
        GfxSamplerBinding entry;
        entry.bindPoint = sampler.bindPoint;
        entry.samplerState = sampler.samplerState;
        AppendBlobValue(blob, entry);
    }
    return blob.data();
}

// Packs the new values tightly, without headers, in the order floats, vectors, matrices, textures,
// buffers; patch.offset isn't used here, so placing the bytes is left to the caller. out needs
// room for the element totals times their sizes, plus 16 bytes per texture and 4 per buffer.
void ResolveValuePatches(const ValuePatchList& patches, const ShaderPropertyStore* store, uint8_t* out)
{
    // The same lookups as the recording, without the local store: what came from it is fixed.
    for (int run = 0; run < 3; ++run)
    {
        for (const ValuePatch& patch : patches.patches[run])
        {
            const PropertyValueRef ref = FindValue(nullptr, store, static_cast<int32_t>(patch.name), kRunKinds[run]);
            const size_t wanted = size_t(patch.arraySize) * kRunElementBytes[run];
            // The source may now have a different length than when recorded, so the copy is
            // limited again. For a patch of 4 vectors and a source of 2, 32 bytes are copied and
            // 32 zeroed, and out still moves on by 64.
            const size_t copied = std::min<size_t>(size_t(ref.count) * kRunElementBytes[run], wanted);
            std::memcpy(out, ref.value, copied);
            std::memset(out + copied, 0, wanted - copied);
            out += wanted;
        }
    }
    for (const ValuePatch& patch : patches.patches[kValuePatchTexture])
    {
        ShaderTextureValue value;
        const bool multisampled = patch.multisampled != 0;
        // The returned source isn't needed: the lookup always fills value, with a default texture
        // if nothing else fits.
        FindShaderTextureValue(value, nullptr, store, static_cast<int32_t>(patch.name),
                               static_cast<TextureDimension>(patch.textureDimension), multisampled);
        GfxTextureBinding binding;
        value.MakeBinding(patch.bindIndex, patch.samplerIndex, multisampled, binding);
        static_assert(sizeof(GfxTextureBinding) == 16, "a texture patch refreshes a 16-byte binding");
        std::memcpy(out, &binding, sizeof(binding));
        out += sizeof(binding);
    }
    for (const ValuePatch& patch : patches.patches[kValuePatchBuffer])
    {
        // If the store has no nonzero value for the name, this writes 0, which replaces what was
        // recorded.
        const PropertyValueRef ref = FindShaderBufferValue(nullptr, store, static_cast<int32_t>(patch.name));
        std::memcpy(out, ref.value, 4);
        out += 4;
    }
}
} // namespace morix

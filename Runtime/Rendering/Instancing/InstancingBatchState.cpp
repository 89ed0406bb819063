/*
 * Turns the parameter layouts of a pass's stage programs into one description of its instancing
 * constant buffers, then uses it to size, open and restore those buffers for each draw. Setup runs
 * in a fixed order, since each step reads what the one before left: records and buffer keys are
 * collected, adjacent built-ins merged, the size-deciding record of each buffer found, the
 * instance limit refitted in resize mode, and the plain uniform names added last. A maxInstances
 * of -1 ends setup early and marks the pass as not instanced. The drawing side is const: the
 * caller's key array carries the resized sizes from the prepare call to the restore call, while
 * the declared keys stay here.
 */
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"

#include <algorithm>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"

namespace morix
{
namespace
{
const char kNonArrayMessage[] = "Instancing: Ignore non-array property '%s' declared in cb '%s'.";
const char kNoInstanceFitsMessage[] =
    "Instancing: The per-instance data of cb '%s' do not fit into one constant buffer. The pass is drawn without instancing.";

const char* NameText(int32_t id) { return FastPropertyName::FromId(id).GetName(); }

// Integer ceiling to a multiple of step, which must not be 0: 33 with step 32 gives (33 + 31) / 32
// * 32 = 64. The sum is done in 64 bits and only the result is narrowed.
uint32_t RoundUp(uint64_t value, uint64_t step) { return uint32_t((value + step - 1) / step * step); }
} // namespace

InstancingBatchState::InstancingBatchState() { Init(); }

void InstancingBatchState::Init()
{
    resizeBuffers = false;
    maxInstances = -1;
    builtinMask = 0;
    materialProperties = nullptr;
    nameShapes.clear();
    bufferKeys.clear();
    bufferSizeRecords.clear();
    properties.Clear(false);
}

void InstancingBatchState::Reset()
{
    // Starts from what the device allows; AddInstancingBuffers can only turn it off afterwards.
    resizeBuffers = GetInstancingCapabilities().resizeBuffers;
    maxInstances = -1;
    builtinMask = 0;
    // Setup drops the material pointer too, so it has to be assigned after SetupFromPass, not
    // before.
    materialProperties = nullptr;
    nameShapes.clear();
    bufferKeys.ReleaseStorage();
    bufferSizeRecords.ReleaseStorage();
    properties.Clear(true);
}

// The returned position is what records store as bufferIndex, so keys are only ever appended
// during setup. A buffer declared by two stages with the same name and size shares one position;
// another size makes another key.
int32_t InstancingBatchState::FindOrAddBufferKey(uint64_t key)
{
    for (size_t i = 0; i < bufferKeys.size(); ++i)
        if (bufferKeys[i] == key)
            return int32_t(i);
    bufferKeys.push_back(key);
    return int32_t(bufferKeys.size() - 1);
}

void InstancingBatchState::NoteProperty(const InstancedProperty& record)
{
    // Built-in kinds become mask bits that later decide whether merging is tried. Everything else
    // is kept by name and shape, so built-in names have no per-instance entry in the compatibility
    // check.
    if (record.Kind() < kInstancedBuiltinKindCount)
        builtinMask |= 1u << record.Kind();
    else
        nameShapes.push_back({record.nameId, record.Shape()});
}

// 2. Every instancing buffer of every program; the unsigned minimum makes -1 the largest.
uint32_t InstancingBatchState::AddInstancingBuffers(const GpuProgramParameters* const* layouts, size_t count)
{
    uint32_t limit = uint32_t(-1);
    for (size_t l = 0; l < count; ++l)
    {
        if (layouts[l] == nullptr)
            continue;
        for (const ConstantBufferInfo& buffer : layouts[l]->constantBuffers)
        {
            if (buffer.kind != kConstantBufferInstancing)
                continue;
            // One buffer of another form switches resizing off for the whole pass: the old value
            // is tested first, so a later matching buffer can't switch it back on.
            if (resizeBuffers)
                resizeBuffers = buffer.values.empty() && buffer.structs.size() == 1 && buffer.structs[0].arraySize == 2;
            // The key is added only at the first array found, so a buffer with nothing but
            // non-array properties takes no slot and is never opened for writing.
            int32_t bufferIndex = -1;
            const uint64_t key = MakeInstancingBufferKey(uint32_t(buffer.size), buffer.name);
            for (const ValueParameterInfo& value : buffer.values)
            {
                if (value.arraySize < 1)
                {
                    MORIX_LOG_WARNING(kNonArrayMessage, NameText(value.name), NameText(buffer.name));
                    continue;
                }
                if (bufferIndex < 0)
                    bufferIndex = FindOrAddBufferKey(key);
                // The smallest array bounds the draw: arrays of 500 and 250 elements give 250.
                // This happens before Add, so a declaration that Add turns down still counts.
                limit = std::min(limit, uint32_t(value.arraySize));
                // Add returns null for a location another stage already declared, which keeps
                // NoteProperty from recording it twice. The pointer is used at once because a
                // later insertion can move the records.
                if (const InstancedProperty* record =
                        properties.Add(value.name, uint8_t(bufferIndex), value.valueType, value.rows, value.columns, 0, value.index))
                    NoteProperty(*record);
            }
            for (const StructParameterInfo& structure : buffer.structs)
            {
                if (structure.arraySize < 1)
                {
                    MORIX_LOG_WARNING(kNonArrayMessage, NameText(structure.name), NameText(buffer.name));
                    continue;
                }
                if (bufferIndex < 0)
                    bufferIndex = FindOrAddBufferKey(key);
                limit = std::min(limit, uint32_t(structure.arraySize));
                // Member offsets are relative to the struct, so the sum is the place in element 0
                // and the struct size is the step between instances. A struct at 16 with a member
                // at 64 gives 80; with a stride of 128, instance 3 is at 80 + 3 * 128 = 464.
                for (const StructMemberInfo& member : structure.members)
                    if (const InstancedProperty* record =
                            properties.Add(member.name, uint8_t(bufferIndex), member.valueType, member.rows, member.columns,
                                           structure.structSize, structure.index + member.index))
                        NoteProperty(*record);
            }
        }
    }
    return limit;
}

// 6. A buffer where not even one instance fits (or whose values have no size to divide by)
// would give a limit of 0 or a division by zero: such a pass is not drawn instanced.
void InstancingBatchState::FitResizedBuffers()
{
    const uint32_t maxSize = GetInstancingCapabilities().maxBufferSize;
    uint32_t resized = uint32_t(-1);
    for (size_t b = 0; b < bufferKeys.size(); ++b)
    {
        const int32_t at = bufferSizeRecords[b];
        const InstancedProperty* record = at >= 0 && size_t(at) < properties.size() ? &properties[size_t(at)] : nullptr;
        // Counts whole strides behind the deciding record's offset: a maximum of 65536, offset 64
        // and stride 128 give 65472 / 128 = 511. The offset test comes first because the unsigned
        // subtraction would otherwise wrap to a huge count.
        const uint32_t fit =
            record == nullptr || record->stride == 0 || record->offset > maxSize ? 0u : (maxSize - record->offset) / record->stride;
        if (fit == 0)
        {
            // The low half of a key is the buffer's name id.
            MORIX_LOG_WARNING(kNoInstanceFitsMessage, NameText(int32_t(uint32_t(bufferKeys[b]))));
            maxInstances = -1;
            return;
        }
        resized = std::min(resized, fit);
    }
    // Replaces the limit taken from the declared array sizes instead of lowering it, as the
    // buffers are resized per draw. The clamp keeps the signed result from turning negative and
    // being read as -1.
    maxInstances = int32_t(std::min<uint32_t>(resized, 0x7FFFFFFF));
}

// 7. and 8.
void InstancingBatchState::AddPlainUniformNames(const GpuProgramParameters* const* layouts, size_t count)
{
    for (size_t l = 0; l < count; ++l)
    {
        if (layouts[l] == nullptr)
            continue;
        for (const ValueParameterInfo& value : layouts[l]->values)
            nameShapes.push_back({value.name, kPlainUniform});
        for (const ConstantBufferInfo& buffer : layouts[l]->constantBuffers)
            if (buffer.kind != kConstantBufferInstancing)
                for (const ValueParameterInfo& value : buffer.values)
                    nameShapes.push_back({value.name, kPlainUniform});
    }
    // Per-instance entries came first, so a stable sort keeps their shape for a name read both
    // ways.
    if (!nameShapes.empty())
    {
        std::stable_sort(nameShapes.begin(), nameShapes.end(),
                         [](const InstancedNameShape& a, const InstancedNameShape& b) { return a.nameId < b.nameId; });
        // Keeps the first entry of each run, so {7, shape 1} followed by {7, plain} leaves {7,
        // shape 1}. IsPropertyBlockCompatible depends on the order and unique ids for its binary
        // search.
        auto last = std::unique(nameShapes.begin(), nameShapes.end(),
                                [](const InstancedNameShape& a, const InstancedNameShape& b) { return a.nameId == b.nameId; });
        nameShapes.resize_uninitialized(size_t(last - nameShapes.begin()));
    }
}

void InstancingBatchState::SetupFromPrograms(const GpuProgramParameters* const* layouts, size_t count)
{
    Reset();
    // With no instanced array in any layout the limit is still 0xFFFFFFFF, which becomes -1 here.
    maxInstances = int32_t(AddInstancingBuffers(layouts, count));
    // 3.
    if (maxInstances == -1)
        return;
    // 4.
    const uint32_t spriteBits = (1u << kInstancedSpriteFlip) | (1u << kInstancedSpriteColor);
    // Merging inserts records and shifts the ones behind, so it has to come before
    // UpdateBufferSizeRecords, which stores record indices.
    if ((builtinMask & spriteBits) == spriteBits)
        properties.MergeAdjacent(kInstancedSpriteColor, kInstancedSpriteFlip, kInstancedSpriteColorFlip);
    const uint32_t matrixBits = (1u << kInstancedObjectToWorld) | (1u << kInstancedWorldToObject);
    if ((builtinMask & matrixBits) == matrixBits)
        properties.MergeAdjacent(kInstancedObjectToWorld, kInstancedWorldToObject, kInstancedObjectToWorldPair);
    // 5.
    UpdateBufferSizeRecords();
    if (resizeBuffers)
    {
        FitResizedBuffers();
        if (maxInstances == -1)
            return;
    }
    AddPlainUniformNames(layouts, count);
}

// A null array acts like six null programs and leaves the pass not instanced; otherwise it must
// hold kStageProgramCount entries.
void InstancingBatchState::SetupFromPass(RuntimeSubProgram* const* programs)
{
    const GpuProgramParameters* layouts[kStageProgramCount] = {};
    for (int i = 0; programs != nullptr && i < kStageProgramCount; ++i)
        layouts[i] = programs[i] != nullptr ? &programs[i]->GetParameters() : nullptr;
    SetupFromPrograms(layouts, kStageProgramCount);
}

// Finds, per buffer, the index of the record reaching furthest into an instance; for ends of 64,
// 128 and 80 it is the second. It relies on records being grouped by buffer, and must run again
// after any insertion.
void InstancingBatchState::UpdateBufferSizeRecords()
{
    bufferSizeRecords.resize_initialized(bufferKeys.size(), 0);
    for (size_t i = 0; i < properties.size(); ++i)
    {
        const InstancedProperty& record = properties[i];
        if (record.bufferIndex >= bufferSizeRecords.size())
            continue;
        int32_t& decider = bufferSizeRecords[record.bufferIndex];
        // The first record of a group always replaces the initial 0, which may index another
        // buffer's record. On equal ends the earlier record stays.
        if (i == 0 || properties[i - 1].bufferIndex != record.bufferIndex || record.End() > properties[size_t(decider)].End())
            decider = int32_t(i);
    }
}

bool InstancingBatchState::IsPropertyBlockCompatible(const ShaderPropertyStore& block) const
{
    // 1. Textures and buffers cannot be instanced.
    if (block.GetEntryCount() != block.GetKindEnd(kShaderPropertyMatrix))
        return false;
    // 2.
    for (int32_t i = 0; i < block.GetEntryCount(); ++i)
    {
        // An instance supplies one element per property, so a block holding an array value is
        // refused.
        if (block.GetArrayCountAt(i) != 1)
            return false;
        const int32_t name = block.GetNameAt(i);
        const auto found = std::lower_bound(nameShapes.begin(), nameShapes.end(), name,
                                            [](const InstancedNameShape& entry, int32_t id) { return entry.nameId < id; });
        // A name that isn't listed doesn't stand in the way of instancing.
        if (found == nameShapes.end() || found->nameId != name)
            continue;
        // Entries are ordered by kind, so the index gives the shape. With float end 2 and vector
        // end 5, entry 1 is a scalar (0), entry 4 a vector (1) and entry 5 a matrix (2), matching
        // InstancedShape.
        const int32_t category = i < block.GetKindEnd(kShaderPropertyFloat) ? 0 : i < block.GetKindEnd(kShaderPropertyVector) ? 1 : 2;
        // A plain uniform has one value for the whole draw, so it can't differ between merged
        // blocks.
        if (found->shape == kPlainUniform || found->shape != category)
            return false;
    }
    return true;
}

void InstancingBatchState::ComputeBufferSizes(uint64_t* keys, size_t* sizes, uint32_t count, uint32_t& allocationCount) const
{
    const InstancingCapabilities& caps = GetInstancingCapabilities();
    allocationCount = count;
    if (resizeBuffers && caps.alignCountTo32)
        allocationCount = std::min<uint32_t>(RoundUp(count, 32), uint32_t(std::max(maxInstances, 0)));
    // The cap by maxInstances above must not push the allocation below the instances actually
    // written.
    allocationCount = std::max(allocationCount, count);
    for (size_t b = 0; b < bufferKeys.size(); ++b)
    {
        const int32_t at = b < bufferSizeRecords.size() ? bufferSizeRecords[b] : -1;
        if (at < 0 || size_t(at) >= properties.size() || count == 0)
        {
            sizes[b] = 0;
            continue;
        }
        const InstancedProperty& record = properties[size_t(at)];
        const uint64_t end = uint64_t(record.offset) + uint64_t(record.elementCount) * record.ElementBytes();
        // The last instance needs only its bytes up to the deciding end, not a full stride. With
        // end 128, stride 128 and 10 instances this is 128 + 9 * 128 = 1280 bytes.
        sizes[b] = size_t(end + uint64_t(count - 1) * record.stride);
        if (resizeBuffers)
        {
            // The key carries the allocated size, which may exceed the written size: 32 allocated
            // instances of that layout take 128 + 31 * 128 = 4096, already a multiple of 2048.
            // Rounding leaves fewer distinct sizes across draws.
            const uint64_t size = caps.exactBufferSizes ? sizes[b] : RoundUp(end + uint64_t(allocationCount - 1) * record.stride, 2048);
            keys[b] = (size << 32) | (keys[b] & 0xFFFFFFFFu);
        }
    }
}

void InstancingBatchState::PrepareConstantBuffers(GfxDevice& device, void** pointers, uint64_t* keys, size_t* sizes, uint32_t count) const
{
    const size_t bufferCount = bufferKeys.size();
    uint64_t oldKeys[16];
    dynamic_array<uint64_t> oldKeysLarge(kMemTempAlloc);
    uint64_t* old = oldKeys;
    if (bufferCount > 16)
    {
        oldKeysLarge.resize_uninitialized(bufferCount);
        old = oldKeysLarge.data();
    }
    // ComputeBufferSizes overwrites keys in place, while the device needs both old and new keys to
    // resize. Up to 16 keys fit on the stack.
    std::copy(keys, keys + bufferCount, old);
    uint32_t allocation = count;
    ComputeBufferSizes(keys, sizes, count, allocation);
    if (resizeBuffers)
        device.ResizeInstancingBuffers(old, keys, bufferCount, int(allocation));
    // Must follow the resize, because the keys passed here already name the new sizes.
    device.BeginConstantBufferWrites(pointers, keys, sizes, bufferCount);
}

// Expects the keys as PrepareConstantBuffers left them, and maps them back to the declared ones.
void InstancingBatchState::RestoreConstantBuffers(GfxDevice& device, const uint64_t* keys) const
{
    if (resizeBuffers)
        device.ResizeInstancingBuffers(keys, bufferKeys.data(), bufferKeys.size(), 0);
}

bool InstancingBatchState::PrepareWarmup(GfxDevice& device) const
{
    if (!resizeBuffers || maxInstances <= 0)
        return false;
    const size_t bufferCount = bufferKeys.size();
    dynamic_array<void*> pointers(kMemTempAlloc);
    dynamic_array<uint64_t> keys(kMemTempAlloc);
    dynamic_array<size_t> sizes(kMemTempAlloc);
    pointers.resize_initialized(bufferCount, nullptr);
    // A working copy, since preparing rewrites the keys and the state's own must keep the declared
    // sizes.
    keys.assign(bufferKeys.begin(), bufferKeys.end());
    sizes.resize_initialized(bufferCount, 0);
    PrepareConstantBuffers(device, pointers.data(), keys.data(), sizes.data(), uint32_t(maxInstances));
    ShaderPropertyStore empty(kMemTempAlloc);
    const Matrix4x4f identity = Matrix4x4f::Identity();
    // The buffers are sized for maxInstances, but only slot 0 is written.
    InstancedPropertyList::PackFromArrays(properties.data(), properties.size(), reinterpret_cast<uint8_t* const*>(pointers.data()), 0, 1,
                                          &empty, &identity, &empty);
    // Packing has already finished on this thread, so there is no job for the device to wait for.
    JobGroupHandle none;
    device.EndConstantBufferWrites(none, pointers.data(), keys.data(), sizes.data(), bufferCount);
    return true;
}
} // namespace morix

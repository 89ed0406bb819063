/*
 * Builds the parameter layout of a program, prepares it for binding and passes value-blob writing
 * to installed hooks. Adders turn names into ids and append records; a value first goes through
 * routing that may make it a struct member, a per-draw matrix slot entry, a list entry, or both of
 * the last two. Finalize then sorts the lists into float, vector and matrix runs, which the size
 * estimate depends on, so it has to follow the last adder. The create-info functions at the end
 * own a heap layout that a caller copies out. The used-name set is the one part here that takes a
 * lock.
 */
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Programs/ShaderPropertyBlockHooks.h"

namespace morix
{
namespace
{
int32_t InternParameterName(const char* name)
{
    // A null name is interned as the empty string, so a record gets an id either way.
    FastPropertyName property;
    property.SetName(name != nullptr ? name : "");
    return property.GetId();
}

// Takes a list already sorted by SortValueParams, because an element's size follows from its
// position and not from its own fields. With one float, one vector array of 3 and one matrix the
// sum is (4 + 4) + (4 + 48) + (4 + 64) + 4 = 132 bytes. A matrix counts 64 bytes whatever its rows
// and columns.
uint64_t ValueRunBytes(const dynamic_array<ValueParameterInfo>& values, uint32_t floats, uint32_t vectors)
{
    uint64_t bytes = 0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const uint64_t element = i < floats ? 4 : (i < floats + vectors ? 16 : 64);
        bytes += 4 + element * static_cast<uint64_t>(values[i].ElementCount());
    }
    return bytes + 4;
}
} // namespace

// ---- Used names.

void UsedPropertyNames::InsertLocked(int32_t name)
{
    // The caller holds the lock. Inserting at the lower bound keeps the ids ascending and unique,
    // which the binary search in Contains needs.
    int32_t* found = std::lower_bound(names.begin(), names.end(), name);
    if (found == names.end() || *found != name)
        names.insert(found, name);
}

void UsedPropertyNames::Add(int32_t name)
{
    // Tested before the lock is taken, so a built-in id costs no locking.
    if (FastPropertyName::IsBuiltinId(name))
        return;
    WriteSpinLockScope scope(lock);
    InsertLocked(name);
}

void UsedPropertyNames::Merge(const UsedPropertyNames& other)
{
    WriteSpinLockScope scope(lock);
    for (int32_t name : other.names)
        InsertLocked(name);
}

bool UsedPropertyNames::Contains(int32_t name)
{
    // Even this lookup takes the lock exclusively; an insertion can shift or reallocate the array
    // and must not overlap the search.
    WriteSpinLockScope scope(lock);
    return std::binary_search(names.begin(), names.end(), name);
}

// ---- Adders.

dynamic_array<ValueParameterInfo>* GpuProgramParameters::ValueListFor(int32_t constantBuffer, const char* name)
{
    // A negative position selects the global block. It has to be handled before the cast below,
    // which would turn it into a huge index.
    if (constantBuffer < 0)
        return &values;
    if (static_cast<size_t>(constantBuffer) >= constantBuffers.size())
    {
        MORIX_LOG_ERROR("Shader parameter '%s' names constant buffer %d of %u; it is ignored.", name != nullptr ? name : "",
                        constantBuffer, static_cast<unsigned>(constantBuffers.size()));
        return nullptr;
    }
    // The pointer leads into the constantBuffers array, so it holds only until a buffer is added;
    // callers use it at once.
    return &constantBuffers[static_cast<size_t>(constantBuffer)].values;
}

bool GpuProgramParameters::AddStructMember(const char* name, int32_t index, int32_t valueType, uint8_t rows, uint8_t columns,
                                           int32_t constantBuffer, int32_t structIndex, UsedPropertyNames* usedNames)
{
    // The order of the tests matters: the buffer position is proven before it is used to reach
    // that buffer's structs.
    if (constantBuffer < 0 || static_cast<size_t>(constantBuffer) >= constantBuffers.size() ||
        static_cast<size_t>(structIndex) >= constantBuffers[static_cast<size_t>(constantBuffer)].structs.size())
    {
        MORIX_LOG_ERROR("Shader struct member '%s' names struct %d of constant buffer %d, which the layout lacks; it is ignored.",
                        name != nullptr ? name : "", structIndex, constantBuffer);
        return false;
    }
    StructMemberInfo member;
    member.name = InternParameterName(name);
    member.index = index;
    member.valueType = valueType;
    member.rows = rows;
    member.columns = columns;
    constantBuffers[static_cast<size_t>(constantBuffer)].structs[static_cast<size_t>(structIndex)].members.push_back(member);
    if (usedNames != nullptr)
        usedNames->Add(member.name);
    return true;
}

bool GpuProgramParameters::TakeBuiltinMatrixSlot(const char* name, int32_t index, uint8_t rows, uint8_t columns, int32_t constantBuffer,
                                                 ValueParameterFlags flags)
{
    int32_t matrix = -1;
    // Names outside the per-draw table leave here without touching a slot and become plain values.
    if (!FindBuiltinPerDrawMatrixParam(name, &matrix))
        return false;
    BuiltinMatrixSlot& slot = builtinMatrices[matrix];
    // The newest binding owns the slot. If a matrix is added from buffers A, B and then C, the
    // slot holds C and the displaced places hold A and B in that order.
    if (slot.index != -1)
    {
        // The earlier binding moves aside; with all four places taken it is lost.
        for (DisplacedBuiltinSlot& displaced : displacedBuiltins[matrix])
        {
            if (displaced.index != -1)
                continue;
            // Only the location and the buffer's name and size move aside; the earlier binding's
            // rows, columns and vectorized mark are not kept.
            displaced.index = slot.index;
            displaced.constantBufferName = slot.constantBufferName;
            displaced.constantBufferSize = slot.constantBufferSize;
            break;
        }
    }
    slot.index = index;
    slot.rows = rows;
    slot.columns = columns;
    if (constantBuffer >= 0)
    {
        // Indexed without a check: AddValueParam has already tested the position through
        // ValueListFor.
        const ConstantBufferInfo& buffer = constantBuffers[static_cast<size_t>(constantBuffer)];
        slot.constantBufferName = buffer.name;
        slot.constantBufferSize = buffer.size;
    }
    else
    {
        slot.constantBufferName = 0;
        slot.constantBufferSize = 0;
    }
    slot.vectorized = HasAnyFlag(flags, kValueParamVectorizedMatrix);
    // The two object matrices live in their slots alone, in neither a value list nor the used
    // names. The view and projection ones return false, so they get a slot and a list entry as
    // well.
    return matrix == kBuiltinMatrixObjectToWorld || matrix == kBuiltinMatrixWorldToObject;
}

void GpuProgramParameters::AppendValue(const char* name, int32_t index, int32_t arraySize, int32_t valueType, uint8_t rows, uint8_t columns,
                                       int32_t constantBuffer, ValueParameterFlags flags, UsedPropertyNames* usedNames)
{
    dynamic_array<ValueParameterInfo>* list = ValueListFor(constantBuffer, name);
    if (list == nullptr)
        return;
    ValueParameterInfo value;
    value.name = InternParameterName(name);
    value.index = index;
    value.arraySize = arraySize;
    value.valueType = valueType;
    value.rows = rows;
    value.columns = columns;
    value.flags = flags;
    list->push_back(value);
    if (usedNames != nullptr)
        usedNames->Add(value.name);
}

void GpuProgramParameters::AddValueParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType, uint8_t rows, uint8_t columns,
                                         int32_t constantBuffer, int32_t structIndex, ValueParameterFlags flags,
                                         UsedPropertyNames* usedNames)
{
    if (structIndex >= 0)
    {
        // A struct member has no array size or flags, so those two arguments are dropped, and a
        // per-draw name inside a struct takes no slot.
        AddStructMember(name, index, valueType, rows, columns, constantBuffer, structIndex, usedNames);
        return;
    }
    // Has to come before the slot step, which indexes constantBuffers directly and would otherwise
    // change a slot for a value that is then rejected.
    if (ValueListFor(constantBuffer, name) == nullptr)
        return;
    if (TakeBuiltinMatrixSlot(name, index, rows, columns, constantBuffer, flags))
        return;
    AppendValue(name, index, arraySize, valueType, rows, columns, constantBuffer, flags, usedNames);
}

void GpuProgramParameters::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType, uint8_t dimension,
                                          int32_t constantBuffer, int32_t structIndex, UsedPropertyNames* usedNames)
{
    if (structIndex >= 0)
    {
        AddStructMember(name, index, valueType, 1, dimension, constantBuffer, structIndex, usedNames);
        return;
    }
    // One row by dimension columns: dimension 1 sorts into the float run, 2 to 4 into the vector
    // run.
    AppendValue(name, index, arraySize, valueType, 1, dimension, constantBuffer, kValueParamNone, usedNames);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType, uint8_t rows, uint8_t columns,
                                          int32_t constantBuffer, int32_t structIndex, UsedPropertyNames* usedNames)
{
    // Passes the matrix flag alone, so a slot taken through this adder is marked as not
    // vectorized.
    AddValueParam(name, index, arraySize, valueType, rows, columns, constantBuffer, structIndex, kValueParamMatrix, usedNames);
}

void GpuProgramParameters::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t multisampled, TextureDimension dimension,
                                           UsedPropertyNames* usedNames)
{
    TextureParameterInfo texture;
    texture.name = InternParameterName(name);
    texture.index = index;
    texture.samplerIndex = samplerIndex;
    texture.multisampled = multisampled;
    texture.dimension = dimension;
    // Repeated names are not merged: adding one twice gives two entries here but a single id in
    // the used names.
    textures.push_back(texture);
    if (usedNames != nullptr)
        usedNames->Add(texture.name);
}

void GpuProgramParameters::AddUAVParam(const char* name, int32_t index, int32_t originalIndex, UsedPropertyNames* usedNames)
{
    UAVParameterInfo uav;
    uav.name = InternParameterName(name);
    uav.index = index;
    uav.originalIndex = originalIndex;
    uavs.push_back(uav);
    if (usedNames != nullptr)
        usedNames->Add(uav.name);
}

void GpuProgramParameters::AddBufferParam(const char* name, int32_t index, UsedPropertyNames* usedNames, int32_t counterBinding,
                                          int32_t counterOffset)
{
    BufferParameterInfo buffer;
    buffer.name = InternParameterName(name);
    buffer.index = index;
    buffer.counterBinding = counterBinding;
    buffer.counterOffset = counterOffset;
    buffers.push_back(buffer);
    if (usedNames != nullptr)
        usedNames->Add(buffer.name);
}

// ---- Sorting and sizes.

void SortValueParams(dynamic_array<ValueParameterInfo>& list, uint32_t& floatCount, uint32_t& vectorCount, uint32_t& matrixCount)
{
    const size_t count = list.size();
    if (count >= 2)
    {
        // Rows come first, so single-row values precede matrices of several rows. A 4x4 matrix, a
        // 4-vector and two floats end up as float, float, vector, matrix, giving counts 2, 1 and
        // 1.
        std::sort(list.begin(), list.end(), [](const ValueParameterInfo& a, const ValueParameterInfo& b) {
            if (a.rows != b.rows)
                return a.rows < b.rows;
            if (a.columns != b.columns)
                return a.columns < b.columns;
            // For equal shapes the unflagged value goes first, so a flagged one cannot cut the
            // vector run short.
            return (a.flags & kValueParamMatrix) < (b.flags & kValueParamMatrix);
        });
    }
    size_t floats = 0;
    while (floats < count && list[floats].columns == 1)
        ++floats;
    size_t vectorsEnd = floats;
    while (vectorsEnd < count && !list[vectorsEnd].IsMatrix())
        ++vectorsEnd;
    floatCount = static_cast<uint32_t>(floats);
    vectorCount = static_cast<uint32_t>(vectorsEnd - floats);
    // Whatever follows the first flagged value counts as a matrix, so the three counts add up to
    // the list length.
    matrixCount = static_cast<uint32_t>(count - vectorsEnd);
}

void GpuProgramParameters::Finalize()
{
    // Set afresh here; the buffer loop below can only lower it.
    m_Usable = values.size() <= kMaxValueListLength;
    // Must precede the size computation, which reads the runs by position.
    SortValueParams(values, floatCount, vectorCount, matrixCount);
    uint64_t size = ValueRunBytes(values, floatCount, vectorCount);
    for (ConstantBufferInfo& buffer : constantBuffers)
    {
        if (buffer.values.size() > kMaxValueListLength)
            m_Usable = false;
        SortValueParams(buffer.values, buffer.floatCount, buffer.vectorCount, buffer.matrixCount);
        // Buffers of the other kinds are sorted too, but add just 4 bytes because their values are
        // left out of the estimate.
        size += buffer.kind != kConstantBufferOrdinary ? 4 : ValueRunBytes(buffer.values, buffer.floatCount, buffer.vectorCount);
    }
    // Two textures and one buffer, for example, add 32 + 20 + 12 = 64 bytes.
    size += 16 * uint64_t(textures.size()) + 20 * uint64_t(buffers.size()) + 8 * uint64_t(samplers.size()) + 12;
    // Only an estimate to reserve with: a layout from hostile data saturates it.
    valueBlobSize = size < UINT32_MAX ? static_cast<uint32_t>(size) : UINT32_MAX;
    if (!m_Usable)
        MORIX_LOG_ERROR("A shader program has more than %u values in one list, which cannot be bound; the variant is not used.",
                        static_cast<unsigned>(kMaxValueListLength));
}

// ---- Value blobs.

void GpuProgramParameters::WriteValues(const ShaderPropertyBlock& properties, dynamic_array<uint8_t>& blob) const
{
    // Without a hook the blob keeps its contents.
    const ShaderPropertyBlockHooks* hooks = GetShaderPropertyBlockHooks();
    if (hooks != nullptr && hooks->WriteValues != nullptr)
        hooks->WriteValues(*this, properties, blob);
}

uint8_t* GpuProgramParameters::RecordValues(const ShaderPropertyBlock* local, const ShaderPropertyBlock* global,
                                            dynamic_array<uint8_t>& blob, uint64_t baseOffset, ValuePatchList* patches,
                                            bool* textureDefaulted) const
{
    const ShaderPropertyBlockHooks* hooks = GetShaderPropertyBlockHooks();
    // Without a hook the caller still gets the blob's current data, and the patch list and
    // textureDefaulted stay untouched.
    if (hooks == nullptr || hooks->RecordValues == nullptr)
        return blob.data();
    return hooks->RecordValues(*this, local, global, blob, baseOffset, patches, textureDefaulted);
}

// ---- Create info.

GpuProgramCreateInfo::~GpuProgramCreateInfo()
{
    // The label must match the one CreateGpuProgramParameters allocates with, so a layout stored
    // here should come from that function.
    if (layout != nullptr)
        MORIX_DELETE(layout, kMemShader);
}

bool GpuProgramCreateInfo::AdoptLayout(GpuProgramParameters& target) const
{
    if (layout == nullptr)
        return false;
    // A deep copy, not a handover: the create info still owns its layout and frees it later, and
    // the target's earlier contents are replaced.
    target = *layout;
    return true;
}

GpuProgramParameters* CreateGpuProgramParameters(GpuProgramCreateInfo& createInfo)
{
    // Frees the earlier layout, so pointers from a previous call on this create info dangle
    // afterwards.
    if (createInfo.layout != nullptr)
        MORIX_DELETE(createInfo.layout, kMemShader);
    createInfo.layout = MORIX_NEW(GpuProgramParameters, kMemShader);
    // The pointer is for filling the layout only; ownership stays with the create info, and the
    // caller must not delete it.
    return createInfo.layout;
}
} // namespace morix

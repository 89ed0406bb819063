/*
 * Turns a compute shader's stored variants into programs and binding tables, takes values and
 * resources by name, and dispatches kernels. AwakeFromLoad drops the old state and runs
 * CreateKernels, which picks a variant for the current device, builds its kernels, lays the
 * constant buffers out in one CPU block and indexes their parameters. SetValueParam writes into
 * that block and marks the buffer in m_DirtyMask; SetTextureParam and SetBufferParam store ids in
 * a kernel's tables. A dispatch hands both to the device, then clears the dirty bits of the
 * buffers that kernel binds. ReleaseGpuResources has to run before DestroyKernels, which forgets
 * the counts it needs.
 */
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
namespace
{
// A constant buffer larger than any device takes is not given room in the block.
constexpr int32_t kMaxComputeConstantBufferBytes = 1 << 20;

// Variants for these renderers are told apart by targetLevel as well; for the others the level
// plays no part in the choice.
bool IsOpenGLComputeKind(int32_t renderer)
{
    return renderer == RendererNumber(GfxDeviceRenderer::OpenGLES20) || renderer == RendererNumber(GfxDeviceRenderer::OpenGLES3x) ||
           renderer == RendererNumber(GfxDeviceRenderer::OpenGLCore);
}

// Without a device the kind is None, and GetCurrentVariant then finds or appends a variant for
// that kind.
int32_t CallingComputeRendererKind()
{
    const GfxDevice* device = CurrentGfxDevice();
    return RendererNumber(device != nullptr ? device->GetRenderer() : GfxDeviceRenderer::None);
}

bool SupportsComputeShaders() { return (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequireCompute) != 0; }

// The bytes SetValueParam may write for a parameter: a 16-byte slot per array element, a matrix
// 16 bytes per column. Worked out in 64 bits (a product past them counts as unbounded, the
// buffer's end bounds it anyway); negative for nonsense dimensions.
int64_t ComputeParameterCapacity(const ComputeShaderParam& param)
{
    // A 4 by 4 matrix takes 4 * 16 = 64 bytes and an array of 3 of them 192. A single vector of 3
    // takes 12 bytes, while an array of 5 single values takes 80, because each element fills a
    // slot.
    if (param.rowCount > 1 && param.arraySize > 0)
    {
        if (param.colCount < 0)
            return -1;
        int64_t capacity = 0;
        return __builtin_mul_overflow(int64_t(param.arraySize) * 16, int64_t(param.colCount), &capacity) ? INT64_MAX : capacity;
    }
    if (param.rowCount > 1)
        return int64_t(param.colCount) * 16;
    return param.arraySize > 0 ? int64_t(param.arraySize) * 16 : int64_t(param.colCount) * 4;
}

// Gives the index of the first match in list order, or -1. Names are compared by id, so no string
// is read.
template<class List>
int32_t FindComputeRecordByName(const List& list, int32_t name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name.GetId() == name)
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(ComputeShader);

ComputeShader::ComputeShader(MemoryLabel label) : NamedObject(label) {}

// Frees CPU memory alone. The programs and device constant buffers have to be released earlier,
// through CleanupBeforeDestroy.
ComputeShader::~ComputeShader() { DestroyKernels(); }

void ComputeShader::AwakeFromLoad(AwakeFromLoadMode)
{
    // The order matters: releasing reads the kernel and constant buffer counts that DestroyKernels
    // sets to 0. CreateKernels in turn expects the emptied state, since BuildValueSlots can return
    // early without clearing an old table.
    ReleaseGpuResources();
    DestroyKernels();
    CreateKernels();
}

void ComputeShader::CleanupBeforeDestroy() { ReleaseGpuResources(); }

// An OpenGL device takes the variant of its exact level, or else the highest lower level of the
// same family: 1 to 4 when its own level is in that range, otherwise 5 to 12. At level 8 with
// variants for 3, 6, 7 and 9, the one for 7 is chosen. If nothing fits, an empty variant is
// appended, so callers get a reference in either case, but the append can move m_Variants and
// leave references taken earlier dangling.
ComputeShaderVariant& ComputeShader::GetCurrentVariant()
{
    const int32_t renderer = CallingComputeRendererKind();
    int32_t level = 0;
    if (IsOpenGLComputeKind(renderer))
    {
        level = GraphicsCapabilitiesInstance().glesLevel;
        const bool es = level >= 1 && level <= 4;
        const int32_t lowest = es ? 1 : 5;
        const int32_t highest = es ? 4 : 12;
        int32_t best = -1;
        int32_t bestLevel = -1;
        for (size_t i = 0; i < m_Variants.size(); ++i)
        {
            const ComputeShaderVariant& variant = m_Variants[i];
            if (variant.targetRenderer != renderer)
                continue;
            if (variant.targetLevel == level)
                return m_Variants[i];
            if (variant.targetLevel >= lowest && variant.targetLevel <= highest && variant.targetLevel < level &&
                variant.targetLevel > bestLevel)
            {
                best = static_cast<int32_t>(i);
                bestLevel = variant.targetLevel;
            }
        }
        if (best >= 0)
            return m_Variants[static_cast<size_t>(best)];
    }
    else
    {
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer)
                return variant;
    }
    ComputeShaderVariant& appended = m_Variants.emplace_back();
    // Stamped with the renderer and level, so that the next call finds this variant instead of
    // appending another.
    appended.targetRenderer = renderer;
    appended.targetLevel = level;
    return appended;
}

// Wants an exact match and does not fall back to a lower level as GetCurrentVariant does. It also
// appends an empty variant when none matches, so references into m_Variants taken before the call
// may no longer hold.
ComputeShaderVariant& ComputeShader::FindVariant(int32_t renderer, int32_t level)
{
    if (renderer == kComputeVariantCurrentRenderer)
        return GetCurrentVariant();
    for (ComputeShaderVariant& variant : m_Variants)
        if (variant.targetRenderer == renderer && (!IsOpenGLComputeKind(renderer) || variant.targetLevel == level))
            return variant;
    ComputeShaderVariant& appended = m_Variants.emplace_back();
    appended.targetRenderer = renderer;
    appended.targetLevel = level;
    return appended;
}

// The variant the kernels were built from, so that an index found by name is also the index in
// m_Kernels. It is remembered by index because a growing m_Variants moves its elements. Callers
// have to handle null.
ComputeShaderVariant* ComputeShader::BuiltVariant()
{
    if (m_BuiltVariant < 0)
        return &GetCurrentVariant();
    // A read after the build may have left fewer variants.
    return size_t(m_BuiltVariant) < m_Variants.size() ? &m_Variants[size_t(m_BuiltVariant)] : nullptr;
}

// Logs once per flag. The caller's flag stays set until DestroyKernels clears it, so a bad value
// that is set every frame does not fill the log.
void ComputeShader::ReportInvalidData(const char* what, bool& reported)
{
    if (reported)
        return;
    reported = true;
    MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Compute shader '%s': %s", GetName(), what);
}

int32_t ComputeShader::FindKernel(int32_t name)
{
    const ComputeShaderVariant* variant = BuiltVariant();
    const int32_t index = variant != nullptr ? FindComputeRecordByName(variant->kernels, name) : -1;
    if (index < 0)
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Kernel '%s' not found", FastPropertyName::FromId(name).GetName());
    return index;
}

// The same search as FindKernel, but a missing kernel is not logged.
bool ComputeShader::HasKernel(int32_t name)
{
    const ComputeShaderVariant* variant = BuiltVariant();
    return variant != nullptr && FindComputeRecordByName(variant->kernels, name) >= 0;
}

// When the result is false, x, y and z are left as they were. The size comes from the stored
// kernel, so it can be read even when the kernel has no program.
bool ComputeShader::GetKernelThreadGroupSize(uint32_t kernelIndex, uint32_t& x, uint32_t& y, uint32_t& z)
{
    const ComputeShaderVariant* variant = BuiltVariant();
    if (variant == nullptr || kernelIndex >= variant->kernels.size())
        return false;
    const uint32_t* size = variant->kernels[kernelIndex].threadGroupSize;
    x = size[0];
    y = size[1];
    z = size[2];
    return true;
}

// ---- Building and releasing.

void ComputeShader::CreateKernels()
{
    GfxDevice* device = CurrentGfxDevice();
    ComputeShaderVariant& variant = GetCurrentVariant();
    // The reference points into m_Variants, so the subtraction gives its index. Nothing may append
    // to m_Variants until the build is done, or the reference would dangle.
    m_BuiltVariant = static_cast<int32_t>(&variant - m_Variants.data());
    // The OpenGL devices rebuild the constant buffers from their programs.
    if (device != nullptr && IsOpenGLComputeKind(RendererNumber(device->GetRenderer())))
        variant.constantBuffers.clear();

    const size_t kernelCount = variant.kernels.size();
    if (kernelCount != 0)
    {
        void* storage = MORIX_MALLOC_MAY_FAIL(kMemShader, kernelCount * sizeof(RuntimeComputeKernel), alignof(RuntimeComputeKernel));
        if (storage == nullptr)
            ReportInvalidData("its kernels could not be allocated; it has none", m_ReportedInvalidData);
        else
        {
            // Every kernel is constructed and the count set before the first one is built, as
            // DestroyKernels runs as many destructors as m_KernelCount says. After a failed
            // allocation the count stays 0 and the loops over the kernels do nothing.
            m_Kernels = static_cast<RuntimeComputeKernel*>(storage);
            for (size_t i = 0; i < kernelCount; ++i)
                new (&m_Kernels[i]) RuntimeComputeKernel();
            m_KernelCount = static_cast<int32_t>(kernelCount);
            for (size_t i = 0; i < kernelCount; ++i)
                BuildKernel(device, variant, static_cast<uint32_t>(i));
        }
    }

    // The block: every constant buffer of the variant back to back, zero-filled.
    if (variant.constantBuffers.size() > size_t(kMaxComputeBindings))
        ReportInvalidData("its variant has more than 16 constant buffers; the others are left out", m_ReportedInvalidData);
    // Counted after the kernels are built, because an OpenGL device fills the list cleared above
    // while BuildKernel resolves the programs. The limit protects the fixed arrays indexed by
    // buffer: m_Sizes, m_Offsets and each kernel's cbBindPoints.
    m_ConstantBufferCount = static_cast<int32_t>(std::min(variant.constantBuffers.size(), size_t(kMaxComputeBindings)));
    m_DirtyMask = 0;
    uint64_t total = 0;
    for (int32_t c = 0; c < m_ConstantBufferCount; ++c)
    {
        int32_t byteSize = variant.constantBuffers[size_t(c)].byteSize;
        if (byteSize < 0 || byteSize > kMaxComputeConstantBufferBytes)
        {
            ReportInvalidData("a constant buffer's size is negative or too large; it is given no room", m_ReportedInvalidData);
            byteSize = 0;
        }
        // Offsets are running sums: stored sizes of 64, -1 and 32 become 64, 0 and 32 at offsets
        // 0, 64 and 64, in a block of 96 bytes. With 16 buffers of at most 1 << 20 bytes the total
        // fits the 32-bit fields.
        m_Sizes[c] = static_cast<uint32_t>(byteSize);
        m_Offsets[c] = static_cast<uint32_t>(total);
        total += static_cast<uint64_t>(byteSize);
    }
    if (total != 0)
    {
        m_Block = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemShader, size_t(total), 16));
        if (m_Block == nullptr)
        {
            ReportInvalidData("its constant buffers could not be allocated; they are given no room", m_ReportedInvalidData);
            // With the sizes at 0, BuildValueSlots gives each parameter no room, and SetValueParam
            // returns before it would write through the null block.
            std::fill(m_Sizes, m_Sizes + kMaxComputeBindings, 0u);
            std::fill(m_Offsets, m_Offsets + kMaxComputeBindings, 0u);
            total = 0;
        }
        else
            std::memset(m_Block, 0, size_t(total));
    }
    m_BlockSize = static_cast<uint32_t>(total);
    // Reads m_Sizes and m_Offsets, so it has to follow the layout and the failure path that resets
    // them.
    BuildValueSlots(variant);
    if (device != nullptr && m_ConstantBufferCount > 0)
        device->CreateComputeConstantBuffers(m_ConstantBufferCount, m_Sizes, m_DeviceConstantBuffers);
}

// Makes the program of one stored kernel, then copies its bindings into the runtime kernel's fixed
// arrays. The resource ids start at 0 and are filled in by name through the setters. Without a
// device the program stays empty, but the tables are still filled.
void ComputeShader::BuildKernel(GfxDevice* device, ComputeShaderVariant& variant, uint32_t kernelIndex)
{
    RuntimeComputeKernel& kernel = m_Kernels[kernelIndex];
    ComputeShaderKernel& stored = variant.kernels[kernelIndex];
    if (device != nullptr)
    {
        kernel.program = device->CreateComputeProgram(stored.code.data(), stored.code.size());
        device->SetComputeProgramName(kernel.program, FormatString("%s.%s", GetName(), stored.name.GetName()).c_str());
        // The device is given the stored kernel and the variant's constant buffers to resolve, so
        // the tables below are read from them afterwards.
        device->ResolveComputeProgramResources(kernel.program, stored, variant.constantBuffers, kernel.looseParameters,
                                               variant.resourcesResolved);
    }

    auto limited = [&](size_t size) -> uint32_t {
        if (size > size_t(kMaxComputeBindings))
            ReportInvalidData("a kernel lists more than 16 resources of one kind; the others are left out", m_ReportedInvalidData);
        return static_cast<uint32_t>(std::min(size, size_t(kMaxComputeBindings)));
    };

    // Indexed by the variant's constant buffer, not by the kernel's own list; -1 means the kernel
    // does not use that buffer. A kernel that lists just the variant's second buffer, at bind
    // point 2, ends with cbBindPoints[1] = 2 and -1 elsewhere. ClearKernelDirtyBits relies on
    // this.
    std::fill(kernel.cbBindPoints, kernel.cbBindPoints + kMaxComputeBindings, -1);
    const uint32_t cbCount = limited(stored.cbs.size());
    for (uint32_t j = 0; j < cbCount; ++j)
    {
        const int32_t buffer = FindComputeRecordByName(variant.constantBuffers, stored.cbs[j].name.GetId());
        if (buffer >= 0 && buffer < kMaxComputeBindings)
            kernel.cbBindPoints[buffer] = stored.cbs[j].bindPoint;
    }

    kernel.textureCount = limited(stored.textures.size());
    for (uint32_t j = 0; j < kernel.textureCount; ++j)
    {
        kernel.textureNames[j] = stored.textures[j].name.GetId();
        kernel.textureBindPoints[j] = stored.textures[j].bindPoint;
        kernel.textureIds[j] = 0;
        kernel.textureDimensions[j] = kTexDim2D;
    }

    kernel.samplerCount = limited(stored.builtinSamplers.size());
    // The sampler goes in the high 16 bits and the bind point in the low 16: sampler 5 at bind
    // point 3 becomes 0x00050003. The mask keeps a negative bind point from spilling into the
    // sampler's bits.
    for (uint32_t j = 0; j < kernel.samplerCount; ++j)
        kernel.builtinSamplers[j] = stored.builtinSamplers[j].sampler << 16 | (uint32_t(stored.builtinSamplers[j].bindPoint) & 0xFFFFu);

    kernel.inputCount = limited(stored.inBuffers.size());
    for (uint32_t j = 0; j < kernel.inputCount; ++j)
    {
        kernel.inputNames[j] = stored.inBuffers[j].name.GetId();
        kernel.inputBindPoints[j] = stored.inBuffers[j].bindPoint;
        kernel.inputCounters[j] = PackComputeBufferCounter(stored.inBuffers[j].counter);
        kernel.inputBufferIds[j] = 0;
    }

    kernel.outputCount = limited(stored.outBuffers.size());
    for (uint32_t j = 0; j < kernel.outputCount; ++j)
    {
        kernel.outputNames[j] = stored.outBuffers[j].name.GetId();
        // The texture bit is a flag of the runtime table, set by SetTextureParam. It is removed
        // from the stored number so that an output starts out as a buffer.
        kernel.outputBindPoints[j] = uint32_t(stored.outBuffers[j].bindPoint) & ~kComputeOutputTextureBit;
        kernel.outputCounters[j] = PackComputeBufferCounter(stored.outBuffers[j].counter);
        kernel.outputBufferIds[j] = 0;
        kernel.outputTextureIds[j] = 0;
        kernel.outputTextureDimensions[j] = kTexDim2D;
    }
}

// Destroys what the device holds but keeps the kernel records, the block and the counts, which
// DestroyKernels still needs to free the memory.
void ComputeShader::ReleaseGpuResources()
{
    GfxDevice* device = CurrentGfxDevice();
    for (int32_t i = 0; i < m_KernelCount; ++i)
    {
        RuntimeComputeKernel& kernel = m_Kernels[i];
        if (device != nullptr)
            device->DestroyComputeProgram(kernel.program);
        // Emptied so that the kernel, which lives on until DestroyKernels, does not keep a handle
        // to a destroyed program.
        kernel.program = ComputeProgramHandle{};
        kernel.looseParameters.ReleaseStorage();
    }
    if (device != nullptr && m_ConstantBufferCount > 0)
        device->DestroyComputeConstantBuffers(m_ConstantBufferCount, m_DeviceConstantBuffers);
    std::fill(m_DeviceConstantBuffers, m_DeviceConstantBuffers + kMaxComputeBindings, ConstantBufferHandle{});
}

// Goes back to the state before a build. A built variant of -1 makes BuiltVariant choose by the
// current device again, and with both report flags cleared a reloaded shader can report its data
// anew.
void ComputeShader::DestroyKernels()
{
    for (int32_t i = 0; i < m_KernelCount; ++i)
        m_Kernels[i].~RuntimeComputeKernel();
    MORIX_FREE(kMemShader, m_Kernels);
    m_Kernels = nullptr;
    m_KernelCount = 0;
    MORIX_FREE(kMemShader, m_Block);
    m_Block = nullptr;
    m_BlockSize = 0;
    m_DirtyMask = 0;
    m_ConstantBufferCount = 0;
    m_ValueSlots.clear();
    m_ValueSlotShift = 32;
    m_BuiltVariant = -1;
    m_ReportedInvalidData = false;
    m_ReportedValueOverflow = false;
}

// ---- Values and bindings.

bool ComputeShader::SetValueParam(int32_t name, size_t byteCount, const void* data)
{
    // A name found in the value slots is written to the block and reaches the device with a later
    // dispatch. Another name is looked for in the loose parameters of each kernel and passed
    // straight to the device for every match. The result is true either way, even for a name that
    // nothing uses.
    if (const ValueSlot* slot = FindValueSlot(name))
    {
        // Set before the checks below, so a refused or empty write marks the buffer too.
        m_DirtyMask |= 1u << slot->buffer;
        if (slot->invalid != 0)
        {
            ReportInvalidData("a parameter has a negative offset or size; nothing is written to it", m_ReportedValueOverflow);
            return true;
        }
        // A parameter with arraySize 4 and rowCount 1 at offset 48 of a 64-byte buffer has a
        // capacity of 64 and a room of 16, so 64 given bytes are cut to 16 with a report. Bytes
        // past the capacity are dropped without one.
        uint64_t copied = std::min(uint64_t(byteCount), uint64_t(slot->capacity));
        if (copied > slot->room)
        {
            ReportInvalidData("a parameter runs past the end of its constant buffer; the value is cut there", m_ReportedValueOverflow);
            copied = slot->room;
        }
        if (copied == 0 || data == nullptr)
            return true;
        uint8_t* destination = m_Block + slot->blockOffset;
        // The sizes scripts write most, copied without a call.
        if (copied == 16)
            std::memcpy(destination, data, 16);
        else if (copied == 4)
            std::memcpy(destination, data, 4);
        else
            std::memcpy(destination, data, size_t(copied));
        return true;
    }
    GfxDevice* device = CurrentGfxDevice();
    for (int32_t i = 0; i < m_KernelCount && device != nullptr; ++i)
        for (const ComputeShaderParam& param : m_Kernels[i].looseParameters)
            if (param.name.GetId() == name)
                device->SetComputeUniformParam(m_Kernels[i].program, param, byteCount, data);
    return true;
}

// A multiplicative hash: the product wraps at 32 bits and its top bits are the slot index, so 8
// slots go with a shift of 29. Without a table the shift is 32, which C++ leaves undefined for a
// 32-bit value, so the table must exist before this is called.
uint32_t ComputeShader::ValueSlotIndex(int32_t name) const { return (uint32_t(name) * 2654435769u) >> m_ValueSlotShift; }

const ComputeShader::ValueSlot* ComputeShader::FindValueSlot(int32_t name) const
{
    if (m_ValueSlots.empty())
        return nullptr;
    const uint32_t mask = uint32_t(m_ValueSlots.size()) - 1;
    // Linear probing from the hashed slot; the size is a power of two, so the mask wraps the index
    // round. The loop has no other bound: it ends because the table is at least twice as large as
    // the number of parameters and so has unused slots.
    for (uint32_t index = ValueSlotIndex(name);; index = (index + 1) & mask)
    {
        const ValueSlot& slot = m_ValueSlots[index];
        if (slot.used == 0)
            return nullptr;
        if (slot.name == name)
            return &slot;
    }
}

// The first parameter of each name over the constant buffers in order, with where its bytes go
// in the block and how many fit there, in a table of at least twice as many slots.
void ComputeShader::BuildValueSlots(const ComputeShaderVariant& variant)
{
    size_t count = 0;
    for (int32_t c = 0; c < m_ConstantBufferCount; ++c)
        count += variant.constantBuffers[size_t(c)].params.size();
    if (count == 0)
        return;
    // The smallest table is 8 slots. With 5 parameters 10 slots are wanted, so bits goes from 3 to
    // 4 and the table gets 16. A name that occurs twice is counted twice, which only leaves more
    // slots unused.
    uint32_t bits = 3;
    while ((size_t(1) << bits) < 2 * count && bits < 31)
        ++bits;
    m_ValueSlots.resize_initialized(size_t(1) << bits, ValueSlot{}, true);
    // If the table did not reach its full size none is kept. FindValueSlot then finds nothing,
    // instead of probing with a shift and mask that do not fit the table.
    if (m_ValueSlots.size() != size_t(1) << bits)
    {
        m_ValueSlots.clear();
        return;
    }
    m_ValueSlotShift = 32 - bits;
    const uint32_t mask = uint32_t(m_ValueSlots.size()) - 1;
    for (int32_t c = 0; c < m_ConstantBufferCount; ++c)
    {
        for (const ComputeShaderParam& param : variant.constantBuffers[size_t(c)].params)
        {
            const int32_t name = param.name.GetId();
            uint32_t index = ValueSlotIndex(name);
            while (m_ValueSlots[index].used != 0 && m_ValueSlots[index].name != name)
                index = (index + 1) & mask;
            ValueSlot& slot = m_ValueSlots[index];
            // A name that was already placed keeps its first parameter, so a later one of the same
            // name gets no slot and SetValueParam does not write it.
            if (slot.used != 0)
                continue;
            slot.used = 1;
            slot.name = name;
            slot.buffer = uint16_t(c);
            const int64_t capacity = ComputeParameterCapacity(param);
            if (capacity < 0 || param.offset < 0)
            {
                // The slot stays in the table, so SetValueParam recognises the name and reports it
                // instead of going on to the loose parameters.
                slot.invalid = 1;
                continue;
            }
            // Cut at the end of the parameter's constant buffer: the stored offsets and sizes
            // are outside input.
            const uint64_t offset = uint64_t(param.offset);
            slot.capacity = uint32_t(std::min<uint64_t>(uint64_t(capacity), UINT32_MAX));
            // For a buffer of 64 bytes at block offset 128, a parameter at offset 48 has 16 bytes
            // of room and block offset 176; at offset 64 or more it has no room. The comparison
            // comes first because the subtraction would wrap. Together the two values keep a write
            // inside the parameter's own buffer.
            slot.room = offset < m_Sizes[c] ? uint32_t(m_Sizes[c] - offset) : 0u;
            slot.blockOffset = slot.room != 0 ? m_Offsets[c] + uint32_t(offset) : 0u;
        }
    }
}

// A bad kernel index fails without a message here, whereas SetBufferParam logs it. For an
// unbindable texture the result is true and the earlier binding stays. Id 0 skips the lookup and
// is stored like another id, which clears the binding.
bool ComputeShader::SetTextureParam(uint32_t kernelIndex, int32_t name, uint32_t textureId, TextureDimension dimension)
{
    if (!IsKernelIndexValid(kernelIndex))
        return false;
    if (textureId != 0)
    {
        const Texture* texture = Texture::FindByTextureId(textureId);
        if (texture != nullptr && texture->IsUnbindable())
            return true;
    }
    RuntimeComputeKernel& kernel = m_Kernels[kernelIndex];
    // There is no break in this loop: a texture name can be listed at more than one bind point,
    // and each entry gets the id.
    for (uint32_t j = 0; j < kernel.textureCount; ++j)
    {
        if (kernel.textureNames[j] != name)
            continue;
        kernel.textureIds[j] = textureId;
        kernel.textureDimensions[j] = dimension;
    }
    for (uint32_t j = 0; j < kernel.outputCount; ++j)
    {
        if (kernel.outputNames[j] != name)
            continue;
        kernel.outputTextureIds[j] = textureId;
        kernel.outputTextureDimensions[j] = dimension;
        // The bit tells which kind of resource the output was last given. SetBufferParam clears
        // it, and neither setter wipes the other's id, so the bit has to change together with the
        // id.
        kernel.outputBindPoints[j] |= kComputeOutputTextureBit;
        break;
    }
    return true;
}

bool ComputeShader::SetBufferParam(uint32_t kernelIndex, int32_t name, uint32_t bufferId)
{
    if (!IsKernelIndexValid(kernelIndex))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Kernel index (%i) out of range", int32_t(kernelIndex));
        return false;
    }
    RuntimeComputeKernel& kernel = m_Kernels[kernelIndex];
    // Inputs and outputs are both searched, so a name that is in both lists is bound in both. A
    // name in neither is ignored and the result is still true.
    for (uint32_t j = 0; j < kernel.inputCount; ++j)
    {
        if (kernel.inputNames[j] == name)
        {
            kernel.inputBufferIds[j] = bufferId;
            break;
        }
    }
    for (uint32_t j = 0; j < kernel.outputCount; ++j)
    {
        if (kernel.outputNames[j] == name)
        {
            kernel.outputBufferIds[j] = bufferId;
            kernel.outputBindPoints[j] &= ~kComputeOutputTextureBit;
            break;
        }
    }
    return true;
}

// ---- Dispatch.

bool ComputeShader::PrepareKernelDispatch(uint32_t kernelIndex)
{
    if (!SupportsComputeShaders())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Platform does not support compute shaders");
        return false;
    }
    if (!IsKernelIndexValid(kernelIndex))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Kernel index (%i) out of range", int32_t(kernelIndex));
        return false;
    }
    const RuntimeComputeKernel& kernel = m_Kernels[kernelIndex];
    // A valid index can still have an empty program: BuildKernel makes none without a device, and
    // ReleaseGpuResources empties the handle while the kernel record stays.
    if (kernel.program.object == 0)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Kernel at index (%i) is invalid", int32_t(kernelIndex));
        return false;
    }
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return false;
    device->SetActiveComputeProgram(kernel.program);
    // The mask tells the device which buffers of the block have been written. It is not cleared
    // here; both dispatch methods do that through ClearKernelDirtyBits once the dispatch is
    // issued.
    device->UpdateComputeConstantBuffers(m_ConstantBufferCount, m_DeviceConstantBuffers, m_DirtyMask, m_Block, m_Sizes, m_Offsets,
                                         kernel.cbBindPoints);
    // The record points into the kernel's own arrays and copies nothing here. The casts rely on
    // the signed and enum arrays having 32-bit elements.
    ComputeResources resources;
    resources.textureCount = kernel.textureCount;
    resources.textureIds = kernel.textureIds;
    resources.textureDimensions = reinterpret_cast<const uint32_t*>(kernel.textureDimensions);
    resources.textureBindPoints = reinterpret_cast<const uint32_t*>(kernel.textureBindPoints);
    resources.samplerCount = kernel.samplerCount;
    resources.samplers = kernel.builtinSamplers;
    resources.bufferCount = kernel.inputCount;
    resources.bufferIds = kernel.inputBufferIds;
    resources.bufferBindPoints = reinterpret_cast<const uint32_t*>(kernel.inputBindPoints);
    resources.bufferCounters = kernel.inputCounters;
    resources.randomWriteCount = kernel.outputCount;
    resources.randomWriteBufferIds = kernel.outputBufferIds;
    resources.randomWriteTextureIds = kernel.outputTextureIds;
    resources.randomWriteDimensions = reinterpret_cast<const uint32_t*>(kernel.outputTextureDimensions);
    resources.randomWriteBindPoints = kernel.outputBindPoints;
    resources.randomWriteCounters = kernel.outputCounters;
    device->UpdateComputeResources(resources);
    return true;
}

// Clears just the buffers this kernel binds, because the others were not bound by its dispatch and
// must stay marked for the kernels that use them. With buffers 0, 1 and 2 dirty and a kernel that
// binds 0 and 2, the mask goes from 7 to 2.
void ComputeShader::ClearKernelDirtyBits(uint32_t kernelIndex)
{
    if (!IsKernelIndexValid(kernelIndex))
        return;
    const RuntimeComputeKernel& kernel = m_Kernels[kernelIndex];
    for (int32_t c = 0; c < m_ConstantBufferCount && c < kMaxComputeBindings; ++c)
        if (kernel.cbBindPoints[c] >= 0)
            m_DirtyMask &= ~(1u << c);
}

bool ComputeShader::DispatchKernel(uint32_t kernelIndex, uint32_t x, uint32_t y, uint32_t z)
{
    if (!PrepareKernelDispatch(kernelIndex))
        return false;
    // The device cannot be null here, as PrepareKernelDispatch has already returned false in that
    // case.
    CurrentGfxDevice()->DispatchComputeProgram(m_Kernels[kernelIndex].program, int(x), int(y), int(z));
    ClearKernelDirtyBits(kernelIndex);
    return true;
}

// Follows the same steps as DispatchKernel, but the group counts come from the arguments buffer
// and so are not known here.
bool ComputeShader::DispatchKernelIndirect(uint32_t kernelIndex, GfxBuffer* arguments, uint32_t argumentsOffset)
{
    if (!PrepareKernelDispatch(kernelIndex))
        return false;
    CurrentGfxDevice()->DispatchComputeProgramIndirect(m_Kernels[kernelIndex].program, arguments, argumentsOffset);
    ClearKernelDirtyBits(kernelIndex);
    return true;
}

// ---- Stored form.

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    // The base class's data comes first. Reading and writing share this function, so the order of
    // the calls is the layout of the binary data, and changing it would make stored shaders
    // unreadable.
    NamedObject::Transfer(transfer);
    // No references to remap, and no JSON form beyond the name.
    if constexpr (kIsShaderRecordReadKind<TransferFunction> || kIsBinaryWriteKind<TransferFunction> ||
                  kIsTypeTreeBuildKind<TransferFunction>)
        TransferExactList(transfer, m_Variants, "variants");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ComputeShader);

void RegisterClass_ComputeShader()
{
    RegisterClass<ComputeShader>({.className = "ComputeShader", .classID = ComputeShader::kClassID, .base = &NamedObject::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(ComputeShader);
} // namespace morix

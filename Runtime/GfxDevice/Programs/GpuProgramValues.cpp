/*
 * Keeps the list of places in a recorded blob whose values can be refreshed, and hands a blob's
 * texture and sampler blocks to a device. Sizing, checking and writing walk the patches in the
 * same kind and list order and take each size from ValuePatchValueSize. A refresh therefore needs
 * one packed run of values: GetValueBytes sizes it, FitsWithin checks the target and WriteValues
 * spreads it out.
 */
#include "Runtime/GfxDevice/Programs/GpuProgramValues.h"

#include <cstring>

#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
void ValuePatchList::Clear()
{
    for (dynamic_array<ValuePatch>& list : patches)
        list.clear();
    for (uint64_t& total : elementTotals)
        total = 0;
    textureCount = 0;
    bufferCount = 0;
}

// With an arraySize of 3, a float patch takes 12 bytes, a vector patch 48 and a matrix patch 192;
// textures and buffers ignore arraySize.
uint64_t ValuePatchValueSize(ValuePatchKind kind, const ValuePatch& patch)
{
    switch (kind)
    {
        case kValuePatchFloat: return uint64_t(patch.arraySize) * 4;
        case kValuePatchVector: return uint64_t(patch.arraySize) * 16;
        case kValuePatchMatrix: return uint64_t(patch.arraySize) * 64;
        case kValuePatchTexture: return 16;
        case kValuePatchBuffer: return 4;
        case kValuePatchKindCount: break;
    }
    return 0;
}

uint64_t ValuePatchList::GetValueBytes() const
{
    uint64_t total = 0;
    for (int kind = 0; kind < kValuePatchKindCount; ++kind)
        for (const ValuePatch& patch : patches[kind])
            total += ValuePatchValueSize(static_cast<ValuePatchKind>(kind), patch);
    return total;
}

// The other list must not be this one, since the loop appends to the lists it would be reading.
void ValuePatchList::AppendShifted(const ValuePatchList& other, uint64_t shift)
{
    for (int kind = 0; kind < kValuePatchKindCount; ++kind)
    {
        // Taken by value, so that the shift leaves the other list's offsets as they were.
        for (ValuePatch patch : other.patches[kind])
        {
            patch.offset += shift;
            patches[kind].push_back(patch);
        }
    }
    for (int run = 0; run < 3; ++run)
        elementTotals[run] += other.elementTotals[run];
    textureCount += other.textureCount;
    bufferCount += other.bufferCount;
}

bool ValuePatchList::FitsWithin(uint64_t size) const
{
    for (int kind = 0; kind < kValuePatchKindCount; ++kind)
    {
        for (const ValuePatch& patch : patches[kind])
        {
            const uint64_t bytes = ValuePatchValueSize(static_cast<ValuePatchKind>(kind), patch);
            // Subtracting after the first test avoids the wrap that offset + bytes could have.
            // With size 64 and offset 56, 8 bytes remain, so a 16-byte texture binding fails.
            if (patch.offset > size || bytes > size - patch.offset)
                return false;
        }
    }
    return true;
}

void ValuePatchList::WriteValues(const uint8_t* values, uint8_t* bytes) const
{
    for (int kind = 0; kind < kValuePatchKindCount; ++kind)
    {
        for (const ValuePatch& patch : patches[kind])
        {
            const uint64_t size = ValuePatchValueSize(static_cast<ValuePatchKind>(kind), patch);
            std::memcpy(bytes + patch.offset, values, size);
            // The values are packed, so the source advances by the patch's size whatever its
            // offset in the blob.
            values += size;
        }
    }
}

const uint8_t* ApplyTextureBlock(const uint8_t* block, GfxDevice& device, ShaderStage stage)
{
    uint32_t count;
    std::memcpy(&count, block, sizeof(count));
    if (count == 0)
        return block + 4;
    device.SetTextures(stage, static_cast<int>(count), reinterpret_cast<const GfxTextureBinding*>(block + 4));
    // Three bindings move the position by 4 + 3 * 16 = 52 bytes.
    return block + 4 + size_t(count) * sizeof(GfxTextureBinding);
}

// Works like ApplyTextureBlock with 8-byte entries: three samplers move the position by 4 + 24 =
// 28 bytes.
const uint8_t* ApplySamplerBlock(const uint8_t* block, GfxDevice& device, ShaderStage stage)
{
    uint32_t count;
    std::memcpy(&count, block, sizeof(count));
    if (count == 0)
        return block + 4;
    device.SetSamplers(stage, static_cast<int>(count), reinterpret_cast<const GfxSamplerBinding*>(block + 4));
    return block + 4 + size_t(count) * sizeof(GfxSamplerBinding);
}
} // namespace morix

#include "Runtime/GfxDevice/Programs/GpuProgramValues.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"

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

const uint8_t* ApplyTextureBlock(const uint8_t* block, GfxDevice& device, ShaderStage stage)
{
    uint32_t count;
    std::memcpy(&count, block, sizeof(count));
    if (count == 0)
        return block + 4;
    device.SetTextures(stage, static_cast<int>(count), reinterpret_cast<const GfxTextureBinding*>(block + 4));
    return block + 4 + size_t(count) * sizeof(GfxTextureBinding);
}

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

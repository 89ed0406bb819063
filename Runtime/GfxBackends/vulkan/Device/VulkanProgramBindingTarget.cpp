#include "Runtime/GfxBackends/vulkan/Device/VulkanProgramBindingTarget.h"

#include <cstring>
#include <limits>

#include "Runtime/GfxBackends/vulkan/Device/VulkanJobGfxDevice.h"

namespace morix
{
uint64_t VulkanProgramBindingTarget::GetFrameValue() const { return m_Device.GetFrameFenceValue(); }

void VulkanProgramBindingTarget::SetTextures(const uint8_t* block)
{
    uint32_t count = 0;
    std::memcpy(&count, block, 4);
    if (count == 0 || count > uint32_t(std::numeric_limits<int>::max()))
        return;
    // The bindings follow the count unaligned in the stream: the device reads them from a copy.
    constexpr uint32_t kOnStack = 32;
    GfxTextureBinding local[kOnStack];
    dynamic_array<GfxTextureBinding> heap(kMemTempAlloc);
    GfxTextureBinding* bindings = local;
    if (count > kOnStack)
    {
        heap.resize_uninitialized(count);
        bindings = heap.data();
    }
    std::memcpy(static_cast<void*>(bindings), block + 4, size_t(count) * sizeof(GfxTextureBinding));
    // Vulkan bindings name their stages in their binding words; the stage argument is not read.
    m_Device.SetTextures(kShaderStageVertex, int(count), bindings);
}

void VulkanProgramBindingTarget::BindBuffer(uint32_t, uint32_t) {}
} // namespace morix

/*
 * Resets a program's resource layout record and looks up a set's descriptor counts, with a table
 * of zeros for a set that has no layout.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"

#include <cstring>

#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"

namespace morix
{
namespace
{
constexpr uint32_t kNoCounts[kDescriptorTypeCount] = {};
}

void ProgramResourceLayout::Init(VkDevice logicalDevice)
{
    // The pointers are overwritten, not released, so references held here must be given back
    // before Init runs again.
    for (VKDescriptorSetProvider*& provider : providers)
        provider = nullptr;
    // Zero reads as VK_DESCRIPTOR_TYPE_SAMPLER, not as kNoDescriptorType.
    std::memset(types, 0, sizeof(types));
    std::memset(highestBinding, 0, sizeof(highestBinding));
    std::memset(bindingCount, 0, sizeof(bindingCount));
    std::memset(samplerDimensions, 0, sizeof(samplerDimensions));
    std::memset(samplerKinds, 0, sizeof(samplerKinds));
    setCount = 0;
    pipelineLayout = VK_NULL_HANDLE;
    pushConstantWord = kBindingWordNone;
    pushConstantBufferIndex = -1;
    device = logicalDevice;
}

const uint32_t* ProgramResourceLayout::SetLayoutCounts(uint32_t set) const
{
    if (set >= kMaxDescriptorSets || providers[set] == nullptr)
        return kNoCounts;
    return providers[set]->GetDescriptorCounts();
}
} // namespace morix

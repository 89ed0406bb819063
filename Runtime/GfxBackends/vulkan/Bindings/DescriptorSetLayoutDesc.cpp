/*
 * Checks packed binding words against the back end's table limits, turns their stage bits into
 * Vulkan shader-stage and pipeline-stage flags, and packs words into set-layout keys. AddBinding
 * ties these together: it refuses bad input before it changes the record, then appends one packed
 * entry. A refused call therefore leaves the key as it was.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
bool IsBindingWordInRange(uint32_t word, const char* what)
{
    const uint32_t set = BindingWordSet(word);
    const uint32_t binding = BindingWordBinding(word);
    if (set < kMaxDescriptorSets && binding < kMaxBindingsPerSet)
        return true;
    MORIX_LOG_ERROR("Vulkan: %s refused: binding word 0x%08x names set %u, binding %u (sets 0-3 and bindings 0-31 are supported)", what,
                    word, set, binding);
    return false;
}

uint32_t ShaderStageBitsToVk(uint8_t stageByte)
{
    uint32_t flags = 0;
    if (stageByte & 0x02)
        flags |= VK_SHADER_STAGE_VERTEX_BIT;
    if (stageByte & 0x04)
        flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (stageByte & 0x08)
        flags |= VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
    if (stageByte & 0x10)
        flags |= VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
    if (stageByte & 0x20)
        flags |= VK_SHADER_STAGE_GEOMETRY_BIT;
    // A word with no graphics stage bits counts as compute. The storage flag lands in bit 0 of the
    // stage byte and is not tested, so it does not prevent this.
    return flags != 0 ? flags : static_cast<uint32_t>(VK_SHADER_STAGE_COMPUTE_BIT);
}

uint32_t ShaderStageBitsToPipelineStages(uint8_t stageByte)
{
    uint32_t stages = 0;
    if (stageByte & 0x02)
        stages |= VK_PIPELINE_STAGE_VERTEX_SHADER_BIT;
    if (stageByte & 0x04)
        stages |= VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    if (stageByte & 0x08)
        stages |= VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT;
    if (stageByte & 0x10)
        stages |= VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT;
    if (stageByte & 0x20)
        stages |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
    return stages != 0 ? stages : static_cast<uint32_t>(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

void DescriptorSetLayoutDesc::Clear() { std::memset(this, 0, sizeof(*this)); }

bool DescriptorSetLayoutDesc::AddBinding(uint32_t word, uint32_t descriptorType)
{
    if (!IsBindingWordInRange(word, "set-layout binding"))
        return false;
    if (descriptorType >= kDescriptorTypeCount || bindingCount >= kMaxBindingsPerSet)
    {
        MORIX_LOG_ERROR("Vulkan: set-layout binding refused: descriptor type %u, %u bindings already", descriptorType, bindingCount);
        return false;
    }
    const uint32_t stages = ShaderStageBitsToVk(BindingWordStageByte(word));
    // Binding 3 as a uniform buffer (type 6) for vertex and fragment (0x11) packs to 0x3 | 0x600 |
    // 0x11000 = 0x11603. The range checks above keep the fields from overlapping.
    entries[bindingCount++] = BindingWordBinding(word) | (descriptorType << 8) | (stages << 12);
    return true;
}
} // namespace morix

/*
 * Converts sampler settings between a description, a packed 64-bit key and a 9-bit state, and
 * makes the VkSampler that a key stands for. Settings are packed into a key first, and the
 * VKSampler constructor unpacks that key to fill the create info. Apart from the device's
 * anisotropy limit, a setting that is not in the key therefore cannot reach the sampler, which is
 * what lets equal keys share one.
 */
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"

#include <cstring>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"

namespace morix
{
uint64_t PackSamplerKey(const VKSamplerDescription& description)
{
    uint32_t bias = 0;
    // The bias is kept bit for bit, so unpacking returns exactly the same float. It also means
    // that 0.0f and -0.0f give different keys.
    std::memcpy(&bias, &description.mipBias, sizeof(bias));
    // Each field is cut to its width so that it cannot spill into the next one. Values must fit:
    // level 256 would pack as 0.
    uint64_t key = uint64_t(description.anisoLevel & 0xFF);
    key |= uint64_t(description.filterMode & 3) << 8;
    key |= uint64_t(description.comparison & 3) << 10;
    key |= uint64_t(description.wrapU & 3) << 12;
    key |= uint64_t(description.wrapV & 3) << 14;
    key |= uint64_t(description.wrapW & 3) << 16;
    key |= uint64_t(bias) << 32;
    return key;
}

VKSamplerDescription UnpackSamplerKey(uint64_t key)
{
    VKSamplerDescription description;
    description.anisoLevel = int32_t(key & 0xFF);
    description.filterMode = int32_t((key >> 8) & 3);
    description.comparison = int32_t((key >> 10) & 3);
    description.wrapU = int32_t((key >> 12) & 3);
    description.wrapV = int32_t((key >> 14) & 3);
    description.wrapW = int32_t((key >> 16) & 3);
    const uint32_t bias = uint32_t(key >> 32);
    std::memcpy(&description.mipBias, &bias, sizeof(bias));
    return description;
}

VKSamplerDescription SamplerDescriptionFromState(uint32_t state)
{
    // State 0x105, for example, gives bilinear filtering, U clamped, V and W repeating, and depth
    // comparison on. Bit 8 works the other way round from the field: set gives comparison 0, clear
    // gives 2.
    VKSamplerDescription description;
    const int32_t filter = int32_t(state & 3);
    description.filterMode = filter == 3 ? 0 : filter;
    description.wrapU = int32_t((state >> 2) & 3);
    description.wrapV = int32_t((state >> 4) & 3);
    description.wrapW = int32_t((state >> 6) & 3);
    description.anisoLevel = 1;
    description.mipBias = 0.0f;
    description.comparison = (state & 0x100) != 0 ? 0 : 2;
    return description;
}

VkSamplerCreateInfo MakeSamplerCreateInfo(uint64_t key, int32_t maxAnisoLevel)
{
    const VKSamplerDescription description = UnpackSamplerKey(key);
    VkSamplerCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = description.filterMode != 0 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = info.magFilter;
    // Only trilinear blends between mips; bilinear filters within the nearest one.
    info.mipmapMode = description.filterMode == 2 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = GetVulkanAddressMode(static_cast<TextureWrapMode>(description.wrapU));
    info.addressModeV = GetVulkanAddressMode(static_cast<TextureWrapMode>(description.wrapV));
    info.addressModeW = GetVulkanAddressMode(static_cast<TextureWrapMode>(description.wrapW));
    info.mipLodBias = description.mipBias;
    if (description.anisoLevel == 0)
    {
        info.maxAnisotropy = 1.0f;
        info.anisotropyEnable = VK_FALSE;
    }
    else
    {
        // Level 16 on a device with a maximum of 8 becomes 8. Level 1 gives 1.0 with anisotropy
        // off, the same result as level 0.
        const int32_t level = description.anisoLevel < maxAnisoLevel ? description.anisoLevel : maxAnisoLevel;
        info.maxAnisotropy = float(level);
        info.anisotropyEnable = level > 1 ? VK_TRUE : VK_FALSE;
    }
    // Depth is reversed: a comparison passes for nearer, greater values.
    if (description.comparison == 0)
    {
        info.compareEnable = VK_TRUE;
        info.compareOp = VK_COMPARE_OP_GREATER;
    }
    else
    {
        info.compareEnable = VK_FALSE;
        info.compareOp = VK_COMPARE_OP_NEVER;
    }
    info.minLod = 0.0f;
    // The largest finite float, so the lod is limited by the mips of the view and not by the
    // sampler.
    info.maxLod = 3.4028235e38f;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}

VKSampler::VKSampler(DeferredReleaseQueue& queue, VkDevice device, uint64_t key)
    : DeferredObjectRelease(queue)
    , m_Key(key)
    , m_Device(device)
{
    const VkSamplerCreateInfo info = MakeSamplerCreateInfo(key, GraphicsCapabilitiesInstance().maxAnisoLevel);
    // Vulkan does not define the output handle after a failure, so it is set back to null, which
    // the destructor tests.
    if (g_Vulkan.vkCreateSampler(device, &info, nullptr, &m_Sampler) != VK_SUCCESS)
        m_Sampler = VK_NULL_HANDLE;
}

VKSampler::~VKSampler()
{
    if (m_Sampler != VK_NULL_HANDLE)
        g_Vulkan.vkDestroySampler(m_Device, m_Sampler, nullptr);
}
} // namespace morix

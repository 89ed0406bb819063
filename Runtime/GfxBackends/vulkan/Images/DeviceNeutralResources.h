#pragma once
// DeviceNeutralResources: what a descriptor that nothing was bound to is written with, since a
// descriptor left unwritten is undefined for the driver.
// - A combined image sampler without a texture (one the device does not know, or one the pass
//   never named) reads a black image: one view per texture dimension, 2D to cube array (null
//   where the device made none), and the sampler they are read with. Samplers the program reads
//   as signed or unsigned integer 2D images take a one-texel integer image holding 0,0,0,1, and
//   multisampled 2D ones a cleared four-sample black image; both through a nearest sampler.
// - A random-write slot without a target (none set, or one whose image or buffer is gone) takes
//   a zeroed storage image in the general layout, or a zeroed buffer with its texel view.
// The device that made the resources owns its table (through its image manager), fills it at
// creation and clears each half before it destroys what it names; its binding states, and
// those of its job devices, flush with that table and no other.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
struct DeviceNeutralResources
{
    VkImageView views[kTexDimCount] = {};
    VkSampler sampler = VK_NULL_HANDLE;
    VkImageView signedIntView = VK_NULL_HANDLE;
    VkImageView unsignedIntView = VK_NULL_HANDLE;
    VkImageView multisampledView = VK_NULL_HANDLE;
    VkSampler nearestSampler = VK_NULL_HANDLE;

    VkImageView storageImage = VK_NULL_HANDLE;
    VkBuffer storageBuffer = VK_NULL_HANDLE;
    VkDeviceSize storageBufferSize = 0;
    VkBufferView storageTexelView = VK_NULL_HANDLE;

    // The view of a sampler's dimension: none, any and values outside the table read the 2D one.
    VkImageView ViewOf(TextureDimension dimension) const
    {
        return views[dimension >= kTexDim2D && dimension < kTexDimCount ? dimension : kTexDim2D];
    }
    // The view of a sampler's dimension and texel kind (SampledImageKind bits): null for kinds of
    // other dimensions than 2D, which have no fallback.
    VkImageView ViewOf(TextureDimension dimension, uint8_t kind) const
    {
        if (kind == kSampledImageFloat)
            return ViewOf(dimension);
        constexpr uint8_t kInteger = kSampledImageSignedInt | kSampledImageUnsignedInt;
        const bool twoDimensional = !(dimension > kTexDim2D && dimension < kTexDimCount);
        if (!twoDimensional || (kind & kInteger) == kInteger)
            return VK_NULL_HANDLE;
        if ((kind & kSampledImageMultisampled) != 0)
            return (kind & kInteger) == 0 ? multisampledView : VK_NULL_HANDLE;
        return (kind & kSampledImageSignedInt) != 0 ? signedIntView : unsignedIntView;
    }
    // Integer and multisampled images are read without filtering.
    VkSampler SamplerOf(uint8_t kind) const { return kind != kSampledImageFloat ? nearestSampler : sampler; }
    void ClearSampled()
    {
        for (VkImageView& view : views)
            view = VK_NULL_HANDLE;
        sampler = VK_NULL_HANDLE;
        signedIntView = VK_NULL_HANDLE;
        unsignedIntView = VK_NULL_HANDLE;
        multisampledView = VK_NULL_HANDLE;
        nearestSampler = VK_NULL_HANDLE;
    }
    void ClearStorage()
    {
        storageImage = VK_NULL_HANDLE;
        storageBuffer = VK_NULL_HANDLE;
        storageBufferSize = 0;
        storageTexelView = VK_NULL_HANDLE;
    }
};
} // namespace morix

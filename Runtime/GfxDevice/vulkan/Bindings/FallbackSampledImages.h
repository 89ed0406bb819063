#pragma once
// FallbackSampledImages: what a combined image sampler nothing was bound to reads (a texture the
// device does not know, or one the pass never named): a descriptor left unwritten is undefined
// for the driver. One view per texture dimension, 2D to cube array (null where the device made
// none), and the sampler they are read with. The device that made the images owns its table
// (through its image manager) and clears it before it destroys them; its binding states, and
// those of its job devices, flush with that table and no other.

#include <cstdint>

#include "Runtime/GraphicsAssets/Formats/TextureDimension.h"
#include "Runtime/GfxDevice/vulkan/VulkanEntryPoints.h"

namespace morix
{
struct FallbackSampledImages
{
    VkImageView views[kTexDimCount] = {};
    VkSampler sampler = VK_NULL_HANDLE;

    // The view of a sampler's dimension: none, any and values outside the table read the 2D one.
    VkImageView ViewOf(TextureDimension dimension) const
    {
        return views[dimension >= kTexDim2D && dimension < kTexDimCount ? dimension : kTexDim2D];
    }
    void Clear() { *this = FallbackSampledImages(); }
};
} // namespace morix

#pragma once
// DeviceNeutralResources: what a descriptor that nothing was bound to is written with, since a
// descriptor left unwritten is undefined for the driver.
// - A combined image sampler without a texture (one the device does not know, or one the pass
//   never named) reads a black image: one view per texture dimension, 2D to cube array (null
//   where the device made none), and the sampler they are read with.
// - A random-write slot without a target (none set, or one whose image or buffer is gone) takes
//   a zeroed storage image in the general layout, or a zeroed buffer with its texel view.
// The device that made the resources owns its table (through its image manager), fills it at
// creation and clears each half before it destroys what it names; its binding states, and
// those of its job devices, flush with that table and no other.

#include <cstdint>

#include "Runtime/GraphicsAssets/Formats/TextureDimension.h"
#include "Runtime/GfxDevice/vulkan/VulkanEntryPoints.h"

namespace morix
{
struct DeviceNeutralResources
{
    VkImageView views[kTexDimCount] = {};
    VkSampler sampler = VK_NULL_HANDLE;

    VkImageView storageImage = VK_NULL_HANDLE;
    VkBuffer storageBuffer = VK_NULL_HANDLE;
    VkDeviceSize storageBufferSize = 0;
    VkBufferView storageTexelView = VK_NULL_HANDLE;

    // The view of a sampler's dimension: none, any and values outside the table read the 2D one.
    VkImageView ViewOf(TextureDimension dimension) const
    {
        return views[dimension >= kTexDim2D && dimension < kTexDimCount ? dimension : kTexDim2D];
    }
    void ClearSampled()
    {
        for (VkImageView& view : views)
            view = VK_NULL_HANDLE;
        sampler = VK_NULL_HANDLE;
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

/*
 * Makes and frees the Vulkan vertex declarations for the cache, each holding a copy of its key's
 * layout and a mask of the channels in use.
 */
#include "Runtime/GfxDevice/vulkan/Device/VulkanVertexDeclarationCache.h"

#include <cstring>

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
// A channel counts as used when its dimension is not zero: a nonzero layout[11] belongs to channel
// 2 and sets mask bit 4.
VulkanVertexDeclaration::VulkanVertexDeclaration(const VertexDeclarationKey& key)
{
    std::memcpy(layout, key.words, sizeof(layout));
    // Each channel is {stream, offset, format, dimension}.
    for (int channel = 0; channel < kChannelCount; ++channel)
        if (layout[channel * 4 + 3] != 0)
            channelMask = uint8_t(channelMask | (1u << channel));
}

VulkanVertexDeclarationCache::~VulkanVertexDeclarationCache() { Clear(); }

VertexDeclaration* VulkanVertexDeclarationCache::CreateDeclaration(const VertexDeclarationKey& key)
{
    return MORIX_NEW(VulkanVertexDeclaration, kMemGfxDevice, key);
}

void VulkanVertexDeclarationCache::DestroyDeclaration(VertexDeclaration* declaration)
{
    MORIX_DELETE(static_cast<VulkanVertexDeclaration*>(declaration), kMemGfxDevice);
}
} // namespace morix

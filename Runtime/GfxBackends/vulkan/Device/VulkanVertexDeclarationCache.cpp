/*
 * Supplies the Vulkan half of a vertex declaration cache: the base class decides when a
 * declaration is made or destroyed, and the two overrides here allocate and free the concrete type
 * under one memory label.
 */
#include "Runtime/GfxBackends/vulkan/Device/VulkanVertexDeclarationCache.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The key's 32 bytes are the eight channels' {stream, offset, format, dimension}.
ChannelLayout LayoutOfKey(const VertexDeclarationKey& key)
{
    // The copy below reinterprets the key's raw words, so the two sizes must agree.
    static_assert(sizeof(ChannelLayout) == sizeof(key.words));
    ChannelLayout layout;
    std::memcpy(static_cast<void*>(&layout), key.words, sizeof(layout));
    return layout;
}
} // namespace

VulkanVertexDeclaration::VulkanVertexDeclaration(const VertexDeclarationKey& key) : VertexDeclarationVK(LayoutOfKey(key))
{
    // With only channels 0 and 3 in use, the mask becomes 1 | 8 = 9.
    for (int channel = 0; channel < kChannelCount; ++channel)
        if (GetLayout()[channel].dimension != 0)
            channelMask = uint8_t(channelMask | (1u << channel));
}

// Cleared here, not left to the base destructor, by which time calls no longer reach this class's
// DestroyDeclaration.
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

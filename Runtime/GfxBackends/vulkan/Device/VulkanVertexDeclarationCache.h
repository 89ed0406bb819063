#pragma once
// The main Vulkan device's vertex declarations: one VulkanVertexDeclaration per distinct
// 32-byte layout key (8 channels x {stream, offset, format, dimension}), with the mask of the
// channels present (bit i: channel i's dimension is not zero). The base's main map is read
// without a lock; new declarations wait in its pending map until the frame start merges them.
//
// Threads: Get from any recording thread; the merge and the destruction on the device's thread.

#include <cstdint>

#include "Runtime/GfxDevice/Geometry/VertexDeclaration.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/VulkanVertexDeclaration.h"

namespace morix
{
// The layout is the pipelines' vertex declaration (VertexDeclarationVK), which they read.
class VulkanVertexDeclaration final : public VertexDeclarationVK
{
public:
    static constexpr int kChannelCount = 8;

    explicit VulkanVertexDeclaration(const VertexDeclarationKey& key);

    uint8_t channelMask = 0;
};

class VulkanVertexDeclarationCache final : public VertexDeclarationCache
{
public:
    ~VulkanVertexDeclarationCache() override;

protected:
    VertexDeclaration* CreateDeclaration(const VertexDeclarationKey& key) override;
    void DestroyDeclaration(VertexDeclaration* declaration) override;
};
} // namespace morix

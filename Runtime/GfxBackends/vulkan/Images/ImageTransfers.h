#pragma once
// The transfers between images and from an image into a buffer, recorded into a command buffer:
// each enters the transfer layouts with explicit barriers, records one Vulkan command and
// returns every image to its tracked layout, which never changes.
//
// Threads: the thread that owns the command buffer.

#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class BufferManager;
class VKCommandBuffer;
class VKImage;
class VulkanBuffer;

// A layer below 0 means all layers; sizes are in texels of the source mip.
void CopyImageRegion(VKCommandBuffer& commandBuffer, VKImage& source, int32_t sourceLayer, uint32_t sourceMip, VkOffset3D sourceOffset,
                     VkExtent3D size, VKImage& destination, int32_t destinationLayer, uint32_t destinationMip,
                     VkOffset3D destinationOffset);
// A copy for equal view formats, else a nearest blit when both formats allow it and neither
// has depth or stencil; false (nothing recorded) otherwise.
bool CopyOrBlitImageRegion(VKCommandBuffer& commandBuffer, VKImage& source, int32_t sourceLayer, uint32_t sourceMip,
                           VkOffset3D sourceOffset, VkExtent3D size, VKImage& destination, int32_t destinationLayer,
                           uint32_t destinationMip, VkOffset3D destinationOffset);
// A linear blit between two boxes (corner pairs), without format checks.
void BlitImageScaled(VKCommandBuffer& commandBuffer, VKImage& source, int32_t sourceLayer, uint32_t sourceMip,
                     const VkOffset3D (&sourceBox)[2], VKImage& destination, int32_t destinationLayer, uint32_t destinationMip,
                     const VkOffset3D (&destinationBox)[2]);
void ResolveImageMip(VKCommandBuffer& commandBuffer, VKImage& source, VKImage& destination, int32_t layer, uint32_t mip);
void ResolveImageRegion(VKCommandBuffer& commandBuffer, VKImage& source, int32_t sourceLayer, uint32_t sourceMip, VkOffset3D sourceOffset,
                        VkExtent3D extent, VKImage& destination, int32_t destinationLayer, uint32_t destinationMip,
                        VkOffset3D destinationOffset);
// The region of mip 0, layer 0 copied into a new host-visible, coherent buffer stamped with
// the command buffer's frame value (read it once the frame has completed, then release it); null
// when the buffer cannot be made.
VulkanBuffer* ReadbackImageRegion(VKCommandBuffer& commandBuffer, VKImage& image, BufferManager& buffers, VkOffset3D offset,
                                  VkExtent3D extent);
// The same copy into a host-visible buffer the caller keeps (stamped likewise); false, with
// nothing recorded, when the region does not fit into it.
bool ReadbackImageRegionInto(VKCommandBuffer& commandBuffer, VKImage& image, VulkanBuffer& buffer, VkOffset3D offset, VkExtent3D extent);

// Linear blits down the mip chain of one layer (all layers when below 0) through the general
// layout; nothing for an image of one mip.
void GenerateMipmaps(VKCommandBuffer& commandBuffer, VKImage& image, int32_t layer);
// Every mip of the source into the same mip of the destination, all layers.
void CopyImageAllMips(VKCommandBuffer& commandBuffer, VKImage& source, VKImage& destination);
// CopyImageAllMips for equal view formats, else nearest blits of every mip when both formats
// allow blits and neither has depth or stencil; false (nothing recorded) otherwise.
bool CopyOrBlitImage(VKCommandBuffer& commandBuffer, VKImage& source, VKImage& destination);
} // namespace morix

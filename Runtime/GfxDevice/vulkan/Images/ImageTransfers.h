#pragma once
// The transfers between images that are not recorder operations of their own: mip generation,
// whole-image copies and copy-or-blit. Like the recorder's transfer operations
// (VKCommandBuffer::CopyImageRegion and the rest, defined beside these), each enters the
// transfer layouts with explicit barriers, records one Vulkan command and returns every image to
// its tracked layout, which never changes.
//
// Threads: the thread that owns the command buffer.

#include "Runtime/GfxDevice/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class VKCommandBuffer;
class VKImage;

// Linear blits down the mip chain of one layer (all layers when below 0) through the general
// layout; nothing for an image of one mip.
void GenerateMipmaps(VKCommandBuffer& commandBuffer, VKImage& image, int32_t layer);
// Every mip of the source into the same mip of the destination, all layers.
void CopyImageAllMips(VKCommandBuffer& commandBuffer, VKImage& source, VKImage& destination);
// CopyImageAllMips for equal view formats, else nearest blits of every mip when both formats
// allow blits and neither has depth or stencil; false (nothing recorded) otherwise.
bool CopyOrBlitImage(VKCommandBuffer& commandBuffer, VKImage& source, VKImage& destination);
} // namespace morix

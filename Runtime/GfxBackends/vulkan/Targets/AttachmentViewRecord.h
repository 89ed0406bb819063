#pragma once
// AttachmentViewRecord: what a framebuffer binding keeps per attachment: the view to attach, or
// the image sub-resource the view is taken from, and the layout that sub-resource was moved to
// for the pass. A texture's sub-resource is moved with an explicit barrier that leaves the
// image's tracked layout alone; Restore moves it back after the pass.
//
// Threads: the recording thread of the command buffer given.

#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class VKCommandBuffer;
class VKImage;
class VKTexture;
struct VKRenderSurface;

struct AttachmentViewRecord
{
    VkImageView view = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_GENERAL;
    VkAccessFlags savedAccess = 0;
    VKImage* image = nullptr;
    int32_t mip = -1;
    int32_t face = -1;
    int32_t slice = -1;
    uint8_t transient = 0;

    VkImageView GetView() const;
    // Moves a texture's sub-resource back to its tracked layout, then resets.
    void Restore(VKCommandBuffer& commandBuffer);
    void Reset() { *this = AttachmentViewRecord(); }
    // The sub-resource of the image, moved into its attachment layout.
    static AttachmentViewRecord FromImage(VKImage& image, VKCommandBuffer& commandBuffer, int32_t face, int32_t slice, int32_t mip);
};

AttachmentViewRecord GetAttachmentViewRecord(const VKRenderSurface& surface, VKCommandBuffer& commandBuffer, int32_t face, int32_t slice,
                                             uint32_t imageIndex, int32_t mip);
AttachmentViewRecord GetResolveViewRecord(const VKRenderSurface& surface, VKCommandBuffer& commandBuffer, int32_t face, int32_t slice,
                                          uint32_t imageIndex, int32_t mip);
AttachmentViewRecord TextureAttachmentViewRecord(VKTexture& texture, VKCommandBuffer& commandBuffer, int32_t face, int32_t slice, int32_t mip);
} // namespace morix

/*
 * Turns a render surface, texture or image into a record that names the view a pass attaches,
 * recording the barrier into attachment layout on the way where one is needed. Records come in two
 * forms: one holds a ready view, the other holds an image with face, slice and mip, and looks its
 * view up on request. Only the second form is undone by Restore, which moves the subresource back
 * to the layout the image itself reports. A caller therefore obtains the record before the pass
 * and calls Restore after it, with a command buffer for each step.
 */
#include "Runtime/GfxBackends/vulkan/Targets/AttachmentViewRecord.h"

#include <algorithm>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"

namespace morix
{
namespace
{
// Depth can be tested and written before or after the fragment shader, so a barrier for a depth
// attachment has to cover both stages.
constexpr VkPipelineStageFlags kDepthTestStages = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
// Every stage a pass or the transfers around it may have touched the attachment in.
constexpr VkPipelineStageFlags kAfterPassStages = kDepthTestStages | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                                  VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;

void RecordAttachmentUse(VKImage& image, const VKCommandBuffer& commandBuffer) { SetLastUse(*image.GetLastUse(), commandBuffer.GetFrameValue()); }

// Fills in the view alone and records neither a barrier nor a use; a null image gives a default
// record.
AttachmentViewRecord WholeImageRecord(VKImage* image)
{
    AttachmentViewRecord record;
    if (image != nullptr)
        record.view = image->GetMainView();
    return record;
}
} // namespace

VkImageView AttachmentViewRecord::GetView() const
{
    return image != nullptr ? image->GetView(ImageViewPurpose::Default, face, slice, mip) : view;
}

// Reset runs even when no barrier was needed, so the record's contents must not be relied on
// afterwards.
void AttachmentViewRecord::Restore(VKCommandBuffer& commandBuffer)
{
    // The image's own layout is the destination here and was the source in FromImage, so it must
    // still describe the rest of the image when this runs.
    if (image != nullptr && view == VK_NULL_HANDLE && layout != VK_IMAGE_LAYOUT_GENERAL)
        TransitionImageSubresource(commandBuffer, *image, savedAccess, layout, image->GetLayout(), kAfterPassStages,
                                   VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, face, slice, mip);
    Reset();
}

AttachmentViewRecord AttachmentViewRecord::FromImage(VKImage& image, VKCommandBuffer& commandBuffer, int32_t face, int32_t slice, int32_t mip)
{
    RecordAttachmentUse(image, commandBuffer);
    AttachmentViewRecord record;
    record.image = &image;
    // Clamps to the last mip: with 5 mips, a request for 7 gives 4, and a negative request gives
    // 0.
    record.mip = mip >= 0 ? std::min(mip, image.GetMips() - 1) : 0;
    record.face = face;
    record.slice = slice;
    VkImageLayout target;
    VkPipelineStageFlags dstStages;
    // An image with neither attachment usage is returned without a barrier, with layout and
    // savedAccess left at their defaults.
    if ((image.GetUsage() & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) != 0)
    {
        target = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        dstStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    }
    else if ((image.GetUsage() & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0)
    {
        target = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        dstStages = kDepthTestStages;
    }
    else
        return record;
    // Moves just the chosen face, slice and mip; the access returned is kept as the source access
    // for the barrier in Restore.
    record.savedAccess = TransitionImageSubresource(commandBuffer, image, image.GetAccess(), image.GetLayout(), target,
                                                    VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, dstStages, face, slice, record.mip);
    record.layout = target;
    return record;
}

AttachmentViewRecord TextureAttachmentViewRecord(VKTexture& texture, VKCommandBuffer& commandBuffer, int32_t face, int32_t slice, int32_t mip)
{
    VKImage* image = texture.GetImage();
    if (image == nullptr)
        return AttachmentViewRecord();
    return AttachmentViewRecord::FromImage(*image, commandBuffer, face, slice, mip);
}

AttachmentViewRecord GetAttachmentViewRecord(const VKRenderSurface& surface, VKCommandBuffer& commandBuffer, int32_t face, int32_t slice,
                                             uint32_t imageIndex, int32_t mip)
{
    // An own image takes precedence over back buffer and texture. It is transitioned as a whole
    // and handed out as a ready view, so Restore leaves it in attachment layout.
    if (VKImage* own = surface.ownImage)
    {
        RecordAttachmentUse(*own, commandBuffer);
        if ((own->GetUsage() & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) != 0)
            TransitionImage(commandBuffer, *own, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        else if ((own->GetUsage() & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0)
            TransitionImage(commandBuffer, *own, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                            kDepthTestStages);
        AttachmentViewRecord record;
        // The view is always of mip 0; the mip argument matters only for surfaces backed by a
        // texture.
        record.view = own->GetView(ImageViewPurpose::Default, face, slice, 0);
        record.transient = (surface.flags & kVKSurfaceMemoryless) != 0 ? 1 : 0;
        return record;
    }
    if (surface.IsColorBackBuffer())
        return WholeImageRecord(surface.GetImage(imageIndex));
    if (surface.texture != nullptr)
        return TextureAttachmentViewRecord(*surface.texture, commandBuffer, face, slice, mip);
    return AttachmentViewRecord();
}

AttachmentViewRecord GetResolveViewRecord(const VKRenderSurface& surface, VKCommandBuffer& commandBuffer, int32_t face, int32_t slice,
                                          uint32_t imageIndex, int32_t mip)
{
    // A single-sampled surface has nothing to resolve, and without automatic resolve the pass gets
    // no resolve view, so both cases return an empty record.
    if (surface.samples <= 1 || !GraphicsCapabilitiesInstance().hasMultiSampleAutoResolve)
        return AttachmentViewRecord();
    if (surface.IsColorBackBuffer())
        return WholeImageRecord(surface.GetResolveImage(imageIndex));
    if (surface.texture != nullptr)
        return TextureAttachmentViewRecord(*surface.texture, commandBuffer, face, slice, mip);
    return AttachmentViewRecord();
}
} // namespace morix

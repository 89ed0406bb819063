/*
 * Records copies, blits, resolves, clears, readbacks and mip generation into a command buffer;
 * nothing runs until that is submitted. Each operation moves its images from their tracked layout
 * into a transfer layout, records the command and moves them back, so callers find the layouts as
 * they left them. Enter and Leave form that bracket, and TransferBetween applies it to a pair of
 * images. Mip generation brackets itself with the general layout, as one image is both source and
 * destination there. Operations that can refuse do so before recording anything.
 */
#include "Runtime/GfxBackends/vulkan/Images/ImageTransfers.h"

#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"

namespace morix
{
namespace
{
// The stages a blit of mip generation runs in, as its barriers name them: the transfer stage
// beside all graphics stages (which do not include it).
constexpr VkPipelineStageFlags kMipBlitStages = VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;

// The barrier waits for whatever the tracked layout implies: its access and stages are the source
// side, the transfer stage the destination side.
void Enter(VKCommandBuffer& commandBuffer, VKImage& image, VkImageLayout transferLayout)
{
    ChangeImageLayout(commandBuffer, image, image.GetAccess(), image.GetLayout(), transferLayout, GetLayoutStages(image.GetLayout()),
                      VK_PIPELINE_STAGE_TRANSFER_BIT);
}

// The reverse of Enter, making the transfer's result visible to the stages of the tracked layout.
// It relies on GetLayout still naming the layout from before Enter, and transferLayout must be the
// one given there.
void Leave(VKCommandBuffer& commandBuffer, VKImage& image, VkImageLayout transferLayout)
{
    ChangeImageLayout(commandBuffer, image, GetLayoutAccessMask(transferLayout), transferLayout, image.GetLayout(),
                      VK_PIPELINE_STAGE_TRANSFER_BIT, GetLayoutStages(image.GetLayout()));
}

// A negative layer means the whole array. For an image of 6 layers, -1 gives base 0 and count 6,
// while 2 gives base 2 and count 1. The layer and mip are not checked against the image.
VkImageSubresourceLayers Layers(const VKImage& image, int32_t layer, uint32_t mip)
{
    if (layer < 0)
        return {image.GetAspect(), mip, 0, static_cast<uint32_t>(image.GetLayers())};
    return {image.GetAspect(), mip, static_cast<uint32_t>(layer), 1};
}

// Blits take boxes as two signed corners instead of an offset and a size; this is the far corner
// of a box that starts at the origin.
VkOffset3D Corner(VkExtent3D extent)
{
    return {static_cast<int32_t>(extent.width), static_cast<int32_t>(extent.height), static_cast<int32_t>(extent.depth)};
}

// The far corner of a box, exclusive: offset (16, 8, 0) with size 32 x 32 x 1 gives (48, 40, 1). A
// depth of 1 is needed even for 2D images, whose blit boxes must span z from 0 to 1.
VkOffset3D Add(VkOffset3D offset, VkExtent3D size)
{
    return {offset.x + static_cast<int32_t>(size.width), offset.y + static_cast<int32_t>(size.height),
            offset.z + static_cast<int32_t>(size.depth)};
}

// Asked once the formats are known to differ. Vulkan blits depth and stencil only between equal
// formats, so these are refused outright; colour formats need the blit feature on their own side,
// for optimal tiling.
bool CanBlit(VkFormat source, VkFormat destination)
{
    if (IsDepthFormat(source) || IsStencilFormat(source) || IsDepthFormat(destination) || IsStencilFormat(destination))
        return false;
    return FormatSupportsFeatures(source, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_BLIT_SRC_BIT) &&
           FormatSupportsFeatures(destination, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_BLIT_DST_BIT);
}

// Halving a size for small mips can end at 0, which Vulkan rejects in a copy: 8 x 0 x 0 becomes 8
// x 1 x 1.
VkExtent3D AtLeastOne(VkExtent3D extent)
{
    return {extent.width != 0 ? extent.width : 1, extent.height != 0 ? extent.height : 1, extent.depth != 0 ? extent.depth : 1};
}

// Records a transfer from one image to another: both enter their transfer layouts, the transfer
// runs on the two handles, and both go back to the layouts they had, the destination first.
template<class Transfer>
void TransferBetween(VKCommandBuffer& commandBuffer, VKImage& source, VKImage& destination, Transfer&& transfer)
{
    // The two must be different images. With one image on both sides, the second barrier would
    // name the tracked layout as the old one although the first had already changed it.
    Enter(commandBuffer, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    Enter(commandBuffer, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    transfer(source.GetImage(), destination.GetImage());
    Leave(commandBuffer, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    Leave(commandBuffer, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
}
} // namespace

void VKImage::ClearColor(VKCommandBuffer& commandBuffer, const VkClearColorValue& color)
{
    Enter(commandBuffer, *this, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // All mips and layers, so the whole image has to be in the transfer layout.
    const VkImageSubresourceRange range = {m_Aspect, 0, static_cast<uint32_t>(m_Mips), 0, static_cast<uint32_t>(m_Layers)};
    commandBuffer.ClearColorImage(m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, color, 1, &range);
    Leave(commandBuffer, *this, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
}

void VKImage::ClearDepthStencil(VKCommandBuffer& commandBuffer, uint32_t stencil, float depth)
{
    Enter(commandBuffer, *this, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The image's aspect decides what is cleared: without a stencil aspect, the stencil value has
    // no effect.
    const VkImageSubresourceRange range = {m_Aspect, 0, static_cast<uint32_t>(m_Mips), 0, static_cast<uint32_t>(m_Layers)};
    // Vulkan's struct takes depth first, the reverse of this method's parameters.
    const VkClearDepthStencilValue value = {depth, stencil};
    commandBuffer.ClearDepthStencilImage(m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, value, 1, &range);
    Leave(commandBuffer, *this, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
}

void CopyImageRegion(VKCommandBuffer& commandBuffer, VKImage& source, int32_t sourceLayer, uint32_t sourceMip, VkOffset3D sourceOffset,
                     VkExtent3D size, VKImage& destination, int32_t destinationLayer, uint32_t destinationMip, VkOffset3D destinationOffset)
{
    // The true extent (a block-compressed mip below the block is copied at its own size).
    VkImageCopy region = {};
    // A negative layer selects all layers on its side. Vulkan wants equal layer counts on both, so
    // normally both arguments are negative or neither is.
    region.srcSubresource = Layers(source, sourceLayer, sourceMip);
    region.srcOffset = sourceOffset;
    region.dstSubresource = Layers(destination, destinationLayer, destinationMip);
    region.dstOffset = destinationOffset;
    region.extent = AtLeastOne(size);
    // Capturing by reference is fine, as TransferBetween calls the lambda before it returns and
    // does not keep it.
    TransferBetween(commandBuffer, source, destination, [&](VkImage from, VkImage to) {
        commandBuffer.CopyImage(from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    });
}

bool CopyOrBlitImageRegion(VKCommandBuffer& commandBuffer, VKImage& source, int32_t sourceLayer, uint32_t sourceMip,
                           VkOffset3D sourceOffset, VkExtent3D size, VKImage& destination, int32_t destinationLayer,
                           uint32_t destinationMip, VkOffset3D destinationOffset)
{
    // Equal formats take the plain copy, which needs no blit support and also works for depth and
    // stencil. Different formats need a blit, since a copy moves raw texels without converting
    // them.
    if (source.GetViewFormat() == destination.GetViewFormat())
    {
        CopyImageRegion(commandBuffer, source, sourceLayer, sourceMip, sourceOffset, size, destination, destinationLayer, destinationMip,
                        destinationOffset);
        return true;
    }
    // False tells the caller that no command was recorded and that it must transfer the contents
    // another way.
    if (!CanBlit(source.GetViewFormat(), destination.GetViewFormat()))
        return false;
    VkImageBlit region = {};
    region.srcSubresource = Layers(source, sourceLayer, sourceMip);
    region.srcOffsets[0] = sourceOffset;
    // Both boxes have the same size, so the blit converts the format without scaling.
    region.srcOffsets[1] = Add(sourceOffset, size);
    region.dstSubresource = Layers(destination, destinationLayer, destinationMip);
    region.dstOffsets[0] = destinationOffset;
    region.dstOffsets[1] = Add(destinationOffset, size);
    TransferBetween(commandBuffer, source, destination, [&](VkImage from, VkImage to) {
        // Without scaling, nearest returns each texel as it is, and it does not need the
        // linear-filter feature, which CanBlit does not ask about.
        commandBuffer.BlitImage(from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region,
                                VK_FILTER_NEAREST);
    });
    return true;
}

void BlitImageScaled(VKCommandBuffer& commandBuffer, VKImage& source, int32_t sourceLayer, uint32_t sourceMip,
                     const VkOffset3D (&sourceBox)[2], VKImage& destination, int32_t destinationLayer, uint32_t destinationMip,
                     const VkOffset3D (&destinationBox)[2])
{
    // Scales whenever the boxes differ in size: from (0,0,0)-(256,256,1) to (0,0,0)-(128,128,1)
    // halves the picture. The formats are not tested here, so the caller must pass a pair that can
    // be blitted, with a source that can be filtered linearly.
    VkImageBlit region = {};
    region.srcSubresource = Layers(source, sourceLayer, sourceMip);
    region.srcOffsets[0] = sourceBox[0];
    region.srcOffsets[1] = sourceBox[1];
    region.dstSubresource = Layers(destination, destinationLayer, destinationMip);
    region.dstOffsets[0] = destinationBox[0];
    region.dstOffsets[1] = destinationBox[1];
    TransferBetween(commandBuffer, source, destination, [&](VkImage from, VkImage to) {
        commandBuffer.BlitImage(from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region,
                                VK_FILTER_LINEAR);
    });
}

void ResolveImageMip(VKCommandBuffer& commandBuffer, VKImage& source, VKImage& destination, int32_t layer, uint32_t mip)
{
    VkImageResolve region = {};
    region.srcSubresource = Layers(source, layer, mip);
    // The destination takes the source's aspect, mip and layers, so it must have the same mip and
    // at least the same layers. A negative layer resolves all layers of the source.
    region.dstSubresource = region.srcSubresource;
    region.extent = source.GetMipExtent(mip);
    TransferBetween(commandBuffer, source, destination, [&](VkImage from, VkImage to) {
        commandBuffer.ResolveImage(from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    });
}

void ResolveImageRegion(VKCommandBuffer& commandBuffer, VKImage& source, int32_t sourceLayer, uint32_t sourceMip, VkOffset3D sourceOffset,
                        VkExtent3D extent, VKImage& destination, int32_t destinationLayer, uint32_t destinationMip,
                        VkOffset3D destinationOffset)
{
    VkImageResolve region = {};
    region.srcSubresource = Layers(source, sourceLayer, sourceMip);
    region.srcOffset = sourceOffset;
    region.dstSubresource = Layers(destination, destinationLayer, destinationMip);
    region.dstOffset = destinationOffset;
    // Passed on as given, unlike in CopyImageRegion: no side may be 0.
    region.extent = extent;
    TransferBetween(commandBuffer, source, destination, [&](VkImage from, VkImage to) {
        commandBuffer.ResolveImage(from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    });
}

VulkanBuffer* ReadbackImageRegion(VKCommandBuffer& commandBuffer, VKImage& image, BufferManager& buffers, VkOffset3D offset,
                                  VkExtent3D extent)
{
    // Sized for exactly this region, so the size test in ReadbackImageRegionInto compares the same
    // byte count.
    const uint64_t size = GetRegionByteSize(extent, image.GetViewFormat());
    // Host-visible memory lets the CPU map the result, and coherent memory spares it an invalidate
    // before reading.
    VulkanBuffer* buffer = buffers.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    // Nothing has been recorded at this point, so a failed allocation leaves the command buffer as
    // it was.
    if (buffer == nullptr)
        return nullptr;
    ReadbackImageRegionInto(commandBuffer, image, *buffer, offset, extent);
    // The pointer comes back before the copy has run; the contents are valid only once the GPU has
    // finished this command buffer.
    return buffer;
}

bool ReadbackImageRegionInto(VKCommandBuffer& commandBuffer, VKImage& image, VulkanBuffer& buffer, VkOffset3D offset, VkExtent3D extent)
{
    // Tested before the first barrier, so a refusal leaves no half-done transition. In a format of
    // 4 bytes per texel, a 64 x 32 region needs 8192 bytes.
    if (GetRegionByteSize(extent, image.GetViewFormat()) > buffer.GetSize())
        return false;
    VkBufferImageCopy region = {};
    // Reads mip 0 of layer 0. The buffer offset, row length and image height stay 0, which in
    // Vulkan means rows packed tightly from the start of the buffer.
    region.imageSubresource = {image.GetAspect(), 0, 0, 1};
    region.imageOffset = offset;
    region.imageExtent = extent;
    Enter(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    commandBuffer.CopyImageToBuffer(image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.GetBuffer(), 1, &region);
    // Marks the buffer as used by this command buffer's frame, as the copy into it is still to
    // run.
    SetLastUse(*buffer.GetLastUse(), commandBuffer.GetFrameValue());
    Leave(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    return true;
}

// Builds each mip from the one above it: with 256 x 256 at the top and 3 mips, 256 goes to 128,
// then 128 to 64. Mip 0 must already hold its contents. A negative layer handles the whole array
// at once.
void GenerateMipmaps(VKCommandBuffer& commandBuffer, VKImage& image, int32_t layer)
{
    const int32_t mips = image.GetMips();
    // With a single mip there is nothing to derive, and the layout is left untouched.
    if (mips < 2)
        return;
    const VkImageLayout tracked = image.GetLayout();
    // The general layout serves as blit source and destination alike, so the mips need no layout
    // changes of their own between the steps.
    ChangeImageLayout(commandBuffer, image, image.GetAccess(), tracked, VK_IMAGE_LAYOUT_GENERAL, GetLayoutStages(tracked), kMipBlitStages);
    const VkImageSubresourceRange range = image.GetDefaultRange();
    const VkAccessFlags general = GetLayoutAccessMask(VK_IMAGE_LAYOUT_GENERAL);
    for (int32_t mip = 1; mip < mips; ++mip)
    {
        VkImageBlit region = {};
        region.srcSubresource = Layers(image, layer, static_cast<uint32_t>(mip - 1));
        // The near corners stay at 0 from the initialisation, so both boxes cover their whole mip.
        region.srcOffsets[1] = Corner(image.GetMipExtent(static_cast<uint32_t>(mip - 1)));
        region.dstSubresource = Layers(image, layer, static_cast<uint32_t>(mip));
        region.dstOffsets[1] = Corner(image.GetMipExtent(static_cast<uint32_t>(mip)));
        commandBuffer.BlitImage(image.GetImage(), VK_IMAGE_LAYOUT_GENERAL, image.GetImage(), VK_IMAGE_LAYOUT_GENERAL, 1, &region,
                                VK_FILTER_LINEAR);
        // Old and new layout are equal, so this is purely a memory dependency: the next step reads
        // the mip just written and must not start before that write is visible.
        VkImageMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = general;
        barrier.dstAccessMask = general;
        barrier.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image.GetImage();
        barrier.subresourceRange = range;
        commandBuffer.ImageBarrier(kMipBlitStages, kMipBlitStages, 1, &barrier);
    }
    // Leaves the general layout for the one saved at the start, and lets that layout's stages wait
    // for the blits.
    ChangeImageLayout(commandBuffer, image, general, VK_IMAGE_LAYOUT_GENERAL, tracked, kMipBlitStages, GetLayoutStages(tracked));
}

namespace
{
// One region per source mip, each covering all layers. The destination therefore needs at least as
// many mips as the source, with matching sizes and layer counts.
template<class Region>
dynamic_array<Region> AllMipRegions(VKImage& source, VKImage& destination)
{
    dynamic_array<Region> regions(kMemTempAlloc);
    for (int32_t mip = 0; mip < source.GetMips(); ++mip)
    {
        Region region = {};
        region.srcSubresource = Layers(source, -1, static_cast<uint32_t>(mip));
        region.dstSubresource = Layers(destination, -1, static_cast<uint32_t>(mip));
        // Only the branch for the given type is compiled: a copy region has one extent, a blit
        // region two pairs of corners and no extent member.
        if constexpr (std::is_same_v<Region, VkImageCopy>)
            region.extent = source.GetMipExtent(static_cast<uint32_t>(mip));
        else
        {
            region.srcOffsets[1] = Corner(source.GetMipExtent(static_cast<uint32_t>(mip)));
            // The source's corner serves for both sides, so nothing is scaled.
            region.dstOffsets[1] = region.srcOffsets[1];
        }
        regions.push_back(region);
    }
    return regions;
}
} // namespace

void CopyImageAllMips(VKCommandBuffer& commandBuffer, VKImage& source, VKImage& destination)
{
    // A single command carries all mips, so one pair of transitions per image is enough.
    const dynamic_array<VkImageCopy> regions = AllMipRegions<VkImageCopy>(source, destination);
    TransferBetween(commandBuffer, source, destination, [&](VkImage from, VkImage to) {
        commandBuffer.CopyImage(from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                static_cast<uint32_t>(regions.size()), regions.data());
    });
}

bool CopyOrBlitImage(VKCommandBuffer& commandBuffer, VKImage& source, VKImage& destination)
{
    if (source.GetViewFormat() == destination.GetViewFormat())
    {
        CopyImageAllMips(commandBuffer, source, destination);
        return true;
    }
    // Tested before the regions are built and before any barrier; on false the destination keeps
    // its old contents.
    if (!CanBlit(source.GetViewFormat(), destination.GetViewFormat()))
        return false;
    const dynamic_array<VkImageBlit> regions = AllMipRegions<VkImageBlit>(source, destination);
    TransferBetween(commandBuffer, source, destination, [&](VkImage from, VkImage to) {
        commandBuffer.BlitImage(from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                static_cast<uint32_t>(regions.size()), regions.data(), VK_FILTER_NEAREST);
    });
    return true;
}
} // namespace morix

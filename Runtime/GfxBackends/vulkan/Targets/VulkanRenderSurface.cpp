/*
 * Creates, rebuilds, releases and queries the Vulkan images behind render surfaces. Creation
 * chooses, from the surface's flags, sample count and texture id, between the image of a texture
 * record, an image the surface owns, or both when multisampled rendering resolves into a texture;
 * a new image that permits it is then cleared. Back buffers take another path: they are reset,
 * bound to a swap chain or marked as depth, and later rebuilt at the swap chain's size. The
 * getters pick among these images, so callers need not know which case they have.
 */
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"

#include <atomic>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"

namespace morix
{
namespace
{
// Written by SetVREyeTextureNotice with release order and read by CreateColor with acquire order,
// so what the installing thread wrote before the store is visible to the thread that calls the
// notice.
std::atomic<VREyeTextureNotice> s_EyeTextureNotice{nullptr};

void RecordSurfaceUse(VKImage& image, const VKCommandBuffer& commandBuffer) { SetLastUse(*image.GetLastUse(), commandBuffer.GetFrameValue()); }

VkExtent3D SurfaceExtent(const RenderSurfaceBase& surface)
{
    return {static_cast<uint32_t>(surface.width), static_cast<uint32_t>(surface.height), static_cast<uint32_t>(GetSurfaceDepth(surface))};
}

// An image the manager could not back with memory is dropped at once.
VKImage* KeepSurfaceImageIfBacked(VKImage* image)
{
    // Turning an unbacked image into null lets the callers test one thing, the pointer, before
    // they transition, stamp or clear.
    if (image != nullptr && !image->GetMemory().IsValid())
    {
        image->Release();
        return nullptr;
    }
    return image;
}

// Transient images have no transfer usage: they are not cleared.
bool CanClear(const VKImage& image) { return (image.GetUsage() & VK_IMAGE_USAGE_TRANSFER_DST_BIT) != 0; }

VkImageUsageFlags MemorylessUsage(const RenderSurfaceBase& surface)
{
    // Both the flag and the device's support are needed. Without support the result is 0 and the
    // surface gets an ordinary image instead of a transient one.
    return (surface.flags & kVKSurfaceMemoryless) != 0 && GraphicsCapabilitiesInstance().hasMemorylessRenderTargets
               ? VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT
               : 0;
}
} // namespace

void SetVREyeTextureNotice(VREyeTextureNotice notice) { s_EyeTextureNotice.store(notice, std::memory_order_release); }

int32_t NextPow2SampleCount(int32_t samples)
{
    int32_t rounded = 1;
    // Doubles from 1 until the request is covered: 3 goes 1, 2, 4 and gives 4, while 100 stops at
    // 64. Negative counts give 1, as the loop never runs.
    while (rounded < samples && rounded < 64)
        rounded <<= 1;
    return rounded;
}

int32_t GetSurfaceLayerCount(const RenderSurfaceBase& surface)
{
    // A cube array of volumeDepth 2 has 12 layers. A volumeDepth of 0 or less counts as 1, so no
    // image is asked for with zero layers. 3D surfaces fall to the default: their slices are
    // counted by GetSurfaceDepth, not as layers.
    switch (surface.dimension)
    {
        case kImageDimensionCube: return 6;
        case kImageDimension2DArray: return std::max(surface.volumeDepth, 1);
        case kImageDimensionCubeArray: return 6 * std::max(surface.volumeDepth, 1);
        default: return 1;
    }
}

int32_t GetSurfaceDepth(const RenderSurfaceBase& surface)
{
    return surface.dimension == kImageDimension3D ? std::max(surface.volumeDepth, 1) : 1;
}

int32_t GetSurfaceMipCount(const RenderSurfaceBase& surface)
{
    if ((surface.flags & kVKSurfaceMipMaps) == 0)
        return 1;
    int32_t mips = 1;
    // Counts the halvings of the larger side down to 1: 1920x1080 takes ten (960, 480, 240, 120,
    // 60, 30, 15, 7, 3, 1), which gives 11 mips with the base level.
    for (int32_t size = std::max(surface.width, surface.height); size > 1; size >>= 1)
        ++mips;
    return mips;
}

bool VKRenderSurface::CreateColor(VKRenderSurface& surface, VKCommandBuffer& commandBuffer, VKImageManager& manager, int32_t renderTextureFormat)
{
    // A depth format or a surface without a buffer has no colour image to make, which counts as
    // success.
    if (IsDepthRenderTextureFormat(renderTextureFormat) || (surface.flags & kVKSurfaceNoBuffer) != 0)
        return true;
    const ImageDimension dimension = static_cast<ImageDimension>(surface.dimension);
    const int32_t layers = GetSurfaceLayerCount(surface);
    const VkExtent3D extent = SurfaceExtent(surface);
    const int32_t mips = GetSurfaceMipCount(surface);
    const bool randomWrite = (surface.flags & kVKSurfaceRandomWrite) != 0;
    // Random write wins over sRGB, because sRGB formats generally cannot be used as storage
    // images.
    const bool sRGB = (surface.flags & kVKSurfaceSRGB) != 0 && !randomWrite;
    const bool memoryless = (surface.flags & kVKSurfaceMemoryless) != 0;
    bool needsOwnImage = true;
    // A memoryless single-sample surface has nothing to keep in a texture, so its id is merely
    // reserved and needsOwnImage stays true. With two or more samples the other branch runs: the
    // texture becomes the resolve target and the multisampled image beside it is the memoryless
    // one.
    if (memoryless && surface.textureID != 0 && surface.samples < 2)
        manager.ReserveTextureId(surface.textureID);
    else if (surface.textureID != 0)
    {
        surface.texture = manager.FindOrCreateTexture(surface.textureID);
        // If no record comes back, needsOwnImage is still true and the surface falls back to an
        // image of its own.
        if (surface.texture != nullptr)
        {
            const bool multisampledTexture = (surface.flags & kVKSurfaceMultisampledTexture) != 0;
            const int32_t textureSamples = multisampledTexture ? NextPow2SampleCount(surface.samples) : 1;
            surface.texture->CreateAsColorSurface(commandBuffer, surface.textureID, dimension, layers, extent, renderTextureFormat, sRGB, mips,
                                                  randomWrite, textureSamples);
            // With 4 samples and no multisampled-texture flag, the texture has 1 sample and the
            // surface adds its own 4-sample image. With the flag, the texture itself has 4 samples
            // and no second image is needed.
            needsOwnImage = !multisampledTexture && surface.samples > 1;
            VREyeTextureNotice notice = s_EyeTextureNotice.load(std::memory_order_acquire);
            // Told after CreateAsColorSurface, since the notice is handed a reference to the image
            // and so needs one to exist.
            if ((surface.flags & kVKSurfaceXREyeTexture) != 0 && notice != nullptr && surface.texture->GetImage() != nullptr)
                notice(surface, *surface.texture, *surface.texture->GetImage());
        }
    }
    if (needsOwnImage)
    {
        VkImageUsageFlags usage = randomWrite ? VK_IMAGE_USAGE_STORAGE_BIT : 0;
        usage |= MemorylessUsage(surface);
        surface.ownImage = KeepSurfaceImageIfBacked(manager.CreateColorSurfaceImage(dimension, layers, extent, renderTextureFormat,
                                                                        sRGB ? VulkanColorSpace::SRGB : VulkanColorSpace::Linear, mips,
                                                                        usage, NextPow2SampleCount(surface.samples)));
        if (surface.ownImage != nullptr)
        {
            TransitionImage(commandBuffer, *surface.ownImage, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                            VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
            RecordSurfaceUse(*surface.ownImage, commandBuffer);
        }
    }
    // The image that rendering will target comes first, in the same order as GetImage, so the
    // clear reaches the multisampled image rather than the texture it resolves into.
    VKImage* image = surface.ownImage != nullptr ? surface.ownImage : surface.texture != nullptr ? surface.texture->GetImage() : nullptr;
    if (image != nullptr && CanClear(*image))
        image->ClearColor(commandBuffer, VkClearColorValue{});
    return true;
}

// Differs from CreateColor in that a depth texture takes the surface's sample count directly.
// There is thus one image, either the texture's or the surface's own, and no separate resolve
// target.
bool VKRenderSurface::CreateDepth(VKRenderSurface& surface, VKCommandBuffer& commandBuffer, VKImageManager& manager, int32_t depthFormat)
{
    if ((surface.flags & kVKSurfaceNoBuffer) != 0 || depthFormat == 0)
        return true;
    const ImageDimension dimension = static_cast<ImageDimension>(surface.dimension);
    const int32_t layers = GetSurfaceLayerCount(surface);
    const VkExtent3D extent = SurfaceExtent(surface);
    const int32_t mips = GetSurfaceMipCount(surface);
    const int32_t samples = NextPow2SampleCount(surface.samples);
    const bool memoryless = (surface.flags & kVKSurfaceMemoryless) != 0;
    VKImage* image = nullptr;
    // Unlike colour, the sample count plays no part here: a memoryless depth surface gets its own
    // image even when multisampled.
    if (memoryless && surface.textureID != 0)
        manager.ReserveTextureId(surface.textureID);
    else if (surface.textureID != 0)
    {
        surface.texture = manager.FindOrCreateTexture(surface.textureID);
        if (surface.texture != nullptr)
        {
            const int32_t comparison = (surface.flags & kVKSurfaceShadowMap) != 0 ? 0 : 1;
            surface.texture->CreateAsDepthSurface(commandBuffer, surface.textureID, dimension, layers, extent, depthFormat, comparison, mips,
                                                  samples);
            image = surface.texture->GetImage();
        }
    }
    // Reached for a memoryless surface, for one without a texture id and when the manager gave no
    // record. The test reads the surface's field, so a texture pointer left from earlier use would
    // suppress the own image; RebuildDepthBackBuffer therefore calls Release first.
    if (surface.texture == nullptr)
    {
        surface.ownImage =
            KeepSurfaceImageIfBacked(manager.CreateDepthSurfaceImage(dimension, layers, extent, depthFormat, mips, MemorylessUsage(surface), samples));
        if (surface.ownImage != nullptr)
        {
            TransitionImage(commandBuffer, *surface.ownImage, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                            VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
            RecordSurfaceUse(*surface.ownImage, commandBuffer);
        }
        image = surface.ownImage;
    }
    if (image != nullptr && CanClear(*image))
        image->ClearDepthStencil(commandBuffer, 0, 0.0f);
    return true;
}

void VKRenderSurface::Release(VKRenderSurface& surface, VKImageManager& manager)
{
    // Removing the id releases the texture record's image and frees the record.
    if (surface.textureID != 0)
        manager.RemoveTexture(surface.textureID);
    // The record is gone once its id is removed, so the pointer must not outlive this call. The id
    // itself stays in the surface.
    surface.texture = nullptr;
    if (surface.ownImage != nullptr)
        surface.ownImage->Release();
    surface.ownImage = nullptr;
    // The swap chain is not owned, just forgotten. A colour back buffer needs BindSwapChain again
    // after a release before it can find its images.
    surface.swapChain = nullptr;
}

void VKRenderSurface::InitBackBuffer(VKRenderSurface& surface)
{
    // Overwrites the image pointers without releasing anything, so a surface that still holds
    // images must go through Release first.
    surface = VKRenderSurface();
    surface.samples = 1;
    surface.dimension = kImageDimension2D;
}

void VKRenderSurface::BindSwapChain(VKRenderSurface& surface, const SwapChainImageSource* swapChain)
{
    surface.colorSurface = 1;
    surface.backBuffer = 1;
    // Keeps a bare pointer, so the swap chain source must outlive the surface or be unbound by
    // Release.
    surface.swapChain = swapChain;
}

void VKRenderSurface::SetDepthBackBuffer(VKRenderSurface& surface)
{
    surface.backBuffer = 1;
    // With colorSurface at 0, IsColorBackBuffer is false, so the getters do not hand out a swap
    // chain image for the depth buffer.
    surface.colorSurface = 0;
}

void VKRenderSurface::RebuildColorBackBuffer(VKRenderSurface& surface, VKCommandBuffer& commandBuffer, VKImageManager& manager,
                                             uint32_t index, int32_t samples)
{
    // The old multisampled image goes first: GetImage prefers ownImage, so a leftover would hide
    // the swap chain's image when the new sample count is 1.
    if (surface.ownImage != nullptr)
        surface.ownImage->Release();
    surface.ownImage = nullptr;
    surface.samples = samples;
    if (surface.swapChain == nullptr)
        return;
    const VkExtent2D extent = surface.swapChain->GetSwapChainExtent();
    surface.width = static_cast<int32_t>(extent.width);
    surface.height = static_cast<int32_t>(extent.height);
    VKImage* swapChainImage = surface.swapChain->GetSwapChainImage(index);
    if (swapChainImage == nullptr)
        return;
    if (samples > 1)
    {
        surface.ownImage = KeepSurfaceImageIfBacked(manager.CreateMultisampledImage(*swapChainImage, NextPow2SampleCount(samples), 0));
        if (surface.ownImage != nullptr)
            RecordSurfaceUse(*surface.ownImage, commandBuffer);
    }
    // Needed with multisampling too, because the swap chain image is then the resolve target and
    // also a colour attachment.
    TransitionImage(commandBuffer, *swapChainImage, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                    VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
}

void VKRenderSurface::RebuildDepthBackBuffer(VKRenderSurface& surface, VKCommandBuffer& commandBuffer, VKImageManager& manager,
                                             const SwapChainImageSource& swapChain, int32_t depthFormat, int32_t samples)
{
    Release(surface, manager);
    const VkExtent2D extent = swapChain.GetSwapChainExtent();
    surface.width = static_cast<int32_t>(extent.width);
    surface.height = static_cast<int32_t>(extent.height);
    surface.samples = samples;
    // Without a depth format the old image is gone and the size and sample count are updated, but
    // no new image is made.
    if (depthFormat == 0)
        return;
    CreateDepth(surface, commandBuffer, manager, depthFormat);
}

VKImage* VKRenderSurface::GetImage(uint32_t index) const
{
    // For a multisampled surface this is the image to draw into; GetResolveImage skips it to find
    // the single-sample target. The index matters just for swap chain images.
    if (ownImage != nullptr)
        return ownImage;
    if (IsColorBackBuffer())
        return swapChain->UsesBackBuffers() ? swapChain->GetBackBufferImage(index) : swapChain->GetSwapChainImage(index);
    return texture != nullptr ? texture->GetImage() : nullptr;
}

VKImage* VKRenderSurface::GetResolveImage(uint32_t index) const
{
    if (samples <= 1)
        return nullptr;
    if (IsColorBackBuffer())
        return swapChain->UsesBackBuffers() ? swapChain->GetBackBufferImage(index) : swapChain->GetSwapChainImage(index);
    return texture != nullptr ? texture->GetImage() : nullptr;
}

VKImage* VKRenderSurface::GetImageForUse(uint32_t index, const VKCommandBuffer& commandBuffer) const
{
    VKImage* image = GetImage(index);
    if (image != nullptr)
        RecordSurfaceUse(*image, commandBuffer);
    return image;
}

VKImage* VKRenderSurface::GetResolveImageForUse(uint32_t index, const VKCommandBuffer& commandBuffer) const
{
    VKImage* image = GetResolveImage(index);
    if (image != nullptr)
        RecordSurfaceUse(*image, commandBuffer);
    return image;
}

bool VKRenderSurface::Resolves() const
{
    // All three must hold: several samples, a device that resolves as part of rendering, and a
    // target, meaning a swap chain or a texture. A multisampled surface with just its own image
    // has nowhere to resolve to.
    return samples > 1 && GraphicsCapabilitiesInstance().hasMultiSampleAutoResolve && (IsColorBackBuffer() || texture != nullptr);
}

VkFormat VKRenderSurface::GetVkFormat() const
{
    // Index 0 stands for the whole set, as the images of one swap chain share their format, layers
    // and mips.
    const VKImage* image = GetImage(0);
    return image != nullptr ? image->GetViewFormat() : VK_FORMAT_UNDEFINED;
}

int32_t VKRenderSurface::GetLayerCount() const
{
    const VKImage* image = GetImage(0);
    return image != nullptr ? image->GetLayers() : 1;
}

int32_t VKRenderSurface::GetMipCount() const
{
    const VKImage* image = GetImage(0);
    return image != nullptr ? image->GetMips() : 1;
}

VkExtent3D VKRenderSurface::GetExtent() const
{
    // Read from the swap chain on each call, so the answer follows a resized chain even before
    // RebuildColorBackBuffer has updated width and height.
    if (IsColorBackBuffer())
    {
        const VkExtent2D extent = swapChain->GetSwapChainExtent();
        return {extent.width, extent.height, 1};
    }
    return SurfaceExtent(*this);
}
} // namespace morix

/*
 * Keeps a texture's image and sampler in step: it creates, replaces and updates the image, picks a
 * sampler the image's format can be filtered with, and fills descriptor infos from both. When the
 * GPU may still read the image, an update goes to a new image or a copy where one can be made, and
 * the old one is released. Creation and updates end in UpdateSampler, because the sampler in
 * effect depends on the current image. The descriptor getters and GetImageForUse stamp the image
 * with the command buffer's frame value, which UpdateRegion later compares with the completed
 * value.
 */
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Images/TextureImages.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

namespace morix
{
namespace
{
constexpr uint64_t kFilterShift = 8;
constexpr uint64_t kComparisonShift = 10;
constexpr uint64_t kFieldMask = 3;
constexpr VkImageUsageFlags kColorSurfaceUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
// Colour-attachment output, compute and transfer: what may have written a render target.
constexpr VkPipelineStageFlags kRenderTargetWriteStages =
    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;

// Takes over the caller's reference. An image without memory is released and becomes null, so a
// surface's m_Image is either null or backed and the callers need only a null test.
VKImage* KeepTextureImageIfBacked(VKImage* image)
{
    if (image != nullptr && !image->GetMemory().IsValid())
    {
        image->Release();
        return nullptr;
    }
    return image;
}

// With 7 completed and a last use of 9 the GPU may still be reading; with 9 completed it has
// finished.
bool MayBeReadByTheGpu(VKImage& image) { return image.GetQueue().GetCompletedValue() < *image.GetLastUse(); }

void RecordTextureUse(DeferredObjectRelease& object, const VKCommandBuffer& commandBuffer)
{
    SetLastUse(*object.GetLastUse(), commandBuffer.GetFrameValue());
}
} // namespace

VKTexture::VKTexture(VKImageManager& manager)
    : m_Manager(manager)
    , m_Sampler(manager.GetDefaultSampler())
    , m_SamplerKey(m_Sampler != nullptr ? m_Sampler->GetKey() : 0)
{
}

VKTexture::~VKTexture()
{
    if (m_Image != nullptr)
        m_Image->Release();
}

// Takes over the caller's reference. Setting the current image again must not release it, or the
// texture would keep an image it has given up.
void VKTexture::SetImage(VKImage* image)
{
    if (m_Image != nullptr && m_Image != image)
        m_Image->Release();
    m_Image = image;
}

VKSampler* VKTexture::Create(VKCommandBuffer& commandBuffer, int32_t, ImageDimension dimension, const SourceImageData& data,
                             VkExtent3D extent, GraphicsFormat format, int32_t mips)
{
    m_Format = GetTextureFormatFromGraphicsFormat(format);
    // A 3D texture counts as linear even when its format is sRGB.
    m_ColorSpace = dimension != kImageDimension3D && IsSRGBFormat(format) ? 1 : 0;
    if (m_Image != nullptr)
        m_Image->Release();
    // The old image is already released, so a null result leaves the texture without an image;
    // UpdateSampler and the getters allow for that.
    m_Image = m_Manager.CreateTexture(commandBuffer, dimension, data, extent, m_Format, m_ColorSpace, mips, 0, 1);
    return UpdateSampler();
}

void VKTexture::UpdateRegion(VKCommandBuffer& commandBuffer, int32_t mip, const SourceImageData& data, int32_t x, int32_t y,
                             VkExtent3D extent)
{
    if (m_Format == kRenderTargetFormat || m_Image == nullptr)
        return;
    if (MayBeReadByTheGpu(*m_Image))
    {
        const VkExtent3D size = m_Image->GetExtent();
        // A full update of a 256x256 texture with one mip and one layer replaces every pixel, so a
        // new image needs nothing from the old one. A 64x64 region of it, or an update of a
        // texture with several mips, must keep the other pixels and goes through a duplicate.
        const bool wholeImage = x == 0 && y == 0 && mip == 0 && extent.width == size.width && extent.height == size.height &&
                                size.depth == 1 && m_Image->GetMips() == 1 && m_Image->GetLayers() == 1;
        if (wholeImage)
        {
            // The old image stays until the new one exists: refused pixels leave the texture as it was.
            VKImage* fresh = m_Manager.CreateTexture(commandBuffer, m_Image->GetDimension(), data, size, m_Format, m_ColorSpace, 1, 0, 1);
            if (fresh != nullptr)
            {
                m_Image->Release();
                m_Image = fresh;
                UpdateSampler();
            }
            // The new image was created with the pixels, so there is no region left to upload.
            return;
        }
        if (VKImage* copy = m_Manager.DuplicateTextureImage(commandBuffer, *m_Image, m_Image->GetDimension(), m_Format, m_ColorSpace))
        {
            m_Image->Release();
            m_Image = copy;
        }
        else
            MORIX_LOG_WARNING("Vulkan: no copy of a texture image the GPU may still read; its region is updated in place");
    }
    m_Manager.UpdateTextureRegion(commandBuffer, *m_Image, data, mip, x, y, extent);
    // The upload returns the image to the layout it found; a fresh copy is still a transfer destination.
    if (m_Image->GetLayout() != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
        TransitionImage(commandBuffer, *m_Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                        VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    UpdateSampler();
}

void VKTexture::CreateAsColorSurface(VKCommandBuffer& commandBuffer, int32_t, ImageDimension dimension, int32_t layers, VkExtent3D extent,
                                     int32_t renderTextureFormat, bool sRGB, int32_t mips, bool randomWrite, int32_t samples)
{
    // Must come before the assignments below, because it also resets the colour space.
    ReleaseImage();
    m_Format = kRenderTargetFormat;
    m_ColorSpace = sRGB ? 1 : 0;
    const VkImageUsageFlags usage = randomWrite ? kColorSurfaceUsage | VK_IMAGE_USAGE_STORAGE_BIT : kColorSurfaceUsage;
    m_Image = KeepTextureImageIfBacked(m_Manager.CreateColorSurfaceImage(
        dimension, layers, extent, renderTextureFormat, sRGB ? VulkanColorSpace::SRGB : VulkanColorSpace::Linear, mips, usage, samples));
    // A new image has an undefined layout. Moving it to the shader-read layout now lets it be
    // bound before anything is drawn into it, and a fragment-only read then needs no further
    // barrier.
    if (m_Image != nullptr)
        TransitionImage(commandBuffer, *m_Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                        VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    UpdateSampler();
}

void VKTexture::CreateAsDepthSurface(VKCommandBuffer& commandBuffer, int32_t, ImageDimension dimension, int32_t layers, VkExtent3D extent,
                                     int32_t depthFormat, int32_t comparison, int32_t mips, int32_t samples)
{
    ReleaseImage();
    m_Format = kRenderTargetFormat;
    m_ColorSpace = 0;
    m_Image = KeepTextureImageIfBacked(
        m_Manager.CreateDepthSurfaceImage(dimension, layers, extent, depthFormat, mips, VK_IMAGE_USAGE_SAMPLED_BIT, samples));
    if (m_Image != nullptr)
        TransitionImage(commandBuffer, *m_Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                        VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    // Only bits 10-11 change: key 0x901 with comparison 0 becomes 0x101. This has to precede
    // UpdateSampler, which builds on the key.
    m_SamplerKey = (m_SamplerKey & ~(kFieldMask << kComparisonShift)) | ((uint64_t(comparison) & kFieldMask) << kComparisonShift);
    UpdateSampler();
}

VKSampler* VKTexture::SetSamplerSettings(const VKSamplerDescription& description)
{
    m_SamplerKey = PackSamplerKey(description);
    return UpdateSampler();
}

VKSampler* VKTexture::UpdateSampler()
{
    // Works on a copy, so m_SamplerKey keeps the settings that were asked for. If the format
    // cannot be filtered linearly, 0x901 becomes 0x801 (point) for this image, and a later image
    // with a filterable format gets bilinear back.
    uint64_t key = m_SamplerKey;
    const uint64_t filter = (key >> kFilterShift) & kFieldMask;
    const uint64_t comparison = (key >> kComparisonShift) & kFieldMask;
    // Depth comparison keeps its filter: comparisons filter through another path.
    if (m_Image != nullptr && filter != 0 && comparison != 0 &&
        !FormatSupportsFeatures(m_Image->GetViewFormat(), m_Image->GetTiling(), VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT))
        key &= ~(kFieldMask << kFilterShift);
    // Null tells the caller that the sampler has not changed; it is not a failure.
    if (m_Sampler != nullptr && m_Sampler->GetKey() == key)
        return nullptr;
    m_Sampler = m_Manager.GetSampler(key);
    return m_Sampler;
}

void VKTexture::ReleaseImage() { ResetImage(0, kRenderTargetFormat); }

// The sampler and its key are left alone, so the settings outlive the image and apply to the next
// one.
void VKTexture::ResetImage(int32_t colorSpace, int32_t format)
{
    m_Format = format;
    m_ColorSpace = colorSpace;
    if (m_Image != nullptr)
        m_Image->Release();
    m_Image = nullptr;
}

VkDescriptorImageInfo VKTexture::GetSampledImageInfo(VKCommandBuffer& commandBuffer, VkPipelineStageFlags dstStages, VkSampler sampler)
{
    // Without an image the info goes back with a null view and an undefined layout, and the caller
    // has to put something else in the descriptor.
    VkDescriptorImageInfo info = {sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    if (m_Image == nullptr)
        return info;
    constexpr VkImageUsageFlags kAttachment = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    const bool fragmentOnly = (dstStages & ~VkPipelineStageFlags(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT)) == 0;
    // Images that are not attachments get no barrier here. A render target already in the read
    // layout skips it for fragment reads only: the layout does not tell which stages the earlier
    // barrier covered, so vertex or compute reads ask for another.
    if ((m_Image->GetUsage() & kAttachment) != 0 && !(m_Image->GetLayout() == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL && fragmentOnly))
        TransitionImage(commandBuffer, *m_Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kRenderTargetWriteStages, dstStages);
    info.imageView = m_Image->GetSampledView();
    // Read after the transition, since the descriptor must name the layout the image will have
    // when it is used.
    info.imageLayout = m_Image->GetLayout();
    RecordTextureUse(*m_Image, commandBuffer);
    // Stamps the texture's own sampler, whichever VkSampler the caller passed in.
    if (m_Sampler != nullptr)
        RecordTextureUse(*m_Sampler, commandBuffer);
    return info;
}

VkDescriptorImageInfo VKTexture::GetStorageImageInfo(VKCommandBuffer& commandBuffer, VkPipelineStageFlags dstStages)
{
    VkDescriptorImageInfo info = {VK_NULL_HANDLE, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    if (m_Image == nullptr)
        return info;
    // Called even when the layout is already general: a write from an earlier dispatch leaves no
    // trace in the layout, yet the next access has to be ordered after it.
    TransitionImage(commandBuffer, *m_Image, VK_IMAGE_LAYOUT_GENERAL,
                    VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, dstStages);
    info.imageView = m_Image->GetStorageView();
    info.imageLayout = m_Image->GetLayout();
    RecordTextureUse(*m_Image, commandBuffer);
    return info;
}

VKImage* VKTexture::GetImageForUse(const VKCommandBuffer& commandBuffer) const
{
    // The stamp makes a later UpdateRegion treat the image as in use until this command buffer's
    // frame value has completed.
    if (m_Image != nullptr)
        RecordTextureUse(*m_Image, commandBuffer);
    return m_Image;
}

// Without an image the counts are 1 but the extent is zero, so a zero extent or an undefined
// format tells that there is no image.
int32_t VKTexture::GetLayerCount() const { return m_Image != nullptr ? m_Image->GetLayers() : 1; }
int32_t VKTexture::GetMipCount() const { return m_Image != nullptr ? m_Image->GetMips() : 1; }
VkExtent3D VKTexture::GetExtent() const { return m_Image != nullptr ? m_Image->GetExtent() : VkExtent3D{0, 0, 0}; }
VkFormat VKTexture::GetVkFormat() const { return m_Image != nullptr ? m_Image->GetViewFormat() : VK_FORMAT_UNDEFINED; }
} // namespace morix

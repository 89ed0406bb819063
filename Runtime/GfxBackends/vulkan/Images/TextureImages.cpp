/*
 * Creates images from CPU pixel data, overwrites a region of one mip and duplicates whole images
 * on the GPU. CreateTexture picks a format the device can sample, checks the source's length,
 * makes the image and its views, then fills a mapped staging buffer by plain copy, conversion or
 * software decoding. The GPU work is only recorded into the caller's command buffer, so staging
 * buffers are stamped with its frame value before they are released. The length check, the staging
 * size and the fill loop must agree on mip sizes and order.
 */
#include "Runtime/GfxBackends/vulkan/Images/TextureImages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeviceMemoryAllocator.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
enum class PixelTransfer
{
    Copy,
    Convert,
    Decompress,
};

// Formats without an sRGB reading: alpha, half and float formats, BC6H and the EAC formats.
bool IsAlwaysLinear(int32_t format)
{
    return format == kTexFormatAlpha8 || format == kTexFormatAlpha16 || (format >= kTexFormatRHalf && format <= kTexFormatRGBAFloat) ||
           format == kTexFormatRGBFloat || format == kTexFormatBC6H || (format >= kTexFormatEACR && format <= kTexFormatEACRGSigned);
}

// Tells block-compressed sources, which go to DecompressMip, from those the blitter converts. The
// ranges rest on the numeric order of the format constants, so a constant added inside a range
// joins it.
bool IsDecompressedFormat(int32_t format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatBC6H && format <= kTexFormatATCRGBA) ||
           (format >= kTexFormatEACR && format <= kTexFormatASTCRGBA12x12) || format == kTexFormatCrunchedETC1 ||
           format == kTexFormatCrunchedETC2;
}

// Bytes of one depth slice at this mip; callers multiply by the mip's depth. Sides halve rounding
// down and stop at 1: a 10 x 6 texture has a 2 x 1 mip 2 and a 1 x 1 mip 3.
uint64_t MipByteSize(uint32_t width, uint32_t height, int32_t format, int32_t mip)
{
    const int32_t w = static_cast<int32_t>(std::max(width >> mip, 1u));
    const int32_t h = static_cast<int32_t>(std::max(height >> mip, 1u));
    return GetImageByteSize(w, h, static_cast<TextureFormat>(format));
}

// Divides instead of masking because the alignment need not be a power of two: 63 aligned to 12
// gives (63 + 11) / 12 * 12 = 72. The alignment must not be 0.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Once per process: the content of such mips is unknown to everything that could read it.
void WarnUndecodableOnce(int32_t textureFormat, int32_t chosenFormat)
{
    // The exchange returns the previous value, so of several threads arriving together exactly one
    // logs; other format pairs stay silent afterwards too.
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true))
        MORIX_LOG_WARNING("Texture format %d cannot be decoded into format %d for this device: its mips are uploaded as zeros",
                          textureFormat, chosenFormat);
}

// A block-compressed mip decoded into the destination's width x height pixels (tightly packed):
// the decoders write whole 4 x 4 blocks, so they decode into a block-padded buffer first.
bool DecompressMip(int32_t textureFormat, int32_t chosenFormat, uint32_t width, uint32_t height, const uint8_t* source,
                   uint8_t* destination)
{
    const TextureFormat from = static_cast<TextureFormat>(textureFormat);
    const TextureFormat to = static_cast<TextureFormat>(chosenFormat);
    const int bytesPerPixel = GetBytesPerPixel(to);
    // Only decoding is exact: a block format in another block format's place is refused (DXT1's
    // three-colour blocks, say, have no DXT5 colour half that reads the same).
    if (bytesPerPixel == 0)
        return false;
    if (!IsSoftwareDecodableFormat(from))
        return false;
    // A 6 x 5 mip decodes as 8 x 8: at 4 bytes per pixel the scratch holds 256 bytes, and 24 bytes
    // of each 32-byte row are kept for the first 5 rows.
    const uint32_t paddedWidth = static_cast<uint32_t>(AlignUp(width, 4));
    const uint32_t paddedHeight = static_cast<uint32_t>(AlignUp(height, 4));
    const bool padded = paddedWidth != width || paddedHeight != height;
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    uint8_t* target = destination;
    if (padded)
    {
        scratch.resize_uninitialized(size_t(paddedWidth) * paddedHeight * bytesPerPixel);
        target = scratch.data();
    }
    if (!DecompressTextureImage(from, to, static_cast<int32_t>(width), static_cast<int32_t>(height), source,
                                static_cast<int32_t>(paddedWidth), static_cast<int32_t>(paddedHeight), target))
        return false;
    if (padded)
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(destination + size_t(row) * width * bytesPerPixel, target + size_t(row) * paddedWidth * bytesPerPixel,
                        size_t(width) * bytesPerPixel);
    return true;
}

// A mip converted slice by slice by the blitter; what the blit cannot read stays zero rather
// than undefined.
void ConvertMip(TextureFormat sourceFormat, TextureFormat destinationFormat, VkExtent3D mipExtent, const uint8_t* source,
                uint64_t sourceSize, uint8_t* destination, uint64_t destinationSize)
{
    std::memset(destination, 0, destinationSize);
    const int32_t width = static_cast<int32_t>(mipExtent.width);
    const int32_t height = static_cast<int32_t>(mipExtent.height);
    // Slices lie back to back, so a slice's size is the mip's size over its depth. The depth must
    // be at least 1, which CreateTexture ensures by clamping.
    const uint64_t sourceSlice = sourceSize / mipExtent.depth;
    const uint64_t destinationSlice = destinationSize / mipExtent.depth;
    for (uint32_t slice = 0; slice < mipExtent.depth; ++slice)
    {
        ImageBuffer from;
        from.InitView(width, height, GetRowBytes(width, sourceFormat), sourceFormat, const_cast<uint8_t*>(source + slice * sourceSlice));
        ImageBuffer to;
        to.InitView(width, height, GetRowBytes(width, destinationFormat), destinationFormat, destination + slice * destinationSlice);
        ImageBuffer::Blit(from, to, kBlitModeCopy);
    }
}

// A block-compressed mip decoded slice by slice; a slice that cannot be decoded is zeros.
void DecompressMipSlices(int32_t textureFormat, int32_t chosenFormat, VkExtent3D mipExtent, const uint8_t* source, uint64_t sourceSize,
                         uint8_t* destination, uint64_t destinationSize)
{
    const uint64_t sourceSlice = sourceSize / mipExtent.depth;
    const uint64_t destinationSlice = destinationSize / mipExtent.depth;
    for (uint32_t slice = 0; slice < mipExtent.depth; ++slice)
        if (!DecompressMip(textureFormat, chosenFormat, mipExtent.width, mipExtent.height, source + slice * sourceSlice,
                           destination + slice * destinationSlice))
        {
            // Staging memory starts with unknown content, so a failed slice is cleared before it
            // can reach the image; the other slices are still decoded.
            std::memset(destination + slice * destinationSlice, 0, destinationSlice);
            WarnUndecodableOnce(textureFormat, chosenFormat);
        }
}

// False (logged) when the source is shorter than the mips of all its layers.
bool SourceHoldsEveryMip(const SourceImageData& data, int32_t textureFormat, VkExtent3D extent, int32_t mips, int32_t layers)
{
    const uint64_t needed = GetTextureSourceByteSize(textureFormat, extent.width, extent.height, extent.depth, mips, layers);
    // A needed size of 0 is refused separately, because the comparison alone would accept it for
    // data of every length.
    if (needed != 0 && data.byteSize >= needed)
        return true;
    MORIX_LOG_ERROR("Texture data of %llu bytes is shorter than the %llu bytes of its %d mips and %d layers; no image is made",
                    static_cast<unsigned long long>(data.byteSize), static_cast<unsigned long long>(needed), mips, layers);
    return false;
}

// The staging bytes of every layer's mips in the chosen format, each mip starting aligned.
uint64_t StagingByteSize(VkExtent3D extent, int32_t chosenFormat, int32_t mips, int32_t layers, uint64_t alignment)
{
    // Must pad as CreateTexture's fill loop does, or the last mips would run past the buffer. Mips
    // of 48, 12 and 3 bytes at alignment 12 start at 0, 48 and 60 and end at 63; a second layer
    // starts at 72 and ends at 135, with no padding after it.
    uint64_t size = 0;
    for (int32_t layer = 0; layer < layers; ++layer)
        for (int32_t mip = 0; mip < mips; ++mip)
            size =
                AlignUp(size, alignment) + MipByteSize(extent.width, extent.height, chosenFormat, mip) * std::max(extent.depth >> mip, 1u);
    return size;
}

// Copies the staged mips into the image and leaves it readable by every shader stage that may
// sample it (a barrier that names only the vertex stage leaves a fragment shader's read
// unordered against the layout transition); the staging buffer is released after the copy.
void RecordStagedUpload(VkDevice device, VKCommandBuffer& commandBuffer, VKImage& image, VulkanBuffer& staging,
                        const dynamic_array<VkBufferImageCopy>& regions)
{
    // In memory that is not coherent the GPU may miss the CPU's writes until they are flushed; the
    // flush covers the whole allocation.
    if ((staging.GetPropertyFlags() & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0)
        FlushMappedRange(device, staging.GetAllocation(), 0, staging.GetAllocation().size);
    TransitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
    commandBuffer.CopyBufferToImage(staging.GetBuffer(), image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                    static_cast<uint32_t>(regions.size()), regions.data());
    TransitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                    VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    // The GPU uses both until this command buffer has executed. Stamping precedes Release so that
    // the staging buffer's last use is on record when it is given up.
    SetLastUse(*staging.GetLastUse(), commandBuffer.GetFrameValue());
    SetLastUse(*image.GetLastUse(), commandBuffer.GetFrameValue());
    staging.Release();
}
} // namespace

// Adds up one layer's mips without padding, then multiplies by the layers. A 4 x 4 texture at 4
// bytes per pixel with 3 mips takes 64 + 16 + 4 = 84 bytes, or 504 for 6 layers. A mip without a
// size, no mips or no layers give 0.
uint64_t GetTextureSourceByteSize(int32_t textureFormat, uint32_t width, uint32_t height, uint32_t depth, int32_t mips, int32_t layers)
{
    uint64_t total = 0;
    for (int32_t mip = 0; mip < mips; ++mip)
    {
        const uint64_t size = MipByteSize(width, height, textureFormat, mip);
        if (size == 0)
            return 0;
        total += size * std::max(depth >> mip, 1u);
    }
    return total * static_cast<uint64_t>(std::max(layers, 0));
}

// Returns null when no format fits, the source is too short or the image cannot be made. A
// non-null image may still lack pixels, when none were given or no staging memory was available.
// The source is read before the call returns: layer by layer, each layer's mips from largest to
// smallest, without padding.
VKImage* VKImageManager::CreateTexture(VKCommandBuffer& commandBuffer, ImageDimension dimension, const SourceImageData& data,
                                       VkExtent3D extent, int32_t textureFormat, int32_t colorSpace, int32_t mips, VkImageUsageFlags usage,
                                       int32_t samples)
{
    if (IsAlwaysLinear(textureFormat))
        colorSpace = 0;
    const VulkanColorSpace space = colorSpace == 1 ? VulkanColorSpace::SRGB : VulkanColorSpace::Linear;
    // Vulkan lets a transient attachment carry only attachment usages, so the transfer and sampled
    // bits are left out there.
    if ((usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) == 0)
        usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // A swizzled format reads correctly only through a view that reorders channels, and Vulkan
    // demands an identity swizzle on attachment views, so these usages rule it out.
    const bool allowSwizzled = (usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT)) == 0;
    const int32_t chosen =
        FindSupportedTextureFormat(textureFormat, space, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, allowSwizzled);
    const VulkanTextureFormat vulkan = GetVulkanTextureFormat(chosen, space);
    if (chosen == 0 || vulkan.format == VK_FORMAT_UNDEFINED)
    {
        LogPrintf("Warning: Unsupported format %d %d, will likely crash!\n", textureFormat, colorSpace);
        return nullptr;
    }

    // The count gives the layers here; 0 or less still makes one. Mips and depth are raised to 1
    // as well, which the loops and slice divisions below depend on.
    const int32_t layers = std::max(data.count, 1);
    mips = std::max(mips, 1);
    const uint32_t depth = std::max(extent.depth, 1u);
    // The source's size is checked before anything is made: a short source would be read past its end.
    if (data.pixels != nullptr && !SourceHoldsEveryMip(data, textureFormat, {extent.width, extent.height, depth}, mips, layers))
        return nullptr;

    VKImage* image =
        CreateTextureImage(dimension, layers, extent, vulkan.format, mips, usage, samples, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED);
    if (image == nullptr)
        return nullptr;
    image->CreateViews(m_Device, vulkan.mapping, VK_FORMAT_UNDEFINED);
    if (data.pixels == nullptr)
        return image;

    // An unchanged format is copied byte for byte; otherwise a block-compressed source is decoded
    // and a pixel format is converted.
    const PixelTransfer transfer = chosen == textureFormat
                                       ? PixelTransfer::Copy
                                       : (IsDecompressedFormat(textureFormat) ? PixelTransfer::Decompress : PixelTransfer::Convert);
    // Vulkan wants a copy's buffer offset to be a multiple of the texel block size. Combined with
    // 4, blocks of 1 or 2 bytes give 4, 3 bytes give 12, and 16 bytes give 16. A block size of 0
    // counts as 1.
    const uint64_t alignment = std::lcm<uint64_t>(4, std::max(GetFormatBlockBytes(vulkan.format), 1u));

    const uint64_t stagingSize = StagingByteSize({extent.width, extent.height, depth}, chosen, mips, layers, alignment);

    VulkanBuffer* staging =
        m_BufferManager->CreateBuffer(stagingSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (staging == nullptr || staging->GetMapped() == nullptr)
    {
        if (staging != nullptr)
            staging->Release();
        MORIX_LOG_ERROR("No staging buffer of %llu bytes for a texture upload", static_cast<unsigned long long>(stagingSize));
        return image;
    }
    uint8_t* const mapped = static_cast<uint8_t*>(staging->GetMapped());

    dynamic_array<VkBufferImageCopy> regions(kMemTempAlloc);
    regions.reserve(size_t(layers) * size_t(mips));
    const uint8_t* source = static_cast<const uint8_t*>(data.pixels);
    const TextureFormat sourceFormat = static_cast<TextureFormat>(textureFormat);
    const TextureFormat destinationFormat = static_cast<TextureFormat>(chosen);
    uint64_t offset = 0;
    for (int32_t layer = 0; layer < layers; ++layer)
    {
        for (int32_t mip = 0; mip < mips; ++mip)
        {
            const uint32_t width = std::max(extent.width >> mip, 1u);
            const uint32_t height = std::max(extent.height >> mip, 1u);
            const uint32_t mipDepth = std::max(depth >> mip, 1u);
            // The row length and image height stay 0, which tells Vulkan that rows and slices are
            // tightly packed, as the fill below writes them.
            VkBufferImageCopy region = {};
            region.bufferOffset = offset;
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<uint32_t>(mip), static_cast<uint32_t>(layer), 1};
            // The mip's true size: a block-compressed mip below one block is copied at its own size.
            region.imageExtent = {width, height, mipDepth};
            regions.push_back(region);

            const uint64_t sourceSize = MipByteSize(extent.width, extent.height, textureFormat, mip) * mipDepth;
            const uint64_t destinationSize = MipByteSize(extent.width, extent.height, chosen, mip) * mipDepth;
            uint8_t* destination = mapped + offset;
            switch (transfer)
            {
                // Both sizes come from the same format here, so the source size fits the staging
                // slot exactly.
                case PixelTransfer::Copy: std::memcpy(destination, source, sourceSize); break;
                case PixelTransfer::Convert:
                    ConvertMip(sourceFormat, destinationFormat, region.imageExtent, source, sourceSize, destination, destinationSize);
                    break;
                case PixelTransfer::Decompress:
                    DecompressMipSlices(textureFormat, chosen, region.imageExtent, source, sourceSize, destination, destinationSize);
                    break;
            }
            source += sourceSize;
            // The staging offset is padded while the source pointer is not: after a 3-byte mip at
            // 60 with alignment 12, the offset becomes 72 but the source moves on by 3.
            // StagingByteSize counts on these same offsets.
            offset = AlignUp(offset + destinationSize, alignment);
        }
    }

    RecordStagedUpload(m_Device, commandBuffer, *image, *staging, regions);
    return image;
}

// Overwrites a rectangle of one mip in layer 0, starting at depth slice 0. The data must already
// be in the image's view format, as nothing is converted. Empty data returns silently, a bad
// region or too few bytes is logged, and neither records a command.
void VKImageManager::UpdateTextureRegion(VKCommandBuffer& commandBuffer, VKImage& image, const SourceImageData& data, int32_t mip,
                                         int32_t x, int32_t y, VkExtent3D extent)
{
    // The total is byteSize times count, so a count of 0 or less leaves the image alone.
    const uint64_t length = data.byteSize * static_cast<uint64_t>(std::max(data.count, 0));
    if (data.pixels == nullptr || length == 0)
        return;
    // A region outside the mip would have the GPU write past the image.
    const VkExtent3D mipExtent = image.GetMipExtent(static_cast<uint32_t>(std::max(mip, 0)));
    // The sums use 64 bits because 32 would wrap: x = 1 with width 4294967295 would come out as 0
    // and pass. Negative offsets are rejected before the casts could turn them into huge values.
    if (mip < 0 || mip >= image.GetMips() || x < 0 || y < 0 || uint64_t(x) + extent.width > mipExtent.width ||
        uint64_t(y) + extent.height > mipExtent.height || extent.width == 0 || extent.height == 0)
    {
        MORIX_LOG_ERROR("Texture region (%d, %d) %u x %u of mip %d lies outside the image; nothing is updated", x, y, extent.width,
                        extent.height, mip);
        return;
    }
    // The copy reads the region's bytes in the image's own format from the staging buffer.
    const uint64_t needed = GetRegionByteSize({extent.width, extent.height, std::max(extent.depth, 1u)}, image.GetViewFormat());
    if (needed == 0 || length < needed)
    {
        MORIX_LOG_ERROR("Texture region %u x %u of mip %d needs %llu bytes but %llu were given; nothing is updated", extent.width,
                        extent.height, mip, static_cast<unsigned long long>(needed), static_cast<unsigned long long>(length));
        return;
    }
    VulkanBuffer* staging = m_BufferManager->CreateBuffer(length, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (staging == nullptr)
        return;
    // The upload flushes what it wrote when the memory is not coherent.
    staging->Upload(data.pixels, length, 0, nullptr, nullptr, 0);

    VkBufferImageCopy region = {};
    region.imageSubresource = {image.GetAspect(), static_cast<uint32_t>(mip), 0, 1};
    region.imageOffset = {x, y, 0};
    region.imageExtent = {extent.width, extent.height, std::max(extent.depth, 1u)};
    {
        // The inner scope ends the transfer layout right after the copy is recorded. The staging
        // buffer is released only once its copy is recorded and its last use stamped.
        ScopedImageLayout layout(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        commandBuffer.CopyBufferToImage(staging->GetBuffer(), image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        SetLastUse(*staging->GetLastUse(), commandBuffer.GetFrameValue());
        staging->Release();
    }
}

// Copies on the GPU alone. The new format must be size-compatible with the source's, since a
// Vulkan image copy moves bits and does not convert. The regions name the colour aspect and the
// copy has one sample, so the source must be a single-sampled colour image. Null when the format
// is unknown or the image cannot be made.
VKImage* VKImageManager::DuplicateTextureImage(VKCommandBuffer& commandBuffer, VKImage& source, ImageDimension dimension,
                                               int32_t textureFormat, int32_t colorSpace)
{
    const VulkanColorSpace space = colorSpace == 1 ? VulkanColorSpace::SRGB : VulkanColorSpace::Linear;
    const VulkanTextureFormat vulkan = GetVulkanTextureFormat(textureFormat, space);
    if (vulkan.format == VK_FORMAT_UNDEFINED)
        return nullptr;
    // The inherited usage must hold both transfer bits, one for reading the source and one for
    // writing the copy; CreateTexture adds them to images that are not transient.
    VKImage* copy = CreateTextureImage(dimension, source.GetLayers(), source.GetExtent(), vulkan.format, source.GetMips(),
                                       source.GetUsage(), 1, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED);
    if (copy == nullptr)
        return nullptr;
    copy->CreateViews(m_Device, vulkan.mapping, VK_FORMAT_UNDEFINED);

    // Lives to the end of the method, so the source's transfer layout lasts until the copy is
    // recorded.
    ScopedImageLayout layout(commandBuffer, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The new image gets a plain transition instead of a scoped one, and none follows the copy, so
    // it is returned in the transfer destination layout.
    TransitionImage(commandBuffer, *copy, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
    dynamic_array<VkImageCopy> regions(kMemTempAlloc);
    regions.reserve(static_cast<size_t>(source.GetMips()));
    const uint32_t layers = static_cast<uint32_t>(source.GetLayers());
    for (int32_t mip = 0; mip < source.GetMips(); ++mip)
    {
        VkImageCopy region = {};
        // One region covers all layers of a mip: 6 layers with 3 mips take 3 regions, where
        // CreateTexture builds 18.
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<uint32_t>(mip), 0, layers};
        region.dstSubresource = region.srcSubresource;
        // True mip extents: a block-compressed mip below one block is copied at its own size.
        region.extent = source.GetMipExtent(static_cast<uint32_t>(mip));
        regions.push_back(region);
    }
    commandBuffer.CopyImage(source.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, copy->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            static_cast<uint32_t>(regions.size()), regions.data());
    // The source is stamped too, since the GPU still reads it when the command buffer executes.
    SetLastUse(*copy->GetLastUse(), commandBuffer.GetFrameValue());
    SetLastUse(*source.GetLastUse(), commandBuffer.GetFrameValue());
    return copy;
}
} // namespace morix

/*
 * Fills a destination image from one image of a texel block that is owned elsewhere. ExtractImage
 * works on a local copy of the view: it decrunches the block if the format needs it, picks a mip,
 * then blits that mip directly or by way of a temporary decoded image. A decrunched block has to
 * outlive the blit, since the local view points into it. The mip choice looks at sizes alone and
 * reads no texels.
 */
#include "Runtime/GraphicsAssets/Textures/TextureDataView.h"

#include <algorithm>
#include <bit>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/CrunchDecoding.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
// bit_width counts the bits in use, so 100 gives 7 - 1 = 6 and 64 gives 6 as well. Zero and
// negative sizes give 0, like a size of 1.
int32_t FloorLog2(int32_t value) { return value > 0 ? std::bit_width(static_cast<uint32_t>(value)) - 1 : 0; }
} // namespace

void TextureDataView::GetImageView(ImageBuffer& view, int32_t imageIndex, int32_t mip) const
{
    const int32_t mipWidth = std::max(1, width >> mip);
    const int32_t mipHeight = std::max(1, height >> mip);
    // The view aliases the texels and drops their const, so its user has to know whether the block
    // may be written. imageIndex is widened first because the offset of a later image can exceed
    // 32 bits.
    view.InitView(mipWidth, mipHeight, GetRowBytes(mipWidth, format), format,
                  const_cast<uint8_t*>(data) + static_cast<uint64_t>(imageIndex) * imageSize +
                      CalculateImageSizeWithMips(width, height, format, mip));
}

void TextureDataView::Reset()
{
    data = nullptr;
    imageSize = 0;
    width = height = imageCount = mipCount = 0;
}

int32_t GetMipLevelForSize(int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight)
{
    // The side that needs more halvings decides: 256 x 64 against 64 x 64 gives max(0, 8 - 6, 6 -
    // 6) = 2. The 0 keeps the full level when the target is larger than the image.
    return std::max({0, FloorLog2(width) - FloorLog2(targetWidth), FloorLog2(height) - FloorLog2(targetHeight)});
}

int32_t ChooseSourceMipForSize(int32_t width, int32_t height, int32_t mipCount, int32_t targetWidth, int32_t targetHeight)
{
    // Floor logarithms leave a side that is not a power of two one level too large (100 against
    // 64 gives level 0): a copy into the smaller target would cut the image instead of holding
    // all of it.
    const int32_t last = std::max(mipCount - 1, 0);
    int32_t mip = std::min(GetMipLevelForSize(width, height, targetWidth, targetHeight), last);
    // For 200 x 50 against 64 x 64 the start is level 1 (100 x 25); 100 is still too wide, so
    // level 2 (50 x 12) is taken. With a chain of two levels the loop ends at level 1, and the
    // result is then larger than the target.
    while (mip < last && (std::max(1, width >> mip) > targetWidth || std::max(1, height >> mip) > targetHeight))
        ++mip;
    return mip;
}

bool TextureDataView::ExtractImage(const TextureDataView& sourceView, ImageBuffer& destination, BlitMode blitMode, bool chooseMipBySize,
                                   int32_t imageIndex)
{
    if (sourceView.data == nullptr || imageIndex < 0 || imageIndex >= sourceView.imageCount || sourceView.width <= 0 ||
        sourceView.height <= 0)
        return false;
    TextureDataView source = sourceView;
    void* decrunched = nullptr;
    if (IsCrunchedTextureFormat(source.format))
    {
        // Both size and format go in describing the crunched data and come back describing the
        // decoded data, so the local view is rewritten from them below.
        uint64_t size = source.imageSize * static_cast<uint64_t>(source.imageCount);
        TextureFormat format = source.format;
        decrunched = DecrunchTextureData(source.data, size, format, source.mipCount, source.width, source.height, source.imageCount,
                                         kMemTempAlloc);
        if (decrunched == nullptr)
        {
            MORIX_LOG_ERROR("Decrunching failed.");
            return false;
        }
        source.data = static_cast<const uint8_t*>(decrunched);
        source.format = format;
        // The stride between images changes with decoding and has to be worked out again. The
        // division cannot be by zero: the index check above lets through an imageCount of at least
        // 1.
        source.imageSize = size / static_cast<uint64_t>(source.imageCount);
    }

    const int32_t mip =
        chooseMipBySize ? ChooseSourceMipForSize(source.width, source.height, source.mipCount, destination.GetWidth(), destination.GetHeight()) : 0;
    const int32_t mipWidth = std::max(1, source.width >> mip);
    const int32_t mipHeight = std::max(1, source.height >> mip);
    bool extracted = true;
    if (!IsCompressedTextureFormat(source.format))
    {
        ImageBuffer view;
        source.GetImageView(view, imageIndex, mip);
        BlitImage(view, destination, static_cast<BlitMode>(blitMode));
    }
    else
    {
        // Decoded in whole blocks, then clipped to the mip.
        const bool halfOutput =
            source.format == kTexFormatBC6H && GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGBAHalf];
        const TextureFormat decodeFormat = halfOutput ? kTexFormatRGBAHalf : kTexFormatRGBA32;
        // Blocks are 4 x 4 texels, so sides round up to a multiple of 4: 50 gives 53 / 4 * 4 = 52,
        // and a 1-texel mip still needs 4.
        const int32_t blockWidth = (mipWidth + 3) / 4 * 4;
        const int32_t blockHeight = (mipHeight + 3) / 4 * 4;
        ImageBuffer decoded;
        decoded.Allocate(blockWidth, blockHeight, decodeFormat);
        const uint8_t* blocks = source.data + static_cast<uint64_t>(imageIndex) * source.imageSize +
                                CalculateImageSizeWithMips(source.width, source.height, source.format, mip);
        // A failed allocation shows up as null data and skips the decoder; the destination is then
        // left as it was.
        extracted = decoded.GetData() != nullptr &&
                    DecompressTextureImage(source.format, decodeFormat, mipWidth, mipHeight, blocks, blockWidth, blockHeight, decoded.GetData());
        // Clipping keeps the filler texels of the last blocks (columns 50 and 51 of the 52 above)
        // out of the blit.
        if (extracted)
            BlitImage(ImageBuffer::ClipView(decoded, 0, 0, mipWidth, mipHeight), destination, static_cast<BlitMode>(blitMode));
        decoded.Free();
    }
    // An unscaled copy covers the smaller of the two extents on each axis, so a 50 x 12 mip in a
    // 64 x 64 image is padded from column 50 and row 12 on.
    if (extracted && blitMode == kBlitModeCopy)
        destination.PadImageBorder(std::min(mipWidth, destination.GetWidth()), std::min(mipHeight, destination.GetHeight()));
    if (decrunched != nullptr)
        MORIX_FREE(kMemTempAlloc, decrunched);
    return extracted;
}
} // namespace morix

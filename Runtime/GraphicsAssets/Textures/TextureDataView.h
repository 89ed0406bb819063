#pragma once
// TextureDataView: texels owned elsewhere, laid out as TextureImageData lays out its own
// (images at multiples of the per-image size, mip m of an image at
// CalculateImageSizeWithMips(..., m)). The streamed upload's fallback images are views into
// its ring buffer.
//
// Threads: a view is a plain value; ExtractImage touches only the two images it is given and
// runs on job workers.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Image/BlitMode.h"

namespace morix
{
class ImageBuffer;

struct TextureDataView
{
    const uint8_t* data = nullptr;
    // Bytes of one image with all its mips.
    uint64_t imageSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    TextureFormat format = kTexFormatNone;
    int32_t mipCount = 0;

    // No checks: the caller knows the view holds the mip.
    void GetImageView(ImageBuffer& view, int32_t imageIndex, int32_t mip) const;
    // Everything but the format back to 0.
    void Reset();

    // Fills destination from one image of source: the source mip is 0, or with chooseMipBySize
    // the largest that is no larger than the destination; crunched sources are decrunched first
    // and block-compressed mips decoded (RGBAHalf for BC6H where the device has it, else
    // RGBA32). A non-zero blit mode blits with that mode; mode 0 copies without scaling and
    // repeats the copied edge out to the destination's extents. False when the source cannot be
    // decoded ("Decrunching failed." for crunched data).
    static bool ExtractImage(const TextureDataView& source, ImageBuffer& destination, BlitMode blitMode, bool chooseMipBySize,
                             int32_t imageIndex);
};

// The number of halvings from a w x h image to one of tw x th, from the floor logarithms of the
// sides: max(0, floor(log2 w) - floor(log2 tw), floor(log2 h) - floor(log2 th)).
int32_t GetMipLevelForSize(int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight);
// GetMipLevelForSize, then further halvings while that mip is still larger than the target,
// clamped to the chain: the source mip a fallback image is built from.
int32_t ChooseSourceMipForSize(int32_t width, int32_t height, int32_t mipCount, int32_t targetWidth, int32_t targetHeight);
} // namespace morix

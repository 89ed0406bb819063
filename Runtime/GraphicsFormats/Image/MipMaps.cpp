/*
 * Fills in the smaller levels of a mip chain inside one block of memory, each level computed from
 * the one before it. Levels follow each other without gaps, so the caller must supply level 0 and
 * room for the whole chain. A flat level is halved by one bilinear blit; a level with depth has
 * its slices halved in pairs, and each pair is then averaged into one slice.
 */
#include "Runtime/GraphicsFormats/Image/MipMaps.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/HalfFloat.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
// The row stride must match the tightly packed slice size that CreateMipMaps uses to step through
// the block.
ImageBuffer MipSliceView(uint8_t* pixels, int32_t width, int32_t height, TextureFormat format)
{
    ImageBuffer view;
    view.InitView(width, height, GetRowBytes(width, format), format, pixels);
    return view;
}

// The slice's bytes become the mean of themselves and other's.
void AverageMipSlices(uint8_t* slice, const uint8_t* other, uint64_t bytes, TextureFormat format)
{
    if (IsFloatTextureFormat(format))
    {
        for (uint64_t i = 0; i + 4 <= bytes; i += 4)
        {
            float a, b;
            std::memcpy(&a, slice + i, 4);
            std::memcpy(&b, other + i, 4);
            const float mean = (a + b) * 0.5f;
            std::memcpy(slice + i, &mean, 4);
        }
    }
    else if (IsHalfTextureFormat(format))
    {
        for (uint64_t i = 0; i + 2 <= bytes; i += 2)
        {
            uint16_t a, b;
            std::memcpy(&a, slice + i, 2);
            std::memcpy(&b, other + i, 2);
            // Half bit patterns cannot be averaged as integers, so the mean is taken in float and
            // converted back.
            const uint16_t mean = FloatToHalf((HalfToFloat(a) + HalfToFloat(b)) * 0.5f);
            std::memcpy(slice + i, &mean, 2);
        }
    }
    else
    {
        // Per byte, packed 16-bit formats too.
        for (uint64_t i = 0; i < bytes; ++i)
            slice[i] = static_cast<uint8_t>((slice[i] + other[i]) >> 1);
    }
}
} // namespace

void CreateMipMaps(uint8_t* pixels, int32_t width, int32_t height, int32_t depth, TextureFormat format)
{
    if (width <= 0 || height <= 0)
    {
        MORIX_LOG_WARNING("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    const uint64_t pixelBytes = static_cast<uint64_t>(GetBytesPerPixel(format));
    // Formats without a whole number of bytes per pixel, or that an image buffer cannot hold, are
    // skipped silently.
    if (pixels == nullptr || pixelBytes == 0 || !IsHoldableImageFormat(format))
        return;
    int32_t w = width, h = height, d = depth > 0 ? depth : 1;
    const int levels = CalculateMipCount(w, h, d);
    uint8_t* level = pixels;
    uint8_t* temporarySlice = nullptr;
    // Level 0 is the input, so one pass fewer than the level count is made.
    for (int i = 0; i + 1 < levels; ++i)
    {
        // Sides round down and stop at 1: 5 x 3 becomes 2 x 1, then 1 x 1.
        const int32_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1, nd = d > 1 ? d / 2 : 1;
        const uint64_t sliceBytes = static_cast<uint64_t>(w) * h * pixelBytes;
        const uint64_t nextSliceBytes = static_cast<uint64_t>(nw) * nh * pixelBytes;
        // Skips all d slices, including an odd last one that is not averaged.
        uint8_t* next = level + sliceBytes * d;
        if (d < 2)
            ImageBuffer::BlitEx(MipSliceView(level, w, h, format), MipSliceView(next, nw, nh, format), false, kBlitModeBilinear, false);
        else
        {
            // Allocated at the first level with depth and reused; later slices are never larger,
            // so it stays big enough.
            if (temporarySlice == nullptr)
                temporarySlice = static_cast<uint8_t*>(MORIX_MALLOC(kMemTempAlloc, (static_cast<uint64_t>(nw) * nh + 1) * pixelBytes));
            // An odd depth's last slice takes no part.
            for (int32_t j = 0; j < nd; ++j)
            {
                // The first slice of a pair is halved straight into its final place and the second
                // into the temporary slice. Depth 5 gives two slices, from 0 and 1 and from 2 and
                // 3.
                uint8_t* destination = next + nextSliceBytes * j;
                ImageBuffer::BlitEx(MipSliceView(level + sliceBytes * (2 * j), w, h, format), MipSliceView(destination, nw, nh, format),
                                    false, kBlitModeBilinear, false);
                ImageBuffer::BlitEx(MipSliceView(level + sliceBytes * (2 * j + 1), w, h, format),
                                    MipSliceView(temporarySlice, nw, nh, format), false, kBlitModeBilinear, false);
                AverageMipSlices(destination, temporarySlice, nextSliceBytes, format);
            }
        }
        level = next;
        w = nw, h = nh, d = nd;
    }
    MORIX_FREE(kMemTempAlloc, temporarySlice);
}
} // namespace morix

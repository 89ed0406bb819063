#pragma once
// ImageBuffer: a two-dimensional image of one uncompressed TextureFormat, either a view over
// memory someone else owns (a texture's level, a caller's array) or an image that owns its
// block. Ownership is not recorded: a buffer filled by Allocate or Reformat owns its block and
// its owner frees it with Free; views are never freed. A copy of a buffer is a second view of
// the same pixels.
//
// Pixels are held only for positive extents and a holdable format (1-8, 13-23, 62, 63, 1000,
// 1002): every operation that sets the pixel pointer applies that test and leaves the buffer
// without pixels otherwise, and pixel operations do nothing on a buffer without pixels.
// An owned block is rowBytes × height bytes (rows without padding, not cleared) followed by
// 16 zero bytes, aligned to 16, under the label "NewDelete". Row bytes are negative for a
// bottom-up view.
//
// A buffer is used by one thread at a time.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Image/BlitMode.h"

namespace morix
{
struct ColorRGBA;
struct ColorRGBA32;

// Whether an ImageBuffer can hold pixels of the format.
bool IsHoldableImageFormat(TextureFormat format);
// Positive extents and a holdable format.
bool CanHoldImage(int32_t width, int32_t height, TextureFormat format);

class ImageBuffer
{
public:
    ImageBuffer() = default;

    // A view over caller memory, which must hold height rows of rowBytes bytes.
    void InitView(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data);
    // Extents and format, row bytes from the format, no pixels.
    void InitWithoutData(int32_t width, int32_t height, TextureFormat format);
    // An owned image when the format and extents allow pixels (else none). A block the buffer
    // already owns is not freed: free it first.
    void Allocate(int32_t width, int32_t height, TextureFormat format);
    // New extents and format. The block is kept while it is large enough (rowBytes × height plus
    // one pixel, before and after; with exact only when the two are equal), else replaced by a
    // new owned block; pixel content is not carried over.
    void Reformat(int32_t width, int32_t height, TextureFormat format, bool exact);
    // Frees an owned block; the buffer keeps its numbers and has no pixels.
    void Free();

    // Pixels present, positive extents and a holdable format.
    bool IsValid() const;
    bool NeedsReformat(int32_t width, int32_t height, TextureFormat format) const;
    // Equal numbers, then equal pixels (both without pixels counts as equal).
    bool Equals(const ImageBuffer& other) const;

    // A view of the rectangle clipped to the source. A negative x or y moves the rectangle to 0
    // without shortening it; a source without pixels gives a view of its format with nothing.
    static ImageBuffer ClipView(const ImageBuffer& source, int32_t x, int32_t y, int32_t width, int32_t height);

    // Copies and conversions (ImageCopies.cpp). Copy, nearest and bilinear go through the
    // blitter; resample works in high quality (different sizes; equal sizes convert); a value
    // outside BlitMode does nothing. A flipped blit turns the source upside down.
    void AllocateAndCopy(int32_t width, int32_t height, int32_t sourceRowBytes, TextureFormat format, const void* sourcePixels);
    // Nothing when source is this buffer.
    void CopyFrom(const ImageBuffer& source, bool exact);
    // Into a new owned block (the source may be this buffer), then the old block is freed.
    void ConvertFrom(const ImageBuffer& source, int32_t width, int32_t height, TextureFormat format, BlitMode mode);
    void ConvertInPlace(int32_t width, int32_t height, TextureFormat format, BlitMode mode);
    static void Blit(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode);
    static void BlitWithColorSpace(const ImageBuffer& source, const ImageBuffer& destination, bool sRGB, BlitMode mode);
    static void BlitFlipped(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode);
    static void BlitFlippedWithColorSpace(const ImageBuffer& source, const ImageBuffer& destination, bool sRGB, BlitMode mode);
    static void BlitEx(const ImageBuffer& source, const ImageBuffer& destination, bool sRGB, BlitMode mode, bool flip);
    // BlitEx without its pixel test, for callers that made it.
    static void BlitExUnchecked(const ImageBuffer& source, const ImageBuffer& destination, bool sRGB, BlitMode mode, bool flip);
    static void BlitAtOffset(const ImageBuffer& source, const ImageBuffer& destination, int32_t x, int32_t y);
    static void BlitFlippedAtOffset(const ImageBuffer& source, const ImageBuffer& destination, int32_t x, int32_t y);
    void Clear(const ColorRGBA32& color, uint32_t channelMask) const;
    void FlipVertically() const;
    // Resizes the source into the destination, both of one format of the resampling table
    // (ImageResample.cpp); other formats are left untouched.
    static void Resample(const ImageBuffer& source, const ImageBuffer& destination, bool sRGB);

    // Writes pixel (x, y), each coordinate clamped or repeated into the image (PixelAccess.cpp);
    // nothing without pixels.
    void SetPixel(int32_t x, int32_t y, bool clampX, bool clampY, const ColorRGBA& color) const;

    // Whole-image operations (ImageOperations.cpp).
    // Replicates the last used pixel of each used row rightwards, then the last used row down.
    void PadImageBorder(int32_t usedWidth, int32_t usedHeight) const;
    // ARGBFloat buffers only, in row jobs; alpha is kept except by EncodeRGBM.
    void ConvertGammaToLinear() const;
    void ConvertLinearToGamma() const;
    void EncodeRGBM() const;
    void HalveColorsClamped() const;
    // RGBA32 and ARGB32 only; others log "Unsupported".
    void PremultiplyAlpha() const;
    // Every pixel of a buffer of 4-byte pixels through UnpackNormalMapPixels (PixelEncodings.h);
    // nothing for other pixel sizes or without pixels.
    void UnpackNormalMap() const;

    TextureFormat GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetData() const { return m_Data; }
    uint8_t* GetRow(int32_t y) const { return m_Data + static_cast<intptr_t>(y) * m_RowBytes; }

private:
    TextureFormat m_Format = kTexFormatNone;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};
} // namespace morix

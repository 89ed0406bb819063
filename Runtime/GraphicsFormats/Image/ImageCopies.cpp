/*
 * Moves pixels between images: plain copies, format conversions, flips and resizes, for
 * ImageBuffer and for bare memory that is wrapped in temporary views first. Blits that take a mode
 * end in BlitExUnchecked, which hands copy, nearest and bilinear to the blitter and resampling to
 * ResampleBlit, where a working format is chosen and temporary images are made as needed. The
 * public entry points test for missing pixels before they reach the blitter. ImageBuffer does not
 * free its block by itself, so a temporary owned image is either freed on the same path or passed
 * on by copying the buffer.
 */
#include "Runtime/GraphicsFormats/Image/ImageCopies.h"

#include <cstring>

#include "Foundation/Math/Color.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
// The order matters: ChooseResampleIntermediateFormat takes the first entry that equals either
// format, so moving an entry changes the format, and with it the precision, in which pairs are
// resampled.
constexpr TextureFormat kResampleCandidates[] = {kTexFormatAlpha8,   kTexFormatRGB24,     kTexFormatBGR24,
                                                 kTexFormatRGBA32,   kTexFormatBGRA32,    kTexFormatARGB32,
                                                 kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};

bool IsResampleCandidate(TextureFormat format)
{
    for (TextureFormat candidate : kResampleCandidates)
        if (candidate == format)
            return true;
    return false;
}

// For pairs where no table format was picked: a packed 16-bit format is widened to its
// 8-bit-per-channel counterpart. The tests run from formats with alpha to the one without, so
// ARGB4444 paired with RGB565 gives ARGB32 and the alpha survives the resampling.
TextureFormat ResampleFallbackFormat(TextureFormat a, TextureFormat b)
{
    if (a == kTexFormatARGB4444 || b == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (a == kTexFormatRGBA4444 || b == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (a == kTexFormatRGB565 || b == kTexFormatRGB565)
        return kTexFormatRGB24;
    return kTexFormatNone;
}

// Mode 3: equal extents convert; otherwise resample through the chosen working format.
void ResampleBlit(const ImageBuffer& source, const ImageBuffer& destination, bool sRGB)
{
    if (source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight())
    {
        BlitImage(source, destination, kBlitModeCopy);
        return;
    }
    // Without a working format the destination keeps its old pixels and no error is reported.
    const TextureFormat working = ChooseResampleIntermediateFormat(source.GetFormat(), destination.GetFormat());
    if (working == kTexFormatNone)
        return;
    const bool sourceIs = working == source.GetFormat(), destinationIs = working == destination.GetFormat();
    if (sourceIs && destinationIs)
    {
        ImageBuffer::Resample(source, destination, sRGB);
        return;
    }
    // The source can be resampled as it is, so the temporary image has the destination's extents
    // and the conversion comes last.
    if (sourceIs)
    {
        ImageBuffer resampled;
        resampled.Allocate(destination.GetWidth(), destination.GetHeight(), working);
        ImageBuffer::Resample(source, resampled, sRGB);
        BlitImage(resampled, destination, kBlitModeCopy);
        resampled.Free();
        return;
    }
    // The destination can receive resampled pixels directly, so the conversion comes first and the
    // temporary image has the source's extents.
    if (destinationIs)
    {
        ImageBuffer converted;
        converted.Allocate(source.GetWidth(), source.GetHeight(), working);
        BlitImage(source, converted, kBlitModeCopy);
        ImageBuffer::Resample(converted, destination, sRGB);
        converted.Free();
        return;
    }
    // Neither side has the working format, so both steps need an image. From ARGB4444 at 64x64 to
    // RGB565 at 32x32, the working format is ARGB32: the source is converted at 64x64, resampled
    // to 32x32, then converted to RGB565.
    ImageBuffer converted, resampled;
    converted.Allocate(source.GetWidth(), source.GetHeight(), working);
    resampled.Allocate(destination.GetWidth(), destination.GetHeight(), working);
    BlitImage(source, converted, kBlitModeCopy);
    ImageBuffer::Resample(converted, resampled, sRGB);
    BlitImage(resampled, destination, kBlitModeCopy);
    converted.Free();
    resampled.Free();
}
} // namespace

TextureFormat ChooseResampleIntermediateFormat(TextureFormat source, TextureFormat destination)
{
    // When alpha is about to be dropped, the work is done on the source's side of the conversion.
    // RGBA32 to RGB24 therefore works in RGBA32, although the table search below would meet RGB24
    // first.
    if (HasAlphaTextureFormat(source) && !HasAlphaTextureFormat(destination))
        return IsResampleCandidate(source) ? source : ResampleFallbackFormat(source, destination);
    // Table order decides, not which side is the source: ARGBFloat to RGBA32 and RGBA32 to
    // ARGBFloat both work in RGBA32.
    for (TextureFormat candidate : kResampleCandidates)
        if (candidate == source || candidate == destination)
            return candidate;
    return ResampleFallbackFormat(source, destination);
}

// The source rows may be padded or bottom-up, as sourceRowBytes describes them; the new block has
// its own row size and the blit goes between the two. With null sourcePixels the block is still
// allocated, and its pixels are not initialised.
void ImageBuffer::AllocateAndCopy(int32_t width, int32_t height, int32_t sourceRowBytes, TextureFormat format, const void* sourcePixels)
{
    Allocate(width, height, format);
    if (m_Data == nullptr || sourcePixels == nullptr)
        return;
    ImageBuffer source;
    source.InitView(width, height, sourceRowBytes, format, const_cast<void*>(sourcePixels));
    BlitEx(source, *this, false, kBlitModeCopy, false);
}

// Reformat may keep the present block or replace it, and does not carry pixels over, so the blit
// has to follow it. If the source has no pixels, this buffer takes its extents and format but its
// content is undefined.
void ImageBuffer::CopyFrom(const ImageBuffer& source, bool exact)
{
    if (&source == this)
        return;
    Reformat(source.m_Width, source.m_Height, source.m_Format, exact);
    if (m_Data != nullptr && source.m_Data != nullptr)
        BlitEx(source, *this, false, kBlitModeCopy, false);
}

void ImageBuffer::ConvertFrom(const ImageBuffer& source, int32_t width, int32_t height, TextureFormat format, BlitMode mode)
{
    // The result is built apart from this buffer, because source may be this very object and
    // freeing it first would leave nothing to read. The final assignment passes the new block's
    // ownership to this buffer; converted must not be freed as well.
    ImageBuffer converted;
    converted.Allocate(width, height, format);
    if (converted.m_Data != nullptr && source.m_Data != nullptr)
        BlitEx(source, converted, false, mode, false);
    // The source may be this buffer: its block goes only after the blit.
    Free();
    *this = converted;
}

void ImageBuffer::ConvertInPlace(int32_t width, int32_t height, TextureFormat format, BlitMode mode)
{
    // Nothing to change, so the block and its address stay as they are; otherwise ConvertFrom
    // replaces the block and pointers or views taken earlier no longer hold.
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    ConvertFrom(*this, width, height, format, mode);
}

void ImageBuffer::Blit(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode)
{
    BlitEx(source, destination, false, mode, false);
}

void ImageBuffer::BlitWithColorSpace(const ImageBuffer& source, const ImageBuffer& destination, bool sRGB, BlitMode mode)
{
    BlitEx(source, destination, sRGB, mode, false);
}

void ImageBuffer::BlitFlipped(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode)
{
    BlitEx(source, destination, false, mode, true);
}

void ImageBuffer::BlitFlippedWithColorSpace(const ImageBuffer& source, const ImageBuffer& destination, bool sRGB, BlitMode mode)
{
    BlitEx(source, destination, sRGB, mode, true);
}

// Testing the pointer is enough to reject empty extents and formats that cannot be held, since a
// buffer gets a pixel pointer only when those are valid.
void ImageBuffer::BlitEx(const ImageBuffer& source, const ImageBuffer& destination, bool sRGB, BlitMode mode, bool flip)
{
    if (source.m_Data == nullptr || destination.m_Data == nullptr)
        return;
    BlitExUnchecked(source, destination, sRGB, mode, flip);
}

void ImageBuffer::BlitExUnchecked(const ImageBuffer& source, const ImageBuffer& destination, bool sRGB, BlitMode mode, bool flip)
{
    switch (mode)
    {
        // The blitter takes no colour space, so sRGB has no effect in these three modes.
        case kBlitModeCopy:
        case kBlitModeNearest:
        case kBlitModeBilinear:
            if (flip)
                BlitImageFlipped(source, destination, static_cast<BlitMode>(mode));
            else
                BlitImage(source, destination, static_cast<BlitMode>(mode));
            return;
        case kBlitModeResample:
            ResampleBlit(source, destination, sRGB);
            // Flipped after resampling.
            if (flip)
                FlipImageVertically(destination);
            return;
        default: return;
    }
}

void ImageBuffer::BlitAtOffset(const ImageBuffer& source, const ImageBuffer& destination, int32_t x, int32_t y)
{
    if (source.m_Data == nullptr || destination.m_Data == nullptr)
        return;
    if (x == 0 && y == 0)
        BlitImage(source, destination, kBlitModeCopy);
    else
        BlitImageAtOffset(source, destination, x, y);
}

void ImageBuffer::BlitFlippedAtOffset(const ImageBuffer& source, const ImageBuffer& destination, int32_t x, int32_t y)
{
    if (source.m_Data == nullptr || destination.m_Data == nullptr)
        return;
    if (x == 0 && y == 0)
        BlitImageFlipped(source, destination, kBlitModeCopy);
    else
        BlitImageFlippedAtOffset(source, destination, x, y);
}

void ImageBuffer::Clear(const ColorRGBA32& color, uint32_t channelMask) const
{
    if (m_Data != nullptr)
        ClearImage(*this, color, channelMask);
}

void ImageBuffer::FlipVertically() const
{
    if (m_Data != nullptr)
        FlipImageVertically(*this);
}

// Equal formats go through memmove, so the two runs may overlap. The count test keeps a negative
// count from turning into a huge size_t. For differing formats a count of zero or less gives views
// without pixels, which BlitEx ignores.
void ConvertPixels(const void* source, TextureFormat sourceFormat, void* destination, TextureFormat destinationFormat, int32_t count)
{
    if (sourceFormat == destinationFormat)
    {
        if (source != destination && count > 0)
            std::memmove(destination, source, static_cast<size_t>(count) * GetBytesPerPixel(sourceFormat));
        return;
    }
    ImageBuffer sourceView, destinationView;
    sourceView.InitView(count, 1, GetRowBytes(count, sourceFormat), sourceFormat, const_cast<void*>(source));
    destinationView.InitView(count, 1, GetRowBytes(count, destinationFormat), destinationFormat, destination);
    ImageBuffer::BlitEx(sourceView, destinationView, false, kBlitModeCopy, false);
}

// Images lie back to back on both sides. The source step comes from its format and extents, the
// destination step from the caller's pitch: 50 rows of 512 bytes put the next image 25600 bytes
// further on, even if the pixels fill less of each row.
void ConvertImagesWithPitch(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat, void* destination,
                            int32_t destinationRowBytes, int32_t width, int32_t height, int32_t imageCount)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || imageCount <= 0)
        return;
    const TextureFormat sourceTextureFormat = GetTextureFormatFromGraphicsFormat(sourceFormat);
    const TextureFormat destinationTextureFormat = GetTextureFormatFromGraphicsFormat(destinationFormat);
    const uint64_t sourceImageBytes = ComputeImageSize(width, height, sourceFormat);
    const uint64_t destinationImageBytes = static_cast<uint64_t>(destinationRowBytes) * height;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint8_t* to = static_cast<uint8_t*>(destination);
    // BC6H holds half-float colours, so it is decoded to a float or half format, straight into the
    // destination's when that is RGBAHalf or RGBAFloat. Other compressed formats are decoded to
    // RGBA32.
    if (IsCompressedFormat(sourceFormat))
    {
        if (!IsSoftwareDecodableFormat(sourceTextureFormat))
            return;
        // The decoders write whole blocks: decode into a buffer of whole blocks, then convert
        // the image's own pixels into the destination's format and rows.
        const TextureFormat decodedFormat =
            sourceTextureFormat != kTexFormatBC6H                                                                 ? kTexFormatRGBA32
            : (destinationTextureFormat == kTexFormatRGBAHalf || destinationTextureFormat == kTexFormatRGBAFloat) ? destinationTextureFormat
                                                                                                                  : kTexFormatRGBAFloat;
        // Rounds up to a multiple of four: a 5x6 image is decoded as 8x8, which in RGBA32 takes 32
        // bytes a row and 256 in all.
        const int32_t paddedWidth = (width + 3) / 4 * 4, paddedHeight = (height + 3) / 4 * 4;
        const int32_t decodedRowBytes = GetRowBytes(paddedWidth, decodedFormat);
        uint8_t* decoded =
            static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, static_cast<uint64_t>(decodedRowBytes) * paddedHeight, 16));
        // The allocation is allowed to fail; the destination is then left unwritten.
        if (decoded == nullptr)
            return;
        // One scratch block serves all images, each decode overwriting the one before, so an image
        // must be blitted out before the next is decoded.
        for (int32_t image = 0; image < imageCount; ++image, from += sourceImageBytes, to += destinationImageBytes)
        {
            DecompressTextureImage(sourceTextureFormat, decodedFormat, width, height, from, paddedWidth, paddedHeight, decoded);
            ImageBuffer decodedView, destinationView;
            // The view has the image's real extents but the padded row size, so the blit steps
            // over the extra columns and never reaches the extra rows.
            decodedView.InitView(width, height, decodedRowBytes, decodedFormat, decoded);
            destinationView.InitView(width, height, destinationRowBytes, destinationTextureFormat, to);
            ImageBuffer::Blit(decodedView, destinationView, kBlitModeCopy);
        }
        MORIX_FREE(kMemTempAlloc, decoded);
        return;
    }
    const int32_t sourceRowBytes = GetBlockRowBytes(width, sourceFormat);
    for (int32_t image = 0; image < imageCount; ++image, from += sourceImageBytes, to += destinationImageBytes)
    {
        // A format the buffers cannot hold gives a view without pixels, and Blit then does
        // nothing.
        ImageBuffer sourceView, destinationView;
        sourceView.InitView(width, height, sourceRowBytes, sourceTextureFormat, const_cast<uint8_t*>(from));
        destinationView.InitView(width, height, destinationRowBytes, destinationTextureFormat, to);
        ImageBuffer::Blit(sourceView, destinationView, kBlitModeCopy);
    }
}

// Same conversion with destination rows packed at the format's own row size, so the destination
// needs no pitch from the caller.
void ConvertImages(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat, void* destination, int32_t width,
                   int32_t height, int32_t imageCount)
{
    ConvertImagesWithPitch(sourceFormat, source, destinationFormat, destination, GetBlockRowBytes(width, destinationFormat), width, height,
                           imageCount);
}
} // namespace morix

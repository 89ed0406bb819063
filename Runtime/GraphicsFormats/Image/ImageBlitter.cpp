/*
 * Copies, converts, scales, clears and flips uncompressed images. BlitImage sorts each call: equal
 * formats without scaling are copied as bytes, pairs with a float or half side go to
 * BlitFloatImage, integer scaling goes to ScaleIntegerImage, and the rest runs a FormatConverter
 * over the overlapping rows. The offset and flipped variants only build views that borrow the same
 * pixels, then join that path. Integer and float formats meet in ARGB32, which is also the middle
 * step between integer formats that have no direct converter.
 */
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsFormats/Image/ImageScaler.h"
#include "Runtime/GraphicsFormats/Image/PixelLayouts.h"

namespace morix
{
namespace
{
bool IsFloatOrHalf(TextureFormat format) { return IsFloatTextureFormat(format) || IsHalfTextureFormat(format); }

// Also turns away images of formats that ImageBuffer cannot hold, since InitView and Allocate
// leave their data null.
bool HasPixels(const ImageBuffer& image) { return image.GetWidth() > 0 && image.GetHeight() > 0 && image.GetData() != nullptr; }

int32_t Smaller(int32_t a, int32_t b) { return a < b ? a : b; }

void LogRemappingError(TextureFormat source, TextureFormat destination)
{
    MORIX_LOG_ERROR("Remapping between formats %d -> %d is not supported", source, destination);
}

// Equal formats: the overlapping bytes of every overlapping row. Views of one image may overlap.
void CopyRows(const ImageBuffer& source, const ImageBuffer& destination)
{
    // Counts pixel bytes, not the stride, so row padding in the destination keeps its content: 10
    // pixels onto 6 at 4 bytes each moves 24 bytes a row.
    const size_t bytes = static_cast<size_t>(Smaller(source.GetWidth(), destination.GetWidth())) *
                         static_cast<size_t>(GetPixelLayout(source.GetFormat()).bytesPerPixel);
    const int32_t rows = Smaller(source.GetHeight(), destination.GetHeight());
    for (int32_t y = 0; y < rows; ++y)
        std::memmove(destination.GetRow(y), source.GetRow(y), bytes);
}

// The same image seen upside down.
ImageBuffer FlippedView(const ImageBuffer& source)
{
    ImageBuffer view;
    if (source.GetData() == nullptr || source.GetHeight() <= 0)
        return view;
    // Starts at the last row and steps backwards: 3 rows of 16 bytes give a view at byte 32 with
    // stride -16, whose row 2 is at byte 0. The pixels are borrowed, so Free must not be called on
    // the view.
    view.InitView(source.GetWidth(), source.GetHeight(), -source.GetRowBytes(), source.GetFormat(), source.GetRow(source.GetHeight() - 1));
    return view;
}

// A w x h view of an image starting at (column, row).
ImageBuffer SubView(const ImageBuffer& image, int64_t column, int64_t row, int32_t width, int32_t height)
{
    ImageBuffer view;
    // The rectangle must already lie inside the image, as nothing is checked here. The row offset
    // uses the signed stride, so a part of a flipped view still walks backwards through memory.
    uint8_t* first = image.GetData() + column * GetPixelLayout(image.GetFormat()).bytesPerPixel + row * image.GetRowBytes();
    view.InitView(width, height, image.GetRowBytes(), image.GetFormat(), first);
    return view;
}

// Allocates a temporary image for the scalers between the families; false, logged, when it
// cannot be had.
bool AllocateTemporary(ImageBuffer& image, int32_t width, int32_t height, TextureFormat format)
{
    // Allocate reports nothing itself; the data stays null for an unsupported format or size as
    // well as for lack of memory.
    image.Allocate(width, height, format);
    if (image.GetData() != nullptr)
        return true;
    MORIX_LOG_ERROR("Cannot allocate a %d x %d image of format %d to scale through", width, height, format);
    return false;
}

// Goes through memcpy, so neither row needs the alignment of Unit. unitBytes may be smaller than
// Unit but never larger, because x and y are the only space the bytes pass through.
template<class Unit>
void SwapRowUnits(uint8_t* a, uint8_t* b, size_t count, size_t unitBytes)
{
    Unit x;
    Unit y;
    for (size_t i = 0; i < count; ++i, a += unitBytes, b += unitBytes)
    {
        std::memcpy(&x, a, unitBytes);
        std::memcpy(&y, b, unitBytes);
        std::memcpy(a, &y, unitBytes);
        std::memcpy(b, &x, unitBytes);
    }
}

// Holding space for one integer pixel of up to 4 bytes; a 3-byte pixel leaves the last byte
// unused.
struct Pixel4
{
    uint8_t bytes[4];
};
} // namespace

// ---- FormatConverter

FormatConverter::FormatConverter(BlitRowFunction direct) : m_First(direct) {}

// The size must be that of the format the first function writes, because ConvertRow sizes its
// buffer by it. Null functions are accepted, so table lookups can be passed in unchecked and
// IsUsable asked once afterwards.
FormatConverter::FormatConverter(BlitRowFunction first, BlitRowFunction second, int32_t intermediateBytesPerPixel)
    : m_TwoStep(true)
    , m_First(first)
    , m_Second(second)
    , m_IntermediateBytesPerPixel(intermediateBytesPerPixel)
{
}

// The default member initializers run before the body, so the assignment finds a null buffer to
// free and not an indeterminate pointer.
FormatConverter::FormatConverter(FormatConverter&& other) noexcept { *this = static_cast<FormatConverter&&>(other); }

FormatConverter& FormatConverter::operator=(FormatConverter&& other) noexcept
{
    if (this != &other)
    {
        FreeRowBuffer();
        m_TwoStep = other.m_TwoStep;
        m_First = other.m_First;
        m_Second = other.m_Second;
        m_RowBuffer = other.m_RowBuffer;
        m_RowBufferCapacity = other.m_RowBufferCapacity;
        m_IntermediateBytesPerPixel = other.m_IntermediateBytesPerPixel;
        // Leaves the buffer with one owner, so it is not freed twice. The other converter keeps
        // its functions and can still run; it allocates a new buffer when it next needs one.
        other.m_RowBuffer = nullptr;
        other.m_RowBufferCapacity = 0;
    }
    return *this;
}

FormatConverter::~FormatConverter() { FreeRowBuffer(); }

// Resets the capacity together with the pointer, so ConvertRow cannot mistake a released buffer
// for one that is large enough.
void FormatConverter::FreeRowBuffer()
{
    MORIX_FREE(kMemNewDelete, m_RowBuffer);
    m_RowBuffer = nullptr;
    m_RowBufferCapacity = 0;
}

// With two steps the first function writes the entire row to the buffer and the second reads it
// from there, both with the same count. The buffer belongs to the converter, so one converter must
// not serve two threads at once.
void FormatConverter::ConvertRow(uint8_t* destination, const uint8_t* source, uint32_t count)
{
    BlitRowJob job;
    job.count = count;
    if (!m_TwoStep)
    {
        job.destination = destination;
        job.source = source;
        m_First(job);
        return;
    }
    // The null test covers a count of 0, which would pass the capacity test while no buffer
    // exists.
    if (m_RowBufferCapacity < count || m_RowBuffer == nullptr)
    {
        FreeRowBuffer();
        const size_t pixelBytes = static_cast<size_t>(m_IntermediateBytesPerPixel);
        // One pixel more than the row, zeroed, for readers that look one pixel ahead.
        m_RowBuffer = static_cast<uint8_t*>(MORIX_MALLOC(kMemNewDelete, (static_cast<size_t>(count) + 1) * pixelBytes));
        // For 5 pixels of 4 bytes the block has 24 bytes and bytes 20 to 23 are cleared; the first
        // step writes the 20 before them.
        std::memset(m_RowBuffer + static_cast<size_t>(count) * pixelBytes, 0, pixelBytes);
        m_RowBufferCapacity = count;
    }
    job.destination = m_RowBuffer;
    job.source = source;
    m_First(job);
    job.destination = destination;
    job.source = m_RowBuffer;
    m_Second(job);
}

// ---- Choosing row functions

FormatConverter GetFormatConverter(TextureFormat source, TextureFormat destination)
{
    // The two-step result may hold a null function when the table lacks either half, so callers
    // have to ask IsUsable before converting. The 4 is the size of an ARGB32 pixel.
    if (BlitRowFunction direct = GetIntegerRowConverter(source, destination))
        return FormatConverter(direct);
    return FormatConverter(GetIntegerRowConverter(source, kTexFormatARGB32), GetIntegerRowConverter(kTexFormatARGB32, destination), 4);
}

BlitRowFunction GetBlitRowFunction(TextureFormat a, TextureFormat b, BlitRowFunctionKind kind)
{
    switch (kind)
    {
        case kBlitRowConvert: return GetIntegerRowConverter(a, b);
        // Nearest scaling only moves whole pixels, so it is chosen by pixel size and not by
        // format.
        case kBlitRowNearest: return GetNearestScaler(a == kTexFormatLuminance8 ? 1 : GetPixelLayout(a).bytesPerPixel);
        case kBlitRowBilinear: return GetIntegerBilinearScaler(a);
        default: return nullptr;
    }
}

// ---- Blits

void ConvertImageRows(const ImageBuffer& source, const ImageBuffer& destination, FormatConverter& converter)
{
    if (!converter.IsUsable() || !HasPixels(source) || !HasPixels(destination))
        return;
    const uint32_t pixels = static_cast<uint32_t>(Smaller(source.GetWidth(), destination.GetWidth()));
    const int32_t rows = Smaller(source.GetHeight(), destination.GetHeight());
    // The row width is the same throughout, so a two-step converter allocates its buffer at most
    // once per image.
    for (int32_t y = 0; y < rows; ++y)
        converter.ConvertRow(destination.GetRow(y), source.GetRow(y), pixels);
}

void BlitImage(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode)
{
    if (!HasPixels(source) || !HasPixels(destination))
        return;
    const bool sameSize = source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight();
    const bool scales = !sameSize && (mode == kBlitModeNearest || mode == kBlitModeBilinear);
    // Tested before the float check, so two float images of one format also take the plain byte
    // copy when nothing is scaled.
    if (!scales && source.GetFormat() == destination.GetFormat())
    {
        CopyRows(source, destination);
        return;
    }
    if (IsFloatOrHalf(source.GetFormat()) || IsFloatOrHalf(destination.GetFormat()))
    {
        BlitFloatImage(source, destination, mode);
        return;
    }
    if (scales)
    {
        ScaleIntegerImage(source, destination, mode);
        return;
    }
    // Sizes may still differ here when the mode does not scale; ConvertImageRows then limits
    // itself to the overlap.
    FormatConverter converter = GetFormatConverter(source.GetFormat(), destination.GetFormat());
    if (!converter.IsUsable())
    {
        LogRemappingError(source.GetFormat(), destination.GetFormat());
        return;
    }
    ConvertImageRows(source, destination, converter);
}

// Handles float to float, float to integer and integer to float, and sends a pair without a float
// side back to BlitImage. The two cannot call each other endlessly, because BlitImage comes here
// only when at least one side is float or half.
void BlitFloatImage(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode)
{
    if (!HasPixels(source) || !HasPixels(destination))
        return;
    const bool sameSize = source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight();
    const bool scales = !sameSize && (mode == kBlitModeNearest || mode == kBlitModeBilinear);
    const bool sourceFloat = IsFloatOrHalf(source.GetFormat());
    const bool destinationFloat = IsFloatOrHalf(destination.GetFormat());
    if (sourceFloat && destinationFloat)
    {
        // The mode only decides whether to scale; between float images both scaling modes run the
        // bilinear scaler.
        if (scales)
            BlitFloatImageBilinear(source, destination);
        else if (source.GetFormat() == destination.GetFormat())
            CopyRows(source, destination);
        else
        {
            FormatConverter converter(GetFloatRowConverter(source.GetFormat(), destination.GetFormat()));
            ConvertImageRows(source, destination, converter);
        }
        return;
    }
    if (sourceFloat)
    {
        if (!scales)
        {
            ConvertFloatImageToInteger(source, destination);
            return;
        }
        // Scaled in the float format, then converted.
        ImageBuffer scaled;
        // The sides are checked first, so a refused size costs no allocation. The temporary has
        // the destination's size and the source's format: 8 x 8 RGBAHalf to 4 x 4 RGBA32 goes
        // through a 4 x 4 RGBAHalf image.
        if (CheckScaledImageSides(source, destination) &&
            AllocateTemporary(scaled, destination.GetWidth(), destination.GetHeight(), source.GetFormat()))
        {
            BlitFloatImageBilinear(source, scaled);
            ConvertFloatImageToInteger(scaled, destination);
        }
        scaled.Free();
        return;
    }
    if (destinationFloat)
    {
        if (!scales)
        {
            ConvertIntegerImageToFloat(source, destination);
            return;
        }
        // Converted to the float format, then scaled.
        ImageBuffer converted;
        // Here the temporary has the source's size and the destination's format, so the filter
        // again works on float data and its memory follows the source's size.
        if (CheckScaledImageSides(source, destination) &&
            AllocateTemporary(converted, source.GetWidth(), source.GetHeight(), destination.GetFormat()))
        {
            ConvertIntegerImageToFloat(source, converted);
            BlitFloatImageBilinear(converted, destination);
        }
        converted.Free();
        return;
    }
    BlitImage(source, destination, mode);
}

// Float converters read ARGB32, so such a source needs one step and others are brought to it
// first. At most eight bits per channel therefore reach the float image.
void ConvertIntegerImageToFloat(const ImageBuffer& source, const ImageBuffer& destination)
{
    const BlitRowFunction toFloat = GetARGB32ToFloatRowConverter(destination.GetFormat());
    FormatConverter converter = source.GetFormat() == kTexFormatARGB32
                                    ? FormatConverter(toFloat)
                                    : FormatConverter(GetIntegerRowConverter(source.GetFormat(), kTexFormatARGB32), toFloat, 4);
    if (!converter.IsUsable())
    {
        LogRemappingError(source.GetFormat(), destination.GetFormat());
        return;
    }
    ConvertImageRows(source, destination, converter);
}

// The mirror of ConvertIntegerImageToFloat: values leave the float format as ARGB32, and a second
// step follows unless that is already the destination's format.
void ConvertFloatImageToInteger(const ImageBuffer& source, const ImageBuffer& destination)
{
    const BlitRowFunction fromFloat = GetFloatToARGB32RowConverter(source.GetFormat());
    FormatConverter converter = destination.GetFormat() == kTexFormatARGB32
                                    ? FormatConverter(fromFloat)
                                    : FormatConverter(fromFloat, GetIntegerRowConverter(kTexFormatARGB32, destination.GetFormat()), 4);
    if (!converter.IsUsable())
    {
        LogRemappingError(source.GetFormat(), destination.GetFormat());
        return;
    }
    ConvertImageRows(source, destination, converter);
}

void BlitImageAtOffset(const ImageBuffer& source, const ImageBuffer& destination, int32_t x, int32_t y)
{
    if (!HasPixels(source) || !HasPixels(destination))
        return;
    // 64 bits: x + width near the 32-bit limit cannot wrap into a rectangle that looks valid.
    const int64_t left = x > 0 ? x : 0;
    const int64_t top = y > 0 ? y : 0;
    // Right and bottom are exclusive. A source 8 wide at x = -3 on a destination 4 wide gives left
    // 0 and right 4, and reading starts at source column 3.
    const int64_t right = int64_t(x) + source.GetWidth() < destination.GetWidth() ? int64_t(x) + source.GetWidth() : destination.GetWidth();
    const int64_t bottom =
        int64_t(y) + source.GetHeight() < destination.GetHeight() ? int64_t(y) + source.GetHeight() : destination.GetHeight();
    const int64_t width = right - left;
    const int64_t height = bottom - top;
    // A source wholly outside gives a negative extent: x = 10, width 4, destination width 8 gives
    // 8 - 10 = -2. Leaving here also keeps the casts below within range.
    if (width < 1 || height < 1)
        return;
    const ImageBuffer target = SubView(destination, left, top, static_cast<int32_t>(width), static_cast<int32_t>(height));
    const ImageBuffer from = SubView(source, left - x, top - y, static_cast<int32_t>(width), static_cast<int32_t>(height));
    BlitImage(from, target, kBlitModeCopy);
}

void BlitImageFlipped(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode)
{
    // The flip lies entirely in the view's negative stride, so each path of BlitImage works
    // unchanged. Source and destination must not be the same pixels, as early rows would overwrite
    // ones still to be read; FlipImageVertically serves that case.
    BlitImage(FlippedView(source), destination, mode);
}

void BlitImageFlippedAtOffset(const ImageBuffer& source, const ImageBuffer& destination, int32_t x, int32_t y)
{
    // Clipping applies to the flipped view, so y = -2 drops the two bottom rows of the source as
    // stored.
    BlitImageAtOffset(FlippedView(source), destination, x, y);
}

void ClearImage(const ImageBuffer& image, ColorRGBA32 color, uint32_t channels)
{
    if (IsFloatOrHalf(image.GetFormat()))
    {
        MORIX_LOG_ERROR("Clearing float images not supported in player");
        return;
    }
    if (!HasPixels(image))
        return;
    const PixelLayout layout = GetPixelLayout(image.GetFormat());
    uint32_t writeMask = 0;
    if ((channels & kClearChannelsColor) != 0)
        writeMask |= layout.Red().mask | layout.Green().mask | layout.Blue().mask;
    if ((channels & kClearChannelsAlpha) != 0)
        writeMask |= layout.Alpha().mask;
    // The order must follow the channel constants that index the array: alpha, red, green, blue.
    // The loop starts at alpha, so the first entry is not used.
    const uint8_t values[kPixelChannelCount] = {0, color.a, color.r, color.g, color.b};
    uint32_t packed = 0;
    for (int c = kPixelChannelAlpha; c < kPixelChannelCount; ++c)
    {
        const PixelChannel& channel = layout.channels[c];
        // Keeps the top bits of each value: 200 in a 5-bit channel becomes 200 >> 3 = 25. A
        // channel the format lacks has 0 bits and is skipped.
        if (channel.bits != 0)
            packed |= (uint32_t(values[c]) >> (8 - channel.bits)) << channel.shift;
    }
    // Removes channels that were not asked for; otherwise the OR below would set bits in channels
    // meant to keep their value.
    packed &= writeMask;
    const int32_t bytes = layout.bytesPerPixel;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* pixel = image.GetRow(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x, pixel += bytes)
        {
            // A little-endian word of 1 to 4 bytes, read and written byte by byte.
            uint32_t word = 0;
            for (int32_t b = 0; b < bytes; ++b)
                word |= uint32_t(pixel[b]) << (8 * b);
            // With mask 0xFF000000 and packed 0x80000000, the word 0x12345678 becomes 0x80345678.
            word = (word & ~writeMask) | packed;
            for (int32_t b = 0; b < bytes; ++b)
                pixel[b] = static_cast<uint8_t>(word >> (8 * b));
        }
    }
}

void FlipImageVertically(const ImageBuffer& image)
{
    if (!HasPixels(image))
        return;
    const PixelLayout layout = GetPixelLayout(image.GetFormat());
    const size_t rowBytes = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(layout.bytesPerPixel);
    // Works from both ends to the middle: 5 rows swap 0 with 4 and 1 with 3, and row 2 stays in
    // place.
    for (int32_t top = 0, bottom = image.GetHeight() - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* a = image.GetRow(top);
        uint8_t* b = image.GetRow(bottom);
        // Half and float rows are swapped by component, integer rows by pixel; the unit sets only
        // the step, and the same bytes change places.
        if (layout.isHalf)
            SwapRowUnits<uint16_t>(a, b, rowBytes / 2, 2);
        else if (layout.isFloat)
            SwapRowUnits<uint32_t>(a, b, rowBytes / 4, 4);
        else
            SwapRowUnits<Pixel4>(a, b, static_cast<size_t>(image.GetWidth()), static_cast<size_t>(layout.bytesPerPixel));
    }
}
} // namespace morix

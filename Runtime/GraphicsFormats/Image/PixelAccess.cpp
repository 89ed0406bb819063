/*
 * Converts colours to and from the stored bytes of single pixels, and builds reads by coordinate,
 * rectangle and blended sample on top of that. A read takes one of two paths: DXT / BC formats are
 * decoded into a temporary region around the requested pixels, while formats with bytes of their
 * own are read at a computed address. Whoever gets a region must test its pixel pointer and then
 * free it. The float and byte pixel readers call each other, each handing over only formats the
 * other decodes itself, so the calls end. Nothing but constants is kept between calls.
 */
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/HalfFloat.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
constexpr const char* kPixelWriteError = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
constexpr const char* kPixelReadError = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, "
                                        "RGBAHalf or one of supported compressed formats.";
constexpr const char* kNotPositiveError = "Width and height must be positive";
constexpr const char* kArraySizeError = "Array size must be at least width*height";
constexpr const char* kOutOfBoundsError = "Texture rectangle is out of bounds";
constexpr const char* kNotPartiallyDecodableError =
    "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";

// About 1 / 255, so byte 255 becomes 1.0 when a byte colour is written to a half or float format.
constexpr float kPixelByteToFloat = 0.003921569f;
const ColorRGBA kPixelWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBA32 kPixelWhite32(255, 255, 255, 255);

// clamp(x, 0, 1) with NaN as 0, so that the conversions below never see NaN.
float ClampUnit(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }
// Adding 0.5 before the truncating cast rounds to the nearest level: 0.5 on 255 levels is 127.5 +
// 0.5 = 128. The clamp comes first because casting a negative or too large float to an unsigned
// integer is undefined; the result lies in 0 to levels.
uint32_t QuantizeUnit(float value, float levels) { return static_cast<uint32_t>(ClampUnit(value) * levels + 0.5f); }
uint8_t ToByte(float value) { return static_cast<uint8_t>(QuantizeUnit(value, 255.0f)); }

// Copies the bytes rather than casting the pointer, so a pixel may start at an odd address. The
// word is in the machine's own byte order, as in StoreWord16.
uint16_t LoadWord16(const uint8_t* pixel)
{
    uint16_t word;
    std::memcpy(&word, pixel, 2);
    return word;
}
// Keeps the low 16 bits only, so callers must have shifted their packed fields to fit.
void StoreWord16(uint8_t* pixel, uint32_t word)
{
    const uint16_t value = static_cast<uint16_t>(word);
    std::memcpy(pixel, &value, 2);
}
// Writes the first count channels in r, g, b, a order; a one-channel format passes 1 and the rest
// of the colour is dropped.
void StoreFloats(uint8_t* pixel, const float* values, int count) { std::memcpy(pixel, values, sizeof(float) * count); }
void StoreHalves(uint8_t* pixel, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        StoreWord16(pixel + 2 * i, FloatToHalf(values[i]));
}
// The index counts floats, not bytes: index 3 reads bytes 12 to 15 of the pixel.
float LoadFloat(const uint8_t* pixel, int index)
{
    float value;
    std::memcpy(&value, pixel + 4 * index, 4);
    return value;
}
float LoadHalf(const uint8_t* pixel, int index) { return HalfToFloat(LoadWord16(pixel + 2 * index)); }

// The weights add up to 1, so the result stays on the scale of its inputs, be it 0 to 1 or 0 to
// 255.
float Luminance(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }
// Repeats the top bits in the freed low bits so that the full range is reached: 31 gives 248 | 7 =
// 255, and 16 gives 128 | 4 = 132. A plain shift would stop at 248.
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
// The same for six bits: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

// The DXT / BC formats read through region decodes.
bool IsRegionDecodableFormat(TextureFormat format) { return IsSoftwareDecodableFormat(format); }

// Formats without pixels of their own bytes (compressed, none): they cannot be read by address.
bool HasNoPixelBytes(TextureFormat format) { return GetBytesPerPixel(format) <= 0; }

// Logs the refusal of a pixel access and answers false.
bool Refuse(const char* message)
{
    // The message goes in as an argument, not as the format string, so a percent sign in it is
    // printed as it stands.
    MORIX_LOG_ERROR("%s", message);
    return false;
}

// Needs a format with a positive pixel size and coordinates already inside the image; nothing is
// checked here. Rows are taken as tightly packed: width 10 at 4 bytes, pixel (3, 2), gives 2 x 40
// + 12 = 92. The 64-bit row size keeps offsets of images beyond 2 GB from wrapping.
const uint8_t* PixelAddress(const uint8_t* pixels, int32_t width, TextureFormat format, int32_t x, int32_t y)
{
    const int64_t rowBytes = static_cast<int64_t>(width) * GetBytesPerPixel(format);
    return pixels + y * rowBytes + static_cast<int64_t>(x) * GetBytesPerPixel(format);
}

// The decoded element (x, y) of a region: four floats for BC6H, four bytes otherwise.
const uint8_t* RegionElement(const DecompressedRegion& region, int32_t x, int32_t y)
{
    // Coordinates count from the region's block corner, not from the image origin, so callers
    // first add the offset of their pixel within its block.
    const size_t index = static_cast<size_t>(y) * region.rowLength + x;
    return region.pixels + index * (region.isFloat ? 16 : 4);
}

// The decoded element as floats and as bytes.
ColorRGBA RegionPixel(const DecompressedRegion& region, int32_t x, int32_t y)
{
    const uint8_t* element = RegionElement(region, x, y);
    if (region.isFloat)
    {
        float values[4];
        std::memcpy(values, element, 16);
        return ColorRGBA(values[0], values[1], values[2], values[3]);
    }
    return ColorRGBA(element[0] / 255.0f, element[1] / 255.0f, element[2] / 255.0f, element[3] / 255.0f);
}
ColorRGBA32 RegionPixel32(const DecompressedRegion& region, int32_t x, int32_t y)
{
    // Float regions can hold values outside 0 to 1; these are clamped and rounded by ToByte, so
    // 3.5 becomes 255.
    if (region.isFloat)
    {
        const ColorRGBA color = RegionPixel(region, x, y);
        return ColorRGBA32(ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
    }
    const uint8_t* bytes = RegionElement(region, x, y);
    return ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// The readers below are written once for both colour types: what a failed read answers, a
// stored pixel read and a decoded region element, in the type's own precision.
template<typename Color>
struct PixelColor;
// The general template is only declared, so using the readers with a third colour type fails to
// compile until it gets a specialisation with these three functions.
template<>
struct PixelColor<ColorRGBA>
{
    static const ColorRGBA& White() { return kPixelWhite; }
    static ColorRGBA Read(const uint8_t* pixel, TextureFormat format) { return ReadPixel(pixel, format); }
    static ColorRGBA FromRegion(const DecompressedRegion& region, int32_t x, int32_t y) { return RegionPixel(region, x, y); }
};
template<>
struct PixelColor<ColorRGBA32>
{
    static const ColorRGBA32& White() { return kPixelWhite32; }
    static ColorRGBA32 Read(const uint8_t* pixel, TextureFormat format) { return ReadPixel32(pixel, format); }
    static ColorRGBA32 FromRegion(const DecompressedRegion& region, int32_t x, int32_t y) { return RegionPixel32(region, x, y); }
};

// Checks of GetImagePixels: false (logged) when the rectangle is not positive or not inside.
bool CheckReadRectangle(int32_t width, int32_t height, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
{
    // Returns before the bounds checks, so a size of 0 or less gives this message even when the
    // position is wrong too.
    if (blockWidth < 1 || blockHeight < 1)
        return Refuse(kNotPositiveError);
    // Each applicable message replaces the one before; only the last is logged.
    char message[255];
    bool outside = false;
    // The comma keeps flag and text in one statement: the buffer has no initial content, so it may
    // be logged only where the flag was set together with it.
    if (x < 0)
        outside = true, std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        outside = true, std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
    // The sum is made in 64 bits, as x near INT_MAX would wrap to a negative number and pass. With
    // x = 3, blockWidth = 2 and width = 4, 5 > 4 is refused.
    if (static_cast<int64_t>(x) + blockWidth > width)
        outside = true, std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
    if (static_cast<int64_t>(y) + blockHeight > height)
        outside = true,
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
    if (outside)
        MORIX_LOG_ERROR("%s", message);
    return !outside;
}

// The uncompressed formats GetImagePixels reads.
bool IsRectangleReadableFormat(TextureFormat format)
{
    // This list is shorter than what ReadPixel decodes: RHalf or ARGB4444, for example, can be
    // read by single pixel but not by rectangle. A format added here must be handled by both
    // ReadPixel and ReadPixel32.
    switch (format)
    {
        case kTexFormatAlpha8:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatRGB565:
        case kTexFormatBGRA32:
        case kTexFormatRGBAHalf:
        case kTexFormatRGBAFloat:
        case kTexFormatRGB9e5: return true;
        default: return false;
    }
}

// The formats SetImagePixels writes.
bool IsRectangleWritableFormat(TextureFormat format)
{
    // Differs from the readable list: the one- and two-channel half and float formats are in,
    // BGRA32 is not. A format added here needs a case in WritePixel, or an error is logged for
    // every pixel of the rectangle.
    switch (format)
    {
        case kTexFormatAlpha8:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatRGB565:
        case kTexFormatRHalf:
        case kTexFormatRGHalf:
        case kTexFormatRGBAHalf:
        case kTexFormatRFloat:
        case kTexFormatRGFloat:
        case kTexFormatRGBAFloat:
        case kTexFormatRGB9e5: return true;
        default: return false;
    }
}

// The rectangle reads of both colour types.
template<typename Out>
bool ReadImageRectangle(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                        int32_t blockWidth, int32_t blockHeight, Out* out)
{
    // Runs first, so the address arithmetic and the region offsets below can rely on a rectangle
    // inside the image. On any refusal out is left untouched.
    if (!CheckReadRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (IsRegionDecodableFormat(format))
    {
        // One decode serves the whole rectangle, so a block is not decoded again for each of its
        // pixels.
        DecompressedRegion region = DecompressImageRegion(pixels, width, height, format, x, y, blockWidth, blockHeight);
        if (region.pixels == nullptr)
            return false;
        // The region begins at a block corner, so the rectangle starts at the remainder: x = 6
        // with 4-pixel blocks is column 2 of the region.
        const int32_t offsetX = x % region.blockEdge, offsetY = y % region.blockEdge;
        for (int32_t row = 0; row < blockHeight; ++row)
            for (int32_t column = 0; column < blockWidth; ++column)
                *out++ = PixelColor<Out>::FromRegion(region, offsetX + column, offsetY + row);
        FreeDecompressedRegion(region);
        return true;
    }
    // Region-decodable formats have returned by now, so the compressed ones that reach this point
    // cannot be decoded in part. Testing this before the list below gives them their own message.
    if (HasNoPixelBytes(format))
        return Refuse(kNotPartiallyDecodableError);
    if (!IsRectangleReadableFormat(format))
        return Refuse(kPixelReadError);
    for (int32_t row = 0; row < blockHeight; ++row)
        for (int32_t column = 0; column < blockWidth; ++column)
            *out++ = PixelColor<Out>::Read(PixelAddress(pixels, width, format, x + column, y + row), format);
    return true;
}

// One pixel of either colour type, with the coordinate rule applied on each axis.
template<typename Color>
Color ReadImagePixel(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, int32_t x,
                     int32_t y)
{
    // From here on the coordinates lie inside the image if it has a positive extent; for an empty
    // one the rule answers 0, which the later checks must still turn away.
    x = ApplyPixelCoordinateRule(x, width, clampX);
    y = ApplyPixelCoordinateRule(y, height, clampY);
    if (IsRegionDecodableFormat(format))
    {
        // Decodes the whole block around the pixel and allocates for it on each call, so reading
        // many pixels this way costs far more than one rectangle read.
        DecompressedRegion region = DecompressImageRegion(pixels, width, height, format, x, y, 1, 1);
        // Also the way out for an empty image: its 1 x 1 rectangle does not fit, so no region
        // comes back. Nothing is logged in this function on this path.
        if (region.pixels == nullptr)
            return PixelColor<Color>::White();
        const Color color = PixelColor<Color>::FromRegion(region, x % region.blockEdge, y % region.blockEdge);
        FreeDecompressedRegion(region);
        return color;
    }
    // The extents are tested because coordinate 0 of an empty image has no bytes behind it.
    if (HasNoPixelBytes(format) || width <= 0 || height <= 0)
    {
        MORIX_LOG_ERROR("%s", kPixelReadError);
        return PixelColor<Color>::White();
    }
    return PixelColor<Color>::Read(PixelAddress(pixels, width, format, x, y), format);
}
} // namespace

// Packs by dropping low bits where a channel has fewer than 8, while WritePixel rounds: byte 15
// becomes 0 in a 4-bit channel here, but 15 / 255 becomes 1 there. An unlisted format logs an
// error and leaves the pixel unchanged.
void WritePixel32(uint8_t* pixel, ColorRGBA32 c, TextureFormat format)
{
    const float scaled[4] = {c.r * kPixelByteToFloat, c.g * kPixelByteToFloat, c.b * kPixelByteToFloat, c.a * kPixelByteToFloat};
    switch (format)
    {
        case kTexFormatAlpha8: pixel[0] = c.a; break;
        // Green needs no shift: its upper four bits already sit at bits 4 to 7 of the word, so
        // masking is enough.
        case kTexFormatARGB4444: StoreWord16(pixel, (c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g & 0xF0) | c.b >> 4); break;
        case kTexFormatRGB24: pixel[0] = c.r, pixel[1] = c.g, pixel[2] = c.b; break;
        case kTexFormatRGBA32: pixel[0] = c.r, pixel[1] = c.g, pixel[2] = c.b, pixel[3] = c.a; break;
        case kTexFormatARGB32: pixel[0] = c.a, pixel[1] = c.r, pixel[2] = c.g, pixel[3] = c.b; break;
        case kTexFormatRGB565: StoreWord16(pixel, (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); break;
        case kTexFormatBGR24: pixel[0] = c.b, pixel[1] = c.g, pixel[2] = c.r; break;
        case kTexFormatRGBA4444: StoreWord16(pixel, (c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b & 0xF0) | c.a >> 4); break;
        case kTexFormatBGRA32: pixel[0] = c.b, pixel[1] = c.g, pixel[2] = c.r, pixel[3] = c.a; break;
        case kTexFormatRHalf: StoreHalves(pixel, scaled, 1); break;
        case kTexFormatRGHalf: StoreHalves(pixel, scaled, 2); break;
        case kTexFormatRGBAHalf: StoreHalves(pixel, scaled, 4); break;
        case kTexFormatRFloat: StoreFloats(pixel, scaled, 1); break;
        case kTexFormatRGFloat: StoreFloats(pixel, scaled, 2); break;
        case kTexFormatRGBFloat: StoreFloats(pixel, scaled, 3); break;
        case kTexFormatRGBAFloat: StoreFloats(pixel, scaled, 4); break;
        case kTexFormatABGR32: pixel[0] = c.a, pixel[1] = c.b, pixel[2] = c.g, pixel[3] = c.r; break;
        case kTexFormatLuminance8: pixel[0] = static_cast<uint8_t>(Luminance(c.r, c.g, c.b)); break;
        // The one alpha bit is set from the middle of the range, 128 and up, which agrees with
        // WritePixel, where alpha rounds to 1 from 0.5.
        case kTexFormatARGB1555: StoreWord16(pixel, (c.a >= 128 ? 1u : 0u) << 15 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3); break;
        default: MORIX_LOG_ERROR("%s", kPixelWriteError); break;
    }
}

// Fixed-point formats are clamped to 0 to 1 and rounded to the nearest level. Half and float
// formats get the channels without clamping, so values above 1 or below 0 are passed on. An
// unlisted format logs an error and writes nothing.
void WritePixel(uint8_t* pixel, const ColorRGBA& c, TextureFormat format)
{
    const float values[4] = {c.r, c.g, c.b, c.a};
    switch (format)
    {
        case kTexFormatAlpha8: pixel[0] = ToByte(c.a); break;
        case kTexFormatARGB4444:
            StoreWord16(pixel,
                        QuantizeUnit(c.a, 15) << 12 | QuantizeUnit(c.r, 15) << 8 | QuantizeUnit(c.g, 15) << 4 | QuantizeUnit(c.b, 15));
            break;
        case kTexFormatRGBA4444:
            StoreWord16(pixel,
                        QuantizeUnit(c.r, 15) << 12 | QuantizeUnit(c.g, 15) << 8 | QuantizeUnit(c.b, 15) << 4 | QuantizeUnit(c.a, 15));
            break;
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatBGR24:
        case kTexFormatBGRA32:
        // Each channel is a full byte here, so after rounding the byte writer only has to put them
        // in order and drops nothing.
        case kTexFormatABGR32: WritePixel32(pixel, ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)), format); break;
        case kTexFormatARGBFloat:
        {
            // Alpha comes first in memory, so the channels are reordered; ReadPixel undoes this by
            // taking alpha from index 0.
            const float argb[4] = {c.a, c.r, c.g, c.b};
            StoreFloats(pixel, argb, 4);
            break;
        }
        case kTexFormatRGB565: StoreWord16(pixel, QuantizeUnit(c.r, 31) << 11 | QuantizeUnit(c.g, 63) << 5 | QuantizeUnit(c.b, 31)); break;
        case kTexFormatRHalf: StoreHalves(pixel, values, 1); break;
        case kTexFormatRGHalf: StoreHalves(pixel, values, 2); break;
        case kTexFormatRGBAHalf: StoreHalves(pixel, values, 4); break;
        case kTexFormatRFloat: StoreFloats(pixel, values, 1); break;
        case kTexFormatRGFloat: StoreFloats(pixel, values, 2); break;
        case kTexFormatRGBFloat: StoreFloats(pixel, values, 3); break;
        case kTexFormatRGBAFloat: StoreFloats(pixel, values, 4); break;
        case kTexFormatRGB9e5:
        {
            const uint32_t word = EncodeRGB9e5(c.r, c.g, c.b);
            std::memcpy(pixel, &word, 4);
            break;
        }
        // The weighted sum is made from the unclamped channels and clamped afterwards, so a
        // channel above 1 can make up for darker ones.
        case kTexFormatLuminance8: pixel[0] = ToByte(Luminance(c.r, c.g, c.b)); break;
        case kTexFormatARGB1555:
            StoreWord16(pixel,
                        QuantizeUnit(c.a, 1) << 15 | QuantizeUnit(c.r, 31) << 10 | QuantizeUnit(c.g, 31) << 5 | QuantizeUnit(c.b, 31));
            break;
        default: MORIX_LOG_ERROR("%s", kPixelWriteError); break;
    }
}

// Channels a format lacks read as 255. Formats with float-like content go through ReadPixel and
// are then clamped and rounded to bytes.
ColorRGBA32 ReadPixel32(const uint8_t* pixel, TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return ColorRGBA32(255, 255, 255, pixel[0]);
        case kTexFormatARGB4444:
        {
            const uint32_t w = LoadWord16(pixel);
            // Multiplying by 17 repeats the four bits in both halves of the byte: 8 gives 136
            // (0x88) and 15 gives 255.
            return ColorRGBA32(((w >> 8) & 15) * 17, ((w >> 4) & 15) * 17, (w & 15) * 17, ((w >> 12) & 15) * 17);
        }
        case kTexFormatRGB24: return ColorRGBA32(pixel[0], pixel[1], pixel[2], 255);
        case kTexFormatRGBA32: return ColorRGBA32(pixel[0], pixel[1], pixel[2], pixel[3]);
        case kTexFormatARGB32: return ColorRGBA32(pixel[1], pixel[2], pixel[3], pixel[0]);
        case kTexFormatRGB565:
        {
            const uint32_t w = LoadWord16(pixel);
            return ColorRGBA32(Widen5((w >> 11) & 31), Widen6((w >> 5) & 63), Widen5(w & 31), 255);
        }
        case kTexFormatBGR24: return ColorRGBA32(pixel[2], pixel[1], pixel[0], 255);
        case kTexFormatRGBA4444:
        {
            const uint32_t w = LoadWord16(pixel);
            return ColorRGBA32(((w >> 12) & 15) * 17, ((w >> 8) & 15) * 17, ((w >> 4) & 15) * 17, (w & 15) * 17);
        }
        case kTexFormatBGRA32: return ColorRGBA32(pixel[2], pixel[1], pixel[0], pixel[3]);
        case kTexFormatABGR32: return ColorRGBA32(pixel[3], pixel[2], pixel[1], pixel[0]);
        case kTexFormatLuminance8: return ColorRGBA32(pixel[0], pixel[0], pixel[0], 255);
        case kTexFormatARGB1555:
        {
            const uint32_t w = LoadWord16(pixel);
            return ColorRGBA32(Widen5((w >> 10) & 31), Widen5((w >> 5) & 31), Widen5(w & 31), (w & 0x8000) ? 255 : 0);
        }
        // These cases must stay decoded by ReadPixel itself. If one of them were also listed among
        // the formats ReadPixel hands to ReadPixel32, the two would call each other without end.
        case kTexFormatARGBFloat:
        case kTexFormatRHalf:
        case kTexFormatRGHalf:
        case kTexFormatRGBAHalf:
        case kTexFormatRFloat:
        case kTexFormatRGFloat:
        case kTexFormatRGBAFloat:
        case kTexFormatRGB9e5:
        case kTexFormatRGBFloat:
        {
            const ColorRGBA value = ReadPixel(pixel, format);
            return ColorRGBA32(ToByte(value.r), ToByte(value.g), ToByte(value.b), ToByte(value.a));
        }
        default: MORIX_LOG_ERROR("%s", kPixelReadError); return kPixelWhite32;
    }
}

// Channels a format lacks read as 1, colour as well as alpha: an RHalf pixel gives (r, 1, 1, 1).
// Half and float values are not clamped.
ColorRGBA ReadPixel(const uint8_t* pixel, TextureFormat format)
{
    switch (format)
    {
        // All of these hold whole bytes per channel, so nothing is lost by reading bytes first and
        // dividing by 255. None of them may be handed back by ReadPixel32.
        case kTexFormatAlpha8:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatBGR24:
        case kTexFormatBGRA32:
        case kTexFormatABGR32:
        case kTexFormatLuminance8:
        {
            const ColorRGBA32 bytes = ReadPixel32(pixel, format);
            return ColorRGBA(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
        }
        case kTexFormatARGB4444:
        case kTexFormatRGBA4444:
        {
            const uint32_t w = LoadWord16(pixel);
            // The four nibbles from the top down; the two formats share this split and differ only
            // in whether alpha is the first or the last.
            const uint32_t n[4] = {(w >> 12) & 15, (w >> 8) & 15, (w >> 4) & 15, w & 15};
            // About 1 / 15, so nibble 15 gives 1.0. The 5- and 6-bit formats below do the same
            // with 1 / 31 and 1 / 63, rather than going through widened bytes.
            const float k = 0.06666667f;
            return format == kTexFormatARGB4444 ? ColorRGBA(n[1] * k, n[2] * k, n[3] * k, n[0] * k)
                                                : ColorRGBA(n[0] * k, n[1] * k, n[2] * k, n[3] * k);
        }
        case kTexFormatRGB565:
        {
            const uint32_t w = LoadWord16(pixel);
            return ColorRGBA(((w >> 11) & 31) * 0.032258064f, ((w >> 5) & 63) * 0.015873017f, (w & 31) * 0.032258064f, 1.0f);
        }
        case kTexFormatARGBFloat: return ColorRGBA(LoadFloat(pixel, 1), LoadFloat(pixel, 2), LoadFloat(pixel, 3), LoadFloat(pixel, 0));
        case kTexFormatRHalf: return ColorRGBA(LoadHalf(pixel, 0), 1.0f, 1.0f, 1.0f);
        case kTexFormatRGHalf: return ColorRGBA(LoadHalf(pixel, 0), LoadHalf(pixel, 1), 1.0f, 1.0f);
        case kTexFormatRGBAHalf: return ColorRGBA(LoadHalf(pixel, 0), LoadHalf(pixel, 1), LoadHalf(pixel, 2), LoadHalf(pixel, 3));
        case kTexFormatRFloat: return ColorRGBA(LoadFloat(pixel, 0), 1.0f, 1.0f, 1.0f);
        case kTexFormatRGFloat: return ColorRGBA(LoadFloat(pixel, 0), LoadFloat(pixel, 1), 1.0f, 1.0f);
        case kTexFormatRGBAFloat: return ColorRGBA(LoadFloat(pixel, 0), LoadFloat(pixel, 1), LoadFloat(pixel, 2), LoadFloat(pixel, 3));
        case kTexFormatRGBFloat: return ColorRGBA(LoadFloat(pixel, 0), LoadFloat(pixel, 1), LoadFloat(pixel, 2), 1.0f);
        case kTexFormatRGB9e5:
        {
            uint32_t w;
            std::memcpy(&w, pixel, 4);
            // Undoes EncodeRGB9e5: the top five bits hold the exponent, and 24 is the bias of 15
            // plus the 9 mantissa bits. Exponent 16 gives a scale of 1 / 256, so mantissa 256
            // reads as 1.0.
            const float scale = std::ldexp(1.0f, static_cast<int>(w >> 27) - 24);
            return ColorRGBA((w & 511) * scale, ((w >> 9) & 511) * scale, ((w >> 18) & 511) * scale, 1.0f);
        }
        case kTexFormatARGB1555:
        {
            const uint32_t w = LoadWord16(pixel);
            return ColorRGBA(((w >> 10) & 31) * 0.032258064f, ((w >> 5) & 31) * 0.032258064f, (w & 31) * 0.032258064f,
                             (w >> 15) ? 1.0f : 0.0f);
        }
        default: MORIX_LOG_ERROR("%s", kPixelReadError); return kPixelWhite;
    }
}

// The largest channel sets the exponent for all three, so small channels next to a large one lose
// precision. For (1, 0.5, 0) the exponent is 16 and the scale 1 / 256, giving mantissas 256, 128
// and 0.
uint32_t EncodeRGB9e5(float r, float g, float b)
{
    constexpr float kMaxValue = 65408.0f; // (511 / 512) x 2^16
    // Written as v > 0 so that NaN fails the test and becomes 0, along with negative values.
    const auto clampComponent = [](float v) { return v > 0.0f ? (v < kMaxValue ? v : kMaxValue) : 0.0f; };
    const float red = clampComponent(r), green = clampComponent(g), blue = clampComponent(b);
    const float largest = std::fmax(red, std::fmax(green, blue));
    // Zero is kept away from log2, whose minus infinity cannot be cast to int. The floor of -16
    // makes the stored exponent at least 0; the upper clamp keeps it at 31 or less, which fits its
    // five bits.
    int exponent = (largest > 0.0f ? std::max(-16, static_cast<int>(std::floor(std::log2(largest)))) : -16) + 16;
    float scale = std::ldexp(1.0f, exponent - 24);
    // Rounding can lift the largest mantissa to 512, one more than nine bits hold. For 0.9999 the
    // exponent is 15 and 0.9999 x 512 rounds to 512; with exponent 16 it becomes 256. Without this
    // step the mask below would turn it into 0. The maximum value gives exactly 511, so the
    // exponent cannot pass 31.
    if (static_cast<int>(std::floor(largest / scale + 0.5f)) == 512)
    {
        ++exponent;
        scale *= 2.0f;
    }
    const auto mantissa = [scale](float v) { return static_cast<uint32_t>(std::floor(v / scale + 0.5f)) & 511u; };
    return mantissa(red) | mantissa(green) << 9 | mantissa(blue) << 18 | static_cast<uint32_t>(exponent) << 27;
}

// Takes 64 bits so that callers can pass a coordinate plus one without overflow.
int32_t ApplyPixelCoordinateRule(int64_t coordinate, int32_t extent, bool clamp)
{
    if (coordinate >= 0 && coordinate < extent)
        return static_cast<int32_t>(coordinate);
    // On an extent of 4, -5 gives 0 and 9 gives 3. An extent below 1 gives 0, never -1.
    if (clamp)
        return coordinate < 0 || extent < 1 ? 0 : extent - 1;
    if (extent <= 0)
        return 0;
    // 64-bit: c + (1 - c / N) x N overflows 32 bits for c near INT_MIN.
    int64_t c = coordinate;
    // Division rounds toward zero, so this adds enough whole extents to make c positive: -7 on 4
    // adds 8 and gives 1; -8 adds 12 and gives 4, which the remainder below turns into 0.
    if (c < 0)
        c += (1 - c / extent) * extent;
    return static_cast<int32_t>(c % extent);
}

ColorRGBA GetImagePixel(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, int32_t x,
                        int32_t y)
{
    return ReadImagePixel<ColorRGBA>(pixels, width, height, format, clampX, clampY, x, y);
}

ColorRGBA32 GetImagePixel32(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, int32_t x,
                            int32_t y)
{
    return ReadImagePixel<ColorRGBA32>(pixels, width, height, format, clampX, clampY, x, y);
}

// Blends the four texels around (width x u, height x v). With width 4, u = 0.5 falls at 2.0 and
// yields column 2 unmixed; u = 1 falls at 4, which is column 3 when clamped and column 0 when
// repeated.
ColorRGBA GetImagePixelBilinear(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY,
                                float u, float v)
{
    // Positions beyond the 32-bit range (or NaN) are held at its ends before flooring.
    const auto floorToInt = [](float value) -> int64_t {
        const float limit = 2147483520.0f;
        // NaN fails every comparison, so the negated form sends it to the low end together with
        // minus infinity; value <= -limit would let it through to the cast.
        if (!(value > -limit))
            return -static_cast<int64_t>(limit);
        if (value > limit)
            return static_cast<int64_t>(limit);
        return static_cast<int64_t>(std::floor(value));
    };
    const float fxPosition = static_cast<float>(width) * u, fyPosition = static_cast<float>(height) * v;
    const int64_t x0 = floorToInt(fxPosition), y0 = floorToInt(fyPosition);
    // The weight of the right-hand texel: position 2.25 mixes 0.75 of column 2 with 0.25 of column
    // 3. A position that is infinite or NaN gets weight 0, as the subtraction would carry it into
    // the result.
    const float fx = std::isfinite(fxPosition) ? fxPosition - static_cast<float>(x0) : 0.0f;
    const float fy = std::isfinite(fyPosition) ? fyPosition - static_cast<float>(y0) : 0.0f;
    // True when all four texels lie in the image without the coordinate rule, so they form one 2 x
    // 2 rectangle.
    const bool inside = x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height;

    ColorRGBA texels[4];
    if (IsRegionDecodableFormat(format) && inside)
    {
        // One decode for all four texels, even when they cross a block edge: x0 = 3 with 4-pixel
        // blocks decodes two blocks across, and ox + 1 = 4 lands in the second.
        DecompressedRegion region =
            DecompressImageRegion(pixels, width, height, format, static_cast<int32_t>(x0), static_cast<int32_t>(y0), 2, 2);
        if (region.pixels == nullptr)
            return kPixelWhite;
        const int32_t ox = static_cast<int32_t>(x0 % region.blockEdge), oy = static_cast<int32_t>(y0 % region.blockEdge);
        texels[0] = RegionPixel(region, ox, oy);
        texels[1] = RegionPixel(region, ox + 1, oy);
        texels[2] = RegionPixel(region, ox, oy + 1);
        texels[3] = RegionPixel(region, ox + 1, oy + 1);
        FreeDecompressedRegion(region);
    }
    else if (IsRegionDecodableFormat(format))
    {
        // Clamped or repeated texels need not be neighbours, so each gets a decode of its own. Bit
        // 0 of i picks the column and bit 1 the row. GetImagePixel applies the rule again, which
        // leaves resolved coordinates as they are.
        for (int i = 0; i < 4; ++i)
            texels[i] = GetImagePixel(pixels, width, height, format, clampX, clampY, ApplyPixelCoordinateRule(x0 + (i & 1), width, clampX),
                                      ApplyPixelCoordinateRule(y0 + (i >> 1), height, clampY));
    }
    else if (HasNoPixelBytes(format) || width <= 0 || height <= 0)
    {
        MORIX_LOG_ERROR("%s", kPixelReadError);
        return kPixelWhite;
    }
    else
    {
        for (int i = 0; i < 4; ++i)
        {
            const int32_t tx = ApplyPixelCoordinateRule(x0 + (i & 1), width, clampX);
            const int32_t ty = ApplyPixelCoordinateRule(y0 + (i >> 1), height, clampY);
            texels[i] = ReadPixel(PixelAddress(pixels, width, format, tx, ty), format);
        }
    }
    ColorRGBA result;
    // Mixes along each row first, then between the two rows; alpha is blended like the colour
    // channels, with no weighting of colour by alpha.
    for (int c = 0; c < 4; ++c)
        result[c] = (texels[0][c] * (1.0f - fx) + texels[1][c] * fx) * (1.0f - fy) + (texels[2][c] * (1.0f - fx) + texels[3][c] * fx) * fy;
    return result;
}

bool GetImagePixels(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t blockWidth,
                    int32_t blockHeight, ColorRGBA* out)
{
    return ReadImageRectangle(pixels, width, height, format, x, y, blockWidth, blockHeight, out);
}

bool GetImagePixels32(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t blockWidth,
                      int32_t blockHeight, ColorRGBA32* out)
{
    return ReadImageRectangle(pixels, width, height, format, x, y, blockWidth, blockHeight, out);
}

// Every check comes before the first write, so a refused call leaves the image as it was. Colours
// are consumed row by row, and any beyond the area are ignored.
bool SetImagePixels(uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t blockWidth,
                    int32_t blockHeight, int32_t colorCount, const ColorRGBA* colors)
{
    if (IsCompressedTextureFormat(format))
        return Refuse(kPixelWriteError);
    if (blockWidth < 1 || blockHeight < 1)
        return Refuse(kNotPositiveError);
    // The product is checked for overflow, since a wrapped area could look small enough: 65536 x
    // 65536 would wrap to 0 in 32 bits. Such a size is reported as an array error.
    int32_t area = 0;
    if (__builtin_mul_overflow(blockWidth, blockHeight, &area) || colorCount < area)
        return Refuse(kArraySizeError);
    if (x < 0 || y < 0 || static_cast<int64_t>(x) + blockWidth > width || static_cast<int64_t>(y) + blockHeight > height)
        return Refuse(kOutOfBoundsError);
    if (!IsRectangleWritableFormat(format))
        return Refuse(kPixelWriteError);
    // The cast only undoes the const that PixelAddress adds; the caller's memory came in as
    // writable.
    for (int32_t row = 0; row < blockHeight; ++row)
        for (int32_t column = 0; column < blockWidth; ++column)
            WritePixel(const_cast<uint8_t*>(PixelAddress(pixels, width, format, x + column, y + row)), *colors++, format);
    return true;
}

// Const because the buffer object itself does not change, only the pixels it refers to. An invalid
// buffer is left alone without a message.
void ImageBuffer::SetPixel(int32_t x, int32_t y, bool clampX, bool clampY, const ColorRGBA& color) const
{
    if (!IsValid())
        return;
    x = ApplyPixelCoordinateRule(x, m_Width, clampX);
    y = ApplyPixelCoordinateRule(y, m_Height, clampY);
    // Goes through GetRow instead of PixelAddress, because a buffer carries its own row size,
    // which need not be width times pixel size.
    WritePixel(GetRow(y) + static_cast<int64_t>(x) * GetBytesPerPixel(m_Format), color, m_Format);
}

// Widens the rectangle to whole blocks, then decodes them one row of blocks at a time. On failure
// the pixel pointer stays null, and callers must test it before using the other fields.
DecompressedRegion DecompressImageRegion(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                                         int32_t regionWidth, int32_t regionHeight)
{
    DecompressedRegion region;
    const int32_t n = GetTextureFormatBlockEdge(format);
    if (!IsRegionDecodableFormat(format) || pixels == nullptr || x < 0 || y < 0 || regionWidth < 1 || regionHeight < 1 ||
        static_cast<int64_t>(x) + regionWidth > width || static_cast<int64_t>(y) + regionHeight > height)
        return region;
    // Rounds down to the block corner and the size up to whole blocks: x = 6 and regionWidth = 3
    // with 4-pixel blocks give x0 = 4 and (3 + 2 + 3) / 4 x 4 = 8, which covers columns 4 to 11.
    // This may reach past the image edge, into the padding of its last block.
    const int32_t x0 = x - x % n, y0 = y - y % n;
    const int32_t decodedWidth = (regionWidth + (x - x0) + n - 1) / n * n;
    const int32_t decodedHeight = (regionHeight + (y - y0) + n - 1) / n * n;
    region.isFloat = format == kTexFormatBC6H;
    const TextureFormat outputFormat = region.isFloat ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    const uint64_t bytes = GetImageByteSize(decodedWidth, decodedHeight, outputFormat);
    // The memory may be refused, or the size may come back as 0; both end in the null pointer
    // tested next.
    region.pixels = bytes > 0 ? static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, bytes, 16)) : nullptr;
    if (region.pixels == nullptr)
        return region;
    region.blockEdge = n;
    region.rowLength = decodedWidth;
    const int32_t pixelBytes = GetBytesPerPixel(outputFormat);
    for (int32_t k = 0; k * n < decodedHeight; ++k)
    {
        // Skips the block rows above, then the blocks to the left. In an image 16 wide with
        // 4-pixel blocks, x0 = 4 and y0 = 4 skip 4 + 1 = 5 blocks. A width below one block counts
        // as a full block, as that is what is stored.
        const uint8_t* source = pixels + GetImageByteSize(x0, n, format) + GetImageByteSize(width > n ? width : n, y0 + k * n, format);
        // Each pass fills n decoded rows, so the rows of all passes lie one after another: with n
        // = 4, 8 pixels per row and 4 bytes per pixel, pass 1 starts at byte 128.
        uint8_t* destination = region.pixels + static_cast<uint64_t>(k) * n * decodedWidth * pixelBytes;
        DecompressTextureImage(format, outputFormat, decodedWidth, n, source, decodedWidth, n, destination);
    }
    return region;
}

// Uses the same memory label as the allocation; the two must change together. Clearing the pointer
// marks the region as empty for later tests.
void FreeDecompressedRegion(DecompressedRegion& region)
{
    MORIX_FREE(kMemTempAlloc, region.pixels);
    region.pixels = nullptr;
}

// Alpha16 is handled by its own loop, and the rest goes through BlitImage between two views of the
// caller's memory. Unusable arguments end the call with no result value to tell the caller.
void ConvertImageToRGBA32(const uint8_t* pixels, TextureFormat format, uint8_t* destination, int32_t width, int32_t height,
                          int32_t destinationRowBytes)
{
    if (format == kTexFormatAlpha16)
    {
        if (pixels == nullptr || destination == nullptr || width <= 0 || height <= 0)
            return;
        for (int32_t y = 0; y < height; ++y)
        {
            // Source rows are tightly packed at 2 bytes per pixel, while destination rows follow
            // the caller's row size.
            const uint8_t* row = pixels + static_cast<int64_t>(y) * width * 2;
            uint8_t* out = destination + static_cast<int64_t>(y) * destinationRowBytes;
            for (int32_t x = 0; x < width; ++x)
            {
                // The second byte is the high one in little-endian order. The low byte is dropped
                // without rounding: 0x12FF gives grey 0x12, with alpha set to opaque.
                const uint8_t high = row[2 * x + 1];
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = high;
                out[4 * x + 3] = 255;
            }
        }
        return;
    }
    ImageBuffer source, target;
    source.InitView(width, height, GetRowBytes(width, format), format, const_cast<uint8_t*>(pixels));
    target.InitView(width, height, destinationRowBytes, kTexFormatRGBA32, destination);
    if (source.IsValid() && target.IsValid())
        BlitImage(source, target, kBlitModeCopy);
}

void ReadPixel32(const uint8_t* pixel, TextureFormat format, ColorRGBA32& color) { color = ReadPixel32(pixel, format); }

void ReadPixel(const uint8_t* pixel, TextureFormat format, ColorRGBA& color) { color = ReadPixel(pixel, format); }
} // namespace morix

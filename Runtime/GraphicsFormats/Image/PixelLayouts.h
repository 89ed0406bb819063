#pragma once
// The channel layout of every uncompressed TextureFormat, as the row converters, the blitter,
// the scalers and the 32-bit row operations read it. Constant records: any thread.
//
// An integer format is one little-endian word of 1 to 4 bytes whose channels are bit fields;
// float and half formats are arrays of 32- or 16-bit IEEE floats, each channel naming the
// array element that holds it. Formats without a record of their own (compressed ones,
// RGB9e5, Alpha16 ...) read the RGBA32 record.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
// Integer formats: a field of `bits` bits at `shift`, mask ((1 << bits) - 1) << shift; 0 bits
// for a missing channel. Float and half formats: bits is 1 when present, shift the element
// index and mask 1 << index.
struct PixelChannel
{
    uint32_t bits;
    uint32_t shift;
    uint32_t mask;
};

enum PixelChannelIndex : int
{
    kPixelChannelLuminance = 0,
    kPixelChannelAlpha = 1,
    kPixelChannelRed = 2,
    kPixelChannelGreen = 3,
    kPixelChannelBlue = 4,
    kPixelChannelCount = 5,
};

struct PixelLayout
{
    // Exactly one kind is set.
    bool isInteger;
    bool isFloat;
    bool isHalf;
    int32_t bytesPerPixel;
    // Luminance, alpha, red, green, blue (PixelChannelIndex); luminance is absent everywhere.
    PixelChannel channels[kPixelChannelCount];

    constexpr const PixelChannel& Alpha() const { return channels[kPixelChannelAlpha]; }
    constexpr const PixelChannel& Red() const { return channels[kPixelChannelRed]; }
    constexpr const PixelChannel& Green() const { return channels[kPixelChannelGreen]; }
    constexpr const PixelChannel& Blue() const { return channels[kPixelChannelBlue]; }
};

namespace pixel_layout_detail
{
constexpr PixelChannel Field(uint32_t bits, uint32_t shift) { return {bits, shift, bits != 0 ? ((1u << bits) - 1u) << shift : 0u}; }
constexpr PixelChannel Element(uint32_t index) { return {1, index, 1u << index}; }
constexpr PixelChannel kNone{0, 0, 0};

// The pixel's bytes are the format table's.
constexpr PixelLayout Integer(TextureFormat format, PixelChannel alpha, PixelChannel red, PixelChannel green, PixelChannel blue)
{
    return {true, false, false, GetBytesPerPixel(format), {kNone, alpha, red, green, blue}};
}
constexpr PixelLayout Floats(TextureFormat format, bool half, PixelChannel alpha, PixelChannel red, PixelChannel green, PixelChannel blue)
{
    return {false, !half, half, GetBytesPerPixel(format), {kNone, alpha, red, green, blue}};
}
} // namespace pixel_layout_detail

constexpr PixelLayout GetPixelLayout(TextureFormat format)
{
    using namespace pixel_layout_detail;
    // clang-format off
    switch (format)
    {
        case kTexFormatAlpha8:    return Integer(format, Field(8, 0),  kNone,        kNone,        kNone);
        case kTexFormatARGB4444:  return Integer(format, Field(4, 12), Field(4, 8),  Field(4, 4),  Field(4, 0));
        case kTexFormatRGB24:     return Integer(format, kNone,        Field(8, 0),  Field(8, 8),  Field(8, 16));
        case kTexFormatARGB32:    return Integer(format, Field(8, 0),  Field(8, 8),  Field(8, 16), Field(8, 24));
        case kTexFormatRGB565:    return Integer(format, kNone,        Field(5, 11), Field(6, 5),  Field(5, 0));
        case kTexFormatBGR24:     return Integer(format, kNone,        Field(8, 16), Field(8, 8),  Field(8, 0));
        case kTexFormatRGBA4444:  return Integer(format, Field(4, 0),  Field(4, 12), Field(4, 8),  Field(4, 4));
        case kTexFormatBGRA32:    return Integer(format, Field(8, 24), Field(8, 16), Field(8, 8),  Field(8, 0));
        case kTexFormatPacked16:
        case kTexFormatRG16:      return Integer(format, kNone,        Field(8, 8),  Field(8, 0),  kNone);
        case kTexFormatR8:        return Integer(format, kNone,        Field(8, 0),  kNone,        kNone);
        case kTexFormatABGR32:    return Integer(format, Field(8, 0),  Field(8, 24), Field(8, 16), Field(8, 8));
        case kTexFormatARGB1555:  return Integer(format, Field(1, 15), Field(5, 10), Field(5, 5),  Field(5, 0));
        case kTexFormatARGBFloat: return Floats(format, false, Element(0), Element(1), Element(2), Element(3));
        case kTexFormatRFloat:    return Floats(format, false, kNone,      Element(0), kNone,      kNone);
        case kTexFormatRGFloat:   return Floats(format, false, kNone,      Element(0), Element(1), kNone);
        case kTexFormatRGBAFloat: return Floats(format, false, Element(3), Element(0), Element(1), Element(2));
        case kTexFormatRGBFloat:  return Floats(format, false, kNone,      Element(0), Element(1), Element(2));
        case kTexFormatRHalf:     return Floats(format, true,  kNone,      Element(0), kNone,      kNone);
        case kTexFormatRGHalf:    return Floats(format, true,  kNone,      Element(0), Element(1), kNone);
        case kTexFormatRGBAHalf:  return Floats(format, true,  Element(3), Element(0), Element(1), Element(2));
        default:                  return Integer(kTexFormatRGBA32, Field(8, 24), Field(8, 0),  Field(8, 8),  Field(8, 16));
    }
    // clang-format on
}
} // namespace morix

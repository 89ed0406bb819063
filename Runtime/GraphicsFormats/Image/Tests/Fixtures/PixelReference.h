#pragma once
// A reference of the pixel rules, written per channel and per pixel from the PixelLayout
// records and the conversion rules, without the converters' tables or tricks: integer channels
// widened by repeating their bits and narrowed by truncation, luminance from single-precision
// products, halves decoded with ldexp and encoded by rounding ties away from zero in double
// precision. The image tests hold the converters, the blitter and the scalers to it.
//
// ExactBuffer gives blocks from malloc of exactly the asked size, so that the address
// sanitizer stops on any byte read or written past a row or an image.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/GraphicsFormats/Image/PixelLayouts.h"

namespace morix::test
{
// The 12 formats of the integer converter table and the 8 of the float table.
inline const std::vector<TextureFormat>& IntegerTableFormats()
{
    static const std::vector<TextureFormat> formats = {kTexFormatLuminance8, kTexFormatAlpha8,   kTexFormatRGB565, kTexFormatRGB24,
                                                       kTexFormatARGB1555,   kTexFormatARGB4444, kTexFormatARGB32, kTexFormatBGR24,
                                                       kTexFormatABGR32,     kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatRGBA32};
    return formats;
}
inline const std::vector<TextureFormat>& FloatTableFormats()
{
    static const std::vector<TextureFormat> formats = {kTexFormatRFloat,    kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat,
                                                       kTexFormatARGBFloat, kTexFormatRHalf,   kTexFormatRGHalf,   kTexFormatRGBAHalf};
    return formats;
}

inline int ReferenceBytesPerPixel(TextureFormat format)
{
    return format == kTexFormatLuminance8 ? 1 : GetPixelLayout(format).bytesPerPixel;
}

// Channels in the order alpha, red, green, blue.
constexpr int kReferenceChannels[4] = {kPixelChannelAlpha, kPixelChannelRed, kPixelChannelGreen, kPixelChannelBlue};

struct BytePixel
{
    // Alpha, red, green, blue as 8-bit values; present tells which the format has.
    uint32_t value[4] = {};
    bool present[4] = {};
};

inline uint32_t ReadWord(const uint8_t* pixel, int bytes)
{
    uint32_t word = 0;
    for (int i = 0; i < bytes; ++i)
        word |= uint32_t(pixel[i]) << (8 * i);
    return word;
}

inline void WriteWord(uint8_t* pixel, int bytes, uint32_t word)
{
    for (int i = 0; i < bytes; ++i)
        pixel[i] = static_cast<uint8_t>(word >> (8 * i));
}

// A field's bits repeated from the top until 8 bits are filled.
inline uint32_t ReplicateTo8(uint32_t value, uint32_t bits)
{
    uint32_t result = 0;
    for (int position = 8 - int(bits); position > -int(bits); position -= int(bits))
        result |= position >= 0 ? value << position : value >> -position;
    return result & 0xFF;
}

inline BytePixel DecodeIntegerPixel(TextureFormat format, const uint8_t* pixel)
{
    BytePixel decoded;
    if (format == kTexFormatLuminance8)
    {
        decoded.value[0] = 255;
        decoded.value[1] = decoded.value[2] = decoded.value[3] = pixel[0];
        decoded.present[0] = false;
        decoded.present[1] = decoded.present[2] = decoded.present[3] = true;
        return decoded;
    }
    const PixelLayout layout = GetPixelLayout(format);
    const uint32_t word = ReadWord(pixel, layout.bytesPerPixel);
    for (int c = 0; c < 4; ++c)
    {
        const PixelChannel& channel = layout.channels[kReferenceChannels[c]];
        decoded.present[c] = channel.bits != 0;
        decoded.value[c] = channel.bits != 0 ? ReplicateTo8((word >> channel.shift) & ((1u << channel.bits) - 1), channel.bits) : 0;
    }
    return decoded;
}

inline uint32_t ReferenceLuminance(uint32_t red, uint32_t green, uint32_t blue)
{
    return static_cast<uint32_t>(static_cast<float>(red) * 0.299f) + static_cast<uint32_t>(static_cast<float>(green) * 0.587f) +
           static_cast<uint32_t>(static_cast<float>(blue) * 0.114f);
}

// A missing alpha becomes all ones, a missing colour 0.
inline void EncodeIntegerPixel(TextureFormat format, const BytePixel& pixel, uint8_t* out)
{
    uint32_t value[4];
    for (int c = 0; c < 4; ++c)
        value[c] = pixel.present[c] ? pixel.value[c] : (c == 0 ? 255u : 0u);
    if (format == kTexFormatLuminance8)
    {
        out[0] = static_cast<uint8_t>(ReferenceLuminance(value[1], value[2], value[3]));
        return;
    }
    const PixelLayout layout = GetPixelLayout(format);
    uint32_t word = 0;
    for (int c = 0; c < 4; ++c)
    {
        const PixelChannel& channel = layout.channels[kReferenceChannels[c]];
        if (channel.bits != 0)
            word |= (value[c] >> (8 - channel.bits)) << channel.shift;
    }
    WriteWord(out, layout.bytesPerPixel, word);
}

// ---- Halves

inline float ReferenceHalfToFloat(uint16_t half)
{
    const bool negative = (half & 0x8000) != 0;
    const int exponent = (half >> 10) & 31;
    const int mantissa = half & 1023;
    if (exponent == 31)
    {
        // Infinities and NaNs keep their payload in the top mantissa bits.
        const uint32_t bits = (negative ? 0x80000000u : 0u) | 0x7F800000u | uint32_t(mantissa) << 13;
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    const double magnitude = exponent == 0 ? std::ldexp(double(mantissa), -24) : std::ldexp(double(mantissa + 1024), exponent - 25);
    return static_cast<float>(negative ? -magnitude : magnitude);
}

// Nearest half, ties away from zero; 65520 and up become infinity, NaNs keep their top ten
// mantissa bits with 0x100 set.
inline uint16_t ReferenceFloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    if (std::isnan(value))
        return static_cast<uint16_t>(sign | 0x7C00 | ((bits & 0x7FFFFF) >> 13) | 0x100);
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude >= 65520.0)
        return static_cast<uint16_t>(sign | 0x7C00);
    if (magnitude < std::ldexp(1.0, -14))
        return static_cast<uint16_t>(sign | static_cast<uint16_t>(std::floor(magnitude / std::ldexp(1.0, -24) + 0.5)));
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    // magnitude in [2^(exponent-1), 2^exponent): eleven significant bits.
    double steps = std::floor(magnitude / std::ldexp(1.0, exponent - 11) + 0.5);
    int halfExponent = exponent - 1;
    if (steps >= 2048.0)
    {
        steps /= 2;
        ++halfExponent;
    }
    return static_cast<uint16_t>(sign | (halfExponent + 15) << 10 | (static_cast<int>(steps) - 1024));
}

// ---- Float and half pixels: alpha, red, green, blue as floats, or their raw element bits.

struct FloatPixel
{
    float value[4] = {};
    uint32_t raw[4] = {};
    bool present[4] = {};
};

inline FloatPixel DecodeFloatPixel(TextureFormat format, const uint8_t* pixel)
{
    const PixelLayout layout = GetPixelLayout(format);
    FloatPixel decoded;
    for (int c = 0; c < 4; ++c)
    {
        const PixelChannel& channel = layout.channels[kReferenceChannels[c]];
        decoded.present[c] = channel.bits != 0;
        if (channel.bits == 0)
            continue;
        if (layout.isHalf)
        {
            uint16_t half;
            std::memcpy(&half, pixel + channel.shift * 2, 2);
            decoded.raw[c] = half;
            decoded.value[c] = ReferenceHalfToFloat(half);
        }
        else
        {
            std::memcpy(&decoded.raw[c], pixel + channel.shift * 4, 4);
            std::memcpy(&decoded.value[c], pixel + channel.shift * 4, 4);
        }
    }
    return decoded;
}

// Channels matched by name; a missing one becomes 1.0; between elements of one size the bits
// pass unchanged. sourceIsHalf says what the raw bits are.
inline void EncodeFloatPixel(TextureFormat format, const FloatPixel& pixel, bool sourceIsHalf, uint8_t* out)
{
    const PixelLayout layout = GetPixelLayout(format);
    for (int c = 0; c < 4; ++c)
    {
        const PixelChannel& channel = layout.channels[kReferenceChannels[c]];
        if (channel.bits == 0)
            continue;
        if (layout.isHalf)
        {
            uint16_t half = 0x3C00;
            if (pixel.present[c])
                half = sourceIsHalf ? static_cast<uint16_t>(pixel.raw[c]) : ReferenceFloatToHalf(pixel.value[c]);
            std::memcpy(out + channel.shift * 2, &half, 2);
        }
        else
        {
            float value = 1.0f;
            if (pixel.present[c])
                value = sourceIsHalf ? pixel.value[c] : std::bit_cast<float>(pixel.raw[c]);
            std::memcpy(out + channel.shift * 4, &value, 4);
        }
    }
}

// ARGB32 bytes as floats: each byte times the float nearest 1/255.
inline FloatPixel ARGB32AsFloats(const uint8_t* pixel)
{
    const float scale = std::bit_cast<float>(0x3B808081u);
    FloatPixel decoded;
    for (int c = 0; c < 4; ++c)
    {
        decoded.present[c] = true;
        decoded.value[c] = static_cast<float>(pixel[c]) * scale;
        decoded.raw[c] = std::bit_cast<uint32_t>(decoded.value[c]);
    }
    return decoded;
}

inline uint8_t FloatToByteReference(float value)
{
    if (std::isnan(value) || value < 0.0f)
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    return static_cast<uint8_t>(std::trunc(value * 255.0f + 0.5f));
}

// A float or half pixel as ARGB32 bytes; a missing channel becomes 255.
inline void FloatsAsARGB32(const FloatPixel& pixel, uint8_t* out)
{
    for (int c = 0; c < 4; ++c)
        out[c] = pixel.present[c] ? FloatToByteReference(pixel.value[c]) : 255;
}

// ---- Buffers

class ExactBuffer
{
public:
    explicit ExactBuffer(size_t size) : m_Size(size), m_Bytes(static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1))) {}
    ~ExactBuffer() { std::free(m_Bytes); }
    ExactBuffer(const ExactBuffer&) = delete;
    ExactBuffer& operator=(const ExactBuffer&) = delete;
    uint8_t* Data() const { return m_Bytes; }
    size_t Size() const { return m_Size; }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(m_Bytes, m_Bytes + m_Size); }

private:
    size_t m_Size;
    uint8_t* m_Bytes;
};

inline void FillRandom(uint8_t* bytes, size_t size, std::mt19937& random)
{
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(random());
}

// Random floats in [-0.25, 1.25], with now and then an infinity, a NaN or a tiny value.
inline float RandomFloatValue(std::mt19937& random)
{
    const uint32_t pick = random() % 64;
    if (pick == 0)
        return std::numeric_limits<float>::infinity();
    if (pick == 1)
        return -std::numeric_limits<float>::quiet_NaN();
    if (pick == 2)
        return 1e-30f;
    return std::uniform_real_distribution<float>(-0.25f, 1.25f)(random);
}

inline void FillRandomPixels(TextureFormat format, uint8_t* bytes, size_t pixels, std::mt19937& random)
{
    const PixelLayout layout = GetPixelLayout(format);
    if (format == kTexFormatLuminance8 || layout.isInteger)
    {
        FillRandom(bytes, pixels * ReferenceBytesPerPixel(format), random);
        return;
    }
    const size_t elements = pixels * layout.bytesPerPixel / (layout.isHalf ? 2 : 4);
    for (size_t i = 0; i < elements; ++i)
    {
        const float value = RandomFloatValue(random);
        if (layout.isHalf)
        {
            const uint16_t half = ReferenceFloatToHalf(value);
            std::memcpy(bytes + i * 2, &half, 2);
        }
        else
            std::memcpy(bytes + i * 4, &value, 4);
    }
}
} // namespace morix::test

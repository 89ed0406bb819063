/*
 * Packs linear colours and directions into 32-bit texels and unpacks the two colour forms again.
 * The RGB9e5 pair shares one exponent between three 9-bit mantissas, while the RGBM pair shares an
 * 8-bit multiplier. Both encoders choose the shared part from the largest channel, so the smaller
 * channels lose precision first.
 */
#include "PlatformLayers/Enlighten/EnlightenFormats.h"

#include <algorithm>
#include <cmath>

namespace Enlighten
{
namespace
{
constexpr int kMantissaBits = 9;
constexpr int kExponentBias = 15;
constexpr float kRgb9e5Max = 65408.0f; // (511 / 512) x 2^16

float ClampRgb9e5(float value)
{
    if (!(value > 0.0f)) // negative and NaN
        return 0.0f;
    return value < kRgb9e5Max ? value : kRgb9e5Max;
}

uint8_t ToByte(float value)
{
    value = std::clamp(value, 0.0f, 1.0f);
    return uint8_t(std::lround(value * 255.0f));
}
} // namespace

uint32_t EncodeRgb9e5(float red, float green, float blue)
{
    float r = ClampRgb9e5(red), g = ClampRgb9e5(green), b = ClampRgb9e5(blue);
    float largest = std::max(r, std::max(g, b));
    int exponent = 0; // floor(log2(largest)) + 1 from frexp's [0.5, 1) fraction
    std::frexp(largest, &exponent);
    // The lower bound keeps the stored exponent at 0 or above. For (1, 0.5, 0), frexp gives 1,
    // shared becomes 16 and scale 2^-8, so the mantissas are 256, 128 and 0.
    int shared = std::max(-kExponentBias - 1, exponent - 1) + 1 + kExponentBias;
    double scale = std::ldexp(1.0, shared - kExponentBias - kMantissaBits);
    // Rounding can carry the largest mantissa to 512, which needs a tenth bit. 0.9999 at scale
    // 2^-9 does so; one exponent higher it is stored as 256.
    if (int(std::floor(double(largest) / scale + 0.5)) == (1 << kMantissaBits))
    {
        shared += 1;
        scale *= 2.0;
    }
    uint32_t rm = uint32_t(std::floor(double(r) / scale + 0.5));
    uint32_t gm = uint32_t(std::floor(double(g) / scale + 0.5));
    uint32_t bm = uint32_t(std::floor(double(b) / scale + 0.5));
    return rm | (gm << 9) | (bm << 18) | (uint32_t(shared) << 27);
}

void DecodeRgb9e5(uint32_t packed, float rgb[3])
{
    int shared = int(packed >> 27);
    float scale = float(std::ldexp(1.0, shared - kExponentBias - kMantissaBits));
    rgb[0] = float(packed & 0x1ffu) * scale;
    rgb[1] = float((packed >> 9) & 0x1ffu) * scale;
    rgb[2] = float((packed >> 18) & 0x1ffu) * scale;
}

void EncodeRgbm(float red, float green, float blue, uint8_t out[4])
{
    constexpr float range = 5.0f;
    float r = std::max(red, 0.0f), g = std::max(green, 0.0f), b = std::max(blue, 0.0f);
    float m = std::min(std::max(r, std::max(g, b)) / range, 1.0f);
    // Black leaves here, before the division by a zero multiplier.
    if (!(m > 0.0f))
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // The multiplier is rounded up, so that the largest channel still fits in its byte.
    float alpha = std::ceil(m * 255.0f) / 255.0f;
    // For red 2.5, m is 0.5, alpha rounds up from 127.5 to 128 / 255, and red is stored as 254.
    // Channels above 5 saturate.
    float divisor = alpha * range;
    out[0] = ToByte(r / divisor);
    out[1] = ToByte(g / divisor);
    out[2] = ToByte(b / divisor);
    out[3] = uint8_t(std::lround(alpha * 255.0f));
}

void DecodeRgbm(const uint8_t in[4], float rgb[3])
{
    float multiplier = float(in[3]) / 255.0f * 5.0f;
    for (int c = 0; c < 3; ++c)
        rgb[c] = float(in[c]) / 255.0f * multiplier;
}

// A zero vector encodes as 128, 128, 128 with alpha 0.
void EncodeDirection(const float direction[3], uint8_t out[4])
{
    float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    for (int c = 0; c < 3; ++c)
        out[c] = ToByte(direction[c] * 0.5f + 0.5f);
    out[3] = ToByte(length);
}
} // namespace Enlighten

/*
 * Two independent conversions. The first clamps three floats, derives one power-of-two scale from
 * the largest and packs three mantissas beneath a common exponent. The second rewrites 4-byte
 * pixels in place, so it reads alpha and green before it overwrites any byte.
 */
#include "Runtime/GraphicsFormats/Image/PixelEncodings.h"

#include <cmath>
#include <cstring>

namespace morix
{
namespace
{
float ClampSharedExponentChannel(float value) { return value > 0.0f ? (value < 65408.0f ? value : 65408.0f) : 0.0f; }

int32_t BiasedExponent(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return static_cast<int32_t>((bits >> 23) & 0xFFu);
}
} // namespace

uint32_t EncodeRGB9E5(float r, float g, float b)
{
    const float channels[3] = {ClampSharedExponentChannel(r), ClampSharedExponentChannel(g), ClampSharedExponentChannel(b)};
    const float largest = std::fmax(channels[0], std::fmax(channels[1], channels[2]));
    const int32_t biased = BiasedExponent(largest);
    // 111 is 127 - 16: anything below 2^-16, zero included, shares the smallest scale. For 1.0,
    // biased is 127, exponent 0, scale 1/256, mantissa 256 and stored exponent 16.
    const int32_t exponent = biased < 111 ? -16 : biased - 127;
    double scale = std::ldexp(1.0, exponent - 8);
    uint32_t storedExponent;
    // 1.999 gives 511.7 + 0.5, which floors to 512 and needs a tenth bit; doubling the scale makes
    // it 256.
    if (std::floor(static_cast<double>(largest) / scale + 0.5) == 512.0)
    {
        storedExponent = static_cast<uint32_t>(exponent + 17);
        scale *= 2.0;
    }
    else
        storedExponent = biased < 111 ? 0u : static_cast<uint32_t>(biased - 111);
    const float singleScale = static_cast<float>(scale);
    uint32_t word = storedExponent << 27;
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t mantissa = static_cast<uint32_t>(std::floor(0.5f + channels[i] / singleScale)) & 0x1FFu;
        word |= mantissa << (9 * i);
    }
    return word;
}

void UnpackNormalMapPixels(uint8_t* pixels, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        uint8_t* pixel = pixels + 4 * static_cast<intptr_t>(i);
        const uint8_t alpha = pixel[3];
        const float x = static_cast<float>(alpha) / 255.0f * 2.0f - 1.0f;
        const float y = static_cast<float>(pixel[1]) / 255.0f * 2.0f - 1.0f;
        const float z = std::sqrt(1.0f - x * x - y * y);
        uint8_t blue = 0;
        // False only for NaN, which the root gives when x² + y² exceeds 1, as with alpha and green
        // both 255.
        if (z == z)
        {
            const float scaled = z * 255.0f;
            blue = scaled >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int32_t>(scaled));
        }
        pixel[0] = alpha;
        pixel[2] = blue;
        pixel[3] = 255;
    }
}
} // namespace morix

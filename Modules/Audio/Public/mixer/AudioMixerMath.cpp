#include "Modules/Audio/Public/mixer/AudioMixerMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace morix
{
namespace
{
// log2 of 10 by the same polynomial, so that 0 dB stays exactly 1.
constexpr float kLog2Of10 = 3.3229959f;
} // namespace

float FastLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127;
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof(mantissa));
    const float m = mantissa - 1.0f;
    return static_cast<float>(exponent) + 1.4379071f * m + m * m * (0.19438113f * m - 0.6322882f);
}

float FastPow2(float y)
{
    if (y != y)
        return 0.0f;
    if (y < -127.0f)
        y = -127.0f;
    if (y >= 128.0f)
        return INFINITY;
    const float whole = std::floor(y);
    const float f = y - whole;
    const int32_t n = static_cast<int32_t>(whole);
    const float mantissa = 1.0f + 0.6822701f * f + 0.31772992f * f * f;
    if (n < -126)
        return std::ldexp(mantissa, n);
    const uint32_t scaleBits = static_cast<uint32_t>(n + 127) << 23;
    float scale;
    std::memcpy(&scale, &scaleBits, sizeof(scale));
    return scale * mantissa;
}

float FastPow(float base, float x) { return FastPow2(x * FastLog2(base)); }

float FastDecibelToLinear(float decibels)
{
    // A NaN would reach an undefined float-to-integer conversion: it counts as silence.
    if (decibels != decibels)
        return 0.0f;
    return FastPow2(decibels * 0.05f * kLog2Of10);
}

float SmoothingFactor(float a, float n)
{
    if (!(n > 0.0f))
        return 1.0f;
    return 1.0f - FastPow(1.0f - a, 1.0f / n);
}
} // namespace morix

#pragma once
// The mixer's fast approximations of the logarithm and the power: a mantissa polynomial for
// log2 and a quadratic for 2^f, with the exponent taken from the float's bits. They feed the
// decibel conversion of every parameter update and the meter coefficients, where powf costs
// more than the precision is worth. Defined here so that loops over many values inline and
// vectorise them.
//
// Threads: pure functions, any thread.

#include <bit>
#include <cstdint>

namespace morix
{
// log2 of 10 by the polynomial below, so that 0 dB stays exactly 1.
inline constexpr float kFastLog2Of10 = 3.3229959f;

// log2 of x > 0: e + 1.4379071 (m - 1) + (m - 1)^2 (0.19438113 (m - 1) - 0.6322882), with x = m 2^e,
// m in [1, 2).
inline float FastLog2(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127;
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
    return static_cast<float>(exponent) + 1.4379071f * m + m * m * (0.19438113f * m - 0.6322882f);
}

// A float's bits as a signed integer that orders as the floats do (negative floats reversed).
inline int32_t FastFloatOrderKey(float x)
{
    const int32_t bits = std::bit_cast<int32_t>(x);
    return bits ^ ((bits >> 31) & 0x7FFFFFFF);
}

// 2^y: 2^n (1 + 0.6822701 f + 0.31772992 f^2), n = floor(y), f = y - n; y is clamped to -127
// below and to just under 127 above, the largest power the exponent bits hold. The clamp and the
// rounding down are integer work on the bits, so that loops over many values vectorise (floating
// comparisons that may trap keep compilers from turning them into selects).
inline float FastPow2(float y)
{
    constexpr int32_t kLowest = static_cast<int32_t>(0xC2FE0000u ^ 0x7FFFFFFFu); // -127
    constexpr int32_t kHighest = 0x42FDFFFF;                                     // just under 127
    int32_t key = FastFloatOrderKey(y);
    key = key < kLowest ? kLowest : key;
    key = key > kHighest ? kHighest : key;
    y = std::bit_cast<float>(key ^ ((key >> 31) & 0x7FFFFFFF));
    // y + 128 is at least 1, so truncation rounds it down.
    const int32_t n = static_cast<int32_t>(y + 128.0f) - 128;
    const float f = y - static_cast<float>(n);
    const float mantissa = 1.0f + 0.6822701f * f + 0.31772992f * f * f;
    // 2^n as the exponent bits of 2^(n + 1), halved, so that 2^-127 stays representable.
    const float scale = std::bit_cast<float>(static_cast<uint32_t>(n + 128) << 23);
    return scale * 0.5f * mantissa;
}

// base^x as 2^(x log2 base), both approximated; base > 0.
inline float FastPow(float base, float x) { return FastPow2(x * FastLog2(base)); }

// 10^(dB / 20) as 2^(dB 0.05 log2 10); exactly 1 at 0 dB. A value that is not a number counts
// as silence (0) rather than reaching an undefined float-to-integer conversion.
inline float FastDecibelToLinear(float decibels)
{
    const float linear = FastPow2(decibels * 0.05f * kFastLog2Of10);
    const bool notANumber = (std::bit_cast<uint32_t>(decibels) & 0x7FFFFFFFu) > 0x7F800000u;
    // A mask rather than a select, so that the conversion above stays unconditional.
    const uint32_t keep = static_cast<uint32_t>(notANumber) - 1u;
    return std::bit_cast<float>(std::bit_cast<uint32_t>(linear) & keep);
}

// The per-step coefficient that covers the fraction a of a step toward a target in n steps:
// 1 - (1 - a)^(1 / n), 1 for n <= 0 or a >= 1, 0 for a <= 0; within 1e-6 of the exact value
// relatively (not a per-sample function).
float SmoothingFactor(float a, float n);
} // namespace morix

/*
 * Does the 8-bit colour blending with one vector per colour, its four lanes being r, g, b and a.
 * LerpColorBytes4 is the core: LerpTwoColors4 feeds it the two fixed colours, and EvaluateState4
 * feeds it colours read from gradients. Evaluate32 gets a single colour by running the four-wide
 * path on repeated inputs.
 */
#include "Modules/ParticleSystem/Values/ParticleColor.h"

#include <cstring>

#include "Foundation/Math/Simd/Float4.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace morix
{
namespace
{
// Channels are widened to int so that differences can be negative and products with a weight
// cannot overflow.
Int4 ColorLanes(const ColorRGBA32& color) { return Int4{color.r, color.g, color.b, color.a}; }

// k = trunc(255 f) for four factors; factors outside 0..1 (and NaN) are held to it first, so the
// conversion is always defined.
Int4 BlendWeights4(const float f[4])
{
    const Float4 factors = Load4(f);
    // NaN fails the comparison and so takes the zero lane. A factor of 0.5 becomes 127.5 and
    // truncates to 127.
    const Float4 clamped = factors > 0.0f ? Min4(factors, Splat4(1.0f)) : Splat4(0.0f);
    return __builtin_convertvector(clamped * 255.0f, Int4);
}
} // namespace

void LerpColorBytes4(const ColorRGBA32 a[4], const ColorRGBA32 b[4], const float f[4], ColorRGBA32 out[4])
{
    const Int4 weights = BlendWeights4(f);
    for (int i = 0; i < 4; ++i)
    {
        const Int4 from = ColorLanes(a[i]);
        // The arithmetic shift is floor division by 256 for the negative differences too.
        const Int4 lanes = from + (((ColorLanes(b[i]) - from) * weights[i] + 128) >> 8);
        // Narrowing loses nothing, because a weight in 0..255 keeps each lane between its two
        // ends: 10 to 20 with weight 127 gives 10 + (1398 >> 8) = 15.
        out[i] = ColorRGBA32(static_cast<uint8_t>(lanes[0]), static_cast<uint8_t>(lanes[1]), static_cast<uint8_t>(lanes[2]),
                             static_cast<uint8_t>(lanes[3]));
    }
}

void MinMaxGradient::LerpTwoColors4(const float r[4], ColorRGBA32 out[4]) const
{
    const ColorRGBA32 low = ColorRGBA32::FromColorRGBA(minColor);
    const ColorRGBA32 high = ColorRGBA32::FromColorRGBA(maxColor);
    const ColorRGBA32 lows[4] = {low, low, low, low};
    const ColorRGBA32 highs[4] = {high, high, high, high};
    LerpColorBytes4(lows, highs, r, out);
}

ColorRGBA32 MinMaxGradient::Evaluate32(float t, float r) const
{
    const float times[4] = {t, t, t, t};
    const float randoms[4] = {r, r, r, r};
    // EvaluateState4 is called directly because Evaluate4 would turn a stored 7 into ColorRange,
    // whereas here it samples maxGradient by r.
    const MinMaxGradientState state =
        minMaxState >= kMinMaxGradientFixedColor && minMaxState <= kMinMaxGradientGradientRange ? static_cast<MinMaxGradientState>(minMaxState)
                                                                                                 : kMinMaxGradientGradientSample;
    ColorRGBA32 out[4];
    EvaluateState4(state, times, randoms, out);
    return out[0];
}
} // namespace morix

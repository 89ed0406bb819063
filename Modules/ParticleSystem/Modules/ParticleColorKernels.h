#pragma once
// The colour kernels of the particle colour modules and the particle renderer: four colours at a
// time as 32-bit words (r the low byte, a ColorRGBA32 in memory), from the baked table of a
// gradient (byte arithmetic, no division) or from the gradient itself (Gradient::Evaluate4, the
// float kernels), the interpolation of two colours by a weight of 0..255, and the two multiplies:
// the rounded one of the bulk passes and the one of the single-particle evaluations, which
// differ by at most one.
//
// A table kernel takes each lane's parameter in [0, 1] and searches the table once per group of
// four. Equal neighbouring table times (the closing 1.0 after a key at 1.0) have an infinite
// inverse: their weight is not a number, the two colours are equal and the lane keeps that
// colour; the weight's conversion is the processor's truncation, never a C++ cast of a NaN.
//
// Pure functions; any thread (the renderer's geometry jobs run them).

#include <cstdint>

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Gradient.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"

namespace morix
{
class MinMaxGradient;

// Four colours, one word each.
using Color4 = UInt4;

inline Color4 LoadColors4(const uint32_t* words) { return LoadWords4(words); }
inline void StoreColors4(uint32_t* words, Color4 colors) { std::memcpy(words, &colors, sizeof(colors)); }
inline Color4 SplatColor4(ColorRGBA32 color)
{
    const uint32_t word = color.GetPackedLittleEndian();
    return Color4{word, word, word, word};
}
inline constexpr uint32_t kWhiteColorWord = 0xFFFFFFFFu;

// Each channel clamped to [0, 1], times 255, plus 0.5, truncated.
inline ColorRGBA32 ToColorRGBA32(const ColorRGBA& color) { return ColorRGBA32(color); }

// truncate(r x 255) per lane, kept in 0..255 (a NaN gives 0).
Int4 ColorWeight4(Float4 r);

// Per channel a + floor((w (b - a) + 128) / 256) with the lane's weight w in 0..255: w = 255 does
// not always reach b (0 to 255 gives 254).
Color4 LerpColorRGBA32(Color4 a, Color4 b, Int4 w);
// Per channel (x + 128 + ((x + 128) >> 8)) >> 8 of x = o c: o c / 255 rounded.
Color4 MultiplyColorRGBA32Rounded(Color4 o, Color4 c);
ColorRGBA32 MultiplyColorRGBA32Rounded(ColorRGBA32 o, ColorRGBA32 c);
// Per channel ((c + 1) o) >> 8, c the module's colour: a white c leaves o as it is.
ColorRGBA32 MultiplyColorRGBA32(ColorRGBA32 o, ColorRGBA32 c);

// The table of a blend gradient: the lerp of the segment each lane's t finishes in (strictly
// below the segment's end), from white.
Color4 EvaluateOptimizedGradientBlend4(const OptimizedGradient& table, Float4 t);
// The table of a fixed gradient: the colour of the first entry whose time is above t, the last
// entry's when none is.
Color4 EvaluateOptimizedGradientFixed4(const OptimizedGradient& table, Float4 t);
// The float kernel of the gradient's own mode.
Color4 EvaluateGradient4(const Gradient& gradient, Float4 t);

// min + ((w (max - min) + 128) >> 8) of the two colours converted to bytes, w = truncate(r x 255).
Color4 LerpMinMaxColor4(const MinMaxGradient& gradient, Float4 r);

// One routine per pass: the colour of four particles from their parameters t and draws r, by the
// gradient's mode and its gradients' blend or fixed modes. The tables live in the pass.
enum class GradientRoutine : int32_t
{
    kFixedColor,
    kTableBlend,
    kTableFixed,
    kTableRangeBlendBlend,
    kTableRangeBlendFixed,
    kTableRangeFixedBlend,
    kTableRangeFixedFixed,
    kColorRange,
    kGradientSample,
};
struct GradientPass
{
    // The tables built for the pass (max first, then min), the routine chosen and what the
    // general routine reads.
    void Prepare(const MinMaxGradient& gradient);
    Color4 Evaluate(Float4 t, Float4 r) const;
    // Whether the routine reads the particles' draws (modes 2, 3 and 4) and parameters (1 and 3).
    bool UsesRandom() const;
    bool UsesParameter() const;

    alignas(16) OptimizedGradient tables[2];
    GradientRoutine routine = GradientRoutine::kFixedColor;
    const MinMaxGradient* gradient = nullptr;
    Color4 fixedColor{};
};

// A colour module's bulk pass: out[i] = MultiplyColorRGBA32Rounded(out[i], c(i)) for the count
// particles (whole groups of four), c from the pass at parameter(i) (a four-lane function of
// the group's first index) and the first draw of the seeds plus constant.
template<class Parameter>
void MultiplyGradientPass(const GradientPass& pass, const uint32_t* seeds, uint32_t constant, size_t count, uint32_t* out,
                          Parameter&& parameter)
{
    const bool drawn = pass.UsesRandom();
    const bool parameterised = pass.UsesParameter();
    for (size_t i = 0; i < count; i += 4)
    {
        const Float4 t = parameterised ? parameter(i) : Splat4(0.0f);
        const Float4 r = drawn ? DrawParticleRandomFirst4(seeds + i, constant) : Splat4(0.0f);
        StoreColors4(out + i, MultiplyColorRGBA32Rounded(LoadColors4(out + i), pass.Evaluate(t, r)));
    }
}

// The colour channels a colour module animates: index 0 to 3 minColor's r, g, b, a, 4 to 7
// maxColor's; stored as written, without a clamp.
float GetGradientColorChannel(const MinMaxGradient& gradient, int32_t channel);
void SetGradientColorChannel(MinMaxGradient& gradient, int32_t channel, float value);

// The single-particle colour of the mode table (the float kernels for the gradients) of one
// particle's parameter and draw.
ColorRGBA32 EvaluateParticleGradient(const MinMaxGradient& gradient, float t, float r);
} // namespace morix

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

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace morix
{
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

namespace color_kernel_detail
{
inline Int4 Channel4(Color4 colors, int channel) { return AsInt4((colors >> (8u * static_cast<uint32_t>(channel))) & 0xFFu); }
inline Color4 PackChannels4(const Int4 channels[4])
{
    Color4 out = reinterpret_cast<Color4>(channels[0]) & 0xFFu;
    for (uint32_t c = 1; c < 4; ++c)
        out |= (reinterpret_cast<Color4>(channels[c]) & 0xFFu) << (8u * c);
    return out;
}
inline bool AllLanes4(Int4 mask) { return (mask[0] & mask[1] & mask[2] & mask[3]) != 0; }
inline Color4 SelectColors4(Int4 mask, Color4 a, Color4 b) { return reinterpret_cast<Color4>(mask) ? a : b; }
inline Color4 TableColor(const OptimizedGradient& table, int index) { return SplatColor4(table.colors[index]); }
} // namespace color_kernel_detail

// truncate(r x 255) per lane, kept in 0..255 (a NaN gives 0).
inline Int4 ColorWeight4(Float4 r)
{
    // The processor's truncation gives the integer indefinite for a NaN, which the clamp turns
    // into 0; a C++ cast of a NaN would be undefined.
    const Int4 w = reinterpret_cast<Int4>(_mm_cvttps_epi32(reinterpret_cast<__m128>(r * 255.0f)));
    return w < 0 ? Int4{0, 0, 0, 0} : (w > 255 ? Int4{255, 255, 255, 255} : w);
}

// Per channel a + floor((w (b - a) + 128) / 256) with the lane's weight w in 0..255: w = 255 does
// not always reach b (0 to 255 gives 254).
inline Color4 LerpColorRGBA32(Color4 a, Color4 b, Int4 w)
{
    using namespace color_kernel_detail;
    Int4 channels[4];
    for (int c = 0; c < 4; ++c)
    {
        const Int4 low = Channel4(a, c);
        channels[c] = low + ((w * (Channel4(b, c) - low) + 128) >> 8);
    }
    return PackChannels4(channels);
}

// Per channel (x + 128 + ((x + 128) >> 8)) >> 8 of x = o c: o c / 255 rounded.
inline Color4 MultiplyColorRGBA32Rounded(Color4 o, Color4 c)
{
    using namespace color_kernel_detail;
    Int4 channels[4];
    for (int k = 0; k < 4; ++k)
    {
        const Int4 x = Channel4(o, k) * Channel4(c, k) + 128;
        channels[k] = (x + (x >> 8)) >> 8;
    }
    return PackChannels4(channels);
}
ColorRGBA32 MultiplyColorRGBA32Rounded(ColorRGBA32 o, ColorRGBA32 c);
// Per channel ((c + 1) o) >> 8, c the module's colour: a white c leaves o as it is.
ColorRGBA32 MultiplyColorRGBA32(ColorRGBA32 o, ColorRGBA32 c);

// The table of a blend gradient: the lerp of the segment each lane's t finishes in (strictly
// below the segment's end), from white; the first segment is searched once for the group.
inline Color4 EvaluateOptimizedGradientBlend4(const OptimizedGradient& table, Float4 t)
{
    using namespace color_kernel_detail;
    const int count = table.count;
    int i = 1;
    while (i < count && AllLanes4(Splat4(table.times[i]) < t))
        ++i;
    Color4 colors = Color4{kWhiteColorWord, kWhiteColorWord, kWhiteColorWord, kWhiteColorWord};
    Int4 finished = Int4{0, 0, 0, 0};
    for (; i < count && !AllLanes4(finished); ++i)
    {
        const Float4 into = Min4(Splat4(1.0f), Max4(Splat4(0.0f), t - table.times[i - 1]));
        const Int4 w = ColorWeight4(into * table.inverseDeltas[i]);
        colors = SelectColors4(finished, colors, LerpColorRGBA32(TableColor(table, i - 1), TableColor(table, i), w));
        finished |= t < table.times[i];
    }
    return colors;
}

// The table of a fixed gradient: the colour of the first entry whose time is above t, the last
// entry's when none is.
inline Color4 EvaluateOptimizedGradientFixed4(const OptimizedGradient& table, Float4 t)
{
    using namespace color_kernel_detail;
    const int count = table.count;
    int j = 0;
    while (j < count && AllLanes4(Splat4(table.times[j]) < t))
        ++j;
    Color4 colors = Color4{kWhiteColorWord, kWhiteColorWord, kWhiteColorWord, kWhiteColorWord};
    Int4 finished = Int4{0, 0, 0, 0};
    for (; j < count && !AllLanes4(finished); ++j)
    {
        colors = SelectColors4(finished, colors, TableColor(table, j));
        finished |= t < table.times[j];
    }
    return colors;
}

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
    // The routine's colours, the routine fixed at compile time.
    template<GradientRoutine kRoutine>
    Color4 EvaluateAs(Float4 t, Float4 r) const;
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
template<GradientRoutine kRoutine, class Parameter>
void MultiplyGradientRoutine(const GradientPass& pass, const uint32_t* seeds, uint32_t constant, size_t count, uint32_t* out,
                             Parameter& parameter)
{
    constexpr bool kDrawn = kRoutine != GradientRoutine::kFixedColor && kRoutine != GradientRoutine::kTableBlend &&
                            kRoutine != GradientRoutine::kTableFixed;
    constexpr bool kParameterised = kRoutine != GradientRoutine::kFixedColor && kRoutine != GradientRoutine::kColorRange &&
                                    kRoutine != GradientRoutine::kGradientSample;
    for (size_t i = 0; i < count; i += 4)
    {
        const Float4 t = kParameterised ? parameter(i) : Splat4(0.0f);
        const Float4 r = kDrawn ? DrawParticleRandomFirst4(seeds + i, constant) : Splat4(0.0f);
        StoreColors4(out + i, MultiplyColorRGBA32Rounded(LoadColors4(out + i), pass.EvaluateAs<kRoutine>(t, r)));
    }
}

template<class Parameter>
void MultiplyGradientPass(const GradientPass& pass, const uint32_t* seeds, uint32_t constant, size_t count, uint32_t* out,
                          Parameter&& parameter)
{
    switch (pass.routine)
    {
#define MORIX_GRADIENT_ROUTINE_CASE(routine)                                                                                               \
    case GradientRoutine::routine: MultiplyGradientRoutine<GradientRoutine::routine>(pass, seeds, constant, count, out, parameter); break;
        MORIX_GRADIENT_ROUTINE_CASE(kFixedColor)
        MORIX_GRADIENT_ROUTINE_CASE(kTableBlend)
        MORIX_GRADIENT_ROUTINE_CASE(kTableFixed)
        MORIX_GRADIENT_ROUTINE_CASE(kTableRangeBlendBlend)
        MORIX_GRADIENT_ROUTINE_CASE(kTableRangeBlendFixed)
        MORIX_GRADIENT_ROUTINE_CASE(kTableRangeFixedBlend)
        MORIX_GRADIENT_ROUTINE_CASE(kTableRangeFixedFixed)
        MORIX_GRADIENT_ROUTINE_CASE(kColorRange)
        MORIX_GRADIENT_ROUTINE_CASE(kGradientSample)
#undef MORIX_GRADIENT_ROUTINE_CASE
    }
}

template<GradientRoutine kRoutine>
Color4 GradientPass::EvaluateAs(Float4 t, Float4 r) const
{
    const OptimizedGradient& max = tables[0];
    const OptimizedGradient& min = tables[1];
    if constexpr (kRoutine == GradientRoutine::kFixedColor)
        return fixedColor;
    else if constexpr (kRoutine == GradientRoutine::kTableBlend)
        return EvaluateOptimizedGradientBlend4(max, t);
    else if constexpr (kRoutine == GradientRoutine::kTableFixed)
        return EvaluateOptimizedGradientFixed4(max, t);
    else if constexpr (kRoutine == GradientRoutine::kTableRangeBlendBlend)
        return LerpColorRGBA32(EvaluateOptimizedGradientBlend4(min, t), EvaluateOptimizedGradientBlend4(max, t), ColorWeight4(r));
    else if constexpr (kRoutine == GradientRoutine::kTableRangeBlendFixed)
        return LerpColorRGBA32(EvaluateOptimizedGradientBlend4(min, t), EvaluateOptimizedGradientFixed4(max, t), ColorWeight4(r));
    else if constexpr (kRoutine == GradientRoutine::kTableRangeFixedBlend)
        return LerpColorRGBA32(EvaluateOptimizedGradientFixed4(min, t), EvaluateOptimizedGradientBlend4(max, t), ColorWeight4(r));
    else if constexpr (kRoutine == GradientRoutine::kTableRangeFixedFixed)
        return LerpColorRGBA32(EvaluateOptimizedGradientFixed4(min, t), EvaluateOptimizedGradientFixed4(max, t), ColorWeight4(r));
    else if constexpr (kRoutine == GradientRoutine::kColorRange)
        return LerpMinMaxColor4(*gradient, r);
    else
        return EvaluateGradient4(*gradient->maxGradient, r);
}

// The colour channels a colour module animates: index 0 to 3 minColor's r, g, b, a, 4 to 7
// maxColor's; stored as written, without a clamp.
float GetGradientColorChannel(const MinMaxGradient& gradient, int32_t channel);
void SetGradientColorChannel(MinMaxGradient& gradient, int32_t channel, float value);

// The single-particle colour of the mode table (the float kernels for the gradients) of one
// particle's parameter and draw.
ColorRGBA32 EvaluateParticleGradient(const MinMaxGradient& gradient, float t, float r);
} // namespace morix

#include "Modules/ParticleSystem/Modules/ParticleColorKernels.h"

#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace morix
{
namespace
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
} // namespace

Int4 ColorWeight4(Float4 r)
{
    // The processor's truncation gives the integer indefinite for a NaN, which the clamp turns
    // into 0; a C++ cast of a NaN would be undefined.
    const Int4 w = reinterpret_cast<Int4>(_mm_cvttps_epi32(reinterpret_cast<__m128>(r * 255.0f)));
    return w < 0 ? Int4{0, 0, 0, 0} : (w > 255 ? Int4{255, 255, 255, 255} : w);
}

Color4 LerpColorRGBA32(Color4 a, Color4 b, Int4 w)
{
    Int4 channels[4];
    for (int c = 0; c < 4; ++c)
    {
        const Int4 low = Channel4(a, c);
        const Int4 high = Channel4(b, c);
        channels[c] = low + ((w * (high - low) + 128) >> 8);
    }
    return PackChannels4(channels);
}

Color4 MultiplyColorRGBA32Rounded(Color4 o, Color4 c)
{
    Int4 channels[4];
    for (int k = 0; k < 4; ++k)
    {
        const Int4 x = Channel4(o, k) * Channel4(c, k) + 128;
        channels[k] = (x + (x >> 8)) >> 8;
    }
    return PackChannels4(channels);
}

ColorRGBA32 MultiplyColorRGBA32Rounded(ColorRGBA32 o, ColorRGBA32 c)
{
    const Color4 out = MultiplyColorRGBA32Rounded(SplatColor4(o), SplatColor4(c));
    ColorRGBA32 color;
    std::memcpy(&color, &out, sizeof(color));
    return color;
}

ColorRGBA32 MultiplyColorRGBA32(ColorRGBA32 o, ColorRGBA32 c)
{
    const auto times = [](uint8_t incoming, uint8_t module) { return static_cast<uint8_t>(((module + 1u) * incoming) >> 8); };
    return ColorRGBA32(times(o.r, c.r), times(o.g, c.g), times(o.b, c.b), times(o.a, c.a));
}

Color4 EvaluateOptimizedGradientBlend4(const OptimizedGradient& table, Float4 t)
{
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

Color4 EvaluateOptimizedGradientFixed4(const OptimizedGradient& table, Float4 t)
{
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

Color4 EvaluateGradient4(const Gradient& gradient, Float4 t)
{
    float times[4];
    Store4(times, t);
    ColorRGBA32 out[4];
    gradient.Evaluate4(times, out);
    return LoadColors4(reinterpret_cast<const uint32_t*>(out));
}

Color4 LerpMinMaxColor4(const MinMaxGradient& gradient, Float4 r)
{
    return LerpColorRGBA32(SplatColor4(ToColorRGBA32(gradient.minColor)), SplatColor4(ToColorRGBA32(gradient.maxColor)), ColorWeight4(r));
}

void GradientPass::Prepare(const MinMaxGradient& value)
{
    gradient = &value;
    gradient->BuildOptimizedGradients(tables[0], tables[1]);
    const bool maxFixed = value.maxGradient != nullptr && value.maxGradient->GetMode() != kGradientModeBlend;
    const bool minFixed = value.minGradient != nullptr && value.minGradient->GetMode() != kGradientModeBlend;
    switch (value.GetEffectiveState())
    {
        case kMinMaxGradientFixedColor:
            routine = GradientRoutine::kFixedColor;
            fixedColor = SplatColor4(ToColorRGBA32(value.maxColor));
            break;
        case kMinMaxGradientFixedGradient:
            routine = maxFixed ? GradientRoutine::kTableFixed : GradientRoutine::kTableBlend;
            break;
        case kMinMaxGradientGradientRange:
            if (value.minGradient == nullptr)
                tables[1] = tables[0];
            routine = minFixed ? (maxFixed ? GradientRoutine::kTableRangeFixedFixed : GradientRoutine::kTableRangeFixedBlend)
                               : (maxFixed ? GradientRoutine::kTableRangeBlendFixed : GradientRoutine::kTableRangeBlendBlend);
            break;
        case kMinMaxGradientColorRange: routine = GradientRoutine::kColorRange; break;
        case kMinMaxGradientGradientSample: routine = GradientRoutine::kGradientSample; break;
    }
    // A gradient the mode needs is missing only when memory ran out: white then.
    const bool needsMax = routine != GradientRoutine::kFixedColor && routine != GradientRoutine::kColorRange;
    if (needsMax && value.maxGradient == nullptr)
    {
        routine = GradientRoutine::kFixedColor;
        fixedColor = Color4{kWhiteColorWord, kWhiteColorWord, kWhiteColorWord, kWhiteColorWord};
    }
}

bool GradientPass::UsesRandom() const
{
    return routine != GradientRoutine::kFixedColor && routine != GradientRoutine::kTableBlend && routine != GradientRoutine::kTableFixed;
}

bool GradientPass::UsesParameter() const
{
    return routine != GradientRoutine::kFixedColor && routine != GradientRoutine::kColorRange && routine != GradientRoutine::kGradientSample;
}

Color4 GradientPass::Evaluate(Float4 t, Float4 r) const
{
    const OptimizedGradient& max = tables[0];
    const OptimizedGradient& min = tables[1];
    switch (routine)
    {
        case GradientRoutine::kFixedColor: return fixedColor;
        case GradientRoutine::kTableBlend: return EvaluateOptimizedGradientBlend4(max, t);
        case GradientRoutine::kTableFixed: return EvaluateOptimizedGradientFixed4(max, t);
        case GradientRoutine::kTableRangeBlendBlend:
            return LerpColorRGBA32(EvaluateOptimizedGradientBlend4(min, t), EvaluateOptimizedGradientBlend4(max, t), ColorWeight4(r));
        case GradientRoutine::kTableRangeBlendFixed:
            return LerpColorRGBA32(EvaluateOptimizedGradientBlend4(min, t), EvaluateOptimizedGradientFixed4(max, t), ColorWeight4(r));
        case GradientRoutine::kTableRangeFixedBlend:
            return LerpColorRGBA32(EvaluateOptimizedGradientFixed4(min, t), EvaluateOptimizedGradientBlend4(max, t), ColorWeight4(r));
        case GradientRoutine::kTableRangeFixedFixed:
            return LerpColorRGBA32(EvaluateOptimizedGradientFixed4(min, t), EvaluateOptimizedGradientFixed4(max, t), ColorWeight4(r));
        case GradientRoutine::kColorRange: return LerpMinMaxColor4(*gradient, r);
        case GradientRoutine::kGradientSample: return EvaluateGradient4(*gradient->maxGradient, r);
    }
    return fixedColor;
}

float GetGradientColorChannel(const MinMaxGradient& gradient, int32_t channel)
{
    const ColorRGBA& color = channel < 4 ? gradient.minColor : gradient.maxColor;
    return color[channel & 3];
}

void SetGradientColorChannel(MinMaxGradient& gradient, int32_t channel, float value)
{
    ColorRGBA& color = channel < 4 ? gradient.minColor : gradient.maxColor;
    color[channel & 3] = value;
}

ColorRGBA32 EvaluateParticleGradient(const MinMaxGradient& gradient, float t, float r)
{
    const float times[4] = {t, t, t, t};
    const float randoms[4] = {r, r, r, r};
    ColorRGBA32 out[4];
    gradient.Evaluate4(times, randoms, out);
    return out[0];
}
} // namespace morix

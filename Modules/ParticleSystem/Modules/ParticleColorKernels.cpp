/*
 * Multiplies packed 8-bit colours and evaluates gradient settings for four particles at once.
 * GradientPass::Prepare reduces a gradient's mode to one routine, with its tables or fixed colour,
 * and UsesRandom, UsesParameter and Evaluate all read that routine, so Prepare has to come first.
 * The pass keeps a pointer to the gradient, which must outlive it. The single-colour functions
 * beside it serve callers that handle one particle or one channel.
 */
#include "Modules/ParticleSystem/Modules/ParticleColorKernels.h"

#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace morix
{




ColorRGBA32 MultiplyColorRGBA32Rounded(ColorRGBA32 o, ColorRGBA32 c)
{
    // Runs the four-lane multiply on copies and keeps lane 0, so single colours round exactly as
    // the kernels do. Red sits in the lowest byte of the word.
    const uint32_t word = MultiplyColorRGBA32Rounded(SplatColor4(o), SplatColor4(c))[0];
    return ColorRGBA32(static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                       static_cast<uint8_t>(word >> 24));
}

ColorRGBA32 MultiplyColorRGBA32(ColorRGBA32 o, ColorRGBA32 c)
{
    // The + 1 makes a module value of 255 leave the colour unchanged (256 x incoming >> 8) while 0
    // still gives 0. The result is truncated, and the operands are not interchangeable: incoming
    // 254 with module 1 gives 1, incoming 1 with module 254 gives 0.
    const auto times = [](uint8_t incoming, uint8_t module) { return static_cast<uint8_t>(((module + 1u) * incoming) >> 8); };
    return ColorRGBA32(times(o.r, c.r), times(o.g, c.g), times(o.b, c.b), times(o.a, c.a));
}



Color4 EvaluateGradient4(const Gradient& gradient, Float4 t)
{
    float times[4];
    Store4(times, t);
    ColorRGBA32 out[4];
    gradient.Evaluate4(times, out);
    return Color4{out[0].GetPackedLittleEndian(), out[1].GetPackedLittleEndian(), out[2].GetPackedLittleEndian(), out[3].GetPackedLittleEndian()};
}

Color4 LerpMinMaxColor4(const MinMaxGradient& gradient, Float4 r)
{
    // The end colours are cut to 8 bits before the blend, so the lerp runs between bytes, not
    // between the float colours.
    return LerpColorRGBA32(SplatColor4(ToColorRGBA32(gradient.minColor)), SplatColor4(ToColorRGBA32(gradient.maxColor)), ColorWeight4(r));
}

void GradientPass::Prepare(const MinMaxGradient& value)
{
    gradient = &value;
    gradient->BuildOptimizedGradients(tables[0], tables[1]);
    // A missing gradient counts as blended here; the missing cases are handled further down.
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
            // tables[1] belongs to the min gradient. Without one it takes the max table, so the
            // range routines still have two tables to read.
            if (value.minGradient == nullptr)
                tables[1] = tables[0];
            // In the routine names the first word is the min gradient's mode and the second the
            // max gradient's.
            routine = minFixed ? (maxFixed ? GradientRoutine::kTableRangeFixedFixed : GradientRoutine::kTableRangeFixedBlend)
                               : (maxFixed ? GradientRoutine::kTableRangeBlendFixed : GradientRoutine::kTableRangeBlendBlend);
            break;
        case kMinMaxGradientColorRange: routine = GradientRoutine::kColorRange; break;
        case kMinMaxGradientGradientSample: routine = GradientRoutine::kGradientSample; break;
    }
    // A gradient the mode needs is missing only when memory ran out: white then.
    const bool needsMax = routine != GradientRoutine::kFixedColor && routine != GradientRoutine::kColorRange;
    // Has to follow the switch, since it replaces the routine chosen there. As a fixed colour the
    // pass then reports that it needs neither draws nor times.
    if (needsMax && value.maxGradient == nullptr)
    {
        routine = GradientRoutine::kFixedColor;
        fixedColor = Color4{kWhiteColorWord, kWhiteColorWord, kWhiteColorWord, kWhiteColorWord};
    }
}

bool GradientPass::UsesRandom() const
{
    // Written as exclusions, so a newly added routine counts as needing draws until it is listed
    // here.
    return routine != GradientRoutine::kFixedColor && routine != GradientRoutine::kTableBlend && routine != GradientRoutine::kTableFixed;
}

bool GradientPass::UsesParameter() const
{
    // The gradient sample routine is left out because it works from the draw alone.
    return routine != GradientRoutine::kFixedColor && routine != GradientRoutine::kColorRange && routine != GradientRoutine::kGradientSample;
}

Color4 GradientPass::Evaluate(Float4 t, Float4 r) const
{
    // Turns the run-time routine into a compile-time one, so each EvaluateAs instance carries only
    // its own branch.
    switch (routine)
    {
        case GradientRoutine::kFixedColor: return EvaluateAs<GradientRoutine::kFixedColor>(t, r);
        case GradientRoutine::kTableBlend: return EvaluateAs<GradientRoutine::kTableBlend>(t, r);
        case GradientRoutine::kTableFixed: return EvaluateAs<GradientRoutine::kTableFixed>(t, r);
        case GradientRoutine::kTableRangeBlendBlend: return EvaluateAs<GradientRoutine::kTableRangeBlendBlend>(t, r);
        case GradientRoutine::kTableRangeBlendFixed: return EvaluateAs<GradientRoutine::kTableRangeBlendFixed>(t, r);
        case GradientRoutine::kTableRangeFixedBlend: return EvaluateAs<GradientRoutine::kTableRangeFixedBlend>(t, r);
        case GradientRoutine::kTableRangeFixedFixed: return EvaluateAs<GradientRoutine::kTableRangeFixedFixed>(t, r);
        case GradientRoutine::kColorRange: return EvaluateAs<GradientRoutine::kColorRange>(t, r);
        case GradientRoutine::kGradientSample: return EvaluateAs<GradientRoutine::kGradientSample>(t, r);
    }
    return fixedColor;
}

float GetGradientColorChannel(const MinMaxGradient& gradient, int32_t channel)
{
    // Channels 0 to 3 are the min colour and 4 to 7 the max colour; channel 6 is the max colour's
    // component 6 & 3 = 2, blue. The mask keeps the index within the four components.
    const ColorRGBA& color = channel < 4 ? gradient.minColor : gradient.maxColor;
    return color[channel & 3];
}

void SetGradientColorChannel(MinMaxGradient& gradient, int32_t channel, float value)
{
    ColorRGBA& color = channel < 4 ? gradient.minColor : gradient.maxColor;
    // A pass prepared earlier with a fixed colour keeps its converted copy, so the new value shows
    // there only after another Prepare.
    color[channel & 3] = value;
}

ColorRGBA32 EvaluateParticleGradient(const MinMaxGradient& gradient, float t, float r)
{
    // All four lanes get the same input and lane 0 is returned; no pass or table is built for a
    // single particle.
    const float times[4] = {t, t, t, t};
    const float randoms[4] = {r, r, r, r};
    ColorRGBA32 out[4];
    gradient.Evaluate4(times, randoms, out);
    return out[0];
}
} // namespace morix

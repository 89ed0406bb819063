/*
 * Holds a particle colour that is fixed, read from a gradient, or blended by a random number
 * between two colours or two gradients. Each change of state passes through
 * EnsureGradientsForState, which allocates what the new state reads, and a gradient block is
 * released only by FreeGradients, so switching modes back and forth keeps its contents. Evaluate4
 * works in bytes through EvaluateState4, while Evaluate works in floats. Both take the state from
 * GetEffectiveState, so the stored number is never switched on directly.
 */
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/ParticleSystem/Values/ParticleColor.h"

namespace morix
{
namespace
{
const ColorRGBA kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The min gradient is needed by GradientRange alone, so callers compare against that state
// directly.
bool NeedsMaxGradient(MinMaxGradientState state)
{
    return state == kMinMaxGradientFixedGradient || state == kMinMaxGradientGradientRange || state == kMinMaxGradientGradientSample;
}

// The pointer is taken by reference so that it ends up null, which makes a second call harmless.
// The destructor is called by hand because the object was made with placement new, and the label
// has to be the one used for the allocation.
void DestroyGradient(Gradient*& gradient, MemoryLabel label)
{
    if (gradient == nullptr)
        return;
    gradient->~Gradient();
    MORIX_FREE(label, gradient);
    gradient = nullptr;
}

// floor(a / 256) for a of either sign.
int FloorDivide256(int a) { return a >= 0 ? a / 256 : -((-a + 255) / 256); }

// Flooring matters when the colour falls. From 200 to 100 with w = 128 the product plus 128 is
// -12672, which floors to -50 and gives 150; plain integer division would give -49 and 151.
uint8_t BlendChannelByte(uint8_t min, uint8_t max, int w)
{
    return static_cast<uint8_t>(min + FloorDivide256((static_cast<int>(max) - static_cast<int>(min)) * w + 128));
}

} // namespace

ColorRGBA32 BlendColorBytes(const ColorRGBA32& min, const ColorRGBA32& max, int w)
{
    return ColorRGBA32(BlendChannelByte(min.r, max.r, w), BlendChannelByte(min.g, max.g, w), BlendChannelByte(min.b, max.b, w),
                       BlendChannelByte(min.a, max.a, w));
}

MinMaxGradient::MinMaxGradient(MemoryLabel owner) : label(owner), minColor(kWhite), maxColor(kWhite), minMaxState(kMinMaxGradientFixedColor)
{
}

Gradient* MinMaxGradient::MakeGradient()
{
    // A failed allocation is returned as null and stored as such, which is why the readers of
    // these pointers test them first.
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(Gradient), 16);
    return memory != nullptr ? new (memory) Gradient() : nullptr;
}

// Only null pointers are filled in, so calling this again never replaces a gradient that already
// has contents.
void MinMaxGradient::EnsureGradientsForState()
{
    const MinMaxGradientState state = GetEffectiveState();
    if (NeedsMaxGradient(state) && maxGradient == nullptr)
        maxGradient = MakeGradient();
    if (state == kMinMaxGradientGradientRange && minGradient == nullptr)
        minGradient = MakeGradient();
}

void MinMaxGradient::Reset(MinMaxGradientState state)
{
    minColor = kWhite;
    maxColor = kWhite;
    // Existing blocks are assigned over rather than freed, so their addresses stay the same.
    if (minGradient != nullptr)
        *minGradient = Gradient();
    if (maxGradient != nullptr)
        *maxGradient = Gradient();
    minMaxState = state;
    EnsureGradientsForState();
}

void MinMaxGradient::SetState(int16_t state)
{
    minMaxState = state;
    EnsureGradientsForState();
}

void MinMaxGradient::FreeGradients()
{
    DestroyGradient(minGradient, label);
    DestroyGradient(maxGradient, label);
}

void MinMaxGradient::CopyFrom(const MinMaxGradient& other)
{
    if (&other == this)
        return;
    minColor = other.minColor;
    maxColor = other.maxColor;
    minMaxState = other.minMaxState;
    const Gradient* const sources[2] = {other.minGradient, other.maxGradient};
    Gradient** const targets[2] = {&minGradient, &maxGradient};
    // A gradient the source lacks is skipped, and whatever this value already holds in that place
    // stays.
    for (int i = 0; i < 2; ++i)
    {
        if (sources[i] == nullptr)
            continue;
        if (*targets[i] == nullptr)
            *targets[i] = MakeGradient();
        if (*targets[i] != nullptr)
            **targets[i] = *sources[i];
    }
}

// A table that the state does not use, or whose gradient is null, is not written and keeps its
// earlier contents.
void MinMaxGradient::BuildOptimizedGradients(OptimizedGradient& first, OptimizedGradient& second) const
{
    const MinMaxGradientState state = GetEffectiveState();
    if (NeedsMaxGradient(state) && maxGradient != nullptr)
        first.Build(*maxGradient);
    if (state == kMinMaxGradientGradientRange && minGradient != nullptr)
        second.Build(*minGradient);
}

void MinMaxGradient::Evaluate4(const float t[4], const float r[4], ColorRGBA32 out[4]) const { EvaluateState4(GetEffectiveState(), t, r, out); }

// The state is a parameter because callers disagree on out-of-range numbers: Evaluate4 passes them
// as ColorRange, Evaluate32 as GradientSample.
void MinMaxGradient::EvaluateState4(MinMaxGradientState state, const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    // A gradient the state needs is missing only when memory ran out: it reads as white.
    const Gradient fallback;
    const Gradient& max = maxGradient != nullptr ? *maxGradient : fallback;
    const Gradient& min = minGradient != nullptr ? *minGradient : fallback;
    switch (state)
    {
        case kMinMaxGradientFixedColor:
        {
            const ColorRGBA32 color(maxColor);
            for (int i = 0; i < 4; ++i)
                out[i] = color;
            return;
        }
        case kMinMaxGradientFixedGradient: max.Evaluate4(t, out); return;
        case kMinMaxGradientColorRange: LerpTwoColors4(r, out); return;
        case kMinMaxGradientGradientRange:
        {
            // Both gradients are reduced to bytes before the blend, so this can differ slightly
            // from Evaluate: from 0 to 255 at r = 1 a channel gives 254 here, but the full maximum
            // there.
            ColorRGBA32 low[4];
            ColorRGBA32 high[4];
            min.Evaluate4(t, low);
            max.Evaluate4(t, high);
            LerpColorBytes4(low, high, r, out);
            return;
        }
        case kMinMaxGradientGradientSample: max.Evaluate4(r, out); return;
    }
}

ColorRGBA MinMaxGradient::Evaluate(float t, float r) const
{
    const Gradient fallback;
    const Gradient& max = maxGradient != nullptr ? *maxGradient : fallback;
    const Gradient& min = minGradient != nullptr ? *minGradient : fallback;
    switch (GetEffectiveState())
    {
        case kMinMaxGradientFixedColor: return maxColor;
        case kMinMaxGradientFixedGradient: return max.Evaluate(t);
        case kMinMaxGradientColorRange: return Lerp(minColor, maxColor, r);
        case kMinMaxGradientGradientRange: return Lerp(min.Evaluate(t), max.Evaluate(t), r);
        case kMinMaxGradientGradientSample: return max.Evaluate(r);
    }
    // GetEffectiveState yields only the five states handled above, so this line just gives the
    // function a value on every path.
    return maxColor;
}
} // namespace morix

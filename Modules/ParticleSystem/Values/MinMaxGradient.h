#pragma once
// MinMaxGradient: the value of a particle colour setting, the colour counterpart of
// MinMaxCurve:
//
//   state 0 FixedColor     maxColor                                   no gradients
//   state 1 FixedGradient  maxGradient(t)                             max
//   state 2 ColorRange     minColor + (maxColor - minColor) * r       no gradients
//   state 3 GradientRange  minGradient(t) blended with maxGradient(t) min and max
//   state 4 GradientSample maxGradient(r)                             max
//
// t is the particle's normalised age, r its random value in [0, 1]. Gradients are heap blocks
// made on first need and kept when the mode changes. States outside 0..4 are kept as given
// and act as ColorRange, which needs no gradient. Start colours are made in bytes
// (Evaluate4), every other colour in floats (Evaluate).
//
// Writers run on the main thread once the owning system's update job is waited for; update
// jobs read values concurrently and never write them. The owner frees the gradients
// (FreeGradients, also run by the destructor).

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
enum MinMaxGradientState : int16_t
{
    kMinMaxGradientFixedColor = 0,
    kMinMaxGradientFixedGradient = 1,
    kMinMaxGradientColorRange = 2,
    kMinMaxGradientGradientRange = 3,
    kMinMaxGradientGradientSample = 4,
};

class MinMaxGradient
{
public:
    static constexpr const char* kTypeName = "MinMaxGradient";
    static constexpr int kVersion = 2;

    // White, no gradients.
    explicit MinMaxGradient(MemoryLabel label);
    ~MinMaxGradient() { FreeGradients(); }
    MinMaxGradient(const MinMaxGradient&) = delete;
    MinMaxGradient& operator=(const MinMaxGradient&) = delete;
    // A deep copy of another value (this value keeps its label).
    void CopyFrom(const MinMaxGradient& other);

    // Both colours white, every existing gradient the default, and the gradients the state
    // needs made.
    void Reset(MinMaxGradientState state);
    // The state as given (scripts store any value) and the gradients it needs made; colours
    // and existing gradients untouched.
    void SetState(int16_t state);
    void EnsureGradientsForState();
    // Frees minGradient, then maxGradient; the pointers become null.
    void FreeGradients();

    // The baked forms the colour modules read: max into the first table for states 1 and 4;
    // for state 3 max into the first and min into the second; nothing for the others.
    void BuildOptimizedGradients(OptimizedGradient& first, OptimizedGradient& second) const;

    // Start colours of four particles in bytes: colours converted as c * 255 + 0.5 truncated,
    // blends by w = trunc(255 r) as min + floor(((max - min) w + 128) / 256) per channel.
    void Evaluate4(const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    // The colour in floats, blends as min + (max - min) r per channel.
    ColorRGBA Evaluate(float t, float r) const;
    // One colour in bytes, the four-wide evaluation with t and r repeated (ParticleColor.cpp).
    // Every state outside 0..3 evaluates as state 4, the random colour of maxGradient.
    ColorRGBA32 Evaluate32(float t, float r) const;
    // minColor and maxColor in bytes, blended in 8 bits by each of four randoms (ParticleColor.cpp).
    void LerpTwoColors4(const float r[4], ColorRGBA32 out[4]) const;

    // Version 2: "minMaxState" (UInt16, aligned), "minColor", "maxColor", "maxGradient",
    // "minGradient"; both gradients are always in the stream. Instantiated for every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxGradientState GetState() const { return static_cast<MinMaxGradientState>(minMaxState); }
    MinMaxGradientState GetEffectiveState() const { return EffectiveStateOf(minMaxState); }
    static MinMaxGradientState EffectiveStateOf(int16_t state)
    {
        return state >= kMinMaxGradientFixedColor && state <= kMinMaxGradientGradientSample ? static_cast<MinMaxGradientState>(state)
                                                                                             : kMinMaxGradientColorRange;
    }
    MemoryLabel GetLabel() const { return label; }

    MemoryLabel label;
    Gradient* minGradient = nullptr;
    Gradient* maxGradient = nullptr;
    ColorRGBA minColor;
    ColorRGBA maxColor;
    int16_t minMaxState;

private:
    Gradient* MakeGradient();
    void EvaluateState4(MinMaxGradientState state, const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    template<class TransferFunction>
    void WriteOrDescribe(TransferFunction& transfer);
    template<class TransferFunction>
    void Read(TransferFunction& transfer);
};

// The 8-bit blend of two byte colours by w in 0..255.
ColorRGBA32 BlendColorBytes(const ColorRGBA32& min, const ColorRGBA32& max, int w);
} // namespace morix

#pragma once
// The fast forms of a curve-mode MinMaxCurve's two curves, copied out so that the motion
// modules can integrate them once or twice without touching the value: build, integrate, then
// evaluate per particle or take ranges. For a value not in CurveRange the min half is a copy
// of the max half. Plain value.

#include "Modules/ParticleSystem/Values/FastCubicCurve.h"

namespace morix
{
class MinMaxCurve;

struct alignas(16) MinMaxFastCubic
{
    FastCubicCurve max;
    FastCubicCurve min;

    // The value must be polynomialReady.
    void Build(const MinMaxCurve& value);
    void Integrate();
    void DoubleIntegrate();
    // (smaller minimum, larger maximum) of the two halves.
    ParticleValueRange IntegralRange() const;
    ParticleValueRange DoubleIntegralRange() const;
};

// The two halves' ranges combined.
ParticleValueRange CombineRanges(const ParticleValueRange& a, const ParticleValueRange& b);
} // namespace morix

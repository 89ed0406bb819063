#pragma once
// The piecewise forms of a curve-mode MinMaxCurve's two curves (PiecewiseCubicCurve::Build
// with the value's scalar): the integrable form for curves the fast form cannot hold. For a
// value not in CurveRange the min half is a copy of the max half. Plain value.

#include "Modules/ParticleSystem/Values/PiecewiseCubicCurve.h"

namespace morix
{
class MinMaxCurve;

struct alignas(16) MinMaxPiecewiseCubic
{
    PiecewiseCubicCurve max;
    PiecewiseCubicCurve min;

    // The value's curves must classify as representable.
    void Build(const MinMaxCurve& value);
    void Integrate();
    void DoubleIntegrate();
    ParticleValueRange IntegralRange() const;
    ParticleValueRange DoubleIntegralRange() const;
};
} // namespace morix

/*
 * Builds piecewise cubics from a value's two curves with its scalar folded in, then integrates
 * both halves together and merges their ranges through CombineRanges.
 */
#include "Modules/ParticleSystem/Values/MinMaxPiecewiseCubic.h"

#include "Modules/ParticleSystem/Values/MinMaxCurve.h"
#include "Modules/ParticleSystem/Values/MinMaxFastCubic.h"

namespace morix
{
void MinMaxPiecewiseCubic::Build(const MinMaxCurve& value)
{
    if (value.maxCurve != nullptr)
        max.Build(value.maxCurve->curve, value.scalar);
    else
        max = PiecewiseCubicCurve();
    // The min half copies the finished max half, so max has to be built first. Without a maxCurve,
    // max is an empty form with no segments, and min may inherit that.
    if (value.GetEffectiveState() == kMinMaxCurveCurveRange && value.minCurve != nullptr)
        min.Build(value.minCurve->curve, value.scalar);
    else
        min = max;
}

void MinMaxPiecewiseCubic::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void MinMaxPiecewiseCubic::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

ParticleValueRange MinMaxPiecewiseCubic::IntegralRange() const { return CombineRanges(max.IntegralRange(), min.IntegralRange()); }

ParticleValueRange MinMaxPiecewiseCubic::DoubleIntegralRange() const
{
    return CombineRanges(max.DoubleIntegralRange(), min.DoubleIntegralRange());
}
} // namespace morix

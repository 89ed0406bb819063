/*
 * Copies the fast cubics of a value's two curves and forwards integration and range queries to
 * both halves, so a caller builds first, integrates the pair together and then asks for the
 * matching range.
 */
#include "Modules/ParticleSystem/Values/MinMaxFastCubic.h"

#include <algorithm>

#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
ParticleValueRange CombineRanges(const ParticleValueRange& a, const ParticleValueRange& b)
{
    return {std::min(a.min, b.min), std::max(a.max, b.max)};
}

void MinMaxFastCubic::Build(const MinMaxCurve& value)
{
    max = value.maxCurve != nullptr ? value.maxCurve->fastCubic : FastCubicCurve();
    // A minCurve that exists while the value is in another mode is ignored, so both halves then
    // give equal results.
    const bool range = value.GetEffectiveState() == kMinMaxCurveCurveRange && value.minCurve != nullptr;
    min = range ? value.minCurve->fastCubic : max;
}

void MinMaxFastCubic::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void MinMaxFastCubic::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

ParticleValueRange MinMaxFastCubic::IntegralRange() const { return CombineRanges(max.IntegralRange(), min.IntegralRange()); }

ParticleValueRange MinMaxFastCubic::DoubleIntegralRange() const
{
    return CombineRanges(max.DoubleIntegralRange(), min.DoubleIntegralRange());
}
} // namespace morix

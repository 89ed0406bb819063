#pragma once
// The range searches both polynomial forms share: the integral's extremes from the roots of
// the segment's value polynomial, and the double integral's from twenty samples.

#include "Modules/ParticleSystem/Values/FastCubicCurve.h"

namespace morix
{
// Widens range by integral(t) at every root of the segment's raw value polynomial (the
// integrated coefficients x (4, 3, 2, 1)) with start <= t < end, then by integral(end).
template<class Integral>
void WidenBySegmentExtremes(ParticleValueRange& range, const float integrated[4], float start, float end, const Integral& integral)
{
    const double c3 = integrated[0] * 4.0f;
    const double c2 = integrated[1] * 3.0f;
    const double c1 = integrated[2] * 2.0f;
    const double c0 = integrated[3];
    double roots[3];
    const int count = FindParticleCurveRoots(c3, c2, c1, c0, roots);
    for (int r = 0; r < count; ++r)
    {
        const float t = static_cast<float>(roots[r]) + start;
        if (start <= t && t < end)
            ExpandRange(range, integral(t));
    }
    ExpandRange(range, integral(end));
}

// (0, 0) widened by the double integral at 0.05, 0.10, ... 1.0: four times a group, the
// first group 0.05 x (1..4), each later one 0.2 on.
template<class DoubleIntegral>
ParticleValueRange SampledDoubleIntegralRange(const DoubleIntegral& doubleIntegral)
{
    ParticleValueRange range{0.0f, 0.0f};
    float times[4] = {0.05f * 1.0f, 0.05f * 2.0f, 0.05f * 3.0f, 0.05f * 4.0f};
    for (int group = 0; group < 5; ++group)
    {
        float values[4];
        for (int i = 0; i < 4; ++i)
            values[i] = doubleIntegral(times[i]);
        ExpandRangeByVector(range, values);
        for (float& t : times)
            t += 0.2f;
    }
    return range;
}
} // namespace morix

/*
 * Turns an animation curve into cubic segments that can be integrated once or twice in place and
 * then evaluated or bounded. ClassifyCurveForPiecewiseCubic tells whether a curve fits, and Build
 * lays out the segments. After that, either Integrate or DoubleIntegrate runs once on the raw
 * coefficients, and the evaluator and range used must match that choice. The integrals stored at
 * each segment's start let an evaluation look at one segment only.
 */
#include "Modules/ParticleSystem/Values/PiecewiseCubicCurve.h"

#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Values/CurveRanges.h"

namespace morix
{
namespace
{

bool Wraps(CurveWrapMode wrap) { return wrap == kCurveWrapPingPong || wrap == kCurveWrapRepeat; }

// Coefficients run from the highest power down, so the constant term is the last one.
void SetConstant(float segment[4], float value)
{
    segment[0] = segment[1] = segment[2] = 0.0f;
    segment[3] = value;
}
} // namespace

PiecewiseCubicClass ClassifyCurveForPiecewiseCubic(const AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return kPiecewiseCubicRepresentable;
    const bool startsLate = curve.GetKey(0).time != 0.0f;
    const bool endsEarly = curve.GetKey(count - 1).time != 1.0f;
    // Each gap before the first key or after the last one costs a constant segment: keys at 0.2,
    // 0.5 and 0.8 need 2 + 1 + 1 = 4.
    const int segments = count - 1 + (startsLate ? 1 : 0) + (endsEarly ? 1 : 0);
    // The wrap mode matters only where there is a gap, since a constant segment cannot repeat the
    // curve. Wrapping is reported ahead of too many segments.
    if (startsLate && Wraps(static_cast<CurveWrapMode>(curve.GetPreInfinity())))
        return kPiecewiseCubicWrapsBefore;
    if (endsEarly && Wraps(static_cast<CurveWrapMode>(curve.GetPostInfinity())))
        return kPiecewiseCubicWrapsAfter;
    return segments > PiecewiseCubicCurve::kMaxSegments ? kPiecewiseCubicTooManySegments : kPiecewiseCubicRepresentable;
}

void PiecewiseCubicCurve::Build(const AnimationCurve& curve, float scalar)
{
    *this = PiecewiseCubicCurve();
    segmentCount = 1;
    endTime[0] = kLastSegmentEnd;
    const int keys = curve.GetKeyCount();
    if (keys == 0)
    {
        // An empty curve counts as a constant 1, so only the scalar is left.
        SetConstant(segments[0], scalar);
        return;
    }
    if (keys == 1)
    {
        SetConstant(segments[0], curve.GetKey(0).value * scalar);
        return;
    }
    int count = 0;
    if (curve.GetKey(0).time != 0.0f)
    {
        // The value goes in unscaled, because the loop at the end multiplies every segment by the
        // scalar. The two early returns above skip that loop and scale for themselves.
        SetConstant(segments[0], curve.GetKey(0).value);
        endTime[0] = curve.GetKey(0).time;
        count = 1;
    }
    for (int i = 0; i + 1 < keys && count < kMaxSegments; ++i, ++count)
    {
        CurveSegmentCoefficients(curve, i, i + 1, segments[count]);
        endTime[count] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(keys - 1).time != 1.0f && count < kMaxSegments)
    {
        SetConstant(segments[count], curve.GetKey(keys - 1).value);
        ++count;
    }
    // Whichever segment came last is stretched to 1.01, so a cubic ending at a key on 1.0 is
    // continued a little past that key.
    endTime[count - 1] = kLastSegmentEnd;
    for (int k = 0; k < count; ++k)
        for (float& coefficient : segments[k])
            coefficient *= scalar;
    segmentCount = count;
}

// Expects raw coefficients, since it applies the integral factors itself on a local copy. A
// constant 2 ending at 0.5 makes the next segment start at 1.
void PiecewiseCubicCurve::AccumulateIntegrals()
{
    integralAtStart[0] = 0.0f;
    for (int k = 1; k < segmentCount; ++k)
    {
        const float length = endTime[k - 1] - SegmentStart(k - 1);
        float integrated[4];
        for (int i = 0; i < 4; ++i)
            integrated[i] = segments[k - 1][i] * kParticleIntegralFactors[i];
        integralAtStart[k] = integralAtStart[k - 1] + EvaluateCubicPolynomial(integrated, length) * length;
    }
}

// Expects coefficients already scaled by the double-integral factors and integralAtStart already
// filled. Each segment adds its own double integral plus the area carried into it times its
// length.
void PiecewiseCubicCurve::AccumulateDoubleIntegrals()
{
    float sum = 0.0f;
    for (int k = 0; k < segmentCount; ++k)
    {
        doubleIntegralAtStart[k] = sum;
        // With keys at 0, 1.2 and 1.5 the last segment starts at 1.2 but ends at 1.01; its
        // negative length counts as zero.
        const float length = std::max(0.0f, endTime[k] - SegmentStart(k));
        sum += EvaluateCubicPolynomial(segments[k], length) * length * length + integralAtStart[k] * length;
    }
}

void PiecewiseCubicCurve::Integrate()
{
    // Has to come before the scaling below, or the factors would be applied twice in the sums.
    AccumulateIntegrals();
    for (int k = 0; k < segmentCount; ++k)
        for (int i = 0; i < 4; ++i)
            segments[k][i] *= kParticleIntegralFactors[i];
}

void PiecewiseCubicCurve::DoubleIntegrate()
{
    AccumulateIntegrals();
    for (int k = 0; k < segmentCount; ++k)
        for (int i = 0; i < 4; ++i)
            segments[k][i] *= kParticleDoubleIntegralFactors[i];
    AccumulateDoubleIntegrals();
}

int PiecewiseCubicCurve::FindSegment(float t) const
{
    // A time exactly on a boundary belongs to the earlier segment. A negative time finds segment
    // 0, while NaN or a curve with no segments gives -1.
    for (int k = 0; k < segmentCount; ++k)
        if (t <= endTime[k])
            return k;
    return -1;
}

float PiecewiseCubicCurve::Evaluate(float t) const
{
    const int k = FindSegment(t);
    return k < 0 ? 1.0f : EvaluateCubicPolynomial(segments[k], t - SegmentStart(k));
}

float PiecewiseCubicCurve::EvaluateIntegral(float t) const
{
    const int k = FindSegment(t);
    if (k < 0)
        return 1.0f;
    const float x = t - SegmentStart(k);
    // The stored cubic leaves out one power of x common to all integrated terms, so it is
    // multiplied back in here; the double integral needs two.
    return integralAtStart[k] + EvaluateCubicPolynomial(segments[k], x) * x;
}

float PiecewiseCubicCurve::EvaluateDoubleIntegral(float t) const
{
    const int k = FindSegment(t);
    if (k < 0)
        return 1.0f;
    const float x = t - SegmentStart(k);
    return doubleIntegralAtStart[k] + integralAtStart[k] * x + EvaluateCubicPolynomial(segments[k], x) * x * x;
}

ParticleValueRange PiecewiseCubicCurve::IntegralRange() const
{
    // Starting from zero is right because the integral at age 0 is 0, so the range always contains
    // it.
    ParticleValueRange range{0.0f, 0.0f};
    const auto integral = [this](float t) { return EvaluateIntegral(t); };
    for (int k = 0; k < segmentCount; ++k)
        WidenBySegmentExtremes(range, segments[k], SegmentStart(k), endTime[k], integral);
    return range;
}

ParticleValueRange PiecewiseCubicCurve::DoubleIntegralRange() const
{
    return SampledDoubleIntegralRange([this](float t) { return EvaluateDoubleIntegral(t); });
}
} // namespace morix

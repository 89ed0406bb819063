/*
 * Turns an animation curve of at most three keys over 0..1 into two cubics that meet at splitTime,
 * so it can be evaluated and integrated without key searches. Build fills the value coefficients
 * that Evaluate reads. Integrate or DoubleIntegrate then rescales them in place, after which only
 * the matching integral and range methods give meaningful results; Build has to run again before
 * switching. Coefficients are stored highest power first, in time local to their segment.
 */
#include "Modules/ParticleSystem/Values/FastCubicCurve.h"

#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Values/CurveRanges.h"

namespace morix
{
namespace
{
constexpr float kEndTolerance = 1e-4f;

void ScaleCoefficients(float c[4], const float factors[4])
{
    for (int i = 0; i < 4; ++i)
        c[i] *= factors[i];
}

// The first integral's value at the end of segment 0 and in segment 1, F(t) = P0(a) a + P1(b) b.
float IntegralAt(const FastCubicCurve& form, float t)
{
    // Past the split, segment 0 adds its full integral; before it, b is 0 and the second term
    // vanishes. For a split at 0.4 and t = 0.7, a is 0.4 and b is 0.3.
    const float a = std::min(t, form.splitTime);
    const float b = std::max(0.0f, t - form.splitTime);
    return EvaluateCubicPolynomial(form.segments[0], a) * a + EvaluateCubicPolynomial(form.segments[1], b) * b;
}
} // namespace

void ExpandRangeByVector(ParticleValueRange& range, const float values[4])
{
    for (int i = 0; i < 4; ++i)
        ExpandRange(range, values[i]);
}

void CurveSegmentCoefficients(const AnimationCurve& curve, int left, int right, float out[4])
{
    SegmentCache<float> segment;
    curve.CalculateCacheData(segment, left, right, 0.0f);
    out[0] = segment.a;
    out[1] = segment.b;
    out[2] = segment.c;
    out[3] = segment.d;
}

// Writes the real roots of c3 x^3 + c2 x^2 + c1 x + c0 and returns how many, from 0 to 3. They are
// unsorted, and a repeated root can appear more than once. A constant reports none, even when it
// is 0.
int FindParticleCurveRoots(double c3, double c2, double c1, double c0, double roots[3])
{
    // A tiny leading coefficient would blow up the divisions below, so the degree drops to
    // quadratic and then linear.
    if (std::fabs(c3) < 1e-4)
    {
        if (std::fabs(c2) < 1e-5)
        {
            if (std::fabs(c1) > 1e-5)
            {
                roots[0] = -c0 / c1;
                return 1;
            }
            return 0;
        }
        const double discriminant = c1 * c1 - 4.0 * c2 * c0;
        if (discriminant < 0.0)
            return 0;
        const double root = std::sqrt(discriminant);
        // For x^2 - 3x + 2 the discriminant is 1, giving 2 and then 1.
        roots[0] = (root - c1) * 0.5 / c2;
        roots[1] = (-root - c1) * 0.5 / c2;
        return 2;
    }
    // Cardano's form of the monic cubic x^3 + (c2/c3) x^2 + (c1/c3) x + c0/c3.
    const double a = c2 / (3.0 * c3);
    const double p = c1 / c3;
    const double q = c0 / c3;
    // Substituting x = y - a removes the square term and leaves y^3 + 3d y + 2c = 0. The sign of e
    // then tells one real root (positive) from three, counting repeats.
    const double c = a * a * a - p * a / 2.0 + q / 2.0;
    const double d = p / 3.0 - a * a;
    const double e = c * c + d * d * d;
    double largest;
    if (e > 0.0)
    {
        // For x^3 - 8, c is -4, d is 0 and e is 16, so g is the cube root of 8 and the root is 2.
        const double g = std::cbrt(std::sqrt(e) - c);
        // g is 0 only when d is 0 too: the triple root -a.
        largest = g != 0.0 ? -a - d / g + g : -a;
    }
    else
    {
        // Here e <= 0 forces d <= 0, so the square root is real.
        const double rho = std::sqrt(-d * d * d);
        if (rho == 0.0)
            largest = -a;
        else
        {
            // Rounding can push the ratio just past 1 or -1, where acos returns NaN.
            const double theta = std::acos(std::clamp(-c / rho, -1.0, 1.0));
            const double cubeRoot = std::cbrt(rho);
            // Equals 2 sqrt(-d). For x^3 - 3x, h is 2 and theta is pi/2, so r0 is 2 cos(30°),
            // about 1.732.
            const double h = cubeRoot - d / cubeRoot;
            constexpr double kPi = 3.14159265358979323846;
            const double r0 = h * std::cos(theta / 3.0) - a;
            const double r1 = h * std::cos((theta + 2.0 * kPi) / 3.0) - a;
            const double r2 = h * std::cos((theta + 4.0 * kPi) / 3.0) - a;
            largest = std::max(r0, std::max(r1, r2));
        }
    }
    int count = 0;
    roots[count++] = largest;
    // The other two from the quadratic left by dividing out (x - largest).
    const double b = c3 * largest + c2;
    const double constant = c3 * largest * largest + c2 * largest + c1;
    const double discriminant = b * b - 4.0 * c3 * constant;
    // Negative means the other two roots are complex: x^3 - 8 leaves x^2 + 2x + 4, with
    // discriminant -12.
    if (discriminant >= 0.0)
    {
        const double root = std::sqrt(discriminant);
        roots[count++] = (root - b) * 0.5 / c3;
        roots[count++] = (-root - b) * 0.5 / c3;
    }
    return count;
}

// Curves with no key or one key pass whatever the key's time. With two or three, the ends must lie
// at 0 and 1 within the tolerance; the negated comparisons also reject NaN times.
bool FastCubicCurve::IsEligible(const AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    if (count > 3)
        return false;
    if (count > 1)
    {
        if (!(std::fabs(curve.GetKey(0).time) <= kEndTolerance) || !(std::fabs(curve.GetKey(count - 1).time - 1.0f) <= kEndTolerance))
            return false;
    }
    return true;
}

// An ineligible curve returns false and leaves the form as it was. An empty one succeeds and
// evaluates to 0.
bool FastCubicCurve::Build(const AnimationCurve& curve, float scalar)
{
    if (!IsEligible(curve))
        return false;
    const int count = curve.GetKeyCount();
    splitTime = 1.0f;
    for (float(&segment)[4] : segments)
        std::fill(segment, segment + 4, 0.0f);
    if (count == 0)
        return true;
    if (count == 1)
    {
        // Both segments get the constant, so times past the split read it too.
        segments[0][3] = segments[1][3] = curve.GetKey(0).value * scalar;
        return true;
    }
    CurveSegmentCoefficients(curve, 0, 1, segments[0]);
    // Three keys split at the middle one. With two, the split stays at 1 and segment 1 repeats
    // segment 0.
    if (count == 3)
    {
        CurveSegmentCoefficients(curve, 1, 2, segments[1]);
        splitTime = curve.GetKey(1).time;
    }
    else
        std::copy(segments[0], segments[0] + 4, segments[1]);
    for (float(&segment)[4] : segments)
        for (float& coefficient : segment)
            coefficient *= scalar;
    return true;
}

// Edits the curve itself to make it eligible, dropping keys after the third and pinning the ends:
// keys at 0, 0.2, 0.5 and 1 become 0, 0.2 and 1. The coefficients are not rebuilt here, so Build
// has to follow.
void FastCubicCurve::Coerce(AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    if (count > 3)
    {
        AnimationCurve::KeyType first[3] = {curve.GetKey(0), curve.GetKey(1), curve.GetKey(2)};
        curve.Assign(first, first + 3);
    }
    const int kept = curve.GetKeyCount();
    if (kept >= 2)
    {
        curve.GetKey(0).time = 0.0f;
        curve.GetKey(kept - 1).time = 1.0f;
    }
    curve.InvalidateCache();
}

// Replaces the curve's keys as well as the coefficients, so the two stay in step; BuildRamp does
// the same.
void FastCubicCurve::BuildConstant(AnimationCurve& curve, float value)
{
    const AnimationCurve::KeyType keys[2] = {AnimationCurve::KeyType(0.0f, value), AnimationCurve::KeyType(1.0f, value)};
    curve.Assign(keys, keys + 2);
    Build(curve, 1.0f);
}

void FastCubicCurve::BuildRamp(AnimationCurve& curve)
{
    AnimationCurve::KeyType keys[2] = {AnimationCurve::KeyType(0.0f, 0.0f), AnimationCurve::KeyType(1.0f, 1.0f)};
    // A slope of 1 at both ends makes the cubic between the keys the straight line value = t.
    keys[0].outSlope = 1.0f;
    keys[1].inSlope = 1.0f;
    curve.Assign(keys, keys + 2);
    Build(curve, 1.0f);
}

float FastCubicCurve::Evaluate(float t) const
{
    return t <= splitTime ? EvaluateCubicPolynomial(segments[0], t) : EvaluateCubicPolynomial(segments[1], t - splitTime);
}

// Rescales so that the polynomial times t is the integral from the segment's start. A second call
// would scale twice.
void FastCubicCurve::Integrate()
{
    for (float(&segment)[4] : segments)
        ScaleCoefficients(segment, kParticleIntegralFactors);
}

void FastCubicCurve::DoubleIntegrate()
{
    const float s = splitTime;
    const float* c = segments[0];
    // Segment 0's whole first integral, taken before the scaling because it needs the value
    // coefficients. A constant 2 split at 0.5 gives 1.
    splitIntegral = (((c[0] / 4.0f * s + c[1] / 3.0f) * s + c[2] / 2.0f) * s + c[3]) * s;
    for (float(&segment)[4] : segments)
        ScaleCoefficients(segment, kParticleDoubleIntegralFactors);
}

float FastCubicCurve::EvaluateIntegral(float t) const { return IntegralAt(*this, t); }

float FastCubicCurve::EvaluateDoubleIntegral(float t) const
{
    const float a = std::min(t, splitTime);
    const float b = std::max(0.0f, t - splitTime);
    // Past the split, the first integral reached there keeps adding linearly, hence the middle
    // term. For a constant 2 split at 0.5, t = 1 gives 0.25 + 0.5 + 0.25 = 1.
    return EvaluateCubicPolynomial(segments[0], a) * a * a + splitIntegral * b + EvaluateCubicPolynomial(segments[1], b) * b * b;
}

// Needs Integrate first. An integral can turn only where the value is 0, so the roots and the
// segment ends suffice; the starting (0, 0) covers t = 0.
ParticleValueRange FastCubicCurve::IntegralRange() const
{
    ParticleValueRange range{0.0f, 0.0f};
    const auto integral = [this](float t) { return IntegralAt(*this, t); };
    WidenBySegmentExtremes(range, segments[0], 0.0f, splitTime, integral);
    WidenBySegmentExtremes(range, segments[1], splitTime, 1.0f, integral);
    return range;
}

// Needs DoubleIntegrate first, since the samples read its coefficients and splitIntegral.
ParticleValueRange FastCubicCurve::DoubleIntegralRange() const
{
    return SampledDoubleIntegralRange([this](float t) { return EvaluateDoubleIntegral(t); });
}
} // namespace morix

#pragma once
// The fast polynomial form of a particle curve: at most two cubic segments, for curves of at
// most three keys spanning the normalised age 0..1. Every curve block of a MinMaxCurve keeps
// one, and the update kernels evaluate it with two Horner steps and a select per four
// particles. The MinMaxCurve's scalar is folded into the coefficients.
//
// Coefficients are (c3, c2, c1, c0) of x^3 .. 1 in local time x (segment 0 from 0, segment 1
// from splitTime). The same record holds the first or second integral once Integrate or
// DoubleIntegrate ran on it (see the range operations). Plain value; any thread may read one
// that nobody writes.

#include <cstdint>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Simd/Float4.h"

namespace morix
{
// A (min, max) range; four floats so that range code can work in vectors, min and max in the
// first two.
struct alignas(16) ParticleValueRange
{
    float min;
    float max;
    float unused0 = 0.0f;
    float unused1 = 0.0f;
};

// Range.min = min(range.min, smallest element), range.max = max(range.max, largest element).
void ExpandRangeByVector(ParticleValueRange& range, const float values[4]);
// Both ends widened by one value.
inline void ExpandRange(ParticleValueRange& range, float value)
{
    if (value < range.min)
        range.min = value;
    if (value > range.max)
        range.max = value;
}

struct alignas(16) FastCubicCurve
{
    float segments[2][4] = {};
    float splitTime = 1.0f;
    float splitIntegral = 0.0f;

    // Fills the form from a curve of at most three keys whose first key lies within 1e-4 of
    // time 0 and last within 1e-4 of time 1, with the scalar folded in; false (form untouched)
    // for any other curve. An empty curve is the zero function.
    bool Build(const AnimationCurve& curve, float scalar);
    // The test Build makes.
    static bool IsEligible(const AnimationCurve& curve);
    // Makes a curve eligible: its first three keys, the first at time 0 and the last at 1.
    static void Coerce(AnimationCurve& curve);
    // Gives the curve the keys (0, value), (1, value) with zero slopes, or the ramp (0, 0) to
    // (1, 1) with slopes 1, then builds its form with scalar 1.
    void BuildConstant(AnimationCurve& curve, float value);
    void BuildRamp(AnimationCurve& curve);

    // The raw form's value at t in [0, 1].
    float Evaluate(float t) const;
    // Both segments for all four slots, then a select: no branch per particle.
    Float4 Evaluate4(Float4 t) const
    {
        const Float4 first = ((Splat4(segments[0][0]) * t + segments[0][1]) * t + segments[0][2]) * t + segments[0][3];
        const Float4 x = t - splitTime;
        const Float4 second = ((Splat4(segments[1][0]) * x + segments[1][1]) * x + segments[1][2]) * x + segments[1][3];
        return t <= splitTime ? first : second;
    }
    void Evaluate4(const float t[4], float out[4]) const
    {
        const Float4 value = Evaluate4(Load4(t));
        __builtin_memcpy(out, &value, sizeof(value));
    }

    // In place: coefficients x (1/4, 1/3, 1/2, 1); the form then holds F(t) = P(x) x.
    void Integrate();
    // In place: splitIntegral from segment 0, then coefficients x (1/20, 1/12, 1/6, 1/2); the
    // form then holds D(t) = P(x) x^2 (+ splitIntegral x in segment 1).
    void DoubleIntegrate();
    // F(t) and D(t) of the integrated and double-integrated forms.
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;

    // The exact range of F over 0..1 (after Integrate), from the roots of its derivative.
    ParticleValueRange IntegralRange() const;
    // The range of D over 0..1 (after DoubleIntegrate), from 0 and 20 samples 0.05 .. 1.0.
    ParticleValueRange DoubleIntegralRange() const;
};

// Real roots of c3 x^3 + c2 x^2 + c1 x + c0, solved in double precision with the cubic's
// near-degenerate branches (|c3| < 1e-4: quadratic, and |c2| < 1e-5 too: linear). Writes at
// most three roots and returns their count.
int FindParticleCurveRoots(double c3, double c2, double c1, double c0, double roots[3]);

// The segment between keys left and right in (c3, c2, c1, c0) order, from the curve's Hermite
// segment computation (a step when either slope is infinite).
void CurveSegmentCoefficients(const AnimationCurve& curve, int left, int right, float out[4]);

// The factors that integrate a segment's coefficients once (the form then holds F = P(x) x)
// and twice (D = P(x) x^2 from the raw form).
inline constexpr float kParticleIntegralFactors[4] = {1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f};
inline constexpr float kParticleDoubleIntegralFactors[4] = {1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f};

// P(x) = ((c3 x + c2) x + c1) x + c0.
inline float EvaluateCubicPolynomial(const float c[4], float x) { return ((c[0] * x + c[1]) * x + c[2]) * x + c[3]; }
} // namespace morix

#pragma once
// The arithmetic of the strip builder, whose constants fix its exact output: the polynomial sine
// and cosine, the polynomial arctangent, the reciprocal refined twice from the processor's
// estimate and the normalisation by one Newton step on its reciprocal square root estimate.
// Four lanes at a time where the builder works on points (Float4), one value where it works on
// angles. The order of every operation is part of the result: a reference that repeats these
// steps in single precision gets the same numbers.
//
// Threads: pure functions, any thread.

#include <cmath>
#include <cstdint>

#include "Foundation/Math/Simd/Float4.h"
#include "Foundation/Math/Vector2.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace morix
{
constexpr float kStripPi = 3.1415927f;
constexpr float kStripTwoPi = 6.2831855f;
constexpr float kStripHalfPi = 1.5707964f;
constexpr float kStripLargestFloat = 3.4028235e38f;

// p moved in its x and y by scale times the 2D offset; z and w stay.
inline Float4 StripOffsetXY(const Float4& p, const Vector2f& offset, float scale)
{
    Float4 out = p;
    out[0] = p[0] + offset.x * scale;
    out[1] = p[1] + offset.y * scale;
    return out;
}

// The processor's estimates (ReciprocalSqrtEstimate4, ReciprocalEstimate4) are the shared
// four-lane ones.

// 1 / x: the estimate refined twice, first with (2.0000005 - x y) y, then with (2 - x y) y; the
// estimate itself where a refinement gives NaN (x = 0 or infinite); the largest float in place of
// an infinite result, so that 0 times it stays 0.
inline float StripReciprocal(float x)
{
    const Float4 value = Splat4(x);
    const Float4 estimate = ReciprocalEstimate4(value);
    Float4 refined = (Splat4(2.0000005f) - value * estimate) * estimate;
    refined = (Splat4(2.0f) - value * refined) * refined;
    float result = refined[0] == refined[0] ? refined[0] : estimate[0];
    if (result > kStripLargestFloat)
        result = kStripLargestFloat;
    else if (result < -kStripLargestFloat)
        result = -kStripLargestFloat;
    return result;
}

// The normalisation factor of a squared length: 0.5 y (3.0000002 - s y y) with y the estimate of
// 1 / sqrt(s) times 0.9999998, capped at the largest float. A result that is not finite (a zero
// or infinite length) gives 0, so a degenerate vector normalises to zero rather than to NaN.
inline float StripNormalizeFactor(float squaredLength)
{
    const Float4 s = Splat4(squaredLength);
    Float4 y = ReciprocalSqrtEstimate4(s) * Splat4(0.9999998f);
    y = Min4(y, Splat4(kStripLargestFloat));
    const Float4 factor = Splat4(0.5f) * y * (Splat4(3.0000002f) - s * y * y);
    const float r = factor[0];
    return std::isfinite(r) ? r : 0.0f;
}

inline Vector2f StripNormalize(const Vector2f& v)
{
    const float r = StripNormalizeFactor(v.x * v.x + v.y * v.y);
    Vector2f out(v.x * r, v.y * r);
    if (!std::isfinite(out.x) || !std::isfinite(out.y))
        return Vector2f(0.0f, 0.0f);
    return out;
}

// sin(2 pi s) for s in [-0.25, 0.25].
inline float StripSinePolynomial(float s)
{
    const float s2 = s * s;
    return s * (6.283185f + s2 * (-41.34166f + s2 * (81.60182f + s2 * (-76.56862f + s2 * 39.657032f))));
}

// The cosine (lane 0) and the sine (lane 1) of theta.
inline void StripSinCos(float theta, float& outSin, float& outCos)
{
    const float turns = theta * 0.15915494f;
    const float cosLane = turns;
    const float sinLane = turns - 0.25f;
    const float cosS = 0.25f - std::fabs(cosLane - std::nearbyint(cosLane));
    const float sinS = 0.25f - std::fabs(sinLane - std::nearbyint(sinLane));
    outCos = StripSinePolynomial(cosS);
    outSin = StripSinePolynomial(sinS);
}

// (x cos a - y sin a, x sin a + y cos a).
inline Vector2f Rotate2D(float x, float y, float angle)
{
    float s;
    float c;
    StripSinCos(angle, s, c);
    return Vector2f(x * c - y * s, x * s + y * c);
}

// atan z for z in [0, 1].
inline float StripArctangentPolynomial(float z)
{
    const float z2 = z * z;
    return z * (0.999999464f +
                z2 * (-0.333264589f +
                      z2 * (0.198815241f + z2 * (-0.13487266f + z2 * (0.0838713571f + z2 * (-0.0370131433f + z2 * 0.0078625083f))))));
}

// The angle of (x, y): pi - atan for x < 0, with the sign of y. A zero vector (0 / 0) is angle 0.
inline float StripAtan2(float y, float x)
{
    float z = std::fabs(y / x);
    if (!(z == z))
        z = 0.0f;
    float angle = z <= 1.0f ? StripArctangentPolynomial(z) : kStripHalfPi - StripArctangentPolynomial(1.0f / z);
    if (x < 0.0f)
        angle = kStripPi - angle;
    return std::copysign(angle, y);
}

// min(max(x, low), high), where a NaN takes the low end.
inline float StripClamp(float x, float low, float high)
{
    const float raised = x > low ? x : low;
    return raised < high ? raised : high;
}
} // namespace morix

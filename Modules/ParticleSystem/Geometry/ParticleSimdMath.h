#pragma once
// The four-wide arithmetic the particle geometry is written with. The sine, the cosine and the
// normalisation are the engine's own approximations, not the library's: they fix the exact
// vertices the writers produce, on every machine alike (but for the reciprocal square root
// estimate, which the processor gives and one Newton step refines).
//
//   sin, cos: y = angle * 0.15915494 (1 / 2 pi); with P(J) = J (6.283185 + J^2 (-41.34166 + J^2
//     (81.60182 + J^2 (-76.56862 + J^2 39.657032)))), which is sin(2 pi J) on [-0.25, 0.25]:
//     cos = P(0.25 - |y - round(y)|), sin = P(0.25 - |y - 0.25 - round(y - 0.25)|), round to
//     nearest, ties to even.
//   1 / sqrt(q): the estimate times 0.9999998, held to the largest float, then
//     r = 0.5 r (3.0000002 - q r r).
//   unit(v): v times 1 / sqrt(|v|^2) where |v|^2 > 1e-30, else the fallback (or zero).
//
// Pure functions; any thread.

#include <cfloat>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Foundation/Math/Simd/Float4.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// A vector per lane: element k of x, y and z belongs to lane k.
struct Float4x3
{
    Float4 x;
    Float4 y;
    Float4 z;
};

inline Float4x3 Splat4x3(const Vector3f& v) { return Float4x3{Splat4(v.x), Splat4(v.y), Splat4(v.z)}; }
inline Float4x3 operator+(const Float4x3& a, const Float4x3& b) { return Float4x3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Float4x3 operator-(const Float4x3& a, const Float4x3& b) { return Float4x3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Float4x3 operator*(const Float4x3& a, Float4 s) { return Float4x3{a.x * s, a.y * s, a.z * s}; }
inline Float4x3 operator-(const Float4x3& a) { return Float4x3{-a.x, -a.y, -a.z}; }
inline Float4 Dot4x3(const Float4x3& a, const Float4x3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Float4x3 Cross4x3(const Float4x3& a, const Float4x3& b)
{
    return Float4x3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Float4x3 Select4x3(Int4 mask, const Float4x3& a, const Float4x3& b)
{
    return Float4x3{mask ? a.x : b.x, mask ? a.y : b.y, mask ? a.z : b.z};
}

// The estimate refined by one Newton step, near-zero inputs held to the largest float first.
inline Float4 RefinedReciprocalSqrt4(Float4 q)
{
    const Float4 r = Min4(ReciprocalSqrtEstimate4(q) * 0.9999998f, Splat4(FLT_MAX));
    return r * 0.5f * (3.0000002f - q * r * r);
}

// Lanes whose squared length is not above 1e-30 take the fallback.
inline Float4x3 Normalize4x3(const Float4x3& v, const Float4x3& fallback)
{
    const Float4 q = Dot4x3(v, v);
    const Float4x3 unit = v * RefinedReciprocalSqrt4(q);
    return Select4x3(q > 1e-30f, unit, fallback);
}
inline Float4x3 Normalize4x3(const Float4x3& v) { return Normalize4x3(v, Float4x3{Splat4(0.0f), Splat4(0.0f), Splat4(0.0f)}); }

// Round to nearest, ties to even, by the float's own rounding of a value past 2^23 (floats of
// that size are whole already and stay as they are).
inline Float4 RoundToEven4(Float4 y)
{
    const Float4 magic = Splat4(12582912.0f); // 1.5 * 2^23
    const Float4 rounded = (y + magic) - magic;
    return Abs4(y) < 8388608.0f ? rounded : y;
}

inline Float4 SinePolynomial4(Float4 j)
{
    const Float4 j2 = j * j;
    return j * (6.283185f + j2 * (-41.34166f + j2 * (81.60182f + j2 * (-76.56862f + j2 * 39.657032f))));
}

inline void SinCos4(Float4 angle, Float4& outSin, Float4& outCos)
{
    const Float4 y = angle * 0.15915494f;
    outCos = SinePolynomial4(0.25f - Abs4(y - RoundToEven4(y)));
    const Float4 shifted = y - 0.25f;
    outSin = SinePolynomial4(0.25f - Abs4(shifted - RoundToEven4(shifted)));
}

inline Float4 Floor4(Float4 value)
{
    const Float4 rounded = RoundToEven4(value);
    return rounded > value ? rounded - 1.0f : rounded;
}

// Truncation toward zero of four floats known to be small.
inline Float4 Truncate4(Float4 value) { return value < 0.0f ? -Floor4(-value) : Floor4(value); }
} // namespace morix

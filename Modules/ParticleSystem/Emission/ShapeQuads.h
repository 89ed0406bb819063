#pragma once
// The quad draws and approximations every shape kernel shares: four particles at a time, each
// draw one xorshift128 step of all four generators, and fixed polynomial stand-ins for the
// library's trigonometric, root and arc-tangent functions. Their recipes are behaviour: the same
// seed places the same particles only when they are followed exactly.
//
// Pure functions of their inputs and the generators they are given; any thread.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Foundation/Math/Random.h"
#include "Foundation/Math/Simd/Float4.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"

namespace morix
{
struct QuadVector
{
    Float4 x;
    Float4 y;
    Float4 z;
};

inline UInt4 DrawWordsQuad(XorshiftRandom4& random)
{
    uint32_t words[4];
    random.Get(words);
    return LoadWords4(words);
}
// U = float(w & 0x7FFFFF) x K, in [0, 1] with 1.0 reachable.
inline Float4 DrawUnitQuad(XorshiftRandom4& random) { return RandomWordsToFloat01(DrawWordsQuad(random)); }

// Nearest integer, ties to even; floor as the nearest minus 1 where x is below it.
inline Float4 NearestQuad(Float4 x)
{
    Float4 out = Splat4(0.0f);
    for (int i = 0; i < 4; ++i)
        out[i] = std::nearbyint(x[i]);
    return out;
}
inline Float4 FloorQuad(Float4 x)
{
    const Float4 n = NearestQuad(x);
    return Select4(x < n, n - 1.0f, n);
}
// Drops the fraction toward zero.
inline Float4 TruncQuad(Float4 x)
{
    Float4 out = Splat4(0.0f);
    for (int i = 0; i < 4; ++i)
        out[i] = std::trunc(x[i]);
    return out;
}
inline Float4 AbsQuad(Float4 x) { return Select4(x < 0.0f, -x, x); }
inline Float4 ClampQuad(Float4 x, float lo, float hi) { return Min4(Max4(x, Splat4(lo)), Splat4(hi)); }

// cos(2 pi t) and sin(2 pi t) of a value in turns.
inline Float4 Cos2PiQuad(Float4 t)
{
    const Float4 f = Splat4(0.25f) - AbsQuad(t - NearestQuad(t));
    const Float4 g = f * f;
    const Float4 g2 = g * g;
    const Float4 low = g * -41.3416595f + 6.28318501f;
    const Float4 high = g * -76.5686188f + 81.6018219f;
    return f * ((low + high * g2) + g2 * g2 * 39.657032f);
}
inline Float4 Sin2PiQuad(Float4 t) { return Cos2PiQuad(t - 0.25f); }

// 1 / sqrt(m): the processor's estimate, scaled, limited, refined once.
inline Float4 ReciprocalSqrtQuad(Float4 m)
{
    Float4 r = ReciprocalSqrtEstimate4(m) * 0.999999821f;
    r = Min4(r, Splat4(3.40282347e38f));
    return (r * 0.5f) * (Splat4(3.00000024f) - m * (r * r));
}

// v / |v|, or the default where |v|^2 <= 1e-30.
inline QuadVector NormalizeQuad(const QuadVector& v, const Vector3f& fallback)
{
    const Float4 m = (v.x * v.x + v.y * v.y) + v.z * v.z;
    const Int4 usable = m > 1e-30f;
    const Float4 r = ReciprocalSqrtQuad(m);
    return QuadVector{Select4(usable, v.x * r, Splat4(fallback.x)), Select4(usable, v.y * r, Splat4(fallback.y)),
                      Select4(usable, v.z * r, Splat4(fallback.z))};
}

// 1 / x: the estimate refined twice, the estimate where that gives NaN.
inline Float4 ReciprocalQuad(Float4 x)
{
    const Float4 r0 = ReciprocalEstimate4(x);
    const Float4 r1 = (Splat4(2.00000048f) - x * r0) * r0;
    const Float4 r2 = (Splat4(2.0f) - x * r1) * r1;
    return Select4(r2 != r2, r0, r2);
}

// The cube root of f > 0 by its exponent and a polynomial of the mantissa (about 0.55 %).
inline float CubeRootApprox(float f)
{
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const float e = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFFu) - 127);
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
    const float l = m * m * (0.194381133f * m - 0.632288218f) + (1.4379071f * m + e);
    const float y = std::max(l * 0.333333343f, -127.0f);
    const float n = std::nearbyint(y);
    const float h = y < n ? n - 1.0f : n;
    const float phi = y - h;
    const float power = std::bit_cast<float>(static_cast<uint32_t>(static_cast<int32_t>(h) + 127) << 23);
    return (phi * phi * 0.31772992f + (phi * 0.68227011f + 1.0f)) * power;
}
inline Float4 CubeRootQuad(Float4 f)
{
    Float4 out = Splat4(0.0f);
    for (int i = 0; i < 4; ++i)
        out[i] = CubeRootApprox(f[i]);
    return out;
}

// atan(p) for p >= 0 and atan2(y, x) by the odd polynomial.
inline Float4 AtanQuad(Float4 p)
{
    const Int4 small = p <= 1.0f;
    const Float4 q = Select4(small, p, ReciprocalQuad(p));
    const Float4 q2 = q * q;
    const Float4 q4 = q2 * q2;
    const Float4 q6 = q4 * q2;
    const Float4 q8 = q4 * q4;
    const Float4 q10 = q8 * q2;
    const Float4 q12 = q6 * q6;
    const Float4 a = q * (((((((Splat4(0.999999464f) - q2 * 0.333264589f) + q4 * 0.198815241f) - q6 * 0.13487266f) + q8 * 0.0838713571f) -
                            q10 * 0.0370131433f) +
                           q12 * 0.0078625083f));
    return Select4(small, a, Splat4(1.57079637f) - a);
}
inline Float4 Atan2Quad(Float4 y, Float4 x)
{
    const Float4 p = AbsQuad(y / x);
    const Float4 base = AtanQuad(p);
    Float4 out = Splat4(0.0f);
    for (int i = 0; i < 4; ++i)
    {
        const float r = std::signbit(x[i]) ? 3.14159274f - base[i] : base[i];
        out[i] = std::copysign(r, y[i]);
    }
    return out;
}

// A random integer in [lo, hi) (or down from lo when lo > hi); no draw when they are equal.
inline UInt4 RandomIntQuad(XorshiftRandom4& random, uint32_t lo, uint32_t hi)
{
    if (hi == lo)
        return UInt4{lo, lo, lo, lo};
    const UInt4 w = DrawWordsQuad(random);
    UInt4 out = {0u, 0u, 0u, 0u};
    for (int i = 0; i < 4; ++i)
        out[i] = hi > lo ? lo + w[i] % (hi - lo) : lo - w[i] % (lo - hi);
    return out;
}

// Two draws: z from the first, the turn about z from the second.
inline QuadVector RandomUnitVectorQuad(XorshiftRandom4& random)
{
    const Float4 u1 = DrawUnitQuad(random);
    const Float4 u2 = DrawUnitQuad(random);
    const Float4 z = u1 * -1.0f + (Splat4(1.0f) - u1);
    const Float4 t = u2 * 6.28318548f * 0.159154937f;
    const Float4 s = Sqrt4(Splat4(1.0f) - z * z);
    return QuadVector{Cos2PiQuad(t) * s, Sin2PiQuad(t) * s, z};
}

// Two draws: the angle, then r = sqrt(u A + (1 - u) B).
inline QuadVector RandomInDiscQuad(XorshiftRandom4& random, float a, float b)
{
    const Float4 u1 = DrawUnitQuad(random);
    const Float4 t = u1 * 6.28318548f * 0.159154937f;
    const Float4 u2 = DrawUnitQuad(random);
    const Float4 r = Sqrt4(u2 * a + (Splat4(1.0f) - u2) * b);
    return QuadVector{Cos2PiQuad(t) * r, Sin2PiQuad(t) * r, Splat4(0.0f)};
}

// Three draws, for z, then y, then x: (-e) u + (1 - u) e.
inline QuadVector RandomInBoxQuad(XorshiftRandom4& random, const Vector3f& e)
{
    QuadVector p;
    const Float4 uz = DrawUnitQuad(random);
    p.z = uz * -e.z + (Splat4(1.0f) - uz) * e.z;
    const Float4 uy = DrawUnitQuad(random);
    p.y = uy * -e.y + (Splat4(1.0f) - uy) * e.y;
    const Float4 ux = DrawUnitQuad(random);
    p.x = ux * -e.x + (Splat4(1.0f) - ux) * e.x;
    return p;
}

// One draw walking the three edges of a triangle, a third of the range each (0 to 1, 1 to 2, 2
// back to 0) whatever their lengths: the weights of corners 0, 1 and 2.
inline void RandomOnTriangleEdgesQuad(XorshiftRandom4& random, Float4& w0, Float4& w1, Float4& w2)
{
    const Float4 c = DrawUnitQuad(random) * 3.0f;
    const Float4 p = ClampQuad(c - 1.0f, 0.0f, 1.0f);
    const Float4 q = ClampQuad(c - 2.0f, 0.0f, 1.0f);
    w0 = ClampQuad(Splat4(1.0f) - c, 0.0f, 1.0f) + q;
    w1 = ClampQuad(c, 0.0f, 1.0f) - p;
    w2 = p - q;
}

// A unit vector (two draws) times the cube root of u3 A + (1 - u3) B.
inline QuadVector RandomInSphereQuad(XorshiftRandom4& random, float a, float b)
{
    const QuadVector unit = RandomUnitVectorQuad(random);
    const Float4 u3 = DrawUnitQuad(random);
    const Float4 root = CubeRootQuad(u3 * a + (Splat4(1.0f) - u3) * b);
    return QuadVector{unit.x * root, unit.y * root, unit.z * root};
}
} // namespace morix

/*
 * Composes, inverts and converts translation, rotation and scale transforms in SSE registers, four
 * lanes at a time. Euler triples become half angles in turns, go through one shared sine
 * polynomial, and are combined into a quaternion by a sign table. QuatScaleAngle is the only
 * operation here that normalises its result; the transform functions expect unit rotations and
 * pass any drift on. The constant table is the only shared data.
 */
#include "Modules/Animation/Math/AnimationMath.h"

#include <cfloat>

namespace morix
{
namespace animation_math_detail
{
// Two Newton-Raphson steps, g' = (2 - v g) g, sharpen the coarse hardware estimate. For v = 0 the
// estimate is infinite and 0 x infinity makes the steps NaN, hence the final selection.
__m128 RcpRefined(__m128 v)
{
    const __m128 estimate = _mm_rcp_ps(v);
    const __m128 g1 = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0000005f), _mm_mul_ps(v, estimate)), estimate);
    const __m128 g2 = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(v, g1)), g1);
    // The refinement of an infinite estimate is NaN: the estimate stands there.
    return Select(_mm_cmpunord_ps(g2, g2), estimate, g2);
}

__m128 RcpSafe(__m128 v)
{
    const __m128 magnitude = _mm_andnot_ps(SignMask(true, true, true, true), v);
    // The mask clears lanes below the threshold after the division, so an infinity from a zero
    // lane never gets out.
    return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(1e-9f)), RcpRefined(v));
}

__m128 QuatNormalize(__m128 q)
{
    const __m128 d = Dot4(q, q);
    // The cap turns the infinite estimate of a zero length into a finite number, which the
    // products below rely on.
    const __m128 n = _mm_min_ps(_mm_mul_ps(_mm_rsqrt_ps(d), _mm_set1_ps(0.9999998f)), _mm_set1_ps(FLT_MAX));
    // (d n) n and (q n) first: for a zero quaternion both are 0, never 0 x infinity.
    const __m128 dnn = _mm_mul_ps(_mm_mul_ps(d, n), n);
    const __m128 step = _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sub_ps(_mm_set1_ps(3.0000002f), dnn));
    return _mm_mul_ps(_mm_mul_ps(q, n), step);
}
} // namespace animation_math_detail

using namespace animation_math_detail;

// Rows follow the values of EulerRotationOrder, so the two must change together. In each row a
// signs the cosine-of-y term and b the sine-of-y term.
const EulerOrderSigns EulerOrderSignTable[kEulerOrderCount] = {
    {float4(1, 1, 1, 1), float4(-1, 1, -1, 1)}, {float4(1, 1, 1, 1), float4(1, 1, -1, -1)}, {float4(1, -1, 1, 1), float4(-1, 1, 1, 1)},
    {float4(1, 1, 1, 1), float4(-1, 1, 1, -1)}, {float4(1, -1, 1, 1), float4(1, 1, -1, 1)}, {float4(1, -1, 1, 1), float4(1, 1, 1, -1)},
};

// Scaling x, y, z against a fixed w scales the tangent of the half angle, so the angle itself is
// only roughly proportional: 90 degrees at weight 0.5 gives about 53, not 45.
float4 QuatScaleAngle(const float4& q, float weight)
{
    const __m128 scale = _mm_set_ps(1.0f, weight, weight, weight);
    return float4(QuatNormalize(_mm_mul_ps(q.Load(), scale)));
}

xform XformMul(const xform& a, const xform& b)
{
    const __m128 aS = a.s.Load();
    xform r;
    r.t = float3(_mm_add_ps(a.t.Load(), QuatMulVecXYZ(a.q.Load(), _mm_mul_ps(aS, b.t.Load()))));
    r.q = float4(animation_math_detail::QuatMul(a.q.Load(), b.q.Load()));
    r.s = float3(_mm_mul_ps(aS, b.s.Load()));
    return r;
}

// Undoes XformMul for a unit p.q and nonzero scale: with no rotation, p.t.x = 1 and p.s.x = 2, a
// child at 3 goes to 7, and (7 - 1) / 2 returns 3.
xform XformInvMul(const xform& p, const xform& g)
{
    const __m128 inverseRotation = animation_math_detail::QuatConj(p.q.Load());
    const __m128 inverseScale = animation_math_detail::RcpSafe(p.s.Load());
    xform r;
    r.t = float3(_mm_mul_ps(QuatMulVecXYZ(inverseRotation, _mm_sub_ps(g.t.Load(), p.t.Load())), inverseScale));
    r.q = float4(animation_math_detail::QuatMul(inverseRotation, g.q.Load()));
    r.s = float3(_mm_mul_ps(g.s.Load(), inverseScale));
    return r;
}

namespace
{
__m128 RoundHalfToEven(__m128 v)
{
    // The conversion rounds under the default mode, to nearest with ties to even.
    return _mm_cvtepi32_ps(_mm_cvtps_epi32(v));
}

// sin(2 pi u) for u in [-0.25, 0.25].
__m128 SinTurnPolynomial(__m128 u)
{
    // Horner evaluation in u squared; the last multiplication by u keeps the result odd. At u =
    // 0.25 it gives 1 to within rounding.
    const __m128 u2 = _mm_mul_ps(u, u);
    __m128 p = _mm_set1_ps(39.657032f);
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(-76.56862f));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(81.60182f));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(-41.34166f));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(6.283185f));
    return _mm_mul_ps(u, p);
}

__m128 Abs(__m128 v) { return _mm_andnot_ps(SignMask(true, true, true, true), v); }
} // namespace

void animation_math_detail::SinCosTurns(__m128 turns, __m128& sines, __m128& cosines)
{
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 shifted = _mm_sub_ps(turns, quarter);
    // The distance to the nearest whole turn lies in 0..0.5, so a quarter minus it stays in the
    // polynomial's range and yields the cosine. The sine is the cosine a quarter turn earlier. At
    // 0.5 turns the cosine argument is -0.25, giving -1.
    sines = SinTurnPolynomial(_mm_sub_ps(quarter, Abs(_mm_sub_ps(shifted, RoundHalfToEven(shifted)))));
    cosines = SinTurnPolynomial(_mm_sub_ps(quarter, Abs(_mm_sub_ps(turns, RoundHalfToEven(turns)))));
}

namespace
{
// The rotation of three half angles given in turns.
float4 QuatFromEulerHalfTurns(__m128 h, EulerRotationOrder order)
{
    const EulerOrderSigns& signs = EulerOrderSignTable[order >= 0 && order < kEulerOrderCount ? order : 0];
    __m128 sines, cosines;
    SinCosTurns(h, sines, cosines);
    // s and c hold (x, y, z, -) in lanes 0..2.
    const __m128 sY = Shuffle<_MM_SHUFFLE(1, 1, 1, 1)>(sines);
    const __m128 cY = Shuffle<_MM_SHUFFLE(1, 1, 1, 1)>(cosines);
    const __m128 sXcX = _mm_shuffle_ps(sines, cosines, _MM_SHUFFLE(0, 0, 0, 0)); // sx sx cx cx
    const __m128 sZcZ = _mm_shuffle_ps(sines, cosines, _MM_SHUFFLE(2, 2, 2, 2)); // sz sz cz cz
    const __m128 cxcxsxsx = Shuffle<_MM_SHUFFLE(1, 1, 3, 3)>(sXcX);              // cx cx sx sx
    const __m128 szczczsz = _mm_shuffle_ps(sZcZ, sZcZ, _MM_SHUFFLE(0, 2, 2, 0)); // sz cz cz sz
    const __m128 sxsxcxcx = sXcX;                                                // sx sx cx cx
    const __m128 czszszcz = _mm_shuffle_ps(sZcZ, sZcZ, _MM_SHUFFLE(2, 0, 0, 2)); // cz sz sz cz
    // For order 0 the x lane sums to sx cy cz - cx sy sz, and w to cx cy cz + sx sy sz.
    const __m128 first = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(sY, signs.b.Load()), cxcxsxsx), szczczsz);
    const __m128 second = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(cY, signs.a.Load()), sxsxcxcx), czszszcz);
    return float4(_mm_add_ps(first, second));
}
} // namespace

float4 QuatFromEuler(float degreesX, float degreesY, float degreesZ, EulerRotationOrder order)
{
    const __m128 degrees = _mm_set_ps(0.0f, degreesZ, degreesY, degreesX);
    // The factors amount to degrees / 720: 90 degrees becomes 0.125 turns, the 45 degree half
    // angle.
    return QuatFromEulerHalfTurns(
        _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(degrees, _mm_set1_ps(0.017453292f)), _mm_set1_ps(0.5f)), _mm_set1_ps(0.15915494f)), order);
}

float4 QuatFromEulerRadians(float radiansX, float radiansY, float radiansZ, EulerRotationOrder order)
{
    const __m128 radians = _mm_set_ps(0.0f, radiansZ, radiansY, radiansX);
    return QuatFromEulerHalfTurns(_mm_mul_ps(_mm_mul_ps(radians, _mm_set1_ps(0.5f)), _mm_set1_ps(0.15915494f)), order);
}

float4x4 XformToMatrix(const xform& x)
{
    const float qx = x.q.x, qy = x.q.y, qz = x.q.z, qw = x.q.w;
    float4x4 m;
    // Each column is a rotated axis times its own scale, applied before rotation: 90 degrees about
    // z with s.x = 2 makes c0 (0, 2, 0, 0).
    m.c0 =
        float4((1.0f - 2.0f * (qy * qy + qz * qz)) * x.s.x, 2.0f * (qx * qy + qz * qw) * x.s.x, 2.0f * (qx * qz - qy * qw) * x.s.x, 0.0f);
    m.c1 =
        float4(2.0f * (qx * qy - qz * qw) * x.s.y, (1.0f - 2.0f * (qx * qx + qz * qz)) * x.s.y, 2.0f * (qy * qz + qx * qw) * x.s.y, 0.0f);
    m.c2 =
        float4(2.0f * (qx * qz + qy * qw) * x.s.z, 2.0f * (qy * qz - qx * qw) * x.s.z, (1.0f - 2.0f * (qx * qx + qy * qy)) * x.s.z, 0.0f);
    m.c3 = float4(x.t.x, x.t.y, x.t.z, x.t.w);
    return m;
}
} // namespace morix

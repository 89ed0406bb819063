#pragma once
// Small vector and rotation helpers the limb, look-at, twist and read-back solvers share: x, y
// and z of float3 values only, shortest arcs that say when they have no direction, and the
// sign-aligned normalised blend. Plain inline values, safe on any thread.

#include <cmath>

#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
inline float3 LimbSub(const float3& a, const float3& b) { return float3(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
inline float3 LimbAdd(const float3& a, const float3& b) { return float3(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
inline float3 LimbScale(const float3& a, float s) { return float3(a.x * s, a.y * s, a.z * s, 0.0f); }
inline float LimbDot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float LimbLength(const float3& a) { return std::sqrt(LimbDot(a, a)); }
inline float3 LimbCross(const float3& a, const float3& b)
{
    return float3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
inline float LimbDotQ(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The arc turning u onto v, not normalised: (u x v, u.v + |u||v|). It is the zero quaternion
// when either vector vanishes or they point exactly apart; callers skip such a turn, since a
// zero rotation multiplied in would wipe the rotation it meets.
inline float4 LimbArcBetween(const float3& u, const float3& v)
{
    const float3 c = LimbCross(u, v);
    return float4(c.x, c.y, c.z, LimbDot(u, v) + std::sqrt(LimbDot(u, u) * LimbDot(v, v)));
}
inline bool LimbArcHasDirection(const float4& arc) { return LimbDotQ(arc, arc) > 1e-30f; }

// normalize(a + f (b' - a)), b' being b or -b, whichever lies on a's side.
inline float4 LimbNlerp(const float4& a, const float4& b, float f)
{
    const float s = LimbDotQ(a, b) < 0.0f ? -f : f;
    return QuatNormalize(float4(a.x + s * b.x - f * a.x, a.y + s * b.y - f * a.y, a.z + s * b.z - f * a.z, a.w + s * b.w - f * a.w));
}
} // namespace morix

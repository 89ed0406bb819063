/*
 * Converts a bone's local rotation to three muscle values and back, derives the axes frame that
 * conversion needs, and bends a limb toward a goal with it. SkeletonSetupAxes fills a node's
 * SkeletonAxes from the default pose, so it has to run before the rest gives meaningful values.
 * SkeletonGetDoF strips m_PreQ and m_PostQ from the local rotation, splits the remainder into
 * angles and scales them by the limits; SkeletonSetDoF runs those steps backwards. The human
 * functions reach the same records through the bone-to-node map. SkeletonLimbReach drives
 * SkeletonSetDoF with computed bends, then refreshes the global pose to aim the top bone.
 */
#include "Modules/Animation/Human/MuscleSpace.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;
constexpr float kTwoPi = 6.28318531f;
// Just inside a quarter turn: the tangent of a half angle stays finite.
constexpr float kHalfAngleLimit = 1.5707954f;
constexpr float kTinyW = 1e-6f;

const SkeletonAxes* AxesOf(const Skeleton& skeleton, int32_t node)
{
    const int32_t id = skeleton.m_Node[node].m_AxesId;
    return id < 0 ? nullptr : &skeleton.m_AxesArray[id];
}

// Any w within 1e-6 of zero, negative ones included, becomes +1e-6, so a half turn yields a huge
// but finite tangent.
float DivisorOf(float w) { return std::fabs(w) < kTinyW ? kTinyW : w; }

float4 TanHalfAngles(const float4& q)
{
    const float w = DivisorOf(q.w);
    return float4(q.x / w, q.y / w, q.z / w, 0.0f);
}

float Lane(const float3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }
float& Lane(float4& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

// atan u for u >= 0 from the polynomial, above 1 through its reciprocal.
float AtanPositive(float u)
{
    // The polynomial covers 0 to 1; beyond that atan u = pi/2 - atan(1/u). For u = 2 it evaluates
    // 0.5, about 0.464, and returns about 1.107.
    const bool above = u > 1.0f;
    if (above)
        u = _mm_cvtss_f32(animation_math_detail::RcpRefined(_mm_set_ss(u)));
    const float u2 = u * u;
    float p = 0.007862508f;
    p = p * u2 - 0.037013143f;
    p = p * u2 + 0.08387136f;
    p = p * u2 - 0.13487266f;
    p = p * u2 + 0.19881524f;
    p = p * u2 - 0.3332646f;
    p = p * u2 + 0.99999946f;
    const float a = u * p;
    return above ? kHalfPi - a : a;
}

float Atan2Polynomial(float n, float d)
{
    // The ratio's magnitude gives an angle in the first quadrant, d's sign mirrors it about pi/2
    // and n's sign picks the half plane: n = 1, d = -1 gives pi/4, then 3pi/4.
    const float a = AtanPositive(std::fabs(n / d));
    return std::copysign(d >= 0.0f ? a : kPi - a, n);
}

float AsinPolynomial(float s) { return std::copysign(AtanPositive(std::fabs(s) / std::sqrt(1.0f - s * s)), s); }

// Euler angles of a = qz qy qx, the gimbal lock taken apart.
float4 EulerFromQuat(const float4& a)
{
    const float x = a.x, y = a.y, z = a.z, w = a.w;
    const float s = 2.0f * (x * z - w * y);
    // s is minus the sine of the y angle. Near a quarter turn about y, both arguments of the x and
    // z arctangents shrink toward zero, so the other branch puts the whole remaining turn into x
    // and returns z as 0.
    if (s * s < 0.99999595f)
        return float4(Atan2Polynomial(2.0f * (y * z + w * x), w * w - x * x - y * y + z * z), -AsinPolynomial(s),
                      Atan2Polynomial(2.0f * (x * y + w * z), w * w + x * x - y * y - z * z), 0.0f);
    // Being a factor of both arguments, yz cancels in the ratio, which leaves x = 2 atan(x / w).
    const float yz = y * y + z * z;
    return float4(Atan2Polynomial(8.0f * w * x * yz, 4.0f * (w * w - x * x) * yz), -AsinPolynomial(std::clamp(s, -1.0f, 1.0f)), 0.0f, 0.0f);
}

float AngleToValue(float angle, float min, float max)
{
    if (angle < 0.0f)
        return min < 0.0f ? -angle / min : min > 0.0f ? angle : 0.0f;
    return max > 0.0f ? angle / max : max < 0.0f ? angle : 0.0f;
}

float ValueToAngle(float value, float min, float max)
{
    if (value < 0.0f)
        return min < 0.0f ? -value * min : min > 0.0f ? value : 0.0f;
    return max > 0.0f ? value * max : max < 0.0f ? value : 0.0f;
}

// Into [-pi, pi]: |a| + pi reduced by truncation, minus pi, times the angle's sign (240
// degrees wraps to -120).
float WrapAngle(float angle)
{
    const float r = std::fabs(angle) + kPi;
    const float reduced = r - kTwoPi * std::trunc(r / kTwoPi) - kPi;
    return angle < 0.0f ? -reduced : reduced;
}

float3 Cross(const float3& a, const float3& b) { return float3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f); }
float Dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const float3& a) { return std::sqrt(Dot(a, a)); }
float3 Scale(const float3& a, float s) { return float3(a.x * s, a.y * s, a.z * s, 0.0f); }
float3 Sub(const float3& a, const float3& b) { return float3(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }

SkeletonAxes PassThroughAxes() { return SkeletonAxes(); }

// Null covers three cases alike: a bone number out of range, a bone mapped to no node, and a node
// without axes. Otherwise the pointer refers into the skeleton's own array.
const SkeletonAxes* HumanBoneAxes(const Human& human, int32_t bone)
{
    if (bone < 0 || bone >= kHumanBodyBoneCount)
        return nullptr;
    const int32_t node = human.m_HumanBoneIndex[bone];
    return node < 0 ? nullptr : AxesOf(*human.m_Skeleton, node);
}

// The sign-aligned blend of two rotations.
float4 BlendRotation(const float4& from, const float4& to, float weight)
{
    // q and -q are the same rotation, so a negative dot flips the target. Without it, blending
    // identity with its negated twin at weight 0.5 would give a zero quaternion.
    const float dot = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    const float s = dot < 0.0f ? -1.0f : 1.0f;
    return QuatNormalize(float4(from.x + weight * (s * to.x - from.x), from.y + weight * (s * to.y - from.y),
                                from.z + weight * (s * to.z - from.z), from.w + weight * (s * to.w - from.w)));
}
} // namespace

float4 QuatFromBasis(const float3& X, const float3& Y, const float3& Z)
{
    float4 q;
    // Each branch builds the quaternion times four times one of its components. The sign tests
    // pick a component whose entry is at least 1, so the normalisation below never divides by
    // something near zero. For the columns (1, 0, 0), (0, 0, 1), (0, 1, 0) the first branch gives
    // (0, 0, 0, 2), hence the identity.
    if (X.x >= 0.0f)
        q = Y.y + Z.z >= 0.0f ? float4(Y.z - Z.y, Z.x - X.z, X.y - Y.x, 1.0f + X.x + Y.y + Z.z)
                              : float4(1.0f + X.x - Y.y - Z.z, X.y + Y.x, Z.x + X.z, Y.z - Z.y);
    else
        q = Y.y - Z.z >= 0.0f ? float4(X.y + Y.x, 1.0f - X.x + Y.y - Z.z, Y.z + Z.y, Z.x - X.z)
                              : float4(Z.x + X.z, Y.z + Z.y, 1.0f - X.x - Y.y + Z.z, X.y - Y.x);
    return QuatNormalize(q);
}

float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    const float4& q = local.m_X[node].q;
    const SkeletonAxes* axes = AxesOf(skeleton, node);
    if (axes == nullptr)
        return TanHalfAngles(q);
    // Exact inverse of the last step of SkeletonSetDoF; a is the rotation within the axes frame,
    // and the identity means all three angles are zero.
    const float4 a = QuatNormalize(QuatMul(QuatConj(axes->m_PreQ), QuatMul(q, axes->m_PostQ)));
    float4 angles;
    if (axes->m_Type == kAxesEuler)
        angles = EulerFromQuat(a);
    else
    {
        float4 t = TanHalfAngles(a);
        const float x = t.x, y = t.y, z = t.z;
        // Solves the products built in SkeletonSetDoF for the swing. With twist-first x = 1, y =
        // 0.5, z = 0 the setter makes (1, 0.5, -0.5); here k = 2 returns y = (0.5 + 0.5) / 2 = 0.5
        // and z = 0.
        const float k = 1.0f + x * x;
        if (axes->m_Type == kAxesTwistFirst)
            t = float4(x, (y - x * z) / k, (z + x * y) / k, 0.0f);
        else if (axes->m_Type == kAxesSwingFirst)
            t = float4(x, (y + x * z) / k, (z - x * y) / k, 0.0f);
        for (int c = 0; c < 3; ++c)
        {
            float& value = Lane(t, c);
            if (std::signbit(Lane(axes->m_Sgn, c)))
                value = -value;
            value = 2.0f * std::atan(value);
        }
        angles = t;
    }
    float4 values(0.0f, 0.0f, 0.0f, 0.0f);
    // Euler angles pass through here too; with the default limits of 1 and -1 they come out
    // unchanged in radians.
    for (int c = 0; c < 3; ++c)
        Lane(values, c) = AngleToValue(Lane(angles, c), Lane(axes->m_Limit.m_Min, c), Lane(axes->m_Limit.m_Max, c));
    return values;
}

void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& local, const float4* values, int32_t node)
{
    const float4& v = *values;
    float4& q = local.m_X[node].q;
    const SkeletonAxes* axes = AxesOf(skeleton, node);
    if (axes == nullptr)
    {
        // Undoes TanHalfAngles: a quarter turn about z reads as z = 1, and (0, 0, 1, 1) normalised
        // is that turn again.
        q = QuatNormalize(float4(v.x, v.y, v.z, 1.0f));
        return;
    }
    float4 a;
    if (axes->m_Type == kAxesEuler)
        a = QuatFromEulerRadians(v.x, v.y, v.z, kEulerOrderXYZ);
    else
    {
        float halves[3];
        for (int c = 0; c < 3; ++c)
        {
            const float angle = ValueToAngle(c == 0 ? v.x : c == 1 ? v.y : v.z, Lane(axes->m_Limit.m_Min, c), Lane(axes->m_Limit.m_Max, c));
            // Wrapping comes first so that the half angle lies within a quarter turn; the clamp
            // then keeps the tangent off its pole when the angle is a full 180 degrees.
            halves[c] = std::clamp(WrapAngle(angle) * 0.5f, -kHalfAngleLimit, kHalfAngleLimit);
        }
        __m128 sines, cosines;
        // The factor is 1 / (2 pi), turning radians into turns. The unused fourth lane holds angle
        // 0, so its division below is 0 / 1.
        animation_math_detail::SinCosTurns(_mm_mul_ps(_mm_set_ps(0.0f, halves[2], halves[1], halves[0]), _mm_set1_ps(0.15915494f)), sines,
                                           cosines);
        float4 t(_mm_div_ps(sines, cosines));
        for (int c = 0; c < 3; ++c)
        {
            // The sign is applied to the tangent, as in SkeletonGetDoF; just the sign bit matters,
            // not the magnitude of m_Sgn.
            if (std::signbit(Lane(axes->m_Sgn, c)))
                Lane(t, c) = -Lane(t, c);
        }
        // The two products are swing times twist and twist times swing, with twist (x, 0, 0, 1)
        // and swing (0, y, z, 1) left unnormalised; the cross term x z, x y changes sign with the
        // order.
        const float x = t.x, y = t.y, z = t.z;
        if (axes->m_Type == kAxesTwistFirst)
            a = float4(x, y + x * z, z - x * y, 1.0f);
        else if (axes->m_Type == kAxesSwingFirst)
            a = float4(x, y - x * z, z + x * y, 1.0f);
        else
            a = float4(x, y, z, 1.0f);
        a = QuatNormalize(a);
    }
    q = QuatNormalize(QuatMul(axes->m_PreQ, QuatMul(a, QuatConj(axes->m_PostQ))));
}

void SkeletonSetupAxes(Skeleton& skeleton, const SkeletonPose& global, const HumanBoneDescription& description, int32_t node, int32_t child,
                       bool notMirrored, float lengthFactor)
{
    const int32_t id = skeleton.m_Node[node].m_AxesId;
    if (id < 0)
        return;
    SkeletonAxes& axes = skeleton.m_AxesArray[id];
    const xform& x = global.m_X[node];
    const int32_t parent = skeleton.m_Node[node].m_ParentId;
    const float4 p = parent < 0 ? QuatIdentity() : global.m_X[parent].q;

    constexpr float kDegrees = 0.017453292f;
    const HumanBoneDescription& d = description;
    axes.m_Limit.m_Min = float3(d.m_Min.x * kDegrees, d.m_Min.y * kDegrees, d.m_Min.z * kDegrees, 0.0f);
    axes.m_Limit.m_Max = float3(d.m_Max.x * kDegrees, d.m_Max.y * kDegrees, d.m_Max.z * kDegrees, 0.0f);
    // A mirrored bone turns the opposite way about X and Z but keeps Y. Negating w of the hint
    // below gives its inverse rotation, up to an overall sign that does not matter.
    axes.m_Sgn = notMirrored ? float3(d.m_Sign.x, d.m_Sign.y, d.m_Sign.z, 0.0f) : float3(-d.m_Sign.x, d.m_Sign.y, -d.m_Sign.z, 0.0f);
    const float4 h = notMirrored ? d.m_PreQHint : float4(d.m_PreQHint.x, d.m_PreQHint.y, d.m_PreQHint.z, -d.m_PreQHint.w);
    axes.m_Type = static_cast<uint32_t>(d.m_AxesType);
    float length = 1.0f;

    // The start basis is the identity rotation once its columns are read as X, Y, Z.
    float3 X(1.0f, 0.0f, 0.0f), Y(0.0f, 0.0f, 1.0f), Z(0.0f, 1.0f, 0.0f);
    const float3& hint = d.m_AxisHint;
    if (child != -1)
    {
        // A negative lengthFactor points X away from the child. The factor enters again in
        // m_Length: a distance of 0.4 with -0.5 gives 0.2 here and 0.1 in the end.
        const float3 along = Scale(Sub(global.m_X[child].t, x.t), lengthFactor);
        const float3 side = Cross(hint, along);
        const float alongLength = Length(along);
        const float sideLength = Length(side);
        // A child at the node's own position, or a hint parallel to the bone, defines no frame;
        // the start basis and a length of 1 then stay.
        if (alongLength > 1e-15f && sideLength > 1e-15f)
        {
            length = alongLength;
            X = Scale(along, 1.0f / alongLength);
            Y = Scale(side, 1.0f / sideLength);
            Z = Cross(X, Y);
        }
    }
    // A chosen axis replaces the direction found from the child but not the length. If the hint is
    // parallel to it, the earlier basis remains.
    if (d.m_AxisChoice != 0)
    {
        float3 e;
        switch (d.m_AxisChoice)
        {
            case 1: e = float3(1.0f, 0.0f, 0.0f); break;
            case 2: e = float3(0.0f, 1.0f, 0.0f); break;
            case 3: e = float3(0.0f, 0.0f, 1.0f); break;
            case -1: e = float3(-1.0f, 0.0f, 0.0f); break;
            case -2: e = float3(0.0f, -1.0f, 0.0f); break;
            default: e = float3(0.0f, 0.0f, -1.0f); break;
        }
        const float3 side = Cross(hint, e);
        const float sideLength = Length(side);
        if (sideLength > 1e-15f)
        {
            X = e;
            Y = Scale(side, 1.0f / sideLength);
            Z = Cross(X, Y);
        }
    }
    axes.m_Length = std::fabs(lengthFactor) * length;
    const float4 Q = QuatFromBasis(X, Y, Z);
    // m_PostQ takes the node's default global rotation to Q, and m_PreQ does the same from the
    // parent with the hint h added. With an identity h, the default local rotation therefore
    // reduces to the identity in SkeletonGetDoF, so the default pose has all muscles at 0.
    axes.m_PostQ = QuatNormalize(QuatMul(QuatConj(x.q), Q));
    axes.m_PreQ = QuatNormalize(QuatMul(QuatConj(p), QuatMul(h, Q)));
}

float3 SkeletonBoneEndPosition(const Skeleton& skeleton, int32_t node, const SkeletonPose& pose)
{
    const xform& x = pose.m_X[node];
    const SkeletonAxes* axes = AxesOf(skeleton, node);
    if (axes == nullptr)
        return x.t;
    // m_PostQ brings the frame's X axis into the node's own space. The scale applies there, before
    // the global rotation, because it acts along the node's axes.
    const float3 axis = QuatMulVec(axes->m_PostQ, float3(axes->m_Length, 0.0f, 0.0f, 0.0f));
    const float3 end = QuatMulVec(x.q, float3(axis.x * x.s.x, axis.y * x.s.y, axis.z * x.s.z, 0.0f));
    return float3(x.t.x + end.x, x.t.y + end.y, x.t.z + end.z, x.t.w);
}

SkeletonAxes HumanGetBoneAxes(const Human& human, int32_t bone)
{
    const SkeletonAxes* axes = HumanBoneAxes(human, bone);
    return axes != nullptr ? *axes : PassThroughAxes();
}

void HumanGetMuscleLimits(const Human& human, int32_t muscle, float& min, float& max)
{
    const SkeletonAxes* axes = HumanBoneAxes(human, HumanBoneFromMuscle(muscle));
    if (axes == nullptr)
    {
        min = 1.0f;
        max = -1.0f;
        return;
    }
    const int32_t axis = HumanAxisFromMuscle(muscle);
    min = Lane(axes->m_Limit.m_Min, axis);
    max = Lane(axes->m_Limit.m_Max, axis);
}

// Applied to a node's global rotation this gives the rotation of its axes frame;
// HumanAxesToBoneRotation is the inverse.
float4 HumanBoneToAxesRotation(const Human& human, int32_t node, const float4& q)
{
    const SkeletonAxes* axes = AxesOf(*human.m_Skeleton, node);
    return QuatNormalize(axes != nullptr ? QuatMul(q, axes->m_PostQ) : q);
}

float4 HumanAxesToBoneRotation(const Human& human, int32_t node, const float4& q)
{
    const SkeletonAxes* axes = AxesOf(*human.m_Skeleton, node);
    return QuatNormalize(axes != nullptr ? QuatMul(q, QuatConj(axes->m_PostQ)) : q);
}

float HumanGetFootBottomHeight(const Human& human, bool left)
{
    const SkeletonAxes* axes = HumanBoneAxes(human, left ? kLeftFoot : kRightFoot);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

float4 HumanGetFootBottomHeightVector(const Human& human, bool left)
{
    // The height sits on x because a bone's length runs along X of its axes frame.
    return float4(HumanGetFootBottomHeight(human, left), 0.0f, 0.0f, 0.0f);
}

float LimbReachPow4(float r)
{
    const uint32_t bits = std::bit_cast<uint32_t>(r);
    // Splits r into exponent and mantissa fraction m in [0, 1); the cubic approximates log2(1 +
    // m), reaching 0 and about 1 at the ends so that neighbouring octaves join. The sign bit is
    // ignored, so r should not be negative.
    const float exponent = float(int32_t((bits >> 23) & 0xFFu)) - 127.0f;
    const float m = float(bits & 0x7FFFFFu) * (1.0f / 8388608.0f);
    const float log2r = exponent + m * (1.4379071f + m * (-0.6322882f + 0.19438113f * m));
    // The floor makes r = 0 come out as 0: u becomes -127, the biased exponent 0, and the bit
    // pattern is that of 0.0. For r = 0.5, u = -4 and the result is 0.0625.
    const float u = std::max(4.0f * log2r, -127.0f);
    const float whole = std::floor(u);
    const float f = u - whole;
    const float power = std::bit_cast<float>(uint32_t(int32_t(whole) + 127) << 23);
    return power * (1.0f + f * (0.6822701f + 0.31772992f * f));
}

void SkeletonLimbReach(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& goal, SkeletonPose& local,
                       float weight, SkeletonPose& global)
{
    if (weight <= 0.0f)
        return;
    float total = 0.0f;
    for (int32_t node : {top, middle, end})
    {
        const SkeletonAxes* axes = AxesOf(skeleton, node);
        total += axes != nullptr ? axes->m_Length : 0.0f;
    }
    // A limb without length reaches nowhere.
    if (!(total > 0.0f))
        return;
    // Saved before SkeletonSetDoF overwrites the rotations, as the final blend starts from them.
    const float4 kept[3] = {local.m_X[top].q, local.m_X[middle].q, local.m_X[end].q};

    const float3& origin = global.m_X[top].t;
    const float r = std::clamp(Length(Sub(origin, goal)) / total, 0.0f, 1.0f);
    // A goal at full reach gives the bend muscle +1 and one at the origin -1; half the reach gives
    // 2 * 0.0625 - 1 = -0.875.
    const float4 bend(0.0f, 0.0f, 2.0f * LimbReachPow4(r) - 1.0f, 0.0f);
    SkeletonSetDoF(skeleton, local, &bend, middle);
    SkeletonSetDoF(skeleton, local, &bend, end);
    // The bone end read next comes from the global pose, which has to reflect the new bends first.
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);

    const float3 u = Sub(SkeletonBoneEndPosition(skeleton, end, global), origin);
    const float3 v = Sub(goal, origin);
    const float3 axis = Cross(u, v);
    // This is the unnormalised shortest arc from u to v: (1, 0, 0) to (0, 1, 0) gives (0, 0, 1,
    // 1), a quarter turn about z. A goal at the origin makes it all zero, which also leaves the
    // top unturned.
    const float4 arc(axis.x, axis.y, axis.z, Dot(u, v) + Length(u) * Length(v));
    // Opposite directions give no single shortest arc: the top is left as it is.
    if (arc.x * arc.x + arc.y * arc.y + arc.z * arc.z + arc.w * arc.w > 0.0f)
    {
        // The arc is a rotation in the pose's space, so it multiplies from the left; the local
        // rotation is then derived from the result.
        global.m_X[top].q = QuatNormalize(QuatMul(QuatNormalize(arc), global.m_X[top].q));
        SkeletonPoseComputeLocalChain(skeleton, global, local, top, top);
    }

    const int32_t nodes[3] = {top, middle, end};
    for (int k = 0; k < 3; ++k)
        local.m_X[nodes[k]].q = BlendRotation(kept[k], local.m_X[nodes[k]].q, weight);
}
} // namespace morix

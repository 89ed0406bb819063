// The Avatar's per-bone queries on its human description (Avatar.h): the node of a human bone,
// the data of its axes record and the muscle-space conversions scripts reach through them.
#include "Modules/Animation/Assets/Avatar.h"

#include <cmath>

#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/HumanTrait.h"

namespace morix
{
namespace
{
constexpr float kBoneQueryPi = 3.14159265358979323846f;
// Just under pi/2 (1.5707963), so the tangent of a half angle clamped to it stays finite.
constexpr float kBoneHalfAngleLimit = 1.5707954f;
constexpr float kSmallW = 0.000001f;
// Compared with the squared sine of the y angle; at this value y is about 0.12 degrees short of a
// quarter turn.
constexpr float kEulerPole = 0.99999595f;
constexpr float kLimitDegreesToRadians = 0.017453292f;

struct Quat
{
    float x, y, z, w;
};

Quat FromFloat4(const float4& q) { return Quat{q.x, q.y, q.z, q.w}; }
float4 ToFloat4(const Quat& q) { return float4(q.x, q.y, q.z, q.w); }

// Hamilton product: the rotation Mul(a, b) turns by b first and then by a.
Quat Mul(const Quat& a, const Quat& b)
{
    return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat Conj(const Quat& q) { return Quat{-q.x, -q.y, -q.z, q.w}; }

Quat NormalizeSafe(const Quat& q) { return FromFloat4(QuatNormalizeSafe(ToFloat4(q))); }

Quat AxisRotation(int32_t axis, float angle)
{
    const float s = std::sin(0.5f * angle);
    const float c = std::cos(0.5f * angle);
    return Quat{axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, c};
}

float AxisComponent(const float3& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float& AxisComponent(float3& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// A muscle-space value to an angle through the axis limits (radians).
float Unproject(float c, float min, float max)
{
    // Each side of zero scales by its own limit: with min -0.5 and max 1, -1 gives -0.5 and 0.5
    // gives 0.5. Values past 1 are not clamped. A zero limit gives 0, and a limit on the wrong
    // side of zero passes the value through.
    if (c < 0.0f)
        return min < 0.0f ? -c * min : min > 0.0f ? c : 0.0f;
    return max > 0.0f ? c * max : max < 0.0f ? c : 0.0f;
}

// The inverse: an angle to a muscle-space value.
float Project(float a, float min, float max)
{
    // The tests on min and max also keep a zero limit from being divided by: an angle on that side
    // becomes 0. With min -0.5, -0.25 gives -0.5, which Unproject turns back into -0.25.
    if (a < 0.0f)
        return min < 0.0f ? -a / min : min > 0.0f ? a : 0.0f;
    return max > 0.0f ? a / max : max < 0.0f ? a : 0.0f;
}

float WithSignOf(float value, float sign) { return std::signbit(sign) ? -value : value; }

// The angle wrapped into [-pi, pi) with its sign kept, halved and clamped below a quarter turn;
// its tangent with the axis sign applied.
float HalfAngleTangent(float angle, float sign)
{
    // The wrap works on the magnitude because fmod keeps the sign of its dividend. For 3.5 it
    // gives 0.3584 - 3.1416 = -2.7832, the same turn as 3.5 less a full one.
    float wrapped = std::fmod(std::fabs(angle) + kBoneQueryPi, 2.0f * kBoneQueryPi) - kBoneQueryPi;
    if (angle < 0.0f)
        wrapped = -wrapped;
    float half = 0.5f * wrapped;
    // An angle of pi wraps to -pi, whose half is the tangent's pole; the clamp keeps the result
    // finite.
    half = half < -kBoneHalfAngleLimit ? -kBoneHalfAngleLimit : half > kBoneHalfAngleLimit ? kBoneHalfAngleLimit : half;
    return WithSignOf(std::tan(half), sign);
}

// The tangents of the three axes' unprojected, wrapped and halved angles.
void AxisTangents(const SkeletonAxes& axes, const float3& values, float t[3])
{
    for (int32_t c = 0; c < 3; ++c)
        t[c] = HalfAngleTangent(Unproject(AxisComponent(values, c), AxisComponent(axes.m_Limit.m_Min, c), AxisComponent(axes.m_Limit.m_Max, c)), AxisComponent(axes.m_Sgn, c));
}

// The angles of v, the child's rotation in the bone's axes frame, by the axes' decomposition.
float3 AnglesOf(const SkeletonAxes& axes, const Quat& v)
{
    if (axes.m_Type == kAxesEuler)
    {
        // v = qz(a.z) qy(a.y) qx(a.x); no signs in this branch.
        const float f = 2.0f * (v.x * v.z - v.w * v.y);
        float3 a(0.0f, 0.0f, 0.0f);
        // f is the negated sine of the y angle. Near a quarter turn, both arguments of each atan2
        // below shrink towards zero and x and z can no longer be told apart, so that case goes to
        // the other branch.
        if (f * f < kEulerPole)
        {
            a.x = std::atan2(2.0f * (v.w * v.x + v.y * v.z), v.w * v.w - v.x * v.x - v.y * v.y + v.z * v.z);
            a.y = -std::asin(f);
            a.z = std::atan2(2.0f * (v.w * v.z + v.x * v.y), v.w * v.w + v.x * v.x - v.y * v.y - v.z * v.z);
        }
        else
        {
            // Rounding can carry f slightly past 1, where asin would return NaN.
            const float clamped = f < -1.0f ? -1.0f : f > 1.0f ? 1.0f : f;
            a.y = -std::asin(clamped);
            // At the pole x and z turn about the same axis, so z is fixed at 0 and x takes the
            // whole turn.
            a.z = 0.0f;
            const float xz = 2.0f * v.x * v.z;
            const float wz = 2.0f * v.w * v.z;
            const float xy = 2.0f * v.x * v.y;
            const float wy = 2.0f * v.w * v.y;
            a.x = std::atan2(2.0f * (xz * wz + xy * wy), wy * wy + wz * wz - xz * xz - xy * xy);
        }
        return a;
    }
    // Keeps the divisions finite for a half turn, where w reaches 0; the large quotients then give
    // angles close to pi.
    const float w = std::fabs(v.w) < kSmallW ? kSmallW : v.w;
    const float tx = v.x / w;
    const float ty = v.y / w;
    const float tz = v.z / w;
    float u[3] = {tx, ty, tz};
    // The two cases below undo the products in RotationOf. Twist first with tangents (1, 0.5, 0)
    // gives (1, 0.5, -0.5) there; here u[1] = (0.5 + 0.5) / 2 = 0.5 and u[2] = (-0.5 + 0.5) / 2 =
    // 0. A change to one side needs the same change in the other.
    const float spread = 1.0f + tx * tx;
    if (axes.m_Type == kAxesTwistFirst)
    {
        u[1] = (ty - tx * tz) / spread;
        u[2] = (tz + tx * ty) / spread;
    }
    else if (axes.m_Type == kAxesSwingFirst)
    {
        u[1] = (ty + tx * tz) / spread;
        u[2] = (tz - tx * ty) / spread;
    }
    float3 a(0.0f, 0.0f, 0.0f);
    // u holds half-angle tangents with the axis sign still in them; applying the sign a second
    // time removes it, and twice the arc tangent gives the full angle.
    for (int32_t c = 0; c < 3; ++c)
        AxisComponent(a, c) = 2.0f * std::atan(WithSignOf(u[c], AxisComponent(axes.m_Sgn, c)));
    return a;
}

// The local rotation of muscle values m by the axes' decomposition.
Quat RotationOf(const SkeletonAxes& axes, const float3& m)
{
    if (axes.m_Type == kAxesEuler)
        return Mul(Mul(AxisRotation(2, m.z), AxisRotation(1, m.y)), AxisRotation(0, m.x));
    float t[3];
    AxisTangents(axes, m, t);
    // A quaternion divided by its w: the vector part holds half-angle tangents, and the
    // normalization at the end restores unit length.
    Quat h{t[0], t[1], t[2], 1.0f};
    // The product of the swing (0, t1, t2, 1) and the twist (t0, 0, 0, 1), twist applied first;
    // the other case multiplies them the other way round, which flips the signs of the cross
    // terms.
    if (axes.m_Type == kAxesTwistFirst)
        h = Quat{t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f};
    else if (axes.m_Type == kAxesSwingFirst)
        h = Quat{t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1.0f};
    return NormalizeSafe(h);
}
} // namespace

// Bones are numbered body first, then left hand, then right hand. The stored index comes back
// without a check against the node count; FindBoneAxes makes that check.
int32_t Avatar::HumanBoneToSkeletonIndex(int32_t bone) const
{
    if (bone < 0 || bone >= HumanTrait::kBoneCount || m_Avatar == nullptr)
        return -1;
    const Human* human = m_Avatar->m_Human.Get();
    if (human == nullptr || human->m_Skeleton.IsNull() || human->m_Skeleton->m_Count == 0)
        return -1;
    if (bone < HumanTrait::kBodyBoneCount)
        return human->m_HumanBoneIndex[bone];
    // A missing hand answers for itself: the other hand's entries never stand in.
    const bool left = bone < HumanTrait::kBodyBoneCount + HumanTrait::kHandBoneCount;
    const Hand* hand = left ? human->m_LeftHand.Get() : human->m_RightHand.Get();
    if (hand == nullptr)
        return -1;
    return hand->m_HandBoneIndex[bone - HumanTrait::kBodyBoneCount - (left ? 0 : HumanTrait::kHandBoneCount)];
}

// Goes from bone to skeleton node to axes record and returns null as soon as one link is absent or
// out of range. The queries below turn that null into a neutral value.
const SkeletonAxes* Avatar::FindBoneAxes(int32_t bone) const
{
    const int32_t node = HumanBoneToSkeletonIndex(bone);
    if (node < 0)
        return nullptr;
    const Skeleton& skeleton = *m_Avatar->m_Human->m_Skeleton;
    if (static_cast<uint32_t>(node) >= skeleton.m_Count || skeleton.m_Node.IsNull())
        return nullptr;
    const int32_t axes = skeleton.m_Node[node].m_AxesId;
    if (axes < 0 || static_cast<uint32_t>(axes) >= skeleton.m_AxesCount || skeleton.m_AxesArray.IsNull())
        return nullptr;
    return &skeleton.m_AxesArray[axes];
}

// The result points into the avatar's own data, so a write through it changes the avatar in place;
// SetMuscleMinMax relies on that.
SkeletonAxes* Avatar::FindBoneAxes(int32_t bone) { return const_cast<SkeletonAxes*>(static_cast<const Avatar*>(this)->FindBoneAxes(bone)); }

float Avatar::GetAxisLength(int32_t bone) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

float4 Avatar::GetPreRotation(int32_t bone) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    return axes != nullptr ? QuatNormalizeSafe(axes->m_PreQ) : QuatIdentity();
}

float4 Avatar::GetPostRotation(int32_t bone) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    return axes != nullptr ? QuatNormalizeSafe(axes->m_PostQ) : QuatIdentity();
}

float3 Avatar::GetLimitSign(int32_t bone) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    return axes != nullptr ? float3(axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z) : float3(1.0f, 1.0f, 1.0f);
}

// Uses the twist-first product of RotationOf whatever the type of the axes.
float4 Avatar::GetZYRoll(int32_t bone, const float3& u) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    if (axes == nullptr)
        return QuatIdentity();
    float t[3];
    AxisTangents(*axes, u, t);
    return QuatNormalizeSafe(float4(t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f));
}

// Takes the child's rotation relative to the parent into the axes frame, reads its angles as
// muscle values, drops x, and rebuilds the rotation from the rest through the same frames in
// reverse.
float4 Avatar::GetZYPostQ(int32_t bone, const float4& parentRotation, const float4& childRotation) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    if (axes == nullptr)
        return QuatIdentity();
    const Quat p = FromFloat4(parentRotation);
    const Quat pre = FromFloat4(axes->m_PreQ);
    const Quat post = FromFloat4(axes->m_PostQ);
    const Quat local = NormalizeSafe(Mul(Conj(p), FromFloat4(childRotation)));
    // The frames relate as local = pre * v * conj(post), so this solves for v; the product for
    // bent below applies the same relation forwards.
    const Quat v = NormalizeSafe(Mul(Mul(Conj(pre), local), post));

    const float3 a = AnglesOf(*axes, v);
    float3 m(0.0f, 0.0f, 0.0f);
    for (int32_t c = 0; c < 3; ++c)
        AxisComponent(m, c) = Project(AxisComponent(a, c), AxisComponent(axes->m_Limit.m_Min, c), AxisComponent(axes->m_Limit.m_Max, c));
    // Only the y and z muscles are kept.
    m.x = 0.0f;
    const Quat h = RotationOf(*axes, m);
    const Quat bent = NormalizeSafe(Mul(Mul(pre, h), Conj(post)));
    return QuatNormalizeSafe(ToFloat4(Mul(Mul(p, bent), post)));
}

// The muscle is mapped to its bone, then the bone's three axes are searched for the one that maps
// back to the muscle. Without an axes record nothing changes.
void Avatar::SetMuscleMinMax(int32_t muscle, float minDegrees, float maxDegrees)
{
    const int32_t bone = HumanTrait::BoneFromMuscle(muscle);
    SkeletonAxes* axes = FindBoneAxes(bone);
    if (axes == nullptr)
        return;
    for (int32_t axis = 0; axis < 3; ++axis)
        if (HumanTrait::MuscleFromBone(bone, axis) == muscle)
        {
            // Limits are kept in radians, the unit Project and Unproject work in: -40 degrees is
            // stored as about -0.698.
            AxisComponent(axes->m_Limit.m_Min, axis) = minDegrees * kLimitDegreesToRadians;
            AxisComponent(axes->m_Limit.m_Max, axis) = maxDegrees * kLimitDegreesToRadians;
            return;
        }
}

bool Avatar::HasCollider(int32_t bone) const
{
    // The range test guards the array index and IsHuman() comes before the human is dereferenced,
    // so the order of the terms matters. Hand bones give false.
    return bone >= 0 && bone < HumanTrait::kBodyBoneCount && IsHuman() && m_Avatar->m_Human->m_ColliderIndex[bone] != -1;
}
} // namespace morix

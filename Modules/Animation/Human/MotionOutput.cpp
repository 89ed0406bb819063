/*
 * Mixes the motion records of several clips and converts between velocities and the delta of one
 * evaluation. SelectGroups turns the flags and mask into one Selection that copy, add, end and
 * lerp all consult, so every call of one mix needs the same flags and mask. Between
 * MotionOutputClearForBlend and MotionOutputBlendEnd the accumulator holds unnormalised quaternion
 * sums, not rotations. The velocity getters and setters work through m_DeltaTime, which must be
 * set before them.
 */
#include "Modules/Animation/Human/MotionOutput.h"

#include <algorithm>
#include <cmath>

#include "Modules/Animation/Human/HumanTraits.h"

namespace morix
{
// Named, not anonymous: the library compiles several sources as one.
namespace motion_output_detail
{
using namespace animation_math_detail;

// Which groups one operation touches. When root is set without humanoid, the operations return
// right after the root group, as nothing else can be selected.
struct Selection
{
    bool any;
    bool root;
    bool humanoid;
    bool leftFoot;
    bool rightFoot;
};

Selection SelectGroups(bool rootFlag, bool humanoidFlag, const HumanPoseMask& mask)
{
    Selection s;
    // True for a humanoid with an empty mask too, because m_RootXZWeight depends on the humanoid
    // flag alone.
    s.any = rootFlag || humanoidFlag;
    // With only the humanoid flag and the left foot's goal bit set, root stays false and just that
    // foot and m_RootXZWeight are processed.
    s.root = rootFlag || (humanoidFlag && mask.Test(0));
    s.humanoid = humanoidFlag;
    s.leftFoot = humanoidFlag && HumanPoseMaskHasLeftFootGoal(mask);
    s.rightFoot = humanoidFlag && HumanPoseMaskHasRightFootGoal(mask);
    return s;
}

// The five transforms of the root group, as member pointers so every operation walks one list.
constexpr xform MotionOutput::*kRootTransforms[] = {&MotionOutput::m_RootLocalX, &MotionOutput::m_MotionX, &MotionOutput::m_MotionStartX,
                                                    &MotionOutput::m_MotionStopX, &MotionOutput::m_ExtraX};

// One foot's members, so both feet run through the same code. A new foot field needs an entry in
// both tables and a line in each operation that walks them.
struct FootFields
{
    xform MotionOutput::*goal;
    xform MotionOutput::*delta;
    float MotionOutput::*speedT;
    float MotionOutput::*speedQ;
};
constexpr FootFields kLeftFootFields = {&MotionOutput::m_LeftFootGoalX, &MotionOutput::m_LeftFootDeltaX, &MotionOutput::m_LeftFootSpeedT,
                                        &MotionOutput::m_LeftFootSpeedQ};
constexpr FootFields kRightFootFields = {&MotionOutput::m_RightFootGoalX, &MotionOutput::m_RightFootDeltaX,
                                         &MotionOutput::m_RightFootSpeedT, &MotionOutput::m_RightFootSpeedQ};

// _mm_set_epi32 takes the highest lane first, so the leading 0 is the one that masks out w.
inline __m128 XyzMask() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }

// a.xyz += b.xyz x w, a.w kept.
inline __m128 AddXyz(__m128 a, __m128 b, __m128 w) { return _mm_add_ps(a, _mm_and_ps(XyzMask(), _mm_mul_ps(b, w))); }

// The sign (+1 or -1 in every lane) that brings b into a's hemisphere.
inline __m128 HemisphereSign(__m128 a, __m128 b)
{
    // Only a strictly negative dot product flips the sign. Against a cleared accumulator the dot
    // product is 0, so the first input goes in with its own sign.
    const __m128 negative = _mm_cmplt_ps(Dot4(a, b), _mm_setzero_ps());
    return _mm_or_ps(_mm_set1_ps(1.0f), _mm_and_ps(negative, SignMask(true, true, true, true)));
}

inline __m128 Lerp4(__m128 a, __m128 b, __m128 w) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), w)); }

inline float Lerp1(float a, float b, float w) { return a + (b - a) * w; }

// Leaves the quaternion unnormalised until FinishQuat and does not touch the scale. Translations 2
// and 6 at weights 0.75 and 0.25 sum to 3.
void AddTransform(xform& acc, const xform& source, __m128 w)
{
    acc.t = float3(AddXyz(acc.t.Load(), source.t.Load(), w));
    const __m128 q = acc.q.Load();
    const __m128 sourceQ = source.q.Load();
    // q and -q are the same rotation; without the sign, two nearly equal inputs stored with
    // opposite signs would cancel out.
    acc.q = float4(_mm_add_ps(q, _mm_mul_ps(_mm_mul_ps(HemisphereSign(q, sourceQ), sourceQ), w)));
}

// Unlike AddTransform, this gives a finished transform at each call: the quaternion is normalised
// at once and the scale is blended too.
void LerpTransform(xform& a, const xform& b, __m128 w)
{
    a.t = float3(Lerp4(a.t.Load(), b.t.Load(), w));
    const __m128 q = a.q.Load();
    const __m128 bq = _mm_mul_ps(HemisphereSign(q, b.q.Load()), b.q.Load());
    a.q = float4(QuatNormalize(Lerp4(q, bq, w)));
    a.s = float3(Lerp4(a.s.Load(), b.s.Load(), w));
}

// The share sits in w alone, so it adds that much identity rotation. A total weight of 0.6 adds
// 0.4 to w, and a cleared quaternion with total 0 becomes exactly the identity.
inline void FinishQuat(xform& x, __m128 identityShare) { x.q = float4(QuatNormalize(_mm_add_ps(x.q.Load(), identityShare))); }

void ResetFeet(MotionOutput& output)
{
    output.m_LeftFootGoalX = XformIdentity();
    output.m_RightFootGoalX = XformIdentity();
    output.m_LeftFootDeltaX = XformIdentity();
    output.m_RightFootDeltaX = XformIdentity();
    output.m_LeftFootSpeedT = 0.0f;
    output.m_LeftFootSpeedQ = 0.0f;
    output.m_RightFootSpeedT = 0.0f;
    output.m_RightFootSpeedQ = 0.0f;
}
} // namespace motion_output_detail

using namespace motion_output_detail;

void MotionOutputReset(MotionOutput& output)
{
    output.m_DeltaTime = 0.0f;
    output.m_RootLocalX = XformIdentity();
    output.m_MotionX = XformIdentity();
    output.m_GravityWeight = 0.0f;
    output.m_RootXZWeight = 0.0f;
    // Sets everything not assigned above, the feet included. A new field belongs here only if it
    // should also be lost when just the deltas are reset.
    MotionOutputResetDeltas(output);
}

void MotionOutputResetDeltas(MotionOutput& output)
{
    output.m_DeltaTime = 0.0f;
    output.m_Velocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    output.m_AngularVelocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    output.m_MotionStartX = XformIdentity();
    output.m_MotionStopX = XformIdentity();
    output.m_ExtraX = XformIdentity();
    ResetFeet(output);
}

void MotionOutputClearForBlend(MotionOutput& output)
{
    xform cleared;
    cleared.t = float3(0.0f, 0.0f, 0.0f, 0.0f);
    // Zero rather than identity, since an identity here would count as an extra input of weight 1.
    // Groups that MotionOutputBlendEnd does not select keep this zero quaternion.
    cleared.q = float4(0.0f, 0.0f, 0.0f, 0.0f);
    // Neither adding nor ending a blend touches the scale, so this value is the one the mix ends
    // with.
    cleared.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    output.m_Velocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    output.m_AngularVelocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (xform MotionOutput::*x : kRootTransforms)
        output.*x = cleared;
    for (const FootFields& foot : {kLeftFootFields, kRightFootFields})
    {
        output.*foot.goal = cleared;
        output.*foot.delta = cleared;
        output.*foot.speedT = 0.0f;
        output.*foot.speedQ = 0.0f;
    }
    output.m_GravityWeight = 0.0f;
    output.m_RootXZWeight = 0.0f;
}

void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool rootFlag, bool humanoidFlag, const HumanPoseMask& mask)
{
    const Selection s = SelectGroups(rootFlag, humanoidFlag, mask);
    if (!s.any)
        return;
    if (s.root)
    {
        destination.m_Velocity = source.m_Velocity;
        destination.m_AngularVelocity = source.m_AngularVelocity;
        destination.m_GravityWeight = source.m_GravityWeight;
        for (xform MotionOutput::*x : kRootTransforms)
            destination.*x = source.*x;
        // A root flag without the humanoid flag ends here; a humanoid goes on to its feet whether
        // or not its root was selected.
        if (!s.humanoid)
            return;
    }
    for (const auto& [foot, selected] : {std::pair{kLeftFootFields, s.leftFoot}, std::pair{kRightFootFields, s.rightFoot}})
        if (selected)
        {
            destination.*foot.goal = source.*foot.goal;
            destination.*foot.delta = source.*foot.delta;
            destination.*foot.speedT = source.*foot.speedT;
            destination.*foot.speedQ = source.*foot.speedQ;
        }
    if (s.humanoid)
        destination.m_RootXZWeight = source.m_RootXZWeight;
}

void MotionOutputBlendAdd(MotionOutput& accumulator, const MotionOutput& source, bool rootFlag, bool humanoidFlag,
                          const HumanPoseMask& mask, float weight)
{
    const Selection s = SelectGroups(rootFlag, humanoidFlag, mask);
    if (!s.any)
        return;
    const __m128 w = _mm_set1_ps(weight);
    if (s.root)
    {
        // Only x, y and z accumulate; the w lane keeps the accumulator's value.
        accumulator.m_Velocity = float4(AddXyz(accumulator.m_Velocity.Load(), source.m_Velocity.Load(), w));
        accumulator.m_AngularVelocity = float4(AddXyz(accumulator.m_AngularVelocity.Load(), source.m_AngularVelocity.Load(), w));
        // A weighted sum until MotionOutputBlendEnd divides it by the total, so a read before then
        // depends on how much weight has been added.
        accumulator.m_GravityWeight += source.m_GravityWeight * weight;
        for (xform MotionOutput::*x : kRootTransforms)
            AddTransform(accumulator.*x, source.*x, w);
        if (!s.humanoid)
            return;
    }
    for (const auto& [foot, selected] : {std::pair{kLeftFootFields, s.leftFoot}, std::pair{kRightFootFields, s.rightFoot}})
        if (selected)
        {
            AddTransform(accumulator.*foot.goal, source.*foot.goal, w);
            AddTransform(accumulator.*foot.delta, source.*foot.delta, w);
            // The fastest input decides: speeds 0.2 at weight 0.9 and 1.5 at weight 0.1 give 1.5,
            // not the weighted 0.33.
            accumulator.*foot.speedT = std::max(accumulator.*foot.speedT, source.*foot.speedT);
            accumulator.*foot.speedQ = std::max(accumulator.*foot.speedQ, source.*foot.speedQ);
        }
    if (s.humanoid)
        accumulator.m_RootXZWeight += source.m_RootXZWeight * weight;
}

// Call once per mix, after the last add: a second call would divide the gravity and root-XZ
// weights again.
void MotionOutputBlendEnd(MotionOutput& accumulator, bool rootFlag, bool humanoidFlag, const HumanPoseMask& mask, float totalWeight)
{
    const Selection s = SelectGroups(rootFlag, humanoidFlag, mask);
    // Two inputs of gravity weight 1 at 0.3 each sum to 0.6, and dividing by 0.6 restores 1. The
    // test on the total keeps an empty mix from dividing by zero.
    if (s.root && totalWeight > 0.0f)
        accumulator.m_GravityWeight /= totalWeight;
    // _mm_set_ps takes the highest lane first, so the share lands in w. The clamp keeps totals
    // above 1 from subtracting identity.
    const __m128 identityShare = _mm_set_ps(std::clamp(1.0f - totalWeight, 0.0f, 1.0f), 0.0f, 0.0f, 0.0f);
    if (!s.any)
        return;
    if (s.root)
    {
        for (xform MotionOutput::*x : kRootTransforms)
            FinishQuat(accumulator.*x, identityShare);
        if (!s.humanoid)
            return;
    }
    for (const auto& [foot, selected] : {std::pair{kLeftFootFields, s.leftFoot}, std::pair{kRightFootFields, s.rightFoot}})
        if (selected)
        {
            FinishQuat(accumulator.*foot.goal, identityShare);
            FinishQuat(accumulator.*foot.delta, identityShare);
        }
    if (s.humanoid && totalWeight > 0.0f)
        accumulator.m_RootXZWeight /= totalWeight;
}

void MotionOutputLerp(MotionOutput& destination, const MotionOutput& source, bool rootFlag, bool humanoidFlag, const HumanPoseMask& mask,
                      float weight)
{
    // A copy also replaces the foot speeds with the source's, while the blend below keeps the
    // larger of the two.
    if (!(weight < 1.0f))
    {
        MotionOutputCopy(destination, source, rootFlag, humanoidFlag, mask);
        return;
    }
    const Selection s = SelectGroups(rootFlag, humanoidFlag, mask);
    if (!s.any)
        return;
    const __m128 w = _mm_set1_ps(weight);
    if (s.root)
    {
        // All four lanes are blended here, w included. The weight has no lower clamp, so a
        // negative one extrapolates away from the source.
        destination.m_Velocity = float4(Lerp4(destination.m_Velocity.Load(), source.m_Velocity.Load(), w));
        destination.m_AngularVelocity = float4(Lerp4(destination.m_AngularVelocity.Load(), source.m_AngularVelocity.Load(), w));
        destination.m_GravityWeight = Lerp1(destination.m_GravityWeight, source.m_GravityWeight, weight);
        for (xform MotionOutput::*x : kRootTransforms)
            LerpTransform(destination.*x, source.*x, w);
        if (!s.humanoid)
            return;
    }
    for (const auto& [foot, selected] : {std::pair{kLeftFootFields, s.leftFoot}, std::pair{kRightFootFields, s.rightFoot}})
        if (selected)
        {
            LerpTransform(destination.*foot.goal, source.*foot.goal, w);
            LerpTransform(destination.*foot.delta, source.*foot.delta, w);
            // The destination's own speed takes part in the maximum, so repeated blends into one
            // record can only hold or raise it.
            destination.*foot.speedT = std::max(destination.*foot.speedT, source.*foot.speedT);
            destination.*foot.speedQ = std::max(destination.*foot.speedQ, source.*foot.speedQ);
        }
    if (s.humanoid)
        destination.m_RootXZWeight = Lerp1(destination.m_RootXZWeight, source.m_RootXZWeight, weight);
}

float4 MotionOutputGetDeltaT(const MotionOutput& output)
{
    return float4(_mm_mul_ps(output.m_Velocity.Load(), _mm_set1_ps(output.m_DeltaTime)));
}

// Reads velocity times time as a rotation vector, whose length is the angle and whose direction is
// the axis.
float4 MotionOutputGetDeltaQ(const MotionOutput& output)
{
    const float dt = output.m_DeltaTime;
    const float x = output.m_AngularVelocity.x * dt, y = output.m_AngularVelocity.y * dt, z = output.m_AngularVelocity.z * dt;
    const float angle = std::sqrt(x * x + y * y + z * z);
    // No rotation means no axis, and the division below would be 0 / 0.
    if (angle == 0.0f)
        return QuatIdentity();
    // Normalises the axis and applies the half-angle sine in one factor. Pi per second about z
    // over 0.5 s gives an angle of 1.571 and a scale of 0.450, hence z = 0.707 and w = 0.707.
    const float scale = std::sin(0.5f * angle) / angle;
    return float4(x * scale, y * scale, z * scale, std::cos(0.5f * angle));
}

xform MotionOutputGetDeltaX(const MotionOutput& output)
{
    xform x;
    x.t = float3(MotionOutputGetDeltaT(output).Load());
    x.q = MotionOutputGetDeltaQ(output);
    x.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    return x;
}

void MotionOutputSetVelocity(MotionOutput& output, const xform& delta)
{
    // An evaluation that spans no time has no speed, and dividing by it would give infinities or
    // NaN.
    if (output.m_DeltaTime == 0.0f)
    {
        output.m_Velocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // The inverse of MotionOutputGetDeltaT: 0.1 over 0.05 s is stored as 2 per second, and 2 x
    // 0.05 gives back 0.1.
    output.m_Velocity = float4(_mm_div_ps(delta.t.Load(), _mm_set1_ps(output.m_DeltaTime)));
}

void MotionOutputSetAngularVelocity(MotionOutput& output, const float4& deltaQ)
{
    const float4 q = QuatNormalize(deltaQ);
    // The sine of half the angle. At zero there is no axis to divide out, so the velocity is set
    // to zero below.
    const float e = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (e == 0.0f || output.m_DeltaTime == 0.0f)
    {
        output.m_AngularVelocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // atan(e / sqrt(1 - e^2)), with sqrt(1 - e^2) = |w| of the unit quaternion: the difference
    // loses its digits near half a turn, and goes below zero where e rounds above 1.
    const float angle = 2.0f * std::atan2(e, std::fabs(q.w));
    // Dividing by e makes x, y, z a unit axis; the rest makes its length the angle per second. For
    // z = w = 0.707 over 0.5 s the angle is 1.571, the scale 4.443 and the stored z pi.
    const float scale = angle / (e * output.m_DeltaTime);
    output.m_AngularVelocity = float4(q.x * scale, q.y * scale, q.z * scale, 0.0f);
}

// Uses the delta's translation and rotation only. Its scale is dropped, and MotionOutputGetDeltaX
// returns a scale of 1.
void MotionOutputSetDeltaX(MotionOutput& output, const xform& delta)
{
    MotionOutputSetVelocity(output, delta);
    MotionOutputSetAngularVelocity(output, delta.q);
}
} // namespace morix

/*
 * Condenses a global skeleton pose into whole-body quantities. Each mapped body part gets a
 * representative point; these points weighted by bone mass give the centre of mass, and their
 * squared distances from it the moment of inertia. The upper leg and upper arm joints alone give
 * the orientation, and centre and orientation together form the body root. Nothing is cached: each
 * call reads node positions from the global pose, which must therefore be current.
 */
#include "Modules/Animation/Human/HumanMeasures.h"

#include <cmath>

#include "Modules/Animation/Human/MuscleSpace.h"

namespace morix
{
namespace
{
constexpr float kOneThird = 0.33333334f;

float3 Add3(const float3& a, const float3& b) { return float3(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
float3 Sub3(const float3& a, const float3& b) { return float3(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
float3 Scale3(const float3& a, float s) { return float3(a.x * s, a.y * s, a.z * s, 0.0f); }
float3 Cross3(const float3& a, const float3& b)
{
    return float3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
float Dot3(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool IsMapped(const Human& human, int32_t bone) { return human.m_HumanBoneIndex[bone] >= 0; }
// Indexes the pose without a test, so the bone must be mapped: optional bones are checked by the
// caller first, required ones are taken as present.
float3 P(const Human& human, const SkeletonPose& global, int32_t bone) { return global.m_X[human.m_HumanBoneIndex[bone]].t; }
float3 Midpoint(const Human& human, const SkeletonPose& global, int32_t a, int32_t b)
{
    return Scale3(Add3(P(human, global, a), P(human, global, b)), 0.5f);
}

// Unit length, or false for a vector too short to have a direction.
bool NormalisedTo(const float3& v, float3& out)
{
    const float lengthSquared = Dot3(v, v);
    // The limit is on the squared length, so vectors up to 1e-10 long are refused. The negated
    // form refuses NaN as well.
    if (!(lengthSquared > 1e-20f))
        return false;
    out = Scale3(v, 1.0f / std::sqrt(lengthSquared));
    return true;
}

float3 BodyPartCenter(const Human& human, const SkeletonPose& global, int32_t bone)
{
    // The neck and both shoulders count as one group: if one is missing, the chest cases fall back
    // to the upper arms.
    const bool shoulders = IsMapped(human, kNeck) && IsMapped(human, kLeftShoulder) && IsMapped(human, kRightShoulder);
    switch (bone)
    {
        case kHips:
            return Scale3(Add3(Add3(P(human, global, kLeftUpperLeg), P(human, global, kRightUpperLeg)), P(human, global, kSpine)),
                          kOneThird);
        case kLeftUpperLeg: return Midpoint(human, global, kLeftUpperLeg, kLeftLowerLeg);
        case kRightUpperLeg: return Midpoint(human, global, kRightUpperLeg, kRightLowerLeg);
        case kLeftLowerLeg: return Midpoint(human, global, kLeftLowerLeg, kLeftFoot);
        case kRightLowerLeg: return Midpoint(human, global, kRightLowerLeg, kRightFoot);
        case kNeck: return Midpoint(human, global, kNeck, kHead);
        case kLeftShoulder: return Midpoint(human, global, kLeftShoulder, kLeftUpperArm);
        case kRightShoulder: return Midpoint(human, global, kRightShoulder, kRightUpperArm);
        case kLeftUpperArm: return Midpoint(human, global, kLeftUpperArm, kLeftLowerArm);
        case kRightUpperArm: return Midpoint(human, global, kRightUpperArm, kRightLowerArm);
        // The left forearm is measured from the upper arm, unlike the right one: stored
        // root motion depends on the centre as it is.
        case kLeftLowerArm: return Midpoint(human, global, kLeftUpperArm, kLeftHand);
        case kRightLowerArm: return Midpoint(human, global, kRightLowerArm, kRightHand);
        case kSpine:
            if (IsMapped(human, kChest))
                return Midpoint(human, global, kSpine, kChest);
            // The weights 0.1, 0.45 and 0.45 add up to 1. With the spine at height 1.0 and both
            // upper arms at 1.5, the centre lies at 0.1 + 1.35 = 1.45.
            return Add3(Scale3(P(human, global, kSpine), 0.1f),
                        Scale3(Add3(P(human, global, kLeftUpperArm), P(human, global, kRightUpperArm)), 0.45f));
        case kChest:
            // An upper chest bounds this part from above, so the chest then ends there. Without
            // one the chest stands for the whole upper torso and averages the same joints as the
            // upper chest case does.
            if (IsMapped(human, kUpperChest))
                return Midpoint(human, global, kChest, kUpperChest);
            if (shoulders)
                return Scale3(Add3(Add3(P(human, global, kChest), P(human, global, kNeck)),
                                   Add3(P(human, global, kLeftShoulder), P(human, global, kRightShoulder))),
                              0.25f);
            return Scale3(Add3(P(human, global, kChest), Add3(P(human, global, kLeftUpperArm), P(human, global, kRightUpperArm))),
                          kOneThird);
        case kUpperChest:
            if (shoulders)
                return Scale3(Add3(Add3(P(human, global, kUpperChest), P(human, global, kNeck)),
                                   Add3(P(human, global, kLeftShoulder), P(human, global, kRightShoulder))),
                              0.25f);
            return Scale3(Add3(P(human, global, kUpperChest), Add3(P(human, global, kLeftUpperArm), P(human, global, kRightUpperArm))),
                          kOneThird);
        // Parts with no further joint to measure to, such as the head, hands and feet, are
        // represented by their own joint.
        default: return P(human, global, bone);
    }
}

float3 MassCenter(const Human& human, const SkeletonPose& global)
{
    float3 sum(0.0f, 0.0f, 0.0f, 0.0f);
    float mass = 0.0f;
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        if (!IsMapped(human, bone))
            continue;
        // Unmapped bones add neither position nor mass, so the centre stays a true average of the
        // parts that exist.
        sum = Add3(sum, Scale3(BodyPartCenter(human, global, bone), human.m_HumanBoneMass[bone]));
        mass += human.m_HumanBoneMass[bone];
    }
    // A body without mapped mass has no centre to divide out: the origin.
    return mass > 0.0f ? Scale3(sum, 1.0f / mass) : float3(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace

float4 HumanBodyPartCenter(const Human& human, const SkeletonPose& global, int32_t bone)
{
    // The range test must come before the map lookup, which would otherwise read outside the
    // array. The zero result looks the same as a part lying at the origin.
    if (bone < 0 || bone >= kHumanBodyBoneCount || !IsMapped(human, bone))
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    const float3 c = BodyPartCenter(human, global, bone);
    return float4(c.x, c.y, c.z, 0.0f);
}

float4 HumanComputeMassCenter(const Human& human, const SkeletonPose& global)
{
    const float3 c = MassCenter(human, global);
    return float4(c.x, c.y, c.z, 0.0f);
}

float HumanComputeMomentOfInertia(const Human& human, const SkeletonPose& global)
{
    const float3 c = MassCenter(human, global);
    float inertia = 0.0f;
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        if (!IsMapped(human, bone))
            continue;
        // Each part counts as a point mass: a mass of 2 at distance 0.5 from the centre adds 2 *
        // 0.25 = 0.5.
        const float3 d = Sub3(BodyPartCenter(human, global, bone), c);
        inertia += human.m_HumanBoneMass[bone] * Dot3(d, d);
    }
    return inertia;
}

float4 HumanComputeOrientation(const Human& human, const SkeletonPose& global)
{
    const float3 arms = Scale3(Add3(P(human, global, kLeftUpperArm), P(human, global, kRightUpperArm)), 0.5f);
    const float3 legs = Scale3(Add3(P(human, global, kLeftUpperLeg), P(human, global, kRightUpperLeg)), 0.5f);
    // The hip line and the shoulder line are added without normalising, so in a twisted torso the
    // result lies between them, nearer to the longer one.
    const float3 right = Add3(Sub3(P(human, global, kRightUpperLeg), P(human, global, kLeftUpperLeg)),
                              Sub3(P(human, global, kRightUpperArm), P(human, global, kLeftUpperArm)));
    float3 u, r;
    // A body folded onto itself has no up or right direction: the identity.
    if (!NormalisedTo(Sub3(arms, legs), u) || !NormalisedTo(right, r))
        return QuatIdentity();
    // Right need not be square to up: the frame keeps up and turns right onto its plane, so
    // that the basis is a rotation and the orientation turns with the body.
    float3 f;
    // Fails when right is parallel to up, which leaves no plane to take a forward direction from.
    if (!NormalisedTo(Cross3(r, u), f))
        return QuatIdentity();
    // Both inputs are unit length and square to each other, so the result needs no normalising.
    // For right (1, 0, 0) and up (0, 1, 0), forward is (0, 0, 1) and this gives (1, 0, 0) back.
    const float3 X = Cross3(u, f);
    const float4 body = QuatNormalize(QuatFromBasis(X, u, f));
    // Taking off the stored root rotation on the right makes a pose whose body frame equals
    // m_RootX.q come out as the identity.
    return QuatNormalize(QuatMul(body, QuatConj(human.m_RootX.q)));
}

xform HumanComputeRootX(const Human& human, const SkeletonPose& global)
{
    xform x;
    x.t = MassCenter(human, global);
    x.q = HumanComputeOrientation(human, global);
    x.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    return x;
}

float4 HumanComputeHintPosition(const Human& human, const SkeletonPose& global, int32_t goal)
{
    const int32_t middle = HumanGoalChainBone(goal, 1);
    if (middle < 0 || !IsMapped(human, middle))
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    float3 hint = P(human, global, middle);
    // Only the feet get the shift; for a hand goal the hint is the middle joint itself.
    if (goal == 0 || goal == 1)
    {
        const int32_t foot = human.m_HumanBoneIndex[HumanGoalBone(goal)];
        if (foot >= 0)
        {
            const float4 frame = HumanBoneToAxesRotation(human, foot, global.m_X[foot].q);
            // The shift runs against the y axis of the foot's axes frame and grows with the body:
            // 0.25 at scale 1, 0.5 at scale 2. An unmapped foot leaves the knee position
            // unshifted.
            hint = Sub3(hint, Scale3(QuatMulVec(frame, float3(0.0f, 1.0f, 0.0f, 0.0f)), 0.25f * human.m_Scale));
        }
    }
    return float4(hint.x, hint.y, hint.z, 0.0f);
}
} // namespace morix

/*
 * Turns an animated local pose into muscle values, goals and a root by editing a working copy
 * until the muscles can express it. A holds the input's global transforms and stays the target
 * throughout; B (global) and C (local) are two views of the pose being altered, each recomputed
 * from the other as steps change it. Bones are settled from the shoulders and hips outward,
 * because a lower bone is read relative to the one above. Muscle values stored on the way are
 * provisional until the last HumanGetDoF. The root comes after that, measured on a body rebuilt
 * from the final values, and the goals are expressed relative to it.
 */
#include "Modules/Animation/Human/HumanPoseFromSkeleton.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "Modules/Animation/Human/BoneAxisAlignment.h"
#include "Modules/Animation/Human/HumanMeasures.h"
#include "Modules/Animation/Human/HumanRetarget.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/LimbMath.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
constexpr int32_t kReadSwingPasses = 10;
constexpr int32_t kReadRollPasses = 5;
constexpr float kReadTolerance = 0.1f;

float3 ReadMulXYZ(const float3& a, const float4& b) { return float3(a.x * b.x, a.y * b.y, a.z * b.z, 0.0f); }
float4 ReadRcpScale(const float3& s) { return RcpSafe(float4(s.x, s.y, s.z, 1.0f)); }

bool ReadMapped(const Human& human, int32_t bone) { return human.m_HumanBoneIndex[bone] >= 0; }

// A human of no scale stores positions of 0 rather than infinities.
float ReadInverseScale(const Human& human) { return human.m_Scale != 0.0f ? 1.0f / human.m_Scale : 0.0f; }

// Holds references only, so it sees whatever the preceding step left in pose, B and C, and must
// not outlive the call that builds it.
struct ReadContext
{
    const Human& human;
    const SkeletonPose& A;
    HumanPose& pose;
    SkeletonPose& B;
    SkeletonPose& C;
    const float3* reference;
    bool tdof;

    // Does nothing when translation is off, which leaves the caller's m_TDoFArray as it was.
    // HumanGetTDoF takes C before B, the reverse of the other steps.
    void TDoF(std::initializer_list<int32_t> indices) const
    {
        if (!tdof)
            return;
        for (int32_t i : indices)
            HumanGetTDoF(i, human, A, reference, pose, C, B);
    }
};

// Root and goals are stored with unit scale; the hips' scale affects only the root's position.
xform ReadUnscaled(const float3& t, const float4& q)
{
    xform x;
    x.t = t;
    x.q = q;
    x.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    return x;
}
} // namespace

// B must already be current above stopBone, since only the chain from the bone up to it is
// recomputed. Aligning a bone in B leaves the nodes below it stale, so a lower limb bone passes
// the upper one as its stop.
void HumanStoreBoneDoF(const Human& human, const SkeletonPose& A, HumanPose& pose, SkeletonPose& B, SkeletonPose& C, int32_t bone,
                       int32_t stopBone)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t n = human.m_HumanBoneIndex[bone];
    const int32_t m = human.m_HumanBoneIndex[stopBone];
    const float4 values = SkeletonGetDoF(skeleton, C, n);
    const float read[3] = {values.x, values.y, values.z};
    float held[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = HumanMuscleFromBone(bone, axis);
        if (muscle < 0)
            continue;
        pose.m_DoFArray[muscle] = read[axis];
        held[axis] = pose.m_DoFArray[muscle];
    }
    // An axis without a muscle is dropped to 0: if axis 1 has none, a reading of (0.2, 0.5, -0.1)
    // is kept as (0.2, 0, -0.1).
    const float4 kept(held[0], held[1], held[2], 0.0f);
    SkeletonSetDoF(skeleton, C, &kept, n);
    SkeletonPoseComputeGlobalQChain(skeleton, C, B, n, m);
    // Dropping an axis can swing the bone away, so its direction is taken from A again before the
    // locals are rebuilt.
    SkeletonPoseAlignBoneAxis(skeleton, A, B, n);
    SkeletonPoseComputeLocalQChain(skeleton, B, C, n, m);
}

// Both directions start at B's top, not A's, because the top may have moved. With the top at the
// origin, B's end at (1, 0, 0) and A's at (0, 2, 0), the limb turns a quarter and ends at (0, 1,
// 0): the direction matches, the length does not.
void HumanAlignLimbEnd(const Human& human, const SkeletonPose& A, SkeletonPose& B, SkeletonPose& C, int32_t endBone, int32_t topBone)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t e = human.m_HumanBoneIndex[endBone];
    const int32_t t = human.m_HumanBoneIndex[topBone];
    const float4 arc = LimbArcBetween(LimbSub(B.m_X[e].t, B.m_X[t].t), LimbSub(A.m_X[e].t, B.m_X[t].t));
    // An end exactly behind, or on the top: no single arc, the top stays.
    if (LimbArcHasDirection(arc))
        B.m_X[t].q = QuatNormalize(QuatMul(QuatNormalize(arc), B.m_X[t].q));
    // Only the top's local rotation has changed, but every global from the top down to the end
    // depends on it.
    SkeletonPoseComputeLocalChain(skeleton, B, C, t, t);
    SkeletonPoseComputeGlobalChain(skeleton, C, B, e, t);
}

// Globals of nodes below the bone are not refreshed in target.
void HumanCopyBoneGlobalQ(const Human& human, const SkeletonPose& source, SkeletonPose& target, SkeletonPose& local, int32_t bone)
{
    const int32_t n = human.m_HumanBoneIndex[bone];
    target.m_X[n].q = source.m_X[n].q;
    SkeletonPoseComputeLocalQChain(*human.m_Skeleton, target, local, n, n);
}

// The value is zeroed first, so an unmapped bone or human parent yields 0 and leaves C and B
// untouched.
void HumanGetTDoF(int32_t tdof, const Human& human, const SkeletonPose& A, const float3* reference, HumanPose& pose, SkeletonPose& C,
                  SkeletonPose& B)
{
    pose.m_TDoFArray[tdof] = float3(0.0f, 0.0f, 0.0f, 0.0f);
    const int32_t bone = HumanBoneFromTDoF(tdof);
    const int32_t parentBone = HumanBoneParent(bone);
    if (bone < 0 || parentBone < 0 || !ReadMapped(human, bone) || !ReadMapped(human, parentBone))
        return;
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t a = human.m_HumanBoneIndex[bone];
    // The node's skeleton parent p can differ from the human parent b when extra nodes lie between
    // them: p is the frame for placing the node in C, b the frame for measuring the value.
    const int32_t p = skeleton.m_Node[a].m_ParentId;
    const int32_t b = human.m_HumanBoneIndex[parentBone];
    SkeletonPoseComputeGlobalChain(skeleton, C, B, p, -1);
    const float3 t = C.m_X[a].t;
    const float3 placed = ReadMulXYZ(QuatMulVec(QuatConj(B.m_X[p].q), LimbSub(A.m_X[a].t, B.m_X[p].t)), ReadRcpScale(B.m_X[p].s));
    C.m_X[a].t = float3(placed.x, placed.y, placed.z, t.w);
    const float4 axes = HumanBoneToAxesRotation(human, b, B.m_X[b].q);
    // The offset is measured in the parent's muscle axes, less the reference offset. A remainder
    // of 0.1 at a human scale of 0.5 is stored as 0.2.
    const float3 v =
        LimbSub(ReadMulXYZ(QuatMulVec(QuatConj(axes), LimbSub(A.m_X[a].t, B.m_X[b].t)), ReadRcpScale(B.m_X[b].s)), reference[tdof]);
    pose.m_TDoFArray[tdof] = LimbScale(v, ReadInverseScale(human));
}

// Reset the pose beforehand: look-at fields, goal weights and hints are not written, and
// translation values left unread are still applied below if the human has them. The input must not
// share storage with A, which is written before the input is copied to C. Only the shoulders and
// the bones of translation values are tested for being mapped; the hips, head and limb bones must
// be.
void HumanPoseFromSkeletonPose(const Human& human, const SkeletonPose& input, HumanPose& pose, SkeletonPose& A, SkeletonPose& B,
                               SkeletonPose& C, SkeletonPose& D, const float3* tdofReference)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const SkeletonPose& reference = *human.m_SkeletonPose;
    const int32_t hips = human.m_HumanBoneIndex[kHips];
    const ReadContext read{human, A, pose, B, C, tdofReference, human.m_HasTDoF && tdofReference != nullptr};

    SkeletonPoseComputeGlobal(skeleton, input, A);
    SkeletonPoseCopy(A, B);
    SkeletonPoseCopy(input, C);
    // Nodes without muscles take their reference rotation; every muscle bone keeps its input
    // global orientation.
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        if (skeleton.m_Node[i].m_AxesId >= 0)
            continue;
        const int32_t parent = skeleton.m_Node[i].m_ParentId;
        // Reads the parent's rotation from B, so parents must precede children in the node order.
        B.m_X[i].q = parent < 0 ? reference.m_X[i].q : QuatMul(B.m_X[parent].q, reference.m_X[i].q);
    }
    SkeletonPoseComputeLocalQ(skeleton, B, C);

    if (read.tdof)
    {
        // With node 0 at identity, the hips' global transform can stand as their local one.
        C.m_X[0] = XformIdentity();
        C.m_X[hips] = A.m_X[hips];
    }
    // The five batches together read each of the 21 values once. Each waits for the rotations
    // settled before it, since a node is placed in the frame of its parent as C then has it.
    read.TDoF({5, 9, 0, 1, 2, 13, 17});
    const bool leftShoulder = ReadMapped(human, kLeftShoulder), rightShoulder = ReadMapped(human, kRightShoulder);
    if (leftShoulder)
        HumanStoreBoneDoF(human, A, pose, B, C, kLeftShoulder, kLeftShoulder);
    if (rightShoulder)
        HumanStoreBoneDoF(human, A, pose, B, C, kRightShoulder, kRightShoulder);
    read.TDoF({14, 18});
    // Without a shoulder the upper arm is its own stop bone, so the unmapped index is never used.
    HumanStoreBoneDoF(human, A, pose, B, C, kLeftUpperArm, leftShoulder ? kLeftShoulder : kLeftUpperArm);
    HumanStoreBoneDoF(human, A, pose, B, C, kRightUpperArm, rightShoulder ? kRightShoulder : kRightUpperArm);
    HumanStoreBoneDoF(human, A, pose, B, C, kLeftUpperLeg, kLeftUpperLeg);
    HumanStoreBoneDoF(human, A, pose, B, C, kRightUpperLeg, kRightUpperLeg);
    read.TDoF({6, 10, 15, 19});
    HumanStoreBoneDoF(human, A, pose, B, C, kLeftLowerArm, kLeftUpperArm);
    HumanStoreBoneDoF(human, A, pose, B, C, kRightLowerArm, kRightUpperArm);
    HumanStoreBoneDoF(human, A, pose, B, C, kLeftLowerLeg, kLeftUpperLeg);
    HumanStoreBoneDoF(human, A, pose, B, C, kRightLowerLeg, kRightUpperLeg);
    constexpr int32_t kSwings[4][2] = {
        {kLeftUpperArm, kLeftLowerArm}, {kRightUpperArm, kRightLowerArm}, {kLeftUpperLeg, kLeftLowerLeg}, {kRightUpperLeg, kRightLowerLeg}};
    for (const auto& swing : kSwings)
        HumanTransferMidSwing(human, C, D, swing[0], swing[1], kReadSwingPasses, kReadTolerance);
    // C rebuilt from the muscles alone.
    HumanGetDoF(human, C, pose);
    // Rotations the muscles cannot hold disappear here, so limb ends drift from the input and are
    // realigned below.
    HumanSetRotations(human, pose, C);
    read.TDoF({7, 11, 16, 20});

    SkeletonPoseComputeGlobal(skeleton, C, B);
    HumanAlignLimbEnd(human, A, B, C, kLeftFoot, kLeftUpperLeg);
    HumanAlignLimbEnd(human, A, B, C, kRightFoot, kRightUpperLeg);
    HumanAlignLimbEnd(human, A, B, C, kLeftHand, kLeftUpperArm);
    HumanAlignLimbEnd(human, A, B, C, kRightHand, kRightUpperArm);
    // Must follow the alignment, which turns the hands and feet along with their limbs, and
    // precede the roll transfer, which works on the end rotations restored here.
    for (int32_t bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot, kHead})
        HumanCopyBoneGlobalQ(human, A, B, C, bone);
    constexpr int32_t kRolls[4][2] = {
        {kLeftLowerArm, kLeftHand}, {kRightLowerArm, kRightHand}, {kLeftLowerLeg, kLeftFoot}, {kRightLowerLeg, kRightFoot}};
    for (const auto& roll : kRolls)
        HumanTransferEndRoll(human, C, D, roll[0], roll[1], kReadRollPasses, kReadTolerance);
    read.TDoF({3, 4, 8, 12});
    HumanGetDoF(human, C, pose);

    // The root of the body the muscles rebuild, carried to the input through the hips.
    SkeletonPoseCopy(reference, C);
    // The hips are not set by this call and so keep their reference transform.
    HumanSetRotations(human, pose, C);
    if (human.m_HasTDoF)
        HumanSetTDoF(human, pose, C, D);
    SkeletonPoseComputeGlobal(skeleton, C, B);
    const float4 orientation = HumanComputeOrientation(human, B);
    const float4 center = HumanComputeMassCenter(human, B);
    const xform& hb = B.m_X[hips];
    const xform& ha = A.m_X[hips];
    // The root is found relative to the rebuilt hips, then reapplied to the input's. Unrotated and
    // unscaled, with rebuilt hips at (0, 1, 0) and the centre at (0, 1.1, 0), the offset is (0,
    // 0.1, 0); input hips at (2, 0.9, 0) put the root at (2, 1, 0).
    const float3 rt = ReadMulXYZ(QuatMulVec(QuatConj(hb.q), LimbSub(float3(center.x, center.y, center.z, 0.0f), hb.t)), ReadRcpScale(hb.s));
    const float4 rq = QuatMul(QuatConj(hb.q), orientation);
    const xform root =
        ReadUnscaled(LimbAdd(ha.t, QuatMulVec(ha.q, ReadMulXYZ(rt, float4(ha.s.x, ha.s.y, ha.s.z, 1.0f)))), QuatMul(ha.q, rq));

    const float inverseScale = ReadInverseScale(human);
    const float4 inverseRoot = QuatConj(root.q);
    // Goals are taken from A, so they keep the input's hand and foot placement even where the
    // muscles fall short of it. Positions are made relative to the unscaled root first and divided
    // by the human scale afterwards.
    for (int32_t k = 0; k < kHumanGoalCount; ++k)
    {
        const int32_t n = human.m_HumanBoneIndex[HumanGoalBone(k)];
        float3 t = A.m_X[n].t;
        const float4 q = HumanBoneToAxesRotation(human, n, A.m_X[n].q);
        // Foot goals sit on the sole.
        if (k < 2)
            t = LimbAdd(t, QuatMulVec(q, float3(HumanGetFootBottomHeight(human, k == 0), 0.0f, 0.0f, 0.0f)));
        pose.m_GoalArray[k].m_X =
            ReadUnscaled(LimbScale(QuatMulVec(inverseRoot, LimbSub(t, root.t)), inverseScale), QuatMul(inverseRoot, q));
    }
    pose.m_RootX = ReadUnscaled(LimbScale(root.t, inverseScale), root.q);
}

// Children are summed before their parent is stored. Children numbered kHumanBodyBoneCount or
// above are skipped, so out needs that many entries; entries outside the subtree are not written.
float HumanComputeSubtreeMass(int32_t bone, float* out)
{
    float mass = HumanBoneDefaultMass(bone);
    for (int32_t k = 0; k < HumanBoneChildCount(bone); ++k)
    {
        const int32_t child = HumanBoneChild(bone, k);
        if (child >= 0 && child < kHumanBodyBoneCount)
            mass += HumanComputeSubtreeMass(child, out);
    }
    out[bone] = mass;
    return mass;
}

// A mass-weighted mean over muscles, so a bone with three muscles counts its subtree three times.
// With a tolerance of 0.2, a muscle at 0.05 scores 0.75; if it moves mass 10 and another at rest
// moves 30, the two give (7.5 + 30) / 40 = 0.9375. A total mass of 0 gives 1.
float HumanPoseRestScore(const HumanPose& pose, float tolerance)
{
    float mass[kHumanBodyBoneCount] = {};
    HumanComputeSubtreeMass(kHips, mass);
    float score = 0.0f, total = 0.0f;
    for (int32_t muscle = 0; muscle < kHumanBodyDoFCount; ++muscle)
    {
        const float m = mass[HumanBoneFromMuscle(muscle)];
        const float away = std::fabs(pose.m_DoFArray[muscle]);
        // No tolerance: only a muscle exactly at rest counts.
        const float w = tolerance > 0.0f ? std::clamp((tolerance - away) / tolerance, 0.0f, 1.0f) : (away == 0.0f ? 1.0f : 0.0f);
        score += w * m;
        total += m;
    }
    return total > 0.0f ? score / total : 1.0f;
}
} // namespace morix

/*
 * Scales the roll of the upper and lower arms and legs by the avatar's twist factors and hands the
 * difference to the next bone down. HumanApplyTwists runs a fixed list of steps, and
 * HumanTwistBone edits the local pose in place, using the global pose as scratch.
 */
#include "Modules/Animation/Human/HumanTwist.h"

#include "Modules/Animation/Human/BoneAxisAlignment.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonOperations.h"

namespace morix
{
void HumanTwistBone(const Human& human, SkeletonPose& local, SkeletonPose& globalScratch, int32_t bone, int32_t child, float factor)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    // Both bones must be mapped, as the indices are used unchecked; the bones in kSteps are all
    // required ones.
    const int32_t b = human.m_HumanBoneIndex[bone];
    const int32_t c = human.m_HumanBoneIndex[child];
    const int32_t parent = skeleton.m_Node[b].m_ParentId;
    // Makes the chain's rotations relative to the bone's parent, enough for comparing before and
    // after.
    if (parent >= 0)
        globalScratch.m_X[parent].q = QuatIdentity();
    SkeletonPoseComputeGlobalQChain(skeleton, local, globalScratch, c, b);
    const float4 kept = globalScratch.m_X[c].q;
    const float4 entry = local.m_X[b].q;
    float4 dof = SkeletonGetDoF(skeleton, local, b);
    dof.x *= factor;
    SkeletonSetDoF(skeleton, local, &dof, b);
    // Only the roll changes: the bone keeps its direction.
    SkeletonAlignBoneAxis(skeleton, entry, local.m_X[b].q, b);
    SkeletonPoseComputeGlobalQChain(skeleton, local, globalScratch, c, b);
    // Restores the child's earlier rotation, so its new local rotation absorbs the removed roll.
    globalScratch.m_X[c].q = kept;
    SkeletonPoseComputeLocalQChain(skeleton, globalScratch, local, c, c);
}

void HumanApplyTwists(const Human& human, SkeletonPose& local, SkeletonPose& globalScratch)
{
    struct Step
    {
        int32_t bone, child;
        float Human::*factor;
    };
    // Lower bones go first; otherwise roll passed down by the upper bone would be scaled again.
    static constexpr Step kSteps[] = {
        {kLeftLowerArm, kLeftHand, &Human::m_ForeArmTwist},   {kLeftUpperArm, kLeftLowerArm, &Human::m_ArmTwist},
        {kRightLowerArm, kRightHand, &Human::m_ForeArmTwist}, {kRightUpperArm, kRightLowerArm, &Human::m_ArmTwist},
        {kLeftLowerLeg, kLeftFoot, &Human::m_LegTwist},       {kLeftUpperLeg, kLeftLowerLeg, &Human::m_UpperLegTwist},
        {kRightLowerLeg, kRightFoot, &Human::m_LegTwist},     {kRightUpperLeg, kRightLowerLeg, &Human::m_UpperLegTwist},
    };
    for (const Step& step : kSteps)
        HumanTwistBone(human, local, globalScratch, step.bone, step.child, human.*step.factor);
}
} // namespace morix

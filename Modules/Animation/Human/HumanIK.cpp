/*
 * Bends the limbs of a skeleton pose towards the goals of a human pose, editing the local pose and
 * using the global one as working space. After the look-at, one loop places each limb by its
 * position goal and hint, and a second sets the end-bone rotations. Global entries go stale when a
 * local above them changes, so each step first recomputes the chain it reads, from the hips or
 * only from the limb's top.
 */
#include "Modules/Animation/Human/HumanIK.h"

#include <algorithm>

#include "Modules/Animation/Human/BoneAxisAlignment.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/LimbIK.h"
#include "Modules/Animation/Human/LimbMath.h"
#include "Modules/Animation/Human/LookAt.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
constexpr float kHintFade = 0.05f;
constexpr int32_t kRotationGoalRollPasses = 1;
constexpr float kRotationGoalRollTolerance = 0.05f;

float IKClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

struct IKLimb
{
    int32_t top, mid, end;
};

IKLimb IKLimbOf(const Human& human, int32_t goal)
{
    // The nodes come from the bone map without a test for -1, so all three bones of the goal's
    // chain must be mapped.
    return {human.m_HumanBoneIndex[HumanGoalChainBone(goal, 0)], human.m_HumanBoneIndex[HumanGoalChainBone(goal, 1)],
            human.m_HumanBoneIndex[HumanGoalChainBone(goal, 2)]};
}
} // namespace

void HumanApplyRotationGoal(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& local, SkeletonPose& global,
                            SkeletonPose& scratch)
{
    const IKLimb limb = IKLimbOf(human, goal);
    const int32_t parent = human.m_Skeleton->m_Node[limb.end].m_ParentId;
    // A global rotation is the parent's times the local one, so the parent's conjugate in front
    // leaves the local rotation.
    local.m_X[limb.end].q = QuatNormalize(QuatMul(QuatConj(global.m_X[parent].q), rotation));
    HumanTransferEndRoll(human, local, scratch, HumanGoalChainBone(goal, 1), HumanGoalChainBone(goal, 2), kRotationGoalRollPasses,
                         kRotationGoalRollTolerance);
}

void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t hips = human.m_HumanBoneIndex[kHips];
    HumanLookAt(human, pose, local, global);

    // Whether the limb's parents above its top hold their global entries since the look-at:
    // the limb steps then only recompute the limb itself.
    bool parentsCurrent[kHumanGoalCount] = {};
    for (int32_t k = 0; k < kHumanGoalCount; ++k)
    {
        const HumanGoal& goal = pose.m_GoalArray[k];
        const IKLimb limb = IKLimbOf(human, k);
        const float w = IKClamp01(goal.m_WeightT);
        if (w > 0.0f)
        {
            SkeletonPoseComputeGlobalChain(skeleton, local, global, limb.end, hips);
            parentsCurrent[k] = true;
            const float3& end = global.m_X[limb.end].t;
            // With weight 0.25 and a goal 0.4 away from the end bone, the stretch aims at a point
            // 0.1 away.
            const float3 weighted = LimbAdd(end, LimbScale(LimbSub(goal.m_X.t, end), w));
            // Goals 0 and 1 are the feet and use the leg factor; 2 and 3 are the hands.
            const float stretch = w * (k < 2 ? human.m_LegStretch : human.m_ArmStretch);
            LimbStretch(skeleton, limb.top, limb.mid, limb.end, weighted, stretch, local, global);
            // The stretch edits locals of the limb, and the solve reads their global entries.
            SkeletonPoseComputeGlobalChain(skeleton, local, global, limb.end, limb.top);
            // The solve takes the goal itself; only the stretch sees the weighted position.
            LimbSolveTwoBone(skeleton, limb.top, limb.mid, limb.end, goal.m_X.t, local, w, global);
        }
        const float h = IKClamp01(goal.m_HintWeightT);
        if (h > 0.0f)
        {
            // Without a position goal the limb's parents may still hold their entry from before
            // the look-at turned the body: then from the hips.
            SkeletonPoseComputeGlobalChain(skeleton, local, global, limb.end, parentsCurrent[k] ? limb.top : hips);
            parentsCurrent[k] = true;
            LimbApplyHint(skeleton, limb.top, limb.mid, limb.end, goal.m_HintT, local, h, kHintFade, global);
        }
    }

    for (int32_t k = 0; k < kHumanGoalCount; ++k)
    {
        const HumanGoal& goal = pose.m_GoalArray[k];
        const float w = IKClamp01(goal.m_WeightR);
        // The negated test also skips a NaN weight, which the clamp lets through.
        if (!(w > 0.0f))
            continue;
        const IKLimb limb = IKLimbOf(human, k);
        SkeletonPoseComputeGlobalChain(skeleton, local, global, limb.end, parentsCurrent[k] ? limb.top : hips);
        // The goal is given in the end bone's axes frame, so the current rotation is taken there,
        // blended, and turned back into a bone rotation.
        const float4 axes = HumanBoneToAxesRotation(human, limb.end, global.m_X[limb.end].q);
        const float4 blended = LimbNlerp(axes, goal.m_X.q, w);
        HumanApplyRotationGoal(human, HumanAxesToBoneRotation(human, limb.end, blended), k, local, global, scratch);
    }
}
} // namespace morix

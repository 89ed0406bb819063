/*
 * Turns a scene transform and evaluated curve values into the avatar's root transform and skeleton
 * poses. FindComposableSkeleton picks the skeleton and starting pose, and its true result covers
 * size checks that ComposeSkeletonPose does not repeat. ComposeSkeletonPose then layers values,
 * human bones and root, in that order, before deriving the global pose.
 */
#include "Modules/Animation/Animator/AnimatorAvatarPose.h"

#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Human/SkeletonPoseValues.h"

namespace morix
{
void CopyWorldTransform(const Transform& transform, AvatarEvalMemory& memory)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    const Vector3f scale = transform.GetWorldScaleLossy();
    memory.m_AvatarX.t = float3(position.x, position.y, position.z, 0.0f);
    memory.m_AvatarX.q = float4(rotation.x, rotation.y, rotation.z, rotation.w);
    memory.m_AvatarX.s = float3(scale.x, scale.y, scale.z, 1.0f);
}

bool FindComposableSkeleton(const AvatarConstant& constant, const BindingValueStore* store, const Skeleton*& skeleton,
                            const SkeletonPose*& defaults)
{
    skeleton = constant.m_AvatarSkeleton.Get();
    // An existing default pose is preferred even if it is too small; the check below then fails
    // instead of trying the skeleton's own pose.
    defaults = constant.m_DefaultPose.Get() != nullptr ? constant.m_DefaultPose.Get() : constant.m_AvatarSkeletonPose.Get();
    return skeleton != nullptr && skeleton->m_Count != 0 && defaults != nullptr && defaults->m_Count >= skeleton->m_Count &&
           store != nullptr && store->nodeSlots != nullptr && store->nodeCount >= skeleton->m_Count;
}

void ComposeSkeletonPose(const AnimatorAvatarBindingSet& avatar, const BindingValueStore& store, const Skeleton& skeleton,
                         const SkeletonPose& defaults, const xform& root, SkeletonPose& local, SkeletonPose& global)
{
    const AvatarConstant& constant = *avatar.constant;
    const int32_t* reverse = constant.m_HumanSkeletonReverseIndexArray.Get();
    const SkeletonPose* human = avatar.output->m_AvatarPose;
    // The loop below indexes both arrays by node without a bounds check, so both must cover the
    // skeleton. With 60 nodes and a reverse array of 50, mapping is off and the values alone fill
    // the pose.
    const bool mapHuman = constant.m_Human.Get() != nullptr && reverse != nullptr &&
                          constant.m_HumanSkeletonReverseIndexCount >= skeleton.m_Count && human != nullptr &&
                          human->m_Count >= skeleton.m_Count;
    SkeletonPoseFromValues(skeleton, defaults, *avatar.output->m_Values, store.nodeSlots, local, mapHuman ? reverse : nullptr, false);
    // A reverse index of -1 marks a node without a human bone, which keeps its pose from the
    // values.
    if (mapHuman)
        for (uint32_t node = 0; node < skeleton.m_Count; ++node)
            if (reverse[node] != -1)
                local.m_X[node] = human->m_X[node];
    // Node 0 may just have been overwritten by the human pose, so the root goes in last, but
    // before the global pose is computed from local.
    local.m_X[0] = root;
    SkeletonPoseComputeGlobal(skeleton, local, global);
}
} // namespace morix

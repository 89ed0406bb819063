#include "Modules/Animation/Animator/AnimatorSkinningPose.h"

#include <cstring>
#include <new>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Bindings/AnimatorBindingSet.h"
#include "Modules/Animation/Evaluation/Math/AnimationMath.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Human/SkeletonPoseValues.h"

namespace morix
{
namespace
{
Quaternionf NormalizeSkinningRootRotation(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length > 1e-30f ? q / length : Quaternionf::identity();
}

// The skeleton's local pose from the evaluated values (the human bones from the retargeted
// avatar pose), with node 0, the Animator's own transform, at the identity: the global pose
// is then relative to the Animator.
bool ComposeSkeletonPose(const AnimatorAvatarBindingSet& avatar, const BindingValueStore& store, const Skeleton& skeleton,
                         const SkeletonPose& defaults, SkeletonPose& local, SkeletonPose& global)
{
    const AvatarConstant& constant = *avatar.constant;
    const int32_t* reverse = constant.m_HumanSkeletonReverseIndexArray.Get();
    const SkeletonPose* human = avatar.output->m_AvatarPose;
    const bool mapHuman = constant.m_Human.Get() != nullptr && reverse != nullptr &&
                          constant.m_HumanSkeletonReverseIndexCount >= skeleton.m_Count && human != nullptr &&
                          human->m_Count >= skeleton.m_Count;
    SkeletonPoseFromValues(skeleton, defaults, *avatar.output->m_Values, store.nodeSlots, local, mapHuman ? reverse : nullptr, false);
    if (mapHuman)
        for (uint32_t node = 0; node < skeleton.m_Count; ++node)
            if (reverse[node] != -1)
                local.m_X[node] = human->m_X[node];
    local.m_X[0] = XformIdentity();
    SkeletonPoseComputeGlobal(skeleton, local, global);
    return true;
}
} // namespace

AnimatorSkeletonPose* Animator::GetGlobalSkeletonPose(uint32_t rootNode, const TransformHierarchyHandle& transform,
                                                      Quaternionf& rootRotation) const
{
    rootRotation = Quaternionf::identity();
    const AnimatorAvatarBindingSet& avatar = m_AvatarBindingSet;
    // The write job marks the frame's pose written; before that (or after a reset of the
    // evaluation) there is no pose to read.
    if (!IsInitialized() || avatar.constant == nullptr || avatar.output == nullptr || avatar.output->m_Values == nullptr ||
        avatar.memory == nullptr || avatar.memory->m_SkeletonPoseOutputReady == 0 || m_ControllerBindingSet.set == nullptr)
        return nullptr;
    const Skeleton* skeleton = avatar.constant->m_AvatarSkeleton.Get();
    const SkeletonPose* defaults = avatar.constant->m_DefaultPose.Get() != nullptr ? avatar.constant->m_DefaultPose.Get()
                                                                                   : avatar.constant->m_AvatarSkeletonPose.Get();
    const BindingValueStore* store = m_ControllerBindingSet.set->valueStore;
    if (skeleton == nullptr || skeleton->m_Count == 0 || rootNode >= skeleton->m_Count || defaults == nullptr ||
        defaults->m_Count < skeleton->m_Count || store == nullptr || store->nodeSlots == nullptr || store->nodeCount < skeleton->m_Count)
        return nullptr;

    const uint32_t count = skeleton->m_Count;
    const size_t header = (sizeof(AnimatorSkeletonPose) + 15) & ~size_t(15);
    void* block = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, header + sizeof(Matrix4x4f) * count, 16);
    if (block == nullptr)
        return nullptr;
    auto* pose = new (block) AnimatorSkeletonPose();
    pose->nodeCount = count;
    pose->matrices = reinterpret_cast<Matrix4x4f*>(static_cast<char*>(block) + header);

    HeapBlobAllocator scratch(kMemTempJobAlloc);
    SkeletonPose* local = SkeletonPoseAlloc(*skeleton, scratch);
    SkeletonPose* global = SkeletonPoseAlloc(*skeleton, scratch);
    const bool composed =
        local != nullptr && global != nullptr && ComposeSkeletonPose(avatar, *store, *skeleton, *defaults, *local, *global);
    if (composed)
    {
        Matrix4x4f world = Matrix4x4f::Identity();
        Quaternionf worldRotation = Quaternionf::identity();
        if (transform.hierarchy != nullptr)
        {
            transform.hierarchy->GetLocalToWorldMatrix(int32_t(transform.index), world);
            worldRotation = transform.hierarchy->GetWorldRotation(int32_t(transform.index));
        }
        for (uint32_t node = 0; node < count; ++node)
        {
            const float4x4 relative = XformToMatrix(global->m_X[node]);
            Matrix4x4f m;
            std::memcpy(m.m_Data, &relative, sizeof(m.m_Data));
            m.Get(3, 3) = 1.0f;
            pose->matrices[node] = world * m;
            pose->matrices[node].SetRow(3, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
        }
        const float4& q = global->m_X[rootNode].q;
        rootRotation = NormalizeSkinningRootRotation(worldRotation * Quaternionf(q.x, q.y, q.z, q.w));
    }
    SkeletonPoseFree(global, scratch);
    SkeletonPoseFree(local, scratch);
    if (!composed)
    {
        ReleaseSkeletonPose(pose);
        return nullptr;
    }
    return pose;
}

void Animator::ReleaseSkeletonPose(AnimatorSkeletonPose* pose)
{
    if (pose != nullptr)
        MORIX_FREE(kMemTempJobAlloc, pose);
}
} // namespace morix

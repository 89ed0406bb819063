/*
 * Composes the Animator's current skeleton pose and turns it into one matrix per node, plus a
 * normalized rotation for one chosen root node. It needs an initialized Animator whose pose is
 * marked ready, and returns null otherwise. Two scratch poses live only during the call, while the
 * result is a single block that the caller hands back through ReleaseSkeletonPose.
 */
#include "Modules/Animation/Animator/AnimatorSkinningPose.h"

#include <cstring>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorAvatarPose.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Human/SkeletonPoseValues.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
namespace
{
// The length test keeps the division away from zero: (0, 0, 0, 2) becomes (0, 0, 0, 1), while a
// zero or NaN quaternion fails the comparison and gives the identity.
Quaternionf NormalizeSkinningRootRotation(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length > 1e-30f ? q / length : Quaternionf::identity();
}
} // namespace

AnimatorSkeletonPose* Animator::GetGlobalSkeletonPose(uint32_t rootNode, const TransformHierarchyHandle& transform,
                                                      Quaternionf& rootRotation) const
{
    // Written before the first early return, so the caller gets the identity along with every null
    // result.
    rootRotation = Quaternionf::identity();
    const AnimatorAvatarBindingSet& avatar = m_AvatarBindingSet;
    // The write job marks the frame's pose written; before that (or after a reset of the
    // evaluation) there is no pose to read.
    if (!IsInitialized() || avatar.constant == nullptr || avatar.output == nullptr || avatar.output->m_Values == nullptr ||
        avatar.memory == nullptr || avatar.memory->m_SkeletonPoseOutputReady == 0 || m_ControllerBindingSet.set == nullptr)
        return nullptr;
    const Skeleton* skeleton = nullptr;
    const SkeletonPose* defaults = nullptr;
    const BindingValueStore* store = m_ControllerBindingSet.set->valueStore;
    if (!FindComposableSkeleton(*avatar.constant, store, skeleton, defaults) || rootNode >= skeleton->m_Count)
        return nullptr;

    const uint32_t count = skeleton->m_Count;
    // Rounds the header up to a multiple of 16 so that the matrices behind it keep the block's
    // alignment: a size of 8 or 16 both give 16.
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
    const bool composed = local != nullptr && global != nullptr;
    if (composed)
    {
        // Node 0, the Animator's own transform, at the identity: the global pose is then
        // relative to the Animator.
        ComposeSkeletonPose(avatar, *store, *skeleton, *defaults, XformIdentity(), *local, *global);
        Matrix4x4f world = Matrix4x4f::Identity();
        Quaternionf worldRotation = Quaternionf::identity();
        if (transform.hierarchy != nullptr)
        {
            // Without a hierarchy, world stays the identity and the matrices remain relative to
            // the Animator.
            transform.hierarchy->GetLocalToWorldMatrix(int32_t(transform.index), world);
            worldRotation = transform.hierarchy->GetWorldRotation(int32_t(transform.index));
        }
        for (uint32_t node = 0; node < count; ++node)
        {
            const float4x4 relative = XformToMatrix(global->m_X[node]);
            Matrix4x4f m;
            std::memcpy(m.m_Data, &relative, sizeof(m.m_Data));
            // The product scales the world translation by this element, so it has to be 1 for the
            // Animator's position to count in full.
            m.Get(3, 3) = 1.0f;
            pose->matrices[node] = world * m;
            pose->matrices[node].SetRow(3, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
        }
        // rootNode was checked against the node count above, so the index is in range.
        const float4& q = global->m_X[rootNode].q;
        rootRotation = NormalizeSkinningRootRotation(worldRotation * Quaternionf(q.x, q.y, q.z, q.w));
    }
    SkeletonPoseFree(global, scratch);
    SkeletonPoseFree(local, scratch);
    if (!composed)
    {
        // The result block was allocated before the scratch poses, so a failure to get those has
        // to give it back here.
        ReleaseSkeletonPose(pose);
        return nullptr;
    }
    return pose;
}

// Header and matrices share one allocation, so this one call frees both; pose->matrices must not
// be freed by itself or used afterwards.
void Animator::ReleaseSkeletonPose(AnimatorSkeletonPose* pose)
{
    if (pose != nullptr)
        MORIX_FREE(kMemTempJobAlloc, pose);
}
} // namespace morix

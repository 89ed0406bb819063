/*
 * Carries a humanoid pose between a transform hierarchy and a flat form made of a body position, a
 * body rotation and an array of muscle values. Create allocates the bindings and all working poses
 * once, and remembers the avatar and the root by instance ID. Reading goes from transforms to
 * avatar pose to human skeleton to muscles, and writing goes the other way. Both first call
 * ResolveRoot and return false if the avatar or the root can no longer be used. Both also
 * overwrite the handler's working poses, so one handler cannot serve two calls at the same time.
 */
#include "Modules/Animation/Bindings/HumanPoseHandler.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarEvaluation.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/HumanPoseFromSkeleton.h"
#include "Modules/Animation/Human/HumanRetarget.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
// Both pose methods cut the flat array by these counts: the body from 0, the left hand from
// kHumanBodyDoFCount, the right hand kHandDoFCount later. If the total fell out of step, the
// copies would miss values or run past the caller's array.
static_assert(kHumanPoseMuscleCount == kHumanBodyDoFCount + 2 * kHandDoFCount, "body muscles, then each hand's");

// The global transform of an avatar node from a local pose, walking its parents.
xform GlobalOfNode(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    // Starts with the node's own transform and multiplies each parent in from the left until a
    // negative parent index ends the walk. For node 5 under node 3 under root 0 the result is X0 *
    // (X3 * X5). The node index must be valid.
    xform global = local.m_X[node];
    for (int32_t parent = skeleton.m_Node[node].m_ParentId; parent >= 0; parent = skeleton.m_Node[parent].m_ParentId)
        global = XformMul(local.m_X[parent], global);
    return global;
}

float3 ToFloat3(const Vector3f& v) { return float3(v.x, v.y, v.z, 0.0f); }
} // namespace

HumanPoseHandler::HumanPoseHandler() : m_Allocator(kMemAnimation) {}

HumanPoseHandler::~HumanPoseHandler()
{
    // Everything goes back to the allocator that made it, which is a member and so still alive
    // here. Create also ends here when an allocation failed, so some of these pointers may be
    // null.
    DestroyAvatarTransformBindings(m_Bindings, m_Allocator);
    SkeletonPoseFree(m_AvatarLocal, m_Allocator);
    SkeletonPoseFree(m_AvatarOut, m_Allocator);
    SkeletonPoseFree(m_HumanLocal, m_Allocator);
    for (SkeletonPose* pose : m_Work)
        SkeletonPoseFree(pose, m_Allocator);
}

HumanPoseHandler* HumanPoseHandler::Create(const Avatar* avatar, Transform* root)
{
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    // An avatar without any human index entry is refused because GetHumanPose reads map[0] without
    // looking at the count.
    if (root == nullptr || constant == nullptr || !AvatarConstantIsHumanoid(*constant) || constant->m_AvatarSkeleton.IsNull() ||
        constant->m_AvatarSkeletonPose.IsNull() || constant->m_HumanSkeletonIndexCount == 0)
        return nullptr;
    HumanPoseHandler* handler = MORIX_NEW(HumanPoseHandler, kMemAnimation);
    // This pointer is borrowed from the avatar, not owned. It is good only while ResolveRoot finds
    // the same avatar still handing out the same constant, so the pose methods call that first.
    handler->m_Constant = constant;
    handler->m_AvatarID = avatar->GetInstanceID();
    handler->m_RootID = root->GetInstanceID();
    const Skeleton& avatarSkeleton = *constant->m_AvatarSkeleton;
    const Skeleton& humanSkeleton = *constant->m_Human->m_Skeleton;
    BlobAllocator& allocator = handler->m_Allocator;
    handler->m_Bindings = CreateSkeletonTransformBindings(*root, *constant, allocator);
    handler->m_AvatarLocal = SkeletonPoseAlloc(avatarSkeleton, allocator);
    handler->m_AvatarOut = SkeletonPoseAlloc(avatarSkeleton, allocator);
    handler->m_HumanLocal = SkeletonPoseAlloc(humanSkeleton, allocator);
    bool made = handler->m_Bindings != nullptr && handler->m_AvatarLocal != nullptr && handler->m_AvatarOut != nullptr &&
                handler->m_HumanLocal != nullptr;
    // The loop goes on after a failed allocation, so that every entry has been assigned before
    // Destroy frees them all.
    for (SkeletonPose*& pose : handler->m_Work)
    {
        pose = SkeletonPoseAlloc(humanSkeleton, allocator);
        made = made && pose != nullptr;
    }
    if (!made)
    {
        Destroy(handler);
        return nullptr;
    }
    // Nodes no transform stands for read as the avatar's rest pose.
    SkeletonPoseCopy(*constant->m_AvatarSkeletonPose, *handler->m_AvatarLocal);
    return handler;
}

void HumanPoseHandler::Destroy(HumanPoseHandler* handler)
{
    if (handler != nullptr)
        MORIX_DELETE(handler, kMemAnimation);
}

Transform* HumanPoseHandler::ResolveRoot() const
{
    const Object* avatarObject = InstanceIDToObject(m_AvatarID, false);
    const Avatar* avatar = avatarObject != nullptr && avatarObject->IsDerivedFrom(Avatar::GetStaticTypeRecord())
                               ? static_cast<const Avatar*>(avatarObject)
                               : nullptr;
    // A rebuilt avatar no longer owns the constant the poses and bindings were made for.
    if (avatar == nullptr || avatar->GetAsset() != m_Constant)
        return nullptr;
    Object* rootObject = InstanceIDToObject(m_RootID, false);
    return rootObject != nullptr && rootObject->IsDerivedFrom(Transform::GetStaticTypeRecord()) ? static_cast<Transform*>(rootObject)
                                                                                                : nullptr;
}

bool HumanPoseHandler::GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles)
{
    // The array must have room for kHumanPoseMuscleCount floats; only null can be detected here.
    if (muscles == nullptr || ResolveRoot() == nullptr)
        return false;
    const AvatarConstant& constant = *m_Constant;
    const Human& human = *constant.m_Human;
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const int32_t* map = constant.m_HumanSkeletonIndexArray.Get();
    // Limits the walk to indexes valid in both the map and the human skeleton: 30 map entries over
    // 25 nodes give 25.
    const uint32_t mapped = std::min(constant.m_HumanSkeletonIndexCount, humanSkeleton.m_Count);

    AvatarTransformBindings::ReadSkeletonPose(*m_Bindings, *m_AvatarLocal);
    // In the root's own frame, the frame SetHumanPose places the body in: a pose read and
    // written back leaves the hierarchy where it was.
    m_AvatarLocal->m_X[0] = XformIdentity();
    // The human skeleton's nodes from their avatar nodes, its root at the global transform of
    // the avatar node it stands on.
    SkeletonPoseCopy(*human.m_SkeletonPose, *m_HumanLocal);
    // A negative or out-of-range entry is skipped, and that human node keeps the default pose
    // copied in just before.
    for (uint32_t i = 0; i < mapped; ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < avatarSkeleton.m_Count)
            m_HumanLocal->m_X[i] = m_AvatarLocal->m_X[map[i]];
    // Replaces what the loop stored for node 0. The loop copies a local transform, which lacks the
    // ancestors of the avatar node, so this line has to come after it.
    m_HumanLocal->m_X[0] =
        map[0] >= 0 && uint32_t(map[0]) < avatarSkeleton.m_Count ? GlobalOfNode(avatarSkeleton, *m_AvatarLocal, map[0]) : XformIdentity();

    HumanPose pose;
    HumanPoseReset(pose);
    HumanPoseFromSkeletonPose(human, *m_HumanLocal, pose, *m_Work[0], *m_Work[1], *m_Work[2], *m_Work[3], nullptr);

    bodyPosition = Vector3f(pose.m_RootX.t.x, pose.m_RootX.t.y, pose.m_RootX.t.z);
    const float4 q = QuatNormalizeSafe(pose.m_RootX.q);
    bodyRotation = Quaternionf(q.x, q.y, q.z, q.w);
    std::copy(pose.m_DoFArray, pose.m_DoFArray + kHumanBodyDoFCount, muscles);
    std::copy(pose.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray + kHandDoFCount, muscles + kHumanBodyDoFCount);
    std::copy(pose.m_RightHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray + kHandDoFCount,
              muscles + kHumanBodyDoFCount + kHandDoFCount);
    return true;
}

bool HumanPoseHandler::SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles)
{
    // With no muscles the root is not even looked up, and both failures share the one exit below,
    // before any transform is touched.
    Transform* root = muscles != nullptr ? ResolveRoot() : nullptr;
    if (root == nullptr)
        return false;
    const AvatarConstant& constant = *m_Constant;
    const Human& human = *constant.m_Human;

    xform rootX;
    const Vector3f position = root->GetPosition();
    const Quaternionf rotation = root->GetRotation();
    const Vector3f scale = root->GetWorldScaleLossy();
    rootX.t = ToFloat3(position);
    rootX.q = float4(rotation.x, rotation.y, rotation.z, rotation.w);
    rootX.s = float3(scale.x, scale.y, scale.z, 1.0f);

    HumanPose pose;
    HumanPoseReset(pose);
    pose.m_RootX.t = ToFloat3(bodyPosition);
    // The caller's rotation need not have unit length, so it is normalized before the pose uses
    // it.
    pose.m_RootX.q = QuatNormalizeSafe(float4(bodyRotation.x, bodyRotation.y, bodyRotation.z, bodyRotation.w));
    std::copy(muscles, muscles + kHumanBodyDoFCount, pose.m_DoFArray);
    std::copy(muscles + kHumanBodyDoFCount, muscles + kHumanBodyDoFCount + kHandDoFCount, pose.m_LeftHandPose.m_DoFArray);
    std::copy(muscles + kHumanBodyDoFCount + kHandDoFCount, muscles + kHumanPoseMuscleCount, pose.m_RightHandPose.m_DoFArray);

    // The human skeleton at the root, twisted, its nodes copied into the avatar's pose over
    // the rest pose, the avatar's root node at the root's world transform.
    HumanPose placed;
    HumanPoseReset(placed);
    // Leaves the skeleton pose in m_HumanLocal, which the workspace below takes as its local pose.
    // The workspace gets m_Work[1] and m_Work[2], apart from the scratch pose used here.
    HumanPoseToSkeletonPose(human, pose, nullptr, rootX, placed, *m_HumanLocal, *m_Work[0]);
    AvatarHumanWorkspace workspace;
    workspace.m_LocalPose = m_HumanLocal;
    workspace.m_GlobalPose = m_Work[1];
    workspace.m_WorkPose = m_Work[2];
    AvatarEvalOutput output;
    output.m_AvatarPose = m_AvatarOut;
    output.m_HumanPose = &pose;
    output.m_HumanPose2 = &placed;
    AvatarWriteHumanPose(constant, output, rootX, workspace);

    // The root itself stays where it is; one change dispatch covers the hierarchy below it.
    AvatarTransformBindings::WriteSkeletonPose(*m_Bindings, *m_AvatarOut, 1, 0);
    // Comes after the write, so the queued change covers the values just stored.
    root->QueueChangeDispatch();
    return true;
}
} // namespace morix

#pragma once
// HumanPoseHandler reads and writes the human pose of a humanoid hierarchy: the skeleton of an
// avatar found by path under a root transform. It is made for one avatar constant and binds
// the transforms once; its seven skeleton poses come from its own allocator at creation, so a
// read or write allocates nothing.
//
//   HumanPoseHandler* handler = HumanPoseHandler::Create(avatar, root);   // null: refused
//   handler->GetHumanPose(position, rotation, muscles);                    // false: gone
//   HumanPoseHandler::Destroy(handler);
//
// The avatar and root are kept by instance ID and looked up at every call: once either is
// destroyed, or the avatar's constant was replaced, the calls answer false and touch nothing.
// The muscles are kHumanPoseMuscleCount floats in muscle order: the 55 body values, then the
// 20 of the left hand, then the 20 of the right.
//
// Main thread (it reads and writes transforms), between the animation jobs of a frame.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"

namespace morix
{
class Avatar;
class Transform;
struct AvatarConstant;
struct AvatarTransformBindings;
struct SkeletonPose;

constexpr int32_t kHumanPoseMuscleCount = 95;

class HumanPoseHandler
{
public:
    // Null for a missing avatar or root, or an avatar that is not a valid humanoid.
    static HumanPoseHandler* Create(const Avatar* avatar, Transform* root);
    // Null is ignored.
    static void Destroy(HumanPoseHandler* handler);

    HumanPoseHandler();
    virtual ~HumanPoseHandler();
    HumanPoseHandler(const HumanPoseHandler&) = delete;
    HumanPoseHandler& operator=(const HumanPoseHandler&) = delete;

    // The body position and rotation in the root's frame (in units of the human scale; the
    // rotation normalised, the identity for one of no length) and the muscles from the
    // transforms.
    bool GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles);
    // The pose onto the transforms below the root, the body placed in the root's frame as
    // GetHumanPose reads it; the root itself does not move.
    bool SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles);

private:
    // The root while the avatar and root live and the avatar still has the constant bound.
    Transform* ResolveRoot() const;

    HeapBlobAllocator m_Allocator;
    const AvatarConstant* m_Constant = nullptr;
    int32_t m_AvatarID = 0;
    int32_t m_RootID = 0;
    AvatarTransformBindings* m_Bindings = nullptr;
    // Avatar skeleton: read from the transforms, written to them.
    SkeletonPose* m_AvatarLocal = nullptr;
    SkeletonPose* m_AvatarOut = nullptr;
    // Human skeleton: its local pose and four work poses of the conversions.
    SkeletonPose* m_HumanLocal = nullptr;
    SkeletonPose* m_Work[4] = {};
};
} // namespace morix

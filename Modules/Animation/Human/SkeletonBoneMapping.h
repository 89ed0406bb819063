#pragma once
// Bones of a skinned mesh matched against the skeleton of an optimized Animator's avatar: each
// bone path hash becomes the index of the skeleton node of that ID. The animation interface's
// MapBoneHashes entry runs this for an Animator with what the Animator tells of itself
// (Animator/AnimatorSkeletonQuery.h).
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Animator;
struct AvatarConstant;

// What bone matching needs to know of an Animator.
struct AnimatorSkeletonSource
{
    // Its serialized "m_HasTransformHierarchy": bones are then real transforms.
    bool hasTransformHierarchy = true;
    const AvatarConstant* avatarConstant = nullptr;
    // The avatar asset's name and instance ID; null and 0 without an avatar.
    const char* avatarName = nullptr;
    InstanceID avatarInstanceID = 0;
};

// False at once with a transform hierarchy, and without an avatar skeleton; true for no hashes.
// Stops at the first hash that names no node: its entry becomes -1 (0xFFFF), later entries are
// left as they were, and one error names the avatar.
bool MapBonesToSkeleton(const AnimatorSkeletonSource& source, const uint32_t* hashes, uint32_t count, uint16_t* indices);
} // namespace morix

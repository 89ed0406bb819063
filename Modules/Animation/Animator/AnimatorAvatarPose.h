#pragma once
// The avatar's root and skeleton pose as the Animator's sources compose them: the root from the
// game object's transform, and the skeleton's pose from the evaluated values, for the
// optimized hierarchy's write job and for the skinning pose a skinned mesh reads.
//
// Threads: the evaluation jobs (each on its own Animator's records) and the main thread.

#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
class Transform;
struct AnimatorAvatarBindingSet;
struct AvatarConstant;
struct AvatarEvalMemory;
struct BindingValueStore;
struct Skeleton;
struct SkeletonPose;

// The transform's world position, rotation and lossy scale as the avatar's root transform.
void CopyWorldTransform(const Transform& transform, AvatarEvalMemory& memory);

// The constant's skeleton and the pose its nodes start from (the default pose, else the
// skeleton's own), when both cover the skeleton and the value store has a slot for every node;
// false otherwise.
bool FindComposableSkeleton(const AvatarConstant& constant, const BindingValueStore* store, const Skeleton*& skeleton,
                            const SkeletonPose*& defaults);

// The skeleton's local pose from the evaluated values (a human avatar's bones from the
// retargeted avatar pose), node 0 set to root, and the global pose from it. The avatar has an
// output with its values; local and global are the skeleton's size.
void ComposeSkeletonPose(const AnimatorAvatarBindingSet& avatar, const BindingValueStore& store, const Skeleton& skeleton,
                         const SkeletonPose& defaults, const xform& root, SkeletonPose& local, SkeletonPose& global);
} // namespace morix

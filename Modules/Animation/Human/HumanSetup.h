#pragma once
// Creating a human description and completing it from the default global pose of its
// skeleton: the body root and scale, the local default pose, the muscle axes of every mapped
// bone, one collider per mapped bone and the masses of bones the skeleton lacks. The avatar
// builder runs these while it owns the human; the conversions between handles, colliders and
// their bones are pure functions the animator's jobs may call.
//
//   Human* human = HumanCreate(skeleton, pose, 0, skeleton->m_AxesCount, allocator);
//   ... map m_HumanBoneIndex ...
//   HumanSetupFromGlobalPose(*human, global);
//   HumanSetupColliders(*human, global);
//   HumanAdjustMass(*human);
//
// The global pose is a pose of the human's skeleton; the required bones must be mapped.

#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Human/Human.h"

namespace morix
{
// The defaults of a new human: identity root, nothing mapped or pointed at, masses the
// trait table's divided by their sum, unit scale, twists 0.5, stretches 0.05.
void HumanConstruct(Human& human);
// A human (alignment 16) with the defaults pointing at the skeleton and pose, with that many
// identity handles and default colliders (a zero count leaves the pointer null). Null, with
// whatever was made given back, when the allocator refuses.
Human* HumanCreate(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount, BlobAllocator& allocator);
// The handles, the colliders, then the record; null does nothing. The skeleton, pose and
// hands belong to the caller.
void HumanFree(Human* human, BlobAllocator& allocator);

// Moves the mass of each unmapped optional bone into the bone that carries it instead: neck
// and shoulders into the upper chest, that into the chest, that into the spine, toes into
// their feet, in that order.
void HumanAdjustMass(Human& human);
// Root, scale, local default pose and the axes of every mapped bone from the global default
// pose.
void HumanSetupFromGlobalPose(Human& human, const SkeletonPose& global);
// One collider per mapped bone in bone order; nothing unless the human has as many colliders
// as its skeleton has axes.
void HumanSetupColliders(Human& human, const SkeletonPose& global);
// The axes of every bone mapped in both humans whose nodes both have axes.
void HumanCopyAxes(const Human& src, Human& dst);

// The handle in the muscle frame of its bone in the default pose.
xform HumanHandleToAxesFrame(const Human& human, uint32_t handle);
// Between a bone's transform and its collider's; the identity when the bone is unmapped,
// has no collider or its node no axes.
xform HumanColliderFromBoneX(const Human& human, const xform& boneX, int32_t bone);
xform HumanBoneFromColliderX(const Human& human, const xform& colliderX, int32_t bone);
} // namespace morix

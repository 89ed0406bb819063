#pragma once
// Moving rotation a limb's muscles cannot hold one bone up the chain while the lower bone keeps
// its global orientation: SkeletonAlignBoneAxis turns a bone back onto a reference direction,
// keeping only a roll about it; HumanTransferMidSwing turns the forearm's or shin's sideways
// swing into roll of the upper arm or thigh; HumanTransferEndRoll turns the hand's or foot's
// roll into roll of the forearm or shin.
//
// The transfer solvers work relative to the upper bone's parent: they set that parent's global
// rotation in the scratch pose to the identity and leave the chain's entries there holding
// rotations relative to it. The bones named must be mapped limb bones with axes. Pure functions
// over blob data, called from the animator's jobs; nothing is allocated.

#include <cstdint>

#include "Modules/Animation/Human/Human.h"

namespace morix
{
// Turns q by the shortest arc that puts its bone axis (X of q (x) m_PostQ) on the reference's.
// Nothing for a node without axes, nor when the two axes point exactly apart.
void SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& q, int32_t node);
void SkeletonPoseAlignBoneAxis(const Skeleton& skeleton, const SkeletonPose& reference, SkeletonPose& pose, int32_t node);

// Human bone numbers; at most iterations passes, until the moved angle falls below the
// tolerance in degrees (nothing but the scratch entries for a count of 0 or less).
void HumanTransferMidSwing(const Human& human, SkeletonPose& local, SkeletonPose& globalScratch, int32_t topBone, int32_t midBone,
                           int32_t iterations, float toleranceDegrees);
void HumanTransferEndRoll(const Human& human, SkeletonPose& local, SkeletonPose& globalScratch, int32_t midBone, int32_t endBone,
                          int32_t iterations, float toleranceDegrees);
} // namespace morix

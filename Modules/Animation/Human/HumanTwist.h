#pragma once
// Spreading the roll of the long limb bones: after a human pose has become a skeleton pose,
// each forearm, upper arm, shin and thigh keeps its twist factor's share of its roll muscle
// value and hands the rest to its child (hand, forearm, foot, shin), whose global orientation
// does not change. Lower bones go first, so what an upper bone hands down lands on a bone that
// has already passed its own share on.
//
//   HumanPoseToSkeletonPose(human, pose, nullptr, placement, work, local, scratch);
//   HumanApplyTwists(human, local, scratch);
//
// The scratch pose's chain entries are overwritten. Pure functions over blob data, called from
// the animator's jobs; nothing is allocated.

#include <cstdint>

#include "Modules/Animation/Human/Human.h"

namespace morix
{
void HumanApplyTwists(const Human& human, SkeletonPose& local, SkeletonPose& globalScratch);
// Keeps factor of the bone's roll on it and moves the rest into the child (human bone
// numbers; both mapped, with axes).
void HumanTwistBone(const Human& human, SkeletonPose& local, SkeletonPose& globalScratch, int32_t bone, int32_t child, float factor);
} // namespace morix

#pragma once
// The inverse-kinematics pass of a human pose on a skeleton pose of the same human: the
// look-at first, then the position and hint goals of the left foot, right foot, left hand and
// right hand, then their rotation goals, so that a hand's rotation goal sees the arm already
// placed. Goal positions and rotations are in the space of the global pose, already scaled and
// placed (HumanPoseToSkeletonPose's work pose holds them so); a rotation goal is given for the
// end bone's axes frame. Every weight is clamped to [0, 1]; one not above 0 skips its step.
//
//   SkeletonPoseComputeGlobal(skeleton, local, global);
//   HumanSolveIK(human, work, local, global, scratch);
//   // global is stale now: recompute it before use
//
// Pure functions over blob data, called from the animator's jobs for one avatar's poses;
// nothing is allocated.

#include <cstdint>

#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanPose.h"

namespace morix
{
void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch);
// Gives goal k's end bone the global rotation (its parent's global entry must be current),
// then moves the roll it needs beyond the wrist or ankle into the forearm or shin.
void HumanApplyRotationGoal(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& local, SkeletonPose& global,
                            SkeletonPose& scratch);
} // namespace morix

#pragma once
// The three operations that reach a limb goal (top, mid and end nodes: thigh, shin and foot, or
// upper arm, forearm and hand), called in this order by the human IK pass:
//
//   LimbStretch(skeleton, top, mid, end, weightedGoal, stretch, local, global);
//   SkeletonPoseComputeGlobalChain(skeleton, local, global, end, top);
//   LimbSolveTwoBone(skeleton, top, mid, end, goal, local, weight, global);
//   SkeletonPoseComputeGlobalChain(skeleton, local, global, end, top);
//   LimbApplyHint(skeleton, top, mid, end, hint, local, hintWeight, 0.05f, global);
//
// On entry the global pose holds the global transforms of the three nodes (and of the nodes
// between them); each operation changes the local pose and leaves the global entries it
// touched intermediate. Weights are in [0, 1]. Pure functions over blob data, called from the
// animator's jobs; nothing is allocated.

#include <cstdint>

#include "Modules/Animation/Human/Skeleton.h"

namespace morix
{
// Lengthens the mid and end offsets by up to 1 + stretch as the goal passes 1 - stretch of
// the limb's length.
void LimbStretch(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const float3& goal, float stretch, SkeletonPose& local,
                 SkeletonPose& global);
// Bends the mid joint so that the end lies at the goal's distance and aims the top at it, by
// the weight (the top by 1 - (1 - w)^4). Nothing for a limb with a bone of zero length.
void LimbSolveTwoBone(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const float3& goal, SkeletonPose& local,
                      float weight, SkeletonPose& global);
// Turns the top about the limb axis so that the mid joint points toward the hint, fading in as
// the joint leaves the straight line between fade and twice fade of the limb's length.
void LimbApplyHint(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const float3& hint, SkeletonPose& local,
                   float hintWeight, float fade, SkeletonPose& global);
} // namespace morix

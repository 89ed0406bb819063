#pragma once
// Reading an animated humanoid skeleton into a human pose, the other side of
// HumanPoseToSkeletonPose. Muscle space cannot hold every rotation, so the skeleton is made
// expressible first: bones without muscles take their reference rotation, each limb bone keeps
// only what its muscles hold while its direction is kept, elbow and knee swing becomes upper
// arm and thigh roll, hands, feet and head get back their exact input orientation and the
// wrist and ankle roll moves into forearm and shin. The root is the centre of mass and body
// orientation of the pose rebuilt from the muscles, carried into the input's frame through the
// hips; goals sit at the hands and the soles of the feet.
//
//   HumanPoseReset(pose);
//   HumanPoseFromSkeletonPose(human, local, pose, A, B, C, D, nullptr);
//
// A, B, C and D are poses of the human's skeleton the caller owns (A receives the input's global
// pose; the others are scratch). Translation values are read only for a human with m_HasTDoF
// and a reference array (HumanComputeTDoFReference). Pure functions over blob data; nothing is
// allocated.

#include <cstdint>

#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanPose.h"

namespace morix
{
void HumanPoseFromSkeletonPose(const Human& human, const SkeletonPose& input, HumanPose& pose, SkeletonPose& A, SkeletonPose& B,
                               SkeletonPose& C, SkeletonPose& D, const float3* tdofReference);

// The steps, human bone numbers throughout. Stores the bone's muscle values from C and leaves C
// holding only them, the bone's direction kept as in the input global pose A.
void HumanStoreBoneDoF(const Human& human, const SkeletonPose& A, HumanPose& pose, SkeletonPose& B, SkeletonPose& C, int32_t bone,
                       int32_t stopBone);
// Turns the top bone so that the end lies in its input direction from it.
void HumanAlignLimbEnd(const Human& human, const SkeletonPose& A, SkeletonPose& B, SkeletonPose& C, int32_t endBone, int32_t topBone);
// The bone's global rotation from source into target, its local rotation recomputed.
void HumanCopyBoneGlobalQ(const Human& human, const SkeletonPose& source, SkeletonPose& target, SkeletonPose& local, int32_t bone);
// Translation value i from the input global pose, and the bone's node placed at its input
// position in C.
void HumanGetTDoF(int32_t tdof, const Human& human, const SkeletonPose& A, const float3* reference, HumanPose& pose, SkeletonPose& C,
                  SkeletonPose& B);

// out[b] for the bone and every bone below it: its default mass and all its descendants';
// returns the bone's.
float HumanComputeSubtreeMass(int32_t bone, float* out);
// 1 when every body muscle is 0, falling as muscles leave zero: each muscle weighs in with the
// mass it moves, fully at 0 and not at all from the tolerance on.
float HumanPoseRestScore(const HumanPose& pose, float tolerance);
} // namespace morix

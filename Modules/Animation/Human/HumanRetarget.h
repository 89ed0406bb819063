#pragma once
// Retargeting a human pose onto one humanoid's skeleton: the muscles turn the human's
// reference pose into rotations, the translation values move the bones that have translation
// freedom, and the pose's root fixes where the body is: the skeleton's root node receives the
// root (scaled by the human and placed by the caller's transform) and the hips are placed under
// it so that the rebuilt body's centre of mass and orientation coincide with the root. The four
// goals are scaled and placed too, for the IK pass.
//
//   HumanPoseToSkeletonPose(human, pose, nullptr, avatarX, work, local, globalScratch);
//
// The local and scratch poses are poses of the human's skeleton; work receives the placed root
// and goals and the values applied. Pure functions over blob data, called from the animator's
// jobs; nothing is allocated.

#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanPose.h"

namespace morix
{
// pose gives root and hips; a non-null second pose gives the goals and the final muscles and
// translation values.
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* second, const xform& placement, HumanPose& work,
                             SkeletonPose& local, SkeletonPose& globalScratch);
// Moves every translation-DoF bone by its value, in its parent bone's axes frame, in units of
// the human scale.
void HumanSetTDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& globalScratch);
// The offsets of the translation-DoF bones from their parent bones in the reference pose, as
// the translation values read them (0 where a bone is unmapped).
void HumanComputeTDoFReference(const Human& human, SkeletonPose& globalScratch, float3* reference);
} // namespace morix

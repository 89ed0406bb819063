#pragma once
// The skin-matrix job of renderers whose bones exist only in their Animator's skeleton: it
// reads the Animator's evaluated skeleton pose and writes one bone matrix per bone of the mesh
// into the record's output, relative to the renderer's root bone (rotation and position, not
// scale), each bone's bind pose applied after when the record holds the mesh's shared data.
// The animation module installs it as the interface's AnimatorPoseJob; skinning schedules it
// after the Animator's evaluation fence with an AnimatorPoseJobData
// (Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h): flag A writes the pose matrices as
// they are, flag B hands the record to the job, which drops its mesh reference and frees it.
//
// Threads: any job worker; it writes only its own output.

namespace morix
{
struct AnimatorPoseJobData;
struct AnimatorSkeletonPose;
struct Quaternionf;

// The job function: the argument is an AnimatorPoseJobData.
void AnimatorSkinPoseJob(void* poseJobData);
// The matrices from a pose the job obtained (root rotation from the same pose): nothing for no
// bones or no output; identities for a root node the pose lacks and for each bone naming a node
// past it; the bind poses only when the mesh has one per bone; bottom rows exactly (0, 0, 0, 1).
// A misaligned output is reported and written with unaligned stores. Neither the pose nor the
// record is released.
void WriteAnimatorSkinMatrices(const AnimatorPoseJobData& data, const AnimatorSkeletonPose& pose, const Quaternionf& rootRotation);
} // namespace morix

#pragma once
// The human pose of a muscle clip. A clip's curves are sampled into one float per curve
// (EvaluateClip); the clip's m_IndexArray says which curve drives each of the 200 human curve
// channels (HumanCurveChannels.h). These operations turn such values into a HumanPose, answer
// which channel groups a clip animates, and precompute the start, stop and delta values of a
// looping clip.
//
// Reading channel c: the value of its curve, or the channel's default when it has none (1 for
// the w of the root and goal rotations, 0 otherwise). A curve past the clip's own curves (one
// m_ValueArrayDelta pair each) counts as none.
//
// Threads: the evaluation calls run on any job thread, reading the shared constant and writing
// caller-owned poses; InitClipMuscleDeltaValues writes the constant, which must not be in use.

#include <cstdint>

#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Evaluation/ClipTime.h"
#include "Modules/Animation/Human/MotionOutput.h"

namespace morix
{
class BlobAllocator;

// The clip's curves over its three parts; 0 without a clip.
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
// Any of channels 0..6, 7..13, 14..199 bound.
bool ClipHasMotionCurves(const ClipMuscleConstant& constant);
bool ClipHasRootCurves(const ClipMuscleConstant& constant);
bool ClipHasHumanCurves(const ClipMuscleConstant& constant);

// Writes the root and goal xforms (t and normalised q; the root's scale 1, the goals' scales,
// weights and hints untouched), the muscles, both hands' finger values and the translations.
// The motion channels are not read; callers reset the pose first.
void GetHumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
// The same from each curve's start value (deltas: the constant's m_ValueArrayDelta elements).
void GetHumanPoseFromDeltaStart(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);
// The clip's pose at the input's current time from the values sampled there: loop blending
// adds the share of m_DeltaPose of the time in cycle, a mirrored state on an unmirrored clip
// (or the reverse) mirrors, the root becomes the motion record's root-local xform and the goals
// are placed under it.
void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values,
                           const MotionOutput& motion, HumanPose& pose);
// Samples the clip at its start and stop: every curve's start and stop values, m_StartX and
// m_StopX, and for a humanoid the delta pose (start relative to stop) and the feet at the start.
// Without a clip, without scratch storage, or with more start and stop pairs than the clip has
// curves, nothing is written (here and in ComputeClipHumanPoseDelta).
void InitClipMuscleDeltaValues(ClipMuscleConstant& constant, bool humanoid);
// The pose at time a relative to the one at time b, the roots at a and b and the feet at a,
// sampled through the allocator's scratch records.
void ComputeClipHumanPoseDelta(const ClipMuscleConstant& constant, HumanPose& deltaPose, xform& rootA, xform& rootB, xform& leftFootA,
                               xform& rightFootA, float timeA, float timeB, BlobAllocator& allocator);
} // namespace morix

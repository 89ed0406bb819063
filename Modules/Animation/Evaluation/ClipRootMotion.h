#pragma once
// The root motion of one playing clip between its previous and its current evaluation.
// EvaluateClipMotion takes the clip's curves sampled at both times (the caller samples them,
// at the clip times ComputeClipTime gives; one sample may be passed twice) and fills a
// MotionOutput: the delta's velocities, the motion xforms at the start, stop and current time,
// the root relative to the motion and, for humanoid avatars, the foot goals with their deltas
// and speeds.
//
// The motion xform comes from the clip's motion curves (channels 0..6) when it has any, else
// from its root curves (7..13, or the identity root of a humanoid clip without them): then only
// the root's turn about the vertical axis counts, the clip's level, orientation offset and
// keep-original switches place the start, and the loop-blend switches bake the orientation,
// height or horizontal position into the pose (those parts stay at the start's). Whole loops
// between the two times are carried by AccumulateCycles; a humanoid clip mirrors when the
// input's and the clip's mirror flags differ. m_GravityWeight is left to the caller.
//
// Threads: any job thread; reads the shared constant, writes only the output. Allocates nothing.

#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Evaluation/ClipTime.h"
#include "Modules/Animation/Human/MotionOutput.h"

namespace morix
{
// previousValues and currentValues: one float per clip curve. The output is always fully
// written (reset first).
void EvaluateClipMotion(const ClipMuscleConstant& clip, const ClipMuscleInput& input, const float* previousValues,
                        const float* currentValues, MotionOutput& output, bool humanoid);

// A root of a generic rig that the clip's curves do not name directly (a generic avatar's
// root-motion node) at the previous and current time and at the clip's start and stop, each
// relative to the avatar root.
struct ClipRootXforms
{
    xform previous;
    xform current;
    xform start;
    xform stop;
};

// The same motion from such a root: it takes the place of the root curves on the root path
// (the turn about the vertical axis, the level, offsets, keep-original and loop-blend switches,
// whole loops), whatever curves the clip has; never humanoid.
void EvaluateClipMotionFromRoot(const ClipMuscleConstant& clip, const ClipMuscleInput& input, const ClipRootXforms& roots,
                                MotionOutput& output);
} // namespace morix

#pragma once
// The job step of the evaluation pass that turns each humanoid Animator's evaluated human pose
// into its skeleton pose. The pass runs it over its IK list, one call per record, in parallel:
//
//     AnimatorHumanPoseJobStep(records, index);
//
// The retargeting is handed one flag: a single pose carries the whole result when the avatar's
// layers move the mass centre, or when the Animator has as many controller playables as bound
// outputs (at least one) and none of them has more than one layer.
//
// Threads: job workers (or the main thread without them); a call reads the record's Animator,
// its controller playables' layer counts and its bound-output count, and writes only that
// Animator's avatar records. The pass builds the records on the main thread from live Animators
// and waits for the step before any of them can be destroyed.

#include <cstdint>

namespace morix
{
class Animator;
struct AnimatorWorkItem;
struct AvatarConstant;
struct AvatarEvalMemory;
struct AvatarEvalOutput;
struct AvatarFrameInput;
struct AvatarHumanWorkspace;

// The retargeting of a human pose onto the skeleton (AvatarEvaluateRetarget's form).
using AnimatorRetargetFunction = void (*)(const AvatarConstant& constant, const AvatarFrameInput& input, AvatarEvalOutput& output,
                                          AvatarEvalMemory& memory, AvatarHumanWorkspace& workspace, bool singlePose);

// Nothing unless the Animator is initialized (avatar bound, controller bindings made) with a
// human avatar and all its avatar records; else AvatarEvaluateRetarget with the flag.
void AnimatorHumanPoseJobStep(AnimatorWorkItem* records, uint32_t index);
// The same with the given retargeting.
void AnimatorHumanPoseJobStep(AnimatorWorkItem* records, uint32_t index, AnimatorRetargetFunction retarget);
// The flag the step passes.
bool AnimatorHumanPoseIsSinglePose(const Animator& animator);
} // namespace morix

#pragma once
// The two passes the director runs over the animation outputs of a phase (the animation
// output's phase callbacks): the state pass (state machines and root motion of every target
// Animator) and then the evaluation pass (pose through the playable tree, write-back). Each
// makes one work record per Animator, runs the per-Animator work as job iterations and, between
// the batches, the main-thread steps: events, "OnAnimatorMove", "OnAnimatorIK" and the writes.
//
// Threads: main thread; the passes hand their per-Animator work to the job workers.

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
class Animator;
class PlayableOutput;

extern MessageId kOnAnimatorMoveMessage;
extern MessageId kOnAnimatorIKMessage; // int: the layer index

void RunAnimatorStatePass(const dynamic_array<PlayableOutput*>& outputs);
// The evaluation pass keeps its list of Animators from pass to pass while the outputs it is
// given, their sources and weights and the Animators' transforms' hierarchies stay the same.
// The Animator calls this on every change to what it holds besides: enabled state, visibility,
// initialization and bindings, bound outputs, internal controller playable, update mode,
// destruction, and an output's target. The kept list is freed at once unless a pass uses it.
void InvalidateAnimatorPassLists();
void RunAnimatorEvaluationPass(const dynamic_array<PlayableOutput*>& outputs);
// Both passes back to back over the outputs; the lists take disabled Animators when asked.
void RunAnimatorImmediateUpdate(const dynamic_array<PlayableOutput*>& outputs, bool runStatePass, bool runEvaluationPass,
                                bool includeDisabled);
// One Animator alone, at once (an Animator that becomes visible catches up): the state machines
// step only when asked, the pose is evaluated and written always.
void RunAnimatorImmediateUpdate(Animator& animator, bool stepStateMachines);
// The built-in application of the latest root motion; acts only inside the root-motion step
// (from "OnAnimatorMove"'s absence), never in playback or uninitialized: "OnAnimatorMoveBuiltin"
// to the game object, and unless a component took it and the motion is not at rest, the
// transform moved to the root transform.
void ApplyBuiltinRootMotion(Animator& animator);
// Script entry Animator.Update(deltaTime): the Animator's graph prepared once for the step in its
// manual form, then both passes at once for the Animator alone, disabled or not. Nothing for an
// inactive game object or without the internal controller playable.
void RunAnimatorManualUpdate(Animator& animator, float deltaTime);
// The pose of one clip at a time (seconds) written to what the Animator binds: its float, int,
// object and transform curves, the root's included, and on a humanoid its human pose. False for
// a legacy clip, without a controller or a binding (nothing written) and for a clip without
// curve data (a humanoid then stands in its cleared pose); the caller then samples the legacy
// curves.
class AnimationClip;
bool SampleAnimatorClip(Animator& animator, AnimationClip& clip, float time);
} // namespace morix

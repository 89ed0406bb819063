#pragma once
// The two passes the director runs over the animation outputs of a phase (the animation
// output's phase callbacks): the state pass (state machines and root motion of every target
// Animator) and then the evaluation pass (pose through the playable tree, write-back). Each
// makes one work record per Animator, runs the per-Animator work as job iterations and, between
// the batches, the main-thread steps: events, "OnAnimatorMove", "OnAnimatorIK" and the writes.
//
// Threads: main thread; the passes hand their per-Animator work to the job workers.

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
class Animator;
class PlayableOutput;

extern MessageId kOnAnimatorMoveMessage;
extern MessageId kOnAnimatorIKMessage; // int: the layer index

void RunAnimatorStatePass(const dynamic_array<PlayableOutput*>& outputs);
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
} // namespace morix

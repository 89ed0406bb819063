#pragma once
// The two passes the director runs over the animation outputs of a phase (the animation
// output's phase callbacks): the state pass (state machines and root motion of every target
// Animator) and then the evaluation pass (pose through the playable tree, write-back).
//
// Threads: main thread; the passes hand their per-Animator work to the job workers.

#include "Runtime/Foundation/Containers/DynamicArray.h"

namespace morix
{
class Animator;
class PlayableOutput;

void RunAnimatorStatePass(const dynamic_array<PlayableOutput*>& outputs);
void RunAnimatorEvaluationPass(const dynamic_array<PlayableOutput*>& outputs);
// One Animator alone, at once (an Animator that becomes visible catches up): the state machines
// step only when asked, the pose is evaluated and written always.
void RunAnimatorImmediateUpdate(Animator& animator, bool stepStateMachines);
} // namespace morix

#pragma once
// One-shot posing of a game object's hierarchy from a clip at one time (scripts'
// AnimationClip.SampleAnimation and the Animation component's default clip): through the
// game object's Animator when it samples the clip, otherwise straight from the clip's legacy
// curves, each bound afresh under the game object's transform. Unbound curves and curves
// without keys or with non-finite key times are skipped.
//
// Threads: main thread only.

#include "Modules/Animation/Clips/AnimationClip.h"

namespace morix
{
class Animator;
class GameObject;

// The time is wrapped over the clip's range by the wrap mode first; the Animator gets it
// unwrapped.
void SampleAnimation(GameObject& gameObject, AnimationClip& clip, ClipWrapMode wrapMode, float time);

// The Animator's sampling of a clip through its bindings: false for a legacy clip, without a
// controller or for a clip without curve data (the legacy curves are then sampled).
bool SampleClipWithAnimator(Animator& animator, AnimationClip& clip, float time);
} // namespace morix

#pragma once
// The animation module's internal calls, registered by the module after the core module's
// registrars (AnimationModule.h): the name hash of "MorixEngine.Animator" and
// "MorixEngine.Animations.AnimatorControllerPlayable" ("StringToHash"),
// "MorixEngine.Animations.AnimationClipPlayable::CreateHandleInternal_Injected" and the clip's
// and motion's calls (Clips/AnimationClipBindings.h). Handles arrive by reference in their native layout
// (node, version); the graph is checked first (Runtime/Mono/Services/PlayableChecks.h), which
// throws and does not return.
//
// Main thread.

namespace morix
{
void RegisterAnimationModuleBindings();
} // namespace morix

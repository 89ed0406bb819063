#pragma once
// The internal calls of "MorixEngine.AnimationClip" and "MorixEngine.Motion" that reach a clip:
// creation, rate, range, wrap mode, bounds, legacy flag and the motion queries. A null or
// destroyed clip throws "NullReferenceException" without a message, except
// "Motion::ValidateIfRetargetable" and "Motion::get_isAnimatorMotion", which answer false
// without looking at the object. Main thread.

namespace morix
{
// From the module's binding registration.
void RegisterAnimationClipBindings();
} // namespace morix

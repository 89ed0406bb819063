#pragma once
// The internal calls of "MorixEngine.AnimatorOverrideController", registered by the module's
// list of calls (Bindings/AnimationModuleCalls.inc). Every call but the creator throws
// "NullReferenceException" without a message for a null or destroyed controller, before any
// effect. Clips and controllers cross as instance IDs: a null or dead argument is 0, and a
// result of 0 (no object, an index out of range, a name that matches no clip) is null.
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// The managed object is new; its native controller is made, bound and given the base controller
// of the argument (an override controller stands for the controller it overrides).
void AnimatorOverrideController_Internal_CreateAnimatorOverrideController(MonoObject* self, MonoObject* controller);
MonoObject* AnimatorOverrideController_get_runtimeAnimatorController(MonoObject* self);
// Passed on as given: an override controller is refused with an error by the native side.
void AnimatorOverrideController_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller);
// The base controller's original clips, not the overrides set.
int32_t AnimatorOverrideController_get_overridesCount(MonoObject* self);
void AnimatorOverrideController_SendNotification(MonoObject* self);
void AnimatorOverrideController_Internal_SetClip(MonoObject* self, MonoObject* originalClip, MonoObject* overrideClip, uint8_t notify);
void AnimatorOverrideController_Internal_SetClipByName(MonoObject* self, MonoString* name, MonoObject* clip);
MonoObject* AnimatorOverrideController_Internal_GetClipByName(MonoObject* self, MonoString* name, uint8_t returnEffectiveClip);
MonoObject* AnimatorOverrideController_Internal_GetOriginalClip(MonoObject* self, int32_t index);
MonoObject* AnimatorOverrideController_Internal_GetOverrideClip(MonoObject* self, MonoObject* originalClip);
MonoObject* AnimatorOverrideController_Internal_GetClip(MonoObject* self, MonoObject* originalClip, uint8_t returnEffectiveClip);
} // namespace morix

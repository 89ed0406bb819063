#pragma once
// The internal calls of "MorixEngine.AnimationClip" and "MorixEngine.Motion" that reach a clip:
// creation, rate, range, wrap mode, bounds, legacy flag and the motion queries, registered by
// the module's list of calls (Bindings/AnimationModuleCalls.inc). A null or destroyed clip
// throws "NullReferenceException" without a message, except "Motion::ValidateIfRetargetable" and
// "Motion::get_isAnimatorMotion", which answer false without looking at the object. Main thread.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Animation/Clips/AnimationClip.h"

namespace morix
{
void AnimationClip_Internal_CreateAnimationClip(MonoObject* managed);
float AnimationClip_get_length(MonoObject* self);
float AnimationClip_get_startTime(MonoObject* self);
float AnimationClip_get_stopTime(MonoObject* self);
float AnimationClip_get_frameRate(MonoObject* self);
void AnimationClip_set_frameRate(MonoObject* self, float rate);
ClipWrapMode AnimationClip_get_wrapMode(MonoObject* self);
// Stored as given (the scripts' WrapMode is a 32-bit enum of the same numbers).
void AnimationClip_set_wrapMode(MonoObject* self, ClipWrapMode mode);
void AnimationClip_INTERNAL_get_localBounds(MonoObject* self, AABB* bounds);
void AnimationClip_INTERNAL_set_localBounds(MonoObject* self, const AABB* bounds);
bool AnimationClip_get_legacy(MonoObject* self);
void AnimationClip_set_legacy(MonoObject* self, uint8_t legacy);
bool AnimationClip_get_humanMotion(MonoObject* self);
bool AnimationClip_get_empty(MonoObject* self);
bool AnimationClip_get_hasRootMotion(MonoObject* self);

float Motion_get_averageDuration(MonoObject* self);
float Motion_get_averageAngularSpeed(MonoObject* self);
void Motion_INTERNAL_get_averageSpeed(MonoObject* self, Vector3f* speed);
float Motion_get_apparentSpeed(MonoObject* self);
bool Motion_get_isLooping(MonoObject* self);
bool Motion_get_legacy(MonoObject* self);
bool Motion_get_isHumanMotion(MonoObject* self);
bool Motion_ValidateIfRetargetable(MonoObject* self, uint8_t);
bool Motion_get_isAnimatorMotion(MonoObject* self);
// Curve edits and events from scripts.
void AnimationClip_SetCurve(MonoObject* self, MonoString* relativePath, MonoReflectionType* type, MonoString* propertyName, MonoObject* curve);
void AnimationClip_INTERNAL_CALL_ClearCurves(MonoObject* self);
void AnimationClip_INTERNAL_CALL_EnsureQuaternionContinuity(MonoObject* self);
void AnimationClip_AddEventInternal(MonoObject* self, MonoObject* event);
void AnimationClip_SetEventsInternal(MonoObject* self, MonoArray* events);
MonoArray* AnimationClip_GetEventsInternal(MonoObject* self);
} // namespace morix

#pragma once
// The internal calls of "MorixEngine.AnimationState", registered by the module's list of calls
// (Bindings/AnimationModuleCalls.inc). The managed object's first field holds the native state,
// which is no engine object: a null reference or a state that is gone raises
// "NullReferenceException" with the message "GetRef" before any effect; the mixing calls check
// their transform first (null or destroyed: "NullReferenceException" without a message).
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Animation/Legacy/AnimationState.h"

namespace morix
{
// The state's managed object, made on first hand-out (no constructor runs) and held strongly
// by the state; null for a null state or while the module's class is not loaded.
MonoObject* GetManagedAnimationState(AnimationState* state);
// A state going away leaves the list of states with managed objects.
void ForgetManagedAnimationState(AnimationState& state);
// Every state lets go of its managed object (which then refers to no state): run while a
// domain unloads, so that the next hand-out makes a new object in the next domain.
void ReleaseManagedAnimationStates();

bool AnimationState_get_enabled(MonoObject* self);
void AnimationState_set_enabled(MonoObject* self, uint8_t enabled);
float AnimationState_get_weight(MonoObject* self);
// The weight alone: a running fade goes on.
void AnimationState_set_weight(MonoObject* self, float weight);
ClipWrapMode AnimationState_get_wrapMode(MonoObject* self);
// Any value is taken.
void AnimationState_set_wrapMode(MonoObject* self, ClipWrapMode wrapMode);
float AnimationState_get_time(MonoObject* self);
void AnimationState_set_time(MonoObject* self, float time);
// time / length, 0 for a zero length.
float AnimationState_get_normalizedTime(MonoObject* self);
void AnimationState_set_normalizedTime(MonoObject* self, float normalizedTime);
float AnimationState_get_speed(MonoObject* self);
void AnimationState_set_speed(MonoObject* self, float speed);
// speed / length, 0 for a zero length.
float AnimationState_get_normalizedSpeed(MonoObject* self);
// Both speeds, directly: the stop time stays and no event resynchronisation is asked for.
void AnimationState_set_normalizedSpeed(MonoObject* self, float normalizedSpeed);
float AnimationState_get_length(MonoObject* self);
int32_t AnimationState_get_layer(MonoObject* self);
void AnimationState_set_layer(MonoObject* self, int32_t layer);
AnimationBlendMode AnimationState_get_blendMode(MonoObject* self);
void AnimationState_set_blendMode(MonoObject* self, AnimationBlendMode blendMode);
MonoObject* AnimationState_get_clip(MonoObject* self);
MonoString* AnimationState_get_name(MonoObject* self);
void AnimationState_set_name(MonoObject* self, MonoString* name);
void AnimationState_AddMixingTransform(MonoObject* self, MonoObject* transform, uint8_t recursive);
void AnimationState_RemoveMixingTransform(MonoObject* self, MonoObject* transform);
} // namespace morix

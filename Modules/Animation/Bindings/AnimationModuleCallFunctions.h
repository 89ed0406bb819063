#pragma once
// The native functions of the animation module's internal calls that are built, for the
// module's list of calls (AnimationModuleCalls.inc). Each follows the module's receiver rule:
// a null managed object, or one whose engine object is gone, throws "NullReferenceException"
// without a message before any effect; playable and graph handles are checked first
// (Runtime/Mono/Services/PlayableChecks.h), which throws and does not return.
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Animation/Assets/AnimatorOverrideControllerBindings.h"
#include "Modules/Animation/Assets/AvatarBindings.h"
#include "Modules/Animation/Assets/AvatarMaskBindings.h"
#include "Modules/Animation/Clips/AnimationClipBindings.h"
#include "Modules/Animation/Legacy/AnimationBindings.h"
#include "Modules/Animation/Legacy/AnimationStateBindings.h"

namespace morix
{
// Both "Animator" and "Animations.AnimatorControllerPlayable"; the hash crosses as a signed
// 32-bit integer.
int32_t Animator_StringToHash(MonoString* name);

bool AnimationClipPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, MonoObject* clip, PlayableHandle* handle);
// The normalize-weights flag is taken and not used.
bool AnimationMixerPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, int32_t inputCount, uint8_t normalizeWeights,
                                                          PlayableHandle* handle);
bool AnimationMotionXToDeltaPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, PlayableHandle* handle);
bool AnimationOffsetPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, const Vector3f* position,
                                                           const Quaternionf* rotation, PlayableHandle* handle);
MonoObject* AnimationClipPlayable_GetAnimationClipInternal(PlayableHandle* handle);
// The playable's fields driven by the clip's float curves from now on (null clip: none).
void AnimationPlayableExtensions_SetAnimatedPropertiesInternal(PlayableHandle* handle, MonoObject* clip);
bool AnimationClipPlayable_GetApplyFootIKInternal(PlayableHandle* handle);
void AnimationClipPlayable_SetApplyFootIKInternal(PlayableHandle* handle, uint8_t apply);
bool AnimationClipPlayable_GetRemoveStartOffsetInternal(PlayableHandle* handle);
void AnimationClipPlayable_SetRemoveStartOffsetInternal(PlayableHandle* handle, uint8_t remove);
bool AnimationLayerMixerPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, PlayableHandle* handle);
// False for a layer past the count; setting one there changes nothing.
bool AnimationLayerMixerPlayable_IsLayerAdditiveInternal(PlayableHandle* handle, uint32_t layer);
void AnimationLayerMixerPlayable_SetLayerAdditiveInternal(PlayableHandle* handle, uint32_t layer, uint8_t additive);
// The layer's human and transform masks from the mask; a null or destroyed mask changes nothing.
void AnimationLayerMixerPlayable_SetLayerMaskFromAvatarMaskInternal(PlayableHandle* handle, uint32_t layer, MonoObject* mask);
// An animation output named by the CRC-32 of the UTF-8 name (null as ""), last of the graph's.
bool AnimationPlayableGraphExtensions_InternalCreateAnimationOutput(PlayableGraphHandle* graph, MonoString* name,
                                                                    PlayableOutputHandle* handle);
// The graph's time mode and update phase from the Animator's update mode; a null Animator
// changes nothing.
void AnimationPlayableGraphExtensions_InternalSyncUpdateAndTimeMode(PlayableGraphHandle* graph, MonoObject* animator);
// Only the output is checked; its own graph destroys it.
void AnimationPlayableGraphExtensions_InternalDestroyOutput(PlayableGraphHandle* graph, PlayableOutputHandle* handle);
// Outputs of the animation kind only, in the graph's order; an index past them gives false and
// leaves the handle.
int32_t AnimationPlayableGraphExtensions_InternalAnimationOutputCount(PlayableGraphHandle* graph);
bool AnimationPlayableGraphExtensions_InternalGetAnimationOutput(PlayableGraphHandle* graph, int32_t index, PlayableOutputHandle* handle);
// A live output of another kind answers null and ignores a set.
MonoObject* AnimationPlayableOutput_InternalGetTarget(PlayableOutputHandle* handle);
void AnimationPlayableOutput_InternalSetTarget(PlayableOutputHandle* handle, MonoObject* animator);
// A live playable of another kind reads as (0, 0, 0) and (0, 0, 0, 1) and ignores a set.
void AnimationOffsetPlayable_GetPositionInternal_Injected(PlayableHandle* handle, Vector3f* position);
void AnimationOffsetPlayable_SetPositionInternal_Injected(PlayableHandle* handle, const Vector3f* position);
void AnimationOffsetPlayable_GetRotationInternal_Injected(PlayableHandle* handle, Quaternionf* rotation);
void AnimationOffsetPlayable_SetRotationInternal_Injected(PlayableHandle* handle, const Quaternionf* rotation);
// The human pose handler's calls: a handler is made only for a live humanoid avatar and root;
// the pose calls answer false without one, for a destroyed avatar or root and for a muscle
// array that is null or shorter than 95.
void HumanPoseHandler_Internal_HumanPoseHandler(MonoObject* self, MonoObject* avatar, MonoObject* root);
// A second Dispose does nothing.
void HumanPoseHandler_Dispose(MonoObject* self);
bool HumanPoseHandler_INTERNAL_CALL_Internal_GetHumanPose(MonoObject* self, Vector3f* bodyPosition, Quaternionf* bodyRotation,
                                                          MonoArray* muscles);
bool HumanPoseHandler_INTERNAL_CALL_Internal_SetHumanPose(MonoObject* self, const Vector3f* bodyPosition, const Quaternionf* bodyRotation,
                                                          MonoArray* muscles);
struct AnimatorStateInfo;
struct AnimatorTransitionInfo;
// The controller playable's calls (Bindings/AnimatorControllerPlayableBindings.cpp); the
// controller argument of the creation may be null or no controller (the playable gets none).
bool AnimatorControllerPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, MonoObject* controller, PlayableHandle* handle);
MonoObject* AnimatorControllerPlayable_GetAnimatorControllerInternal(PlayableHandle* handle);
int32_t AnimatorControllerPlayable_GetLayerCountInternal(PlayableHandle* handle);
MonoString* AnimatorControllerPlayable_GetLayerNameInternal(PlayableHandle* handle, int32_t layer);
int32_t AnimatorControllerPlayable_GetLayerIndexInternal(PlayableHandle* handle, MonoString* name);
float AnimatorControllerPlayable_GetLayerWeightInternal(PlayableHandle* handle, int32_t layer);
void AnimatorControllerPlayable_SetLayerWeightInternal(PlayableHandle* handle, int32_t layer, float weight);
// The record cleared, then filled when there is a state (or transition) to read.
void AnimatorControllerPlayable_GetCurrentAnimatorStateInfoInternal_Injected(PlayableHandle* handle, int32_t layer,
                                                                             AnimatorStateInfo* info);
void AnimatorControllerPlayable_GetNextAnimatorStateInfoInternal_Injected(PlayableHandle* handle, int32_t layer, AnimatorStateInfo* info);
void AnimatorControllerPlayable_GetAnimatorTransitionInfoInternal_Injected(PlayableHandle* handle, int32_t layer,
                                                                           AnimatorTransitionInfo* info);
int32_t AnimatorControllerPlayable_GetAnimatorClipInfoCountInternal(PlayableHandle* handle, int32_t layer, uint8_t current);
// New arrays of the module's AnimatorClipInfo; without that class, ArgumentException.
MonoArray* AnimatorControllerPlayable_GetCurrentAnimatorClipInfoInternal(PlayableHandle* handle, int32_t layer);
MonoArray* AnimatorControllerPlayable_GetNextAnimatorClipInfoInternal(PlayableHandle* handle, int32_t layer);
bool AnimatorControllerPlayable_IsInTransitionInternal(PlayableHandle* handle, int32_t layer);
int32_t AnimatorControllerPlayable_GetParameterCountInternal(PlayableHandle* handle);
MonoString* AnimatorControllerPlayable_ResolveHashInternal(PlayableHandle* handle, int32_t hash);
bool AnimatorControllerPlayable_HasStateInternal(PlayableHandle* handle, int32_t layer, int32_t stateID);
void AnimatorControllerPlayable_PlayInternal(PlayableHandle* handle, int32_t stateID, int32_t layer, float normalizedTime);
void AnimatorControllerPlayable_PlayInFixedTimeInternal(PlayableHandle* handle, int32_t stateID, int32_t layer, float fixedTime);
void AnimatorControllerPlayable_CrossFadeInternal(PlayableHandle* handle, int32_t stateID, int32_t layer, float transitionDuration,
                                                  float normalizedTime);
void AnimatorControllerPlayable_CrossFadeInFixedTimeInternal(PlayableHandle* handle, int32_t stateID, int32_t layer,
                                                             float transitionDuration, float fixedTime);
void AnimatorControllerPlayable_SetFloatID(PlayableHandle* handle, int32_t id, float value);
float AnimatorControllerPlayable_GetFloatID(PlayableHandle* handle, int32_t id);
void AnimatorControllerPlayable_SetIntegerID(PlayableHandle* handle, int32_t id, int32_t value);
int32_t AnimatorControllerPlayable_GetIntegerID(PlayableHandle* handle, int32_t id);
void AnimatorControllerPlayable_SetBoolID(PlayableHandle* handle, int32_t id, uint8_t value);
bool AnimatorControllerPlayable_GetBoolID(PlayableHandle* handle, int32_t id);
void AnimatorControllerPlayable_SetTriggerID(PlayableHandle* handle, int32_t id);
void AnimatorControllerPlayable_ResetTriggerID(PlayableHandle* handle, int32_t id);
bool AnimatorControllerPlayable_IsParameterControlledByCurveID(PlayableHandle* handle, int32_t id);
void AnimatorControllerPlayable_SetFloatString(PlayableHandle* handle, MonoString* name, float value);
float AnimatorControllerPlayable_GetFloatString(PlayableHandle* handle, MonoString* name);
void AnimatorControllerPlayable_SetIntegerString(PlayableHandle* handle, MonoString* name, int32_t value);
int32_t AnimatorControllerPlayable_GetIntegerString(PlayableHandle* handle, MonoString* name);
void AnimatorControllerPlayable_SetBoolString(PlayableHandle* handle, MonoString* name, uint8_t value);
bool AnimatorControllerPlayable_GetBoolString(PlayableHandle* handle, MonoString* name);
void AnimatorControllerPlayable_SetTriggerString(PlayableHandle* handle, MonoString* name);
void AnimatorControllerPlayable_ResetTriggerString(PlayableHandle* handle, MonoString* name);
bool AnimatorControllerPlayable_IsParameterControlledByCurveString(PlayableHandle* handle, MonoString* name);
} // namespace morix

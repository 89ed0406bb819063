#pragma once
// The native functions of the animation module's internal calls that are built, for the
// module's list of calls (AnimationModuleCalls.inc). Each follows the module's receiver rule:
// a null managed object, or one whose engine object is gone, throws "NullReferenceException"
// without a message before any effect; playable and graph handles are checked first
// (Runtime/Mono/Services/PlayableChecks.h), which throws and does not return.
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Animation/Assets/AvatarBindings.h"
#include "Modules/Animation/Assets/AvatarMaskBindings.h"
#include "Modules/Animation/Clips/AnimationClipBindings.h"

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
bool AnimationClipPlayable_GetApplyFootIKInternal(PlayableHandle* handle);
void AnimationClipPlayable_SetApplyFootIKInternal(PlayableHandle* handle, uint8_t apply);
bool AnimationClipPlayable_GetRemoveStartOffsetInternal(PlayableHandle* handle);
void AnimationClipPlayable_SetRemoveStartOffsetInternal(PlayableHandle* handle, uint8_t remove);
bool AnimationLayerMixerPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, PlayableHandle* handle);
// False for a layer past the count; setting one there changes nothing.
bool AnimationLayerMixerPlayable_IsLayerAdditiveInternal(PlayableHandle* handle, uint32_t layer);
void AnimationLayerMixerPlayable_SetLayerAdditiveInternal(PlayableHandle* handle, uint32_t layer, uint8_t additive);
// A live playable of another kind reads as (0, 0, 0) and (0, 0, 0, 1) and ignores a set.
void AnimationOffsetPlayable_GetPositionInternal_Injected(PlayableHandle* handle, Vector3f* position);
void AnimationOffsetPlayable_SetPositionInternal_Injected(PlayableHandle* handle, const Vector3f* position);
void AnimationOffsetPlayable_GetRotationInternal_Injected(PlayableHandle* handle, Quaternionf* rotation);
void AnimationOffsetPlayable_SetRotationInternal_Injected(PlayableHandle* handle, const Quaternionf* rotation);
} // namespace morix

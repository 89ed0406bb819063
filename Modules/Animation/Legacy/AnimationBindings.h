#pragma once
// The internal calls of "MorixEngine.Animation" and "MorixEngine.AnimationClip::SampleAnimation",
// registered by the module's list of calls (Bindings/AnimationModuleCalls.inc). A null or
// destroyed receiver, or a null clip or game object argument, raises "NullReferenceException"
// without a message before any effect. Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Animation/Legacy/Animation.h"

namespace morix
{
int32_t Animation_get_cullingType(MonoObject* self);
void Animation_set_cullingType(MonoObject* self, int32_t value);
int32_t Animation_get_wrapMode(MonoObject* self);
void Animation_set_wrapMode(MonoObject* self, int32_t value);
bool Animation_get_playAutomatically(MonoObject* self);
void Animation_set_playAutomatically(MonoObject* self, uint8_t value);
bool Animation_get_animatePhysics(MonoObject* self);
void Animation_set_animatePhysics(MonoObject* self, uint8_t value);
bool Animation_get_isPlaying(MonoObject* self);
int32_t Animation_GetClipCount(MonoObject* self);
bool Animation_PlayDefaultAnimation(MonoObject* self, LegacyPlayMode mode);
void Animation_INTERNAL_CALL_Stop(MonoObject* self);
void Animation_INTERNAL_CALL_Rewind(MonoObject* self);
void Animation_INTERNAL_CALL_Sample(MonoObject* self);
void Animation_Internal_StopByName(MonoObject* self, MonoString* name);
void Animation_Internal_RewindByName(MonoObject* self, MonoString* name);
bool Animation_IsPlaying(MonoObject* self, MonoString* name);
bool Animation_Play(MonoObject* self, MonoString* name, LegacyPlayMode mode);
void Animation_CrossFade(MonoObject* self, MonoString* name, float fadeLength, LegacyPlayMode mode);
void Animation_Blend(MonoObject* self, MonoString* name, float targetWeight, float fadeLength);
void Animation_RemoveClip2(MonoObject* self, MonoString* name);
bool Animation_get_animateOnlyIfVisible(MonoObject* self);
void Animation_set_animateOnlyIfVisible(MonoObject* self, uint8_t value);
// Always a zero box; setting does nothing.
void Animation_INTERNAL_get_localBounds(MonoObject* self, AABB* bounds);
void Animation_INTERNAL_set_localBounds(MonoObject* self, const AABB* bounds);
MonoObject* Animation_get_clip(MonoObject* self);
void Animation_set_clip(MonoObject* self, MonoObject* clip);
int32_t Animation_GetStateCount(MonoObject* self);
// Out of range: "MorixException" with "Animation State out of bounds!".
MonoObject* Animation_GetStateAtIndex(MonoObject* self, int32_t index);
MonoObject* Animation_GetState(MonoObject* self, MonoString* name);
MonoObject* Animation_PlayQueued(MonoObject* self, MonoString* name, LegacyQueueMode queue, LegacyPlayMode mode);
MonoObject* Animation_CrossFadeQueued(MonoObject* self, MonoString* name, float fadeLength, LegacyQueueMode queue, LegacyPlayMode mode);
void Animation_AddClip(MonoObject* self, MonoObject* clip, MonoString* newName, int32_t firstFrame, int32_t lastFrame, uint8_t addLoopFrame);
void Animation_RemoveClip(MonoObject* self, MonoObject* clip);
void Animation_INTERNAL_CALL_SyncLayer(MonoObject* self, int32_t layer);
void AnimationClip_SampleAnimation(MonoObject* self, MonoObject* gameObject, float time);
} // namespace morix

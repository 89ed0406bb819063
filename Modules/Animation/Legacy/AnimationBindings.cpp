/*
 * Forwards script calls on a legacy Animation component, and the sampling of one clip on a game
 * object, to native code. Each entry point first resolves its managed receiver, so a missing one
 * raises before anything else happens. Strings, byte flags and clip references are then converted
 * and a single native call does the work. Clips and states that come back are handed to the script
 * as managed objects. Nothing is kept here between calls: settings and playback state belong to
 * the native objects.
 */
#include "Modules/Animation/Legacy/AnimationBindings.h"

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationStateBindings.h"
#include "Modules/Animation/Legacy/ClipSampling.h"

namespace morix
{
namespace
{
// Returns a reference, so callers have no null case left to handle; a bad receiver has already
// left through the exception.
Animation& Self(MonoObject* self) { return NativeThisOrThrow<Animation>(self); }
String Name(MonoString* name) { return ManagedStringToEngineString(name); }
} // namespace

int32_t Animation_get_cullingType(MonoObject* self) { return Self(self).GetCullingType(); }
void Animation_set_cullingType(MonoObject* self, int32_t value) { Self(self).SetCullingType(value); }
int32_t Animation_get_wrapMode(MonoObject* self) { return Self(self).GetWrapMode(); }
// The cast does not check the number, so a value outside the enumeration reaches SetWrapMode as it
// is.
void Animation_set_wrapMode(MonoObject* self, int32_t value) { Self(self).SetWrapMode(static_cast<ClipWrapMode>(value)); }
bool Animation_get_playAutomatically(MonoObject* self) { return Self(self).GetPlayAutomatically(); }
// Flags arrive as a byte and anything but 0 is true: 2 sets the same as 1.
void Animation_set_playAutomatically(MonoObject* self, uint8_t value) { Self(self).SetPlayAutomatically(value != 0); }
bool Animation_get_animatePhysics(MonoObject* self) { return Self(self).GetAnimatePhysics(); }
void Animation_set_animatePhysics(MonoObject* self, uint8_t value) { Self(self).SetAnimatePhysics(value != 0); }
bool Animation_get_isPlaying(MonoObject* self) { return Self(self).IsAnyStatePlaying(); }
int32_t Animation_GetClipCount(MonoObject* self) { return Self(self).GetClipCount(); }
bool Animation_PlayDefaultAnimation(MonoObject* self, LegacyPlayMode mode) { return Self(self).PlayDefaultAnimation(mode); }
void Animation_INTERNAL_CALL_Stop(MonoObject* self) { Self(self).Stop(); }
void Animation_INTERNAL_CALL_Rewind(MonoObject* self) { Self(self).Rewind(); }
void Animation_INTERNAL_CALL_Sample(MonoObject* self) { Self(self).Sample(); }

void Animation_Internal_StopByName(MonoObject* self, MonoString* name)
{
    // The receiver is resolved in a statement of its own. In a single expression, before C++17,
    // the string could be converted ahead of this check. The other calls that take a name keep the
    // same order.
    Animation& animation = Self(self);
    animation.StopNamed(Name(name));
}

void Animation_Internal_RewindByName(MonoObject* self, MonoString* name)
{
    Animation& animation = Self(self);
    animation.RewindNamed(Name(name));
}

bool Animation_IsPlaying(MonoObject* self, MonoString* name)
{
    Animation& animation = Self(self);
    return animation.IsPlaying(Name(name));
}

bool Animation_Play(MonoObject* self, MonoString* name, LegacyPlayMode mode)
{
    Animation& animation = Self(self);
    return animation.Play(Name(name), mode);
}

void Animation_CrossFade(MonoObject* self, MonoString* name, float fadeLength, LegacyPlayMode mode)
{
    Animation& animation = Self(self);
    // The native call takes the mode before the fade length, the reverse of the managed signature.
    animation.CrossFade(Name(name), mode, fadeLength);
}

void Animation_Blend(MonoObject* self, MonoString* name, float targetWeight, float fadeLength)
{
    Animation& animation = Self(self);
    animation.Blend(Name(name), targetWeight, fadeLength);
}

void Animation_RemoveClip2(MonoObject* self, MonoString* name)
{
    Animation& animation = Self(self);
    animation.RemoveClipNamed(Name(name));
}

// A view on the culling type, not a setting of its own: every type other than the renderer-based
// one reads as false.
bool Animation_get_animateOnlyIfVisible(MonoObject* self) { return Self(self).GetCullingType() == kLegacyCullingBasedOnRenderers; }
void Animation_set_animateOnlyIfVisible(MonoObject* self, uint8_t value)
{
    // Writing false replaces whatever culling type was set with always-animate, so a third type
    // does not survive a write of the value just read.
    Self(self).SetCullingType(value != 0 ? kLegacyCullingBasedOnRenderers : kLegacyCullingAlwaysAnimate);
}

void Animation_INTERNAL_get_localBounds(MonoObject* self, AABB* bounds)
{
    // Called only for its exception, which has to come before bounds is written.
    Self(self);
    *bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void Animation_INTERNAL_set_localBounds(MonoObject* self, const AABB* bounds)
{
    (void)bounds;
    Self(self);
}

MonoObject* Animation_get_clip(MonoObject* self)
{
    // The default clip is held as a reference that is resolved on each read; one that resolves to
    // nothing gives the script null.
    AnimationClip* clip = Self(self).GetDefaultClip().Get();
    return clip != nullptr ? GetOrCreateManagedObject(clip) : nullptr;
}

void Animation_set_clip(MonoObject* self, MonoObject* clip)
{
    Animation& animation = Self(self);
    Object* native = clip != nullptr ? static_cast<Object*>(GetManagedObjectNativePointer(clip)) : nullptr;
    // The clip is stored by instance ID, with 0 for none. A managed clip without a native object
    // therefore clears the default clip just as null does.
    animation.SetDefaultClip(native != nullptr ? native->GetInstanceID() : 0);
}

int32_t Animation_GetStateCount(MonoObject* self) { return Self(self).GetStateCount(); }

MonoObject* Animation_GetStateAtIndex(MonoObject* self, int32_t index)
{
    AnimationState* state = Self(self).GetStateAtIndex(index);
    // The native lookup does the range check and reports a bad index as null.
    if (state == nullptr)
        ThrowManagedException(CreateEngineException("Animation State out of bounds!"));
    return GetManagedAnimationState(state);
}

MonoObject* Animation_GetState(MonoObject* self, MonoString* name)
{
    Animation& animation = Self(self);
    return GetManagedAnimationState(animation.GetState(Name(name)));
}

MonoObject* Animation_PlayQueued(MonoObject* self, MonoString* name, LegacyQueueMode queue, LegacyPlayMode mode)
{
    Animation& animation = Self(self);
    // The same native call as Animation_CrossFadeQueued, with a fade length of 0.
    return GetManagedAnimationState(animation.PlayQueued(Name(name), queue, mode, 0.0f));
}

MonoObject* Animation_CrossFadeQueued(MonoObject* self, MonoString* name, float fadeLength, LegacyQueueMode queue, LegacyPlayMode mode)
{
    Animation& animation = Self(self);
    return GetManagedAnimationState(animation.PlayQueued(Name(name), queue, mode, fadeLength));
}

void Animation_AddClip(MonoObject* self, MonoObject* clip, MonoString* newName, int32_t firstFrame, int32_t lastFrame, uint8_t addLoopFrame)
{
    Animation& animation = Self(self);
    // The clip is checked before the name is converted and before the component changes, so a bad
    // clip leaves the animation as it was.
    AnimationClip& source = RequiredNativeOf<AnimationClip>(clip);
    animation.AddClip(&source, Name(newName), firstFrame, lastFrame, addLoopFrame != 0);
}

void Animation_RemoveClip(MonoObject* self, MonoObject* clip)
{
    Animation& animation = Self(self);
    AnimationClip& removed = RequiredNativeOf<AnimationClip>(clip);
    animation.RemoveClip(&removed);
}

void Animation_INTERNAL_CALL_SyncLayer(MonoObject* self, int32_t layer) { Self(self).SyncLayer(layer); }

void AnimationClip_SampleAnimation(MonoObject* self, MonoObject* gameObject, float time)
{
    // The receiver is a clip here, so Self, which resolves an Animation, does not fit. Both
    // pointers are fetched first and tested together.
    AnimationClip* clip = self != nullptr ? static_cast<AnimationClip*>(GetManagedObjectNativePointer(self)) : nullptr;
    GameObject* target = gameObject != nullptr ? static_cast<GameObject*>(GetManagedObjectNativePointer(gameObject)) : nullptr;
    if (clip == nullptr || target == nullptr)
        ThrowNullReferenceNoMessage();
    // The clip's own wrap mode is used; no Animation component's setting is consulted here.
    SampleAnimation(*target, *clip, clip->GetWrapMode(), time);
}
} // namespace morix

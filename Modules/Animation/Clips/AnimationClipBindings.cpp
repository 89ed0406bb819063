#include "Modules/Animation/Clips/AnimationClipBindings.h"

#include <cstdint>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Animation/Clips/AnimationClip.h"

namespace morix
{
void AnimationClip_Internal_CreateAnimationClip(MonoObject* managed)
{
    // A new run-time instance ID, reset, bound, then awake as made by code.
    Object* made = ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        return;
    Object::AssignNewInstanceID(made);
    made->Reset();
    BindManagedWrapper(managed, made);
    made->AwakeFromLoad(kAwakeModeClone);
}

float AnimationClip_get_length(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).GetLength(); }
float AnimationClip_get_startTime(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).GetRange().start; }
float AnimationClip_get_stopTime(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).GetRange().stop; }
float AnimationClip_get_frameRate(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).GetSampleRate(); }
void AnimationClip_set_frameRate(MonoObject* self, float rate) { NativeThisOrThrow<AnimationClip>(self).SetSampleRate(rate); }
ClipWrapMode AnimationClip_get_wrapMode(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).GetWrapMode(); }
// Stored as given (the scripts' WrapMode is a 32-bit enum of the same numbers).
void AnimationClip_set_wrapMode(MonoObject* self, ClipWrapMode mode) { NativeThisOrThrow<AnimationClip>(self).SetWrapMode(mode); }
void AnimationClip_INTERNAL_get_localBounds(MonoObject* self, AABB* bounds)
{
    *bounds = NativeThisOrThrow<AnimationClip>(self).GetBounds();
}
void AnimationClip_INTERNAL_set_localBounds(MonoObject* self, const AABB* bounds)
{
    NativeThisOrThrow<AnimationClip>(self).SetBounds(*bounds);
}
bool AnimationClip_get_legacy(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).IsLegacy(); }
void AnimationClip_set_legacy(MonoObject* self, uint8_t legacy) { NativeThisOrThrow<AnimationClip>(self).SetLegacy(legacy != 0); }
bool AnimationClip_get_humanMotion(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).IsHumanMotion(); }
bool AnimationClip_get_empty(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).IsEmpty(); }
bool AnimationClip_get_hasRootMotion(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).HasRootMotion(); }

float Motion_get_averageDuration(MonoObject* self) { return NativeThisOrThrow<Motion>(self).GetAverageDuration(); }
float Motion_get_averageAngularSpeed(MonoObject* self) { return NativeThisOrThrow<Motion>(self).GetAverageAngularSpeed(); }
void Motion_INTERNAL_get_averageSpeed(MonoObject* self, Vector3f* speed) { *speed = NativeThisOrThrow<Motion>(self).GetAverageSpeed(); }
float Motion_get_apparentSpeed(MonoObject* self) { return NativeThisOrThrow<Motion>(self).GetApparentSpeed(); }
bool Motion_get_isLooping(MonoObject* self) { return NativeThisOrThrow<Motion>(self).IsLooping(); }
bool Motion_get_legacy(MonoObject* self) { return NativeThisOrThrow<Motion>(self).IsLegacy(); }
bool Motion_get_isHumanMotion(MonoObject* self) { return NativeThisOrThrow<Motion>(self).IsHumanMotion(); }
// Neither looks at the motion: a destroyed one answers as a live one.
bool Motion_ValidateIfRetargetable(MonoObject*, uint8_t) { return false; }
bool Motion_get_isAnimatorMotion(MonoObject*) { return false; }
} // namespace morix

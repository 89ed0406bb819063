#include "Modules/Animation/Clips/AnimationClipBindings.h"

#include <cstdint>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Animation/Clips/AnimationClip.h"

namespace morix
{
namespace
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
void AnimationClip_INTERNAL_get_localBounds(MonoObject* self, AABB* bounds) { *bounds = NativeThisOrThrow<AnimationClip>(self).GetBounds(); }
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

// clang-format off
#define MORIX_ANIMATION_CLIP_CALLS(CALL) \
    CALL("AnimationClip", Internal_CreateAnimationClip, AnimationClip_Internal_CreateAnimationClip) \
    CALL("AnimationClip", get_length, AnimationClip_get_length) \
    CALL("AnimationClip", get_startTime, AnimationClip_get_startTime) \
    CALL("AnimationClip", get_stopTime, AnimationClip_get_stopTime) \
    CALL("AnimationClip", get_frameRate, AnimationClip_get_frameRate) \
    CALL("AnimationClip", set_frameRate, AnimationClip_set_frameRate) \
    CALL("AnimationClip", get_wrapMode, AnimationClip_get_wrapMode) \
    CALL("AnimationClip", set_wrapMode, AnimationClip_set_wrapMode) \
    CALL("AnimationClip", INTERNAL_get_localBounds, AnimationClip_INTERNAL_get_localBounds) \
    CALL("AnimationClip", INTERNAL_set_localBounds, AnimationClip_INTERNAL_set_localBounds) \
    CALL("AnimationClip", get_legacy, AnimationClip_get_legacy) \
    CALL("AnimationClip", set_legacy, AnimationClip_set_legacy) \
    CALL("AnimationClip", get_humanMotion, AnimationClip_get_humanMotion) \
    CALL("AnimationClip", get_empty, AnimationClip_get_empty) \
    CALL("AnimationClip", get_hasRootMotion, AnimationClip_get_hasRootMotion) \
    CALL("Motion", get_averageDuration, Motion_get_averageDuration) \
    CALL("Motion", get_averageAngularSpeed, Motion_get_averageAngularSpeed) \
    CALL("Motion", INTERNAL_get_averageSpeed, Motion_INTERNAL_get_averageSpeed) \
    CALL("Motion", get_apparentSpeed, Motion_get_apparentSpeed) \
    CALL("Motion", get_isLooping, Motion_get_isLooping) \
    CALL("Motion", get_legacy, Motion_get_legacy) \
    CALL("Motion", get_isHumanMotion, Motion_get_isHumanMotion) \
    CALL("Motion", ValidateIfRetargetable, Motion_ValidateIfRetargetable) \
    CALL("Motion", get_isAnimatorMotion, Motion_get_isAnimatorMotion)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kAnimationClip, MORIX_ANIMATION_CLIP_CALLS)
} // namespace

void RegisterAnimationClipBindings() { RegisterInternalCallTable(kAnimationClipNames, kAnimationClipFunctions); }
} // namespace morix

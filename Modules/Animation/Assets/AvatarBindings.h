#pragma once
// The internal calls of "MorixEngine.Avatar", "MorixEngine.HumanTrait" and
// "MorixEngine.AvatarBuilder" (the module's list of calls, Bindings/AnimationModuleCalls.inc).
// Human bone arguments come in the scripts' public bone order and are converted to internal ids
// (HumanTrait::BoneIndexFromPublic, -1 outside 0..54) before use; bone results go back the same
// way; muscle ids are the same in both orders. The receiver rule of the module holds: a null or
// dead avatar throws "NullReferenceException" without a message before any effect.
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct ManagedHumanDescription;

bool Avatar_get_isValid(MonoObject* self);
bool Avatar_get_isHuman(MonoObject* self);
void Avatar_SetMuscleMinMax(MonoObject* self, int32_t muscle, float minDegrees, float maxDegrees);
void Avatar_SetParameter(MonoObject* self, int32_t parameter, float value);
float Avatar_GetAxisLength(MonoObject* self, int32_t humanBone);
void Avatar_INTERNAL_CALL_GetPreRotation(MonoObject* self, int32_t humanBone, Quaternionf* rotation);
void Avatar_INTERNAL_CALL_GetPostRotation(MonoObject* self, int32_t humanBone, Quaternionf* rotation);
void Avatar_INTERNAL_CALL_GetZYRoll(MonoObject* self, int32_t humanBone, const Vector3f* muscles, Quaternionf* rotation);
void Avatar_INTERNAL_CALL_GetZYPostQ(MonoObject* self, int32_t humanBone, const Quaternionf* parentRotation, const Quaternionf* childRotation,
                                     Quaternionf* rotation);
void Avatar_INTERNAL_CALL_GetLimitSign(MonoObject* self, int32_t humanBone, Vector3f* sign);

int32_t HumanTrait_get_MuscleCount();
int32_t HumanTrait_get_BoneCount();
int32_t HumanTrait_get_RequiredBoneCount();
int32_t HumanTrait_MuscleFromBone(int32_t humanBone, int32_t degreeOfFreedom);
int32_t HumanTrait_BoneFromMuscle(int32_t muscle);
bool HumanTrait_RequiredBone(int32_t humanBone);
int32_t HumanTrait_GetParentBone(int32_t humanBone);
float HumanTrait_GetMuscleDefaultMin(int32_t muscle);
float HumanTrait_GetMuscleDefaultMax(int32_t muscle);
MonoArray* HumanTrait_get_BoneName();
MonoArray* HumanTrait_get_MuscleName();
bool HumanTrait_HasCollider(MonoObject* avatar, int32_t humanBone);

// A new avatar (label "BaseObject", a run-time instance ID, reset) built from the game object;
// a build that fails logs its error and the avatar, not valid, is returned all the same.
MonoObject* AvatarBuilder_BuildGenericAvatar(MonoObject* gameObject, MonoString* rootMotionTransformName);
MonoObject* AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono(MonoObject* gameObject, const ManagedHumanDescription* description);
} // namespace morix

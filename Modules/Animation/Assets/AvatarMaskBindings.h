#pragma once
// The internal calls of "MorixEngine.AvatarMask", registered by the module's list of calls
// (Bindings/AnimationModuleCalls.inc). A null or destroyed mask, or transform argument, throws
// "NullReferenceException" without a message before any effect. Main thread.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
void AvatarMask_Internal_CreateAvatarMask(MonoObject* managed);
bool AvatarMask_get_hasFeetIK(MonoObject* self);
bool AvatarMask_GetHumanoidBodyPartActive(MonoObject* self, int32_t index);
void AvatarMask_SetHumanoidBodyPartActive(MonoObject* self, int32_t index, uint8_t active);
int32_t AvatarMask_get_transformCount(MonoObject* self);
void AvatarMask_set_transformCount(MonoObject* self, int32_t count);
MonoString* AvatarMask_GetTransformPath(MonoObject* self, int32_t index);
void AvatarMask_SetTransformPath(MonoObject* self, int32_t index, MonoString* path);
// Active: a weight above 0.5; set as 1 or 0.
bool AvatarMask_GetTransformActive(MonoObject* self, int32_t index);
void AvatarMask_SetTransformActive(MonoObject* self, int32_t index, uint8_t active);
void AvatarMask_Internal_AddTransformPath(MonoObject* self, MonoObject* transform, uint8_t recursive);
void AvatarMask_Internal_RemoveTransformPath(MonoObject* self, MonoObject* transform, uint8_t recursive);
} // namespace morix

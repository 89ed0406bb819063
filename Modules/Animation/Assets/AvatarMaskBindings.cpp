/*
 * Carries the script calls on an avatar mask over to the native object. Each call on an existing
 * mask resolves the managed object first, converts flags and strings between the two sides, and
 * leaves index checks, change detection and user messages to AvatarMask.
 */
#include "Modules/Animation/Assets/AvatarMaskBindings.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Animation/Assets/AvatarMask.h"

namespace morix
{
void AvatarMask_Internal_CreateAvatarMask(MonoObject* managed)
{
    // The script has already made the managed object; the native mask is produced here and then
    // paired with it.
    FinishObjectMadeByScript(managed, ProduceObjectOfClass<AvatarMask>(kMemBaseObject, CreationMode::kRegister));
}

bool AvatarMask_get_hasFeetIK(MonoObject* self) { return NativeThisOrThrow<AvatarMask>(self).HasFeetIK(); }
bool AvatarMask_GetHumanoidBodyPartActive(MonoObject* self, int32_t index)
{
    return NativeThisOrThrow<AvatarMask>(self).GetHumanoidBodyPartActive(index);
}
void AvatarMask_SetHumanoidBodyPartActive(MonoObject* self, int32_t index, uint8_t active)
{
    // Managed bools arrive as a byte, and any nonzero value counts as true.
    NativeThisOrThrow<AvatarMask>(self).SetHumanoidBodyPartActive(index, active != 0);
}
int32_t AvatarMask_get_transformCount(MonoObject* self) { return NativeThisOrThrow<AvatarMask>(self).GetTransformCount(); }
void AvatarMask_set_transformCount(MonoObject* self, int32_t count) { NativeThisOrThrow<AvatarMask>(self).SetTransformCount(count); }
MonoString* AvatarMask_GetTransformPath(MonoObject* self, int32_t index)
{
    // The local copy keeps the characters alive until the managed string is made from them, and
    // passing the length preserves embedded NULs.
    const String path = NativeThisOrThrow<AvatarMask>(self).GetTransformPath(index);
    return NewManagedStringWithLength(path.c_str(), static_cast<uint32_t>(path.size()));
}
void AvatarMask_SetTransformPath(MonoObject* self, int32_t index, MonoString* path)
{
    AvatarMask& mask = NativeThisOrThrow<AvatarMask>(self);
    mask.SetTransformPath(index, ManagedStringToEngineString(path));
}
bool AvatarMask_GetTransformActive(MonoObject* self, int32_t index)
{
    // A weight of exactly 0.5 is inactive. A bad index gives weight 0 after its error is logged,
    // so it also reads as inactive.
    return NativeThisOrThrow<AvatarMask>(self).GetTransformWeight(index) > 0.5f;
}
void AvatarMask_SetTransformActive(MonoObject* self, int32_t index, uint8_t active)
{
    // Fractional weights don't survive this call: activating a transform stored at 0.7 writes 1.
    NativeThisOrThrow<AvatarMask>(self).SetTransformWeight(index, active != 0 ? 1.0f : 0.0f);
}
void AvatarMask_Internal_AddTransformPath(MonoObject* self, MonoObject* transform, uint8_t recursive)
{
    AvatarMask& mask = NativeThisOrThrow<AvatarMask>(self);
    mask.AddTransformPath(RequiredNativeOf<Transform>(transform), recursive != 0);
}
void AvatarMask_Internal_RemoveTransformPath(MonoObject* self, MonoObject* transform, uint8_t recursive)
{
    AvatarMask& mask = NativeThisOrThrow<AvatarMask>(self);
    // The flag widens the removal from elements with exactly this transform's path to those whose
    // path begins with it.
    mask.RemoveTransformPath(RequiredNativeOf<Transform>(transform), recursive != 0);
}
} // namespace morix

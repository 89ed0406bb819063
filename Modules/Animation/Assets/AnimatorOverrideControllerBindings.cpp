/*
 * Turns script calls on an override controller into calls on its native
 * AnimatorOverrideController. Entry points other than the creator first resolve self through
 * OverrideControllerOf, which throws when there is no native controller, and only then convert
 * their other arguments. Getters that answer with an object fetch an instance ID and end in
 * ManagedOverrideResult. No state is kept here; the creator has to run first, because it binds the
 * native controller that the others look up.
 */
#include "Modules/Animation/Assets/AnimatorOverrideControllerBindings.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Animation/Assets/AnimatorOverrideController.h"

namespace morix
{
namespace
{
AnimatorOverrideController& OverrideControllerOf(MonoObject* self) { return NativeThisOrThrow<AnimatorOverrideController>(self); }

// Through the instance-ID map, loading the object when it is not in memory; 0 is null.
MonoObject* ManagedOverrideResult(InstanceID id) { return id != 0 ? ManagedObjectFromInstanceID(id, kTransferOptionNone) : nullptr; }
} // namespace

void AnimatorOverrideController_Internal_CreateAnimatorOverrideController(MonoObject* self, MonoObject* controller)
{
    // The constructor always passes itself; without it the new controller would have no owner.
    if (self == nullptr)
        return;
    Object* made = ProduceObjectOfClass<AnimatorOverrideController>(kMemBaseObject, CreationMode::kRegister);
    // The managed object stays unbound in this case, so a later call on it throws in
    // OverrideControllerOf.
    if (made == nullptr)
        return;
    FinishObjectMadeByScript(self, made);
    // The native object is needed here, not just its ID, to step from an override controller to
    // its base: given B that overrides A, the new controller gets A's ID. The property setter
    // below skips this step.
    RuntimeAnimatorController* base =
        AnimatorOverrideController::GetBaseAnimatorController(NativeOfManaged<RuntimeAnimatorController>(controller));
    // 0 on a new controller changes nothing.
    static_cast<AnimatorOverrideController*>(made)->SetAnimatorController(base != nullptr ? base->GetInstanceID() : 0);
}

MonoObject* AnimatorOverrideController_get_runtimeAnimatorController(MonoObject* self)
{
    return ManagedOverrideResult(OverrideControllerOf(self).GetAnimatorController());
}

void AnimatorOverrideController_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller)
{
    AnimatorOverrideController& over = OverrideControllerOf(self);
    over.SetAnimatorController(GetInstanceIDOfManagedObject(controller));
}

int32_t AnimatorOverrideController_get_overridesCount(MonoObject* self) { return OverrideControllerOf(self).GetOverridesCount(); }

void AnimatorOverrideController_SendNotification(MonoObject* self) { OverrideControllerOf(self).SendNotification(); }

void AnimatorOverrideController_Internal_SetClip(MonoObject* self, MonoObject* originalClip, MonoObject* overrideClip, uint8_t notify)
{
    AnimatorOverrideController& over = OverrideControllerOf(self);
    // The flag arrives as a byte and every nonzero value counts as true: 1 and 2 both notify, 0
    // does not.
    over.SetClip(GetInstanceIDOfManagedObject(originalClip), GetInstanceIDOfManagedObject(overrideClip), notify != 0);
}

void AnimatorOverrideController_Internal_SetClipByName(MonoObject* self, MonoString* name, MonoObject* clip)
{
    AnimatorOverrideController& over = OverrideControllerOf(self);
    // self is resolved before this copy is made, so a throw for a dead controller leaves no String
    // behind. The named copy keeps c_str() valid until the native call returns.
    const String text = ConvertManagedStringArgument(name);
    over.SetClipByName(text.c_str(), GetInstanceIDOfManagedObject(clip));
}

MonoObject* AnimatorOverrideController_Internal_GetClipByName(MonoObject* self, MonoString* name, uint8_t returnEffectiveClip)
{
    AnimatorOverrideController& over = OverrideControllerOf(self);
    InstanceID clip = 0;
    {
        // Only the ID leaves this block: the text is already destroyed when ManagedOverrideResult
        // runs, which may have to load the clip.
        const String text = ConvertManagedStringArgument(name);
        clip = over.GetClipByName(text.c_str(), returnEffectiveClip != 0);
    }
    return ManagedOverrideResult(clip);
}

MonoObject* AnimatorOverrideController_Internal_GetOriginalClip(MonoObject* self, int32_t index)
{
    return ManagedOverrideResult(OverrideControllerOf(self).GetOriginalClip(index));
}

MonoObject* AnimatorOverrideController_Internal_GetOverrideClip(MonoObject* self, MonoObject* originalClip)
{
    AnimatorOverrideController& over = OverrideControllerOf(self);
    return ManagedOverrideResult(over.GetOverrideClip(GetInstanceIDOfManagedObject(originalClip)));
}

MonoObject* AnimatorOverrideController_Internal_GetClip(MonoObject* self, MonoObject* originalClip, uint8_t returnEffectiveClip)
{
    AnimatorOverrideController& over = OverrideControllerOf(self);
    return ManagedOverrideResult(over.GetClip(GetInstanceIDOfManagedObject(originalClip), returnEffectiveClip != 0));
}
} // namespace morix

/*
 * Lets scripts create, read and edit animation clips, and read what any Motion reports about
 * itself. The accessors turn the managed self into its native object, or throw, and forward to it
 * without keeping state here. Longer entry points first translate their arguments: a system type
 * becomes a native type plus script ID, strings and curves become native ones, and events are
 * copied field by field between managed and native form. Range caching, sorting and change
 * notification stay with AnimationClip, so an edit made here has the same effects as one made
 * natively.
 */
#include "Modules/Animation/Clips/AnimationClipBindings.h"

#include <cstdint>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Events/AnimationEvent.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"

namespace morix
{
// The native clip is created registered, then tied to the managed object the script has already
// constructed.
void AnimationClip_Internal_CreateAnimationClip(MonoObject* managed)
{
    FinishObjectMadeByScript(managed, ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
}

// Length is the stop of the range, not its span: a clip with keys from 2 to 5 seconds answers 5,
// not 3. An empty clip has the range {0, 1} and so answers 1.
float AnimationClip_get_length(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).GetLength(); }
float AnimationClip_get_startTime(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).GetRange().start; }
float AnimationClip_get_stopTime(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).GetRange().stop; }
float AnimationClip_get_frameRate(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).GetSampleRate(); }
// A rate below 1e-5 is refused with a message and the old one stays. An accepted rate goes through
// ClipWasModified, which also drops the muscle clip.
void AnimationClip_set_frameRate(MonoObject* self, float rate) { NativeThisOrThrow<AnimationClip>(self).SetSampleRate(rate); }
ClipWrapMode AnimationClip_get_wrapMode(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).GetWrapMode(); }
// Stored as given (the scripts' WrapMode is a 32-bit enum of the same numbers).
void AnimationClip_set_wrapMode(MonoObject* self, ClipWrapMode mode) { NativeThisOrThrow<AnimationClip>(self).SetWrapMode(mode); }
void AnimationClip_INTERNAL_get_localBounds(MonoObject* self, AABB* bounds)
{
    *bounds = NativeThisOrThrow<AnimationClip>(self).GetBounds();
}
// Bounds cross by pointer in both directions. Setting them notifies nobody.
void AnimationClip_INTERNAL_set_localBounds(MonoObject* self, const AABB* bounds)
{
    NativeThisOrThrow<AnimationClip>(self).SetBounds(*bounds);
}
bool AnimationClip_get_legacy(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).IsLegacy(); }
// The flag arrives as a byte, and any nonzero value counts as true. Neither the range nor the
// states are refreshed by the change.
void AnimationClip_set_legacy(MonoObject* self, uint8_t legacy) { NativeThisOrThrow<AnimationClip>(self).SetLegacy(legacy != 0); }
bool AnimationClip_get_humanMotion(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).IsHumanMotion(); }
bool AnimationClip_get_empty(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).IsEmpty(); }
bool AnimationClip_get_hasRootMotion(MonoObject* self) { return NativeThisOrThrow<AnimationClip>(self).HasRootMotion(); }

// These resolve self as a Motion and call virtual methods, so a clip passed here answers through
// its own overrides.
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

void AnimationClip_SetCurve(MonoObject* self, MonoString* relativePath, MonoReflectionType* type, MonoString* propertyName, MonoObject* curve)
{
    AnimationClip& clip = NativeThisOrThrow<AnimationClip>(self);
    if (type == nullptr)
        ThrowNullReferenceException("(null)");
    MonoClass* klass = GetClassFromSystemType(type);
    // A class with no native counterpart leaves this null, and the null is passed on to SetCurve
    // as the type.
    const TypeRecord* native = klass != nullptr ? FindNativeTypeForManagedClass(klass) : nullptr;
    InstanceID script = 0;
    // Script classes share the one MonoBehaviour record, so the type alone cannot tell two of them
    // apart. The instance ID of the script asset completes the binding; for other types it stays
    // 0.
    if (native == MonoBehaviour::GetStaticTypeRecord())
    {
        MonoManager* manager = GetMonoManagerInstance();
        MonoScript* found = manager != nullptr ? manager->FindScriptForClass(klass) : nullptr;
        if (found == nullptr)
        {
            // Leaves before SetCurve, so the clip keeps its curves and nobody is notified.
            MORIX_LOG_ERROR("The script class couldn't be found");
            return;
        }
        script = found->GetInstanceID();
    }
    // A null curve is a valid request: it stays null here and makes SetCurve remove the matching
    // curve instead of setting one.
    const AnimationCurve* native_curve = curve != nullptr ? static_cast<AnimationCurve*>(GetManagedObjectNativePointer(curve)) : nullptr;
    // Passing true for notify makes a change end in ClipWasModified, so playing states and users
    // hear of it at once.
    clip.SetCurve(ConvertManagedStringArgument(relativePath), native, script, ConvertManagedStringArgument(propertyName), native_curve, true);
}

// Events survive this; only the curve lists are emptied.
void AnimationClip_INTERNAL_CALL_ClearCurves(MonoObject* self) { NativeThisOrThrow<AnimationClip>(self).ClearCurves(); }

void AnimationClip_INTERNAL_CALL_EnsureQuaternionContinuity(MonoObject* self)
{
    NativeThisOrThrow<AnimationClip>(self).EnsureQuaternionContinuity();
}

void AnimationClip_AddEventInternal(MonoObject* self, MonoObject* event)
{
    if (event == nullptr)
        ThrowNullReferenceException("%s", "");
    AnimationEvent native;
    AnimationEventFromManaged(event, native);
    // The clip inserts by time, ahead of equals: with events at 1 and 2 seconds, a new one at 2
    // lands between them.
    NativeThisOrThrow<AnimationClip>(self).AddEvent(native);
}

void AnimationClip_SetEventsInternal(MonoObject* self, MonoArray* events)
{
    // Every element converted before the clip is touched.
    const int32_t count = ManagedArrayLength(events);
    dynamic_array<AnimationEvent> natives(kMemTempAlloc);
    natives.resize(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
    {
        MonoObject* element = ManagedArrayObjectElement(events, i);
        // Throwing at this point leaves the clip with its previous events, since the list is
        // handed over only after the loop.
        if (element == nullptr)
            ThrowNullReferenceException("Element %d is null", i);
        AnimationEventFromManaged(element, natives[size_t(i)]);
    }
    // Replaces the whole list, and an empty array therefore clears it. The clip sorts its copy and
    // keeps equal times in the given order: 2, 1, 2 becomes 1, 2, 2 with the first 2 still ahead.
    NativeThisOrThrow<AnimationClip>(self).SetEvents(natives.data(), natives.size());
}

// Builds a new array of new managed events on each call, so scripts must hand changed events back
// through the setter for the clip to see them. Returns null when the event class is not available.
MonoArray* AnimationClip_GetEventsInternal(MonoObject* self)
{
    AnimationClip& clip = NativeThisOrThrow<AnimationClip>(self);
    const AnimationModuleClassTable* classes = GetAnimationModuleClassTable();
    MonoClass* klass = classes != nullptr ? classes->Get(kAnimationClassAnimationEvent) : nullptr;
    if (klass == nullptr)
        return nullptr;
    const int32_t count = int32_t(clip.GetEvents().size());
    MonoArray* array = NewManagedArray(klass, sizeof(void*), uint64_t(count));
    // A failed array allocation skips the loop and returns null; a failed element is passed over
    // and the rest are still filled in.
    for (int32_t i = 0; i < count && array != nullptr; ++i)
    {
        MonoObject* managed = NewManagedObject(klass);
        if (managed == nullptr)
            continue;
        AnimationEventToManaged(clip.GetEvents()[size_t(i)], managed);
        SetManagedArrayObjectElement(array, i, managed);
    }
    return array;
}
} // namespace morix

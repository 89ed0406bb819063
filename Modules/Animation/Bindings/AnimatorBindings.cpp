// The internal calls of "MorixEngine.Animator", "MorixEngine.AnimatorClipInfo",
// "MorixEngine.RuntimeAnimatorController", the two classic calls of
// "MorixEngine.Animations.AnimatorControllerPlayable" and "MorixEngine.AnimatorUtility". Each
// finds the engine object, converts its arguments, calls one Animator operation and converts
// the answer back. Parameter calls by name hash before the receiver check and convert the name
// only to report a failure; every result other than done goes to the Animator's report.
#include "Modules/Animation/Bindings/AnimatorCallFunctions.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Services/PlayableChecks.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorPasses.h"
#include "Modules/Animation/Animator/TransformHierarchyOptimization.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/Human/HumanTrait.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"
#include "Modules/Animation/Records/AnimatorClipInfo.h"
#include "Modules/Animation/Values/StringToHash.h"

namespace morix
{
namespace
{
// Turns the managed receiver into its native Animator and throws when there is none. The result is
// looked up again at each use instead of being kept, so a call made of several steps checks the
// receiver at every step. Calls that must accept a missing Animator use NativeOfManaged instead.
Animator& AnimatorOf(MonoObject* self) { return NativeThisOrThrow<Animator>(self); }

// The length goes along with the characters, so the managed string gets its size from the String
// and not from a search for a terminator.
MonoString* AnimatorTextToManaged(const String& text) { return NewManagedStringWithLength(text.c_str(), uint32_t(text.length())); }

// Takes the result of a parameter call that has already run, so the native work is finished before
// anything is reported. The cast to int32_t keeps the bits: hash 0xFFFFFFFF is reported as -1, the
// same number the script passed in.
void AnimatorReportByHash(MonoObject* self, uint32_t result, uint32_t hash)
{
    // The receiver is resolved a second time here, but only on a failure, so a successful call
    // pays for one lookup.
    if (result != kAnimatorParameterDone)
        AnimatorOf(self).ReportParameterErrorByHash(result, int32_t(hash));
}

// Counterpart of AnimatorReportByHash for calls that got a managed string. It keeps the original
// string object, because the text can't be recovered from the hash alone.
void AnimatorReportByName(MonoObject* self, uint32_t result, MonoString* name)
{
    // Leaving here keeps the string conversion off the normal path, which matters for scripts that
    // set parameters by name every frame.
    if (result == kAnimatorParameterDone)
        return;
    // Held in a local so that the pointer from c_str() stays valid until the report returns.
    const String text = ConvertManagedStringArgument(name);
    AnimatorOf(self).ReportParameterError(result, text.c_str());
}

// The class of a System.Type argument; a null type throws "(null)" before anything else.
MonoClass* BehaviourTypeArgument(MonoReflectionType* type)
{
    if (type == nullptr)
        ThrowNullReferenceException("(null)");
    return GetClassFromSystemType(type);
}

// The parameter class, found by name in the core assembly as scripts see it, or the module's own.
MonoClass* AnimatorParameterClass()
{
    MonoClass* klass = FindManagedClassInAssembly("MorixEngine.dll", "MorixEngine", "AnimatorControllerParameter");
    if (klass == nullptr)
    {
        // The table itself may be absent. The result is then null, and AnimatorParameterArray
        // turns that into an exception; nothing is thrown here, so callers may look the class up
        // before they check their receiver.
        const AnimationModuleClassTable* table = GetAnimationModuleClassTable();
        klass = table != nullptr ? table->Get(kAnimationClassAnimatorControllerParameter) : nullptr;
    }
    return klass;
}

// New objects without a constructor run, their fields set from the parameters.
MonoArray* AnimatorParameterArray(MonoClass* klass, const dynamic_array<AnimatorControllerParameter>& parameters)
{
    // Both callers pass the class on without checking it, so this is where a failed lookup stops.
    // Below this point the class is used for fields, array and objects alike.
    if (klass == nullptr)
    {
        ThrowArgumentException("Cannot unmarshal. No scripting class type for element!");
        return nullptr;
    }
    // The fields by name, so that the managed class's layout is never assumed.
    struct
    {
        uint32_t name, type, defaultFloat, defaultInt, defaultBool;
    } layout{};
    // The two tables run in parallel: entry f of the names fills the slot at entry f of the
    // offsets. A field added to one must be added to the other at the same place, and the loop
    // bound of 5 raised with it.
    const char* const names[] = {"m_Name", "m_Type", "m_DefaultFloat", "m_DefaultInt", "m_DefaultBool"};
    uint32_t* offsets[] = {&layout.name, &layout.type, &layout.defaultFloat, &layout.defaultInt, &layout.defaultBool};
    for (size_t f = 0; f < 5; ++f)
    {
        // All offsets are resolved before the array is created, so a missing field fails the call
        // as a whole and no half-filled array can reach the script.
        MonoClassField* field = GetManagedClassField(klass, names[f]);
        if (field == nullptr)
        {
            ThrowArgumentException("The class AnimatorControllerParameter has no field %s", names[f]);
            return nullptr;
        }
        *offsets[f] = g_ScriptingRuntime.mono_field_get_offset(field);
    }
    // The elements are references to objects, hence the pointer size, unlike the clip info arrays,
    // which hold whole records.
    MonoArray* array = NewManagedArray(klass, int32_t(sizeof(void*)), parameters.size());
    // The null test sits in the loop condition, so a failed allocation skips the filling and null
    // is returned.
    for (size_t i = 0; array != nullptr && i < parameters.size(); ++i)
    {
        MonoObject* object = NewManagedObject(klass);
        // A failed object leaves its slot at null, as managed arrays start out cleared, and the
        // remaining parameters still land at their own indices.
        if (object == nullptr)
            continue;
        // Cleared for each parameter, so a value left unset by the conversion reads as zero and
        // not as that of the parameter before it.
        ManagedAnimatorControllerParameter values{};
        AnimatorControllerParameterToManaged(parameters[i], values);
        // Mono counts field offsets from the start of the object, header included, so they are
        // added to the object pointer itself.
        uint8_t* base = reinterpret_cast<uint8_t*>(object);
        // The name is a managed reference and must be stored through the write barrier; a plain
        // copy would hide the store from the garbage collector. The other four fields are plain
        // numbers and can be copied as bytes.
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(base + layout.name, reinterpret_cast<MonoObject*>(values.m_Name));
        std::memcpy(base + layout.type, &values.m_Type, sizeof(int32_t));
        std::memcpy(base + layout.defaultFloat, &values.m_DefaultFloat, sizeof(float));
        std::memcpy(base + layout.defaultInt, &values.m_DefaultInt, sizeof(int32_t));
        // A managed bool field takes one byte. Copying more would run into whatever field the
        // runtime placed next to it.
        std::memcpy(base + layout.defaultBool, &values.m_DefaultBool, 1);
        SetManagedArrayObjectElement(array, int32_t(i), object);
    }
    return array;
}

// Null when the module's class table is absent or has no such entry. Both users test for that and
// throw, each with its own message.
MonoClass* AnimatorClipInfoClass()
{
    const AnimationModuleClassTable* table = GetAnimationModuleClassTable();
    return table != nullptr ? table->Get(kAnimationClassAnimatorClipInfo) : nullptr;
}

// Builds an array of records, not of object references: each clip is converted straight into the
// array's own storage. The element class must have been checked by the caller, as nothing here
// tests it.
MonoArray* AnimatorClipInfoRecords(const dynamic_array<AnimatorClipInfo>& clips, MonoClass* element)
{
    MonoArray* array = NewManagedArray(element, int32_t(sizeof(AnimatorClipInfoForScripts)), clips.size());
    // The address of element i is found by stepping sizeof(AnimatorClipInfoForScripts) bytes per
    // element, so that size has to match the one the managed class uses in an array.
    for (size_t i = 0; array != nullptr && i < clips.size(); ++i)
        ConvertAnimatorClipInfo(clips[i], *static_cast<AnimatorClipInfoForScripts*>(
                                              ManagedArrayElementAddress(array, int32_t(i), sizeof(AnimatorClipInfoForScripts))));
    return array;
}

// The list's item array replaced only when too short, the first count items written, the
// version bumped and the count set; a list without the core library's fields is refused.
void FillAnimatorClipInfoList(MonoObject* list, const dynamic_array<AnimatorClipInfo>& clips)
{
    // The records are written as 8-byte elements: only a List of AnimatorClipInfo takes them.
    ManagedListLayout layout;
    MonoClass* element = AnimatorClipInfoClass();
    // The order of the tests matters: the layout is filled by the first one, and elementClass
    // means something only after that succeeds. Testing element for null keeps a missing class
    // from matching a list whose element class is null too.
    if (!GetManagedListLayout(list, layout) || element == nullptr || layout.elementClass != element)
    {
        ThrowArgumentException("The list of clip infos is not a List of AnimatorClipInfo");
        return;
    }
    const int32_t count = int32_t(clips.size());
    MonoArray* items = EnsureManagedListItems(list, layout, count);
    // Returning before the count is touched leaves the list with the length it had.
    if (items == nullptr)
        return;
    // Only the first count slots are written. With 2 clips and an item array of 8, slots 2 to 7
    // are not touched by this loop; the count set afterwards hides them from the script.
    for (int32_t i = 0; i < count; ++i)
        ConvertAnimatorClipInfo(clips[size_t(i)], *static_cast<AnimatorClipInfoForScripts*>(
                                                      ManagedArrayElementAddress(items, i, sizeof(AnimatorClipInfoForScripts))));
    // Done last, so the list never claims more records than have been written. With no clips the
    // loop does nothing and the list ends up with a count of 0.
    SetManagedListCount(list, layout, count);
}

// Wrappers of instance IDs into a new array of the class; the ID list is small enough for the
// stack below 2000 bytes, else temporary memory.
MonoArray* BehaviourWrapperArray(MonoClass* klass, const dynamic_array<InstanceID>& ids)
{
    // With 8-byte pointers the stack array has 250 slots. 249 IDs need 1992 bytes and use it; 250
    // IDs need exactly 2000, which is not below the limit, and go to temporary memory.
    constexpr size_t kStackBytes = 2000;
    const size_t bytes = ids.size() * sizeof(MonoObject*);
    MonoObject* stackWrappers[kStackBytes / sizeof(MonoObject*)];
    MonoObject** wrappers =
        bytes < kStackBytes ? stackWrappers : static_cast<MonoObject**>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(MonoObject*)));
    // All wrappers are resolved before the managed array is created, so the script gets either a
    // complete array or an exception, never an array with gaps.
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // A zero ID and an ID without a managed object are treated alike: both give null and end
        // in the exception below.
        wrappers[i] = ids[i] != 0 ? ManagedObjectFromInstanceID(ids[i], kTransferOptionNone) : nullptr;
        if (wrappers[i] == nullptr)
        {
            // The temporary block has to go before the throw, since the release at the end of the
            // function is not reached once the exception takes over. The stack array needs no
            // release, which the pointer comparison tells apart.
            if (wrappers != stackWrappers)
                MORIX_FREE(kMemTempAlloc, wrappers);
            ThrowNullReferenceException("(null)");
        }
    }
    // For an empty ID list no temporary memory is taken, both loops are skipped and the array is
    // created with length 0.
    MonoArray* array = NewManagedArray(klass, int32_t(sizeof(void*)), ids.size());
    for (size_t i = 0; array != nullptr && i < ids.size(); ++i)
        SetManagedArrayObjectElement(array, int32_t(i), wrappers[i]);
    if (wrappers != stackWrappers)
        MORIX_FREE(kMemTempAlloc, wrappers);
    return array;
}

// Resolves a playable handle for the two playable calls at the end. A handle that passes the
// validity check but belongs to another kind of playable gives null instead of an exception, and
// the callers treat that as nothing to list.
AnimatorControllerPlayable* ControllerPlayableOfHandle(const PlayableHandle* handle)
{
    CheckPlayableValid(*handle, false);
    Playable* playable = Playable::FromHandle(*handle);
    // static_cast does not check the type, so the script class is compared first. Without this
    // test another playable would be read as if it were an AnimatorControllerPlayable.
    return playable != nullptr && playable->GetScriptClass() == PlayableManagedClass::AnimatorControllerPlayable
               ? static_cast<AnimatorControllerPlayable*>(playable)
               : nullptr;
}
} // namespace

// The one-to-one forwards.
#define MORIX_ANIMATOR_GETTER(name, type, expression)                                                                                      \
    type Animator_##name(MonoObject* self)                                                                                                 \
    {                                                                                                                                      \
        Animator& animator = AnimatorOf(self);                                                                                             \
        return expression;                                                                                                                 \
    }
// Also serves calls that read: when type is a pointer, value is the place to write to and the
// statement stores the answer through it. Receiver lookup comes before the statement, so a
// throwing receiver leaves the target unwritten.
#define MORIX_ANIMATOR_SETTER(name, type, statement)                                                                                       \
    void Animator_##name(MonoObject* self, type value)                                                                                     \
    {                                                                                                                                      \
        Animator& animator = AnimatorOf(self);                                                                                             \
        statement;                                                                                                                         \
    }

// Managed bools arrive as one byte and are compared with zero, so any nonzero byte counts as true.
// Enums cross as int32_t and are cast without a range check, which leaves odd values to the
// Animator. Vectors and quaternions travel by pointer, and those pointers are dereferenced without
// a test.
MORIX_ANIMATOR_GETTER(get_logWarnings, bool, animator.GetLogWarnings())
MORIX_ANIMATOR_SETTER(set_logWarnings, uint8_t, animator.SetLogWarnings(value != 0))
MORIX_ANIMATOR_GETTER(get_fireEvents, bool, animator.GetFireEvents())
MORIX_ANIMATOR_SETTER(set_fireEvents, uint8_t, animator.SetFireEvents(value != 0))
MORIX_ANIMATOR_GETTER(get_cullingMode, int32_t, int32_t(animator.GetCullingMode()))
MORIX_ANIMATOR_SETTER(set_cullingMode, int32_t, animator.SetCullingMode(static_cast<AnimatorCullingMode>(value)))
MORIX_ANIMATOR_GETTER(get_updateMode, int32_t, animator.GetStoredUpdateMode())
MORIX_ANIMATOR_SETTER(set_updateMode, int32_t, animator.SetUpdateMode(static_cast<AnimatorUpdateMode>(value)))
MORIX_ANIMATOR_GETTER(get_hasTransformHierarchy, bool, animator.GetHasTransformHierarchy())
MORIX_ANIMATOR_GETTER(get_applyRootMotion, bool, animator.GetApplyRootMotion())
MORIX_ANIMATOR_SETTER(set_applyRootMotion, uint8_t, animator.SetApplyRootMotion(value != 0))
MORIX_ANIMATOR_GETTER(get_linearVelocityBlending, bool, animator.GetLinearVelocityBlending())
MORIX_ANIMATOR_SETTER(set_linearVelocityBlending, uint8_t, animator.SetLinearVelocityBlending(value != 0))
MORIX_ANIMATOR_GETTER(get_layersAffectMassCenter, bool, animator.GetLayersAffectMassCenter())
MORIX_ANIMATOR_SETTER(set_layersAffectMassCenter, uint8_t, animator.SetLayersAffectMassCenter(value != 0))
MORIX_ANIMATOR_GETTER(get_leftFeetBottomHeight, float, animator.GetLeftFeetBottomHeight())
MORIX_ANIMATOR_GETTER(get_rightFeetBottomHeight, float, animator.GetRightFeetBottomHeight())
MORIX_ANIMATOR_GETTER(get_allowConstantClipSamplingOptimization, bool, animator.GetAllowConstantClipSamplingOptimization())
MORIX_ANIMATOR_SETTER(set_allowConstantClipSamplingOptimization, uint8_t, animator.SetAllowConstantClipSamplingOptimization(value != 0))
MORIX_ANIMATOR_GETTER(get_hasRootMotion, bool, animator.HasRootMotion())
MORIX_ANIMATOR_GETTER(get_isRootPositionOrRotationControlledByCurves, bool, animator.IsRootPositionOrRotationControlledByCurves())
MORIX_ANIMATOR_GETTER(get_humanScale, float, animator.GetHumanScale())
MORIX_ANIMATOR_GETTER(get_isInitialized, bool, animator.IsInitialized())
MORIX_ANIMATOR_GETTER(get_isOptimizable, bool, animator.IsOptimizable())
MORIX_ANIMATOR_GETTER(get_isHuman, bool, animator.IsHuman())
MORIX_ANIMATOR_GETTER(get_playbackTime, float, animator.GetPlaybackTime())
MORIX_ANIMATOR_SETTER(set_playbackTime, float, animator.SetPlaybackTime(value))
MORIX_ANIMATOR_GETTER(get_recorderStartTime, float, animator.GetRecorderStartTime())
MORIX_ANIMATOR_GETTER(get_recorderStopTime, float, animator.GetRecorderStopTime())
MORIX_ANIMATOR_GETTER(get_recorderMode, int32_t, int32_t(animator.GetRecorderMode()))
MORIX_ANIMATOR_GETTER(get_hasBoundPlayables, bool, animator.HasBoundPlayables())
MORIX_ANIMATOR_GETTER(get_layerCount, int32_t, animator.GetLayerCount())
MORIX_ANIMATOR_GETTER(get_feetPivotActive, float, animator.GetFeetPivotActive())
MORIX_ANIMATOR_SETTER(set_feetPivotActive, float, animator.SetFeetPivotActive(value))
MORIX_ANIMATOR_GETTER(get_pivotWeight, float, animator.GetPivotWeight())
MORIX_ANIMATOR_GETTER(get_isMatchingTarget, bool, animator.IsMatchingTarget())
MORIX_ANIMATOR_GETTER(get_speed, float, animator.GetSpeed())
MORIX_ANIMATOR_SETTER(set_speed, float, animator.SetSpeed(value))
MORIX_ANIMATOR_GETTER(get_stabilizeFeet, bool, animator.GetStabilizeFeet())
MORIX_ANIMATOR_SETTER(set_stabilizeFeet, uint8_t, animator.SetStabilizeFeet(value != 0))
MORIX_ANIMATOR_GETTER(get_gravityWeight, float, animator.GetGravityWeight())
MORIX_ANIMATOR_GETTER(get_parameterCount, int32_t, animator.GetParameterCount())
MORIX_ANIMATOR_GETTER(CheckIfInIKPassInternal, bool, animator.CheckIfInIKPass())
MORIX_ANIMATOR_SETTER(StartRecording, int32_t, animator.StartRecording(value))
MORIX_ANIMATOR_SETTER(InterruptMatchTarget, uint8_t, animator.InterruptMatchTarget(value != 0))
MORIX_ANIMATOR_SETTER(INTERNAL_set_rootPosition, const Vector3f*, animator.SetRootPosition(*value))
MORIX_ANIMATOR_SETTER(INTERNAL_set_rootRotation, const Quaternionf*, animator.SetRootRotation(*value))
MORIX_ANIMATOR_SETTER(INTERNAL_get_rootPosition, Vector3f*, *value = animator.GetRootPosition())
MORIX_ANIMATOR_SETTER(INTERNAL_get_rootRotation, Quaternionf*, *value = animator.GetRootRotation())
MORIX_ANIMATOR_SETTER(INTERNAL_get_deltaPosition, Vector3f*, *value = animator.GetDeltaPosition())
MORIX_ANIMATOR_SETTER(INTERNAL_get_deltaRotation, Quaternionf*, *value = animator.GetDeltaRotation())
MORIX_ANIMATOR_SETTER(INTERNAL_get_velocity, Vector3f*, *value = animator.GetVelocity())
MORIX_ANIMATOR_SETTER(INTERNAL_get_angularVelocity, Vector3f*, *value = animator.GetAngularVelocity())
MORIX_ANIMATOR_SETTER(INTERNAL_get_pivotPosition, Vector3f*, *value = animator.GetPivotPosition())
MORIX_ANIMATOR_SETTER(INTERNAL_get_targetPosition, Vector3f*, *value = animator.GetTargetPosition())
MORIX_ANIMATOR_SETTER(INTERNAL_get_targetRotation, Quaternionf*, *value = animator.GetTargetRotation())
MORIX_ANIMATOR_SETTER(INTERNAL_CALL_GetBodyPositionInternal, Vector3f*, *value = animator.GetBodyPosition())
MORIX_ANIMATOR_SETTER(INTERNAL_CALL_SetBodyPositionInternal, const Vector3f*, animator.SetBodyPosition(*value))
MORIX_ANIMATOR_SETTER(INTERNAL_CALL_GetBodyRotationInternal, Quaternionf*, *value = animator.GetBodyRotation())
MORIX_ANIMATOR_SETTER(INTERNAL_CALL_SetBodyRotationInternal, const Quaternionf*, animator.SetBodyRotation(*value))
MORIX_ANIMATOR_SETTER(INTERNAL_CALL_SetLookAtPositionInternal, const Vector3f*, animator.SetLookAtPosition(*value))
#undef MORIX_ANIMATOR_SETTER
#undef MORIX_ANIMATOR_GETTER

// A script's own step of the Animator: state machines, pose and write-back at once.
void Animator_Update(MonoObject* self, float deltaTime) { RunAnimatorManualUpdate(AnimatorOf(self), deltaTime); }

void Animator_ClearInternalControllerPlayable(MonoObject* self) { AnimatorOf(self).ClearInternalControllerPlayable(); }
void Animator_StopRecording(MonoObject* self) { AnimatorOf(self).StopRecording(); }
void Animator_StartPlayback(MonoObject* self) { AnimatorOf(self).StartPlayback(); }
void Animator_StopPlayback(MonoObject* self) { AnimatorOf(self).StopPlayback(); }

// From "OnAnimatorMove", inside the root-motion step, the frame's motion moves the transform; from
// anywhere else the call changes nothing.
void Animator_ApplyBuiltinRootMotion(MonoObject* self) { ApplyBuiltinRootMotion(AnimatorOf(self)); }

// Layer, target, goal and hint numbers are handed on exactly as the script gave them in this and
// the following calls; no range is checked on this side.
bool Animator_IsInTransition(MonoObject* self, int32_t layer) { return AnimatorOf(self).IsInTransition(layer); }
void Animator_SetTarget(MonoObject* self, int32_t target, float normalizedTime) { AnimatorOf(self).SetTarget(target, normalizedTime); }

// The three structures come in by pointer and are passed on by dereference, so each pointer must
// refer to a real value. The two times keep their order, start before target.
void Animator_INTERNAL_CALL_MatchTarget(MonoObject* self, const Vector3f* position, const Quaternionf* rotation, int32_t bodyPart,
                                        const MatchTargetWeightMask* mask, float startNormalizedTime, float targetNormalizedTime)
{
    AnimatorOf(self).MatchTarget(*position, *rotation, bodyPart, *mask, startNormalizedTime, targetNormalizedTime);
}

float Animator_GetLayerWeight(MonoObject* self, int32_t layer) { return AnimatorOf(self).GetLayerWeight(layer); }
void Animator_SetLayerWeight(MonoObject* self, int32_t layer, float weight) { AnimatorOf(self).SetLayerWeight(layer, weight); }
bool Animator_HasState(MonoObject* self, int32_t layer, int32_t stateID) { return AnimatorOf(self).HasState(layer, stateID); }
// This call and the next differ only in the flag: true counts the clips of the current state,
// false those of the next one.
int32_t Animator_GetCurrentAnimatorClipInfoCount(MonoObject* self, int32_t layer)
{
    return AnimatorOf(self).GetAnimatorClipInfoCount(layer, true);
}
int32_t Animator_GetNextAnimatorClipInfoCount(MonoObject* self, int32_t layer)
{
    return AnimatorOf(self).GetAnimatorClipInfoCount(layer, false);
}

// The IK goal calls come as getter and setter for position, rotation and the two weights, all
// selected by the same goal number. Position and rotation use pointers, the weights plain floats.
void Animator_INTERNAL_CALL_GetIKPositionInternal(MonoObject* self, int32_t goal, Vector3f* value)
{
    *value = AnimatorOf(self).GetIKPosition(goal);
}
void Animator_INTERNAL_CALL_SetIKPositionInternal(MonoObject* self, int32_t goal, const Vector3f* value)
{
    AnimatorOf(self).SetIKPosition(goal, *value);
}
void Animator_INTERNAL_CALL_GetIKRotationInternal(MonoObject* self, int32_t goal, Quaternionf* value)
{
    *value = AnimatorOf(self).GetIKRotation(goal);
}
void Animator_INTERNAL_CALL_SetIKRotationInternal(MonoObject* self, int32_t goal, const Quaternionf* value)
{
    AnimatorOf(self).SetIKRotation(goal, *value);
}
float Animator_GetIKPositionWeightInternal(MonoObject* self, int32_t goal) { return AnimatorOf(self).GetIKPositionWeight(goal); }
void Animator_SetIKPositionWeightInternal(MonoObject* self, int32_t goal, float weight)
{
    AnimatorOf(self).SetIKPositionWeight(goal, weight);
}
float Animator_GetIKRotationWeightInternal(MonoObject* self, int32_t goal) { return AnimatorOf(self).GetIKRotationWeight(goal); }
void Animator_SetIKRotationWeightInternal(MonoObject* self, int32_t goal, float weight)
{
    AnimatorOf(self).SetIKRotationWeight(goal, weight);
}
// Hints have a numbering of their own, apart from the goals above, and offer a position and a
// weight but no rotation.
void Animator_INTERNAL_CALL_GetIKHintPositionInternal(MonoObject* self, int32_t hint, Vector3f* value)
{
    *value = AnimatorOf(self).GetIKHintPosition(hint);
}
void Animator_INTERNAL_CALL_SetIKHintPositionInternal(MonoObject* self, int32_t hint, const Vector3f* value)
{
    AnimatorOf(self).SetIKHintPosition(hint, *value);
}
float Animator_GetHintWeightPositionInternal(MonoObject* self, int32_t hint) { return AnimatorOf(self).GetIKHintPositionWeight(hint); }
void Animator_SetIKHintPositionWeightInternal(MonoObject* self, int32_t hint, float weight)
{
    AnimatorOf(self).SetIKHintPositionWeight(hint, weight);
}

// Calls with rules of their own.

bool Animator_IsControlled(MonoObject*) { return false; }
// Writing the recorder times has no effect: both setters ignore the value and even the receiver,
// so they don't throw for a missing Animator. The matching getters do read from the Animator.
void Animator_set_recorderStartTime(MonoObject*, float) {}
void Animator_set_recorderStopTime(MonoObject*, float) {}

// Scripts hold the hash as a signed int, so every ID call casts it to uint32_t for the lookup,
// which keeps the bits: -1 becomes 0xFFFFFFFF. The setter runs first, as an argument, and its
// result decides whether anything is reported.
void Animator_SetFloatID(MonoObject* self, int32_t id, float value)
{
    AnimatorReportByHash(self, AnimatorOf(self).SetFloat(uint32_t(id), value), uint32_t(id));
}
void Animator_SetIntegerID(MonoObject* self, int32_t id, int32_t value)
{
    AnimatorReportByHash(self, AnimatorOf(self).SetInteger(uint32_t(id), value), uint32_t(id));
}
void Animator_SetBoolID(MonoObject* self, int32_t id, uint8_t value)
{
    AnimatorReportByHash(self, AnimatorOf(self).SetBool(uint32_t(id), value != 0), uint32_t(id));
}
void Animator_SetTriggerID(MonoObject* self, int32_t id)
{
    AnimatorReportByHash(self, AnimatorOf(self).SetTrigger(uint32_t(id)), uint32_t(id));
}
void Animator_ResetTriggerID(MonoObject* self, int32_t id)
{
    AnimatorReportByHash(self, AnimatorOf(self).ResetTrigger(uint32_t(id)), uint32_t(id));
}
// Same path as the undamped setter, with the two damping values passed through unchanged and the
// same result codes reported.
void Animator_SetFloatIDDamp(MonoObject* self, int32_t id, float value, float dampTime, float deltaTime)
{
    AnimatorReportByHash(self, AnimatorOf(self).SetFloatDamp(uint32_t(id), value, dampTime, deltaTime), uint32_t(id));
}
float Animator_GetFloatID(MonoObject* self, int32_t id)
{
    // Starts at zero so that the script receives a defined value even when the lookup fails and
    // leaves it unwritten. The getters for integers and bools do the same with 0 and false.
    float value = 0.0f;
    AnimatorReportByHash(self, AnimatorOf(self).GetFloat(uint32_t(id), value), uint32_t(id));
    return value;
}
int32_t Animator_GetIntegerID(MonoObject* self, int32_t id)
{
    int32_t value = 0;
    AnimatorReportByHash(self, AnimatorOf(self).GetInteger(uint32_t(id), value), uint32_t(id));
    return value;
}
bool Animator_GetBoolID(MonoObject* self, int32_t id)
{
    bool value = false;
    AnimatorReportByHash(self, AnimatorOf(self).GetBool(uint32_t(id), value), uint32_t(id));
    return value;
}

void Animator_SetFloatString(MonoObject* self, MonoString* name, float value)
{
    // A statement of its own, so that the hashing is certain to come before the receiver lookup.
    // Folded into the call below, the order would be up to the language's evaluation rules. The
    // other calls by name keep the same two steps.
    const uint32_t hash = StringToHash(name);
    AnimatorReportByName(self, AnimatorOf(self).SetFloat(hash, value), name);
}
void Animator_SetIntegerString(MonoObject* self, MonoString* name, int32_t value)
{
    const uint32_t hash = StringToHash(name);
    AnimatorReportByName(self, AnimatorOf(self).SetInteger(hash, value), name);
}
void Animator_SetBoolString(MonoObject* self, MonoString* name, uint8_t value)
{
    const uint32_t hash = StringToHash(name);
    AnimatorReportByName(self, AnimatorOf(self).SetBool(hash, value != 0), name);
}
void Animator_SetTriggerString(MonoObject* self, MonoString* name)
{
    const uint32_t hash = StringToHash(name);
    AnimatorReportByName(self, AnimatorOf(self).SetTrigger(hash), name);
}
void Animator_ResetTriggerString(MonoObject* self, MonoString* name)
{
    const uint32_t hash = StringToHash(name);
    AnimatorReportByName(self, AnimatorOf(self).ResetTrigger(hash), name);
}
void Animator_SetFloatStringDamp(MonoObject* self, MonoString* name, float value, float dampTime, float deltaTime)
{
    // The name is hashed once, and that hash alone drives the damped setter; the string object is
    // kept just for a possible report.
    const uint32_t hash = StringToHash(name);
    AnimatorReportByName(self, AnimatorOf(self).SetFloatDamp(hash, value, dampTime, deltaTime), name);
}
float Animator_GetFloatString(MonoObject* self, MonoString* name)
{
    const uint32_t hash = StringToHash(name);
    // The default is returned after a reported failure too, so a script can't tell a missing float
    // parameter from one that holds 0 by the value alone.
    float value = 0.0f;
    AnimatorReportByName(self, AnimatorOf(self).GetFloat(hash, value), name);
    return value;
}
int32_t Animator_GetIntegerString(MonoObject* self, MonoString* name)
{
    const uint32_t hash = StringToHash(name);
    int32_t value = 0;
    AnimatorReportByName(self, AnimatorOf(self).GetInteger(hash, value), name);
    return value;
}
bool Animator_GetBoolString(MonoObject* self, MonoString* name)
{
    const uint32_t hash = StringToHash(name);
    bool value = false;
    AnimatorReportByName(self, AnimatorOf(self).GetBool(hash, value), name);
    return value;
}

// The native result has three meanings here: curve-driven gives true, done gives false in silence,
// and anything else is reported and gives false.
bool Animator_IsParameterControlledByCurveID(MonoObject* self, int32_t id)
{
    const uint32_t result = AnimatorOf(self).IsParameterControlledByCurve(uint32_t(id));
    // Must be tested before the report. Curve-driven is an answer and not an error, but the report
    // helper takes every result other than done for a failure.
    if (result == kAnimatorParameterCurveDriven)
        return true;
    AnimatorReportByHash(self, result, uint32_t(id));
    return false;
}
bool Animator_IsParameterControlledByCurveString(MonoObject* self, MonoString* name)
{
    const uint32_t hash = StringToHash(name);
    const uint32_t result = AnimatorOf(self).IsParameterControlledByCurve(hash);
    // Same early exit as in the call by ID, which here also spares the conversion of the name.
    if (result == kAnimatorParameterCurveDriven)
        return true;
    AnimatorReportByName(self, result, name);
    return false;
}

void Animator_Play(MonoObject* self, int32_t stateID, int32_t layer, float normalizedTime)
{
    // Play is a cross-fade with a duration of 0. The arguments also change places: state 5 on
    // layer 0 at time 0.5 becomes CrossFade(0, 5, 0.5, 0, 0). State and layer are both int32_t, so
    // the compiler would not notice a swap.
    AnimatorOf(self).CrossFade(layer, stateID, normalizedTime, 0.0f, 0.0f);
}
void Animator_PlayInFixedTime(MonoObject* self, int32_t stateID, int32_t layer, float fixedTime)
{
    // The same reduction for times given in fixed time: the start time takes third place, and
    // duration and transition time are 0.
    AnimatorOf(self).CrossFadeInFixedTime(layer, stateID, fixedTime, 0.0f, 0.0f);
}
void Animator_CrossFade(MonoObject* self, int32_t stateID, int32_t layer, float transitionDuration, float normalizedTime,
                        float normalizedTransitionTime)
{
    // Two pairs are reordered: layer goes before state, and start time before duration. A script
    // call with state 5, layer 1, duration 0.25, start 0.5 and transition time 0 arrives as
    // CrossFade(1, 5, 0.5, 0.25, 0).
    AnimatorOf(self).CrossFade(layer, stateID, normalizedTime, transitionDuration, normalizedTransitionTime);
}
void Animator_CrossFadeInFixedTime(MonoObject* self, int32_t stateID, int32_t layer, float transitionDuration, float fixedTime,
                                   float normalizedTransitionTime)
{
    // Reordered just like the normalized version, with fixedTime ahead of the duration. The last
    // argument remains a normalized time even here.
    AnimatorOf(self).CrossFadeInFixedTime(layer, stateID, fixedTime, transitionDuration, normalizedTransitionTime);
}

void Animator_Rebind(MonoObject* self) { AnimatorOf(self).Rebind(true); }

// One by one, the receiver checked again before each: a script cannot run in between, but the
// Animator's own setters are the same calls scripts make one at a time.
void Animator_SetLookAtWeightInternal(MonoObject* self, float weight, float bodyWeight, float headWeight, float eyesWeight,
                                      float clampWeight)
{
    // The overall weight is not stored by itself but multiplied into the body, head and eyes
    // weights. With weight 0.5 and bodyWeight 0.4 the Animator gets 0.2, so it holds only the
    // products.
    AnimatorOf(self).SetLookAtBodyWeight(bodyWeight * weight);
    AnimatorOf(self).SetLookAtHeadWeight(headWeight * weight);
    AnimatorOf(self).SetLookAtEyesWeight(eyesWeight * weight);
    // The clamp weight is passed unscaled, so lowering the overall weight leaves it as it was
    // given.
    AnimatorOf(self).SetLookAtClampWeight(clampWeight);
}

void Animator_INTERNAL_CALL_SetBoneLocalRotationInternal(MonoObject* self, int32_t humanBoneID, const Quaternionf* rotation)
{
    // Scripts number the human bones differently from the Animator, so the number is translated
    // before use. Passing humanBoneID on directly could address another bone.
    const int32_t bone = HumanTrait::BoneIndexFromPublic(humanBoneID);
    AnimatorOf(self).SetBoneLocalRotation(bone, *rotation);
}

MonoObject* Animator_GetBoneTransformInternal(MonoObject* self, int32_t humanBoneID)
{
    // Uses the same translation as the rotation setter, so one bone number means the same bone in
    // both calls.
    const int32_t bone = HumanTrait::BoneIndexFromPublic(humanBoneID);
    return GetOrCreateManagedObject(AnimatorOf(self).GetBoneTransform(bone));
}

bool Animator_IsBoneTransform(MonoObject* self, MonoObject* transform)
{
    // Looked up without a throw, unlike the receiver: a transform that has no native object
    // reaches the Animator as a null pointer and does not raise an exception here.
    Transform* native = NativeOfManaged<Transform>(transform);
    return AnimatorOf(self).IsBoneTransform(native);
}

// The current and next variants share one native call and differ only in the selector. The record
// is returned by value in whatever state that call leaves it.
AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    AnimatorStateInfo info;
    AnimatorOf(self).GetAnimatorStateInfo(layer, int32_t(AnimatorStateSelector::kCurrent), info);
    return info;
}
AnimatorStateInfo Animator_GetNextAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    AnimatorStateInfo info;
    AnimatorOf(self).GetAnimatorStateInfo(layer, int32_t(AnimatorStateSelector::kNext), info);
    return info;
}
AnimatorTransitionInfo Animator_GetAnimatorTransitionInfo(MonoObject* self, int32_t layer)
{
    AnimatorTransitionInfo info;
    AnimatorOf(self).GetAnimatorTransitionInfo(layer, info);
    return info;
}

namespace
{
// Common body of the two array calls. Receiver and element class are both checked before any clip
// is collected, so a failure costs no work.
MonoArray* AnimatorClipInfoArray(MonoObject* self, int32_t layer, bool current)
{
    Animator& animator = AnimatorOf(self);
    MonoClass* element = AnimatorClipInfoClass();
    if (element == nullptr)
    {
        ThrowArgumentException("Cannot unmarshal. No scripting class type for element!");
        return nullptr;
    }
    // The native records live in temporary memory only until they are converted; the managed array
    // holds its own copies.
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    animator.GetAnimatorClipInfo(layer, current, clips);
    return AnimatorClipInfoRecords(clips, element);
}
} // namespace

MonoArray* Animator_GetCurrentAnimatorClipInfo(MonoObject* self, int32_t layer) { return AnimatorClipInfoArray(self, layer, true); }
MonoArray* Animator_GetNextAnimatorClipInfo(MonoObject* self, int32_t layer) { return AnimatorClipInfoArray(self, layer, false); }

// Variant that fills a list owned by the script, so a list that is long enough can be used again
// without a new array. The clips are collected first and the list's type is checked afterwards, in
// FillAnimatorClipInfoList.
void Animator_GetAnimatorClipInfoInternal(MonoObject* self, int32_t layer, uint8_t current, MonoObject* list)
{
    Animator& animator = AnimatorOf(self);
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    animator.GetAnimatorClipInfo(layer, current != 0, clips);
    FillAnimatorClipInfoList(list, clips);
}

MonoArray* Animator_get_parameters(MonoObject* self)
{
    // Looked up first but judged last: a null class is not reported until AnimatorParameterArray
    // runs, so a missing receiver raises its exception before a missing class does.
    MonoClass* klass = AnimatorParameterClass();
    Animator& animator = AnimatorOf(self);
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    animator.GetParameters(parameters);
    return AnimatorParameterArray(klass, parameters);
}

MonoObject* Animator_GetBehaviour(MonoObject* self, MonoReflectionType* type)
{
    // The type is checked ahead of the receiver, so a call with a null type on a missing Animator
    // fails because of the type.
    MonoClass* klass = BehaviourTypeArgument(type);
    return GetOrCreateManagedObject(AnimatorOf(self).GetBehaviour(klass));
}

MonoArray* Animator_InternalGetBehaviours(MonoObject* self, MonoReflectionType* type)
{
    MonoClass* klass = BehaviourTypeArgument(type);
    // The search returns instance IDs rather than pointers; BehaviourWrapperArray then turns each
    // into its managed object and throws if one has none.
    const dynamic_array<InstanceID> ids = AnimatorOf(self).GetBehaviours(klass);
    return BehaviourWrapperArray(klass, ids);
}

MonoArray* Animator_InternalGetBehavioursByKey(MonoObject* self, int32_t fullPathHash, int32_t layer, MonoReflectionType* type)
{
    MonoClass* klass = BehaviourTypeArgument(type);
    // The lookup goes by state path hash and layer alone. The class takes no part in it and only
    // sets the element type of the resulting array.
    const dynamic_array<InstanceID> ids = AnimatorOf(self).GetBehavioursByKey(fullPathHash, layer);
    return BehaviourWrapperArray(klass, ids);
}

// The output is reset first and the receiver is looked up without a throw. A script asking a
// missing Animator for its graph therefore gets a default handle instead of an exception.
void Animator_INTERNAL_CALL_InternalGetCurrentGraph(MonoObject* self, PlayableGraphHandle* graph)
{
    *graph = PlayableGraphHandle();
    if (Animator* animator = NativeOfManaged<Animator>(self))
        *graph = animator->GetCurrentGraph();
}

int32_t Animator_GetLayerIndex(MonoObject* self, MonoString* name)
{
    // Converted before the receiver is checked. The native search takes pointer and length, and
    // the local String keeps both valid while it runs.
    const String text = ConvertManagedStringArgument(name);
    return AnimatorOf(self).GetLayerIndex(text.c_str(), text.length());
}
MonoString* Animator_GetLayerName(MonoObject* self, int32_t layer) { return AnimatorTextToManaged(AnimatorOf(self).GetLayerName(layer)); }
MonoString* Animator_ResolveHash(MonoObject* self, int32_t hash) { return AnimatorTextToManaged(AnimatorOf(self).ResolveHash(hash)); }
MonoString* Animator_GetStats(MonoObject* self) { return AnimatorTextToManaged(AnimatorOf(self).GetStats()); }

MonoObject* Animator_get_avatar(MonoObject* self) { return GetOrCreateManagedObject(AnimatorOf(self).GetAvatar()); }
MonoObject* Animator_get_runtimeAnimatorController(MonoObject* self)
{
    return GetOrCreateManagedObject(AnimatorOf(self).GetRuntimeAnimatorController());
}
MonoObject* Animator_get_avatarRoot(MonoObject* self) { return GetOrCreateManagedObject(AnimatorOf(self).GetAvatarRoot()); }
void Animator_set_avatar(MonoObject* self, MonoObject* avatar)
{
    Object* object = NativeOfManaged<Object>(avatar);
    // static_cast trusts its input, so the native type is tested first. An object of another type
    // is handled like no object at all: the Animator's avatar is set to null and no exception is
    // raised.
    AnimatorOf(self).SetAvatar(object != nullptr && object->IsDerivedFrom(Avatar::GetStaticTypeRecord()) ? static_cast<Avatar*>(object)
                                                                                                         : nullptr);
}
void Animator_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller)
{
    Object* object = NativeOfManaged<Object>(controller);
    // Accepts RuntimeAnimatorController and the types derived from it. As with the avatar,
    // anything else sets the controller to null, so a wrong object replaces the current controller
    // rather than leaving it in place.
    AnimatorOf(self).SetRuntimeAnimatorController(object != nullptr &&
                                                          object->IsDerivedFrom(RuntimeAnimatorController::GetStaticTypeRecord())
                                                      ? static_cast<RuntimeAnimatorController*>(object)
                                                      : nullptr);
}

MonoObject* AnimatorClipInfo_ClipInstanceToScriptingObject(int32_t instanceID)
{
    // Zero stands for no clip and gives null without a lookup.
    return instanceID != 0 ? ManagedObjectFromInstanceID(InstanceID(instanceID), kTransferOptionNone) : nullptr;
}

MonoArray* RuntimeAnimatorController_get_animationClips(MonoObject* self)
{
    RuntimeAnimatorController& controller = NativeThisOrThrow<RuntimeAnimatorController>(self);
    const AnimationClipList clips = controller.GetAnimationClips();
    // The managed element class is derived from the native AnimationClip type, so the array is
    // typed even when the controller has no clips.
    MonoClass* klass = FindManagedClassForNativeType(AnimationClip::GetStaticTypeRecord());
    MonoArray* array = NewManagedArray(klass, int32_t(sizeof(void*)), clips.size());
    for (size_t i = 0; array != nullptr && i < clips.size(); ++i)
    {
        const InstanceID id = clips[i].m_InstanceID;
        // A clip with ID 0 keeps its place as a null element, so index i in the array still
        // matches index i in the controller's list. This differs from BehaviourWrapperArray, where
        // a missing object ends the call.
        SetManagedArrayObjectElement(array, int32_t(i), id != 0 ? ManagedObjectFromInstanceID(id, kTransferOptionNone) : nullptr);
    }
    return array;
}

void AnimatorControllerPlayable_INTERNAL_CALL_GetAnimatorClipInfoInternal(PlayableHandle* handle, int32_t layer, uint8_t current,
                                                                          MonoObject* list)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOfHandle(handle);
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    // With a playable of another kind the clip list stays empty, and the fill below still runs,
    // which sets the script's list to a count of 0 instead of leaving old entries in it.
    if (playable != nullptr)
        playable->GetAnimatorClipInfo(layer, current != 0, clips);
    FillAnimatorClipInfoList(list, clips);
}

// The handle is checked before the class is looked up, so an invalid handle fails first. A valid
// playable of another kind yields an array built from no parameters.
MonoArray* AnimatorControllerPlayable_INTERNAL_CALL_GetParametersArrayInternal(PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = ControllerPlayableOfHandle(handle);
    MonoClass* klass = AnimatorParameterClass();
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    if (playable != nullptr)
        playable->GetParameters(parameters);
    return AnimatorParameterArray(klass, parameters);
}

// The names are converted first; a null array exposes nothing.
void AnimatorUtility_OptimizeTransformHierarchy(MonoObject* gameObject, MonoArray* exposedTransforms)
{
    // Owns the converted names for the whole call, since the optimization receives only a pointer
    // and a count into this array.
    dynamic_array<String> names(kMemTempAlloc);
    if (exposedTransforms != nullptr)
        ManagedStringArrayToStringVector(exposedTransforms, names);
    // The GameObject is resolved only now, after the conversion. With a null array the count
    // passed is 0.
    OptimizeTransformHierarchy(NativeThisOrThrow<GameObject>(gameObject), names.data(), names.size());
}

void AnimatorUtility_DeoptimizeTransformHierarchy(MonoObject* gameObject)
{
    DeoptimizeTransformHierarchy(NativeThisOrThrow<GameObject>(gameObject));
}
} // namespace morix

/*
 * Each managed call enters through a small free function that turns the script object into its
 * native director, converts the arguments and makes one call on the component. Object arguments
 * become native pointers on the way in, and object results go back as managed wrappers, with null
 * standing for no object. The functions keep no state between calls, so the rules of playback and
 * binding belong to the component. One macro list pairs the managed names with these functions,
 * and the registrar at the end hands over the two tables generated from it.
 */
#include "Modules/Director/PlayableDirectorBindings.h"

#include <cstdint>

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Director/PlayableDirector.h"

namespace morix
{
namespace
{
// Returns a reference, so the callers need no null check of their own: when the native object is
// missing, the exception leaves before the member call behind the dot is made.
PlayableDirector& Director(MonoObject* self) { return NativeThisOrThrow<PlayableDirector>(self); }

// Null is a normal input here, so the getters can pass on a failed lookup as it is and the script
// receives null instead of a wrapper.
MonoObject* Managed(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }

// A property name passed by reference: its first field is the id.
int32_t PropertyID(const int32_t* name) { return name != nullptr ? *name : 0; }

void PlayableDirector_SetPlayableAssetInternal(MonoObject* self, MonoObject* asset)
{
    // The argument is converted as a plain Object, so this layer does not check that it is a
    // playable asset.
    Director(self).SetPlayableAsset(NativeOfManaged<Object>(asset));
}
MonoObject* PlayableDirector_GetPlayableAssetInternal(MonoObject* self)
{
    // The director gives the asset's instance id, not a pointer, so the object is looked up anew
    // on each call. An id of 0 means no asset and skips the lookup.
    const InstanceID asset = Director(self).GetPlayableAssetID();
    return Managed(asset != 0 ? DereferenceInstanceID(asset) : nullptr);
}
void PlayableDirector_SetReferenceValue(MonoObject* self, const int32_t* name, MonoObject* value)
{
    // The director is resolved before the value is looked at, so a call on a destroyed director
    // throws without converting the argument.
    PlayableDirector& director = Director(self);
    // The object the argument names now: a wrapper whose object is gone stores 0.
    Object* native = NativeOfManaged<Object>(value);
    // Without a native object the call is still made, with a null pointer. Nothing here turns a
    // null value into ClearReferenceValue.
    director.SetReferenceValue(PropertyID(name), native != nullptr ? DereferenceInstanceID(native->GetInstanceID()) : nullptr);
}
// The result and idValid answer different questions: idValid tells whether the name has an entry,
// the result is the object that entry leads to now. An entry whose object was destroyed gives null
// with idValid 1, while an unknown name gives null with idValid 0.
MonoObject* PlayableDirector_GetReferenceValue(MonoObject* self, const int32_t* name, uint8_t* idValid)
{
    bool found = false;
    const InstanceID value = Director(self).GetReferenceValue(PropertyID(name), found);
    // Written for both outcomes, so the caller's byte never keeps a value from an earlier lookup.
    // A caller that passes no pointer still gets the object.
    if (idValid != nullptr)
        *idValid = found ? 1 : 0;
    return Managed(value != 0 ? DereferenceInstanceID(value) : nullptr);
}
// A null value is a binding to nothing and does not remove the key: afterwards HasGenericBinding
// answers true for it and GetGenericBinding gives null.
void PlayableDirector_SetGenericBinding(MonoObject* self, MonoObject* key, MonoObject* value)
{
    Director(self).SetGenericBinding(NativeOfManaged<Object>(key), NativeOfManaged<Object>(value));
}
MonoObject* PlayableDirector_GetGenericBinding(MonoObject* self, MonoObject* key)
{
    // A key that was never bound and a key bound to nothing both give null here. HasGenericBinding
    // tells the two apart.
    return Managed(Director(self).GetGenericBinding(NativeOfManaged<Object>(key)));
}
bool PlayableDirector_HasGenericBinding(MonoObject* self, MonoObject* key)
{
    return Director(self).HasGenericBinding(NativeOfManaged<Object>(key));
}

// The managed enums travel as their 32-bit numbers.
void PlayableDirector_set_timeUpdateMode(MonoObject* self, GraphTimeUpdateMode mode) { Director(self).SetTimeUpdateMode(mode); }
// The number is the one the managed enum uses: 2, for example, is what scripts see as
// UnscaledGameTime.
int32_t PlayableDirector_get_timeUpdateMode(MonoObject* self) { return Director(self).GetTimeUpdateMode(); }
void PlayableDirector_set_time(MonoObject* self, double time) { Director(self).SetTime(time); }
double PlayableDirector_get_time(MonoObject* self) { return Director(self).GetTime(); }
// This is the time that Stop returns to, whereas set_time moves the current position.
void PlayableDirector_set_initialTime(MonoObject* self, double time) { Director(self).SetInitialTime(time); }
double PlayableDirector_get_initialTime(MonoObject* self) { return Director(self).GetInitialTime(); }
double PlayableDirector_get_duration(MonoObject* self) { return Director(self).GetDuration(); }
void PlayableDirector_Evaluate(MonoObject* self) { Director(self).Evaluate(); }
void PlayableDirector_Play(MonoObject* self) { Director(self).Play(); }
void PlayableDirector_Stop(MonoObject* self) { Director(self).Stop(); }
void PlayableDirector_Pause(MonoObject* self) { Director(self).Pause(); }
void PlayableDirector_Resume(MonoObject* self) { Director(self).Resume(); }
void PlayableDirector_RebuildGraph(MonoObject* self) { Director(self).RebuildGraph(); }
void PlayableDirector_ClearReferenceValue(MonoObject* self, const int32_t* name)
{
    Director(self).ClearReferenceValue(PropertyID(name));
}
void PlayableDirector_ProcessPendingGraphChanges(MonoObject* self) { Director(self).ProcessPendingGraphChanges(); }
// Gives the state in effect, not the stored request. After Play on a director without an asset the
// stored state is 1, but this returns 0 because no graph is playing.
int32_t PlayableDirector_GetPlayState(MonoObject* self) { return Director(self).GetPlayState(); }
void PlayableDirector_SetWrapMode(MonoObject* self, DirectorWrapMode mode) { Director(self).SetWrapMode(mode); }
int32_t PlayableDirector_GetWrapMode(MonoObject* self) { return Director(self).GetWrapMode(); }
void PlayableDirector_EvaluateNextFrame(MonoObject* self) { Director(self).EvaluateNextFrame(); }
void PlayableDirector_GetGraphHandle(MonoObject* self, PlayableGraphHandle* graph)
{
    // Fetched before the pointer is checked, so a destroyed director throws even when the caller
    // gives no place for the result.
    const PlayableGraphHandle handle = Director(self).GetGraphHandle();
    if (graph != nullptr)
        *graph = handle;
}
// The flag is kept as the director's initial state, 1 for on and 0 for off. Stop also copies it
// into the stored play state, so a change here affects more than the next awake.
void PlayableDirector_SetPlayOnAwake(MonoObject* self, bool on) { Director(self).SetInitialState(on ? 1 : 0); }
bool PlayableDirector_GetPlayOnAwake(MonoObject* self) { return Director(self).GetInitialState() == 1; }

// Mono finds an internal call by its full name, so each name must match the managed declaration
// exactly; the Play entry is registered as "MorixEngine.Playables.PlayableDirector::Play". The
// entry order is the registration order. A test compares all 29 names in sequence, so adding,
// removing or moving an entry means changing that test too.
#define MORIX_PLAYABLE_DIRECTOR_CALLS(CALL)                                                                                                \
    CALL("Playables.PlayableDirector", SetPlayableAssetInternal, PlayableDirector_SetPlayableAssetInternal)                                \
    CALL("Playables.PlayableDirector", GetPlayableAssetInternal, PlayableDirector_GetPlayableAssetInternal)                                \
    CALL("Playables.PlayableDirector", INTERNAL_CALL_SetReferenceValue, PlayableDirector_SetReferenceValue)                                \
    CALL("Playables.PlayableDirector", INTERNAL_CALL_GetReferenceValue, PlayableDirector_GetReferenceValue)                                \
    CALL("Playables.PlayableDirector", SetGenericBinding, PlayableDirector_SetGenericBinding)                                              \
    CALL("Playables.PlayableDirector", GetGenericBinding, PlayableDirector_GetGenericBinding)                                              \
    CALL("Playables.PlayableDirector", HasGenericBinding, PlayableDirector_HasGenericBinding)                                              \
    CALL("Playables.PlayableDirector", set_timeUpdateMode, PlayableDirector_set_timeUpdateMode)                                            \
    CALL("Playables.PlayableDirector", get_timeUpdateMode, PlayableDirector_get_timeUpdateMode)                                            \
    CALL("Playables.PlayableDirector", set_time, PlayableDirector_set_time)                                                                \
    CALL("Playables.PlayableDirector", get_time, PlayableDirector_get_time)                                                                \
    CALL("Playables.PlayableDirector", set_initialTime, PlayableDirector_set_initialTime)                                                  \
    CALL("Playables.PlayableDirector", get_initialTime, PlayableDirector_get_initialTime)                                                  \
    CALL("Playables.PlayableDirector", get_duration, PlayableDirector_get_duration)                                                        \
    CALL("Playables.PlayableDirector", Evaluate, PlayableDirector_Evaluate)                                                                \
    CALL("Playables.PlayableDirector", Play, PlayableDirector_Play)                                                                        \
    CALL("Playables.PlayableDirector", Stop, PlayableDirector_Stop)                                                                        \
    CALL("Playables.PlayableDirector", Pause, PlayableDirector_Pause)                                                                      \
    CALL("Playables.PlayableDirector", Resume, PlayableDirector_Resume)                                                                    \
    CALL("Playables.PlayableDirector", RebuildGraph, PlayableDirector_RebuildGraph)                                                        \
    CALL("Playables.PlayableDirector", ClearReferenceValue_Injected, PlayableDirector_ClearReferenceValue)                                 \
    CALL("Playables.PlayableDirector", ProcessPendingGraphChanges, PlayableDirector_ProcessPendingGraphChanges)                            \
    CALL("Playables.PlayableDirector", GetPlayState, PlayableDirector_GetPlayState)                                                        \
    CALL("Playables.PlayableDirector", SetWrapMode, PlayableDirector_SetWrapMode)                                                          \
    CALL("Playables.PlayableDirector", GetWrapMode, PlayableDirector_GetWrapMode)                                                          \
    CALL("Playables.PlayableDirector", EvaluateNextFrame, PlayableDirector_EvaluateNextFrame)                                              \
    CALL("Playables.PlayableDirector", GetGraphHandle_Injected, PlayableDirector_GetGraphHandle)                                           \
    CALL("Playables.PlayableDirector", SetPlayOnAwake, PlayableDirector_SetPlayOnAwake)                                                    \
    CALL("Playables.PlayableDirector", GetPlayOnAwake, PlayableDirector_GetPlayOnAwake)
// Both tables are generated from the same list, which keeps a name and its function at the same
// index. Editing the list is enough to change both.
MORIX_DEFINE_BINDING_TABLES(kPlayableDirector, MORIX_PLAYABLE_DIRECTOR_CALLS)
} // namespace

void RegisterPlayableDirectorBindings() { RegisterInternalCallTable(kPlayableDirectorNames, kPlayableDirectorFunctions); }
} // namespace morix

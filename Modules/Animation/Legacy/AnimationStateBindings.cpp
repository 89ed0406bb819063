/*
 * Lets scripts read and change an AnimationState through its managed object. An accessor first
 * turns the managed object into the native state, or throws, and then forwards to the state's own
 * method, converting units, strings or object references where the two sides differ. A shared list
 * records the states that hold a managed object: handing one out adds the state, forgetting it
 * takes the state off, and the release before a domain unload cuts all the listed links and
 * empties the list.
 */
#include "Modules/Animation/Legacy/AnimationStateBindings.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"

namespace morix
{
namespace
{
// A null self and a wrapper whose native pointer has been cleared end in the same exception. The
// second case arises after ReleaseManagedAnimationStates, when a script still holds the old
// object.
AnimationState& StateOrThrow(MonoObject* self)
{
    AnimationState* state = self != nullptr ? static_cast<AnimationState*>(GetManagedObjectNativePointer(self)) : nullptr;
    if (state == nullptr)
        ThrowNullReferenceException("GetRef");
    return *state;
}

// x / length in double; a zero length has no proportion to give.
float PerLength(double value, float length) { return length == 0.0f ? 0.0f : static_cast<float>(value / length); }
} // namespace

// The states holding a managed object. A domain unload frees its handles and objects: the states
// let go of theirs first, so that none is reused from the old domain or freed a second time.
dynamic_array<AnimationState*>& StatesWithManagedObjects()
{
    static dynamic_array<AnimationState*> s_States(kMemAnimation);
    return s_States;
}

MonoObject* GetManagedAnimationState(AnimationState* state)
{
    const AnimationModuleClassTable* classes = GetAnimationModuleClassTable();
    MonoClass* klass = classes != nullptr ? classes->Get(kAnimationClassAnimationState) : nullptr;
    if (state == nullptr || klass == nullptr)
        return nullptr;
    // Read before the call below, which may create the handle. A state is listed on the change
    // from no handle to a handle, so asking again for the same state adds no duplicate.
    const bool held = state->GetScriptHandle().HasHandle();
    MonoObject* managed = GetOrCreateManagedObjectForHandle(state, klass);
    if (!held && state->GetScriptHandle().HasHandle())
        StatesWithManagedObjects().push_back(state);
    return managed;
}

// Must run before a listed state is freed, since the release pass dereferences each pointer in the
// list. A state that is not listed is left alone.
void ForgetManagedAnimationState(AnimationState& state)
{
    dynamic_array<AnimationState*>& states = StatesWithManagedObjects();
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i] == &state)
        {
            // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B. Stopping at the first match is enough because a state is listed once.
            states[i] = states.back();
            states.pop_back();
            return;
        }
}

void ReleaseManagedAnimationStates()
{
    dynamic_array<AnimationState*>& states = StatesWithManagedObjects();
    for (AnimationState* state : states)
    {
        ManagedObjectHandle& handle = state->GetScriptHandle();
        // The wrapper is reached through the handle, so its native pointer has to be cleared
        // before the handle is released.
        if (void* wrapper = ManagedObjectHandle::GetScriptObject(handle))
            SetManagedObjectNativePointer(static_cast<MonoObject*>(wrapper), nullptr);
        ManagedObjectHandle::Release(handle);
    }
    states.clear();
}

bool AnimationState_get_enabled(MonoObject* self) { return StateOrThrow(self).GetEnabled(); }
void AnimationState_set_enabled(MonoObject* self, uint8_t enabled) { StateOrThrow(self).SetEnabled(enabled != 0); }
float AnimationState_get_weight(MonoObject* self) { return StateOrThrow(self).GetWeight(); }
void AnimationState_set_weight(MonoObject* self, float weight) { StateOrThrow(self).SetWeightField(weight); }
ClipWrapMode AnimationState_get_wrapMode(MonoObject* self) { return StateOrThrow(self).GetWrapMode(); }
void AnimationState_set_wrapMode(MonoObject* self, ClipWrapMode wrapMode) { StateOrThrow(self).SetWrapMode(wrapMode); }
float AnimationState_get_time(MonoObject* self) { return static_cast<float>(StateOrThrow(self).GetTime()); }
void AnimationState_set_time(MonoObject* self, float time) { StateOrThrow(self).SetTime(time); }

// Uses the unwrapped time, so a looping state goes past 1: time 2.5 with length 2 gives 1.25. The
// divisor is the range end, not its extent: a range from 1 to 3 at time 2 gives about 0.67.
float AnimationState_get_normalizedTime(MonoObject* self)
{
    const AnimationState& state = StateOrThrow(self);
    return PerLength(state.GetTime(), state.GetLength());
}

// With length 2, 0.25 sets time 0.5. With length 0, any finite input sets time 0.
void AnimationState_set_normalizedTime(MonoObject* self, float normalizedTime)
{
    AnimationState& state = StateOrThrow(self);
    state.SetTime(normalizedTime * state.GetLength());
}

float AnimationState_get_speed(MonoObject* self) { return StateOrThrow(self).GetSpeed(); }
void AnimationState_set_speed(MonoObject* self, float speed) { StateOrThrow(self).SetSpeed(speed); }

// Speed as lengths per second: speed 1 with length 2 gives 0.5.
float AnimationState_get_normalizedSpeed(MonoObject* self)
{
    const AnimationState& state = StateOrThrow(self);
    return PerLength(state.GetSpeed(), state.GetLength());
}

void AnimationState_set_normalizedSpeed(MonoObject* self, float normalizedSpeed)
{
    AnimationState& state = StateOrThrow(self);
    state.SetSpeedFields(normalizedSpeed * state.GetLength());
}

float AnimationState_get_length(MonoObject* self) { return StateOrThrow(self).GetLength(); }
int32_t AnimationState_get_layer(MonoObject* self) { return StateOrThrow(self).GetLayer(); }
void AnimationState_set_layer(MonoObject* self, int32_t layer) { StateOrThrow(self).SetLayer(layer); }
AnimationBlendMode AnimationState_get_blendMode(MonoObject* self) { return StateOrThrow(self).GetBlendMode(); }
void AnimationState_set_blendMode(MonoObject* self, AnimationBlendMode blendMode) { StateOrThrow(self).SetBlendMode(blendMode); }

MonoObject* AnimationState_get_clip(MonoObject* self)
{
    // The clip is null once it has been destroyed under the state, and the script then gets null
    // instead of an exception.
    AnimationClip* clip = StateOrThrow(self).GetClip();
    return clip != nullptr ? GetOrCreateManagedObject(clip) : nullptr;
}

MonoString* AnimationState_get_name(MonoObject* self)
{
    const String& name = StateOrThrow(self).GetName();
    return NewManagedStringWithLength(name.c_str(), static_cast<uint32_t>(name.size()));
}

void AnimationState_set_name(MonoObject* self, MonoString* name)
{
    AnimationState& state = StateOrThrow(self);
    state.SetName(ManagedStringToEngineString(name));
}

void AnimationState_AddMixingTransform(MonoObject* self, MonoObject* transform, uint8_t recursive)
{
    // An entry that already exists keeps its recursive flag, so changing the flag takes a removal
    // followed by a new add.
    Transform& mix = RequiredNativeOf<Transform>(transform);
    StateOrThrow(self).AddMixingTransform(mix, recursive != 0);
}

void AnimationState_RemoveMixingTransform(MonoObject* self, MonoObject* transform)
{
    Transform& mix = RequiredNativeOf<Transform>(transform);
    StateOrThrow(self).RemoveMixingTransform(mix);
}
} // namespace morix

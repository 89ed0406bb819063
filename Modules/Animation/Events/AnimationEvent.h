#pragma once
// One event of a clip: at its time, playback calls the script method it names on the animated
// game object with at most one of its parameters. The clip keeps its events by value, in
// ascending time. The last three fields are transient: null at rest, set only while one
// invocation runs.
//
// Threads: main thread.

#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"

namespace morix
{
class AnimationState;
struct AnimatorStateInfo;
struct AnimatorClipInfo;

// An object reference kept as a bare instance ID, stored as "PPtr<Object>" (both parts 0x800001).
struct ClipObjectReference
{
    static const char* GetTypeString() { return "PPtr<Object>"; }
    static constexpr TransferMetaFlags kPartFlags = static_cast<TransferMetaFlags>(kMetaFlagHiddenPart | kMetaFlagNotAnimatable);

    template<class TransferFunction>
    static void TransferField(TransferFunction& transfer, InstanceID& instanceID, const char* name)
    {
        ClipObjectReference reference{instanceID};
        transfer.Transfer(reference, name);
        // Unchanged by the writing kinds; read or remapped by the others.
        instanceID = reference.instanceID;
    }

    // The byte-moving and type-tree kinds move both parts; the remapping kind visits the ID.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (requires { transfer.VisitReference(instanceID, nullptr); })
            TransferObjectReference(transfer, instanceID, nullptr);
        else
            TransferObjectReferenceParts(transfer, instanceID, kPartFlags);
    }

    InstanceID instanceID = 0;
};

struct AnimationEvent
{
    static constexpr bool kTriviallyRelocatable = true;
    static const char* GetTypeString() { return "AnimationEvent"; }
    // Time, two empty strings, a 12-byte reference and three 4-byte numbers.
    static constexpr size_t kMinimumStoredBytes = 4 + 4 + 4 + 12 + 12;

    float time = 0.0f;
    String functionName;
    // Stored under the name "data".
    String stringParameter;
    // 0 for none.
    InstanceID objectReferenceParameter = 0;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    // Kept and handed to scripts; firing does not consult it.
    int32_t messageOptions = 0;

    // The legacy state, or the Animator's state and clip records, that fire the event.
    AnimationState* stateSender = nullptr;
    AnimatorStateInfo* stateInfo = nullptr;
    AnimatorClipInfo* clipInfo = nullptr;

    // The seven stored fields; the transient pointers are not stored.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(stringParameter, "data");
        ClipObjectReference::TransferField(transfer, objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

class Component;
class MonoBehaviour;
struct MonoMethod;
struct MonoObject;

// The managed AnimationEvent's fields from the event: new strings, the referenced object's
// wrapper (loaded on demand; null for none), the source kind (1 with a sender state, else 2 with
// clip information, else 0), the sender state's wrapper and the state and clip information when
// set. Main thread.
void AnimationEventToManaged(const AnimationEvent& event, MonoObject* managed);
// Time, both strings, float, int and message options back; the reference becomes the instance ID
// behind the managed object (0 for null or none). Source and information are not read back.
void AnimationEventFromManaged(MonoObject* managed, AnimationEvent& event);
// One resolved method on one behaviour, as FireAnimationEvent calls it: false without a managed
// instance or method, true otherwise (also after the signature error). An IEnumerator result
// starts as a coroutine of the behaviour.
bool InvokeAnimationEventOnBehaviour(MonoBehaviour& behaviour, AnimationEvent& event, AnimationState* state, AnimatorStateInfo* stateInfo,
                                     AnimatorClipInfo* clipInfo, MonoMethod* method);
// Fires one event on the script behaviours of the receiver's game object: every component whose
// class is exactly MonoBehaviour (enabled or not, the list length read again after each call)
// whose script class or a base has a method of the event's name is called with the argument its
// one parameter asks for (float, int, string, AnimationEvent, engine object or enum; none for no
// parameter), under the
// no-immediate-destruction restriction; a thrown exception is logged with the behaviour as
// context and the others are still called. Any other signature logs "Failed to call
// AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the
// parameter can only be: string, float, int, enum, Object and AnimationEvent." and is not called.
// False when the game object is not active in the hierarchy. The transient fields are set during
// each call and null afterwards. Main thread.
bool FireAnimationEvent(AnimationEvent& event, Component& receiver, AnimationState* state, AnimatorStateInfo* stateInfo,
                        AnimatorClipInfo* clipInfo);

// What the legacy Animation component hands the events with its class: the scripts' object of a
// legacy state, which an event fired by that state carries. None installed: the event carries no
// state object.
struct AnimationEventStateHooks
{
    MonoObject* (*managedAnimationState)(AnimationState* state) = nullptr;
};
void SetAnimationEventStateHooks(const AnimationEventStateHooks* hooks);
const AnimationEventStateHooks* GetAnimationEventStateHooks();
} // namespace morix

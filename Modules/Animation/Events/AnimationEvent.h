#pragma once
// One event of a clip: at its time, playback calls the script method it names on the animated
// game object with at most one of its parameters. The clip keeps its events by value, in
// ascending time. The last three fields are transient: null at rest, set only while one
// invocation runs.
//
// Threads: main thread.

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Foundation/Utilities/CommonHandles.h"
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
} // namespace morix

#pragma once
// What one animator's playing of a controller changes: the parameter values, each layer's
// weight, and per state machine a StateMachineMemory (the state playing, the transition in
// progress with its times, durations and speed modifiers). The constant is shared; the memory
// is per controller playable.
//
// A ControllerMemory is a relocatable blob: it is created piece by piece from a BlobAllocator,
// moves through every transfer kind, and the blob size pass plus the blob write flatten it into
// one block that a plain memory copy duplicates:
//
//   ControllerMemory* memory = CreateControllerMemory(constant, allocator);
//   ...
//   DestroyControllerMemory(memory, allocator);
//
// DestroyControllerMemory gives back what CreateControllerMemory made; a memory read from a
// stream lives in the reading transfer's allocator and goes with it, and a flattened copy is
// one block. A memory read from stored data is outside input: ValidateControllerMemory proves
// it fits its controller before anyone uses it.
//
// Threads: created and destroyed on the main thread; one evaluation job at a time writes it.

#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
struct ControllerConstant;
struct StateMachineConstant;

// m_FirstEval: before the first evaluation that advances time, during its frame, afterwards.
enum ControllerFirstEval : int32_t
{
    kControllerFirstEvalPending = 0,
    kControllerFirstEvalThisFrame = 1,
    kControllerFirstEvalDone = 2,
};

struct StateMachineMemory
{
    static const char* GetTypeString() { return "StateMachineMemory"; }
    // A transition of the state machine fired it (the only kind this code starts).
    static constexpr uint32_t kTransitionTypeMachine = 1;

    BlobArray<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = kTransitionTypeMachine;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_InterruptedStatePreviousTime = 0.0f;
    float m_ExitStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_NextStateBaseDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_InterruptedStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_InterruptedStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ControllerMemory
{
    static const char* GetTypeString() { return "ControllerMemory"; }

    BlobArray<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    BlobArray<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    int32_t m_FirstEval = kControllerFirstEvalPending;
    bool m_InPlayback = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(ControllerMemory) == 48, "the memory's root is laid out as its blob image");

// A memory laid out for the constant: the layers' default weights, the default values and one
// state machine memory per state machine. Null (with what was made given back) when the
// allocator refuses.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, BlobAllocator& allocator);
// Gives back what CreateControllerMemory made; null does nothing.
void DestroyControllerMemory(ControllerMemory* memory, BlobAllocator& allocator);

// The first way the memory does not fit the constant (counts of machines, layers, motion sets
// and values, state indices inside their machine, records present), as a short text; null when
// it fits.
const char* FindControllerMemoryFault(const ControllerMemory& memory, const ControllerConstant& constant);
// The same, logging one error naming the owner; true when the memory fits.
bool ValidateControllerMemory(const ControllerMemory& memory, const ControllerConstant& constant, const char* ownerName);

// The entries of an array of offset pointers, from its first to its end.
template<class T>
OffsetPtr<T>* OffsetPtrArrayBegin(const BlobArray<OffsetPtr<T>>& array)
{
    return array.data();
}
template<class T>
OffsetPtr<T>* OffsetPtrArrayEnd(const BlobArray<OffsetPtr<T>>& array)
{
    return array.data() == nullptr ? nullptr : array.data() + array.size();
}

template<class TransferFunction>
void StateMachineMemory::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_MotionSetAutoWeightArray.m_Data, m_MotionSetAutoWeightArray.m_Count, "m_MotionSetAutoWeightArray",
                      "m_MotionSetCount");
    transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
    transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
    transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
    transfer.Transfer(m_InterruptedStateIndex, "m_InterruptedStateIndex");
    transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
    transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
    transfer.Transfer(m_TransitionType, "m_TransitionType");
    transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
    transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
    transfer.Transfer(m_InterruptedStatePreviousTime, "m_InterruptedStatePreviousTime");
    transfer.Transfer(m_ExitStatePreviousTime, "m_ExitStatePreviousTime");
    transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
    transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
    transfer.Transfer(m_NextStateBaseDuration, "m_NextStateBaseDuration");
    transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
    transfer.Transfer(m_InterruptedStateDuration, "m_InterruptedStateDuration");
    transfer.Transfer(m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
    transfer.Transfer(m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
    transfer.Transfer(m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
    transfer.Transfer(m_InterruptedStateSpeedModifier, "m_InterruptedStateSpeedModifier");
    transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
    transfer.Transfer(m_TransitionTime, "m_TransitionTime");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
    transfer.Transfer(m_InTransition, "m_InTransition");
    transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
    transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
    transfer.Transfer(m_FixedTransition, "m_FixedTransition");
    transfer.Transfer(m_CleanAfterTransition, "m_CleanAfterTransition");
    transfer.Transfer(m_ResetPlayableGraph, "m_ResetPlayableGraph");
    transfer.Align();
}

template<class TransferFunction>
void ControllerMemory::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_StateMachineMemory.m_Data, m_StateMachineMemory.m_Count, "m_StateMachineMemory", "m_StateMachineCount");
    TransferBlobArray(transfer, m_LayerWeights.m_Data, m_LayerWeights.m_Count, "m_LayerWeights", "m_LayerCount");
    transfer.Transfer(m_Values, "m_Values");
    // The value array aligns itself; the stored form aligns once more, to no effect.
    transfer.Align();
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    // The stream has no padding after the last byte.
    transfer.Transfer(m_InPlayback, "m_InPlayback");
}
} // namespace morix

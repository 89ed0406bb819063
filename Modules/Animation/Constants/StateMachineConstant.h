#pragma once
// States and state machines of a controller blob. A state plays, per motion set of its state
// machine, the blend tree that m_BlendTreeConstantIndexArray names (-1 for none), carries its
// outgoing transitions and the ids of the parameters that drive its speed, mirroring, cycle
// offset and time. A state machine holds its states, the transitions taken from any state and
// its selector states.
//
// Old data (StateConstant versions 1 and 2) is upgraded while it is read: version 1 stored a
// cycle offset that is dropped, and versions up to 2 named clips by id, which the read turns
// into clip indices through the stored "m_LeafInfoArray".
//
// The records live in their owner's blob storage and are filled in place by the transfers (see
// BlobTransfers.h). Threads: built while the owner is read, read-only afterwards on any thread.

#include <cstdint>

#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Modules/Animation/Constants/BlendTreeConstant.h"
#include "Modules/Animation/Constants/TransitionConstant.h"

namespace morix
{
// The clips of one motion set in stored data of old states: clip ids and the index of the first.
struct LeafInfoConstant
{
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    static constexpr size_t kMinimumStoredBytes = 8;

    BlobArray<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_IDArray, "m_IDArray");
        transfer.Transfer(m_IndexOffset, "m_IndexOffset");
    }
};

struct StateConstant
{
    static const char* GetTypeString() { return "StateConstant"; }
    static constexpr int kVersion = 3;

    BlobArray<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    BlobArray<int32_t> m_BlendTreeConstantIndexArray;
    BlobArray<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    uint32_t m_TimeParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StateMachineConstant
{
    static const char* GetTypeString() { return "StateMachineConstant"; }

    BlobArray<OffsetPtr<StateConstant>> m_StateConstantArray;
    BlobArray<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    BlobArray<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateConstantArray, "m_StateConstantArray");
        transfer.Transfer(m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray");
        transfer.Transfer(m_SelectorStateConstantArray, "m_SelectorStateConstantArray");
        transfer.Transfer(m_DefaultState, "m_DefaultState");
        transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
    }
};

// Turns the clip ids of every node of the state's blend trees into clip indices: a node whose
// stored id is at position l of entry k's id list gets l + that entry's m_IndexOffset (the last
// match wins; the stored id is compared, never a replaced one); unmatched ids stay.
void RemapStateClipIDs(StateConstant& state, const LeafInfoConstant* leafInfo, uint32_t leafInfoCount);
// The leaf info of old stored states, read into storage of the blob's allocator (never given
// back: it goes with the blob), then applied with RemapStateClipIDs.
void ReadStateLeafInfo(TypeTreeReadTransfer& transfer, StateConstant& state);

template<class TransferFunction>
void StateConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_TransitionConstantArray, "m_TransitionConstantArray");
    transfer.Transfer(m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
    transfer.Transfer(m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
    transfer.Transfer(m_NameID, "m_NameID");
    transfer.Transfer(m_PathID, "m_PathID");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_TagID, "m_TagID");
    transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
    transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
    transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
    transfer.Transfer(m_TimeParamID, "m_TimeParamID");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Version 1's cycle offset meant something else.
        if (transfer.IsStoredVersionAtMost(1))
            m_CycleOffset = 0.0f;
    }
    transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
    transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsStoredVersionAtMost(2))
            ReadStateLeafInfo(transfer, *this);
    }
}
} // namespace morix

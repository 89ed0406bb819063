#pragma once
// How a state machine moves between states: a transition with the conditions that must all hold
// for it, and the selector (entry and exit) states that pick a destination by transitions of
// their own. Ids are name hashes (the controller's name table maps them back); a condition tests
// the controller value whose id is m_EventID.
//
// The records live in their owner's blob storage and are filled in place by the transfers (see
// BlobTransfers.h). Threads: built while the owner is read, read-only afterwards on any thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/OffsetPtr.h"

namespace morix
{
// m_ConditionMode: what a condition asks of its parameter; any other code never holds.
enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionExitTime = 5,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

// m_InterruptionSource: which transitions may interrupt this one.
enum TransitionInterruptionSource : int32_t
{
    kInterruptionSourceNone = 0,
    kInterruptionSourceSource = 1,
    kInterruptionSourceDestination = 2,
    kInterruptionSourceSourceThenDestination = 3,
    kInterruptionSourceDestinationThenSource = 4,
};

struct ConditionConstant
{
    static const char* GetTypeString() { return "ConditionConstant"; }
    // Four 4-byte numbers: the stream and the blob image hold the record as its memory.
    static constexpr bool kStoredAsWords = true;
    static constexpr bool kBlobImageIsWords = true;

    uint32_t m_ConditionMode = kConditionIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ConditionMode, "m_ConditionMode");
        transfer.Transfer(m_EventID, "m_EventID");
        transfer.Transfer(m_EventThreshold, "m_EventThreshold");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
    }
};
static_assert(alignof(ConditionConstant) == 4 && sizeof(ConditionConstant) == 16 && offsetof(ConditionConstant, m_ExitTime) == 12,
              "a condition holds no pointer, and its image is its memory");

// Enumerations move as 32-bit ints; the tolerant read converts a stored field of another width.
template<class TransferFunction, class Enum>
void TransferEnumAsInt32(TransferFunction& transfer, Enum& value, const char* name)
{
    int32_t stored = static_cast<int32_t>(value);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::IsReading())
        value = static_cast<Enum>(stored);
}

struct TransitionConstant
{
    static const char* GetTypeString() { return "TransitionConstant"; }
    // 0.9f: the stored default exit time.
    static constexpr uint32_t kDefaultExitTimeBits = 0x3F666666u;

    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    TransitionInterruptionSource m_InterruptionSource = kInterruptionSourceNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ConditionConstantArray, "m_ConditionConstantArray");
        transfer.Transfer(m_DestinationState, "m_DestinationState");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_UserID, "m_UserID");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
        transfer.Transfer(m_HasExitTime, "m_HasExitTime");
        transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
        transfer.Align();
        TransferEnumAsInt32(transfer, m_InterruptionSource, "m_InterruptionSource");
        transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
        transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }
};

struct SelectorTransitionConstant
{
    static const char* GetTypeString() { return "SelectorTransitionConstant"; }

    uint32_t m_Destination = 0;
    // The count shares the pointer's 8 bytes with the destination.
    uint32_t m_ConditionCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Destination, "m_Destination");
        TransferBlobArray(transfer, m_ConditionConstantArray, m_ConditionCount, "m_ConditionConstantArray", "m_ConditionCount");
    }
};

struct SelectorStateConstant
{
    static const char* GetTypeString() { return "SelectorStateConstant"; }

    BlobArray<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_TransitionConstantArray, "m_TransitionConstantArray");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_IsEntry, "m_IsEntry");
        transfer.Align();
    }
};
} // namespace morix

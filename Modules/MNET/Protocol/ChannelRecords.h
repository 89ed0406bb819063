#pragma once
// The records that turn a channel's arriving messages back into what its kind promises: the
// fragment assembler (fragments per message id, in S slots from a floor id), the reorder ring of
// reliable sequenced channels and the join table that gathers one message's fragments before
// they are copied into one buffer. Messages are NetMessage records linked through their own
// next/previous fields; a message's id is its fragmentId field (the fragment message id, or the
// sequence number of a sequenced message).
//
// Threads: the records of a connection are used only by the worker it is bound to.

#include <cstdint>

#include "Modules/MNET/Protocol/WireFormat.h"

namespace morix::mnet
{
// Slots of a channel's assembler or ring: the acknowledgement window's bits plus 2, or 32 when
// the connection has no acknowledgements.
uint32_t ChannelWindowSlots(uint32_t acksType);

inline constexpr uint32_t kMaxJoinedFragments = 128;

class FragmentAssembler
{
public:
    FragmentAssembler() = default;
    ~FragmentAssembler();
    FragmentAssembler(const FragmentAssembler&) = delete;
    FragmentAssembler& operator=(const FragmentAssembler&) = delete;

    // S slots, lists empty, counts 0, head 0, floor 1; false when the slots cannot be had.
    bool Create(uint32_t slotCount);
    // Head 0, floor 1, counts and flags cleared (the caller empties the lists first, PopSlot).
    void Reset();

    bool InRange(const NetMessage& message) const;
    // Whether the fragment may be stored: in range, its index below 128 and below its count,
    // and its count the one the slot's first fragment gave. Hostile fragments fail it and are
    // dropped by the caller.
    bool Admits(const NetMessage& message) const;
    // Fragmented channels that are not sequenced: whether the message is now complete.
    bool InsertUnordered(NetMessage& message);
    // Sequenced fragmented channels: whether the message was taken.
    bool InsertOrdered(NetMessage& message);
    NetMessage* TakeNextInOrder();
    NetMessage* TakeById(uint8_t id);
    NetMessage* SlideFloorTo(const NetMessage& message);
    NetMessage* PopSlot(uint32_t slot);

    uint8_t GetFloor() const { return m_Floor; }
    uint8_t GetHead() const { return m_Head; }
    uint32_t GetSlotCount() const { return m_SlotCount; }

private:
    struct Slot
    {
        NetMessage list; // the list's head: next and previous point at itself when empty
        uint8_t received = 0;
        uint8_t expected = 0;
        uint8_t consumed = 0;
        bool Empty() const { return list.next == &list; }
    };
    uint32_t SlotOf(uint8_t id) const;
    void Advance();

    Slot* m_Slots = nullptr;
    uint32_t m_SlotCount = 0;
    uint8_t m_Head = 0;
    uint8_t m_Floor = 1;
};

struct ReorderRing
{
    uint8_t head = 0;
    uint8_t nextExpected = 1;
    uint8_t slotCount = 0;
    NetMessage** slots = nullptr;

    bool Create(uint32_t count);
    void Reset();
    void Destroy();
};

class JoinTable
{
public:
    void Clear();
    // False, nothing stored, for an index of 128 or more, not below the expected count, already
    // filled, or a fragment whose count differs from the first one's.
    bool Add(NetMessage& message);
    NetMessage* Get(uint32_t index) const { return index < m_Expected && index < kMaxJoinedFragments ? m_Fragments[index] : nullptr; }
    uint8_t GetExpected() const { return m_Expected; }
    uint8_t GetCount() const { return m_Count; }
    uint32_t GetTotalLength() const { return m_Total; }

private:
    NetMessage* m_Fragments[kMaxJoinedFragments] = {};
    uint8_t m_Expected = 0;
    uint8_t m_Count = 0;
    uint32_t m_Total = 0;
};
} // namespace morix::mnet

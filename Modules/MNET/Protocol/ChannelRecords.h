#pragma once
// The records that turn a channel's arriving messages back into what its kind promises: the
// fragment assembler (fragments per message id, in S slots from a floor id), the reorder ring of
// reliable sequenced channels and the join table that gathers one message's fragments before
// they are copied into one buffer. Messages are NetMessage records linked through their own
// next/previous fields; a message's id is its fragmentId field (the fragment message id, or the
// sequence number of a sequenced message).
//
// Threads: the records of a connection are used only by the worker it is bound to.

#include <atomic>
#include <cstdint>

#include "Modules/MNET/Protocol/WireFormat.h"

namespace morix::mnet
{
// Slots of a channel's assembler or ring: the acknowledgement window's bits plus 2, or 32 when
// the connection has no acknowledgements.
uint32_t ChannelWindowSlots(uint32_t acksType);

inline constexpr uint32_t kMaxJoinedFragments = 128;
inline constexpr uint32_t kMaxAssemblerSlots = 127;
inline constexpr uint32_t kMaxUnreliableAssemblerSlots = 64;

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
    // One step of a slide: the head slot's first message (the caller drops it and calls again),
    // or, when the head slot is empty, the floor moved one id on; null then.
    NetMessage* PopHeadOrAdvance();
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
// One channel's receive state on a connection: its kind's row, the reorder ring (sequenced
// kinds that are not fragmented) or the fragment assembler (fragmented kinds), the last
// state-update sequence and the last unreliable sequence, and the latest-received cell of
// state-update kinds that the user's Receive takes the data from.
struct ChannelDeliveryRecord
{
    uint8_t channelId = 0;
    QosProperties qos = {0, 0};
    uint8_t messageCount = 0;
    uint8_t lastStateSequence = 0;
    uint8_t lastSequence = 0;
    ReorderRing ring;
    FragmentAssembler assembler;
    std::atomic<NetMessage*> latest{nullptr};
    // The send side: the sequence number and fragment message id of the channel's last sent
    // message (worker), the fragment message id of its last queued fragmented message (host
    // thread, named by its records), and the newest
    // state-update message not yet taken by the worker (exchanged by both).
    uint8_t sendSequence = 0;
    uint8_t sendFragmentId = 0;
    uint8_t fragmentMessageId = 0;
    std::atomic<NetMessage*> pendingSend{nullptr};

    ChannelDeliveryRecord() = default;
    ~ChannelDeliveryRecord() { ring.Destroy(); }
    ChannelDeliveryRecord(const ChannelDeliveryRecord&) = delete;
    ChannelDeliveryRecord& operator=(const ChannelDeliveryRecord&) = delete;

    // The record of a channel of that kind with S slots for its ring or assembler; false when
    // they cannot be had. An assembler spans at most 127 message ids: from 128 ahead of the floor
    // on, an 8-bit id may also read as older than it, and a later message's fragments would land
    // beside an old one's of the same id. An unreliable one spans at most 64: it drops ids older
    // than its floor, so only ids S to 128 ahead slide a floor stalled by a lost fragment; were
    // all of those lost, the floor would wait for the ids to come round again.
    bool Init(uint8_t id, ChannelQos qos, uint32_t slotCount);
    // One message still held (assembler lists, ring slots, the latest cell), unlinked and
    // cleared from the record, or null when none is left; the connection's reset gives each back
    // before Reset.
    NetMessage* TakeHeld();
    // Counts and sequences to 0, the ring's head to 0 and its next expected sequence to 1, the
    // assembler reset.
    void Reset();
};

// A lock for the few instructions of a pool's take or return, shared by the host's workers and
// its main thread: one exchange when nobody else holds it.
class PoolSpinLock
{
public:
    void Lock()
    {
        while (m_Flag.test_and_set(std::memory_order_acquire))
            while (m_Flag.test(std::memory_order_relaxed))
                __builtin_ia32_pause();
    }
    void Unlock() { m_Flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_Flag = ATOMIC_FLAG_INIT;
};

class PoolSpinGuard
{
public:
    explicit PoolSpinGuard(PoolSpinLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~PoolSpinGuard() { m_Lock.Unlock(); }
    PoolSpinGuard(const PoolSpinGuard&) = delete;
    PoolSpinGuard& operator=(const PoolSpinGuard&) = delete;

private:
    PoolSpinLock& m_Lock;
};

// The host's message records: handed out without allocating once made, made in blocks up to a
// bound (a take then fails and the message is dropped). Take and Return from any thread (the
// workers take, the main thread's Receive gives back).
class NetMessagePool
{
public:
    NetMessagePool() = default;
    ~NetMessagePool();
    NetMessagePool(const NetMessagePool&) = delete;
    NetMessagePool& operator=(const NetMessagePool&) = delete;

    void SetLimit(uint32_t records) { m_Limit = records; }
    NetMessage* Take();
    void Return(NetMessage* message);
    uint32_t GetOutCount() const { return m_Out.load(std::memory_order_relaxed); }
    uint32_t GetMadeCount() const { return m_Made; }

private:
    static constexpr uint32_t kBlockRecords = 256;
    struct Block
    {
        Block* next;
        NetMessage records[kBlockRecords];
    };
    Block* m_Blocks = nullptr;
    NetMessage* m_Free = nullptr;
    uint32_t m_Made = 0;
    std::atomic<uint32_t> m_Out{0};
    uint32_t m_Limit = 65536;
    PoolSpinLock m_Lock;
};
} // namespace morix::mnet

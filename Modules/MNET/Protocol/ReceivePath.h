#pragma once
// The receive side's windows. ReceivedPacketWindow: 512 bits over the newest packet ids of a
// connection (bit k set: id newest - k was received), which finds duplicates and counts ids
// skipped unseen, and closes a connection that jumps more than 512 ids ahead. The reliable
// receive windows decide whether a reliable id is taken: ReceivedIdBitmap in the current
// generation (a ring of bytes below a newest id that is a multiple of 8), ReliableReceiveWindow
// in the legacy one (a bit window below the last id received). Acceptance (and, in the legacy
// window, a duplicate) sets the connection's acknowledgement-due counter to 3.
//
// Threads: used only by the worker that owns the connection.

#include <cstddef>
#include <cstdint>

#include "Modules/MNET/Protocol/AckBitWindow.h"
#include "Modules/MNET/Time/NetTimerWheel.h"

namespace morix::mnet
{
class ReceivedPacketWindow
{
public:
    static constexpr uint32_t kBits = 512;
    static constexpr int32_t kOverrun = -1;

    // Every bit set, the id the newest, the window started.
    void Reset(uint16_t packetId);
    // Not started: the next update reports nothing.
    void Stop();
    // The ids skipped unseen (0 or more), kOverrun for a jump past the window; duplicate set when
    // the id was already received. A window not yet started reports nothing.
    int32_t Update(uint16_t packetId, bool& duplicate);

    bool IsStarted() const { return m_Started; }
    uint16_t GetNewest() const { return m_Newest; }
    bool Test(uint32_t k) const { return (m_Words[k / 64] >> (k % 64)) & 1u; }

private:
    void ShiftOlder(uint32_t d);

    // Word 0 holds bits 0..63 (bit 0 the newest).
    uint64_t m_Words[kBits / 64] = {};
    uint16_t m_Newest = 0;
    bool m_Started = false;
};

inline constexpr uint8_t kAckDueAfterReliable = 3;

class ReceivedIdBitmap
{
public:
    ReceivedIdBitmap() = default;
    ReceivedIdBitmap(const ReceivedIdBitmap&) = delete;
    ReceivedIdBitmap& operator=(const ReceivedIdBitmap&) = delete;

    // L = bits / 8 bytes (4 to 16), zeroed, the newest id equal to the bit count; false for
    // another size.
    bool Reset(uint32_t bits);
    bool Accept(uint16_t id, uint8_t& ackDue);

    uint16_t GetNewest() const { return m_Newest; }
    uint8_t GetByteCount() const { return m_ByteCount; }
    // The acknowledgement section: the newest id, then the bytes oldest first. The receipts taken
    // since the section before are then no longer fresh.
    size_t WriteSection(uint8_t* out);
    // Unmarks the ids accepted since the last section was written (a lost section's receipts,
    // for a test fault): their resends are then taken as new.
    void ForgetFresh();
    // Whether the id is marked received (false outside the bitmap).
    bool Test(uint16_t id) const;

private:
    uint32_t IndexBeforeHead(uint32_t j) const { return (m_Head + 2u * m_ByteCount - 1 - j) % m_ByteCount; }
    uint8_t& ByteBeforeHead(uint32_t j) { return m_Bytes[IndexBeforeHead(j)]; }

    uint8_t m_Bytes[16] = {};
    // The bits of m_Bytes set since the last section was written.
    uint8_t m_Fresh[16] = {};
    uint8_t m_ByteCount = 0;
    uint8_t m_Head = 0;
    uint16_t m_Newest = 0;
};

class ReliableReceiveWindow
{
public:
    ReliableReceiveWindow() = default;
    ~ReliableReceiveWindow();
    ReliableReceiveWindow(const ReliableReceiveWindow&) = delete;
    ReliableReceiveWindow& operator=(const ReliableReceiveWindow&) = delete;

    // W bits of the acks kind, every bit set, the last id 0; false for acks kind 0.
    bool Reset(uint32_t acksType);
    bool Accept(uint16_t id, uint8_t& ackDue);
    uint16_t GetLastId() const { return m_LastId; }
    // The acknowledgement section: the last id, then the window's words big-endian.
    size_t WriteSection(uint8_t* out) const;

private:
    AckBitWindow* m_Window = nullptr;
    uint32_t m_Bits = 0;
    uint16_t m_LastId = 0;
};
// What the sender's stores do with an acknowledged message: its packet bytes go back as soon as
// the acknowledgement arrives, its record once the store lets go of its slot.
class SentMessageOwner
{
public:
    virtual ~SentMessageOwner() = default;
    virtual void ReleaseSentPacket(NetTimerMessage& message) = 0;
    virtual void ReleaseSentRecord(NetTimerMessage& message) = 0;
};

// The legacy sender's reliable messages awaiting acknowledgement: C slots (the acknowledgement
// window's bits), the newest at newest index, the one at distance k at (newest + C - k) mod C.
class ResendRing
{
public:
    ResendRing() = default;
    ~ResendRing();
    ResendRing(const ResendRing&) = delete;
    ResendRing& operator=(const ResendRing&) = delete;

    // C slots of the acks kind; false for kind 0 or when the slots cannot be had.
    bool Create(uint32_t acksType);
    // Every acknowledged bit set, no message, the newest index C - 1. Held messages are handed
    // to the owner first (packet, then record).
    void Reset(SentMessageOwner* owner);
    // The send side's next reliable message (its id one past the previous); false when full.
    bool Store(NetTimerMessage& message);
    // An acknowledgement: id A, window bit i naming id A - i (byte count - 1 - i / 8, bit i % 8),
    // for the last reliable id sent. Answers false when A lies more than 512 behind it (nothing
    // acknowledged; the caller logs).
    bool Acknowledge(uint16_t ackId, const uint8_t* window, uint32_t windowBytes, uint16_t lastSentId, SentMessageOwner& owner);

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetCount() const { return m_Count; }
    // The message at distance k from the newest (null when none or not stored).
    NetTimerMessage* At(uint32_t k) const { return k < m_Count ? m_Slots[Index(k)] : nullptr; }
    bool IsAcknowledged(uint32_t k) const { return k < m_Count && m_Acked[Index(k)] != 0; }

private:
    uint32_t Index(uint32_t k) const { return (m_Newest + m_Capacity - k) % m_Capacity; }

    NetTimerMessage** m_Slots = nullptr;
    uint8_t* m_Acked = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_Count = 0;
    uint32_t m_Newest = 0;
};

// The current sender's envelopes (and all-cost messages) awaiting acknowledgement: T slots for
// the ids O - T + 1 .. O, an acknowledged-byte ring of T / 8 bytes from its head, byte i covering
// O - T + 8i + 1 .. O - T + 8i + 8 with the oldest in its most significant bit.
class SentEnvelopeStore
{
public:
    SentEnvelopeStore() = default;
    ~SentEnvelopeStore();
    SentEnvelopeStore(const SentEnvelopeStore&) = delete;
    SentEnvelopeStore& operator=(const SentEnvelopeStore&) = delete;

    bool Create(uint32_t acksType);
    // O = T, no id assigned, the ring clear; held messages go to the owner first.
    void Reset(SentMessageOwner* owner);
    // The message under the next id (N + 1, given back in id); false when that lies beyond O
    // (the window is full).
    bool Store(NetTimerMessage& message, uint16_t& id);
    // An acknowledgement R' with the section's L bytes: false when R' is newer than O (the
    // caller drops the connection); otherwise the newly acknowledged envelopes are released and
    // O moves past every wholly acknowledged byte at the head.
    bool Acknowledge(uint16_t ackId, const uint8_t* bitmap, uint32_t bitmapBytes, SentMessageOwner& owner);

    uint16_t GetLimit() const { return m_Limit; }
    uint16_t GetAssigned() const { return m_Assigned; }
    uint32_t GetCapacity() const { return m_Capacity; }
    // The message held for an id in flight (null when released or outside the window).
    NetTimerMessage* Held(uint16_t id) const;

private:
    // The slot of the id O - T + 1 + offset; kept as its own index so that the slots follow the
    // ids across the 16-bit wrap for every T (96 does not divide 65536).
    uint32_t SlotOfOffset(uint32_t offset) const { return (m_OldestSlot + offset) % m_Capacity; }

    NetTimerMessage** m_Slots = nullptr;
    uint8_t m_Acked[16] = {};
    uint32_t m_Capacity = 0;
    uint16_t m_Limit = 0;
    uint16_t m_Assigned = 0;
    uint16_t m_Head = 0;
    uint32_t m_OldestSlot = 0;
};
} // namespace morix::mnet

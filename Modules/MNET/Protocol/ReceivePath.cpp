/*
 * Takes a datagram of an established connection from its header to the messages handed to the
 * host, and keeps the acknowledgement state of both protocol generations. ProcessUserPacket checks
 * the session, runs the packet id through the duplicate window, applies the acknowledgement
 * section and lets UserBodyReader turn the body into records that point into the packet. Each
 * record then passes its channel's rule: plain, newest state, sequenced or fragmented. Ownership
 * is by reference count: a record holds one reference to its packet, and both go back through
 * ReleaseMessage. Connection state is touched on its worker; the fragment join table is shared and
 * locked.
 */
#include "Modules/MNET/Protocol/ReceivePath.h"

#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Protocol/HostProtocol.h"
#include "Modules/MNET/Protocol/WireBodyReader.h"
#include "Modules/MNET/Protocol/WireFormat.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
// Bit k stands for the id m_Newest - k. The words start full, so ids from before the start count
// as received: they are neither reported as lost when they leave the window nor accepted as new.
void ReceivedPacketWindow::Reset(uint16_t packetId)
{
    for (uint64_t& word : m_Words)
        word = ~uint64_t(0);
    m_Newest = packetId;
    m_Started = true;
}

// Until the next Reset, Update takes every id as new and counts no loss.
void ReceivedPacketWindow::Stop()
{
    for (uint64_t& word : m_Words)
        word = ~uint64_t(0);
    m_Newest = 0;
    m_Started = false;
}

// Moves every id d places towards the old end and leaves clear bits for the ids in between. For d
// = 70 that is one whole word and 6 bits: word 7 becomes word 6 shifted left by 6, joined with the
// top 6 bits of word 5.
void ReceivedPacketWindow::ShiftOlder(uint32_t d)
{
    if (d >= kBits)
    {
        for (uint64_t& word : m_Words)
            word = 0;
        return;
    }
    const uint32_t words = d / 64;
    const uint32_t bits = d % 64;
    // Runs from the oldest word down, because each word is built from lower ones that must still
    // hold their old values.
    for (int i = int(kBits / 64) - 1; i >= 0; --i)
    {
        const int from = i - int(words);
        uint64_t value = from >= 0 ? m_Words[from] << bits : 0;
        // With bits at 0 the shift would be by 64, which is undefined for a 64-bit word, so
        // whole-word moves skip this part.
        if (bits != 0 && from - 1 >= 0)
            value |= m_Words[from - 1] >> (64 - bits);
        m_Words[i] = value;
    }
}

// Returns how many ids left the window unseen, so a loss is counted only once the id can no longer
// arrive in time. With the newest at 100, packet 103 tests bits 509 to 511 and then leaves 102 and
// 101 clear; either may still arrive and set its bit without being counted as lost.
int32_t ReceivedPacketWindow::Update(uint16_t packetId, bool& duplicate)
{
    duplicate = false;
    if (!m_Started)
        return 0;
    // The 16-bit difference keeps the order across the wrap: from 65534 to 1 it is 3. A difference
    // of 0 or from 0x7FFF up falls through to the part for ids at or behind the newest.
    const uint16_t d = static_cast<uint16_t>(packetId - m_Newest);
    if (d > 0 && d < 0x7FFF)
    {
        // Nothing has been changed at this point. The caller answers the overrun by dropping the
        // connection.
        if (d > kBits)
            return kOverrun;
        // The ids pushed out of the oldest end unseen: clear bits among 511 .. 512 - d.
        int32_t lost = 0;
        for (uint32_t k = kBits - d; k < kBits; ++k)
            lost += Test(k) ? 0 : 1;
        ShiftOlder(d);
        m_Words[0] |= 1u;
        m_Newest = packetId;
        return lost;
    }
    const uint16_t k = static_cast<uint16_t>(m_Newest - packetId);
    if (k < kBits)
    {
        const uint64_t mask = uint64_t(1) << (k % 64);
        duplicate = (m_Words[k / 64] & mask) != 0;
        m_Words[k / 64] |= mask;
    }
    return 0;
}

// m_Newest is the upper edge of the window, not the last id received. With 32 bits it starts at 32
// and the window covers ids 1 to 32, all clear, which matches SentEnvelopeStore, whose first id is
// 1 and whose first limit is its capacity.
bool ReceivedIdBitmap::Reset(uint32_t bits)
{
    if (bits < 32 || bits > 128 || bits % 32 != 0)
        return false;
    m_ByteCount = static_cast<uint8_t>(bits / 8);
    for (uint8_t& byte : m_Bytes)
        byte = 0;
    for (uint8_t& byte : m_Fresh)
        byte = 0;
    m_Head = 0;
    m_Newest = static_cast<uint16_t>(bits);
    return true;
}

bool ReceivedIdBitmap::Test(uint16_t id) const
{
    const uint16_t k = static_cast<uint16_t>(m_Newest - id);
    if (IsNewerId16(id, m_Newest) || k >= m_ByteCount * 8u)
        return false;
    // m_Head is the oldest byte, so the byte holding k is found by stepping back from it. Adding
    // twice the byte count keeps the unsigned sum from going below zero before the modulo.
    return (m_Bytes[(m_Head + 2u * m_ByteCount - 1 - k / 8u) % m_ByteCount] >> (k % 8)) & 1;
}

// True exactly once for each id inside the window. The window moves in whole bytes: with the edge
// at 32, id 33 is 1 ahead, so one byte (ids 1 to 8) is pushed out, the edge becomes 40 and id 33
// is bit 7 of the newest byte. A refusal leaves ackDue as it was; repeated ids raise it through
// UserBodyReader::NoteAckDue.
bool ReceivedIdBitmap::Accept(uint16_t id, uint8_t& ackDue)
{
    const uint32_t span = m_ByteCount * 8u;
    if (IsNewerId16(id, m_Newest))
    {
        const uint32_t ahead = static_cast<uint16_t>(id - m_Newest);
        if (ahead > span)
            return false;
        // The bytes pushed out at the oldest end must each hold every id they cover.
        const uint32_t advance = (ahead + 7) / 8;
        // All the bytes are checked before one is cleared, so a refusal leaves the window as it
        // was. Pushing out a byte with a gap would lose a reliable message for good, because its
        // id could not be accepted afterwards.
        for (uint32_t i = 0; i < advance; ++i)
            if (m_Bytes[(m_Head + i) % m_ByteCount] != 0xFF)
                return false;
        for (uint32_t i = 0; i < advance; ++i)
        {
            m_Bytes[(m_Head + i) % m_ByteCount] = 0;
            m_Fresh[(m_Head + i) % m_ByteCount] = 0;
        }
        m_Head = static_cast<uint8_t>((m_Head + advance) % m_ByteCount);
        m_Newest = static_cast<uint16_t>(m_Newest + 8 * advance);
        const uint8_t newest = static_cast<uint8_t>(1u << uint16_t(m_Newest - id));
        ByteBeforeHead(0) |= newest;
        m_Fresh[IndexBeforeHead(0)] |= newest;
        ackDue = kAckDueAfterReliable;
        return true;
    }
    const uint32_t k = static_cast<uint16_t>(m_Newest - id);
    if (k >= span)
        return false;
    uint8_t& byte = ByteBeforeHead(k / 8);
    const uint8_t bit = static_cast<uint8_t>(1u << (k % 8));
    if (byte & bit)
        return false;
    byte |= bit;
    m_Fresh[IndexBeforeHead(k / 8)] |= bit;
    ackDue = kAckDueAfterReliable;
    return true;
}

// Writes the window's edge and then the bytes, oldest first, the order
// SentEnvelopeStore::Acknowledge reads. The fresh marks are cleared because the ids they stand for
// are now in a section; the out buffer needs 2 bytes plus the byte count.
size_t ReceivedIdBitmap::WriteSection(uint8_t* out)
{
    WriteU16(out, m_Newest);
    for (uint32_t j = 0; j < m_ByteCount; ++j)
        out[2 + j] = m_Bytes[(m_Head + j) % m_ByteCount];
    for (uint8_t& byte : m_Fresh)
        byte = 0;
    return 2u + m_ByteCount;
}

// Takes back the ids accepted since the last WriteSection, so that Accept lets them through again.
// The window's edge stays where it is. Both arrays use the same positions, so the walk need not
// start at m_Head.
void ReceivedIdBitmap::ForgetFresh()
{
    for (uint32_t j = 0; j < m_ByteCount; ++j)
    {
        m_Bytes[j] = static_cast<uint8_t>(m_Bytes[j] & ~m_Fresh[j]);
        m_Fresh[j] = 0;
    }
}

// Unlike the bitmap's section, this one begins with the id last received, and the window follows
// with its newest bits in the last byte, as ResendRing::Acknowledge expects.
size_t ReliableReceiveWindow::WriteSection(uint8_t* out) const
{
    WriteU16(out, m_LastId);
    if (m_Window != nullptr)
        m_Window->WriteBigEndian(out + 2);
    return 2u + m_Bits / 8;
}

ReliableReceiveWindow::~ReliableReceiveWindow() { DestroyAckBitWindow(m_Window); }

// The window is made anew only when its size changes, so resetting a connection for reuse normally
// allocates nothing. All bits are set because ids before the first one must not look like gaps
// when the window moves.
bool ReliableReceiveWindow::Reset(uint32_t acksType)
{
    if (m_Window == nullptr || AckWindowBits(acksType) != m_Bits)
    {
        DestroyAckBitWindow(m_Window);
        m_Window = CreateAckBitWindow(acksType);
        m_Bits = m_Window != nullptr ? m_Window->BitCount() : 0;
    }
    if (m_Window == nullptr)
        return false;
    m_Window->SetAll();
    m_LastId = 0;
    return true;
}

// Here m_LastId is the newest id accepted, and bit k stands for m_LastId - k. True means the
// message is new and must be delivered; on false the caller releases it.
bool ReliableReceiveWindow::Accept(uint16_t id, uint8_t& ackDue)
{
    if (m_Window == nullptr)
        return false;
    const uint16_t k = static_cast<uint16_t>(m_LastId - id);
    if (k < 0x7FFF)
    {
        // Bit W is past a W-bit window: an id that far back is as old as one further.
        if (k >= m_Bits)
        {
            LogPrintf("Warning: receive reliable message older then window size\n");
            return false;
        }
        // Set before the duplicate test: a repeated message often means that its acknowledgement
        // was lost, so it has to be acknowledged again although it is not delivered.
        ackDue = kAckDueAfterReliable;
        if (m_Window->Test(k))
            return false;
        m_Window->Set(k);
        return true;
    }
    const uint16_t d = static_cast<uint16_t>(id - m_LastId);
    if (d > m_Bits)
    {
        LogPrintf("Warning: receive reliable message younger than window size last was {%d} incoming is {%d}\n", int(m_LastId), int(id));
        return false;
    }
    ackDue = kAckDueAfterReliable;
    // Moving by d drops the d oldest ids. With 32 bits, a last id of 40 and id 45, those are 9 to
    // 13; if one of them is still missing, the new message is refused and has to come again, since
    // the missing one could no longer be accepted after the move.
    if (m_Window->HasGapInOldest(d))
    {
        LogPrintf("Warning: not all old messages was acknowledged\n");
        return false;
    }
    m_Window->Shift(d);
    m_LastId = id;
    return true;
}
} // namespace morix::mnet

namespace morix::mnet
{
namespace
{
// Null when memory lacks. The zero fill matters for the pointer arrays: Reset runs over them
// straight after Create, and ReleaseHeld must find null there.
template<class T>
T* AllocateArray(uint32_t count)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(T) * count, alignof(T));
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

// Empties the slot and gives its message back. The message leaves the timer wheel before it
// reaches the owner, so that no resend timer can fire on a returned record. packetHeld is false
// when the packet already went back at its acknowledgement; without an owner the message is only
// unlinked.
void ReleaseHeld(NetTimerMessage*& slot, bool packetHeld, SentMessageOwner* owner)
{
    NetTimerMessage* message = slot;
    slot = nullptr;
    if (message == nullptr)
        return;
    NetTimerWheel::Unlink(*message);
    if (owner == nullptr)
        return;
    if (packetHeld)
        owner->ReleaseSentPacket(*message);
    owner->ReleaseSentRecord(*message);
}
} // namespace

// Frees the arrays only. Records still held are not given back here, so Reset with an owner has to
// come first.
ResendRing::~ResendRing()
{
    MORIX_FREE(kMemMnet, m_Slots);
    MORIX_FREE(kMemMnet, m_Acked);
}

// Works once for each ring and refuses a type without acknowledgements. m_Capacity is set only
// when both arrays exist.
bool ResendRing::Create(uint32_t acksType)
{
    const uint32_t bits = AckWindowBits(acksType);
    if (m_Slots != nullptr || bits == 0)
        return false;
    m_Slots = AllocateArray<NetTimerMessage*>(bits);
    m_Acked = AllocateArray<uint8_t>(bits);
    if (m_Slots == nullptr || m_Acked == nullptr)
        return false;
    m_Capacity = bits;
    Reset(nullptr);
    return true;
}

void ResendRing::Reset(SentMessageOwner* owner)
{
    for (uint32_t i = 0; i < m_Capacity; ++i)
    {
        ReleaseHeld(m_Slots[i], m_Acked[i] == 0, owner);
        m_Acked[i] = 1;
    }
    m_Count = 0;
    // One before slot 0, so that the first Store lands in slot 0.
    m_Newest = m_Capacity - 1;
}

// Messages must be stored in the order of their ids without a gap, because Acknowledge finds a
// message purely by its distance from the last id sent. m_Count includes acknowledged messages
// that wait behind an older open one, so a single missing acknowledgement can fill the ring.
bool ResendRing::Store(NetTimerMessage& message)
{
    if (m_Capacity == 0 || m_Count == m_Capacity)
        return false;
    m_Newest = (m_Newest + 1) % m_Capacity;
    m_Slots[m_Newest] = &message;
    m_Acked[m_Newest] = 0;
    ++m_Count;
    return true;
}

// Bit i of the window acknowledges ackId - i, which lies d + i places behind the newest message.
// With 20 sent last and ackId 18, d is 2: bit 0 is id 18 at distance 2 and bit 3 is id 15 at
// distance 5. False means that ackId is too far from the last id sent, and nothing is changed.
bool ResendRing::Acknowledge(uint16_t ackId, const uint8_t* window, uint32_t windowBytes, uint16_t lastSentId, SentMessageOwner& owner)
{
    const uint32_t d = static_cast<uint16_t>(lastSentId - ackId);
    if (d > 512)
        return false;
    for (uint32_t i = 0; d + i < m_Count && i < windowBytes * 8; ++i)
    {
        if (((window[windowBytes - 1 - i / 8] >> (i % 8)) & 1) == 0)
            continue;
        const uint32_t index = Index(d + i);
        if (m_Acked[index] != 0)
            continue;
        // The mark makes a repeated acknowledgement harmless: the packet goes back once. The
        // record stays in its slot until the messages before it are acknowledged too.
        m_Acked[index] = 1;
        if (NetTimerMessage* message = m_Slots[index])
        {
            NetTimerWheel::Unlink(*message);
            owner.ReleaseSentPacket(*message);
        }
    }
    // Only the oldest end is freed. With 5, 6 and 7 stored and only 6 and 7 acknowledged nothing
    // is freed; the acknowledgement of 5 then frees all three slots at once.
    while (m_Count != 0 && m_Acked[Index(m_Count - 1)] != 0)
    {
        NetTimerMessage*& slot = m_Slots[Index(m_Count - 1)];
        NetTimerMessage* message = slot;
        slot = nullptr;
        --m_Count;
        if (message != nullptr)
            owner.ReleaseSentRecord(*message);
    }
    return true;
}

SentEnvelopeStore::~SentEnvelopeStore() { MORIX_FREE(kMemMnet, m_Slots); }

bool SentEnvelopeStore::Create(uint32_t acksType)
{
    const uint32_t bits = AckWindowBits(acksType);
    if (m_Slots != nullptr || bits == 0 || bits > 128)
        return false;
    m_Slots = AllocateArray<NetTimerMessage*>(bits);
    if (m_Slots == nullptr)
        return false;
    m_Capacity = bits;
    Reset(nullptr);
    return true;
}

// Envelopes give packet and record back together, so a message still in a slot holds both. Ids
// start again at 1, and the limit equal to the capacity allows one full window to be sent before
// an acknowledgement.
void SentEnvelopeStore::Reset(SentMessageOwner* owner)
{
    for (uint32_t i = 0; i < m_Capacity; ++i)
        ReleaseHeld(m_Slots[i], true, owner);
    std::memset(m_Acked, 0, sizeof(m_Acked));
    m_Limit = static_cast<uint16_t>(m_Capacity);
    m_Assigned = 0;
    m_Head = 0;
    m_OldestSlot = 0;
}

// Hands out ids one after another up to m_Limit; past it the store counts as full and m_Assigned
// does not move. The id is written even on a refusal, so use it only when the result is true. With
// 32 slots and the limit moved on to 40, the oldest id is 9 and id 33 gets offset 24.
bool SentEnvelopeStore::Store(NetTimerMessage& message, uint16_t& id)
{
    id = static_cast<uint16_t>(m_Assigned + 1);
    if (m_Capacity == 0 || IsNewerId16(id, m_Limit))
        return false;
    const uint32_t offset = static_cast<uint16_t>(id - (m_Limit - m_Capacity + 1));
    m_Slots[SlotOfOffset(offset)] = &message;
    m_Assigned = id;
    return true;
}

// An id older than the window wraps to a large offset in 16 bits, so one comparison rejects both
// sides.
NetTimerMessage* SentEnvelopeStore::Held(uint16_t id) const
{
    const uint32_t offset = static_cast<uint16_t>(id - (m_Limit - m_Capacity + 1));
    return m_Capacity != 0 && offset < m_Capacity ? m_Slots[SlotOfOffset(offset)] : nullptr;
}

// The counterpart of ReceivedIdBitmap: both edges start at the capacity and move by 8, and the
// receiver's can only follow ids sent up to m_Limit. An ackId beyond the limit therefore cannot
// answer anything sent; it gives false, and the connection is dropped. Without a store there is
// nothing to release, and the result is true.
bool SentEnvelopeStore::Acknowledge(uint16_t ackId, const uint8_t* bitmap, uint32_t bitmapBytes, SentMessageOwner& owner)
{
    if (m_Capacity == 0)
        return true;
    if (IsNewerId16(ackId, m_Limit))
        return false;
    const uint32_t ringBytes = m_Capacity / 8;
    const uint32_t behind = static_cast<uint16_t>(m_Limit - ackId);
    // The section may come from a window that lags behind this one, so its first behind / 8 bytes
    // cover ids already finished. With 32 slots, limit 48 and ackId 40, the section covers 9 to 40
    // and the store 17 to 48: byte 1 of the section meets the ring's first byte. A section a whole
    // window or more behind brings nothing new.
    if (behind <= m_Capacity)
    {
        const uint16_t oldest = static_cast<uint16_t>(m_Limit - m_Capacity + 1);
        for (uint32_t k = 0; behind / 8 + k < bitmapBytes && k < ringBytes; ++k)
        {
            uint8_t& ring = m_Acked[(m_Head + k) % ringBytes];
            uint8_t fresh = static_cast<uint8_t>(bitmap[behind / 8 + k] & ~ring);
            for (uint32_t n = 0; n < 8; ++n)
            {
                // The highest bit of a byte is its oldest id, as ReceivedIdBitmap::Accept sets it.
                const uint8_t bit = static_cast<uint8_t>(0x80u >> n);
                if ((fresh & bit) == 0)
                    continue;
                // Ids never sent stay unmarked, so a later message in that slot still waits.
                if (IsNewerId16(static_cast<uint16_t>(oldest + 8 * k + n), m_Assigned))
                {
                    fresh = static_cast<uint8_t>(fresh & ~bit);
                    continue;
                }
                ReleaseHeld(m_Slots[SlotOfOffset(8 * k + n)], true, &owner);
            }
            ring = static_cast<uint8_t>(ring | fresh);
        }
    }
    // A byte leaves the window only when its 8 ids are all acknowledged, the same condition under
    // which the receiver lets its oldest byte go. Its slots are empty by then and serve the next 8
    // ids. The step count ends the loop after one round of the ring.
    for (uint32_t steps = 0; steps < ringBytes && m_Acked[m_Head] == 0xFF; ++steps)
    {
        m_Limit = static_cast<uint16_t>(m_Limit + 8);
        m_Acked[m_Head] = 0;
        m_Head = static_cast<uint16_t>((m_Head + 1) % ringBytes);
        m_OldestSlot = (m_OldestSlot + 8) % m_Capacity;
    }
    return true;
}
} // namespace morix::mnet

namespace morix::mnet
{
namespace
{
// Nothing is stored before the send path keeps its messages: acknowledgements then release none.
class NoSentMessages final : public SentMessageOwner
{
public:
    void ReleaseSentPacket(NetTimerMessage&) override {}
    void ReleaseSentRecord(NetTimerMessage&) override {}
};
NoSentMessages g_NoSentMessages;

// Compared for equality, not as a mask: in the current protocol ProcessMessage checks a message's
// own reliable id only on channels with exactly these bits.
constexpr uint8_t kAllCostBits = kQosBitReliable | kQosBitAllCost;

// The body walk's messages for one packet: each becomes a record pointing into the packet and
// goes to its generation's delivery.
class UserBodyReader
{
public:
    UserBodyReader(HostProtocol& protocol, NetConnection& connection, NetPacket& packet, NetMessagePool& pool)
        : m_Protocol(protocol)
        , m_Connection(connection)
        , m_Packet(packet)
        , m_Pool(pool)
    {
    }

    bool AcceptReliableId(uint16_t reliableId) { return m_Protocol.AcceptReliableId(m_Connection, reliableId); }
    // A repeated envelope is acknowledged again, so that a sender whose acknowledgement was lost
    // stops sending it.
    void NoteAckDue() { m_Connection.ackDue = kAckDueAfterReliable; }

    // The state is read again for each message, because the host's thread can ask for a disconnect
    // while the packet is being walked.
    void ProcessMessage(uint8_t channelId, const uint8_t* data, uint16_t length, bool combined)
    {
        if (channelId >= m_Connection.channelCount || !IsLiveState(m_Connection.State()))
            return;
        ChannelDeliveryRecord& channel = m_Connection.channels[channelId];
        const ProtocolMode mode = m_Connection.protocolMode;
        ChannelHeader header;
        if (!ReadChannelHeader(data, length, mode, channel.qos.bits, combined, header))
        {
            // The message is skipped and the fault remembered; ProcessUserPacket resets the
            // connection after the walk.
            LogMalformedBody();
            m_Malformed = true;
            return;
        }
        // Taken before the message's own reliable id is accepted below. When the pool is empty, a
        // legacy reliable or all-cost message is thus dropped without being marked as received,
        // and the sender's repeat can still get through.
        NetMessage* message = m_Pool.Take();
        if (message == nullptr)
            return;
        const size_t headerSize = ChannelHeaderSize(mode, channel.qos.bits, combined);
        message->packet = &m_Packet;
        // Uses up a reserved reference when one is left, and otherwise adds one to the packet.
        if (m_Used < m_Reserved)
            ++m_Used;
        else
            m_Packet.refCount.fetch_add(1, std::memory_order_relaxed);
        // The payload is not copied: it stays inside the packet and is valid as long as the
        // message holds its reference.
        message->data = data + headerSize;
        message->length = static_cast<uint16_t>(length - headerSize);
        message->channelId = channelId;
        message->connectionId = m_Connection.ownId;
        message->hostId = static_cast<uint16_t>(m_Connection.hostId);
        message->hostGeneration = m_Packet.hostGeneration;
        message->session = m_Connection.slot->session;
        message->combined = combined;
        message->fragmentId = header.fragmentId;
        message->fragmentIndex = header.fragmentIndex;
        message->fragmentCount = header.fragmentCount;
        if (mode == kProtocolLegacy)
            m_Protocol.DeliverLegacyMessage(m_Connection, channel, *message, header);
        else
        {
            if (channel.qos.bits == kAllCostBits && !m_Protocol.AcceptReliableId(m_Connection, header.reliableId))
            {
                m_Protocol.ReleaseMessage(message);
                return;
            }
            m_Protocol.DeliverCurrentMessage(m_Connection, channel, *message, header);
        }
    }

    bool Malformed() const { return m_Malformed; }

    // The packet's references for its messages are taken once for as many as its bytes could
    // hold, and the unused ones given back after the walk: one atomic step per packet, not per
    // message. The caller's own reference keeps the count above zero meanwhile.
    void Reserve(size_t bodyBytes)
    {
        // Counts on at least two bytes for a message: a body of 100 bytes reserves 51 references,
        // and with 3 messages in it 48 go back.
        m_Reserved = static_cast<int32_t>(bodyBytes / 2 + 1);
        m_Packet.refCount.fetch_add(m_Reserved, std::memory_order_relaxed);
    }
    void ReturnUnused()
    {
        // A plain subtraction is enough, without a test for the last reference, because the caller
        // still holds its own.
        if (m_Reserved > m_Used)
            m_Packet.refCount.fetch_sub(m_Reserved - m_Used, std::memory_order_acq_rel);
        m_Reserved = m_Used = 0;
    }

private:
    HostProtocol& m_Protocol;
    NetConnection& m_Connection;
    NetPacket& m_Packet;
    NetMessagePool& m_Pool;
    int32_t m_Reserved = 0;
    int32_t m_Used = 0;
    bool m_Malformed = false;
};
} // namespace

// False when a part could not be made. The parts that were made stay in the connection for
// DestroyReceiveRecords.
bool HostProtocol::CreateReceiveRecords(NetConnection& connection)
{
    const ConnectionConfig& config = *connection.config;
    const uint32_t count = config.ChannelSize();
    const uint32_t slots = ChannelWindowSlots(config.AcksType);
    if (count != 0)
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(ChannelDeliveryRecord) * count, alignof(ChannelDeliveryRecord));
        if (memory == nullptr)
            return false;
        connection.channels = static_cast<ChannelDeliveryRecord*>(memory);
        for (uint32_t i = 0; i < count; ++i)
            new (&connection.channels[i]) ChannelDeliveryRecord();
        connection.channelCount = static_cast<uint8_t>(count);
    }
    bool ready = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The call stands before && ready, so every channel is initialised even after one has
        // failed, and later cleanup meets no untouched record.
        ready = connection.channels[i].Init(static_cast<uint8_t>(i), static_cast<ChannelQos>(config.Channels[i]), slots) && ready;
        connection.hasReliable = connection.hasReliable || (connection.channels[i].qos.bits & kQosBitReliable) != 0;
    }
    if (connection.hasReliable && config.AcksType != kAcksNone)
    {
        ready = connection.resendRing.Create(config.AcksType) && ready;
        ready = connection.envelopes.Create(config.AcksType) && ready;
        ready = connection.receivedIds.Reset(AckWindowBits(config.AcksType)) && ready;
        ready = connection.reliableWindow.Reset(config.AcksType) && ready;
    }
    return ready;
}

// Gives back everything the connection holds on the receive side and returns its windows to the
// start, keeping the memory for the next connection on this slot. Held messages are taken out
// before channel.Reset, since they must return to the pool with their packet references.
void HostProtocol::ResetReceiveRecords(NetConnection& connection)
{
    for (uint32_t i = 0; i < connection.channelCount; ++i)
    {
        ChannelDeliveryRecord& channel = connection.channels[i];
        while (NetMessage* held = channel.TakeHeld())
            ReleaseMessage(held);
        channel.Reset();
    }
    SentMessageOwner* owner = m_SentOwner != nullptr ? m_SentOwner : &g_NoSentMessages;
    connection.resendRing.Reset(owner);
    connection.envelopes.Reset(owner);
    const uint32_t bits = AckWindowBits(connection.config->AcksType);
    if (bits != 0)
    {
        connection.receivedIds.Reset(bits);
        connection.reliableWindow.Reset(connection.config->AcksType);
    }
}

void HostProtocol::DestroyReceiveRecords(NetConnection& connection)
{
    // Leaving early is enough for a connection without channels: the reliable stores are created
    // only when a channel is reliable.
    if (connection.channels == nullptr)
        return;
    ResetReceiveRecords(connection);
    // The records were built with placement new in raw memory, so their destructors have to be
    // called by hand before the block is freed.
    for (uint32_t i = 0; i < connection.channelCount; ++i)
        connection.channels[i].~ChannelDeliveryRecord();
    MORIX_FREE(kMemMnet, connection.channels);
    connection.channels = nullptr;
    connection.channelCount = 0;
}

// The packet comes with one reference, the caller's, to be given back with ReleasePacket.
NetPacket* HostProtocol::TakeReceivePacket()
{
    if (m_Manager == nullptr)
        return nullptr;
    void* block = m_Manager->GetPools().receivedPackets.Take();
    if (block == nullptr)
        return nullptr;
    NetPacket* packet = new (block) NetPacket();
    packet->kind = kPacketFromPool;
    packet->capacity = m_Manager->GetGlobalConfig().MaxPacketSize;
    packet->refCount.store(1, std::memory_order_relaxed);
    return packet;
}

// Accepts null, so records without a packet can pass through ReleaseMessage. References may be
// dropped on several threads; the acquire-release step makes their earlier accesses finish before
// the last one reuses the buffer.
void HostProtocol::ReleasePacket(NetPacket* packet)
{
    if (packet == nullptr || packet->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (m_Manager == nullptr)
        return; // a buffer of the caller's own
    LibraryPools& pools = m_Manager->GetPools();
    // Read before the destructor ends the packet's life; it decides which allocator gets the block
    // back.
    const uint32_t kind = packet->kind;
    packet->~NetPacket();
    if (kind == kPacketFromFragmentAllocator)
        pools.fragmentedMessages->Deallocate(packet);
    else
        pools.receivedPackets.Return(packet);
}

void HostProtocol::ReleaseMessage(NetMessage* message)
{
    if (message == nullptr)
        return;
    ReleasePacket(message->packet);
    message->packet = nullptr;
    m_Messages.Return(message);
}

// The exchange lets only one side have the message, even while DeliverStateUpdate is replacing it.
// Null is normal: one read may already have taken the newest message that several notifications
// announced. The caller owns the result and returns it with ReleaseMessage.
NetMessage* HostProtocol::TakeLatestStateUpdate(uint16_t connectionId, uint8_t channelId)
{
    NetConnection* connection = GetConnection(connectionId);
    if (connection == nullptr || channelId >= connection->channelCount)
        return nullptr;
    return connection->channels[channelId].latest.exchange(nullptr, std::memory_order_acq_rel);
}

// The order of the checks matters. Session and duplicate tests come before any counter or time
// changes, so a foreign or repeated packet neither counts in the statistics nor renews
// lastReceiveTime. The acknowledgement section is applied before the body, so sent messages are
// released even if the body proves malformed.
void HostProtocol::ProcessUserPacket(NetTimerWheel& wheel, NetConnection& connection, NetPacket& packet)
{
    const uint8_t* data = packet.Data();
    const size_t size = packet.length;
    if (size < kUserPacketHeaderSize || !IsLiveState(connection.State()))
        return;
    const uint8_t ackDueBefore = connection.ackDue;
    if (CheckUserPacketSession(ReadSession(data + 4), connection.peerSession) != kReceiptPass)
        return;
    const uint16_t packetId = ReadU16(data + 2);
    bool duplicate = false;
    int32_t skipped = 0;
    // The window starts at the completing packet's id, which then stands as received: taking
    // it through the window again would call the first user packet a duplicate.
    if (connection.State() == kConnAccepted)
        SetConnected(connection, packetId);
    else
        skipped = connection.receivedPackets.Update(packetId, duplicate);
    if (duplicate)
    {
        ReportDuplicatePacket(connection.ownId);
        return;
    }
    if (skipped == ReceivedPacketWindow::kOverrun)
    {
        ReportPacketOverrun(connection.ownId);
        connection.error = kErrBadMessage;
        DropConnection(connection);
        return;
    }
    // An id counts as expected when it arrives or when it leaves the window unseen. A packet that
    // pushes out 2 missing ids adds 3 expected and 2 lost.
    connection.packetsExpected += uint32_t(skipped) + 1;
    connection.packetsLost += uint32_t(skipped);
    connection.lastReceiveTime = packet.receiveTime;
    if (CheckUserBodySize(connection.ownId, size - kUserPacketHeaderSize, m_LargestBody) != kReceiptPass)
    {
        connection.error = kErrBadMessage;
        DropConnection(connection);
        return;
    }
    const uint32_t acksType = connection.config->AcksType;
    const uint8_t* cursor = data + kUserPacketHeaderSize;
    size_t left = size - kUserPacketHeaderSize;
    UserBodyReader reader(*this, connection, packet, m_Messages);
    WireBodyResult result = kWireBodyOk;
    if (connection.protocolMode == kProtocolLegacy)
    {
        if (acksType != kAcksNone && !ProcessAckWindow(connection, cursor, left))
        {
            connection.error = kErrBadMessage;
            DropConnection(connection);
            return;
        }
        reader.Reserve(left);
        result = ReadLegacyBodyWith(cursor, left, connection.highestChannelId, reader);
        reader.ReturnUnused();
    }
    else
    {
        // Stricter than the legacy branch: an acknowledgement id beyond what may have been sent
        // ends the connection here, while ProcessAckWindow only skips such a section and reads on.
        if (acksType != kAcksNone)
        {
            if (CheckAckSectionPresent(connection.ownId, connection.protocolMode, acksType, left) != kReceiptPass ||
                !ProcessCurrentAcks(connection, cursor))
            {
                connection.error = kErrBadMessage;
                DropConnection(connection);
                return;
            }
            cursor += AckSectionSize(acksType);
            left -= AckSectionSize(acksType);
        }
        if (connection.protocolMode == kProtocolCurrent)
        {
            reader.Reserve(left);
            result = ReadCurrentBodyWith(cursor, left, connection.highestChannelId, reader);
            reader.ReturnUnused();
        }
    }
    // Messages read before the malformed place have already been delivered and are not called
    // back.
    if (result != kWireBodyOk || reader.Malformed())
    {
        connection.error = kErrBadMessage;
        ResetConnection(connection);
        return;
    }
    // The timer is armed only if this packet raised ackDue and no run is pending; a linked timer
    // already covers the new ids. Half of AckDelay is used, so 33 gives 16.
    if (connection.ackDue > ackDueBefore && !connection.ackNode.IsLinked())
        wheel.AddAckTimer(connection, connection.config->AckDelay / 2);
}

bool HostProtocol::ProcessAckWindow(NetConnection& connection, const uint8_t*& cursor, size_t& left)
{
    const size_t section = AckSectionSize(connection.config->AcksType);
    if (CheckAckSectionPresent(connection.ownId, kProtocolLegacy, connection.config->AcksType, left) != kReceiptPass)
        return false;
    const uint16_t ackId = ReadU16(cursor);
    if (CheckLegacyAckId(connection.ownId, ackId, connection.lastReliableIdSent) == kReceiptPass)
        connection.resendRing.Acknowledge(ackId, cursor + 2, static_cast<uint32_t>(section - 2), connection.lastReliableIdSent,
                                          m_SentOwner != nullptr ? *m_SentOwner : g_NoSentMessages);
    // The cursor moves on even when the id was refused, because the body still follows the
    // section.
    cursor += section;
    left -= section;
    return true;
}

// The caller has made sure that the whole section is there, and it moves its own cursor
// afterwards.
bool HostProtocol::ProcessCurrentAcks(NetConnection& connection, const uint8_t* section)
{
    const uint16_t ackId = ReadU16(section);
    if (CheckCurrentAckId(ackId, connection.envelopes.GetLimit()) != kReceiptPass)
        return false;
    const uint32_t bytes = static_cast<uint32_t>(AckSectionSize(connection.config->AcksType) - 2);
    return connection.envelopes.Acknowledge(ackId, section + 2, bytes, m_SentOwner != nullptr ? *m_SentOwner : g_NoSentMessages);
}

// False means a repeated id or one outside the window, and the message must not be delivered. Each
// generation has its own window, and only the one of the connection's protocol mode is asked.
bool HostProtocol::AcceptReliableId(NetConnection& connection, uint16_t reliableId)
{
    if (connection.config->AcksType == kAcksNone)
        return true; // no window to keep: such a connection takes what comes
    bool accepted;
    if (connection.protocolMode == kProtocolLegacy)
        accepted = connection.reliableWindow.Accept(reliableId, connection.ackDue);
    else
        accepted = connection.receivedIds.Accept(reliableId, connection.ackDue);
    if (connection.protocolMode == kProtocolLegacy)
        connection.lastReliableIdReceived = connection.reliableWindow.GetLastId();
    return accepted;
}

// The reliable id is accepted before the channel's own rule, so a reliable message that is then
// discarded as out of date is still acknowledged and not sent again.
void HostProtocol::DeliverLegacyMessage(NetConnection& connection, ChannelDeliveryRecord& channel, NetMessage& message,
                                        const ChannelHeader& header)
{
    const uint8_t bits = channel.qos.bits;
    if ((bits & kQosBitReliable) && !AcceptReliableId(connection, header.reliableId))
    {
        ReleaseMessage(&message);
        return;
    }
    if (bits & kQosBitStateUpdate)
        DeliverStateUpdate(connection, channel, message, header.sequence);
    else if (bits & kQosBitFragmented)
        DeliverFragment(connection, channel, message);
    else if (bits & kQosBitSequenced)
        DeliverSequenced(connection, channel, message, header.sequence);
    else
        Deliver(connection, message);
}

// Takes the record without a reliable id check of its own; ProcessMessage has done that for
// all-cost channels.
void HostProtocol::DeliverCurrentMessage(NetConnection& connection, ChannelDeliveryRecord& channel, NetMessage& message,
                                         const ChannelHeader& header)
{
    const uint8_t bits = channel.qos.bits;
    if (bits & kQosBitStateUpdate)
        DeliverStateUpdate(connection, channel, message, header.sequence);
    else if (bits & kQosBitFragmented)
        DeliverFragment(connection, channel, message);
    else if (bits & kQosBitSequenced)
        DeliverSequenced(connection, channel, message, header.sequence);
    else
        Deliver(connection, message);
}

// The record belongs to the receiver once deliverMessage is called and must not be touched after
// it. eventAvailable comes second, so that a woken user finds the message waiting.
void HostProtocol::Deliver(NetConnection& connection, NetMessage& message)
{
    ++connection.channels[message.channelId].messageCount;
    if (m_Events.deliverMessage == nullptr)
    {
        ReleaseMessage(&message);
        return;
    }
    m_Events.deliverMessage(m_Events.context, &message);
    if (m_Events.eventAvailable != nullptr)
        m_Events.eventAvailable(m_Events.context, m_HostId);
}

// The newest message waits in the channel's cell, and the host gets a notice without data that
// tells it to read the cell. Unread older messages are thus replaced instead of queued.
void HostProtocol::DeliverStateUpdate(NetConnection& connection, ChannelDeliveryRecord& channel, NetMessage& message, uint8_t sequence)
{
    const bool newer = IsNewerId8(sequence, channel.lastStateSequence);
    if (!newer && !TestFaultTakesEffect(kTestFaultStateUpdateOlderDelivered))
    {
        ReleaseMessage(&message);
        return;
    }
    if (newer)
        channel.lastStateSequence = sequence;
    NetMessage* older = channel.latest.exchange(&message, std::memory_order_acq_rel);
    // A message nobody has read yet gives its record to the notice, so replacing needs none from
    // the pool. Its packet goes back first, and the record is then blanked so that the notice
    // carries no packet.
    NetMessage* notice = older;
    if (older != nullptr)
    {
        ReleasePacket(older->packet);
        *older = NetMessage();
    }
    else
        notice = m_Messages.Take();
    if (notice == nullptr)
        return; // the newest waits in its cell; the next notification reads it
    notice->channelId = channel.channelId;
    notice->connectionId = connection.ownId;
    notice->hostId = static_cast<uint16_t>(connection.hostId);
    notice->hostGeneration = message.hostGeneration;
    notice->session = message.session;
    Deliver(connection, *notice);
}

// An unreliable channel passes only sequences newer than the last and drops late ones. A reliable
// one holds early messages in the ring until the gap closes: with 5 expected and 6 and 7 held, the
// arrival of 5 delivers all three and 8 is expected next.
void HostProtocol::DeliverSequenced(NetConnection& connection, ChannelDeliveryRecord& channel, NetMessage& message, uint8_t sequence)
{
    if ((channel.qos.bits & kQosBitReliable) == 0)
    {
        if (!IsNewerId8(sequence, channel.lastSequence))
        {
            ReleaseMessage(&message);
            return;
        }
        channel.lastSequence = sequence;
        Deliver(connection, message);
        return;
    }
    ReorderRing& ring = channel.ring;
    // The 8-bit difference works across the wrap: with 254 expected, sequence 1 is 3 places ahead.
    // A sequence already passed becomes a large k and fails the range test, and an occupied slot
    // means a repeat.
    const uint8_t k = static_cast<uint8_t>(sequence - ring.nextExpected);
    if (ring.slotCount == 0 || k >= ring.slotCount || ring.slots[(ring.head + k) % ring.slotCount] != nullptr)
    {
        ReleaseMessage(&message);
        return;
    }
    ring.slots[(ring.head + k) % ring.slotCount] = &message;
    while (NetMessage* next = ring.slots[ring.head])
    {
        // The slot is cleared and the head moved before Deliver gives the message away; the
        // cleared slots also end the loop after one round at the latest.
        ring.slots[ring.head] = nullptr;
        ring.head = static_cast<uint8_t>((ring.head + 1) % ring.slotCount);
        ++ring.nextExpected;
        Deliver(connection, *next);
    }
}

// Fragments gather in the assembler by message id until the message is whole. When an id lies
// outside the assembler's range, the range is first moved to reach it, and what is passed is
// released or, on sequenced channels, delivered if whole.
void HostProtocol::DeliverFragment(NetConnection& connection, ChannelDeliveryRecord& channel, NetMessage& message)
{
    FragmentAssembler& assembler = channel.assembler;
    const uint8_t bits = channel.qos.bits;
    if (assembler.GetSlotCount() == 0 || ((bits & kQosBitReliable) == 0 && IsNewerId8(assembler.GetFloor(), message.fragmentId)))
    {
        ReleaseMessage(&message);
        return;
    }
    const bool sequenced = (bits & kQosBitSequenced) != 0;
    if (!assembler.InRange(message) && !sequenced)
        while (NetMessage* passed = assembler.SlideFloorTo(message))
            ReleaseMessage(passed);
    // A sequenced channel slides only as far as the new id needs, delivering the whole messages
    // it passes in their order: only partial ones are dropped.
    while (!assembler.InRange(message) && sequenced)
    {
        DeliverCompleteInOrder(connection, assembler);
        if (assembler.InRange(message))
            break;
        // Moves by one step, a fragment released or the head advanced, and then tries delivery
        // again, since the next message may already be whole.
        if (NetMessage* passed = assembler.PopHeadOrAdvance())
            ReleaseMessage(passed);
    }
    // Hostile fragments (an index past 128 or its count, a count changing mid-message) cost
    // nothing but their drop.
    if (!assembler.Admits(message))
    {
        ReleaseMessage(&message);
        return;
    }
    if (sequenced)
    {
        if (!assembler.InsertOrdered(message))
        {
            ReleaseMessage(&message);
            return;
        }
        DeliverCompleteInOrder(connection, assembler);
        return;
    }
    // On true the fragments of this id go on to be joined. On false the message is not released
    // here, unlike a refusal by InsertOrdered.
    if (!assembler.InsertUnordered(message))
        return;
    // Kept in a local because TakeById also hands out this message, which may be released or
    // delivered before the loop ends.
    const uint8_t id = message.fragmentId;
    // The join table is the host's, shared by its workers.
    PoolSpinGuard guard(m_JoinLock);
    while (NetMessage* next = assembler.TakeById(id))
        if (!m_Join.Add(*next))
            ReleaseMessage(next);
    JoinFragments(connection);
}

// Fragments come out one by one, and a change of the assembler's floor marks the end of a message.
// Joining at that moment keeps the fragments of two messages from mixing in the table.
void HostProtocol::DeliverCompleteInOrder(NetConnection& connection, FragmentAssembler& assembler)
{
    PoolSpinGuard guard(m_JoinLock);
    uint8_t floor = assembler.GetFloor();
    while (NetMessage* next = assembler.TakeNextInOrder())
    {
        if (!m_Join.Add(*next))
            ReleaseMessage(next);
        if (assembler.GetFloor() != floor)
        {
            // That message id's slot is drained: its fragments are all in the table.
            JoinFragments(connection);
            floor = assembler.GetFloor();
        }
    }
    // Leaves the shared table empty for the next connection, whatever the last round left in it.
    DropJoinTable();
}

// Call with m_JoinLock held. Places without a fragment may give null, which ReleaseMessage
// accepts.
void HostProtocol::DropJoinTable()
{
    for (uint32_t i = 0; i < m_Join.GetExpected(); ++i)
        ReleaseMessage(m_Join.Get(i));
    m_Join.Clear();
}

// Call with m_JoinLock held; each way out leaves the table empty. Fragments are copied by their
// index, so the order of arrival does not matter: pieces of 1000, 1000 and 300 bytes make one
// buffer of 2300 plus the packet header. The size limit is tested before memory is asked for.
void HostProtocol::JoinFragments(NetConnection& connection)
{
    if (m_Join.GetCount() == 0)
        return;
    const uint32_t total = m_Join.GetTotalLength();
    ThreadsafeLinearAllocator* allocator = m_Manager != nullptr ? m_Manager->GetPools().fragmentedMessages : nullptr;
    const uint32_t largest = m_Manager != nullptr ? m_Manager->GetPools().largestReassembledMessage : 0;
    if (m_Join.GetCount() != m_Join.GetExpected() || allocator == nullptr || total > largest)
    {
        DropJoinTable();
        return;
    }
    void* block = allocator->Allocate(total + kPacketBlockHeaderSize, 16);
    if (block == nullptr)
    {
        LogPrintf("Warning: no buffer for a fragmented message of {%d} bytes, connection {%d}; the message is dropped\n", int(total),
                  int(connection.ownId));
        DropJoinTable();
        return;
    }
    NetPacket* joined = new (block) NetPacket();
    // ReleasePacket reads this kind to return the block to the fragment allocator instead of the
    // receive pool.
    joined->kind = kPacketFromFragmentAllocator;
    joined->capacity = total;
    joined->length = static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total);
    joined->refCount.store(1, std::memory_order_relaxed);
    uint8_t* out = joined->Data();
    NetMessage* first = m_Join.Get(0);
    for (uint32_t i = 0; i < m_Join.GetExpected(); ++i)
    {
        NetMessage* fragment = m_Join.Get(i);
        std::memcpy(out, fragment->data, fragment->length);
        out += fragment->length;
        // The first record is kept, because it becomes the record of the joined message.
        if (fragment != first)
            ReleaseMessage(fragment);
    }
    m_Join.Clear();
    // The first fragment's data lies in this packet, so its reference may go only after the copy.
    // The record then takes over the single reference the joined packet was made with.
    ReleasePacket(first->packet);
    first->packet = joined;
    first->data = joined->Data();
    first->length = static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total);
    first->fragmentIndex = 0;
    Deliver(connection, *first);
}

} // namespace morix::mnet

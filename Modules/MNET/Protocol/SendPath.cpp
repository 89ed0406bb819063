/*
 * Packs a connection's queued messages into datagrams and keeps copies of the reliable ones until
 * they are no longer needed for resending. Each connection fills one current packet: new messages
 * and due resends are appended behind its reserved header, and the flush writes the header and
 * acknowledgements and passes the packet on. The current generation composes whole packets with
 * reliable messages in a shared envelope; the legacy one writes message by message. Bandwidth
 * limits, full windows and missing packets postpone work through timer wheel nodes, while a
 * message already taken waits in the connection's placing slot.
 */
#include "Modules/MNET/Protocol/SendPath.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Library/TransportThreads.h"
#include "Modules/MNET/Protocol/HostProtocol.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
SentRecordPool::~SentRecordPool()
{
    // The records live inside the blocks, so every pointer handed out by Take ends here, returned
    // or not. The next pointer is read before its block is destroyed.
    while (m_Blocks != nullptr)
    {
        Block* next = m_Blocks->next;
        m_Blocks->~Block();
        MORIX_FREE(kMemMnet, m_Blocks);
        m_Blocks = next;
    }
}

// Hands out a free record and adds a block of them when the list is empty. Null means that the
// block could not be allocated; the pool itself is then unchanged.
SentRecord* SentRecordPool::Take()
{
    PoolSpinGuard guard(m_Lock);
    if (m_Free == nullptr)
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(Block), alignof(Block));
        if (memory == nullptr)
            return nullptr;
        Block* block = new (memory) Block();
        block->next = m_Blocks;
        m_Blocks = block;
        // Puts every record of the new block on the free list, each in front of the last, so the
        // final record of the block is handed out first.
        for (SentRecord& record : block->records)
        {
            record.nextFree = m_Free;
            m_Free = &record;
        }
    }
    SentRecord* record = m_Free;
    m_Free = record->nextFree;
    record->nextFree = nullptr;
    m_Out.fetch_add(1, std::memory_order_relaxed);
    return record;
}

// Takes back a record in any stage, including one whose packet copy was already released. Any
// timer still linked is removed first, since the record may serve another connection as soon as it
// is on the free list.
void SentRecordPool::Return(SentRecord* record)
{
    NetTimerWheel::Unlink(*record);
    m_Protocol.ReleaseSendPacket(record->bytes);
    record->bytes = nullptr;
    record->connection = nullptr;
    record->length = 0;
    record->allCost = false;
    // The lock covers only the free list and the count. Releasing the packet, which goes to
    // another pool, happens before it is taken.
    PoolSpinGuard guard(m_Lock);
    record->nextFree = m_Free;
    m_Free = record;
    m_Out.fetch_sub(1, std::memory_order_relaxed);
}

// Gives up the stored bytes but keeps the record in use. The null left behind makes ResendMessage
// return early, and a later Return accepts it.
void SentRecordPool::ReleaseSentPacket(NetTimerMessage& message)
{
    SentRecord& record = static_cast<SentRecord&>(message);
    m_Protocol.ReleaseSendPacket(record.bytes);
    record.bytes = nullptr;
}

void SentRecordPool::ReleaseSentRecord(NetTimerMessage& message) { Return(&static_cast<SentRecord&>(message)); }

namespace
{
constexpr uint8_t kAllCostSendBits = kQosBitReliable | kQosBitAllCost;

// Both bits are required: a channel with only one of them is handled by the ordinary rules.
bool IsAllCost(uint8_t bits) { return (bits & kAllCostSendBits) == kAllCostSendBits; }

// The acknowledgement sections written while the lost-sections test fault is planted, every
// worker's together.
std::atomic<uint32_t> s_AckSectionsWritten{0};

// 1 to 255: 0 never names a fragmented message.
uint8_t NextFragmentId(uint8_t& counter)
{
    // The counter goes 254, 255, 1: the wrap to 0 is stepped over.
    counter = static_cast<uint8_t>(counter + 1);
    if (counter == 0)
        counter = 1;
    return counter;
}

// A count of 0 or 1 means an unfragmented message, which is its own last piece. Of 3 fragments
// only index 2 qualifies, so the statistics count a split message once.
bool IsLastFragment(const NetMessage& message) { return message.fragmentCount <= 1 || message.fragmentIndex + 1 == message.fragmentCount; }

// One channel's part of a current-generation packet: its first message and the messages appended
// to it as combined sub-messages (linked through next).
struct ComposedEntry
{
    NetMessage* first = nullptr;
    NetMessage* last = nullptr;
    uint8_t channelId = 0;
    uint8_t bits = 0;
    uint8_t headerAllowance = 0;
    bool combined = false;
    // Set for a real fragment. Offer skips such an entry when it looks for one to extend, so a
    // fragment is not merged with other messages.
    bool alone = false;
    uint16_t body = 0; // payload bytes, with the sub-lengths once combined

    size_t ChannelHeader() const { return ChannelHeaderSize(kProtocolCurrent, bits, combined); }
    // The size of the message header depends on the inner length, so both are computed together.
    // Turning an entry into a combined one can change its header as well as its body.
    size_t Size() const
    {
        const size_t inner = ChannelHeader() + body;
        return CurrentMessageHeaderSize(static_cast<uint16_t>(inner), combined) + inner;
    }
};

// Builds one packet of the current generation: messages are offered one by one by the kind rules,
// then written in one pass behind the packet's header, unreliable ones first, then the reliable
// list inside one envelope. Every entry's exact size is kept, so the packet never overruns.
class PacketComposer
{
public:
    // The limit holds for each of the two lists. When one is full Offer refuses, and
    // SendCurrentPackets carries on in a new packet.
    static constexpr uint32_t kMaxEntries = 128;

    // The room is measured once, here. The packet may already hold resent bytes behind its header,
    // and nothing else may append to it until Compose has run.
    PacketComposer(HostProtocol& protocol, NetTimerWheel& wheel, NetConnection& connection, NetPacket& packet)
        : m_Protocol(protocol)
        , m_Wheel(wheel)
        , m_Connection(connection)
        , m_Packet(packet)
        , m_Room(packet.capacity - packet.length)
    {
    }

    // Every Offer leaves Used() no larger than m_Room, either by refusing or by undoing its
    // change; this subtraction relies on that to stay above zero.
    uint32_t Room() const { return m_Room - Used(); }

    // False when the packet has no room for it (the message stays the caller's).
    bool Offer(NetMessage* message)
    {
        const ChannelDeliveryRecord& channel = m_Connection.channels[message->channelId];
        const uint8_t bits = channel.qos.bits;
        const uint32_t allowance = channel.qos.headerAllowance;
        const uint32_t length = message->length;
        // Written at once instead of being listed, so it lands in front of everything that Compose
        // writes later.
        if (IsAllCost(bits))
            return WriteAllCost(message);
        const bool reliable = (bits & kQosBitReliable) != 0;
        ComposedEntry* entries = reliable ? m_Reliable : m_Unreliable;
        uint32_t& count = reliable ? m_ReliableCount : m_UnreliableCount;
        // The first reliable message also pays for the envelope around the list; later ones share
        // it.
        const uint32_t emptyListCost = reliable && m_ReliableCount == 0 ? 3 : 0;
        ComposedEntry* same = nullptr;
        // Finds an entry of the same channel that may still change. Messages are taken in queue
        // order, so appending to it keeps the order within the channel.
        for (uint32_t i = 0; i < count; ++i)
            if (entries[i].channelId == message->channelId && !entries[i].alone)
                same = &entries[i];
        if ((bits & kQosBitStateUpdate) != 0 && same != nullptr)
        {
            // The newer state replaces the one already in this packet.
            const ComposedEntry before = *same;
            // Tried in place and measured exactly. If a 20-byte state is followed by one of 200
            // bytes that does not fit, the old entry is restored and the new message goes to the
            // next packet.
            same->first = same->last = message;
            same->body = static_cast<uint16_t>(length);
            if (Used() > m_Room)
            {
                *same = before;
                return false;
            }
            // The older message is released only after the newer one is known to fit, since a
            // refusal must leave it in the packet.
            m_Protocol.ReleaseOutgoing(m_Connection, before.first);
            return true;
        }
        // A short message on a fragmented channel has a count of at most 1 and may still be
        // combined.
        const bool realFragment = (bits & kQosBitFragmented) != 0 && message->fragmentCount > 1;
        if (same != nullptr && !realFragment && (bits & kQosBitStateUpdate) == 0)
        {
            const uint32_t need = length + allowance + (reliable ? 1 : 3);
            const ComposedEntry before = *same;
            const uint32_t usedBefore = Used();
            if (!same->combined)
            {
                // The first message was entered without a sub-length, so the first append adds one
                // for it. If lengths this small take 1 byte, a 10-byte message becomes 11, and
                // appending 20 bytes makes the body 32.
                same->combined = true;
                same->body = static_cast<uint16_t>(CurrentLengthSize(same->body) + same->body);
            }
            same->body = static_cast<uint16_t>(same->body + CurrentLengthSize(static_cast<uint16_t>(length)) + length);
            // Three limits must hold: the exact size in the packet, the estimate with the
            // channel's header allowance, and the largest length that the format can express.
            // Failing any of them restores the entry as it was.
            if (Used() > m_Room || m_Room - usedBefore < need || same->ChannelHeader() + same->body > kLargestCurrentLength)
            {
                *same = before;
                return false;
            }
            // Linked only after all checks have passed, so a refused message is not left hanging
            // on the list.
            same->last->next = message;
            same->last = message;
            message->next = nullptr;
            return true;
        }
        if (count == kMaxEntries)
            return false;
        // For 100 bytes with an allowance of 4, the first reliable message needs 100 + 4 + 2 + 3 =
        // 109 bytes of room, a further one on another channel 106, and an unreliable one 108.
        const uint32_t need = length + allowance + (reliable ? 2 : 4) + emptyListCost;
        if (Room() < need)
            return false;
        ComposedEntry& entry = entries[count];
        entry = ComposedEntry();
        entry.first = entry.last = message;
        message->next = nullptr;
        entry.channelId = message->channelId;
        entry.bits = bits;
        entry.headerAllowance = static_cast<uint8_t>(allowance);
        entry.alone = realFragment;
        entry.body = static_cast<uint16_t>(length);
        ++count;
        // The estimate above is followed by the exact measure. Lowering the count is enough to
        // undo the entry, as the next accepted one overwrites it.
        if (Used() > m_Room)
        {
            --count;
            return false;
        }
        return true;
    }

    // Writes everything offered behind what the packet holds; the bytes written.
    uint32_t Compose()
    {
        // Nothing is written for listed messages before this point; Offer only measured them. The
        // sizes must therefore match what WriteEntry produces byte for byte.
        uint8_t* out = m_Packet.Data() + m_Packet.length;
        uint8_t* cursor = out;
        for (uint32_t i = 0; i < m_UnreliableCount; ++i)
            cursor = WriteEntry(cursor, m_Unreliable[i]);
        if (m_ReliableCount != 0)
        {
            // The 2 stands for the envelope's id, which Used() counts in the same way.
            uint16_t inner = 2;
            for (uint32_t i = 0; i < m_ReliableCount; ++i)
                inner = static_cast<uint16_t>(inner + m_Reliable[i].Size());
            uint8_t* envelope = cursor;
            // The header's size depends on the total inner length, so it is worked out first and
            // the entries are written behind the gap left for it.
            const size_t headerSize = EnvelopeHeaderSize(inner);
            uint8_t* body = envelope + headerSize;
            for (uint32_t i = 0; i < m_ReliableCount; ++i)
                body = WriteEntry(body, m_Reliable[i]);
            uint16_t id = 0;
            const uint16_t envelopeLength = static_cast<uint16_t>(body - envelope);
            // The id is known once the store takes the envelope; its bytes are stored last.
            WriteEnvelopeHeader(envelope, inner, static_cast<uint16_t>(m_Connection.envelopes.GetAssigned() + 1));
            // The store copies the bytes it is given, so the envelope has to be complete, with the
            // id expected next already in its header.
            if (!m_Protocol.StoreForResend(m_Wheel, m_Connection, envelope, envelopeLength, false, id))
                LogPrintf("Error: reliable envelope could not be stored for resending\n");
            cursor = body;
        }
        // All-cost bytes are not part of this result, because they were added to the packet's
        // length earlier; the caller adds WrittenAllCost() to it.
        const uint32_t written = static_cast<uint32_t>(cursor - out);
        m_Packet.length = static_cast<uint16_t>(m_Packet.length + (cursor - out));
        return written;
    }

private:
    // Recomputed over both lists on each call, so an entry can be changed on trial and restored
    // without a running total to repair.
    uint32_t Used() const
    {
        uint32_t used = 0;
        for (uint32_t i = 0; i < m_UnreliableCount; ++i)
            used += static_cast<uint32_t>(m_Unreliable[i].Size());
        if (m_ReliableCount != 0)
        {
            uint32_t inner = 2;
            for (uint32_t i = 0; i < m_ReliableCount; ++i)
                inner += static_cast<uint32_t>(m_Reliable[i].Size());
            // The length is capped before it is narrowed to 16 bits. Otherwise an oversized trial
            // could wrap to a small number and seem to need a shorter length field.
            used += inner + 1 + static_cast<uint32_t>(CurrentLengthSize(static_cast<uint16_t>(std::min<uint32_t>(inner, 32767))));
        }
        return used;
    }

    // All-cost messages go into the packet at once with their own reliable id.
    bool WriteAllCost(NetMessage* message)
    {
        // The 2 bytes in front of the payload hold the message's own reliable id, which takes the
        // place of an envelope.
        const uint16_t inner = static_cast<uint16_t>(2 + message->length);
        const uint32_t size = static_cast<uint32_t>(CurrentMessageHeaderSize(inner, false)) + inner;
        if (Room() < size + m_Connection.channels[message->channelId].qos.headerAllowance)
            return false;
        uint8_t* out = m_Packet.Data() + m_Packet.length;
        size_t at = WriteCurrentMessageHeader(out, message->channelId, inner, false);
        // Takes the next id of the same sequence that envelopes use. The store below then assigns
        // it, so the packet's envelope, composed later, gets the one after.
        const uint16_t id = static_cast<uint16_t>(m_Connection.envelopes.GetAssigned() + 1);
        WriteU16(out + at, id);
        std::memcpy(out + at + 2, message->data, message->length);
        uint16_t stored = 0;
        if (!m_Protocol.StoreForResend(m_Wheel, m_Connection, out, static_cast<uint16_t>(size), true, stored))
            LogPrintf("Error: all-cost message could not be stored for resending\n");
        m_Packet.length = static_cast<uint16_t>(m_Packet.length + size);
        // Already in the packet's length: outside the room left from here on.
        m_Room -= size;
        m_WrittenAllCost += size;
        // Released only now, since message->data was still being read for the copy into the
        // packet.
        m_Protocol.ReleaseOutgoing(m_Connection, message);
        return true;
    }

    uint8_t* WriteEntry(uint8_t* out, ComposedEntry& entry)
    {
        ChannelDeliveryRecord& channel = m_Connection.channels[entry.channelId];
        NetMessage& first = *entry.first;
        ChannelHeader header;
        if ((entry.bits & kQosBitFragmented) != 0)
        {
            // The id moves on with a first fragment or a combined entry, and later fragments reuse
            // it: if fragment 0 takes id 7, fragments 1 and 2 carry 7 as well. This is done when
            // writing, so an offer that was refused uses up no id.
            if (entry.combined || first.fragmentIndex == 0)
                NextFragmentId(channel.sendFragmentId);
            header.fragmentId = channel.sendFragmentId;
            header.fragmentIndex = first.fragmentIndex;
            header.fragmentCount = first.fragmentCount == 0 ? 1 : first.fragmentCount;
        }
        else if ((entry.bits & (kQosBitSequenced | kQosBitStateUpdate)) != 0)
            header.sequence = ++channel.sendSequence;
        const uint16_t inner = static_cast<uint16_t>(entry.ChannelHeader() + entry.body);
        uint8_t* cursor = out + WriteCurrentMessageHeader(out, entry.channelId, inner, entry.combined);
        cursor += WriteChannelHeader(cursor, kProtocolCurrent, entry.bits, entry.combined, header);
        for (NetMessage* message = entry.first; message != nullptr;)
        {
            // The successor is read before the message is released, because its record goes back
            // to a pool and may be reused at once.
            NetMessage* next = message == entry.last ? nullptr : message->next;
            if (entry.combined)
                cursor += WriteCombinedLength(cursor, message->length);
            std::memcpy(cursor, message->data, message->length);
            cursor += message->length;
            message->next = nullptr;
            m_Protocol.ReleaseOutgoing(m_Connection, message);
            message = next;
        }
        entry.first = entry.last = nullptr;
        return cursor;
    }

    HostProtocol& m_Protocol;
    NetTimerWheel& m_Wheel;
    NetConnection& m_Connection;
    NetPacket& m_Packet;
    // Free bytes at construction, less the all-cost messages written since.
    uint32_t m_Room;
    uint32_t m_WrittenAllCost = 0;
    ComposedEntry m_Unreliable[kMaxEntries];
    ComposedEntry m_Reliable[kMaxEntries];
    uint32_t m_UnreliableCount = 0;
    uint32_t m_ReliableCount = 0;

public:
    uint32_t WrittenAllCost() const { return m_WrittenAllCost; }
    // True when the packet got nothing from this composer. SendCurrentPackets uses it to tell a
    // message that cannot fit from a packet that is merely full.
    bool Empty() const { return m_UnreliableCount == 0 && m_ReliableCount == 0 && m_WrittenAllCost == 0; }
};
} // namespace

uint32_t HostProtocol::HeaderBytesPerDatagram() const
{
    return m_SocketFamily == AF_INET6 ? kDatagramHeaderBytesIPv6 : kDatagramHeaderBytes;
}

// Returns a packet with one reference, which the caller owns, or null when there is no manager or
// the pool has nothing to give. It serves both outgoing datagrams and stored resend copies.
NetPacket* HostProtocol::TakeSendPacket(uint16_t capacity)
{
    if (m_Manager == nullptr)
        return nullptr;
    LibraryPools& pools = m_Manager->GetPools();
    void* block = pools.sentPackets.Take();
    if (block == nullptr)
        return nullptr;
    pools.sentPacketsInUse.fetch_add(1, std::memory_order_relaxed);
    NetPacket* packet = new (block) NetPacket();
    packet->kind = kPacketFromPool;
    packet->addressLength = kPacketAddressCapacity;
    // The capacity is cut to what a pool block can hold: asking for 1400 bytes from blocks with
    // room for 1000 gives 1000. A caller that needs the full size has to check, as StoreForResend
    // does.
    const size_t blockData = pools.sentPackets.GetBlockSize() - kPacketBlockHeaderSize;
    packet->capacity = capacity < blockData ? capacity : static_cast<uint32_t>(blockData);
    packet->refCount.store(1, std::memory_order_relaxed);
    return packet;
}

// Accepts null, so callers can pass whatever they hold. Only the release that takes the count from
// 1 to 0 destroys the packet and returns its block; the ordering lets that thread see the writes
// of earlier holders.
void HostProtocol::ReleaseSendPacket(NetPacket* packet)
{
    if (packet == nullptr || packet->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1 || m_Manager == nullptr)
        return;
    LibraryPools& pools = m_Manager->GetPools();
    packet->~NetPacket();
    pools.sentPackets.Return(packet);
    pools.sentPacketsInUse.fetch_sub(1, std::memory_order_relaxed);
}

// Ends an outgoing message: its packet reference and its record both go back, so the pointer must
// not be used afterwards. Null is accepted, which DropQueuedSends relies on for empty slots.
void HostProtocol::ReleaseOutgoing(NetConnection& connection, NetMessage* message)
{
    if (message == nullptr)
        return;
    ReleaseSendPacket(message->packet);
    message->packet = nullptr;
    if (connection.outgoingRecords != nullptr)
        connection.outgoingRecords->ReturnRecord(message);
}

uint32_t HostProtocol::ResendTimeout(const NetConnection& connection, bool allCost) const
{
    const ConnectionConfig& config = *connection.config;
    // All-cost messages use their own fixed timeout, whatever the round trip is.
    if (allCost)
        return config.AllCostTimeout;
    const uint32_t minTimer = m_Manager != nullptr ? m_Manager->GetGlobalConfig().MinTimerTimeout : 1;
    // With a round trip of 100, an acknowledgement delay of 33 and a minimum timer of 1 this is
    // 114 + 49.5 + 2 = 165.5, cut to 165. A configured ResendTimeout of 120 would lower the result
    // to 120.
    const double value = double(connection.roundTripTime) * 1.14 + double(config.AckDelay) * 1.5 + double(minTimer) * 2.0;
    // Capped before the conversion, since turning a double beyond the range of uint32_t into one
    // is undefined in C++.
    const uint32_t computed = value >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(value);
    return std::min(config.ResendTimeout, computed);
}

// Does nothing while the connection's send timer is linked: that timer will collect the new
// messages too. With a send delay configured, the first message arms the timer and those that
// follow share its packet.
void HostProtocol::StartSending(NetTimerWheel& wheel, NetConnection& connection, uint32_t now)
{
    if (connection.IsLinked())
        return;
    if (connection.config->SendDelay != 0)
    {
        wheel.AddSendTimer(connection, connection.config->SendDelay, now);
        return;
    }
    if (connection.protocolMode == kProtocolLegacy)
        SendLegacyPackets(wheel, connection, now, false);
    else if (connection.protocolMode == kProtocolCurrent)
        SendCurrentPackets(wheel, connection, now, false);
}

// Keeps a packet that is already open, which may hold resends waiting for company. A new one
// starts with its length at headerSize, leaving the front for FlushPacket to fill in.
bool HostProtocol::EnsurePacket(NetConnection& connection)
{
    if (connection.currentPacket != nullptr)
        return true;
    NetPacket* packet = TakeSendPacket(connection.config->PacketSize);
    if (packet == nullptr)
        return false;
    packet->length = connection.headerSize;
    connection.currentPacket = packet;
    return true;
}

// Consumes the caller's reference on every path: it passes to the thread's queue or is released
// here. The caller must not touch the packet afterwards, whatever the result.
bool HostProtocol::QueuePacketForSend(NetConnection& connection, NetPacket* packet)
{
    packet->addressLength = connection.peerAddressLength;
    std::memcpy(packet->address, connection.peerAddress, sizeof(packet->address));
    packet->hostId = static_cast<uint16_t>(m_HostId);
    packet->hostGeneration = m_HostGeneration;
    bool sent = false;
    TransportThreads* threads = m_Manager != nullptr ? m_Manager->GetThreads() : nullptr;
    if (threads != nullptr)
    {
        // The reactor sends it; the queue takes this reference.
        if (connection.peerAddressLength == 0 || !threads->QueuePacketForSend(m_HostId, packet))
        {
            ReleaseSendPacket(packet);
            return false;
        }
        m_Manager->AccountSentPacket(m_HostSent, &connection.sent, packet->length, HeaderBytesPerDatagram());
        return true;
    }
    if (m_Socket != nullptr && connection.peerAddressLength != 0)
    {
        m_Socket->SendTo(packet->Data(), packet->length, reinterpret_cast<const sockaddr*>(packet->address), packet->addressLength);
        sent = true;
        if (m_Manager != nullptr)
            m_Manager->AccountSentPacket(m_HostSent, &connection.sent, packet->length, HeaderBytesPerDatagram());
    }
    ReleaseSendPacket(packet);
    return sent;
}

bool HostProtocol::FlushPacket(NetConnection& connection)
{
    NetPacket* packet = connection.currentPacket;
    if (packet == nullptr)
        return true;
    // Detached before sending, so the next EnsurePacket opens a new packet instead of appending to
    // one that is on its way.
    connection.currentPacket = nullptr;
    connection.lastSendTime = NetTimeMs();
    connection.limiter.ChargePacketOverhead();
    uint8_t* out = packet->Data();
    // For a relayed connection the prefix with both node ids comes first, and the user header
    // moves behind it.
    if (connection.relayPrefixSize != 0)
        out += WriteRelayPrefix(out, connection.relay.ownNodeId, connection.relay.peerNodeId);
    UserPacketHeader header;
    header.connectionId = connection.peerId;
    // The id is taken at the flush and not when the packet is opened, so ids follow the order in
    // which packets are finished.
    header.packetId = connection.NextPacketId();
    header.session = connection.slot->session;
    out += WriteUserPacketHeader(out, header);
    // Acknowledgements are written last into the reserved header, so they include what arrived
    // while the packet was being filled.
    if (connection.config->AcksType != kAcksNone)
    {
        if (connection.protocolMode == kProtocolLegacy)
            connection.reliableWindow.WriteSection(out);
        else
        {
            // With the fault planted, every tenth section counted across all workers, at counter
            // values 9, 19 and so on, first forgets its fresh ids.
            if (TestFaultTakesEffect(kTestFaultAckSectionsDropped) &&
                s_AckSectionsWritten.fetch_add(1, std::memory_order_relaxed) % 10 == 9)
                connection.receivedIds.ForgetFresh();
            connection.receivedIds.WriteSection(out);
        }
    }
    bool sent = true;
    // A packet no longer than the user header and relay prefix carries neither acknowledgements
    // nor messages, so it is released unsent. That counts as success.
    if (packet->length > kUserPacketHeaderSize + connection.relayPrefixSize)
    {
        sent = QueuePacketForSend(connection, packet);
        if (!sent)
            LogPrintf("Error: sent failed\n");
    }
    else
        ReleaseSendPacket(packet);
    // Cleared before the hook runs, so a mark set during the hook stays for the next flush. The
    // hook receives the value that was there and is skipped if it was 0.
    const uint32_t old = __atomic_exchange_n(&connection.pendingSend, 0u, __ATOMIC_ACQ_REL);
    if (old != 0 && m_Manager != nullptr && m_Manager->GetGlobalConfig().SendReadyHook)
        m_Manager->GetGlobalConfig().SendReadyHook(m_HostId, connection.ownId, &connection.pendingSend, old);
    return sent;
}

// Each flush pays off one acknowledgement that is owed. With 3 due, 2 remain and the timer is
// armed for half the delay, so they go out even when no messages follow; a timer already linked is
// left alone.
bool HostProtocol::FlushCountingAcks(NetTimerWheel& wheel, NetConnection& connection)
{
    if (connection.ackDue > 0)
        --connection.ackDue;
    const bool sent = FlushPacket(connection);
    if (connection.ackDue > 0 && !connection.ackNode.IsLinked())
        wheel.AddAckTimer(connection, connection.config->AckDelay / 2);
    return sent;
}

// Charges the length and returns true, or arranges the wait itself: the send timer is armed for
// the limiter's delay, or the connection is dropped if that exceeds the disconnect timeout. After
// false the caller should stop sending and keep its message.
bool HostProtocol::BandwidthAllows(NetTimerWheel& wheel, NetConnection& connection, uint32_t now, uint32_t length)
{
    const uint32_t delay = connection.limiter.Consume(now, static_cast<uint16_t>(std::min<uint32_t>(length, 0xFFFF)));
    if (delay == 0)
        return true;
    if (delay > connection.config->DisconnectTimeout)
    {
        DropConnection(connection);
        return false;
    }
    wheel.AddSendTimer(connection, delay, now);
    return false;
}

NetMessage* HostProtocol::NextOutgoing(NetConnection& connection)
{
    for (;;)
    {
        // A message put back earlier comes before the queue. Taking a newer one first would break
        // the order of its channel.
        NetMessage* message = connection.placing;
        connection.placing = nullptr;
        if (message == nullptr && connection.sendQueue != nullptr)
            message = connection.sendQueue->Pop();
        if (message == nullptr)
            return nullptr;
        // The callers index the channel array with this id without checking it again, so a message
        // outside the range ends here.
        if (message->channelId >= connection.channelCount)
        {
            ReleaseOutgoing(connection, message);
            continue;
        }
        ChannelDeliveryRecord& channel = connection.channels[message->channelId];
        // Other channels send every message they queue; only state updates go through the cell
        // below.
        if ((channel.qos.bits & kQosBitStateUpdate) == 0)
            return message;
        // The queue carries the channel's notifications, its cell the newest data.
        if (NetMessage* newest = channel.pendingSend.exchange(nullptr, std::memory_order_acq_rel))
        {
            // The queue entry served as a notification and is no longer needed. With two
            // notifications and one newest state, the first yields the state; the second finds the
            // cell empty and, having no packet, is released below.
            ReleaseOutgoing(connection, message);
            return newest;
        }
        // A message with a packet carries data itself, such as a state put back in placing, and is
        // sent when no newer one has replaced it.
        if (message->packet != nullptr)
            return message;
        ReleaseOutgoing(connection, message);
    }
}

// True also when the connection keeps nothing for resending, with currentId left at 0. False means
// that no record, no copy or no place in the window was to be had, and everything taken here has
// been given back.
bool HostProtocol::StoreForResend(NetTimerWheel& wheel, NetConnection& connection, const uint8_t* bytes, uint16_t length, bool allCost,
                                  uint16_t& currentId)
{
    currentId = 0;
    if (connection.config->AcksType == kAcksNone || !connection.hasReliable)
        return true;
    SentRecord* record = m_SentRecords.Take();
    NetPacket* copy = record != nullptr ? TakeSendPacket(length) : nullptr;
    if (record == nullptr || copy == nullptr || copy->capacity < length)
    {
        ReleaseSendPacket(copy);
        if (record != nullptr)
            m_SentRecords.Return(record);
        return false;
    }
    // A copy is needed because the datagram's packet is released after sending, and a resend
    // travels in a different packet under a new header.
    std::memcpy(copy->Data(), bytes, length);
    copy->length = length;
    record->hostId = m_HostId;
    record->connection = &connection;
    record->bytes = copy;
    record->length = length;
    record->allCost = allCost;
    // The legacy ring finds the message by the id inside its bytes or record, while the current
    // window assigns the id and returns it.
    bool stored;
    if (connection.protocolMode == kProtocolLegacy)
        stored = connection.resendRing.Store(*record);
    else
        stored = connection.envelopes.Store(*record, currentId);
    if (!stored)
    {
        // Return also releases the copy, since record->bytes already points to it.
        m_SentRecords.Return(record);
        return false;
    }
    // Armed only once the window has accepted the record, so no timer runs for a message that
    // nobody tracks.
    wheel.AddResend(*record, ResendTimeout(connection, allCost));
    return true;
}

// A due resend is appended to the connection's current packet, next to new messages, rather than
// sent as its own datagram. Except at the first check, each path arms the record's timer again.
void HostProtocol::ResendMessage(NetTimerWheel& wheel, SentRecord& record, uint32_t now)
{
    NetConnection& connection = *record.connection;
    // Returning without arming the timer ends the resends, for a connection past that point or a
    // record whose bytes were released.
    if (IgnoresSystemPackets(connection.State()) || record.bytes == nullptr)
        return;
    const ConnectionConfig& config = *connection.config;
    const uint32_t minTimer = m_Manager != nullptr ? m_Manager->GetGlobalConfig().MinTimerTimeout : 1;
    if (!EnsurePacket(connection))
    {
        LogPrintf("Error: no free messages for send packet\n");
        wheel.AddResend(record, config.MinUpdateTimeout);
        return;
    }
    NetPacket& packet = *connection.currentPacket;
    if (packet.capacity - packet.length < record.length)
    {
        if (connection.IsLinked())
        {
            // The full packet leaves when the send timer fires, so the resend waits for that
            // moment: due at 1040 and now at 1000 gives 40. A time already past gives 0.
            const uint32_t left = IsNewerId32(connection.sendDueTime, now) ? connection.sendDueTime - now : 0;
            wheel.AddResend(record, left);
        }
        else
        {
            // With a minimum update of 10 and a minimum timer of 1, the resend comes back after 10
            // and the send timer fires after 11. If there is still no room at 10, the resend finds
            // the timer linked and waits for it.
            wheel.AddResend(record, config.MinUpdateTimeout);
            wheel.AddSendTimer(connection, minTimer + config.MinUpdateTimeout, now);
        }
        return;
    }
    std::memcpy(packet.Data() + packet.length, record.bytes->Data(), record.length);
    packet.length = static_cast<uint16_t>(packet.length + record.length);
    wheel.AddResend(record, ResendTimeout(connection, record.allCost));
    // A short timer instead of an immediate flush lets other resends due at about the same time
    // share the packet.
    if (!connection.IsLinked())
        wheel.AddSendTimer(connection, minTimer, now);
}

// Builds one packet per round and starts another only when a message was refused for lack of room.
// With force a packet goes out even without messages, which carries the acknowledgements alone.
void HostProtocol::SendCurrentPackets(NetTimerWheel& wheel, NetConnection& connection, uint32_t now, bool force)
{
    if (!IsLiveState(connection.State()) || connection.channels == nullptr)
        return;
    bool full = true;
    while (full)
    {
        full = false;
        if (!EnsurePacket(connection))
        {
            LogPrintf("Error: Cannot allocate new packet for sending\n");
            return;
        }
        // Charges what the packet already holds, its header and any resends, before messages are
        // added.
        if (!BandwidthAllows(wheel, connection, now, connection.currentPacket->length))
            return;
        NetPacket& packet = *connection.currentPacket;
        if (packet.capacity - packet.length < 5)
        {
            if (!FlushCountingAcks(wheel, connection))
            {
                LogPrintf("Error: Socket output queue is full\n");
                wheel.AddSendTimer(connection, 0, now);
            }
            return;
        }
        PacketComposer composer(*this, wheel, connection, packet);
        uint32_t accounted = 0;
        // Counted once per packet: each account is a set of shared atomic adds.
        uint32_t countedMessages = 0;
        uint32_t userBytes = 0;
        while (NetMessage* message = NextOutgoing(connection))
        {
            const ChannelDeliveryRecord& channel = connection.channels[message->channelId];
            const uint8_t bits = channel.qos.bits;
            // The window is checked before bandwidth is charged, so a message held back here needs
            // no refund.
            if ((bits & kQosBitReliable) != 0 && connection.envelopes.GetCapacity() != 0)
            {
                const uint16_t assigned = connection.envelopes.GetAssigned();
                const uint16_t limit = connection.envelopes.GetLimit();
                // An all-cost message takes its id at once, while the envelope of this packet may
                // still need one, so an id is kept back. With 10 assigned and a limit of 11 a
                // plain reliable message passes but an all-cost one waits; with a limit of 12 it
                // takes 11 and leaves 12.
                const bool windowFull =
                    IsAllCost(bits) ? (assigned == limit || static_cast<uint16_t>(assigned + 1) == limit) : !IsNewerId16(limit, assigned);
                if (windowFull)
                {
                    connection.placing = message;
                    // Waits about as long as an acknowledgement takes to come: a round trip of 100
                    // and a delay of 33 give 83.
                    wheel.AddSendTimer(connection, connection.roundTripTime / 2 + connection.config->AckDelay, now);
                    break;
                }
            }
            // The final size is known only after composing, so each message is charged with the
            // largest header. What this overstates is returned below.
            const uint32_t cost = uint32_t(message->length) + kLargestPacketHeader;
            if (!BandwidthAllows(wheel, connection, now, cost))
            {
                connection.placing = message;
                break;
            }
            if (!composer.Offer(message))
            {
                connection.limiter.Refund(static_cast<uint16_t>(cost));
                // A fresh packet holds any message the host let through; this guards the rest.
                if (composer.Empty() && packet.length == connection.headerSize)
                {
                    LogPrintf("Error: message of %d bytes does not fit a packet; dropped\n", int(message->length));
                    ReleaseOutgoing(connection, message);
                    continue;
                }
                // The refused message opens the next packet, as NextOutgoing returns the placing
                // slot first.
                connection.placing = message;
                full = true;
                break;
            }
            accounted += cost;
            countedMessages += IsLastFragment(*message) ? 1 : 0;
            userBytes += message->length;
        }
        if (m_Manager != nullptr && (countedMessages != 0 || userBytes != 0))
            m_Manager->AccountSentMessages(m_HostSent, &connection.sent, countedMessages, userBytes);
        const uint32_t written = composer.Compose() + composer.WrittenAllCost();
        // Returns the difference between charged and written bytes: 300 charged and 250 written
        // give back 50. Refund takes 16 bits, so 70000 would go back as 65535 and 4465.
        for (uint32_t refund = accounted > written ? accounted - written : 0; refund != 0;)
        {
            const uint16_t step = static_cast<uint16_t>(std::min<uint32_t>(refund, 0xFFFF));
            connection.limiter.Refund(step);
            refund -= step;
        }
        if (connection.currentPacket->length > connection.headerSize || force)
            FlushCountingAcks(wheel, connection);
        // The connection may have been dropped during the round, for example by the bandwidth
        // check; no further packet is opened then.
        if (!IsLiveState(connection.State()))
            return;
    }
}

// Writes one message, or several combined ones, straight into the current packet. The caller has
// made sure that the packet exists and has room for the first message, and has charged its
// bandwidth; messages added here are checked and charged here.
void HostProtocol::PlaceLegacyMessage(NetTimerWheel& wheel, NetConnection& connection, NetMessage* message, uint32_t now)
{
    ChannelDeliveryRecord& channel = connection.channels[message->channelId];
    const uint8_t bits = channel.qos.bits;
    const uint16_t allowance = channel.qos.headerAllowance;
    NetPacket& packet = *connection.currentPacket;
    // Legacy messages keep the header allowance in front of their payload. A length of 104 with an
    // allowance of 4 means 100 payload bytes starting at data + 4.
    const uint16_t length = static_cast<uint16_t>(message->length - allowance);
    const ConnectionConfig& config = *connection.config;
    uint8_t* out = packet.Data() + packet.length;
    ChannelHeader header;
    const bool reliable = (bits & kQosBitReliable) != 0;
    // Plain reliable channels combine short messages that follow on the same channel.
    NetMessage* added = nullptr;
    NetMessage* lastAdded = nullptr;
    uint32_t addedCount = 0;
    uint32_t body = length;
    // The bits must equal the reliable bit exactly: a channel that is also fragmented, sequenced
    // or all-cost writes each message separately.
    if (bits == kQosBitReliable && length <= config.MaxCombinedReliableMessageSize)
    {
        const size_t headerSize = kLegacyMessageHeaderSize + ChannelHeaderSize(kProtocolLegacy, bits, true);
        uint32_t combinedBody = uint32_t(CurrentLengthSize(length)) + length;
        // The first message counts towards the limit, so a maximum of 10 allows 9 to be added.
        while (addedCount + 1 < config.MaxCombinedReliableMessageCount)
        {
            NetMessage* next = NextOutgoing(connection);
            if (next == nullptr)
                break;
            const uint16_t nextLength = static_cast<uint16_t>(next->length - allowance);
            const uint32_t grown = combinedBody + uint32_t(CurrentLengthSize(nextLength)) + nextLength;
            // The limiter comes last in the condition, so bandwidth is charged only for a message
            // that passed all other checks. One that does not belong here goes back to placing and
            // is the next to be taken.
            if (next->channelId != message->channelId || packet.length + headerSize + grown > packet.capacity ||
                headerSize + grown > 0x7FFF || connection.limiter.Consume(now, next->length) != 0)
            {
                connection.placing = next;
                break;
            }
            combinedBody = grown;
            next->next = nullptr;
            if (lastAdded != nullptr)
                lastAdded->next = next;
            else
                added = next;
            lastAdded = next;
            ++addedCount;
            if (m_Manager != nullptr)
                m_Manager->AccountSentMessage(m_HostSent, &connection.sent, nextLength, true);
        }
        if (added != nullptr)
            body = combinedBody;
    }
    const bool combined = added != nullptr;
    if (m_Manager != nullptr)
        m_Manager->AccountSentMessage(m_HostSent, &connection.sent, length, IsLastFragment(*message));
    // Only proposed at this point; lastReliableIdSent moves on at the end, once the message is
    // stored or when there is no ring to store it in.
    if (reliable)
        header.reliableId = static_cast<uint16_t>(connection.lastReliableIdSent + 1);
    if ((bits & kQosBitFragmented) != 0)
    {
        // Fragment 0 opens a new id and the following fragments of the message carry the same one.
        if (message->fragmentIndex == 0)
            NextFragmentId(channel.sendFragmentId);
        header.fragmentId = channel.sendFragmentId;
        header.fragmentIndex = message->fragmentIndex;
        header.fragmentCount = message->fragmentCount == 0 ? 1 : message->fragmentCount;
    }
    else if ((bits & (kQosBitSequenced | kQosBitStateUpdate)) != 0)
        header.sequence = ++channel.sendSequence;
    const size_t channelHeader = ChannelHeaderSize(kProtocolLegacy, bits, combined);
    const uint16_t total = static_cast<uint16_t>(kLegacyMessageHeaderSize + channelHeader + body);
    uint8_t* cursor = out + WriteLegacyMessageHeader(out, message->channelId, total, combined);
    cursor += WriteChannelHeader(cursor, kProtocolLegacy, bits, combined, header);
    for (NetMessage* part = message; part != nullptr;)
    {
        // The first message is not linked to the added ones, so its successor is the head of that
        // list. It is read before the release, as is each later link.
        NetMessage* next = part == message ? added : part->next;
        const uint16_t partLength = static_cast<uint16_t>(part->length - allowance);
        if (combined)
            cursor += WriteCombinedLength(cursor, partLength);
        std::memcpy(cursor, part->data + allowance, partLength);
        cursor += partLength;
        part->next = nullptr;
        ReleaseOutgoing(connection, part);
        part = next;
    }
    packet.length = static_cast<uint16_t>(packet.length + total);
    if (reliable && connection.resendRing.GetCapacity() != 0)
    {
        uint16_t unused = 0;
        // Stored after the messages are released, which works because the bytes are copied from
        // the packet and not from the messages.
        if (StoreForResend(wheel, connection, out, total, IsAllCost(bits), unused))
            connection.lastReliableIdSent = header.reliableId;
        else
            LogPrintf("Error: reliable message could not be stored for resending\n");
    }
    else if (reliable)
        connection.lastReliableIdSent = header.reliableId;
}

// Fills packets message by message and flushes whenever the next one does not fit. Every early
// exit after a message was taken keeps it in placing and arms the send timer, unless the
// connection is dropped.
void HostProtocol::SendLegacyPackets(NetTimerWheel& wheel, NetConnection& connection, uint32_t now, bool force)
{
    if (!IsLiveState(connection.State()) || connection.channels == nullptr)
        return;
    if (!EnsurePacket(connection))
    {
        LogPrintf("Error: Cannot allocate new packet for sending\n");
        wheel.AddSendTimer(connection, 0, now);
        return;
    }
    if (!BandwidthAllows(wheel, connection, now, connection.currentPacket->length))
        return;
    while (NetMessage* message = NextOutgoing(connection))
    {
        const ChannelDeliveryRecord& channel = connection.channels[message->channelId];
        const uint8_t bits = channel.qos.bits;
        const uint32_t delay = connection.limiter.Consume(now, message->length);
        if (delay != 0)
        {
            // Out of bandwidth: the message is kept, what is already packed still leaves, and only
            // then is the wait compared with the disconnect timeout.
            connection.placing = message;
            if (connection.currentPacket->length > connection.headerSize || force)
                FlushCountingAcks(wheel, connection);
            if (delay > connection.config->DisconnectTimeout)
                DropConnection(connection);
            else
                wheel.AddSendTimer(connection, delay, now);
            return;
        }
        // The resend ring has no free place, so a reliable message must wait for acknowledgements.
        // Its bandwidth was charged just above and is returned, or it would be paid for twice.
        if ((bits & kQosBitReliable) != 0 && connection.resendRing.GetCapacity() != 0 &&
            connection.resendRing.GetCount() == connection.resendRing.GetCapacity())
        {
            connection.placing = message;
            connection.limiter.Refund(message->length);
            FlushCountingAcks(wheel, connection);
            wheel.AddSendTimer(connection, connection.roundTripTime / 2 + connection.config->AckDelay, now);
            return;
        }
        NetPacket* packet = connection.currentPacket;
        // Flushes only a packet that holds something beyond its header; a fresh one would offer no
        // more room than an empty one.
        if (packet->capacity - packet->length < uint32_t(channel.qos.headerAllowance) + message->length &&
            packet->length > connection.headerSize)
        {
            if (!FlushCountingAcks(wheel, connection) || !EnsurePacket(connection))
            {
                LogPrintf("Error: Socket output queue is full\n");
                connection.placing = message;
                connection.limiter.Refund(message->length);
                wheel.AddSendTimer(connection, 0, now);
                return;
            }
            // The flush gave the old packet away, so the pointer has to be taken again before it
            // is used.
            packet = connection.currentPacket;
        }
        // A fresh packet holds any message the host let through; this guards a hostile size.
        if (packet->capacity - packet->length < message->length)
        {
            LogPrintf("Error: message of %d bytes does not fit a packet; dropped\n", int(message->length));
            ReleaseOutgoing(connection, message);
            continue;
        }
        PlaceLegacyMessage(wheel, connection, message, now);
    }
    // The last, partly filled packet leaves now. With force, one that holds only its header goes
    // too, taking acknowledgements along.
    if (connection.currentPacket != nullptr && (connection.currentPacket->length > connection.headerSize || force))
        FlushCountingAcks(wheel, connection);
}

// Releases everything that has not been sent: the message put back, the open packet, the queue and
// the newest states in the channel cells. Records stored for resending are not touched here.
void HostProtocol::DropQueuedSends(NetConnection& connection)
{
    ReleaseOutgoing(connection, connection.placing);
    connection.placing = nullptr;
    ReleaseSendPacket(connection.currentPacket);
    connection.currentPacket = nullptr;
    if (connection.sendQueue != nullptr)
        while (NetMessage* message = connection.sendQueue->Pop())
            ReleaseOutgoing(connection, message);
    // The exchange empties each cell as it is read, so a state is released by whoever took it out
    // and by no one else.
    for (uint32_t i = 0; i < connection.channelCount && connection.channels != nullptr; ++i)
        ReleaseOutgoing(connection, connection.channels[i].pendingSend.exchange(nullptr, std::memory_order_acq_rel));
}
} // namespace morix::mnet

// The host's sending half: checks, one copy of each message into packet blocks (one per
// fragment on fragmented channels), the records on the connection's send queue, state-update
// channels keeping only their newest unsent message, send requests for the workers and
// multicast. A refused message takes nothing: every check and every allocation comes before the
// first record goes on a queue.
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Library/TransportThreads.h"

namespace morix::mnet
{
namespace
{
// Where the payload starts in a message's block, and the record's cursor and length, by
// generation: legacy leaves the header allowance in front and counts it in the length; current
// leaves the head room and counts the payload alone.
struct Fill
{
    uint16_t offset;
    bool countsHeader;
};

// With an allowance of 10, a legacy message of 100 bytes has its payload at offset 10 and a record
// length of 110. In the current mode the payload starts after kCurrentHeadRoom and the record
// length is 100.
Fill FillOf(ProtocolMode mode, uint8_t allowance)
{
    return mode == kProtocolLegacy ? Fill{allowance, true} : Fill{kCurrentHeadRoom, false};
}
} // namespace

// The smaller of the configured packet size and what a pool block holds after its own header. A
// packet size of 1500 over blocks with room for 1400 gives 1400.
uint32_t NetHost::PacketCapacity(const NetConnection& connection) const
{
    const uint32_t block = uint32_t(m_Manager.GetPools().sentPackets.GetBlockSize() - kPacketBlockHeaderSize);
    return connection.config->PacketSize < block ? connection.config->PacketSize : block;
}

// Returns a packet holding one reference, which belongs to the caller until the packet is put on a
// record or given to ReleaseMessagePacket. Null means the pool is empty.
NetPacket* NetHost::TakeMessagePacket(uint16_t capacity)
{
    LibraryPools& pools = m_Manager.GetPools();
    void* block = pools.sentPackets.Take();
    if (block == nullptr)
        return nullptr;
    // Counted only once a block is had, so a failed take leaves the total right.
    pools.sentPacketsInUse.fetch_add(1, std::memory_order_relaxed);
    NetPacket* packet = new (block) NetPacket();
    packet->kind = kPacketFromPool;
    packet->capacity = capacity;
    packet->addressLength = kPacketAddressCapacity;
    packet->refCount.store(1, std::memory_order_relaxed);
    return packet;
}

void NetHost::ReleaseMessagePacket(NetPacket* packet)
{
    // Shares the send path's release, so both sides count blocks alike.
    m_Protocol.ReleaseSendPacket(packet);
}

// For records that own a packet. The packet goes first, while the record still points at it.
// Markers of state update channels are returned straight to m_Outgoing instead.
void NetHost::ReleaseRecord(NetMessage* message)
{
    if (message == nullptr)
        return;
    ReleaseMessagePacket(message->packet);
    m_Outgoing.Return(message);
}

// Queues a message without waking a worker; RequestSend does that separately, so several messages
// can be queued for one wake-up. An invalid connection id is reported here as kErrBadChannel.
bool NetHost::QueueMessage(int32_t connectionId, int32_t channelId, const uint8_t* data, uint16_t length, uint8_t& error)
{
    error = kErrOk;
    if (data == nullptr)
    {
        MORIX_LOG_ERROR("Data buffer is not initialized");
        error = kErrBadOperation;
        return false;
    }
    NetConnection* connection = IsValidConnectionId(connectionId) ? m_Protocol.GetConnection(uint16_t(connectionId)) : nullptr;
    if (connection == nullptr)
    {
        error = kErrBadChannel;
        return false;
    }
    if (channelId < 0 || channelId >= connection->config->ChannelSize())
    {
        MORIX_LOG_ERROR("Wrong channelId {%d} for connectionId {%d}", int(channelId), int(connectionId));
        error = kErrBadChannel;
        return false;
    }
    return PlaceMessage(connectionId, channelId, data, length, error);
}

// Shared by QueueMessage and SendMulticast. It checks its arguments again because it indexes the
// connection's channels with them. On success the data has been copied and the caller's buffer is
// free for reuse.
bool NetHost::PlaceMessage(int32_t connectionId, int32_t channelId, const uint8_t* data, uint16_t length, uint8_t& error)
{
    NetConnection* connection = IsValidConnectionId(connectionId) ? m_Protocol.GetConnection(uint16_t(connectionId)) : nullptr;
    if (connection == nullptr || data == nullptr || channelId < 0 || channelId >= connection->config->ChannelSize())
    {
        error = connection == nullptr ? kErrBadConnection : kErrBadChannel;
        return false;
    }
    if (connection->State() != kConnEstablished)
    {
        MORIX_LOG_WARNING("Attempt to send to not connected connection {%d}", int(connectionId));
        error = kErrBadConnection;
        return false;
    }
    const ConnectionConfig& config = *connection->config;
    const uint32_t packetSize = config.PacketSize;
    const uint8_t qos = config.GetChannel(static_cast<uint8_t>(channelId));
    const QosProperties& properties = GetQosProperties(qos);
    const uint8_t channel = static_cast<uint8_t>(channelId);
    const bool fragmented = (properties.bits & kQosBitFragmented) != 0;
    // An unfragmented message must leave kLargestPacketHeader bytes of the packet free and stay
    // below 32768 bytes, whatever the packet size.
    if (!fragmented && (length > packetSize - kLargestPacketHeader || length >= 32768))
    {
        MORIX_LOG_WARNING("Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message length: {%d}, max "
                          "length {%d} ",
                          int(channelId), int(connectionId), int(packetSize), int(length), int(packetSize - kLargestPacketHeader));
        error = kErrMessageTooLong;
        return false;
    }
    if (fragmented)
        return PlaceFragments(*connection, channel, data, length, error);

    ConnectionSendQueue& queue = *connection->sendQueue;
    // Computed as signed, so a queue already over its limit gives a negative room. A limit of 128
    // with 130 queued gives -2, which is refused; an unsigned difference would look like plenty of
    // room.
    const int32_t room = int32_t(config.MaxSentMessageQueueSize) - queue.GetQueuedCount();
    if (room < 1)
    {
        MORIX_LOG_INFO("no free events for message in the queue");
        error = kErrNoResources;
        return false;
    }
    // Tested before a packet is taken, so the common case of an empty record pool costs no block.
    if (!m_Outgoing.HasRoomFor(1))
    {
        MORIX_LOG_INFO("no free events for message in the pool");
        error = kErrNoResources;
        return false;
    }
    const Fill fill = FillOf(static_cast<ProtocolMode>(connection->protocolMode), properties.headerAllowance);
    // A packet size above the pool's blocks cannot be filled whole: such a message is too long.
    if (uint32_t(length) + fill.offset > PacketCapacity(*connection))
    {
        MORIX_LOG_WARNING("Message of {%d} bytes does not fit a packet of connection {%d}", int(length), int(connectionId));
        error = kErrMessageTooLong;
        return false;
    }
    NetPacket* packet = TakeMessagePacket(static_cast<uint16_t>(packetSize));
    if (packet == nullptr)
    {
        MORIX_LOG_ERROR("No memory to allocate message with len {%d} ", int(length));
        error = kErrNoResources;
        return false;
    }
    // A state update needs two records: one carries the data and waits in the channel's cell,
    // while the other is an empty marker that holds the channel's place in the send queue.
    const bool stateUpdate = (properties.bits & kQosBitStateUpdate) != 0;
    NetMessage* record = m_Outgoing.Take();
    // The marker is had before anything is published, so that a refusal queues nothing.
    NetMessage* marker = record != nullptr && stateUpdate ? m_Outgoing.Take() : nullptr;
    if (record == nullptr || (stateUpdate && marker == nullptr))
    {
        MORIX_LOG_INFO("No free outgoing events for connectionId {%d}, channelId {%d}", int(connectionId), int(channelId));
        error = kErrNoResources;
        // Either take may have failed, so only what was really taken goes back, together with the
        // packet.
        if (record != nullptr)
            m_Outgoing.Return(record);
        ReleaseMessagePacket(packet);
        return false;
    }
    std::memcpy(packet->Data() + fill.offset, data, length);
    // The packet's length includes the offset in both modes; only the record's data and length
    // differ between them.
    packet->length = static_cast<uint16_t>(length + fill.offset);
    record->packet = packet;
    record->data = fill.countsHeader ? packet->Data() : packet->Data() + fill.offset;
    record->length = fill.countsHeader ? packet->length : length;
    record->hostId = static_cast<uint16_t>(m_HostId);
    record->connectionId = static_cast<uint16_t>(connectionId);
    record->channelId = channel;
    if (!stateUpdate)
    {
        // Once pushed, the record belongs to the worker and must not be touched here. If the push
        // fails it is still ours, and ReleaseRecord returns the packet with it.
        if (!queue.Push(record))
        {
            error = kErrNoResources;
            ReleaseRecord(record);
            return false;
        }
        return true;
    }
    ChannelDeliveryRecord& cell = connection->channels[channel];
    // The exchange settles ownership: whichever side swaps a record out is the one that holds it,
    // so the worker and this thread cannot both send or release the same message.
    if (NetMessage* older = cell.pendingSend.exchange(record, std::memory_order_acq_rel))
    {
        // The queue already holds this channel's marker; the worker takes whatever the cell holds.
        ReleaseRecord(older);
        m_Outgoing.Return(marker);
        return true;
    }
    marker->hostId = record->hostId;
    marker->connectionId = record->connectionId;
    marker->channelId = channel;
    if (!queue.Push(marker))
    {
        // No node for the marker: the message must not wait unseen in the cell.
        if (NetMessage* taken = cell.pendingSend.exchange(nullptr, std::memory_order_acq_rel))
            ReleaseRecord(taken);
        m_Outgoing.Return(marker);
        error = kErrNoResources;
        return false;
    }
    return true;
}

// Splits one message over several packets, each with its own record. Everything that can refuse
// it, apart from the queue push, is settled before any record is filled in.
bool NetHost::PlaceFragments(NetConnection& connection, uint8_t channelId, const uint8_t* data, uint16_t length, uint8_t& error)
{
    const ConnectionConfig& config = *connection.config;
    const uint32_t fragmentSize = config.FragmentSize;
    const QosProperties& properties = GetQosProperties(config.GetChannel(channelId));
    const Fill fill = FillOf(static_cast<ProtocolMode>(connection.protocolMode), properties.headerAllowance);
    // A fragment size of 0 is refused before it is used as a divisor. The size is compared with
    // the offset added, because every fragment's packet carries the head room.
    if (fragmentSize == 0 || fragmentSize + fill.offset > PacketCapacity(connection))
    {
        MORIX_LOG_WARNING("Fragment size {%d} does not fit a packet of connection {%d}", int(fragmentSize), int(connection.ownId));
        error = kErrMessageTooLong;
        return false;
    }
    // At full width: a 16-bit sum would wrap for the longest messages.
    const uint32_t count = (uint32_t(length) + fragmentSize - 1) / fragmentSize;
    const uint32_t fragments = count == 0 ? 1 : count;
    // A message with more fragments than the queue may ever hold is too long for good; the next
    // check refuses one that merely finds the queue too full now.
    if (fragments > config.MaxSentMessageQueueSize)
    {
        MORIX_LOG_WARNING("Number of fragments {%d} is greater than maximum allowed {%d}", int(fragments),
                          int(config.MaxSentMessageQueueSize));
        error = kErrMessageTooLong;
        return false;
    }
    ConnectionSendQueue& queue = *connection.sendQueue;
    const int32_t room = int32_t(config.MaxSentMessageQueueSize) - queue.GetQueuedCount();
    // The bound by kMaxJoinedFragments keeps every index below inside the two local arrays, so it
    // must stay ahead of them.
    if (room < int32_t(fragments) || fragments > kMaxJoinedFragments)
    {
        MORIX_LOG_INFO("no free events for long message in the event queue");
        error = kErrNoResources;
        return false;
    }
    if (!m_Outgoing.HasRoomFor(fragments))
    {
        MORIX_LOG_INFO("no free events for long message in the pool");
        error = kErrNoResources;
        return false;
    }
    NetMessage* records[kMaxJoinedFragments] = {};
    // Releases the first taken records; each has its packet attached by then, so the packets go
    // back too.
    auto releaseAll = [&](uint32_t taken) {
        for (uint32_t i = 0; i < taken; ++i)
            ReleaseRecord(records[i]);
    };
    // Every packet first, then every record: nothing is queued until all of them are had.
    NetPacket* packets[kMaxJoinedFragments] = {};
    for (uint32_t i = 0; i < fragments; ++i)
    {
        packets[i] = TakeMessagePacket(config.PacketSize);
        if (packets[i] == nullptr)
        {
            // Only packets are held at this point, so the ones already taken are returned without
            // touching a record.
            for (uint32_t k = 0; k < i; ++k)
                ReleaseMessagePacket(packets[k]);
            MORIX_LOG_WARNING("no free memory for long message");
            error = kErrMessageTooLong;
            return false;
        }
    }
    for (uint32_t i = 0; i < fragments; ++i)
    {
        records[i] = m_Outgoing.Take();
        if (records[i] == nullptr)
        {
            // Packets from i on have no record yet and are released directly, while the earlier
            // ones go back through their records. If record 2 of 4 fails, packets 2 and 3 are
            // released here and records 0 and 1 by releaseAll.
            for (uint32_t k = i; k < fragments; ++k)
                ReleaseMessagePacket(packets[k]);
            releaseAll(i);
            MORIX_LOG_INFO("No free outgoing events for connectionId {%d}, channelId {%d}", int(connection.ownId), int(channelId));
            error = kErrNoResources;
            return false;
        }
        records[i]->packet = packets[i];
    }
    ChannelDeliveryRecord& channel = connection.channels[channelId];
    // The fragments of one message share an id running from 1 to 255. After 255 the 8-bit value
    // becomes 0 and is moved on to 1, so 0 is not given to a fragmented message.
    channel.fragmentMessageId = static_cast<uint8_t>(channel.fragmentMessageId + 1);
    if (channel.fragmentMessageId == 0)
        channel.fragmentMessageId = 1;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < fragments; ++i)
    {
        // Every fragment but the last is full. For 2500 bytes in fragments of 1000 the parts are
        // 1000, 1000 and 500.
        const uint32_t part = length - offset < fragmentSize ? length - offset : fragmentSize;
        NetPacket* packet = packets[i];
        std::memcpy(packet->Data() + fill.offset, data + offset, part);
        packet->length = static_cast<uint16_t>(part + fill.offset);
        NetMessage* record = records[i];
        record->data = fill.countsHeader ? packet->Data() : packet->Data() + fill.offset;
        record->length = static_cast<uint16_t>(fill.countsHeader ? packet->length : part);
        // The index, id and count together place a fragment in its message. The fragments are
        // pushed in index order.
        record->fragmentIndex = static_cast<uint8_t>(i);
        record->fragmentId = channel.fragmentMessageId;
        record->fragmentCount = static_cast<uint8_t>(fragments);
        record->hostId = static_cast<uint16_t>(m_HostId);
        record->connectionId = connection.ownId;
        record->channelId = channelId;
        offset += part;
    }
    // Pushing starts only after every record is complete, as the worker may take the first one
    // while the later ones are still being pushed.
    for (uint32_t i = 0; i < fragments; ++i)
    {
        if (!queue.Push(records[i]))
        {
            // No node for a fragment: the ones queued already are the worker's (a receiver
            // drops an incomplete message); the rest go back.
            for (uint32_t k = i; k < fragments; ++k)
                ReleaseRecord(records[k]);
            error = kErrNoResources;
            return false;
        }
    }
    return true;
}

// Wakes the worker of this connection. The record names no action, just the connection, its
// session and the host's generation, so a caller that wants a state change must store the state
// before posting.
bool NetHost::PostWorkerEvent(NetConnection& connection)
{
    void* memory = m_Manager.GetPools().workerEvents->Allocate(sizeof(NetMessage), alignof(NetMessage));
    if (memory == nullptr)
        return false;
    NetMessage* event = new (memory) NetMessage();
    event->owner = 1;
    event->channelId = kEventChannelId;
    event->hostId = static_cast<uint16_t>(m_HostId);
    event->connectionId = connection.ownId;
    event->hostGeneration = m_Generation;
    event->session = connection.slot->session;
    // The library's threads take the event unless m_WorkerPost is set, which has priority even
    // when threads exist.
    if (TransportThreads* threads = m_Manager.GetThreads(); threads != nullptr && m_WorkerPost.post == nullptr)
    {
        threads->PostEvent(connection.slot->worker, event);
        return true;
    }
    if (m_WorkerPost.post == nullptr)
    {
        MORIX_LOG_ERROR("no worker takes the commands of host %d", int(m_HostId));
        // Neither route exists, so the event is still owned here and must be released. After a
        // post it belongs to the receiver.
        ReleaseWorkerEvent(event);
        return false;
    }
    m_WorkerPost.post(m_WorkerPost.context, connection.slot->worker, event);
    return true;
}

// Asks for what QueueMessage has queued to be sent. Success means the worker was told, not that
// anything has left yet.
bool NetHost::RequestSend(int32_t connectionId, uint8_t& error)
{
    error = kErrOk;
    NetConnection* connection = IsValidConnectionId(connectionId) ? m_Protocol.GetConnection(uint16_t(connectionId)) : nullptr;
    if (connection == nullptr || connection->State() != kConnEstablished)
    {
        error = kErrBadConnection;
        return false;
    }
    if (!PostWorkerEvent(*connection))
    {
        error = kErrNoResources;
        return false;
    }
    return true;
}

// Only raises a flag on the connection; no worker is woken and nothing is queued.
bool NetHost::NotifyWhenSendable(int32_t connectionId, uint8_t& error)
{
    error = kErrOk;
    NetConnection* connection = IsValidConnectionId(connectionId) ? m_Protocol.GetConnection(uint16_t(connectionId)) : nullptr;
    if (connection == nullptr || connection->State() != kConnEstablished)
    {
        error = kErrBadConnection;
        return false;
    }
    // Stored atomically with release ordering because other threads may read the flag, so what was
    // written before it is visible to a reader that acquires it.
    __atomic_store_n(&connection->pendingSend, 1u, __ATOMIC_RELEASE);
    return true;
}

// Starts a multicast: Start copies the message once, SendMulticast is called for each receiver,
// and Finish frees the buffer for the next one. A nonzero m_MulticastLength marks a multicast in
// progress.
bool NetHost::StartSendMulticast(int32_t channelId, const uint8_t* data, uint16_t length, uint8_t& error)
{
    error = kErrOk;
    if (m_MulticastLength != 0)
    {
        MORIX_LOG_ERROR("Previous multicast sending has not finished yet");
        error = kErrBadOperation;
        return false;
    }
    // Checked against the default configuration since no connection is known yet. SendMulticast
    // checks again, because a connection with a special configuration may have a different number
    // of channels.
    if (channelId < 0 || channelId >= m_Topology.DefaultConfig.ChannelSize())
    {
        MORIX_LOG_ERROR("Channel not exist");
        error = kErrBadChannel;
        return false;
    }
    if (data == nullptr)
    {
        MORIX_LOG_ERROR("Data buffer is not initialized");
        error = kErrBadOperation;
        return false;
    }
    // Must precede the copy, as m_MulticastCapacity is the size allocated for the buffer.
    if (length > m_MulticastCapacity)
    {
        MORIX_LOG_ERROR("Message too long");
        error = kErrMessageTooLong;
        return false;
    }
    std::memcpy(m_MulticastBuffer, data, length);
    m_MulticastLength = length;
    m_MulticastChannel = static_cast<uint8_t>(channelId);
    return true;
}

// Queues the stored message for one connection and wakes its worker, so no RequestSend is needed.
// The stored copy is left as it was, ready for the next connection.
bool NetHost::SendMulticast(int32_t connectionId, uint8_t& error)
{
    error = kErrOk;
    if (m_MulticastLength == 0)
    {
        MORIX_LOG_ERROR("No multicast messages were initialized");
        error = kErrBadOperation;
        return false;
    }
    if (m_MulticastBuffer == nullptr)
    {
        MORIX_LOG_ERROR("Data buffer is not initialized");
        error = kErrBadOperation;
        return false;
    }
    NetConnection* connection = IsValidConnectionId(connectionId) ? m_Protocol.GetConnection(uint16_t(connectionId)) : nullptr;
    if (connection == nullptr)
    {
        error = kErrBadChannel;
        return false;
    }
    if (m_MulticastChannel >= connection->config->ChannelSize())
    {
        MORIX_LOG_ERROR("Wrong channelId {%d} for connectionId {%d}", int(m_MulticastChannel), int(connectionId));
        error = kErrBadChannel;
        return false;
    }
    if (!PlaceMessage(connectionId, m_MulticastChannel, m_MulticastBuffer, m_MulticastLength, error))
        return false;
    // The state is read again because other threads can change it while the message is being
    // placed. By now the message is on the queue, so a failure from here on concerns only the
    // wake-up.
    if (connection->State() != kConnEstablished)
    {
        error = kErrBadConnection;
        return false;
    }
    if (!PostWorkerEvent(*connection))
    {
        error = kErrNoResources;
        return false;
    }
    return true;
}

// Clearing the length is what allows another StartSendMulticast; the buffer itself stays allocated
// for the life of the host.
bool NetHost::FinishSendMulticast(uint8_t& error)
{
    error = kErrOk;
    if (m_MulticastLength == 0)
    {
        MORIX_LOG_ERROR("No Multicast operation was invoked");
        error = kErrBadOperation;
        return false;
    }
    m_MulticastLength = 0;
    m_MulticastChannel = 0;
    return true;
}
} // namespace morix::mnet

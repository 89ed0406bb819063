// The host's receiving half: the workers' records (delivered messages, connection events) wait
// on the receive queue, and Receive hands them out one at a time on the main thread, dropping
// what belongs to an earlier host of the slot or an earlier life of a connection, turning
// connection events into slot states, and giving the parts of a combined message one per call.
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
// Takes ownership of the record whatever the outcome: if the queue refuses it, it is released
// here, so a caller must not touch it after the call.
void NetHost::PostReceived(NetMessage* message)
{
    if (message == nullptr)
        return;
    if (!m_Received.PushReady(message))
        ReleaseReceived(message);
}

// Copies the ids, generation and session into a record of its own, so the caller's event need not
// outlive the call. The kind of event is not stored; Receive works it out from the slot's state
// when the record comes out.
void NetHost::PostConnectionEvent(const NetMessage& event)
{
    void* memory = m_Manager.GetPools().workerEvents->Allocate(sizeof(NetMessage), alignof(NetMessage));
    if (memory == nullptr)
        return;
    NetMessage* record = new (memory) NetMessage();
    // Owner 1 makes ReleaseReceived send the record back to the worker event allocator it came
    // from, not to the protocol.
    record->owner = 1;
    record->channelId = kEventChannelId;
    record->connectionId = event.connectionId;
    record->hostId = event.hostId;
    record->hostGeneration = event.hostGeneration;
    record->session = event.session;
    PostReceived(record);
}

void NetHost::ReleaseReceived(NetMessage* message)
{
    if (message == nullptr)
        return;
    // Its queue node stays with the receive queue; the record goes back by its owner.
    m_Received.KeepNode(message);
    if (message->owner == 1)
        ReleaseWorkerEvent(message);
    else
        m_Protocol.ReleaseMessage(message);
}

// m_Current is cleared before the release, so it does not point at a record already given back.
// With no current message the call does nothing.
void NetHost::ReleaseCurrent()
{
    NetMessage* current = m_Current;
    m_Current = nullptr;
    ReleaseReceived(current);
}

// An id without a connection, or a channel at or past channelCount, counts as not being a state
// update channel. The bound must be tested before the channels array is indexed.
bool NetHost::IsStateUpdateChannel(const NetMessage& message)
{
    NetConnection* connection = m_Protocol.GetConnection(message.connectionId);
    return connection != nullptr && message.channelId < connection->channelCount &&
           (connection->channels[message.channelId].qos.bits & kQosBitStateUpdate) != 0;
}

// Returns 1 when the caller has something to report, which includes kErrMessageTooLong, and 0 when
// a malformed combined message was dropped and the next record should be tried.
int NetHost::DeliverCurrent(int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
                            uint8_t& error)
{
    NetMessage& message = *m_Current;
    if (!message.combined)
    {
        receivedSize = message.length;
        // The message stays current and receivedSize tells the size needed, so a later call with a
        // larger buffer can still fetch it.
        if (message.length > bufferSize)
        {
            error = kErrMessageTooLong;
            return 1;
        }
        connectionId = message.connectionId;
        channelId = message.channelId;
        std::memcpy(buffer, message.data, message.length);
        ReleaseCurrent();
        return 1;
    }
    // Every sub-length is checked against the bytes left before anything is read or copied.
    const uint8_t* cursor = message.data;
    size_t remaining = message.length;
    // Reading a length moves cursor past the prefix and lowers remaining with it; a negative
    // result means the bytes left do not hold a valid part.
    int32_t part = ReadCombinedLength(cursor, remaining);
    if (part < 0)
    {
        ReleaseCurrent();
        return 0;
    }
    // Walks from part to part until nothing follows. A bad length further on discards the whole
    // message, including the good parts before it.
    if (IsStateUpdateChannel(message))
    {
        // Only the newest state, the last part, is handed out.
        for (;;)
        {
            const uint8_t* nextCursor = cursor + part;
            size_t nextRemaining = remaining - size_t(part);
            if (nextRemaining == 0)
                break;
            const int32_t next = ReadCombinedLength(nextCursor, nextRemaining);
            if (next < 0)
            {
                ReleaseCurrent();
                return 0;
            }
            cursor = nextCursor;
            remaining = nextRemaining;
            part = next;
        }
    }
    receivedSize = part;
    // message.data and message.length have not moved yet, so the next call reads this same part
    // again from its length prefix.
    if (part > bufferSize)
    {
        error = kErrMessageTooLong;
        return 1;
    }
    connectionId = message.connectionId;
    channelId = message.channelId;
    std::memcpy(buffer, cursor, size_t(part));
    // Steps past the part just given. With parts of 10 and 20 bytes, the first call copies 10 and
    // leaves data at the second prefix; the second call copies 20, length reaches 0 and the record
    // is released.
    message.data = cursor + part;
    message.length = static_cast<uint16_t>(remaining - size_t(part));
    if (message.length == 0)
        ReleaseCurrent();
    return 1;
}

// First finishes the message left current by an earlier call, then pops records until one gives an
// event or the queue is empty. Records that give nothing are released on the way, so one call may
// consume several.
TransportEvent NetHost::Receive(int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
                                uint8_t& error)
{
    if (error != kErrOk)
    {
        MORIX_LOG_WARNING("Before call Receive function, error should be set to OK");
        error = kErrOk;
    }
    receivedSize = 0;
    if (buffer == nullptr || bufferSize < 0)
    {
        // Nothing can be copied to it: the message waits for a usable buffer.
        MORIX_LOG_ERROR("Receive needs a buffer");
        error = kErrBadOperation;
        return kEventNothing;
    }
    // Also true for an id that has no slot, so code after this check may dereference GetSlot's
    // result.
    auto staleSession = [&](const NetMessage& message) {
        const ConnectionSlot* slot = m_Protocol.GetSlot(message.connectionId);
        if (slot == nullptr || slot->session == message.session)
            return slot == nullptr;
        LogPrintf("Log: Dropping evnt belonging wrong session\n");
        return true;
    };
    if (m_Current != nullptr)
    {
        NetMessage& current = *m_Current;
        // Connection id 0 here is a broadcast returned by an earlier call; it was kept as the
        // current message until now.
        if (current.hostGeneration != m_Generation || current.connectionId == 0 || staleSession(current))
            ReleaseCurrent();
        else
        {
            if (IsStateUpdateChannel(current))
            {
                // A state update can still be waiting because the last buffer was too small. If a
                // newer one has arrived meanwhile, it takes the old one's place.
                if (NetMessage* newest = m_Protocol.TakeLatestStateUpdate(current.connectionId, current.channelId))
                {
                    ReleaseCurrent();
                    m_Current = newest;
                }
            }
            if (DeliverCurrent(connectionId, channelId, buffer, bufferSize, receivedSize, error) != 0)
                return kEventData;
        }
    }
    for (;;)
    {
        NetMessage* message = m_Received.PopReady();
        if (message == nullptr)
            return kEventNothing;
        m_Current = message;
        if (message->hostGeneration != m_Generation)
        {
            ReleaseCurrent();
            continue;
        }
        if (message->connectionId == 0)
            return kEventBroadcast;
        if (staleSession(*message))
        {
            ReleaseCurrent();
            continue;
        }
        ConnectionSlot& slot = *m_Protocol.GetSlot(message->connectionId);
        NetConnection& connection = *m_Protocol.GetConnection(message->connectionId);
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        if (message->channelId != kEventChannelId)
        {
            // Data is handed out only while the slot's state has bit 8 or bit 16 set; in other
            // states the message is dropped without an event.
            if ((state & (8u | 16u)) == 0)
            {
                ReleaseCurrent();
                continue;
            }
            if (message->packet == nullptr)
            {
                // A state update's notification: the data waits in the channel's cell.
                NetMessage* newest = m_Protocol.TakeLatestStateUpdate(message->connectionId, message->channelId);
                // The notification has done its work whether or not the cell held data. An empty
                // cell only means there is nothing left to deliver for it.
                ReleaseCurrent();
                if (newest == nullptr)
                    continue;
                m_Current = newest;
            }
            if (DeliverCurrent(connectionId, channelId, buffer, bufferSize, receivedSize, error) == 0)
                continue;
            return kEventData;
        }
        // The event record says only that something changed. What the caller is told depends on
        // the slot's state now, not on the state when the record was posted.
        switch (state)
        {
            case kConnConnected:
                connectionId = message->connectionId;
                channelId = 0;
                StoreConnectionState(slot, kConnEstablished);
                ReleaseCurrent();
                return kEventConnect;
            case kConnDropped:
                // The state is stored before the worker is woken, so the worker finds the request.
                // The caller sees no event for this step.
                StoreConnectionState(slot, kConnAbortRequested);
                ReleaseCurrent();
                PostWorkerEvent(connection);
                continue;
            case kConnDisconnected:
            {
                connectionId = message->connectionId;
                channelId = 0;
                // The connection's error is handed out once and then cleared, so the slot's next
                // user does not inherit it.
                error = connection.error;
                connection.error = kErrOk;
                // A new session makes records still queued from the old connection fail
                // staleSession. It must be set before kConnFree, because a free slot can be
                // claimed again.
                uint8_t bytes[2];
                WriteU16(bytes, static_cast<uint16_t>(NetRandomOdd32()));
                slot.session = ReadSession(bytes);
                StoreConnectionState(slot, kConnFree);
                ReleaseCurrent();
                return kEventDisconnect;
            }
            default: ReleaseCurrent(); continue;
        }
    }
}
} // namespace morix::mnet

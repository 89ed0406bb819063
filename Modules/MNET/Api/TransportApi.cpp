/*
 * Checks the int32 ids, ports and sizes of the transport calls, narrows them and forwards each
 * call to a NetHost or to the single web-socket host. Hosts are mostly found through the manager's
 * CheckHost; where its second argument is true, a null host with kErrOk stands for the web-socket
 * host. Adding and tearing down hosts happens under the host table's lock, while Receive walks the
 * slots through atomics without it. Failures come back as an error byte or a log line together
 * with a neutral result such as 0, -1, false or kEventNothing.
 */
#include "Modules/MNET/Api/TransportApi.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/MNET/Host/HostBroadcast.h"
#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/BroadcastDiscovery.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Library/TransportThreads.h"
#include "Modules/MNET/Threads/NetReceiveStatistics.h"
#include "Modules/MNET/Time/NetClock.h"
#include "Modules/MNET/WebSocket/WebSocketHost.h"

namespace morix::mnet
{
namespace
{
// A port from a script's int32: only 0 to 65535 name a port.
bool CheckPort(int32_t port, uint8_t& error)
{
    // The range is checked before callers narrow to uint16_t: 70000 would otherwise quietly become
    // port 4464. Port 0 is accepted.
    if (port >= 0 && port <= 0xFFFF)
        return true;
    MORIX_LOG_ERROR("Wrong port {%d}", port);
    error = kErrBadOperation;
    return false;
}

// Keeps the 32 bits and changes only the sign: a counter above 2147483647 reads as negative, and
// 4294967295 as -1.
int32_t AsInt(uint32_t value) { return static_cast<int32_t>(value); }

// Script integers narrowed for the web-socket host: connection ids are 16 bits, channels one
// byte; anything else names no connection or channel.
bool WebSocketIds(int32_t connectionId, int32_t channelId, uint8_t& error)
{
    // Without this check 65537 would narrow to connection 1 and reach somebody else's connection.
    if (connectionId < 0 || connectionId > 0xFFFF)
    {
        error = kErrBadConnection;
        return false;
    }
    // In the same way, channel 256 would narrow to channel 0.
    if (channelId < 0 || channelId > 0xFF)
    {
        error = kErrBadChannel;
        return false;
    }
    return true;
}

// Bridges the caller's int32 references and the narrower types of the web-socket host. The ids and
// the size are written back only when there is an event, so they keep their values on
// kEventNothing; error is passed straight through.
TransportEvent WebSocketReceive(WebSocketHost& host, int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize,
                                int32_t& receivedSize, uint8_t& error)
{
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint16_t received = 0;
    // A buffer larger than any message is as good as 65535 bytes; a negative size holds nothing.
    const uint16_t size = bufferSize < 0 ? uint16_t(0) : bufferSize > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(bufferSize);
    const TransportEvent event = host.Receive(connection, channel, buffer, size, received, error);
    if (event != kEventNothing)
    {
        connectionId = connection;
        channelId = channel;
        receivedSize = received;
    }
    return event;
}
} // namespace

// After a true answer size lies between 1 and kMaxMessageSize, which callers rely on when they
// cast it to uint16_t. Success leaves error as it was, so Send and QueueMessageForSending set it
// to kErrOk first.
bool CheckMessageSize(int32_t size, uint8_t& error)
{
    // A negative size would turn into a large 16-bit one: it is refused as too long.
    if (size > kMaxMessageSize || size < 0)
    {
        MORIX_LOG_ERROR("Max message size cannot be greater than %d", kMaxMessageSize);
        error = kErrMessageTooLong;
        return false;
    }
    if (size == 0)
    {
        MORIX_LOG_ERROR("Cannot send message of 0 bytes length");
        error = kErrBadMessage;
        return false;
    }
    return true;
}

// Looks at the default config and at each special one without stopping at the first misfit, so one
// call reports them all. With a maximum of 1400, a default of 1500 and a special config of 1600
// give two warnings and one false. Both functions that add hosts give up on false.
bool ValidateTopologyPacketSizes(const HostTopology& topology, uint16_t maxPacketSize)
{
    bool fits = true;
    const int32_t maximum = maxPacketSize;
    if (topology.DefaultConfig.PacketSize > maxPacketSize)
    {
        MORIX_LOG_WARNING("Topology default config PacketSize {%d} is greater than global config MaxPacketSize {%d} and will be decreased "
                          "to {%d}",
                          int32_t(topology.DefaultConfig.PacketSize), maximum, maximum);
        fits = false;
    }
    for (size_t i = 0; i < topology.SpecialConfigs.size(); ++i)
    {
        const int32_t size = topology.SpecialConfigs[i].PacketSize;
        if (size > maximum)
        {
            MORIX_LOG_WARNING("Topology exception config {%d} PacketSize {%d} is greater than global config MaxPacketSize {%d} and will be "
                              "decreased to {%d}",
                              int32_t(i), size, maximum, maximum);
            fits = false;
        }
    }
    return fits;
}

TransportApi::~TransportApi() { DestroyRemainingHosts(); }

// Empties the host table at the end of the object's life. It relies on the transport threads being
// stopped already, since it deletes hosts without waiting for a pass to let go of them.
void TransportApi::DestroyRemainingHosts()
{
    HostTable& table = m_Manager.GetHostTable();
    MutexLock lock(table.lock);
    // The threads are stopped: no pass services the web-socket host any more.
    if (WebSocketHost* webSocket = m_Manager.GetWebSocketHost())
    {
        // The manager's pointer is cleared before the delete, so it does not point at a freed host
        // in between.
        m_Manager.SetWebSocketHost(nullptr);
        // Called directly, as there is no running pass left to detach the host the way
        // RemoveWebSocketHost waits for.
        webSocket->OnDetached();
        MORIX_DELETE(webSocket, kMemMnet);
    }
    const uint32_t used = table.slotsInUse.load(std::memory_order_acquire);
    // In host-table order: each host's receive queue, protocol and connections go with it.
    for (uint32_t i = 0; i < used; ++i)
    {
        HostSlot& slot = table.slots[i];
        // The exchange takes the host out of the slot in one step: this loop then holds the sole
        // pointer from that slot and may delete it, while a later reader of the slot finds null.
        NetHost* host = slot.host.exchange(nullptr, std::memory_order_acq_rel);
        slot.protocol.store(nullptr, std::memory_order_release);
        if (host != nullptr)
            MORIX_DELETE(host, kMemMnet);
        // Only active and failed slots are taken off the count, so the state has to be read before
        // it is set to free below.
        if (slot.state.load(std::memory_order_acquire) == kHostSlotActive || slot.state.load(std::memory_order_acquire) == kHostSlotFailed)
            table.activeHostCount.fetch_sub(1, std::memory_order_acq_rel);
        // The new generation sets later hosts in this slot apart from the old one. It is 8 bits
        // wide and wraps from 255 to 0. Slots that held no host move on as well.
        slot.generation.store(uint8_t(slot.generation.load(std::memory_order_relaxed) + 1), std::memory_order_release);
        // Stored last with release order: whoever reads kHostSlotFree with acquire order also sees
        // the cleared pointers and the new generation.
        slot.state.store(kHostSlotFree, std::memory_order_release);
    }
}

// Creates a UDP host, opens it and returns its slot index as the id, or -1. The table lock is held
// from the capacity check to the opening, so two calls cannot both take the last place.
int32_t TransportApi::AddHost(const HostTopology* topology, const char* address, int32_t port)
{
    if (topology == nullptr)
    {
        MORIX_LOG_ERROR("topology is not defined");
        return -1;
    }
    HostTable& table = m_Manager.GetHostTable();
    MutexLock lock(table.lock);
    // Zero default connections are fine as long as there is a special config: 0 + 1 passes, 0 + 0
    // is refused.
    if (uint32_t(topology->MaxDefaultConnections) + topology->SpecialConfigCount() == 0)
    {
        MORIX_LOG_ERROR("maximum hosts connections cannot be 0");
        return -1;
    }
    if (table.activeHostCount.load(std::memory_order_acquire) >= int32_t(table.capacity))
    {
        MORIX_LOG_ERROR("maximum hosts cannot exceed {%d}", int32_t(table.capacity));
        return -1;
    }
    if (!ValidateTopologyPacketSizes(*topology, m_Manager.GetGlobalConfig().MaxPacketSize))
        return -1;
    // There is no error parameter to fill here: the caller learns of a bad port from the log and
    // the -1.
    uint8_t portError = kErrOk;
    if (!CheckPort(port, portError))
        return -1;
    NetHost* host = MORIX_NEW(NetHost, kMemMnet, m_Manager, *topology);
    if (host == nullptr)
        return -1;
    // The slot is kept back first: the host's socket and protocol are stamped with its id and
    // generation when they open.
    const int32_t id = host->IsCreated() ? host->OpenPublished(address, uint16_t(port)) : -1;
    // A host that did not open has no place in the table, so it is deleted here. One that did open
    // stays in its slot and is deleted when the slot is emptied.
    if (id < 0)
    {
        MORIX_DELETE(host, kMemMnet);
        return -1;
    }
    return id;
}

// Creates the one web-socket host, which lives outside the slot table under the fixed id
// kWebSocketHostId. The table lock also covers the test for an existing one, so two calls cannot
// both create it.
int32_t TransportApi::AddWebsocketHost(const HostTopology* topology, const char* address, int32_t port)
{
    if (topology == nullptr)
    {
        MORIX_LOG_ERROR("topology is not defined");
        return -1;
    }
    MutexLock lock(m_Manager.GetHostTable().lock);
    if (m_Manager.GetWebSocketHost() != nullptr)
    {
        MORIX_LOG_ERROR("web socket server has been already existed");
        return -1;
    }
    if (!ValidateTopologyPacketSizes(*topology, m_Manager.GetGlobalConfig().MaxPacketSize))
        return -1;
    uint8_t portError = kErrOk;
    // A bad port leaves host null, so it shares the clean-up below with a failed allocation, Init
    // or Open. The conditions run left to right: Open is tried only after Init succeeded.
    WebSocketHost* host = CheckPort(port, portError) ? MORIX_NEW(WebSocketHost, kMemMnet) : nullptr;
    if (host == nullptr || !host->Init(m_Manager.GetPools(), *topology) || !host->Open(address, uint16_t(port)))
    {
        if (host != nullptr)
            MORIX_DELETE(host, kMemMnet);
        MORIX_LOG_ERROR("Cannot initialize web socket server");
        return -1;
    }
    // The id is set before the pointer is published, and the fence keeps that order for other
    // threads: whoever finds the host in the manager should find it complete.
    host->SetHostId(kWebSocketHostId);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Manager.SetWebSocketHost(host);
    // The threads get the host before they are activated, so their first pass already has it.
    // Without threads the host is known to the manager alone.
    if (TransportThreads* threads = m_Manager.GetThreads())
    {
        threads->SetWebSocketHost(host);
        threads->Activate();
    }
    return kWebSocketHostId;
}

// Takes the web-socket host down in a fixed order: stop, lock, withdraw the pointers, delete. It
// does nothing when there is no such host.
void TransportApi::RemoveWebSocketHost()
{
    WebSocketHost* host = m_Manager.GetWebSocketHost();
    if (host == nullptr)
        return;
    // Stopped before the table lock is taken: the pass that detaches the host may be waiting
    // for that lock to finish a UDP host's removal. The pointer stays in the manager until
    // then, so the reactor keeps running the passes the stop waits for.
    host->RequestStop();
    HostTable& table = m_Manager.GetHostTable();
    MutexLock lock(table.lock);
    // The pointer is withdrawn from the manager and from the threads before the delete; the other
    // way round, either could hand out a freed host.
    m_Manager.SetWebSocketHost(nullptr);
    if (TransportThreads* threads = m_Manager.GetThreads())
    {
        threads->SetWebSocketHost(nullptr);
        // Comes after the pointer is cleared, so the removed host no longer keeps the threads
        // busy.
        threads->IdleIfNoHosts();
    }
    MORIX_DELETE(host, kMemMnet);
}

bool TransportApi::RemoveHost(int32_t hostId)
{
    // The web-socket id answers true even if no such host exists, as the removal is then simply a
    // no-op.
    if (hostId == kWebSocketHostId)
    {
        RemoveWebSocketHost();
        return true;
    }
    uint8_t error = kErrOk;
    // The error code stays in this function; the caller sees just true or false.
    return m_Manager.RemoveHost(hostId, error);
}

// Returns the new connection's id, or 0 on failure. A web-socket host takes only special 0, while
// a UDP host uses the number to choose one of the topology's exception configs.
int32_t TransportApi::Connect(int32_t hostId, const char* address, int32_t port, int32_t special, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, true, error);
    if (error != kErrOk)
        return 0;
    // Null without an error means the web-socket host, which is why the manager's pointer is used
    // below without another test.
    if (host == nullptr)
    {
        if (special != 0)
        {
            MORIX_LOG_ERROR("Web socket doesn't support exception connections");
            error = kErrBadConnection;
            return 0;
        }
        if (!CheckPort(port, error))
            return 0;
        return m_Manager.GetWebSocketHost()->Connect(address, uint16_t(port), error);
    }
    if (!CheckPort(port, error))
        return 0;
    // Tests only that the number fits 16 bits, so that 65536 does not turn into 0 in the cast.
    if (special < 0 || special > 0xFFFF)
    {
        MORIX_LOG_ERROR("connection Id {%d} greater then registered amount of connection exceptions", special);
        error = kErrBadConnection;
        return 0;
    }
    return host->Connect(address, uint16_t(port), uint16_t(special), error);
}

int32_t TransportApi::ConnectEndPoint(int32_t hostId, const uint8_t* address, int32_t length, int32_t special, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    if (host == nullptr)
        return 0;
    uint16_t family = 0;
    // Copied with memcpy because the caller's bytes need not be aligned for a 16-bit read. For a
    // null or too short address the family stays 0, which the next check refuses.
    if (address != nullptr && length >= 2)
        std::memcpy(&family, address, sizeof(family));
    if ((family != 2 && family != 10) || length < 0 || special < 0 || special > 0xFFFF)
    {
        MORIX_LOG_ERROR("Invalid sockaddr object");
        error = kErrBadOperation;
        return 0;
    }
    return host->ConnectEndPoint(address, uint32_t(length), uint16_t(special), error);
}

// Makes no connection whatever the arguments: they are unnamed because none is read, and the
// answer is 0 after the log line.
int32_t TransportApi::ConnectWithSimulator(int32_t, const char*, int32_t, int32_t, uint8_t&, const ConnectionSimulatorConfig*)
{
    MORIX_LOG_ERROR("network simulation allowed only for editor or developer build or in debug mode only");
    return 0;
}

bool TransportApi::Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, true, error);
    if (error != kErrOk)
        return false;
    // The 0 is just a valid channel number, so that WebSocketIds judges the connection id alone.
    if (host == nullptr)
        return WebSocketIds(connectionId, 0, error) && m_Manager.GetWebSocketHost()->Disconnect(uint16_t(connectionId), error);
    return host->Disconnect(connectionId, error);
}

bool TransportApi::Send(int32_t hostId, int32_t connectionId, int32_t channelId, const uint8_t* buffer, int32_t size, uint8_t& error)
{
    error = kErrOk;
    // The size is judged before the host is looked up, so a bad size is the error reported even
    // when the host id is wrong too.
    if (!CheckMessageSize(size, error))
        return false;
    NetHost* host = m_Manager.CheckHost(hostId, true, error);
    if (error != kErrOk)
        return false;
    // The web-socket host has no separate queue and send steps here: one call does both.
    if (host == nullptr)
        return WebSocketSend(connectionId, channelId, buffer, size, error);
    // Queue first, then ask for the send. If queueing fails no send is requested; if the request
    // fails, the message has already been queued.
    if (!host->QueueMessage(connectionId, channelId, buffer, uint16_t(size), error))
        return false;
    return host->RequestSend(connectionId, error);
}

// Does the first half of Send: on a UDP host the message is queued and SendQueuedMessages has to
// follow for the connection. On the web-socket host it takes the same path as Send, with no second
// call needed.
bool TransportApi::QueueMessageForSending(int32_t hostId, int32_t connectionId, int32_t channelId, const uint8_t* buffer, int32_t size,
                                          uint8_t& error)
{
    error = kErrOk;
    if (!CheckMessageSize(size, error))
        return false;
    NetHost* host = m_Manager.CheckHost(hostId, true, error);
    if (error != kErrOk)
        return false;
    if (host == nullptr)
        return WebSocketSend(connectionId, channelId, buffer, size, error);
    return host->QueueMessage(connectionId, channelId, buffer, uint16_t(size), error);
}

bool TransportApi::SendQueuedMessages(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    return host != nullptr && host->RequestSend(connectionId, error);
}

bool TransportApi::NotifyConnectionSendable(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    return host != nullptr && host->NotifyWhenSendable(connectionId, error);
}

// Polls all hosts for one event. The web-socket host is asked first on each call, so its events go
// ahead of those of the UDP hosts. When nothing is waiting, hostId and the starting point of the
// next round stay as they were.
TransportEvent TransportApi::Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize,
                                     int32_t& receivedSize, uint8_t& error)
{
    error = kErrOk;
    if (WebSocketHost* webSocket = m_Manager.GetWebSocketHost())
    {
        const TransportEvent event = WebSocketReceive(*webSocket, connectionId, channelId, buffer, bufferSize, receivedSize, error);
        if (event != kEventNothing)
        {
            hostId = kWebSocketHostId;
            return event;
        }
    }
    HostTable& table = m_Manager.GetHostTable();
    // Read once, so the start check, the loop bound and the modulo below all work with the same
    // number.
    const uint32_t used = table.slotsInUse.load(std::memory_order_acquire);
    if (m_ReceiveStart >= used)
        m_ReceiveStart = 0;
    if (used == 0)
        return kEventNothing;
    for (uint32_t i = 0; i < used; ++i)
    {
        // Visits each slot once, beginning at the remembered start: with 3 slots in use and a
        // start of 2 the order is 2, 0, 1. If slot 0 answers, the next call starts at 1; if slot 2
        // answers, it starts at 0.
        const uint32_t index = (m_ReceiveStart + i) % used;
        HostSlot& slot = table.slots[index];
        if (slot.state.load(std::memory_order_acquire) != kHostSlotActive)
            continue;
        NetHost* host = slot.host.load(std::memory_order_acquire);
        // The state and the pointer are two separate atomics, so a slot seen as active may have
        // lost its host by now.
        if (host == nullptr)
            continue;
        const TransportEvent event = host->Receive(connectionId, channelId, buffer, bufferSize, receivedSize, error);
        if (event != kEventNothing)
        {
            hostId = int32_t(index);
            // The next call starts after the host that answered, so busy hosts take turns.
            m_ReceiveStart = index + 1 < used ? index + 1 : 0;
            return event;
        }
    }
    return kEventNothing;
}

// Asks just the named host and leaves the rotation of Receive alone.
TransportEvent TransportApi::ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize,
                                             int32_t& receivedSize, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, true, error);
    if (error != kErrOk)
        return kEventNothing;
    if (host == nullptr)
        return WebSocketReceive(*m_Manager.GetWebSocketHost(), connectionId, channelId, buffer, bufferSize, receivedSize, error);
    return host->Receive(connectionId, channelId, buffer, bufferSize, receivedSize, error);
}

bool TransportApi::WebSocketSend(int32_t connectionId, int32_t channelId, const uint8_t* buffer, int32_t size, uint8_t& error)
{
    // The ids are checked first, and a failure there skips the send. Both callers come here only
    // after CheckHost pointed to the web-socket host, and with a size already found positive, so
    // neither the pointer nor the cast needs a test.
    return WebSocketIds(connectionId, channelId, error) &&
           m_Manager.GetWebSocketHost()->Send(uint16_t(connectionId), uint8_t(channelId), buffer, uint32_t(size), error);
}

TransportEvent TransportApi::ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    // A bad host id reads as a disconnect, unlike in ReceiveFromHost, which answers kEventNothing
    // in that case.
    if (host == nullptr)
        return kEventDisconnect;
    return host->ReceiveRelayEventFromHost(error);
}

void TransportApi::ConnectAsNetworkHost(int32_t hostId, const char* address, int32_t port, uint64_t network, uint64_t source, uint16_t node,
                                        uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    if (host == nullptr)
    {
        MORIX_LOG_ERROR("Host doesn't exist");
        error = kErrBadChannel;
        return;
    }
    if (!CheckPort(port, error))
        return;
    host->ConnectAsNetworkHost(address, uint16_t(port), network, source, node, error);
}

void TransportApi::DisconnectNetworkHost(int32_t hostId, uint8_t& error)
{
    if (NetHost* host = m_Manager.CheckHost(hostId, false, error))
        host->DisconnectNetworkHost(error);
}

int32_t TransportApi::ConnectToNetworkPeer(int32_t hostId, const char* address, int32_t port, int32_t special, int32_t relaySlot,
                                           uint64_t network, uint64_t source, uint16_t node, int32_t bytesPerSecond, float bucketSizeFactor,
                                           uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    // The port is checked only once the host is known, so a wrong host id keeps its own error
    // code.
    if (host == nullptr || !CheckPort(port, error))
        return 0;
    return host->ConnectToNetworkPeer(address, uint16_t(port), uint16_t(special), uint16_t(relaySlot), network, source, node,
                                      bytesPerSecond, bucketSizeFactor, error);
}

void TransportApi::GetConnectionInfo(int32_t hostId, int32_t connectionId, char* address, int32_t& port, uint64_t& network, uint16_t& node,
                                     uint8_t& error)
{
    // All outputs are cleared before the first check, so each early return leaves an empty address
    // and zeros. The address must not be null and needs room for kConnectionInfoTextCapacity
    // characters and the terminator.
    address[0] = '\0';
    port = 0;
    network = 0;
    node = 0;
    NetHost* host = m_Manager.CheckHost(hostId, true, error);
    if (error != kErrOk)
        return;
    if (host == nullptr)
    {
        // A web-socket host is a valid id, but this call has no connection info to give for it.
        error = kErrBadOperation;
        return;
    }
    host->GetConnectionInfo(connectionId, address, kConnectionInfoTextCapacity + 1, port, network, node, error);
}

// Opens a multicast with the message itself; SendMulticast then names one connection per call, and
// FinishSendMulticast closes it. Unlike Send, it checks the host before the size, so a bad host id
// is the error reported first.
bool TransportApi::StartSendMulticast(int32_t hostId, int32_t channelId, const uint8_t* buffer, int32_t size, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    if (host == nullptr || !CheckMessageSize(size, error))
        return false;
    return host->StartSendMulticast(channelId, buffer, uint16_t(size), error);
}

bool TransportApi::SendMulticast(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    return host != nullptr && host->SendMulticast(connectionId, error);
}

bool TransportApi::FinishSendMulticast(int32_t hostId, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    return host != nullptr && host->FinishSendMulticast(error);
}

int32_t TransportApi::GetHostCounter(int32_t hostId, HostCounter counter, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    if (host == nullptr)
        return 0;
    // All sent totals are taken together, but afresh on each call: two counters read one after the
    // other can belong to different moments.
    const SentTotals sent = host->GetHostSentTotals();
    switch (counter)
    {
        // The received records come from the workers' pools: what waits for Receive is the
        // host's receive queue.
        case kIncomingMessageQueueSize: return host->GetReceivedPool().GetReadyCount();
        case kOutgoingMessageQueueSize: return host->GetOutgoingPool().GetInUseCount();
        case kHostOutgoingPackets: return AsInt(sent.packets);
        case kHostOutgoingMessages: return AsInt(sent.messages);
        case kHostOutgoingUserBytes: return AsInt(sent.userBytes);
        case kHostOutgoingSystemBytes: return AsInt(sent.systemBytes);
        case kHostOutgoingFullBytes: return AsInt(sent.fullBytes);
    }
    // Reached when the value names none of the counters, which an integer cast to the enum can do.
    return 0;
}

// Works in two stages: counters with a getter of their own return from the first switch, and the
// rest fall through to the sent totals, which are fetched only then.
int32_t TransportApi::GetConnectionCounter(int32_t hostId, int32_t connectionId, ConnectionCounter counter, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    if (host == nullptr)
        return 0;
    switch (counter)
    {
        case kCurrentRtt: return AsInt(host->GetCurrentRtt(connectionId, error));
        case kIncomingPacketLoss: return AsInt(host->GetIncomingPacketLossCount(connectionId, error));
        case kIncomingPackets: return AsInt(host->GetIncomingPacketCount(connectionId, error));
        case kOutgoingNetworkLossPercent: return AsInt(host->GetOutgoingPacketNetworkLossPercent(connectionId, error));
        case kOutgoingOverflowLossPercent: return AsInt(host->GetOutgoingPacketOverflowLossPercent(connectionId, error));
        case kMaxAllowedBandwidth: return AsInt(host->GetMaxAllowedBandwidth(connectionId, error));
        case kAckBufferCount: return AsInt(host->GetAckBufferCount(connectionId, error));
        default: break;
    }
    const SentTotals sent = host->GetConnectionSentTotals(connectionId, error);
    switch (counter)
    {
        case kConnectionOutgoingPackets: return AsInt(sent.packets);
        case kConnectionOutgoingMessages: return AsInt(sent.messages);
        case kConnectionOutgoingUserBytes: return AsInt(sent.userBytes);
        case kConnectionOutgoingSystemBytes: return AsInt(sent.systemBytes);
        case kConnectionOutgoingFullBytes: return AsInt(sent.fullBytes);
        // Catches values that neither switch knows, so they read as 0.
        default: return 0;
    }
}

int32_t TransportApi::GetLibraryCounter(LibraryCounter counter) const
{
    // The receive statistics may be absent, in which case both incoming counters read as 0.
    const NetReceiveStatistics* statistics = m_Statistics;
    const SentTotals sent = m_Manager.GetSentTotals();
    switch (counter)
    {
        // Relaxed order is enough, as the number is only reported and no other data is read on the
        // strength of it.
        case kIncomingPacketsAllHosts: return statistics != nullptr ? AsInt(statistics->received.load(std::memory_order_relaxed)) : 0;
        case kIncomingPacketDropsAllHosts: return statistics != nullptr ? AsInt(statistics->dropped.load(std::memory_order_relaxed)) : 0;
        case kOutgoingPackets: return AsInt(sent.packets);
        case kOutgoingMessages: return AsInt(sent.messages);
        case kOutgoingUserBytes: return AsInt(sent.userBytes);
        case kOutgoingSystemBytes: return AsInt(sent.systemBytes);
        case kOutgoingFullBytes: return AsInt(sent.fullBytes);
    }
    return 0;
}

// The timestamp may read as negative once the clock passes 2147483647 ms, after about 24.8 days of
// counting. It is meant to be passed on as it is, not compared as a signed number.
int32_t TransportApi::GetNetworkTimestamp() const { return AsInt(NetTimeMs()); }

int32_t TransportApi::GetRemoteDelayTimeMS(int32_t hostId, int32_t connectionId, int32_t remoteTime, uint8_t& error)
{
    NetHost* host = m_Manager.CheckHost(hostId, false, error);
    // The cast back to uint32_t undoes the one in GetNetworkTimestamp: a remote time of -1 is
    // 4294967295 again, so no bits are lost on the way.
    return host != nullptr ? AsInt(host->GetRemoteDelayTimeMS(connectionId, uint32_t(remoteTime), error)) : 0;
}

bool TransportApi::StartBroadcastDiscoveryWithData(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version, int32_t subversion,
                                                   const uint8_t* payload, int32_t size, int32_t timeout, uint8_t& error)
{
    // The namespace has to be spelled out here and in the broadcast calls below: inside the class
    // the plain name finds the member function, which hides the free one.
    return mnet::StartBroadcastDiscoveryWithData(m_Manager, hostId, broadcastPort, key, version, subversion, payload, size, timeout, error);
}

bool TransportApi::StartBroadcastDiscoveryWithoutData(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                                                      int32_t subversion, int32_t timeout, uint8_t& error)
{
    return mnet::StartBroadcastDiscoveryWithoutData(m_Manager, hostId, broadcastPort, key, version, subversion, timeout, error);
}

void TransportApi::StopBroadcastDiscovery() { mnet::StopBroadcastDiscovery(m_Manager); }

bool TransportApi::IsBroadcastDiscoveryRunning() { return mnet::IsBroadcastDiscoveryRunning(m_Manager); }

void TransportApi::SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t& error)
{
    mnet::SetBroadcastCredentials(m_Manager, hostId, key, version, subversion, error);
}

void TransportApi::GetBroadcastConnectionInfo(int32_t hostId, char* address, int32_t& port, uint8_t& error)
{
    // Emptied first, so the caller holds a valid string even if the lookup fails. The buffer needs
    // the same room as in GetConnectionInfo, terminator included.
    address[0] = '\0';
    mnet::GetBroadcastConnectionInfo(m_Manager, hostId, address, int32_t(kConnectionInfoTextCapacity + 1), port, error);
}

void TransportApi::GetBroadcastConnectionMessage(int32_t hostId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
{
    mnet::GetBroadcastConnectionMessage(m_Manager, hostId, buffer, bufferSize, receivedSize, error);
}
} // namespace morix::mnet

/*
 * Builds, opens and closes a host, moves connection slots through connecting and disconnecting,
 * and answers questions about established connections. Opening sets up one send queue per
 * connection and hands the protocol the callbacks that feed the receive queue. A connect claims a
 * free slot by an atomic state change, resolves the address if needed, and posts an event to the
 * connection's worker; a disconnect stores its request in the same state before posting. The slot
 * state is shared between threads, so changes that may race are made by compare and exchange.
 * Closing must return all records before the send queues and pools are destroyed.
 */
#include "Modules/MNET/Host/NetHost.h"

#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
namespace
{
// The multicast buffer's capacity: 128 packets of the largest size, bounded by the longest
// message (65,527 bytes). Kept in 32 bits: a 16-bit product wraps (to 0 for multiples of 512).
uint32_t MulticastCapacity(uint16_t maxPacketSize)
{
    // 500 gives 64000, which is kept; 512 gives 65536, which is cut to 65527.
    const uint32_t product = uint32_t(maxPacketSize) * 128u;
    return product < 65527u ? product : 65527u;
}
} // namespace

// Failed allocations do not stop construction. They leave m_Created false, and Open then refuses,
// so a caller learns of the failure there.
NetHost::NetHost(NetLibraryManager& manager, const HostTopology& topology) : m_Manager(manager), m_Topology(topology)
{
    m_MulticastCapacity = MulticastCapacity(manager.GetGlobalConfig().MaxPacketSize);
    // At least 1 byte is requested, so that a null result can only mean a failed allocation.
    m_MulticastBuffer = static_cast<uint8_t*>(MORIX_MALLOC(kMemMnet, m_MulticastCapacity == 0 ? 1 : m_MulticastCapacity));
    m_Created =
        m_MulticastBuffer != nullptr && m_Received.Init(m_Topology.ReceivedPoolSize) && m_Outgoing.Init(m_Topology.SentMessagePoolSize);
    if (!m_Created)
        MORIX_LOG_ERROR("the host's pools could not be allocated");
}

// Close comes first because it returns records to m_Outgoing and m_Received, which must still
// exist then. The multicast buffer has no other users and goes last.
NetHost::~NetHost()
{
    Close();
    m_Outgoing.Destroy();
    m_Received.Destroy();
    MORIX_FREE(kMemMnet, m_MulticastBuffer);
}

// Opens with the host's own callbacks, which put both messages and connection events on the
// receive queue. The event's kind is ignored because Receive derives it from the slot's state.
bool NetHost::Open(const char* address, uint16_t port)
{
    HostProtocolEvents events;
    events.context = this;
    events.postEvent = [](void* context, TransportEvent, const NetMessage& event) {
        static_cast<NetHost*>(context)->PostConnectionEvent(event);
    };
    events.deliverMessage = [](void* context, NetMessage* message) { static_cast<NetHost*>(context)->PostReceived(message); };
    return Open(address, port, events);
}

// Opens the host and enters it in the manager's table. Returns the host id, or -1 with the
// reservation undone.
int32_t NetHost::OpenPublished(const char* address, uint16_t port)
{
    uint8_t generation = 0;
    const int32_t id = m_Manager.ReserveHostSlot(generation);
    if (id < 0)
        return -1;
    // The id and generation must be set before Open, which passes them to the protocol; Receive
    // later drops messages whose generation differs.
    m_HostId = id;
    m_Generation = generation;
    if (!Open(address, port) || !m_Protocol.IsOpen())
    {
        // Undone in reverse order: the host is closed before its reserved id is given up, so
        // nothing of it remains open under an id that may be handed out again.
        Close();
        m_Manager.ReleaseReserved(id);
        m_HostId = -1;
        return -1;
    }
    // The socket handle is stored before the slot is published, so that whoever finds the
    // published host also finds its handle.
    m_Manager.GetHostTable().slots[id].socketHandle.store(m_Protocol.GetSocketHandle(), std::memory_order_release);
    m_Manager.PublishReserved(id, this, &m_Protocol);
    return id;
}

// Closes whatever was open first, so it can be called again on the same host. When a later step
// fails, the part already built stays for Close, which the next Open or the destructor runs.
bool NetHost::Open(const char* address, uint16_t port, const HostProtocolEvents& events)
{
    Close();
    if (!m_Created)
        return false;
    const size_t special = m_Topology.SpecialConfigCount();
    // Added at 32 bits so that the limit check sees the true total.
    const uint32_t count = uint32_t(m_Topology.MaxDefaultConnections) + uint32_t(special);
    if (count == 0 || count > kMaxConnectionCount)
    {
        PostLogMessage("Internal error: Max comnnection == 0", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return false;
    }
    // Connection ids start at 1, so one extra queue is allocated to let an id serve directly as
    // the index. Queue 0 is constructed but not initialized.
    void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(ConnectionSendQueue) * (count + 1), alignof(ConnectionSendQueue));
    if (memory == nullptr)
        return false;
    m_SendQueues = static_cast<ConnectionSendQueue*>(memory);
    // Set before the queues are constructed and initialized, because Close destroys exactly this
    // many plus one, even when an Init fails halfway.
    m_ConnectionCount = static_cast<uint16_t>(count);
    for (uint32_t id = 0; id <= count; ++id)
        new (&m_SendQueues[id]) ConnectionSendQueue();
    for (uint32_t id = 1; id <= count; ++id)
        if (!m_SendQueues[id].Init())
            return false;

    HostProtocolSetup setup;
    setup.hostId = m_HostId;
    setup.hostGeneration = m_Generation;
    setup.manager = &m_Manager;
    setup.topology = &m_Topology;
    setup.address = address;
    setup.port = port;
    setup.connectionCount = static_cast<uint16_t>(count);
    setup.workerCount = m_Manager.GetWorkerCount();
    setup.maxPacketSize = m_Manager.GetGlobalConfig().MaxPacketSize;
    setup.events = events;
    setup.hostSent = &m_Sent;
    if (!m_Protocol.OpenHostSocket(setup))
        return false;
    // Done after the protocol has opened, since its connections are looked up here. Each one gets
    // its own send queue, while all of them share the host's pool of outgoing records.
    for (uint16_t id = 1; id <= count; ++id)
    {
        NetConnection* connection = m_Protocol.GetConnection(id);
        connection->sendQueue = &m_SendQueues[id];
        connection->outgoingRecords = &m_Outgoing;
    }
    return true;
}

// Can be called repeatedly, or on a host that was never opened; each step then finds nothing to
// do.
void NetHost::Close()
{
    // The current message and what waits in the receive queue go back first, then the protocol
    // gives back what its connections hold (queued records among them).
    ReleaseCurrent();
    while (NetMessage* message = m_Received.PopReady())
        ReleaseReceived(message);
    // Must run before the send queues are destroyed, as the connections still point into them and
    // their queued records are given back here.
    m_Protocol.Close();
    if (m_SendQueues != nullptr)
    {
        // The queues were built by placement new in raw memory, so each destructor is called by
        // hand before the block is freed. Index 0 is included because Open constructed it too.
        for (uint32_t id = 0; id <= m_ConnectionCount; ++id)
            m_SendQueues[id].~ConnectionSendQueue();
        MORIX_FREE(kMemMnet, m_SendQueues);
        m_SendQueues = nullptr;
    }
    m_ConnectionCount = 0;
    m_MulticastLength = 0;
    m_MulticastChannel = 0;
}

// Counterpart of the placement new in PostConnectionEvent and PostWorkerEvent: the destructor is
// run by hand, then the memory returns to the allocator.
void NetHost::ReleaseWorkerEvent(NetMessage* event)
{
    if (event == nullptr)
        return;
    event->~NetMessage();
    m_Manager.GetPools().workerEvents->Deallocate(event);
}
} // namespace morix::mnet

namespace morix::mnet
{
namespace
{
// Each counter is loaded atomically, but not the set as a whole, so while packets are being sent
// packets and fullBytes may come from slightly different moments.
SentTotals ReadTotals(const SentTotals& totals)
{
    SentTotals read;
    read.packets = __atomic_load_n(&totals.packets, __ATOMIC_RELAXED);
    read.messages = __atomic_load_n(&totals.messages, __ATOMIC_RELAXED);
    read.userBytes = __atomic_load_n(&totals.userBytes, __ATOMIC_RELAXED);
    read.systemBytes = __atomic_load_n(&totals.systemBytes, __ATOMIC_RELAXED);
    read.fullBytes = __atomic_load_n(&totals.fullBytes, __ATOMIC_RELAXED);
    return read;
}
} // namespace

// Ids 1 to GetSpecialCount are reserved for special configurations and are claimed only by name.
// With 2 specials and 10 connections, special 0 searches 3 to 10. Returns 0 when nothing could be
// claimed.
uint16_t NetHost::ClaimConnectionSlot(uint16_t special)
{
    const uint16_t specials = m_Protocol.GetSpecialCount();
    uint16_t taken = 0;
    if (special == 0)
    {
        for (uint32_t id = uint32_t(specials) + 1; id <= m_ConnectionCount && taken == 0; ++id)
        {
            // Reset for every slot, since a failed exchange overwrites it with the state it found.
            uint32_t expected = kConnFree;
            if (m_Protocol.GetSlot(uint16_t(id))->state.compare_exchange_strong(expected, kConnClaimed))
                taken = static_cast<uint16_t>(id);
        }
        if (taken == 0)
            return 0;
    }
    else if (special > specials)
    {
        MORIX_LOG_ERROR("connection Id {%d} greater then registered amount of connection exceptions", int(special));
        return 0;
    }
    else
    {
        uint32_t expected = kConnFree;
        if (!m_Protocol.GetSlot(special)->state.compare_exchange_strong(expected, kConnClaimed))
        {
            MORIX_LOG_ERROR(" Connection {%d} has been already in use", int(special));
            return 0;
        }
        taken = special;
    }
    // Only the caller that won the exchange gets here, so the limiter can be set up again without
    // another claimant interfering.
    NetConnection& connection = *m_Protocol.GetConnection(taken);
    connection.limiter.Init(NetTimeMs(), connection.config->InitialBandwidth, true, connection.config->BandwidthPeakFactor);
    return taken;
}

// Needs a slot already claimed by the caller. If the protocol refuses or the worker cannot be
// told, the slot is freed again; otherwise it would stay claimed with nobody working on it.
uint16_t NetHost::BeginConnect(uint16_t id, const uint8_t* address, uint32_t length, uint8_t& error)
{
    NetConnection& connection = *m_Protocol.GetConnection(id);
    connection.hostId = m_HostId;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The worker is told only if the protocol accepted the connect, as the second call is skipped
    // when the first fails.
    if (!m_Protocol.BeginConnect(id, reinterpret_cast<const sockaddr*>(address), length) || !PostWorkerEvent(connection))
    {
        StoreConnectionState(*connection.slot, kConnFree);
        error = kErrNoResources;
        return 0;
    }
    return id;
}

// Claims the slot before resolving the address, so a failed resolve has to give it back. On
// success the slot is left claimed and the caller must go on to BeginConnect.
uint16_t NetHost::ClaimSlotForAddress(const char* address, uint16_t port, uint16_t special, uint8_t* resolved, int32_t& length,
                                      uint8_t& error)
{
    error = kErrOk;
    if (address == nullptr || address[0] == '\0')
    {
        MORIX_LOG_ERROR("Wrong ip address {} or port {%d}", int(port));
        error = kErrBadOperation;
        return 0;
    }
    const uint16_t id = ClaimConnectionSlot(special);
    if (id == 0)
    {
        MORIX_LOG_WARNING("No free connection");
        error = kErrNoResources;
        return 0;
    }
    length = ResolveNumericAddress(address, port, resolved, kPacketAddressCapacity, m_Protocol.GetSocketFamily());
    if (length < 0)
    {
        m_Protocol.GetConnection(id)->peerAddressLength = 0;
        StoreConnectionState(*m_Protocol.GetSlot(id), kConnFree);
        MORIX_LOG_ERROR("Wrong ip address {%s} or port {%d}", address, int(port));
        error = kErrBadOperation;
        return 0;
    }
    return id;
}

uint16_t NetHost::Connect(const char* address, uint16_t port, uint16_t special, uint8_t& error)
{
    uint8_t resolved[kPacketAddressCapacity] = {};
    int32_t length = 0;
    const uint16_t id = ClaimSlotForAddress(address, port, special, resolved, length, error);
    return id != 0 ? BeginConnect(id, resolved, uint32_t(length), error) : 0;
}

// Connects to an address already in socket form, so there is nothing to resolve. All checks on it
// come before the claim, and a bad address therefore costs no slot.
uint16_t NetHost::ConnectEndPoint(const uint8_t* address, uint32_t length, uint16_t special, uint8_t& error)
{
    error = kErrOk;
    // Copied out by memcpy because the byte buffer may not be aligned for a 16-bit read. A buffer
    // shorter than the family field leaves 0 here, which the check below refuses.
    uint16_t family = 0;
    if (address != nullptr && length >= sizeof(family))
        std::memcpy(&family, address, sizeof(family));
    if (address == nullptr || length < 1 || length > kPacketAddressCapacity || (family != AF_INET && family != AF_INET6))
    {
        MORIX_LOG_WARNING("Invalid sockaddr object");
        error = kErrBadOperation;
        return 0;
    }
    const uint16_t id = ClaimConnectionSlot(special);
    if (id == 0)
    {
        MORIX_LOG_WARNING("No free connection");
        error = kErrNoResources;
        return 0;
    }
    return BeginConnect(id, address, length, error);
}

// Only requests the disconnect; the slot becomes free later, when Receive reports
// kEventDisconnect.
bool NetHost::Disconnect(int32_t connectionId, uint8_t& error)
{
    error = kErrOk;
    ConnectionSlot* slot = IsValidConnectionId(connectionId) ? m_Protocol.GetSlot(uint16_t(connectionId)) : nullptr;
    if (slot == nullptr || slot->state.load(std::memory_order_acquire) != kConnEstablished)
    {
        error = kErrBadConnection;
        return false;
    }
    // The state may change between the load above and here, so the move is made only if the
    // connection is still established. Two racing calls cannot both post the request.
    uint32_t expected = kConnEstablished;
    if (!slot->state.compare_exchange_strong(expected, kConnDisconnectRequested))
    {
        if (expected != kConnEstablished)
        {
            MORIX_LOG_WARNING("Call disconnect on not connected connection");
            error = kErrBadConnection;
            return false;
        }
        return true;
    }
    if (!PostWorkerEvent(*m_Protocol.GetConnection(uint16_t(connectionId))))
        error = kErrNoResources;
    return true;
}

// The common gate of the queries below: it resets error, then refuses ids that are out of range or
// not established. The state is only known at this moment and may change while the caller goes on.
NetConnection* NetHost::EstablishedConnection(int32_t connectionId, uint8_t& error)
{
    error = kErrOk;
    NetConnection* connection = IsValidConnectionId(connectionId) ? m_Protocol.GetConnection(uint16_t(connectionId)) : nullptr;
    if (connection == nullptr || connection->State() != kConnEstablished)
    {
        error = kErrBadConnection;
        return nullptr;
    }
    return connection;
}

// Converts the peer's timestamp to the local clock and returns its age. With timestamp 5000,
// offset -200 and local time 4850, sent is 4800 and the delay is 50.
uint32_t NetHost::GetRemoteDelayTimeMS(int32_t connectionId, uint32_t timestamp, uint8_t& error)
{
    const NetConnection* connection = EstablishedConnection(connectionId, error);
    if (connection == nullptr)
        return 0;
    // While the smallest round trip time holds this value the clock offset is not used, and the
    // call is refused.
    if (connection->smallestRoundTripTime == 0xFFFFFFFFu)
    {
        error = kErrBadOperation;
        return 0;
    }
    const uint32_t now = NetTimeMs();
    const uint32_t sent = timestamp + uint32_t(connection->clockOffset);
    // If the converted time is not older than now, the delay is 0; a plain subtraction would wrap
    // to a huge number.
    return IsNewerId32(now, sent) ? now - sent : 0;
}

uint32_t NetHost::GetAckBufferCount(int32_t connectionId, uint8_t& error)
{
    const NetConnection* connection = EstablishedConnection(connectionId, error);
    if (connection == nullptr)
        return 0;
    // A resend ring without capacity is an error rather than a count of 0, which lets the caller
    // tell it from a ring that is merely empty.
    if (connection->resendRing.GetCapacity() == 0)
    {
        MORIX_LOG_ERROR("This connection has not got reliable channels");
        error = kErrBadOperation;
        return 0;
    }
    return connection->resendRing.GetCount();
}

// A result of 0 may be a real value or a refusal; error tells them apart, as it does for the other
// counters here.
uint32_t NetHost::GetCurrentRtt(int32_t connectionId, uint8_t& error)
{
    const NetConnection* connection = EstablishedConnection(connectionId, error);
    return connection != nullptr ? connection->roundTripTime : 0;
}

uint32_t NetHost::GetMaxAllowedBandwidth(int32_t connectionId, uint8_t& error)
{
    const NetConnection* connection = EstablishedConnection(connectionId, error);
    return connection != nullptr ? connection->limiter.GetCurrentRate() : 0;
}

bool NetHost::GetConnectionAddress(int32_t connectionId, uint8_t* buffer, uint32_t size, uint32_t& length, uint8_t& error)
{
    length = 0;
    const NetConnection* connection = EstablishedConnection(connectionId, error);
    if (connection == nullptr)
        return false;
    // The whole fixed-size address is copied, so the buffer must hold kPacketAddressCapacity bytes
    // even for a shorter address. The part in use is given by length.
    if (buffer == nullptr || size < kPacketAddressCapacity)
    {
        error = kErrBufferTooSmall;
        return false;
    }
    std::memcpy(buffer, connection->peerAddress, kPacketAddressCapacity);
    length = connection->peerAddressLength;
    return true;
}

// A refused id gives default totals with error set.
SentTotals NetHost::GetConnectionSentTotals(int32_t connectionId, uint8_t& error)
{
    const NetConnection* connection = EstablishedConnection(connectionId, error);
    return connection != nullptr ? ReadTotals(connection->sent) : SentTotals();
}

uint32_t NetHost::GetIncomingPacketLossCount(int32_t connectionId, uint8_t& error)
{
    const NetConnection* connection = EstablishedConnection(connectionId, error);
    return connection != nullptr ? connection->packetsLost : 0;
}

uint32_t NetHost::GetIncomingPacketCount(int32_t connectionId, uint8_t& error)
{
    const NetConnection* connection = EstablishedConnection(connectionId, error);
    return connection != nullptr ? connection->packetsExpected : 0;
}

uint32_t NetHost::GetOutgoingPacketNetworkLossPercent(int32_t connectionId, uint8_t& error)
{
    const NetConnection* connection = EstablishedConnection(connectionId, error);
    return connection != nullptr ? connection->peerLoss : 0;
}

uint32_t NetHost::GetOutgoingPacketOverflowLossPercent(int32_t connectionId, uint8_t& error)
{
    const NetConnection* connection = EstablishedConnection(connectionId, error);
    return connection != nullptr ? connection->peerOverflow : 0;
}

bool NetHost::GetConnectionInfo(int32_t connectionId, char* address, uint32_t capacity, int32_t& port, uint64_t& network, uint16_t& node,
                                uint8_t& error)
{
    // All outputs are cleared before the connection is checked, so a refusal leaves an empty
    // address and zeros, not the caller's old values. The address is optional: without a buffer
    // the port stays 0.
    if (address != nullptr && capacity != 0)
        address[0] = '\0';
    port = 0;
    network = 0;
    node = 0;
    const NetConnection* connection = EstablishedConnection(connectionId, error);
    if (connection == nullptr)
        return false;
    if (address != nullptr && capacity != 0)
        SocketAddressToHostAndPort(reinterpret_cast<const sockaddr*>(connection->peerAddress), connection->peerAddressLength, address,
                                   capacity, &port);
    // The relay record's ids as kept (all ones and node 0 for a connection not relayed).
    std::memcpy(&network, connection->relay.networkId, sizeof(network));
    node = connection->relay.peerNodeId;
    return true;
}

// These totals belong to the host, not to one connection: Open hands m_Sent to the protocol as its
// host counter. No connection id is needed, so there is no error to report.
SentTotals NetHost::GetHostSentTotals() const { return ReadTotals(m_Sent); }
} // namespace morix::mnet

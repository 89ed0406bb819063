/*
 * Runs the connection side of a UDP host: it keeps the socket, the table of connections with their
 * slots, and the handshake that opens, keeps alive and ends a connection. Received datagrams pass
 * from ReceiveDatagram through an early dispatch step, which picks a worker, to ProcessPacket;
 * ConnectionCommand and the timer wheel drive the outgoing side. A connect request is answered by
 * a ping, and the ping sent back completes the connection on both ends. Threads share the atomic
 * state in the slot, so a connection's fields are filled in before the state that announces them.
 * OpenHostSocket must come first, and Close undoes it.
 */
#include "Modules/MNET/Protocol/HostProtocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Modules/MNET/Config/ConfigRuntime.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Library/TransportThreads.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
namespace
{
uint32_t RequesterKey(const uint8_t* address, uint32_t length, uint16_t session, uint16_t senderId)
{
    // FNV-1a over the address bytes, the session and the requester's own id: which requester a
    // claimed slot serves. The id keeps one host's connections apart when their 16-bit sessions
    // meet, which a thousand connections from one address do.
    uint32_t hash = 2166136261u;
    // The capacity bound keeps the read inside the packet's address buffer even when the given
    // length is larger.
    for (uint32_t i = 0; i < length && i < kPacketAddressCapacity; ++i)
        hash = (hash ^ address[i]) * 16777619u;
    // Splitting both numbers with shifts gives the same key on big-endian and little-endian
    // machines: session 0x1234 is hashed as 0x34 and then 0x12.
    const uint8_t tail[4] = {uint8_t(session), uint8_t(session >> 8), uint8_t(senderId), uint8_t(senderId >> 8)};
    for (uint8_t byte : tail)
        hash = (hash ^ byte) * 16777619u;
    return hash;
}

String AddressText(const NetConnection& connection)
{
    return SocketAddressToString(reinterpret_cast<const sockaddr*>(connection.peerAddress), connection.peerAddressLength);
}

ConnectionTimerNode& TimeoutNode(NetConnection& connection) { return connection.timeoutNode; }

// The 4-byte relay prefix of a connection through a relay written at out; its size (0 when the
// connection is direct).
size_t RelayPrefix(const RelayRecord& relay, uint8_t* out)
{
    // Callers write their packet at out plus the returned size, so the same code builds relayed
    // and direct datagrams.
    if (!relay.IsRelayedConnection())
        return 0;
    return WriteRelayPrefix(out, relay.ownNodeId, relay.peerNodeId);
}
} // namespace

// Publishes a state change. Connection fields written before this call are visible to a thread
// that reads the new state, so callers fill in the address, worker and peer data first and call
// this last.
void StoreConnectionState(ConnectionSlot& slot, ConnectionState state)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    slot.state.store(state, std::memory_order_seq_cst);
}

HostProtocol::~HostProtocol() { Close(); }

// Builds the tables first and opens the socket last. False means that there is no topology, no
// connection to serve or no memory for the tables. The topology is kept by pointer and connections
// point into its configurations, so it has to outlive them.
bool HostProtocol::OpenHostSocket(const HostProtocolSetup& setup)
{
    // Opening again releases the earlier socket and tables before their pointers are overwritten.
    Close();
    m_Manager = setup.manager;
    m_Topology = setup.topology;
    m_Events = setup.events;
    m_HostId = setup.hostId;
    m_HostGeneration = setup.hostGeneration;
    m_HostSent = setup.hostSent;
    m_MaxPacketSize = setup.maxPacketSize;
    // A worker count of 0 is taken as 1, because AssignWorker hands out worker 0 even when there
    // is nothing to choose between.
    m_WorkerCount = setup.workerCount == 0 ? 1 : setup.workerCount;
    if (m_Topology == nullptr || setup.connectionCount == 0)
        return false;
    ConnectionConfig config = m_Topology->DefaultConfig;
    m_ConfigCrc = ComputeConfigCrc(config, config.Channels.data(), config.ChannelSize());
    m_LargestBody = config.PacketSize;
    // Special configurations beyond the number of connections have no id to bind to. With 5
    // special configurations and 3 connections the count is 3, and ClaimSlot then has no default
    // slot to give out.
    m_SpecialCount = static_cast<uint16_t>(m_Topology->SpecialConfigCount() < setup.connectionCount ? m_Topology->SpecialConfigCount()
                                                                                                    : setup.connectionCount);
    for (size_t i = 0; i < m_Topology->SpecialConfigCount(); ++i)
        if (m_Topology->SpecialConfigs[i].PacketSize > m_LargestBody)
            m_LargestBody = m_Topology->SpecialConfigs[i].PacketSize;

    // Id 0 names no connection: the tables keep an unused entry so that ids index them directly.
    const size_t count = size_t(setup.connectionCount) + 1;
    // Both tables are raw aligned memory. The loop below constructs the entries in place, so Close
    // has to run their destructors by hand before it frees the memory.
    void* connections = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(NetConnection) * count, alignof(NetConnection));
    void* slots = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(ConnectionSlot) * count, alignof(ConnectionSlot));
    if (connections == nullptr || slots == nullptr)
    {
        MORIX_FREE(kMemMnet, connections);
        MORIX_FREE(kMemMnet, slots);
        MORIX_LOG_ERROR("the host's connection table could not be allocated");
        return false;
    }
    m_Connections = static_cast<NetConnection*>(connections);
    m_Slots = static_cast<ConnectionSlot*>(slots);
    m_HighestId = setup.connectionCount;
    ResetRelayRecord(m_HostRelay, setup.topology != nullptr ? setup.topology->DefaultConfig.MaxConnectionAttempt : 0);
    // Enough records for every connection's windows to be full at once, and a margin.
    m_Messages.SetLimit(uint32_t(count) * 2 * (ChannelWindowSlots(config.AcksType) + 64) + 4096);
    const uint32_t now = NetTimeMs();
    for (size_t id = 0; id < count; ++id)
    {
        ConnectionSlot* slot = new (&m_Slots[id]) ConnectionSlot();
        uint8_t bytes[2];
        // The random number goes through the packet byte form and back, so the stored session has
        // the same form as one that ReadSession takes from a datagram and the two compare
        // directly.
        WriteU16(bytes, static_cast<uint16_t>(NetRandomOdd32()));
        slot->session = ReadSession(bytes);
        NetConnection* connection = new (&m_Connections[id]) NetConnection();
        connection->ownId = static_cast<uint16_t>(id);
        connection->hostId = m_HostId;
        connection->connectionId = static_cast<int32_t>(id);
        connection->slot = slot;
        // Ids 1 to S use special configuration k = id; every other id the default one.
        const bool special = id >= 1 && id <= m_SpecialCount;
        // Ids start at 1 but the array starts at 0, so connection 1 uses SpecialConfigs[0].
        const ConnectionConfig& bound = special ? m_Topology->SpecialConfigs[id - 1] : m_Topology->DefaultConfig;
        connection->config = &bound;
        if (special)
        {
            ConnectionConfig copy = bound;
            connection->configCrc = ComputeConfigCrc(copy, copy.Channels.data(), copy.ChannelSize());
        }
        else
            connection->configCrc = m_ConfigCrc;
        // Channel ids count from 0: three channels give 2. The test for an empty list keeps 0 - 1
        // from wrapping to 255.
        connection->highestChannelId = static_cast<uint8_t>(bound.ChannelSize() == 0 ? 0 : bound.ChannelSize() - 1);
        if (!CreateReceiveRecords(*connection))
            MORIX_LOG_ERROR("the receive records of connection %d could not be allocated", int(id));
        // This reads connection->config, writes through connection->slot and resets the receive
        // records, so it has to follow the lines that set them up.
        ResetProtocolFields(*connection, now);
    }

    int32_t family = 0;
    const int32_t handle = OpenBoundDatagramSocket(setup.address, setup.port, &family);
    if (handle < 0)
    {
        char message[512];
        std::snprintf(
            message, sizeof(message),
            "Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port has been already occupied",
            setup.address != nullptr ? setup.address : "*", int(setup.port));
        PostLogMessage(message, 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        // The tables are ready even though no socket is, and the call reports success. Until the
        // host is opened again, ReceiveDatagram, SendRawTo and GetLocalPort return -1.
        return true;
    }
    m_Socket = MORIX_NEW(UDPSocket, kMemMnet, handle);
    m_Socket->SetFamily(family);
    m_SocketFamily = family;
    // A configured size of 0 leaves the socket's receive buffer as it is. A refused size is logged
    // and the host stays open.
    const uint32_t bufferSize = m_Topology->DefaultConfig.UdpSocketReceiveBufferMaxSize;
    if (bufferSize != 0 && !m_Socket->SetReceiveBufferSize(static_cast<int32_t>(bufferSize)))
        PostLogMessage("Cannot increase udp recv buffer", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
    return true;
}

// May be called repeatedly or on a host that was not opened, since both parts test their pointer
// and null it afterwards. The destructor and OpenHostSocket rely on that.
void HostProtocol::Close()
{
    if (m_Socket != nullptr)
    {
        MORIX_DELETE(m_Socket, kMemMnet);
        m_Socket = nullptr;
    }
    if (m_Connections != nullptr)
    {
        // The bound is inclusive because the tables hold m_HighestId + 1 entries, counting the
        // unused entry 0.
        for (size_t id = 0; id <= m_HighestId; ++id)
        {
            // Queued sends, the wheel link and the receive records are reached through the
            // connection, so they are released before its destructor runs.
            DropQueuedSends(m_Connections[id]);
            NetTimerWheel::Unlink(m_Connections[id]);
            DestroyReceiveRecords(m_Connections[id]);
            m_Connections[id].~NetConnection();
            m_Slots[id].~ConnectionSlot();
        }
        MORIX_FREE(kMemMnet, m_Connections);
        MORIX_FREE(kMemMnet, m_Slots);
        m_Connections = nullptr;
        m_Slots = nullptr;
    }
    m_HighestId = 0;
}

int32_t HostProtocol::GetLocalPort() const { return m_Socket != nullptr ? GetSocketLocalPort(m_Socket->GetHandle()) : -1; }

// Brings a connection back to its state before a handshake, using the limits of its own
// configuration. The ids, the slot's session and connection.error are not touched, so the reason
// for a disconnect can still be read after the reset.
void HostProtocol::ResetProtocolFields(NetConnection& connection, uint32_t now, bool keepWorker)
{
    const ConnectionConfig& config = *connection.config;
    connection.connectAttemptsLeft = config.MaxConnectionAttempt;
    connection.packetsExpected = connection.packetsLost = 0;
    // These baselines are cleared together with the running totals above. SendPing subtracts one
    // from the other as unsigned numbers, and an old baseline over a cleared total would wrap to a
    // huge loss count.
    connection.packetsExpectedAtPing = connection.packetsLostAtPing = 0;
    connection.roundTripTime = 0;
    // The largest value lets the first measured round trip replace it in HandlePing, whatever that
    // measurement is.
    connection.smallestRoundTripTime = 0xFFFFFFFFu;
    connection.peerClock = connection.peerClockReceiveTime = 0;
    connection.clockOffset = 0;
    connection.peerOverflow = connection.peerLoss = 0;
    // The size for a direct connection. SetConnected adds the relay prefix once the connection
    // turns out to be relayed.
    connection.headerSize = static_cast<uint16_t>(kUserPacketHeaderSize + AckSectionSize(config.AcksType));
    connection.relayPrefixSize = 0;
    ResetRelayRecord(connection.relay, config.MaxConnectionAttempt);
    connection.relay.state.store(kRelayNotRelayed, std::memory_order_relaxed);
    std::memset(connection.peerAddress, 0, sizeof(connection.peerAddress));
    connection.peerAddressLength = 0;
    connection.peerId = 0;
    connection.lastReceiveTime = now - 1500;
    connection.nextSendTime = now - 1500;
    connection.receivedPackets.Stop();
    connection.lastReliableIdReceived = 0;
    connection.lastReliableIdSent = 0;
    connection.outgoingPacketId = static_cast<uint16_t>(NetRandom32());
    // 0 stands for a peer session not yet known: ProcessPacket skips its session check until the
    // handshake has filled this in.
    connection.peerSession = 0;
    connection.lastSendTime = now;
    connection.ackDue = 0;
    connection.limiter.Reset();
    connection.pendingSend = 0;
    ResetReceiveRecords(connection);
    // Without a worker the early dispatch methods return kNoWorker for packets that name this
    // connection.
    if (!keepWorker)
        connection.slot->worker = kNoWorker;
    connection.protocolMode = kProtocolUnknown;
}

// With transport threads the choice is theirs. Otherwise the least loaded worker wins and the
// lowest index wins a tie: loads of 2, 1 and 1 pick worker 1, whose load becomes 2.
uint8_t HostProtocol::AssignWorker()
{
    if (m_Manager != nullptr)
        if (TransportThreads* threads = m_Manager->GetThreads())
            return threads->AssignConnection();
    uint8_t best = 0;
    for (uint8_t w = 1; w < m_WorkerCount; ++w)
        if (m_WorkerLoad[w] < m_WorkerLoad[best])
            best = w;
    ++m_WorkerLoad[best];
    return best;
}

// Takes the first free default slot and returns its id, or 0 when there is none, which is
// unambiguous because 0 names no connection. The test id != 0 ends the loop when the 16-bit id
// wraps after 65535.
uint16_t HostProtocol::ClaimSlot()
{
    // Requests from peers take default slots: the special ones are claimed by their own id.
    for (uint16_t id = static_cast<uint16_t>(m_SpecialCount + 1); id <= m_HighestId && id != 0; ++id)
    {
        // Set anew for each slot, because a failed exchange overwrites it with the state it found.
        // The exchange itself ensures that two threads cannot claim the same slot.
        uint32_t expected = kConnFree;
        if (m_Slots[id].state.compare_exchange_strong(expected, kConnClaimed))
        {
            m_Slots[id].requesterKey = 0;
            return id;
        }
    }
    return 0;
}

// Starts an outgoing connection on a slot the caller has already claimed. It sends nothing itself:
// the first request goes out when ConnectionCommand runs on the connection and finds it in
// kConnConnecting.
bool HostProtocol::BeginConnect(uint16_t id, const sockaddr* address, uint32_t addressLength)
{
    NetConnection* connection = GetConnection(id);
    // The length test protects the copy into the fixed address buffer. Outside kConnClaimed the
    // address may belong to a connection in use, so the call is refused.
    if (connection == nullptr || addressLength > kPacketAddressCapacity || connection->State() != kConnClaimed)
        return false;
    std::memcpy(connection->peerAddress, address, addressLength);
    connection->peerAddressLength = addressLength;
    // The worker has to be in place before the state is published, since packets for this
    // connection are routed by it.
    connection->slot->worker = AssignWorker();
    StoreConnectionState(*connection->slot, kConnConnecting);
    return true;
}

// Only records the wish in the slot's state. The farewell packet and the release of resources
// happen later, in ConnectionCommand. False means that the id has no slot.
bool HostProtocol::RequestDisconnect(uint16_t id, bool abort)
{
    ConnectionSlot* slot = GetSlot(id);
    if (slot == nullptr)
        return false;
    StoreConnectionState(*slot, abort ? kConnAbortRequested : kConnDisconnectRequested);
    return true;
}

// Acts on whatever state the slot has by now, not on a command code. The session ties the command
// to one use of the slot, and a command with a different session is ignored.
void HostProtocol::ConnectionCommand(NetTimerWheel& wheel, uint16_t id, uint16_t session)
{
    NetConnection* connection = GetConnection(id);
    if (connection == nullptr || connection->slot->session != session)
        return;
    const uint32_t state = connection->State();
    switch (state)
    {
        case kConnDisconnectRequested:
        {
            // The packet goes out before the reset, because ResetConnection clears the address,
            // peer id, relay record and protocol mode that it is built from.
            SendDisconnect(connection->peerAddress, connection->peerAddressLength, connection->ownId, connection->peerId,
                           connection->slot->session, kDisconnectNormal, static_cast<ProtocolMode>(connection->protocolMode),
                           &connection->relay);
            ResetConnection(*connection);
            break;
        }
        case kConnAbortRequested: ResetConnection(*connection); break;
        case kConnConnecting:
            // A linked node means that attempts are already under way. Starting over would refill
            // the attempt counter and send a request ahead of its time.
            if (connection->connectNode.IsLinked())
                break;
            DropQueuedSends(*connection);
            connection->protocolMode = kProtocolCurrent;
            connection->connectAttemptsLeft = connection->config->MaxConnectionAttempt;
            connection->limiter.Init(NetTimeMs(), connection->config->InitialBandwidth, true, connection->config->BandwidthPeakFactor);
            ConnectAttempt(wheel, *connection);
            break;
        case kConnEstablished: StartSending(wheel, *connection, NetTimeMs()); break;
        default: LogPrintf("connection in user state {%d}\n", int(state)); break;
    }
}

// One step of the connect loop: it sends a request and puts itself back on the wheel, until a ping
// completes the handshake or the attempts run out.
void HostProtocol::ConnectAttempt(NetTimerWheel& wheel, NetConnection& connection)
{
    // Unlinking comes before the early returns, so a finished connection leaves the wheel, and
    // before AddConnection below, which links the node again.
    NetTimerWheel::Unlink(connection.connectNode);
    // A connection dropped or reset while its timer waited has nothing left to attempt.
    if (connection.State() != kConnConnecting)
        return;
    // While the relay registration is pending, the join is sent in place of a connect request, and
    // connectAttemptsLeft is not used up.
    if (connection.relay.State() == kRelayConnectionRegistering)
    {
        SendRelayJoin(wheel, connection);
        return;
    }
    // The counter drops before it is tested. With MaxConnectionAttempt at 3, the first two runs
    // leave 2 and 1 and send a request, and the third leaves 0 and gives up.
    if (connection.connectAttemptsLeft > 0)
        --connection.connectAttemptsLeft;
    if (connection.connectAttemptsLeft == 0)
    {
        LogPrintf("Log: cannot connect after {%d} attempt address {%s}\n", int(connection.config->MaxConnectionAttempt),
                  AddressText(connection).c_str());
        connection.error = kErrTimeout;
        DropConnection(connection);
        return;
    }
    SendConnectRequest(connection);
    wheel.AddConnection(connection, connection.config->ConnectTimeout);
}

void HostProtocol::SendConnectRequest(NetConnection& connection)
{
    ConnectRequest request;
    request.packetId = connection.NextPacketId();
    // The session and our own id stay the same when the request is repeated, which is how
    // RequesterKey on a receiving host recognises the repeats.
    request.session = connection.slot->session;
    request.senderConnectionId = connection.ownId;
    request.receiverConnectionId = connection.peerId;
    SetConnectFields(request, static_cast<ProtocolMode>(connection.protocolMode), connection.configCrc);
    if (connection.relay.IsRelayedConnection())
    {
        request.relay = true;
        request.senderNodeId = connection.relay.ownNodeId;
        request.peerNodeId = connection.relay.peerNodeId;
        std::memcpy(request.networkId, connection.relay.networkId, 8);
    }
    uint8_t bytes[kRelayPrefixSize + kRelayConnectPacketSize];
    const size_t prefix = RelayPrefix(connection.relay, bytes);
    const size_t size = WriteConnectRequest(bytes + prefix, request);
    SendDatagram(bytes, prefix + size, connection.peerAddress, connection.peerAddressLength);
}

// Fills in the packet from the socket and returns the socket's result, or -1 without a socket. The
// packet's length, address length, time and host fields are written only when bytes arrived, so
// callers must test for a positive result before they use them.
int32_t HostProtocol::ReceiveDatagram(NetPacket& packet)
{
    if (m_Socket == nullptr)
        return -1;
    uint32_t addressLength = kPacketAddressCapacity;
    // The smaller of the two limits applies, so a datagram cannot run past the packet's buffer or
    // the host's configured size.
    const size_t capacity = packet.capacity < m_MaxPacketSize ? packet.capacity : m_MaxPacketSize;
    const int32_t result = m_Socket->ReceiveFrom(packet.Data(), capacity, reinterpret_cast<sockaddr*>(packet.address), &addressLength);
    if (result > 0)
    {
        packet.length = static_cast<uint16_t>(result);
        packet.addressLength = addressLength;
        // Stamped here and not when a worker gets to the packet, so time spent waiting in between
        // does not count towards the round trip in HandlePing.
        packet.receiveTime = NetTimeMs();
        packet.hostId = static_cast<uint16_t>(m_HostId);
        packet.hostGeneration = m_HostGeneration;
    }
    return result;
}

// Finds the worker for a user packet from the connection id in its first two bytes. kNoWorker
// comes back for a short packet, a refused id or a slot that has no worker.
uint8_t HostProtocol::DispatchUserPacketEarly(const NetPacket& packet)
{
    if (packet.length < kUserPacketHeaderSize)
        return kNoWorker;
    const uint16_t id = ReadU16(packet.Data());
    if (CheckUserPacketConnectionId(id, m_HighestId) != kReceiptPass)
        return kNoWorker;
    return m_Slots[id].worker;
}

// Picks the worker for a system packet, or handles the packet here and returns kNoWorker. For a
// connect request it also claims a slot and writes the slot's id into the packet, so ProcessPacket
// can treat the request like a packet for an existing connection.
uint8_t HostProtocol::DispatchSystemPacketEarly(NetPacket& packet)
{
    uint8_t* data = packet.Data();
    const size_t size = packet.length;
    // The check takes the highest id because the ids read below index the slot table directly; it
    // has to stay ahead of them.
    const ReceiptEffect effect = CheckSystemPacket(data, size, m_HighestId);
    if (effect != kReceiptPass && effect != kReceiptCountedOnly)
        return kNoWorker;
    const uint8_t type = data[2];
    // Relay answers and notices and broadcasts are the relay client's and discovery's; a
    // connection's relay answer goes to the connection's worker.
    switch (type)
    {
        case kSysRelayJoin:
        {
            // A relay join answer carries its connection id at offset 4, unlike the offset 9 used
            // further down. Id 0 means that the answer is for the host itself.
            const uint16_t id = ReadU16(data + 4);
            if (id == 0)
            {
                HandleHostRelayAnswer(packet);
                return kNoWorker;
            }
            return m_Slots[id].worker;
        }
        case kSysRelayLeave: HandleRelayLeaveNotice(packet); return kNoWorker;
        case kSysBroadcast: HandleBroadcast(packet); return kNoWorker;
        case kSysRelayKeepAlive: return kNoWorker;
        default: break;
    }
    // Past this point the packet needs its full header: type at 2, packet id at 3, session at 5,
    // sender's id at 7 and receiver's id at 9, which makes 11 bytes.
    if (size < 11)
        return kNoWorker;
    if (type != kSysConnect && type != kSysRelayConnect)
    {
        const uint16_t id = ReadU16(data + 9);
        return id == 0 ? kNoWorker : m_Slots[id].worker;
    }
    // A peer repeating its request (its answer lost) gets one further slot while its first waits;
    // more repeats of one address, session and requester id claim nothing, so repeated forged
    // requests cannot fill the table.
    const uint16_t session = ReadSession(data + 5);
    const uint32_t key = RequesterKey(packet.address, packet.addressLength, session, ReadU16(data + 7));
    int waiting = 0;
    for (uint16_t id = 1; id <= m_HighestId; ++id)
    {
        const uint32_t state = m_Slots[id].state.load(std::memory_order_acquire);
        // Claimed and accepted slots are the ones whose handshake is still open. A connected slot
        // is not counted, even if its key matches.
        if (m_Slots[id].requesterKey == key && (state == kConnClaimed || state == kConnAccepted))
            ++waiting;
    }
    if (waiting >= 2)
    {
        LogPrintf("Warning: repeated connect request ignored, %d slots wait for its peer\n", waiting);
        return kNoWorker;
    }
    const uint16_t id = ClaimSlot();
    if (id == 0)
    {
        LogPrintf("Warning: no free slot for incoming connection\n");
        // No slot was claimed, so the refusal carries 0 as our id and session. It is addressed to
        // the requester's own id, taken from offset 7.
        SendDisconnect(packet.address, packet.addressLength, 0, ReadU16(data + 7), 0, kDisconnectNoResources, kProtocolCurrent);
        return kNoWorker;
    }
    // ClaimSlot clears the key, so it is set after the claim. The scan above finds it when the
    // request is repeated.
    m_Slots[id].requesterKey = key;
    m_Connections[id].hostId = m_HostId;
    WriteU16(data + 9, id);
    m_Slots[id].worker = AssignWorker();
    return m_Slots[id].worker;
}

// Runs a packet on the connection's worker. Packets that are too short, name no connection or fail
// the session check are dropped without an answer.
void HostProtocol::ProcessPacket(NetTimerWheel& wheel, NetPacket& packet)
{
    const uint8_t* data = packet.Data();
    const size_t size = packet.length;
    if (size < 3)
        return;
    // A user packet starts with its connection id. Two zero bytes mark a system packet, which
    // works because no connection has id 0.
    if (data[0] != 0 || data[1] != 0)
    {
        if (size < kUserPacketHeaderSize)
            return;
        if (NetConnection* connection = GetConnection(ReadU16(data)))
            ProcessUserPacket(wheel, *connection, packet);
        return;
    }
    const uint8_t type = data[2];
    if (type == kSysRelayJoin)
    {
        HandleRelayJoinAnswer(wheel, packet);
        return;
    }
    if (size < 11)
        return;
    // For a connect request this is the id that DispatchSystemPacketEarly wrote into the packet.
    NetConnection* connection = GetConnection(ReadU16(data + 9));
    if (connection == nullptr || IgnoresSystemPackets(connection->State()))
        return;
    // Once the peer's session is known, a system packet has to match it, which keeps late packets
    // from an earlier connection away from this one.
    if (connection->peerSession != 0 && CheckSystemSession(ReadSession(data + 5), connection->peerSession) != kReceiptPass)
        return;
    switch (type)
    {
        case kSysConnect:
        case kSysRelayConnect: HandleConnectRequest(wheel, *connection, packet); break;
        case kSysDisconnect: HandleDisconnect(wheel, *connection, packet); break;
        case kSysPing: HandlePing(wheel, *connection, packet); break;
        default: LogPrintf("Warning: received unknown type of system request\n"); break;
    }
}

// Accepts or refuses a request on the slot claimed for it. Version and configuration are compared
// first. A refusal frees the slot without posting an event, since the host has not been told of
// the connection; acceptance answers with a ping and waits in kConnAccepted for the ping that
// comes back.
void HostProtocol::HandleConnectRequest(NetTimerWheel& wheel, NetConnection& connection, const NetPacket& packet)
{
    ConnectRequest request;
    if (!ReadConnectRequest(packet.Data(), packet.length, request) || connection.State() != kConnClaimed)
        return;
    connection.protocolMode = kProtocolCurrent;
    uint8_t reason = kDisconnectNormal;
    if (std::memcmp(request.versionField, kLibraryVersionCurrent.bytes, 4) != 0)
    {
        // A different version is not refused outright: if it names a known protocol generation,
        // the connection speaks that one, and the configuration checksum is then compared by that
        // generation's rule.
        const ProtocolMode mode = ProtocolModeOfConnectVersion(request.versionField);
        if (mode == kProtocolUnknown)
            reason = kDisconnectVersionMismatch;
        else
            connection.protocolMode = mode;
    }
    if (reason == kDisconnectNormal &&
        !ConnectCrcMatches(static_cast<ProtocolMode>(connection.protocolMode), request.crcField, connection.configCrc))
        reason = kDisconnectConfigMismatch;
    if (reason != kDisconnectNormal)
    {
        connection.protocolMode = kProtocolUnknown;
        if (request.relay)
        {
            // The connection's relay record is not filled in yet, so a temporary one addresses the
            // refusal, with the two nodes swapped because the answer travels the other way.
            RelayRecord refused;
            refused.ownNodeId = request.peerNodeId;
            refused.peerNodeId = request.senderNodeId;
            refused.state.store(kRelayConnectionEstablished, std::memory_order_relaxed);
            SendDisconnect(packet.address, packet.addressLength, 0, request.senderConnectionId, 0, reason, kProtocolLegacy, &refused);
        }
        else
            SendDisconnect(packet.address, packet.addressLength, 0, request.senderConnectionId, 0, reason, kProtocolLegacy);
        StoreConnectionState(*connection.slot, kConnFree);
        return;
    }
    DropQueuedSends(connection);
    connection.lastReceiveTime = NetTimeMs();
    std::memcpy(connection.peerAddress, packet.address, sizeof(connection.peerAddress));
    connection.peerAddressLength = packet.addressLength;
    if (request.relay)
    {
        // Our node is the one the requester named as its peer.
        connection.relay.ownNodeId = request.peerNodeId;
        connection.relay.peerNodeId = request.senderNodeId;
        std::memcpy(connection.relay.networkId, request.networkId, 8);
        StoreRelayState(connection.relay, kRelayConnectionEstablished);
    }
    // Peer id, session, address and relay data must be stored before SendPing, which builds the
    // answer from them. The session returned in that ping is what the requester checks.
    connection.peerId = request.senderConnectionId;
    connection.peerSession = request.session;
    connection.limiter.Init(NetTimeMs(), connection.config->InitialBandwidth, true, connection.config->BandwidthPeakFactor);
    SendPing(connection);
    // If this ping or its answer is lost, the timer sends another through CheckConnectionTimeout,
    // so the handshake does not depend on one datagram.
    if (!TimeoutNode(connection).IsLinked())
        wheel.AddPing(connection, connection.config->MinUpdateTimeout);
    StoreConnectionState(*connection.slot, kConnAccepted);
}

// Ends the connection with an error that matches the peer's reason, except for a version mismatch,
// which may switch the protocol mode and let the connect loop go on.
void HostProtocol::HandleDisconnect(NetTimerWheel& wheel, NetConnection& connection, const NetPacket& packet)
{
    (void)wheel;
    DisconnectPacket disconnect;
    if (!ReadDisconnect(packet.Data(), packet.length, disconnect))
        return;
    switch (disconnect.reason)
    {
        case kDisconnectNormal: break;
        case kDisconnectVersionMismatch:
        {
            // The generation the refusal names, as read or byte-reversed; a peer refusing the very
            // generation it names leaves only the legacy fallback, so the attempts cannot loop.
            ProtocolMode named = ProtocolModeOfConnectVersion(disconnect.versionField);
            const ProtocolMode current = static_cast<ProtocolMode>(connection.protocolMode);
            if (named != kProtocolUnknown && named != current)
            {
                // Nothing is sent here. The connect timer is still running, and its next request
                // uses the new mode with a full set of attempts.
                connection.protocolMode = named;
                connection.connectAttemptsLeft = connection.config->MaxConnectionAttempt;
                return;
            }
            if (current != kProtocolLegacy)
            {
                connection.protocolMode = kProtocolLegacy;
                connection.connectAttemptsLeft = connection.config->MaxConnectionAttempt;
                return;
            }
            LogPrintf("Log: Library version mismatch\n");
            connection.error = kErrVersionMismatch;
            break;
        }
        case kDisconnectNoResources:
            LogPrintf("Log: Connected peer has not got free resources\n");
            connection.error = kErrNoResources;
            break;
        case kDisconnectConfigMismatch:
            LogPrintf("Log: Channel configuration mismatch\n");
            connection.error = kErrConfigMismatch;
            break;
        default:
            LogPrintf("Error: Hack attack in disconnect packet\n");
            connection.error = kErrBadMessage;
            break;
    }
    // An established connection is only marked as dropped and keeps its resources, while in other
    // states they are released at once.
    if (connection.State() == kConnEstablished)
        DropConnection(connection);
    else
        ResetConnection(connection);
}

// Pings carry the handshake, the clock measurement and the rate control. In the handshake the
// requester learns the peer's id here and answers, and that answer brings the accepting side to
// this same method.
void HostProtocol::HandlePing(NetTimerWheel& wheel, NetConnection& connection, const NetPacket& packet)
{
    const uint8_t* data = packet.Data();
    const uint16_t packetId = ReadU16(data + 3);
    bool duplicate = false;
    const int32_t skipped = connection.receivedPackets.Update(packetId, duplicate);
    if (duplicate)
    {
        LogPrintf("Warning: Packet has been already received, connection {%d}\n", int(connection.ownId));
        return;
    }
    if (skipped == ReceivedPacketWindow::kOverrun)
    {
        LogPrintf("Warning: From ping lost enormous amount of packet, connection {%d} will be closed\n", int(connection.ownId));
        connection.error = kErrBadMessage;
        DropConnection(connection);
        return;
    }
    // The packet itself counts as expected along with those skipped before it. A gap of 2 adds 3
    // to the expected total and 2 to the lost total.
    connection.packetsExpected += uint32_t(skipped) + 1;
    connection.packetsLost += uint32_t(skipped);
    connection.lastReceiveTime = NetTimeMs();

    PingPacket ping;
    if (!ReadPing(data, packet.length, ping))
    {
        LogPrintf("Warning: malformed ping received\n");
        return;
    }
    // The ping has to return our own session, which shows that the peer is answering this use of
    // the slot.
    if (ping.receiverSession != connection.slot->session)
        return;
    const uint32_t state = connection.State();
    if (state == kConnConnecting || state == kConnAccepted)
    {
        NetTimerWheel::Unlink(connection.connectNode);
        // The requester knows no peer id until now. On the accepting side HandleConnectRequest has
        // already stored it, and it is kept.
        if (connection.peerId == 0)
        {
            connection.peerId = ping.senderConnectionId;
            connection.peerSession = ping.session;
        }
        // Sent before the state changes, and needed by an accepting peer, which becomes connected
        // only when this ping arrives.
        SendPing(connection);
        NetTimerWheel::Unlink(TimeoutNode(connection));
        wheel.AddPing(connection, connection.config->ReducedPingTimeout);
        SetConnected(connection, packetId);
    }
    // A ping overtaken by a newer one would set the peer's clock back, so only the newest updates
    // the time measurements.
    if (connection.receivedPackets.GetNewest() == packetId)
    {
        const uint32_t t = packet.receiveTime;
        connection.peerClock = ping.sentTime;
        connection.peerClockReceiveTime = t;
        const uint32_t e = ping.echoedTime;
        const uint32_t h = ping.holdTime;
        // The elapsed time minus the peer's hold time is the round trip. With an echo of 1000,
        // arrival at 1100 and a hold of 30, it is 70. The comparison also keeps the unsigned
        // subtraction from wrapping.
        const bool measured = e != 0 && h < t - e;
        const uint32_t rtt = measured ? t - e - h : 0;
        connection.roundTripTime = rtt;
        // A ping that echoes nothing measures nothing: its 0 would hold the smallest round trip
        // and the clock offset at a guess for the connection's life.
        if (measured && connection.smallestRoundTripTime >= rtt)
        {
            connection.smallestRoundTripTime = rtt;
            // Our clock minus the peer's, taking half the round trip as the way here. Arrival at
            // 1100, sent at 5000 by the peer and a round trip of 70 give 1100 - 5000 - 35 = -3935.
            // It is taken at the smallest round trip, where delay distorts it least.
            connection.clockOffset = static_cast<int32_t>(t - ping.sentTime - rtt / 2);
        }
    }
    connection.peerOverflow = ping.overflowPercent;
    connection.peerLoss = ping.lossPercent;
    const uint32_t rate = connection.limiter.GetCurrentRate();
    uint32_t next;
    if (ping.overflowPercent < connection.config->OverflowDropThreshold)
    {
        // Growth of one eighth is lost to truncation below a rate of 8: 7 gives 7.875, which
        // becomes 7 again. Doubling gets such a rate moving, here to 14.
        next = static_cast<uint32_t>(double(rate) * 1.125);
        if (next == rate)
            next = rate * 2;
    }
    else
    {
        // A peer that drops too much slows us by one eighth per ping. A rate of 1 becomes 0, and
        // since no growth step can raise 0 again, the connection is closed.
        next = static_cast<uint32_t>(double(rate) * 0.875);
        if (next == 0)
        {
            LogPrintf("Warning: From ping, allowed bandwidth is zero; connection {%d} will be closed\n", int(connection.ownId));
            connection.error = kErrTimeout;
            DropConnection(connection);
            return;
        }
    }
    connection.limiter.SetRate(next);
}

// Reports our clock and recent losses, and returns the peer's last clock with the time we held it,
// from which HandlePing on the other side works out its round trip.
void HostProtocol::SendPing(NetConnection& connection)
{
    const uint32_t now = NetTimeMs();
    PingPacket ping;
    ping.packetId = connection.NextPacketId();
    ping.session = connection.slot->session;
    ping.senderConnectionId = connection.ownId;
    ping.receiverConnectionId = connection.peerId;
    ping.sentTime = now;
    ping.echoedTime = connection.peerClock;
    // Nothing to echo yet: no hold time either.
    ping.holdTime = connection.peerClock != 0 ? now - connection.peerClockReceiveTime : 0;
    ping.overflowPercent = __atomic_load_n(&m_IncomingDropPercent, __ATOMIC_RELAXED);
    // Loss is measured since the previous ping, not over the whole connection: 4 packets expected
    // and 1 lost since then report 25. With none expected it is 0, which also avoids dividing by
    // zero.
    const uint32_t expected = connection.packetsExpected - connection.packetsExpectedAtPing;
    const uint32_t lost = connection.packetsLost - connection.packetsLostAtPing;
    ping.lossPercent = expected == 0 ? 0 : static_cast<uint8_t>(float(lost) / float(expected) * 100.0f);
    connection.packetsExpectedAtPing = connection.packetsExpected;
    connection.packetsLostAtPing = connection.packetsLost;
    ping.receiverSession = connection.peerSession;
    uint8_t bytes[kRelayPrefixSize + kPingPacketSize];
    const size_t prefix = RelayPrefix(connection.relay, bytes);
    const size_t size = WritePing(bytes + prefix, ping);
    SendDatagram(bytes, prefix + size, connection.peerAddress, connection.peerAddressLength);
    connection.lastSendTime = now;
}

// Takes plain values instead of a connection, so a request can be refused when no slot exists. A
// null relay record means a direct datagram.
void HostProtocol::SendDisconnect(const uint8_t* address, uint32_t addressLength, uint16_t ownId, uint16_t receiverId, uint16_t session,
                                  uint8_t reason, ProtocolMode mode, const RelayRecord* relayed)
{
    DisconnectPacket packet;
    packet.session = session;
    packet.senderConnectionId = ownId;
    packet.receiverConnectionId = receiverId;
    packet.reason = reason;
    SetDisconnectVersion(packet, mode);
    uint8_t bytes[kRelayPrefixSize + kDisconnectPacketSize];
    const size_t prefix = relayed != nullptr ? RelayPrefix(*relayed, bytes) : 0;
    WriteDisconnect(bytes + prefix, packet);
    SendDatagram(bytes, prefix + kDisconnectPacketSize, address, addressLength);
}

// The regular ping timer: it either finds the connection dead or sends a ping and schedules the
// next run.
void HostProtocol::CheckConnectionTimeout(NetTimerWheel& wheel, NetConnection& connection, uint32_t now)
{
    const uint32_t state = connection.State();
    // In a state with none of these bits, the method returns without scheduling itself again,
    // which ends the pings for this connection.
    if ((state & (4u | 8u | 16u)) == 0)
        return;
    const ConnectionConfig& config = *connection.config;
    // Two ways to time out: nothing received by the deadline, which is 7000 for a last packet at
    // 5000 and a timeout of 2000, or packets that arrive with a round trip longer than the
    // timeout.
    if (IsNewerId32(now, connection.lastReceiveTime + config.DisconnectTimeout) || connection.roundTripTime > config.DisconnectTimeout)
    {
        LogPrintf(
            "Log: connection {%d} has been disconnected by timeout; address {%s} time {%d}, last rec time {%d} rtt {%d} timeout {%d}\n",
            int(connection.ownId), AddressText(connection).c_str(), int(now), int(connection.lastReceiveTime),
            int(connection.roundTripTime), int(config.DisconnectTimeout));
        connection.error = kErrTimeout;
        DropConnection(connection);
        return;
    }
    SendPing(connection);
    wheel.AddPing(connection, state == kConnAccepted ? config.ReducedPingTimeout : config.PingTimeout);
}

void HostProtocol::SetConnected(NetConnection& connection, uint16_t packetId)
{
    // The prefix size doubles as a marker, so the header grows once even if this runs again before
    // the fields are reset.
    if (connection.relay.IsRelayedConnection() && connection.relayPrefixSize == 0)
    {
        connection.relayPrefixSize = kRelayPrefixSize;
        connection.headerSize = static_cast<uint16_t>(connection.headerSize + kRelayPrefixSize);
    }
    // Packet numbering starts at a random id, so the window is set to the ping that completed the
    // handshake. The state is stored before the event goes out, so its receiver finds the
    // connection in its new state.
    connection.receivedPackets.Reset(packetId);
    StoreConnectionState(*connection.slot, kConnConnected);
    PostConnectionEvent(connection, kEventConnect);
}

// Marks a live connection as dropped without releasing its resources. The exchange lets one caller
// win, so one drop posts one event, and it leaves alone a state the host has set meanwhile, such
// as a requested disconnect.
void HostProtocol::DropConnection(NetConnection& connection)
{
    static const uint32_t kFrom[] = {kConnEstablished, kConnAccepted, kConnConnecting};
    bool dropped = false;
    for (uint32_t from : kFrom)
    {
        uint32_t expected = from;
        if (connection.slot->state.compare_exchange_strong(expected, kConnDropped, std::memory_order_seq_cst))
        {
            dropped = true;
            break;
        }
    }
    if (dropped)
        PostConnectionEvent(connection, kEventDisconnect);
}

// The state is stored after the resources are gone, because from kConnDisconnected on the host may
// free the slot and claim it again.
void HostProtocol::ResetConnection(NetConnection& connection)
{
    // The worker keeps the connection until the host frees the slot.
    ReleaseConnectionResources(connection);
    StoreConnectionState(*connection.slot, kConnDisconnected);
    PostConnectionEvent(connection, kEventDisconnect);
}

void HostProtocol::ReleaseConnectionResources(NetConnection& connection)
{
    // The timer links go first, so the wheel cannot run a handler on a connection whose fields
    // have been reset.
    NetTimerWheel::Unlink(connection);
    NetTimerWheel::Unlink(connection.timeoutNode);
    NetTimerWheel::Unlink(connection.connectNode);
    NetTimerWheel::Unlink(connection.ackNode);
    DropQueuedSends(connection);
    // The worker stays: the other workers read it while they purge their own connections.
    ResetProtocolFields(connection, NetTimeMs(), true);
}

void HostProtocol::PostConnectionEvent(NetConnection& connection, TransportEvent kind)
{
    NetMessage event;
    event.channelId = kEventChannelId;
    event.connectionId = connection.ownId;
    event.hostId = static_cast<uint16_t>(m_HostId);
    event.hostGeneration = m_HostGeneration;
    event.session = connection.slot->session;
    // The event is queued before the host is told that one is available, so a reader woken by the
    // notice finds it. Either callback may be null.
    if (m_Events.postEvent != nullptr)
        m_Events.postEvent(m_Events.context, kind, event);
    if (m_Events.eventAvailable != nullptr)
        m_Events.eventAvailable(m_Events.context, m_HostId);
}

// Sends by one of two routes: through the send queue when transport threads run, or straight from
// the socket. Failures are not reported; connect requests and pings are repeated by their timers.
void HostProtocol::SendDatagram(const uint8_t* data, size_t size, const uint8_t* address, uint32_t addressLength)
{
    TransportThreads* threads = m_Manager != nullptr ? m_Manager->GetThreads() : nullptr;
    if (threads != nullptr)
    {
        // The socket belongs to the reactor: the datagram travels on the host's send queue.
        if (addressLength == 0 || addressLength > kPacketAddressCapacity)
            return;
        NetPacket* packet = TakeSendPacket(static_cast<uint16_t>(size));
        if (packet == nullptr)
            return;
        if (size > packet->capacity)
        {
            ReleaseSendPacket(packet);
            return;
        }
        std::memcpy(packet->Data(), data, size);
        packet->length = static_cast<uint16_t>(size);
        packet->addressLength = addressLength;
        std::memcpy(packet->address, address, addressLength);
        packet->hostId = static_cast<uint16_t>(m_HostId);
        packet->hostGeneration = m_HostGeneration;
        // An accepted packet belongs to the queue and may be gone already, so the accounting uses
        // size and does not read the packet. A refused one is still ours and is released here.
        if (threads->QueuePacketForSend(m_HostId, packet))
            m_Manager->AccountSentPacket(nullptr, nullptr, static_cast<uint32_t>(size), kDatagramHeaderBytes);
        else
            ReleaseSendPacket(packet);
        return;
    }
    if (m_Socket == nullptr || addressLength == 0)
        return;
    m_Socket->SendTo(data, size, reinterpret_cast<const sockaddr*>(address), addressLength);
    if (m_Manager != nullptr)
        m_Manager->AccountSentPacket(nullptr, nullptr, static_cast<uint32_t>(size), kDatagramHeaderBytes);
}

int32_t HostProtocol::GetSocketHandle() const { return m_Socket != nullptr ? m_Socket->GetHandle() : -1; }

// Sends a packet to the address stored inside it, the form in which SendDatagram queues its
// datagrams.
int32_t HostProtocol::SendFromSocket(const NetPacket& packet)
{
    return SendRawTo(packet.Data(), packet.length, reinterpret_cast<const sockaddr*>(packet.address), packet.addressLength);
}

int32_t HostProtocol::SendRawTo(const void* data, size_t length, const sockaddr* address, uint32_t addressLength)
{
    if (m_Socket == nullptr)
        return -1;
    return m_Socket->SendTo(data, length, address, addressLength);
}

// Unlike Close, this keeps the connection tables, so slots and states stay readable while
// SendRawTo and ReceiveDatagram return -1.
void HostProtocol::CloseSocket()
{
    if (m_Socket != nullptr)
    {
        MORIX_DELETE(m_Socket, kMemMnet);
        m_Socket = nullptr;
    }
}

// Closes the descriptor behind the socket object's back. m_Socket stays set, so later calls still
// reach the socket with a closed handle instead of returning early as they do after CloseSocket.
void HostProtocol::BreakSocketForTesting()
{
    if (m_Socket != nullptr)
        ::close(m_Socket->GetHandle());
}

// For a wheel that serves this one host: the host id is ignored and the context is the protocol
// itself.
NetTimerHandlers HostProtocol::TimerHandlers()
{
    return WheelHandlers(this, [](void* context, int32_t) -> void* { return context; });
}

// Fills in the callbacks of a wheel that can serve several hosts, with activeProtocolOf finding
// the protocol for a host id. The handlers cast its result back from void*, so it has to be a
// HostProtocol pointer, and the timer objects must really be NetConnection and SentRecord.
NetTimerHandlers HostProtocol::WheelHandlers(void* context, void* (*activeProtocolOf)(void* context, int32_t hostId))
{
    NetTimerHandlers handlers;
    handlers.context = context;
    handlers.activeProtocolOf = activeProtocolOf;
    // The lambdas capture nothing, which lets them serve as plain function pointers; what they
    // need arrives through the protocol argument.
    handlers.connectAttempt = [](void* protocol, NetTimerWheel& wheel, NetTimerConnection& connection) {
        static_cast<HostProtocol*>(protocol)->ConnectAttempt(wheel, static_cast<NetConnection&>(connection));
    };
    handlers.checkConnectionTimeout = [](void* protocol, NetTimerWheel& wheel, NetTimerConnection& connection, uint32_t now) {
        static_cast<HostProtocol*>(protocol)->CheckConnectionTimeout(wheel, static_cast<NetConnection&>(connection), now);
    };
    handlers.resendMessage = [](void* protocol, NetTimerWheel& wheel, NetTimerMessage& message, uint32_t now) {
        static_cast<HostProtocol*>(protocol)->ResendMessage(wheel, static_cast<SentRecord&>(message), now);
    };
    handlers.sendLegacyPackets = [](void* protocol, NetTimerWheel& wheel, NetTimerConnection& connection, uint32_t now, int force) {
        static_cast<HostProtocol*>(protocol)->SendLegacyPackets(wheel, static_cast<NetConnection&>(connection), now, force != 0);
    };
    handlers.sendCurrentPackets = [](void* protocol, NetTimerWheel& wheel, NetTimerConnection& connection, uint32_t now, int force) {
        static_cast<HostProtocol*>(protocol)->SendCurrentPackets(wheel, static_cast<NetConnection&>(connection), now, force != 0);
    };
    return handlers;
}
} // namespace morix::mnet

#pragma once
// A host's connection protocol: its UDP socket, the connect handshake with its attempts, version
// and configuration checks, accepting requests, pings (round trip, clock offset, loss, bandwidth),
// disconnects, time-outs and the reset of a connection for reuse.
//
// Threads: OpenHostSocket, Close, ClaimSlot, BeginConnect and RequestDisconnect on the thread
// that owns the host; ReceiveDatagram and the Dispatch*Early calls on the reactor (they touch
// only slots, worker counts and packet bytes); everything else on the worker a connection is
// bound to, with that worker's timer wheel.
//
// Events go to the HostProtocolEvents record the host gives. Once the library's threads run
// (the manager's TransportThreads), finished packets go to the reactor's send queue of the host
// and new connections to the worker pool; without them packets leave straight from the socket.

#include <cstddef>
#include <cstdint>

#include "Modules/MNET/Config/ConnectionConfig.h"
#include "Modules/MNET/Protocol/NetConnection.h"
#include "Modules/MNET/Protocol/Relay.h"
#include "Modules/MNET/Protocol/SendPath.h"
#include "Modules/MNET/Protocol/WireFormat.h"
#include "Modules/MNET/Time/NetTimerWheel.h"

struct sockaddr;

namespace morix
{
class UDPSocket;
}

namespace morix::mnet
{
class NetLibraryManager;

// Where connect and disconnect events go (the host's event queue), and the hook that tells the
// library's user an event waits. Called on the worker.
struct HostProtocolEvents
{
    void (*postEvent)(void* context, TransportEvent kind, const NetMessage& event) = nullptr;
    void (*eventAvailable)(void* context, int32_t hostId) = nullptr;
    // A received message handed on: the record and its packet reference now belong to the
    // receiver, who gives them back with HostProtocol::ReleaseMessage. Without it, delivered
    // messages are released at once.
    void (*deliverMessage)(void* context, NetMessage* message) = nullptr;
    void* context = nullptr;
};

struct HostProtocolSetup
{
    int32_t hostId = 0;
    uint8_t hostGeneration = 0;
    NetLibraryManager* manager = nullptr;
    const HostTopology* topology = nullptr;
    const char* address = nullptr; // null: every interface
    uint16_t port = 0;
    uint16_t connectionCount = 0;
    uint8_t workerCount = 1;
    uint16_t maxPacketSize = 2000;
    HostProtocolEvents events;
    // The host's outgoing counters, raised with the manager's and the connection's.
    SentTotals* hostSent = nullptr;
};

// The IP and UDP header bytes a datagram costs beyond its data (IPv4; IPv6 costs 48).
inline constexpr uint32_t kDatagramHeaderBytes = 28;
inline constexpr uint32_t kDatagramHeaderBytesIPv6 = 48;

class HostProtocol
{
public:
    HostProtocol() = default;
    ~HostProtocol();
    HostProtocol(const HostProtocol&) = delete;
    HostProtocol& operator=(const HostProtocol&) = delete;

    // Builds the connection table (every slot free with a new session) and opens the socket,
    // bound to every interface without an address text. A socket that cannot be opened is logged
    // as an engine error and leaves the host without one (IsOpen false); a receive buffer size
    // refused is logged and the socket kept. False when the table cannot be built.
    bool OpenHostSocket(const HostProtocolSetup& setup);
    void Close();
    bool IsOpen() const { return m_Socket != nullptr; }
    // The reactor's view of the socket: its descriptor (-1 without one), a datagram sent from
    // it (the call's result), and its closing when the host is removed.
    int32_t GetSocketHandle() const;
    int32_t SendFromSocket(const NetPacket& packet);
    int32_t SendRawTo(const void* data, size_t length, const sockaddr* address, uint32_t addressLength);
    void CloseSocket();
    // Test hook: the descriptor closed under the socket, which then fails every call.
    void BreakSocketForTesting();
    int32_t GetLocalPort() const;
    int32_t GetSocketFamily() const { return m_SocketFamily; }

    uint16_t GetHighestConnectionId() const { return m_HighestId; }
    NetConnection* GetConnection(uint16_t id) { return id >= 1 && id <= m_HighestId ? &m_Connections[id] : nullptr; }
    ConnectionSlot* GetSlot(uint16_t id) { return id >= 1 && id <= m_HighestId ? &m_Slots[id] : nullptr; }
    uint32_t GetWorkerConnectionCount(uint8_t worker) const { return worker < m_WorkerCount ? m_WorkerLoad[worker] : 0; }

    // Host thread: a free slot of the default configuration claimed (its id), or 0 when none is
    // free.
    uint16_t ClaimSlot();
    uint16_t GetSpecialCount() const { return m_SpecialCount; }
    // Host thread: a claimed slot starts connecting to the address; the worker it is bound to
    // runs the attempts once it takes the command (ConnectionCommand).
    bool BeginConnect(uint16_t id, const sockaddr* address, uint32_t addressLength);
    // Host thread: asks the worker to send a disconnect (or, with abort, to drop silently).
    bool RequestDisconnect(uint16_t id, bool abort);
    // A command for a connection; a session other than the slot's is stale and ignored.
    void ConnectionCommand(NetTimerWheel& wheel, uint16_t id, uint16_t session);

    void ConnectAttempt(NetTimerWheel& wheel, NetConnection& connection);
    void SendConnectRequest(NetConnection& connection);

    // Reactor: one datagram into the packet (at most MaxPacketSize bytes); the call's result.
    int32_t ReceiveDatagram(NetPacket& packet);
    // Reactor: the worker that must process a system packet, or kNoWorker when it was consumed
    // or dropped. Connect requests claim their slot here (its id goes into bytes 9..10).
    uint8_t DispatchSystemPacketEarly(NetPacket& packet);
    // Reactor: the worker of a user packet's connection, or kNoWorker (logged) for a bad id.
    uint8_t DispatchUserPacketEarly(const NetPacket& packet);

    // Worker: every received packet of the host. The caller holds a reference to the packet for
    // the call and gives it back after (ReleasePacket); messages delivered from it hold their own.
    void ProcessPacket(NetTimerWheel& wheel, NetPacket& packet);
    void HandleConnectRequest(NetTimerWheel& wheel, NetConnection& connection, const NetPacket& packet);
    void HandleDisconnect(NetTimerWheel& wheel, NetConnection& connection, const NetPacket& packet);
    void HandlePing(NetTimerWheel& wheel, NetConnection& connection, const NetPacket& packet);
    void SendPing(NetConnection& connection);
    void SendDisconnect(const uint8_t* address, uint32_t addressLength, uint16_t ownId, uint16_t receiverId, uint16_t session,
                        uint8_t reason, ProtocolMode mode, const RelayRecord* relayed = nullptr);
    void CheckConnectionTimeout(NetTimerWheel& wheel, NetConnection& connection, uint32_t now);

    void SetConnected(NetConnection& connection, uint16_t packetId);
    void DropConnection(NetConnection& connection);
    void ResetConnection(NetConnection& connection);
    // ResetConnection without the state change and the event: a worker's connections of a host
    // being removed.
    void ReleaseConnectionResources(NetConnection& connection);
    // Counters, windows, ids and times back to a connection's start.
    void ResetProtocolFields(NetConnection& connection, uint32_t now, bool keepWorker = false);

    // The wheel's handlers for connections of this protocol (the context is the protocol).
    NetTimerHandlers TimerHandlers();
    // The same for a wheel shared by the hosts: activeProtocolOf finds each connection's host.
    static NetTimerHandlers WheelHandlers(void* context, void* (*activeProtocolOf)(void* context, int32_t hostId));

    // ---- The user-packet receive path (ReceivePath.cpp), on the connection's worker ----

    // A user packet of a found connection: session, window, acknowledgements, messages.
    void ProcessUserPacket(NetTimerWheel& wheel, NetConnection& connection, NetPacket& packet);
    // The legacy acknowledgement section at the cursor; false (logged) when too short.
    bool ProcessAckWindow(NetConnection& connection, const uint8_t*& cursor, size_t& left);
    // A current acknowledgement section; false when its id is beyond what was sent.
    bool ProcessCurrentAcks(NetConnection& connection, const uint8_t* section);
    bool AcceptReliableId(NetConnection& connection, uint16_t reliableId);
    void DeliverLegacyMessage(NetConnection& connection, ChannelDeliveryRecord& channel, NetMessage& message, const ChannelHeader& header);
    void DeliverCurrentMessage(NetConnection& connection, ChannelDeliveryRecord& channel, NetMessage& message, const ChannelHeader& header);

    // A delivered message given back: its packet reference, then its record.
    void ReleaseMessage(NetMessage* message);
    // One packet reference given back; the last returns the buffer where it came from.
    void ReleasePacket(NetPacket* packet);
    // A buffer for the next received datagram from the manager's pool (null without one).
    NetPacket* TakeReceivePacket();
    // What a state-update notification's Receive reads: the newest message of the channel,
    // taken out of its cell (null when none waits).
    NetMessage* TakeLatestStateUpdate(uint16_t connectionId, uint8_t channelId);
    NetMessagePool& GetMessagePool() { return m_Messages; }
    // The send side's keeper of stored reliable messages (the stores hand acknowledged ones to it).
    void SetSentMessageOwner(SentMessageOwner* owner) { m_SentOwner = owner; }

    // ---- The send path (SendPath.cpp), on the connection's worker ----

    // The send command of an established connection: nothing while its send timer waits; with a
    // send delay the timer is armed, so that messages queued meanwhile travel together.
    void StartSending(NetTimerWheel& wheel, NetConnection& connection, uint32_t now);
    // The send timer's and the acknowledgement timer's (force) runs of each generation.
    void SendLegacyPackets(NetTimerWheel& wheel, NetConnection& connection, uint32_t now, bool force);
    void SendCurrentPackets(NetTimerWheel& wheel, NetConnection& connection, uint32_t now, bool force);
    // Completes the packet being built (header, acknowledgement section) and sends it; one of
    // only its header is given back unsent. False when the host's send queue refused it.
    bool FlushPacket(NetConnection& connection);
    // A stored reliable message's resend timer.
    void ResendMessage(NetTimerWheel& wheel, SentRecord& record, uint32_t now);
    // The resend time-out of a reliable message of the connection.
    uint32_t ResendTimeout(const NetConnection& connection, bool allCost) const;
    // Every queued message, the message being placed, the packet being built and the channels'
    // pending state updates given back.
    void DropQueuedSends(NetConnection& connection);
    // The least form of the host's send queue until the reactor drains one: the packet leaves
    // from the host's socket at once, counted, and its reference is given back.
    bool QueuePacketForSend(NetConnection& connection, NetPacket* packet);
    // A packet block of the library's send pool (null when none can be had) and its release.
    NetPacket* TakeSendPacket(uint16_t capacity);
    void ReleaseSendPacket(NetPacket* packet);
    // An outgoing record given back with its packet reference.
    void ReleaseOutgoing(NetConnection& connection, NetMessage* message);
    SentRecordPool& GetSentRecords() { return m_SentRecords; }
    // A reliable message's bytes copied into a stored record under the connection's next
    // reliable id (legacy ring or current envelope store; the id given back in currentId) with
    // its resend timer armed; false (nothing stored) when the store is full or memory lacks.
    bool StoreForResend(NetTimerWheel& wheel, NetConnection& connection, const uint8_t* bytes, uint16_t length, bool allCost,
                        uint16_t& currentId);

    // ---- Relay and broadcast (Relay.cpp) ----

    // The host's own relay record (registration of the host in a network).
    RelayRecord& GetHostRelay() { return m_HostRelay; }
    const RelayRecord& GetHostRelay() const { return m_HostRelay; }
    // Worker: the connect-timer step of a connection registering with the relay.
    void SendRelayJoin(NetTimerWheel& wheel, NetConnection& connection);
    // Worker: the relay's answer to a connection's registration.
    void HandleRelayJoinAnswer(NetTimerWheel& wheel, NetPacket& packet);
    // Reactor: the host's registration, keep-alive and leave, by its relay state.
    void RelayHostStep(uint32_t now);
    // Reactor pre-pass: the relay's answer to the host's registration, its leave notice, and a
    // received discovery packet (an event for the host when its credentials match).
    void HandleHostRelayAnswer(const NetPacket& packet);
    void HandleRelayLeaveNotice(const NetPacket& packet);
    void HandleBroadcast(NetPacket& packet);
    // The credentials received discovery packets must carry (bytes 5 to 48 of the packet).
    void SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
    const uint8_t* GetBroadcastCredentials() const { return m_BroadcastCredentials; }

    // Incoming loss the pings report, in percent (the receive statistics fill it).
    void SetIncomingDropPercent(uint8_t percent) { __atomic_store_n(&m_IncomingDropPercent, percent, __ATOMIC_RELAXED); }

private:
    bool CreateReceiveRecords(NetConnection& connection);
    void DestroyReceiveRecords(NetConnection& connection);
    void ResetReceiveRecords(NetConnection& connection);
    void Deliver(NetConnection& connection, NetMessage& message);
    void DeliverStateUpdate(NetConnection& connection, ChannelDeliveryRecord& channel, NetMessage& message, uint8_t sequence);
    void DeliverSequenced(NetConnection& connection, ChannelDeliveryRecord& channel, NetMessage& message, uint8_t sequence);
    void DeliverFragment(NetConnection& connection, ChannelDeliveryRecord& channel, NetMessage& message);
    // The join table's fragments copied into one buffer and delivered, or dropped when they do
    // not make a whole message or no buffer can be had; the table is cleared.
    void JoinFragments(NetConnection& connection);
    void DropJoinTable();
    // Sequenced fragmented channels: every whole message at the assembler's head joined and
    // delivered in order.
    void DeliverCompleteInOrder(NetConnection& connection, FragmentAssembler& assembler);
    void SendDatagram(const uint8_t* data, size_t size, const uint8_t* address, uint32_t addressLength);
    // The send path's steps (SendPath.cpp).
    bool EnsurePacket(NetConnection& connection);
    bool FlushCountingAcks(NetTimerWheel& wheel, NetConnection& connection);
    bool BandwidthAllows(NetTimerWheel& wheel, NetConnection& connection, uint32_t now, uint32_t length);
    NetMessage* NextOutgoing(NetConnection& connection);
    void PlaceLegacyMessage(NetTimerWheel& wheel, NetConnection& connection, NetMessage* message, uint32_t now);
    uint32_t HeaderBytesPerDatagram() const;
    void PostConnectionEvent(NetConnection& connection, TransportEvent kind);
    uint8_t AssignWorker();

    NetLibraryManager* m_Manager = nullptr;
    const HostTopology* m_Topology = nullptr;
    HostProtocolEvents m_Events;
    int32_t m_HostId = 0;
    uint8_t m_HostGeneration = 0;
    UDPSocket* m_Socket = nullptr;
    int32_t m_SocketFamily = 0;
    uint16_t m_MaxPacketSize = 2000;
    // The largest body a user packet may carry: the topology's largest PacketSize.
    uint16_t m_LargestBody = 0;
    uint32_t m_ConfigCrc = 0;
    uint16_t m_HighestId = 0;
    // Ids 1 to this count use the topology's special configurations.
    uint16_t m_SpecialCount = 0;
    NetConnection* m_Connections = nullptr;
    ConnectionSlot* m_Slots = nullptr;
    uint8_t m_WorkerCount = 1;
    uint32_t m_WorkerLoad[256] = {};
    uint8_t m_IncomingDropPercent = 0;
    NetMessagePool m_Messages;
    JoinTable m_Join;
    PoolSpinLock m_JoinLock;
    SentRecordPool m_SentRecords{*this};
    SentMessageOwner* m_SentOwner = &m_SentRecords;
    SentTotals* m_HostSent = nullptr;
    RelayRecord m_HostRelay;
    uint8_t m_BroadcastCredentials[kBroadcastHeaderSize - 5] = {};
};
} // namespace morix::mnet

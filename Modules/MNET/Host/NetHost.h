#pragma once
// One UDP endpoint of the transport as the main thread sees it: the connection protocol with its
// table, a send queue per connection, the outgoing-message pool, the multicast buffer and the
// host's outgoing counters. The sending half lives in HostSending.cpp: messages are checked,
// copied once into packet blocks (cut into fragments where the channel asks for it) and queued
// for the connection's worker, which packs them into datagrams.
//
// Broadcast events, the relay host and closing in the order of the host table come with the
// host table. Commands for workers go to the WorkerPost the owner gives, else to the library's
// worker pool (the worker then calls HostProtocol::ConnectionCommand with the record's connection
// and session, and gives the record back).
//
// Threads: everything here on the main thread; the send queues and pending-send cells are shared
// with the workers as their records say.

#include <cstdint>

#include "Modules/MNET/Config/ConnectionConfig.h"
#include "Modules/MNET/Host/HostMessagePool.h"
#include "Modules/MNET/Library/TransportTypes.h"
#include "Modules/MNET/Protocol/HostProtocol.h"

namespace morix::mnet
{
class NetLibraryManager;

struct WorkerPost
{
    void (*post)(void* context, uint8_t worker, NetMessage* event) = nullptr;
    void* context = nullptr;
};

class NetHost
{
public:
    // The record: host id -1, the outgoing pool from the topology's SentMessagePoolSize, the
    // multicast buffer, statistics 0. IsCreated tells whether memory could be had.
    NetHost(NetLibraryManager& manager, const HostTopology& topology);
    ~NetHost();
    NetHost(const NetHost&) = delete;
    NetHost& operator=(const NetHost&) = delete;

    bool IsCreated() const { return m_Created; }
    // The send queues and the protocol with its socket (every interface without an address);
    // the workers' events and messages go to the host's receive queue, which Receive drains.
    bool Open(const char* address, uint16_t port);
    // The same with the protocol's events going where the caller says (a test host driving
    // the connection states itself).
    bool Open(const char* address, uint16_t port, const HostProtocolEvents& events);
    void Close();
    // Open under a slot of the manager's host table, then published there for the reactor and
    // the workers: the host id, or -1 (nothing kept) when no slot is free or the host cannot
    // open. The slot is given up again with the manager's RemoveHost.
    int32_t OpenPublished(const char* address, uint16_t port);

    void SetHostId(int32_t id) { m_HostId = id; }
    int32_t GetHostId() const { return m_HostId; }
    void SetWorkerPost(const WorkerPost& post) { m_WorkerPost = post; }
    // A record posted to a worker given back to the "Worker events allocator".
    void ReleaseWorkerEvent(NetMessage* event);

    HostProtocol& GetProtocol() { return m_Protocol; }
    HostMessagePool& GetOutgoingPool() { return m_Outgoing; }
    ConnectionSendQueue* GetSendQueue(uint16_t id) { return IsValidConnectionId(id) ? &m_SendQueues[id] : nullptr; }
    const SentTotals& GetSentTotals() const { return m_Sent; }
    uint32_t GetMulticastCapacity() const { return m_MulticastCapacity; }
    uint16_t GetPendingMulticastLength() const { return m_MulticastLength; }
    // Connection ids 1 to N - 1 name connections.
    bool IsValidConnectionId(int32_t id) const { return id >= 1 && id <= int32_t(m_ConnectionCount); }

    // ---- Connections ----

    // A slot claimed: special 0 the first free default id above the special ones, k = 1 to S
    // special slot k; its bandwidth limiter restarted. 0 (logged for a special id) when none.
    uint16_t ClaimConnectionSlot(uint16_t special);
    // An outgoing connection to the address (numeric text, in the socket's family) or to a raw
    // socket address: the slot claimed, connecting on its worker, the worker told. The id, or 0.
    uint16_t Connect(const char* address, uint16_t port, uint16_t special, uint8_t& error);
    uint16_t ConnectEndPoint(const uint8_t* address, uint32_t length, uint16_t special, uint8_t& error);
    // An established connection asked to disconnect (its worker sends the disconnect).
    bool Disconnect(int32_t connectionId, uint8_t& error);
    // A connection to a peer reached through the relay server at the address: the relay
    // record asks for the network and node (relaySlotId, when not 0, is the peer's node id
    // known in advance); the connection registers with the relay, then connects through it.
    // A bandwidth and factor both not 0 restart the connection's limiter at that rate.
    uint16_t ConnectToNetworkPeer(const char* address, uint16_t port, uint16_t special, uint16_t relaySlotId, uint64_t networkId,
                                  uint64_t sourceId, uint16_t nodeId, int32_t bytesPerSecond, float bucketSizeFactor, uint8_t& error);

    // ---- The host on a relay server (the reactor's relay step does the exchange) ----

    // Registration of the host in the network under the node id asked for: error 4 when the
    // host's relay record is not idle, 8 when the address does not resolve.
    void ConnectAsNetworkHost(const char* address, uint16_t port, uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint8_t& error);
    // Leave asked (error 8 unless registered and reported; the leave is asked in any case).
    void DisconnectNetworkHost(uint8_t& error);
    // Registered: kEventConnect once; left or failed: kEventDisconnect (the record idle again);
    // otherwise kEventNothing.
    TransportEvent ReceiveRelayEventFromHost(uint8_t& error);
    uint32_t GetRelayState() const { return m_Protocol.GetHostRelay().State(); }

    // ---- Broadcast events (HostReceiving.cpp) ----

    void SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
    // The broadcast event Receive is handing out: its sender's numeric text and port, or its
    // payload. Without one "No diecovery message received" and error 8.
    bool GetBroadcastConnectionInfo(char* address, int32_t addressCapacity, int32_t& port, uint8_t& error);
    bool GetBroadcastConnectionMessage(uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error);

    // Queries of established connections; error 2 and the neutral value otherwise.
    uint32_t GetRemoteDelayTimeMS(int32_t connectionId, uint32_t timestamp, uint8_t& error);
    uint32_t GetAckBufferCount(int32_t connectionId, uint8_t& error);
    uint32_t GetCurrentRtt(int32_t connectionId, uint8_t& error);
    uint32_t GetMaxAllowedBandwidth(int32_t connectionId, uint8_t& error);
    // The peer's socket address (a buffer of at least 128 bytes, else error 12).
    bool GetConnectionAddress(int32_t connectionId, uint8_t* buffer, uint32_t size, uint32_t& length, uint8_t& error);
    SentTotals GetConnectionSentTotals(int32_t connectionId, uint8_t& error);
    // The receive counts (packets lost and expected) and what the peer reported in its last ping.
    uint32_t GetIncomingPacketLossCount(int32_t connectionId, uint8_t& error);
    uint32_t GetIncomingPacketCount(int32_t connectionId, uint8_t& error);
    uint32_t GetOutgoingPacketNetworkLossPercent(int32_t connectionId, uint8_t& error);
    uint32_t GetOutgoingPacketOverflowLossPercent(int32_t connectionId, uint8_t& error);
    // The peer's numeric address text (cut to the capacity, terminated) and port, and the
    // network id and peer node id of the connection's relay record.
    bool GetConnectionInfo(int32_t connectionId, char* address, uint32_t capacity, int32_t& port, uint64_t& network, uint16_t& node,
                           uint8_t& error);
    // Read without locks: a packet may be counted before its bytes.
    SentTotals GetHostSentTotals() const;

    // ---- Receiving (HostReceiving.cpp) ----

    // The next event: a data message copied into the buffer (error 7 and the size when it does
    // not fit, the message kept), a connect or disconnect, or nothing; stale records dropped.
    TransportEvent Receive(int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
                           uint8_t& error);
    // A worker's record for the receive queue: a delivered message or a connection event.
    void PostReceived(NetMessage* message);
    // A connection event from a worker, as a record of the "Worker events allocator".
    void PostConnectionEvent(const NetMessage& event);
    HostMessagePool& GetReceivedPool() { return m_Received; }
    uint8_t GetGeneration() const { return m_Generation; }
    void SetGeneration(uint8_t generation) { m_Generation = generation; }

    // ---- Sending (HostSending.cpp) ----
    bool QueueMessage(int32_t connectionId, int32_t channelId, const uint8_t* data, uint16_t length, uint8_t& error);
    bool PlaceMessage(int32_t connectionId, int32_t channelId, const uint8_t* data, uint16_t length, uint8_t& error);
    bool RequestSend(int32_t connectionId, uint8_t& error);
    bool NotifyWhenSendable(int32_t connectionId, uint8_t& error);
    bool StartSendMulticast(int32_t channelId, const uint8_t* data, uint16_t length, uint8_t& error);
    bool SendMulticast(int32_t connectionId, uint8_t& error);
    bool FinishSendMulticast(uint8_t& error);

private:
    bool PlaceFragments(NetConnection& connection, uint8_t channelId, const uint8_t* data, uint16_t length, uint8_t& error);
    NetPacket* TakeMessagePacket(uint16_t capacity);
    void ReleaseMessagePacket(NetPacket* packet);
    void ReleaseRecord(NetMessage* message);
    bool PostWorkerEvent(NetConnection& connection);
    // Receiving's steps (HostReceiving.cpp).
    void ReleaseCurrent();
    void ReleaseReceived(NetMessage* message);
    // 1: delivered (or refused for its size), 0: a combined message used up.
    int DeliverCurrent(int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
                       uint8_t& error);
    bool IsStateUpdateChannel(const NetMessage& message);
    // The address checked, a slot claimed and the address resolved into resolved (length bytes,
    // kPacketAddressCapacity at most); 0 with the error logged and the slot freed on failure.
    uint16_t ClaimSlotForAddress(const char* address, uint16_t port, uint16_t special, uint8_t* resolved, int32_t& length, uint8_t& error);
    uint16_t BeginConnect(uint16_t id, const uint8_t* address, uint32_t length, uint8_t& error);
    // The connection of an id when it is established; error 2 otherwise.
    NetConnection* EstablishedConnection(int32_t connectionId, uint8_t& error);
    // The bytes of one packet block a message may fill: the connection's packet size, bounded
    // by the blocks of the library's send pool.
    uint32_t PacketCapacity(const NetConnection& connection) const;

    NetLibraryManager& m_Manager;
    HostTopology m_Topology;
    HostProtocol m_Protocol;
    int32_t m_HostId = -1;
    uint8_t m_Generation = 0;
    uint16_t m_ConnectionCount = 0;
    ConnectionSendQueue* m_SendQueues = nullptr;
    HostMessagePool m_Received;
    HostMessagePool m_Outgoing;
    // The message Receive is handing out (a combined one partly read, one refused for a small
    // buffer), null when none.
    NetMessage* m_Current = nullptr;
    WorkerPost m_WorkerPost;
    uint8_t* m_MulticastBuffer = nullptr;
    uint32_t m_MulticastCapacity = 0;
    uint16_t m_MulticastLength = 0;
    uint8_t m_MulticastChannel = 0;
    SentTotals m_Sent;
    bool m_Created = false;
};
} // namespace morix::mnet

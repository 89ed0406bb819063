#pragma once
// One UDP endpoint of the transport as the main thread sees it: the connection protocol with its
// table, a send queue per connection, the outgoing-message pool, the multicast buffer and the
// host's outgoing counters. The sending half lives in HostSending.cpp: messages are checked,
// copied once into packet blocks (cut into fragments where the channel asks for it) and queued
// for the connection's worker, which packs them into datagrams.
//
// Until the worker pool exists, commands for workers go to the WorkerPost the owner gives
// (the worker then calls HostProtocol::ConnectionCommand with the record's connection and
// session, and gives the record back with ReleaseWorkerEvent).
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
    // The send queues and the protocol with its socket (every interface without an address).
    bool Open(const char* address, uint16_t port, const HostProtocolEvents& events);
    void Close();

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
    HostMessagePool m_Outgoing;
    WorkerPost m_WorkerPost;
    uint8_t* m_MulticastBuffer = nullptr;
    uint32_t m_MulticastCapacity = 0;
    uint16_t m_MulticastLength = 0;
    uint8_t m_MulticastChannel = 0;
    SentTotals m_Sent;
    bool m_Created = false;
};
} // namespace morix::mnet

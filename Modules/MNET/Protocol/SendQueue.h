#pragma once
// A connection's send queue: the host's thread puts outgoing message records on it, the
// connection's worker takes them off in order. A record brings its own node from the host's pool
// when it has one (and takes the node it is popped with back there); otherwise nodes come from a
// spare-node queue of the queue's own (255 made at once), so queuing allocates only once those
// are all in flight.
//
// Threads: Push from the host's thread, Pop from the connection's worker; the queued count is
// read by both. Init and Destroy: the owner, with no other user.

#include <atomic>
#include <cstdint>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Modules/MNET/Protocol/WireFormat.h"

namespace morix::mnet
{
// Where an outgoing record goes back once its message is sent or dropped (the host's outgoing
// pool); called on the worker.
class OutgoingRecords
{
public:
    virtual ~OutgoingRecords() = default;
    virtual void ReturnRecord(NetMessage* message) = 0;
};

class ConnectionSendQueue
{
public:
    static constexpr int32_t kInitialNodes = 255;

    ConnectionSendQueue() = default;
    ~ConnectionSendQueue() { Destroy(); }
    ConnectionSendQueue(const ConnectionSendQueue&) = delete;
    ConnectionSendQueue& operator=(const ConnectionSendQueue&) = delete;

    // The two queues and the spare nodes; false (logged) when memory cannot be had.
    bool Init();
    // Frees every node; records still queued are the caller's (drain with Pop first).
    void Destroy();

    // False only when no node can be had (nothing queued then).
    bool Push(NetMessage* message);
    // The oldest record, carrying the node it was popped with in queueNode.
    NetMessage* Pop();

    int32_t GetQueuedCount() const { return m_Queued.load(std::memory_order_acquire); }
    int32_t GetNodeCount() const { return m_Nodes; }
    bool IsReady() const { return m_Queue != nullptr; }

private:
    LockFreeQueue* m_Queue = nullptr;
    LockFreeQueue* m_Spare = nullptr;
    std::atomic<int32_t> m_Queued{0};
    int32_t m_Nodes = 0;
};
} // namespace morix::mnet

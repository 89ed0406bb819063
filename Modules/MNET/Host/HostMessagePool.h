#pragma once
// A host's pool of NetMessage records (one for what arrives, one for what is sent): idle
// records wait in a free-record queue; a taken record carries the node it waited on (queueNode)
// to the send queue and back, spare nodes serve records without one, and a take finding no idle
// record allocates a fresh one. Capacity 0 means unbounded with nothing made ahead;
// callers compare the in-use count with the capacity before they take.
//
// Threads: Take and Return from any thread (the host's thread takes outgoing records, workers
// give them back). Init and Destroy: the owner, with every record returned.

#include <atomic>
#include <cstdint>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Modules/MNET/Protocol/SendQueue.h"

namespace morix::mnet
{
class HostMessagePool final : public OutgoingRecords
{
public:
    static constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

    HostMessagePool() = default;
    ~HostMessagePool() override { Destroy(); }
    HostMessagePool(const HostMessagePool&) = delete;
    HostMessagePool& operator=(const HostMessagePool&) = delete;

    // The queues and, for a bounded pool, its records made at once; false (logged) when memory
    // cannot be had.
    bool Init(uint32_t poolSize);
    void Destroy();

    // A cleared record (in-use + 1), or null when memory cannot be had.
    NetMessage* Take();
    void Return(NetMessage* message);
    void ReturnRecord(NetMessage* message) override { Return(message); }

    // The ready queue (the received pool's is the host's receive queue): any record, of this
    // pool or another, in order; a popped record carries its node in queueNode.
    bool PushReady(NetMessage* message);
    NetMessage* PopReady();
    // The records in the ready queue (counted before they are queued, so never below the
    // records a pop can find).
    int32_t GetReadyCount() const { return m_ReadyCount.load(std::memory_order_acquire); }
    // A record leaving for a pool of another kind gives its node back here.
    void KeepNode(NetMessage* message);

    uint32_t GetCapacity() const { return m_Capacity; }
    int32_t GetInUseCount() const { return m_InUse.load(std::memory_order_acquire); }
    // Whether count more records stay within the capacity.
    bool HasRoomFor(uint32_t count) const { return uint64_t(uint32_t(GetInUseCount())) + count <= m_Capacity; }

private:
    LockFreeQueue* m_Ready = nullptr;
    LockFreeQueue* m_FreeRecords = nullptr;
    LockFreeQueue* m_SpareNodes = nullptr;
    uint32_t m_Capacity = 0;
    std::atomic<int32_t> m_InUse{0};
    std::atomic<int32_t> m_ReadyCount{0};
};
} // namespace morix::mnet

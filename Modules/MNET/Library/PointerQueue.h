#pragma once
// The queues between the transport's threads: a lock-free FIFO of pointers whose nodes come from
// a free-node stack filled at creation and grown (counted) when it runs dry, so that the hot
// path allocates nothing while the spare nodes last. The workers' queues, the hosts' send queues
// and the web-socket host's event queues are of this kind.
//
// Threads: Push from any thread; Pop from one consumer at a time; Init and Release by the owner
// with no other user.

#include <atomic>
#include <cstdint>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/LockFree/LockFreeStack.h"

namespace morix::mnet
{
class PointerQueue
{
public:
    PointerQueue() = default;
    ~PointerQueue() { Release(); }
    PointerQueue(const PointerQueue&) = delete;
    PointerQueue& operator=(const PointerQueue&) = delete;

    // The queue under the "Thread" label, its spare nodes under the transport's; false (logged)
    // when memory cannot be had.
    bool Init(uint32_t spareNodes);
    // Every node freed; the queue must have been emptied by its owner.
    void Release();
    bool Push(void* pointer);
    // The oldest pointer, or null when the queue is (or looks) empty.
    void* Pop();
    int32_t GetQueuedCount() const { return m_Queued.load(std::memory_order_acquire); }
    int32_t GetNodeCount() const { return m_Nodes.load(std::memory_order_acquire); }

private:
    LockFreeQueueNode* TakeNode();

    LockFreeQueue* m_Queue = nullptr;
    LockFreeStack m_FreeNodes;
    std::atomic<int32_t> m_Queued{0};
    std::atomic<int32_t> m_Nodes{0};
};
} // namespace morix::mnet

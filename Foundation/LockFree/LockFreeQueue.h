#pragma once
// A lock-free multi-producer FIFO of four-word nodes (a link and three payload words),
// kept behind a dummy node.
//
// Dequeue does not hand back the node that was enqueued: that node becomes the new dummy,
// and the caller receives the former dummy carrying the three payload words. The caller
// owns the returned node (reuses or frees it); anything that remembered the enqueued node
// must be re-pointed to the returned one.
//
// Between an Enqueue's tail exchange and its link store the queue looks shorter to the
// consumer: an empty result only means "try again later".
//
// Enqueue and EnqueueChain: any thread. Dequeue: one consumer at a time, or several
// consumers provided that returned nodes go back to a pool rather than to the allocator
// while the queue lives (a losing consumer may still read them), and that the payload and
// link of such a node are written through the atomic accessors below. IsEmpty: any thread.
// Create, destroy, InitInPlace and ReleaseInPlace: the owner, with no other user.

#include <cstdint>

#include "Foundation/LockFree/AtomicPair.h"
#include "Foundation/LockFree/LockFreeStack.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
struct LockFreeQueueNode : LockFreeNode
{
    static constexpr int kPayloadWords = 3;
    void* payload[kPayloadWords];

    void* GetPayload(int index) const { return __atomic_load_n(&payload[index], __ATOMIC_RELAXED); }
    void SetPayload(int index, void* value) { __atomic_store_n(&payload[index], value, __ATOMIC_RELAXED); }
};

static_assert(sizeof(LockFreeQueueNode) == 4 * sizeof(void*), "queue nodes are four words");

class LockFreeQueue
{
public:
    LockFreeQueue() = default;
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    // Allocates the dummy node under the label; false (logged) when that fails.
    bool InitInPlace(MemoryLabel label);
    // Frees the dummy node; the queue must have been emptied.
    void ReleaseInPlace();

    void Enqueue(LockFreeQueueNode* node);
    // Enqueues a chain already linked from first to last, in that order.
    void EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last);
    // The former dummy carrying the oldest element's payload, or null when empty.
    LockFreeQueueNode* Dequeue();
    bool IsEmpty() const;

    MemoryLabel GetLabel() const { return m_Label; }
    // The current dummy node (its link is the oldest element).
    LockFreeQueueNode* GetHead() const;
    uint64_t GetHeadCounter() const;

private:
    AtomicPair m_Head = {0, 0}; // {dummy node, dequeue counter}
    // The tail is on a cache line of its own: producers exchange it while the consumer
    // swaps the head.
    alignas(64) LockFreeQueueNode* m_Tail = nullptr;
    MemoryLabel m_Label = 0;
};

// The header and its dummy node, both allocated under the label; null (logged) on failure.
LockFreeQueue* CreateLockFreeQueue(MemoryLabel label);
// Frees the dummy node with the queue's label, then the header with the given label.
// Queued nodes belong to the caller and are not freed: empty the queue first.
void DestroyLockFreeQueue(LockFreeQueue* queue, MemoryLabel label);
} // namespace morix

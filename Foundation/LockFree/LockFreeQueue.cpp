/*
 * Producers append by exchanging the tail and then writing the link from the previous tail, while
 * consumers advance the head with a 128-bit compare-and-swap of node and counter. After
 * InitInPlace the head names a dummy node whose link is the oldest element, so an empty queue has
 * head and tail on the same node. InitInPlace has to succeed before the first enqueue, and
 * ReleaseInPlace leaves both ends null again; CreateLockFreeQueue and DestroyLockFreeQueue wrap
 * the two for a heap-allocated header.
 */
#include "Foundation/LockFree/LockFreeQueue.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The link of a queue node always names another queue node.
inline LockFreeQueueNode* LoadLinkAcquire(LockFreeQueueNode* node)
{
    return static_cast<LockFreeQueueNode*>(__atomic_load_n(&node->next, __ATOMIC_ACQUIRE));
}

LockFreeQueueNode* AllocateDummy(MemoryLabel label)
{
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(LockFreeQueueNode), 16);
    if (memory == nullptr)
        return nullptr;
    LockFreeQueueNode* dummy = new (memory) LockFreeQueueNode();
    // A null link is what Dequeue and IsEmpty read as "nothing queued", so it must be set before
    // the node becomes the head.
    dummy->next = nullptr;
    for (void*& word : dummy->payload)
        word = nullptr;
    return dummy;
}
} // namespace

bool LockFreeQueue::InitInPlace(MemoryLabel label)
{
    m_Label = label;
    LockFreeQueueNode* dummy = AllocateDummy(label);
    if (dummy == nullptr)
    {
        MORIX_LOG_ERROR("Could not allocate the dummy node of a lock-free queue");
        // With both ends null, Enqueue logs and drops its node, Dequeue returns null and IsEmpty
        // answers true.
        StorePairUnshared(&m_Head, AtomicPair{0, 0});
        m_Tail = nullptr;
        return false;
    }
    StorePairUnshared(&m_Head, AtomicPair{PointerToWord(dummy), 0});
    m_Tail = dummy;
    return true;
}

void LockFreeQueue::ReleaseInPlace()
{
    LockFreeQueueNode* head = GetHead();
    if (head == nullptr)
        return;
    if (head != m_Tail)
    {
        // The queued nodes are the caller's; freeing the tail, as for an empty queue,
        // would free one of them. Only the dummy belongs to the queue.
        MORIX_LOG_ERROR("A lock-free queue was released while it still held nodes");
    }
    // After the first dequeue the dummy is a node that a caller enqueued, so queue nodes must be
    // freeable under the queue's label.
    MORIX_FREE(m_Label, head);
    StorePairUnshared(&m_Head, AtomicPair{0, 0});
    m_Tail = nullptr;
}

void LockFreeQueue::Enqueue(LockFreeQueueNode* node) { EnqueueChain(node, node); }

void LockFreeQueue::EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last)
{
    if (first == nullptr || last == nullptr || __atomic_load_n(&m_Tail, __ATOMIC_RELAXED) == nullptr)
    {
        MORIX_LOG_ERROR("A null node, or a queue without its dummy node, in a lock-free enqueue");
        return;
    }
    // Must come before the exchange: once last is the tail, another producer may write its link,
    // and clearing it afterwards would cut off that producer's nodes.
    last->SetNext(nullptr);
    // Each producer gets a different previous tail from the exchange, so each writes a different
    // link and no retry loop is needed.
    LockFreeQueueNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_SEQ_CST);
    // Publishes the chain (and its payload) to the consumer, which reads the link with
    // acquire ordering.
    __atomic_store_n(&previous->next, static_cast<LockFreeNode*>(first), __ATOMIC_RELEASE);
}

LockFreeQueueNode* LockFreeQueue::Dequeue()
{
    // A torn pair does no harm, because the swap below compares both words and fails on a
    // mismatch. The loop relies on that failed swap to refresh expected.
    AtomicPair expected = LoadPairTorn(&m_Head);
    for (;;)
    {
        LockFreeQueueNode* head = WordToPointer<LockFreeQueueNode>(expected.first);
        if (head == nullptr)
            return nullptr;
        LockFreeQueueNode* link = LoadLinkAcquire(head);
        if (link == nullptr)
            return nullptr;
        // The payload is copied out before the swap, since afterwards link is the dummy and
        // another consumer may take it and overwrite its words. With dummy D and elements A and B
        // queued, this call returns D carrying A's payload, and A becomes the dummy.
        void* payload[LockFreeQueueNode::kPayloadWords];
        for (int i = 0; i < LockFreeQueueNode::kPayloadWords; ++i)
            payload[i] = link->GetPayload(i);
        if (CompareAndSwapPair(&m_Head, expected, AtomicPair{PointerToWord(link), expected.second + 1}))
        {
            for (int i = 0; i < LockFreeQueueNode::kPayloadWords; ++i)
                head->SetPayload(i, payload[i]);
            return head;
        }
    }
}

bool LockFreeQueue::IsEmpty() const
{
    LockFreeQueueNode* head = GetHead();
    return head == nullptr || LoadLinkAcquire(head) == nullptr;
}

LockFreeQueueNode* LockFreeQueue::GetHead() const
{
    return WordToPointer<LockFreeQueueNode>(__atomic_load_n(&m_Head.first, __ATOMIC_ACQUIRE));
}

uint64_t LockFreeQueue::GetHeadCounter() const { return __atomic_load_n(&m_Head.second, __ATOMIC_RELAXED); }

LockFreeQueue* CreateLockFreeQueue(MemoryLabel label)
{
    // The alignment comes from the type because m_Tail's alignas(64) raises that of the whole
    // header.
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(LockFreeQueue), alignof(LockFreeQueue));
    if (memory == nullptr)
        return nullptr;
    LockFreeQueue* queue = new (memory) LockFreeQueue();
    if (!queue->InitInPlace(label))
    {
        queue->~LockFreeQueue();
        MORIX_FREE(label, memory);
        return nullptr;
    }
    return queue;
}

void DestroyLockFreeQueue(LockFreeQueue* queue, MemoryLabel label)
{
    if (queue == nullptr)
        return;
    // The class has no destructor that frees the dummy node, so this must run first.
    queue->ReleaseInPlace();
    queue->~LockFreeQueue();
    MORIX_FREE(label, queue);
}
} // namespace morix

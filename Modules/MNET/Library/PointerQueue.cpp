/*
 * Passes raw pointers between threads by wrapping each in a node that circulates between a
 * lock-free queue and a lock-free stack of spares. Push takes a spare node, or allocates one when
 * the stack is empty, and Pop puts it back once the pointer is read out. Until Init has created
 * the queue, Push returns false and Pop returns null.
 */
#include "Modules/MNET/Library/PointerQueue.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix::mnet
{
namespace
{
LockFreeQueueNode* NewNode()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(LockFreeQueueNode), 16);
    if (memory == nullptr)
        return nullptr;
    return new (memory) LockFreeQueueNode();
}
} // namespace

bool PointerQueue::Init(uint32_t spareNodes)
{
    // Releasing first lets Init run again on a used queue without leaking its nodes.
    Release();
    m_Queue = CreateLockFreeQueue(kMemThread);
    if (m_Queue == nullptr)
        return false;
    for (uint32_t i = 0; i < spareNodes; ++i)
    {
        LockFreeQueueNode* node = NewNode();
        if (node == nullptr)
        {
            MORIX_LOG_ERROR("the transport's queue nodes could not be allocated");
            return false;
        }
        m_Nodes.fetch_add(1, std::memory_order_relaxed);
        m_FreeNodes.Push(node);
    }
    return true;
}

void PointerQueue::Release()
{
    if (m_Queue != nullptr)
    {
        // Whatever was left is the owner's: only the nodes go.
        while (LockFreeQueueNode* node = m_Queue->Dequeue())
            MORIX_FREE(kMemMnet, node);
        DestroyLockFreeQueue(m_Queue, kMemThread);
        m_Queue = nullptr;
    }
    while (LockFreeNode* node = m_FreeNodes.Pop())
        MORIX_FREE(kMemMnet, node);
    m_Nodes.store(0, std::memory_order_relaxed);
    m_Queued.store(0, std::memory_order_relaxed);
}

LockFreeQueueNode* PointerQueue::TakeNode()
{
    if (LockFreeNode* node = m_FreeNodes.Pop())
        return static_cast<LockFreeQueueNode*>(node);
    LockFreeQueueNode* node = NewNode();
    if (node != nullptr)
        m_Nodes.fetch_add(1, std::memory_order_relaxed);
    return node;
}

bool PointerQueue::Push(void* pointer)
{
    if (m_Queue == nullptr)
        return false;
    LockFreeQueueNode* node = TakeNode();
    if (node == nullptr)
        return false;
    node->SetPayload(0, pointer);
    // Counted before the node becomes visible: a consumer could otherwise pop it and subtract
    // first, and the count would briefly read -1.
    m_Queued.fetch_add(1, std::memory_order_acq_rel);
    m_Queue->Enqueue(node);
    return true;
}

void* PointerQueue::Pop()
{
    if (m_Queue == nullptr)
        return nullptr;
    LockFreeQueueNode* node = m_Queue->Dequeue();
    if (node == nullptr)
        return nullptr;
    // The pointer is read before the node reaches the spare stack, since from then on a producer
    // may take the node and overwrite its payload.
    void* pointer = node->GetPayload(0);
    node->SetPayload(0, nullptr);
    m_FreeNodes.Push(node);
    m_Queued.fetch_sub(1, std::memory_order_acq_rel);
    return pointer;
}
} // namespace morix::mnet

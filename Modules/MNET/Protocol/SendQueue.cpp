#include "Modules/MNET/Protocol/SendQueue.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix::mnet
{
namespace
{
LockFreeQueueNode* NewSendQueueNode()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode));
    return memory != nullptr ? new (memory) LockFreeQueueNode() : nullptr;
}

void FreeSendQueueNodes(LockFreeQueue* queue)
{
    while (LockFreeQueueNode* node = queue->Dequeue())
        MORIX_FREE(kMemMnet, node);
}
} // namespace

bool ConnectionSendQueue::Init()
{
    Destroy();
    m_Queue = CreateLockFreeQueue(kMemThread);
    m_Spare = CreateLockFreeQueue(kMemThread);
    if (m_Queue == nullptr || m_Spare == nullptr)
    {
        Destroy();
        return false;
    }
    for (int32_t i = 0; i < kInitialNodes; ++i)
    {
        LockFreeQueueNode* node = NewSendQueueNode();
        if (node == nullptr)
        {
            MORIX_LOG_ERROR("the nodes of a connection's send queue could not be allocated");
            Destroy();
            return false;
        }
        node->SetPayload(0, nullptr);
        m_Spare->Enqueue(node);
        ++m_Nodes;
    }
    return true;
}

void ConnectionSendQueue::Destroy()
{
    for (LockFreeQueue* queue : {m_Queue, m_Spare})
    {
        if (queue == nullptr)
            continue;
        FreeSendQueueNodes(queue);
        DestroyLockFreeQueue(queue, kMemThread);
    }
    m_Queue = m_Spare = nullptr;
    m_Queued.store(0, std::memory_order_relaxed);
    m_Nodes = 0;
}

bool ConnectionSendQueue::Push(NetMessage* message)
{
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(message->queueNode);
    message->queueNode = nullptr;
    if (node == nullptr)
        node = m_Spare->Dequeue();
    if (node == nullptr)
    {
        node = NewSendQueueNode();
        if (node == nullptr)
            return false;
        ++m_Nodes;
    }
    node->SetPayload(0, message);
    m_Queued.fetch_add(1, std::memory_order_acq_rel);
    m_Queue->Enqueue(node);
    return true;
}

NetMessage* ConnectionSendQueue::Pop()
{
    if (m_Queue == nullptr)
        return nullptr;
    LockFreeQueueNode* node = m_Queue->Dequeue();
    if (node == nullptr)
        return nullptr;
    NetMessage* message = static_cast<NetMessage*>(node->GetPayload(0));
    node->SetPayload(0, nullptr);
    // The node travels on with the record, back to the pool it came from.
    if (message != nullptr && message->queueNode == nullptr)
        message->queueNode = node;
    else
        m_Spare->Enqueue(node);
    m_Queued.fetch_sub(1, std::memory_order_acq_rel);
    return message;
}
} // namespace morix::mnet

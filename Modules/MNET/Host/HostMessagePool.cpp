#include "Modules/MNET/Host/HostMessagePool.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix::mnet
{
namespace
{
LockFreeQueueNode* NewPoolNode()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode));
    return memory != nullptr ? new (memory) LockFreeQueueNode() : nullptr;
}

NetMessage* NewPoolRecord()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(NetMessage), alignof(NetMessage));
    return memory != nullptr ? new (memory) NetMessage() : nullptr;
}

void FreePoolRecord(NetMessage* message)
{
    MORIX_FREE(kMemMnet, message->queueNode);
    message->~NetMessage();
    MORIX_FREE(kMemMnet, message);
}
} // namespace

bool HostMessagePool::Init(uint32_t poolSize)
{
    Destroy();
    m_Capacity = poolSize == 0 ? kUnbounded : poolSize;
    m_Ready = CreateLockFreeQueue(kMemThread);
    m_FreeRecords = CreateLockFreeQueue(kMemThread);
    m_SpareNodes = CreateLockFreeQueue(kMemThread);
    if (m_Ready == nullptr || m_FreeRecords == nullptr || m_SpareNodes == nullptr)
        return false;
    for (uint32_t i = 0; poolSize != 0 && i < poolSize; ++i)
    {
        LockFreeQueueNode* node = NewPoolNode();
        NetMessage* record = NewPoolRecord();
        if (node == nullptr || record == nullptr)
        {
            MORIX_FREE(kMemMnet, node);
            if (record != nullptr)
                FreePoolRecord(record);
            MORIX_LOG_ERROR("the host's message records could not be allocated");
            return false;
        }
        node->SetPayload(0, record);
        m_FreeRecords->Enqueue(node);
    }
    return true;
}

void HostMessagePool::Destroy()
{
    for (LockFreeQueue* queue : {m_Ready, m_FreeRecords, m_SpareNodes})
    {
        if (queue == nullptr)
            continue;
        while (LockFreeQueueNode* node = queue->Dequeue())
        {
            if (NetMessage* record = static_cast<NetMessage*>(node->GetPayload(0)))
                FreePoolRecord(record);
            MORIX_FREE(kMemMnet, node);
        }
        DestroyLockFreeQueue(queue, kMemThread);
    }
    m_Ready = m_FreeRecords = m_SpareNodes = nullptr;
    m_InUse.store(0, std::memory_order_relaxed);
}

NetMessage* HostMessagePool::Take()
{
    NetMessage* record = nullptr;
    if (LockFreeQueueNode* node = m_FreeRecords != nullptr ? m_FreeRecords->Dequeue() : nullptr)
    {
        record = static_cast<NetMessage*>(node->GetPayload(0));
        node->SetPayload(0, nullptr);
        *record = NetMessage();
        // The node goes with the record: the send queue and the return use it.
        record->queueNode = node;
    }
    else
        record = NewPoolRecord();
    if (record != nullptr)
        m_InUse.fetch_add(1, std::memory_order_acq_rel);
    return record;
}

void HostMessagePool::Return(NetMessage* message)
{
    if (message == nullptr)
        return;
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(message->queueNode);
    message->queueNode = nullptr;
    if (node == nullptr && m_SpareNodes != nullptr)
        node = m_SpareNodes->Dequeue();
    if (node == nullptr)
        node = NewPoolNode();
    if (node == nullptr || m_FreeRecords == nullptr)
    {
        MORIX_FREE(kMemMnet, node);
        FreePoolRecord(message);
        return;
    }
    node->SetPayload(0, message);
    m_FreeRecords->Enqueue(node);
}

bool HostMessagePool::PushReady(NetMessage* message)
{
    if (m_Ready == nullptr || message == nullptr)
        return false;
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(message->queueNode);
    message->queueNode = nullptr;
    if (node == nullptr)
        node = m_SpareNodes->Dequeue();
    if (node == nullptr)
        node = NewPoolNode();
    if (node == nullptr)
        return false;
    node->SetPayload(0, message);
    m_ReadyCount.fetch_add(1, std::memory_order_acq_rel);
    m_Ready->Enqueue(node);
    return true;
}

NetMessage* HostMessagePool::PopReady()
{
    LockFreeQueueNode* node = m_Ready != nullptr ? m_Ready->Dequeue() : nullptr;
    if (node == nullptr)
        return nullptr;
    m_ReadyCount.fetch_sub(1, std::memory_order_acq_rel);
    NetMessage* message = static_cast<NetMessage*>(node->GetPayload(0));
    node->SetPayload(0, nullptr);
    if (message != nullptr && message->queueNode == nullptr)
        message->queueNode = node;
    else
        m_SpareNodes->Enqueue(node);
    return message;
}

void HostMessagePool::KeepNode(NetMessage* message)
{
    if (message == nullptr || message->queueNode == nullptr)
        return;
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(message->queueNode);
    message->queueNode = nullptr;
    node->SetPayload(0, nullptr);
    m_SpareNodes->Enqueue(node);
}
} // namespace morix::mnet

#include "Modules/MNET/Library/PacketBlockPool.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix::mnet
{
PacketBlockPool::~PacketBlockPool()
{
    if (m_FreeBlocks == nullptr)
        return;
    if (m_Outstanding.load(std::memory_order_acquire) != 0)
        MORIX_LOG_ERROR("packet pool destroyed with {%u} blocks still out", m_Outstanding.load());
    while (LockFreeQueueNode* node = m_FreeBlocks->Dequeue())
    {
        MORIX_FREE(kMemMnet, node->GetPayload(0));
        MORIX_FREE(kMemMnet, node);
    }
    while (LockFreeNode* node = m_SpareNodes.Pop())
        MORIX_FREE(kMemMnet, node);
    DestroyLockFreeQueue(m_FreeBlocks, kMemMnet);
}

LockFreeQueueNode* PacketBlockPool::NewNode()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(LockFreeQueueNode), 16);
    return memory ? new (memory) LockFreeQueueNode() : nullptr;
}

void* PacketBlockPool::NewBlock()
{
    void* block = MORIX_MALLOC_ALIGNED(kMemMnet, m_BlockSize, 16);
    if (block == nullptr)
        return nullptr;
    m_Allocated.fetch_add(1, std::memory_order_acq_rel);
    return block;
}

bool PacketBlockPool::Init(size_t blockSize, uint32_t preallocatedCount)
{
    if (m_FreeBlocks != nullptr || blockSize < kPacketBlockHeaderSize)
    {
        MORIX_LOG_ERROR("packet pool cannot be set up with blocks of {%zu} bytes", blockSize);
        return false;
    }
    m_FreeBlocks = CreateLockFreeQueue(kMemMnet);
    if (m_FreeBlocks == nullptr)
        return false;
    m_BlockSize = blockSize;
    m_Bounded = preallocatedCount != 0;
    for (uint32_t i = 0; i < preallocatedCount; ++i)
    {
        LockFreeQueueNode* node = NewNode();
        void* block = node ? NewBlock() : nullptr;
        if (block == nullptr)
        {
            MORIX_FREE(kMemMnet, node);
            MORIX_LOG_ERROR("packet pool: only {%u} of {%u} blocks could be made", i, preallocatedCount);
            return false;
        }
        std::memset(block, 0, kPacketBlockHeaderSize);
        node->SetPayload(0, block);
        m_FreeBlocks->Enqueue(node);
    }
    return true;
}

void* PacketBlockPool::Take()
{
    if (m_FreeBlocks == nullptr)
        return nullptr;
    void* block = nullptr;
    if (LockFreeQueueNode* node = m_FreeBlocks->Dequeue())
    {
        block = node->GetPayload(0);
        m_SpareNodes.Push(node);
    }
    else if (!m_Bounded)
        block = NewBlock();
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, kPacketBlockHeaderSize);
    m_Outstanding.fetch_add(1, std::memory_order_acq_rel);
    return block;
}

void PacketBlockPool::Return(void* block)
{
    if (block == nullptr || m_FreeBlocks == nullptr)
        return;
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(m_SpareNodes.Pop());
    if (node == nullptr)
        node = NewNode();
    if (node == nullptr)
    {
        // No node to queue it on: the block goes back to the allocator instead.
        MORIX_FREE(kMemMnet, block);
        m_Allocated.fetch_sub(1, std::memory_order_acq_rel);
    }
    else
    {
        node->SetPayload(0, block);
        m_FreeBlocks->Enqueue(node);
    }
    m_Outstanding.fetch_sub(1, std::memory_order_acq_rel);
}
} // namespace morix::mnet

/*
 * Hands out fixed-size blocks from a lock-free queue and takes them back from any thread. Each
 * free block waits as the payload of a queue node, and the node freed by a take is kept in front
 * of the block so the return can use it again. Init must come first: until then Take gives null
 * and Return does nothing.
 */
#include "Modules/MNET/Library/PacketBlockPool.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix::mnet
{
namespace
{
// Each block is preceded by a word holding the queue node it left the queue on, so that its
// return needs no node from elsewhere; 16 bytes keep the block itself 16-byte aligned.
constexpr size_t kBlockPrefix = 16;

// The block must come from NewBlock, since the word read here lies 16 bytes before it.
LockFreeQueueNode*& NodeOf(void* block)
{
    return *reinterpret_cast<LockFreeQueueNode**>(static_cast<unsigned char*>(block) - kBlockPrefix);
}

void FreeBlock(void* block) { MORIX_FREE(kMemMnet, static_cast<unsigned char*>(block) - kBlockPrefix); }
} // namespace

PacketBlockPool::~PacketBlockPool()
{
    if (m_FreeBlocks == nullptr)
        return;
    // Reaches only blocks in the queue. The payload is read before its node is freed.
    while (LockFreeQueueNode* node = m_FreeBlocks->Dequeue())
    {
        FreeBlock(node->GetPayload(0));
        MORIX_FREE(kMemMnet, node);
    }
    DestroyLockFreeQueue(m_FreeBlocks, kMemMnet);
}

LockFreeQueueNode* PacketBlockPool::NewNode()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(LockFreeQueueNode), 16);
    return memory ? new (memory) LockFreeQueueNode() : nullptr;
}

void* PacketBlockPool::NewBlock()
{
    unsigned char* memory = static_cast<unsigned char*>(MORIX_MALLOC_ALIGNED(kMemMnet, kBlockPrefix + m_BlockSize, 16));
    if (memory == nullptr)
        return nullptr;
    m_Allocated.fetch_add(1, std::memory_order_acq_rel);
    void* block = memory + kBlockPrefix;
    // Null marks a block that has not yet left the queue on a node.
    NodeOf(block) = nullptr;
    return block;
}

bool PacketBlockPool::Init(size_t blockSize, uint32_t preallocatedCount)
{
    // Take clears 176 header bytes, so a smaller block would be overrun.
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
        // Blocks already queued stay there for the destructor to free.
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
    // Queued blocks go first, even in an unbounded pool. With a count of 2, a third take gives
    // null until a block returns.
    if (LockFreeQueueNode* node = m_FreeBlocks->Dequeue())
    {
        block = node->GetPayload(0);
        NodeOf(block) = node;
    }
    else if (!m_Bounded)
        block = NewBlock();
    if (block == nullptr)
        return nullptr;
    // Only the header is cleared; the rest of a reused block keeps its old bytes.
    std::memset(block, 0, kPacketBlockHeaderSize);
    return block;
}

void PacketBlockPool::Return(void* block)
{
    if (block == nullptr || m_FreeBlocks == nullptr)
        return;
    LockFreeQueueNode* node = NodeOf(block);
    // A block grown on demand gets its node at its first return, and later rounds reuse one.
    if (node == nullptr)
        node = NewNode();
    if (node == nullptr)
    {
        // No node to queue it on: the block goes back to the allocator instead.
        FreeBlock(block);
        m_Allocated.fetch_sub(1, std::memory_order_acq_rel);
    }
    else
    {
        node->SetPayload(0, block);
        m_FreeBlocks->Enqueue(node);
    }
}
} // namespace morix::mnet

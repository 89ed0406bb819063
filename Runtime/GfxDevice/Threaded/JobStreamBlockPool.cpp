/*
 * Reuses the fixed-size blocks that recording streams take and give back. Two lock-free stacks
 * share one set of nodes: a node sits on m_Cached while it carries a block and on m_Spare while it
 * carries none, and AllocateBlock and FreeBlock move it from one to the other. A registry entry
 * creates and destroys the single instance, which the static methods reach through Get. When the
 * pool is absent or has nothing to offer, both block functions turn to the allocator instead.
 */
#include "Runtime/GfxDevice/Threaded/JobStreamBlockPool.h"

#include <atomic>

#include "Foundation/LockFree/LockFreeStack.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Threads/CrossThreadStream.h"

namespace morix
{
struct JobStreamBlockPool::Node
{
    // Must stay the first member: the stacks hand back a LockFreeNode pointer that is cast
    // straight to Node.
    LockFreeNode link;
    void* block;
};

namespace
{
constexpr size_t kPoolBlockAlignment = 16;

std::atomic<JobStreamBlockPool*> s_JobStreamBlockPool{nullptr};

void CreateJobStreamBlockPoolEntry(void*) { JobStreamBlockPool::Create(); }
void DestroyJobStreamBlockPoolEntry(void*) { JobStreamBlockPool::Destroy(); }
RegisterRuntimeInitializeAndCleanup s_JobStreamBlockPoolEntry(&CreateJobStreamBlockPoolEntry, &DestroyJobStreamBlockPoolEntry,
                                                              kRuntimeInitializeOrderDefault);
} // namespace

void JobStreamBlockPool::Create()
{
    if (Get() != nullptr)
        return;
    auto* pool = static_cast<JobStreamBlockPool*>(MORIX_MALLOC_ALIGNED(kMemThread, sizeof(JobStreamBlockPool), 16));
    if (pool == nullptr)
        return;
    new (pool) JobStreamBlockPool();
    pool->m_Cached = CreateLockFreeStack();
    pool->m_Spare = CreateLockFreeStack();
    // Published only once both stacks exist. The release store pairs with the acquire load in Get,
    // so a thread that sees the pointer also sees the stacks.
    s_JobStreamBlockPool.store(pool, std::memory_order_release);
}

void JobStreamBlockPool::Destroy()
{
    JobStreamBlockPool* pool = Get();
    if (pool == nullptr)
        return;
    // Trim finds the pool through Get, so it has to run before the pointer is cleared; otherwise
    // the cached blocks and all nodes would leak.
    Trim();
    FreeThreadLabelBlock(pool->m_Cached);
    FreeThreadLabelBlock(pool->m_Spare);
    s_JobStreamBlockPool.store(nullptr, std::memory_order_release);
    pool->~JobStreamBlockPool();
    MORIX_FREE(kMemThread, pool);
}

JobStreamBlockPool* JobStreamBlockPool::Get() { return s_JobStreamBlockPool.load(std::memory_order_acquire); }

void JobStreamBlockPool::AttachStream(ChainedCrossThreadStream& stream)
{
    stream.InitChained(kBlockSize, &JobStreamBlockPool::AllocateBlock, &JobStreamBlockPool::FreeBlock);
}

void* JobStreamBlockPool::AllocateBlock(uint32_t size)
{
    JobStreamBlockPool* pool = Get();
    // FreeBlock picks the memory label by the same size test, so a block must be freed with the
    // size it was allocated with.
    if (size != kBlockSize)
        return MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, size, kPoolBlockAlignment);
    if (pool != nullptr)
    {
        if (auto* node = reinterpret_cast<Node*>(pool->m_Cached->Pop()))
        {
            void* block = node->block;
            // The block is read out before the node is pushed: once on m_Spare, another thread may
            // pop the node and store its own block in it.
            node->block = nullptr;
            pool->m_Spare->Push(&node->link);
            return block;
        }
    }
    return MORIX_MALLOC_ALIGNED(kMemGfxThread, size, kPoolBlockAlignment);
}

void JobStreamBlockPool::FreeBlock(void* block, uint32_t size)
{
    if (block == nullptr)
        return;
    if (size != kBlockSize)
    {
        MORIX_FREE(kMemTempJobAlloc, block);
        return;
    }
    JobStreamBlockPool* pool = Get();
    // A node is allocated only when no spare is left. If that fails too, the block is freed rather
    // than cached, so FreeBlock copes with running out of memory.
    Node* node = pool != nullptr ? reinterpret_cast<Node*>(pool->m_Spare->Pop()) : nullptr;
    if (pool != nullptr && node == nullptr)
        node = static_cast<Node*>(MORIX_MALLOC(kMemThread, sizeof(Node)));
    if (node == nullptr)
    {
        MORIX_FREE(kMemGfxThread, block);
        return;
    }
    node->block = block;
    pool->m_Cached->Push(&node->link);
}

void JobStreamBlockPool::Trim()
{
    JobStreamBlockPool* pool = Get();
    if (pool == nullptr)
        return;
    while (auto* node = reinterpret_cast<Node*>(pool->m_Cached->Pop()))
    {
        MORIX_FREE(kMemGfxThread, node->block);
        MORIX_FREE(kMemThread, node);
    }
    while (auto* node = reinterpret_cast<Node*>(pool->m_Spare->Pop()))
        MORIX_FREE(kMemThread, node);
}

size_t JobStreamBlockPool::GetCachedBlockCount()
{
    JobStreamBlockPool* pool = Get();
    if (pool == nullptr)
        return 0;
    // Walks the chain without popping: tests only, while no other thread uses the pool.
    size_t count = 0;
    // Detaches the whole chain, so the cache looks empty until PushRange puts it back.
    LockFreeNode* all = pool->m_Cached->PopAll();
    for (LockFreeNode* node = all; node != nullptr;)
    {
        LockFreeNode* next = node->GetNext();
        ++count;
        node = next;
    }
    if (all != nullptr)
    {
        // PushRange needs both ends of the chain, hence the second walk to the last node.
        LockFreeNode* last = all;
        while (last->GetNext() != nullptr)
            last = last->GetNext();
        pool->m_Cached->PushRange(all, last);
    }
    return count;
}
} // namespace morix

#include "Runtime/Director/PlayableHandles.h"

#include <atomic>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
constexpr int kNodeKindCount = 3;

struct NodePool
{
    LockFreeStack freeNodes;
    std::atomic<size_t> made{0};
};

NodePool s_Pools[kNodeKindCount];

NodePool& PoolOf(PlayableHandleNodeKind kind) { return s_Pools[static_cast<int>(kind)]; }

void FreePooledNodes(void*) { FreePooledPlayableHandleNodes(); }

RegisterRuntimeInitializeAndCleanup s_PoolCleanup(nullptr, FreePooledNodes, kRuntimeInitializeOrderDefault);
} // namespace

// Only pooled nodes are freed: a node still in use belongs to an object that outlives the run.
void FreePooledPlayableHandleNodes()
{
    for (NodePool& pool : s_Pools)
    {
        LockFreeNode* node = pool.freeNodes.PopAll();
        while (node != nullptr)
        {
            LockFreeNode* next = node->GetNext();
            MORIX_FREE(kMemDirector, reinterpret_cast<PlayableHandleNode*>(node));
            pool.made.fetch_sub(1, std::memory_order_relaxed);
            node = next;
        }
    }
}

void FillPlayableHandleNodePool(PlayableHandleNodeKind kind, size_t count)
{
    NodePool& pool = PoolOf(kind);
    for (size_t i = 0; i < count; ++i)
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemDirector, sizeof(PlayableHandleNode), 16);
        if (memory == nullptr)
            return;
        PlayableHandleNode* node = static_cast<PlayableHandleNode*>(memory);
        node->link.next = nullptr;
        node->version = kPlayableHandleNodeFirstVersion + 1;
        node->target = nullptr;
        pool.made.fetch_add(1, std::memory_order_relaxed);
        pool.freeNodes.Push(&node->link);
    }
}

PlayableHandleNode* AcquirePlayableHandleNode(PlayableHandleNodeKind kind)
{
    NodePool& pool = PoolOf(kind);
    if (LockFreeNode* pooled = pool.freeNodes.Pop())
        return reinterpret_cast<PlayableHandleNode*>(pooled);
    void* memory = MORIX_MALLOC_ALIGNED(kMemDirector, sizeof(PlayableHandleNode), 16);
    if (memory == nullptr)
        return nullptr;
    PlayableHandleNode* node = static_cast<PlayableHandleNode*>(memory);
    node->link.next = nullptr;
    node->version = kPlayableHandleNodeFirstVersion;
    node->target = nullptr;
    pool.made.fetch_add(1, std::memory_order_relaxed);
    return node;
}

void ReleasePlayableHandleNode(PlayableHandleNodeKind kind, PlayableHandleNode* node)
{
    if (node == nullptr)
        return;
    ++node->version;
    node->target = nullptr;
    PoolOf(kind).freeNodes.Push(&node->link);
}

size_t GetPlayableHandleNodeCount(PlayableHandleNodeKind kind) { return PoolOf(kind).made.load(std::memory_order_relaxed); }
} // namespace morix

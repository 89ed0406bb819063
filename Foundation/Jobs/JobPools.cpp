#include "Foundation/Jobs/JobPools.h"

#include <atomic>
#include <new>

#include "Foundation/Jobs/JobTypes.h"
#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/LockFree/LockFreeStack.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The shared pools hold batches. A job-node batch is headed by a node whose link word is
// the stack's; the rest of the batch hangs off the head's user-data word, linked through
// the nodes' own links. A group batch is headed by a holder whose first payload word is the
// head group; the rest of the batch hangs off that group's free link, and every group keeps
// its own holder. Each pool on its own cache line: groups and nodes are taken and returned
// by different threads at the same moments.
alignas(64) LockFreeStack s_JobNodePool;
alignas(64) LockFreeStack s_GroupPool;
alignas(64) std::atomic<uint32_t> s_AllocatedGroups{0};
std::atomic<uint32_t> s_AllocatedJobNodes{0};

JobNode* ToPooledNode(LockFreeNode* node) { return static_cast<JobNode*>(node); }

LockFreeNode* RestOfNodeBatch(LockFreeNode* head) { return static_cast<LockFreeNode*>(ToPooledNode(head)->userData); }

// A thread's cache of each pool: the rest of a batch it took from the shared pool, and what it
// gave back itself (newest first, handed on as a batch when kJobPoolBatch are there).
struct alignas(64) JobPoolCache
{
    JobNode* takenNodes = nullptr;
    JobNode* freedNodes = nullptr;
    uint32_t freedNodeCount = 0;
    JobGroup* takenGroups = nullptr;
    JobGroup* freedGroups = nullptr;
    uint32_t freedGroupCount = 0;
    // Caches are never freed: a thread that ends leaves its record to the next new thread.
    JobPoolCache* nextInRegistry = nullptr;
    std::atomic<bool> owned{false};
};

std::atomic<JobPoolCache*> s_CacheRegistry{nullptr};
// Orders a thread's last flush against the freeing of every cache.
std::atomic<bool> s_CacheRegistryLock{false};

class RegistryLock
{
public:
    RegistryLock()
    {
        while (s_CacheRegistryLock.exchange(true, std::memory_order_acquire))
            __builtin_ia32_pause();
    }
    ~RegistryLock() { s_CacheRegistryLock.store(false, std::memory_order_release); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
};

// Hands a chain of nodes linked through their links to the shared pool as one batch.
void PushNodeBatch(JobNode* head)
{
    if (head == nullptr)
        return;
    head->userData = head->GetNext();
    s_JobNodePool.Push(head);
}

// Hands a chain of groups linked through their free links to the shared pool as one batch.
void PushGroupBatch(JobGroup* head)
{
    if (head == nullptr)
        return;
    LockFreeQueueNode* holder = head->GetHolder();
    holder->SetPayload(0, head);
    s_GroupPool.Push(holder);
}

void FlushCache(JobPoolCache& cache)
{
    PushNodeBatch(cache.freedNodes);
    PushNodeBatch(cache.takenNodes);
    PushGroupBatch(cache.freedGroups);
    PushGroupBatch(cache.takenGroups);
    cache.freedNodes = cache.takenNodes = nullptr;
    cache.freedGroups = cache.takenGroups = nullptr;
    cache.freedNodeCount = cache.freedGroupCount = 0;
}

// The object kJobPoolLookAhead - 1 links after the given one in a free chain (the new head's
// look-ahead once it is pushed in front); the freeing thread walks its own recent frees.
JobNode* NodeLookAheadFrom(JobNode* node)
{
    for (uint32_t i = 1; i < kJobPoolLookAhead && node != nullptr; ++i)
        node = ToPooledNode(node->GetNext());
    return node;
}

JobGroup* GroupLookAheadFrom(JobGroup* group)
{
    for (uint32_t i = 1; i < kJobPoolLookAhead && group != nullptr; ++i)
        group = group->nextFree;
    return group;
}

thread_local JobPoolCache* t_Cache = nullptr;
// Set once the thread's cache has gone back at its end (or none could be allocated): from then
// on the thread takes from and gives to the shared pools directly.
thread_local bool t_Uncached = false;

// Gives the thread's cache back when the thread ends.
struct JobPoolCacheOwner
{
    JobPoolCache* cache = nullptr;

    ~JobPoolCacheOwner()
    {
        if (cache == nullptr)
            return;
        {
            RegistryLock lock;
            FlushCache(*cache);
            cache->owned.store(false, std::memory_order_release);
        }
        t_Cache = nullptr;
        t_Uncached = true;
    }
};
thread_local JobPoolCacheOwner t_CacheOwner;

JobPoolCache* AttachThreadCache()
{
    JobPoolCache* cache = nullptr;
    for (JobPoolCache* entry = s_CacheRegistry.load(std::memory_order_acquire); entry != nullptr; entry = entry->nextInRegistry)
    {
        bool expected = false;
        if (!entry->owned.load(std::memory_order_relaxed) &&
            entry->owned.compare_exchange_strong(expected, true, std::memory_order_acquire))
        {
            cache = entry;
            break;
        }
    }
    if (cache == nullptr)
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(JobPoolCache), alignof(JobPoolCache));
        if (memory == nullptr)
        {
            t_Uncached = true;
            return nullptr;
        }
        cache = new (memory) JobPoolCache();
        cache->owned.store(true, std::memory_order_relaxed);
        JobPoolCache* head = s_CacheRegistry.load(std::memory_order_relaxed);
        do
            cache->nextInRegistry = head;
        while (!s_CacheRegistry.compare_exchange_weak(head, cache, std::memory_order_release, std::memory_order_relaxed));
    }
    t_CacheOwner.cache = cache;
    t_Cache = cache;
    return cache;
}

// The calling thread's cache, or null for a thread that uses the shared pools directly.
inline JobPoolCache* ThreadCache()
{
    JobPoolCache* cache = t_Cache;
    if (__builtin_expect(cache != nullptr, 1))
        return cache;
    return t_Uncached ? nullptr : AttachThreadCache();
}

JobNode* AllocateJobNode()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(JobNode), 16);
    if (memory == nullptr)
        return nullptr;
    JobNode* node = new (memory) JobNode();
    node->next = nullptr;
    node->function = nullptr;
    node->userData = nullptr;
    node->indexWord = 0;
    MarkSingleJob(node);
    node->group = nullptr;
    node->poolLookAhead = nullptr;
    s_AllocatedJobNodes.fetch_add(1);
    return node;
}

JobGroup* AllocateJobGroup()
{
    // The group and its holder are separate blocks: holders change groups each time a
    // group leaves a deferred queue, so they cannot be freed together.
    void* groupMemory = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), alignof(JobGroup));
    if (groupMemory == nullptr)
        return nullptr;
    void* holderMemory = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16);
    if (holderMemory == nullptr)
    {
        MORIX_FREE(kMemThread, groupMemory);
        return nullptr;
    }
    JobGroup* group = new (groupMemory) JobGroup();
    LockFreeQueueNode* holder = new (holderMemory) LockFreeQueueNode();
    holder->next = nullptr;
    for (void*& word : holder->payload)
        word = nullptr;
    holder->SetPayload(0, group);
    group->SetHolder(holder);
    s_AllocatedGroups.fetch_add(1);
    return group;
}

void FreeNodeChain(LockFreeNode* node)
{
    while (node != nullptr)
    {
        LockFreeNode* next = node->GetNext();
        MORIX_FREE(kMemThread, node);
        s_AllocatedJobNodes.fetch_sub(1);
        node = next;
    }
}

void FreeGroupChain(JobGroup* group)
{
    while (group != nullptr)
    {
        JobGroup* next = group->nextFree;
        LockFreeQueueNode* holder = group->GetHolder();
        group->~JobGroup();
        MORIX_FREE(kMemThread, group);
        MORIX_FREE(kMemThread, holder);
        s_AllocatedGroups.fetch_sub(1);
        group = next;
    }
}
} // namespace

JobNode* AcquireJobNode()
{
    JobPoolCache* cache = ThreadCache();
    if (cache == nullptr)
    {
        if (LockFreeNode* head = s_JobNodePool.Pop())
        {
            // Without a cache the rest of the batch goes straight back.
            PushNodeBatch(ToPooledNode(RestOfNodeBatch(head)));
            return ToPooledNode(head);
        }
        return AllocateJobNode();
    }
    if (JobNode* node = cache->freedNodes)
    {
        cache->freedNodes = ToPooledNode(node->GetNext());
        --cache->freedNodeCount;
        return node;
    }
    JobNode* node = cache->takenNodes;
    if (node == nullptr)
    {
        LockFreeNode* head = s_JobNodePool.Pop();
        if (head == nullptr)
            return AllocateJobNode();
        node = ToPooledNode(head);
        cache->takenNodes = ToPooledNode(RestOfNodeBatch(head));
    }
    else
    {
        cache->takenNodes = ToPooledNode(node->GetNext());
    }
    // The next node was last written by the thread that freed it.
    if (cache->takenNodes != nullptr)
        PrefetchJobRecordForWrite(cache->takenNodes);
    if (node->poolLookAhead != nullptr)
        PrefetchJobRecordForWrite(node->poolLookAhead);
    return node;
}

void ReleaseJobNode(JobNode* node)
{
    JobPoolCache* cache = ThreadCache();
    if (cache == nullptr)
    {
        node->SetNext(nullptr);
        node->poolLookAhead = nullptr;
        PushNodeBatch(node);
        return;
    }
    node->poolLookAhead = NodeLookAheadFrom(cache->freedNodes);
    node->SetNext(cache->freedNodes);
    cache->freedNodes = node;
    if (++cache->freedNodeCount == kJobPoolBatch)
    {
        PushNodeBatch(node);
        cache->freedNodes = nullptr;
        cache->freedNodeCount = 0;
    }
}

void ReleaseJobChain(JobNode* first, JobNode* last)
{
    if (first == nullptr || last == nullptr)
        return;
    for (JobNode* node = first;;)
    {
        JobNode* next = node == last ? nullptr : ToPooledNode(node->GetNext());
        ReleaseJobNode(node);
        if (next == nullptr)
            return;
        node = next;
    }
}

JobGroup* AcquireJobGroup()
{
    JobPoolCache* cache = ThreadCache();
    JobGroup* group = nullptr;
    if (cache == nullptr)
    {
        LockFreeNode* holder = s_GroupPool.Pop();
        if (holder == nullptr)
            return AllocateJobGroup();
        group = static_cast<JobGroup*>(static_cast<LockFreeQueueNode*>(holder)->GetPayload(0));
        PushGroupBatch(group->nextFree);
    }
    else if ((group = cache->freedGroups) != nullptr)
    {
        cache->freedGroups = group->nextFree;
        --cache->freedGroupCount;
    }
    else
    {
        group = cache->takenGroups;
        if (group == nullptr)
        {
            LockFreeNode* holder = s_GroupPool.Pop();
            if (holder == nullptr)
                return AllocateJobGroup();
            group = static_cast<JobGroup*>(static_cast<LockFreeQueueNode*>(holder)->GetPayload(0));
        }
        cache->takenGroups = group->nextFree;
        if (cache->takenGroups != nullptr)
            PrefetchJobRecordForWrite(cache->takenGroups);
        if (group->poolLookAhead != nullptr)
            PrefetchJobRecordForWrite(group->poolLookAhead);
    }
    group->nextFree = nullptr;
    return group;
}

void ReleaseJobGroup(JobGroup* group)
{
    JobPoolCache* cache = ThreadCache();
    if (cache == nullptr)
    {
        group->nextFree = nullptr;
        group->poolLookAhead = nullptr;
        PushGroupBatch(group);
        return;
    }
    group->poolLookAhead = GroupLookAheadFrom(cache->freedGroups);
    group->nextFree = cache->freedGroups;
    cache->freedGroups = group;
    if (++cache->freedGroupCount == kJobPoolBatch)
    {
        PushGroupBatch(group);
        cache->freedGroups = nullptr;
        cache->freedGroupCount = 0;
    }
}

void FlushJobPoolCache()
{
    if (JobPoolCache* cache = t_Cache)
        FlushCache(*cache);
}

void FreeJobPools()
{
    RegistryLock lock;
    for (JobPoolCache* cache = s_CacheRegistry.load(std::memory_order_acquire); cache != nullptr; cache = cache->nextInRegistry)
        FlushCache(*cache);
    LockFreeNode* holder = s_GroupPool.PopAll();
    while (holder != nullptr)
    {
        LockFreeNode* next = holder->GetNext();
        FreeGroupChain(static_cast<JobGroup*>(static_cast<LockFreeQueueNode*>(holder)->GetPayload(0)));
        holder = next;
    }
    LockFreeNode* head = s_JobNodePool.PopAll();
    while (head != nullptr)
    {
        LockFreeNode* next = head->GetNext();
        FreeNodeChain(RestOfNodeBatch(head));
        MORIX_FREE(kMemThread, head);
        s_AllocatedJobNodes.fetch_sub(1);
        head = next;
    }
}

uint32_t GetAllocatedJobGroupCount() { return s_AllocatedGroups.load(); }

uint32_t GetAllocatedJobNodeCount() { return s_AllocatedJobNodes.load(); }
} // namespace morix

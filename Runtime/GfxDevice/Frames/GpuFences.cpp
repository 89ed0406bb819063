#include "Runtime/GfxDevice/Frames/GpuFences.h"

#include <cstring>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GpuFencePolling.h"

namespace morix
{
namespace
{
// Records are cut one at a time from blocks of consecutive records, so that a poll walks its
// list through neighbouring memory whatever the heap's free lists looked like when the records
// were made (one allocation each scattered them after a busy heap: the poll 3x slower). A block
// is aligned to its size, so a record finds its block's header from its own address; the header
// counts the records cut and not yet freed, and the last free gives the block back.
constexpr size_t kGpuFenceBlockBytes = 4096;

struct alignas(16) GpuFenceBlock
{
    std::atomic<int32_t> liveRecords{0};
};

constexpr size_t kGpuFenceBlockHeaderBytes =
    (sizeof(GpuFenceBlock) + sizeof(GpuFenceRecord) - 1) / sizeof(GpuFenceRecord) * sizeof(GpuFenceRecord);
constexpr int32_t kGpuFenceRecordsPerBlock =
    static_cast<int32_t>((kGpuFenceBlockBytes - kGpuFenceBlockHeaderBytes) / sizeof(GpuFenceRecord));
static_assert(kGpuFenceBlockHeaderBytes % alignof(GpuFenceRecord) == 0, "records in a block keep their alignment");

GpuFenceBlock* BlockOfRecord(GpuFenceRecord* fence)
{
    return reinterpret_cast<GpuFenceBlock*>(reinterpret_cast<uintptr_t>(fence) & ~(uintptr_t(kGpuFenceBlockBytes) - 1));
}
} // namespace

class GpuFenceManager
{
public:
    LockFreeStack pool;
    LockFreeStack pendingA;
    LockFreeStack pendingB;
    std::atomic<LockFreeStack*> currentPending{&pendingA};
    // The block records are being cut from, and how many it has given; any thread may grow the pool.
    Mutex growth;
    GpuFenceBlock* block = nullptr;
    int32_t cutFromBlock = kGpuFenceRecordsPerBlock;
};

namespace
{
std::atomic<GpuFenceManager*> s_GpuFenceManager{nullptr};

GpuFenceRecord* AllocateGpuFenceRecord(GpuFenceManager& manager)
{
    void* memory = nullptr;
    {
        MutexLock lock(manager.growth);
        if (manager.cutFromBlock == kGpuFenceRecordsPerBlock)
        {
            void* block = MORIX_MALLOC_ALIGNED(kMemGfxDevice, kGpuFenceBlockBytes, kGpuFenceBlockBytes);
            manager.block = new (block) GpuFenceBlock{};
            manager.cutFromBlock = 0;
        }
        manager.block->liveRecords.fetch_add(1, std::memory_order_relaxed);
        memory =
            reinterpret_cast<uint8_t*>(manager.block) + kGpuFenceBlockHeaderBytes + size_t(manager.cutFromBlock) * sizeof(GpuFenceRecord);
        ++manager.cutFromBlock;
    }
    std::memset(memory, 0, sizeof(GpuFenceRecord));
    GpuFenceRecord* fence = new (memory) GpuFenceRecord{};
    fence->referenceCount.store(0, std::memory_order_relaxed);
    fence->version.store(1, std::memory_order_relaxed);
    return fence;
}

void FreeGpuFenceRecord(GpuFenceRecord* fence)
{
    GpuFenceBlock* block = BlockOfRecord(fence);
    fence->~GpuFenceRecord();
    // The manager cuts no more records from a block once any is freed: frees happen only while
    // and after it goes.
    if (block->liveRecords.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    block->~GpuFenceBlock();
    MORIX_FREE(kMemGfxDevice, block);
}

GpuFenceRecord* FenceOfLink(LockFreeNode* node) { return reinterpret_cast<GpuFenceRecord*>(node); }

void PollTheGpuFenceManager()
{
    if (GpuFenceManager* manager = s_GpuFenceManager.load(std::memory_order_acquire))
        PollGpuFences(*manager);
}

int CountGpuFenceLinks(const LockFreeStack& stack)
{
    // Walks a copy of the head: a snapshot, valid while no thread changes the stack.
    int count = 0;
    LockFreeStack& walked = const_cast<LockFreeStack&>(stack);
    LockFreeNode* first = walked.PopAll();
    LockFreeNode* last = nullptr;
    for (LockFreeNode* node = first; node != nullptr; node = node->GetNext())
    {
        ++count;
        last = node;
    }
    if (first != nullptr)
        walked.PushRange(first, last);
    return count;
}
} // namespace

GpuFenceManager* CreateGpuFenceManager()
{
    if (GpuFenceManager* existing = s_GpuFenceManager.load(std::memory_order_acquire))
        return existing;
    GpuFenceManager* manager = MORIX_NEW(GpuFenceManager, kMemGfxDevice);
    for (int i = 0; i < kInitialGpuFencePoolSize; ++i)
        manager->pool.Push(&AllocateGpuFenceRecord(*manager)->link);
    s_GpuFenceManager.store(manager, std::memory_order_release);
    SetGpuFencePoller(&PollTheGpuFenceManager);
    return manager;
}

void DestroyGpuFenceManager()
{
    GpuFenceManager* manager = s_GpuFenceManager.exchange(nullptr, std::memory_order_acq_rel);
    if (manager == nullptr)
        return;
    SetGpuFencePoller(nullptr);
    while (LockFreeNode* node = manager->pool.Pop())
        FreeGpuFenceRecord(FenceOfLink(node));
    // Pending records keep living: whoever still holds them frees them with the last release.
    MORIX_DELETE(manager, kMemGfxDevice);
}

GpuFenceManager* GetGpuFenceManager() { return s_GpuFenceManager.load(std::memory_order_acquire); }

GpuFenceRecord* AcquireGpuFence(GpuFenceManager& manager, int holderReferences)
{
    LockFreeNode* node = manager.pool.Pop();
    GpuFenceRecord* fence = node != nullptr ? FenceOfLink(node) : AllocateGpuFenceRecord(manager);
    fence->referenceCount.fetch_add(1 + (holderReferences > 0 ? holderReferences : 0), std::memory_order_acq_rel);
    manager.currentPending.load(std::memory_order_acquire)->Push(&fence->link);
    return fence;
}

void AddGpuFenceReference(GpuFenceRecord* fence) { fence->referenceCount.fetch_add(1, std::memory_order_acq_rel); }

void ReleaseGpuFenceReference(GpuFenceRecord* fence)
{
    if (fence->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (GfxDevice* backend = BackendGfxDevice(); backend != nullptr && fence->deviceFence != 0)
        backend->ReleaseGpuFence(fence->deviceFence);
    fence->deviceFence = 0;
    if (GpuFenceManager* manager = s_GpuFenceManager.load(std::memory_order_acquire))
        manager->pool.Push(&fence->link);
    else
        FreeGpuFenceRecord(fence);
}

bool GpuFenceHasPassed(const GpuFenceRecord* fence)
{
    GfxDevice* backend = BackendGfxDevice();
    return backend == nullptr || backend->HasGpuFencePassed(fence->deviceFence);
}

void PollGpuFences(GpuFenceManager& manager)
{
    LockFreeStack* current = manager.currentPending.load(std::memory_order_acquire);
    LockFreeStack* other = current == &manager.pendingA ? &manager.pendingB : &manager.pendingA;
    // The list is taken in one swap and the fences not passed go back in one: only this thread
    // pops the pending lists, so the chain is walked without further atomics. A fence pushed
    // after the swap waits in the old list, which the next poll drains.
    GfxDevice* backend = BackendGfxDevice();
    LockFreeNodeChain kept;
    LockFreeNode* node = current->PopAll();
    while (node != nullptr)
    {
        LockFreeNode* next = node->GetNext();
        GpuFenceRecord* fence = FenceOfLink(node);
        if (backend != nullptr && !backend->HasGpuFencePassed(fence->deviceFence))
        {
            kept.Append(node);
        }
        else
        {
            fence->version.fetch_add(1, std::memory_order_acq_rel);
            ReleaseGpuFenceReference(fence);
        }
        node = next;
    }
    if (kept.first != nullptr)
        other->PushRange(kept.first, kept.last);
    manager.currentPending.store(other, std::memory_order_release);
}

int GetPooledGpuFenceCount(const GpuFenceManager& manager) { return CountGpuFenceLinks(manager.pool); }
int GetPendingGpuFenceCount(const GpuFenceManager& manager)
{
    return CountGpuFenceLinks(manager.pendingA) + CountGpuFenceLinks(manager.pendingB);
}
} // namespace morix

#include "Runtime/GfxDevice/Frames/GpuFences.h"

#include <cstring>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GpuFencePolling.h"

namespace morix
{
class GpuFenceManager
{
public:
    LockFreeStack pool;
    LockFreeStack pendingA;
    LockFreeStack pendingB;
    std::atomic<LockFreeStack*> currentPending{&pendingA};
};

namespace
{
std::atomic<GpuFenceManager*> s_GpuFenceManager{nullptr};

GpuFenceRecord* AllocateGpuFenceRecord()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(GpuFenceRecord), alignof(GpuFenceRecord));
    std::memset(memory, 0, sizeof(GpuFenceRecord));
    GpuFenceRecord* fence = new (memory) GpuFenceRecord{};
    fence->referenceCount.store(0, std::memory_order_relaxed);
    fence->version.store(1, std::memory_order_relaxed);
    return fence;
}

void FreeGpuFenceRecord(GpuFenceRecord* fence)
{
    fence->~GpuFenceRecord();
    MORIX_FREE(kMemGfxDevice, fence);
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
        manager->pool.Push(&AllocateGpuFenceRecord()->link);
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
    GpuFenceRecord* fence = node != nullptr ? FenceOfLink(node) : AllocateGpuFenceRecord();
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

/*
 * Delays the release of graphics items by passing them through two lock-free queues.
 * ScheduleDeferredRelease wraps an item in a node and puts it on one of the queues.
 * ProcessDeferredReleases empties the current queue and then switches to the other. The record
 * with both queues hangs from one static holder, which the registered start-up entry fills and
 * empties, so its null pointer tells the other functions that no queues exist.
 */
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"

#include <new>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
StaticObjectHolder MakeHolder()
{
    StaticObjectHolder holder;
    InitializeStaticObjectHolder(holder, kMemDefault, "GfxDevice", "DeferredReleaseQueues");
    return holder;
}

// Defined before the entry below, so the holder is filled in by the time the entry is constructed
// with its address.
StaticObjectHolder s_Holder = MakeHolder();
RegisterRuntimeInitializeAndCleanup s_Entry(&CreateDeferredReleaseQueues, &DestroyDeferredReleaseQueues, kRuntimeInitializeOrderDefault,
                                            &s_Holder);

// Releases every item of the current queue, oldest first, and frees their nodes.
void DrainCurrentQueue(DeferredReleaseQueues& queues)
{
    LockFreeQueue* queue = queues.queues[queues.currentIndex % 2];
    if (queue == nullptr)
        return;
    // The queue is tested again after each release, so an item whose Release schedules another on
    // the current queue has that one released in this same pass.
    while (!queue->IsEmpty())
    {
        LockFreeQueueNode* node = queue->Dequeue();
        if (node == nullptr)
            break;
        // A node without an item is still freed.
        if (DeferredReleaseItem* item = static_cast<DeferredReleaseItem*>(node->GetPayload(kDeferredReleaseItemWord)))
            item->Release();
        FreeWithLabel(node, kMemThread);
    }
}
} // namespace

void CreateDeferredReleaseQueues(void* userData)
{
    StaticObjectHolder& holder = *static_cast<StaticObjectHolder*>(userData);
    if (holder.instance != nullptr)
        return;
    void* block = AllocateWithLabel(sizeof(DeferredReleaseQueues), static_cast<size_t>(holder.alignment), holder.label, kAllocateOptionNone,
                                    __FILE__, __LINE__);
    if (block != nullptr)
    {
        DeferredReleaseQueues* queues = new (block) DeferredReleaseQueues();
        queues->currentIndex = 0;
        queues->queues[0] = CreateLockFreeQueue(kMemThread);
        queues->queues[1] = CreateLockFreeQueue(kMemThread);
    }
    // After a failed allocation this stores null, and ScheduleDeferredRelease then releases items
    // at once.
    holder.instance = block;
}

void DestroyDeferredReleaseQueues(void* userData)
{
    StaticObjectHolder& holder = *static_cast<StaticObjectHolder*>(userData);
    DeferredReleaseQueues* queues = static_cast<DeferredReleaseQueues*>(holder.instance);
    if (queues != nullptr)
    {
        DrainCurrentQueue(*queues);
        // With current index 1, queue 1 is drained, then queue 0, and the second step brings the
        // index back to 1.
        queues->currentIndex = (queues->currentIndex + 1) % 2;
        DrainCurrentQueue(*queues);
        queues->currentIndex = (queues->currentIndex + 1) % 2;
        for (LockFreeQueue*& queue : queues->queues)
        {
            if (queue != nullptr)
                DestroyLockFreeQueue(queue, kMemThread);
            queue = nullptr;
        }
        // The record was built by placement new in a labelled block, so it is destroyed and freed
        // in two steps.
        queues->~DeferredReleaseQueues();
        FreeWithLabel(queues, holder.label);
    }
    holder.instance = nullptr;
}

void ScheduleDeferredRelease(DeferredReleaseItem* item, bool nextFrame)
{
    if (item == nullptr)
        return;
    DeferredReleaseQueues* queues = GetDeferredReleaseQueues();
    if (queues == nullptr)
    {
        item->Release();
        return;
    }
    // Pairs with the release store in ProcessDeferredReleases.
    const int32_t current = __atomic_load_n(&queues->currentIndex, __ATOMIC_ACQUIRE);
    // With current index 1, nextFrame gives (1 + 1) & 1 = 0, otherwise 1.
    const int32_t index = nextFrame ? ((current + 1) & 1) : (current & 1);
    LockFreeQueue* queue = queues->queues[index];
    void* block = queue != nullptr ? MORIX_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode)) : nullptr;
    if (block == nullptr)
    {
        // Without a queue or a node the item cannot wait, so it is released here rather than lost.
        item->Release();
        return;
    }
    LockFreeQueueNode* node = new (block) LockFreeQueueNode();
    node->SetPayload(kDeferredReleaseItemWord, item);
    queue->Enqueue(node);
}

void ProcessDeferredReleases()
{
    DeferredReleaseQueues* queues = GetDeferredReleaseQueues();
    if (queues == nullptr)
        return;
    DrainCurrentQueue(*queues);
    // Switching only after the drain is what delays nextFrame items: one put on queue 1 while 0 is
    // current survives this call and goes in the next.
    __atomic_store_n(&queues->currentIndex, (queues->currentIndex + 1) & 1, __ATOMIC_RELEASE);
}

DeferredReleaseQueues* GetDeferredReleaseQueues() { return static_cast<DeferredReleaseQueues*>(s_Holder.instance); }

StaticObjectHolder& GetDeferredReleaseQueuesHolder() { return s_Holder; }

} // namespace morix

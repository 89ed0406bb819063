#pragma once
// The graphics deferred-release queues: resources the device may still be using are handed
// over as items and released once it no longer can. There are two lock-free queues, the
// current one and the other; once per frame the device releases the current queue's items
// and makes the other queue current, so an item queued on the other queue waits a frame more.
//
// The record lives from the start-up pass (order 0) to the clean-up pass, which releases
// every item still queued: the current queue's first, then the other's. A queue node is a
// LockFreeQueueNode made under "Thread" whose first payload word is the item.
//
// Threads: any thread enqueues; the main thread releases, creates and destroys.

#include <cstdint>

#include "Foundation/Startup/StaticObjectHolder.h"

namespace morix
{
class LockFreeQueue;

// One deferred release. Its first virtual operation releases what it holds and then the item
// itself.
//
//     ScheduleDeferredRelease(MORIX_NEW(FreeTableItem, kMemGfxDevice, oldTable), true);
class DeferredReleaseItem
{
public:
    virtual void Release() = 0;

protected:
    virtual ~DeferredReleaseItem() = default;
};

struct DeferredReleaseQueues
{
    // The current queue, 0 or 1.
    int32_t currentIndex = 0;
    LockFreeQueue* queues[2] = {nullptr, nullptr};
};

// The start-up entry's pair over a holder (label "Default", alignment 16): the record made
// with both queues (label "Thread") unless the holder has one already; every queued item
// released, current queue first, then the queues and the record freed and the holder emptied.
// A holder whose record cannot be allocated stays empty.
void CreateDeferredReleaseQueues(void* holder);
void DestroyDeferredReleaseQueues(void* holder);

// The process's record, null outside the start-up and clean-up passes, and its holder.
DeferredReleaseQueues* GetDeferredReleaseQueues();
StaticObjectHolder& GetDeferredReleaseQueuesHolder();

// The payload word of a queue node that holds its item.
constexpr int kDeferredReleaseItemWord = 0;

// Queues the item on the current queue, or with nextFrame on the other one, so that it is
// released at the end of the next frame rather than this one. Any thread. Without the record
// (outside the start-up and clean-up passes) the item is released at once.
void ScheduleDeferredRelease(DeferredReleaseItem* item, bool nextFrame);
// Releases the current queue's items in the order they came, then makes the other queue
// current. Main thread, once per frame (the frame position after rendering).
void ProcessDeferredReleases();
} // namespace morix

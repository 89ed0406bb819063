#pragma once
// GPU fences: records that order GPU work between queues. Scripts, command buffers and the
// render thread share a record, so its life is a reference count; records are recycled through
// a lock-free pool and never returned to the allocator while the manager lives. A record sits
// in the current pending list from acquisition until a poll sees its device fence pass; that
// poll bumps its version and drops the reference acquisition gave it.
//
// Threads: any thread acquires, adds and releases references; one thread at a time polls (the
// main thread in its frame step, or whichever thread syncs the device's jobs). The manager is
// created and destroyed on the main thread while no other thread uses it.

#include <atomic>
#include <cstdint>

#include "Foundation/LockFree/LockFreeStack.h"

namespace morix
{
struct alignas(16) GpuFenceRecord
{
    LockFreeNode link;
    // Room for a wider link; the record keeps its 48-byte size for native callers.
    uint8_t reservedLink[24];
    // The back-end device's fence, set when a device inserts the fence; 0 for none.
    uint64_t deviceFence;
    std::atomic<int32_t> referenceCount;
    // Starts at 1; +1 each time a poll sees the fence pass; kept when the record is reused.
    std::atomic<int32_t> version;
};
static_assert(sizeof(GpuFenceRecord) == 48 && alignof(GpuFenceRecord) == 16, "a fence record is 48 bytes, aligned to 16");

class GpuFenceManager;

constexpr int kInitialGpuFencePoolSize = 32;

// Makes the one manager (filling the pool with 32 records) and installs its per-frame poll;
// a second call returns the existing one.
GpuFenceManager* CreateGpuFenceManager();
// Frees the pool's records and the manager and removes the poll. Records still pending or held
// elsewhere are not freed here: their last release frees them.
void DestroyGpuFenceManager();
GpuFenceManager* GetGpuFenceManager();

// A record with one reference (the pending lists'), pushed on the current pending list, plus
// holderReferences for the caller, taken before the push. A poll may pass and recycle the
// record as soon as it is pushed: a caller off the polling thread that keeps the record must
// take its reference here, not with a later AddGpuFenceReference.
GpuFenceRecord* AcquireGpuFence(GpuFenceManager& manager, int holderReferences = 0);
// One more reference, for a holder (a recorded command) that drops it with
// ReleaseGpuFenceReference; the caller must already hold one, or be the polling thread. The record is not pushed again: its link can be in one list at a
// time, and the reference acquisition gave already keeps it pending until it passes.
void AddGpuFenceReference(GpuFenceRecord* fence);
// Drops one reference; the last releases the device fence on the back-end device and returns
// the record to the pool (or frees it when the manager is gone).
void ReleaseGpuFenceReference(GpuFenceRecord* fence);
// Drains the current pending list: fences not passed move to the other list, which becomes
// current; passed ones get version + 1 and lose one reference.
void PollGpuFences(GpuFenceManager& manager);
// Whether the back-end device says the fence has passed (true without a back-end device).
bool GpuFenceHasPassed(const GpuFenceRecord* fence);

// For tests: records now in the pool, and pending in either list (each walk is a snapshot that
// needs the manager idle).
int GetPooledGpuFenceCount(const GpuFenceManager& manager);
int GetPendingGpuFenceCount(const GpuFenceManager& manager);
} // namespace morix

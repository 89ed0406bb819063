/*
 * Hands out port records from one lock-free free list per size class and makes a new one only when
 * that list is empty. Grow, below the last class, is an Acquire of the next class, a copy and a
 * Release. The calls share one static state, whose counters tell records made from records in use.
 * Finding a list empty raises a flag in Acquire, and TopUp does nothing until that flag is set.
 */
#include "Runtime/Director/PlayablePorts.h"

#include <atomic>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
// totals counts records made and not freed, pooled or in use; outstanding counts those handed out.
// Relaxed atomics are enough, since records pass between threads through the free lists and not
// through these numbers.
struct PortsPoolState
{
    LockFreeStack freeLists[PlayablePortsPool::kClassCount];
    std::atomic<int32_t> totals[PlayablePortsPool::kClassCount] = {};
    std::atomic<int32_t> outstanding[PlayablePortsPool::kClassCount] = {};
    std::atomic<bool> grew{false};
    float scale = 1.0f;
};

PortsPoolState s_Pool;

bool ValidClass(int32_t sizeClass) { return sizeClass >= 0 && sizeClass < PlayablePortsPool::kClassCount; }

// Counts the new record as outstanding at once, which suits Acquire; TopUp takes that count back
// before it pools the record.
PlayablePorts* NewRecord(int32_t sizeClass)
{
    PlayablePorts* record = MORIX_NEW(PlayablePorts, kMemDirector);
    if (record == nullptr)
        return nullptr;
    record->link.next = nullptr;
    record->sizeClass = sizeClass;
    // For class 2 this is 4 << 2 = 16 entries, or 256 bytes per array.
    const size_t room = size_t{4} << sizeClass;
    record->inputs.reserve(room);
    record->outputs.reserve(room);
    s_Pool.totals[sizeClass].fetch_add(1, std::memory_order_relaxed);
    s_Pool.outstanding[sizeClass].fetch_add(1, std::memory_order_relaxed);
    return record;
}

void FreePool(void*) { PlayablePortsPool::FreeAll(); }

RegisterRuntimeInitializeAndCleanup s_PortsPoolCleanup(nullptr, FreePool, kRuntimeInitializeOrderDefault);
} // namespace

PlayablePorts* PlayablePortsPool::Acquire(int32_t sizeClass)
{
    if (!ValidClass(sizeClass))
        return nullptr;
    // The cast from node to record holds only while link is the first member of PlayablePorts;
    // FreeAll relies on the same layout.
    PlayablePorts* record = reinterpret_cast<PlayablePorts*>(s_Pool.freeLists[sizeClass].Pop());
    if (record != nullptr)
        s_Pool.outstanding[sizeClass].fetch_add(1, std::memory_order_relaxed);
    else
    {
        record = NewRecord(sizeClass);
        s_Pool.grew.store(true, std::memory_order_relaxed);
        if (record == nullptr)
            return nullptr;
    }
    // Release leaves the old entries in place, so without this a reused record would show its new
    // owner another playable's peers.
    record->inputs.resize_uninitialized(0);
    record->outputs.resize_uninitialized(0);
    return record;
}

void PlayablePortsPool::Release(PlayablePorts* record)
{
    if (record == nullptr)
        return;
    // The push comes last: once pooled, the record can be popped by another thread and must not be
    // touched here.
    s_Pool.outstanding[record->sizeClass].fetch_sub(1, std::memory_order_relaxed);
    s_Pool.freeLists[record->sizeClass].Push(&record->link);
}

PlayablePorts* PlayablePortsPool::Grow(PlayablePorts* record)
{
    if (record == nullptr)
        return nullptr;
    if (record->sizeClass >= kClassCount - 1)
    {
        if (record->inputs.capacity() != 0)
            record->inputs.reserve(record->inputs.capacity() * 2);
        if (record->outputs.capacity() != 0)
            record->outputs.reserve(record->outputs.capacity() * 2);
        return record;
    }
    PlayablePorts* grown = Acquire(record->sizeClass + 1);
    // With no larger record to be had, the old one comes back unchanged and still in use.
    if (grown == nullptr)
        return record;
    // Copied before the release, because a pooled record may be reused at once.
    grown->inputs.assign(record->inputs.begin(), record->inputs.end());
    grown->outputs.assign(record->outputs.begin(), record->outputs.end());
    Release(record);
    return grown;
}

void PlayablePortsPool::TopUp()
{
    if (!s_Pool.grew.load(std::memory_order_relaxed))
        return;
    for (int32_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass)
    {
        const int32_t total = s_Pool.totals[sizeClass].load(std::memory_order_relaxed);
        if (total <= 0 || !s_Pool.freeLists[sizeClass].IsEmpty())
            continue;
        // total was read before the loop, so NewRecord's increments do not extend it: 3 records
        // made and a scale of 1 give 3 more, 6 in all.
        const int32_t count = static_cast<int32_t>(static_cast<float>(total) * s_Pool.scale);
        for (int32_t i = 0; i < count; ++i)
        {
            PlayablePorts* record = NewRecord(sizeClass);
            if (record == nullptr)
                break;
            s_Pool.outstanding[sizeClass].fetch_sub(1, std::memory_order_relaxed);
            s_Pool.freeLists[sizeClass].Push(&record->link);
        }
    }
    s_Pool.grew.store(false, std::memory_order_relaxed);
}

void PlayablePortsPool::FreeAll()
{
    for (int32_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass)
    {
        LockFreeNode* node = s_Pool.freeLists[sizeClass].PopAll();
        while (node != nullptr)
        {
            // The node lies inside the record, so its successor is read before the delete.
            LockFreeNode* next = node->GetNext();
            PlayablePorts* record = reinterpret_cast<PlayablePorts*>(node);
            s_Pool.totals[sizeClass].fetch_sub(1, std::memory_order_relaxed);
            MORIX_DELETE(record, kMemDirector);
            node = next;
        }
    }
}

void PlayablePortsPool::Reset()
{
    for (int32_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass)
    {
        s_Pool.totals[sizeClass].store(0, std::memory_order_relaxed);
        s_Pool.outstanding[sizeClass].store(0, std::memory_order_relaxed);
    }
    s_Pool.grew.store(false, std::memory_order_relaxed);
    s_Pool.scale = 1.0f;
}

int32_t PlayablePortsPool::GetTotal(int32_t sizeClass)
{
    return ValidClass(sizeClass) ? s_Pool.totals[sizeClass].load(std::memory_order_relaxed) : 0;
}
int32_t PlayablePortsPool::GetOutstanding(int32_t sizeClass)
{
    return ValidClass(sizeClass) ? s_Pool.outstanding[sizeClass].load(std::memory_order_relaxed) : 0;
}
bool PlayablePortsPool::HasGrown() { return s_Pool.grew.load(std::memory_order_relaxed); }
} // namespace morix

/*
 * Jobs get their record as an untyped pointer and count into atomics, so several workers can run
 * them at once. HitIndex and CompleteIndexHits cast to the same IndexHits, which must outlive the
 * group.
 */
#pragma once
// What the job queue tests share: a queue of their own, a counting job, and a record of which
// indices of a for-each group ran and where its completion ran.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Threads/MainThread.h"

namespace morix::test
{
inline constexpr const char* kTestQueueName = "Test Jobs";

inline std::unique_ptr<JobWorkerQueue> MakeTestJobQueue(int32_t workers)
{
    return std::make_unique<JobWorkerQueue>(workers, 64 * 1024, -1, 0, kTestQueueName, "Worker Thread");
}

inline void IncrementCounter(void* userData) { static_cast<std::atomic<int>*>(userData)->fetch_add(1); }

struct IndexHits
{
    explicit IndexHits(uint32_t count) : hits(count) {}
    std::vector<std::atomic<int>> hits;
    std::atomic<int> outOfRange{0};
    std::atomic<int> completions{0};
    // -1 means no completion has stored a total yet, as distinct from 0 for an empty group.
    std::atomic<int> hitsSeenByCompletion{-1};
    std::atomic<bool> completedOnMainThread{false};

    // Fails on a skipped or repeated index; with no indices, only outOfRange decides.
    bool EveryIndexOnce() const
    {
        for (const std::atomic<int>& hit : hits)
            if (hit.load() != 1)
                return false;
        return outOfRange.load() == 0;
    }
};

inline void HitIndex(void* userData, uint32_t index)
{
    IndexHits* record = static_cast<IndexHits*>(userData);
    // With a count of 4, index 4 adds to outOfRange instead of writing past the vector.
    if (index < record->hits.size())
        record->hits[index].fetch_add(1);
    else
        record->outOfRange.fetch_add(1);
}

inline void CompleteIndexHits(void* userData)
{
    IndexHits* record = static_cast<IndexHits*>(userData);
    int total = 0;
    for (const std::atomic<int>& hit : record->hits)
        total += hit.load();
    record->hitsSeenByCompletion.store(total);
    record->completedOnMainThread.store(CurrentThreadIsMainThread());
    // Raised last, so a thread that sees the new count also sees both results stored above.
    record->completions.fetch_add(1);
}
} // namespace morix::test

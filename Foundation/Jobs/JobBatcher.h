#pragma once
// Collects many small job groups and hands them to the main queue's deferred queue in one
// operation, so hundreds of jobs cost one queue append and one wake-up.
//
// A batcher is a plain value owned by one thread at a time (usually on its stack); the
// handles it gives out may be waited on by any thread, but a group only starts once the
// batch has been flushed or a waiter claims it.

#include <cstdint>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
class JobWorkerQueue;

class JobBatcher
{
public:
    enum InitFlags : uint32_t
    {
        kFlagNone = 0,
        // Jobs named without a dependency get none (else the main queue's no-dependency group).
        kFlagNoDefaultDependency = 2,
    };
    static constexpr int32_t kNeverFlush = -1;
    static constexpr int32_t kFlushPerWorkerCount = -2;

    JobBatcher() = default;
    ~JobBatcher() = default;
    JobBatcher(const JobBatcher&) = delete;
    JobBatcher& operator=(const JobBatcher&) = delete;

    // -1 never flushes by itself; -2 flushes every main-queue-worker-count jobs.
    void Init(InitFlags flags, int32_t batchSize);

    // Each returns the jobs collected since the last flush, or 0 when this call flushed. On a
    // queue that has shut down nothing is added (logged) and handleOut is left empty, as
    // without a job system: a batch flushed there would drop its jobs behind handles that
    // look scheduled.
    uint32_t Add(JobGroupHandle& handleOut, JobFunction function, void* userData, const JobGroupHandle& dependency = JobGroupHandle{});
    uint32_t AddIterations(JobGroupHandle& handleOut, JobForEachFunction function, void* userData, uint32_t count,
                           JobFunction completion = nullptr, const JobGroupHandle& dependency = JobGroupHandle{});
    // The same for work that must not be lost: when nothing was added (no job system, a queue
    // that has shut down, a group refused) the work runs on the calling thread, after the
    // dependency, and handleOut is left empty. Without a job system nothing is logged.
    void AddOrRunHere(JobGroupHandle& handleOut, JobFunction function, void* userData, const JobGroupHandle& dependency = JobGroupHandle{});
    void AddIterationsOrRunHere(JobGroupHandle& handleOut, JobForEachFunction function, void* userData, uint32_t count,
                                JobFunction completion = nullptr, const JobGroupHandle& dependency = JobGroupHandle{});
    // Appends a group the caller made with the queue's batch-form creators.
    uint32_t AddGroup(JobWorkerQueue* queue, JobGroupHandle& handleOut, JobGroup* group, uint32_t jobCount);

    void Flush();
    void FinalFlush() { Flush(); }

    // One handle that completes after all the given ones.
    static void CombineDependencies(JobGroupHandle& handleOut, JobBatcher& batcher, const JobGroupHandle* handles, uint32_t count);

    int32_t GetBatchSize() const { return m_BatchSize; }
    uint32_t GetJobCount() const { return m_JobCount; }

private:
    uint32_t Append(JobGroup* group, uint32_t jobCount, JobGroupHandle& handleOut);
    JobGroupHandle ResolveDependency(const JobGroupHandle& given) const;

    JobGroup* m_FirstGroup = nullptr;
    JobGroup* m_LastGroup = nullptr;
    JobGroup* m_DefaultDependency = nullptr;
    uint32_t m_DefaultDependencyVersion = 0;
    int32_t m_BatchSize = kNeverFlush;
    uint32_t m_JobCount = 0;
};
MORIX_ENUM_FLAGS(JobBatcher::InitFlags);
} // namespace morix

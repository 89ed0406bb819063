/*
 * Gathers job groups into a chain and passes the whole chain to the main queue in one
 * ScheduleGroupChain call. Add and AddIterations wait out and clear the output handle, resolve the
 * dependency, have the queue create a group, and leave the bookkeeping to Append, which flushes
 * once enough jobs are collected. The OrRunHere forms take an empty output handle to mean that
 * nothing was added and run the work on the calling thread. The members are unlocked and the
 * destructor does not flush, so the owning thread must call Flush before it drops the batcher.
 */
#include "Foundation/Jobs/JobBatcher.h"

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
struct CombinedDependencies
{
    uint32_t count;
    // Keeps the header at 8 bytes, so the handles placed right behind it are aligned for their
    // group pointer.
    uint32_t reserved;
    JobGroupHandle* Entries() { return reinterpret_cast<JobGroupHandle*>(this + 1); }
};

// Job body behind a combined handle: waits for the listed groups in turn, then frees the list. It
// owns the list, so it may run only once for each one.
void SyncCombinedDependencies(void* userData)
{
    CombinedDependencies* list = static_cast<CombinedDependencies*>(userData);
    for (uint32_t i = 0; i < list->count; ++i)
    {
        JobGroupHandle& handle = list->Entries()[i];
        if (handle.IsSet())
            SyncJobGroup(handle);
    }
    MORIX_FREE(kMemTempJobAlloc, list);
}

// The pointer alone is not enough: groups are recycled through a pool, so one address with two
// versions names two different pieces of work.
bool SameHandle(const JobGroupHandle& a, const JobGroupHandle& b) { return a.group == b.group && a.version == b.version; }

// The main queue when it still takes work; null (logged) without one or after its shutdown.
JobWorkerQueue* QueueForBatch(bool oneJob)
{
    JobWorkerQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        if (oneJob)
            MORIX_LOG_ERROR("A job was added to a batch without a job system; it was not scheduled");
        else
            MORIX_LOG_ERROR("Jobs were added to a batch without a job system; they were not scheduled");
        return nullptr;
    }
    if (queue->GetShutdownMode() != JobWorkerQueue::kRunning)
    {
        MORIX_LOG_ERROR("%s added to a batch after the job queue '%s' was shut down; %s not scheduled", oneJob ? "A job was" : "Jobs were",
                        queue->GetProfilerGroupName(), oneJob ? "it was" : "they were");
        return nullptr;
    }
    return queue;
}
} // namespace

void JobBatcher::Init(InitFlags flags, int32_t batchSize)
{
    // Groups still pending are forgotten here, not scheduled, so a batcher in use must be flushed
    // before it is initialised again.
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobCount = 0;
    m_DefaultDependency = nullptr;
    m_DefaultDependencyVersion = 0;
    // Without a job system the default stays empty as well, as if the flag had been given.
    if (!HasAnyFlag(flags, kFlagNoDefaultDependency))
    {
        if (JobWorkerQueue* queue = GetJobQueue())
        {
            const JobGroupHandle none = queue->GetNoDependencyHandle();
            m_DefaultDependency = none.group;
            m_DefaultDependencyVersion = none.version;
        }
    }
    // With 8 workers the batch flushes at 8 jobs; with none the size becomes 1, so each added job
    // flushes at once.
    if (batchSize == kFlushPerWorkerCount)
    {
        const int32_t workers = GetJobWorkerCount();
        batchSize = workers > 0 ? workers : 1;
    }
    else if (batchSize < 1 && batchSize != kNeverFlush)
    {
        MORIX_LOG_ERROR("A job batcher cannot flush every %d jobs; it flushes only when asked", batchSize);
        batchSize = kNeverFlush;
    }
    m_BatchSize = batchSize;
}

JobGroupHandle JobBatcher::ResolveDependency(const JobGroupHandle& given) const
{
    // The result can still be empty, when the default itself is.
    return given.IsSet() ? given : JobGroupHandle{m_DefaultDependency, m_DefaultDependencyVersion};
}

// Records the new end of the chain but does not link it: the group must already be joined to the
// previous last one.
uint32_t JobBatcher::Append(JobGroup* group, uint32_t jobCount, JobGroupHandle& handleOut)
{
    // Taken before any flush, while the group has not yet been handed to the queue.
    handleOut = JobWorkerQueue::MakeHandle(group);
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    m_LastGroup = group;
    const uint32_t before = m_JobCount;
    m_JobCount += jobCount;
    const bool overflowed = m_JobCount < before;
    // Jobs are counted, not groups, and a group is never split. With a batch size of 4 and 3 jobs
    // pending, adding 5 iterations gives 8, so all 8 are flushed together.
    if (m_BatchSize != kNeverFlush && m_JobCount >= static_cast<uint32_t>(m_BatchSize) && !overflowed)
    {
        Flush();
        return 0;
    }
    return m_JobCount;
}

uint32_t JobBatcher::Add(JobGroupHandle& handleOut, JobFunction function, void* userData, const JobGroupHandle& dependency)
{
    const JobGroupHandle after = dependency;
    // This also empties handleOut, so every early return below leaves it empty; AddOrRunHere
    // relies on that.
    if (handleOut.IsSet())
        SyncJobGroup(handleOut);
    JobWorkerQueue* queue = QueueForBatch(true);
    if (queue == nullptr)
        return m_JobCount;
    const JobGroupHandle resolved = ResolveDependency(after);
    JobGroup* group = queue->CreateBatchJobGroup(function, userData, resolved.group, resolved.version, m_LastGroup);
    if (group == nullptr)
        return m_JobCount;
    return Append(group, 1, handleOut);
}

uint32_t JobBatcher::AddIterations(JobGroupHandle& handleOut, JobForEachFunction function, void* userData, uint32_t count,
                                   JobFunction completion, const JobGroupHandle& dependency)
{
    const JobGroupHandle after = dependency;
    if (handleOut.IsSet())
        SyncJobGroup(handleOut);
    // An empty loop adds no group, and its completion is not run here; AddIterationsOrRunHere
    // covers that case.
    if (count == 0)
        return m_JobCount;
    JobWorkerQueue* queue = QueueForBatch(false);
    if (queue == nullptr)
        return m_JobCount;
    const JobGroupHandle resolved = ResolveDependency(after);
    JobGroup* group = queue->CreateBatchForEachGroup(function, userData, count, completion, resolved.group, resolved.version, m_LastGroup);
    if (group == nullptr)
        return m_JobCount;
    return Append(group, count, handleOut);
}

void JobBatcher::AddOrRunHere(JobGroupHandle& handleOut, JobFunction function, void* userData, const JobGroupHandle& dependency)
{
    // Copied first: the dependency may be handleOut itself.
    const JobGroupHandle after = dependency;
    // Tested before calling Add, which would log an error when there is no job system.
    if (JobQueueExists())
    {
        Add(handleOut, function, userData, after);
        if (handleOut.IsSet())
            return;
    }
    else
        handleOut.Clear();
    RunJobHere(function, userData, after);
}

void JobBatcher::AddIterationsOrRunHere(JobGroupHandle& handleOut, JobForEachFunction function, void* userData, uint32_t count,
                                        JobFunction completion, const JobGroupHandle& dependency)
{
    const JobGroupHandle after = dependency;
    if (JobQueueExists())
    {
        // With a count of 0 this leaves handleOut empty, so the fallback below runs just the
        // completion.
        AddIterations(handleOut, function, userData, count, completion, after);
        if (handleOut.IsSet())
            return;
    }
    else
        handleOut.Clear();
    RunIterationsHere(function, userData, count, completion, after);
}

uint32_t JobBatcher::AddGroup(JobWorkerQueue* queue, JobGroupHandle& handleOut, JobGroup* group, uint32_t jobCount)
{
    (void)queue;
    if (group == nullptr)
        return m_JobCount;
    // The group was created outside this batcher, so its holder is linked behind the last one
    // here, before Append moves m_LastGroup.
    if (m_LastGroup != nullptr)
        m_LastGroup->GetHolder()->SetNext(group->GetHolder());
    return Append(group, jobCount, handleOut);
}

void JobBatcher::Flush()
{
    if (m_FirstGroup != nullptr && m_JobCount > 0)
    {
        if (JobWorkerQueue* queue = GetJobQueue())
            queue->ScheduleGroupChain(m_FirstGroup, m_LastGroup);
        else
            MORIX_LOG_ERROR("A job batch was flushed without a job system; its jobs were dropped");
    }
    // Reset whether or not the chain was scheduled, so the batcher can be filled again straight
    // away.
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobCount = 0;
}

void JobBatcher::CombineDependencies(JobGroupHandle& handleOut, JobBatcher& batcher, const JobGroupHandle* handles, uint32_t count)
{
    if (count == 0 || handles == nullptr)
    {
        handleOut.Clear();
        return;
    }
    bool allSame = true;
    // A single handle skips the loop and counts as all the same, so it is passed through without a
    // new job.
    for (uint32_t i = 1; i < count && allSame; ++i)
        allSame = SameHandle(handles[i], handles[0]);
    if (allSame)
    {
        handleOut = handles[0];
        return;
    }
    // One entry fewer than count, because the first handle becomes the new job's dependency: 4
    // handles need room for 3.
    const size_t size = sizeof(CombinedDependencies) + sizeof(JobGroupHandle) * (count - 1);
    CombinedDependencies* list = static_cast<CombinedDependencies*>(MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16));
    if (list == nullptr)
    {
        // Without the list the only safe combined handle is a finished one.
        for (uint32_t i = 0; i < count; ++i)
        {
            JobGroupHandle copy = handles[i];
            SyncJobGroup(copy);
        }
        handleOut.Clear();
        return;
    }
    list->count = count - 1;
    list->reserved = 0;
    for (uint32_t i = 1; i < count; ++i)
        list->Entries()[i - 1] = handles[i];
    // Copied before handleOut is cleared, since handles may point at handleOut.
    const JobGroupHandle first = handles[0];
    handleOut.Clear();
    batcher.Add(handleOut, &SyncCombinedDependencies, list, first);
    // No job took over the list, so its entries are waited for and its memory is freed on this
    // thread.
    if (!handleOut.IsSet())
        SyncCombinedDependencies(list);
}
} // namespace morix

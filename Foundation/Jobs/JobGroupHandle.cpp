/*
 * Submits work to the main job queue and keeps the resulting group in the handle it was called on.
 * The plain Submit forms pass an empty dependency to their After forms, which go through
 * BeginSubmit: copy the dependency, wait out and clear the handle, fetch the queue. An empty
 * handle afterwards means nothing was scheduled, and the OrRunHere forms then do the work on the
 * calling thread. The combined calls borrow the group field for a list of groups until EndCombined
 * replaces it with one job that waits for them all.
 */
#include "Foundation/Jobs/JobGroupHandle.h"

#include <new>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The list of groups behind a combined handle, followed by its entries.
struct CombinedJobList
{
    // Fixed by BeginCombined; count must never pass it, as the entries sit in the same memory
    // block.
    uint32_t capacity;
    uint32_t count;
    uint32_t submitted;
    uint32_t reserved;

    // The entries start directly behind the 16-byte header, in the same allocation, so freeing the
    // list frees them too.
    JobGroupHandle* Entries() { return reinterpret_cast<JobGroupHandle*>(this + 1); }
};

JobWorkerQueue* MainQueueForSubmit()
{
    JobWorkerQueue* queue = GetJobQueue();
    if (queue == nullptr)
        MORIX_LOG_ERROR("A job was submitted without a job system; it was not scheduled");
    return queue;
}

// The group a new group waits for: the given handle, else none when the caller asks for no
// dependency, else the queue's no-dependency group.
JobGroupHandle ResolveDependency(JobWorkerQueue* queue, const JobGroupHandle* given, JobSubmitFlags flags)
{
    // A set handle wins even over kJobFlagNoDependency; the flag only matters when no dependency
    // was given.
    if (given != nullptr && given->IsSet())
        return *given;
    if (HasAnyFlag(flags, kJobFlagNoDependency))
        return JobGroupHandle{};
    return queue->GetNoDependencyHandle();
}

JobWorkerQueue::ScheduleMode ScheduleModeOf(JobSubmitFlags flags)
{
    // Any bit other than the no-dependency one asks for an immediate start. Flags of 2 leave
    // nothing after masking and are deferred; flags of 3 leave 1 and start at once.
    return HasAnyFlag(flags, ~kJobFlagNoDependency) ? JobWorkerQueue::kScheduleAtOnce : JobWorkerQueue::kScheduleDeferred;
}

JobGroupHandle SubmitMultipleOn(JobWorkerQueue* queue, const JobFunctionAndData* jobs, uint32_t count, const JobGroupHandle* dependency,
                                JobSubmitFlags flags)
{
    const JobGroupHandle after = ResolveDependency(queue, dependency, flags);
    JobGroup* group = queue->CreateGroup(count, after.group, after.version);
    // The empty handle tells the caller that none of the jobs was scheduled.
    if (group == nullptr)
        return JobGroupHandle{};
    // The group is not yet visible to any other thread: its chain is ours to fill.
    JobNode* node = static_cast<JobNode*>(group->jobList.GetHead());
    for (uint32_t i = 0; i < count && node != nullptr; ++i)
    {
        node->function = reinterpret_cast<void*>(jobs[i].function);
        node->userData = jobs[i].userData;
        node->indexWord = kJobMadeInBulk;
        // The walk stops at lastJob and does not rely on that node's link being null.
        node = node == group->lastJob ? nullptr : static_cast<JobNode*>(node->GetNext());
    }
    // All the nodes must be filled by now, since scheduling lets other threads run them.
    return queue->ScheduleGroup(group, ScheduleModeOf(flags));
}

// Job body behind a combined handle, also called directly by EndCombined when that job could not
// be scheduled. It frees the list, so nothing may touch the list afterwards.
void WaitForCombinedList(void* userData)
{
    CombinedJobList* list = static_cast<CombinedJobList*>(userData);
    JobWorkerQueue* queue = GetJobQueue();
    for (uint32_t i = 0; i < list->count; ++i)
    {
        JobGroupHandle& entry = list->Entries()[i];
        // Without a queue there is nothing to wait through, but the list must still be freed
        // below.
        if (queue != nullptr)
            queue->WaitForJobGroup(entry.group, entry.version);
    }
    MORIX_FREE(kMemTempJobAlloc, list);
}
} // namespace

bool JobGroupHandle::IsCompleted() const { return JobWorkerQueue::IsGroupCompleted(group, version); }

void JobGroupHandle::Wait() const
{
    // Checked before the queue, so waiting on an empty handle without a job system logs nothing.
    if (group == nullptr)
        return;
    JobWorkerQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        MORIX_LOG_ERROR("A job group was waited on without a job system");
        return;
    }
    queue->WaitForJobGroup(group, version);
}

void SyncJobGroup(JobGroupHandle& handle)
{
    // The handle is cleared even when Wait could not wait for lack of a job system, so it is
    // always empty afterwards.
    handle.Wait();
    handle.Clear();
}

namespace
{
// Every submit first waits out the handle's previous work. The dependency is copied before
// that, since it may be this very handle.
JobWorkerQueue* BeginSubmit(JobGroupHandle& handle, const JobGroupHandle& dependency, JobGroupHandle& after)
{
    after = dependency;
    // Leaves the handle empty, so a caller that gets no queue can simply return and the handle
    // shows that nothing was scheduled.
    SyncJobGroup(handle);
    return MainQueueForSubmit();
}
} // namespace

void JobGroupHandle::Submit(JobFunction function, void* userData, JobSubmitFlags flags)
{
    // The empty dependency does not mean none at all: ResolveDependency turns it into the queue's
    // no-dependency group unless the flag says otherwise.
    SubmitAfter(function, userData, JobGroupHandle{}, flags);
}

void JobGroupHandle::SubmitAfter(JobFunction function, void* userData, const JobGroupHandle& dependency, JobSubmitFlags flags)
{
    JobGroupHandle after;
    JobWorkerQueue* queue = BeginSubmit(*this, dependency, after);
    if (queue == nullptr)
        return;
    const JobGroupHandle resolved = ResolveDependency(queue, &after, flags);
    *this = queue->ScheduleJob(function, userData, resolved.group, resolved.version, ScheduleModeOf(flags));
}

void JobGroupHandle::SubmitMultiple(const JobFunctionAndData* jobs, uint32_t count, JobSubmitFlags flags)
{
    SubmitMultipleAfter(jobs, count, JobGroupHandle{}, flags);
}

void JobGroupHandle::SubmitMultipleAfter(const JobFunctionAndData* jobs, uint32_t count, const JobGroupHandle& dependency,
                                         JobSubmitFlags flags)
{
    // Returns before BeginSubmit, so the handle keeps its earlier group. The missing job list
    // below behaves the same way.
    if (count == 0)
        return;
    if (jobs == nullptr)
    {
        MORIX_LOG_ERROR("SubmitMultiple was given %u jobs but no job list", count);
        return;
    }
    JobGroupHandle after;
    JobWorkerQueue* queue = BeginSubmit(*this, dependency, after);
    if (queue == nullptr)
        return;
    *this = SubmitMultipleOn(queue, jobs, count, &after, flags);
}

void JobGroupHandle::SubmitIterations(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion,
                                      JobSubmitFlags flags)
{
    SubmitIterationsAfter(function, userData, count, JobGroupHandle{}, completion, flags);
}

void JobGroupHandle::SubmitIterationsAfter(JobForEachFunction function, void* userData, uint32_t count, const JobGroupHandle& dependency,
                                           JobFunction completion, JobSubmitFlags flags)
{
    JobGroupHandle after;
    JobWorkerQueue* queue = BeginSubmit(*this, dependency, after);
    if (queue == nullptr)
        return;
    const JobGroupHandle resolved = ResolveDependency(queue, &after, flags);
    *this = queue->ScheduleForEach(function, userData, count, completion, resolved.group, resolved.version, ScheduleModeOf(flags));
}

namespace
{
void WaitBeforeRunningHere(const JobGroupHandle& dependency)
{
    // Without a queue the dependency cannot be waited for, and calling Wait would only log an
    // error.
    if (dependency.IsSet() && JobQueueExists())
        dependency.Wait();
}
} // namespace

void RunJobHere(JobFunction function, void* userData, const JobGroupHandle& dependency)
{
    WaitBeforeRunningHere(dependency);
    if (function != nullptr)
        function(userData);
}

void RunIterationsHere(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion,
                       const JobGroupHandle& dependency)
{
    WaitBeforeRunningHere(dependency);
    // A null function skips the loop but not the completion, which also runs when count is 0.
    for (uint32_t i = 0; i < count && function != nullptr; ++i)
        function(userData, i);
    if (completion != nullptr)
        completion(userData);
}

void JobGroupHandle::SubmitOrRunHere(JobFunction function, void* userData, JobSubmitFlags flags)
{
    SubmitAfterOrRunHere(function, userData, JobGroupHandle{}, flags);
}

void JobGroupHandle::SubmitAfterOrRunHere(JobFunction function, void* userData, const JobGroupHandle& dependency, JobSubmitFlags flags)
{
    // Copied first: the dependency may be this very handle.
    const JobGroupHandle after = dependency;
    // Tested first so that running without a job system stays silent; SubmitAfter would log an
    // error.
    if (JobQueueExists())
    {
        SubmitAfter(function, userData, after, flags);
        // SubmitAfter emptied the handle before scheduling, so a set handle can only name the new
        // group.
        if (IsSet())
            return;
    }
    else
        Clear();
    RunJobHere(function, userData, after);
}

void JobGroupHandle::SubmitMultipleOrRunHere(const JobFunctionAndData* jobs, uint32_t count, JobSubmitFlags flags)
{
    if (count == 0 || jobs == nullptr)
    {
        // Nothing can be run here, so SubmitMultiple handles it: a zero count returns quietly, a
        // missing list is logged. Either way the handle keeps its earlier group.
        SubmitMultiple(jobs, count, flags);
        return;
    }
    if (JobQueueExists())
    {
        SubmitMultiple(jobs, count, flags);
        if (IsSet())
            return;
    }
    else
        Clear();
    // The jobs run one after another in array order. No dependency is passed because this form
    // takes none.
    for (uint32_t i = 0; i < count; ++i)
        RunJobHere(jobs[i].function, jobs[i].userData, JobGroupHandle{});
}

void JobGroupHandle::SubmitIterationsOrRunHere(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion,
                                               JobSubmitFlags flags)
{
    SubmitIterationsAfterOrRunHere(function, userData, count, JobGroupHandle{}, completion, flags);
}

void JobGroupHandle::SubmitIterationsAfterOrRunHere(JobForEachFunction function, void* userData, uint32_t count,
                                                    const JobGroupHandle& dependency, JobFunction completion, JobSubmitFlags flags)
{
    const JobGroupHandle after = dependency;
    // An empty loop is not submitted. With a queue the handle's earlier group is waited out,
    // without one the handle is just cleared, and then RunIterationsHere waits for the dependency
    // and runs only the completion.
    if (JobQueueExists() && count > 0)
    {
        SubmitIterationsAfter(function, userData, count, after, completion, flags);
        if (IsSet())
            return;
    }
    else if (JobQueueExists())
        SyncJobGroup(*this);
    else
        Clear();
    RunIterationsHere(function, userData, count, completion, after);
}

void JobGroupHandle::BeginCombined(uint32_t count)
{
    // The earlier group must be finished with first, because its pointer is about to be
    // overwritten by the list.
    SyncJobGroup(*this);
    if (count == 0)
        return;
    const size_t size = sizeof(CombinedJobList) + sizeof(JobGroupHandle) * static_cast<size_t>(count);
    void* memory = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16);
    // The handle stays empty, as it does for a count of 0. AddIterationsToCombined then logs and
    // drops its work, while the OrRunHere form runs it on the calling thread.
    if (memory == nullptr)
        return;
    CombinedJobList* list = new (memory) CombinedJobList{count, 0, 0, 0};
    // The memory is raw, so each entry is constructed as an empty handle before it can be
    // assigned.
    for (uint32_t i = 0; i < count; ++i)
        new (&list->Entries()[i]) JobGroupHandle();
    // From here until EndCombined, IsSet is true although the pointer is no job group. The
    // combined calls cast it back; Wait and the Submit forms would treat it as a group.
    group = reinterpret_cast<JobGroup*>(list);
    version = 0;
}

void JobGroupHandle::AddIterationsToCombined(JobForEachFunction function, void* userData, uint32_t count, const JobGroupHandle& dependency,
                                             JobFunction completion, JobSubmitFlags flags)
{
    CombinedJobList* list = reinterpret_cast<CombinedJobList*>(group);
    if (list == nullptr)
    {
        MORIX_LOG_ERROR("Iterations were added to a combined job handle that was not begun");
        return;
    }
    if (list->count >= list->capacity)
    {
        // A full list would be written past its end; the group is waited for here instead.
        MORIX_LOG_ERROR("A combined job handle begun with %u groups was given more", list->capacity);
        JobGroupHandle extra;
        extra.SubmitIterationsAfter(function, userData, count, dependency, completion, flags);
        SyncJobGroup(extra);
        return;
    }
    // A separate handle is used because submitting on this one would first wait on the list as if
    // it were a group.
    JobGroupHandle added;
    added.SubmitIterationsAfter(function, userData, count, dependency, completion, flags);
    list->Entries()[list->count++] = added;
}

void JobGroupHandle::AddIterationsToCombinedOrRunHere(JobForEachFunction function, void* userData, uint32_t count,
                                                      const JobGroupHandle& dependency, JobFunction completion, JobSubmitFlags flags)
{
    CombinedJobList* list = reinterpret_cast<CombinedJobList*>(group);
    // A count of 0 also runs here, so its completion is not lost and no slot is used up.
    if (list == nullptr || list->count >= list->capacity || count == 0 || !JobQueueExists())
    {
        // Both messages are about misuse. A handle that is empty because there is no job system,
        // or an empty loop, runs here without a log.
        if (list == nullptr && JobQueueExists())
            MORIX_LOG_ERROR("Iterations were added to a combined job handle that was not begun; they run here");
        else if (list != nullptr && list->count >= list->capacity)
            MORIX_LOG_ERROR("A combined job handle begun with %u groups was given more; they run here", list->capacity);
        RunIterationsHere(function, userData, count, completion, dependency);
        return;
    }
    JobGroupHandle added;
    added.SubmitIterationsAfter(function, userData, count, dependency, completion, flags);
    // Not scheduled, so the work runs now and the slot stays free for a later group.
    if (!added.IsSet())
    {
        RunIterationsHere(function, userData, count, completion, dependency);
        return;
    }
    list->Entries()[list->count++] = added;
}

// Turns the list into one real group whose job waits for every entry. The handle and the returned
// copy name that same group. A handle that was never begun gives an empty result.
JobGroupHandle JobGroupHandle::EndCombined(JobSubmitFlags flags)
{
    CombinedJobList* list = reinterpret_cast<CombinedJobList*>(group);
    if (list == nullptr)
        return JobGroupHandle{};
    // Must come before SubmitAfter, which waits on whatever this handle holds and would take the
    // list for a job group.
    group = nullptr;
    version = 0;
    list->submitted = 1;
    // Depending on the first entry keeps the waiting job from starting too early. With 3 entries
    // it starts once entry 0 is done, passes it at once, and then waits for entries 1 and 2. An
    // empty list still gets a job, which just frees it.
    const JobGroupHandle first = list->count > 0 ? list->Entries()[0] : JobGroupHandle{};
    SubmitAfter(&WaitForCombinedList, list, first, flags);
    if (!IsSet())
    {
        // Not scheduled (no job system): the list must not outlive the handle.
        WaitForCombinedList(list);
    }
    return *this;
}
} // namespace morix

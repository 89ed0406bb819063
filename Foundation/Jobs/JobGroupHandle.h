#pragma once
// A handle to a scheduled job group, and the submission helpers that schedule on the main
// job queue and store the new group's handle.
//
// Any thread may submit, test and wait. A handle is a plain value; waiting through one
// handle while another thread overwrites it is the callers' race. Each Submit form first
// waits for the group its handle still names, so a handle never silently drops a group.
//
// Flags: kJobFlagStartAtOnce schedules at once (jobs go to the ready stack; without it the
// group waits in the queue's deferred queue), kJobFlagNoDependency schedules without any
// dependency.

#include <cstdint>

#include "Foundation/Jobs/JobTypes.h"
#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
enum JobSubmitFlags : int32_t
{
    kJobFlagDeferred = 0,
    kJobFlagStartAtOnce = 1,
    kJobFlagNoDependency = 2,
};
MORIX_ENUM_FLAGS(JobSubmitFlags);

struct JobFunctionAndData
{
    JobFunction function;
    void* userData;
};

struct JobGroupHandle
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    void Clear()
    {
        group = nullptr;
        version = 0;
    }
    bool IsSet() const { return group != nullptr; }
    bool IsCompleted() const;
    // Waits (helping to run jobs) without clearing the handle.
    void Wait() const;

    void Submit(JobFunction function, void* userData, JobSubmitFlags flags = kJobFlagDeferred);
    void SubmitAfter(JobFunction function, void* userData, const JobGroupHandle& dependency, JobSubmitFlags flags = kJobFlagDeferred);
    void SubmitMultiple(const JobFunctionAndData* jobs, uint32_t count, JobSubmitFlags flags = kJobFlagDeferred);
    void SubmitMultipleAfter(const JobFunctionAndData* jobs, uint32_t count, const JobGroupHandle& dependency,
                             JobSubmitFlags flags = kJobFlagDeferred);
    // Job i calls function(userData, i) for i in 0..count-1; the completion function, when
    // given, runs once with userData after all of them.
    void SubmitIterations(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion = nullptr,
                          JobSubmitFlags flags = kJobFlagDeferred);
    void SubmitIterationsAfter(JobForEachFunction function, void* userData, uint32_t count, const JobGroupHandle& dependency,
                               JobFunction completion = nullptr, JobSubmitFlags flags = kJobFlagDeferred);

    // The same submissions for work that must not be lost (a record the job frees, a reference
    // it releases, output someone reads, a waiter it wakes): when nothing was scheduled (no job
    // system, a queue shutting down, a group the queue refused) the work runs on the calling
    // thread before these return, after the dependency, and the handle is left empty. Without a
    // job system nothing is logged: running without one is a supported set-up (tools, tests).
    void SubmitOrRunHere(JobFunction function, void* userData, JobSubmitFlags flags = kJobFlagDeferred);
    void SubmitAfterOrRunHere(JobFunction function, void* userData, const JobGroupHandle& dependency,
                              JobSubmitFlags flags = kJobFlagDeferred);
    void SubmitMultipleOrRunHere(const JobFunctionAndData* jobs, uint32_t count, JobSubmitFlags flags = kJobFlagDeferred);
    // Runs function(userData, i) for every i, then the completion; with no iterations the
    // completion still runs (a queue schedules nothing for an empty group).
    void SubmitIterationsOrRunHere(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion = nullptr,
                                   JobSubmitFlags flags = kJobFlagDeferred);
    void SubmitIterationsAfterOrRunHere(JobForEachFunction function, void* userData, uint32_t count, const JobGroupHandle& dependency,
                                        JobFunction completion = nullptr, JobSubmitFlags flags = kJobFlagDeferred);

    // One handle that completes after several iteration groups: BeginCombined(n), at most
    // n AddIterationsToCombined, then EndCombined. In between the handle holds the list of
    // groups, not a group, and must not be waited on.
    void BeginCombined(uint32_t count);
    void AddIterationsToCombined(JobForEachFunction function, void* userData, uint32_t count, const JobGroupHandle& dependency,
                                 JobFunction completion = nullptr, JobSubmitFlags flags = kJobFlagDeferred);
    // The same, run on the calling thread (after the dependency) when nothing was scheduled,
    // also when the handle was never begun or is full.
    void AddIterationsToCombinedOrRunHere(JobForEachFunction function, void* userData, uint32_t count, const JobGroupHandle& dependency,
                                          JobFunction completion = nullptr, JobSubmitFlags flags = kJobFlagDeferred);
    JobGroupHandle EndCombined(JobSubmitFlags flags = kJobFlagDeferred);
};

// Waits for the handle's group through the main queue, helping with its ready jobs, then
// clears the handle. An empty handle returns at once.
void SyncJobGroup(JobGroupHandle& handle);

// For work that was not scheduled: waits for the dependency (when a queue can still run it),
// then runs the jobs on the calling thread, the completion last.
void RunJobHere(JobFunction function, void* userData, const JobGroupHandle& dependency);
void RunIterationsHere(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion,
                       const JobGroupHandle& dependency);
} // namespace morix

#pragma once
// Puts a main job queue in place that has been shut down while it lives: the queue exists and
// refuses every job it is given (logged), as while the player quits between stopping the job
// workers and the final shutdown. Puts back the queue there was after. For tests on the main
// thread, with no job of the main queue running.

#include <cstdint>
#include <optional>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix::test
{
class ScopedStoppedJobQueue
{
public:
    ScopedStoppedJobQueue() : m_HadQueue(JobQueueExists()), m_PreviousWorkers(GetJobWorkerCount())
    {
        Replace(1);
        GetJobQueue()->Shutdown(JobWorkerQueue::kStopAtOnce);
    }
    ~ScopedStoppedJobQueue() { Replace(m_HadQueue ? m_PreviousWorkers : 0); }
    ScopedStoppedJobQueue(const ScopedStoppedJobQueue&) = delete;
    ScopedStoppedJobQueue& operator=(const ScopedStoppedJobQueue&) = delete;

private:
    static void Replace(int32_t workerCount)
    {
        if (JobWorkerQueue* queue = GetJobQueue())
        {
            queue->Shutdown(JobWorkerQueue::kStopAtOnce);
            DestroyJobQueue();
        }
        if (workerCount > 0)
            CreateJobQueue("Job.Worker", "Worker Thread", workerCount);
    }

    bool m_HadQueue;
    int32_t m_PreviousWorkers;
};

// The set-ups a submission meets: no job system and a stopped queue, in which nothing is
// scheduled, and a running queue.
enum class JobQueueState
{
    kNone,
    kStopped,
    kRunning,
};

inline const char* JobQueueStateName(JobQueueState state)
{
    return state == JobQueueState::kNone ? "no job system" : state == JobQueueState::kStopped ? "stopped queue" : "running queue";
}

// Puts the main queue in the given state while it lives (a running one with the given workers)
// and puts back the queue there was after.
class ScopedJobQueueState
{
public:
    explicit ScopedJobQueueState(JobQueueState state, int32_t runningWorkers = 2)
    {
        if (state == JobQueueState::kStopped)
            m_Stopped.emplace();
        else
            m_Workers.emplace(state == JobQueueState::kRunning ? runningWorkers : 0);
    }

private:
    std::optional<ScopedJobWorkers> m_Workers;
    std::optional<ScopedStoppedJobQueue> m_Stopped;
};
} // namespace morix::test

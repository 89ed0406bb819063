#pragma once
// Puts a main job queue in place that has been shut down while it lives: the queue exists and
// refuses every job it is given (logged), as while the player quits between stopping the job
// workers and the final shutdown. Puts back the queue there was after. For tests on the main
// thread, with no job of the main queue running.

#include <cstdint>

#include "Runtime/Foundation/Jobs/JobSystem.h"
#include "Runtime/Foundation/Jobs/JobWorkerQueue.h"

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
} // namespace morix::test

#pragma once
// Puts the main job queue at a given number of workers while it lives (0: no queue, so jobs
// run on the calling thread) and puts back the queue there was after. For tests and
// benchmarks on the main thread, with no job of the main queue running.

#include <cstdint>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"

namespace morix::test
{
class ScopedJobWorkers
{
public:
    explicit ScopedJobWorkers(int32_t workerCount) : m_HadQueue(JobQueueExists()), m_PreviousWorkers(GetJobWorkerCount())
    {
        SetMainQueueWorkers(workerCount);
    }
    ~ScopedJobWorkers() { SetMainQueueWorkers(m_HadQueue ? m_PreviousWorkers : 0); }
    ScopedJobWorkers(const ScopedJobWorkers&) = delete;
    ScopedJobWorkers& operator=(const ScopedJobWorkers&) = delete;

    // Replaces the main queue unless it already runs that many workers (a queue that was shut
    // down counts none, and is replaced too).
    static void SetMainQueueWorkers(int32_t workerCount)
    {
        if (JobQueueExists() && GetJobWorkerCount() == workerCount && GetJobQueue()->GetShutdownMode() == JobWorkerQueue::kRunning)
            return;
        if (JobWorkerQueue* queue = GetJobQueue())
        {
            queue->Shutdown(JobWorkerQueue::kStopAtOnce);
            DestroyJobQueue();
        }
        if (workerCount > 0)
            CreateJobQueue("Job.Worker", "Worker Thread", workerCount);
    }

private:
    bool m_HadQueue;
    int32_t m_PreviousWorkers;
};
} // namespace morix::test

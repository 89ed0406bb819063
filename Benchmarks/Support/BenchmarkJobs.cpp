/*
 * Each request changes the job system only when it differs from what is running, and then
 * registers with AtRowEnd the step that undoes it.
 */
#include "Benchmarks/Support/BenchmarkJobs.h"

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace morix::bench
{
namespace
{
void SetMainQueueWorkers(int32_t workerCount)
{
    if (JobQueueExists() && GetJobWorkerCount() == workerCount)
        return;
    if (JobWorkerQueue* queue = GetJobQueue())
    {
        // A different count means a new queue, so the old one is stopped before it is destroyed.
        queue->Shutdown(JobWorkerQueue::kStopAtOnce);
        DestroyJobQueue();
    }
    if (workerCount > 0)
        CreateJobQueue("Job.Worker", "Worker Thread", workerCount);
}
} // namespace

void UseJobSystemForRow()
{
    if (JobQueueExists())
        return;
    InitializeJobSystem();
    AtRowEnd([] {
        StopJobWorkers();
        ShutdownJobSystem();
    });
}

void UseJobWorkersForRow(int32_t workerCount)
{
    const bool hadQueue = JobQueueExists();
    const int32_t previousWorkers = GetJobWorkerCount();
    if (hadQueue && previousWorkers == workerCount)
        return;
    SetMainQueueWorkers(workerCount);
    // Captured before the change: with 3 workers running, a row asking for 1 gets 3 back.
    AtRowEnd([hadQueue, previousWorkers] { SetMainQueueWorkers(hadQueue ? previousWorkers : 0); });
}
} // namespace morix::bench

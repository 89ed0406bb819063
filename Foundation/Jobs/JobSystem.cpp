/*
 * Owns the main job queue, held in an atomic pointer, and the global batcher, and drives the start
 * and stop of both along with the background queue. The query functions load the queue pointer and
 * fall back to a neutral answer when it is null. Stopping the workers and destroying the queues
 * are separate steps, so the objects stay reachable in between.
 */
#include "Foundation/Jobs/JobSystem.h"

#include <atomic>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
namespace
{
constexpr int32_t kMaxMainQueueWorkers = 128;
constexpr uint32_t kMainQueueFlags = 3;

std::atomic<JobWorkerQueue*> s_MainQueue{nullptr};

void JobModuleInitialize() {}
void JobModuleRegisterBindings() {}
void JobModuleCleanup() {}
JobBatcher* s_GlobalBatcher = nullptr;
} // namespace

int32_t ComputeMainQueueWorkerCount(int32_t requested, int32_t onlineProcessors)
{
    int32_t count = requested;
    // Only -1 is special; other values below 1 just become 1. Eight processors give 7 workers,
    // while one processor gives 0, which the next clamp raises to 1.
    if (requested == -1)
        count = (onlineProcessors < 1 ? 1 : onlineProcessors) - 1;
    if (count < 1)
        count = 1;
    if (count > kMaxMainQueueWorkers)
        count = kMaxMainQueueWorkers;
    return count;
}

void CreateJobQueue(const char* profilerGroupName, const char* threadName, int32_t workerCount)
{
    if (s_MainQueue.load() != nullptr)
    {
        MORIX_LOG_ERROR("The main job queue already exists");
        return;
    }
    // The processors are counted only for -1; otherwise the 1 passed in their place is ignored.
    const int32_t count = ComputeMainQueueWorkerCount(workerCount, workerCount == -1 ? OnlineProcessorCount() : 1);
    const EngineThreadKind& kind = kEngineThreadKinds[kThreadKindJobWorker];
    JobWorkerQueue* queue =
        MORIX_NEW(JobWorkerQueue, kMemJobScheduler, count, kind.temporaryAllocatorSize, -1, kMainQueueFlags, profilerGroupName, threadName);
    s_MainQueue.store(queue);
}

void DestroyJobQueue()
{
    // The pointer is cleared before the deletion, so later queries find no queue and a second call
    // does nothing. A thread that loaded it earlier still holds it, so users of the queue must be
    // done by now.
    JobWorkerQueue* queue = s_MainQueue.exchange(nullptr);
    if (queue != nullptr)
        MORIX_DELETE(queue, kMemJobScheduler);
}

bool JobQueueExists() { return s_MainQueue.load() != nullptr; }

JobWorkerQueue* GetJobQueue() { return s_MainQueue.load(); }

int32_t GetJobWorkerCount()
{
    // Loaded once, so the null test and the call see the same queue.
    JobWorkerQueue* queue = s_MainQueue.load();
    return queue != nullptr ? queue->GetWorkerCount() : 0;
}

int32_t GetJobWorkerIndex()
{
    const JobWorkerQueue* queue = s_MainQueue.load();
    return queue != nullptr ? queue->CurrentWorkerIndex() : -1;
}

void ExpectJobWorkSoon(int32_t workerCount)
{
    if (JobWorkerQueue* queue = s_MainQueue.load())
        queue->ExpectWork(workerCount);
}

bool ExecuteOneJobFromQueue()
{
    JobWorkerQueue* queue = s_MainQueue.load();
    return queue != nullptr && queue->ExecuteOneJob();
}

void InitializeJobSystem()
{
    // The main queue alone marks the system as initialized, so one made earlier through
    // CreateJobQueue also makes this call refuse.
    if (JobQueueExists())
    {
        MORIX_LOG_ERROR("The job system was initialized twice");
        return;
    }
    const EngineThreadKind& kind = kEngineThreadKinds[kThreadKindJobWorker];
    CreateJobQueue(kind.profilerGroupName, kind.threadName, -1);
    CreateLowPriorityJobQueue();
    s_GlobalBatcher = MORIX_NEW(JobBatcher, kMemJobScheduler);
    if (s_GlobalBatcher != nullptr)
        s_GlobalBatcher->Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
}

void StopJobWorkers()
{
    // The pointer is left set: JobQueueExists stays true until ShutdownJobSystem destroys the
    // queue.
    if (JobWorkerQueue* queue = s_MainQueue.load())
        queue->Shutdown(JobWorkerQueue::kStopAtOnce);
    if (LowPriorityJobQueue* background = LowPriorityJobQueueInstance())
        background->StopWorkers();
}

void ShutdownJobSystem()
{
    // Torn down in the reverse of the creation order, so the batcher's last flush runs while both
    // queues still exist. Clearing the pointer lets GetGlobalJobBatcher answer null again.
    if (s_GlobalBatcher != nullptr)
    {
        s_GlobalBatcher->FinalFlush();
        MORIX_DELETE(s_GlobalBatcher, kMemJobScheduler);
        s_GlobalBatcher = nullptr;
    }
    DestroyLowPriorityJobQueue();
    DestroyJobQueue();
}

void RegisterJobSystemModuleCallbacks(ModuleCallbackLists& lists)
{
    RegisterModuleCallbacks(lists, &JobModuleInitialize, &JobModuleRegisterBindings, &JobModuleCleanup);
}

void RegisterJobSystemModule() { RegisterJobSystemModuleCallbacks(GetModuleCallbackLists()); }

JobBatcher* GetGlobalJobBatcher() { return s_GlobalBatcher; }
} // namespace morix

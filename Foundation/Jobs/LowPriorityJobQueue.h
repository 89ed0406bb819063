#pragma once
// The background workers: a second job queue of 16 low-priority threads for long-running
// or blocking work, plus a FIFO of callbacks that such work posts for the main thread,
// which runs them once per frame in ProcessCallbacks. The threads start with the first job
// (or the first ask for the worker queue): most runs never submit one, and starting and
// joining 16 threads is a large share of a short run's start and quit on a busy machine.
//
// Submit, IsJobCompleted, PostCallback and GetWorkerQueue: any thread. ProcessCallbacks: the
// main thread. Creation, StopWorkers and destruction: the job system, on the main thread.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/LockFree/LockFreeStack.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class JobWorkerQueue;

using BackgroundCallback = void (*)(void* userData);

class LowPriorityJobQueue
{
public:
    static constexpr int32_t kWorkerCount = 16;
    static constexpr uint32_t kWorkerQueueFlags = 2;

    LowPriorityJobQueue() = default;
    ~LowPriorityJobQueue() = default;
    LowPriorityJobQueue(const LowPriorityJobQueue&) = delete;
    LowPriorityJobQueue& operator=(const LowPriorityJobQueue&) = delete;

    // Builds the worker queue and the callback queue; false (logged) when they cannot be had.
    bool Init(MemoryLabel label);
    void Destroy();

    // One deferred job after the given handle's group (none for an empty handle). Wait on
    // the result with SyncJobGroup; the empty handle when it could not be scheduled.
    JobGroupHandle Submit(JobFunction function, void* userData, const JobGroupHandle& dependency = JobGroupHandle{});
    static bool IsJobCompleted(const JobGroupHandle& handle) { return handle.IsCompleted(); }

    void PostCallback(BackgroundCallback function, void* userData);
    // Runs every posted callback in posting order, including ones posted meanwhile.
    void ProcessCallbacks();
    // The workers finish the queued work, then leave; none start after this.
    void StopWorkers();

    // The worker queue, its threads started on the first call; null after StopWorkers when
    // they never started, or when they cannot be had.
    JobWorkerQueue* GetWorkerQueue() { return StartWorkers(); }
    bool WorkersStarted() const { return m_WorkerQueue.load() != nullptr; }

private:
    struct CallbackRecord
    {
        BackgroundCallback function;
        void* userData;
    };

    LockFreeQueueNode* AcquireCallbackNode();
    void FreeCallbackNodes();
    JobWorkerQueue* StartWorkers();

    std::atomic<JobWorkerQueue*> m_WorkerQueue{nullptr};
    // Held while the workers start or stop, so that two first submits start one queue.
    std::mutex m_StartLock;
    bool m_Stopped = false;
    LockFreeQueue* m_CallbackQueue = nullptr;
    LockFreeStack* m_FreeCallbackNodes = nullptr;
    MemoryLabel m_Label = kMemThread;
};

// The process's instance, created by InitializeJobSystem; null without it.
LowPriorityJobQueue* LowPriorityJobQueueInstance();
void CreateLowPriorityJobQueue();
void DestroyLowPriorityJobQueue();
} // namespace morix

#pragma once
// The background workers: a second job queue of 16 low-priority threads for long-running
// or blocking work, plus a FIFO of callbacks that such work posts for the main thread,
// which runs them once per frame in ProcessCallbacks.
//
// Submit, IsJobCompleted and PostCallback: any thread. ProcessCallbacks: the main thread.
// Creation, StopWorkers and destruction: the job system, on the main thread.

#include <cstdint>

#include "Runtime/Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/Foundation/LockFree/LockFreeQueue.h"
#include "Runtime/Foundation/LockFree/LockFreeStack.h"
#include "Runtime/Foundation/Memory/MemoryLabel.h"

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
    // The workers finish the queued work, then leave.
    void StopWorkers();

    JobWorkerQueue* GetWorkerQueue() const { return m_WorkerQueue; }

private:
    struct CallbackRecord
    {
        BackgroundCallback function;
        void* userData;
    };

    LockFreeQueueNode* AcquireCallbackNode();
    void FreeCallbackNodes();

    JobWorkerQueue* m_WorkerQueue = nullptr;
    LockFreeQueue* m_CallbackQueue = nullptr;
    LockFreeStack* m_FreeCallbackNodes = nullptr;
    MemoryLabel m_Label = kMemThread;
};

// The process's instance, created by InitializeJobSystem; null without it.
LowPriorityJobQueue* LowPriorityJobQueueInstance();
void CreateLowPriorityJobQueue();
void DestroyLowPriorityJobQueue();
} // namespace morix

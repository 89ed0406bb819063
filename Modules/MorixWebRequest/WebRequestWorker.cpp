/*
 * Hands jobs to the low-priority job queue and falls back to one thread of its own when there is
 * no queue or a submission is not taken. Submitters push under the mutex, start the thread if it
 * is not running, and then signal; the thread takes jobs from the front and waits on the semaphore
 * when none is left. Stopping waits for the pending count to reach zero before it raises the flag
 * that lets the thread end.
 */
#include "Modules/MorixWebRequest/WebRequestWorker.h"

#include <atomic>
#include <new>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Startup/RuntimeInitializeOrder.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
namespace
{
struct Job
{
    JobFunction function;
    void* userData;
};

struct Worker
{
    Mutex mutex;
    Semaphore wake;
    Thread thread;
    dynamic_array<Job> queue{kMemWebRequest};
    std::atomic<int> pending{0};
    // Guarded by the mutex and obeyed only once the queue is empty, so jobs already queued still
    // run.
    bool stopping = false;
    // Under the mutex: the thread is started and has not yet decided to end.
    bool running = false;
};

// Never destroyed: a worker thread still waiting when the process ends must not see its state
// torn down under it.
Worker& GetWorker()
{
    alignas(Worker) static unsigned char storage[sizeof(Worker)];
    static Worker* worker = new (storage) Worker;
    return *worker;
}

// One job is taken per pass and run outside the mutex, so a job may itself submit another.
void* RunWorker(void*)
{
    Worker& worker = GetWorker();
    for (;;)
    {
        Job job{nullptr, nullptr};
        bool stop = false;
        {
            MutexLock lock(worker.mutex);
            if (!worker.queue.empty())
            {
                job = worker.queue.front();
                worker.queue.erase(worker.queue.begin());
            }
            else if (worker.stopping)
            {
                stop = true;
                // Cleared under the same lock that saw the queue empty: a submitter either gets
                // its job in before this decision or finds running false and starts a new thread.
                worker.running = false;
            }
        }
        if (job.function != nullptr)
        {
            job.function(job.userData);
            // The queue is looked at again before waiting, so a signal left over from a job
            // already run costs just one empty pass.
            continue;
        }
        if (stop)
            return nullptr;
        worker.wake.WaitForSignal();
    }
}

void QueueOnOwnThread(JobFunction function, void* userData)
{
    Worker& worker = GetWorker();
    {
        MutexLock lock(worker.mutex);
        worker.queue.push_back(Job{function, userData});
        if (!worker.running)
        {
            // A thread that decided to end no longer needs the mutex: joining it here is short.
            worker.stopping = false;
            // The previous thread has to be joined before the same Thread object is started again.
            worker.thread.Join();
            worker.thread.SetName("MorixWebRequest");
            worker.thread.Start(&RunWorker, nullptr);
            worker.running = worker.thread.IsRunning();
        }
    }
    worker.wake.Signal();
}

void StopWorkerAtCleanup(void*) { StopWebRequestWorker(); }

RegisterRuntimeInitializeAndCleanup s_WorkerCleanup(nullptr, &StopWorkerAtCleanup, kRuntimeInitializeOrderDefault);
} // namespace

void SubmitWebRequestJob(JobFunction function, void* userData)
{
    LowPriorityJobQueue* queue = LowPriorityJobQueueInstance();
    if (queue != nullptr && queue->Submit(function, userData).IsSet())
        return;
    QueueOnOwnThread(function, userData);
}

void PostWebRequestMainThreadCallback(JobFunction function, void* userData)
{
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
    {
        queue->PostCallback(function, userData);
        return;
    }
    QueueOnOwnThread(function, userData);
}

void AddPendingWebRequest() { GetWorker().pending.fetch_add(1, std::memory_order_acq_rel); }
void RemovePendingWebRequest() { GetWorker().pending.fetch_sub(1, std::memory_order_acq_rel); }
int GetPendingWebRequestCount() { return GetWorker().pending.load(std::memory_order_acquire); }

void StopWebRequestWorker()
{
    Worker& worker = GetWorker();
    const bool onMainThread = IsMainThreadRecorded() && CurrentThreadIsMainThread();
    // With a queue present, a request may be waiting for a main-thread callback, so the main
    // thread has to run those callbacks here or the count might never fall. Other threads just
    // poll.
    while (worker.pending.load(std::memory_order_acquire) > 0)
    {
        if (onMainThread)
        {
            if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
                queue->ProcessCallbacks();
        }
        Thread::SleepSeconds(0.001);
    }
    {
        MutexLock lock(worker.mutex);
        if (!worker.running)
            return;
        worker.stopping = true;
    }
    // Wakes a thread waiting on an empty queue so that it sees the flag; without this the join
    // would not return.
    worker.wake.Signal();
    worker.thread.Join();
}
} // namespace morix

#include "Modules/MorixWebRequest/WebRequestWorker.h"

#include <atomic>
#include <new>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeOrder.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"

namespace morix
{
namespace
{
struct Worker
{
    Mutex mutex;
    Semaphore wake;
    Thread thread;
    dynamic_array<MorixWebRequest*> queue{kMemWebRequest};
    std::atomic<int> pending{0};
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

void* RunWorker(void*)
{
    Worker& worker = GetWorker();
    for (;;)
    {
        MorixWebRequest* request = nullptr;
        bool stop = false;
        {
            MutexLock lock(worker.mutex);
            if (!worker.queue.empty())
            {
                request = worker.queue.front();
                worker.queue.erase(worker.queue.begin());
            }
            else if (worker.stopping)
            {
                stop = true;
                worker.running = false;
            }
        }
        if (request != nullptr)
        {
            request->Perform();
            request->Release();
            worker.pending.fetch_sub(1, std::memory_order_acq_rel);
            continue;
        }
        if (stop)
            return nullptr;
        worker.wake.WaitForSignal();
    }
}

void StopWorkerAtCleanup(void*) { StopWebRequestWorker(); }

RegisterRuntimeInitializeAndCleanup s_WorkerCleanup(nullptr, &StopWorkerAtCleanup, kRuntimeInitializeOrderDefault);
} // namespace

void QueueWebRequest(MorixWebRequest* request)
{
    Worker& worker = GetWorker();
    worker.pending.fetch_add(1, std::memory_order_acq_rel);
    {
        MutexLock lock(worker.mutex);
        worker.queue.push_back(request);
        if (!worker.running)
        {
            // A thread that decided to end no longer needs the mutex: joining it here is short.
            worker.stopping = false;
            worker.thread.Join();
            worker.thread.SetName("MorixWebRequest");
            worker.thread.Start(&RunWorker, nullptr);
            worker.running = worker.thread.IsRunning();
        }
    }
    worker.wake.Signal();
}

void StopWebRequestWorker()
{
    Worker& worker = GetWorker();
    {
        MutexLock lock(worker.mutex);
        if (!worker.running)
            return;
        worker.stopping = true;
    }
    worker.wake.Signal();
    worker.thread.Join();
}

int GetPendingWebRequestCount() { return GetWorker().pending.load(std::memory_order_acquire); }
} // namespace morix

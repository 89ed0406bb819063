#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"

#include <new>

namespace morix
{
namespace
{
// The system keeps 15 characters of a thread's name: this one fits whole.
constexpr const char* kWorkerThreadName = "EnlightenWorker";

// A semaphore back at count 0 (a reset is a destroy and a create).
void ResetSemaphore(Semaphore& semaphore)
{
    semaphore.Destroy();
    semaphore.Create();
}
} // namespace

EnlightenThreadGroup::EnlightenThreadGroup(int32_t count) : m_WorkerCount(count), m_Threads(kMemDynamicArray), m_Workers(kMemDynamicArray)
{
}

EnlightenThreadGroup::~EnlightenThreadGroup()
{
    Stop();
    m_Threads.ReleaseStorage();
    m_Workers.ReleaseStorage();
}

void EnlightenThreadGroup::Release()
{
    // The group came from CreateEnlightenThreadGroup: destroyed and freed under its label.
    EnlightenThreadGroup* group = this;
    group->~EnlightenThreadGroup();
    MORIX_FREE(kMemGI, group);
}

void EnlightenThreadGroup::Start()
{
    Stop();
    const int32_t count = GetNumThreads();
    // New entries are null; Stop left the old ones null.
    m_Threads.resize_initialized(static_cast<size_t>(count), nullptr);
    m_Workers.resize_initialized(static_cast<size_t>(count), nullptr);

    for (int32_t i = 0; i < count; ++i)
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemGI, sizeof(Thread), 16);
        m_Threads[i] = new (memory) Thread();
    }
    for (int32_t i = 0; i < count; ++i)
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemGI, sizeof(EnlightenWorkerData), 16);
        m_Workers[i] = new (memory) EnlightenWorkerData();
    }
    LogPrintf("Setting up %d worker threads for Enlighten.\n", count);
    for (int32_t i = 0; i < count; ++i)
    {
        EnlightenWorkerData* worker = m_Workers[i];
        worker->task = nullptr;
        worker->thread = m_Threads[i];
        ResetSemaphore(worker->start);
        m_Threads[i]->SetName(kWorkerThreadName);
        // The class is the owner's to set (the Thread reads it while it starts the thread);
        // set here, the worker's own change below finds it in place and only reads it back.
        m_Threads[i]->ChangePriority(Thread::kBelowNormalPriority);
        m_Threads[i]->Start(&EnlightenWorkerMain, worker, 0, 0xFFFFFFFFu);
    }
    for (int32_t i = 0; i < count; ++i)
        m_Workers[i]->started.WaitForSignal();
}

void EnlightenThreadGroup::Stop()
{
    // The record index moves with the thread index: slot i of both belongs to worker i.
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* thread = m_Threads[i];
        if (thread == nullptr)
            continue;
        thread->RequestQuit();
        if (i < m_Workers.size() && m_Workers[i] != nullptr)
            m_Workers[i]->start.Signal();
        thread->Join(true);
    }
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] != nullptr)
        {
            m_Threads[i]->~Thread();
            MORIX_FREE(kMemGI, m_Threads[i]);
            m_Threads[i] = nullptr;
        }
    }
    for (size_t i = 0; i < m_Workers.size(); ++i)
    {
        EnlightenWorkerData* worker = m_Workers[i];
        if (worker == nullptr)
            continue;
        // The record's members go in reverse order: done first, then start.
        worker->~EnlightenWorkerData();
        MORIX_FREE(kMemGI, worker);
        m_Workers[i] = nullptr;
    }
}

void EnlightenThreadGroup::Execute(Enlighten::TaskProcessor* processors, const char*)
{
    const int32_t count = GetNumThreads();
    // A group never started has no worker to hand a list to.
    if (processors == nullptr || m_Workers.size() < static_cast<size_t>(count))
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        EnlightenWorkerData* worker = m_Workers[i];
        if (worker == nullptr)
            continue;
        worker->task = &processors[i];
        ResetSemaphore(worker->done);
        worker->start.Signal();
    }
    // A failed wait is logged by the semaphore; the next worker is waited on all the same.
    for (int32_t i = 0; i < count; ++i)
    {
        if (m_Workers[i] != nullptr)
            m_Workers[i]->done.WaitForSignal();
    }
}

EnlightenThreadGroup* CreateEnlightenThreadGroup(int32_t count)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemGI, sizeof(EnlightenThreadGroup), 16);
    return new (memory) EnlightenThreadGroup(count);
}

void* EnlightenWorkerMain(void* workerData)
{
    EnlightenWorkerData* worker = static_cast<EnlightenWorkerData*>(workerData);
    Thread* thread = worker->thread;
    // Below normal, so that realtime GI yields to the main and render threads.
    thread->ChangePriority(Thread::kBelowNormalPriority);
    LogPrintf("  Thread -> id: %llx -> priority: %d \n", static_cast<unsigned long long>(Thread::CurrentId()),
              static_cast<int>(thread->GetPriority()));
    worker->started.Signal();
    for (;;)
    {
        if (thread->IsQuitRequested())
            return nullptr;
        // A failed wait is logged by the semaphore; the worker goes on as if woken.
        worker->start.WaitForSignal();
        // Quitting: the done semaphore is not signalled, nobody waits on it.
        if (thread->IsQuitRequested())
            return nullptr;
        if (Enlighten::TaskProcessor* task = worker->task)
        {
            // The engine gives no limiter, so the list is drained to its end.
            while (Enlighten::ExecuteTaskStep(task->m_Worker, task->m_ThreadIndex))
            {
            }
        }
        worker->task = nullptr;
        ResetSemaphore(worker->start);
        worker->done.Signal();
    }
}
} // namespace morix

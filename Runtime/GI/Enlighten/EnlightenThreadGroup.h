#pragma once
// The engine's thread group for the realtime-GI kit: a fixed number of "EnlightenWorker"
// threads, each woken through a start semaphore to drain one task list of the kit's current
// phase and answering through a done semaphore. The realtime-GI manager makes one per update
// manager and hands it over in the properties; from then on the kit owns it: its command
// thread calls Start before its command loop, Execute for each phase and Stop after the loop,
// and the update manager's destruction calls Release.
//
// Threads: Start, Execute and Stop on the kit's command thread (tests: any one thread); the
// workers touch only their own record, between their wake-up and their done signal. The
// semaphores give all ordering; there is no lock.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"

namespace morix
{
// One per worker (label "GI", 16-aligned).
struct EnlightenWorkerData
{
    Thread* thread = nullptr;
    // Handed over by Execute, null while idle.
    Enlighten::TaskProcessor* task = nullptr;
    Semaphore start;
    Semaphore done;
    // Signalled once the worker has written its start-up line, so that Start returns with every
    // line out and no later report is cut through by one.
    Semaphore started;
};

class EnlightenThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit EnlightenThreadGroup(int32_t count);
    // Stops the workers and frees both arrays' storage.
    ~EnlightenThreadGroup() override;

    // Destroys and frees a group made by CreateEnlightenThreadGroup.
    void Release() override;
    // Stops any previous workers, then starts GetNumThreads new ones, all waiting.
    void Start() override;
    // Wakes every worker with a quit request and joins it; slots become null, sizes stay.
    void Stop() override;
    int32_t GetNumThreads() const override { return m_WorkerCount; }
    // Hands processors[i] to worker i, wakes all, waits for all; the phase name is not used.
    void Execute(Enlighten::TaskProcessor* processors, const char* phaseName) override;

    // What tests read: the worker slots (null while stopped).
    const dynamic_array<Thread*>& GetThreads() const { return m_Threads; }
    const dynamic_array<EnlightenWorkerData*>& GetWorkers() const { return m_Workers; }

private:
    int32_t m_WorkerCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<EnlightenWorkerData*> m_Workers;
};

// A new group of count workers (label "GI", 16-aligned); no thread runs yet.
EnlightenThreadGroup* CreateEnlightenThreadGroup(int32_t count);

// Every worker thread's entry: drains its task lists until asked to quit; returns 0.
void* EnlightenWorkerMain(void* workerData);
} // namespace morix

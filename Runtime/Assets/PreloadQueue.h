#pragma once
// PreloadQueue: the one background loading queue. The "MorixPreload" thread takes the
// pending operation of highest priority (the earliest added on ties) and runs its Perform;
// once per frame the main thread integrates the performed operations within a time budget
// and completes them strictly in the order the thread took them, so an unfinished or
// held-back operation at the head keeps every later one waiting. WaitForAllOperations runs
// the queue until it is empty, completing held-back scene activations too.
//
// The queue holds one reference on every operation in its lists. The thread starts at the
// first integration pass (without the do-not-start flag) that finds work pending; it attaches
// to the scripting runtime in the domain that was current on the main thread then (loads may
// run script code), detaches when it quits, and gives its temporary allocator back to its
// configured size after every operation. Each integration pass first runs the texture
// uploads of the frame and the procedural-material system's main-thread step.
//
// Times come from a microsecond clock (GetWallClockTicks unless a test sets another); the
// per-frame budget counts whole milliseconds, rounded down.
//
// Threads: everything on the main thread, except the loading thread's own loop. The queue
// lock guards the two lists only and is never held while an operation runs a step.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
class PreloadOperation;

class PreloadQueue
{
public:
    enum IntegrateFlags : uint32_t
    {
        kIntegrateNone = 0,
        // Do not start the thread, and complete regardless of scene activation.
        kIntegrateDoNotStartThread = 1,
        // Complete regardless of scene activation.
        kIntegrateForceActivation = 2,
    };
    static constexpr size_t kLoadingThreadTemporaryAllocatorSize = 262144;
    static constexpr size_t kLoadingThreadStackSize = 131072;

    PreloadQueue();
    // Stops the thread (pending operations are dropped without completing), then frees.
    ~PreloadQueue();
    PreloadQueue(const PreloadQueue&) = delete;
    PreloadQueue& operator=(const PreloadQueue&) = delete;

    // Takes a reference and wakes the loading thread.
    void AddOperation(PreloadOperation* operation);
    // Whether any operation is pending or waiting for integration.
    bool IsLoading();
    int32_t GetBackgroundLoadingPriority() const { return m_Thread.GetPriority(); }
    void SetBackgroundLoadingPriority(Thread::PriorityClass priorityClass) { m_Thread.ChangePriority(priorityClass); }
    // The per-frame budget of a priority class: 0: 2 ms, 1: 4 ms, 2: 10 ms, 4: 50 ms, else 4.
    static int32_t GetIntegrationBudget(int32_t priorityClass);

    // The per-frame step; waits for everything when an operation must complete next frame.
    void Update();
    // Runs the queue until both lists are empty.
    void WaitForAllOperations();
    // Quits and joins the thread; operations never taken stay incomplete and only their
    // completion clean-ups run. The object store is told to abort meanwhile, so a load in
    // flight stops between objects, and the thread's own signal wakes the wait: an exit
    // never sits out a load or a poll.
    void StopThread();
    // One integration pass; true when it completed an operation.
    bool UpdateIntegration(IntegrateFlags flags, int32_t budgetMilliseconds);

    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

    // Microseconds; the default reads GetWallClockTicks. Main thread, while the queue is idle.
    using Clock = uint64_t (*)(void* userData);
    void SetClock(Clock clock, void* userData);

private:
    static void* LoadingThreadLoop(void* userData);
    int64_t NowMicroseconds() const { return static_cast<int64_t>(m_Clock(m_ClockUserData)); }
    PreloadOperation* TakeNextOperation();
    void PerformNextOperation();
    bool HasOperationsLocked() const { return !m_Pending.empty() || !m_Integrating.empty(); }
    // Whether the loading thread has left its loop (or never ran).
    bool IsLoopEnded() const;
    // True while the thread still has to perform the operation at the head of the
    // integration list, or to end, before the main thread can go on.
    bool IsWaitingForThread();

    Thread m_Thread;
    Semaphore m_PendingSignal;
    Semaphore m_IntegrationSignal;
    // Posted by the loading thread when it has performed an operation and when it ends.
    Semaphore m_ThreadSignal;
    std::atomic<bool> m_LoopEnded{false};
    Mutex m_Lock;
    dynamic_array<PreloadOperation*> m_Pending;
    dynamic_array<PreloadOperation*> m_Integrating;
    // The main thread's domain when the thread was started; the thread attaches to it.
    void* m_StartDomain = nullptr;
    Clock m_Clock;
    void* m_ClockUserData = nullptr;
};
MORIX_ENUM_FLAGS(PreloadQueue::IntegrateFlags);

// Made on first use.
PreloadQueue& GetPreloadQueue();
// Null when no queue exists.
PreloadQueue* GetPreloadQueuePtr();
// Final shutdown: destroys the queue; a later GetPreloadQueue makes a new one.
void DestroyPreloadQueue();
} // namespace morix

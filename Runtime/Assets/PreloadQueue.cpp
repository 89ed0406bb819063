#include "Runtime/Assets/PreloadQueue.h"

#include <climits>
#include <cstdlib>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/AsyncUploadServices.h"
#include "Runtime/Assets/PreloadOperation.h"
#include "Runtime/Assets/ProceduralMaterialServices.h"

namespace morix
{
namespace
{
PreloadQueue* s_PreloadQueue = nullptr;

// Sanitizer builds need far deeper frames than the loading thread's release stack allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kStackSizeFactor = 8;
#else
constexpr size_t kStackSizeFactor = 1;
#endif

uint64_t ReadTickClock(void*) { return GetWallClockTicks(); }

float MicrosecondsToMilliseconds(int64_t microseconds)
{
    return static_cast<float>(static_cast<double>(microseconds) * 1000.0 * 1e-9 * 1000.0);
}
} // namespace

PreloadQueue::PreloadQueue() : m_Pending(kMemDynamicArray), m_Integrating(kMemDynamicArray), m_Clock(&ReadTickClock)
{
    m_Thread.SetName("MorixPreload");
    m_Thread.ChangePriority(Thread::kBelowNormalPriority);
}

PreloadQueue::~PreloadQueue() { StopThread(); }

void PreloadQueue::SetClock(Clock clock, void* userData)
{
    m_Clock = clock != nullptr ? clock : &ReadTickClock;
    m_ClockUserData = clock != nullptr ? userData : nullptr;
}

int32_t PreloadQueue::GetIntegrationBudget(int32_t priorityClass)
{
    switch (priorityClass)
    {
        case 0: return 2;
        case 1: return 4;
        case 2: return 10;
        case 4: return 50;
        default: return 4;
    }
}

void PreloadQueue::AddOperation(PreloadOperation* operation)
{
    if (operation == nullptr)
        return;
    {
        MutexLock lock(m_Lock);
        operation->Retain();
        m_Pending.push_back(operation);
    }
    m_PendingSignal.Signal();
}

bool PreloadQueue::IsLoading()
{
    MutexLock lock(m_Lock);
    return HasOperationsLocked();
}

PreloadOperation* PreloadQueue::TakeNextOperation()
{
    MutexLock lock(m_Lock);
    if (m_Pending.empty())
        return nullptr;
    size_t best = 0;
    int32_t bestPriority = m_Pending[0]->GetPriority();
    for (size_t index = 1; index < m_Pending.size(); ++index)
    {
        const int32_t priority = m_Pending[index]->GetPriority();
        // Strictly greater: equal priorities keep the earliest added.
        if (priority > bestPriority)
        {
            best = index;
            bestPriority = priority;
        }
    }
    PreloadOperation* operation = m_Pending[best];
    m_Pending.erase(m_Pending.begin() + best);
    m_Integrating.push_back(operation);
    return operation;
}

void PreloadQueue::PerformNextOperation()
{
    PreloadOperation* operation = TakeNextOperation();
    if (operation == nullptr)
        return;
    operation->startTime = NowMicroseconds();
    operation->Perform();
    operation->performTime = NowMicroseconds() - operation->startTime;
    const bool goOn = operation->CanPerformNextBeforeIntegration();
    operation->SetState(PreloadOperation::kStatePerformed);
    // The operation may be completed and freed by the main thread from here on.
    m_ThreadSignal.Signal();
    // The operation's main-thread step must run before anything else is performed (the
    // unused-asset collection deletes objects there): a wait that fails would break that.
    if (!goOn && !m_IntegrationSignal.WaitForSignal())
        abort();
}

void* PreloadQueue::LoadingThreadLoop(void* userData)
{
    PreloadQueue* queue = static_cast<PreloadQueue*>(userData);
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    const bool attach = queue->m_StartDomain != nullptr && hooks != nullptr && hooks->attachThread != nullptr;
    if (attach)
        hooks->attachThread(queue->m_StartDomain);
    queue->m_StartDomain = nullptr;
    for (;;)
    {
        queue->m_PendingSignal.WaitForSignal();
        GetEngineCallbacks().loadingThreadStep.Invoke();
        if (queue->m_Thread.IsQuitRequested())
        {
            if (attach && hooks->detachThread != nullptr)
                hooks->detachThread();
            queue->m_LoopEnded.store(true, std::memory_order_release);
            queue->m_ThreadSignal.Signal();
            return nullptr;
        }
        queue->PerformNextOperation();
        GetMemorySystem().TrimTempAllocator();
    }
}

bool PreloadQueue::UpdateIntegration(IntegrateFlags flags, int32_t budgetMilliseconds)
{
    const bool doNotStart = HasAnyFlag(flags, kIntegrateDoNotStartThread);
    if (!m_Thread.IsRunning() && !doNotStart)
    {
        bool hasPending = false;
        {
            MutexLock lock(m_Lock);
            hasPending = !m_Pending.empty();
        }
        if (hasPending)
        {
            const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
            m_StartDomain = hooks != nullptr && hooks->getCurrentDomain != nullptr ? hooks->getCurrentDomain() : nullptr;
            m_LoopEnded.store(false, std::memory_order_release);
            m_Thread.SetTemporaryAllocatorSize(kLoadingThreadTemporaryAllocatorSize);
            m_Thread.Start(&LoadingThreadLoop, this, kLoadingThreadStackSize * kStackSizeFactor);
        }
    }

    if (const AsyncUploadServices* uploads = GetAsyncUploadServices(); uploads != nullptr && uploads->runFrameUploadStep != nullptr)
        uploads->runFrameUploadStep();
    const ProceduralMaterialServices* procedural = GetProceduralMaterialServices();
    if (procedural != nullptr && procedural->hasPendingWork != nullptr && procedural->hasPendingWork() &&
        procedural->mainThreadStep != nullptr)
        procedural->mainThreadStep(doNotStart);

    PreloadOperation* operation = nullptr;
    {
        MutexLock lock(m_Lock);
        if (m_Integrating.empty())
            return false;
        operation = m_Integrating[0];
    }

    const int32_t state = operation->GetState();
    const int64_t slicedStart = NowMicroseconds();
    const bool finished = operation->IntegrateTimeSliced(budgetMilliseconds);
    operation->timeSlicedIntegrationTime += NowMicroseconds() - slicedStart;
    if (!finished)
        return false;
    if (!operation->GetAllowSceneActivation() && !HasAnyFlag(flags, kIntegrateDoNotStartThread | kIntegrateForceActivation))
        return false;
    if (state != PreloadOperation::kStatePerformed)
        return false;

    const int64_t integrationStart = NowMicroseconds();
    {
        MutexLock lock(m_Lock);
        m_Integrating.erase(m_Integrating.begin());
    }
    operation->IntegrateMainThread();
    if (!operation->CanPerformNextBeforeIntegration())
        m_IntegrationSignal.Signal();
    const int64_t integrationEnd = NowMicroseconds();
    operation->ReportLoadTimes(MicrosecondsToMilliseconds(operation->performTime),
                               MicrosecondsToMilliseconds(integrationEnd - integrationStart),
                               MicrosecondsToMilliseconds(operation->timeSlicedIntegrationTime),
                               MicrosecondsToMilliseconds(integrationEnd - operation->startTime));
    operation->SetState(PreloadOperation::kStateDone);
    operation->InvokeCompletionCallback();
    operation->Release();
    return true;
}

void PreloadQueue::Update()
{
    bool mustWait = false;
    {
        MutexLock lock(m_Lock);
        for (PreloadOperation* operation : m_Pending)
            mustWait = mustWait || operation->MustCompleteNextFrame();
        for (PreloadOperation* operation : m_Integrating)
            mustWait = mustWait || operation->MustCompleteNextFrame();
    }
    if (mustWait)
    {
        WaitForAllOperations();
        return;
    }

    const int32_t budget = GetIntegrationBudget(m_Thread.GetPriority());
    const int64_t start = NowMicroseconds();
    int32_t remaining = budget;
    while (UpdateIntegration(kIntegrateNone, remaining))
    {
        // Whole milliseconds of the microsecond clock, rounded down.
        const int64_t elapsedMilliseconds =
            static_cast<int64_t>(TicksToNanoseconds(static_cast<uint64_t>(NowMicroseconds() - start)) / 1000000u);
        remaining = budget - static_cast<int32_t>(elapsedMilliseconds);
        if (remaining <= 0)
            break;
    }
    GetEngineCallbacks().loadingWait.Invoke(false);
}

void PreloadQueue::WaitForAllOperations()
{
    const Thread::PriorityClass previousPriority = m_Thread.GetPriority();
    m_Thread.ChangePriority(Thread::kHighPriority);
    for (;;)
    {
        {
            MutexLock lock(m_Lock);
            if (!HasOperationsLocked())
                break;
        }
        UpdateIntegration(kIntegrateForceActivation, 16);
        // The pause between passes leaves the loading thread the processor, and only the
        // loading thread's work needs it: while the thread has the work, the pause ends as
        // soon as it has performed an operation (or ended); once the operation at the head
        // is performed, the next step is the main thread's (its time-sliced integration may
        // take several passes) and no pass waits. Otherwise each hand-over between the two
        // threads, and each further integration pass, would cost a whole pause.
        if (IsLoading() && IsWaitingForThread())
            m_ThreadSignal.WaitForSignalWithin(0.01);
        GetEngineCallbacks().loadingWait.Invoke(IsLoading());
    }
    m_Thread.ChangePriority(previousPriority);
}

bool PreloadQueue::IsLoopEnded() const { return !m_Thread.IsRunning() || m_LoopEnded.load(std::memory_order_acquire); }

bool PreloadQueue::IsWaitingForThread()
{
    MutexLock lock(m_Lock);
    return m_Integrating.empty() || m_Integrating[0]->GetState() != PreloadOperation::kStatePerformed;
}

void PreloadQueue::StopThread()
{
    if (m_Thread.IsRunning())
    {
        // A batch load in flight stops between objects; what it read is dropped or
        // integrated below like any performed operation.
        ObjectStore* store = GetObjectStorePtr();
        if (store != nullptr)
            store->SetAbort(true);
        m_Thread.RequestQuit();
        m_PendingSignal.Signal();
        // A thread that waits for the integration of its operation needs the main thread.
        for (;;)
        {
            const bool ended = IsLoopEnded();
            if (ended)
            {
                MutexLock lock(m_Lock);
                if (m_Integrating.empty())
                    break;
            }
            if (UpdateIntegration(kIntegrateDoNotStartThread, INT_MAX))
                continue;
            // The thread signals when it has performed an operation and when it ends; an
            // operation that takes more than one integration pass is given the time slice.
            if (!ended && IsWaitingForThread())
                m_ThreadSignal.WaitForSignal();
            else
                Thread::SleepSeconds(0.01);
        }
        m_Thread.Join();
        if (store != nullptr && store == GetObjectStorePtr())
            store->SetAbort(false);
    }
    // Performed operations still waiting are completed above once the thread has stopped;
    // the thread must be gone before its signals are made anew.
    m_PendingSignal.Destroy();
    m_PendingSignal.Create();
    m_ThreadSignal.Destroy();
    m_ThreadSignal.Create();

    dynamic_array<PreloadOperation*> dropped(kMemDynamicArray);
    {
        MutexLock lock(m_Lock);
        dropped.swap(m_Pending);
    }
    for (PreloadOperation* operation : dropped)
    {
        operation->ClearCompletionCallback();
        operation->Release();
    }
}

PreloadQueue& GetPreloadQueue()
{
    if (s_PreloadQueue == nullptr)
        s_PreloadQueue = MORIX_NEW(PreloadQueue, kMemDefault);
    return *s_PreloadQueue;
}

PreloadQueue* GetPreloadQueuePtr() { return s_PreloadQueue; }

void DestroyPreloadQueue()
{
    PreloadQueue* queue = s_PreloadQueue;
    if (queue == nullptr)
        return;
    s_PreloadQueue = nullptr;
    MORIX_DELETE(queue, kMemDefault);
}
} // namespace morix

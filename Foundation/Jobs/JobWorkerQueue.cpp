#include "Foundation/Jobs/JobWorkerQueue.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
namespace
{
std::atomic<int32_t> s_LiveQueues{0};
std::atomic<JobWorkerStartHook> s_WorkerStartHook{nullptr};
// The queue the calling thread works for, with its index there (none on other threads).
thread_local const JobWorkerQueue* t_WorkerQueue = nullptr;
thread_local int32_t t_WorkerIndex = -1;

// The main thread waiting for a group watches for work this long before it sleeps: waking
// a sleeper costs the waking thread a system call and the sleeper tens of microseconds
// before it runs, while the jobs it waits for usually end sooner.
constexpr std::chrono::microseconds kIdleWatchTime{250};
// Checks of the work lists between two reads of the clock.
constexpr int32_t kWatchChecksPerClockRead = 32;
// Checks of the ready stack by a worker that handed a link to a waiting thread, before it
// looks for work again (and runs the link itself when nobody took it).
constexpr int32_t kHandOverChecks = 256;
// An idle worker watching for work spins on the pause instruction this long at most, then
// yields its processor between checks: a watch that finds nothing soon must not keep a core from
// the process's other threads (a software rasteriser's, say) or from other processes. A job
// left to a watcher that yielded is still taken by any thread waiting and helping meanwhile.
constexpr std::chrono::microseconds kWatchPauseTime{2};
constexpr uint32_t kKickAmount = kGroupQueuedReference + 1;

inline void PauseInstruction() { __builtin_ia32_pause(); }

// Between two checks of a watch: the pause instruction early on, a yield of the processor after.
inline void WaitBetweenWatchChecks(bool yields)
{
    if (yields)
        sched_yield();
    else
        PauseInstruction();
}

inline uint32_t Low32(uint64_t tag) { return static_cast<uint32_t>(tag); }

// A group's state is the tag of its job list: T pending, T + 1 running, T + 2 completed,
// which is also the pending tag of the group's next use. A handle holds the low half of its
// use's completed tag as the version, so it names the use and outlives it.
inline bool IsRunningTag(uint64_t tag) { return (tag & 1) != 0; }

inline uint64_t RunningTagAfterPending(uint64_t pendingTag) { return pendingTag + 1; }

inline uint64_t CompletedTagAfterRunning(uint64_t runningTag) { return runningTag + 1; }

inline uint64_t CompletedTagAfterPending(uint64_t pendingTag) { return pendingTag + 2; }

inline uint32_t VersionOfPendingTag(uint64_t pendingTag) { return Low32(CompletedTagAfterPending(pendingTag)); }

// Whether tag is the pending (or running) state of the use whose handle holds version.
inline bool IsPendingForVersion(uint64_t tag, uint32_t version) { return Low32(tag) == version - 2; }

inline bool IsRunningForVersion(uint64_t tag, uint32_t version) { return Low32(tag) == version - 1; }

JobNode* AsJobNode(LockFreeNode* node) { return static_cast<JobNode*>(node); }

// The wait semaphore of each thread that sleeps while waiting (only the main thread does).
pthread_key_t s_JobWaitSemaphoreKey;
std::atomic<bool> s_JobWaitSemaphoreKeyCreated{false};

void CreateJobWaitSemaphoreKey()
{
    if (pthread_key_create(&s_JobWaitSemaphoreKey, nullptr) != 0)
    {
        MORIX_LOG_ERROR("Could not create the thread key of the job wait semaphores");
        return;
    }
    s_JobWaitSemaphoreKeyCreated.store(true);
}

void RecreateJobWaitSemaphoreKey(void*)
{
    if (s_JobWaitSemaphoreKeyCreated.load())
    {
        // The cleaning thread's own semaphore would be lost with the key.
        if (Semaphore* own = static_cast<Semaphore*>(pthread_getspecific(s_JobWaitSemaphoreKey)))
            DestroyHeapSemaphore(own);
        pthread_key_delete(s_JobWaitSemaphoreKey);
        s_JobWaitSemaphoreKeyCreated.store(false);
    }
    CreateJobWaitSemaphoreKey();
}

struct JobWaitSemaphoreKeySetup
{
    JobWaitSemaphoreKeySetup() { CreateJobWaitSemaphoreKey(); }
};
JobWaitSemaphoreKeySetup s_JobWaitSemaphoreKeySetup;
RegisterRuntimeInitializeAndCleanup s_JobWaitSemaphoreKeyCleanup(nullptr, &RecreateJobWaitSemaphoreKey,
                                                                 kRuntimeInitializeOrderThreadLocalSlots);

Semaphore* GetJobWaitSemaphore()
{
    if (!s_JobWaitSemaphoreKeyCreated.load())
        return nullptr;
    Semaphore* semaphore = static_cast<Semaphore*>(pthread_getspecific(s_JobWaitSemaphoreKey));
    if (semaphore == nullptr)
    {
        semaphore = CreateHeapSemaphore();
        if (semaphore != nullptr)
            pthread_setspecific(s_JobWaitSemaphoreKey, semaphore);
    }
    return semaphore;
}

void SignalWaitSemaphore(void* semaphore) { static_cast<Semaphore*>(semaphore)->Signal(); }

// Splits the first job off the run it heads; returns the job after it, which heads the rest of
// the run. The caller owns the jobs (they are on no stack).
JobNode* DetachFirstOfRun(JobNode* first)
{
    JobNode* next = AsJobNode(first->GetNext());
    const uint32_t length = GetJobRunLength(first);
    if (length > 1)
        MarkJobRun(next, length - 1, GetJobRunLast(first));
    MarkSingleJob(first);
    return next;
}

// What PopRun reads of a node on the ready stack, which may be one another thread has just
// taken and is rewriting.
LockFreeNode* LastOfReadyRun(LockFreeNode* top)
{
    const JobNode* node = AsJobNode(top);
    if (GetJobRunLength(node) <= 1)
        return top;
    JobNode* last = GetJobRunLast(node);
    return last != nullptr ? last : top;
}

void CallJob(const JobNode* node)
{
    if (node->function == nullptr)
        return;
    if ((node->indexWord & kJobIndexedCall) != 0)
    {
        const JobForEachFunction function = reinterpret_cast<JobForEachFunction>(node->function);
        const uint32_t first = node->indexWord & kJobIndexMask;
        const uint32_t end = first + node->indexCount;
        for (uint32_t index = first; index != end; ++index)
            function(node->userData, index);
    }
    else
    {
        reinterpret_cast<JobFunction>(node->function)(node->userData);
    }
}
} // namespace

JobWorkerIdleAction ChooseJobWorkerIdleAction(int32_t pendingJobs, int32_t activeWorkers, int32_t yieldsSoFar)
{
    // With fewer jobs outstanding than workers awake, the others take them. Otherwise jobs
    // are in flight (held behind a dependency or about to be pushed): a few yields give
    // them the moment they need without burning a processor.
    if (pendingJobs < activeWorkers || yieldsSoFar >= kJobWorkerYieldsBeforeSleeping)
        return JobWorkerIdleAction::kSleep;
    return JobWorkerIdleAction::kYield;
}

uint32_t JobIterationsPerNode(uint32_t iterationCount, int32_t workerCount)
{
    const uint32_t threads = static_cast<uint32_t>(workerCount > 0 ? workerCount : 0) + 1;
    const uint32_t length = iterationCount / (threads * kJobRunsPerThread);
    return length < 1 ? 1 : length;
}

uint32_t JobRunLength(uint32_t jobCount, int32_t workerCount)
{
    const uint32_t threads = static_cast<uint32_t>(workerCount > 0 ? workerCount : 0) + 1;
    const uint32_t length = jobCount / (threads * kJobRunsPerThread);
    if (length < 1)
        return 1;
    return length > kMaxJobRunLength ? kMaxJobRunLength : length;
}

int32_t JobWakeUpsAtOnce(uint32_t jobCount, int32_t workerCount)
{
    int32_t count = jobCount < static_cast<uint32_t>(kJobWakeUpsAtOnce) ? static_cast<int32_t>(jobCount) : kJobWakeUpsAtOnce;
    if (count > workerCount)
        count = workerCount;
    return count < 0 ? 0 : count;
}

std::chrono::nanoseconds NextJobWorkerWatchTime(std::chrono::nanoseconds current, bool foundWork)
{
    if (foundWork)
        return kJobWorkerWatchTime;
    const std::chrono::nanoseconds halved = current / 2;
    return halved < kShortestJobWorkerWatchTime ? kShortestJobWorkerWatchTime : halved;
}

int32_t JobWakeUpsByWokenWorker(int32_t sleepers, int32_t pendingJobs)
{
    // Workers awake are not subtracted: they may all be held in long jobs.
    int32_t count = sleepers < kJobWakeUpsByWokenWorker ? sleepers : kJobWakeUpsByWokenWorker;
    if (count > pendingJobs)
        count = pendingJobs;
    return count < 0 ? 0 : count;
}

uint32_t JobWakeUpsNeeded(uint32_t jobCount, int32_t spinningWorkers)
{
    if (spinningWorkers <= 0)
        return jobCount;
    const uint32_t spinning = static_cast<uint32_t>(spinningWorkers);
    return jobCount > spinning ? jobCount - spinning : 0;
}

void SetJobWorkerStartHook(JobWorkerStartHook hook) { s_WorkerStartHook.store(hook); }

JobWorkerQueue::JobWorkerQueue(int32_t workerCount, size_t temporaryAllocatorSize, int32_t firstProcessor, uint32_t flags,
                               const char* profilerGroupName, const char* threadName)
    : m_ProfilerGroupName(profilerGroupName != nullptr ? profilerGroupName : "")
    , m_ThreadName(threadName != nullptr ? threadName : "")
    , m_WakeSemaphore(workerCount > 0 ? workerCount : 0)
{
    (void)flags;
    s_LiveQueues.fetch_add(1);
    if (!m_DeferredQueue.InitInPlace(kMemThread))
        MORIX_LOG_ERROR("The job queue '%s' has no deferred queue; its groups start at once", m_ProfilerGroupName);
    m_NoDependencyGroup = AcquireJobGroup();
    if (m_NoDependencyGroup != nullptr)
    {
        m_NoDependencyGroup->isNoDependency.store(true);
        m_NoDependencyVersion = VersionOfPendingTag(m_NoDependencyGroup->GetTag());
    }

    if (workerCount < 0)
    {
        MORIX_LOG_ERROR("A job queue cannot have %d workers; '%s' runs without any", workerCount, m_ProfilerGroupName);
        workerCount = 0;
    }
    m_RequestedWorkerCount = workerCount;
    if (workerCount == 0)
        return;
    void* memory = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(Thread) * static_cast<size_t>(workerCount), alignof(Thread));
    if (memory == nullptr)
    {
        m_RequestedWorkerCount = 0;
        m_WakeSemaphore.SetBound(0);
        return;
    }
    m_Workers = static_cast<Thread*>(memory);
    for (int32_t i = 0; i < workerCount; ++i)
        new (&m_Workers[i]) Thread();

    // Workers read the count while they run, so it must hold before the first one starts;
    // it drops below the request only when threads fail to start.
    m_WorkerCount.store(workerCount);
    int32_t started = 0;
    const JobWorkerStartHook hook = s_WorkerStartHook.load();
    for (int32_t i = 0; i < workerCount; ++i)
    {
        Thread& worker = m_Workers[i];
        worker.SetTemporaryAllocatorSize(temporaryAllocatorSize);
        worker.SetName(m_ThreadName);
        uint32_t mask = 0;
        if (firstProcessor >= 0 && firstProcessor + i < 32)
            mask = 1u << (firstProcessor + i);
        if (hook != nullptr && !hook(i))
            continue;
        worker.Start(&JobWorkerQueue::WorkerLoop, this, 0, mask);
        if (worker.GetPlatformThread().handle != 0)
            ++started;
    }
    if (started < workerCount)
    {
        MORIX_LOG_ERROR("Only %d of %d job worker threads of '%s' could be started%s", started, workerCount, m_ProfilerGroupName,
                        started == 0 ? "; its jobs run on the threads that schedule or wait for them" : "");
        m_WorkerCount.store(started);
        m_WakeSemaphore.SetBound(started);
    }
}

JobWorkerQueue::~JobWorkerQueue()
{
    Shutdown(kStopAtOnce);

    // Work still queued is not run, but its groups are finished off and recycled so that
    // nothing is lost with the queue and nobody waits for them for ever.
    if (HasDeferredQueue())
    {
        while (LockFreeQueueNode* node = m_DeferredQueue.Dequeue())
        {
            JobGroup* group = static_cast<JobGroup*>(node->GetPayload(0));
            group->SetHolder(node);
            LockFreeNode* head = nullptr;
            uint64_t tag = 0;
            group->jobList.Load(head, tag);
            if (head != nullptr && !IsRunningTag(tag) && group->jobList.ClaimIfTag(head, tag) != nullptr)
            {
                JobNode* job = AsJobNode(head);
                JobNode* last = group->lastJob;
                for (;;)
                {
                    JobNode* next = job == last ? nullptr : AsJobNode(job->GetNext());
                    AbandonJob(job);
                    if (next == nullptr)
                        break;
                    job = next;
                }
            }
            DropDeferredReference(group);
        }
        m_DeferredQueue.ReleaseInPlace();
    }
    while (JobNode* ready = AsJobNode(m_ReadyStack.Pop()))
        AbandonJob(ready);
    if (s_LiveQueues.fetch_sub(1) == 1)
        FreeJobPools();
}

// Counts a job that will never run as finished; the group completes (without its
// completion function) when it was the last one.
void JobWorkerQueue::AbandonJob(JobNode* node)
{
    JobGroup* group = node->group;
    const uint32_t jobs = node->indexCount;
    uint32_t remaining = group->remaining.fetch_sub(jobs) - jobs;
    if ((remaining & kGroupJobCountMask) == 1 && group->completionFunction != nullptr)
        remaining = group->remaining.fetch_sub(1) - 1;
    if ((remaining & kGroupJobCountMask) == 0)
    {
        LockFreeNode* waiter = group->jobList.ExchangeForTag(CompletedTagAfterRunning(group->GetTag()));
        while (waiter != nullptr)
        {
            JobNode* current = AsJobNode(waiter);
            waiter = waiter->GetNext();
            if (current->group == nullptr)
            {
                SignalWaitSemaphore(current->userData);
                ReleaseJobNode(current);
            }
            else
            {
                AbandonJob(current);
            }
        }
        if (remaining == 0)
            ReleaseJobGroup(group);
    }
    ReleaseJobNode(node);
}

const Thread* JobWorkerQueue::GetWorkerThread(int32_t index) const
{
    if (m_Workers == nullptr || index < 0 || index >= m_RequestedWorkerCount)
        return nullptr;
    return &m_Workers[index];
}

void JobWorkerQueue::SetThreadsPriority(Thread::PriorityClass priorityClass)
{
    for (int32_t i = 0; i < m_RequestedWorkerCount && m_Workers != nullptr; ++i)
        m_Workers[i].ChangePriority(priorityClass);
}

void JobWorkerQueue::Shutdown(ShutdownMode mode)
{
    if (mode != kStopAtOnce && mode != kStopWhenIdle)
    {
        MORIX_LOG_ERROR("Unknown job queue shutdown mode %d", static_cast<int32_t>(mode));
        return;
    }
    ShutdownMode expected = kRunning;
    if (!m_ShutdownMode.compare_exchange_strong(expected, mode))
        return;

    m_WakeSemaphore.Signal(m_WorkerCount.load());
    if (m_Workers != nullptr)
    {
        for (int32_t i = 0; i < m_RequestedWorkerCount; ++i)
            m_Workers[i].Join(true);
        for (int32_t i = 0; i < m_RequestedWorkerCount; ++i)
            m_Workers[i].~Thread();
        MORIX_FREE(kMemThread, m_Workers);
        m_Workers = nullptr;
    }
    m_WorkerCount.store(0);

    if (m_NoDependencyGroup != nullptr)
    {
        // Moving the tag past the version makes every group still naming it see a finished
        // dependency, even after the group is reused.
        m_NoDependencyGroup->jobList.Set(nullptr, CompletedTagAfterPending(m_NoDependencyGroup->GetTag()));
        m_NoDependencyGroup->isNoDependency.store(false);
        ReleaseJobGroup(m_NoDependencyGroup);
        m_NoDependencyGroup = nullptr;
    }
}

JobGroup* JobWorkerQueue::BuildGroup(uint32_t jobCount, void* function, void* userData, uint32_t indexFlags, bool indexed,
                                     JobFunction completion, JobGroup* dependency, uint32_t dependencyVersion)
{
    if (jobCount > kMaxJobIterations)
    {
        MORIX_LOG_ERROR("A job group of %u jobs exceeds the limit of %u jobs; nothing was scheduled", jobCount, kMaxJobIterations);
        return nullptr;
    }
    JobGroup* group = AcquireJobGroup();
    if (group == nullptr)
        return nullptr;
    LockFreeNodeChain jobs;
    const int32_t workers = m_WorkerCount.load(std::memory_order_relaxed);
    // An iteration group's node runs a range of indices: enough nodes to share out, not one
    // node built per index before the first one runs.
    const uint32_t perNode = indexed ? JobIterationsPerNode(jobCount, workers) : 1;
    const uint32_t nodeCount = jobCount / perNode + (jobCount % perNode != 0 ? 1 : 0);
    const uint32_t runLength = JobRunLength(nodeCount, workers);
    JobNode* runFirst = nullptr;
    uint32_t inRun = 0;
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const uint32_t i = n * perNode;
        JobNode* node = AcquireJobNode();
        if (node == nullptr)
        {
            MORIX_LOG_ERROR("Could not allocate the jobs of a job group; nothing was scheduled");
            ReleaseJobChain(AsJobNode(jobs.first), AsJobNode(jobs.last));
            ReleaseJobGroup(group);
            return nullptr;
        }
        node->function = function;
        node->userData = userData;
        node->indexWord = indexed ? (i | indexFlags) : indexFlags;
        node->indexCount = jobCount - i < perNode ? jobCount - i : perNode;
        node->group = group;
        MarkSingleJob(node);
        if (inRun == 0)
            runFirst = node;
        if (++inRun == runLength || n + 1 == nodeCount)
        {
            MarkJobRun(runFirst, inRun, node);
            inRun = 0;
        }
        jobs.Append(node);
    }
    // Nobody else sees the group until it is scheduled, which publishes these stores.
    group->remaining.store(jobCount + (completion != nullptr ? 1u : 0u), std::memory_order_relaxed);
    group->lastJob = AsJobNode(jobs.last);
    group->completionFunction = completion;
    group->completionData = indexed ? userData : nullptr;
    group->dependency = dependency;
    group->dependencyVersion = dependencyVersion;
    if (jobCount > 0)
        group->jobList.Set(jobs.first, group->GetTag());
    return group;
}

JobGroup* JobWorkerQueue::CreateGroup(uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion)
{
    return BuildGroup(jobCount, nullptr, nullptr, 0, false, nullptr, dependency, dependencyVersion);
}

JobGroup* JobWorkerQueue::CreateJobGroup(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion)
{
    return BuildGroup(1, reinterpret_cast<void*>(function), userData, 0, false, nullptr, dependency, dependencyVersion);
}

JobGroup* JobWorkerQueue::CreateForEachGroup(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion,
                                             JobGroup* dependency, uint32_t dependencyVersion)
{
    return BuildGroup(count, reinterpret_cast<void*>(function), userData, kJobIndexedCall | kJobMadeInBulk, true, completion, dependency,
                      dependencyVersion);
}

namespace
{
JobGroup* MarkForBatch(JobGroup* group, JobGroup* previousInChain)
{
    if (group == nullptr)
        return nullptr;
    group->remaining.fetch_or(kGroupQueuedReference);
    group->GetHolder()->SetNext(nullptr);
    if (previousInChain != nullptr)
        previousInChain->GetHolder()->SetNext(group->GetHolder());
    return group;
}
} // namespace

JobGroup* JobWorkerQueue::CreateBatchJobGroup(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion,
                                              JobGroup* previousInChain)
{
    return MarkForBatch(CreateJobGroup(function, userData, dependency, dependencyVersion), previousInChain);
}

JobGroup* JobWorkerQueue::CreateBatchForEachGroup(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion,
                                                  JobGroup* dependency, uint32_t dependencyVersion, JobGroup* previousInChain)
{
    return MarkForBatch(CreateForEachGroup(function, userData, count, completion, dependency, dependencyVersion), previousInChain);
}

JobGroupHandle JobWorkerQueue::MakeHandle(const JobGroup* group)
{
    if (group == nullptr)
        return JobGroupHandle{};
    return JobGroupHandle{const_cast<JobGroup*>(group), VersionOfPendingTag(group->GetTag())};
}

uint32_t JobWorkerQueue::GetGroupJobCount(const JobGroup* group)
{
    const uint32_t count = group->remaining.load() & kGroupJobCountMask;
    return group->completionFunction != nullptr && count > 0 ? count - 1 : count;
}

uint32_t JobWorkerQueue::GetChainGroupCount(const JobGroup* first, const JobGroup* last)
{
    if (first == nullptr || last == nullptr)
        return 0;
    uint32_t count = 1;
    const LockFreeQueueNode* lastHolder = last->GetHolder();
    for (const LockFreeNode* holder = first->GetHolder(); holder != lastHolder && holder != nullptr; holder = holder->GetNext())
        ++count;
    return count;
}

void JobWorkerQueue::DiscardGroup(JobGroup* group)
{
    LockFreeNode* head = group->jobList.GetHead();
    // Completed, not left pending: a handle already given out for it (a batch refused at its
    // flush) would otherwise read as never completing until the group is reused.
    group->jobList.Set(nullptr, CompletedTagAfterPending(group->GetTag()));
    if (head != nullptr)
        ReleaseJobChain(AsJobNode(head), group->lastJob);
    group->remaining.store(0);
    ReleaseJobGroup(group);
}

bool JobWorkerQueue::RefuseAfterShutdown(JobGroup* group)
{
    if (m_ShutdownMode.load() == kRunning)
        return false;
    MORIX_LOG_ERROR("A job group was scheduled on the job queue '%s' after it was shut down; its jobs were dropped", m_ProfilerGroupName);
    DiscardGroup(group);
    return true;
}

void JobWorkerQueue::PushReady(JobNode* first, JobNode* last)
{
    // A job pushed on its own may have headed a run it no longer belongs to.
    if (first == last)
        MarkSingleJob(first);
    m_ReadyStack.PushRange(first, last);
}

JobNode* JobWorkerQueue::PopReadyRun(uint32_t& count)
{
    LockFreeNode* last = nullptr;
    JobNode* first = AsJobNode(m_ReadyStack.PopRun(&LastOfReadyRun, last));
    // The run's marks were read before the swap that took it, so they describe what it took.
    count = first == nullptr ? 0 : (last == first ? 1 : GetJobRunLength(first));
    return first;
}

namespace
{
int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes up to most of the wake-ups still due; how many it took.
int32_t TakeWakeUps(std::atomic<int32_t>& due, int32_t most)
{
    int32_t left = due.load();
    while (left > 0)
    {
        const int32_t taken = left < most ? left : most;
        if (due.compare_exchange_weak(left, left - taken))
            return taken;
    }
    return 0;
}
} // namespace

void JobWorkerQueue::Wake(uint32_t jobCount)
{
    if (jobCount == 0)
        return;
    // Every caller has just made the jobs visible (pushed or enqueued them). A spinning worker
    // that stops watching looks at the lists once more after it leaves the count (SpinForWork),
    // so with the fence on both sides either this sees it among the spinners or it sees the
    // jobs.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Each watching worker is left one job at most, once: the count of those not yet left one
    // goes down by the jobs left to them. Threads making jobs ready one after another while a
    // watcher has seen work but not yet left the count would otherwise all leave their job to
    // that one watcher, which takes one and may be held by it, and wake nobody for the rest.
    int32_t spinning = m_SpinningWorkers.load();
    while (spinning > 0)
    {
        const int32_t left = jobCount < static_cast<uint32_t>(spinning) ? static_cast<int32_t>(jobCount) : spinning;
        if (m_SpinningWorkers.compare_exchange_weak(spinning, spinning - left))
            break;
    }
    jobCount = JobWakeUpsNeeded(jobCount, spinning > 0 ? spinning : 0);
    if (jobCount == 0)
        return;
    m_WakeSemaphore.Signal(JobWakeUpsAtOnce(jobCount, m_WorkerCount.load()));
}

void JobWorkerQueue::ExpectWork(int32_t workerCount)
{
    if (workerCount <= 0 || m_ShutdownMode.load(std::memory_order_relaxed) != kRunning)
        return;
    const int32_t sleepers = -m_WakeSemaphore.GetCount();
    const int32_t wanted = workerCount < sleepers ? workerCount : sleepers;
    if (wanted <= 0)
        return;
    m_ExpectedAt.store(SteadyNanoseconds());
    // The ones this wakes wake the rest; a later announcement replaces what is still due.
    m_ExpectedWakeUps.store(wanted - 1);
    m_WakeSemaphore.Signal(1);
}

bool JobWorkerQueue::ExpectedWorkIsRecent() const
{
    const int64_t announced = m_ExpectedAt.load(std::memory_order_relaxed);
    return announced != 0 && SteadyNanoseconds() - announced <= kExpectedJobWorkLifetime.count();
}

bool JobWorkerQueue::PassOnExpectedWakeUps()
{
    if (!ExpectedWorkIsRecent())
    {
        // Stale: nobody is woken for it any more. (An announcement made meanwhile may lose
        // its wake-ups to this store: they are a hint, the jobs' own wake-ups still come.)
        if (m_ExpectedWakeUps.load(std::memory_order_relaxed) > 0)
            m_ExpectedWakeUps.store(0);
        return false;
    }
    int32_t taken = TakeWakeUps(m_ExpectedWakeUps, kJobWakeUpsByWokenWorker);
    const int32_t sleepers = -m_WakeSemaphore.GetCount();
    if (taken > sleepers)
        taken = sleepers;
    if (taken > 0)
        m_WakeSemaphore.Signal(taken);
    return true;
}

void JobWorkerQueue::WakeMoreForVisibleWork()
{
    const int32_t sleepers = -m_WakeSemaphore.GetCount();
    // Groups still in the deferred queue count as much as ready jobs: a batch of one-job groups
    // handed over at once (one wake-up for all of them) would otherwise keep the one worker woken
    // for it to itself, as taking a deferred group of one job makes nothing ready.
    if (sleepers <= 0 || !HasQueuedWork())
        return;
    m_WakeSemaphore.Signal(JobWakeUpsByWokenWorker(sleepers, m_PendingJobs.load()));
}

bool JobWorkerQueue::HasDeferredQueue() const { return m_DeferredQueue.GetHead() != nullptr; }

// The caller owns the pending group's jobs (it just created or claimed it).
uint32_t JobWorkerQueue::StartGroup(JobGroup* group, JobNode* head, uint64_t tag)
{
    JobGroup* dependency = group->dependency;
    const uint32_t dependencyVersion = group->dependencyVersion;
    JobNode* last = group->lastJob;
    const uint32_t jobs = GetGroupJobCount(group);
    group->jobList.Set(nullptr, RunningTagAfterPending(tag));
    if (IsRealDependency(dependency))
    {
        // Whatever this makes ready is woken for there; jobs parked in a waiter list get
        // their wake-up when the dependency releases them.
        AttachToDependency(dependency, dependencyVersion, head, last, jobs);
        return 0;
    }
    PushReady(head, last);
    return jobs;
}

JobGroupHandle JobWorkerQueue::ScheduleGroup(JobGroup* group, ScheduleMode mode)
{
    if (group == nullptr)
        return JobGroupHandle{};
    if (RefuseAfterShutdown(group))
        return JobGroupHandle{};
    JobNode* head = AsJobNode(group->jobList.GetHead());
    if (head == nullptr)
    {
        ReleaseJobGroup(group);
        return JobGroupHandle{};
    }
    const uint64_t tag = group->GetTag();
    const uint32_t jobs = GetGroupJobCount(group);
    const JobGroupHandle handle{group, VersionOfPendingTag(tag)};
    m_PendingJobs.fetch_add(static_cast<int32_t>(jobs));
    uint32_t runnable = jobs;
    if (mode == kScheduleAtOnce || !HasDeferredQueue())
    {
        runnable = StartGroup(group, head, tag);
    }
    else
    {
        group->remaining.fetch_or(kGroupQueuedReference);
        m_DeferredQueue.Enqueue(group->GetHolder());
    }
    Wake(runnable);
    // Without workers the scheduling thread is the one that runs the jobs.
    if (m_WorkerCount.load() == 0)
        WaitForJobGroup(handle.group, handle.version);
    return handle;
}

JobGroupHandle JobWorkerQueue::ScheduleJob(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion,
                                           ScheduleMode mode)
{
    return ScheduleGroup(CreateJobGroup(function, userData, dependency, dependencyVersion), mode);
}

JobGroupHandle JobWorkerQueue::ScheduleForEach(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion,
                                               JobGroup* dependency, uint32_t dependencyVersion, ScheduleMode mode)
{
    return ScheduleGroup(CreateForEachGroup(function, userData, count, completion, dependency, dependencyVersion), mode);
}

void JobWorkerQueue::ScheduleGroupChain(JobGroup* first, JobGroup* last)
{
    if (first == nullptr || last == nullptr)
        return;
    LockFreeQueueNode* firstHolder = first->GetHolder();
    LockFreeQueueNode* lastHolder = last->GetHolder();
    if (m_ShutdownMode.load() != kRunning)
    {
        MORIX_LOG_ERROR("A batch of job groups was scheduled on the job queue '%s' after it was shut down; its jobs were dropped",
                        m_ProfilerGroupName);
        for (LockFreeNode* holder = firstHolder; holder != nullptr;)
        {
            LockFreeNode* next = holder == lastHolder ? nullptr : holder->GetNext();
            DiscardGroup(static_cast<JobGroup*>(static_cast<LockFreeQueueNode*>(holder)->GetPayload(0)));
            holder = next;
        }
        return;
    }
    uint32_t jobs = 0;
    for (LockFreeNode* holder = firstHolder; holder != nullptr; holder = holder == lastHolder ? nullptr : holder->GetNext())
        jobs += GetGroupJobCount(static_cast<JobGroup*>(static_cast<LockFreeQueueNode*>(holder)->GetPayload(0)));
    m_PendingJobs.fetch_add(static_cast<int32_t>(jobs));
    if (HasDeferredQueue())
    {
        m_DeferredQueue.EnqueueChain(firstHolder, lastHolder);
    }
    else
    {
        for (LockFreeNode* holder = firstHolder; holder != nullptr;)
        {
            LockFreeNode* next = holder == lastHolder ? nullptr : holder->GetNext();
            JobGroup* group = static_cast<JobGroup*>(static_cast<LockFreeQueueNode*>(holder)->GetPayload(0));
            LockFreeNode* head = nullptr;
            uint64_t tag = 0;
            group->jobList.Load(head, tag);
            group->remaining.fetch_and(~kGroupQueuedReference);
            if (head != nullptr)
                StartGroup(group, AsJobNode(head), tag);
            else
                ReleaseJobGroup(group);
            holder = next;
        }
    }
    Wake(jobs);
    if (m_WorkerCount.load() == 0)
    {
        while (ExecuteOneJob())
        {
        }
    }
}

bool JobWorkerQueue::ExecuteJob(JobNode* node, uint64_t completedTag, uint32_t amount)
{
    m_PendingJobs.fetch_sub(1);
    return RunJobs(node, 1, completedTag, amount, false);
}

bool JobWorkerQueue::RunJobs(JobNode* first, uint32_t count, uint64_t completedTag, uint32_t amount, bool takesNext, JobNode** kept)
{
    JobGroup* group = first->group;
    const JobFunction completion = group->completionFunction;
    void* completionData = group->completionData;
    JobGroup* dependency = group->dependency;
    const uint32_t dependencyVersion = group->dependencyVersion;
    if (IsRealDependency(dependency) && !IsGroupCompleted(dependency, dependencyVersion))
        Wait(dependency, dependencyVersion, false);

    for (JobNode* node = first;;)
    {
        // The next job's node was written by the thread that built the group: its line is
        // on the way while this one runs.
        JobNode* next = --count != 0 ? AsJobNode(node->GetNext()) : nullptr;
        if (next != nullptr)
            __builtin_prefetch(next);
        // The caller took one job off the counts for this node; a range holds more.
        const uint32_t moreJobs = node->indexCount - 1;
        if (moreJobs != 0)
        {
            m_PendingJobs.fetch_sub(static_cast<int32_t>(moreJobs));
            amount += moreJobs;
        }
        CallJob(node);
        ReleaseJobNode(node);
        if (next == nullptr)
            break;
        node = next;
    }

    uint32_t remaining = group->remaining.fetch_sub(amount) - amount;
    if ((remaining & kGroupJobCountMask) == 1 && completion != nullptr)
    {
        completion(completionData);
        remaining = group->remaining.fetch_sub(1) - 1;
    }
    if ((remaining & kGroupJobCountMask) != 0)
        return false;

    // The group is complete: release its waiters and the jobs of the groups after it.
    LockFreeNode* waiter = group->jobList.ExchangeForTag(completedTag);
    LockFreeNodeChain ready;
    uint32_t chainCount = 0;
    LockFreeNodeChain spent;
    while (waiter != nullptr)
    {
        JobNode* current = AsJobNode(waiter);
        waiter = waiter->GetNext();
        if (current->group == nullptr)
        {
            void* semaphore = current->userData;
            spent.Append(current);
            SignalWaitSemaphore(semaphore);
            continue;
        }
        ready.Append(current);
        ++chainCount;
    }
    if (ready.first != nullptr)
    {
        // The thread that goes on popping takes the first of them next; its group was last
        // written by the thread that scheduled it.
        if (takesNext)
            PrefetchJobRecordForWrite(AsJobNode(ready.first)->group);
        if (kept != nullptr)
        {
            // What a push and the next pop would hand this thread, without the two swaps on
            // the ready stack's head (the link of a chain runs on the thread that freed it).
            *kept = AsJobNode(ready.first);
            if (ready.first != ready.last)
                PushReady(DetachFirstOfRun(AsJobNode(ready.first)), AsJobNode(ready.last));
            else
                MarkSingleJob(*kept);
        }
        else
        {
            PushReady(AsJobNode(ready.first), AsJobNode(ready.last));
        }
        // A thread that goes on popping takes one of them itself: waking a sleeper for it
        // would cost a system call per link of a dependency chain, for a worker that then
        // finds nothing to do.
        Wake(takesNext ? chainCount - 1 : chainCount);
    }
    ReleaseJobChain(AsJobNode(spent.first), AsJobNode(spent.last));

    // With the deferred queue's reference still set, whoever drops it recycles the group.
    if (remaining == 0)
        ReleaseJobGroup(group);
    return true;
}

bool JobWorkerQueue::ExecuteReadyJob()
{
    uint32_t count = 0;
    JobNode* node = PopReadyRun(count);
    if (node == nullptr)
        return false;
    // One job: the rest of its run goes back for whoever comes next.
    if (count > 1)
    {
        JobNode* last = GetJobRunLast(node);
        PushReady(DetachFirstOfRun(node), last);
    }
    // And one index of a range: the indices after it go back as a node of their own. Without
    // a node for them the whole range runs here.
    if (node->indexCount > 1)
    {
        if (JobNode* rest = AcquireJobNode())
        {
            rest->function = node->function;
            rest->userData = node->userData;
            rest->indexWord = node->indexWord + 1;
            rest->indexCount = node->indexCount - 1;
            rest->group = node->group;
            node->indexCount = 1;
            PushReady(rest, rest);
        }
    }
    ExecuteJob(node, CompletedTagAfterRunning(node->group->GetTag()), 1);
    return true;
}

bool JobWorkerQueue::ExecuteOneJob() { return ExecuteReadyJob() || TakeDeferredGroup(false); }

bool JobWorkerQueue::TakeDeferredGroup(bool takesNext)
{
    if (!HasDeferredQueue())
        return false;
    LockFreeQueueNode* node = m_DeferredQueue.Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = static_cast<JobGroup*>(node->GetPayload(0));
    group->SetHolder(node);
    LockFreeNode* head = nullptr;
    uint64_t tag = 0;
    group->jobList.Load(head, tag);
    if (head != nullptr && !IsRunningTag(tag))
        KickDeferredGroup(group, AsJobNode(head), tag, kKickAmount, takesNext);
    else
        DropDeferredReference(group);
    return true;
}

void JobWorkerQueue::KickDeferredGroup(JobGroup* group, JobNode* head, uint64_t tag, uint32_t amount, bool takesNext)
{
    JobNode* first = AsJobNode(group->jobList.ClaimIfTag(head, tag));
    if (first == nullptr)
    {
        DropDeferredReference(group);
        return;
    }
    JobGroup* dependency = group->dependency;
    if (IsRealDependency(dependency))
    {
        AttachToDependency(dependency, group->dependencyVersion, first, group->lastJob, GetGroupJobCount(group));
        DropDeferredReference(group);
        return;
    }
    RunClaimedGroup(group, first, tag, amount, takesNext);
}

// Jobs 2..n go to the ready stack and this thread runs the first one itself.
void JobWorkerQueue::RunClaimedGroup(JobGroup* group, JobNode* first, uint64_t tag, uint32_t amount, bool takesNext)
{
    JobNode* last = group->lastJob;
    if (first != last)
    {
        const uint32_t others = GetGroupJobCount(group) - 1;
        PushReady(DetachFirstOfRun(first), last);
        Wake(others);
    }
    m_PendingJobs.fetch_sub(1);
    RunJobs(first, 1, CompletedTagAfterPending(tag), amount, takesNext);
}

void JobWorkerQueue::DropDeferredReference(JobGroup* group)
{
    const uint32_t before = group->remaining.fetch_sub(kGroupQueuedReference);
    if (before != kGroupQueuedReference)
        return;
    // Every job has finished; wait until the completing thread has moved the tag on.
    while (IsRunningTag(group->GetTag()))
        PauseInstruction();
    ReleaseJobGroup(group);
}

void JobWorkerQueue::AttachToDependency(JobGroup* dependency, uint32_t version, JobNode* first, JobNode* last, uint32_t jobCount)
{
    for (;;)
    {
        if (!IsRealDependency(dependency))
        {
            PushReady(first, last);
            Wake(jobCount);
            return;
        }
        LockFreeNode* head = nullptr;
        uint64_t tag = 0;
        // Every step below either swaps the pair (which fails on a torn read) or acts on the
        // tag alone, which only grows.
        dependency->jobList.LoadTorn(head, tag);
        if (IsPendingForVersion(tag, version) && head != nullptr)
        {
            JobNode* claimed = AsJobNode(dependency->jobList.ClaimIfTag(head, tag));
            if (claimed == nullptr)
                continue;
            if (!dependency->jobList.AddIfTag(first, last, RunningTagAfterPending(tag)))
            {
                PushReady(first, last);
                Wake(jobCount);
            }
            JobNode* claimedLast = dependency->lastJob;
            JobGroup* next = dependency->dependency;
            const uint32_t nextVersion = dependency->dependencyVersion;
            const uint32_t claimedCount = GetGroupJobCount(dependency);
            if (!IsRealDependency(next))
            {
                PushReady(claimed, claimedLast);
                Wake(claimedCount);
                return;
            }
            first = claimed;
            last = claimedLast;
            jobCount = claimedCount;
            dependency = next;
            version = nextVersion;
            continue;
        }
        if (IsRunningForVersion(tag, version))
        {
            if (dependency->jobList.AddIfTag(first, last, tag))
                return;
            continue;
        }
        PushReady(first, last);
        Wake(jobCount);
        return;
    }
}

bool JobWorkerQueue::AddWaiter(JobGroup* group, uint64_t runningTag)
{
    Semaphore* semaphore = GetJobWaitSemaphore();
    if (semaphore == nullptr)
        return false;
    JobNode* node = AcquireJobNode();
    if (node == nullptr)
        return false;
    node->function = reinterpret_cast<void*>(&SignalWaitSemaphore);
    node->userData = semaphore;
    node->indexWord = 0;
    node->indexCount = 1;
    node->group = nullptr;
    MarkSingleJob(node);
    if (group->jobList.AddIfTag(node, node, runningTag))
    {
        semaphore->WaitForSignal();
        return true;
    }
    ReleaseJobNode(node);
    return false;
}

void JobWorkerQueue::WaitForJobGroup(JobGroup* group, uint32_t version) { Wait(group, version, CurrentThreadIsMainThread()); }

void JobWorkerQueue::Wait(JobGroup* group, uint32_t version, bool maySleep)
{
    if (!IsRealDependency(group))
        return;
    LockFreeNode* head = nullptr;
    uint64_t tag = 0;
    group->jobList.Load(head, tag);
    if (IsPendingForVersion(tag, version) && head != nullptr)
    {
        JobNode* first = AsJobNode(group->jobList.ClaimIfTag(head, tag));
        if (first != nullptr)
        {
            JobGroup* dependency = group->dependency;
            if (IsRealDependency(dependency))
            {
                AttachToDependency(dependency, group->dependencyVersion, first, group->lastJob, GetGroupJobCount(group));
            }
            else
            {
                const bool single = first == group->lastJob;
                RunClaimedGroup(group, first, tag, 1, !single);
                if (single)
                    return;
            }
        }
    }
    bool watched = false;
    // Counted among the helping waiters while it takes jobs, not while it sleeps.
    struct HelpingScope
    {
        std::atomic<int32_t>& count;
        bool helping = true;
        explicit HelpingScope(std::atomic<int32_t>& helpers) : count(helpers) { count.fetch_add(1); }
        ~HelpingScope() { Set(false); }
        void Set(bool value)
        {
            if (value != helping)
                count.fetch_add(value ? 1 : -1);
            helping = value;
        }
    } helpingScope(m_HelpingWaiters);
    JobNode* handedOver = nullptr;
    for (;;)
    {
        tag = group->GetTag();
        if (!IsRunningForVersion(tag, version))
        {
            // A job released without a wake-up, on the promise that this thread would take
            // one more, must not be left behind for sleeping workers: the link this thread
            // kept goes back to the ready stack for them.
            if (handedOver != nullptr)
                PushReady(handedOver, handedOver);
            if (!m_ReadyStack.IsEmpty())
                Wake(1);
            return;
        }
        uint32_t count = 1;
        JobNode* node = handedOver != nullptr ? handedOver : PopReadyRun(count);
        handedOver = nullptr;
        if (node != nullptr)
        {
            JobGroup* owner = node->group;
            const uint64_t completedTag = CompletedTagAfterRunning(owner->GetTag());
            // Completing the awaited group ends the wait, so then nothing more is taken.
            const bool mayEndWait = owner == group;
            m_PendingJobs.fetch_sub(static_cast<int32_t>(count));
            // A link released by these jobs runs here next, as on a worker.
            if (RunJobs(node, count, completedTag, count, !mayEndWait, mayEndWait ? nullptr : &handedOver) && mayEndWait &&
                Low32(completedTag) == version)
                return;
            watched = false;
            continue;
        }
        if (maySleep)
        {
            // Jobs of the group still run elsewhere: they usually end soon, and a sleeper
            // would only learn of it a wake-up later.
            if (!watched)
            {
                watched = true;
                if (WatchForWork(group, version))
                    continue;
            }
            helpingScope.Set(false);
            AddWaiter(group, tag);
            helpingScope.Set(true);
            continue;
        }
        PauseInstruction();
    }
}

bool JobWorkerQueue::IsGroupCompleted(const JobGroup* group, uint32_t version)
{
    if (group == nullptr)
        return true;
    const uint64_t tag = group->GetTag();
    return !IsPendingForVersion(tag, version) && !IsRunningForVersion(tag, version);
}

void* JobWorkerQueue::WorkerLoop(void* userData)
{
    static_cast<JobWorkerQueue*>(userData)->RunWorker();
    return nullptr;
}

int32_t JobWorkerQueue::CurrentWorkerIndex() const { return t_WorkerQueue == this ? t_WorkerIndex : -1; }

void JobWorkerQueue::RunWorker()
{
    t_WorkerQueue = this;
    t_WorkerIndex = m_StartedWorkers.fetch_add(1, std::memory_order_relaxed);
    m_ActiveWorkers.fetch_add(1);
    int32_t yields = 0;
    bool justWoken = false;
    std::chrono::nanoseconds watchTime = kJobWorkerWatchTime;
    for (;;)
    {
        if (m_ShutdownMode.load() == kStopAtOnce)
            break;
        // Links handed over by the job before them are taken off the pending count together,
        // once the run ends: the thread scheduling a chain adds to that count for every link,
        // and a worker running the chain right behind it would take the line from it at every
        // link. Meanwhile idle workers see those links still pending and yield rather than
        // sleep, and this worker's own choice below reads the count made whole again.
        int32_t handedOverRun = 0;
        bool handedOver = false;
        bool gaveAway = false;
        uint32_t count = 0;
        JobNode* node = PopReadyRun(count);
        // Whoever made work ready woke a few workers only; each one woken that finds more
        // than it takes wakes a few more, so that the wake-ups of a big group are shared out
        // and do not all fall on the thread that scheduled it. Work announced ahead is passed
        // on the same way, and a worker woken for it that finds none yet watches for it.
        bool wokenAhead = false;
        if (justWoken)
        {
            wokenAhead = PassOnExpectedWakeUps() && node == nullptr;
            WakeMoreForVisibleWork();
        }
        justWoken = false;
        while (node != nullptr)
        {
            if (handedOver)
                ++handedOverRun;
            else
                m_PendingJobs.fetch_sub(static_cast<int32_t>(count));
            JobNode* next = nullptr;
            RunJobs(node, count, CompletedTagAfterRunning(node->group->GetTag()), count, true, &next);
            yields = 0;
            if (next != nullptr && m_HelpingWaiters.load(std::memory_order_relaxed) > 0)
            {
                // A waiting thread takes the link, and the chain after it, from the ready
                // stack: it stays pending until then.
                PushReady(next, next);
                next = nullptr;
                gaveAway = true;
            }
            handedOver = next != nullptr;
            count = 1;
            node = handedOver ? next : (gaveAway ? nullptr : PopReadyRun(count));
        }
        if (handedOverRun != 0)
            m_PendingJobs.fetch_sub(handedOverRun);
        if (gaveAway)
        {
            // A moment for the waiter to take it; if it has not, the next round here runs it.
            for (int32_t check = 0; check < kHandOverChecks && !m_ReadyStack.IsEmpty(); ++check)
                PauseInstruction();
            continue;
        }
        if (TakeDeferredGroup(true))
        {
            yields = 0;
            continue;
        }
        if (m_ShutdownMode.load() == kStopWhenIdle)
            break;
        if (wokenAhead && SpinForWork(kExpectedJobWorkWatchTime, true))
            continue;
        const bool foundWork = SpinForWork(watchTime);
        watchTime = NextJobWorkerWatchTime(watchTime, foundWork);
        if (foundWork)
            continue;
        if (ChooseJobWorkerIdleAction(m_PendingJobs.load(), m_ActiveWorkers.load(), yields) == JobWorkerIdleAction::kSleep)
        {
            // Nodes and groups cached here would be out of everyone's reach while it sleeps.
            FlushJobPoolCache();
            m_ActiveWorkers.fetch_sub(1);
            m_WakeSemaphore.WaitForSignal();
            m_ActiveWorkers.fetch_add(1);
            yields = 0;
            justWoken = true;
            continue;
        }
        Thread::SleepSeconds(0);
        ++yields;
    }
    m_ActiveWorkers.fetch_sub(1);
    t_WorkerQueue = nullptr;
    t_WorkerIndex = -1;
}

bool JobWorkerQueue::HasQueuedWork() const { return !m_ReadyStack.IsEmpty() || (HasDeferredQueue() && !m_DeferredQueue.IsEmpty()); }

bool JobWorkerQueue::SpinForWork(std::chrono::nanoseconds watchTime, bool beyondLimit)
{
    if (!beyondLimit && m_SpinningWorkers.load(std::memory_order_relaxed) >= kMaxSpinningJobWorkers)
        return false;
    m_SpinningWorkers.fetch_add(1);
    bool found = false;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + watchTime;
    const auto yieldFrom = start + kWatchPauseTime;
    bool yields = false;
    while (!found)
    {
        // A yield takes long enough for the clock to be read after each one.
        const int32_t checks = yields ? 1 : kWatchChecksPerClockRead;
        for (int32_t check = 0; check < checks; ++check)
        {
            if (HasQueuedWork() || m_ShutdownMode.load(std::memory_order_relaxed) != kRunning)
            {
                found = true;
                break;
            }
            WaitBetweenWatchChecks(yields);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        yields = now >= yieldFrom;
    }
    // Leaves the count unless a job was left to a watcher meanwhile, which took its place
    // there (whichever watcher that was, each one looks at the lists once more below).
    int32_t spinning = m_SpinningWorkers.load();
    while (spinning > 0 && !m_SpinningWorkers.compare_exchange_weak(spinning, spinning - 1))
    {
    }
    // A thread that made jobs ready while this one was counted woke nobody for one of them:
    // look again now that it no longer is (see Wake).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return found || HasQueuedWork();
}

bool JobWorkerQueue::WatchForWork(const JobGroup* group, uint32_t version) const
{
    // Only the pause instruction: a main thread that yielded its processor would learn that its
    // jobs ended only once the thread it yielded to gives the processor back, while one asleep
    // is woken at once.
    const auto deadline = std::chrono::steady_clock::now() + kIdleWatchTime;
    for (;;)
    {
        for (int32_t check = 0; check < kWatchChecksPerClockRead; ++check)
        {
            if (!m_ReadyStack.IsEmpty() || !IsRunningForVersion(group->GetTag(), version))
                return true;
            PauseInstruction();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}
} // namespace morix

#pragma once
// A lock-free job queue with its own worker threads. Jobs that may run now sit on a LIFO
// ready stack; scheduled groups nobody has started yet wait in a FIFO deferred queue. A
// thread that waits for a group starts it itself when nobody has and runs ready jobs until
// the group is done; only the main thread ever sleeps while waiting, after watching for
// work a short while. A worker that runs out of work first watches the work lists a few
// microseconds (at most kMaxSpinningJobWorkers of them at a time): a thread scheduling work
// while one watches wakes nobody for the job that worker takes, so a job that comes a moment
// after the last (the next link of a chain built while it runs) costs no system call and no
// wake-up. A worker's watch spins on the pause instruction for a moment only and then yields its
// processor between checks, and a worker whose watches keep ending without work watches less
// each time (NextJobWorkerWatchTime). Then it sleeps at once when fewer jobs are outstanding
// than workers are awake, and otherwise yields its processor a few times before it sleeps.
//
// An iteration group is built as ranges of indices, a node each (JobIterationsPerNode): every
// index still counts as one job of the group and of the pending count, and ExecuteOneJob runs
// one index and puts the rest of its range back as a node of its own.
//
// A big group is cut into runs when it is built: jobs that follow each other along the links
// and leave the ready stack together, and that the thread taking them takes off the shared
// counts at once, so that many threads sharing out one group do not meet on the stack's head
// for every job. The stack stays LIFO run by run, and a thread that takes only one job (the
// physics dispatcher's ExecuteOneJob) puts the rest of its run back.
//
// Workers are woken only for jobs that can run: jobs parked behind a dependency get their
// wake-up when it releases them, and a thread that completes a group and goes on taking
// ready jobs runs one released job itself instead of waking a sleeper for it. A thread making
// jobs ready wakes one sleeper only; workers woken that find more work (ready jobs, or groups
// still in the deferred queue) wake the next ones.
// A worker that finds a thread waiting and taking jobs hands such a released job to it
// instead: the waiter goes on with the chain where the jobs' records, which it scheduled, are
// still in its cache.
// A thread that will hand out a wide group after some preparation of its own may announce it
// first (ExpectWork): sleepers are then woken while it prepares and watch a moment for the jobs.
//
// Job nodes and groups come from two process-wide pools shared by every queue (JobPools.h);
// they go back to the pools, never to the allocator, while any queue lives (a thread that
// lost a race may still read them). Once the pools are warm, scheduling, claiming and
// completing take no lock and allocate nothing. The pools are freed with the last queue.
//
// Threads: construction, SetThreadsPriority, Shutdown and destruction belong to the owner.
// Creating, scheduling, executing and waiting may be called from any thread until Shutdown;
// scheduling after it is refused with an error and answers the empty handle.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "Foundation/Jobs/FastSemaphore.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobPools.h"
#include "Foundation/Jobs/JobTypes.h"
#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/LockFree/LockFreeStack.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
class JobWorkerQueue
{
public:
    enum ShutdownMode : int32_t
    {
        kRunning = 0,
        kStopAtOnce = 1,
        kStopWhenIdle = 2,
    };

    // Where a scheduled group goes: the deferred queue, or at once onto the ready stack.
    enum ScheduleMode : int32_t
    {
        kScheduleDeferred = 0,
        kScheduleAtOnce = 1,
    };

    // firstProcessor >= 0 gives worker i the mask 1 << (firstProcessor + i); -1 none. The
    // flags word (the queue options its makers pass) is not read.
    JobWorkerQueue(int32_t workerCount, size_t temporaryAllocatorSize, int32_t firstProcessor, uint32_t flags,
                   const char* profilerGroupName, const char* threadName);
    ~JobWorkerQueue();
    JobWorkerQueue(const JobWorkerQueue&) = delete;
    JobWorkerQueue& operator=(const JobWorkerQueue&) = delete;

    void SetThreadsPriority(Thread::PriorityClass priorityClass);
    // Stops the workers (at once, or after the queued work); later calls do nothing. A mode
    // other than the two stopping ones is logged and ignored.
    void Shutdown(ShutdownMode mode);
    ShutdownMode GetShutdownMode() const { return m_ShutdownMode.load(); }

    // Workers that actually run; fewer than asked when the system refused some threads.
    int32_t GetWorkerCount() const { return m_WorkerCount.load(); }
    // Worker i as it was set up (null when out of range or after Shutdown); owner only.
    const Thread* GetWorkerThread(int32_t index) const;
    const char* GetProfilerGroupName() const { return m_ProfilerGroupName; }
    const char* GetThreadName() const { return m_ThreadName; }
    JobGroupHandle GetNoDependencyHandle() const { return JobGroupHandle{m_NoDependencyGroup, m_NoDependencyVersion}; }

    // Group building; the result is scheduled with ScheduleGroup (null when refused).
    JobGroup* CreateGroup(uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion);
    JobGroup* CreateJobGroup(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion);
    JobGroup* CreateForEachGroup(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion, JobGroup* dependency,
                                 uint32_t dependencyVersion);
    // The same groups made for a batch: bit 31 of remaining set and the holder linked after
    // previousInChain's holder (when given), to be handed over with ScheduleGroupChain.
    JobGroup* CreateBatchJobGroup(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion,
                                  JobGroup* previousInChain);
    JobGroup* CreateBatchForEachGroup(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion,
                                      JobGroup* dependency, uint32_t dependencyVersion, JobGroup* previousInChain);

    JobGroupHandle ScheduleGroup(JobGroup* group, ScheduleMode mode);
    JobGroupHandle ScheduleJob(JobFunction function, void* userData, JobGroup* dependency, uint32_t dependencyVersion, ScheduleMode mode);
    JobGroupHandle ScheduleForEach(JobForEachFunction function, void* userData, uint32_t count, JobFunction completion,
                                   JobGroup* dependency, uint32_t dependencyVersion, ScheduleMode mode);
    void ScheduleGroupChain(JobGroup* first, JobGroup* last);

    static JobGroupHandle MakeHandle(const JobGroup* group);
    // Jobs of the group, without the completion slot.
    static uint32_t GetGroupJobCount(const JobGroup* group);
    static uint32_t GetChainGroupCount(const JobGroup* first, const JobGroup* last);

    // Runs one job; true when it completed its group.
    bool ExecuteJob(JobNode* node, uint64_t completedTag, uint32_t amount);
    // A ready job, else a deferred group; false when there was nothing to do.
    bool ExecuteReadyJob();
    bool ExecuteOneJob();

    // The caller is about to make a group of about workerCount jobs ready (it is preparing
    // one): up to workerCount sleeping workers are woken ahead, so that they are running when
    // the jobs come instead of tens of microseconds after. The calling thread wakes one sleeper
    // itself, each worker so woken up to kJobWakeUpsByWokenWorker more. A worker woken ahead
    // that finds no work watches the work lists for kExpectedJobWorkWatchTime (yielding its
    // processor after a moment of pause instructions), counted among the watching workers so
    // that the jobs made ready meanwhile wake nobody for it, and then sleeps again as any idle
    // worker does. Nothing happens after Shutdown, for a count below one or when no worker
    // sleeps.
    void ExpectWork(int32_t workerCount);

    void WaitForJobGroup(JobGroup* group, uint32_t version);
    static bool IsGroupCompleted(const JobGroup* group, uint32_t version);

    // Jobs scheduled and not yet run, and workers not sleeping: what an idle worker reads
    // to choose between sleeping and yielding.
    int32_t GetPendingJobCount() const { return m_PendingJobs.load(); }
    int32_t GetActiveWorkerCount() const { return m_ActiveWorkers.load(); }
    // The calling thread's index among this queue's workers, 0 to GetWorkerCount() - 1 in the
    // order they started, fixed for the worker's life; -1 on any other thread.
    int32_t CurrentWorkerIndex() const;

private:
    static void* WorkerLoop(void* userData);
    void RunWorker();
    // The waiting main thread watches for a short while; true as soon as a job is ready or
    // the group is no longer running.
    bool WatchForWork(const JobGroup* group, uint32_t version) const;
    // An idle worker watches the ready stack and the deferred queue for watchTime, counted
    // among the spinning workers; true when work came (or the queue is stopping).
    // beyondLimit: counted even when kMaxSpinningJobWorkers already watch (a worker woken ahead).
    bool SpinForWork(std::chrono::nanoseconds watchTime, bool beyondLimit = false);
    // A worker just woken: passes on the wake-ups announced by ExpectWork that are still due;
    // true when it was woken while an announcement was recent (it then watches for the work).
    bool PassOnExpectedWakeUps();
    bool ExpectedWorkIsRecent() const;
    bool HasQueuedWork() const;
    void Wait(JobGroup* group, uint32_t version, bool maySleep);
    // Runs count jobs of one group linked from first (a run, or one job) and takes amount
    // (count, plus the deferred queue's reference when it kicks a group) off the group's
    // remaining count at once; true when that completed the group. takesNext: the calling
    // thread pops the ready stack again straight afterwards, so one job released by a completed
    // group needs nobody woken for it. With kept (takesNext only), that job is handed back there
    // instead of pushed, and the caller runs it next. The caller takes the jobs off the pending
    // count.
    bool RunJobs(JobNode* first, uint32_t count, uint64_t completedTag, uint32_t amount, bool takesNext, JobNode** kept = nullptr);
    // The top run of the ready stack (or one job) with its length in count; null when empty.
    JobNode* PopReadyRun(uint32_t& count);
    bool TakeDeferredGroup(bool takesNext);
    void KickDeferredGroup(JobGroup* group, JobNode* head, uint64_t tag, uint32_t amount, bool takesNext);
    void DropDeferredReference(JobGroup* group);
    void AttachToDependency(JobGroup* dependency, uint32_t version, JobNode* first, JobNode* last, uint32_t jobCount);
    void RunClaimedGroup(JobGroup* group, JobNode* first, uint64_t tag, uint32_t amount, bool takesNext);
    bool AddWaiter(JobGroup* group, uint64_t runningTag);
    void PushReady(JobNode* first, JobNode* last);
    void Wake(uint32_t jobCount);
    // Called by a worker just woken: wakes a few more sleepers while work it did not take is
    // still ready or deferred.
    void WakeMoreForVisibleWork();
    bool RefuseAfterShutdown(JobGroup* group);
    void DiscardGroup(JobGroup* group);
    void AbandonJob(JobNode* node);
    // Returns the number of jobs it made ready (none when they wait for a dependency).
    uint32_t StartGroup(JobGroup* group, JobNode* head, uint64_t tag);
    bool HasDeferredQueue() const;
    JobGroup* BuildGroup(uint32_t jobCount, void* function, void* userData, uint32_t indexFlags, bool indexed, JobFunction completion,
                         JobGroup* dependency, uint32_t dependencyVersion);

    // The fields every job touches sit on cache lines of their own, apart from the ones
    // read on every call, so that a thread running jobs does not keep stealing the line a
    // scheduling thread reads.
    alignas(64) LockFreeStack m_ReadyStack;
    LockFreeQueue m_DeferredQueue;
    alignas(64) JobGroup* m_NoDependencyGroup = nullptr;
    uint32_t m_NoDependencyVersion = 0;
    std::atomic<int32_t> m_WorkerCount{0};
    int32_t m_RequestedWorkerCount = 0;
    Thread* m_Workers = nullptr;
    std::atomic<ShutdownMode> m_ShutdownMode{kRunning};
    const char* m_ProfilerGroupName;
    const char* m_ThreadName;
    alignas(64) FastSemaphore m_WakeSemaphore;
    alignas(64) std::atomic<int32_t> m_PendingJobs{0};
    std::atomic<int32_t> m_ActiveWorkers{0};
    // Workers that have started, which gives each its index.
    std::atomic<int32_t> m_StartedWorkers{0};
    // Threads in a wait that are taking ready jobs (not asleep): a worker running a chain
    // hands its next link to them (see RunWorker).
    alignas(64) std::atomic<int32_t> m_HelpingWaiters{0};
    // Idle workers watching for work (SpinForWork): each takes one job that Wake is asked for.
    alignas(64) std::atomic<int32_t> m_SpinningWorkers{0};
    // Sleepers still to be woken for the work ExpectWork announced, and when it last did
    // (steady clock, nanoseconds): a wake-up is passed on, and a worker woken watches ahead,
    // only while the announcement is recent.
    alignas(64) std::atomic<int32_t> m_ExpectedWakeUps{0};
    std::atomic<int64_t> m_ExpectedAt{0};
};

// Idle workers that watch for work at once; the others go straight to yielding or sleeping.
constexpr int32_t kMaxSpinningJobWorkers = 2;
// A worker's watch for work lasts kJobWorkerWatchTime after a watch that found work (the next
// job of a thread that schedules them one by one usually comes well within it) and half the last
// one, down to kShortestJobWorkerWatchTime, after a watch that found none: workers left without
// work for long (between a frame's passes) stop spending processor time on watching.
constexpr std::chrono::nanoseconds kJobWorkerWatchTime = std::chrono::microseconds(20);
constexpr std::chrono::nanoseconds kShortestJobWorkerWatchTime = std::chrono::microseconds(2);
std::chrono::nanoseconds NextJobWorkerWatchTime(std::chrono::nanoseconds current, bool foundWork);
// A worker woken ahead of announced work (JobWorkerQueue::ExpectWork) watches this long for it
// before it goes the way of any idle worker; an announcement older than kExpectedJobWorkLifetime
// wakes and keeps nobody (the work came, or will not).
constexpr std::chrono::nanoseconds kExpectedJobWorkWatchTime = std::chrono::microseconds(50);
constexpr std::chrono::nanoseconds kExpectedJobWorkLifetime = std::chrono::microseconds(500);
// How many of jobCount jobs just made ready need a sleeper woken while spinning workers watch:
// each of those takes one (and goes on popping after it).
uint32_t JobWakeUpsNeeded(uint32_t jobCount, int32_t spinningWorkers);

// Jobs of a big group are taken off the ready stack in runs of this many at most: each thread
// taking work then meets the others on the stack's head, the pending count and the group's
// remaining count once a run instead of once a job.
constexpr uint32_t kMaxJobRunLength = 32;
// A group is cut into at least this many runs for each thread that may take them (the workers
// and one waiter), so that a run held by one thread leaves enough for the others.
constexpr uint32_t kJobRunsPerThread = 8;
// The length of the runs a group of jobCount jobs is cut into on a queue of workerCount
// workers: 1 (every job on its own) for groups too small to share out in runs.
uint32_t JobRunLength(uint32_t jobCount, int32_t workerCount);
// The indices each node of an iteration group of iterationCount indices runs (the last node
// the rest): kJobRunsPerThread nodes or more for each thread that may take them, 1 (a node
// per index) for groups too small for that.
uint32_t JobIterationsPerNode(uint32_t iterationCount, int32_t workerCount);

// A thread making jobs ready wakes at most kJobWakeUpsAtOnce sleeping workers itself; each
// worker woken that finds more ready work than it takes wakes up to kJobWakeUpsByWokenWorker
// more before it runs its first job. Waking a sleeper costs the waking thread the kernel's work
// of placing the sleeper, 6-8 microseconds each on a virtual machine even when one system call
// wakes several: a scheduling thread waking four workers for a pass of small jobs spent 30 us of
// the main thread on it before it ran a job. One and then four a woken worker reach 5 and 21
// workers after two and three rounds of wake-ups.
constexpr int32_t kJobWakeUpsAtOnce = 1;
constexpr int32_t kJobWakeUpsByWokenWorker = 4;
// How many sleepers a thread that made jobCount jobs ready (none taken by watching workers)
// wakes itself, on a queue of workerCount workers.
int32_t JobWakeUpsAtOnce(uint32_t jobCount, int32_t workerCount);
// How many of sleepers a worker just woken that found more ready work wakes: no more than the
// jobs still pending.
int32_t JobWakeUpsByWokenWorker(int32_t sleepers, int32_t pendingJobs);

// What a worker that found nothing to run does next; yieldsSoFar counts its zero-length
// sleeps since it last ran a job or woke.
enum class JobWorkerIdleAction
{
    kYield,
    kSleep,
};
constexpr int32_t kJobWorkerYieldsBeforeSleeping = 10;
JobWorkerIdleAction ChooseJobWorkerIdleAction(int32_t pendingJobs, int32_t activeWorkers, int32_t yieldsSoFar);

// Test hook: while installed, worker i of every new queue is started only when the hook
// answers true, and is otherwise handled as a thread the system refused to create.
using JobWorkerStartHook = bool (*)(int32_t workerIndex);
void SetJobWorkerStartHook(JobWorkerStartHook hook);
} // namespace morix

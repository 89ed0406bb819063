#include "Foundation/Jobs/JobWorkerQueue.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Foundation/Tests/Jobs/JobQueueTestSupport.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Threads/Thread.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::WaitUntil;

// Deferred for even numbers, at once for odd ones.
JobWorkerQueue::ScheduleMode AlternatingMode(int number)
{
    return number % 2 == 0 ? JobWorkerQueue::kScheduleDeferred : JobWorkerQueue::kScheduleAtOnce;
}

// Holds a worker inside a job until the test opens the gate.
struct Gate
{
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};

void WaitAtGate(void* userData)
{
    Gate* gate = static_cast<Gate*>(userData);
    gate->entered.store(true);
    while (!gate->open.load())
        Thread::SleepSeconds(0);
}

struct OrderLog
{
    std::atomic<int> next{0};
    int position[3] = {-1, -1, -1};
};

struct OrderedJob
{
    OrderLog* log;
    int id;
};

void RecordOrder(void* userData)
{
    OrderedJob* job = static_cast<OrderedJob*>(userData);
    job->log->position[job->id] = job->log->next.fetch_add(1);
}

TEST(JobWorkerQueue, ChainOfPendingGroupsRunsInDependencyOrder)
{
    auto queue = test::MakeTestJobQueue(1);
    // The only worker is held in a job, so the structure built by scheduling stays visible.
    Gate gate;
    const JobGroupHandle busy = queue->ScheduleJob(&WaitAtGate, &gate, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));

    OrderLog log;
    OrderedJob jobs[3] = {{&log, 0}, {&log, 1}, {&log, 2}};
    const JobGroupHandle a = queue->ScheduleJob(&RecordOrder, &jobs[0], nullptr, 0, JobWorkerQueue::kScheduleDeferred);
    const JobGroupHandle b = queue->ScheduleJob(&RecordOrder, &jobs[1], a.group, a.version, JobWorkerQueue::kScheduleDeferred);
    const LockFreeNode* bJob = b.group->jobList.GetHead();
    const LockFreeNode* cJob = nullptr;
    {
        JobGroup* c = queue->CreateJobGroup(&RecordOrder, &jobs[2], b.group, b.version);
        cJob = c->jobList.GetHead();
        const JobGroupHandle handle = queue->ScheduleGroup(c, JobWorkerQueue::kScheduleAtOnce);
        // Scheduling C started B and A: each is running, B's job waits in A's list and C's in B's.
        EXPECT_EQ(a.group->GetTag() & 1, 1u);
        EXPECT_EQ(b.group->GetTag() & 1, 1u);
        EXPECT_EQ(a.group->jobList.GetHead(), bJob);
        EXPECT_EQ(b.group->jobList.GetHead(), cJob);
        EXPECT_EQ(log.next.load(), 0);
        queue->WaitForJobGroup(handle.group, handle.version);
        EXPECT_TRUE(handle.IsCompleted());
    }
    EXPECT_TRUE(a.IsCompleted());
    EXPECT_TRUE(b.IsCompleted());
    EXPECT_EQ(log.position[0], 0);
    EXPECT_EQ(log.position[1], 1);
    EXPECT_EQ(log.position[2], 2);
    gate.open.store(true);
    queue->WaitForJobGroup(busy.group, busy.version);
}

struct IterationRecord
{
    static constexpr uint32_t kCount = 3000;
    std::atomic<int> hits[kCount];
    std::atomic<int> completions{0};
    std::atomic<int> hitsSeenByCompletion{-1};
    std::atomic<bool> completionOnWaiterThread{false};
    pthread_t waiter;

    IterationRecord()
    {
        for (auto& hit : hits)
            hit.store(0);
    }
};

void RecordIteration(void* userData, uint32_t index)
{
    IterationRecord* record = static_cast<IterationRecord*>(userData);
    if (index < IterationRecord::kCount)
        record->hits[index].fetch_add(1);
}

void CountIterationsAtCompletion(void* userData)
{
    IterationRecord* record = static_cast<IterationRecord*>(userData);
    int total = 0;
    for (auto& hit : record->hits)
        total += hit.load();
    record->hitsSeenByCompletion.store(total);
    record->completions.fetch_add(1);
}

TEST(JobWorkerQueue, IterationsReceiveEachIndexOnceAndCompletionRunsOnceAfterAll)
{
    auto queue = test::MakeTestJobQueue(3);
    for (JobWorkerQueue::ScheduleMode mode : {JobWorkerQueue::kScheduleDeferred, JobWorkerQueue::kScheduleAtOnce})
    {
        auto record = std::make_unique<IterationRecord>();
        const JobGroupHandle handle =
            queue->ScheduleForEach(&RecordIteration, record.get(), IterationRecord::kCount, &CountIterationsAtCompletion, nullptr, 0, mode);
        queue->WaitForJobGroup(handle.group, handle.version);
        for (uint32_t i = 0; i < IterationRecord::kCount; ++i)
            ASSERT_EQ(record->hits[i].load(), 1) << "index " << i << " mode " << mode;
        EXPECT_EQ(record->completions.load(), 1);
        EXPECT_EQ(record->hitsSeenByCompletion.load(), static_cast<int>(IterationRecord::kCount));
    }
}

TEST(JobWorkerQueue, GroupWithoutJobsGivesTheEmptyHandle)
{
    auto queue = test::MakeTestJobQueue(1);
    const JobGroupHandle handle =
        queue->ScheduleForEach(&RecordIteration, nullptr, 0, nullptr, nullptr, 0, JobWorkerQueue::kScheduleDeferred);
    EXPECT_EQ(handle.group, nullptr);
    EXPECT_TRUE(handle.IsCompleted());
    queue->WaitForJobGroup(handle.group, handle.version);
}

void RecordRunningThread(void* userData) { *static_cast<pthread_t*>(userData) = pthread_self(); }

TEST(JobWorkerQueue, MainThreadWaitRunsAnUnclaimedDeferredJobItself)
{
    auto queue = test::MakeTestJobQueue(1);
    Gate gate;
    const JobGroupHandle busy = queue->ScheduleJob(&WaitAtGate, &gate, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));

    pthread_t ranOn{};
    const JobGroupHandle deferred = queue->ScheduleJob(&RecordRunningThread, &ranOn, nullptr, 0, JobWorkerQueue::kScheduleDeferred);
    ASSERT_FALSE(deferred.IsCompleted());
    queue->WaitForJobGroup(deferred.group, deferred.version);
    EXPECT_TRUE(deferred.IsCompleted());
    EXPECT_TRUE(pthread_equal(ranOn, pthread_self()));

    gate.open.store(true);
    queue->WaitForJobGroup(busy.group, busy.version);
}

TEST(JobWorkerQueue, HandleOfARecycledGroupStaysComplete)
{
    auto queue = test::MakeTestJobQueue(1);
    std::atomic<int> runs{0};
    const JobGroupHandle old = queue->ScheduleJob(&test::IncrementCounter, &runs, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    queue->WaitForJobGroup(old.group, old.version);
    ASSERT_TRUE(old.IsCompleted());

    // The pool hands the finished group out again; the new use must not revive the old handle.
    Gate gate;
    JobGroupHandle reused{};
    for (int attempt = 0; attempt < 64 && reused.group != old.group; ++attempt)
    {
        // The gate opens before the wait for the last attempt's job, which would otherwise hold
        // the waiting thread (it runs the deferred job itself) at the closed gate for good.
        gate.open.store(attempt > 0);
        if (reused.group != nullptr)
            queue->WaitForJobGroup(reused.group, reused.version);
        reused = queue->ScheduleJob(&WaitAtGate, &gate, nullptr, 0, JobWorkerQueue::kScheduleDeferred);
    }
    ASSERT_EQ(reused.group, old.group);
    EXPECT_NE(reused.version, old.version);
    EXPECT_TRUE(old.IsCompleted());
    queue->WaitForJobGroup(old.group, old.version); // returns at once
    gate.open.store(true);
    queue->WaitForJobGroup(reused.group, reused.version);
    EXPECT_TRUE(reused.IsCompleted());
    EXPECT_EQ(runs.load(), 1);
}

TEST(JobWorkerQueue, ShutdownTwiceKeepsTheFirstMode)
{
    auto queue = test::MakeTestJobQueue(2);
    queue->Shutdown(JobWorkerQueue::kStopWhenIdle);
    queue->Shutdown(JobWorkerQueue::kStopAtOnce);
    EXPECT_EQ(queue->GetShutdownMode(), JobWorkerQueue::kStopWhenIdle);
    EXPECT_EQ(queue->GetWorkerCount(), 0);
}

TEST(JobWorkerQueue, SchedulingAfterShutdownIsRefusedWithAnError)
{
    auto queue = test::MakeTestJobQueue(1);
    queue->Shutdown(JobWorkerQueue::kStopAtOnce);
    test::LogCapture capture;
    std::atomic<int> runs{0};
    const uint32_t nodesBefore = GetAllocatedJobNodeCount();
    const JobGroupHandle handle = queue->ScheduleJob(&test::IncrementCounter, &runs, nullptr, 0, JobWorkerQueue::kScheduleDeferred);
    EXPECT_EQ(handle.group, nullptr);
    EXPECT_TRUE(handle.IsCompleted());
    EXPECT_TRUE(capture.Contains("after it was shut down"));
    EXPECT_EQ(runs.load(), 0);
    // The refused group's job node went back to the pool: a second refusal needs no new one.
    queue->ScheduleJob(&test::IncrementCounter, &runs, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    EXPECT_LE(GetAllocatedJobNodeCount(), nodesBefore + 1);
    EXPECT_EQ(runs.load(), 0);
}

TEST(JobWorkerQueue, WorkLeftAfterStoppingAtOnceIsRecycledWithoutRunning)
{
    // With no other queue alive the pools are empty: whatever is allocated now leaked earlier.
    ASSERT_FALSE(JobQueueExists());
    const uint32_t groupsBefore = GetAllocatedJobGroupCount();
    const uint32_t nodesBefore = GetAllocatedJobNodeCount();
    std::atomic<int> runs{0};
    {
        auto queue = test::MakeTestJobQueue(1);
        Gate gate;
        const JobGroupHandle busy = queue->ScheduleJob(&WaitAtGate, &gate, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
        ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
        // The worker takes one of these on its way out (its jobs land on the ready stack);
        // the other stays in the deferred queue.
        for (int i = 0; i < 2; ++i)
            queue->ScheduleForEach([](void* data, uint32_t) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }, &runs, 3,
                                   [](void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(100); }, busy.group, busy.version,
                                   JobWorkerQueue::kScheduleDeferred);
        std::thread stopper([&] { queue->Shutdown(JobWorkerQueue::kStopAtOnce); });
        ASSERT_TRUE(WaitUntil([&] { return queue->GetShutdownMode() == JobWorkerQueue::kStopAtOnce; }));
        gate.open.store(true);
        stopper.join();
        EXPECT_TRUE(busy.IsCompleted());
    }
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(GetAllocatedJobGroupCount(), groupsBefore);
    EXPECT_EQ(GetAllocatedJobNodeCount(), nodesBefore);
}

TEST(JobWorkerQueue, IterationCountBeyondTheIndexBitsIsRefused)
{
    auto queue = test::MakeTestJobQueue(1);
    test::LogCapture capture;
    JobGroup* group = queue->CreateForEachGroup(&RecordIteration, nullptr, kMaxJobIterations + 1, nullptr, nullptr, 0);
    EXPECT_EQ(group, nullptr);
    EXPECT_TRUE(capture.Contains("exceeds the limit"));
    const JobGroupHandle handle = queue->ScheduleGroup(group, JobWorkerQueue::kScheduleAtOnce);
    EXPECT_EQ(handle.group, nullptr);
}

bool RefuseEveryWorker(int32_t) { return false; }

bool RefuseSecondWorker(int32_t index) { return index != 1; }

TEST(JobWorkerQueue, FailedWorkerThreadsAreReportedAndJobsStillRun)
{
    struct Case
    {
        JobWorkerStartHook hook;
        int32_t expectedWorkers;
    };
    for (const Case& c : {Case{&RefuseEveryWorker, 0}, Case{&RefuseSecondWorker, 2}})
    {
        test::LogCapture capture;
        SetJobWorkerStartHook(c.hook);
        auto queue = test::MakeTestJobQueue(3);
        SetJobWorkerStartHook(nullptr);
        EXPECT_EQ(queue->GetWorkerCount(), c.expectedWorkers);
        EXPECT_TRUE(capture.Contains("job worker threads of 'Test Jobs' could be started"));

        auto record = std::make_unique<IterationRecord>();
        const JobGroupHandle handle = queue->ScheduleForEach(&RecordIteration, record.get(), 100, &CountIterationsAtCompletion, nullptr, 0,
                                                             JobWorkerQueue::kScheduleDeferred);
        queue->WaitForJobGroup(handle.group, handle.version);
        EXPECT_EQ(record->hitsSeenByCompletion.load(), 100);
        EXPECT_EQ(record->completions.load(), 1);
    }
}

void DoNothing(void*, uint32_t) {}

TEST(JobWorkerQueue, WarmPoolsStopAllocating)
{
    auto queue = test::MakeTestJobQueue(2);
    for (int round = 0; round < 20; ++round)
    {
        const JobGroupHandle handle = queue->ScheduleForEach(&DoNothing, nullptr, 64, nullptr, nullptr, 0, AlternatingMode(round));
        queue->WaitForJobGroup(handle.group, handle.version);
        // The deferred queue keeps a finished group until someone takes it from there.
        while (queue->ExecuteOneJob())
        {
        }
    }
    const uint32_t nodes = GetAllocatedJobNodeCount();
    const uint32_t groups = GetAllocatedJobGroupCount();
    for (int round = 0; round < 300; ++round)
    {
        const JobGroupHandle handle = queue->ScheduleForEach(&DoNothing, nullptr, 64, nullptr, nullptr, 0, AlternatingMode(round));
        queue->WaitForJobGroup(handle.group, handle.version);
        // The deferred queue keeps a finished group until someone takes it from there.
        while (queue->ExecuteOneJob())
        {
        }
    }
    // Nodes and groups a worker has freed but not yet handed on (its cache keeps up to two
    // batches of each, until it sleeps) may cost the next round new ones, up to what the
    // caches of the two workers and this thread hold; leaking would cost 64 nodes a round.
    const uint32_t cached = 3 * 2 * kJobPoolBatch;
    EXPECT_LE(GetAllocatedJobNodeCount(), nodes + cached);
    EXPECT_LE(GetAllocatedJobGroupCount(), groups + cached);
}

// Random graphs: each group names a random earlier group (or none) and checks, in every
// job, that its dependency had completed all its jobs.
struct DagGroup
{
    JobGroupHandle handle;
    uint32_t jobCount = 0;
    int dependency = -1;
    std::atomic<uint32_t> jobsRun{0};
    std::atomic<int> completions{0};
    std::atomic<int> orderViolations{0};
    struct DagGraph* graph = nullptr;
};

struct DagGraph
{
    std::vector<std::unique_ptr<DagGroup>> groups;
};

void RunDagJob(void* userData, uint32_t)
{
    DagGroup* group = static_cast<DagGroup*>(userData);
    if (group->dependency >= 0)
    {
        const DagGroup& before = *group->graph->groups[static_cast<size_t>(group->dependency)];
        if (before.completions.load() != 1 || before.jobsRun.load() != before.jobCount)
            group->orderViolations.fetch_add(1);
    }
    group->jobsRun.fetch_add(1);
}

void CompleteDagGroup(void* userData) { static_cast<DagGroup*>(userData)->completions.fetch_add(1); }

enum class FinalWait
{
    kHelp,
    // Only watches the handles: every job must be run by the workers or by the threads
    // that waited earlier, so a job made ready without anybody woken for it shows.
    kWatchOnly,
};

void RunRandomDag(JobWorkerQueue& queue, uint32_t seed, int groupCount, FinalWait finalWait = FinalWait::kHelp, uint32_t maxJobs = 6)
{
    std::mt19937 random(seed);
    DagGraph graph;
    for (int i = 0; i < groupCount; ++i)
    {
        auto group = std::make_unique<DagGroup>();
        group->graph = &graph;
        group->jobCount = 1 + random() % maxJobs;
        group->dependency = i > 0 && random() % 4 != 0 ? static_cast<int>(random() % static_cast<uint32_t>(i)) : -1;
        graph.groups.push_back(std::move(group));
    }
    for (int i = 0; i < groupCount; ++i)
    {
        DagGroup& group = *graph.groups[static_cast<size_t>(i)];
        JobGroup* dependency = nullptr;
        uint32_t version = 0;
        if (group.dependency >= 0)
        {
            dependency = graph.groups[static_cast<size_t>(group.dependency)]->handle.group;
            version = graph.groups[static_cast<size_t>(group.dependency)]->handle.version;
        }
        group.handle = queue.ScheduleForEach(&RunDagJob, &group, group.jobCount, &CompleteDagGroup, dependency, version,
                                             AlternatingMode(static_cast<int>(random() % 2)));
        // Waiting on random groups in the middle exercises claiming by the waiter.
        if (random() % 8 == 0)
        {
            const DagGroup& some = *graph.groups[random() % static_cast<uint32_t>(i + 1)];
            queue.WaitForJobGroup(some.handle.group, some.handle.version);
        }
    }
    for (int i = groupCount - 1; i >= 0; --i)
    {
        const DagGroup& group = *graph.groups[static_cast<size_t>(i)];
        if (finalWait == FinalWait::kHelp)
            queue.WaitForJobGroup(group.handle.group, group.handle.version);
        else
            ASSERT_TRUE(WaitUntil([&] { return group.handle.IsCompleted(); })) << "group " << i << " of seed " << seed;
    }
    for (const auto& group : graph.groups)
    {
        EXPECT_EQ(group->jobsRun.load(), group->jobCount);
        EXPECT_EQ(group->completions.load(), 1);
        EXPECT_EQ(group->orderViolations.load(), 0);
        EXPECT_TRUE(group->handle.IsCompleted());
    }
}

TEST(JobWorkerQueue, RandomDependencyGraphsRunEveryJobOnceAfterItsDependency)
{
    auto queue = test::MakeTestJobQueue(3);
    for (uint32_t seed = 1; seed <= 8; ++seed)
        RunRandomDag(*queue, seed, 150);
}

TEST(JobWorkerQueue, RandomGraphsFromSeveralSchedulingThreadsRunClean)
{
    // Threads other than the main thread never sleep while waiting: they spin and help.
    auto queue = test::MakeTestJobQueue(2);
    std::vector<std::thread> schedulers;
    for (uint32_t seed = 11; seed <= 13; ++seed)
        schedulers.emplace_back([&queue, seed] { RunRandomDag(*queue, seed, 80); });
    RunRandomDag(*queue, 10, 80);
    for (std::thread& scheduler : schedulers)
        scheduler.join();
}

TEST(JobWorkerQueue, RandomGraphsFinishOnTheWorkersAfterWaitsThatHelped)
{
    // The waits in the middle run jobs whose completion makes dependents ready; those must
    // reach a worker even when the waiting thread leaves at once.
    auto queue = test::MakeTestJobQueue(2);
    std::vector<std::thread> schedulers;
    for (uint32_t seed = 21; seed <= 22; ++seed)
        schedulers.emplace_back([&queue, seed] { RunRandomDag(*queue, seed, 120, FinalWait::kWatchOnly); });
    RunRandomDag(*queue, 20, 120, FinalWait::kWatchOnly);
    for (std::thread& scheduler : schedulers)
        scheduler.join();
}

struct OpenGateThenPause
{
    Gate* gate;
};

// Lets the worker out of its gate job and gives it time to run out of work and sleep.
void OpenGateAndLetTheWorkerSleep(void* userData)
{
    static_cast<OpenGateThenPause*>(userData)->gate->open.store(true);
    Thread::SleepSeconds(0.1);
}

TEST(JobWorkerQueue, DependentReleasedByAWaiterThatThenLeavesStillRuns)
{
    // The main thread waits for the gate job, runs another ready job meanwhile, and that
    // job's completion releases a dependent just as the awaited group has finished.
    auto queue = test::MakeTestJobQueue(1);
    Gate gate;
    const JobGroupHandle gated = queue->ScheduleJob(&WaitAtGate, &gate, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
    OpenGateThenPause opener{&gate};
    const JobGroupHandle first = queue->ScheduleJob(&OpenGateAndLetTheWorkerSleep, &opener, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    std::atomic<int> dependentRuns{0};
    const JobGroupHandle dependent =
        queue->ScheduleJob(&test::IncrementCounter, &dependentRuns, first.group, first.version, JobWorkerQueue::kScheduleAtOnce);
    queue->WaitForJobGroup(gated.group, gated.version);
    ASSERT_TRUE(WaitUntil([&] { return dependent.IsCompleted(); }));
    EXPECT_EQ(dependentRuns.load(), 1);
}

struct ChainLink
{
    std::atomic<int>* linksRun;
    std::atomic<int>* outOfOrder;
    int index;
};

void RunChainLink(void* userData)
{
    const ChainLink* link = static_cast<const ChainLink*>(userData);
    if (link->linksRun->fetch_add(1) != link->index)
        link->outOfOrder->fetch_add(1);
}

TEST(JobWorkerQueue, ChainOfDependentJobsAdvancesOnTheWorkersAlone)
{
    // Each link is made ready by the completion of the one before, mostly on a worker that
    // then runs it itself; the test thread never helps.
    constexpr int kLinks = 400;
    for (const JobWorkerQueue::ScheduleMode mode : {JobWorkerQueue::kScheduleAtOnce, JobWorkerQueue::kScheduleDeferred})
    {
        SCOPED_TRACE(mode);
        auto queue = test::MakeTestJobQueue(2);
        std::atomic<int> linksRun{0};
        std::atomic<int> outOfOrder{0};
        std::vector<ChainLink> links;
        for (int i = 0; i < kLinks; ++i)
            links.push_back(ChainLink{&linksRun, &outOfOrder, i});
        JobGroupHandle previous;
        for (int i = 0; i < kLinks; ++i)
            previous = queue->ScheduleJob(&RunChainLink, &links[static_cast<size_t>(i)], previous.group, previous.version, mode);
        ASSERT_TRUE(WaitUntil([&] { return previous.IsCompleted(); }));
        EXPECT_EQ(linksRun.load(), kLinks);
        EXPECT_EQ(outOfOrder.load(), 0);
    }
}

// A chain link whose first holds its worker until the test is about to wait; each link then
// takes a little while.
struct TimedChainLink
{
    std::atomic<int>* linksRun;
    std::atomic<int>* outOfOrder;
    std::atomic<bool>* waiting;
    int index;
};

void RunTimedChainLink(void* userData)
{
    TimedChainLink* link = static_cast<TimedChainLink*>(userData);
    if (link->index == 0)
        while (!link->waiting->load())
            Thread::SleepSeconds(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    while (std::chrono::steady_clock::now() < until)
    {
    }
    if (link->linksRun->fetch_add(1) != link->index)
        link->outOfOrder->fetch_add(1);
}

TEST(JobWorkerQueue, AWaiterWhoseGroupEndsLeavesTheChainItTookToTheWorker)
{
    // A thread waits for a job held on the second worker while the first runs a long chain: it
    // takes links of the chain meanwhile, but leaves once its own job is done, and the chain
    // still ends on the workers.
    constexpr int kLinks = 400;
    auto queue = test::MakeTestJobQueue(2);
    std::atomic<int> linksRun{0};
    std::atomic<int> outOfOrder{0};
    std::atomic<bool> waiting{false};
    std::vector<TimedChainLink> links;
    for (int i = 0; i < kLinks; ++i)
        links.push_back(TimedChainLink{&linksRun, &outOfOrder, &waiting, i});
    JobGroupHandle previous;
    for (int i = 0; i < kLinks; ++i)
        previous = queue->ScheduleJob(&RunTimedChainLink, &links[static_cast<size_t>(i)], previous.group, previous.version,
                                      JobWorkerQueue::kScheduleAtOnce);
    Gate gate;
    const JobGroupHandle gated = queue->ScheduleJob(&WaitAtGate, &gate, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    // The first link holds one worker until the gate job holds the other.
    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
    waiting.store(true);
    // The gate opens while the chain is about halfway.
    std::thread opener([&] {
        WaitUntil([&] { return linksRun.load() >= kLinks / 2; });
        gate.open.store(true);
    });
    // A thread other than the main one waits without sleeping, taking jobs all along: the
    // worker running the chain hands it links, and when the gate job ends the waiter leaves
    // holding one.
    std::thread waiter([&] { queue->WaitForJobGroup(gated.group, gated.version); });
    waiter.join();
    EXPECT_TRUE(gated.IsCompleted());
    opener.join();
    ASSERT_TRUE(WaitUntil([&] { return previous.IsCompleted(); }));
    EXPECT_EQ(linksRun.load(), kLinks);
    EXPECT_EQ(outOfOrder.load(), 0);
}

struct NestedWait
{
    JobWorkerQueue* queue;
    std::atomic<int> innerRuns{0};
    std::atomic<int> outerDone{0};
};

void InnerJob(void* userData, uint32_t) { static_cast<NestedWait*>(userData)->innerRuns.fetch_add(1); }

// A job that schedules a group and waits for it: a waiting worker spins and helps.
void OuterJob(void* userData, uint32_t)
{
    NestedWait* nested = static_cast<NestedWait*>(userData);
    const JobGroupHandle inner =
        nested->queue->ScheduleForEach(&InnerJob, nested, 8, nullptr, nullptr, 0, JobWorkerQueue::kScheduleDeferred);
    nested->queue->WaitForJobGroup(inner.group, inner.version);
    nested->outerDone.fetch_add(1);
}

TEST(JobWorkerIdle, SleepsAtOnceWhenFewerJobsAreOutstandingThanWorkersAwake)
{
    struct Case
    {
        int32_t pending;
        int32_t active;
        int32_t yields;
        JobWorkerIdleAction expected;
    };
    const Case cases[] = {
        {0, 1, 0, JobWorkerIdleAction::kSleep}, {3, 4, 0, JobWorkerIdleAction::kSleep}, {4, 4, 0, JobWorkerIdleAction::kYield},
        {9, 4, 0, JobWorkerIdleAction::kYield}, {4, 4, 9, JobWorkerIdleAction::kYield}, {4, 4, 10, JobWorkerIdleAction::kSleep},
        {3, 4, 5, JobWorkerIdleAction::kSleep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseJobWorkerIdleAction(c.pending, c.active, c.yields), c.expected)
            << "pending " << c.pending << ", active " << c.active << ", yields " << c.yields;
}

TEST(JobWorkerQueue, IdleWorkersFallAsleepAndThePendingCountDrainsToZero)
{
    auto queue = test::MakeTestJobQueue(3);
    // Jobs parked behind a held job keep the pending count above the awake workers: the
    // idle ones yield a few times and then sleep all the same.
    Gate gate;
    const JobGroupHandle held = queue->ScheduleJob(&WaitAtGate, &gate, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
    const JobGroupHandle parked =
        queue->ScheduleForEach(&DoNothing, nullptr, 32, nullptr, held.group, held.version, JobWorkerQueue::kScheduleAtOnce);
    EXPECT_EQ(queue->GetPendingJobCount(), 32);
    // Parked jobs wake nobody; runnable ones wake the idle workers, which then find the
    // parked jobs outstanding.
    const JobGroupHandle runnable = queue->ScheduleForEach(&DoNothing, nullptr, 2, nullptr, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    ASSERT_TRUE(WaitUntil([&] { return runnable.IsCompleted(); }));
    EXPECT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 1; }));
    gate.open.store(true);
    ASSERT_TRUE(WaitUntil([&] { return parked.IsCompleted(); }));

    // Every way of scheduling counts its jobs once and every run takes one off again.
    for (uint32_t seed = 21; seed <= 23; ++seed)
        RunRandomDag(*queue, seed, 100);
    while (queue->ExecuteOneJob())
    {
    }
    // A worker takes the links it ran one after another off the count when its run ends.
    EXPECT_TRUE(WaitUntil([&] { return queue->GetPendingJobCount() == 0; })) << queue->GetPendingJobCount() << " still pending";
    EXPECT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));
}

TEST(JobWorkerIdle, WakeUpsLeaveOneJobToEachSpinningWorker)
{
    struct Case
    {
        uint32_t jobs;
        int32_t spinning;
        uint32_t expected;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 2, 0}, {5, 2, 3}, {2, 2, 0}, {7, -1, 7}, {100, 1, 99}};
    for (const Case& c : cases)
        EXPECT_EQ(JobWakeUpsNeeded(c.jobs, c.spinning), c.expected) << c.jobs << " jobs, " << c.spinning << " spinning";
}

TEST(JobWorkerIdle, AThreadMakingJobsReadyWakesOneSleeperItself)
{
    struct Case
    {
        uint32_t jobs;
        int32_t workers;
        int32_t expected;
    };
    // The workers it wakes wake the others (AWokenWorkerWakesNoMoreSleepersThanJobsArePending).
    const Case cases[] = {{0, 4, 0}, {1, 4, 1}, {3, 8, 1}, {4, 8, 1}, {5, 8, 1}, {10000, 14, 1}, {10000, 1, 1}, {5, 0, 0}, {5, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(JobWakeUpsAtOnce(c.jobs, c.workers), c.expected) << c.jobs << " jobs, " << c.workers << " workers";
}

TEST(JobWorkerIdle, AWokenWorkerWakesNoMoreSleepersThanJobsArePending)
{
    struct Case
    {
        int32_t sleepers;
        int32_t pending;
        int32_t expected;
    };
    const Case cases[] = {{0, 10, 0},
                          {1, 10, 1},
                          {7, 10, kJobWakeUpsByWokenWorker},
                          {7, 2, 2},
                          {7, 0, 0},
                          {7, -3, 0},
                          {-2, 5, 0},
                          {kJobWakeUpsByWokenWorker, kJobWakeUpsByWokenWorker, kJobWakeUpsByWokenWorker}};
    for (const Case& c : cases)
        EXPECT_EQ(JobWakeUpsByWokenWorker(c.sleepers, c.pending), c.expected) << c.sleepers << " sleepers, " << c.pending << " pending";
}

TEST(JobWorkerIdle, WatchHalvesWhileItFindsNothingAndIsWholeAgainOnceItFindsWork)
{
    using std::chrono::microseconds;
    using std::chrono::nanoseconds;
    struct Case
    {
        nanoseconds current;
        bool found;
        nanoseconds expected;
    };
    const Case cases[] = {
        {kJobWorkerWatchTime, false, kJobWorkerWatchTime / 2},
        {kJobWorkerWatchTime / 2, false, kJobWorkerWatchTime / 4},
        {kShortestJobWorkerWatchTime * 3 / 2, false, kShortestJobWorkerWatchTime},
        {kShortestJobWorkerWatchTime, false, kShortestJobWorkerWatchTime},
        {kShortestJobWorkerWatchTime, true, kJobWorkerWatchTime},
        {kJobWorkerWatchTime, true, kJobWorkerWatchTime},
        {nanoseconds(0), false, kShortestJobWorkerWatchTime},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextJobWorkerWatchTime(c.current, c.found).count(), c.expected.count())
            << c.current.count() << " ns, " << (c.found ? "found work" : "found nothing");
    // Workers left without work reach the shortest watch within a few rounds.
    nanoseconds watch = kJobWorkerWatchTime;
    for (int round = 0; round < 8; ++round)
        watch = NextJobWorkerWatchTime(watch, false);
    EXPECT_EQ(watch.count(), kShortestJobWorkerWatchTime.count());
    EXPECT_LE(kShortestJobWorkerWatchTime, microseconds(5));
}

// Jobs that each wait (for a bounded time) until as many have started as there are workers,
// so that the group finishes in time only when every worker was woken for it.
struct MeetingJobs
{
    explicit MeetingJobs(int32_t count) : expected(count) {}
    const int32_t expected;
    std::atomic<int32_t> started{0};
    std::atomic<int32_t> metEveryone{0};
    std::atomic<int32_t> onMainThread{0};
};

void MeetTheOthers(void* userData)
{
    MeetingJobs* meeting = static_cast<MeetingJobs*>(userData);
    if (CurrentThreadIsMainThread())
        meeting->onMainThread.fetch_add(1);
    meeting->started.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (meeting->started.load() < meeting->expected && std::chrono::steady_clock::now() < until)
        Thread::SleepSeconds(0.0001);
    if (meeting->started.load() >= meeting->expected)
        meeting->metEveryone.fetch_add(1);
}

TEST(JobWorkerQueue, AfterALongIdleAGroupMadeReadyWakesEveryWorkerItNeeds)
{
    // Every worker asleep after an idle long enough for the watches to have shrunk: a group of
    // one job per worker, started at once, from the deferred queue or by a dependency that
    // completes on a worker, needs every worker awake at the same time, and the scheduling thread
    // only watches.
    enum class Start
    {
        kAtOnce,
        kDeferred,
        kAfterDependency,
    };
    for (const int32_t workers : {2, 5, 8})
    {
        auto queue = test::MakeTestJobQueue(workers);
        for (const Start start : {Start::kAtOnce, Start::kDeferred, Start::kAfterDependency})
        {
            for (int round = 0; round < 3; ++round)
            {
                SCOPED_TRACE(testing::Message() << workers << " workers, start " << static_cast<int>(start) << ", round " << round);
                ASSERT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));
                Thread::SleepSeconds(0.005);
                MeetingJobs meeting(workers);
                JobGroup* group = nullptr;
                std::atomic<int> dependencyRuns{0};
                JobGroupHandle before;
                if (start == Start::kAfterDependency)
                    before = queue->ScheduleJob(&test::IncrementCounter, &dependencyRuns, nullptr, 0, JobWorkerQueue::kScheduleDeferred);
                group = queue->CreateGroup(static_cast<uint32_t>(workers), before.group, before.version);
                ASSERT_NE(group, nullptr);
                int32_t filled = 0;
                for (JobNode* node = static_cast<JobNode*>(group->jobList.GetHead()); node != nullptr;
                     node = node == group->lastJob ? nullptr : static_cast<JobNode*>(node->GetNext()), ++filled)
                {
                    node->function = reinterpret_cast<void*>(&MeetTheOthers);
                    node->userData = &meeting;
                    node->indexWord = kJobMadeInBulk;
                }
                ASSERT_EQ(filled, workers);
                const JobGroupHandle handle = queue->ScheduleGroup(group, start == Start::kDeferred ? JobWorkerQueue::kScheduleDeferred
                                                                                                    : JobWorkerQueue::kScheduleAtOnce);
                ASSERT_TRUE(WaitUntil([&] { return handle.IsCompleted(); }));
                EXPECT_EQ(meeting.metEveryone.load(), workers);
                EXPECT_EQ(meeting.onMainThread.load(), 0);
                if (start == Start::kAfterDependency)
                {
                    EXPECT_EQ(dependencyRuns.load(), 1);
                }
            }
        }
    }
}

TEST(JobWorkerQueue, AfterALongIdleABatchOfOneJobGroupsWakesEveryWorkerItNeeds)
{
    // A batch hands its groups over in one step, with one wake-up: the worker woken takes a
    // one-job group from the deferred queue, which makes nothing ready, so it must wake others for
    // the groups still queued itself. One group per worker, all asleep, each job waiting for all.
    for (const int32_t workers : {2, 5, 8})
    {
        auto queue = test::MakeTestJobQueue(workers);
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(testing::Message() << workers << " workers, round " << round);
            ASSERT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));
            Thread::SleepSeconds(0.005);
            MeetingJobs meeting(workers);
            std::vector<JobGroupHandle> handles;
            JobGroup* first = nullptr;
            JobGroup* last = nullptr;
            for (int32_t i = 0; i < workers; ++i)
            {
                last = queue->CreateBatchJobGroup(&MeetTheOthers, &meeting, nullptr, 0, last);
                ASSERT_NE(last, nullptr);
                first = first != nullptr ? first : last;
                handles.push_back(JobWorkerQueue::MakeHandle(last));
            }
            queue->ScheduleGroupChain(first, last);
            for (const JobGroupHandle& handle : handles)
                ASSERT_TRUE(WaitUntil([&] { return handle.IsCompleted(); }));
            EXPECT_EQ(meeting.metEveryone.load(), workers);
            EXPECT_EQ(meeting.onMainThread.load(), 0);
        }
    }
}

void SpinFor(std::chrono::microseconds gap)
{
    const auto until = std::chrono::steady_clock::now() + gap;
    while (std::chrono::steady_clock::now() < until)
    {
    }
}

TEST(JobWorkerQueue, JobsScheduledAroundTheIdleWorkersWatchAllRunWithoutHelp)
{
    // Each job comes after the one before has finished, a gap later that falls before, about
    // at or after the end of the idle workers' watch, while the scheduling thread never helps:
    // a job for which nobody was woken because a worker was watching, and which that worker
    // then missed, would never run.
    const std::chrono::microseconds gaps[] = {std::chrono::microseconds(0),  std::chrono::microseconds(2),  std::chrono::microseconds(10),
                                              std::chrono::microseconds(19), std::chrono::microseconds(22), std::chrono::microseconds(35),
                                              std::chrono::microseconds(300)};
    for (const int32_t workers : {1, 3})
    {
        auto queue = test::MakeTestJobQueue(workers);
        std::atomic<int> runs{0};
        int expected = 0;
        for (const std::chrono::microseconds gap : gaps)
        {
            for (int round = 0; round < 24; ++round)
            {
                SCOPED_TRACE(testing::Message() << workers << " workers, gap " << gap.count() << " us, round " << round);
                SpinFor(gap);
                JobGroupHandle handle;
                if (round % 3 == 2)
                {
                    handle = queue->ScheduleForEach(&DoNothing, nullptr, 5, nullptr, nullptr, 0, AlternatingMode(round));
                    ASSERT_TRUE(WaitUntil([&] { return handle.IsCompleted(); }));
                    continue;
                }
                handle = queue->ScheduleJob(&test::IncrementCounter, &runs, nullptr, 0, AlternatingMode(round));
                ++expected;
                ASSERT_TRUE(WaitUntil([&] { return handle.IsCompleted(); }));
                EXPECT_EQ(runs.load(), expected);
            }
        }
        // Watching workers stop watching and sleep once nothing comes.
        EXPECT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));
    }
}

TEST(JobRuns, RunLengthTable)
{
    struct Case
    {
        uint32_t jobs;
        int32_t workers;
        uint32_t expected;
    };
    // Eight runs for each thread (the workers and one waiter) at least, at most 32 jobs a run.
    const Case cases[] = {{0, 3, 1},   {1, 0, 1},     {15, 0, 1},      {16, 0, 2},    {31, 1, 1},   {32, 1, 2},     {100, 1, 6},
                          {255, 3, 7}, {3000, 3, 32}, {10000, 14, 32}, {1000, 14, 8}, {119, 14, 1}, {5000, -1, 32}, {4095, 127, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(JobRunLength(c.jobs, c.workers), c.expected) << c.jobs << " jobs, " << c.workers << " workers";
}

TEST(JobWorkerQueue, BigJobArraysAreCutIntoRunsThatCoverEveryJobInOrder)
{
    struct Case
    {
        int32_t workers;
        uint32_t jobs;
    };
    for (const Case& c : {Case{1, 15}, Case{1, 100}, Case{3, 1000}, Case{3, 3000}, Case{2, 24 * 32 + 5}})
    {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.jobs << " jobs");
        auto queue = test::MakeTestJobQueue(c.workers);
        std::vector<std::atomic<int>> hits(c.jobs);
        JobGroup* group = queue->CreateGroup(c.jobs, nullptr, 0);
        ASSERT_NE(group, nullptr);
        // Nobody else sees the group before it is scheduled: its chain can be walked and
        // filled, job i counting its runs in hits[i].
        const uint32_t length = JobRunLength(c.jobs, c.workers);
        uint32_t index = 0;
        JobNode* node = static_cast<JobNode*>(group->jobList.GetHead());
        while (index < c.jobs)
        {
            ASSERT_NE(node, nullptr) << "index " << index;
            const uint32_t expectedLength = std::min(length, c.jobs - index);
            ASSERT_EQ(node->runLength, expectedLength) << "run at " << index;
            JobNode* runNode = node;
            for (uint32_t inRun = 0; inRun < expectedLength; ++inRun, ++index)
            {
                ASSERT_NE(runNode, nullptr) << "index " << index;
                ASSERT_EQ(runNode->indexCount, 1u) << "index " << index;
                runNode->function = reinterpret_cast<void*>(&test::IncrementCounter);
                runNode->userData = &hits[index];
                runNode->indexWord = kJobMadeInBulk;
                if (inRun > 0)
                {
                    EXPECT_EQ(runNode->runLength, 1u) << "index " << index;
                    EXPECT_EQ(runNode->runLast, runNode) << "index " << index;
                }
                if (inRun + 1 == expectedLength)
                {
                    EXPECT_EQ(node->runLast, runNode) << "run at " << index;
                }
                runNode = runNode == group->lastJob ? nullptr : static_cast<JobNode*>(runNode->GetNext());
            }
            node = runNode;
        }
        EXPECT_EQ(node, nullptr);
        const JobGroupHandle handle = queue->ScheduleGroup(group, JobWorkerQueue::kScheduleAtOnce);
        queue->WaitForJobGroup(handle.group, handle.version);
        for (uint32_t i = 0; i < c.jobs; ++i)
            ASSERT_EQ(hits[i].load(), 1) << "job " << i;
    }
}

TEST(JobIterations, IndicesPerNodeTable)
{
    struct Case
    {
        uint32_t iterations;
        int32_t workers;
        uint32_t expected;
    };
    // Eight nodes for each thread (the workers and one waiter) at least; no upper bound.
    const Case cases[] = {{0, 3, 1},      {1, 0, 1},
                          {15, 0, 1},     {16, 0, 2},
                          {31, 1, 1},     {32, 1, 2},
                          {100, 1, 6},    {255, 3, 7},
                          {3000, 3, 93},  {10000, 14, 83},
                          {119, 14, 1},   {5000, -1, 625},
                          {4095, 127, 3}, {kMaxJobIterations, 127, kMaxJobIterations / 1024}};
    for (const Case& c : cases)
        EXPECT_EQ(JobIterationsPerNode(c.iterations, c.workers), c.expected) << c.iterations << " iterations, " << c.workers << " workers";
}

TEST(JobWorkerQueue, IterationGroupsAreBuiltAsRangesThatCoverEveryIndexInOrder)
{
    struct Case
    {
        int32_t workers;
        uint32_t iterations;
    };
    for (const Case& c : {Case{1, 15}, Case{1, 100}, Case{3, 1000}, Case{3, 3000}, Case{2, 24 * 32 + 5}, Case{8, 100000}})
    {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.iterations << " iterations");
        auto queue = test::MakeTestJobQueue(c.workers);
        test::IndexHits record(c.iterations);
        JobGroup* group = queue->CreateForEachGroup(&test::HitIndex, &record, c.iterations, &test::CompleteIndexHits, nullptr, 0);
        ASSERT_NE(group, nullptr);
        // The group counts every index as a job, whatever its nodes.
        EXPECT_EQ(JobWorkerQueue::GetGroupJobCount(group), c.iterations);
        const uint32_t perNode = JobIterationsPerNode(c.iterations, c.workers);
        uint32_t index = 0;
        uint32_t nodes = 0;
        JobNode* node = static_cast<JobNode*>(group->jobList.GetHead());
        while (index < c.iterations)
        {
            ASSERT_NE(node, nullptr) << "index " << index;
            ASSERT_EQ(node->indexWord, index | kJobIndexedCall | kJobMadeInBulk);
            ASSERT_EQ(node->indexCount, std::min(perNode, c.iterations - index)) << "node at " << index;
            index += node->indexCount;
            ++nodes;
            node = node == group->lastJob ? nullptr : static_cast<JobNode*>(node->GetNext());
        }
        EXPECT_EQ(node, nullptr);
        if (c.iterations >= 1000)
        {
            EXPECT_LE(nodes, static_cast<uint32_t>(c.workers + 1) * kJobRunsPerThread * 2);
        }
        const JobGroupHandle handle = queue->ScheduleGroup(group, JobWorkerQueue::kScheduleAtOnce);
        queue->WaitForJobGroup(handle.group, handle.version);
        EXPECT_TRUE(record.EveryIndexOnce());
        EXPECT_EQ(record.completions.load(), 1);
        EXPECT_EQ(record.hitsSeenByCompletion.load(), static_cast<int>(c.iterations));
        EXPECT_TRUE(WaitUntil([&] { return queue->GetPendingJobCount() == 0; })) << queue->GetPendingJobCount() << " still pending";
    }
}

// Plain writes of one group, read by the group after it on whichever thread runs it.
struct FencedIterations
{
    explicit FencedIterations(uint32_t count) : values(count, 0), seen(count, 0) {}
    std::vector<uint32_t> values;
    std::vector<uint32_t> seen;
    std::atomic<int> mismatches{0};
};

void WriteFencedValue(void* userData, uint32_t index)
{
    FencedIterations* record = static_cast<FencedIterations*>(userData);
    record->values[index] = index * 7u + 1u;
}

void CheckFencedValue(void* userData, uint32_t index)
{
    FencedIterations* record = static_cast<FencedIterations*>(userData);
    // Every value of the group before must be in place, not just this index's.
    const uint32_t other = static_cast<uint32_t>((static_cast<uint64_t>(index) * 2654435761u) % record->values.size());
    if (record->values[index] != index * 7u + 1u || record->values[other] != other * 7u + 1u)
        record->mismatches.fetch_add(1);
    record->seen[index] += 1;
}

TEST(JobWorkerQueue, IterationGroupsRunEveryIndexOnceAcrossRangeEdgesAndFenceTheirDependents)
{
    enum class Start
    {
        kAtOnce,
        kDeferred,
        kAfterDependency,
    };
    for (const int32_t workers : {1, 3, 8})
    {
        auto queue = test::MakeTestJobQueue(workers);
        // Sizes 0 and 1, both sides of the first size cut into ranges, both sides of a range's
        // end, and a big one.
        const uint32_t threads = static_cast<uint32_t>(workers + 1);
        const uint32_t firstRanged = threads * kJobRunsPerThread * 2;
        const uint32_t perNode = JobIterationsPerNode(firstRanged * 5, workers);
        for (const uint32_t iterations :
             {0u, 1u, firstRanged - 1, firstRanged, firstRanged * 5 - 1, firstRanged * 5 + 1, firstRanged * 5 + perNode, 60000u})
        {
            for (const Start start : {Start::kAtOnce, Start::kDeferred, Start::kAfterDependency})
            {
                for (const bool helps : {true, false})
                {
                    SCOPED_TRACE(testing::Message() << workers << " workers, " << iterations << " iterations, start "
                                                    << static_cast<int>(start) << (helps ? ", waiter helps" : ", waiter watches"));
                    test::IndexHits record(iterations);
                    FencedIterations fenced(iterations);
                    JobGroupHandle handle;
                    if (start == Start::kAfterDependency)
                    {
                        const JobGroupHandle before = queue->ScheduleForEach(&WriteFencedValue, &fenced, iterations, nullptr, nullptr, 0,
                                                                             JobWorkerQueue::kScheduleDeferred);
                        handle = queue->ScheduleForEach(&CheckFencedValue, &fenced, iterations, nullptr, before.group, before.version,
                                                        JobWorkerQueue::kScheduleAtOnce);
                    }
                    else
                    {
                        handle = queue->ScheduleForEach(&test::HitIndex, &record, iterations, &test::CompleteIndexHits, nullptr, 0,
                                                        start == Start::kAtOnce ? JobWorkerQueue::kScheduleAtOnce
                                                                                : JobWorkerQueue::kScheduleDeferred);
                    }
                    if (iterations == 0)
                    {
                        EXPECT_EQ(handle.group, nullptr);
                        continue;
                    }
                    if (helps)
                        queue->WaitForJobGroup(handle.group, handle.version);
                    else
                        ASSERT_TRUE(WaitUntil([&] { return handle.IsCompleted(); }));
                    if (start == Start::kAfterDependency)
                    {
                        EXPECT_EQ(fenced.mismatches.load(), 0);
                        EXPECT_EQ(std::count(fenced.seen.begin(), fenced.seen.end(), 1u), static_cast<std::ptrdiff_t>(iterations));
                    }
                    else
                    {
                        EXPECT_TRUE(record.EveryIndexOnce());
                        EXPECT_EQ(record.completions.load(), 1);
                        EXPECT_EQ(record.hitsSeenByCompletion.load(), static_cast<int>(iterations));
                    }
                    EXPECT_TRUE(WaitUntil([&] { return queue->GetPendingJobCount() == 0; }))
                        << queue->GetPendingJobCount() << " still pending";
                }
            }
        }
    }
}

TEST(JobWorkerQueue, OneJobTakenFromARunLeavesTheRestOfTheRunToOthers)
{
    // The only worker is held, so every job runs through ExecuteOneJob on this thread: each
    // call runs exactly one, even when the stack's top is a run, and the rest stays ready.
    auto queue = test::MakeTestJobQueue(1);
    Gate gate;
    const JobGroupHandle held = queue->ScheduleJob(&WaitAtGate, &gate, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
    constexpr uint32_t kJobs = 200;
    ASSERT_GT(JobRunLength(kJobs, 1), 1u);
    test::IndexHits record(kJobs);
    const JobGroupHandle handle =
        queue->ScheduleForEach(&test::HitIndex, &record, kJobs, &test::CompleteIndexHits, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    int total = 0;
    for (uint32_t call = 0; call < kJobs; ++call)
    {
        ASSERT_TRUE(queue->ExecuteOneJob()) << "call " << call;
        int now = 0;
        for (const std::atomic<int>& hit : record.hits)
            now += hit.load();
        ASSERT_EQ(now, total + 1) << "call " << call;
        total = now;
    }
    EXPECT_TRUE(handle.IsCompleted());
    EXPECT_TRUE(record.EveryIndexOnce());
    EXPECT_EQ(record.completions.load(), 1);
    EXPECT_FALSE(queue->ExecuteOneJob());
    // Each call took its one job off the pending count (the held job left it when taken).
    EXPECT_EQ(queue->GetPendingJobCount(), 0);
    gate.open.store(true);
    queue->WaitForJobGroup(held.group, held.version);
}

TEST(JobWorkerQueue, GroupsMadeReadyWhileEveryWorkerSleepsRunWithoutHelp)
{
    // The scheduling thread only watches the handle: the sleeping workers must be woken for
    // every run, whether the group starts at once, from the deferred queue, or when the
    // group it depends on completes on a worker.
    enum class Start
    {
        kAtOnce,
        kDeferred,
        kAfterDependency,
    };
    for (const int32_t workers : {1, 3, 8})
    {
        auto queue = test::MakeTestJobQueue(workers);
        for (const uint32_t jobs : {1u, 7u, 300u, 4000u})
        {
            for (const Start start : {Start::kAtOnce, Start::kDeferred, Start::kAfterDependency})
            {
                SCOPED_TRACE(testing::Message() << workers << " workers, " << jobs << " jobs, start " << static_cast<int>(start));
                ASSERT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));
                test::IndexHits record(jobs);
                JobGroupHandle handle;
                std::atomic<int> dependencyRuns{0};
                if (start == Start::kAfterDependency)
                {
                    const JobGroupHandle before =
                        queue->ScheduleJob(&test::IncrementCounter, &dependencyRuns, nullptr, 0, JobWorkerQueue::kScheduleDeferred);
                    handle = queue->ScheduleForEach(&test::HitIndex, &record, jobs, &test::CompleteIndexHits, before.group, before.version,
                                                    JobWorkerQueue::kScheduleAtOnce);
                }
                else
                {
                    handle = queue->ScheduleForEach(&test::HitIndex, &record, jobs, &test::CompleteIndexHits, nullptr, 0,
                                                    start == Start::kAtOnce ? JobWorkerQueue::kScheduleAtOnce
                                                                            : JobWorkerQueue::kScheduleDeferred);
                }
                ASSERT_TRUE(WaitUntil([&] { return handle.IsCompleted(); }));
                EXPECT_TRUE(record.EveryIndexOnce());
                EXPECT_EQ(record.completions.load(), 1);
                EXPECT_EQ(record.hitsSeenByCompletion.load(), static_cast<int>(jobs));
                EXPECT_FALSE(record.completedOnMainThread.load());
                if (start == Start::kAfterDependency)
                {
                    EXPECT_EQ(dependencyRuns.load(), 1);
                }
                // Deferred groups leave the queue's reference behind until someone dequeues
                // them; the workers do that before they sleep again.
                EXPECT_TRUE(WaitUntil([&] { return queue->GetPendingJobCount() == 0; }));
            }
        }
    }
}

TEST(JobWorkerQueue, MainThreadWaitRunsEveryRunWhileTheWorkersAreHeld)
{
    // With every worker held, the waiting main thread takes all the runs itself, and the
    // group completes there with its completion function after the last job.
    constexpr int32_t kWorkers = 3;
    for (const uint32_t jobs : {50u, 3000u})
    {
        for (JobWorkerQueue::ScheduleMode mode : {JobWorkerQueue::kScheduleAtOnce, JobWorkerQueue::kScheduleDeferred})
        {
            SCOPED_TRACE(testing::Message() << jobs << " jobs, mode " << mode);
            auto queue = test::MakeTestJobQueue(kWorkers);
            Gate gates[kWorkers];
            JobGroupHandle held[kWorkers];
            for (int32_t i = 0; i < kWorkers; ++i)
            {
                held[i] = queue->ScheduleJob(&WaitAtGate, &gates[i], nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
                ASSERT_TRUE(WaitUntil([&] { return gates[i].entered.load(); }));
            }
            test::IndexHits record(jobs);
            const JobGroupHandle handle =
                queue->ScheduleForEach(&test::HitIndex, &record, jobs, &test::CompleteIndexHits, nullptr, 0, mode);
            queue->WaitForJobGroup(handle.group, handle.version);
            EXPECT_TRUE(handle.IsCompleted());
            EXPECT_TRUE(record.EveryIndexOnce());
            EXPECT_EQ(record.completions.load(), 1);
            EXPECT_EQ(record.hitsSeenByCompletion.load(), static_cast<int>(jobs));
            EXPECT_TRUE(record.completedOnMainThread.load());
            for (int32_t i = 0; i < kWorkers; ++i)
            {
                gates[i].open.store(true);
                queue->WaitForJobGroup(held[i].group, held[i].version);
            }
        }
    }
}

TEST(JobWorkerQueue, RandomGraphsOfBigGroupsFromSeveralThreadsRunEveryJobOnceAfterItsDependency)
{
    // Groups big enough to be cut into runs, made ready by their dependencies on any thread,
    // taken by workers and by waiters that help, and by waits that only watch.
    struct Case
    {
        int32_t workers;
        uint32_t maxJobs;
        FinalWait finalWait;
    };
    for (const Case& c : {Case{1, 200, FinalWait::kHelp}, Case{3, 400, FinalWait::kHelp}, Case{3, 400, FinalWait::kWatchOnly},
                          Case{6, 900, FinalWait::kWatchOnly}})
    {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, up to " << c.maxJobs << " jobs a group");
        auto queue = test::MakeTestJobQueue(c.workers);
        std::vector<std::thread> schedulers;
        for (uint32_t seed = 31; seed <= 32; ++seed)
            schedulers.emplace_back([&queue, seed, c] { RunRandomDag(*queue, seed, 40, c.finalWait, c.maxJobs); });
        RunRandomDag(*queue, 30, 40, c.finalWait, c.maxJobs);
        for (std::thread& scheduler : schedulers)
            scheduler.join();
    }
}

struct HeldJobs
{
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
};

void HoldUntilReleased(void* userData)
{
    HeldJobs* held = static_cast<HeldJobs*>(userData);
    held->started.fetch_add(1);
    while (!held->release.load())
        Thread::SleepSeconds(0.0001);
}

TEST(JobWorkerQueue, JobsScheduledOneAfterAnotherWhileWorkersWatchEachGetAWorker)
{
    // Right after a round, idle workers watch the lists; one job per worker then comes in
    // quick succession, each holding its worker, while the scheduling thread never helps. A
    // watcher counted for more than the one job it takes would leave the others unstarted.
    constexpr int32_t kWorkers = 4;
    auto queue = test::MakeTestJobQueue(kWorkers);
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        HeldJobs held;
        JobGroupHandle handles[kWorkers];
        for (JobGroupHandle& handle : handles)
            handle = queue->ScheduleJob(&HoldUntilReleased, &held, nullptr, 0, AlternatingMode(round));
        const bool allStarted = WaitUntil([&] { return held.started.load() == kWorkers; });
        held.release.store(true);
        for (const JobGroupHandle& handle : handles)
            queue->WaitForJobGroup(handle.group, handle.version);
        ASSERT_TRUE(allStarted) << held.started.load() << " of " << kWorkers << " started";
        // Back to idle workers, some of them watching, for the next round.
        SpinFor(std::chrono::microseconds(round % 4 * 5));
    }
}

TEST(JobWorkerQueue, JobsThatWaitForOtherGroupsComplete)
{
    auto queue = test::MakeTestJobQueue(2);
    NestedWait nested{queue.get()};
    const JobGroupHandle outer = queue->ScheduleForEach(&OuterJob, &nested, 16, nullptr, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    queue->WaitForJobGroup(outer.group, outer.version);
    EXPECT_EQ(nested.outerDone.load(), 16);
    EXPECT_EQ(nested.innerRuns.load(), 16 * 8);
}

struct WorkerNames
{
    char name[16] = {};
    bool onMainThread = true;
};

void RecordWorkerName(void* userData)
{
    WorkerNames* names = static_cast<WorkerNames*>(userData);
    pthread_getname_np(pthread_self(), names->name, sizeof(names->name));
    names->onMainThread = CurrentThreadIsMainThread();
}

TEST(JobSystem, MainQueueWorkersAreNamedAndCountedFromTheProcessors)
{
    struct Case
    {
        int processors;
        int32_t workers;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{5, 4}, Case{200, 128}})
    {
        SetOnlineProcessorCountOverride(c.processors);
        InitializeJobSystem();
        SetOnlineProcessorCountOverride(0);
        ASSERT_TRUE(JobQueueExists());
        EXPECT_EQ(GetJobWorkerCount(), c.workers) << c.processors << " processors";
        EXPECT_STREQ(GetJobQueue()->GetProfilerGroupName(), "Morix Job System");

        Gate gate;
        WorkerNames names;
        JobGroupHandle blocker;
        blocker.Submit(&WaitAtGate, &gate, kJobFlagStartAtOnce);
        ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
        gate.open.store(true);
        SyncJobGroup(blocker);
        // Scheduled at once and picked up by a worker while the main thread waits elsewhere.
        JobGroupHandle named;
        named.Submit(&RecordWorkerName, &names, kJobFlagStartAtOnce);
        ASSERT_TRUE(WaitUntil([&] { return named.IsCompleted(); }));
        SyncJobGroup(named);
        EXPECT_FALSE(names.onMainThread);
        EXPECT_STREQ(names.name, "Worker Thread");

        StopJobWorkers();
        ShutdownJobSystem();
        EXPECT_FALSE(JobQueueExists());
        EXPECT_EQ(GetJobWorkerCount(), 0);
    }
}

TEST(JobSystem, WorkerThreadsOfBothQueuesAreSetUpAsTheirKindAsks)
{
    SetOnlineProcessorCountOverride(3);
    InitializeJobSystem();
    SetOnlineProcessorCountOverride(0);
    struct Case
    {
        const JobWorkerQueue* queue;
        int32_t workers;
        size_t temporaryAllocatorSize;
        int32_t priorityClass;
        const char* name;
    };
    const Case cases[] = {
        {GetJobQueue(), 2, 0x40000, Thread::kNormalPriority, "Worker Thread"},
        {LowPriorityJobQueueInstance()->GetWorkerQueue(), 16, 0x8000, Thread::kLowPriority, "BackgroundWorker"},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.queue, nullptr);
        EXPECT_EQ(c.queue->GetWorkerCount(), c.workers) << c.name;
        for (int32_t i = 0; i < c.workers; ++i)
        {
            const Thread* worker = c.queue->GetWorkerThread(i);
            ASSERT_NE(worker, nullptr);
            EXPECT_EQ(worker->GetTemporaryAllocatorSize(), c.temporaryAllocatorSize) << c.name;
            EXPECT_EQ(worker->GetPriority(), c.priorityClass) << c.name;
            EXPECT_STREQ(worker->GetName(), c.name);
        }
        EXPECT_EQ(c.queue->GetWorkerThread(c.workers), nullptr);
    }
    EXPECT_STREQ(LowPriorityJobQueueInstance()->GetWorkerQueue()->GetProfilerGroupName(), "BackgroundWorker");
    StopJobWorkers();
    ShutdownJobSystem();
}

TEST(JobSystem, ModuleRegistersOneCallbackInEachModuleList)
{
    ModuleCallbackLists lists;
    RegisterJobSystemModuleCallbacks(lists);
    EXPECT_EQ(lists.moduleInitialize.GetCount(), 1u);
    EXPECT_EQ(lists.moduleRegisterBindings.GetCount(), 1u);
    EXPECT_EQ(lists.moduleCleanup.GetCount(), 1u);
}

TEST(JobSystem, GlobalBatcherLivesWithTheJobSystem)
{
    EXPECT_EQ(GetGlobalJobBatcher(), nullptr);
    InitializeJobSystem();
    ASSERT_NE(GetGlobalJobBatcher(), nullptr);
    EXPECT_EQ(GetGlobalJobBatcher()->GetBatchSize(), JobBatcher::kNeverFlush);
    StopJobWorkers();
    ShutdownJobSystem();
    EXPECT_EQ(GetGlobalJobBatcher(), nullptr);
}

TEST(JobSystem, WorkerCountClampTable)
{
    struct Case
    {
        int32_t requested;
        int32_t processors;
        int32_t expected;
    };
    const Case cases[] = {{-1, 1, 1},     {-1, 0, 1}, {-1, 2, 1}, {-1, 8, 7},   {-1, 129, 128},
                          {-1, 200, 128}, {0, 8, 1},  {3, 8, 3},  {500, 8, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeMainQueueWorkerCount(c.requested, c.processors), c.expected) << c.requested << "/" << c.processors;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

#include "Foundation/Jobs/JobGroupHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/ScopedStoppedJobQueue.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class JobGroupHandleTest : public testing::Test
{
protected:
    void SetUp() override { InitializeJobSystem(); }
    void TearDown() override
    {
        StopJobWorkers();
        ShutdownJobSystem();
    }
};

struct Trace
{
    std::atomic<int> counter{0};
    std::atomic<int> order[8];
    Trace()
    {
        for (auto& slot : order)
            slot.store(-1);
    }
};

struct Step
{
    Trace* trace;
    int id;
};

void RecordStep(void* userData)
{
    Step* step = static_cast<Step*>(userData);
    step->trace->order[step->id].store(step->trace->counter.fetch_add(1));
}

TEST_F(JobGroupHandleTest, SubmitAfterRunsAfterItsDependencyForEveryMode)
{
    for (JobSubmitFlags flags : {kJobFlagDeferred, kJobFlagStartAtOnce})
    {
        Trace trace;
        Step steps[3] = {{&trace, 0}, {&trace, 1}, {&trace, 2}};
        JobGroupHandle a, b, c;
        a.Submit(&RecordStep, &steps[0], flags);
        b.SubmitAfter(&RecordStep, &steps[1], a, flags);
        c.SubmitAfter(&RecordStep, &steps[2], b, flags);
        SyncJobGroup(c);
        EXPECT_FALSE(c.IsSet());
        EXPECT_TRUE(a.IsCompleted());
        EXPECT_TRUE(b.IsCompleted());
        EXPECT_EQ(trace.order[0].load(), 0);
        EXPECT_EQ(trace.order[1].load(), 1);
        EXPECT_EQ(trace.order[2].load(), 2);
    }
}

TEST_F(JobGroupHandleTest, SubmittingIntoASetHandleFirstWaitsForItsGroup)
{
    Trace trace;
    Step steps[2] = {{&trace, 0}, {&trace, 1}};
    JobGroupHandle handle;
    handle.Submit(&RecordStep, &steps[0]);
    handle.Submit(&RecordStep, &steps[1]);
    EXPECT_EQ(trace.order[0].load(), 0);
    SyncJobGroup(handle);
    EXPECT_EQ(trace.order[1].load(), 1);
}

TEST_F(JobGroupHandleTest, SubmitMultipleRunsEveryPairAndIgnoresZeroCount)
{
    Trace trace;
    Step steps[5];
    JobFunctionAndData jobs[5];
    for (int i = 0; i < 5; ++i)
    {
        steps[i] = Step{&trace, i};
        jobs[i] = JobFunctionAndData{&RecordStep, &steps[i]};
    }
    JobGroupHandle handle;
    handle.SubmitMultiple(jobs, 0);
    EXPECT_FALSE(handle.IsSet());
    handle.SubmitMultiple(jobs, 5, kJobFlagNoDependency);
    SyncJobGroup(handle);
    EXPECT_EQ(trace.counter.load(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_GE(trace.order[i].load(), 0) << i;
}

struct Iterations
{
    std::atomic<uint32_t> seen[64];
    std::atomic<int> completions{0};
    Iterations()
    {
        for (auto& slot : seen)
            slot.store(0);
    }
};

void MarkIteration(void* userData, uint32_t index) { static_cast<Iterations*>(userData)->seen[index % 64].fetch_add(1); }

void CompleteIterations(void* userData) { static_cast<Iterations*>(userData)->completions.fetch_add(1); }

TEST_F(JobGroupHandleTest, CombinedHandleCompletesAfterAllItsIterationGroups)
{
    Iterations first, second;
    JobGroupHandle combined;
    combined.BeginCombined(2);
    combined.AddIterationsToCombined(&MarkIteration, &first, 64, JobGroupHandle{}, &CompleteIterations);
    combined.AddIterationsToCombined(&MarkIteration, &second, 64, JobGroupHandle{}, &CompleteIterations);
    JobGroupHandle done = combined.EndCombined();
    ASSERT_TRUE(done.IsSet());
    SyncJobGroup(done);
    EXPECT_EQ(first.completions.load(), 1);
    EXPECT_EQ(second.completions.load(), 1);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(first.seen[i].load(), 1u) << i;
        EXPECT_EQ(second.seen[i].load(), 1u) << i;
    }
    JobGroupHandle never;
    EXPECT_FALSE(never.EndCombined().IsSet());
}

// What a job writes in plain memory is there for the thread that waited for it, however
// the wait ended: the waiter running the job itself, or watching or sleeping while a worker
// ran it. A wait that returned before the job's writes were published would read a stale
// value here (and the thread sanitizer would see the write and the read unordered).
struct Published
{
    int round = -1;
    int written = -1;
};

void WriteRound(void* userData)
{
    Published* slot = static_cast<Published*>(userData);
    slot->written = slot->round;
}

TEST_F(JobGroupHandleTest, WhatAJobWritesIsSeenAfterTheWait)
{
    for (JobSubmitFlags flags : {kJobFlagStartAtOnce, kJobFlagDeferred})
    {
        int stale = 0;
        for (int round = 0; round < 5000; ++round)
        {
            Published slot;
            slot.round = round;
            JobGroupHandle handle;
            handle.Submit(&WriteRound, &slot, flags);
            SyncJobGroup(handle);
            if (slot.written != round)
                ++stale;
        }
        EXPECT_EQ(stale, 0) << "flags " << static_cast<int>(flags);
    }
}

// Iterations record the main-queue worker index of the thread that ran them; each waits (a
// bounded time) until one has run on a worker, so that the waiting thread cannot run them all.
struct WorkerIndices
{
    static constexpr uint32_t kCount = 64;
    std::atomic<int32_t> index[kCount];
    std::atomic<bool> ranOnAWorker{false};
};

void RecordWorkerIndexOf(void* userData, uint32_t iteration)
{
    auto* indices = static_cast<WorkerIndices*>(userData);
    const int32_t index = GetJobWorkerIndex();
    if (iteration < WorkerIndices::kCount)
        indices->index[iteration].store(index);
    if (index >= 0)
        indices->ranOnAWorker.store(true);
    for (int i = 0; i < 4000 && !indices->ranOnAWorker.load(); ++i)
        Thread::SleepSeconds(0.0005);
}

TEST_F(JobGroupHandleTest, JobsKnowTheMainQueueWorkerThatRunsThemAndTheWaiterHasNone)
{
    const int32_t workers = GetJobWorkerCount();
    ASSERT_GT(workers, 0);
    auto indices = std::make_unique<WorkerIndices>();
    for (auto& index : indices->index)
        index.store(-2);
    JobGroupHandle handle;
    handle.SubmitIterations(&RecordWorkerIndexOf, indices.get(), WorkerIndices::kCount, nullptr, kJobFlagStartAtOnce);
    SyncJobGroup(handle);
    int onWorkers = 0;
    for (uint32_t i = 0; i < WorkerIndices::kCount; ++i)
    {
        const int32_t index = indices->index[i].load();
        // -1: the waiting thread ran it itself.
        ASSERT_TRUE(index >= -1 && index < workers) << "iteration " << i << " ran with index " << index;
        onWorkers += index >= 0 ? 1 : 0;
    }
    EXPECT_GT(onWorkers, 0);
    EXPECT_TRUE(indices->ranOnAWorker.load());
    EXPECT_EQ(GetJobWorkerIndex(), -1);
    StopJobWorkers();
    ShutdownJobSystem();
    EXPECT_EQ(GetJobWorkerIndex(), -1);
    InitializeJobSystem();
}

TEST(JobGroupHandle, EmptyHandleIsCompleteAndWaitsReturn)
{
    JobGroupHandle handle;
    EXPECT_TRUE(handle.IsCompleted());
    handle.Wait();
    SyncJobGroup(handle);
    EXPECT_FALSE(handle.IsSet());
}

TEST(JobGroupHandle, SubmittingWithoutAJobSystemIsLoggedAndLeavesTheHandleEmpty)
{
    ASSERT_EQ(GetJobQueue(), nullptr);
    test::LogCapture capture;
    std::atomic<int> runs{0};
    JobGroupHandle handle;
    handle.Submit([](void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }, &runs);
    EXPECT_FALSE(handle.IsSet());
    EXPECT_EQ(runs.load(), 0);
    EXPECT_TRUE(capture.Contains("without a job system"));
}

// Work handed over with a heap record that its last step frees, as the engine's callers do:
// work that never runs leaks the record (LeakSanitizer) and leaves the counts short.
struct HandedWork
{
    std::atomic<int> runs{0};
    std::atomic<int> freed{0};
};

struct HandedRecord
{
    HandedWork* work;
};

HandedRecord* NewHandedRecord(HandedWork& work) { return MORIX_NEW(HandedRecord, kMemTempJobAlloc, HandedRecord{&work}); }

void FreeHandedRecord(void* userData)
{
    HandedRecord* record = static_cast<HandedRecord*>(userData);
    record->work->freed.fetch_add(1);
    MORIX_DELETE(record, kMemTempJobAlloc);
}

void RunAndFreeHandedRecord(void* userData)
{
    static_cast<HandedRecord*>(userData)->work->runs.fetch_add(1);
    FreeHandedRecord(userData);
}

void CountHandedIteration(void* userData, uint32_t) { static_cast<HandedRecord*>(userData)->work->runs.fetch_add(1); }

void CountHandedRun(void* userData) { static_cast<HandedWork*>(userData)->runs.fetch_add(1); }

struct HandOverCase
{
    const char* name;
    std::function<void(JobGroupHandle&, HandedWork&)> submit;
    int runs;
};

const HandOverCase kHandOverCases[] = {
    {"Submit",
     [](JobGroupHandle& h, HandedWork& w) { h.SubmitOrRunHere(&RunAndFreeHandedRecord, NewHandedRecord(w), kJobFlagStartAtOnce); }, 1},
    {"SubmitAfter",
     [](JobGroupHandle& h, HandedWork& w) {
         JobGroupHandle first;
         first.SubmitOrRunHere(&CountHandedRun, &w);
         h.SubmitAfterOrRunHere(&RunAndFreeHandedRecord, NewHandedRecord(w), first);
     },
     2},
    {"SubmitMultiple",
     [](JobGroupHandle& h, HandedWork& w) {
         const JobFunctionAndData jobs[2] = {{&CountHandedRun, &w}, {&RunAndFreeHandedRecord, NewHandedRecord(w)}};
         h.SubmitMultipleOrRunHere(jobs, 2, kJobFlagStartAtOnce);
     },
     2},
    {"SubmitIterations",
     [](JobGroupHandle& h, HandedWork& w) {
         h.SubmitIterationsOrRunHere(&CountHandedIteration, NewHandedRecord(w), 5, &FreeHandedRecord, kJobFlagStartAtOnce);
     },
     5},
    // A queue schedules nothing for an empty group: its completion still has to run.
    {"SubmitIterations of none",
     [](JobGroupHandle& h, HandedWork& w) { h.SubmitIterationsOrRunHere(&CountHandedIteration, NewHandedRecord(w), 0, &FreeHandedRecord); },
     0},
    {"SubmitIterationsAfter",
     [](JobGroupHandle& h, HandedWork& w) {
         JobGroupHandle first;
         first.SubmitOrRunHere(&CountHandedRun, &w);
         h.SubmitIterationsAfterOrRunHere(&CountHandedIteration, NewHandedRecord(w), 3, first, &FreeHandedRecord);
     },
     4},
    {"AddIterationsToCombined",
     [](JobGroupHandle& h, HandedWork& w) {
         // Begun and ended only with a job system, as its callers do.
         if (JobQueueExists())
             h.BeginCombined(1);
         h.AddIterationsToCombinedOrRunHere(&CountHandedIteration, NewHandedRecord(w), 4, JobGroupHandle{}, &FreeHandedRecord,
                                            kJobFlagStartAtOnce);
         if (JobQueueExists())
             h.EndCombined(kJobFlagStartAtOnce);
     },
     4},
    // Begun for one group, given two: the second is not written past the list's end.
    {"AddIterationsToCombined beyond its count",
     [](JobGroupHandle& h, HandedWork& w) {
         if (JobQueueExists())
             h.BeginCombined(1);
         h.AddIterationsToCombinedOrRunHere(&CountHandedIteration, NewHandedRecord(w), 2, JobGroupHandle{}, &FreeHandedRecord);
         h.AddIterationsToCombinedOrRunHere(&CountHandedIteration, NewHandedRecord(w), 2, JobGroupHandle{}, &FreeHandedRecord);
         if (JobQueueExists())
             h.EndCombined();
     },
     4},
};

using test::JobQueueState;

// Work handed to a job that is never scheduled (no job system, a queue shutting down) runs on
// the calling thread before the submit returns, and gives its record back; on a running queue
// it runs on the queue. Without a job system nothing is logged.
TEST(JobGroupHandle, WorkThatIsNotScheduledRunsOnTheCallingThread)
{
    for (JobQueueState state : {JobQueueState::kNone, JobQueueState::kStopped, JobQueueState::kRunning})
    {
        for (const HandOverCase& c : kHandOverCases)
        {
            test::ScopedJobQueueState queue(state);
            const std::string where = std::string(c.name) + ", " + test::JobQueueStateName(state);
            HandedWork work;
            JobGroupHandle handle;
            {
                test::LogCapture log;
                c.submit(handle, work);
                if (state != JobQueueState::kRunning)
                {
                    EXPECT_FALSE(handle.IsSet()) << where;
                    EXPECT_EQ(work.runs.load(), c.runs) << where << ": the work ran before the submit returned";
                }
                if (state == JobQueueState::kNone)
                {
                    EXPECT_FALSE(log.Contains("without a job system")) << where;
                }
            }
            SyncJobGroup(handle);
            EXPECT_EQ(work.runs.load(), c.runs) << where;
            EXPECT_EQ(work.freed.load(), c.name == std::string("AddIterationsToCombined beyond its count") ? 2 : 1) << where;
        }
    }
}

// A dependency still waiting in the queue when it stopped is run (by the waiter) before the
// work that follows it runs here.
TEST(JobGroupHandle, WorkRunHereFollowsItsScheduledDependency)
{
    test::ScopedJobWorkers workers(1);
    struct Gate
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> open{false};
    } gate;
    struct Order
    {
        std::atomic<int> next{0};
        int first = -1;
        int second = -1;
    } order;
    JobGroupHandle busy;
    busy.Submit(
        [](void* data) {
            Gate* g = static_cast<Gate*>(data);
            g->entered.store(true);
            while (!g->open.load())
                Thread::SleepSeconds(0);
        },
        &gate, kJobFlagStartAtOnce);
    ASSERT_TRUE(test::WaitUntil([&] { return gate.entered.load(); }));
    // The only worker is held: this one waits in the deferred queue.
    JobGroupHandle first;
    first.Submit([](void* data) { static_cast<Order*>(data)->first = static_cast<Order*>(data)->next.fetch_add(1); }, &order);
    ASSERT_TRUE(first.IsSet());
    JobWorkerQueue* queue = GetJobQueue();
    std::thread stopper([queue] { queue->Shutdown(JobWorkerQueue::kStopAtOnce); });
    ASSERT_TRUE(test::WaitUntil([queue] { return queue->GetShutdownMode() == JobWorkerQueue::kStopAtOnce; }));
    {
        test::LogCapture log;
        JobGroupHandle second;
        second.SubmitAfterOrRunHere([](void* data) { static_cast<Order*>(data)->second = static_cast<Order*>(data)->next.fetch_add(1); },
                                    &order, first);
        EXPECT_FALSE(second.IsSet());
        EXPECT_TRUE(log.Contains("after it was shut down"));
    }
    gate.open.store(true);
    stopper.join();
    EXPECT_EQ(order.first, 0);
    EXPECT_EQ(order.second, 1);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix

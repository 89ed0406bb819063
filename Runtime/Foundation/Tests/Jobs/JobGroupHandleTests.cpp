/*
 * Checks how groups of jobs are submitted, chained, combined and waited for through handles. Jobs
 * receive a pointer to plain test data and record in it that they ran, in what order or on which
 * worker; the test thread syncs on the handle before it reads the records or lets them go out of
 * scope. Tests on the fixture have a running job system, while the last two run without one to pin
 * what an empty handle does.
 */
#include "Runtime/Foundation/Jobs/JobGroupHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Runtime/Foundation/Jobs/JobSystem.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Gives each test a job system of its own. The workers are stopped before the system is shut down.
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

// Shared record of a chain of jobs: the counter deals out positions, and order[id] keeps the
// position at which that step ran, or -1 if it never did.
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
    // fetch_add returns the value before the addition, so the first step to run stores 0, the next
    // 1.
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
        // Waiting for c alone is enough, since c follows b and b follows a. The wait empties the
        // handle it is given, while a and b stay as they were and report completion.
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
    // The handle still holds the first group, so this call returns only after that group has run.
    // That is why order[0] can be read before any explicit sync.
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
    // A count of zero submits nothing and leaves the handle empty.
    handle.SubmitMultiple(jobs, 0);
    EXPECT_FALSE(handle.IsSet());
    handle.SubmitMultiple(jobs, 5, kJobFlagNoDependency);
    SyncJobGroup(handle);
    EXPECT_EQ(trace.counter.load(), 5);
    // The five jobs have no order among themselves, so the check is only that each one has a
    // position.
    for (int i = 0; i < 5; ++i)
        EXPECT_GE(trace.order[i].load(), 0) << i;
}

// Counts the runs of each index and the calls of the completion function, so both a skipped and a
// repeated iteration show up.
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

// The remainder keeps the write inside the array: an index of 64 would count as a second run of 0
// and fail the check for exactly one.
void MarkIteration(void* userData, uint32_t index) { static_cast<Iterations*>(userData)->seen[index % 64].fetch_add(1); }

void CompleteIterations(void* userData) { static_cast<Iterations*>(userData)->completions.fetch_add(1); }

TEST_F(JobGroupHandleTest, CombinedHandleCompletesAfterAllItsIterationGroups)
{
    Iterations first, second;
    JobGroupHandle combined;
    // Announces two groups, matching the two additions that follow; the handle returned at the end
    // stands for both.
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
    // Ending a combination that was never begun yields an empty handle.
    JobGroupHandle never;
    EXPECT_FALSE(never.EndCombined().IsSet());
}

// What a job writes in plain memory is there for the thread that waited for it, however
// the wait ended: the waiter running the job itself, or watching or sleeping while a worker
// ran it. A wait that returned before the job's writes were published would read a stale
// value here (and the thread sanitizer would see the write and the read unordered).
struct Published
{
    // Set by the test before the job is submitted; the job copies it to the other field, whose -1
    // equals no round.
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
        // Many rounds, because it varies from one to the next whether the waiter or a worker runs
        // the job.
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
    // Raised before the loop below, so an iteration on a worker does not wait for itself and frees
    // those already waiting.
    if (index >= 0)
        indices->ranOnAWorker.store(true);
    // Gives up after 4000 sleeps of half a millisecond, about two seconds, so the test fails
    // instead of hanging if no worker ever takes an iteration.
    for (int i = 0; i < 4000 && !indices->ranOnAWorker.load(); ++i)
        Thread::SleepSeconds(0.0005);
}

TEST_F(JobGroupHandleTest, JobsKnowTheMainQueueWorkerThatRunsThemAndTheWaiterHasNone)
{
    const int32_t workers = GetJobWorkerCount();
    ASSERT_GT(workers, 0);
    auto indices = std::make_unique<WorkerIndices>();
    // -2 marks an iteration that never ran; it differs from the -1 of the waiting thread and fails
    // the range check below.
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
    // Started again because TearDown stops the workers and shuts the system down once more.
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
    // This test needs the job system to be absent, so a system left running by an earlier test
    // stops it here.
    ASSERT_EQ(GetJobQueue(), nullptr);
    test::LogCapture capture;
    std::atomic<int> runs{0};
    JobGroupHandle handle;
    // A lambda without captures converts to the plain function pointer that Submit takes, so the
    // counter travels as user data.
    handle.Submit([](void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }, &runs);
    EXPECT_FALSE(handle.IsSet());
    EXPECT_EQ(runs.load(), 0);
    EXPECT_TRUE(capture.Contains("without a job system"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

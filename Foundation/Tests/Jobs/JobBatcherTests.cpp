/*
 * Tests a batcher that collects jobs and hands them to the job queue together. Add fills in a
 * handle for each job at once, while the job itself normally waits for a flush, which comes from a
 * full batch, from Flush or FinalFlush. Tests wait on the handles before they read the counters,
 * since the jobs write to variables on the test's stack. The fixture runs a job system with a
 * fixed number of workers; the later tests build their own queue state to cover a queue that is
 * missing or shut down.
 */
#include "Foundation/Jobs/JobBatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Foundation/Threads/Thread.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/ScopedStoppedJobQueue.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Starts a fresh job system for each test and takes it down afterwards, so no job or worker
// carries over into the next one.
class JobBatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Pretends there are 8 processors while the job system starts, which gives 7 workers on
        // any machine. Tests that expect batches of 7 or certain range counts depend on it.
        SetOnlineProcessorCountOverride(8);
        InitializeJobSystem();
        SetOnlineProcessorCountOverride(0);
    }
    void TearDown() override
    {
        StopJobWorkers();
        ShutdownJobSystem();
    }
};

// userData must point to a std::atomic<int> that outlives the job, which is why the tests sync
// before their counter goes out of scope.
void Increment(void* userData) { static_cast<std::atomic<int>*>(userData)->fetch_add(1); }

TEST_F(JobBatcherTest, AddReturnsTheCountAndZeroWhenItFlushed)
{
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, 4);
    std::atomic<int> runs{0};
    JobGroupHandle handles[5];
    // With a batch size of 4, the fourth Add fills the batch, flushes it and returns 0, and the
    // fifth starts a new batch at 1.
    const uint32_t expected[5] = {1, 2, 3, 0, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(batcher.Add(handles[i], &Increment, &runs), expected[i]) << i;
    // The fifth job sits alone in a batch that is not full, so it needs this flush to reach the
    // queue.
    batcher.FinalFlush();
    for (JobGroupHandle& handle : handles)
        SyncJobGroup(handle);
    EXPECT_EQ(runs.load(), 5);
}

TEST_F(JobBatcherTest, BatchSizeOfWorkerCountFlushesEveryWorkerCountJobs)
{
    ASSERT_EQ(GetJobWorkerCount(), 7);
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, JobBatcher::kFlushPerWorkerCount);
    EXPECT_EQ(batcher.GetBatchSize(), 7);
    std::atomic<int> runs{0};
    JobGroupHandle handles[14];
    // The result is 0 for i = 6 and i = 13, where the batch reaches 7 jobs. As 14 is twice 7, the
    // last Add has flushed and no final flush is needed.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(batcher.Add(handles[i], &Increment, &runs), static_cast<uint32_t>((i + 1) % 7)) << i;
    for (JobGroupHandle& handle : handles)
        SyncJobGroup(handle);
    EXPECT_EQ(runs.load(), 14);
}

// Records the order of two jobs. Each takes the next number from the counter, and -1 means that
// the job has not run. The two plain ints are read only after both jobs have been synced.
struct Sequence
{
    std::atomic<int> counter{0};
    int firstAt = -1;
    int secondAt = -1;
};

void MarkFirst(void* userData)
{
    Sequence* sequence = static_cast<Sequence*>(userData);
    sequence->firstAt = sequence->counter.fetch_add(1);
}

void MarkSecond(void* userData)
{
    Sequence* sequence = static_cast<Sequence*>(userData);
    sequence->secondAt = sequence->counter.fetch_add(1);
}

TEST_F(JobBatcherTest, DependentJobsInOneBatchRunInOrder)
{
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNoDefaultDependency, JobBatcher::kNeverFlush);
    Sequence sequence;
    JobGroupHandle first;
    JobGroupHandle second;
    batcher.Add(first, &MarkFirst, &sequence);
    // The last argument makes this job depend on the first one. Both are still in the same
    // unflushed batch, so the dependency has to hold inside a batch too.
    batcher.Add(second, &MarkSecond, &sequence, first);
    batcher.Flush();
    // Waiting on the second job first means that the wait alone has to bring the first one to run
    // before it; otherwise secondAt would be 0.
    SyncJobGroup(second);
    SyncJobGroup(first);
    EXPECT_EQ(sequence.firstAt, 0);
    EXPECT_EQ(sequence.secondAt, 1);
}

struct IterationCounts
{
    std::atomic<uint32_t> indexSum{0};
    std::atomic<int> completions{0};
};

// Adds index + 1 so that index 0 counts as well. Ten iterations give 1 + 2 + ... + 10 = 55, and a
// skipped or repeated index would shift the sum.
void AddIndex(void* userData, uint32_t index) { static_cast<IterationCounts*>(userData)->indexSum.fetch_add(index + 1); }

void CountCompletion(void* userData) { static_cast<IterationCounts*>(userData)->completions.fetch_add(1); }

TEST_F(JobBatcherTest, UnflushedJobsRunWhenTheirHandleIsWaitedOn)
{
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
    IterationCounts counts;
    JobGroupHandle handle;
    // Each iteration counts as a job of the batch, hence 10 and not 1.
    EXPECT_EQ(batcher.AddIterations(handle, &AddIndex, &counts, 10, &CountCompletion), 10u);
    SyncJobGroup(handle); // the waiter claims the group before the batch is handed over
    EXPECT_EQ(counts.indexSum.load(), 55u);
    EXPECT_EQ(counts.completions.load(), 1);
    batcher.FinalFlush(); // the queue only drops its reference now
    // Runs whatever the queue still holds on this thread, so a second run of the group would show
    // up in the completion count below.
    while (ExecuteOneJobFromQueue())
    {
    }
    EXPECT_EQ(counts.completions.load(), 1);
}

TEST_F(JobBatcherTest, CombineDependenciesOfEqualHandlesSchedulesNothing)
{
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
    std::atomic<int> runs{0};
    JobGroupHandle single;
    batcher.Add(single, &Increment, &runs);
    const JobGroupHandle same[2] = {single, single};
    JobGroupHandle combined;
    JobBatcher::CombineDependencies(combined, batcher, same, 2);
    // A handle is its group together with a version, so both must match for the combined handle to
    // be the same one. The job count of 1 shows that no joining job was added.
    EXPECT_EQ(combined.group, single.group);
    EXPECT_EQ(combined.version, single.version);
    EXPECT_EQ(batcher.GetJobCount(), 1u);
    // Combining no inputs has to clear the output, which still holds the handle from the call
    // above.
    JobBatcher::CombineDependencies(combined, batcher, same, 0);
    EXPECT_FALSE(combined.IsSet());
    batcher.Flush();
    SyncJobGroup(single);
}

struct SlowCounter
{
    std::atomic<bool> release{false};
    std::atomic<int> done{0};
};

// Holds its worker until the test sets release, giving up its time slice between looks. A test
// that waits on such a job without setting release first would hang.
void WaitThenCount(void* userData)
{
    SlowCounter* counter = static_cast<SlowCounter*>(userData);
    while (!counter->release.load())
        Thread::SleepSeconds(0);
    counter->done.fetch_add(1);
}

TEST_F(JobBatcherTest, CombinedHandleCompletesAfterEveryInput)
{
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
    SlowCounter counter;
    JobGroupHandle inputs[3];
    for (JobGroupHandle& input : inputs)
        batcher.Add(input, &WaitThenCount, &counter);
    JobGroupHandle combined;
    JobBatcher::CombineDependencies(combined, batcher, inputs, 3);
    ASSERT_TRUE(combined.IsSet());
    batcher.Flush();
    // Not a matter of timing: no input can finish while release is false, so the combined handle
    // cannot be complete yet.
    EXPECT_FALSE(combined.IsCompleted());
    counter.release.store(true);
    SyncJobGroup(combined);
    EXPECT_EQ(counter.done.load(), 3);
    // The inputs are not synced themselves; the wait on the combined handle must have covered all
    // three.
    for (JobGroupHandle& input : inputs)
        EXPECT_TRUE(input.IsCompleted());
}

TEST_F(JobBatcherTest, SplitUsesTheMainQueuesWorkers)
{
    // 7 workers: r = min(16, 1000, 16).
    JobRange ranges[kMaxJobRanges];
    // 1000 items in 16 ranges make 62.5 each, rounded up to 63. Fifteen ranges take 945 and the
    // last one gets the remaining 55.
    EXPECT_EQ(SplitWorkIntoJobRanges(ranges, 1000, 1), 16u);
    EXPECT_EQ(ranges[15].count, 55u);
    // 1000 items at 100 each would keep 10 workers busy, but there are only 7; 10 items at 5 each
    // need just 2.
    EXPECT_EQ(GetJobWorkerCountForRanges(1000, 100), 7u);
    EXPECT_EQ(GetJobWorkerCountForRanges(10, 5), 2u);
}

// A batch handed to a queue that has shut down would drop its jobs behind handles that look
// scheduled: nothing is added, the handle stays empty, and the caller can run the work itself.
TEST(JobBatcher, AddingToAStoppedQueueIsLoggedAndLeavesTheHandleEmpty)
{
    test::ScopedStoppedJobQueue stopped;
    std::atomic<int> runs{0};
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
    test::LogCapture log;
    JobGroupHandle one, many;
    batcher.Add(one, &Increment, &runs);
    batcher.AddIterations(
        many, [](void* data, uint32_t) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }, &runs, 3);
    EXPECT_FALSE(one.IsSet());
    EXPECT_FALSE(many.IsSet());
    EXPECT_EQ(batcher.GetJobCount(), 0u);
    EXPECT_TRUE(log.Contains("was shut down"));
    // The batch is empty, so this flush has nothing to hand over and the run count stays at 0.
    batcher.FinalFlush();
    EXPECT_EQ(runs.load(), 0);
}

// Groups of a batch whose flush the queue refused are recycled: their handles read as
// completed, not as pending for ever.
TEST(JobBatcher, HandlesOfABatchRefusedAtItsFlushReadAsCompleted)
{
    test::ScopedJobWorkers workers(1);
    std::atomic<int> runs{0};
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
    JobGroupHandle handle;
    batcher.Add(handle, &Increment, &runs);
    ASSERT_TRUE(handle.IsSet());
    // The shutdown falls between Add and Flush: the job was accepted and has a live handle, and
    // only the flush meets the stopped queue.
    GetJobQueue()->Shutdown(JobWorkerQueue::kStopAtOnce);
    test::LogCapture log;
    batcher.Flush();
    EXPECT_TRUE(log.Contains("after it was shut down"));
    EXPECT_TRUE(handle.IsCompleted());
    // Must return at once, since the job behind the handle will never run.
    SyncJobGroup(handle);
    EXPECT_EQ(runs.load(), 0);
}

// A heap record that the work itself must give back. It points to the test's counters, so the
// number of runs and frees can still be read once the record is gone.
struct BatchedRecord
{
    std::atomic<int>* runs;
    std::atomic<int>* freed;
};

void FreeBatchedRecord(void* userData)
{
    BatchedRecord* record = static_cast<BatchedRecord*>(userData);
    // Counts before the delete, because the pointer to the counter lives in the record.
    record->freed->fetch_add(1);
    MORIX_DELETE(record, kMemTempJobAlloc);
}

// For a single job, which is the only user of its record and so frees it as its last step.
void RunAndFreeBatchedRecord(void* userData)
{
    static_cast<BatchedRecord*>(userData)->runs->fetch_add(1);
    FreeBatchedRecord(userData);
}

// Iterations share one record, so none of them may free it; that is left to the completion
// callback, FreeBatchedRecord.
void CountBatchedIteration(void* userData, uint32_t) { static_cast<BatchedRecord*>(userData)->runs->fetch_add(1); }

// Work added to a batch that takes nothing (no job system, a stopped queue) runs on the calling
// thread and gives its record back; on a running queue it runs after the flush.
TEST(JobBatcher, WorkThatIsNotAddedRunsOnTheCallingThread)
{
    for (test::JobQueueState state : {test::JobQueueState::kNone, test::JobQueueState::kStopped, test::JobQueueState::kRunning})
    {
        test::ScopedJobQueueState queue(state);
        const char* where = test::JobQueueStateName(state);
        std::atomic<int> runs{0}, freed{0};
        JobBatcher batcher;
        batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
        JobGroupHandle one, many;
        {
            test::LogCapture log;
            // The record passes to the work here, and it is freed whether the job is queued or run
            // on the spot.
            batcher.AddOrRunHere(one, &RunAndFreeBatchedRecord, MORIX_NEW(BatchedRecord, kMemTempJobAlloc, BatchedRecord{&runs, &freed}));
            batcher.AddIterationsOrRunHere(many, &CountBatchedIteration,
                                           MORIX_NEW(BatchedRecord, kMemTempJobAlloc, BatchedRecord{&runs, &freed}), 4, &FreeBatchedRecord,
                                           one);
            // Without a running queue both calls have finished their work before returning: 1 run
            // from the single job and 4 from the iterations, with empty handles because there is
            // nothing to wait for.
            if (state != test::JobQueueState::kRunning)
            {
                EXPECT_FALSE(one.IsSet()) << where;
                EXPECT_FALSE(many.IsSet()) << where;
                EXPECT_EQ(runs.load(), 5) << where;
            }
            if (state == test::JobQueueState::kNone)
            {
                EXPECT_FALSE(log.Contains("without a job system"));
            }
        }
        batcher.FinalFlush();
        // On a running queue this waits for the iterations, which depend on the single job. In the
        // other two states the handles are empty and the sync has to return without a queue to
        // ask.
        SyncJobGroup(many);
        SyncJobGroup(one);
        EXPECT_EQ(runs.load(), 5) << where;
        // One free for each record: a leak would give less than 2 and a second free more.
        EXPECT_EQ(freed.load(), 2) << where;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

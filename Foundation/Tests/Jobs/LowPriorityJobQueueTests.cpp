/*
 * Runs jobs on the low-priority queue and checks how they pass results back to the main thread,
 * how many run at once, how dependencies hold them back and when the worker threads start. The
 * fixture gives each test a freshly initialised job system. Jobs and callbacks receive their state
 * through a void pointer to objects on the test's stack, so a test has to sync its jobs before
 * those objects go out of scope. Posted callbacks stay queued until the test itself calls
 * ProcessCallbacks, and their effects are checked after that.
 */
#include "Foundation/Jobs/LowPriorityJobQueue.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Threads/Thread.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::WaitUntil;

class LowPriorityJobQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeJobSystem();
        background = LowPriorityJobQueueInstance();
        // A fatal failure in SetUp makes gtest skip the test body, so tests can use the pointer
        // without checking it.
        ASSERT_NE(background, nullptr);
    }
    void TearDown() override
    {
        // This can be the second call: NoWorkersStartAfterTheStop has already stopped the workers
        // in its body.
        StopJobWorkers();
        ShutdownJobSystem();
        EXPECT_EQ(LowPriorityJobQueueInstance(), nullptr);
    }
    LowPriorityJobQueue* background = nullptr;
};

struct CallbackLog
{
    std::vector<int> order; // main thread only
    // Sticky: one callback on another thread leaves it false. It is also true when nothing ran, so
    // check the size of order as well.
    bool allOnMainThread = true;
    LowPriorityJobQueue* queue = nullptr;
};

// User data of one callback. Only its address is posted, so it must outlive the ProcessCallbacks
// call that runs it.
struct Posted
{
    CallbackLog* log;
    int id;
    bool postAnother;
    // Read only when postAnother is true.
    Posted* another;
};

void RecordCallback(void* userData)
{
    Posted* posted = static_cast<Posted*>(userData);
    posted->log->order.push_back(posted->id);
    posted->log->allOnMainThread = posted->log->allOnMainThread && CurrentThreadIsMainThread();
    if (posted->postAnother)
        posted->log->queue->PostCallback(&RecordCallback, posted->another);
}

// Input and output of one job: the worker fills threadName, and the test reads it after the sync.
struct BackgroundWork
{
    LowPriorityJobQueue* queue;
    Posted* callbacks;
    int count;
    // Linux limits a thread name to 16 bytes with its terminator. "BackgroundWork" takes 14
    // characters, which leaves one for a suffix.
    char threadName[16];
};

void PostFromBackground(void* userData)
{
    BackgroundWork* work = static_cast<BackgroundWork*>(userData);
    pthread_getname_np(pthread_self(), work->threadName, sizeof(work->threadName));
    // Posts in index order from a single thread, so the ids must later appear as 0, 1, 2 and so
    // on.
    for (int i = 0; i < work->count; ++i)
        work->queue->PostCallback(&RecordCallback, &work->callbacks[i]);
}

TEST_F(LowPriorityJobQueueTest, BackgroundWorkPostsCallbacksThatRunInOrderOnTheMainThread)
{
    CallbackLog log;
    log.queue = background;
    Posted callbacks[20];
    for (int i = 0; i < 20; ++i)
        callbacks[i] = Posted{&log, i, false, nullptr};
    BackgroundWork work{background, callbacks, 20, {}};
    JobGroupHandle handle = background->Submit(&PostFromBackground, &work);
    // The group is polled to completion first, so the sync below meets a group that is already
    // done.
    ASSERT_TRUE(WaitUntil([&] { return LowPriorityJobQueue::IsJobCompleted(handle); }));
    SyncJobGroup(handle);
    // Compares the first 14 characters only, so whatever follows that prefix in the thread's name
    // is ignored.
    EXPECT_EQ(strncmp(work.threadName, "BackgroundWork", 14), 0) << work.threadName;

    background->ProcessCallbacks();
    // Fatal on purpose: the loop below indexes order up to 19.
    ASSERT_EQ(log.order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(log.order[static_cast<size_t>(i)], i);
    EXPECT_TRUE(log.allOnMainThread);
    background->ProcessCallbacks();
    EXPECT_EQ(log.order.size(), 20u); // each runs exactly once
}

TEST_F(LowPriorityJobQueueTest, CallbackPostedWhileProcessingRunsInTheSamePass)
{
    CallbackLog log;
    log.queue = background;
    Posted second{&log, 2, false, nullptr};
    Posted first{&log, 1, true, &second};
    background->PostCallback(&RecordCallback, &first);
    // One call has to deliver both: the first callback posts the second while this pass is still
    // running.
    background->ProcessCallbacks();
    ASSERT_EQ(log.order.size(), 2u);
    EXPECT_EQ(log.order[0], 1);
    EXPECT_EQ(log.order[1], 2);
}

TEST_F(LowPriorityJobQueueTest, CallbacksStillQueuedAtShutdownAreDropped)
{
    CallbackLog log;
    log.queue = background;
    Posted posted{&log, 7, false, nullptr};
    // ProcessCallbacks is not called before the shutdown, so this callback is still pending then.
    // If it ran, it would push 7 into order.
    background->PostCallback(&RecordCallback, &posted);
    StopJobWorkers();
    ShutdownJobSystem();
    EXPECT_TRUE(log.order.empty());
    InitializeJobSystem(); // for the fixture's own shutdown
}

struct Blocker
{
    // Counts jobs that have begun, not jobs that have finished.
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
};

// Holds its worker thread until release is set, sleeping 0.2 ms between looks.
void BlockUntilReleased(void* userData)
{
    Blocker* blocker = static_cast<Blocker*>(userData);
    blocker->started.fetch_add(1);
    while (!blocker->release.load())
        Thread::SleepSeconds(0.0002);
}

TEST_F(LowPriorityJobQueueTest, SixteenBlockingJobsOccupyEveryWorkerAndASeventeenthWaits)
{
    Blocker blocker;
    JobGroupHandle handles[16];
    for (JobGroupHandle& handle : handles)
        handle = background->Submit(&BlockUntilReleased, &blocker);
    // None of these jobs can return before the release, so a count of 16 means that 16 are running
    // at the same moment.
    ASSERT_TRUE(WaitUntil([&] { return blocker.started.load() == 16; }));

    std::atomic<int> extra{0};
    JobGroupHandle waiting = background->Submit([](void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }, &extra);
    // Gives a spare worker, if there were one, 10 ms to pick up the extra job.
    Thread::SleepSeconds(0.01);
    EXPECT_EQ(extra.load(), 0);
    EXPECT_FALSE(waiting.IsCompleted());

    blocker.release.store(true);
    SyncJobGroup(waiting);
    EXPECT_EQ(extra.load(), 1);
    // The jobs read blocker, which lives on this stack, so all of them must end before the test
    // returns.
    for (JobGroupHandle& handle : handles)
        SyncJobGroup(handle);
}

TEST_F(LowPriorityJobQueueTest, SubmitAfterADependencyRunsAfterIt)
{
    Blocker blocker;
    JobGroupHandle first = background->Submit(&BlockUntilReleased, &blocker);
    std::atomic<int> afterRuns{0};
    JobGroupHandle second = background->Submit([](void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }, &afterRuns, first);
    // Once the first job has started and is still held, the zero below shows that the second is
    // really waiting for it.
    ASSERT_TRUE(WaitUntil([&] { return blocker.started.load() == 1; }));
    EXPECT_EQ(afterRuns.load(), 0);
    blocker.release.store(true);
    SyncJobGroup(second);
    EXPECT_EQ(afterRuns.load(), 1);
    // Never synced directly: the second job's completion alone implies it.
    EXPECT_TRUE(first.IsCompleted());
}
// The threads start with the first job, once however many threads submit it, and none start
// once the workers were told to stop.
TEST_F(LowPriorityJobQueueTest, WorkersStartWithTheFirstJobOnce)
{
    EXPECT_FALSE(background->WorkersStarted());
    std::atomic<int> runs{0};
    // One slot per submitting thread for the worker queue it saw. Had the workers been started
    // twice, the pointers could differ.
    std::atomic<JobWorkerQueue*> seen[4] = {};
    Thread submitters[4];
    struct Submitter
    {
        LowPriorityJobQueue* queue;
        std::atomic<int>* runs;
        std::atomic<JobWorkerQueue*>* seen;
    };
    Submitter data[4];
    for (int i = 0; i < 4; ++i)
    {
        data[i] = Submitter{background, &runs, &seen[i]};
        submitters[i].Start(
            [](void* userData) -> void* {
                Submitter* submitter = static_cast<Submitter*>(userData);
                JobGroupHandle handle =
                    submitter->queue->Submit([](void* count) { static_cast<std::atomic<int>*>(count)->fetch_add(1); }, submitter->runs);
                submitter->seen->store(submitter->queue->GetWorkerQueue());
                SyncJobGroup(handle);
                return nullptr;
            },
            &data[i]);
    }
    // The threads use data, runs and seen on this stack, so they are joined before the results are
    // read.
    for (Thread& submitter : submitters)
        submitter.Join(true);
    EXPECT_EQ(runs.load(), 4);
    EXPECT_TRUE(background->WorkersStarted());
    ASSERT_NE(seen[0].load(), nullptr);
    for (const auto& queue : seen)
        EXPECT_EQ(queue.load(), seen[0].load());
    EXPECT_EQ(seen[0].load()->GetWorkerCount(), LowPriorityJobQueue::kWorkerCount);
}

TEST_F(LowPriorityJobQueueTest, NoWorkersStartAfterTheStop)
{
    StopJobWorkers();
    test::LogCapture capture;
    std::atomic<int> runs{0};
    const JobGroupHandle handle = background->Submit([](void* count) { static_cast<std::atomic<int>*>(count)->fetch_add(1); }, &runs);
    // The refused job gives back an unset handle, and there is nothing to sync.
    EXPECT_FALSE(handle.IsSet());
    EXPECT_FALSE(background->WorkersStarted());
    EXPECT_EQ(background->GetWorkerQueue(), nullptr);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_TRUE(capture.Contains("without background workers"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

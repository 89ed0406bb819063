// Work announced ahead (JobWorkerQueue::ExpectWork): the jobs that follow an announcement find
// workers whenever they come, workers woken for nothing sleep again, and bad counts or a stopped
// queue announce nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Tests/Jobs/JobQueueTestSupport.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Threads/Thread.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::WaitUntil;

void SpinFor(std::chrono::microseconds gap)
{
    const auto until = std::chrono::steady_clock::now() + gap;
    while (std::chrono::steady_clock::now() < until)
    {
    }
}

TEST(JobWorkerQueue, WorkAnnouncedAheadRunsOnTheWorkersWhenItComesAndTheWorkersSleepAgainWithout)
{
    // Jobs made ready at once, while the workers woken ahead are on their way, while they
    // watch and after they slept again: each must find a worker without the scheduling thread's
    // help, whether the announcement woke every sleeper or some.
    struct Case
    {
        int32_t workers;
        int32_t announced;
        uint32_t jobs;
    };
    const Case cases[] = {{4, 4, 64}, {4, 1, 64}, {8, 8, 3}, {2, 100, 1}};
    for (const Case& c : cases)
    {
        auto queue = test::MakeTestJobQueue(c.workers);
        for (const int delay : {0, 5, 30, 200, 3000})
        {
            SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.announced << " announced, " << c.jobs << " jobs, " << delay
                                            << " us later");
            ASSERT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));
            queue->ExpectWork(c.announced);
            SpinFor(std::chrono::microseconds(delay));
            test::IndexHits record(c.jobs);
            const JobGroupHandle handle = queue->ScheduleForEach(&test::HitIndex, &record, c.jobs, &test::CompleteIndexHits, nullptr, 0,
                                                                 JobWorkerQueue::kScheduleAtOnce);
            ASSERT_TRUE(WaitUntil([&] { return handle.IsCompleted(); }));
            EXPECT_TRUE(record.EveryIndexOnce());
            EXPECT_EQ(record.completions.load(), 1);
            EXPECT_FALSE(record.completedOnMainThread.load());
            EXPECT_TRUE(WaitUntil([&] { return queue->GetPendingJobCount() == 0; }));
        }
        // Announcements that no work follows: the workers woken for them sleep again.
        for (int i = 0; i < 20; ++i)
            queue->ExpectWork(c.announced);
        EXPECT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));
        EXPECT_EQ(queue->GetPendingJobCount(), 0);
    }
}

TEST(JobWorkerQueue, AnAnnouncementWakesSleepersAndNothingOnceTheQueueStopped)
{
    auto queue = test::MakeTestJobQueue(3);
    // A worker woken ahead stays awake a moment only: announce until one is seen awake.
    bool seen = false;
    for (int attempt = 0; attempt < 200 && !seen; ++attempt)
    {
        ASSERT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));
        queue->ExpectWork(3);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
        while (!seen && std::chrono::steady_clock::now() < end)
            seen = queue->GetActiveWorkerCount() > 0;
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));
    // Counts below one announce nothing; the queue goes on as before.
    queue->ExpectWork(0);
    queue->ExpectWork(-5);
    std::atomic<int> runs{0};
    const JobGroupHandle handle = queue->ScheduleJob(&test::IncrementCounter, &runs, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    ASSERT_TRUE(WaitUntil([&] { return handle.IsCompleted(); }));
    EXPECT_EQ(runs.load(), 1);
    queue->Shutdown(JobWorkerQueue::kStopAtOnce);
    queue->ExpectWork(3);
    EXPECT_EQ(queue->GetWorkerCount(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

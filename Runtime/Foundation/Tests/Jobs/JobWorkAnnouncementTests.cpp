// Work announced ahead (JobWorkerQueue::ExpectWork): the jobs that follow an announcement find
// workers whenever they come, workers woken for nothing sleep again, and bad counts or a stopped
// queue announce nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "Runtime/Foundation/Jobs/JobWorkerQueue.h"
#include "Runtime/Foundation/Threads/MainThread.h"
#include "Runtime/Foundation/Threads/Thread.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::unique_ptr<JobWorkerQueue> MakeQueue(int32_t workers)
{
    return std::make_unique<JobWorkerQueue>(workers, 64 * 1024, -1, 0, "Test Jobs", "Worker Thread");
}

template<class Condition>
bool WaitUntil(Condition condition)
{
    for (int i = 0; i < 20000 && !condition(); ++i)
        Thread::SleepSeconds(0.0005);
    return condition();
}

void SpinFor(std::chrono::microseconds gap)
{
    const auto until = std::chrono::steady_clock::now() + gap;
    while (std::chrono::steady_clock::now() < until)
    {
    }
}

void Increment(void* userData) { static_cast<std::atomic<int>*>(userData)->fetch_add(1); }

// Each index's runs, and where the completion ran.
struct HitRecord
{
    explicit HitRecord(uint32_t count) : hits(count) {}
    std::vector<std::atomic<int>> hits;
    std::atomic<int> outOfRange{0};
    std::atomic<int> completions{0};
    std::atomic<bool> completedOnMainThread{false};

    bool EveryIndexOnce() const
    {
        for (const std::atomic<int>& hit : hits)
            if (hit.load() != 1)
                return false;
        return outOfRange.load() == 0;
    }
};

void Hit(void* userData, uint32_t index)
{
    HitRecord* record = static_cast<HitRecord*>(userData);
    if (index < record->hits.size())
        record->hits[index].fetch_add(1);
    else
        record->outOfRange.fetch_add(1);
}

void Complete(void* userData)
{
    HitRecord* record = static_cast<HitRecord*>(userData);
    record->completedOnMainThread.store(CurrentThreadIsMainThread());
    record->completions.fetch_add(1);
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
        auto queue = MakeQueue(c.workers);
        for (const int delay : {0, 5, 30, 200, 3000})
        {
            SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.announced << " announced, " << c.jobs << " jobs, "
                                            << delay << " us later");
            ASSERT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));
            queue->ExpectWork(c.announced);
            SpinFor(std::chrono::microseconds(delay));
            HitRecord record(c.jobs);
            const JobGroupHandle handle =
                queue->ScheduleForEach(&Hit, &record, c.jobs, &Complete, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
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
    auto queue = MakeQueue(3);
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
    const JobGroupHandle handle = queue->ScheduleJob(&Increment, &runs, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    ASSERT_TRUE(WaitUntil([&] { return handle.IsCompleted(); }));
    EXPECT_EQ(runs.load(), 1);
    queue->Shutdown(JobWorkerQueue::kStopAtOnce);
    queue->ExpectWork(3);
    EXPECT_EQ(queue->GetWorkerCount(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

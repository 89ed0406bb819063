// The index each worker has in its job queue.
#include "Foundation/Jobs/JobWorkerQueue.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Tests/Jobs/JobQueueTestSupport.h"
#include "Foundation/Threads/Thread.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::WaitUntil;

// One job per worker, each held until every one of them has come, so that each worker runs
// exactly one; each records the index its thread has in its own queue and in another one.
struct WorkerIndexRecord
{
    static constexpr int kMaxJobs = 8;
    const JobWorkerQueue* queue = nullptr;
    const JobWorkerQueue* other = nullptr;
    int jobs = 0;
    std::atomic<int> arrived{0};
    std::atomic<int> next{0};
    pthread_t threads[kMaxJobs] = {};
    int32_t indices[kMaxJobs] = {};
    int32_t indicesInOther[kMaxJobs] = {};
};

void RecordWorkerIndex(void* userData, uint32_t)
{
    WorkerIndexRecord& record = *static_cast<WorkerIndexRecord*>(userData);
    record.arrived.fetch_add(1);
    WaitUntil([&record] { return record.arrived.load() >= record.jobs; });
    const int slot = record.next.fetch_add(1);
    if (slot >= WorkerIndexRecord::kMaxJobs)
        return;
    record.threads[slot] = pthread_self();
    record.indices[slot] = record.queue->CurrentWorkerIndex();
    record.indicesInOther[slot] = record.other->CurrentWorkerIndex();
}

TEST(JobWorkerQueue, EachWorkerHasADistinctIndexInItsQueueOnly)
{
    auto other = test::MakeTestJobQueue(1);
    // A queue made again numbers its workers from 0 again.
    for (int32_t workers : {3, 2, 3})
    {
        auto queue = test::MakeTestJobQueue(workers);
        ASSERT_EQ(queue->GetWorkerCount(), workers);
        auto record = std::make_unique<WorkerIndexRecord>();
        record->queue = queue.get();
        record->other = other.get();
        record->jobs = workers;
        // Scheduled for the workers and not waited on here, so that this thread runs none.
        const JobGroupHandle handle = queue->ScheduleForEach(&RecordWorkerIndex, record.get(), uint32_t(workers), nullptr, nullptr, 0,
                                                             JobWorkerQueue::kScheduleAtOnce);
        ASSERT_TRUE(WaitUntil([&handle] { return handle.IsCompleted(); }));
        ASSERT_EQ(record->next.load(), workers);
        std::vector<int32_t> seen;
        for (int i = 0; i < workers; ++i)
        {
            EXPECT_EQ(record->indicesInOther[i], -1) << "job " << i;
            seen.push_back(record->indices[i]);
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(pthread_equal(record->threads[i], record->threads[j])) << "jobs " << j << " and " << i;
        }
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < workers; ++i)
            EXPECT_EQ(seen[size_t(i)], i) << workers << " workers";
        EXPECT_EQ(queue->CurrentWorkerIndex(), -1);
        int32_t onThread = 0;
        std::thread([&] { onThread = queue->CurrentWorkerIndex(); }).join();
        EXPECT_EQ(onThread, -1);
    }
    EXPECT_EQ(GetJobWorkerIndex(), -1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

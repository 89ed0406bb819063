#include "Foundation/Jobs/JobPools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobTypes.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The pools are process-wide: each test starts from empty pools, which is only allowed while
// no queue lives.
class JobPools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(JobQueueExists());
        ASSERT_EQ(LowPriorityJobQueueInstance(), nullptr);
        FreeJobPools();
        ASSERT_EQ(GetAllocatedJobNodeCount(), 0u);
        ASSERT_EQ(GetAllocatedJobGroupCount(), 0u);
    }
    void TearDown() override { FreeJobPools(); }
};

void AcquireAndRelease(uint32_t nodes, uint32_t groups)
{
    std::vector<JobNode*> takenNodes;
    for (uint32_t i = 0; i < nodes; ++i)
        takenNodes.push_back(AcquireJobNode());
    std::vector<JobGroup*> takenGroups;
    for (uint32_t i = 0; i < groups; ++i)
        takenGroups.push_back(AcquireJobGroup());
    for (JobNode* node : takenNodes)
        ReleaseJobNode(node);
    for (JobGroup* group : takenGroups)
        ReleaseJobGroup(group);
}

TEST_F(JobPools, WhatAThreadCachedIsReusedByOthersOnceItEnds)
{
    // Fewer than a batch stay in the releasing thread's cache until it ends; more leave it in
    // batches as they fill and the rest at the end.
    for (uint32_t count : {1u, kJobPoolBatch - 1, kJobPoolBatch, 3 * kJobPoolBatch + 5})
    {
        FreeJobPools();
        std::thread([count] { AcquireAndRelease(count, count); }).join();
        ASSERT_EQ(GetAllocatedJobNodeCount(), count);
        ASSERT_EQ(GetAllocatedJobGroupCount(), count);
        AcquireAndRelease(count, count);
        EXPECT_EQ(GetAllocatedJobNodeCount(), count) << count << " nodes released on a thread that ended";
        EXPECT_EQ(GetAllocatedJobGroupCount(), count) << count << " groups released on a thread that ended";
    }
}

TEST_F(JobPools, FullBatchesReachOtherThreadsWhileTheReleasingThreadLives)
{
    std::atomic<bool> released{false};
    std::atomic<bool> finish{false};
    std::thread holder([&] {
        AcquireAndRelease(2 * kJobPoolBatch, 2 * kJobPoolBatch);
        released.store(true);
        while (!finish.load())
            Thread::SleepSeconds(0.0005);
    });
    while (!released.load())
        Thread::SleepSeconds(0.0005);
    AcquireAndRelease(2 * kJobPoolBatch, 2 * kJobPoolBatch);
    EXPECT_EQ(GetAllocatedJobNodeCount(), 2 * kJobPoolBatch);
    EXPECT_EQ(GetAllocatedJobGroupCount(), 2 * kJobPoolBatch);
    finish.store(true);
    holder.join();
}

TEST_F(JobPools, FreeingThePoolsReachesTheCachesOfLiveThreads)
{
    std::atomic<int> step{0};
    std::thread holder([&] {
        AcquireAndRelease(5, 3);
        step.store(1);
        while (step.load() != 2)
            Thread::SleepSeconds(0.0005);
        // The cache was emptied under this thread: it must start again from nothing.
        AcquireAndRelease(2, 2);
        step.store(3);
    });
    while (step.load() != 1)
        Thread::SleepSeconds(0.0005);
    ASSERT_EQ(GetAllocatedJobNodeCount(), 5u);
    FreeJobPools();
    EXPECT_EQ(GetAllocatedJobNodeCount(), 0u);
    EXPECT_EQ(GetAllocatedJobGroupCount(), 0u);
    step.store(2);
    holder.join();
    EXPECT_EQ(GetAllocatedJobNodeCount(), 2u);
    EXPECT_EQ(GetAllocatedJobGroupCount(), 2u);
}

TEST_F(JobPools, AcquiredGroupsComeBackWithTheirOwnHolders)
{
    std::thread([] { AcquireAndRelease(0, 2 * kJobPoolBatch + 3); }).join();
    std::vector<JobGroup*> groups;
    for (uint32_t i = 0; i < 2 * kJobPoolBatch + 3; ++i)
        groups.push_back(AcquireJobGroup());
    for (size_t i = 0; i < groups.size(); ++i)
    {
        ASSERT_NE(groups[i]->GetHolder(), nullptr);
        EXPECT_EQ(groups[i]->GetHolder()->GetPayload(0), groups[i]) << "group " << i;
        EXPECT_EQ(groups[i]->nextFree, nullptr);
        for (size_t j = 0; j < i; ++j)
            ASSERT_NE(groups[i], groups[j]) << "a group was handed out twice";
    }
    for (JobGroup* group : groups)
        ReleaseJobGroup(group);
    EXPECT_EQ(GetAllocatedJobGroupCount(), 2 * kJobPoolBatch + 3);
}

void CountRun(void* userData) { static_cast<std::atomic<int>*>(userData)->fetch_add(1); }

TEST_F(JobPools, IdleWorkersHandTheirCachesBackBeforeSleeping)
{
    constexpr int kJobs = 10;
    auto queue = std::make_unique<JobWorkerQueue>(1, 64 * 1024, -1, 0, "Test Jobs", "Worker Thread");
    std::atomic<int> runs{0};
    std::vector<JobGroupHandle> handles;
    for (int i = 0; i < kJobs; ++i)
        handles.push_back(queue->ScheduleJob(&CountRun, &runs, nullptr, 0, JobWorkerQueue::kScheduleAtOnce));
    // Only watched, not waited for: the worker runs every job and frees its node and group.
    for (const JobGroupHandle& handle : handles)
        while (!handle.IsCompleted())
            Thread::SleepSeconds(0.0005);
    while (queue->GetActiveWorkerCount() != 0)
        Thread::SleepSeconds(0.0005);
    ASSERT_EQ(runs.load(), kJobs);
    // A worker that slept between two jobs gave the main thread a node and a group back for
    // the next one, so fewer than kJobs may exist: every one but the queue's no-dependency
    // group is free now.
    const uint32_t nodes = GetAllocatedJobNodeCount();
    const uint32_t groups = GetAllocatedJobGroupCount();
    ASSERT_GE(groups, 1u);
    AcquireAndRelease(nodes, groups - 1);
    EXPECT_EQ(GetAllocatedJobNodeCount(), nodes) << "the sleeping worker still holds the nodes it freed";
    EXPECT_EQ(GetAllocatedJobGroupCount(), groups) << "the sleeping worker still holds the groups it freed";
}

// Chains of single-job groups, each link checking that the one before it has finished, built
// on threads that come and go while the workers free the nodes of the links they ran.
struct ChainRecord
{
    explicit ChainRecord(uint32_t length) : done(length) {}
    std::vector<std::atomic<uint8_t>> done;
    std::atomic<uint32_t> outOfOrder{0};
};

struct ChainLink
{
    ChainRecord* record;
    uint32_t index;
};

void RunChainLink(void* userData)
{
    const ChainLink& link = *static_cast<const ChainLink*>(userData);
    if (link.index > 0 && link.record->done[link.index - 1].load() != 1)
        link.record->outOfOrder.fetch_add(1);
    link.record->done[link.index].fetch_add(1);
}

void BuildAndWaitForChain(JobWorkerQueue& queue, uint32_t length, bool deferred)
{
    ChainRecord record(length);
    std::vector<ChainLink> links(length);
    JobGroupHandle previous;
    for (uint32_t i = 0; i < length; ++i)
    {
        links[i] = ChainLink{&record, i};
        const JobWorkerQueue::ScheduleMode mode =
            deferred && i % 3 == 0 ? JobWorkerQueue::kScheduleDeferred : JobWorkerQueue::kScheduleAtOnce;
        previous = queue.ScheduleJob(&RunChainLink, &links[i], previous.group, previous.version, mode);
    }
    queue.WaitForJobGroup(previous.group, previous.version);
    uint32_t runs = 0;
    for (const std::atomic<uint8_t>& done : record.done)
        runs += done.load();
    EXPECT_EQ(runs, length) << "every link runs once";
    EXPECT_EQ(record.outOfOrder.load(), 0u);
}

TEST_F(JobPools, ChainsBuiltOnThreadsThatComeAndGoWhileWorkersFreeTheirNodes)
{
    {
        auto queue = std::make_unique<JobWorkerQueue>(3, 64 * 1024, -1, 0, "Test Jobs", "Worker Thread");
        for (int round = 0; round < 6; ++round)
        {
            std::vector<std::thread> builders;
            for (int builder = 0; builder < 3; ++builder)
                builders.emplace_back([&queue, round, builder] { BuildAndWaitForChain(*queue, 300, (round + builder) % 2 == 0); });
            BuildAndWaitForChain(*queue, 300, round % 2 != 0);
            for (std::thread& thread : builders)
                thread.join();
        }
    }
    // The last queue took every node and group back, from the pools and from every cache.
    EXPECT_EQ(GetAllocatedJobNodeCount(), 0u);
    EXPECT_EQ(GetAllocatedJobGroupCount(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

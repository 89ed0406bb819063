#include "Runtime/Diagnostics/Profiler/ProfilerBlockPool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct PressureLog
{
    std::vector<bool> calls;
    static void Record(bool overLimit, void* userData) { static_cast<PressureLog*>(userData)->calls.push_back(overLimit); }
};

TEST(ProfilerBlockPool, RefusesRequestsAboveTheLargestBlockAndGivesExactlyTheLargest)
{
    ProfilerBlockPool pool(16384, 0, kMemProfiler);
    EXPECT_EQ(pool.Acquire(8388609), nullptr);
    ProfilerBlock* largest = pool.Acquire(8388608);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->GetCapacity(), 8388608u);
    EXPECT_EQ(largest->GetReferenceCount(), 1u);
    EXPECT_EQ(largest->used, 0u);
    largest->data[8388607] = 1;
    pool.Release(largest);

    ProfilerBlock* small = pool.Acquire(10);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetCapacity(), 16384u);
    pool.Release(small);
}

TEST(ProfilerBlockPool, KeepsFreeBlocksUpToTheCapAndFreesTheRest)
{
    ProfilerBlockPool pool(1024, 4, kMemProfiler);
    EXPECT_EQ(pool.GetInitialBytes(), 4096);
    EXPECT_EQ(pool.GetFreeBytes(), 4096);
    std::vector<ProfilerBlock*> blocks;
    for (int i = 0; i < 6; ++i)
        blocks.push_back(pool.Acquire(1024));
    EXPECT_EQ(pool.GetFreeBytes(), 0);
    EXPECT_EQ(pool.GetTotalBytes(), 6144);
    for (ProfilerBlock* block : blocks)
        pool.Release(block);
    // The cap is the initial bytes: four blocks are kept, two freed.
    EXPECT_EQ(pool.GetFreeBytes(), 4096);
    EXPECT_EQ(pool.GetTotalBytes(), 4096);
    // A recycled block comes back fresh.
    ProfilerBlock* again = pool.Acquire(100);
    again->used = 77;
    again->SetReferenceCount(3);
    pool.Release(again);
    ProfilerBlock* fresh = pool.Acquire(100);
    EXPECT_EQ(fresh->used, 0u);
    EXPECT_EQ(fresh->GetReferenceCount(), 1u);
    pool.Release(fresh);
}

TEST(ProfilerBlockPool, PressureCallbackFiresOnCrossingTheSoftLimitAndOnFallingBackToHalfway)
{
    // The core's settings: blocks of 16,384 bytes, a cap of 1,048,576, a soft limit of 16,777,216.
    ProfilerBlockPool pool(16384, 0, kMemProfiler);
    pool.SetFreeBytesCap(1048576);
    pool.SetSoftLimit(16777216);
    PressureLog log;
    pool.SetPressureCallback(&PressureLog::Record, &log);

    std::vector<ProfilerBlock*> blocks;
    // 1,024 blocks take the total to exactly the soft limit: no call yet.
    for (int i = 0; i < 1024; ++i)
        blocks.push_back(pool.Acquire(16384));
    EXPECT_EQ(pool.GetTotalBytes(), 16777216);
    EXPECT_TRUE(log.calls.empty());
    blocks.push_back(pool.Acquire(16384));
    EXPECT_EQ(log.calls, std::vector<bool>{true});
    // Staying above does not call again.
    blocks.push_back(pool.Acquire(16384));
    EXPECT_EQ(log.calls.size(), 1u);

    // Releases: the first 64 go to the free stack (up to the cap), then blocks are freed; the
    // release that takes the total from above 8,912,896 to at most that calls with false.
    size_t released = 0;
    while (log.calls.size() == 1 && released < blocks.size())
        pool.Release(blocks[released++]);
    ASSERT_EQ(log.calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(pool.GetTotalBytes(), 8912896);
    for (; released < blocks.size(); ++released)
        pool.Release(blocks[released]);
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST(ProfilerBlockPool, ThreadsTakeAndGiveBackBlocksConcurrently)
{
    ProfilerBlockPool pool(256, 8, kMemProfiler);
    auto churn = [&pool] {
        for (int i = 0; i < 20000; ++i)
        {
            ProfilerBlock* block = pool.Acquire(i % 2 == 0 ? 200 : 300);
            ASSERT_NE(block, nullptr);
            block->data[0] = static_cast<uint8_t>(i);
            pool.Release(block);
        }
    };
    std::thread a(churn);
    std::thread b(churn);
    std::thread c(churn);
    a.join();
    b.join();
    c.join();
    EXPECT_LE(pool.GetFreeBytes(), pool.GetTotalBytes());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

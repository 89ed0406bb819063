#include "Runtime/GfxDevice/Frames/GpuFences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GpuFencePolling.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A back end whose fences pass when the test says so; it counts the releases it gets.
class FenceTestDevice : public test::SpyGfxDevice
{
public:
    bool HasGpuFencePassed(uint64_t fence) override
    {
        passedQueries.fetch_add(1, std::memory_order_relaxed);
        return fence == 0 || fence <= passedUpTo.load(std::memory_order_acquire);
    }
    void ReleaseGpuFence(uint64_t fence) override
    {
        if (fence != 0)
            releases.fetch_add(1, std::memory_order_relaxed);
    }

    std::atomic<uint64_t> passedUpTo{0};
    std::atomic<int> releases{0};
    std::atomic<int> passedQueries{0};
};

class GpuFences : public testing::Test
{
protected:
    void SetUp() override
    {
        device.SetExpectOwnerThread(false);
        SetBackendGfxDevice(&device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        manager = CreateGpuFenceManager();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        DestroyGpuFenceManager();
        SetBackendGfxDevice(nullptr);
    }

    FenceTestDevice device;
    GpuFenceManager* manager = nullptr;
};

TEST_F(GpuFences, ManagerStartsWithAPoolOf32AndInstallsItsPoll)
{
    EXPECT_EQ(GetGpuFenceManager(), manager);
    EXPECT_EQ(CreateGpuFenceManager(), manager);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), 32);
    EXPECT_EQ(GetPendingGpuFenceCount(*manager), 0);
    EXPECT_TRUE(HasGpuFencePoller());

    GpuFenceRecord* fence = AcquireGpuFence(*manager);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fence) % 16, 0u);
    EXPECT_EQ(fence->referenceCount.load(), 1);
    EXPECT_EQ(fence->version.load(), 1);
    EXPECT_EQ(fence->deviceFence, 0u);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), 31);
    EXPECT_EQ(GetPendingGpuFenceCount(*manager), 1);
    // The frame step's poll reaches the manager.
    PollGpuFences();
    EXPECT_EQ(fence->version.load(), 2);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), 32);
}

TEST_F(GpuFences, PendingFencesAlternateListsUntilTheyPass)
{
    GpuFenceRecord* early = AcquireGpuFence(*manager);
    GpuFenceRecord* late = AcquireGpuFence(*manager);
    early->deviceFence = 5;
    late->deviceFence = 9;

    PollGpuFences(*manager);
    EXPECT_EQ(GetPendingGpuFenceCount(*manager), 2);
    EXPECT_EQ(early->version.load(), 1);

    // Fences made between polls join the list that is now current and are seen by the next poll.
    GpuFenceRecord* between = AcquireGpuFence(*manager);
    device.passedUpTo = 5;
    const int queriesBefore = device.passedQueries.load();
    PollGpuFences(*manager);
    EXPECT_EQ(device.passedQueries.load() - queriesBefore, 3);
    EXPECT_EQ(early->version.load(), 2);
    EXPECT_EQ(early->deviceFence, 0u);
    EXPECT_EQ(between->version.load(), 2);
    EXPECT_EQ(late->version.load(), 1);
    EXPECT_EQ(GetPendingGpuFenceCount(*manager), 1);
    EXPECT_EQ(device.releases.load(), 1);

    PollGpuFences(*manager);
    EXPECT_EQ(late->version.load(), 1);
    device.passedUpTo = 9;
    PollGpuFences(*manager);
    EXPECT_EQ(late->version.load(), 2);
    EXPECT_EQ(GetPendingGpuFenceCount(*manager), 0);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), 32);
    EXPECT_EQ(device.releases.load(), 2);
}

TEST_F(GpuFences, AHolderKeepsAPassedFenceOutOfThePool)
{
    GpuFenceRecord* fence = AcquireGpuFence(*manager);
    AddGpuFenceReference(fence);
    EXPECT_EQ(fence->referenceCount.load(), 2);
    EXPECT_EQ(GetPendingGpuFenceCount(*manager), 1);
    PollGpuFences(*manager);
    EXPECT_EQ(fence->version.load(), 2);
    EXPECT_EQ(fence->referenceCount.load(), 1);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), 31);
    // Later polls do not see it again.
    PollGpuFences(*manager);
    EXPECT_EQ(fence->version.load(), 2);
    ReleaseGpuFenceReference(fence);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), 32);
}

TEST_F(GpuFences, PoolGrowsPastItsStartAndReusedRecordsKeepTheirVersion)
{
    std::vector<GpuFenceRecord*> fences;
    for (int i = 0; i < 40; ++i)
        fences.push_back(AcquireGpuFence(*manager));
    EXPECT_EQ(std::set<GpuFenceRecord*>(fences.begin(), fences.end()).size(), 40u);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), 0);
    PollGpuFences(*manager);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), 40);

    // Every record comes back with the version it reached.
    std::set<GpuFenceRecord*> reused;
    for (int i = 0; i < 40; ++i)
    {
        GpuFenceRecord* fence = AcquireGpuFence(*manager);
        reused.insert(fence);
        EXPECT_EQ(fence->version.load(), 2);
    }
    EXPECT_EQ(reused, std::set<GpuFenceRecord*>(fences.begin(), fences.end()));
    PollGpuFences(*manager);
    for (GpuFenceRecord* fence : fences)
        EXPECT_EQ(fence->version.load(), 3);
}

TEST_F(GpuFences, ARecordReleasedAfterTheManagerIsGoneIsFreed)
{
    GpuFenceRecord* held = AcquireGpuFence(*manager);
    AddGpuFenceReference(held);
    PollGpuFences(*manager);
    DestroyGpuFenceManager();
    EXPECT_EQ(GetGpuFenceManager(), nullptr);
    EXPECT_FALSE(HasGpuFencePoller());
    // The leak checker and the address checker see this free: a push onto the freed pool would
    // write freed memory.
    ReleaseGpuFenceReference(held);
}

TEST_F(GpuFences, RecordsMadeAfterABusyHeapLieSideBySide)
{
    // Holes of a record's size all over the heap, freed in a shuffled order, as a busy frame
    // leaves it: records allocated one by one would fill them.
    std::vector<void*> blocks;
    for (int i = 0; i < 600; ++i)
        blocks.push_back(MORIX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(GpuFenceRecord), alignof(GpuFenceRecord)));
    std::vector<void*> holes;
    for (size_t i = 0; i < blocks.size(); i += 2)
        holes.push_back(blocks[i]);
    std::shuffle(holes.begin(), holes.end(), std::mt19937(7));
    for (void* hole : holes)
        MORIX_FREE(kMemGfxDevice, hole);

    constexpr int kFences = 232;
    std::vector<GpuFenceRecord*> fences;
    for (int i = 0; i < kFences; ++i)
        fences.push_back(AcquireGpuFence(*manager));
    // The 200 made past the first pool come in order, each 48 bytes past the one before except
    // where a block of records ends (a block holds at least 80).
    int besideTheLast = 0;
    for (int i = 33; i < kFences; ++i)
        besideTheLast +=
            reinterpret_cast<uintptr_t>(fences[i]) - reinterpret_cast<uintptr_t>(fences[i - 1]) == sizeof(GpuFenceRecord) ? 1 : 0;
    EXPECT_GE(besideTheLast, kFences - 33 - 3);
    PollGpuFences(*manager);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), kFences);
    for (size_t i = 1; i < blocks.size(); i += 2)
        MORIX_FREE(kMemGfxDevice, blocks[i]);
}

TEST_F(GpuFences, RecordsOfManyBlocksHeldPastTheManagerAreFreedByTheirLastRelease)
{
    // Held records of several blocks outlive the manager; the pooled ones go with it. The leak
    // and address checkers see every block given back once, by the release of its last record,
    // whatever the order.
    std::vector<GpuFenceRecord*> held;
    std::vector<GpuFenceRecord*> kept;
    for (int i = 0; i < 300; ++i)
        held.push_back(AcquireGpuFence(*manager, 1));
    PollGpuFences(*manager);
    for (size_t i = 0; i < held.size(); ++i)
    {
        if (i % 3 == 0)
            ReleaseGpuFenceReference(held[i]);
        else
            kept.push_back(held[i]);
    }
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), 100);
    DestroyGpuFenceManager();
    std::shuffle(kept.begin(), kept.end(), std::mt19937(11));
    for (GpuFenceRecord* fence : kept)
    {
        EXPECT_EQ(fence->referenceCount.load(), 1);
        ReleaseGpuFenceReference(fence);
    }
}

TEST_F(GpuFences, ThreadsAcquireAndReleaseWhileThePollRuns)
{
    constexpr int kThreads = 8;
    constexpr int kFencesPerThread = 400;
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, &done] {
            for (int i = 0; i < kFencesPerThread; ++i)
            {
                // The thread's own reference is taken before the poll can see the fence.
                GpuFenceRecord* fence = AcquireGpuFence(*manager, 1);
                EXPECT_GE(fence->referenceCount.load(), 1);
                if (i % 2 == 0)
                {
                    AddGpuFenceReference(fence);
                    ReleaseGpuFenceReference(fence);
                }
                if (i % 3 == 0)
                    std::this_thread::yield();
                ReleaseGpuFenceReference(fence);
            }
            done.fetch_add(1);
        });
    while (done.load() < kThreads)
        PollGpuFences(*manager);
    for (std::thread& thread : threads)
        thread.join();
    PollGpuFences(*manager);
    PollGpuFences(*manager);
    EXPECT_EQ(GetPendingGpuFenceCount(*manager), 0);
    const int pooled = GetPooledGpuFenceCount(*manager);
    EXPECT_GE(pooled, 32);
    // The pool grows while the poll lags, never past one record per fence made.
    EXPECT_LE(pooled, 32 + kThreads * kFencesPerThread);
    // Every pooled record is free: no reference is left over or lost.
    std::vector<GpuFenceRecord*> taken;
    for (int i = 0; i < pooled; ++i)
    {
        taken.push_back(AcquireGpuFence(*manager));
        EXPECT_EQ(taken.back()->referenceCount.load(), 1);
    }
    PollGpuFences(*manager);
    EXPECT_EQ(GetPooledGpuFenceCount(*manager), pooled);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

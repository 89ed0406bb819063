// The pool of job clients: distinct clients while in use, the last released reused first, only
// the render thread's releases counted, unknown devices reported, and the shutdown that destroys
// every pooled client and trims the job stream blocks.
#include "Runtime/GfxDevice/Client/GfxDeviceClientPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Foundation/Threads/CrossThreadStream.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/JobStreamBlockPool.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A mode-3 primary client without a render thread: its worker is what job clients are given.
class ClientPool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Releases made on the main thread are ignored by the pool, so the counts below mean
        // something only if the test body itself runs on that thread.
        ASSERT_TRUE(CurrentThreadIsMainThread()) << "the releases below need a main thread to tell apart";
        // Set before the client is built and put back only after it is gone, so the client spends
        // its whole life in one mode.
        SetGfxThreadingMode(kGfxThreadingModeLegacyJobs);
        main = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, 1u << 20);
        main->AttachBackend(&backend);
    }
    void TearDown() override
    {
        // The pool outlives each test, so clients a test leaves in use would show up in the next
        // one's counts. The shutdown takes the primary and therefore comes before its reset.
        GetGfxDeviceClientPool().Shutdown(*main);
        main.reset();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    // The render thread's side of the release.
    static void ReleaseElsewhere(GfxDeviceClient* device)
    {
        // Joined at once: the release has finished when this returns, so callers can read the
        // counts without further synchronisation.
        std::thread([device] { GetGfxDeviceClientPool().ReleaseClientDevice(device); }).join();
    }

    // Declared ahead of the client that is given its address, so it is destroyed after it.
    NullGfxDevice backend;
    std::unique_ptr<GfxDeviceClient> main;
};

TEST_F(ClientPool, JobClientsAreSecondariesOnThePrimarysBackEnd)
{
    GfxDeviceClient* job = GetGfxDeviceClientPool().AcquireClientDevice(main->GetWorker());
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->IsSecondaryClient());
    EXPECT_EQ(job->GetWorker(), main->GetWorker());
    EXPECT_EQ(job->GetRealDevice(), &backend);
    ASSERT_NE(job->GetCommandStream(), nullptr);
    // The chained mode is what makes the cast to ChainedCrossThreadStream in the rewind test
    // valid.
    EXPECT_EQ(job->GetCommandStream()->GetMode(), CrossThreadStream::kModeChained);
    EXPECT_EQ(GetGfxDeviceClientPool().GetInUseCount(), 1u);
}

TEST_F(ClientPool, TheLastReleasedIsTheFirstReused)
{
    GfxDeviceClientPool& pool = GetGfxDeviceClientPool();
    GfxDeviceClient* first = pool.AcquireClientDevice(main->GetWorker());
    GfxDeviceClient* second = pool.AcquireClientDevice(main->GetWorker());
    EXPECT_NE(first, second) << "two clients in use are never the same";
    // Released in the opposite order to the acquires: first goes back last and must come out
    // first, then second. A pool that reused the oldest release would return second here.
    ReleaseElsewhere(second);
    ReleaseElsewhere(first);
    EXPECT_EQ(pool.GetFreeCount(), 2u);
    EXPECT_EQ(pool.GetInUseCount(), 0u);
    EXPECT_EQ(pool.AcquireClientDevice(main->GetWorker()), first);
    EXPECT_EQ(pool.AcquireClientDevice(main->GetWorker()), second);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
}

// The release rewinds the job stream: its blocks go back to the block pool.
TEST_F(ClientPool, ReleasingRewindsTheJobStream)
{
    // Empties the cache, so the single cached block counted at the end can only be the one this
    // job gave back.
    JobStreamBlockPool::Trim();
    GfxDeviceClient* job = GetGfxDeviceClientPool().AcquireClientDevice(main->GetWorker());
    // One recorded command makes the stream hold a block; the rectangle's values don't matter.
    job->SetViewport(RectInt{0, 0, 8, 8});
    auto& stream = static_cast<ChainedCrossThreadStream&>(*job->GetCommandStream());
    EXPECT_EQ(stream.GetBlockCount(), 1u);
    ReleaseElsewhere(job);
    // The stream can still be read after the release, because a released client is kept for reuse,
    // not destroyed.
    EXPECT_EQ(stream.GetBlockCount(), 0u);
    EXPECT_EQ(JobStreamBlockPool::GetCachedBlockCount(), 1u);
}

TEST_F(ClientPool, OnlyReleasesOfDevicesInUseOffTheMainThreadCount)
{
    GfxDeviceClientPool& pool = GetGfxDeviceClientPool();
    GfxDeviceClient* job = pool.AcquireClientDevice(main->GetWorker());
    {
        test::LogCapture log;
        pool.ReleaseClientDevice(job);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(pool.GetInUseCount(), 1u) << "the main thread's release does nothing";
    }
    ReleaseElsewhere(job);
    // By now job is already free and main never came from the pool. Each gets one message, and the
    // free count stays at 1: a duplicate entry would let two later acquires share one client.
    for (GfxDeviceClient* stranger : {job, main.get()})
    {
        test::LogCapture log;
        ReleaseElsewhere(stranger);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(log.Messages()[0].find("Didn't find device in ReleaseClientDevice()"), std::string::npos);
        EXPECT_EQ(pool.GetFreeCount(), 1u);
        EXPECT_EQ(pool.GetInUseCount(), 0u);
    }
}

TEST_F(ClientPool, ShutdownDestroysEveryPooledClientAndTrimsTheBlocks)
{
    GfxDeviceClientPool& pool = GetGfxDeviceClientPool();
    GfxDeviceClient* released = pool.AcquireClientDevice(main->GetWorker());
    GfxDeviceClient* busy = pool.AcquireClientDevice(main->GetWorker());
    // Both clients record, so at shutdown one block is already cached while busy still holds its
    // own.
    released->SetViewport(RectInt{0, 0, 8, 8});
    busy->SetViewport(RectInt{0, 0, 8, 8});
    ReleaseElsewhere(released);
    EXPECT_GT(JobStreamBlockPool::GetCachedBlockCount(), 0u);
    // Both pointers dangle from here on, the busy client's included.
    pool.Shutdown(*main);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    EXPECT_EQ(pool.GetInUseCount(), 0u);
    EXPECT_EQ(JobStreamBlockPool::GetCachedBlockCount(), 0u);
    // Made afresh after a shutdown.
    EXPECT_NE(pool.AcquireClientDevice(main->GetWorker()), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

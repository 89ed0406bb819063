/*
 * Checks the worker that replays recorded graphics commands on a render thread, using a spy device
 * that logs the calls it gets. The two death tests start no thread: they replay a hand-written
 * stream and expect a fatal message. The other tests go through ThreadedWorker, which owns the
 * ring, starts the thread and puts the global device state back. Their test thread writes commands
 * into the ring, submits them and waits on the worker before it reads a result, because some
 * commands carry pointers to the test's own variables.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <memory>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Tests/Threaded/AnsweringGfxDeviceSpy.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::AnsweringSpy;

TEST(GfxDeviceWorkerDeathTest, UnassignedIdentifierIsReportedWithTheLastCommandAndEndsTheProcess)
{
    // The threadsafe style runs the death test in a newly started copy of the test program, so the
    // child does not depend on threads that exist in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto replay = [] {
        SetConsoleHook(&test::EchoConsoleToStderr);
        test::SpyGfxDevice spy;
        spy.SetExpectOwnerThread(false);
        GfxDeviceWorker worker(nullptr);
        worker.AttachBackend(static_cast<GfxDevice*>(&spy));
        CrossThreadStream recording(CrossThreadStream::kModeGrowable, 0, kMemDefault);
        // A valid command comes first so that the message has a last command to name (10031). The
        // bare 10021 after it has no handler, and the process must end there, before the end
        // marker is reached.
        WriteGfxCmd_DisableScissor(recording);
        recording.WriteValue<uint32_t>(10021);
        recording.WriteValue<uint32_t>(kGfxCmd_DisplayListEnd);
        worker.ReplayRecording(recording.GetReadBuffer(), recording.GetCurrentSize());
    };
    EXPECT_DEATH(replay(), "Gfx command not handled: 10021 \\(Last command: 10031\\)");
}

TEST(GfxDeviceWorkerDeathTest, ConstantBufferCountAboveSixteenIsACorruptStream)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto replay = [] {
        SetConsoleHook(&test::EchoConsoleToStderr);
        test::SpyGfxDevice spy;
        spy.SetExpectOwnerThread(false);
        GfxDeviceWorker worker(nullptr);
        worker.AttachBackend(static_cast<GfxDevice*>(&spy));
        CrossThreadStream recording(CrossThreadStream::kModeGrowable, 0, kMemDefault);
        gfx_codec::WriteCommandId(recording, kGfxCmd_DestroyComputeConstantBuffers);
        // Seventeen is one above the limit. No buffer data follows the count, so the count itself
        // has to be rejected before any buffer is read.
        recording.WriteValue<uint32_t>(17);
        worker.ReplayRecording(recording.GetReadBuffer(), recording.GetCurrentSize());
    };
    EXPECT_DEATH(replay(), "Gfx command not handled: 10168");
}

// ---- The render thread.

int CountThreads()
{
    int count = 0;
    // Linux lists one directory per thread here. The name test drops the "." and ".." entries, and
    // the count stays 0 if the directory cannot be opened.
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count;
}

// A threaded worker over a ring, driving a spy installed as the back-end device (which the
// worker destroys).
class ThreadedWorker
{
public:
    explicit ThreadedWorker(uint32_t ringSize = 64 * 1024) : ring(CrossThreadStream::kModeRing, ringSize, kMemDefault)
    {
        // Both globals are saved before the spy replaces the device, so that Quit can put them
        // back for the next test.
        previousOwner = GetBackendGfxDeviceOwnerThread();
        previousBackend = BackendGfxDevice();
        spy = MORIX_NEW(AnsweringSpy, kMemGfxDevice);
        spy->SetExpectOwnerThread(false);
        SetBackendGfxDevice(spy);
        worker = std::make_unique<GfxDeviceWorker>(&ring);
        worker->AttachBackend(static_cast<GfxDevice*>(spy));
        // The thread starts last, once the worker has its ring and its back end.
        worker->StartThread();
    }
    ~ThreadedWorker()
    {
        // A test may have called Quit itself. The worker pointer is then null, and a second quit
        // command would have no thread to read it.
        if (worker != nullptr)
            Quit();
    }
    void Quit()
    {
        // The order matters: the quit command must be submitted before the wait, or the render
        // thread would not see it. Destroying the worker then destroys the spy, and the earlier
        // device goes back in only after the check that the global is null.
        WriteGfxCmd_Quit(ring);
        ring.WriteSubmitData();
        worker->WaitForDone();
        worker.reset();
        EXPECT_EQ(BackendGfxDevice(), nullptr) << "the worker destroys the back-end device";
        SetBackendGfxDevice(previousBackend);
        SetBackendGfxDeviceOwnerThread(previousOwner);
    }
    // A done round trip: everything recorded before has been replayed when it returns.
    void Sync()
    {
        // The render thread writes its answer through this address, so the function must not
        // return before the wait is over.
        bool valid = false;
        WriteGfxCmd_HandleInvalidState(ring, &valid);
        ring.WriteSubmitData();
        worker->WaitForDone();
    }

    ThreadId previousOwner{};
    GfxDevice* previousBackend = nullptr;
    // Declared before the worker, and so destroyed after it, because the worker keeps a pointer to
    // the ring.
    CrossThreadStream ring;
    // Owned by the worker once attached; the pointer must not be used after Quit.
    AnsweringSpy* spy;
    std::unique_ptr<GfxDeviceWorker> worker;
};

TEST(GfxDeviceWorkerThread, ReplaysOnTheRenderThreadAndAnswersSynchronousCommands)
{
    ThreadedWorker threaded;
    WriteGfxCmd_SetViewport(threaded.ring, RectInt(0, 0, 64, 64));
    bool valid = false;
    WriteGfxCmd_HandleInvalidState(threaded.ring, &valid);
    threaded.ring.WriteSubmitData();
    threaded.worker->WaitForDone();
    EXPECT_TRUE(valid);
    const std::vector<test::SpyCall> calls = threaded.spy->Calls();
    // Four calls at least: the release and the acquire of ownership, then the viewport and the
    // synchronous command.
    ASSERT_GE(calls.size(), 4u);
    // Let go by the creating thread, taken by the render thread, which then replays.
    EXPECT_EQ(calls[0].name, "ReleaseThreadOwnership");
    EXPECT_TRUE(Thread::EqualIds(calls[0].thread, Thread::CurrentId()));
    EXPECT_EQ(calls[1].name, "AcquireThreadOwnership");
    EXPECT_FALSE(Thread::EqualIds(calls[1].thread, Thread::CurrentId()));
    EXPECT_EQ(calls.back().name, "HandleInvalidState");
    EXPECT_TRUE(Thread::EqualIds(calls.back().thread, calls[1].thread));
}

TEST(GfxDeviceWorkerThread, CpuFencesAndPresentsSignalTheWaitingThread)
{
    ThreadedWorker threaded;
    WriteGfxCmd_InsertCpuFence(threaded.ring);
    WriteGfxCmd_InsertCpuFence(threaded.ring);
    WriteGfxCmd_PresentFrame(threaded.ring, true, -1, 9);
    threaded.ring.WriteSubmitData();
    // Each fence command raises the counter by one, so the second fence is reached at 2.
    threaded.worker->WaitOnCpuFence(2);
    EXPECT_EQ(threaded.worker->GetCpuFenceCounter(), 2u);
    threaded.worker->WaitOnSemaphore(GfxDeviceWorker::kPresentSemaphore);
    EXPECT_EQ(threaded.worker->GetPresentNumber(), 9u);
}

TEST(GfxDeviceWorkerThread, IdleRenderThreadSleepsAfterTheShortestSpin)
{
    ThreadedWorker threaded;
    // Nothing to replay: the render thread spins out its first wait and sleeps until the quit.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // An explicit quit destroys the worker but leaves the ring, a member of the fixture, alive for
    // the check below.
    threaded.Quit();
    // The thread has been joined, so its side of the ring may be read here. Had it started
    // from the long spin, the sleep would have left it at half of that.
    EXPECT_EQ(threaded.ring.GetReaderSpinLimit(), CrossThreadStream::kMinimumSpinsBeforeSleeping);
}

TEST(GfxDeviceWorkerThread, FenceIssuedAfterTheCounterWrappedIsWaitedFor)
{
    ThreadedWorker threaded;
    // The render thread must have nothing left to replay when the counter is overwritten from this
    // thread.
    threaded.Sync();
    threaded.worker->SetCpuFenceCounterForTesting(0xFFFFFFFFu);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        // A plain "counter is at least the fence" test would return at once here, since 0xFFFFFFFF
        // is greater than 2. The counter is expected to go from 0xFFFFFFFF to 1 and then 2,
        // passing over zero.
        threaded.worker->WaitOnCpuFence(2);
        returned = true;
    });
    WriteGfxCmd_InsertCpuFence(threaded.ring);
    threaded.Sync();
    // Gives a waiter that wrongly returns early the time to set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load()) << "the counter is at 1, the fence is 2";
    WriteGfxCmd_InsertCpuFence(threaded.ring);
    threaded.ring.WriteSubmitData();
    waiter.join();
    EXPECT_EQ(threaded.worker->GetCpuFenceCounter(), 2u);
}

TEST(GfxDeviceWorkerThread, ProgramRequestsFromFourThreadsAreAllServed)
{
    ThreadedWorker threaded;
    constexpr int kThreads = 4;
    GpuProgramRequest requests[kThreads];
    GpuProgram* results[kThreads] = {};
    std::atomic<int> queued{0};
    std::vector<std::thread> requesters;
    for (int i = 0; i < kThreads; ++i)
    {
        requesters.emplace_back([&, i] {
            // A different type for each thread gives each request its own answer, from 0x10010 for
            // the first to 0x10040 for the last, so a mixed-up result shows.
            requests[i].type = static_cast<GpuProgramType>(i + 1);
            // The device under test never reads the description; any record will do.
            requests[i].createInfo = reinterpret_cast<GpuProgramCreateInfo*>(&results[i]);
            requests[i].result = &results[i];
            threaded.worker->EnqueueProgramRequest(&requests[i]);
            queued.fetch_add(1);
            requests[i].finished.WaitForSignal();
        });
    }
    // One create command has to serve the four requests, so it is recorded only after they are all
    // in the queue.
    while (queued.load() != kThreads)
        std::this_thread::yield();
    // The recording thread tells the render thread to drain the queue.
    WriteGfxCmd_CreateGpuProgram(threaded.ring);
    threaded.ring.WriteSubmitData();
    for (std::thread& requester : requesters)
        requester.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(results[i]), static_cast<uintptr_t>(0x10000 + 16 * (i + 1)));
}

TEST(GfxDeviceWorkerThread, PayloadsAboveHalfTheRingStreamThroughIt)
{
    struct Case
    {
        uint32_t ringSize;
        uint32_t payload;
        bool streamed;
    };
    // Exactly half the ring (4 of 8 MiB) still goes through in one piece, while 5 MiB is streamed.
    // The last payload is larger than its whole ring.
    const Case cases[] = {{8u << 20, 4u << 20, false}, {8u << 20, 5u << 20, true}, {64 * 1024, 200000, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.payload);
        ThreadedWorker threaded(c.ringSize);
        std::vector<uint8_t> payload(c.payload);
        // Takes bits 24 to 31 of the product, giving 0, 158, 60 for the first three bytes, so a
        // chunk that is lost or out of place shows up in the comparison.
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
        WriteGfxCmd_UpdateConstantBuffer(threaded.ring, 3, payload.data(), payload.size());
        threaded.Sync();
        EXPECT_TRUE(threaded.spy->received == payload);
        // The worker's own data buffer grows to the payload's size only when the payload was
        // streamed.
        EXPECT_EQ(threaded.worker->GetDataBufferCapacity() >= c.payload, c.streamed);
    }
}

TEST(GfxDeviceWorkerThread, CreatingAndDestroyingTheRenderThreadLeavesNoThreadBehind)
{
    const int before = CountThreads();
    for (int i = 0; i < 100; ++i)
    {
        ThreadedWorker threaded(4096);
        // Left unsubmitted here: the submit in the fixture's Quit sends it along with the quit
        // command.
        WriteGfxCmd_Flush(threaded.ring);
    }
    EXPECT_EQ(CountThreads(), before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

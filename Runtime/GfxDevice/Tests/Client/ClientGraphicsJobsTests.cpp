// Graphics jobs of a recording client in mode 3: each job records into its own pooled client on
// a job worker, and the render thread replays the jobs' commands in job order between the main
// commands around them, the main settings restored after them.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "Foundation/Math/Rect.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientPool.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::SpyGfxDevice;

// A mode-3 client in front of a spy, with a render thread unless told not to, and four job
// workers.
template<class Spy>
struct JobsClientOf
{
    explicit JobsClientOf(bool threaded = true) : workers(4)
    {
        previousOwner = GetBackendGfxDeviceOwnerThread();
        spy.SetExpectOwnerThread(false);
        SetGfxThreadingMode(kGfxThreadingModeLegacyJobs);
        client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, 1u << 20);
        client->AttachBackend(&spy);
        if (threaded)
            client->StartRenderThread();
    }
    ~JobsClientOf()
    {
        if (client != nullptr)
            GetGfxDeviceClientPool().Shutdown(*client);
        client.reset();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        SetBackendGfxDeviceOwnerThread(previousOwner);
    }
    // The jobs done and everything recorded so far replayed.
    void Drain()
    {
        client->WaitForDeviceJobs();
        client->WaitOnCpuFence(client->InsertCpuFence());
    }
    // The spy's log from the first call of the given name on.
    std::vector<std::string> LogFrom(const std::string& first)
    {
        std::vector<std::string> log = spy.Log();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(first, 0) == 0)
                return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(i), log.end());
        return {};
    }

    test::ScopedJobWorkers workers;
    Spy spy;
    std::unique_ptr<GfxDeviceClient> client;
    ThreadId previousOwner{};
};
using JobsClient = JobsClientOf<SpyGfxDevice>;

// A job that sets a scissor of its own index and, when asked, a forced cull mode; it notes the
// device it was given and whether that was its thread's current device.
struct ScissorJob final : GraphicsJobContext
{
    explicit ScissorJob(int jobIndex) : index(jobIndex) { label = kMemGfxDevice; }
    void Finish() override { finished = true; }
    int index;
    GfxCullMode cullMode = kGfxCullUnforced;
    bool leaveRecordingOpen = false;
    GfxDevice* seen = nullptr;
    bool wasCurrent = false;
    bool finished = false;
};

void RunScissorJob(GraphicsJobContext* context, void*)
{
    auto* job = static_cast<ScissorJob*>(context);
    job->seen = job->device;
    job->wasCurrent = CurrentGfxDevice() == job->device;
    if (job->cullMode != kGfxCullUnforced)
        job->device->SetForcedCullMode(job->cullMode);
    if (job->leaveRecordingOpen)
        job->device->BeginRecording();
    job->device->SetScissorRect(RectInt{job->index, 0, 1, 1});
}

struct Jobs
{
    explicit Jobs(int count)
    {
        for (int i = 0; i < count; ++i)
            jobs.push_back(MORIX_NEW(ScissorJob, kMemGfxDevice, i));
    }
    ~Jobs()
    {
        for (ScissorJob* job : jobs)
            job->Release();
    }
    void Run(GfxDevice& device)
    {
        std::vector<GraphicsJobContext*> contexts(jobs.begin(), jobs.end());
        device.ExecuteGraphicsJobs(static_cast<int>(contexts.size()), &RunScissorJob, contexts.data(), nullptr, JobGroupHandle{});
    }
    std::vector<ScissorJob*> jobs;
};

std::vector<std::string> Settings(bool invertProjection, bool invertCulling, GfxCullMode cullMode)
{
    return {std::string("SetInvertProjectionMatrix(") + (invertProjection ? "true" : "false") + ")",
            std::string("SetInvertCulling(") + (invertCulling ? "true" : "false") + ")",
            "SetForcedCullMode(" + std::to_string(static_cast<int>(cullMode)) + ")",
            "SetGlobalDepthBias(0.000000, 0.000000)",
            "SetSRGBWrite(false)"};
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) { to.insert(to.end(), more.begin(), more.end()); }

TEST(ClientGraphicsJobs, ThreeJobsReplayInArrayOrderThenTheMainSettings)
{
    JobsClient run;
    run.client->SetInvertCulling(true);
    run.client->SetViewport(RectInt{0, 0, 5, 5});
    Jobs jobs(3);
    jobs.Run(*run.client);
    run.client->SetViewport(RectInt{0, 0, 6, 6});
    run.Drain();

    std::vector<std::string> expected{"SetViewport((0,0,5,5))"};
    for (int i = 0; i < 3; ++i)
    {
        Append(expected, Settings(false, true, kGfxCullUnforced));
        expected.push_back("SetScissorRect((" + std::to_string(i) + ",0,1,1))");
    }
    Append(expected, Settings(false, true, kGfxCullUnforced));
    expected.push_back("SetViewport((0,0,6,6))");
    std::vector<std::string> log = run.LogFrom("SetViewport((0,0,5,5))");
    log.resize(std::min(log.size(), expected.size()));
    EXPECT_EQ(log, expected);

    for (ScissorJob* job : jobs.jobs)
    {
        EXPECT_TRUE(job->finished);
        EXPECT_TRUE(job->wasCurrent) << "a job's client is its thread's current device";
        ASSERT_NE(job->seen, nullptr);
        EXPECT_NE(job->seen, run.client.get());
        EXPECT_EQ(job->device, nullptr) << "given back when the job ended";
        EXPECT_EQ(job->referenceCount.load(), 1) << "the job dropped its reference";
    }
    EXPECT_NE(jobs.jobs[0]->seen, jobs.jobs[1]->seen);
    EXPECT_NE(jobs.jobs[1]->seen, jobs.jobs[2]->seen);
    EXPECT_EQ(GetGfxDeviceClientPool().GetInUseCount(), 0u) << "the render thread gave every job client back";
}

// A job's cull mode stays in the job: the commands after it see the main client's again. A
// pooled client the job left at that mode starts its next job from the main client's.
TEST(ClientGraphicsJobs, AJobsCullModeDoesNotLeak)
{
    JobsClient run;
    run.client->SetForcedCullMode(kGfxCullBack);
    for (int round = 0; round < 2; ++round)
    {
        run.spy.ClearCalls();
        run.client->SetViewport(RectInt{0, 0, 5, 5});
        Jobs jobs(1);
        jobs.jobs[0]->cullMode = kGfxCullFront;
        jobs.Run(*run.client);
        run.client->SetViewport(RectInt{0, 0, 6, 6});
        run.Drain();

        std::vector<std::string> expected{"SetViewport((0,0,5,5))"};
        Append(expected, Settings(false, false, kGfxCullBack));
        expected.push_back("SetForcedCullMode(" + std::to_string(static_cast<int>(kGfxCullFront)) + ")");
        expected.push_back("SetScissorRect((0,0,1,1))");
        Append(expected, Settings(false, false, kGfxCullBack));
        expected.push_back("SetViewport((0,0,6,6))");
        EXPECT_EQ(run.LogFrom("SetViewport((0,0,5,5))"), expected) << "round " << round;
        EXPECT_EQ(run.client->GetForcedCullMode(), kGfxCullBack);
    }
    EXPECT_EQ(GetGfxDeviceClientPool().GetFreeCount(), 1u) << "the second round reused the first round's client";
}

// While the render thread has not given the first call's clients back, a second call takes
// others.
TEST(ClientGraphicsJobs, TwoCallsTakeDistinctJobClients)
{
    JobsClient run(false);
    Jobs first(2);
    Jobs second(2);
    first.Run(*run.client);
    second.Run(*run.client);
    run.client->WaitForDeviceJobs();
    std::vector<GfxDevice*> seen;
    for (Jobs* jobs : {&first, &second})
        for (ScissorJob* job : jobs->jobs)
        {
            ASSERT_NE(job->seen, nullptr);
            for (GfxDevice* other : seen)
                EXPECT_NE(job->seen, other);
            seen.push_back(job->seen);
        }
    EXPECT_EQ(GetGfxDeviceClientPool().GetInUseCount(), 4u);
}

// The job stream ends with the release whatever the job did: a job that leaves a recording open
// is reported, its client still comes back, and the main commands after it replay.
TEST(ClientGraphicsJobs, AJobStreamEndsEvenWhenTheJobLeftARecordingOpen)
{
    JobsClient run;
    test::LogCapture log;
    Jobs jobs(1);
    jobs.jobs[0]->leaveRecordingOpen = true;
    jobs.Run(*run.client);
    run.client->SetViewport(RectInt{0, 0, 6, 6});
    run.Drain();
    EXPECT_EQ(GetGfxDeviceClientPool().GetInUseCount(), 0u);
    EXPECT_EQ(run.spy.Log().back(), "SetViewport((0,0,6,6))");
    EXPECT_FALSE(log.Messages().empty());
    EXPECT_EQ(static_cast<GfxDeviceClient*>(jobs.jobs[0]->seen)->GetRecordingDepth(), 0);
}

// A spy whose buffers are objects of its own; it notes which it was told to delete and on which
// thread.
class BufferSpy final : public SpyGfxDevice
{
public:
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData) override
    {
        SpyGfxDevice::CreateBuffer(desc, initialData);
        std::lock_guard<std::mutex> lock(mutex);
        GfxBuffer* buffer = buffers.emplace_back(std::make_unique<GfxBuffer>()).get();
        buffer->desc = desc;
        return buffer;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        SpyGfxDevice::DeleteBuffer(buffer);
        std::lock_guard<std::mutex> lock(mutex);
        deleted.push_back({buffer, Thread::CurrentId()});
    }
    // The back end's own default buffers, for a back end that keeps them.
    GfxBuffer* GetDefaultVertexBuffer(DefaultVertexBufferKind kind, int vertexCount) override
    {
        SpyGfxDevice::GetDefaultVertexBuffer(kind, vertexCount);
        return GraphicsCapabilitiesInstance().hasDefaultVertexBuffers ? &ownDefaults[kind] : nullptr;
    }
    std::vector<std::pair<GfxBuffer*, ThreadId>> Deleted()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return deleted;
    }

    std::mutex mutex;
    std::vector<std::unique_ptr<GfxBuffer>> buffers;
    std::vector<std::pair<GfxBuffer*, ThreadId>> deleted;
    GfxBuffer ownDefaults[kDefaultVertexBufferKindCount];
};

// A job that takes its client's default vertex buffer, as a draw of a mesh without colours does.
struct DefaultBufferJob final : GraphicsJobContext
{
    GfxBuffer* buffer = nullptr;
};

void RunDefaultBufferJob(GraphicsJobContext* context, void*)
{
    auto* job = static_cast<DefaultBufferJob*>(context);
    job->buffer = job->device->GetDefaultVertexBuffer(kDefaultVertexBufferBytes, 4);
}

// When the pool shuts down, each job client's clean-up goes into the main stream: the buffers
// the jobs made through their clients are deleted by the render thread before the main client
// quits; buffers the back end keeps itself are only unwrapped.
TEST(ClientGraphicsJobs, AtShutdownTheJobClientsCleanUpThroughTheMainStream)
{
    for (bool backendKeepsDefaults : {false, true})
    {
        SCOPED_TRACE(backendKeepsDefaults ? "the back end keeps its default buffers" : "the clients make them");
        bool& capability = GraphicsCapabilitiesInstance().hasDefaultVertexBuffers;
        const bool keptCapability = capability;
        capability = backendKeepsDefaults;
        std::vector<GfxBuffer*> backendBuffers;
        {
            JobsClientOf<BufferSpy> run;
            DefaultBufferJob* jobs[2] = {MORIX_NEW(DefaultBufferJob, kMemGfxDevice), MORIX_NEW(DefaultBufferJob, kMemGfxDevice)};
            GraphicsJobContext* contexts[2] = {jobs[0], jobs[1]};
            run.client->ExecuteGraphicsJobs(2, &RunDefaultBufferJob, contexts, nullptr, JobGroupHandle{});
            run.Drain();
            for (DefaultBufferJob* job : jobs)
            {
                ASSERT_NE(job->buffer, nullptr);
                backendBuffers.push_back(static_cast<ClientBuffer*>(job->buffer)->backend);
                job->Release();
            }
            ASSERT_NE(backendBuffers[0], nullptr);
            EXPECT_EQ(backendBuffers[0] == backendBuffers[1], backendKeepsDefaults) << "each job client made its own";
            EXPECT_TRUE(run.spy.Deleted().empty());

            GetGfxDeviceClientPool().Shutdown(*run.client);
            EXPECT_EQ(GetGfxDeviceClientPool().GetFreeCount() + GetGfxDeviceClientPool().GetInUseCount(), 0u);
            run.Drain();
            const std::vector<std::pair<GfxBuffer*, ThreadId>> deleted = run.spy.Deleted();
            if (backendKeepsDefaults)
                EXPECT_TRUE(deleted.empty()) << "the back end's own buffers stay the back end's";
            else
            {
                ASSERT_EQ(deleted.size(), 2u) << "both job clients' buffers reached the render thread";
                EXPECT_NE(deleted[0].first, deleted[1].first);
                for (const auto& [buffer, thread] : deleted)
                {
                    EXPECT_TRUE(buffer == backendBuffers[0] || buffer == backendBuffers[1]);
                    EXPECT_NE(thread, Thread::CurrentId()) << "deleted by the render thread";
                }
            }
            // The main client's own clean-up deletes none of them again.
            run.client.reset();
            EXPECT_EQ(run.spy.Deleted().size(), deleted.size());
        }
        capability = keptCapability;
    }
}

// A back end with a back buffer per display: the active display picks the pair, and each
// validity check gives the pair the screen's size, as the OpenGL device does on the render
// thread. It notes the surfaces each target setting drew into.
class DisplaysSpy final : public SpyGfxDevice
{
public:
    DisplaysSpy()
    {
        for (int display = 0; display < 2; ++display)
            for (int i = 0; i < 2; ++i)
            {
                surfaces[display][i].textureID = static_cast<TextureID>(10 * (display + 1) + i);
                surfaces[display][i].colorSurface = i == 0 ? 1 : 0;
                surfaces[display][i].backBuffer = 1;
            }
        SetBackBufferSurfaces(&surfaces[0][0], &surfaces[0][1]);
    }
    void SetActiveDisplay(int display) override
    {
        SpyGfxDevice::SetActiveDisplay(display);
        SetBackBufferSurfaces(&surfaces[display][0], &surfaces[display][1]);
    }
    bool IsValidState() override
    {
        SpyGfxDevice::IsValidState();
        for (RenderSurfaceBase& surface : surfaces[GetActiveDisplayOutput()])
        {
            surface.width = 320;
            surface.height = 240;
        }
        return true;
    }
    void SetRenderTargetsImpl(const RenderTargetsDesc& setup) override
    {
        SpyGfxDevice::SetRenderTargetsImpl(setup);
        std::lock_guard<std::mutex> lock(mutex);
        targets.emplace_back(setup.colors[0], setup.depth);
    }
    std::vector<std::pair<RenderSurfaceHandle, RenderSurfaceHandle>> TakeTargets()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(targets, {});
    }

    RenderSurfaceBase surfaces[2][2];

private:
    std::mutex mutex;
    std::vector<std::pair<RenderSurfaceHandle, RenderSurfaceHandle>> targets;
};

// A job that draws into its client's back buffer and measures it.
struct BackBufferJob final : GraphicsJobContext
{
    BackBufferJob() { label = kMemGfxDevice; }
    int width = -1;
};

void RunBackBufferJob(GraphicsJobContext* context, void*)
{
    auto* job = static_cast<BackBufferJob*>(context);
    RenderTargetsDesc targets;
    targets.colors[0] = job->device->GetBackBufferColorSurface();
    targets.depth = job->device->GetBackBufferDepthSurface();
    job->device->SetRenderTargets(targets);
    job->width = job->device->GetActiveRenderSurfaceWidth();
}

// A job's client draws into the back buffer of the display its primary is on, a pooled client
// too after the display changed, and measures the size its primary was given. It takes them from
// its primary, never from the back end, which the render thread rewrites (here the size at the
// validity check recorded just before the jobs are handed out).
TEST(ClientGraphicsJobs, AJobDrawsIntoTheBackBufferOfItsPrimarysDisplay)
{
    JobsClientOf<DisplaysSpy> run;
    run.client->SetBackBufferSize(320, 240);
    for (int display : {0, 1, 0})
    {
        SCOPED_TRACE(testing::Message() << "display " << display);
        run.client->SetActiveDisplay(display);
        run.Drain();
        run.spy.TakeTargets();
        run.client->IsValidState();
        BackBufferJob* jobs[2] = {MORIX_NEW(BackBufferJob, kMemGfxDevice), MORIX_NEW(BackBufferJob, kMemGfxDevice)};
        GraphicsJobContext* contexts[2] = {jobs[0], jobs[1]};
        run.client->ExecuteGraphicsJobs(2, &RunBackBufferJob, contexts, nullptr, JobGroupHandle{});
        run.Drain();

        const std::vector<std::pair<RenderSurfaceHandle, RenderSurfaceHandle>> targets = run.spy.TakeTargets();
        ASSERT_EQ(targets.size(), 2u);
        for (const auto& [color, depth] : targets)
        {
            EXPECT_EQ(color, &run.spy.surfaces[display][0]);
            EXPECT_EQ(depth, &run.spy.surfaces[display][1]);
        }
        for (BackBufferJob* job : jobs)
        {
            EXPECT_EQ(job->width, 320);
            job->Release();
        }
    }
    EXPECT_EQ(GetGfxDeviceClientPool().GetFreeCount(), 2u) << "the later displays' jobs had the first one's clients";
}

// A back end whose scissor rects hold the render thread: until the gate opens, or for a while
// each (a render thread short of processor time).
struct SlowScissorSpy : SpyGfxDevice
{
    void SetScissorRect(const RectInt& rect) override
    {
        SpyGfxDevice::SetScissorRect(rect);
        while (!gateOpen.load(std::memory_order_acquire))
            Thread::SleepSeconds(0.001);
        if (const double delay = delaySeconds.load(std::memory_order_acquire); delay > 0.0)
            Thread::SleepSeconds(delay);
    }
    std::atomic<bool> gateOpen{true};
    std::atomic<double> delaySeconds{0.0};
};
using SlowJobsClient = JobsClientOf<SlowScissorSpy>;

// With no present to pace the frames (batch mode), the frame step itself keeps the render thread
// at most two steps behind: the third step after a command that holds the render thread waits
// for it, the first two do not.
TEST(ClientGraphicsJobs, FrameStepsKeepTheRenderThreadAtMostTwoStepsBehind)
{
    SlowJobsClient run;
    GfxDevice* previous = CurrentGfxDevice();
    SetCurrentGfxDevice(run.client.get());
    ResetRenderThreadFramePace();
    run.spy.gateOpen.store(false);
    run.client->SetScissorRect(RectInt{0, 0, 1, 1});
    OnGfxDeviceFrameBoundary();
    OnGfxDeviceFrameBoundary();
    std::atomic<bool> thirdStepReturned{false};
    std::atomic<bool> gateOpened{false};
    std::atomic<bool> returnedWhileHeld{false};
    std::thread opener([&] {
        Thread::SleepSeconds(0.1);
        returnedWhileHeld.store(thirdStepReturned.load());
        gateOpened.store(true);
        run.spy.gateOpen.store(true);
    });
    OnGfxDeviceFrameBoundary();
    thirdStepReturned.store(true);
    EXPECT_TRUE(gateOpened.load()) << "the third step returned while the render thread was held";
    opener.join();
    EXPECT_FALSE(returnedWhileHeld.load());
    run.Drain();
    SetCurrentGfxDevice(previous);
    ResetRenderThreadFramePace();
}

// Each frame a graphics job records into a job client, whose stream's block list is frame
// memory the render thread gives back once it has replayed the job. However slowly the render
// thread runs, every such block is back before the frame-age rule of that memory would report
// it.
TEST(ClientGraphicsJobs, JobStreamMemoryOutlivesNoFourFramesOfASlowRenderThread)
{
    SlowJobsClient run;
    run.spy.delaySeconds.store(0.02);
    GfxDevice* previous = CurrentGfxDevice();
    SetCurrentGfxDevice(run.client.get());
    ResetRenderThreadFramePace();
    test::LogCapture capture;
    for (int frame = 0; frame < 8; ++frame)
    {
        Jobs jobs(1);
        jobs.Run(*run.client);
        run.client->WaitForDeviceJobs();
        OnGfxDeviceFrameBoundary();
        GetMemorySystem().FrameUpdate(false);
    }
    run.Drain();
    SetCurrentGfxDevice(previous);
    ResetRenderThreadFramePace();
    EXPECT_FALSE(capture.Contains("JobTempAlloc has allocations that are more than 4 frames old")) << testing::PrintToString(capture.Messages());
}

// Outside the recording modes the jobs run in order on the calling thread, on the client.
TEST(ClientGraphicsJobs, ModeOneRunsTheJobsInOrderOnTheCaller)
{
    test::ScopedJobWorkers workers(4);
    SpyGfxDevice spy;
    SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
    const ThreadId previousOwner = GetBackendGfxDeviceOwnerThread();
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    {
        GfxDeviceClient client(kMemGfxDevice, kGfxDeviceClientPrimary, 0u);
        client.AttachBackend(&spy);
        spy.ClearCalls();
        Jobs jobs(3);
        jobs.Run(client);
        EXPECT_EQ(spy.Log(), (std::vector<std::string>{"SetScissorRect((0,0,1,1))", "SetScissorRect((1,0,1,1))", "SetScissorRect((2,0,1,1))"}));
        for (ScissorJob* job : jobs.jobs)
            EXPECT_EQ(job->seen, &client);
        EXPECT_EQ(GetGfxDeviceClientPool().GetInUseCount(), 0u);
    }
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    SetBackendGfxDeviceOwnerThread(previousOwner);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

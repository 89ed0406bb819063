// The recording client of modes 2 and 3: the bytes it writes for the edge cases of the encoding,
// and its waits for the render thread (acknowledged calls, program requests, CPU fences, frame
// pacing, thread ownership, stall timing).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A null device that notes the thread of the calls it watches, can hold a present until told,
// and can take its time over world matrices.
class WatchingDevice final : public NullGfxDevice
{
public:
    void PresentFrame(int) override
    {
        Note("PresentFrame");
        if (holdPresents)
            presentLatch.WaitForSignal();
        presentsDone.fetch_add(1);
    }
    void FinishRendering() override { Note("FinishRendering"); }
    GpuProgram* CreateGpuProgram(GpuProgramType, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo&) override
    {
        Note("CreateGpuProgram");
        programBytes.assign(code, code + codeSize);
        return reinterpret_cast<GpuProgram*>(&programBytes);
    }
    void* GetNativeDevicePointer() override
    {
        Note("GetNativeDevicePointer");
        return this;
    }
    void AcquireThreadOwnership() override { Note("AcquireThreadOwnership"); }
    void ReleaseThreadOwnership() override { Note("ReleaseThreadOwnership"); }
    bool IsValidState() override
    {
        Note("IsValidState");
        // As the OpenGL device does: the back buffer takes the screen's size at each check.
        if (const int width = screenWidth.load(); width != 0)
            for (RenderSurfaceHandle surface : {GetBackBufferColorSurface(), GetBackBufferDepthSurface()})
                if (surface != nullptr)
                {
                    surface->width = width;
                    surface->height = screenHeight.load();
                }
        return valid.load();
    }
    bool HandleInvalidState() override
    {
        Note("HandleInvalidState");
        return valid.load();
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        if (slowMatrices)
            std::this_thread::sleep_for(std::chrono::microseconds(2500));
        NullGfxDevice::SetWorldMatrix(matrix);
    }

    int Count(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int count = 0;
        for (const auto& [call, thread] : calls)
            count += call == name ? 1 : 0;
        return count;
    }
    ThreadId ThreadOf(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [call, thread] : calls)
            if (call == name)
                return thread;
        return ThreadId{};
    }

    std::atomic<bool> holdPresents{false};
    std::atomic<bool> slowMatrices{false};
    std::atomic<bool> valid{true};
    std::atomic<int> screenWidth{0}, screenHeight{0};
    std::atomic<int> presentsDone{0};
    Semaphore presentLatch;
    std::vector<uint8_t> programBytes;

private:
    void Note(const char* name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(name, Thread::CurrentId());
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, ThreadId>> calls;
};

// A mode-2 client in front of the watching device; with a render thread unless told not to.
struct RecordingClient
{
    explicit RecordingClient(bool threaded = true, size_t ringSize = 1u << 20)
    {
        previousOwner = GetBackendGfxDeviceOwnerThread();
        SetGfxThreadingMode(kGfxThreadingModeThreaded);
        client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, ringSize);
        client->AttachBackend(&device);
        if (threaded)
            client->StartRenderThread();
    }
    ~RecordingClient()
    {
        device.holdPresents = false;
        device.presentLatch.Signal(4);
        client.reset();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        SetBackendGfxDeviceOwnerThread(previousOwner);
    }
    // The bytes the calls in between recorded.
    template<class Calls>
    std::vector<uint8_t> Recorded(Calls calls)
    {
        CrossThreadStream& stream = *client->GetCommandStream();
        const uint32_t start = stream.GetWritePosition();
        calls(*client);
        const uint32_t end = stream.GetWritePosition();
        const uint8_t* buffer = stream.GetReadBuffer();
        return std::vector<uint8_t>(buffer + start, buffer + end);
    }

    WatchingDevice device;
    std::unique_ptr<GfxDeviceClient> client;
    ThreadId previousOwner{};
};

uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}
uint64_t Wide(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint64_t wide = 0;
    std::memcpy(&wide, bytes.data() + offset, 8);
    return wide;
}

// A command of one pointer takes 16 bytes at an 8-byte boundary and 12 four bytes past one.
TEST(ClientRecordingBytes, OnePointerCommandAtBothAlignments)
{
    RecordingClient run(false);
    const DeviceBlendState* blend = run.client->CreateBlendState(GfxBlendState());
    while (run.client->GetCommandStream()->GetWritePosition() % 8 != 0)
        run.Recorded([](GfxDevice& device) { device.DisableScissor(); });
    const std::vector<uint8_t> aligned = run.Recorded([&](GfxDevice& device) { device.SetBlendState(blend); });
    ASSERT_EQ(aligned.size(), 16u);
    EXPECT_EQ(Word(aligned, 0), static_cast<uint32_t>(kGfxCmd_SetBlendState));
    EXPECT_EQ(Wide(aligned, 8), reinterpret_cast<uintptr_t>(blend));

    run.Recorded([](GfxDevice& device) { device.DisableScissor(); });
    ASSERT_EQ(run.client->GetCommandStream()->GetWritePosition() % 8, 4u);
    const std::vector<uint8_t> shifted = run.Recorded([&](GfxDevice& device) { device.SetBlendState(blend); });
    ASSERT_EQ(shifted.size(), 12u);
    EXPECT_EQ(Word(shifted, 0), static_cast<uint32_t>(kGfxCmd_SetBlendState));
    EXPECT_EQ(Wide(shifted, 4), reinterpret_cast<uintptr_t>(blend));
}

// Debug names: an 8-byte header after the identifier (texture id, length + 1), then the name
// with its terminator, padded to 4 bytes.
TEST(ClientRecordingBytes, DebugNamesCarryTheirLengthPlusOne)
{
    RecordingClient run(false);
    struct Case
    {
        const char* name;
        size_t size;
    };
    for (const Case& item : {Case{"", 16}, Case{"ab", 16}, Case{"brick wall", 24}})
    {
        SCOPED_TRACE(item.name);
        while (run.client->GetCommandStream()->GetWritePosition() % 8 != 0)
            run.Recorded([](GfxDevice& device) { device.DisableScissor(); });
        const std::vector<uint8_t> bytes = run.Recorded([&](GfxDevice& device) { device.SetTextureName(42, item.name); });
        ASSERT_EQ(bytes.size(), item.size);
        EXPECT_EQ(Word(bytes, 0), static_cast<uint32_t>(kGfxCmd_SetTextureName));
        EXPECT_EQ(Word(bytes, 4), 42u);
        EXPECT_EQ(Word(bytes, 8), std::strlen(item.name) + 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 12)), item.name);
    }
}

// A null constant-buffer update carries a size of 0 and no bytes; a redundant inversion
// records nothing; plug-in data is copied padded to 4 bytes.
TEST(ClientRecordingBytes, SizesOfUpdatesInversionsAndPluginData)
{
    RecordingClient run(false);
    while (run.client->GetCommandStream()->GetWritePosition() % 8 != 0)
        run.Recorded([](GfxDevice& device) { device.DisableScissor(); });
    const std::vector<uint8_t> update = run.Recorded([](GfxDevice& device) { device.UpdateConstantBuffer(9, nullptr, 100); });
    ASSERT_EQ(update.size(), 24u);
    EXPECT_EQ(Wide(update, 8), 9u);
    EXPECT_EQ(Wide(update, 16), 0u) << "no data, no size";

    const std::vector<uint8_t> twice = run.Recorded([](GfxDevice& device) {
        device.SetInvertProjectionMatrix(true);
        device.SetInvertProjectionMatrix(true);
    });
    ASSERT_EQ(twice.size(), 8u) << "one command";
    EXPECT_EQ(Word(twice, 0), static_cast<uint32_t>(kGfxCmd_SetInvertProjectionMatrix));
    EXPECT_EQ(Word(twice, 4), 1u);

    uint8_t data[21];
    for (int i = 0; i < 21; ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    for (size_t size : {size_t{20}, size_t{21}})
    {
        SCOPED_TRACE(size);
        while (run.client->GetCommandStream()->GetWritePosition() % 8 != 0)
            run.Recorded([](GfxDevice& device) { device.DisableScissor(); });
        const std::vector<uint8_t> bytes =
            run.Recorded([&](GfxDevice& device) { device.IssuePluginEventAndData(nullptr, 3, size, data); });
        // Identifier, gap, callback, event, gap, 64-bit size, the bytes padded to 4.
        ASSERT_EQ(bytes.size(), 32u + (size + 3) / 4 * 4);
        EXPECT_EQ(Wide(bytes, 24), size);
        EXPECT_EQ(std::memcmp(bytes.data() + 32, data, size), 0);
    }
}

// The acknowledged calls wait for the render thread, which carries them out on the device.
TEST(ClientRecordingWaits, AcknowledgedCallsRunOnTheRenderThread)
{
    RecordingClient run;
    run.client->FinishRendering();
    EXPECT_EQ(run.device.Count("FinishRendering"), 1) << "done before the call returned";
    EXPECT_NE(run.device.ThreadOf("FinishRendering"), Thread::CurrentId());
    uint8_t pixels[16] = {};
    EXPECT_TRUE(run.client->CaptureScreenshot(RectInt{0, 0, 2, 2}, pixels)) << "the null device's answer came back";

    const uint8_t code[] = {1, 2, 3, 4, 5};
    // The create information is the back end's business; the client only passes it on.
    alignas(16) uint8_t infoBytes[64] = {};
    GpuProgramCreateInfo& info = *reinterpret_cast<GpuProgramCreateInfo*>(infoBytes);
    GpuProgram* program = run.client->CreateGpuProgram(kGpuProgramTypeUnknown, code, sizeof(code), info);
    EXPECT_EQ(program, reinterpret_cast<GpuProgram*>(&run.device.programBytes));
    EXPECT_EQ(run.device.programBytes, std::vector<uint8_t>(code, code + sizeof(code))) << "a copy of the bytes travelled";
    EXPECT_NE(run.device.ThreadOf("CreateGpuProgram"), Thread::CurrentId());

    EXPECT_EQ(run.client->GetNativeDevicePointer(), &run.device);
    EXPECT_EQ(run.device.ThreadOf("GetNativeDevicePointer"), Thread::CurrentId()) << "asked while the caller holds the device";
}

// The render thread points the back-buffer records at the back end's surfaces each time it
// replays a display change, while the recording thread measures the active target through
// them (its record of the back buffer holds no size of its own): every measure reads the back
// end's surface, never a pointer caught mid-store.
TEST(ClientRecordingWaits, TheBackBufferIsMeasuredWhileTheRenderThreadRepointsIt)
{
    RecordingClient run;
    RenderTargetsDesc targets;
    targets.colors[0] = run.client->GetBackBufferColorSurface();
    targets.depth = run.client->GetBackBufferDepthSurface();
    run.client->SetRenderTargets(targets);
    run.client->FinishRendering();
    ASSERT_EQ(targets.colors[0]->width, 0);
    const int width = run.client->GetActiveRenderSurfaceWidth();
    CrossThreadStream& stream = *run.client->GetCommandStream();
    int differing = 0;
    for (int i = 0; i < 2000; ++i)
    {
        run.client->SetActiveDisplay(0);
        stream.WriteSubmitData();
        differing += run.client->GetActiveRenderSurfaceWidth() != width ? 1 : 0;
    }
    run.client->FinishRendering();
    EXPECT_EQ(differing, 0);
}

// While commands are recorded the back buffer measures the size the client was given on resize,
// before the render thread has replayed the frame's validity check that gives the back end that
// size, and without reading the back end's surfaces, which the render thread rewrites at every
// check; a graphics job's client measures its primary's. Forwarded, the back end's surface answers.
TEST(ClientRecordingWaits, TheBackBufferMeasuresTheSizeGivenOnResize)
{
    RecordingClient run;
    run.device.screenWidth = 320;
    run.device.screenHeight = 240;
    run.client->SetBackBufferSize(320, 240);
    EXPECT_TRUE(run.client->IsValidState());
    RenderTargetsDesc targets;
    targets.colors[0] = run.client->GetBackBufferColorSurface();
    targets.depth = run.client->GetBackBufferDepthSurface();
    run.client->SetRenderTargets(targets);
    run.client->FinishRendering();
    ASSERT_EQ(targets.colors[0]->width, 0) << "the client's record of the back buffer holds no size";
    EXPECT_EQ(run.client->GetActiveRenderSurfaceWidth(), 320);
    EXPECT_EQ(run.client->GetActiveRenderSurfaceHeight(), 240);

    // The render thread holds a present while the window grows: the check that gives the back
    // end the new size is recorded, not replayed, when the frame measures its target.
    run.device.holdPresents = true;
    run.client->PresentFrame(-1);
    run.device.screenWidth = 800;
    run.device.screenHeight = 600;
    run.client->SetBackBufferSize(800, 600);
    EXPECT_TRUE(run.client->IsValidState());
    run.client->SetRenderTargets(targets);
    EXPECT_EQ(run.client->GetActiveRenderSurfaceWidth(), 800);
    EXPECT_EQ(run.client->GetActiveRenderSurfaceHeight(), 600);
    run.client->SetViewport(RectInt(0, 0, 800, 600));
    EXPECT_TRUE(run.client->IsViewportFullTarget());
    EXPECT_EQ(run.device.presentsDone.load(), 0) << "nothing after the present was replayed";

    GfxDeviceClient job(kMemGfxDevice, kGfxDeviceClientPrimary, 0u);
    job.CopyContextDataFrom(*run.client);
    EXPECT_EQ(job.GetBackBufferWidth(), 800);
    EXPECT_EQ(job.GetBackBufferHeight(), 600);

    run.device.holdPresents = false;
    run.device.presentLatch.Signal(1);
    run.client->FinishRendering();
    RenderSurfaceHandle backendColor = run.device.GetBackBufferColorSurface();
    ASSERT_NE(backendColor, nullptr);
    EXPECT_EQ(backendColor->width, 800) << "the back end took the size at the replayed check";

    // Forwarded, the calling thread holds the back end and its surface answers.
    run.client->AcquireThreadOwnership();
    run.client->SetBackBufferSize(64, 64);
    EXPECT_EQ(run.client->GetActiveRenderSurfaceWidth(), 800);
    EXPECT_EQ(run.client->GetActiveRenderSurfaceHeight(), 600);
    run.client->ReleaseThreadOwnership();
}

// Fences count from 1 and skip 0 when they wrap; a fence not yet given out is refused.
TEST(ClientRecordingWaits, CpuFences)
{
    RecordingClient run;
    EXPECT_EQ(run.client->GetNextCpuFence(), 1u);
    EXPECT_EQ(run.client->InsertCpuFence(), 1u);
    EXPECT_EQ(run.client->InsertCpuFence(), 2u);
    run.client->WaitOnCpuFence(2);
    EXPECT_EQ(run.client->GetWorker()->GetCpuFenceCounter(), 2u) << "the render thread reached the fence";
    {
        test::LogCapture log;
        run.client->WaitOnCpuFence(3);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "CPU fence is invalid or very old!");
    }

    // Both counters preset to -1: the next fence is 1 on both sides.
    RecordingClient wrapped;
    wrapped.client->FinishRendering();
    wrapped.client->GetWorker()->SetCpuFenceCounterForTesting(0xFFFFFFFFu);
    wrapped.client->SetCpuFenceCounterForTesting(-1);
    EXPECT_EQ(wrapped.client->GetNextCpuFence(), 1u);
    EXPECT_EQ(wrapped.client->InsertCpuFence(), 1u);
    wrapped.client->WaitOnCpuFence(1);
    EXPECT_EQ(wrapped.client->GetWorker()->GetCpuFenceCounter(), 1u);
}

// Two presents without a frame between them ask for one signal; the next frame waits for the
// first present, once.
TEST(ClientRecordingWaits, BeginFrameWaitsForThePreviousPresentOnce)
{
    RecordingClient run;
    run.device.holdPresents = true;
    run.client->BeginFrame();
    run.client->EndFrame();
    run.client->PresentFrame(-1);
    run.client->PresentFrame(-1);
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        released = true;
        run.device.presentLatch.Signal(2);
    });
    run.client->BeginFrame();
    EXPECT_TRUE(released.load()) << "the frame waited for the held present";
    EXPECT_GE(run.device.presentsDone.load(), 1);
    releaser.join();
    run.client->EndFrame();
    const auto start = std::chrono::steady_clock::now();
    run.client->BeginFrame();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40)) << "no present pending: no wait";
    run.client->EndFrame();
}

// Nested ownership hands the device over once each way; a release without an acquire is an
// error that changes nothing.
TEST(ClientRecordingWaits, NestedOwnershipHandsTheDeviceOverOnce)
{
    RecordingClient run;
    run.client->FinishRendering();
    const int releasesBefore = run.device.Count("ReleaseThreadOwnership");
    run.client->AcquireThreadOwnership();
    run.client->AcquireThreadOwnership();
    EXPECT_FALSE(run.client->IsRecordingCommands());
    EXPECT_TRUE(IsBackendGfxDeviceOwnerThread());
    run.client->ReleaseThreadOwnership();
    EXPECT_FALSE(run.client->IsRecordingCommands()) << "the inner release only counts";
    run.client->ReleaseThreadOwnership();
    EXPECT_TRUE(run.client->IsRecordingCommands());
    EXPECT_FALSE(IsBackendGfxDeviceOwnerThread());
    // Render thread gives up, caller takes, caller gives up: one render-thread release.
    EXPECT_EQ(run.device.Count("ReleaseThreadOwnership"), releasesBefore + 2);

    test::LogCapture log;
    const uint32_t position = run.client->GetCommandStream()->GetWritePosition();
    run.client->ReleaseThreadOwnership();
    EXPECT_EQ(run.client->GetCommandStream()->GetWritePosition(), position) << "nothing recorded";
    EXPECT_TRUE(run.client->IsRecordingCommands());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "ReleaseThreadOwnership without AcquireThreadOwnership");
}

// With a render thread the validity question hands no device over: the back end is asked on
// the render thread where the question stands among the commands, and the answer is the one
// the render thread noted last, so a lost device shows one question later. Recovering it
// borrows the device, and the answer of the handling is the next one given.
TEST(ClientRecordingWaits, ValidityQuestionsAreAskedOnTheRenderThreadWithoutAHandOver)
{
    RecordingClient run;
    run.client->FinishRendering();
    const int acquiresBefore = run.device.Count("AcquireThreadOwnership");
    for (int frame = 0; frame < 3; ++frame)
    {
        for (int question = 0; question < 4; ++question)
            EXPECT_TRUE(run.client->IsValidState());
        run.client->BeginFrame();
        EXPECT_TRUE(run.client->IsValidState());
        run.client->EndFrame();
        run.client->PresentFrame(-1);
    }
    run.client->FinishRendering();
    EXPECT_EQ(run.device.Count("IsValidState"), 15) << "each question is asked of the back end";
    EXPECT_EQ(run.device.Count("AcquireThreadOwnership"), acquiresBefore) << "and none hands the device over";
    EXPECT_NE(run.device.ThreadOf("IsValidState"), Thread::CurrentId());
    EXPECT_TRUE(run.client->IsRecordingCommands());

    run.device.valid = false;
    EXPECT_TRUE(run.client->IsValidState()) << "the render thread has not asked yet";
    run.client->FinishRendering();
    EXPECT_FALSE(run.client->IsValidState());
    EXPECT_FALSE(run.client->HandleInvalidState());
    EXPECT_EQ(run.device.Count("HandleInvalidState"), 1);
    EXPECT_GT(run.device.Count("AcquireThreadOwnership"), acquiresBefore) << "handling borrows the device";
    run.device.valid = true;
    EXPECT_TRUE(run.client->HandleInvalidState()) << "the failed handling's answer stood, so it handles again";
    EXPECT_EQ(run.device.Count("HandleInvalidState"), 2);
    EXPECT_TRUE(run.client->IsValidState()) << "the handling's answer";
    EXPECT_TRUE(run.client->IsRecordingCommands());
}

// A call that waits for an answer no render thread gives is refused with a neutral answer.
TEST(ClientRecordingWaits, WaitingCallsWithoutARenderThreadAreRefused)
{
    RecordingClient run(false);
    test::LogCapture log;
    const uint32_t position = run.client->GetCommandStream()->GetWritePosition();
    uint8_t pixels[16] = {};
    EXPECT_FALSE(run.client->CaptureScreenshot(RectInt{0, 0, 2, 2}, pixels));
    run.client->FinishRendering();
    // A sparse texture without storage: a tile of no extent, never the 1 x 1 of a device without tiles.
    const SparseTextureInfo tile = run.client->CreateSparseTexture(5, 256, 256, static_cast<GraphicsFormat>(8), 1);
    EXPECT_EQ(tile.tileWidth, 0);
    EXPECT_EQ(tile.tileHeight, 0);
    EXPECT_EQ(run.client->GetCommandStream()->GetWritePosition(), position);
    EXPECT_EQ(log.Messages().size(), 3u);
}

// Time the main thread spent blocked on a full ring comes off its frame time.
TEST(ClientRecordingStall, TheFrameTimeShrinksByTheMeasuredStall)
{
    RecordingClient run(true, 64 * 1024);
    run.client->FinishRendering();
    run.device.slowMatrices = true;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    run.client->ResetFrameStats();
    run.client->BeginFrameStats();
    const auto start = std::chrono::steady_clock::now();
    // 4,000 matrices of 68 bytes: four times the ring, each taking the render thread 2.5 ms.
    for (int i = 0; i < 4000 && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300); ++i)
        run.client->SetWorldMatrix(matrix);
    run.device.slowMatrices = false;
    run.client->EndFrameStats();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double stalled = static_cast<double>(GetMainThreadStallMicroseconds()) * 1e-6;
    EXPECT_GT(stalled, 0.05) << "the ring filled";
    const double reported = run.client->GetFrameStats().mainThreadSeconds;
    EXPECT_NEAR(reported, wall - stalled, 0.0005) << "the frame less the stall";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

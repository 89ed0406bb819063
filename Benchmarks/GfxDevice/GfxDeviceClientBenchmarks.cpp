// The recording client of threading mode 2. Replay: 10^7 SetBlendState calls made on the client,
// recorded into its ring and replayed by its render thread into a device that only counts
// them, beside the bare loop moving the same 16 bytes per command through a ring to a second
// thread (the same publishing every 64 commands), and beside the same calls made directly on
// the device (mode 0, printed as "Direct"). Finish: the client's FinishRendering round trip
// beside a bare semaphore ping-pong between two threads. Frame: one frame of a small scene's
// device calls (targets, clear, 200 draws of state, matrices and shaders, present) on the null
// device, main-thread time through the client (mode 2) beside the same calls made directly.
// Idle: an idle game's frames at 60 per second through the client, the CPU its render thread
// takes (from /proc), beside a thread woken as often that only blocks on a semaphore again.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Foundation/Threads/Semaphore.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Benchmarks/GfxDevice/BenchmarkRingPeer.h"
#include "Benchmarks/Support/BenchmarkThreadedClient.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr uint32_t kCalls = 10000000;
constexpr uint32_t kRingSize = 8u << 20;
constexpr uint32_t kPublishEvery = 64;

class CountingBlendDevice final : public NullGfxDevice
{
public:
    void SetBlendState(const DeviceBlendState* state) override
    {
        ++blendSets;
        last = state;
    }
    // Read only after FinishRendering, which orders the render thread's writes before it.
    uint64_t blendSets = 0;
    const DeviceBlendState* last = nullptr;
};

using benchmarks::ThreadedClient;

void ClientReplayMorix(benchmark::State& state)
{
    CountingBlendDevice device;
    ThreadedClient threaded(device);
    GfxDevice& client = *threaded.client;
    const DeviceBlendState* blend = client.CreateBlendState(GfxBlendState());
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kCalls; ++i)
            client.SetBlendState(blend);
        client.FinishRendering();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCalls);
    benchmark::DoNotOptimize(device.blendSets);
}

void ClientReplayPeer(benchmark::State& state) { benchmarks::RunBareRingPeer(state, kRingSize, kCalls, kPublishEvery); }

void ClientReplayDirect(benchmark::State& state)
{
    CountingBlendDevice device;
    GfxDevice* pointer = &device;
    // The calls stay virtual, as a caller holding the device pointer makes them.
    benchmark::DoNotOptimize(pointer);
    GfxDevice& direct = *pointer;
    const DeviceBlendState* blend = direct.CreateBlendState(GfxBlendState());
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kCalls; ++i)
            direct.SetBlendState(blend);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCalls);
    benchmark::DoNotOptimize(device.blendSets);
}

void ClientFinishRenderingMorix(benchmark::State& state)
{
    NullGfxDevice device;
    ThreadedClient threaded(device);
    for (auto _ : state)
        threaded.client->FinishRendering();
}

void ClientFinishRenderingPeer(benchmark::State& state)
{
    Semaphore request;
    Semaphore answer;
    std::atomic<bool> quit{false};
    std::thread partner([&] {
        for (;;)
        {
            request.WaitForSignal();
            if (quit.load())
                return;
            answer.Signal();
        }
    });
    for (auto _ : state)
    {
        request.Signal();
        answer.WaitForSignal();
    }
    quit = true;
    request.Signal();
    partner.join();
}

// The device calls of one frame of a small scene: 200 objects, each with its states, world
// matrix and program binding, then a draw.
void DrawSceneFrame(GfxDevice& device, const DeviceBlendState* blend, const DeviceDepthState* depth, const DeviceRasterState* raster)
{
    device.BeginFrame();
    device.SetViewport(RectInt(0, 0, 320, 240));
    device.Clear(kGfxClearAll, ColorRGBA(0.2f, 0.3f, 0.4f, 1.0f), 1.0f, 0);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    device.SetViewMatrix(matrix);
    device.SetProjectionMatrix(matrix);
    GpuProgramBindings bindings;
    for (int object = 0; object < 200; ++object)
    {
        matrix[12] = static_cast<float>(object);
        device.SetWorldMatrix(matrix);
        device.SetBlendState(blend);
        device.SetDepthState(depth);
        device.SetRasterState(raster);
        device.SetShadersMainThread(bindings, nullptr);
        device.DrawNullGeometry(kPrimitiveTriangles, 36, 1);
    }
    device.EndFrame();
    device.PresentFrame(-1);
}

void ClientFrameMorix(benchmark::State& state)
{
    NullGfxDevice device;
    ThreadedClient threaded(device);
    GfxDevice& client = *threaded.client;
    const DeviceBlendState* blend = client.CreateBlendState(GfxBlendState());
    const DeviceDepthState* depth = client.CreateDepthState(GfxDepthState());
    const DeviceRasterState* raster = client.CreateRasterState(GfxRasterState());
    for (auto _ : state)
        DrawSceneFrame(client, blend, depth, raster);
    client.FinishRendering();
}

void ClientFramePeer(benchmark::State& state)
{
    NullGfxDevice device;
    const DeviceBlendState* blend = device.CreateBlendState(GfxBlendState());
    const DeviceDepthState* depth = device.CreateDepthState(GfxDepthState());
    const DeviceRasterState* raster = device.CreateRasterState(GfxRasterState());
    for (auto _ : state)
        DrawSceneFrame(device, blend, depth, raster);
}

// CPU time of every thread of the process but the calling one, in nanoseconds, from the
// scheduler's account in /proc (the first field of each task's schedstat).
uint64_t OtherThreadsCpuNanoseconds()
{
    const std::string self = std::to_string(static_cast<long>(::gettid()));
    uint64_t total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        if (task.path().filename() == self)
            continue;
        std::ifstream stat(task.path() / "schedstat");
        uint64_t runtime = 0;
        if (stat >> runtime)
            total += runtime;
    }
    return total;
}

constexpr int kIdleFrames = 30; // half a second at 60 frames per second

// 30 frames at 60 per second of an idle game (a frame's begin, end and present, then sleeping
// to the next frame's start): the CPU the other threads used, as the benchmark's time, and
// the share of a core as a counter.
template<class Frame>
void RunIdleFrames(benchmark::State& state, Frame frame)
{
    double total = 0.0;
    for (auto _ : state)
    {
        const uint64_t before = OtherThreadsCpuNanoseconds();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kIdleFrames; ++i)
        {
            frame();
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667) * (i + 1));
        }
        const double seconds = static_cast<double>(OtherThreadsCpuNanoseconds() - before) * 1e-9;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double wall = static_cast<double>(state.iterations()) * (kIdleFrames / 60.0);
    state.counters["core_percent"] = wall > 0.0 ? total / wall * 100.0 : 0.0;
}

void ClientIdleMorix(benchmark::State& state)
{
    NullGfxDevice device;
    ThreadedClient threaded(device);
    GfxDevice& client = *threaded.client;
    RunIdleFrames(state, [&] {
        client.BeginFrame();
        client.EndFrame();
        client.PresentFrame(-1);
    });
    client.FinishRendering();
}

void ClientIdlePeer(benchmark::State& state)
{
    Semaphore wake;
    std::atomic<bool> quit{false};
    std::thread blocked([&] {
        for (;;)
        {
            wake.WaitForSignal();
            if (quit.load())
                return;
        }
    });
    RunIdleFrames(state, [&] { wake.Signal(); });
    quit = true;
    wake.Signal();
    blocked.join();
}

BENCHMARK(ClientReplayMorix)->Name("GfxClientRecordedReplay/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ClientReplayPeer)->Name("GfxClientRecordedReplay/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ClientReplayDirect)->Name("GfxClientRecordedReplay/Direct")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ClientFinishRenderingMorix)->Name("GfxClientFinishRendering/Morix")->UseRealTime();
BENCHMARK(ClientFinishRenderingPeer)->Name("GfxClientFinishRendering/Peer")->UseRealTime();
BENCHMARK(ClientFrameMorix)->Name("GfxClientSceneFrame/Morix");
BENCHMARK(ClientFramePeer)->Name("GfxClientSceneFrame/Peer");
BENCHMARK(ClientIdleMorix)->Name("GfxClientIdleRenderThread/Morix")->UseManualTime()->Iterations(morix::bench::Runs(4))->Unit(benchmark::kMicrosecond);
BENCHMARK(ClientIdlePeer)->Name("GfxClientIdleRenderThread/Peer")->UseManualTime()->Iterations(morix::bench::Runs(4))->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// The recording client of threading mode 2. Replay: 10^7 SetBlendState calls made on the client,
// recorded into its ring and replayed by its render thread into a device that only counts
// them, beside the bare loop moving the same 16 bytes per command through a ring to a second
// thread (the same publishing every 64 commands), and beside the same calls made directly on
// the device (mode 0, printed as "Direct"). Finish: the client's FinishRendering round trip
// beside a bare semaphore ping-pong between two threads. Frame: one frame of a small scene's
// device calls (targets, clear, 200 draws of state, matrices and shaders, present) on the null
// device, main-thread time through the client (mode 2) beside the same calls made directly.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Threads/CrossThreadStream.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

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

// A mode-2 client with its render thread in front of a device it does not destroy.
struct ThreadedClient
{
    explicit ThreadedClient(GfxDevice& device)
    {
        owner = GetBackendGfxDeviceOwnerThread();
        SetGfxThreadingMode(kGfxThreadingModeThreaded);
        client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, 0u, kRingSize);
        client->AttachBackend(&device);
        client->StartRenderThread();
    }
    ~ThreadedClient()
    {
        client.reset();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        SetBackendGfxDeviceOwnerThread(owner);
    }
    std::unique_ptr<GfxDeviceClient> client;
    ThreadId owner{};
};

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

void ClientReplayPeer(benchmark::State& state)
{
    CrossThreadStream ring(CrossThreadStream::kModeRing, kRingSize, kMemDefault);
    uint64_t sum = 0;
    for (auto _ : state)
    {
        std::thread reader([&] {
            for (uint32_t i = 0; i < kCalls; ++i)
            {
                const auto* bytes = static_cast<const uint64_t*>(ring.ReadBytes(16, 8));
                sum += bytes[1];
                if ((i + 1) % kPublishEvery == 0)
                    ring.ReadReleaseData();
            }
            ring.ReadReleaseData();
        });
        for (uint32_t i = 0; i < kCalls; ++i)
        {
            auto* bytes = static_cast<uint64_t*>(ring.WriteAllocate(16, 8));
            bytes[0] = 10012;
            bytes[1] = i;
            if ((i + 1) % kPublishEvery == 0)
                ring.WriteSubmitData();
        }
        ring.WriteSubmitData();
        reader.join();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCalls);
    benchmark::DoNotOptimize(sum);
}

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

BENCHMARK(ClientReplayMorix)->Name("GfxClientRecordedReplay/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ClientReplayPeer)->Name("GfxClientRecordedReplay/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ClientReplayDirect)->Name("GfxClientRecordedReplay/Direct")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ClientFinishRenderingMorix)->Name("GfxClientFinishRendering/Morix")->UseRealTime();
BENCHMARK(ClientFinishRenderingPeer)->Name("GfxClientFinishRendering/Peer")->UseRealTime();
BENCHMARK(ClientFrameMorix)->Name("GfxClientSceneFrame/Morix");
BENCHMARK(ClientFramePeer)->Name("GfxClientSceneFrame/Peer");
} // namespace

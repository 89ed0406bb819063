// The render thread's command stream. Replay: SetBlendState commands recorded by the
// benchmark thread and replayed by the render thread into a device that only counts them,
// beside a bare loop moving the same 16 bytes per command through an 8 MiB ring with the same
// publishing (the writer every 64 commands, the reader every 64). Recording: one 16-byte
// command into the ring beside a memcpy of 16 bytes. Streaming: 5 MiB through the ring to the
// render thread beside one memcpy of 5 MiB. Done: a synchronous command's round trip beside a
// bare semaphore ping-pong between the same two threads.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Foundation/Threads/Semaphore.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Benchmarks/GfxDevice/BenchmarkRingPeer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr uint32_t kRingSize = 8u << 20;
constexpr uint32_t kCommands = 10000000;
constexpr uint32_t kPublishEvery = 64;

// The null device, counting the state sets and keeping the last constant data it got.
class CountingDevice : public NullGfxDevice
{
public:
    void SetBlendState(const DeviceBlendState* state) override
    {
        ++blendSets;
        last = state;
    }
    void UpdateConstantBuffer(uint64_t, const void* data, size_t size) override
    {
        received += size;
        if (data != nullptr && size != 0)
            firstByte = static_cast<const uint8_t*>(data)[0];
    }
    uint64_t blendSets = 0;
    uint64_t received = 0;
    uint8_t firstByte = 0;
    const DeviceBlendState* last = nullptr;
};

// A render thread over its own ring, replaying into a counting device it does not destroy.
struct RenderThread
{
    RenderThread() : ring(CrossThreadStream::kModeRing, kRingSize, kMemDefault), worker(&ring)
    {
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        worker.AttachBackend(static_cast<GfxDevice*>(&device));
        worker.StartThread();
    }
    ~RenderThread()
    {
        WriteGfxCmd_Quit(ring);
        ring.WriteSubmitData();
        worker.WaitForDone();
    }
    void Sync()
    {
        bool valid = false;
        WriteGfxCmd_HandleInvalidState(ring, &valid);
        ring.WriteSubmitData();
        worker.WaitForDone();
    }

    CountingDevice device;
    CrossThreadStream ring;
    GfxDeviceWorker worker;
};

void CommandReplayMorix(benchmark::State& state)
{
    RenderThread thread;
    ClientBlendState record;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kCommands; ++i)
        {
            WriteGfxCmd_SetBlendState(thread.ring, &record);
            if ((i + 1) % kPublishEvery == 0)
                thread.ring.WriteSubmitData();
        }
        thread.Sync();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCommands);
    benchmark::DoNotOptimize(thread.device.blendSets);
}

void CommandReplayPeer(benchmark::State& state) { benchmarks::RunBareRingPeer(state, kRingSize, kCommands, kPublishEvery); }

// Recording alone: the ring is drained on the same thread outside the timed part.
constexpr uint32_t kRecordBatch = (kRingSize / 2) / 16;

void CommandRecordMorix(benchmark::State& state)
{
    CrossThreadStream ring(CrossThreadStream::kModeRing, kRingSize, kMemDefault);
    ClientBlendState record;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kRecordBatch; ++i)
            WriteGfxCmd_SetBlendState(ring, &record);
        state.PauseTiming();
        ring.WriteSubmitData();
        for (uint32_t i = 0; i < kRecordBatch; ++i)
            benchmark::DoNotOptimize(ring.ReadBytes(16, 8));
        ring.ReadReleaseData();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecordBatch);
}

void CommandRecordPeer(benchmark::State& state)
{
    std::unique_ptr<uint8_t[]> ring(new uint8_t[kRingSize]);
    uint64_t command[2] = {10012, 0};
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ring.get());
        uint32_t position = 0;
        for (uint32_t i = 0; i < kRecordBatch; ++i)
        {
            command[1] = i;
            std::memcpy(ring.get() + position, command, 16);
            position += 16;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecordBatch);
}

constexpr uint32_t kStreamedBytes = 5u << 20;

void StreamedPayloadMorix(benchmark::State& state)
{
    RenderThread thread;
    std::vector<uint8_t> payload(kStreamedBytes, 0x42);
    for (auto _ : state)
    {
        WriteGfxCmd_UpdateConstantBuffer(thread.ring, 1, payload.data(), payload.size());
        thread.Sync();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamedBytes);
    benchmark::DoNotOptimize(thread.device.firstByte);
}

void StreamedPayloadPeer(benchmark::State& state)
{
    std::vector<uint8_t> payload(kStreamedBytes, 0x42);
    std::vector<uint8_t> destination(kStreamedBytes);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(destination.data());
        benchmark::DoNotOptimize(payload.data());
        std::memcpy(destination.data(), payload.data(), kStreamedBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamedBytes);
}

void DoneRoundTripMorix(benchmark::State& state)
{
    RenderThread thread;
    for (auto _ : state)
        thread.Sync();
}

void DoneRoundTripPeer(benchmark::State& state)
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

BENCHMARK(CommandReplayMorix)->Name("GfxCommandReplay/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CommandReplayPeer)->Name("GfxCommandReplay/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CommandRecordMorix)->Name("GfxCommandRecord/Morix");
BENCHMARK(CommandRecordPeer)->Name("GfxCommandRecord/Peer");
BENCHMARK(StreamedPayloadMorix)->Name("GfxCommandStreamedPayload/Morix")->UseRealTime();
BENCHMARK(StreamedPayloadPeer)->Name("GfxCommandStreamedPayload/Peer")->UseRealTime();
BENCHMARK(DoneRoundTripMorix)->Name("GfxCommandDoneRoundTrip/Morix")->UseRealTime();
BENCHMARK(DoneRoundTripPeer)->Name("GfxCommandDoneRoundTrip/Peer")->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

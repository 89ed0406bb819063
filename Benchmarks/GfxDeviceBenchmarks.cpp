// The graphics device layer: the calling thread's device, which render code asks for on every
// draw, beside a bare thread-local read of a pointer.

#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
thread_local morix::GfxDevice* t_PeerDevice = nullptr;

void CurrentGfxDeviceMorix(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
            benchmark::DoNotOptimize(morix::CurrentGfxDevice());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}

void CurrentGfxDevicePeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
        {
            benchmark::DoNotOptimize(&t_PeerDevice);
            benchmark::DoNotOptimize(t_PeerDevice);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
} // namespace

BENCHMARK(CurrentGfxDeviceMorix)->Name("CurrentGfxDevice/Morix");
BENCHMARK(CurrentGfxDevicePeer)->Name("CurrentGfxDevice/Peer");

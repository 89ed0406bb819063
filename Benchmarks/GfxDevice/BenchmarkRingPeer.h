#pragma once
// The bare-ring peer of the command-stream benchmarks: 16-byte commands (an id and a value)
// written by this thread into a cross-thread ring and read by a second one, published every
// publishEvery commands, with nothing of the device layer between them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/CrossThreadStream.h"

namespace morix::benchmarks
{
inline void RunBareRingPeer(benchmark::State& state, uint32_t ringSize, uint32_t commands, uint32_t publishEvery)
{
    CrossThreadStream ring(CrossThreadStream::kModeRing, ringSize, kMemDefault);
    uint64_t sum = 0;
    for (auto _ : state)
    {
        std::thread reader([&] {
            for (uint32_t i = 0; i < commands; ++i)
            {
                const auto* bytes = static_cast<const uint64_t*>(ring.ReadBytes(16, 8));
                sum += bytes[1];
                if ((i + 1) % publishEvery == 0)
                    ring.ReadReleaseData();
            }
            ring.ReadReleaseData();
        });
        for (uint32_t i = 0; i < commands; ++i)
        {
            auto* bytes = static_cast<uint64_t*>(ring.WriteAllocate(16, 8));
            bytes[0] = 10012;
            bytes[1] = i;
            if ((i + 1) % publishEvery == 0)
                ring.WriteSubmitData();
        }
        ring.WriteSubmitData();
        reader.join();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * commands);
    benchmark::DoNotOptimize(sum);
}
} // namespace morix::benchmarks

// The value packer writing 1,000,000 delta-compressed Vector3f values (every other one unchanged
// against the previous state), beside the same floats written raw into a bit stream.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/LegacyNetworking/BitStreamSerializer.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Prepares a previous state and a list of current vectors once, then lets RunPairedRow time two
// ways of writing the list. The engine lambda packs each vector against the previous state and
// collects the new state, while the peer lambda writes the three components with no comparison.
// Each run starts with an empty stream.
int VectorCount() { return morix::bench::Size(1'000'000, 1'000); }

void BM_DeltaVectors(benchmark::State& state)
{
    const int count = VectorCount();
    std::vector<morix::Vector3f> values(static_cast<size_t>(count));
    // Each vector takes 12 bytes, three floats of 4, so vector i starts at byte i * 12.
    std::vector<uint8_t> previous(static_cast<size_t>(count) * 12);
    for (int i = 0; i < count; ++i)
    {
        const morix::Vector3f old(static_cast<float>(i), static_cast<float>(i) * 0.5f, -static_cast<float>(i));
        std::memcpy(previous.data() + static_cast<size_t>(i) * 12, &old, 12);
        // Odd entries change in x and z but keep y. For i = 3 the old value is (3, 1.5, -3) and
        // the new one (4, 1.5, -5), differences far above the 0.01 passed to Serialize.
        values[static_cast<size_t>(i)] = i % 2 == 0 ? old : morix::Vector3f(old.x + 1.0f, old.y, old.z - 2.0f);
    }
    morix::dynamic_array<uint8_t> newState(morix::kMemDynamicArray);
    auto engine = [&] {
        peernet::BitStream stream;
        // The buffer outlives the run, so what the last run collected must go before a new packer
        // receives it.
        newState.clear();
        morix::BitStreamSerializer packer(stream, &newState, previous.data(), static_cast<int32_t>(previous.size()), false);
        for (morix::Vector3f& value : values)
            packer.Serialize(value, 0.01f);
        benchmark::DoNotOptimize(stream.GetData());
    };
    auto peer = [&] {
        peernet::BitStream stream;
        for (const morix::Vector3f& value : values)
        {
            stream.Write(value.x);
            stream.Write(value.y);
            stream.Write(value.z);
        }
        benchmark::DoNotOptimize(stream.GetData());
    };
    morix::bench::RunPairedRow(state, engine, peer);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_DeltaVectors)->Name("PackerDeltaVector3f_1M/Morix")->Unit(benchmark::kMillisecond)->UseManualTime();

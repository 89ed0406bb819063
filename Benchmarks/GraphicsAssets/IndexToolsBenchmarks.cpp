// The index tools' radix sorter on a million keys beside std::stable_sort of the same key
// indices (both answer the stable order of the keys).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/IndexTools/RadixSorter.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr uint32_t kKeyCount = 1000000;

std::vector<uint32_t> MakeKeys()
{
    std::mt19937 random(11);
    std::vector<uint32_t> keys(kKeyCount);
    for (uint32_t& key : keys)
        key = random();
    return keys;
}

void RadixSortMorix(benchmark::State& state)
{
    const std::vector<uint32_t> keys = MakeKeys();
    for (auto _ : state)
    {
        // A fresh sorter each time: a kept one would find the keys sorted.
        morix::RadixSorter sorter;
        benchmark::DoNotOptimize(sorter.Sort(keys.data(), kKeyCount, false));
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}

void RadixSortPeer(benchmark::State& state)
{
    const std::vector<uint32_t> keys = MakeKeys();
    for (auto _ : state)
    {
        std::vector<uint32_t> order(kKeyCount);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}
} // namespace

BENCHMARK(RadixSortMorix)->Name("RadixSort/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(RadixSortPeer)->Name("RadixSort/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

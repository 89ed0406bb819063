// The 2D solver's small-block allocator beside glibc's malloc and free on the same sizes: 1M
// blocks of 16 to 640 bytes taken, then given back, with the allocator kept across iterations
// as a world keeps its own (its chunks are reused from the free lists after the first round).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr size_t kBlockCount = 1 << 20;

const std::vector<int32_t>& MixedSizes()
{
    static const std::vector<int32_t> sizes = [] {
        std::mt19937 random(294);
        std::uniform_int_distribution<int32_t> size(16, 640);
        std::vector<int32_t> values(kBlockCount);
        for (int32_t& value : values)
            value = size(random);
        return values;
    }();
    return sizes;
}

void BM_Physics2DBlockAllocatorMorix(benchmark::State& state)
{
    const std::vector<int32_t>& sizes = MixedSizes();
    std::vector<void*> blocks(sizes.size());
    morix::b2BlockAllocator allocator;
    for (auto _ : state)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
            blocks[i] = allocator.Allocate(sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i = 0; i < sizes.size(); ++i)
            allocator.Free(blocks[i], sizes[i]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()));
}

void BM_Physics2DBlockAllocatorPeer(benchmark::State& state)
{
    const std::vector<int32_t>& sizes = MixedSizes();
    std::vector<void*> blocks(sizes.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
            blocks[i] = std::malloc(size_t(sizes[i]));
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i = 0; i < sizes.size(); ++i)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()));
}
} // namespace

BENCHMARK(BM_Physics2DBlockAllocatorMorix)->Name("BM_Physics2DBlockAllocator/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DBlockAllocatorPeer)->Name("BM_Physics2DBlockAllocator/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

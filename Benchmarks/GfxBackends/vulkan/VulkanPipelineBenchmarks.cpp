// The Vulkan pipeline lookups of a draw. Map hit: PipelineMap::GetOrCreate of a key that is
// there (XXH32 of the whole key, one probe, no lock), over 16 keys in turn, against
// absl::flat_hash_map::find of the same keys with the same hash. Unchanged key: the draw-time
// bind when the key equals the one bound last (a comparison of the key bytes, no hash), against
// memcmp of the key alone, its physical limit. Pipelines are stand-in handles: no driver runs.

#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstring>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineMap.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineProgram.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineState.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassCache.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kKeys = 16;

PipelineKey KeyNumber(int number)
{
    PipelineKey key;
    key.Clear();
    key.streamCount = 1;
    key.strides[0] = 32;
    key.variantMask = uint64_t(number) << 8;
    key.cullOverride = kPipelineCullFromState;
    return key;
}

VkPipeline StandIn(void*, const PipelineKey& key) { return reinterpret_cast<VkPipeline>(uintptr_t(0x1000 + key.variantMask)); }

PipelineMap& FilledMap()
{
    static PipelineMap* map = [] {
        static PipelineMap made;
        for (int i = 0; i < kKeys; ++i)
            made.GetOrCreate(KeyNumber(i), &StandIn, nullptr);
        return &made;
    }();
    return *map;
}

struct KeyHash
{
    size_t operator()(const PipelineKey& key) const { return XXH32(&key, sizeof(key), PipelineMap::kKeyHashSeed); }
};
struct KeyEqual
{
    bool operator()(const PipelineKey& a, const PipelineKey& b) const { return std::memcmp(&a, &b, sizeof(a)) == 0; }
};

void BM_VulkanPipelineMapHitMorix(benchmark::State& state)
{
    PipelineMap& map = FilledMap();
    std::vector<PipelineKey> keys;
    for (int i = 0; i < kKeys; ++i)
        keys.push_back(KeyNumber(i));
    int next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.GetOrCreate(keys[next], &StandIn, nullptr));
        next = (next + 1) & (kKeys - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_VulkanPipelineMapHitPeer(benchmark::State& state)
{
    absl::flat_hash_map<PipelineKey, VkPipeline, KeyHash, KeyEqual> map;
    std::vector<PipelineKey> keys;
    for (int i = 0; i < kKeys; ++i)
    {
        keys.push_back(KeyNumber(i));
        map[keys.back()] = StandIn(nullptr, keys.back());
    }
    int next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(keys[next])->second);
        next = (next + 1) & (kKeys - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// An unchanged draw: same key, same rectangles, the pipeline already bound.
void BM_VulkanUnchangedKeyMorix(benchmark::State& state)
{
    static PipelineProgram program;
    program.pipelines = &FilledMap();
    PipelineState current;
    current.Init();
    current.key = KeyNumber(3);
    current.key.program = &program;
    PipelineState applied = current;
    applied.boundPipeline = StandIn(nullptr, current.key);
    // Never asked: the key is the bound one.
    static VKRenderPassCache noPasses(VK_NULL_HANDLE);
    for (auto _ : state)
        benchmark::DoNotOptimize(BindPipelineAndDynamicState(applied, VK_NULL_HANDLE, current, noPasses));
    state.SetItemsProcessed(state.iterations());
}

void BM_VulkanUnchangedKeyPeer(benchmark::State& state)
{
    PipelineKey current = KeyNumber(3);
    PipelineKey last = current;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&current);
        benchmark::DoNotOptimize(std::memcmp(&current, &last, sizeof(current)) == 0);
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_VulkanPipelineMapHitMorix)->Name("VulkanPipelineMapHit/Morix");
BENCHMARK(BM_VulkanPipelineMapHitPeer)->Name("VulkanPipelineMapHit/Peer");
BENCHMARK(BM_VulkanUnchangedKeyMorix)->Name("VulkanUnchangedPipelineKey/Morix");
BENCHMARK(BM_VulkanUnchangedKeyPeer)->Name("VulkanUnchangedPipelineKey/Peer");
} // namespace MORIX_BENCHMARK_LOCAL

// The Vulkan render-state cache's hit, StateCache::FindOrCreate of a raster state that exists
// (the key rebuilt from the description, XXH32 of its 16 bytes, a probe under the shared side
// of the reader-writer lock), against std::unordered_map::find of the same key bytes under
// std::shared_mutex's shared lock, with the same hash. 64 states exist; each lookup asks for the
// next. One thread, and eight threads at once on one cache (items per second tell the scaling).

#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include "Runtime/GfxBackends/vulkan/Pipelines/DeviceStateCaches.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kStates = 64;

GfxRasterState StateNumber(int number)
{
    GfxRasterState state;
    state.depthBias = number;
    return state;
}

DeviceStateCaches& FilledCaches()
{
    static DeviceStateCaches* caches = [] {
        static DeviceStateCaches made;
        made.Create();
        for (int i = 0; i < kStates; ++i)
            made.FindOrCreate(StateNumber(i));
        return &made;
    }();
    return *caches;
}

struct KeyHash
{
    size_t operator()(const RasterStateDesc& key) const { return XXH32(&key, sizeof(key), 0x8f37154bu); }
};
struct KeyEqual
{
    bool operator()(const RasterStateDesc& a, const RasterStateDesc& b) const { return std::memcmp(&a, &b, sizeof(a)) == 0; }
};

struct PeerCache
{
    std::unordered_map<RasterStateDesc, const DeviceRasterState*, KeyHash, KeyEqual> map;
    std::shared_mutex mutex;
};

PeerCache& FilledPeer()
{
    static PeerCache* peer = [] {
        static PeerCache made;
        for (int i = 0; i < kStates; ++i)
            made.map.emplace(MakeRasterStateDesc(StateNumber(i)), FilledCaches().FindOrCreate(StateNumber(i)));
        return &made;
    }();
    return *peer;
}

void BM_VulkanStateCacheHitMorix(benchmark::State& state)
{
    DeviceStateCaches& caches = FilledCaches();
    GfxRasterState descriptions[kStates];
    for (int i = 0; i < kStates; ++i)
        descriptions[i] = StateNumber(i);
    int next = state.thread_index() % kStates;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(caches.FindOrCreate(descriptions[next]));
        next = (next + 1) % kStates;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_VulkanStateCacheHitPeer(benchmark::State& state)
{
    PeerCache& peer = FilledPeer();
    GfxRasterState descriptions[kStates];
    for (int i = 0; i < kStates; ++i)
        descriptions[i] = StateNumber(i);
    int next = state.thread_index() % kStates;
    for (auto _ : state)
    {
        // The same key building as the engine side.
        const RasterStateDesc key = MakeRasterStateDesc(descriptions[next]);
        std::shared_lock<std::shared_mutex> lock(peer.mutex);
        benchmark::DoNotOptimize(peer.map.find(key)->second);
        next = (next + 1) % kStates;
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_VulkanStateCacheHitMorix)->Name("VulkanStateCacheHit/Morix");
BENCHMARK(BM_VulkanStateCacheHitPeer)->Name("VulkanStateCacheHit/Peer");
BENCHMARK(BM_VulkanStateCacheHitMorix)->Name("VulkanStateCacheHit8Threads/Morix")->Threads(8)->UseRealTime();
BENCHMARK(BM_VulkanStateCacheHitPeer)->Name("VulkanStateCacheHit8Threads/Peer")->Threads(8)->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL

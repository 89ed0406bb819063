// The realtime GI scene mapping's renderer index over 100,000 renderers: lookups of random
// instance IDs, half of them absent, against std::unordered_map lookups of the same IDs; and
// building the index against std::sort plus std::unique of the same (ID, position) pairs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kRendererCount = 100000;
constexpr int kLookupCount = 4096;

// Kept for the whole process, so on the heap: on the main thread's temporary stack it pushed
// every later row's temporary memory past it.
struct MappingScene
{
    morix::EnlightenSceneMapping mapping{morix::kMemGI};
    std::unordered_map<int32_t, int32_t> peer;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<int32_t> lookups;
};

// Even instance IDs in a shuffled order, about one in fifty repeated; lookups draw an even
// (present) or odd (absent) ID at random.
// Made once and never destroyed: its engine arrays must not outlive the engine's allocators.
const MappingScene& GetScene()
{
    static const MappingScene& scene = *[] {
        MappingScene* made = new MappingScene;
        MappingScene& s = *made;
        std::mt19937 random(1234);
        std::vector<int32_t> ids(kRendererCount);
        for (int i = 0; i < kRendererCount; ++i)
            ids[size_t(i)] = 2 * (i + 1);
        std::shuffle(ids.begin(), ids.end(), random);
        for (int i = 0; i < kRendererCount; i += 50)
            ids[size_t(i)] = ids[size_t((i * 7919) % kRendererCount)];
        for (int i = 0; i < kRendererCount; ++i)
        {
            morix::EnlightenRendererInformation renderer;
            renderer.renderer = ids[size_t(i)];
            renderer.systemId = i;
            s.mapping.GetRenderers().push_back(renderer);
            s.peer.emplace(ids[size_t(i)], i);
            s.pairs.emplace_back(ids[size_t(i)], i);
        }
        s.mapping.BuildRendererIndex();
        std::uniform_int_distribution<int32_t> pick(1, 2 * kRendererCount);
        for (int i = 0; i < kLookupCount; ++i)
            s.lookups.push_back(pick(random));
        return made;
    }();
    return scene;
}

void FindRendererInformationMorix(benchmark::State& state)
{
    const MappingScene& scene = GetScene();
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t id : scene.lookups)
        {
            const morix::EnlightenRendererInformation* found = scene.mapping.FindRendererInformation(id);
            sum += found != nullptr ? found->systemId : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookupCount);
}

void FindRendererInformationPeer(benchmark::State& state)
{
    const MappingScene& scene = GetScene();
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t id : scene.lookups)
        {
            const auto found = scene.peer.find(id);
            sum += found != scene.peer.end() ? found->second : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookupCount);
}

void BuildRendererIndexMorix(benchmark::State& state)
{
    morix::EnlightenSceneMapping mapping(morix::kMemTempAlloc);
    mapping.GetRenderers() = GetScene().mapping.GetRenderers();
    for (auto _ : state)
    {
        mapping.BuildRendererIndex();
        benchmark::DoNotOptimize(mapping.FindRendererInformation(2));
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}

// The same pairs copied from the renderers each time, sorted (ID, then position: the lowest
// position first) and made unique by ID.
void BuildRendererIndexPeer(benchmark::State& state)
{
    const std::vector<std::pair<int32_t, int32_t>>& source = GetScene().pairs;
    std::vector<std::pair<int32_t, int32_t>> index;
    index.reserve(source.size());
    for (auto _ : state)
    {
        index.assign(source.begin(), source.end());
        std::sort(index.begin(), index.end());
        index.erase(std::unique(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.first == b.first; }), index.end());
        benchmark::DoNotOptimize(index.data());
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}

BENCHMARK(FindRendererInformationMorix)->Name("BM_FindRendererInformation100k/Morix");
BENCHMARK(FindRendererInformationPeer)->Name("BM_FindRendererInformation100k/Peer");
BENCHMARK(BuildRendererIndexMorix)->Name("BM_BuildRendererIndex100k/Morix");
BENCHMARK(BuildRendererIndexPeer)->Name("BM_BuildRendererIndex100k/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// Reflection probes: the per-node blend of 10,000 nodes over 64 probes beside a loop that only
// works out the 64 overlap volumes per node, and the registry's rebuild of 1,000 registered
// probes beside a plain copy of their records.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kNodeCount = 10000;
constexpr int kBlendProbeCount = 64;
constexpr int kRebuildProbeCount = 1000;

// Kept for the whole process, so on the heap: on the main thread's temporary stack it pushed
// every later row's temporary memory past it.
struct BlendScene
{
    morix::ReflectionProbeDataSet probes{morix::kMemRenderer};
    std::vector<morix::AABB> nodes;
};

// Probes of 10 to 30 units on a 100-unit square, nodes of 0.5 to 2 units among them, so that
// most nodes overlap one to three probes.
const BlendScene& GetBlendScene()
{
    static BlendScene* scene = [] {
        BlendScene* s = new BlendScene;
        morix::XorshiftRandom random(20261230u);
        for (int i = 0; i < kBlendProbeCount; ++i)
        {
            const morix::Vector3f centre(morix::RangedRandom(random, -50.0f, 50.0f), morix::RangedRandom(random, -5.0f, 5.0f),
                                         morix::RangedRandom(random, -50.0f, 50.0f));
            const float half = morix::RangedRandom(random, 5.0f, 15.0f);
            s->probes.bounds.push_back(morix::AABB(centre, morix::Vector3f(half, half, half)));
            morix::ReflectionProbeRecord record;
            record.textureID = i + 1;
            record.importance = static_cast<int32_t>(morix::RangedRandom(random, 0.0f, 2.99f));
            record.localToWorld.SetTranslate(centre);
            s->probes.data.push_back(record);
        }
        for (int i = 0; i < kNodeCount; ++i)
        {
            const morix::Vector3f centre(morix::RangedRandom(random, -55.0f, 55.0f), morix::RangedRandom(random, -5.0f, 5.0f),
                                         morix::RangedRandom(random, -55.0f, 55.0f));
            const float half = morix::RangedRandom(random, 0.25f, 1.0f);
            s->nodes.push_back(morix::AABB(centre, morix::Vector3f(half, half, half)));
        }
        return s;
    }();
    return *scene;
}

void BlendMorix(benchmark::State& state)
{
    const BlendScene& scene = GetBlendScene();
    morix::ReflectionProbeBlendData out;
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (const morix::AABB& node : scene.nodes)
        {
            scene.probes.ComputeBlendData(node, -1, -1, morix::kReflectionProbeUsageBlendProbes, out);
            sum += out.blendFactor;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNodeCount);
}

// Only the overlap volume of every probe with every node, written out by hand.
void BlendPeer(benchmark::State& state)
{
    const BlendScene& scene = GetBlendScene();
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (const morix::AABB& node : scene.nodes)
        {
            const morix::Vector3f nodeMin = node.GetMin(), nodeMax = node.GetMax();
            for (const morix::AABB& probe : scene.probes.bounds)
            {
                const morix::Vector3f probeMin = probe.GetMin(), probeMax = probe.GetMax();
                const float x = std::min(nodeMax.x, probeMax.x) - std::max(nodeMin.x, probeMin.x);
                const float y = std::min(nodeMax.y, probeMax.y) - std::max(nodeMin.y, probeMin.y);
                const float z = std::min(nodeMax.z, probeMax.z) - std::max(nodeMin.z, probeMin.z);
                if (x >= 0.0f && y >= 0.0f && z >= 0.0f)
                    sum += std::max(x * y * z, 1e-5f);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNodeCount);
}

// 1,000 registered cube probes on game objects, made for the row; destroyed when it ends, and
// the registry's data rebuilt without them.
bool MakeRebuildProbes()
{
    return morix::bench::RowValue(
               [] {
                   if (morix::GetReflectionProbeRegistry() == nullptr)
                       return std::vector<morix::GameObject*>();
                   std::vector<morix::GameObject*> probes;
                   morix::XorshiftRandom random(7u);
                   for (int i = 0; i < kRebuildProbeCount; ++i)
                   {
                       morix::GameObject* gameObject = morix::CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
                       gameObject->QueryTransform()->SetPosition(morix::Vector3f(morix::RangedRandom(random, -500.0f, 500.0f), 0.0f,
                                                                                 morix::RangedRandom(random, -500.0f, 500.0f)));
                       probes.push_back(gameObject);
                   }
                   return probes;
               },
               [](std::vector<morix::GameObject*>& probes) {
                   for (morix::GameObject* probe : probes)
                       morix::DestroyObjectImmediate(probe);
                   if (morix::ReflectionProbeRegistry* registry = morix::GetReflectionProbeRegistry())
                       registry->RebuildProbeData();
               })
               .size() == size_t(kRebuildProbeCount);
}

void RebuildMorix(benchmark::State& state)
{
    if (!MakeRebuildProbes())
    {
        state.SkipWithError("no reflection probe registry");
        return;
    }
    morix::ReflectionProbeRegistry& registry = *morix::GetReflectionProbeRegistry();
    for (auto _ : state)
    {
        registry.RebuildProbeData();
        benchmark::DoNotOptimize(registry.GetProbeData().data.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRebuildProbeCount);
}

// The finished records copied into a second data set: what the rebuild's output costs to move.
void RebuildPeer(benchmark::State& state)
{
    if (!MakeRebuildProbes())
    {
        state.SkipWithError("no reflection probe registry");
        return;
    }
    morix::ReflectionProbeRegistry& registry = *morix::GetReflectionProbeRegistry();
    registry.RebuildProbeData();
    morix::ReflectionProbeDataSet copy(morix::kMemTempAlloc);
    for (auto _ : state)
    {
        copy.CopyFrom(registry.GetProbeData());
        benchmark::DoNotOptimize(copy.data.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRebuildProbeCount);
}
} // namespace

BENCHMARK(BlendMorix)->Name("BM_ReflectionProbeBlend/Morix");
BENCHMARK(BlendPeer)->Name("BM_ReflectionProbeBlend/Peer");
BENCHMARK(RebuildMorix)->Name("BM_ReflectionProbeRebuild/Morix");
BENCHMARK(RebuildPeer)->Name("BM_ReflectionProbeRebuild/Peer");
} // namespace MORIX_BENCHMARK_LOCAL

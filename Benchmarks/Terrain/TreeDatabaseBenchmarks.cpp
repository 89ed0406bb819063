// Terrain tree database.
//
// - TreeValidateTrees: ValidateTrees over 10^6 instances, 1% of them naming a prototype that does
//   not exist, against std::remove_if with the same clamping of positions into the unit cube.
// - TreeRemoveTrees: RemoveTrees of a radius holding 1% of 10^6 trees, against std::remove_if
//   with the same distance test.
// Each timed pass starts from the same instances, copied in while the clock is paused; the row
// makes its terrain data for itself and destroys it when it ends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Modules/Terrain/TerrainData.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kTrees = 1000000;
// A disc of radius r holds pi r^2 of the unit square: 1% for r = sqrt(0.01 / pi).
const float kRadius = std::sqrt(0.01f / 3.14159265f);

struct ForestScene
{
    TerrainData* data = nullptr;
    std::vector<TreeInstance> instances;

    ForestScene()
    {
        data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
        data->GetHeightmap().SetResolution(33);
        const TreePrototype prototypes[4] = {};
        data->GetTreeDatabase().SetTreePrototypes(prototypes, 4);
        XorshiftRandom random(4330000u);
        instances.resize(kTrees);
        for (size_t k = 0; k < kTrees; ++k)
        {
            TreeInstance& tree = instances[k];
            // A few strays off the terrain, clamped by both sides alike.
            tree.position = Vector3f(random.GetFloat() * 1.02f - 0.01f, random.GetFloat(), random.GetFloat() * 1.02f - 0.01f);
            tree.index = k % 100 == 0 ? 7 : int32_t(k % 4);
        }
    }
    ~ForestScene() { DestroyObjectImmediate(data); }
    ForestScene(const ForestScene&) = delete;
    ForestScene& operator=(const ForestScene&) = delete;
};

void TreeValidateTreesMorix(benchmark::State& state)
{
    ForestScene& scene = bench::RowFixture<ForestScene>();
    dynamic_array<TreeInstance>& live = scene.data->GetTreeDatabase().GetInstances();
    for (auto _ : state)
    {
        state.PauseTiming();
        live.assign(scene.instances.data(), scene.instances.data() + scene.instances.size());
        state.ResumeTiming();
        scene.data->GetTreeDatabase().ValidateTrees();
        benchmark::DoNotOptimize(live.data());
    }
}

void TreeValidateTreesPeer(benchmark::State& state)
{
    ForestScene& scene = bench::RowFixture<ForestScene>();
    std::vector<TreeInstance> live;
    for (auto _ : state)
    {
        state.PauseTiming();
        live = scene.instances;
        state.ResumeTiming();
        auto end = std::remove_if(live.begin(), live.end(), [](TreeInstance& tree) {
            tree.position = Vector3f(std::clamp(tree.position.x, 0.0f, 1.0f), std::clamp(tree.position.y, 0.0f, 1.0f),
                                     std::clamp(tree.position.z, 0.0f, 1.0f));
            return tree.index < 0 || tree.index >= 4;
        });
        live.erase(end, live.end());
        benchmark::DoNotOptimize(live.data());
    }
}

void TreeRemoveTreesMorix(benchmark::State& state)
{
    ForestScene& scene = bench::RowFixture<ForestScene>();
    dynamic_array<TreeInstance>& live = scene.data->GetTreeDatabase().GetInstances();
    // Only valid trees, so that the removal alone is timed.
    std::vector<TreeInstance> valid(scene.instances);
    for (TreeInstance& tree : valid)
        tree.index &= 3;
    for (auto _ : state)
    {
        state.PauseTiming();
        live.assign(valid.data(), valid.data() + valid.size());
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.data->GetTreeDatabase().RemoveTrees(Vector2f(0.5f, 0.5f), -1, kRadius));
    }
}

void TreeRemoveTreesPeer(benchmark::State& state)
{
    ForestScene& scene = bench::RowFixture<ForestScene>();
    std::vector<TreeInstance> valid(scene.instances);
    for (TreeInstance& tree : valid)
        tree.index &= 3;
    std::vector<TreeInstance> live;
    const float squared = kRadius * kRadius;
    for (auto _ : state)
    {
        state.PauseTiming();
        live = valid;
        state.ResumeTiming();
        auto end = std::remove_if(live.begin(), live.end(), [&](const TreeInstance& tree) {
            const float dx = 0.5f - tree.position.x, dz = 0.5f - tree.position.z;
            return dx * dx + dz * dz <= squared;
        });
        live.erase(end, live.end());
        benchmark::DoNotOptimize(live.data());
    }
}

BENCHMARK(TreeValidateTreesMorix)->Name("TreeValidateTrees/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TreeValidateTreesPeer)->Name("TreeValidateTrees/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(TreeRemoveTreesMorix)->Name("TreeRemoveTrees/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TreeRemoveTreesPeer)->Name("TreeRemoveTrees/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// Terrain asset stored form.
//
// - TerrainBinaryRead: the binary read of a terrain with a 1025 x 1025 heightmap (its samples,
//   errors and bounds, 3,000 trees, a few layers), against memcpy of the same bytes, the
//   physical limit.
// - TerrainTypeTreeRead: the tree-guided read of the same bytes under the class's own tree,
//   against the binary read (printed, no target).
// The row makes its terrain data for itself and destroys it when it ends.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Modules/Terrain/TerrainData.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// The caller owns the returned object and must end it with DestroyObjectImmediate, as
// StoredTerrainScene does in its destructor.
TerrainData* NewTerrainData()
{
    return static_cast<TerrainData*>(
        ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// The source is filled and written out once, and each timed read goes into the separate target, so
// the reads leave the source, the bytes and the tree as they were built.
struct StoredTerrainScene
{
    TerrainData* source = nullptr;
    TerrainData* target = nullptr;
    dynamic_array<uint8_t> bytes;
    TypeTree tree;

    StoredTerrainScene()
    {
        source = NewTerrainData();
        target = NewTerrainData();
        Heightmap& map = source->GetHeightmap();
        map.SetResolution(1025);
        // A fixed seed gives the same heights and tree positions on every run, which keeps results
        // comparable.
        XorshiftRandom random(434u);
        std::vector<float> values(1025 * 1025);
        for (float& v : values)
            v = random.GetFloat();
        map.SetHeights(0, 0, 1025, 1025, values.data());
        // Three default prototypes cover every index given out below: k % 3 stays within 0 to 2,
        // for example 2999 % 3 = 2.
        const TreePrototype prototypes[3] = {};
        source->GetTreeDatabase().SetTreePrototypes(prototypes, 3);
        for (int k = 0; k < 3000; ++k)
        {
            TreeInstance tree;
            tree.position = Vector3f(random.GetFloat(), random.GetFloat(), random.GetFloat());
            tree.index = k % 3;
            source->GetTreeDatabase().GetInstances().push_back(tree);
        }
        source->GetSplatDatabase().GetSplatPrototypes().resize(4);
        source->GetDetailDatabase().GetDetailPrototypes().resize(2);
        // Taken only after all the filling above, since the bytes are a snapshot: data added to
        // the source later would be missing from the reads.
        bytes = test::WriteObjectBytes(*source);
        test::BuildObjectTypeTree(*source, tree);
    }
    ~StoredTerrainScene()
    {
        DestroyObjectImmediate(source);
        DestroyObjectImmediate(target);
    }
    // A copy would hold the same two pointers, and both destructors would destroy the same
    // objects.
    StoredTerrainScene(const StoredTerrainScene&) = delete;
    StoredTerrainScene& operator=(const StoredTerrainScene&) = delete;
};

void TerrainBinaryReadMorix(benchmark::State& state)
{
    StoredTerrainScene& scene = bench::RowFixture<StoredTerrainScene>();
    // The target is reused, so reads after the first one load over an object that has already been
    // read into.
    for (auto _ : state)
        benchmark::DoNotOptimize(test::ReadObjectBytes(scene.bytes, *scene.target));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.bytes.size()));
}

void TerrainBinaryReadPeer(benchmark::State& state)
{
    StoredTerrainScene& scene = bench::RowFixture<StoredTerrainScene>();
    // Allocated and zero-filled before the loop, so the timed part is the memcpy alone, without
    // allocation or first writes to fresh pages.
    std::vector<uint8_t> copy(scene.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), scene.bytes.data(), scene.bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.bytes.size()));
}

// No byte count is set here or in its peer, so this pair reports times but no throughput.
void TerrainTypeTreeReadMorix(benchmark::State& state)
{
    StoredTerrainScene& scene = bench::RowFixture<StoredTerrainScene>();
    for (auto _ : state)
        benchmark::DoNotOptimize(test::ReadObjectWithStoredTree(scene.tree, scene.bytes, *scene.target));
}

// The loop matches TerrainBinaryReadMorix, so dividing the other row's time by this one gives the
// cost of following the tree.
void TerrainTypeTreeReadPeer(benchmark::State& state)
{
    StoredTerrainScene& scene = bench::RowFixture<StoredTerrainScene>();
    for (auto _ : state)
        benchmark::DoNotOptimize(test::ReadObjectBytes(scene.bytes, *scene.target));
}

BENCHMARK(TerrainBinaryReadMorix)->Name("TerrainBinaryRead/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainBinaryReadPeer)->Name("TerrainBinaryRead/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainTypeTreeReadMorix)->Name("TerrainTypeTreeRead/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainTypeTreeReadPeer)->Name("TerrainTypeTreeRead/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

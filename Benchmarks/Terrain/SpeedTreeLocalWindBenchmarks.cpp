// The SpeedTree local wind manager.
//
// - LocalWindUpdate1000: a frame of the manager with 1,000 registered winds of which 100 were used
//   (their trees' lookups flag them) and 200 trees in private records under a directional and a
//   sphere zone: the lookups and SpeedTreeLocalWind::Update, against a plain loop that sets the
//   input of and advances only the 300 used winds.
// - WindPropertiesWrite: WriteWindProperties of the full set (61 floats, rehashed) against
//   copying the 61 floats.
// The row makes its zones, assets and manager state for itself and takes them away when it ends.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Modules/Terrain/SpeedTreeLocalWind.h"
#include "Modules/Terrain/SpeedTreeWindAsset.h"
#include "Modules/Wind/WindManager.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Measures two parts of the local wind code, the per-frame manager update and the shader property
// write, each beside a bare loop. LocalWindScene works on the global manager: it resets it on the
// way in and again on the way out, so a row neither inherits nor leaves registered winds.
// PropertyScene needs no manager, only one wind and a property store. Within a frame the tree
// lookups must come before Update, because they decide which winds it advances.
constexpr int kAssets = 1000;
constexpr int kUsed = 100;
constexpr int kRecords = 200;

// Owns the zones, the assets and the trees' records, plus a separate set of winds that only the
// peer loop advances. The constructor and destructor undo each other step by step, so a new
// resource needs a line in both.
struct LocalWindScene
{
    std::vector<InstanceID> zones;
    std::vector<SpeedTreeWindAsset*> assets;
    struct Tree
    {
        const SpeedTreeWindAsset* asset;
        AABB bounds;
        WindTimeRecord time;
        // Handed to UpdateTreeWind every frame and given back through ReleaseLocalWind in the
        // destructor. It stays null in the peer row, which makes no lookups, so the release has to
        // accept null.
        LocalWindRecord* slot = nullptr;
    };
    std::vector<Tree> trees;
    std::vector<SpeedTreeWind> peerWinds;
    // Shared clock of the row, stepped by 0.02 in either loop.
    float time = 0.0f;

    LocalWindScene()
    {
        // Starts from an empty manager, so the winds registered in this row are the assets made
        // below.
        SpeedTreeLocalWind::Cleanup(nullptr);
        SpeedTreeLocalWind::Initialize(nullptr);
        for (int mode = 0; mode < 2; ++mode)
        {
            GameObject* node = CreateGameObject("wind zone", "Transform", "WindZone", static_cast<const char*>(nullptr));
            zones.push_back(node->GetInstanceID());
            // Dereferenced without a check: it relies on "WindZone" being in the component list
            // passed just above.
            WindZone& zone = *node->QueryComponent<WindZone>();
            zone.m_Mode = mode;
            // With the zone at y = -50, the farthest of the near trees, at x = 299, is about 303
            // away and well inside. The far trees start at x = 5000 and are well outside.
            zone.m_Radius = 1000.0f;
            node->QueryTransform()->SetPosition(Vector3f(0, -50, 0));
        }
        XorshiftRandom random(440u);
        for (int a = 0; a < kAssets; ++a)
        {
            SpeedTreeWindAsset* asset = static_cast<SpeedTreeWindAsset*>(ProduceObject(SpeedTreeWindAsset::GetStaticTypeRecord(),
                                                                                       SpeedTreeWindAsset::GetStaticTypeRecord(), 0,
                                                                                       kMemBaseObject, CreationMode::kRegister));
            for (int k = 0; k < kWindOscillationCount; ++k)
                for (int j = 0; j < kWindLevelCount; ++j)
                    asset->GetWind().m_sParams.m_afOscillation[k][j] = random.GetFloat() * 3.0f;
            // Called after the oscillation tables are filled, so the asset wakes with its final
            // parameters.
            asset->AwakeFromLoad(kAwakeModeLoadedFromFile);
            assets.push_back(asset);
        }
        // Trees 0..99 stand far outside the sphere and use the first 100 assets' shared winds;
        // trees 100..299 stand in it, each in a record of its own.
        for (int t = 0; t < kUsed + kRecords; ++t)
            trees.push_back({assets[size_t(t % kUsed)], AABB(Vector3f(t < kUsed ? 5000.0f + float(t) : float(t), 0, 0), Vector3f::one),
                             WindTimeRecord(), nullptr});
        // One wind for each tree, with parameters taken from the same asset by the same modulo.
        // Each of the first 100 assets thus serves three trees, and the other 900 are registered
        // but never looked up.
        peerWinds.resize(kUsed + kRecords);
        for (int w = 0; w < kUsed + kRecords; ++w)
            peerWinds[size_t(w)].CopyParamsAndOptions(assets[size_t(w % kUsed)]->GetWind());
    }
    ~LocalWindScene()
    {
        // Records go back before Cleanup, while the manager that handed them out still exists.
        for (Tree& tree : trees)
            GetSpeedTreeLocalWind()->ReleaseLocalWind(tree.slot);
        // The manager is reset before the assets are deleted, because the lookups passed it
        // pointers to winds that live inside them.
        SpeedTreeLocalWind::Cleanup(nullptr);
        SpeedTreeLocalWind::Initialize(nullptr);
        for (SpeedTreeWindAsset* asset : assets)
            Object::Delete(asset);
        // Zones are kept by ID rather than pointer, so one that is already gone is skipped instead
        // of being destroyed twice.
        for (InstanceID id : zones)
            if (Object* object = FindInInstanceIDMap(id, true))
                DestroyObjectImmediate(object);
    }
    // A copy would release the same records and delete the same assets a second time.
    LocalWindScene(const LocalWindScene&) = delete;
    LocalWindScene& operator=(const LocalWindScene&) = delete;
};

void LocalWindUpdateMorix(benchmark::State& state)
{
    LocalWindScene& scene = bench::RowFixture<LocalWindScene>();
    // Fetched after the fixture, whose constructor cleans up and initializes the manager; a
    // pointer taken earlier could be stale.
    SpeedTreeLocalWind& manager = *GetSpeedTreeLocalWind();
    for (auto _ : state)
    {
        for (LocalWindScene::Tree& tree : scene.trees)
            benchmark::DoNotOptimize(manager.UpdateTreeWind(tree.time, tree.slot, tree.bounds, &tree.asset->GetWind()));
        scene.time += 0.02f;
        manager.Update(scene.time);
    }
}

void LocalWindUpdatePeer(benchmark::State& state)
{
    LocalWindScene& scene = bench::RowFixture<LocalWindScene>();
    const Vector3f force(0.3f, 0.1f, 0.9f);
    // About 0.954, the root of 0.09 + 0.01 + 0.81. The loop below needs it to split the force into
    // a unit direction and a strength. The force is constant, so the peer spends no time
    // evaluating zones.
    const float length = Magnitude(force);
    for (auto _ : state)
    {
        scene.time += 0.02f;
        for (SpeedTreeWind& wind : scene.peerWinds)
        {
            wind.SetDirectionAndStrength(force / length, length);
            wind.Advance(true, scene.time);
        }
        benchmark::DoNotOptimize(scene.peerWinds.data());
    }
}

struct PropertyScene
{
    SpeedTreeWind wind;
    WindTimeRecord time;
    ShaderPropertyStore store{kMemTerrain};
    float copy[kFullWindPropertyFloats] = {};

    PropertyScene()
    {
        wind.SetDirectionAndStrength(Vector3f::zAxis, 0.5f);
        wind.Advance(true, 1.0);
        wind.Advance(true, 2.0);
        // Runs once, ahead of the first write, with the same false flag that WriteWindProperties
        // gets later; the two flags have to agree.
        PrepareWindProperties(store, false);
    }
};

void WindPropertiesWriteMorix(benchmark::State& state)
{
    PropertyScene& scene = bench::RowFixture<PropertyScene>();
    for (auto _ : state)
    {
        // The same phase step is in both loops, so its cost falls on both sides of the comparison.
        scene.time.phases[0] += 0.01f;
        WriteWindProperties(scene.store, false, &scene.wind, scene.time);
        // Asks for the hash inside the timed loop, so any work needed to bring it up to date is
        // counted.
        benchmark::DoNotOptimize(scene.store.GetContentHash());
    }
}

void WindPropertiesWritePeer(benchmark::State& state)
{
    PropertyScene& scene = bench::RowFixture<PropertyScene>();
    for (auto _ : state)
    {
        scene.time.phases[0] += 0.01f;
        scene.copy[0] = 1.0f;
        // Slot 0 holds the leading 1, so the 60 shader values land in slots 1 to 60 and the array
        // needs at least 61 floats.
        std::memcpy(scene.copy + 1, scene.wind.GetShaderValues().values, 60 * sizeof(float));
        // Shader value 4 is the first phase, which the offset of one moves to slot 5. This must
        // follow the memcpy, which would otherwise overwrite it with the wind's own phase.
        scene.copy[5] = scene.time.phases[0];
        benchmark::DoNotOptimize(scene.copy);
    }
}

BENCHMARK(LocalWindUpdateMorix)->Name("LocalWindUpdate1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(LocalWindUpdatePeer)->Name("LocalWindUpdate1000/Peer")->Unit(benchmark::kMicrosecond);
// No unit is set here, so these two rows report in the library's default of nanoseconds, unlike
// the microseconds of the update rows.
BENCHMARK(WindPropertiesWriteMorix)->Name("WindPropertiesWrite/Morix");
BENCHMARK(WindPropertiesWritePeer)->Name("WindPropertiesWrite/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

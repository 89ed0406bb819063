// Attaching baked data of 50k static objects to the renderable scene (the active scene's
// settings name the data and its 50k renderers; each object's renderer is found by instance ID
// and the nodes are reordered so that node i is object i), beside a loop that only reads the
// table the attach reads: each object's user value and the renderer ID of its slot; and beside
// the reads the attach cannot do without: the same IDs found in a std::unordered_map of the
// renderers and each renderer's scene handle read (one scattered object per baked object).

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingData.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingSettings.h"
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Tools/OcclusionBaker/OcclusionBaker.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Sizes the baked objects, the settings' renderer list and the game objects alike, so the three
// always match. The constructor lays boxes out 250 to a row, two units apart: 50000 give 200 rows,
// the last at z = 398. The single cell ends at 500, so up to 62500 objects (250 rows, last box
// ending at 499) would still fit in it.
constexpr int kAttachObjects = 50000;

// The scene, its settings and the data, made for one run of a benchmark and taken down after.
struct AttachWorld
{
    // Everything is built here, outside the timed loops. Global state that gets replaced (the
    // occlusion interface and the active scene) is saved first so the destructor can put it back.
    AttachWorld()
    {
        morix::FillOcclusionCullingInterface(occlusion);
        savedInterface = morix::GetOcclusionCullingInterface();
        morix::SetOcclusionCullingInterface(&occlusion);
        morix::SceneManager& manager = morix::GetSceneManager();
        // The attach works from the active scene's settings, so the new scene has to become the
        // active one; the former is remembered for the destructor.
        savedActive = manager.activeScene;
        scene = manager.CreateScene();
        manager.SetActiveScene(scene);
        settings = static_cast<morix::OcclusionCullingSettings*>(scene->GetLevelManager(morix::kManagerSlotOcclusionCullingSettings));

        // Baked objects name the table's slots in a shuffled order, so the reordering has work.
        std::vector<int32_t> slots(kAttachObjects);
        // Starts as 0 to 49999 and is then shuffled, so it stays a permutation: no slot is named
        // twice and each baked object has a renderer of its own.
        for (int32_t i = 0; i < kAttachObjects; ++i)
            slots[static_cast<size_t>(i)] = i;
        // The seed is fixed, so the Morix side and both peers work on the same order of slots.
        std::shuffle(slots.begin(), slots.end(), std::mt19937(1872026u));
        morix::OcclusionBakeDescription bake;
        bake.cells.push_back(occlusion::Box{{-500, -500, -500}, {500, 500, 500}});
        for (int32_t i = 0; i < kAttachObjects; ++i)
        {
            // Object 251, for example, is in column 1 of row 1: x = 2 and z = 2, a box from (2, 0,
            // 2) to (3, 1, 3), with a gap of one unit to its neighbours.
            const float x = static_cast<float>(i % 250) * 2.0f, z = static_cast<float>(i / 250) * 2.0f;
            // The slot is stored as the object's user value, which the peers read back with
            // GetStaticObjectUserValue and use as an index into their table.
            bake.objects.push_back({occlusion::Box{{x, 0, z}, {x + 1, 1, z + 1}}, slots[static_cast<size_t>(i)]});
        }
        const std::vector<uint8_t> bytes = morix::BakeOcclusionData(bake);
        data = static_cast<morix::OcclusionCullingData*>(morix::ProduceObject(&morix::OcclusionCullingData::s_TypeRecord,
                                                                              &morix::OcclusionCullingData::s_TypeRecord, 0,
                                                                              morix::kMemBaseObject, morix::CreationMode::kRegister));
        data->SetBakedBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        morix::OcclusionScene entry;
        // The entry spans the whole renderer list, so this count has to equal the number of
        // renderers pushed into the settings below.
        entry.sizeRenderers = kAttachObjects;
        entry.scene = morix::GUID(1, 8, 7, 2);
        data->GetScenes().push_back(entry);
        // The settings get the same GUID as the entry just added to the data, which ties this
        // scene to that entry.
        settings->SetSceneGUID(entry.scene);
        settings->SetOcclusionCullingData(data);
        objects.reserve(kAttachObjects);
        for (int32_t i = 0; i < kAttachObjects; ++i)
        {
            morix::GameObject* gameObject = morix::CreateGameObject("Static", "Transform", "MeshRenderer", nullptr);
            objects.push_back(gameObject);
            // Renderers are listed in creation order, so slot i is objects[i]. The shuffle lies
            // only in the baked user values: baked object i belongs to the renderer at slots[i].
            settings->GetStaticRenderers().push_back(gameObject->QueryComponent<morix::MeshRenderer>());
        }
    }
    // Detaches while the renderers and the data still exist, then takes down the objects, the
    // scene and the data in that order.
    ~AttachWorld()
    {
        morix::GetRenderableScene().DetachOcclusionData();
        for (morix::GameObject* gameObject : objects)
            morix::DestroyObjectImmediate(gameObject);
        morix::SceneManager& manager = morix::GetSceneManager();
        // The settings came from this scene's level managers, so the settings pointer must not be
        // used from here on.
        scene->DestroyLevelManagers();
        manager.RemoveScene(scene);
        manager.activeScene = savedActive;
        morix::DestroyObjectImmediate(data);
        // Detached again now that the data is gone, and before the former interface returns, so
        // this call still runs with the world's own interface installed.
        morix::GetRenderableScene().DetachOcclusionData();
        morix::SetOcclusionCullingInterface(savedInterface);
    }

    // Installed globally by address, so this member has to stay in place until the destructor has
    // restored the saved interface.
    morix::OcclusionCullingInterface occlusion;
    const morix::OcclusionCullingInterface* savedInterface = nullptr;
    morix::Scene* savedActive = nullptr;
    morix::Scene* scene = nullptr;
    morix::OcclusionCullingSettings* settings = nullptr;
    morix::OcclusionCullingData* data = nullptr;
    std::vector<morix::GameObject*> objects;
};

// The world is made once, and each round attaches again to the same renderable scene, so building
// and teardown stay out of the measured time.
void AttachOcclusionDataMorix(benchmark::State& state)
{
    AttachWorld world;
    morix::RenderableScene& scene = morix::GetRenderableScene();
    for (auto _ : state)
    {
        scene.AttachOcclusionData();
        benchmark::DoNotOptimize(scene.GetStaticCount());
    }
    // Checked once after the rounds: there must be 50000 static nodes and the last must carry
    // occlusion index 49999, as node i is object i. An attach that gave up early would otherwise
    // be reported as a very fast one.
    if (scene.GetStaticCount() != kAttachObjects || scene.GetNode(kAttachObjects - 1).occlusionIndex != kAttachObjects - 1)
        state.SkipWithError("the attach did not lay out the static nodes");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAttachObjects);
}

// The lower bound: two reads per object, the user value and the ID at that slot, with no renderer
// touched.
void AttachOcclusionDataPeer(benchmark::State& state)
{
    AttachWorld world;
    const morix::OcclusionBakedData* runtime = world.data->GetRuntimeData();
    // Copied into a plain array before timing, in list order, so that a baked user value indexes
    // it directly.
    std::vector<morix::InstanceID> table;
    for (const morix::PPtr<morix::Renderer>& renderer : world.settings->GetStaticRenderers())
        table.push_back(renderer.GetInstanceID());
    for (auto _ : state)
    {
        int64_t sum = 0;
        // Objects are walked in order but their slots are shuffled, so the table reads jump about.
        // The sum gives the reads a result that cannot be optimised away.
        for (int32_t i = 0; i < kAttachObjects; ++i)
            sum += table[static_cast<size_t>(world.occlusion.GetStaticObjectUserValue(runtime, i))];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAttachObjects);
}
// Adds to the plain reads a hash look-up by ID and one read through the renderer pointer found,
// which lands on a scattered object.
void AttachOcclusionDataRendererReadsPeer(benchmark::State& state)
{
    AttachWorld world;
    const morix::OcclusionBakedData* runtime = world.data->GetRuntimeData();
    std::vector<morix::InstanceID> table;
    std::unordered_map<morix::InstanceID, const morix::Renderer*> renderers;
    for (const morix::PPtr<morix::Renderer>& renderer : world.settings->GetStaticRenderers())
    {
        table.push_back(renderer.GetInstanceID());
        // The pointer is resolved here, so the timed loop pays for the map's look-up and not for
        // PPtr's.
        renderers.emplace(renderer.GetInstanceID(), renderer.Get());
    }
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t i = 0; i < kAttachObjects; ++i)
        {
            const auto found = renderers.find(table[static_cast<size_t>(world.occlusion.GetStaticObjectUserValue(runtime, i))]);
            if (found != renderers.end())
                sum += found->second->GetSceneHandle();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAttachObjects);
}
} // namespace

BENCHMARK(AttachOcclusionDataMorix)->Name("BM_AttachOcclusionData50k/Morix")->Unit(benchmark::kMicrosecond)->Iterations(morix::bench::Runs(40));
BENCHMARK(AttachOcclusionDataPeer)->Name("BM_AttachOcclusionData50k/Peer")->Unit(benchmark::kMicrosecond)->Iterations(morix::bench::Runs(40));
// The same Morix function is registered a second time under this name, so that each peer has a
// Morix row sharing its prefix to be compared with.
BENCHMARK(AttachOcclusionDataMorix)->Name("BM_AttachOcclusionData50kRendererReads/Morix")->Unit(benchmark::kMicrosecond)->Iterations(morix::bench::Runs(40));
BENCHMARK(AttachOcclusionDataRendererReadsPeer)
    ->Name("BM_AttachOcclusionData50kRendererReads/Peer")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(morix::bench::Runs(40));
} // namespace MORIX_BENCHMARK_LOCAL

// One camera's LOD selection over 10,000 and 100,000 registered groups (perspective camera,
// half the groups animated, three LODs each, scattered so that every LOD and the culled state
// occur) beside a loop that only computes each record's camera metric: the peer is the least
// any selection must do per group. Then the refresh of 10,000 moved groups' reference points
// on 8 threads against 1.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Math/Random.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Registry, two shared LODGroup objects and output arrays for one row. The Morix and Peer rows
// both build this type, so the metric loop reads the same kind of records that ComputeLODs does.
struct LODScene
{
    explicit LODScene(int count) : registry(morix::kMemRenderer)
    {
        registry.Init(morix::kMemRenderer);
        for (int animated = 0; animated < 2; ++animated)
        {
            groups[animated] = static_cast<morix::LODGroup*>(morix::ProduceObject(
                &morix::LODGroup::s_TypeRecord, &morix::LODGroup::s_TypeRecord, 0, morix::kMemBaseObject, morix::CreationMode::kRegister));
            groups[animated]->ResetDefaultLODs();
            groups[animated]->SetFadeMode(morix::kLODFadeModeCrossFade);
            groups[animated]->SetAnimateCrossFading(animated != 0);
        }
        // A fixed seed, because each row builds its own scene: rows of equal count get the same
        // points and their times can be compared.
        morix::XorshiftRandom random(20261218u);
        // One slot more than count, in line with ComputeLODsPeer, whose record loop starts at
        // index 1.
        registry.Reserve(static_cast<size_t>(count) + 1);
        for (int i = 0; i < count; ++i)
        {
            const morix::Vector3f point(morix::RangedRandom(random, -8.0f, 8.0f), morix::RangedRandom(random, -8.0f, 8.0f),
                                        morix::RangedRandom(random, 0.0f, 16.0f));
            // Even records use groups[0], which does not animate, and odd records groups[1], which
            // does: 5,000 of each in the 10,000 row.
            registry.AddLODGroup(*groups[i & 1], point, false, 1.0f);
        }
        // Both arrays are indexed by record, so they take their size from the registry after the
        // last add; count alone would leave the last index out of bounds.
        masks.assign(registry.GetRecordCount(), 0);
        fades.assign(registry.GetRecordCount(), 0.0f);
        parameters.fieldOfView = 60.0f;
    }
    ~LODScene()
    {
        for (morix::LODGroup* group : groups)
            morix::DestroyObjectImmediate(group);
    }
    // The destructor destroys both groups, so a copy would destroy them a second time.
    LODScene(const LODScene&) = delete;
    LODScene& operator=(const LODScene&) = delete;

    morix::LODGroupRegistry registry;
    morix::LODGroup* groups[2] = {};
    std::vector<uint8_t> masks;
    std::vector<float> fades;
    morix::LodCameraParameters parameters;
};

// The row's scene of that many groups, destroyed when the row ends.
LODScene& GetScene(int count)
{
    // The count matters only when no scene exists. The library may call a benchmark function
    // several times to settle its iteration count, and those calls share one scene. The pointer
    // must go back to null at the row's end, or the 100,000 row would be handed the 10,000 scene.
    static LODScene* scene = nullptr;
    if (scene == nullptr)
    {
        scene = new LODScene(count);
        morix::bench::AtRowEnd([] {
            delete scene;
            scene = nullptr;
        });
    }
    return *scene;
}

void ComputeLODsMorix(benchmark::State& state)
{
    LODScene& scene = GetScene(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // The camera sways so that animated groups keep changing pairs.
        scene.parameters.cameraPosition.z = -std::fmod(static_cast<float>(state.iterations()) * 0.01f, 4.0f);
        scene.registry.ComputeLODs(scene.parameters, scene.masks.data(), scene.fades.data(), 0.016f);
        benchmark::DoNotOptimize(scene.masks.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The metric alone, from the same records into the same fade array.
void ComputeLODsPeer(benchmark::State& state)
{
    LODScene& scene = GetScene(static_cast<int>(state.range(0)));
    // Twice the tangent of half the field of view. For 60 degrees the half angle is 0.5236
    // radians, its tangent 0.5774, and s is about 1.1547.
    const float s = 2.0f * std::tan(scene.parameters.fieldOfView / 360.0f * 2.0f * 3.1415927f * 0.5f);
    for (auto _ : state)
    {
        const morix::Vector3f camera(0.0f, 0.0f, -std::fmod(static_cast<float>(state.iterations()) * 0.01f, 4.0f));
        const size_t count = scene.registry.GetRecordCount();
        for (size_t g = 1; g < count; ++g)
        {
            const morix::LODGroupRecord& record = scene.registry.GetRecord(static_cast<uint32_t>(g));
            const float dx = record.worldReferencePoint.x - camera.x;
            const float dy = record.worldReferencePoint.y - camera.y;
            const float dz = record.worldReferencePoint.z - camera.z;
            // The scale is squared inside the root, so the result is distance times s: a record 10
            // units away gives about 11.55.
            scene.fades[g] = std::sqrt((dx * dx + dy * dy + dz * dz) * (s * s));
        }
        benchmark::DoNotOptimize(scene.fades.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// 10,000 active groups, each the root of its own hierarchy, all moved before every refresh
// (the moves are left out of the time).
void RunUpdateChangedLODGroups(benchmark::State& state, int threads)
{
    // These rows use the global registry, not a private one. The check comes before any object is
    // created, since the test after the loop dereferences the registry.
    if (morix::GetLODGroupRegistry() == nullptr)
    {
        state.SkipWithError("no LOD group registry");
        return;
    }
    // The calling thread counts as one of the threads: 8 asks for 7 workers, and 1 asks for none.
    morix::test::ScopedJobWorkers workers(threads - 1);
    constexpr int kGroups = 10000;
    std::vector<morix::GameObject*> objects;
    std::vector<morix::Transform*> transforms;
    objects.reserve(kGroups);
    transforms.reserve(kGroups);
    for (int i = 0; i < kGroups; ++i)
    {
        morix::GameObject* gameObject = morix::CreateGameObject("Moved Group", "Transform", "LODGroup", nullptr);
        objects.push_back(gameObject);
        transforms.push_back(gameObject->QueryTransform());
        transforms.back()->SetPosition(morix::Vector3f(static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f));
        // The offset is along y only, so the z of the world reference point stays equal to the z
        // of the transform, which the check after the loop relies on.
        gameObject->QueryComponent<morix::LODGroup>()->SetLocalReferencePoint(morix::Vector3f(0.0f, 0.5f, 0.0f));
    }
    // Takes in the changes made by the setup, so that the first timed refresh pays only for its
    // own moves.
    morix::UpdateChangedLODGroups();
    int frame = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Odd frames move to z = 1 and even frames to z = -1, so each refresh finds a real change,
        // the first included, since setup left z at 0.
        const float z = (++frame & 1) != 0 ? 1.0f : -1.0f;
        for (int i = 0; i < kGroups; ++i)
            transforms[i]->SetPosition(morix::Vector3f(static_cast<float>(i % 100), static_cast<float>(i / 100), z));
        state.ResumeTiming();
        morix::UpdateChangedLODGroups();
    }
    // Samples the last group only, and must run before the objects are destroyed, because it reads
    // the record through the live group's index. The expected z follows from the parity of the
    // last frame.
    const morix::LODGroup& last = *objects.back()->QueryComponent<morix::LODGroup>();
    const morix::LODGroupRecord& record = morix::GetLODGroupRegistry()->GetRecord(last.GetLODGroupIndex());
    if (std::fabs(record.worldReferencePoint.z - ((frame & 1) != 0 ? 1.0f : -1.0f)) > 1e-5f)
        state.SkipWithError("a moved group's reference point was not refreshed");
    for (morix::GameObject* gameObject : objects)
        morix::DestroyObjectImmediate(gameObject);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroups);
}

// Both rows run the same engine code, so their ratio is the gain from threads and not a comparison
// with a hand-written loop.
void UpdateChangedLODGroupsMorix(benchmark::State& state) { RunUpdateChangedLODGroups(state, 8); }
void UpdateChangedLODGroupsPeer(benchmark::State& state) { RunUpdateChangedLODGroups(state, 1); }
} // namespace

BENCHMARK(ComputeLODsMorix)->Name("BM_ComputeLODs10k/Morix")->Arg(10000);
BENCHMARK(ComputeLODsPeer)->Name("BM_ComputeLODs10k/Peer")->Arg(10000);
BENCHMARK(ComputeLODsMorix)->Name("BM_ComputeLODs100k/Morix")->Arg(100000);
BENCHMARK(ComputeLODsPeer)->Name("BM_ComputeLODs100k/Peer")->Arg(100000);
// Wall time is used because work done on the worker threads does not show in the calling thread's
// CPU time.
BENCHMARK(UpdateChangedLODGroupsMorix)->Name("BM_UpdateChangedLODGroups10k8Workers/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(UpdateChangedLODGroupsPeer)->Name("BM_UpdateChangedLODGroups10k8Workers/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL

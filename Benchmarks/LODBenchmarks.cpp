// One camera's LOD selection over 10,000 and 100,000 registered groups (perspective camera,
// half the groups animated, three LODs each, scattered so that every LOD and the culled state
// occur) beside a loop that only computes each record's camera metric: the peer is the least
// any selection must do per group.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"

namespace
{
// Keeps two scenes of registered LOD groups alive for the whole process and times two loops over
// them. GetScene builds a scene on first use, so the engine row and the peer row of one size read
// the same records and write into the same fade array. The first row hands the whole array to the
// registry in one call, while the second walks the records itself through GetRecord. Both report
// their rate per group, taken from the benchmark argument.
struct LODScene
{
    explicit LODScene(int count) : registry(morix::kMemRenderer)
    {
        registry.Init(morix::kMemRenderer);
        // Only two LODGroup objects exist, however many records are registered: index 0 without
        // animated cross-fading and index 1 with it.
        for (int animated = 0; animated < 2; ++animated)
        {
            groups[animated] = static_cast<morix::LODGroup*>(morix::ProduceObject(
                &morix::LODGroup::s_TypeRecord, &morix::LODGroup::s_TypeRecord, 0, morix::kMemBaseObject, morix::CreationMode::kRegister));
            groups[animated]->ResetDefaultLODs();
            groups[animated]->SetFadeMode(morix::kLODFadeModeCrossFade);
            groups[animated]->SetAnimateCrossFading(animated != 0);
        }
        // The fixed seed gives the same sequence of points in each run, so timings from different
        // runs compare like with like.
        morix::XorshiftRandom random(20261218u);
        registry.Reserve(static_cast<size_t>(count) + 1);
        for (int i = 0; i < count; ++i)
        {
            const morix::Vector3f point(morix::RangedRandom(random, -8.0f, 8.0f), morix::RangedRandom(random, -8.0f, 8.0f),
                                        morix::RangedRandom(random, 0.0f, 16.0f));
            // The lowest bit of i alternates between the two objects, so even indices register the
            // plain group and odd ones the animated group.
            registry.AddLODGroup(*groups[i & 1], point, false, 1.0f);
        }
        // Both arrays are indexed by record, so they are sized from the registry's own count once
        // the last group has been added.
        masks.assign(registry.GetRecordCount(), 0);
        fades.assign(registry.GetRecordCount(), 0.0f);
        parameters.fieldOfView = 60.0f;
    }

    morix::LODGroupRegistry registry;
    morix::LODGroup* groups[2] = {};
    std::vector<uint8_t> masks;
    std::vector<float> fades;
    morix::LodCameraParameters parameters;
};

LODScene& GetScene(int count)
{
    static LODScene* small = nullptr;
    static LODScene* large = nullptr;
    // The reference binds to one of the two static pointers, so the assignment below stores the
    // new scene for later calls. The first count seen on each side of the limit fixes that scene's
    // size: 10000 lands in small, 100000 in large.
    LODScene*& scene = count <= 10000 ? small : large;
    if (scene == nullptr)
        scene = new LODScene(count);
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
    // Twice the tangent of half the field of view, with degrees turned into radians. For 60
    // degrees the angle is 0.5236 and s is about 1.155, the height the camera sees at distance 1.
    const float s = 2.0f * std::tan(scene.parameters.fieldOfView / 360.0f * 2.0f * 3.1415927f * 0.5f);
    for (auto _ : state)
    {
        const morix::Vector3f camera(0.0f, 0.0f, -std::fmod(static_cast<float>(state.iterations()) * 0.01f, 4.0f));
        const size_t count = scene.registry.GetRecordCount();
        // The walk begins at record 1, which leaves fades[0] untouched and matches the one extra
        // record reserved by the scene.
        for (size_t g = 1; g < count; ++g)
        {
            const morix::LODGroupRecord& record = scene.registry.GetRecord(static_cast<uint32_t>(g));
            const float dx = record.worldReferencePoint.x - camera.x;
            const float dy = record.worldReferencePoint.y - camera.y;
            const float dz = record.worldReferencePoint.z - camera.z;
            // This equals distance times s, so a group 10 units away gets about 11.55.
            scene.fades[g] = std::sqrt((dx * dx + dy * dy + dz * dz) * (s * s));
        }
        benchmark::DoNotOptimize(scene.fades.data());
        // Makes the compiler treat the stores into the array as observed, so the loop can't be
        // dropped as dead work.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
} // namespace

BENCHMARK(ComputeLODsMorix)->Name("BM_ComputeLODs10k/Morix")->Arg(10000);
BENCHMARK(ComputeLODsPeer)->Name("BM_ComputeLODs10k/Peer")->Arg(10000);
BENCHMARK(ComputeLODsMorix)->Name("BM_ComputeLODs100k/Morix")->Arg(100000);
BENCHMARK(ComputeLODsPeer)->Name("BM_ComputeLODs100k/Peer")->Arg(100000);

// Lights: one camera's light cull over 1,000 point and spot lights on 8 threads beside a
// one-thread loop that only tests each light's sphere against the six planes (the least any
// cull must do per light); the per-renderer light lists of 10,000 nodes and 32 visible lights
// on 8 threads beside a one-thread brute force that tests and scores every pair and sorts each
// node's list; a falloff table lookup that hits one of 64 shared tables beside the hash of
// its 52 bytes alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Random.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RendererLightLists.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// The projection and the cull data both take these distances, so the planes and the near and far
// clip values describe one frustum.
constexpr float kNear = 0.3f;
constexpr float kFar = 100.0f;
constexpr int kCullLights = 1000;

// A camera at the origin looking along +z (60 degrees, square).
morix::Matrix4x4f WorldToClip()
{
    morix::Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, kNear, kFar);
    morix::Matrix4x4f flip;
    // The projection looks along -z, so z is negated first: a point at z = 10 reaches the
    // projection at z = -10, in front of the camera.
    flip.SetScale(morix::Vector3f(1.0f, 1.0f, -1.0f));
    return projection * flip;
}

// 1,000 registered point and spot lights scattered through a box about twice the frustum's
// width, so that visible, off-screen and culled lights all occur.
struct LightCullScene
{
    LightCullScene()
    {
        data.worldToClip = WorldToClip();
        data.cullingMask = ~0u;
        data.viewDirection = morix::Vector3f(0.0f, 0.0f, 1.0f);
        data.shadowDistance = 50.0f;
        data.projectionNear = kNear;
        data.nearClip = kNear;
        data.farClip = kFar;
        // The planes come from worldToClip, so the matrix has to be set first. Both the engine
        // cull and the peer loop test against this one array.
        morix::ExtractFrustumPlanes(data.worldToClip, planes);
        // Both light cull rows build their own scene, and the fixed seed gives them the same
        // lights.
        morix::XorshiftRandom random(20261218u);
        for (int i = 0; i < kCullLights; ++i)
        {
            morix::GameObject* gameObject = morix::CreateGameObject("Light", "Transform", "Light", nullptr);
            objects.push_back(gameObject);
            const morix::Vector3f position(morix::RangedRandom(random, -60.0f, 60.0f), morix::RangedRandom(random, -60.0f, 60.0f),
                                           morix::RangedRandom(random, -10.0f, 110.0f));
            gameObject->QueryTransform()->SetPosition(position);
            morix::Light& light = *gameObject->QueryComponent<morix::Light>();
            light.SetType((i & 1) != 0 ? morix::LightType::Spot : morix::LightType::Point);
            light.SetRange(morix::RangedRandom(random, 1.0f, 8.0f));
            light.SetSpotAngle(45.0f);
            // The sphere is centred on the light with its range as the radius, for spots as well
            // as points. The range is read back from the light, so the peer tests the value the
            // component holds.
            spheres.emplace_back(position.x, position.y, position.z, light.GetRange());
        }
        // Brings the registry up to date once, after all the setters and before either row starts
        // its timed loop.
        morix::GetLightRegistry()->UpdateChangedLights();
    }
    ~LightCullScene()
    {
        for (morix::GameObject* gameObject : objects)
            morix::DestroyObjectImmediate(gameObject);
    }

    // Runs one whole light cull and waits for it. The results object is new on each call, so its
    // allocation is part of the time measured. The cull data and the results' parameters point at
    // each other's owners during the call, which is why data.cullParameters is set again each
    // time.
    std::unique_ptr<morix::CullResults> Cull()
    {
        auto results = std::make_unique<morix::CullResults>();
        morix::NodeCullParameters& parameters = results->parameters;
        parameters.Init(morix::LodCameraParameters(), ~0u, planes, 6);
        parameters.sceneMask = ~0ull;
        parameters.cullLights = 1;
        parameters.renderingPath = morix::kCameraRenderingPathForward;
        data.cullParameters = &parameters;
        results->shadowCullData = &data;
        morix::ScheduleLightCulling(parameters, *results);
        // The jobs work on the results and the scene's cull data, so they must finish before the
        // pointer is cleared and the results are handed out.
        morix::SyncJobGroup(results->lightFence);
        // The caller owns the results from here on, and they keep no pointer into the scene.
        results->shadowCullData = nullptr;
        return results;
    }

    morix::ShadowCullData data;
    morix::Plane planes[6];
    std::vector<morix::GameObject*> objects;
    std::vector<morix::Vector4f> spheres;
};

void LightCullingMorix(benchmark::State& state)
{
    if (morix::GetLightRegistry() == nullptr)
    {
        state.SkipWithError("no light registry");
        return;
    }
    // Seven workers and the calling thread make the eight threads of the row's name.
    morix::test::ScopedJobWorkers workers(7);
    LightCullScene scene;
    size_t visible = 0;
    for (auto _ : state)
    {
        std::unique_ptr<morix::CullResults> results = scene.Cull();
        visible = results->visibleLights.entries.size();
        benchmark::DoNotOptimize(visible);
    }
    // Tests the count of the last cull. With none or all 1,000 listed, the row would time a
    // one-sided case, so it is reported as an error instead.
    if (visible == 0 || visible >= static_cast<size_t>(kCullLights))
    {
        std::fprintf(stderr, "light cull: %zu of %d lights listed\n", visible, kCullLights);
        state.SkipWithError("the scene should have some lights visible and some culled");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCullLights);
}

// Each light's sphere against the six planes on one thread, its count the only output.
void LightCullingPeer(benchmark::State& state)
{
    // The peer loop reads only spheres and planes, but building the scene still goes through the
    // registry.
    if (morix::GetLightRegistry() == nullptr)
    {
        state.SkipWithError("no light registry");
        return;
    }
    morix::test::ScopedJobWorkers workers(0);
    LightCullScene scene;
    for (auto _ : state)
    {
        int visible = 0;
        for (const morix::Vector4f& sphere : scene.spheres)
        {
            bool inside = true;
            for (const morix::Plane& plane : scene.planes)
            {
                const float distance = plane.normal.x * sphere.x + plane.normal.y * sphere.y + plane.normal.z * sphere.z + plane.distance;
                // A sphere is rejected by a plane when its centre lies a full radius or more
                // behind it. With radius 4, a distance of -3 passes and -4 fails. There is no
                // early exit, so all six distances are worked out for each light.
                inside = inside && distance > -sphere.w;
            }
            visible += inside ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCullLights);
}

// 10,000 unit boxes over a 100 x 100 grid and 32 visible lights: 4 directional, 14 spot and
// 14 point lights of range 6, the spots pointing down.
constexpr int kListNodes = 10000;
// The type split in the constructor, the counts set after it and the peer's test for index 4 all
// depend on this total and on the directional lights coming first.
constexpr int kListLights = 32;

// Nodes and lights are filled in by hand, without game objects, so the two rows that use this
// scene need no light registry.
struct LightListScene
{
    LightListScene() : queue(morix::kMemRenderer), lights(morix::kMemRenderer)
    {
        morix::XorshiftRandom random(20261219u);
        for (int i = 0; i < kListNodes; ++i)
        {
            morix::RenderNode& node = queue.GetNodes().emplace_back();
            // Node 1234 sits at x = 34, z = 12. With a half size of 0.5, neighbouring boxes touch
            // but do not overlap.
            const morix::Vector3f centre(static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100));
            node.renderData.worldMatrix.SetTranslate(centre);
            node.renderData.localAABB = morix::AABB(morix::Vector3f(0.0f, 0.0f, 0.0f), morix::Vector3f(0.5f, 0.5f, 0.5f));
            node.renderData.worldAABB = morix::AABB(centre, morix::Vector3f(0.5f, 0.5f, 0.5f));
        }
        // A quarter turn about x, which carries the forward axis +z to -y.
        const morix::Quaternionf down(0.70710677f, 0.0f, 0.0f, 0.70710677f);
        for (int i = 0; i < kListLights; ++i)
        {
            // Indices 0 to 3 are directional, 4 to 17 spot and 18 to 31 point.
            const morix::LightType type = i < 4 ? morix::LightType::Directional : (i < 18 ? morix::LightType::Spot : morix::LightType::Point);
            const morix::Vector3f position(morix::RangedRandom(random, 0.0f, 100.0f), 3.0f, morix::RangedRandom(random, 0.0f, 100.0f));
            morix::LightRenderData* data = morix::LightRenderData::Create(morix::kMemRenderer);
            data->type = type;
            data->range = 6.0f;
            data->spotAngle = 60.0f;
            // Must follow the type, range and angle, and come before the bounding radius below,
            // which reads spotInverseCosine.
            data->UpdateSpotValues();
            data->localToWorld.SetTR(position, type == morix::LightType::Spot ? down : morix::Quaternionf::identity());
            data->localToWorld.InvertFull(data->worldToLocal);
            morix::VisibleLight& entry = lights.entries.emplace_back();
            entry.lightData = data;
            entry.lightType = static_cast<int32_t>(type);
            entry.weightedLuminance = morix::RangedRandom(random, 0.1f, 2.0f);
            entry.position = position;
            entry.range = 6.0f;
            // The spot's sphere is widened by the inverse cosine, while entry.range stays 6, so
            // the peer's overlap test and its score use different lengths for spots.
            const float radius = type == morix::LightType::Spot ? 6.0f * data->spotInverseCosine : 6.0f;
            entry.boundingSphere = morix::Vector4f(position.x, position.y, position.z, radius);
            entry.bounds = morix::AABB(position, morix::Vector3f(radius, radius, radius));
        }
        // The entries were appended directly, so the counts per type are set by hand and must
        // match the split above: 4 + 14 + 14 = 32.
        lights.directionalCount = 4;
        lights.visibleSpotCount = 14;
        lights.visiblePointCount = 14;
    }
    ~LightListScene()
    {
        queue.GetNodes().clear();
        lights.Release();
    }

    morix::RenderNodeQueue queue;
    morix::VisibleLightList lights;
};

void RendererLightListsMorix(benchmark::State& state)
{
    morix::test::ScopedJobWorkers workers(7);
    LightListScene scene;
    size_t entries = 0;
    for (auto _ : state)
    {
        // New lists on each iteration, so the time includes filling them from empty.
        morix::RendererLightLists lists(morix::kMemRenderer);
        morix::ScheduleRendererLightLists(morix::kCameraRenderingPathForward, scene.queue, scene.lights, lists);
        // The entry count is final only once the jobs behind the fence are done.
        morix::SyncJobGroup(lists.fence);
        entries = lists.entries.size();
        benchmark::DoNotOptimize(entries);
    }
    // Directional lights have no range to fail, so 10,000 nodes must give at least 40,000 entries.
    // Fewer means that some node lost one.
    if (entries < static_cast<size_t>(kListNodes) * 4)
    {
        std::fprintf(stderr, "light lists: %zu entries for %d nodes\n", entries, kListNodes);
        state.SkipWithError("every node should list at least the directional lights");
    }
    // An item is one node and light pair, 320,000 per iteration, in both rows.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kListNodes * kListLights);
}

// Every pair on one thread: the box test (sphere for points, box overlap for spots), the score
// and a sort of each node's list by score.
void RendererLightListsPeer(benchmark::State& state)
{
    LightListScene scene;
    std::vector<morix::RendererLightEntry> entries;
    std::vector<uint32_t> offsets;
    // Room for the worst case, all 320,000 pairs. Clearing keeps the capacity, so no push in the
    // timed loop reallocates.
    entries.reserve(static_cast<size_t>(kListNodes) * kListLights);
    for (auto _ : state)
    {
        entries.clear();
        offsets.clear();
        for (const morix::RenderNode& node : scene.queue.GetNodes())
        {
            offsets.push_back(static_cast<uint32_t>(entries.size()));
            const morix::AABB& box = node.renderData.worldAABB;
            const size_t first = entries.size();
            for (int i = 0; i < kListLights; ++i)
            {
                const morix::VisibleLight& light = scene.lights.entries[i];
                float score = light.weightedLuminance;
                // Directional lights skip the distance test and keep their plain luminance as the
                // score.
                if (i >= 4)
                {
                    float sqr = 0.0f;
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        const float lo = box.m_Center[axis] - box.m_Extent[axis];
                        const float hi = box.m_Center[axis] + box.m_Extent[axis];
                        const float c = light.boundingSphere[axis];
                        // Distance from the sphere's centre to the box along one axis, zero when
                        // it lies between the faces. For a box from 3.5 to 4.5, a centre at 10
                        // gives 5.5 and one at 4.2 gives 0.
                        const float v = c < lo ? lo - c : (c > hi ? c - hi : 0.0f);
                        sqr += v * v;
                    }
                    // Spots and points take the same test, and a sphere that just touches the box
                    // is left out. With offsets 5.5, 2.5 and 0 the sum is 36.5, so a point light
                    // of radius 6 (36 squared) misses.
                    if (!(sqr < light.boundingSphere.w * light.boundingSphere.w))
                        continue;
                    const morix::Vector3f d = light.position - box.m_Center;
                    // The score falls with the distance from the light to the box centre, measured
                    // against the range. At range 6 a distance of 3 gives 1 / 7.25, about 0.14 of
                    // the luminance, and a distance of 6 gives 1 / 26.
                    score *= 1.0f / (1.0f + 25.0f * morix::Dot(d, d) / (light.range * light.range));
                }
                entries.push_back(morix::RendererLightEntry{i, score});
            }
            // Sorts only the entries added for this node, brightest first. Equal scores may come
            // out in either order.
            std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
                      [](const morix::RendererLightEntry& a, const morix::RendererLightEntry& b) { return a.score > b.score; });
        }
        // A closing offset, so node n's list runs from offsets[n] to offsets[n + 1] for the last
        // node too.
        offsets.push_back(static_cast<uint32_t>(entries.size()));
        benchmark::DoNotOptimize(entries.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kListNodes * kListLights);
}

// 64 tables of distinct samples in the registry; the lookup hits the 37th.
struct FalloffScene
{
    FalloffScene()
    {
        for (int t = 0; t < 64; ++t)
        {
            std::vector<float> table(morix::kLightFalloffSampleCount);
            // Sample 0 is 1 in all the tables; the later ones differ because the slope grows with
            // t. For table 37, sample 1 is 1 / 4.8, about 0.208.
            for (int s = 0; s < morix::kLightFalloffSampleCount; ++s)
                table[s] = 1.0f / (1.0f + static_cast<float>(t + 1) * static_cast<float>(s) * 0.1f);
            samples.push_back(table);
            // The two vectors grow in step, so held[37] is the table made from samples[37]. Each
            // pointer is kept until the destructor releases it.
            held.push_back(morix::GetLightRegistry()->GetFalloffTable(table.data()));
        }
        // Runs once all 64 tables are in, so the timed lookups work on the sorted set.
        morix::GetLightRegistry()->SortFalloffTables();
    }
    ~FalloffScene()
    {
        for (morix::LightFalloffTable* table : held)
            table->Release();
    }

    std::vector<std::vector<float>> samples;
    std::vector<morix::LightFalloffTable*> held;
};

void FalloffTableLookupMorix(benchmark::State& state)
{
    if (morix::GetLightRegistry() == nullptr)
    {
        state.SkipWithError("no light registry");
        return;
    }
    FalloffScene scene;
    const float* wanted = scene.samples[37].data();
    for (auto _ : state)
    {
        morix::LightFalloffTable* table = morix::GetLightRegistry()->GetFalloffTable(wanted);
        benchmark::DoNotOptimize(table);
        // Gives back what the lookup took, inside the timed loop. The scene still holds the table,
        // so it stays registered for the next lookup.
        table->Release();
    }
    morix::LightFalloffTable* table = morix::GetLightRegistry()->GetFalloffTable(wanted);
    // Equal pointers show that the lookup found the existing table and did not make a second one
    // with the same samples.
    if (table != scene.held[37])
        state.SkipWithError("the lookup did not hit the shared table");
    table->Release();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void FalloffTableLookupPeer(benchmark::State& state)
{
    if (morix::GetLightRegistry() == nullptr)
    {
        state.SkipWithError("no light registry");
        return;
    }
    FalloffScene scene;
    const float* wanted = scene.samples[37].data();
    for (auto _ : state)
    {
        // Hashes the same samples the engine row looks up, without touching the registry, so the
        // difference between the rows is the cost of the search and the reference handling.
        morix::LightFalloffHash hash = morix::HashFalloffSamples(wanted);
        benchmark::DoNotOptimize(hash);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
} // namespace

BENCHMARK(LightCullingMorix)->Name("BM_LightCulling1000Lights8Workers/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LightCullingPeer)->Name("BM_LightCulling1000Lights8Workers/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RendererLightListsMorix)->Name("BM_RendererLightLists10kNodes32Lights/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RendererLightListsPeer)->Name("BM_RendererLightLists10kNodes32Lights/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
// The lookup and the hash run on the calling thread alone, so these rows keep the default CPU time
// and unit.
BENCHMARK(FalloffTableLookupMorix)->Name("BM_LightFalloffTableLookup64/Morix");
BENCHMARK(FalloffTableLookupPeer)->Name("BM_LightFalloffTableLookup64/Peer");
} // namespace MORIX_BENCHMARK_LOCAL

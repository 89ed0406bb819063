// Shadow-caster culling of 100k casters: four shadowed lights (one directional, three spots)
// beside four camera node culls of the same nodes, and the cascade masks of 10k casters
// beside a loop doing only the cascade sphere test.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Builds one scene of boxes, a camera and four lights, then times culling work over it in two
// pairs of rows. The first pair culls the nodes once per shadowed light, or once per plain camera
// cull, waiting for the jobs before it reads the list sizes. The second pair writes a cascade bit
// mask into each of the first 10,000 casters, once through the engine and once with a hand-written
// sphere test. The caster scene is built on first use and kept for the whole process, while the
// cascade scene belongs to one row and points into the caster scene's bounds.
constexpr int kCasterCount = 100000;
constexpr int kCascadeCasterCount = 10000;

struct CasterBenchmarkRenderer : morix::RendererCore
{
    CasterBenchmarkRenderer() : morix::RendererCore(morix::kRendererIntermediate) {}
};

// A camera at the origin looking down +z (fov 60, near 0.3, far 100) over boxes scattered
// through a region about twice the view's extent in every direction.
struct CasterScene
{
    // Each node holds the address of this one renderer, so the scene must stay where it was built;
    // it lives on the heap and is reached by reference.
    CasterBenchmarkRenderer renderer;
    std::vector<morix::RenderableSceneNode> nodes;
    std::vector<morix::AABB> bounds;
    morix::CameraView camera;
    // Holds raw pointers into nodes and bounds, which therefore must not grow once the scene is
    // built.
    morix::NodeCullParameters parameters;
    morix::LightRenderData* lights[4] = {};
};

const CasterScene& GetCasterScene()
{
    // The lambda runs on the first call, and the result is never deleted. The rows call this
    // before their loops, so building 100,000 nodes is not timed.
    static CasterScene* scene = [] {
        CasterScene* s = new CasterScene;
        morix::XorshiftRandom random(20261218u);
        s->nodes.resize(kCasterCount);
        s->bounds.resize(kCasterCount);
        for (int i = 0; i < kCasterCount; ++i)
        {
            morix::RenderableSceneNode& node = s->nodes[static_cast<size_t>(i)];
            node.renderer = &s->renderer;
            // The cast truncates, so 31.7 becomes layer 31, and the limit of 31.99 keeps 32 out,
            // which would have no bit in a 32-bit layer mask.
            node.layer = static_cast<int32_t>(morix::RangedRandom(random, 0.0f, 31.99f));
            node.SetShadowCastingMode(morix::kShadowCastingOn);
            // At the far distance of 100 the view reaches 57.7 up and down (100 × tan 30°) and
            // 86.6 sideways (× 1.5). These ranges go past that and also behind the camera, so
            // there are boxes to reject on every side.
            const morix::Vector3f center(morix::RangedRandom(random, -100.0f, 100.0f), morix::RangedRandom(random, -60.0f, 100.0f),
                                         morix::RangedRandom(random, -50.0f, 150.0f));
            const morix::Vector3f extent(morix::RangedRandom(random, 0.1f, 2.0f), morix::RangedRandom(random, 0.1f, 2.0f),
                                         morix::RangedRandom(random, 0.1f, 2.0f));
            s->bounds[static_cast<size_t>(i)] = morix::AABB(center, extent);
        }
        morix::Matrix4x4f cameraToWorld;
        // The camera's own z axis points backwards, so a world point at (0, 0, 10) lands at z =
        // -10 in camera space, in front of it. X is flipped as well to keep the basis a pure
        // rotation without mirroring.
        cameraToWorld.SetPositionAndBasis(morix::Vector3f(0, 0, 0), morix::Vector3f(-1, 0, 0), morix::Vector3f(0, 1, 0),
                                          morix::Vector3f(0, 0, -1));
        morix::Matrix4x4f worldToCamera;
        cameraToWorld.InvertFull(worldToCamera);
        morix::Matrix4x4f projection;
        // The aspect and the near and far distances are repeated in the camera fields below, and
        // the far distance again in the shadow setup of both scenes; they have to change together.
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        const morix::Matrix4x4f worldToClip = projection * worldToCamera;
        morix::Plane planes[6];
        // Extracting from world-to-clip rather than from the projection alone gives planes in
        // world space, the space of the node bounds.
        morix::ExtractFrustumPlanes(worldToClip, planes);
        s->camera.cameraToWorld = cameraToWorld;
        s->camera.worldToClip = worldToClip;
        s->camera.cullingMatrix = worldToClip;
        s->camera.projection = projection;
        s->camera.nearClip = 0.3f;
        s->camera.farClip = 100.0f;
        s->camera.aspect = 1.5f;
        s->camera.layerFarPlaneOffset = planes[5].distance - 100.0f;
        s->parameters.Init(morix::LodCameraParameters(), 0xFFFFFFFFu, planes, 6);
        s->parameters.renderingPath = morix::kCameraRenderingPathForward;
        // Only source 1 is filled, which is why the rows read casterLists[1] and lists[1].
        s->parameters.sources[1] = morix::NodeSource{s->bounds.data(), s->nodes.data(), kCasterCount};
        for (int i = 0; i < 4; ++i)
        {
            morix::LightRenderData* light = morix::LightRenderData::Create(morix::kMemDefault);
            light->type = i == 0 ? morix::LightType::Directional : morix::LightType::Spot;
            // The lights stand at x = -30, 0, 30 and 60. The spots point straight down from y =
            // 30, so a range of 40 takes them to y = -10.
            const morix::Vector3f position(-30.0f + 30.0f * static_cast<float>(i), 30.0f, 40.0f);
            light->localToWorld.SetPositionAndBasis(position, morix::Vector3f(1, 0, 0), morix::Vector3f(0, 0, 1), morix::Vector3f(0, -1, 0));
            // Replaces the downward basis for the directional light with a tilted one. The axes
            // stay unit length (0.6² + 0.8² = 1) and perpendicular. The cascade scene uses the
            // same direction.
            if (i == 0)
                light->localToWorld.SetPositionAndBasis(position, morix::Vector3f(1, 0, 0), morix::Vector3f(0, 0.6f, 0.8f),
                                                        morix::Vector3f(0, -0.8f, 0.6f));
            // Has to follow both basis settings, or the directional light would keep the inverse
            // of the downward basis.
            light->localToWorld.InvertFull(light->worldToLocal);
            light->range = 40.0f;
            light->spotAngle = 60.0f;
            s->lights[i] = light;
        }
        return s;
    }();
    return *scene;
}

// Appends the light and a shadow record that refers to it by index. The order of calls matters:
// the directional light goes in first and becomes record 0, the spots become 1 to 3.
void AddLight(morix::CullResults& results, morix::LightRenderData* light)
{
    morix::VisibleLight entry;
    // The entry takes a reference of its own, because the scene goes on holding the same light for
    // the next iteration.
    light->AddRef();
    entry.lightData = light;
    entry.position = light->GetPosition();
    entry.range = light->range;
    entry.lightType = static_cast<int32_t>(light->type);
    results.visibleLights.entries.push_back(entry);
    morix::ShadowedLightRecord record;
    // The entry is already in the list, so its index is the size less one: 0 for the first light.
    record.lightIndex = static_cast<int32_t>(results.visibleLights.entries.size()) - 1;
    results.shadowedLights.push_back(record);
}

// Four shadowed lights: the directional one culled from the main thread, the spots as the
// light job adds them.
void CasterCullFourLightsMorix(benchmark::State& state)
{
    const CasterScene& scene = GetCasterScene();
    int64_t kept = 0;
    for (auto _ : state)
    {
        morix::CullResults results;
        results.parameters = scene.parameters;
        // The copied parameters must write to this iteration's own output, not to whatever the
        // shared scene's parameters name.
        results.parameters.sceneCullOutput = &results.sceneCullOutput;
        morix::PrepareShadowCullData(scene.camera, results, 1, morix::EnsureShadowCullData(results), 100.0f);
        // With room for all four, adding a record never moves the earlier ones.
        results.shadowedLights.reserve(4);
        for (morix::LightRenderData* light : scene.lights)
            AddLight(results, light);
        morix::CullShadowCasters(1, results.parameters, results);
        // Starts at record 1 because record 0, the directional light, was culled by the call
        // above.
        morix::CullShadowCastersOfJobLights(1, 4, results, results.nodeCullFence);
        // Reset each time, so the counter after the loop describes one iteration and does not grow
        // with their number.
        kept = 0;
        for (morix::ShadowedLightRecord& record : results.shadowedLights)
        {
            // The list size is final only once the light's jobs are done, so the wait comes before
            // the read.
            morix::SyncJobGroup(record.fence);
            kept += record.casterLists[1].size;
        }
        benchmark::DoNotOptimize(kept);
    }
    // The average share of casters a light keeps: 80,000 kept over the four lights gives 80,000 /
    // 4 / 100,000 = 0.2.
    state.counters["kept per light"] = static_cast<double>(kept) / 4.0 / kCasterCount;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCasterCount * 4);
}

// Four camera node culls of the same nodes.
void CasterCullFourLightsPeer(benchmark::State& state)
{
    const CasterScene& scene = GetCasterScene();
    for (auto _ : state)
    {
        for (int light = 0; light < 4; ++light)
        {
            morix::CullResults results;
            results.parameters = scene.parameters;
            results.parameters.sceneCullOutput = &results.sceneCullOutput;
            results.AllocateOutputLists(results.parameters.sources);
            morix::ScheduleNodeCullJobs(results.nodeCullFence, results.occlusionQueryFence, results.parameters, results.sceneCullOutput);
            // Waits inside the loop, so the four culls run one after another, and the jobs are
            // finished before the results they write to go out of scope.
            morix::SyncJobGroup(results.nodeCullFence);
            benchmark::DoNotOptimize(results.sceneCullOutput.lists[1].size);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCasterCount * 4);
}

struct CascadeScene
{
    morix::CullResults results;
    morix::ShadowCascadeInfo cascades[4];
    morix::Matrix4x4f lightMatrix;
    morix::Vector3f direction = morix::Vector3f(0.0f, -0.8f, 0.6f);
    // Each caster points at bounds owned by the caster scene, which outlives the row.
    std::vector<morix::ShadowCasterCascadeCaster> casters;
};

// The row's own: the cull results' shadow record is job temporary memory, which a scene kept
// past the row would pin.
CascadeScene& GetCascadeScene()
{
    return *morix::bench::RowValue(
        [] {
            CascadeScene* s = new CascadeScene;
            const CasterScene& casters = GetCasterScene();
            s->results.parameters = casters.parameters;
            morix::PrepareShadowCullData(casters.camera, s->results, 1, morix::EnsureShadowCullData(s->results), 100.0f);
            // Five ends make four cascades, each starting where the one before it stops.
            const float ends[5] = {0.3f, 7.0f, 18.0f, 45.0f, 100.0f};
            for (int i = 0; i < 4; ++i)
            {
                s->cascades[i].enabled = 1;
                s->cascades[i].nearDistance = ends[i];
                s->cascades[i].farDistance = ends[i + 1];
                s->cascades[i].sphereCenter = morix::Vector3f(0, 0, 0.5f * (ends[i] + ends[i + 1]));
                // Half the cascade's length plus 0.7 of its far distance. The first cascade, 0.3
                // to 7, gets its centre at z = 3.65 and a radius of 3.35 + 4.9 = 8.25.
                s->cascades[i].sphereRadius = 0.5f * (ends[i + 1] - ends[i]) + ends[i + 1] * 0.7f;
            }
            s->lightMatrix.SetBasis(morix::Vector3f(1, 0, 0), morix::Vector3f(0, 0.6f, 0.8f), s->direction);
            for (int i = 0; i < kCascadeCasterCount; ++i)
                s->casters.push_back(morix::ShadowCasterCascadeCaster{&casters.bounds[static_cast<size_t>(i)], 0u});
            return s;
        },
        [](CascadeScene* made) { delete made; });
}

void CascadeMasksMorix(benchmark::State& state)
{
    CascadeScene& scene = GetCascadeScene();
    for (auto _ : state)
    {
        morix::CullShadowCasterCascades(scene.casters.data(), kCascadeCasterCount, scene.cascades, 4, scene.lightMatrix, scene.direction,
                                        *scene.results.shadowCullData, 1);
        benchmark::DoNotOptimize(scene.casters.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCascadeCasterCount);
}

// Only the light-space sphere test of each cascade, for the same casters.
void CascadeMasksPeer(benchmark::State& state)
{
    CascadeScene& scene = GetCascadeScene();
    const morix::Vector3f axes[3] = {scene.lightMatrix.GetAxisX(), scene.lightMatrix.GetAxisY(), scene.lightMatrix.GetAxisZ()};
    morix::Vector3f centres[4];
    // Dotting with the light's axes turns each centre into light space once, outside the timed
    // loop. The first centre, (0, 0, 3.65), becomes (0, 2.92, 2.19).
    for (int i = 0; i < 4; ++i)
        centres[i] = morix::Vector3f(morix::Dot(scene.cascades[i].sphereCenter, axes[0]), morix::Dot(scene.cascades[i].sphereCenter, axes[1]),
                                     morix::Dot(scene.cascades[i].sphereCenter, axes[2]));
    for (auto _ : state)
    {
        for (morix::ShadowCasterCascadeCaster& caster : scene.casters)
        {
            const morix::Vector3f c = caster.bounds->m_Center;
            // The radius of the sphere around the box: half extents of 1, 2 and 2 give 3.
            const float r = morix::Magnitude(caster.bounds->m_Extent);
            const morix::Vector3f p(morix::Dot(c, axes[0]), morix::Dot(c, axes[1]), morix::Dot(c, axes[2]));
            uint32_t mask = 0;
            for (int i = 0; i < 4; ++i)
            {
                const float reach = (r + scene.cascades[i].sphereRadius) * (r + scene.cascades[i].sphereRadius);
                const float across = (p.x - centres[i].x) * (p.x - centres[i].x) + (p.y - centres[i].y) * (p.y - centres[i].y);
                // Keeps a caster whose sphere, moved along the light direction, would touch the
                // cascade's sphere; one that lies past it along the light is dropped. With radii
                // adding to 5 and centres 3 apart across the light, reach is 25 and across is 9,
                // so the caster may lie up to 4 beyond the centre. The first condition also keeps
                // the square root from a negative number.
                if (reach >= across && p.z <= centres[i].z + std::sqrt(reach - across))
                    mask |= 1u << i;
            }
            caster.cascadeMask = mask;
        }
        benchmark::DoNotOptimize(scene.casters.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCascadeCasterCount);
}
} // namespace

// Wall time is measured because the culling runs in jobs, whose work the calling thread's CPU time
// would miss.
BENCHMARK(CasterCullFourLightsMorix)->Name("BM_ShadowCasterCull100kFourLights/Morix")->UseRealTime();
BENCHMARK(CasterCullFourLightsPeer)->Name("BM_ShadowCasterCull100kFourLights/Peer")->UseRealTime();
BENCHMARK(CascadeMasksMorix)->Name("BM_ShadowCascadeMasks10k/Morix");
BENCHMARK(CascadeMasksPeer)->Name("BM_ShadowCascadeMasks10k/Peer");
} // namespace MORIX_BENCHMARK_LOCAL

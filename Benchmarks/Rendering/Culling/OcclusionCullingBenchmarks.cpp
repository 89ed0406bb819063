// The occlusion runtime behind the occlusion interface: one camera query over 1,000 occluder
// triangles and 10k static objects plus 100k dynamic box tests, beside the frustum-only cull
// of the same 110k boxes; and the camera query as six jobs on 8 workers beside one job.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/NodeCulling.h"
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"
#include "Tools/OcclusionBaker/OcclusionBaker.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Compares culling with occlusion against culling by frustum planes alone, and one query job
// against several. GetScene bakes random walls and static boxes into occlusion data, loads it
// through the interface table and prepares one set of camera parameters for all the benchmarks.
// The first benchmark runs the camera query and then filters the dynamic boxes with the buffer it
// produced, and its peer filters all the boxes by planes. The last one sends the static query
// through the job path, with results set up anew for each iteration.
constexpr int kStaticCount = 10000;
constexpr int kDynamicCount = 100000;
constexpr int kWallCount = 500; // two triangles each

// The parameters hold pointers to the baked data and into staticBounds and staticNodes, so those
// two vectors must not grow after GetScene has filled them in.
struct OcclusionScene
{
    morix::OcclusionCullingInterface occlusion;
    morix::OcclusionBakedData* data = nullptr;
    morix::NodeCullParameters parameters;
    std::vector<morix::AABB> staticBounds, dynamicBounds, allBounds;
    std::vector<morix::RenderableSceneNode> staticNodes;
    morix::RendererCore* renderer = nullptr;
};

float Ranged(morix::XorshiftRandom& random, float lo, float hi) { return morix::RangedRandom(random, lo, hi); }

// A camera at the origin looking down -z (60 degrees, near 0.3, far 100), walls scattered
// through the view and boxes through a region about twice the frustum's volume.
const OcclusionScene& GetScene()
{
    static OcclusionScene scene = [] {
        OcclusionScene s;
        // Fills the function table first, since LoadOcclusionData is called through it further
        // down.
        morix::FillOcclusionCullingInterface(s.occlusion);
        // The camera's cull finds the runtime where the occlusion module publishes it.
        morix::SetOcclusionCullingInterface(&s.occlusion);
        morix::XorshiftRandom random(1862026u);
        morix::OcclusionBakeDescription description;
        // A single cell that encloses the camera and everything scattered below, whose coordinates
        // stay within about 102 units of the origin.
        description.cells.push_back(occlusion::Box{{-200, -200, -200}, {200, 200, 200}});
        for (int i = 0; i < kWallCount; ++i)
        {
            // w is half the side, so walls are squares 1 to 8 units wide, parallel to the image
            // plane. At two triangles each, 500 of them make the 1,000 occluder triangles.
            const float x = Ranged(random, -40, 40), y = Ranged(random, -30, 30), z = Ranged(random, -95, -5), w = Ranged(random, 0.5f, 4.0f);
            description.AddQuad({x - w, y - w, z}, {x + w, y - w, z}, {x + w, y + w, z}, {x - w, y + w, z});
        }
        // Captures the generator by reference, so static and dynamic boxes continue one random
        // sequence. Changing kStaticCount therefore changes the dynamic boxes as well.
        auto randomBox = [&random] {
            const morix::Vector3f centre(Ranged(random, -50, 50), Ranged(random, -50, 50), Ranged(random, -100, 0));
            const morix::Vector3f extent(Ranged(random, 0.1f, 2.0f), Ranged(random, 0.1f, 2.0f), Ranged(random, 0.1f, 2.0f));
            return morix::AABB(centre, extent);
        };
        for (int i = 0; i < kStaticCount; ++i)
        {
            s.staticBounds.push_back(randomBox());
            const morix::Vector3f lo = s.staticBounds.back().GetMin(), hi = s.staticBounds.back().GetMax();
            // The index i ties the baked object to the entry at the same position in staticBounds
            // and staticNodes, so the three must keep the same order.
            description.objects.push_back({occlusion::Box{{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}}, i});
        }
        for (int i = 0; i < kDynamicCount; ++i)
            s.dynamicBounds.push_back(randomBox());
        // Static boxes first, dynamic ones after them, giving the peer one array of 110,000 bounds
        // that Sequence can index from 0.
        s.allBounds = s.staticBounds;
        s.allBounds.insert(s.allBounds.end(), s.dynamicBounds.begin(), s.dynamicBounds.end());
        // Baking comes after the loops above because the description must already hold every wall
        // and object.
        const std::vector<uint8_t> bytes = morix::BakeOcclusionData(description);
        s.data = s.occlusion.LoadOcclusionData(bytes.data(), static_cast<int32_t>(bytes.size()));

        morix::Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        // The camera stands unrotated at the origin, so the projection doubles as the
        // world-to-clip matrix. The planes come from the same matrix, so the frustum test and the
        // occlusion query see one view.
        s.parameters.worldToClipMatrix = projection;
        morix::Plane planes[6];
        morix::ExtractFrustumPlanes(projection, planes);
        s.parameters.SetPlanes(planes, 6);
        s.parameters.occlusionData = s.data;
        // One default node for each static box, so the node and bounds arrays have the length that
        // the source states.
        s.staticNodes.resize(kStaticCount);
        s.parameters.sources[static_cast<int>(morix::NodeSourceKind::Static)] =
            morix::NodeSource{s.staticBounds.data(), s.staticNodes.data(), kStaticCount};
        return s;
    }();
    return scene;
}

// Returns 0 to count - 1, so a count of 3 gives 0, 1, 2 and 0 gives an empty vector. The
// benchmarks keep it as the untouched master copy of a full list.
std::vector<int32_t> Sequence(int32_t count)
{
    std::vector<int32_t> indices(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        indices[static_cast<size_t>(i)] = i;
    return indices;
}

void OcclusionQueryAndBoxesMorix(benchmark::State& state)
{
    const OcclusionScene& scene = GetScene();
    const morix::OcclusionCullingInterface& occlusion = scene.occlusion;
    const std::vector<int32_t> all = Sequence(kDynamicCount);
    std::vector<int32_t> indices(all.size());
    int32_t visibleStatic = 0, visibleDynamic = 0;
    for (auto _ : state)
    {
        morix::OcclusionVisibility* visibility = occlusion.CreateVisibility(scene.data, nullptr, morix::kMemTempJobAlloc);
        occlusion.QueryCameraVisibility(visibility, scene.parameters, 0, 0, 1);
        // The box test shortens the list in place, so the full index list is restored before each
        // pass. Without this, later passes would start from leftover indices. The copy is part of
        // the timing, as it is in the peer.
        indices = all;
        // Starts full, unlike a list that collects output: the size going in is the number of
        // candidates, and the size coming out is the number still visible.
        morix::VisibleIndexList list{indices.data(), kDynamicCount, kDynamicCount};
        // Needs the buffer of this visibility object, so the camera query has to run first.
        occlusion.CullIndexedBoundsWithOcclusion(scene.dynamicBounds.data(), occlusion.GetOcclusionBuffer(visibility), list);
        // Read before DestroyVisibility, after which the object must no longer be touched.
        visibleStatic = visibility->objectCount;
        visibleDynamic = list.size;
        // Names the same allocator label that CreateVisibility was given.
        occlusion.DestroyVisibility(visibility, true, morix::kMemTempJobAlloc);
    }
    state.counters["static visible"] = static_cast<double>(visibleStatic) / kStaticCount;
    state.counters["dynamic visible"] = static_cast<double>(visibleDynamic) / kDynamicCount;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kStaticCount + kDynamicCount));
}

// The frustum-only node test over the same 110k boxes.
void OcclusionQueryAndBoxesPeer(benchmark::State& state)
{
    const OcclusionScene& scene = GetScene();
    const std::vector<int32_t> all = Sequence(kStaticCount + kDynamicCount);
    std::vector<int32_t> indices(all.size());
    int32_t visible = 0;
    for (auto _ : state)
    {
        indices = all;
        morix::VisibleIndexList list{indices.data(), static_cast<int32_t>(all.size()), static_cast<int32_t>(all.size())};
        morix::CullNodesByPlanes(scene.parameters, scene.allBounds.data(), list);
        // Static and dynamic boxes are counted together here, so this share matches neither of the
        // two separate counters of the occlusion benchmark.
        visible = list.size;
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["visible"] = static_cast<double>(visible) / (kStaticCount + kDynamicCount);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kStaticCount + kDynamicCount));
}

// The camera's query as the cull schedules it, on 8 workers: six jobs, or one when the
// override pointer asks for a single job.
void OcclusionQueryJobs(benchmark::State& state)
{
    morix::test::ScopedJobWorkers workers(8);
    const OcclusionScene& scene = GetScene();
    // Only the address is used, to make the override pointer non-null; the value plays no part.
    int dummy = 0;
    for (auto _ : state)
    {
        morix::CullResults results;
        results.parameters = scene.parameters;
        results.parameters.sceneCullOutput = &results.sceneCullOutput;
        // Argument 1 selects the single job. Any other value leaves the pointer null and takes the
        // default split, so the 6 is a label for the report and is not passed on as a job count.
        results.parameters.occlusionQueryOverride = state.range(0) == 1 ? &dummy : nullptr;
        results.sceneCullOutput.useOcclusion = true;
        // The static output has to be prepared before scheduling, because the query jobs write
        // into it.
        results.PrepareStaticOutput(scene.data);
        morix::ScheduleOcclusionQueryJobs(results);
        // Waits before the list size is read and before results, which the jobs use, goes out of
        // scope.
        morix::SyncJobGroup(results.occlusionQueryFence);
        benchmark::DoNotOptimize(results.sceneCullOutput.lists[0].size);
    }
    // Counts static objects only, as no dynamic box is tested here.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kStaticCount);
}
} // namespace

BENCHMARK(OcclusionQueryAndBoxesMorix)->Name("BM_OcclusionQuery10kAndBoxes100k/Morix");
BENCHMARK(OcclusionQueryAndBoxesPeer)->Name("BM_OcclusionQuery10kAndBoxes100k/Peer");
// Measured in wall time, because the query runs on worker threads and the caller's CPU time would
// miss it.
BENCHMARK(OcclusionQueryJobs)->Name("BM_OcclusionQueryJobs")->Arg(1)->Arg(6)->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL

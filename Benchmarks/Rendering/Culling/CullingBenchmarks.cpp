// Frustum culling of a seeded set of boxes: the four-planes-at-a-time test beside the
// plane-by-plane scalar test over the same six planes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Culling/NodeCulling.h"
#include "Runtime/Rendering/Culling/RendererTypeGathering.h"
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Times box and scene-node culling over one fixed world of 100,000 boxes, with plain loops as the
// yardstick. GetScene builds the boxes and planes once, and GetNodeScene wraps the same boxes in
// scene nodes, so the benchmarks here read the same input and their "visible" or "gathered"
// counters can be compared. The box pair runs through CullBoxes. The node pair adds masks, flags
// and per-layer distances, and further benchmarks measure the raw array reads, the scheduled jobs
// and the gathering of nodes with handlers. The shared scenes are handed out as const, and results
// go into buffers local to each benchmark.
constexpr int kBoxCount = 100000;

// The same six planes are held twice: one by one for the scalar test, and packed four to a block
// for the other. Six planes need two blocks, the second of them partly filled, which is why the
// tests are given the plane count 6.
struct CullingScene
{
    morix::Plane planes[6];
    morix::PlanesSoA blocks[2];
    std::vector<morix::AABB> boxes;
};

// A camera at the origin looking down -z with a 60 degree field of view, near 0.3 and far
// 100, and boxes scattered through a region about twice the frustum's volume, so that about
// half are visible.
const CullingScene& GetScene()
{
    // Built on the first call and kept, so the cost of filling it falls on whichever benchmark
    // asks first, before its timing loop starts.
    static CullingScene scene = [] {
        CullingScene s;
        // 0.5235988 is 30 degrees in radians, half the field of view. The side planes lean by this
        // angle, and since x and y use the same values the view is square.
        const float c = std::cos(0.5235988f);
        const float sn = std::sin(0.5235988f);
        // Normals point inward, so a point is inside when dot(normal, point) + distance is at
        // least 0. At z = -10 this plane gives 0.866x + 5, so it keeps points with x of about
        // -5.77 or more.
        s.planes[0] = morix::Plane(c, 0, -sn, 0);
        s.planes[1] = morix::Plane(-c, 0, -sn, 0);
        s.planes[2] = morix::Plane(0, c, -sn, 0);
        s.planes[3] = morix::Plane(0, -c, -sn, 0);
        s.planes[4] = morix::Plane(0, 0, -1, -0.3f);
        // The far plane has to stay at index 5, because NodeCullOneWorkerPeer takes its normal
        // from there for the layer distance test.
        s.planes[5] = morix::Plane(0, 0, 1, 100);
        morix::PlanesToSoA(s.planes, 6, s.blocks);

        // The fixed seed repeats the same boxes from run to run, which keeps timings and visible
        // shares comparable. An added or removed draw changes every box after it.
        morix::XorshiftRandom random(20261215u);
        s.boxes.reserve(kBoxCount);
        for (int i = 0; i < kBoxCount; ++i)
        {
            const morix::Vector3f center(morix::RangedRandom(random, -50.0f, 50.0f), morix::RangedRandom(random, -50.0f, 50.0f),
                                         morix::RangedRandom(random, -100.0f, 0.0f));
            const morix::Vector3f extent(morix::RangedRandom(random, 0.1f, 2.0f), morix::RangedRandom(random, 0.1f, 2.0f),
                                         morix::RangedRandom(random, 0.1f, 2.0f));
            s.boxes.push_back(morix::AABB(center, extent));
        }
        return s;
    }();
    return scene;
}

// Runs one box-against-frustum test over the whole scene, keeping the answers.
template<class Test>
void CullBoxes(benchmark::State& state, Test test)
{
    // Fetched before the loop so that building the scene is not timed.
    const CullingScene& scene = GetScene();
    std::vector<uint8_t> visible(kBoxCount);
    int64_t visibleCount = 0;
    for (auto _ : state)
    {
        // Reset for each pass, so the counter reports the share of one pass instead of a sum that
        // grows with the iteration count.
        visibleCount = 0;
        for (int i = 0; i < kBoxCount; ++i)
        {
            const bool inside = test(scene, i);
            visible[i] = inside;
            visibleCount += inside;
        }
        // The answers are never read again, so without these two calls the compiler could drop the
        // stores and part of the test with them.
        benchmark::DoNotOptimize(visible.data());
        benchmark::ClobberMemory();
    }
    // A fraction from 0 to 1. The two box benchmarks test the same boxes and planes, so shares
    // that differ noticeably mean that the tests disagree.
    state.counters["visible"] = static_cast<double>(visibleCount) / kBoxCount;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoxCount);
}

void CullBoxesMorix(benchmark::State& state)
{
    CullBoxes(state, [](const CullingScene& scene, int i) { return morix::IntersectAABBPlanesSoA(scene.boxes[i], scene.blocks, 6); });
}

void CullBoxesPeer(benchmark::State& state)
{
    CullBoxes(state, [](const CullingScene& scene, int i) { return morix::IntersectAABBPlanes(scene.boxes[i], scene.planes, 6); });
}
} // namespace

BENCHMARK(CullBoxesMorix)->Name("BM_FrustumCullBoxes/Morix");
BENCHMARK(CullBoxesPeer)->Name("BM_FrustumCullBoxes/Peer");

// ---- Node culling and gathering of one camera over the same boxes as renderable scene
// nodes: masks, six planes and planar layer distances on.

namespace
{
// One instance serves as the renderer of every node. The peer loops only compare its address with
// null or collect it.
struct BenchmarkRendererCore : morix::RendererCore
{
    BenchmarkRendererCore() : morix::RendererCore(morix::kRendererIntermediate) {}
};

// The nodes point at the renderer member, and the parameters point into the node vector and the
// box vector of GetScene. Neither vector may be resized, nor this object moved, once GetNodeScene
// has filled it.
struct NodeScene
{
    BenchmarkRendererCore renderer;
    std::vector<morix::RenderableSceneNode> nodes;
    morix::NodeCullParameters parameters;
};

const NodeScene& GetNodeScene()
{
    // Allocated once and never deleted, so the pointers stored inside it stay good until the
    // process ends and no destructor runs at exit.
    static NodeScene* scene = [] {
        NodeScene* s = new NodeScene;
        const CullingScene& boxes = GetScene();
        morix::XorshiftRandom random(91u);
        s->nodes.resize(kBoxCount);
        for (int i = 0; i < kBoxCount; ++i)
        {
            morix::RenderableSceneNode& node = s->nodes[static_cast<size_t>(i)];
            node.renderer = &s->renderer;
            // The cast drops the fraction, giving layers 0 to 31: 31.98 becomes 31. An upper bound
            // above 32 could produce layer 32, which has no bit in the 32-bit culling mask.
            node.layer = static_cast<int32_t>(morix::RangedRandom(random, 0.0f, 31.99f));
            // One node in a hundred has an "OnWillRenderObject" handler.
            node.SetFlagBits(morix::kSceneNodeWillRenderObject, i % 100 == 0);
        }
        // With all 32 bits set in the mask no layer is rejected, yet the mask test still has to
        // run for each node.
        s->parameters.Init(morix::LodCameraParameters(), 0xFFFFFFFFu, boxes.planes, 6);
        s->parameters.layerCullMode = morix::LayerCullMode::Planar;
        for (float& distance : s->parameters.layerCullDistances)
            distance = 100.0f;
        // One layer gets a shorter reach than the far plane, so the layer test really rejects
        // something. A box on layer 7 centred at z = -70 with a depth extent of 1 gives -70 + 1 +
        // 60 = -9 and is dropped, while at distance 100 it gives 31 and stays.
        s->parameters.layerCullDistances[7] = 60.0f;
        // Slot 1 is the one that CullNodeRange is asked for below and whose output list the job
        // and gathering benchmarks use, so these indices have to change together.
        s->parameters.sources[1] = morix::NodeSource{boxes.boxes.data(), s->nodes.data(), kBoxCount};
        return s;
    }();
    return *scene;
}

void NodeCullOneWorkerMorix(benchmark::State& state)
{
    const NodeScene& scene = GetNodeScene();
    std::vector<int32_t> indices(kBoxCount);
    morix::SceneCullOutput output;
    int32_t visible = 0;
    for (auto _ : state)
    {
        // A fresh list for each pass, starting empty with room for all the boxes, so the output
        // fits even if no node is rejected.
        morix::VisibleIndexList list{indices.data(), 0, kBoxCount};
        visible = morix::CullNodeRange(scene.parameters, output, 1, 0, kBoxCount, list);
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.counters["visible"] = static_cast<double>(visible) / kBoxCount;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoxCount);
}

// The same tests in one loop, one plane at a time.
void NodeCullOneWorkerPeer(benchmark::State& state)
{
    const NodeScene& scene = GetNodeScene();
    const CullingScene& boxes = GetScene();
    const morix::NodeCullParameters& p = scene.parameters;
    std::vector<int32_t> indices(kBoxCount);
    int32_t visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (int32_t i = 0; i < kBoxCount; ++i)
        {
            const morix::RenderableSceneNode& node = scene.nodes[static_cast<size_t>(i)];
            const morix::AABB& box = boxes.boxes[static_cast<size_t>(i)];
            // A flag byte of 0xC0 or more has both of its top bits set: 0x80 goes on to the next
            // test, 0xC0 is skipped. Masking the layer with 31 keeps the shift within the 32-bit
            // mask.
            if (node.GetFlagByte() >= 0xC0 || (p.cullingMask & (1u << (node.layer & 31))) == 0 || (node.sceneCullingMask & p.sceneMask) == 0 ||
                node.renderer == nullptr || node.IsRemovalPending() || node.GetLODGroupIndex() != 0)
                continue;
            bool inside = true;
            // Stops at the first plane that has the whole box behind it, so rejected boxes cost
            // less than visible ones, which go through all the planes.
            for (int k = 0; k < p.cullingPlaneCount && inside; ++k)
            {
                const morix::Plane& plane = p.cullingPlanes[k];
                // The absolute normal times the extent is how far the box reaches along the
                // normal, so the sum is the value at its most inward corner. For the near plane, a
                // box centred at z = 0 with extent 1 gives 0 + 1 - 0.3 = 0.7 and is kept although
                // its centre is outside.
                inside = morix::Dot(plane.normal, box.m_Center) + morix::Dot(morix::Abs(plane.normal), box.m_Extent) + plane.distance >= 0.0f;
            }
            // The planar layer distance is a second far plane: same normal, but with the distance
            // of the node's layer in place of the plane's own.
            const morix::Vector3f& farNormal = p.cullingPlanes[5].normal;
            if (inside &&
                morix::Dot(farNormal, box.m_Center) + morix::Dot(morix::Abs(farNormal), box.m_Extent) + p.layerCullDistances[node.layer & 31] >= 0.0f)
                indices[static_cast<size_t>(visible++)] = i;
        }
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.counters["visible"] = static_cast<double>(visible) / kBoxCount;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoxCount);
}

// A plain read of the node and box arrays: what memory alone costs.
void NodeCullReadArrays(benchmark::State& state)
{
    const NodeScene& scene = GetNodeScene();
    const CullingScene& boxes = GetScene();
    for (auto _ : state)
    {
        // The sums serve only to make the loads necessary. They go to DoNotOptimize below, since
        // otherwise the loop could be removed as dead code.
        uint64_t sum = 0;
        float extent = 0.0f;
        for (int32_t i = 0; i < kBoxCount; ++i)
        {
            sum += scene.nodes[static_cast<size_t>(i)].sceneCullingMask + static_cast<uint64_t>(scene.nodes[static_cast<size_t>(i)].layer);
            extent += boxes.boxes[static_cast<size_t>(i)].m_Extent.x;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(extent);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoxCount);
}

void NodeCullJobs(benchmark::State& state)
{
    // The benchmark argument is the worker count, and the workers stay in place until the function
    // returns, after the last sync.
    morix::test::ScopedJobWorkers workers(static_cast<int32_t>(state.range(0)));
    const NodeScene& scene = GetNodeScene();
    for (auto _ : state)
    {
        // New results in every iteration, so allocating and freeing the output lists is part of
        // the measured time.
        morix::CullResults results;
        results.parameters = scene.parameters;
        // The copied parameters must point at the output of this iteration's results, so this
        // follows the assignment above, which would overwrite it.
        results.parameters.sceneCullOutput = &results.sceneCullOutput;
        results.AllocateOutputLists(results.parameters.sources);
        morix::ScheduleNodeCullJobs(results.nodeCullFence, results.occlusionQueryFence, results.parameters, results.sceneCullOutput);
        // The jobs write into results, which is destroyed at the end of the iteration, so they
        // have to finish before the size is read and the scope closes.
        morix::SyncJobGroup(results.nodeCullFence);
        benchmark::DoNotOptimize(results.sceneCullOutput.lists[1].size);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoxCount);
}

// Gathering over 100k visible nodes, 1% with handlers.
void GatherVisibleMorix(benchmark::State& state)
{
    const NodeScene& scene = GetNodeScene();
    morix::CullResults results;
    results.parameters = scene.parameters;
    results.AllocateOutputLists(results.parameters.sources);
    // Fills the list by hand as if every node had passed culling, so that only the gathering is
    // timed. The index storage exists only after AllocateOutputLists.
    morix::VisibleIndexList& list = results.sceneCullOutput.lists[1];
    for (int32_t i = 0; i < kBoxCount; ++i)
        list.indices[i] = i;
    list.size = kBoxCount;
    for (auto _ : state)
    {
        // Both arrays are emptied before each pass. Otherwise entries would pile up and "gathered"
        // would grow with the iterations instead of staying at 1,000, one in a hundred of the
        // 100,000 nodes.
        results.willRenderObjectList.renderers.clear();
        results.willRenderObjectList.nodes.clear();
        morix::ScheduleRendererTypeGathering(results);
        morix::SyncJobGroup(results.gatheringFence);
        benchmark::DoNotOptimize(results.willRenderObjectList.renderers.data());
    }
    state.counters["gathered"] = static_cast<double>(results.willRenderObjectList.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoxCount);
}

// One loop over the visible nodes' flag bytes on one thread.
void GatherVisiblePeer(benchmark::State& state)
{
    const NodeScene& scene = GetNodeScene();
    std::vector<int32_t> indices(kBoxCount);
    for (int32_t i = 0; i < kBoxCount; ++i)
        indices[static_cast<size_t>(i)] = i;
    std::vector<morix::RendererCore*> gathered;
    for (auto _ : state)
    {
        // Clearing a vector keeps its capacity, so only the first pass pays for growth.
        gathered.clear();
        // Goes through the index list although it holds 0, 1, 2 and so on, to keep the indirect
        // access that a real visible list needs.
        for (int32_t index : indices)
        {
            const morix::RenderableSceneNode& node = scene.nodes[static_cast<size_t>(index)];
            if ((node.GetFlagByte() & morix::kSceneNodeWillRenderObject) != 0)
                gathered.push_back(node.renderer);
        }
        benchmark::DoNotOptimize(gathered.data());
    }
    state.counters["gathered"] = static_cast<double>(gathered.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoxCount);
}
} // namespace

BENCHMARK(NodeCullOneWorkerMorix)->Name("BM_NodeCull100k/Morix");
BENCHMARK(NodeCullOneWorkerPeer)->Name("BM_NodeCull100k/Peer");
BENCHMARK(NodeCullReadArrays)->Name("BM_NodeCull100kReadArrays");
// The arguments are worker counts. Wall time is used because the work is done on other threads,
// which the calling thread's CPU time would not show.
BENCHMARK(NodeCullJobs)->Name("BM_NodeCull100kJobs")->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK(GatherVisibleMorix)->Name("BM_GatherVisible100k/Morix")->UseRealTime();
BENCHMARK(GatherVisiblePeer)->Name("BM_GatherVisible100k/Peer")->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL

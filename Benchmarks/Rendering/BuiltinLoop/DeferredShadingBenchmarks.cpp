// The deferred shading path's CPU work before the G-buffer: the opaque items copied into the
// run's record, sorted with the deferred order and classified between the G-buffer and the
// forward path (the sort and classification jobs, waited for), against std::sort alone of the
// same items with the same comparator (the floor of any sorted item list). 10k nodes of one
// material slot each over 16 materials of 4 shaders (one without a deferred pass, whose items
// go forward), at random positions, a quarter of them static-batched and a quarter lightmapped.
//
// The G-buffer's draw bodies over the same 10k items (classified first), cut into the ranges the
// device asks for and recorded as graphics jobs (threading mode 3) into the null device behind a
// render thread, on two job workers (Morix) against one (Peer). Timed: until every range is recorded; the
// render thread's replay that remains is not timed. Each node draws 36 vertices of null geometry.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredShading.h"
#include "Runtime/Rendering/BuiltinLoop/GBufferPass.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Benchmarks/Support/BenchmarkShaders.h"
#include "Benchmarks/Support/BenchmarkThreadedClient.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// DeferredScene fills a render queue and a parallel item list in which item i names node i, and
// presets the classification inputs. The two sort benchmarks work on a fresh copy of that list in
// each iteration, so the scene keeps its unsorted order. GBufferRecord classifies once before
// timing, then hands the same item ranges to graphics jobs in every iteration. Scheduled work must
// be waited for before its results are read or its data is released.
constexpr int kDeferredShaderCount = 4;
constexpr int kDeferredMaterialCount = 16;

// The node arguments are ignored, so the draw itself costs the same for each item. The callback is
// given no device and takes the current one of the thread it runs on, drawing nothing if there is
// none.
void DrawNullNode(const RenderNodeQueue&, int32_t, uint32_t, int32_t)
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->DrawNullGeometry(kPrimitiveTriangles, 36, 1);
}

// Owns the shaders, materials and material slots that the queue's nodes point into. The inputs
// point at this object's own queue, so a scene has to stay where it was constructed.
class DeferredScene
{
public:
    explicit DeferredScene(int32_t nodeCount)
    {
        for (int s = 0; s < kDeferredShaderCount; ++s)
            m_Shaders.push_back(benchmarks::MakeLightModeShader({s == 0 ? "ForwardBase" : "Deferred"}));
        for (int m = 0; m < kDeferredMaterialCount; ++m)
        {
            SharedMaterialData* material = SharedMaterialData::Create();
            // Material m takes shader m % 4, so materials 0, 4, 8 and 12 get the ForwardBase
            // shader, and about a quarter of the nodes have no deferred pass.
            material->shader = m_Shaders[static_cast<size_t>(m % kDeferredShaderCount)];
            material->ownerMaterial = 1000 + m * 2;
            m_Materials.push_back(material);
        }
        // The fixed seed gives the Morix and Peer runs the same items in the same starting order.
        std::mt19937 random(194);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f);
        // Sized before the loop because each node keeps a pointer to its slot; growing the vector
        // later would move the slots and leave those pointers dangling.
        m_Slots.resize(static_cast<size_t>(nodeCount));
        for (int32_t i = 0; i < nodeCount; ++i)
        {
            RenderNode node;
            const Vector3f centre(place(random), place(random), place(random));
            node.renderData.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
            node.renderData.SetReceiveShadows(true);
            node.renderData.staticBatchSubMeshCount = random() % 4 == 0 ? 2 : 0;
            // The second draw happens only for a lightmapped node, which gets index 0, 1 or 2.
            // Adding or removing a draw here shifts the random values of everything after it.
            node.renderData.lightmapIndex[0] = random() % 4 == 0 ? static_cast<uint16_t>(random() % 3) : 0xFFFF;
            node.layer = static_cast<int32_t>(random() % 6);
            const int32_t materialIndex = static_cast<int32_t>(random() % kDeferredMaterialCount);
            // Counted once per node, apart from the scene's own reference, which the destructor
            // releases once per material.
            m_Materials[static_cast<size_t>(materialIndex)]->AddReference();
            m_Slots[static_cast<size_t>(i)] = RenderNodeMaterial{m_Materials[static_cast<size_t>(materialIndex)], -1};
            node.materials = &m_Slots[static_cast<size_t>(i)];
            node.materialCount = 1;
            node.geometryKey = static_cast<int32_t>(random() % 8);
            node.drawCallback = &DrawNullNode;
            queue.GetNodes().push_back(node);
            LoopDrawItem& item = items.emplace_back();
            item.shader = m_Materials[static_cast<size_t>(materialIndex)]->shader;
            item.nodeIndex = static_cast<uint32_t>(i);
            item.renderQueue = 2000;
            // The small indices are shifted into the high bits: material 3 becomes 3145728, and
            // geometry key 5 below becomes 327680.
            item.materialKey = static_cast<uint32_t>(materialIndex) << 20;
            item.batchSubKey = static_cast<uint32_t>(node.geometryKey) << 16;
            // z lies between -50 and 50, so the depth runs from 10 to 110 and stays positive,
            // which keeps its square in depth order. A centre at z = -50 gets the key -100 and one
            // at z = 40 gets -10000, so nearer items have the larger key.
            item.cameraDepth = centre.z + 60.0f;
            item.sortKey = -(item.cameraDepth * item.cameraDepth);
        }
        inputs.queue = &queue;
        // The distance falls inside the 10 to 110 depth range, so the scene has items on both
        // sides of it. The 60 in the matrix is the same offset as in cameraDepth and must change
        // with it.
        inputs.shadowDistance = 40.0f;
        inputs.worldToCamera.Get(2, 3) = 60.0f;
        inputs.shadowmaskMode = kDeferredShadowmaskForward;
        // Bits 2 and 4 are set, while node layers run from 0 to 5, so the mask covers about a
        // third of the nodes.
        inputs.lightExcludedLayers = (1 << 2) | (1 << 4);
    }
    ~DeferredScene()
    {
        // The queue is declared before the slots and so is destroyed after them; clearing it here
        // drops the nodes while their slots, materials and shaders still exist.
        queue.Clear();
        for (SharedMaterialData* material : m_Materials)
            material->Release();
        for (Shader* shader : m_Shaders)
            Object::Delete(shader);
    }

    RenderNodeQueue queue{kMemTempAlloc};
    dynamic_array<LoopDrawItem> items{kMemTempJobAlloc};
    DeferredClassifyInputs inputs;

private:
    std::vector<Shader*> m_Shaders;
    std::vector<SharedMaterialData*> m_Materials;
    std::vector<RenderNodeMaterial> m_Slots;
};

// Creating and releasing the run's record is timed along with the sort and classification, since
// each iteration needs unsorted input.
void DeferredSortClassifyMorix(benchmark::State& state)
{
    DeferredScene scene(static_cast<int32_t>(state.range(0)));
    dynamic_array<LoopDrawItem> leftovers{kMemTempJobAlloc};
    for (auto _ : state)
    {
        leftovers.clear();
        DeferredShadingData* data = CreateDeferredShadingData(nullptr, scene.items, &leftovers, DeferredShadingFlags{});
        // Set before scheduling, because the jobs may start reading the record at once.
        data->distanceSort = true;
        ScheduleDeferredSortAndClassify(*data, scene.inputs);
        WaitForDeferredClassification(*data);
        benchmark::DoNotOptimize(data->fallbackFlags.data());
        ReleaseDeferredShadingData(data, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The true in the comparator matches distanceSort in the Morix run; the two must change together
// for the orders to stay comparable.
void DeferredSortClassifyPeer(benchmark::State& state)
{
    DeferredScene scene(static_cast<int32_t>(state.range(0)));
    const DeferredItemLess less{&scene.queue, true};
    std::vector<LoopDrawItem> items;
    for (auto _ : state)
    {
        // Without this copy, every iteration after the first would sort a list that is already in
        // order.
        items.assign(scene.items.begin(), scene.items.end());
        std::sort(items.begin(), items.end(), less);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The G-buffer bodies of the classified items on the given number of job workers.
void GBufferRecord(benchmark::State& state)
{
    const int32_t workers = static_cast<int32_t>(state.range(0));
    DeferredScene scene(10000);
    test::ScopedJobWorkers jobWorkers(workers);
    NullGfxDevice device;
    benchmarks::ThreadedClient threaded(device, kGfxThreadingModeLegacyJobs);
    GfxDevice& client = *threaded.client;
    GfxStencilState stencil;
    stencil.enabled = 1;
    const DeviceStencilState* stencilState = client.CreateStencilState(stencil);
    auto* loop = MORIX_NEW(BuiltinLoopState, kMemTempJobAlloc);
    loop->mainQueue = &scene.queue;
    dynamic_array<LoopDrawItem> leftovers{kMemTempJobAlloc};
    DeferredShadingData* data = CreateDeferredShadingData(loop, scene.items, &leftovers, DeferredShadingFlags{});
    // The record holds its own reference by now, so the loop state lives on as data->state until
    // the record is released at the end.
    ReleaseBuiltinLoopStateReference(loop);
    data->distanceSort = true;
    DeferredClassifyInputs inputs = scene.inputs;
    inputs.shadowmaskMode = kDeferredShadowmaskNone;
    ScheduleDeferredSortAndClassify(*data, inputs);
    // The ranges below are cut from itemOrder, so its size must be final first. They are cut once,
    // and each iteration reuses them.
    WaitForDeferredClassification(*data);
    ShaderPassContext passContext(kMemTempJobAlloc);
    dynamic_array<DeferredItemRange> ranges(kMemTempJobAlloc);
    SplitGBufferRanges(static_cast<int32_t>(data->itemOrder.size()), client.GetGraphicsJobCount(), client.GetGraphicsJobMinItems(), ranges);
    dynamic_array<GraphicsJobContext*> contexts(kMemTempJobAlloc);
    for (auto _ : state)
    {
        contexts.clear();
        for (const DeferredItemRange& range : ranges)
        {
            // Contexts are made anew for each iteration, one per range, because the previous ones
            // were released after their replay.
            PassJobContext* context = CreatePassJobContext(passContext, data->state);
            context->stencilState = stencilState;
            context->firstItem = range.first;
            context->endItem = range.end;
            contexts.push_back(context);
        }
        client.ExecuteGraphicsJobs(static_cast<int>(contexts.size()), &GBufferDrawJob, contexts.data(), data, JobGroupHandle{});
        // Timing stops once the jobs have recorded their ranges.
        client.WaitForDeviceJobs();
        state.PauseTiming();
        // Finishing first keeps leftover replay out of the next timed iteration, and the contexts
        // are released only after it.
        threaded.client->FinishRendering();
        for (GraphicsJobContext* context : contexts)
            ReleasePassJobContext(static_cast<PassJobContext*>(context), &client);
        state.ResumeTiming();
    }
    state.counters["ranges"] = static_cast<double>(ranges.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.items.size()));
    threaded.client->FinishRendering();
    ReleaseDeferredShadingData(data, nullptr);
}

BENCHMARK(DeferredSortClassifyMorix)->Name("BM_DeferredSortClassify10k/Morix")->Arg(10000);
BENCHMARK(DeferredSortClassifyPeer)->Name("BM_DeferredSortClassify10k/Peer")->Arg(10000);
// Here the argument is the number of job workers, not the node count as above. Real time is used
// because the recording runs on other threads, whose work the main thread's CPU time would miss.
BENCHMARK(GBufferRecord)->Name("BM_GBufferRecord10kTwoWorkers/Peer")->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(GBufferRecord)->Name("BM_GBufferRecord10kTwoWorkers/Morix")->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

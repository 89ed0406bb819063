// The forward path's CPU work per item: turning a camera's render nodes into draw items, then
// the forward loop's build (each item's sub-shader and light block, its qualifying passes as
// pass entries) and the sort with the opaque ordering, against std::sort alone of the same entries with the same comparator (the
// floor of any sorted pass list). 1k and 10k nodes of one material slot each, over 16
// materials of 4 shaders, at random positions; one shader in four has a second pass.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardRenderLoop.h"
#include "Runtime/Rendering/Drawing/ForwardPassEntry.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Benchmarks/Support/BenchmarkShaders.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kShaderCount = 4;
// Materials are dealt to the shaders in turn, four to each: shader 0 serves materials 0, 4, 8 and
// 12.
constexpr int kMaterialCount = 16;

// Holds everything the render nodes point at. Nodes point to slots in m_Slots, slots to materials
// and materials to shaders, so the object must stay alive and in place while its queue is in use.
class ForwardScene
{
public:
    explicit ForwardScene(int32_t nodeCount)
    {
        for (int s = 0; s < kShaderCount; ++s)
            m_Shaders.push_back(s == 0 ? benchmarks::MakeLightModeShader({"ForwardBase", "Always"}) : benchmarks::MakeLightModeShader({"ForwardBase"}));
        for (int m = 0; m < kMaterialCount; ++m)
        {
            SharedMaterialData* material = SharedMaterialData::Create();
            material->shader = m_Shaders[static_cast<size_t>(m % kShaderCount)];
            material->ownerMaterial = 1000 + m * 2;
            m_Materials.push_back(material);
        }
        // The fixed seed gives both benchmarks the same scene for the same node count, so they
        // sort the same entries.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f);
        // Sized once before the loop, because each node keeps the address of its slot; growing the
        // vector later would leave those addresses dangling.
        m_Slots.resize(static_cast<size_t>(nodeCount));
        for (int32_t i = 0; i < nodeCount; ++i)
        {
            RenderNode node;
            node.renderData.worldAABB = AABB(Vector3f(place(random), place(random), place(random)), Vector3f(0.5f, 0.5f, 0.5f));
            SharedMaterialData* material = m_Materials[random() % kMaterialCount];
            // One reference for each slot, on top of the one from Create that m_Materials holds.
            material->AddReference();
            m_Slots[static_cast<size_t>(i)] = RenderNodeMaterial{material, -1};
            node.materials = &m_Slots[static_cast<size_t>(i)];
            node.materialCount = 1;
            node.geometryKey = static_cast<int32_t>(random() % 8);
            queue.GetNodes().push_back(node);
        }
        sort.worldToCamera.SetIdentity();
        // Matches the camera position of z = -60 below; the two must change together. Node centres
        // between z = -50 and 50 end up at depths from 10 to 110, all on the same side of the
        // camera.
        sort.worldToCamera.Get(2, 3) = 60.0f;
        sort.cameraPosition = Vector3f(0, 0, -60);
    }
    // Goes from user to used: first the nodes, then the materials they reach, then the shaders the
    // materials point to.
    ~ForwardScene()
    {
        queue.Clear();
        for (SharedMaterialData* material : m_Materials)
            material->Release();
        for (Shader* shader : m_Shaders)
            Object::Delete(shader);
    }

    RenderNodeQueue queue{kMemTempAlloc};
    LoopSortParameters sort;

private:
    std::vector<Shader*> m_Shaders;
    std::vector<SharedMaterialData*> m_Materials;
    std::vector<RenderNodeMaterial> m_Slots;
};

void ForwardListsMorix(benchmark::State& state)
{
    ForwardScene scene(static_cast<int32_t>(state.range(0)));
    BuiltinRenderLoop* loop = BuiltinRenderLoop::Create();
    ForwardBuildInputs inputs;
    // The peer's ForwardSortContext is built with true as well; change both together, or the two
    // sides no longer sort by the same rule.
    inputs.coarseDepth = true;
    for (auto _ : state)
    {
        // State, lists and pass entries are made and released in every round, so their allocation
        // counts in the time, unlike in the peer.
        BuiltinLoopState* loopState = CreateBuiltinLoopState(nullptr, nullptr, *loop);
        // The queue and camera have to be set before BuildBuiltinLoopLists, which fills the opaque
        // list that the forward build then takes.
        loopState->mainQueue = &scene.queue;
        loopState->worldToCamera = scene.sort.worldToCamera;
        loopState->cameraPosition = scene.sort.cameraPosition;
        BuildBuiltinLoopLists(*loopState, {}, nullptr, 0);
        ForwardRenderLoop* forward = BuildForwardRenderLoop(*loopState, loopState->opaque, inputs);
        benchmark::DoNotOptimize(forward->entries.data());
        // Released before the loop state, whose opaque list it was built from.
        ReleaseForwardRenderLoop(forward);
        ReleaseBuiltinLoopState(loop->state);
    }
    BuiltinRenderLoop::Destroy(loop);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ForwardListsPeer(benchmark::State& state)
{
    ForwardScene scene(static_cast<int32_t>(state.range(0)));
    dynamic_array<LoopDrawItem> opaque{kMemTempJobAlloc};
    dynamic_array<LoopDrawItem> transparent{kMemTempJobAlloc};
    dynamic_array<ForwardPassEntry> built{kMemTempJobAlloc};
    // Building the draw items and pass entries happens once, outside the timing; only the sort and
    // the copy that feeds it are repeated.
    BuildLoopDrawLists(scene.queue, scene.sort, {}, nullptr, 0, opaque, transparent);
    BuildForwardPassEntries(opaque.data(), static_cast<int32_t>(opaque.size()), scene.queue, {}, built);
    // The comparator looks up items and nodes through these pointers, so opaque must not change or
    // move while the rounds run.
    const ForwardSortContext context{opaque.data(), &scene.queue, true};
    std::vector<ForwardPassEntry> entries;
    for (auto _ : state)
    {
        // std::sort works in place, so each round starts from a fresh unsorted copy; otherwise
        // every round after the first would sort an already sorted list. The vector keeps its
        // capacity, so only the first round allocates.
        entries.assign(built.begin(), built.end());
        std::sort(entries.begin(), entries.end(),
                  [&context](const ForwardPassEntry& a, const ForwardPassEntry& b) { return CompareOpaquePassEntries(context, a, b); });
        benchmark::DoNotOptimize(entries.data());
    }
    // Counts nodes, not pass entries, as the other side does.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Arg is the node count that the functions read as state.range(0). The 1k or 10k in the name is
// plain text and has to be kept in step by hand.
BENCHMARK(ForwardListsMorix)->Name("BM_ForwardPassLists1k/Morix")->Arg(1000);
BENCHMARK(ForwardListsPeer)->Name("BM_ForwardPassLists1k/Peer")->Arg(1000);
BENCHMARK(ForwardListsMorix)->Name("BM_ForwardPassLists10k/Morix")->Arg(10000);
BENCHMARK(ForwardListsPeer)->Name("BM_ForwardPassLists10k/Peer")->Arg(10000);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// One-frame mesh draws: 1,000 mesh draws made into the list every camera culls, turned into
// render nodes and freed with the list, against the same number of allocations from and frees to
// a fixed-block pool of the same block size plus the same node build over 1,000 renderers made
// before the timing (what a frame of such draws cannot do without).

#include <benchmark/benchmark.h>

#include <vector>

#include "Foundation/Memory/FixedBlockPool.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Benchmarks/Support/BenchmarkNullDevice.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kDraws = 1000;

// One triangle uploaded to the null device, made for the row and destroyed on that device
// when the row ends.
Mesh& DrawnMesh()
{
    return *bench::RowValue(
        [] {
            GfxDevice* previous = GetMainGfxDevice();
            SetMainGfxDevice(&bench::NullDevice());
            auto* made =
                static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
            const Vector3f positions[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
            made->SetVertices(positions, 3);
            const uint16_t indices[3] = {0, 1, 2};
            made->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0);
            made->UploadToGpu();
            SetMainGfxDevice(previous);
            return made;
        },
        [](Mesh* made) {
            GfxDevice* previous = GetMainGfxDevice();
            SetMainGfxDevice(&bench::NullDevice());
            DestroyObjectImmediate(made);
            SetMainGfxDevice(previous);
        });
}

Matrix4x4f Placement(int32_t i)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(float(i % 40), float(i / 40), 0.0f));
    return m;
}

const std::vector<int32_t>& AllVisible()
{
    static const std::vector<int32_t> indices = [] {
        std::vector<int32_t> all(kDraws);
        for (int32_t i = 0; i < kDraws; ++i)
            all[size_t(i)] = i;
        return all;
    }();
    return indices;
}

// The node build over a list, as a camera builds the nodes of what it found visible.
void BuildNodes(const CameraScopedNodeList& list)
{
    RenderNodeSceneData sceneData[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    sceneData[0] = RenderNodeSceneData{list.GetBounds().data(), list.GetNodes().data(), static_cast<int32_t>(list.size())};
    lists[0] = RenderNodeVisibleList{AllVisible().data(), static_cast<int32_t>(list.size()), 0};
    RenderNodeQueue queue(kMemTempJobAlloc);
    EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(queue, sceneData, lists, nullptr, kRenderNodeQueueNone, nullptr));
    benchmark::DoNotOptimize(queue.GetNodes().data());
    queue.Clear();
}

void IntermediateMeshDrawsMorix(benchmark::State& state)
{
    Mesh& mesh = DrawnMesh();
    RenderableScene& scene = GetRenderableScene();
    scene.ClearIntermediateNodes();
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kDraws; ++i)
            CreateMeshIntermediateRenderer(Placement(i), &mesh, 0, 0, kShadowCastingOn, true, 0, ~uint64_t(0), 0);
        BuildNodes(scene.GetIntermediateNodes());
        scene.ClearIntermediateNodes();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void IntermediateMeshDrawsPeer(benchmark::State& state)
{
    Mesh& mesh = DrawnMesh();
    // The renderers the node build reads, made before the timing into a list of their own.
    CameraScopedNodeList kept(kMemRenderer);
    for (int32_t i = 0; i < kDraws; ++i)
    {
        MeshIntermediateRenderer* renderer = MeshIntermediateRenderer::Allocate();
        renderer->SetMesh(&mesh);
        renderer->Initialize(Placement(i), mesh.GetBounds(), 0, 0, ~uint64_t(0), kShadowCastingOn, true);
        kept.Add(renderer, renderer->GetRenderData().worldAABB, 0, ~uint64_t(0), kShadowCastingOn);
    }
    FixedBlockPool pool;
    pool.Init(kMemPoolAlloc, "BenchmarkBlocks", sizeof(MeshIntermediateRenderer), 65536, 16);
    std::vector<void*> blocks(kDraws);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kDraws; ++i)
            blocks[size_t(i)] = pool.Allocate(sizeof(MeshIntermediateRenderer));
        benchmark::DoNotOptimize(blocks.data());
        BuildNodes(kept);
        for (void* block : blocks)
            pool.Free(block);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

BENCHMARK(IntermediateMeshDrawsMorix)->Name("BM_IntermediateMeshDraws1k/Morix")->UseRealTime();
BENCHMARK(IntermediateMeshDrawsPeer)->Name("BM_IntermediateMeshDraws1k/Peer")->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

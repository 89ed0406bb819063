// Renderers: building render nodes for 10,000 and 100,000 visible mesh renderers (one uploaded
// mesh, one material slot) with one and with two job workers, against a memcpy of the same
// renderers' render data blocks into a preallocated array, the physical limit of a node build;
// and the transform sync of 100,000 mesh renderers with 1% moved per frame against recomputing
// every renderer's world matrix and bounds.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <cstring>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkNullDevice.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// The null device, installed for the one upload of the shared mesh.
// A row's renderers of one triangle mesh, made at its first run (making 100,000 game objects is
// not what is timed) and destroyed when the row ends.
struct RendererField
{
    // The null device is the main device only while the mesh is uploaded; the device that was
    // there before is back before the first game object is made.
    explicit RendererField(int32_t count)
    {
        GfxDevice* previous = GetMainGfxDevice();
        SetMainGfxDevice(&bench::NullDevice());
        mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        const Vector3f positions[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
        mesh->SetVertices(positions, 3);
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0);
        mesh->UploadToGpu();
        SetMainGfxDevice(previous);
        for (int32_t i = 0; i < count; ++i)
        {
            GameObject* gameObject = CreateGameObject("Bench Renderer", "Transform", "MeshRenderer", nullptr);
            // Spreads the renderers over a grid of 100 by 100 per layer, so that no two share a
            // position: renderer 12,345 lands at (45, 23, 1), and 100,000 of them fill ten layers.
            gameObject->QueryTransform()->SetPosition(Vector3f(float(i % 100), float(i / 100 % 100), float(i / 10000)));
            auto* renderer = gameObject->QueryComponent<MeshRenderer>();
            renderer->SetMaterialCount(1);
            renderer->SetMeshID(mesh->GetInstanceID());
            renderers.push_back(renderer);
            // The handle is read once and serves later as an index into the scene's nodes. The
            // list is not refreshed, so renderers must not be added or removed while the row runs.
            visible.push_back(renderer->GetSceneHandle());
        }
        // Works off the moves made above, so that the first timed pass is not charged for placing
        // the whole field.
        SyncRendererTransformsBeforeCulling();
    }
    // The renderers go before the mesh they refer to by instance ID. The mesh is destroyed with
    // the null device installed again, because its buffers were made there.
    ~RendererField()
    {
        for (MeshRenderer* renderer : renderers)
            DestroyObjectImmediate(renderer->GetGameObjectPtr());
        GfxDevice* previous = GetMainGfxDevice();
        SetMainGfxDevice(&bench::NullDevice());
        DestroyObjectImmediate(mesh);
        SetMainGfxDevice(previous);
    }
    // The destructor destroys what the pointers refer to, so a copy would destroy the same objects
    // twice.
    RendererField(const RendererField&) = delete;
    RendererField& operator=(const RendererField&) = delete;

    Mesh* mesh = nullptr;
    std::vector<MeshRenderer*> renderers;
    std::vector<int32_t> visible;
};

// The count matters only to the call that creates the field; later calls in the same row get the
// existing one, whatever they pass. The benchmark library may call a row's function several times
// with growing iteration counts, and this keeps those calls from rebuilding it. The pointer is set
// to null at the row's end, so the next row makes a field of its own size.
RendererField& Field(int32_t count)
{
    static RendererField* field = nullptr;
    if (field == nullptr)
    {
        field = new RendererField(count);
        bench::AtRowEnd([] {
            delete field;
            field = nullptr;
        });
    }
    return *field;
}

void RenderNodeBuildMorix(benchmark::State& state)
{
    RendererField& field = Field(static_cast<int32_t>(state.range(0)));
    bench::UseJobWorkersForRow(static_cast<int32_t>(state.range(1)));
    RenderableScene& scene = GetRenderableScene();
    RenderNodeSceneData sceneData[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    // Scene data and visible list have to sit at the same index, here 1; all other entries stay
    // zeroed and add nothing. The pointers are taken once before the loop, which holds because the
    // loop never changes the scene.
    sceneData[1] = RenderNodeSceneData{scene.GetBoundsData(), scene.GetNodes().data(), scene.GetNodeCount()};
    lists[1] = RenderNodeVisibleList{field.visible.data(), static_cast<int32_t>(field.visible.size()), 0};
    for (auto _ : state)
    {
        // A new queue for each pass, so that every build starts without nodes.
        RenderNodeQueue queue(kMemTempJobAlloc);
        // The build is started and completed in one expression, so the time covers the jobs as
        // well as starting them.
        EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(queue, sceneData, lists, nullptr, kRenderNodeQueueLightProbes, nullptr));
        benchmark::DoNotOptimize(queue.GetNodes().data());
        // Emptying the queue is not part of a build, so it is kept out of the time. The queue's
        // destructor runs after timing resumes, but by then it has no nodes left.
        state.PauseTiming();
        queue.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Runs on the calling thread and ignores the row's second argument, the worker count.
void RenderNodeBuildPeer(benchmark::State& state)
{
    RendererField& field = Field(static_cast<int32_t>(state.range(0)));
    std::vector<RendererRenderData> blocks(field.renderers.size());
    for (auto _ : state)
    {
        // Each source block belongs to a separate renderer, while the targets lie side by side.
        // The cast to a void pointer tells the compiler that a bytewise copy of a class type is
        // intended.
        for (size_t i = 0; i < field.renderers.size(); ++i)
            std::memcpy(static_cast<void*>(&blocks[i]), &field.renderers[i]->GetRenderData(), sizeof(RendererRenderData));
        benchmark::DoNotOptimize(blocks.data());
        // Makes the compiler treat the copied bytes as read, so that it cannot drop copies the
        // next pass overwrites.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Both sync rows take their count from here, so they move equally many renderers per pass: 1,000
// of 100,000, or 50 of 5,000.
int32_t SyncRenderers() { return morix::bench::Size(100000, 5000); }

void TransformSyncMorix(benchmark::State& state)
{
    RendererField& field = Field(SyncRenderers());
    bench::UseJobWorkersForRow(1);
    float offset = 0.0f;
    for (auto _ : state)
    {
        // The offset grows with each pass, so a moved transform gets a position other than the one
        // it already has.
        offset += 1.0f;
        for (size_t i = 0; i < field.renderers.size(); i += 100)
            field.renderers[i]->GetGameObject().QueryTransform()->SetPosition(Vector3f(offset, 0.0f, float(i)));
        // The frame advances after the moves and before the sync, so that each pass stands for one
        // whole frame.
        GetRendererTransformSync().AdvanceFrame();
        SyncRendererTransformsBeforeCulling();
    }
}

// Makes the same moves inside the timing, then recomputes every renderer, moved or not, on the
// calling thread.
void TransformSyncPeer(benchmark::State& state)
{
    RendererField& field = Field(SyncRenderers());
    float offset = 0.0f;
    std::vector<AABB> bounds(field.renderers.size());
    for (auto _ : state)
    {
        offset += 1.0f;
        for (size_t i = 0; i < field.renderers.size(); i += 100)
            field.renderers[i]->GetGameObject().QueryTransform()->SetPosition(Vector3f(offset, 0.0f, float(i)));
        for (size_t i = 0; i < field.renderers.size(); ++i)
        {
            MeshRenderer& renderer = *field.renderers[i];
            const TransformHierarchyHandle element = renderer.GetGameObject().QueryTransform()->GetHierarchyHandle();
            Matrix4x4f world;
            // The matrix comes from the transform hierarchy, not from the renderer's render data,
            // so it includes this pass's move. The bounds go to a separate array and leave the
            // renderers untouched.
            element.hierarchy->GetLocalToWorldMatrix(static_cast<int32_t>(element.index), world);
            bounds[i] = TransformAABB(renderer.GetRenderData().localAABB, world);
        }
        benchmark::DoNotOptimize(bounds.data());
    }
}

// Wall time is reported because part of the work runs on job workers, which the calling thread's
// CPU time would miss.
BENCHMARK(RenderNodeBuildMorix)->Name("BM_RenderNodeBuild10k1W/Morix")->Args({10000, 1})->UseRealTime();
BENCHMARK(RenderNodeBuildPeer)->Name("BM_RenderNodeBuild10k1W/Peer")->Args({10000, 1})->UseRealTime();
// The 100k in the name is fixed text; the actual count is the one Size returns.
BENCHMARK(RenderNodeBuildMorix)->Name("BM_RenderNodeBuild100k1W/Morix")->Args({morix::bench::Size(100000, 5000), 1})->UseRealTime();
BENCHMARK(RenderNodeBuildPeer)->Name("BM_RenderNodeBuild100k1W/Peer")->Args({morix::bench::Size(100000, 5000), 1})->UseRealTime();
// Two workers against one: the peer is the one-worker build.
BENCHMARK(RenderNodeBuildMorix)->Name("BM_RenderNodeBuild100kWorkers/Morix")->Args({morix::bench::Size(100000, 5000), 2})->UseRealTime();
BENCHMARK(RenderNodeBuildMorix)->Name("BM_RenderNodeBuild100kWorkers/Peer")->Args({morix::bench::Size(100000, 5000), 1})->UseRealTime();
BENCHMARK(TransformSyncMorix)->Name("BM_RendererTransformSync100k1Pct/Morix")->UseRealTime();
BENCHMARK(TransformSyncPeer)->Name("BM_RendererTransformSync100k1Pct/Peer")->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// The scriptable pipeline's CPU work: the DrawRenderers build job for 10,000 nodes of one
// slot each (16 materials over 4 shaders, one shader in four with a second matching pass,
// the opaque sort flags) against std::sort alone of the same entries with the same comparator
// (the floor of any sorted draw list); and ScriptableCull of 2,000 mesh renderers from the
// camera's own parameter record against the camera's own cull of the same scene.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/ScriptablePipeline/DrawRenderers.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"
#include "Benchmarks/Support/BenchmarkShaders.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kShaderCount = 4;
constexpr int kMaterialCount = 16;
constexpr int32_t kDrawNodeCount = 10000;
// Used both by the timed build and by the peer's comparator; the two rows are comparable only
// while they share these flags.
constexpr auto kOpaqueSortFlags =
    static_cast<DrawRendererSortFlags>(kDrawSortSortingLayer | kDrawSortRenderQueue | kDrawSortCoarseFrontToBack | kDrawSortStateChanges);

class DrawScene
{
public:
    DrawScene()
    {
        // Only shader 0 has the second pass. A quarter of the materials use it, so 10,000 nodes
        // give roughly 12,500 draw entries.
        for (int s = 0; s < kShaderCount; ++s)
            m_Shaders.push_back(s == 0 ? benchmarks::MakeLightModeShader({"Opaque", "Extra"}) : benchmarks::MakeLightModeShader({"Opaque"}));
        for (int m = 0; m < kMaterialCount; ++m)
        {
            SharedMaterialData* material = SharedMaterialData::Create();
            material->shader = m_Shaders[static_cast<size_t>(m % kShaderCount)];
            // Owner IDs (1000, 1002 up to 1030) and state keys (0, 37 up to 555) differ for every
            // material, so the sort can tell the materials apart.
            material->ownerMaterial = 1000 + m * 2;
            material->stateKey = m * 37;
            m_Materials.push_back(material);
        }
        renderData = MORIX_NEW(CullRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
        // The fixed seed gives both rows the same nodes, although each builds its own scene.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f);
        // Sized in full beforehand, because each node keeps a pointer to its slot; growing the
        // vector later would move the slots and leave those pointers dangling.
        m_Slots.resize(size_t(kDrawNodeCount));
        for (int32_t i = 0; i < kDrawNodeCount; ++i)
        {
            RenderNode node;
            node.renderData.worldAABB = AABB(Vector3f(place(random), place(random), place(random)), Vector3f(0.5f, 0.5f, 0.5f));
            node.renderData.lightmapIndex[0] = static_cast<uint16_t>(random() % 3);
            SharedMaterialData* material = m_Materials[random() % kMaterialCount];
            // Each slot takes its own reference, on top of the one from Create that the destructor
            // gives back.
            material->AddReference();
            m_Slots[size_t(i)] = RenderNodeMaterial{material, -1};
            node.materials = &m_Slots[size_t(i)];
            node.materialCount = 1;
            node.geometryKey = static_cast<int32_t>(random() % 8);
            renderData->mainQueue.GetNodes().push_back(node);
        }
        // The nodes were pushed straight into the array, so the queue has to be told separately
        // how many of them are renderer nodes.
        renderData->mainQueue.SetRendererNodeCount(kDrawNodeCount);
    }
    // Releases users before what they use: first the render data, whose nodes point at slots and
    // materials, then the materials, which point at shaders, and the shaders last.
    ~DrawScene()
    {
        renderData->Release();
        for (SharedMaterialData* material : m_Materials)
            material->Release();
        for (Shader* shader : m_Shaders)
            Object::Delete(shader);
    }

    // A job over the scene's nodes, as preparation makes it, without a cull behind it.
    DrawRenderersJob* MakeJob() const
    {
        DrawRenderersJob* job = MORIX_NEW(DrawRenderersJob, kMemTempJobAlloc, kMemTempJobAlloc);
        // Has to agree with the camera position on the next line. Without rotation or scale, an
        // offset of 60 puts world z -60 at depth 0, so node centres between -50 and 50 get depths
        // from 10 to 110.
        job->settings.worldToCamera.Get(2, 3) = 60.0f;
        job->settings.cameraPosition = Vector3f(0, 0, -60);
        job->settings.sortFlags = kOpaqueSortFlags;
        job->settings.shaderPassNames[0] = ShaderTagToID("Opaque");
        job->settings.shaderPassNames[1] = ShaderTagToID("Extra");
        // Borrowed: no reference is taken here, which is why a job must be ended through DropJob
        // and not by a plain Release.
        job->renderData = renderData;
        job->jobCount = ComputeDrawRenderersJobCount(kDrawNodeCount, 4);
        return job;
    }
    // Clears the borrowed pointer first, so that releasing the job cannot give up a reference it
    // never took.
    static void DropJob(DrawRenderersJob* job)
    {
        // The scene keeps its render data.
        job->renderData = nullptr;
        job->Release();
    }

    CullRenderData* renderData = nullptr;

private:
    std::vector<Shader*> m_Shaders;
    std::vector<SharedMaterialData*> m_Materials;
    std::vector<RenderNodeMaterial> m_Slots;
};

void DrawRenderersBuildMorix(benchmark::State& state)
{
    DrawScene scene;
    DrawRenderersJob* job = scene.MakeJob();
    for (auto _ : state)
    {
        // Each pass has to start from an empty list; otherwise it would work on top of the
        // previous pass's entries.
        job->entries.clear();
        BuildDrawRenderersEntries(*job);
        benchmark::DoNotOptimize(job->entries.data());
    }
    // Counts nodes, not draw entries, in both rows, so their rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * kDrawNodeCount);
    DrawScene::DropJob(job);
}

void DrawRenderersBuildPeer(benchmark::State& state)
{
    DrawScene scene;
    DrawRenderersJob* job = scene.MakeJob();
    // With no sort flags, the one untimed build leaves the entries in unsorted order, which gives
    // the timed loop its input.
    job->settings.sortFlags = 0;
    BuildDrawRenderersEntries(*job);
    const RenderNodeQueue& queue = scene.renderData->mainQueue;
    std::vector<DrawEntry> entries;
    for (auto _ : state)
    {
        // Restores the unsorted order before every sort; without it, each pass after the first
        // would sort a sorted list. The copy is timed, but from the second pass on it reuses the
        // vector's storage.
        entries.assign(job->entries.begin(), job->entries.end());
        std::sort(entries.begin(), entries.end(),
                  [&queue](const DrawEntry& a, const DrawEntry& b) { return DrawEntryLess(a, b, kOpaqueSortFlags, queue); });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * kDrawNodeCount);
    DrawScene::DropJob(job);
}

// 2,000 mesh renderers at random places in front of an enabled camera.
class CullScene
{
public:
    // Camera and boxes are set so that culling has something to reject. Box centres lie within 30
    // units of the axis in x and y, and from -20 to 40 in z. With the camera at z -12 looking
    // along +z, the deepest centre is 52 units away, inside the far plane at 60, so boxes drop out
    // at the sides and behind the camera.
    CullScene()
    {
        GameObject* cameraObject = CreateGameObject("Bench SRP Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(cameraObject);
        cameraObject->QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -12.0f));
        camera = cameraObject->QueryComponent<Camera>();
        camera->SetFarClipPlane(60.0f);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> place(-30.0f, 30.0f);
        for (int i = 0; i < 2000; ++i)
        {
            Mesh* mesh =
                static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
            // The bounds are set directly and no vertices are made, as culling tests only the
            // bounds. The second vector holds half sizes, so each box is one unit wide.
            mesh->SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
            m_Meshes.push_back(mesh);
            GameObject* box = CreateGameObject("Bench Box", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            m_Objects.push_back(box);
            box->QueryTransform()->SetPosition(Vector3f(place(random), place(random), place(random) + 10.0f));
            box->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        }
    }
    // The game objects go first, because the boxes' filters still refer to the meshes.
    ~CullScene()
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        for (Mesh* mesh : m_Meshes)
            Object::Delete(mesh);
    }
    Camera* camera = nullptr;

private:
    std::vector<GameObject*> m_Objects;
    std::vector<Mesh*> m_Meshes;
};

void ScriptableCullMorix(benchmark::State& state)
{
    CullScene scene;
    for (auto _ : state)
    {
        ScriptableCullingParameters parameters;
        // Read from the camera anew in each pass, so the time includes filling the parameter
        // record.
        GetCameraCullingParameters(*scene.camera, false, parameters);
        CullResults* results = ScriptableCull(ScriptableCullCallback(), parameters);
        // The list size below may be read only once the jobs that fill the results are done.
        results->WaitForAllJobs();
        benchmark::DoNotOptimize(results->sceneCullOutput.lists[1].size);
        // The results belong to the caller and are given back in every pass, inside the timing,
        // just as the peer's local results are destroyed in every pass.
        ReleaseCullResults(results);
    }
}

void ScriptableCullPeer(benchmark::State& state)
{
    CullScene scene;
    for (auto _ : state)
    {
        CullResults results;
        scene.camera->Cull(results);
        // Works on what Cull has just stored in the results, so it has to follow it; the wait
        // after it covers the jobs of both steps.
        results.PrepareRenderData();
        results.WaitForAllJobs();
        benchmark::DoNotOptimize(results.sceneCullOutput.lists[1].size);
    }
}
} // namespace

BENCHMARK(DrawRenderersBuildMorix)->Name("BM_DrawRenderersBuild10k/Morix");
BENCHMARK(DrawRenderersBuildPeer)->Name("BM_DrawRenderersBuild10k/Peer");
// The cull rows hand work to jobs and so report wall time; the two build rows above keep the
// default, CPU time.
BENCHMARK(ScriptableCullMorix)->Name("BM_ScriptableCull2k/Morix")->UseRealTime();
BENCHMARK(ScriptableCullPeer)->Name("BM_ScriptableCull2k/Peer")->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL

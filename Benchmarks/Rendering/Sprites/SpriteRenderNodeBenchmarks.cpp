// Sprites: building render nodes for 10,000 visible simple sprite renderers of one sprite quad
// against building them for 10,000 mesh renderers of one uploaded quad mesh, one job worker
// each (the sprite nodes carry their record of colour, flips and mesh references besides the
// node itself).

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkNullDevice.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kRendererCount = 10000;

// A row's renderers, made at its first run and destroyed when the row ends: sprite renderers of
// one 4 x 4 texel sprite, or mesh renderers of one quad mesh.
struct QuadField
{
    explicit QuadField(bool sprites)
    {
        GfxDevice* previous = GetMainGfxDevice();
        SetMainGfxDevice(&bench::NullDevice());
        if (sprites)
        {
            texture = bench::Produce<Texture2D>();
            texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0);
            sprite = bench::Produce<Sprite>();
            sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
            sprite->SetRectAndPivot(Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f));
            sprite->SetPixelsToUnits(4.0f);
            SpriteRenderData& data = sprite->GetRenderData();
            data.texture = PPtr<Texture2D>(texture);
            data.textureRect = sprite->GetRect();
            data.GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 4.0f);
            sprite->PrepareRenderData(true);
        }
        else
        {
            mesh = bench::Produce<Mesh>();
            const Vector3f positions[4] = {Vector3f(-0.5f, 0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f), Vector3f(-0.5f, -0.5f, 0.0f),
                                           Vector3f(0.5f, -0.5f, 0.0f)};
            mesh->SetVertices(positions, 4);
            const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
            mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0);
            mesh->UploadToGpu();
        }
        SetMainGfxDevice(previous);
        for (int32_t i = 0; i < kRendererCount; ++i)
        {
            GameObject* gameObject = CreateGameObject("Bench Quad", "Transform", sprites ? "SpriteRenderer" : "MeshRenderer", nullptr);
            gameObject->QueryTransform()->SetPosition(Vector3f(float(i % 100), float(i / 100), 0.0f));
            Renderer* renderer = nullptr;
            if (sprites)
            {
                auto* spriteRenderer = gameObject->QueryComponent<SpriteRenderer>();
                spriteRenderer->SetMaterialCount(1);
                spriteRenderer->SetSprite(sprite->GetInstanceID());
                renderer = spriteRenderer;
            }
            else
            {
                auto* meshRenderer = gameObject->QueryComponent<MeshRenderer>();
                meshRenderer->SetMaterialCount(1);
                meshRenderer->SetMeshID(mesh->GetInstanceID());
                renderer = meshRenderer;
            }
            objects.push_back(gameObject);
            visible.push_back(renderer->GetSceneHandle());
        }
        SyncRendererTransformsBeforeCulling();
    }
    ~QuadField()
    {
        for (GameObject* gameObject : objects)
            DestroyObjectImmediate(gameObject);
        GfxDevice* previous = GetMainGfxDevice();
        SetMainGfxDevice(&bench::NullDevice());
        for (Object* object : std::initializer_list<Object*>{mesh, sprite, texture})
            if (object != nullptr)
                DestroyObjectImmediate(object);
        SetMainGfxDevice(previous);
    }
    QuadField(const QuadField&) = delete;
    QuadField& operator=(const QuadField&) = delete;

    Mesh* mesh = nullptr;
    Texture2D* texture = nullptr;
    Sprite* sprite = nullptr;
    std::vector<GameObject*> objects;
    std::vector<int32_t> visible;
};

QuadField& Field(bool sprites)
{
    static QuadField* field = nullptr;
    if (field == nullptr)
    {
        field = new QuadField(sprites);
        bench::AtRowEnd([] {
            delete field;
            field = nullptr;
        });
    }
    return *field;
}

void BuildQuadNodes(benchmark::State& state, bool sprites)
{
    QuadField& field = Field(sprites);
    bench::UseJobWorkersForRow(1);
    RenderableScene& scene = GetRenderableScene();
    RenderNodeSceneData sceneData[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    sceneData[1] = RenderNodeSceneData{scene.GetBoundsData(), scene.GetNodes().data(), scene.GetNodeCount()};
    lists[1] = RenderNodeVisibleList{field.visible.data(), static_cast<int32_t>(field.visible.size()), 0};
    int32_t built = 0;
    for (auto _ : state)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(queue, sceneData, lists, nullptr, kRenderNodeQueueLightProbes, nullptr));
        benchmark::DoNotOptimize(queue.GetNodes().data());
        state.PauseTiming();
        built = queue.GetNodeCount();
        queue.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
    // Both sides build one node a renderer.
    state.counters["nodes"] = double(built);
}

void SpriteNodeBuildMorix(benchmark::State& state) { BuildQuadNodes(state, true); }
void SpriteNodeBuildPeer(benchmark::State& state) { BuildQuadNodes(state, false); }

BENCHMARK(SpriteNodeBuildMorix)->Name("BM_SpriteNodeBuild10k/Morix")->UseRealTime();
BENCHMARK(SpriteNodeBuildPeer)->Name("BM_SpriteNodeBuild10k/Peer")->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

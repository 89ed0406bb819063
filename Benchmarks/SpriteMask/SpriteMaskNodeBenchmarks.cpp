// Sprite masks: the render-node build of 1,000 visible masks of one sprite quad (the job pass
// only defers them; the main thread prepares the sprite and builds two nodes a mask, the back
// one incrementing the stencil and the front one decrementing it) against the main-thread build
// of 1,000 sprite renderers of the same sprite and material (their job pass made to defer every
// renderer for the row, so that each node is built by the sprites' main-thread builder; the
// sprites' own builders are put back when the row ends). Both build the whole queue on one job
// worker, so each side's time is its deferral pass and its main-thread pass.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/SpriteMask/SpriteMask.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkNullDevice.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kMaskCount = 1000;

// Leaves every sprite renderer of the range to the main thread.
void DeferEverySpriteRenderer(RenderNodeBuildContext& context)
{
    while (context.position < context.listEnd)
    {
        const RendererCore* renderer = context.GetCurrentRenderer();
        if (renderer == nullptr || renderer->GetRendererType() != kRendererSprite)
            break;
        context.DeferCurrentRenderer();
        ++context.position;
    }
}

// A row's renderers of one 4 x 4 texel sprite and one material: masks or sprite renderers.
struct MaskField
{
    explicit MaskField(bool masks)
    {
        GfxDevice* previous = GetMainGfxDevice();
        SetMainGfxDevice(&bench::NullDevice());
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
        material = bench::Produce<Material>();
        SetMainGfxDevice(previous);
        for (int32_t i = 0; i < kMaskCount; ++i)
        {
            GameObject* gameObject = CreateGameObject("Bench Mask", "Transform", masks ? "SpriteMask" : "SpriteRenderer", nullptr);
            gameObject->QueryTransform()->SetPosition(Vector3f(float(i % 40), float(i / 40), 0.0f));
            Renderer* renderer = nullptr;
            if (masks)
            {
                auto* mask = gameObject->QueryComponent<SpriteMask>();
                mask->SetMaterialCount(1);
                mask->SetMaterialID(0, material->GetInstanceID());
                mask->SetSprite(sprite->GetInstanceID());
                renderer = mask;
            }
            else
            {
                auto* spriteRenderer = gameObject->QueryComponent<SpriteRenderer>();
                spriteRenderer->SetMaterialCount(1);
                spriteRenderer->SetMaterialID(0, material->GetInstanceID());
                spriteRenderer->SetSprite(sprite->GetInstanceID());
                renderer = spriteRenderer;
            }
            objects.push_back(gameObject);
            visible.push_back(renderer->GetSceneHandle());
        }
        SyncRendererTransformsBeforeCulling();
    }
    ~MaskField()
    {
        for (GameObject* gameObject : objects)
            DestroyObjectImmediate(gameObject);
        GfxDevice* previous = GetMainGfxDevice();
        SetMainGfxDevice(&bench::NullDevice());
        for (Object* object : std::initializer_list<Object*>{material, sprite, texture})
            DestroyObjectImmediate(object);
        SetMainGfxDevice(previous);
    }
    MaskField(const MaskField&) = delete;
    MaskField& operator=(const MaskField&) = delete;

    Texture2D* texture = nullptr;
    Sprite* sprite = nullptr;
    Material* material = nullptr;
    std::vector<GameObject*> objects;
    std::vector<int32_t> visible;
};

struct MaskRowField : MaskField
{
    MaskRowField() : MaskField(true) {}
};

// The sprite renderers' field, with their job pass deferring all of them while it lives.
struct SpriteRowField : MaskField
{
    SpriteRowField() : MaskField(false), saved(GetRenderNodeCallbacks(kRendererSprite))
    {
        RegisterRenderNodeCallbacks(kRendererSprite, saved.mainThreadBuilder, &DeferEverySpriteRenderer, saved.init, saved.cleanup);
    }
    ~SpriteRowField() { RegisterRenderNodeCallbacks(kRendererSprite, saved.mainThreadBuilder, saved.jobBuilder, saved.init, saved.cleanup); }
    SpriteRowField(const SpriteRowField&) = delete;
    SpriteRowField& operator=(const SpriteRowField&) = delete;

    RenderNodeCallbacks saved;
};

void BuildNodes(benchmark::State& state, MaskField& field, int32_t nodesPerRenderer)
{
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
        EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(queue, sceneData, lists, nullptr, kRenderNodeQueueNone, nullptr));
        benchmark::DoNotOptimize(queue.GetNodes().data());
        state.PauseTiming();
        built = queue.GetNodeCount();
        queue.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMaskCount);
    state.counters["nodes"] = double(built);
    if (built != kMaskCount * nodesPerRenderer)
        state.SkipWithError("the build made another number of nodes");
}

void SpriteMaskNodeBuildMorix(benchmark::State& state) { BuildNodes(state, bench::RowFixture<MaskRowField>(), 2); }
void SpriteMaskNodeBuildPeer(benchmark::State& state) { BuildNodes(state, bench::RowFixture<SpriteRowField>(), 1); }

BENCHMARK(SpriteMaskNodeBuildMorix)->Name("BM_SpriteMaskNodeBuild1k/Morix")->UseRealTime();
BENCHMARK(SpriteMaskNodeBuildPeer)->Name("BM_SpriteMaskNodeBuild1k/Peer")->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

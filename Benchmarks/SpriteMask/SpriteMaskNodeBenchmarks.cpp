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
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/SpriteMask/SpriteMask.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkSprites.h"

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
        material = bench::Produce<Material>();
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
                mask->SetSprite(quad.sprite->GetInstanceID());
                renderer = mask;
            }
            else
            {
                auto* spriteRenderer = gameObject->QueryComponent<SpriteRenderer>();
                spriteRenderer->SetMaterialCount(1);
                spriteRenderer->SetMaterialID(0, material->GetInstanceID());
                spriteRenderer->SetSprite(quad.sprite->GetInstanceID());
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
        DestroyObjectImmediate(material);
    }
    MaskField(const MaskField&) = delete;
    MaskField& operator=(const MaskField&) = delete;

    bench::BenchSpriteQuad quad;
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

void SpriteMaskNodeBuildMorix(benchmark::State& state) { bench::TimeRenderNodeBuilds(state, bench::RowFixture<MaskRowField>().visible, 2 * kMaskCount); }
void SpriteMaskNodeBuildPeer(benchmark::State& state) { bench::TimeRenderNodeBuilds(state, bench::RowFixture<SpriteRowField>().visible, kMaskCount); }

BENCHMARK(SpriteMaskNodeBuildMorix)->Name("BM_SpriteMaskNodeBuild1k/Morix")->UseRealTime();
BENCHMARK(SpriteMaskNodeBuildPeer)->Name("BM_SpriteMaskNodeBuild1k/Peer")->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

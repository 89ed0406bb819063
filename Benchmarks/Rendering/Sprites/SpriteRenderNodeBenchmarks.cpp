// Sprites: building render nodes for 10,000 visible simple sprite renderers of one sprite quad
// against building them for 10,000 mesh renderers of one uploaded quad mesh, one job worker
// each (the sprite nodes carry their record of colour, flips and mesh references besides the
// node itself).

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkNullDevice.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkSprites.h"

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
        if (sprites)
            quad.emplace();
        else
        {
            GfxDevice* previous = GetMainGfxDevice();
            SetMainGfxDevice(&bench::NullDevice());
            mesh = bench::Produce<Mesh>();
            const Vector3f positions[4] = {Vector3f(-0.5f, 0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f), Vector3f(-0.5f, -0.5f, 0.0f),
                                           Vector3f(0.5f, -0.5f, 0.0f)};
            mesh->SetVertices(positions, 4);
            const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
            mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0);
            mesh->UploadToGpu();
            SetMainGfxDevice(previous);
        }
        for (int32_t i = 0; i < kRendererCount; ++i)
        {
            GameObject* gameObject = CreateGameObject("Bench Quad", "Transform", sprites ? "SpriteRenderer" : "MeshRenderer", nullptr);
            gameObject->QueryTransform()->SetPosition(Vector3f(float(i % 100), float(i / 100), 0.0f));
            Renderer* renderer = nullptr;
            if (sprites)
            {
                auto* spriteRenderer = gameObject->QueryComponent<SpriteRenderer>();
                spriteRenderer->SetMaterialCount(1);
                spriteRenderer->SetSprite(quad->sprite->GetInstanceID());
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
        if (mesh != nullptr)
        {
            GfxDevice* previous = GetMainGfxDevice();
            SetMainGfxDevice(&bench::NullDevice());
            DestroyObjectImmediate(mesh);
            SetMainGfxDevice(previous);
        }
    }
    QuadField(const QuadField&) = delete;
    QuadField& operator=(const QuadField&) = delete;

    Mesh* mesh = nullptr;
    std::optional<bench::BenchSpriteQuad> quad;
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
    // Both sides build one node a renderer.
    bench::TimeRenderNodeBuilds(state, Field(sprites).visible, kRendererCount, kRenderNodeQueueLightProbes);
}

void SpriteNodeBuildMorix(benchmark::State& state) { BuildQuadNodes(state, true); }
void SpriteNodeBuildPeer(benchmark::State& state) { BuildQuadNodes(state, false); }

BENCHMARK(SpriteNodeBuildMorix)->Name("BM_SpriteNodeBuild10k/Morix")->UseRealTime();
BENCHMARK(SpriteNodeBuildPeer)->Name("BM_SpriteNodeBuild10k/Peer")->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

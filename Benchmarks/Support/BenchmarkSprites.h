#pragma once
// What the sprite and sprite-mask rows share: one prepared sprite quad of a 4 x 4 texel texture
// (made while the program's null device is main, so that its mesh has device buffers), and the
// timed build of a render-node queue over one visible list on one job worker.
//
//     BenchSpriteQuad quad;                      // quad.sprite, quad.texture; destroyed with it
//     bench::TimeRenderNodeBuilds(state, visible, expectedNodes);

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkNullDevice.h"
#include "Benchmarks/Support/BenchmarkObjects.h"

namespace morix::bench
{
// The texture whole as a sprite at 4 pixels a unit, pivot centred, prepared and uploaded.
struct BenchSpriteQuad
{
    BenchSpriteQuad()
    {
        GfxDevice* previous = GetMainGfxDevice();
        SetMainGfxDevice(&NullDevice());
        texture = Produce<Texture2D>();
        texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0);
        sprite = Produce<Sprite>();
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        sprite->SetRectAndPivot(Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f));
        sprite->SetPixelsToUnits(4.0f);
        SpriteRenderData& data = sprite->GetRenderData();
        data.texture = PPtr<Texture2D>(texture);
        data.textureRect = sprite->GetRect();
        data.GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 4.0f);
        sprite->PrepareRenderData(true);
        SetMainGfxDevice(previous);
    }
    ~BenchSpriteQuad()
    {
        GfxDevice* previous = GetMainGfxDevice();
        SetMainGfxDevice(&NullDevice());
        DestroyObjectImmediate(sprite);
        DestroyObjectImmediate(texture);
        SetMainGfxDevice(previous);
    }
    BenchSpriteQuad(const BenchSpriteQuad&) = delete;
    BenchSpriteQuad& operator=(const BenchSpriteQuad&) = delete;

    Texture2D* texture = nullptr;
    Sprite* sprite = nullptr;
};

// Times the build of a fresh queue over the renderers of the visible list (the scene's nodes) on
// one job worker, with the given build flags; the row stops with an error unless the last build
// made expectedNodes nodes.
inline void TimeRenderNodeBuilds(benchmark::State& state, const std::vector<int32_t>& visible, int32_t expectedNodes,
                                 RenderNodeQueueBuildFlags flags = kRenderNodeQueueNone)
{
    UseJobWorkersForRow(1);
    RenderableScene& scene = GetRenderableScene();
    RenderNodeSceneData sceneData[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    sceneData[1] = RenderNodeSceneData{scene.GetBoundsData(), scene.GetNodes().data(), scene.GetNodeCount()};
    lists[1] = RenderNodeVisibleList{visible.data(), static_cast<int32_t>(visible.size()), 0};
    int32_t built = 0;
    for (auto _ : state)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(queue, sceneData, lists, nullptr, flags, nullptr));
        benchmark::DoNotOptimize(queue.GetNodes().data());
        state.PauseTiming();
        built = queue.GetNodeCount();
        queue.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(visible.size()));
    state.counters["nodes"] = double(built);
    if (built != expectedNodes)
        state.SkipWithError("the build made another number of nodes");
}
} // namespace morix::bench

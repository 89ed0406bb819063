// Sprites: one dynamic batch draw of 10,000 sprite quad nodes (the sprite renderers' batch
// callback: runs within the sprite limits, every vertex transformed into world space with the
// node's colour baked in and its flips applied, indices moved by the run's base) against the
// mesh renderers' dynamic batching of the same 10,000 quads as mesh nodes of the same quad mesh
// (world-space transform, rebased indices, the colour the shader asks for added as its default).
// Both sides draw into the same host-memory chunks on the calling thread, without job workers,
// and each checks after its rounds that its batches drew.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/Rendering/Batching/DynamicBatching.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Sprites/SpriteRenderNodes.h"
#include "Benchmarks/Support/BenchmarkHostChunkDevice.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkSprites.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kBatchedSprites = 10000;
constexpr uint32_t kSpriteChannels = kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0;

// The quad of one 4 x 4 texel sprite, and 10,000 nodes over it in a 100 x 100 grid: sprite nodes
// with their records (tints and flips varying), and mesh nodes of the same mesh.
struct SpriteBatchField
{
    SpriteBatchField()
    {
        mesh = quad.sprite->GetRenderData().AcquireMeshData();
        source.sharedData = mesh;
        records.resize(kBatchedSprites);
        for (int32_t i = 0; i < kBatchedSprites; ++i)
        {
            SpriteNodeData& record = records[size_t(i)];
            const float shade = float(i % 7) / 7.0f;
            const float color[4] = {1.0f, shade, 1.0f - shade, 1.0f};
            std::memcpy(record.values.color, color, sizeof(color));
            record.values.flipX = uint8_t(i % 2);
            record.values.flipY = uint8_t(i % 3 == 0 ? 1 : 0);
            record.mesh = mesh;
            RenderNode node;
            node.renderData.worldMatrix.SetIdentity();
            node.renderData.worldMatrix.Get(0, 3) = float(i % 100);
            node.renderData.worldMatrix.Get(1, 3) = float(i / 100);
            node.renderData.flags[0] = kRendererSprite;
            node.customData = &record;
            sprites.GetNodes().push_back(node);
            node.renderData.flags[0] = kRendererMesh;
            node.customData = &source;
            meshes.GetNodes().push_back(node);
            entries.push_back({uint32_t(i), 0});
        }
        // The sprite layouts resolve once a device exists, as at the player's start.
        if (GetSpriteVertexFormat(kSpriteChannels).GetLayout() == nullptr)
        {
            CreatePredefinedVertexLayouts();
            madeLayouts = true;
        }
    }
    ~SpriteBatchField()
    {
        if (madeLayouts)
            ResetPredefinedVertexLayouts();
        sprites.GetNodes().clear();
        meshes.GetNodes().clear();
        ReleaseMeshSharedData(mesh);
    }
    SpriteBatchField(const SpriteBatchField&) = delete;
    SpriteBatchField& operator=(const SpriteBatchField&) = delete;

    bench::BenchSpriteQuad quad;
    MeshSharedData* mesh = nullptr;
    MeshDrawSource source;
    std::vector<SpriteNodeData> records;
    RenderNodeQueue sprites{kMemTempAlloc};
    RenderNodeQueue meshes{kMemTempAlloc};
    std::vector<BatchEntry> entries;
    bool madeLayouts = false;
};

// Runs draw over the field on a host-chunk device made current for the row's rounds.
template<class Draw>
void TimeBatchDraws(benchmark::State& state, Draw draw)
{
    SpriteBatchField& field = bench::RowFixture<SpriteBatchField>();
    bench::HostChunkDevice device;
    GfxDevice* previous = GetMainGfxDevice();
    SetMainGfxDevice(&device);
    for (auto _ : state)
    {
        draw(device, field);
        benchmark::ClobberMemory();
    }
    device.EndAllGeometryJobs();
    const auto* buffer = static_cast<const bench::HostChunkBuffer*>(device.GetDynamicGeometryBuffer());
    const int64_t drawn = buffer != nullptr ? buffer->DrawnChunks() : 0;
    SetMainGfxDevice(previous);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatchedSprites);
    state.counters["chunks"] = state.iterations() > 0 ? double(drawn) / double(state.iterations()) : 0.0;
    if (drawn == 0)
        state.SkipWithError("the batches drew nothing");
}

void SpriteDynamicBatchMorix(benchmark::State& state)
{
    TimeBatchDraws(state, [](GfxDevice&, SpriteBatchField& field) {
        RenderNodeBatchContext context;
        context.allowDynamicBatching = true;
        DrawSpriteNodeBatch(field.sprites, field.entries.data(), uint32_t(field.entries.size()), context, kSpriteChannels);
    });
}

void SpriteDynamicBatchPeer(benchmark::State& state)
{
    TimeBatchDraws(state, [](GfxDevice& device, SpriteBatchField& field) {
        const VertexData& data = field.mesh->vertexData;
        DrawDynamicBatch(device, field.meshes, field.entries.data(), uint32_t(field.entries.size()), kSpriteChannels,
                         kSpriteChannels & data.GetChannelMask(), data.GetChannelFormats(), kMeshTopologyTriangles);
    });
}

BENCHMARK(SpriteDynamicBatchMorix)->Name("BM_SpriteDynamicBatch10k/Morix")->UseRealTime();
BENCHMARK(SpriteDynamicBatchPeer)->Name("BM_SpriteDynamicBatch10k/Peer")->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// A sprite's tight mesh: SpriteRenderData::GenerateTightMesh of a 256 x 256 sprite (a ring's
// alpha) against the outline generator and the tessellation alone on the same crop (the pixel
// read and the crop copy included): the ratio is what the mesh writing, the translation and the
// bookkeeping cost over the tracing itself.
// Collider tiling: a 64-point path tiled by a sprite renderer 10 x 10 units over a 1-unit sprite
// with borders (nine sections, the centre 19 x 19 tiles) through the job on 4 workers, against
// the same iterations and combine run one after another on the calling thread.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/SpriteOutline.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteColliderTiling.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Benchmarks/Support/BenchmarkJobs.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kSize = 256;

struct RingTexture
{
    RingTexture()
    {
        savedCaps = GraphicsCapabilitiesInstance();
        GraphicsCapabilitiesInstance().npotSupport = 2;
        GraphicsCapabilitiesInstance().maxTextureSize = 16384;
        texture = static_cast<Texture2D*>(ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        texture->InitTexture(kSize, kSize, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0);
        std::vector<ColorRGBA32> pixels(size_t(kSize) * kSize);
        for (int y = 0; y < kSize; ++y)
        {
            for (int x = 0; x < kSize; ++x)
            {
                const float dx = float(x) - 128.0f, dy = float(y) - 128.0f;
                const float r = std::sqrt(dx * dx + dy * dy);
                pixels[size_t(y) * kSize + size_t(x)] = ColorRGBA32(255, 255, 255, r < 110.0f && r > 50.0f ? 255 : 0);
            }
        }
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
    }
    ~RingTexture()
    {
        Object::Delete(texture);
        GraphicsCapabilitiesInstance() = savedCaps;
    }
    GraphicsCapabilities savedCaps;
    Texture2D* texture = nullptr;
};

void TightMeshMorix(benchmark::State& state)
{
    RingTexture ring;
    {
        SpriteRenderData data;
        data.texture = PPtr<Texture2D>(ring.texture);
        for (auto _ : state)
        {
            Rectf used;
            data.GenerateTightMesh(Rectf(0, 0, kSize, kSize), Vector2f(0, 0), 0, used, false, 100.0f, -1.0f, nullptr);
            benchmark::DoNotOptimize(used);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void TightMeshPeer(benchmark::State& state)
{
    RingTexture ring;
    std::vector<ColorRGBA32> whole(size_t(kSize) * kSize);
    std::vector<ColorRGBA32> crop(size_t(kSize) * kSize);
    for (auto _ : state)
    {
        ring.texture->GetPixels32(0, whole.data(), kSize * kSize);
        crop = whole;
        OutlineGenerator generator;
        GenerateSpriteOutlines(generator, reinterpret_cast<const uint8_t*>(crop.data()), kSize, kSize, 0, true, 0, -1.0f);
        dynamic_array<Vector2f> points(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        generator.TessellateOutlines(points, indices, true);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

SpriteTilingProperty TilingProperty()
{
    SpriteTilingProperty property;
    property.border = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
    property.pivot = Vector2f(0.5f, 0.5f);
    property.oldSize = Vector2f(1.0f, 1.0f);
    property.newSize = Vector2f(10.0f, 10.0f);
    property.drawMode = kSpriteDrawModeTiled;
    property.adaptiveTiling = false;
    property.adaptiveTilingThreshold = 0.5f;
    return property;
}

Polygon2D CirclePath()
{
    Polygon2D polygon;
    Polygon2DPath path;
    for (int i = 0; i < 64; ++i)
    {
        const float angle = float(i) * 6.2831853f / 64.0f;
        path.push_back(Vector2f(0.45f * std::cos(angle), 0.45f * std::sin(angle)));
    }
    polygon.SetPath(0, path);
    return polygon;
}

void ColliderTilingMorix(benchmark::State& state)
{
    bench::UseJobWorkersForRow(4);
    const SpriteTilingProperty property = TilingProperty();
    const Polygon2D input = CirclePath();
    for (auto _ : state)
    {
        Polygon2D output;
        JobGroupHandle handle;
        ScheduleTiledPolygonPaths(handle, property, 3, input, output, 0.0025f);
        SyncJobGroup(handle);
        benchmark::DoNotOptimize(output.GetPathCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The entry's work without the job: the record, the split, the sections, every iteration in
// turn and the combine.
void ColliderTilingPeer(benchmark::State& state)
{
    const SpriteTilingProperty property = TilingProperty();
    const Polygon2D input = CirclePath();
    for (auto _ : state)
    {
        Polygon2D output;
        SpriteTilingShapeJob* job = MORIX_NEW(SpriteTilingShapeJob, kMemTempJobAlloc);
        SplitPathsIntoNineSliceCells(property, input, job->cellPaths);
        BuildNineSliceSections(property.border, Vector2f(-5.0f, -5.0f), property.newSize, property.oldSize, job->sections, job->sectionCount);
        job->property = property;
        job->tolerance = 0.0025f;
        job->minimumPoints = 3;
        job->output = &output;
        for (int32_t s = 0; s < job->sectionCount; ++s)
            TileSectionPaths(*job, s);
        CombineTiledPolygonPaths(job);
        benchmark::DoNotOptimize(output.GetPathCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
} // namespace

BENCHMARK(TightMeshMorix)->Name("BM_SpriteTightMesh256/Morix");
BENCHMARK(TightMeshPeer)->Name("BM_SpriteTightMesh256/Peer");
BENCHMARK(ColliderTilingMorix)->Name("BM_SpriteColliderTiling10x10/Morix");
BENCHMARK(ColliderTilingPeer)->Name("BM_SpriteColliderTiling10x10/Peer");
} // namespace MORIX_BENCHMARK_LOCAL

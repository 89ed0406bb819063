// Tilemap renderer chunks.
//
// - TilemapChunkLookup: 1,024 look-ups of present chunk coordinates (a 32 x 32 block) in the
//   renderer's chunk map, against the same look-ups in a std::unordered_map of the same keys.
// - TilemapChunkBuild: both build jobs' work for one full 32 x 32 chunk of quad sprites (the tile
//   walk into batches, then the meshes transformed and tinted), against a plain loop transforming
//   the same 4,096 vertices and copying the 6,144 indices with their offsets.
// - TilemapVisibleChunks: a camera's update of a renderer whose 32 x 32 visible chunks are all
//   fresh (the frustum test of every chunk block, the animation region, the material check, the
//   freshness walk), against the same block tests and cache look-ups in a plain loop.
// - TilemapFarApartTiles: one frame of a tilemap with a quad tile at each of the four int32
//   corners (bounds of 2^27 x 2^27 chunk blocks) seen by four orthographic cameras, one at each
//   corner: every camera's visible rectangle (the search for the seen blocks' extremes), its
//   chunks made stale and rebuilt, and the build fences waited for; against the plane tests of
//   the 9 x 9 blocks around each camera (a walk that knows where to look) and the same chunk
//   rebuilds. Target: the frame within 1 ms in the optimised build.
// Every row works on its own objects and destroys them when it ends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Runtime/Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/Foundation/Math/CameraProjection.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Modules/Tilemap/Rendering/TilemapChunkBuild.h"
#include "Modules/Tilemap/Rendering/TilemapChunkCache.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kSide = 32;

struct ChunkKeys
{
    TilemapChunkMap map{kMemTilemap};
    std::unordered_map<uint64_t, TilemapChunk*> peer;
    std::vector<TilemapChunk> chunks = std::vector<TilemapChunk>(kSide * kSide);
    ChunkKeys()
    {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                TilemapChunk* chunk = &chunks[size_t(y * kSide + x)];
                map.Insert(x - 7, y - 9, chunk);
                peer.emplace((uint64_t(uint32_t(x - 7)) << 32) | uint32_t(y - 9), chunk);
            }
    }
};

void TilemapChunkLookupMorix(benchmark::State& state)
{
    ChunkKeys& fixture = bench::RowFixture<ChunkKeys>();
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                sum += reinterpret_cast<uintptr_t>(fixture.map.Find(x - 7, y - 9));
        benchmark::DoNotOptimize(sum);
    }
}

void TilemapChunkLookupPeer(benchmark::State& state)
{
    ChunkKeys& fixture = bench::RowFixture<ChunkKeys>();
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                const auto found = fixture.peer.find((uint64_t(uint32_t(x - 7)) << 32) | uint32_t(y - 9));
                sum += reinterpret_cast<uintptr_t>(found != fixture.peer.end() ? found->second : nullptr);
            }
        benchmark::DoNotOptimize(sum);
    }
}

// A tilemap of one full chunk of one quad sprite, with a matrix and a colour per tile.
struct QuadChunk
{
    Sprite* sprite = nullptr;
    Tilemap* tilemap = nullptr;
    QuadChunk()
    {
        sprite = static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        sprite->SetRectAndPivot(Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
        sprite->GetRenderData().GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 16.0f);
        tilemap = static_cast<Tilemap*>(ProduceObject(&Tilemap::s_TypeRecord, &Tilemap::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        AcquireSharedEntry(tilemap->GetTileSpriteArrayForEdit(), PPtr<Sprite>(sprite));
        AcquireSharedEntry(tilemap->GetTileMatrixArrayForEdit(), Matrix4x4f::Identity());
        AcquireSharedEntry(tilemap->GetTileColorArrayForEdit(), ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                Tile tile;
                tile.m_TileSpriteIndex = 0;
                tile.m_TileMatrixIndex = 0;
                tile.m_TileColorIndex = 0;
                tilemap->GetTilesForEdit()[Vector3Int(x, y, 0)] = tile;
            }
    }
    ~QuadChunk()
    {
        Object::Delete(tilemap);
        Object::Delete(sprite);
    }
    QuadChunk(const QuadChunk&) = delete;
    QuadChunk& operator=(const QuadChunk&) = delete;
};

void TilemapChunkBuildMorix(benchmark::State& state)
{
    QuadChunk& fixture = bench::RowFixture<QuadChunk>();
    TilemapRebuildJob job;
    job.tilemap = fixture.tilemap;
    job.chunkSize = Vector3Int(kSide, kSide, 1);
    job.snapshot = CreateTilemapSpriteSnapshot(*fixture.tilemap, nullptr);
    for (auto _ : state)
    {
        TilemapChunkBuild build;
        build.geometry = TilemapChunkGeometry::Create();
        BuildChunkTiles(job, Vector2Int(0, 0), build);
        BuildChunkMeshes(build);
        benchmark::DoNotOptimize(build.geometry->tileCount);
        build.geometry->Release();
    }
    job.snapshot->Release();
}

void TilemapChunkBuildPeer(benchmark::State& state)
{
    const int tiles = kSide * kSide;
    std::vector<float> source(size_t(tiles) * 4 * 5, 0.5f);
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    std::vector<uint8_t> vertices(size_t(tiles) * 4 * 24);
    std::vector<uint16_t> indices(size_t(tiles) * 6);
    Matrix4x4f matrix = Matrix4x4f::Identity();
    matrix(0, 3) = 1.0f;
    for (auto _ : state)
    {
        uint8_t* out = vertices.data();
        for (int v = 0; v < tiles * 4; ++v)
        {
            const float* in = &source[size_t(v) * 5];
            const Vector3f p = matrix.MultiplyPoint3(Vector3f(in[0], in[1], in[2]));
            const uint32_t color = 0xFF4080FFu;
            std::memcpy(out, &p, 12);
            std::memcpy(out + 12, &color, 4);
            std::memcpy(out + 16, in + 3, 8);
            out += 24;
        }
        for (int t = 0; t < tiles; ++t)
            for (int i = 0; i < 6; ++i)
                indices[size_t(t) * 6 + size_t(i)] = uint16_t((t * 4) % 65536 + quad[i]);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
}

// A tilemap of 1,024 x 1,024 cells seen whole by an orthographic camera, its chunks built once.
struct SeenTilemap
{
    GameObject* grid = nullptr;
    TilemapRenderer* renderer = nullptr;
    Matrix4x4f clip;
    SeenTilemap()
    {
        grid = CreateGameObject("Grid", "Transform", "Grid", nullptr);
        GameObject* node = CreateGameObject("Tilemap", "Transform", "Tilemap", "TilemapRenderer", nullptr);
        node->QueryTransform()->SetParent(grid->QueryTransform(), kSetParentKeepLocalPose);
        Tilemap* tilemap = node->QueryComponent<Tilemap>();
        tilemap->SetOrigin(Vector3Int(0, 0, 0));
        tilemap->SetSize(Vector3Int(kSide * 32 - 1, kSide * 32 - 1, 1));
        renderer = node->QueryComponent<TilemapRenderer>();
        Matrix4x4f projection, view, flip;
        projection.SetOrtho(-600.0f, 600.0f, -600.0f, 600.0f, 0.3f, 100.0f);
        view.SetTranslate(Vector3f(-512.0f, -512.0f, 10.0f));
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        clip = projection * flip * view;
        renderer->ComputeVisibleCellRect(clip);
        renderer->UpdateVisibleChunks(nullptr);
    }
    ~SeenTilemap() { DestroyObjectImmediate(grid); }
    SeenTilemap(const SeenTilemap&) = delete;
    SeenTilemap& operator=(const SeenTilemap&) = delete;
};

void TilemapVisibleChunksMorix(benchmark::State& state)
{
    SeenTilemap& fixture = bench::RowFixture<SeenTilemap>();
    for (auto _ : state)
    {
        fixture.renderer->ComputeVisibleCellRect(fixture.clip);
        fixture.renderer->UpdateVisibleChunks(nullptr);
        benchmark::DoNotOptimize(fixture.renderer->GetVisibleChunkCount());
    }
}

void TilemapVisibleChunksPeer(benchmark::State& state)
{
    SeenTilemap& fixture = bench::RowFixture<SeenTilemap>();
    std::unordered_map<uint64_t, TilemapChunk*> chunks;
    TilemapChunk chunk;
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x)
            chunks.emplace((uint64_t(uint32_t(x)) << 32) | uint32_t(y), &chunk);
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(fixture.clip, planes);
    PlanesSoA packed[2];
    PlanesToSoA(planes, kFrustumPlaneCount, packed);
    for (auto _ : state)
    {
        int seen = 0;
        for (int y = 0; y <= kSide; ++y)
            for (int x = 0; x <= kSide; ++x)
            {
                const AABB box(Vector3f(float(x) * 32.0f + 16.0f, float(y) * 32.0f + 16.0f, 0.5f), Vector3f(16.0f, 16.0f, 0.5f));
                if (IntersectAABBPlanesSoA(box, packed, kFrustumPlaneCount))
                    seen += chunks.find((uint64_t(uint32_t(x)) << 32) | uint32_t(y)) != chunks.end() ? 1 : 0;
            }
        benchmark::DoNotOptimize(seen);
    }
}

// Quad tiles at the four int32 corners under four cameras, one at each corner.
struct FarApartTiles
{
    GameObject* grid = nullptr;
    Sprite* sprite = nullptr;
    TilemapRenderer* renderer = nullptr;
    Tilemap* tilemap = nullptr;
    Matrix4x4f clips[4];
    FarApartTiles()
    {
        sprite =
            static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        sprite->SetRectAndPivot(Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
        sprite->GetRenderData().GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 16.0f);
        grid = CreateGameObject("Grid", "Transform", "Grid", nullptr);
        GameObject* node = CreateGameObject("Tilemap", "Transform", "Tilemap", "TilemapRenderer", nullptr);
        node->QueryTransform()->SetParent(grid->QueryTransform(), kSetParentKeepLocalPose);
        tilemap = node->QueryComponent<Tilemap>();
        renderer = node->QueryComponent<TilemapRenderer>();
        AcquireSharedEntry(tilemap->GetTileSpriteArrayForEdit(), PPtr<Sprite>(sprite));
        const Vector3Int corners[4] = {Vector3Int(INT32_MIN, INT32_MIN, 0), Vector3Int(INT32_MAX, INT32_MIN, 0),
                                       Vector3Int(INT32_MIN, INT32_MAX, 0), Vector3Int(INT32_MAX, INT32_MAX, 0)};
        for (int i = 0; i < 4; ++i)
        {
            Tile tile;
            tile.m_TileSpriteIndex = 0;
            ++tilemap->GetTileSpriteArrayForEdit()[0].m_RefCount;
            tilemap->GetTilesForEdit()[corners[i]] = tile;
            tilemap->EnsureBoundsContain(corners[i]);
            Matrix4x4f projection, view, flip;
            projection.SetOrtho(-16.0f, 16.0f, -9.0f, 9.0f, 0.3f, 100.0f);
            view.SetTranslate(Vector3f(-float(corners[i].x), -float(corners[i].y), 10.0f));
            flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            clips[i] = projection * flip * view;
        }
    }
    ~FarApartTiles()
    {
        DestroyObjectImmediate(grid);
        Object::Delete(sprite);
    }
    FarApartTiles(const FarApartTiles&) = delete;
    FarApartTiles& operator=(const FarApartTiles&) = delete;

    // Every chunk stale (a tilemap colour change), then rebuilt and waited for.
    void RebuildSeenChunks(const TilemapChunkRange& range)
    {
        tilemap->SendTilemapChanged(kTilemapChangedColorOrAwake);
        renderer->ScheduleChunkRebuild(range, nullptr);
        for (int32_t y = range.firstY; y <= range.lastY; ++y)
            for (int32_t x = range.firstX; x <= range.lastX; ++x)
                if (TilemapChunk* chunk = renderer->FindChunk(x, y); chunk != nullptr && chunk->geometry != nullptr)
                    SyncJobGroup(chunk->geometry->buildFence);
    }
};

void TilemapFarApartTilesMorix(benchmark::State& state)
{
    FarApartTiles& fixture = bench::RowFixture<FarApartTiles>();
    for (auto _ : state)
    {
        for (const Matrix4x4f& clip : fixture.clips)
        {
            fixture.renderer->ComputeVisibleCellRect(clip);
            fixture.RebuildSeenChunks(fixture.renderer->GetChunkRange(fixture.renderer->GetVisibleCellRect()));
        }
        benchmark::DoNotOptimize(fixture.renderer->GetChunkCount());
    }
}

void TilemapFarApartTilesPeer(benchmark::State& state)
{
    FarApartTiles& fixture = bench::RowFixture<FarApartTiles>();
    const Vector3Int corners[4] = {Vector3Int(INT32_MIN, INT32_MIN, 0), Vector3Int(INT32_MAX, INT32_MIN, 0),
                                   Vector3Int(INT32_MIN, INT32_MAX, 0), Vector3Int(INT32_MAX, INT32_MAX, 0)};
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
        {
            Plane planes[kFrustumPlaneCount];
            ExtractFrustumPlanes(fixture.clips[i], planes);
            PlanesSoA packed[2];
            PlanesToSoA(planes, kFrustumPlaneCount, packed);
            const int64_t cx = FloorDivide(corners[i].x, 32), cy = FloorDivide(corners[i].y, 32);
            TilemapChunkRange range{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            for (int64_t y = cy - 4; y <= cy + 4; ++y)
                for (int64_t x = cx - 4; x <= cx + 4; ++x)
                {
                    const AABB box(Vector3f(float(x) * 32.0f + 16.0f, float(y) * 32.0f + 16.0f, 0.5f), Vector3f(16.0f, 16.0f, 0.5f));
                    if (!IntersectAABBPlanesSoA(box, packed, kFrustumPlaneCount))
                        continue;
                    range.firstX = std::min(range.firstX, int32_t(x));
                    range.firstY = std::min(range.firstY, int32_t(y));
                    range.lastX = std::max(range.lastX, int32_t(x));
                    range.lastY = std::max(range.lastY, int32_t(y));
                }
            fixture.RebuildSeenChunks(range);
        }
        benchmark::DoNotOptimize(fixture.renderer->GetChunkCount());
    }
}

BENCHMARK(TilemapChunkLookupMorix)->Name("TilemapChunkLookup/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapChunkLookupPeer)->Name("TilemapChunkLookup/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapChunkBuildMorix)->Name("TilemapChunkBuild/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapChunkBuildPeer)->Name("TilemapChunkBuild/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapVisibleChunksMorix)->Name("TilemapVisibleChunks/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapVisibleChunksPeer)->Name("TilemapVisibleChunks/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapFarApartTilesMorix)->Name("TilemapFarApartTiles/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapFarApartTilesPeer)->Name("TilemapFarApartTiles/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

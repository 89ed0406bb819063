// Tilemap renderer chunks.
//
// - TilemapChunkLookup: 1,024 look-ups of present chunk coordinates (a 32 x 32 block) in the
//   renderer's chunk map, against the same look-ups in a std::unordered_map of the same keys.
// - TilemapChunkBuild: both build jobs' work for one full 32 x 32 chunk of quad sprites under a
//   grid (the tile walk into batches, then the meshes transformed and tinted), against a
//   hand-written builder reading the same tile map, matrices, colours and sprite and writing the
//   same meshes (checked byte for byte); the Morix row runs the two in turn and prints vs_peer
//   with the cores and the load. TilemapBuild100x100: the same for a 100 x 100 tilemap (16 chunks).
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

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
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
#include "Benchmarks/Support/BenchmarkPairedRows.h"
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

// A tilemap of side x side cells of one quad sprite under a grid, with a matrix and a colour per
// tile, and the sprite snapshot the build jobs read.
struct QuadTilemap
{
    Sprite* sprite = nullptr;
    GameObject* grid = nullptr;
    Tilemap* tilemap = nullptr;
    TilemapRebuildJob job;
    explicit QuadTilemap(int side)
    {
        sprite =
            static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        sprite->SetRectAndPivot(Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
        sprite->GetRenderData().GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 16.0f);
        grid = CreateGameObject("Grid", "Transform", "Grid", nullptr);
        GameObject* node = CreateGameObject("Tilemap", "Transform", "Tilemap", nullptr);
        node->QueryTransform()->SetParent(grid->QueryTransform(), kSetParentKeepLocalPose);
        tilemap = node->QueryComponent<Tilemap>();
        AcquireSharedEntry(tilemap->GetTileSpriteArrayForEdit(), PPtr<Sprite>(sprite));
        AcquireSharedEntry(tilemap->GetTileMatrixArrayForEdit(), Matrix4x4f::Identity());
        AcquireSharedEntry(tilemap->GetTileColorArrayForEdit(), ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                Tile tile;
                tile.m_TileSpriteIndex = 0;
                tile.m_TileMatrixIndex = 0;
                tile.m_TileColorIndex = 0;
                tilemap->GetTilesForEdit()[Vector3Int(x, y, 0)] = tile;
            }
        job.tilemap = tilemap;
        job.chunkSize = Vector3Int(kSide, kSide, 1);
        job.snapshot = CreateTilemapSpriteSnapshot(*tilemap, nullptr);
    }
    ~QuadTilemap()
    {
        job.snapshot->Release();
        job.snapshot = nullptr;
        DestroyObjectImmediate(grid);
        Object::Delete(sprite);
    }
    QuadTilemap(const QuadTilemap&) = delete;
    QuadTilemap& operator=(const QuadTilemap&) = delete;
};

struct QuadChunk : QuadTilemap
{
    QuadChunk() : QuadTilemap(kSide) {}
};

struct QuadTilemap100 : QuadTilemap
{
    QuadTilemap100() : QuadTilemap(100) {}
};

// Both build jobs for each chunk of the tilemap; the geometries are kept for the output check.
void BuildChunksMorix(QuadTilemap& fixture, int chunks, std::vector<TilemapChunkGeometry*>& geometries)
{
    for (TilemapChunkGeometry* geometry : geometries)
        geometry->Release();
    geometries.clear();
    for (int cy = 0; cy < chunks; ++cy)
        for (int cx = 0; cx < chunks; ++cx)
        {
            TilemapChunkBuild build;
            build.geometry = TilemapChunkGeometry::Create();
            BuildChunkTiles(fixture.job, Vector2Int(cx, cy), build);
            BuildChunkMeshes(build);
            geometries.push_back(build.geometry);
        }
}

// The sprite as a plain program reads it once: its vertex stream and layout, and its indices.
struct PlainSprite
{
    const uint8_t* vertices = nullptr;
    uint32_t stride = 0;
    uint32_t positionAt = 0;
    uint32_t uvAt = 0;
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
};

PlainSprite ReadPlainSprite(const Sprite& sprite)
{
    const MeshSharedData& mesh = *sprite.GetRenderData().GetMeshData();
    const VertexData& data = mesh.vertexData;
    PlainSprite plain;
    plain.vertices = data.GetDataPtr() + data.GetStream(0).offset;
    plain.stride = data.GetStream(0).stride;
    plain.positionAt = data.GetChannel(kShaderChannelVertex).offset;
    plain.uvAt = data.GetChannel(kShaderChannelTexCoord0).offset;
    plain.vertexCount = data.GetVertexCount();
    plain.indices = reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data());
    plain.indexCount = uint32_t(mesh.indexBuffer.size() / 2);
    return plain;
}

struct PlainMesh
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

uint8_t PlainColorByte(float c) { return uint8_t((c >= 0.0f ? (c <= 1.0f ? c : 1.0f) : 0.0f) * 255.0f + 0.5f); }

// What a hand-written chunk builder does with the same tilemap: each row of each chunk found in
// the tile map, every tile's matrix moved to its cell and the anchor, its colour tinted and
// packed, the sprite's vertices transformed into meshes of at most 65,534 vertices and 3,999
// indices (position, packed colour, texture coordinate: 24 bytes a vertex), the sprite's
// indices moved by each tile's first vertex.
void BuildChunksPeer(const QuadTilemap& fixture, const std::vector<PlainSprite>& sprites, int chunks, std::vector<PlainMesh>& meshes)
{
    const Tilemap& tilemap = *fixture.tilemap;
    const Tilemap::TileMap& tiles = tilemap.GetTiles();
    const Tilemap::MatrixEntries& matrices = tilemap.GetTileMatrixArray();
    const Tilemap::ColorEntries& colors = tilemap.GetTileColorArray();
    const Vector3f step = tilemap.GetCellSize() + tilemap.GetCellGap();
    const Vector3f anchor = tilemap.CellToLocalInterpolated(tilemap.GetTileAnchorInCell());
    const ColorRGBA tint = tilemap.GetTilemapColor();
    meshes.clear();
    for (int cy = 0; cy < chunks; ++cy)
        for (int cx = 0; cx < chunks; ++cx)
        {
            PlainMesh* mesh = nullptr;
            uint32_t offset = 0;
            ColorRGBA packedFrom(-1.0f, -1.0f, -1.0f, -1.0f);
            uint32_t word = 0;
            const int32_t x0 = cx * kSide, x1 = x0 + kSide;
            for (int32_t y = cy * kSide; y < (cy + 1) * kSide; ++y)
                for (auto it = tiles.lower_bound(Vector3Int(x0, y, INT32_MIN)); it != tiles.end() && it->first.y == y && it->first.x < x1;
                     ++it)
                {
                    const Tile& tile = it->second;
                    if (tile.m_TileSpriteIndex >= sprites.size())
                        continue;
                    const PlainSprite& sprite = sprites[tile.m_TileSpriteIndex];
                    if (mesh == nullptr || offset + sprite.vertexCount > kTilemapBatchMaxVertices ||
                        mesh->indices.size() + sprite.indexCount > kTilemapBatchMaxIndices)
                    {
                        mesh = &meshes.emplace_back();
                        const size_t fit = kTilemapBatchMaxIndices / sprite.indexCount;
                        mesh->vertices.reserve(fit * sprite.vertexCount * 24);
                        mesh->indices.reserve(fit * sprite.indexCount);
                        offset = 0;
                    }
                    Matrix4x4f matrix =
                        tile.m_TileMatrixIndex < matrices.size() ? matrices[tile.m_TileMatrixIndex].m_Data : Matrix4x4f::Identity();
                    matrix(0, 3) += float(it->first.x) * step.x + anchor.x;
                    matrix(1, 3) += float(it->first.y) * step.y + anchor.y;
                    matrix(2, 3) += float(it->first.z) * step.z + anchor.z;
                    const ColorRGBA color =
                        tile.m_TileColorIndex < colors.size() ? colors[tile.m_TileColorIndex].m_Data : ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
                    const ColorRGBA tinted(color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a);
                    if (!(tinted == packedFrom))
                    {
                        packedFrom = tinted;
                        const uint8_t bytes[4] = {PlainColorByte(tinted.r), PlainColorByte(tinted.g), PlainColorByte(tinted.b),
                                                  PlainColorByte(tinted.a)};
                        std::memcpy(&word, bytes, 4);
                    }
                    const size_t at = mesh->vertices.size();
                    mesh->vertices.resize(at + size_t(sprite.vertexCount) * 24);
                    uint8_t* out = mesh->vertices.data() + at;
                    for (uint32_t v = 0; v < sprite.vertexCount; ++v)
                    {
                        const uint8_t* in = sprite.vertices + size_t(v) * sprite.stride;
                        Vector3f position;
                        std::memcpy(&position, in + sprite.positionAt, 12);
                        const Vector3f p = matrix.MultiplyPoint3(position);
                        std::memcpy(out, &p, 12);
                        std::memcpy(out + 12, &word, 4);
                        std::memcpy(out + 16, in + sprite.uvAt, 8);
                        out += 24;
                    }
                    for (uint32_t i = 0; i < sprite.indexCount; ++i)
                        mesh->indices.push_back(uint16_t(sprite.indices[i] + offset));
                    offset += sprite.vertexCount;
                }
        }
}

// False unless the engine's meshes hold what the peer wrote, byte for byte.
bool SameMeshes(const std::vector<TilemapChunkGeometry*>& geometries, const std::vector<PlainMesh>& meshes)
{
    size_t next = 0;
    for (const TilemapChunkGeometry* geometry : geometries)
        for (const TilemapChunkMesh& built : geometry->meshes)
        {
            if (next == meshes.size() || built.mesh == nullptr)
                return false;
            const PlainMesh& plain = meshes[next++];
            const VertexData& data = built.mesh->vertexData;
            if (data.GetStream(0).stride != 24 || size_t(data.GetVertexCount()) * 24 != plain.vertices.size() ||
                built.mesh->indexBuffer.size() != plain.indices.size() * 2 ||
                std::memcmp(data.GetDataPtr(), plain.vertices.data(), plain.vertices.size()) != 0 ||
                std::memcmp(built.mesh->indexBuffer.data(), plain.indices.data(), built.mesh->indexBuffer.size()) != 0)
                return false;
        }
    return next == meshes.size();
}

// The engine's build and the peer's in turn (vs_peer, cores and load), the outputs compared.
template<class Fixture>
void ChunkBuildMorix(benchmark::State& state, int chunks)
{
    Fixture& fixture = bench::RowFixture<Fixture>();
    const std::vector<PlainSprite> sprites{ReadPlainSprite(*fixture.sprite)};
    std::vector<TilemapChunkGeometry*> geometries;
    std::vector<PlainMesh> meshes;
    bench::RunPairedRow(
        state, [&] { BuildChunksMorix(fixture, chunks, geometries); }, [&] { BuildChunksPeer(fixture, sprites, chunks, meshes); });
    if (!SameMeshes(geometries, meshes))
        state.SkipWithError("the engine's chunk meshes differ from the peer's");
    for (TilemapChunkGeometry* geometry : geometries)
        geometry->Release();
}

template<class Fixture>
void ChunkBuildPeer(benchmark::State& state, int chunks)
{
    Fixture& fixture = bench::RowFixture<Fixture>();
    const std::vector<PlainSprite> sprites{ReadPlainSprite(*fixture.sprite)};
    std::vector<PlainMesh> meshes;
    for (auto _ : state)
    {
        BuildChunksPeer(fixture, sprites, chunks, meshes);
        benchmark::DoNotOptimize(meshes.data());
    }
}

void TilemapChunkBuildMorix(benchmark::State& state) { ChunkBuildMorix<QuadChunk>(state, 1); }
void TilemapChunkBuildPeer(benchmark::State& state) { ChunkBuildPeer<QuadChunk>(state, 1); }
// 100 x 100 cells are 4 x 4 chunks of 32 x 32, the last row and column of chunks partly filled.
void TilemapBuild100x100Morix(benchmark::State& state) { ChunkBuildMorix<QuadTilemap100>(state, 4); }
void TilemapBuild100x100Peer(benchmark::State& state) { ChunkBuildPeer<QuadTilemap100>(state, 4); }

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
BENCHMARK(TilemapChunkBuildMorix)->Name("TilemapChunkBuild/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(TilemapChunkBuildPeer)->Name("TilemapChunkBuild/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapBuild100x100Morix)->Name("TilemapBuild100x100/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(TilemapBuild100x100Peer)->Name("TilemapBuild100x100/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapVisibleChunksMorix)->Name("TilemapVisibleChunks/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapVisibleChunksPeer)->Name("TilemapVisibleChunks/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapFarApartTilesMorix)->Name("TilemapFarApartTiles/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapFarApartTilesPeer)->Name("TilemapFarApartTiles/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

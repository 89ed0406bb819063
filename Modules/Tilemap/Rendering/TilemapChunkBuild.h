#pragma once
// Building a stale chunk's meshes in two jobs. The main thread first takes a snapshot of the
// tilemap's sprites (each sprite entry's texture, texel size and mesh, then each frame sprite's),
// so the jobs touch no sprite, texture or material. The tile job walks the chunk's rows in the
// renderer's sort order and puts each tile into the first batch of its texture that still fits
// 65534 vertices and 3999 indices, with its matrix (orientation x tile matrix, moved to its cell
// and the anchor) and colour; the mesh job writes one mesh per batch (16-bit indices, the
// batch's channels in the default layout, positions in the tilemap's local space, tinted
// colours) into the chunk's geometry, and is that geometry's build fence.
//
// The tile jobs read the tilemap, so the main thread waits for them before it goes on: the
// tilemap never changes under them. The mesh jobs read only the snapshot and their own batches
// and are not waited for.
//
// Threads: the snapshot on the main thread; the jobs on job workers.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Math/VectorInt.h"

namespace morix
{
class Material;
class Tilemap;
class VertexData;
struct DynamicBatchVertexSource;
struct MeshSharedData;
struct TilemapChunkGeometry;

// The most vertices and indices of one batch, and so of one chunk mesh or draw group.
inline constexpr uint32_t kTilemapBatchMaxVertices = 65534;
inline constexpr uint32_t kTilemapBatchMaxIndices = 3999;

struct TilemapSpriteEntry
{
    int32_t textureID = 0;
    Vector4f texelSize{0.0f, 0.0f, 0.0f, 0.0f};
    // One reference; null for a missing sprite.
    MeshSharedData* mesh = nullptr;
};

struct TilemapSpriteSnapshot
{
    std::atomic<int32_t> referenceCount{1};
    dynamic_array<TilemapSpriteEntry> entries{kMemTempJobAlloc};
    uint32_t spriteCount = 0;
    // The colour bit plus the normal, colour and tangent bits the material's passes need.
    uint32_t channelMask = 0;

    TilemapSpriteSnapshot* Retain()
    {
        referenceCount.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    // The last release drops every entry's mesh and frees the record. Any thread.
    void Release();
    uint32_t GetTotalCount() const { return static_cast<uint32_t>(entries.size()); }
};

// Main thread only (it loads sprites and textures and applies material passes).
TilemapSpriteSnapshot* CreateTilemapSpriteSnapshot(const Tilemap& tilemap, const Material* material);

struct TilemapTileRecord
{
    int32_t entryIndex = 0;
    Matrix4x4f matrix;
    ColorRGBA color;
};

struct TilemapChunkBatch
{
    dynamic_array<TilemapTileRecord> tiles{kMemTempJobAlloc};
    uint32_t channelMask = 0;
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    ColorRGBA tint;
    int32_t textureID = 0;
    Vector4f texelSize{0.0f, 0.0f, 0.0f, 0.0f};
    // One reference.
    TilemapSpriteSnapshot* snapshot = nullptr;
    uint32_t rowStart = 0;
};

struct TilemapChunkBuild
{
    dynamic_array<TilemapChunkBatch> batches{kMemTempJobAlloc};
    // One reference (the chunk's writable geometry).
    TilemapChunkGeometry* geometry = nullptr;
    // Whether the vertices are written in linear colour space.
    bool linearColors = false;
};

struct TilemapRebuildJob
{
    dynamic_array<Vector2Int> coordinates{kMemTempJobAlloc};
    dynamic_array<TilemapChunkBuild*> builds{kMemTempJobAlloc};
    const Tilemap* tilemap = nullptr;
    Vector3Int chunkSize;
    int32_t sortOrder = 0;
    // One reference.
    TilemapSpriteSnapshot* snapshot = nullptr;
};

// Fills the batches of one chunk's build from the tilemap. Exposed for tests: the jobs call it.
void BuildChunkTiles(const TilemapRebuildJob& job, const Vector2Int& coordinate, TilemapChunkBuild& build);
// Writes the build's batches into its geometry's meshes and releases the batches' snapshot
// references; leaves the build's geometry reference in place.
void BuildChunkMeshes(TilemapChunkBuild& build);

// Indices a mesh's index bytes hold (4 bytes each for 32-bit meshes, else 2).
uint32_t TilemapMeshIndexCount(const MeshSharedData& mesh);
// The batch copy's view of a mesh's first vertex stream.
DynamicBatchVertexSource TilemapMeshVertexSource(const VertexData& data);

void BuildChunkTilesJob(void* jobData, uint32_t index);
void ReleaseRebuildJob(void* jobData);
// Writes the meshes, then drops the build's geometry reference and frees the build.
void BuildChunkMeshesJob(void* build);
void FreeTilemapRebuildJob(TilemapRebuildJob* job);
} // namespace morix

#pragma once
// The mesh of a sprite drawn at any size: its four borders cut the rectangle into a three by
// three grid (the nine slice); each cell is stretched over its share of the target (sliced) or
// repeated across it (tiled, continuous or adaptive). The entry lays the cells out, counts and
// sizes the mesh on the main thread and hands the writing to one job; sizes too big for 16-bit
// indices give a single quad over the whole size instead.
//
//     mesh = renderData.GetWritableMeshData();           // unique, one reference for the entry
//     GenerateSlicedTiledSpriteMesh(handle, mesh, size, kSpriteDrawModeTiled, adaptive, sprite, threshold);
//     ...
//     SyncJobGroup(handle);                              // before reading or generating again
//
// The sections and GetSectionTiling are shared with the tiling of 2D collider shapes.
//
// Threads: the entry on the main thread, while the sprite and its texture exist; the job on a
// worker touches only its record and the mesh's vertex and index bytes.

#include <cstdint>

#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
struct JobGroupHandle;
struct MeshSharedData;
class Sprite;

// The renderer's draw modes (stored values); the tile modes are continuous 0 and adaptive 1.
enum SpriteDrawMode : int32_t
{
    kSpriteDrawModeSimple = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2,
};

// One cell of the nine slice, in world units.
struct SpriteTilingSection
{
    // Row * 3 + column: rows 0 bottom to 2 top, columns 0 left to 2 right.
    int32_t index = 0;
    // The cell's bottom-left corner and extent inside the sprite, from its bottom-left corner.
    Vector2f sourceOffset{0.0f, 0.0f};
    Vector2f sourceSize{0.0f, 0.0f};
    // The bottom-left corner and extent of the area the cell fills, renderer-local.
    Vector2f targetPosition{0.0f, 0.0f};
    Vector2f targetSize{0.0f, 0.0f};
};

inline constexpr int kMaxSpriteTilingSections = 9;
// The most a generated mesh may hold: 16-bit indices leave room for 65534 vertices.
inline constexpr int32_t kMaxSpriteTilingVertices = 65534;
inline constexpr int32_t kMaxSpriteTilingIndices = 196604;

// Up to nine sections, bottom row first, left to right; count receives how many.
void BuildNineSliceSections(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize,
                            SpriteTilingSection* sections, int32_t& count);
// Tile size and count of one section per axis: sliced stretches (count 1), continuous repeats the
// source (fractional count), adaptive stretches a whole number of tiles over the target.
void GetSectionTiling(const SpriteTilingSection& section, SpriteDrawMode drawMode, bool adaptive, float threshold, Vector2f& tileSize,
                      Vector2f& tileCount);
// The vertices and indices the sections need. False when a count is not a finite number inside
// the 32-bit range (a size of 1e30 or NaN): such a mesh is too big.
bool CountTiledSpriteMeshSize(float threshold, SpriteDrawMode drawMode, bool adaptive, const SpriteTilingSection* sections, int32_t count,
                              int32_t& indexCount, int32_t& vertexCount);

// The job's record: made under "TempJobAlloc" by the entry, freed by the job.
struct alignas(16) SpriteTilingMeshJob
{
    // uBL, vBL, uTR, vTR: the texture coordinates of the sprite's corners.
    Vector4f uvRect{0.0f, 0.0f, 0.0f, 0.0f};
    float threshold = 0.0f;
    Vector2f spriteSize{0.0f, 0.0f};
    MeshSharedData* mesh = nullptr;
    SpriteDrawMode drawMode = kSpriteDrawModeSliced;
    int32_t sectionCount = 0;
    bool adaptive = false;
    SpriteTilingSection sections[kMaxSpriteTilingSections];
};

// Writes the sections' tiles into the record's mesh, checking each section against the sizes
// the mesh has. Any thread that owns the mesh's contents.
void WriteTiledSpriteMesh(SpriteTilingMeshJob& job);
// The job: writes, releases the mesh reference and frees the record.
void SpriteTilingMeshJobFunc(void* record);

// True when a job was scheduled on handle, false when the fallback quad was written at once.
// Takes over the one reference of mesh the caller acquired.
bool GenerateSlicedTiledSpriteMesh(JobGroupHandle& handle, MeshSharedData* mesh, const Vector2f& size, SpriteDrawMode drawMode, bool adaptive,
                                   const Sprite& sprite, float threshold);
} // namespace morix

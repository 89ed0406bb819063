/*
 * Lays out a sprite's mesh when it is drawn sliced or tiled at a chosen size. The sprite is cut
 * into up to nine sections by its borders, the quads each section needs are counted, and the
 * mesh's buffers are sized for that total before a job fills them. Counting and writing both take
 * their tile numbers from GetSectionTiling, so the two must keep agreeing. The job works from a
 * record holding copied inputs and one mesh reference, and it disposes of both when done. When the
 * layout is empty, too large or cannot be allocated, a single quad over the size is written at
 * once instead.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteTiling.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

namespace morix
{
namespace
{
// One row or column of the nine-slice grid: its length in the sprite and the length it gets in the
// mesh, both in local units.
struct Extent
{
    float source;
    float target;
};

// Writes five floats at the start of the vertex's slot: position x, y and a z of 0, then u and v.
// It does no bounds check, so callers must have sized the vertex data first.
void WriteVertex(uint8_t* data, uint32_t vertex, float x, float y, float u, float v)
{
    const float values[5] = {x, y, 0.0f, u, v};
    std::memcpy(data + size_t(vertex) * kSpriteVertexStride, values, sizeof(values));
}

// Replaces whatever sub-meshes were there with one covering the whole mesh. The base vertex stays
// 0 because the written indices already count from the first vertex of the mesh.
void SetSingleSubMesh(MeshSharedData& mesh, uint32_t indexCount, uint32_t vertexCount)
{
    mesh.subMeshes.clear();
    SubMesh& entry = mesh.subMeshes.emplace_back();
    entry.firstByte = 0;
    entry.indexCount = indexCount;
    entry.topology = kMeshTopologyTriangles;
    entry.baseVertex = 0;
    entry.firstVertex = 0;
    entry.vertexCount = vertexCount;
    entry.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

// The sprite's texture coordinates of two local points, through its own mapping.
Vector4f ComputeUVRect(const Sprite& sprite, const Vector2f& spriteSize)
{
    const SpriteRenderData& data = sprite.GetRenderData();
    const Texture2D* texture = data.GetUsableTexture();
    // Without a usable texture there is no size to map with, so the sections share out the full 0
    // to 1 range.
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    SpriteTexCoordMapping mapping;
    mapping.textureSize = Vector2f(float(texture->GetGLWidth()), float(texture->GetGLHeight()));
    mapping.pivot = sprite.GetPivot();
    mapping.rect = sprite.GetRect();
    mapping.scale = data.downscaleMultiplier;
    mapping.uvTransform = data.uvTransform;
    mapping.textureRect = data.textureRect;
    mapping.textureRectOffset = data.textureRectOffset;
    mapping.packingRotation = data.GetPackingRotation();
    const Vector2f& pivot = sprite.GetPivot();
    // Local points are measured from the pivot: with pivot 0.25 and width 4 the sprite runs from x
    // = -1 to x = 3.
    const Vector2f bottomLeft = MapSpriteTexCoord(Vector2f(-pivot.x * spriteSize.x, -pivot.y * spriteSize.y), mapping);
    const Vector2f topRight = MapSpriteTexCoord(Vector2f((1.0f - pivot.x) * spriteSize.x, (1.0f - pivot.y) * spriteSize.y), mapping);
    return Vector4f(bottomLeft.x, bottomLeft.y, topRight.x, topRight.y);
}

// A non-finite size component lays the fallback out as 0, so no NaN reaches the mesh.
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// Needs no job and no sections: vertices run bottom-left, top-left, top-right, bottom-right, and
// both triangles turn clockwise for a positive size. If either buffer cannot be resized, no vertex
// or index is written.
void WriteFallbackQuad(MeshSharedData& mesh, const Vector2f& origin, const Vector2f& size, const Vector4f& uv)
{
    if (!ResizeSpriteVertexData(mesh, 4) || !ResizeSpriteIndexData(mesh, 6))
        return;
    const float ox = FiniteOrZero(origin.x), oy = FiniteOrZero(origin.y);
    const float sx = FiniteOrZero(size.x), sy = FiniteOrZero(size.y);
    uint8_t* data = mesh.vertexData.GetDataPtr();
    WriteVertex(data, 0, ox, oy, uv.x, uv.y);
    WriteVertex(data, 1, ox, oy + sy, uv.x, uv.w);
    WriteVertex(data, 2, ox + sx, oy + sy, uv.z, uv.w);
    WriteVertex(data, 3, ox + sx, oy, uv.z, uv.y);
    const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
    std::memcpy(mesh.indexBuffer.data(), indices, sizeof(indices));
    SetSingleSubMesh(mesh, 6, 4);
}

// The running total after one section: float addition, then truncation; false past int32.
bool AddToTotal(int32_t& total, float addition)
{
    // The check comes before the cast because converting a float outside the int32 range is
    // undefined. On failure the total keeps its last good value, which the caller may still log.
    const float sum = float(total) + addition;
    if (!std::isfinite(sum) || sum >= 2147483648.0f || sum < -2147483648.0f)
        return false;
    total = static_cast<int32_t>(sum);
    return true;
}
} // namespace

// Fills sections row by row from the bottom left and sets count to how many have a positive source
// and target in both directions. The array must have room for nine. Border, size and spriteSize
// must share one unit.
void BuildNineSliceSections(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize,
                            SpriteTilingSection* sections, int32_t& count)
{
    const float left = border.x, bottom = border.y, right = border.z, top = border.w;
    const float ax = std::fabs(size.x), ay = std::fabs(size.y);
    // When the size is smaller than both borders together, they shrink in proportion: borders 1
    // and 1 in a width of 1 give a scale of 0.5. With no borders the test is false, so 0 is never
    // divided by 0.
    const float sx = ax < left + right ? ax / (left + right) : 1.0f;
    const float sy = ay < bottom + top ? ay / (bottom + top) : 1.0f;
    const Extent columns[3] = {{left, left * sx}, {spriteSize.x - left - right, ax - left - right}, {right, right * sx}};
    const Extent rows[3] = {{bottom, bottom * sy}, {spriteSize.y - bottom - top, ay - bottom - top}, {top, top * sy}};
    // The layout uses absolute sizes, so a negative size moves the start instead. Size -4 with
    // pivot 0.5 has origin 2; the shift of -4 makes it run from -2 to 2.
    const float shiftX = size.x < 0.0f ? size.x : 0.0f;
    const float shiftY = size.y < 0.0f ? size.y : 0.0f;
    count = 0;
    float rowSource = 0.0f, rowTarget = 0.0f;
    for (int row = 0; row < 3; ++row)
    {
        const Extent& r = rows[row];
        // Written as a negated test so that NaN lengths are skipped too. It also guarantees
        // GetSectionTiling a source size above 0 to divide by.
        if (!(r.source > 0.0f && r.target > 0.0f))
        {
            rowSource += r.source > 0.0f ? r.source : 0.0f;
            rowTarget += r.target > 0.0f ? r.target : 0.0f;
            continue;
        }
        float columnSource = 0.0f, columnTarget = 0.0f;
        for (int column = 0; column < 3; ++column)
        {
            const Extent& c = columns[column];
            if (!(c.source > 0.0f && c.target > 0.0f))
            {
                // A skipped column still advances the offsets by its positive lengths. For sprite
                // width 4, borders 1 and 1 and size 1, the middle is source 2, target -1: the
                // right border then reads from source 3 but is placed at 0.5, touching the left
                // one.
                columnSource += c.source > 0.0f ? c.source : 0.0f;
                columnTarget += c.target > 0.0f ? c.target : 0.0f;
                continue;
            }
            SpriteTilingSection& section = sections[count++];
            // The grid position, 0 at bottom left, 4 in the centre and 8 at top right; it does not
            // close up when sections are skipped.
            section.index = row * 3 + column;
            section.sourceOffset = Vector2f(columnSource, rowSource);
            section.sourceSize = Vector2f(c.source, r.source);
            section.targetPosition = Vector2f(columnTarget + origin.x + shiftX, rowTarget + origin.y + shiftY);
            section.targetSize = Vector2f(c.target, r.target);
            columnSource += c.source;
            columnTarget += c.target;
        }
        rowSource += r.source;
        rowTarget += r.target;
    }
}

// Gives the size of one tile and how many fit, per axis. Outside tiled mode one tile covers the
// target. For source 1 and target 2.6, plain tiling gives 2.6 tiles of size 1, the last one
// cropped by the writer; adaptive tiling gives a whole number of tiles resized to fit.
void GetSectionTiling(const SpriteTilingSection& section, SpriteDrawMode drawMode, bool adaptive, float threshold, Vector2f& tileSize,
                      Vector2f& tileCount)
{
    const float src[2] = {section.sourceSize.x, section.sourceSize.y};
    const float dst[2] = {section.targetSize.x, section.targetSize.y};
    float size[2], number[2];
    for (int axis = 0; axis < 2; ++axis)
    {
        if (drawMode != kSpriteDrawModeTiled)
        {
            size[axis] = dst[axis];
            number[axis] = 1.0f;
        }
        else if (!adaptive)
        {
            size[axis] = src[axis];
            number[axis] = dst[axis] / src[axis];
        }
        else
        {
            const float ratio = dst[axis] / src[axis];
            float n = std::floor(ratio);
            // With source 1, target 2.6 and threshold 0.5, the leftover 0.6 exceeds 0.5, so 3
            // tiles of about 0.867 are used; target 2.4 stays at 2 tiles of 1.2.
            if (threshold * src[axis] < ratio - n)
                n += 1.0f;
            // At least one tile, so a target shorter than its source is squeezed into one and the
            // division below never sees 0.
            n = n > 1.0f ? n : 1.0f;
            number[axis] = n;
            size[axis] = dst[axis] / n;
        }
    }
    tileSize = Vector2f(size[0], size[1]);
    tileCount = Vector2f(number[0], number[1]);
}

// Adds up four vertices and six indices per quad over the sections. Returns false once a total
// leaves the int32 range, and the counts are then only partial.
bool CountTiledSpriteMeshSize(float threshold, SpriteDrawMode drawMode, bool adaptive, const SpriteTilingSection* sections, int32_t count,
                              int32_t& indexCount, int32_t& vertexCount)
{
    indexCount = 0;
    vertexCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        float quads = 1.0f;
        if (drawMode == kSpriteDrawModeTiled)
        {
            Vector2f tileSize, tileCount;
            GetSectionTiling(sections[i], drawMode, adaptive, threshold, tileSize, tileCount);
            // A partial tile costs a full quad: 2.6 by 1.5 tiles need 3 * 2 = 6 quads, or 24
            // vertices and 36 indices. Adaptive counts are already whole.
            quads = adaptive ? tileCount.x * tileCount.y : std::ceil(tileCount.x) * std::ceil(tileCount.y);
        }
        if (!AddToTotal(vertexCount, 4.0f * quads) || !AddToTotal(indexCount, 6.0f * quads))
            return false;
    }
    return true;
}

// Fills buffers that were sized beforehand and never grows them, so it can run on a job thread. It
// reads only the record and its mesh, not the sprite.
void WriteTiledSpriteMesh(SpriteTilingMeshJob& job)
{
    if (job.mesh == nullptr)
        return;
    MeshSharedData& mesh = *job.mesh;
    const uint32_t vertexCapacity = mesh.vertexData.GetVertexCount();
    const uint32_t indexCapacity = static_cast<uint32_t>(mesh.indexBuffer.size() / (mesh.indexFormat == kMeshIndexFormat32 ? 4 : 2));
    uint8_t* vertexBytes = mesh.vertexData.GetDataPtr();
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.indexBuffer.data());
    const float uBL = job.uvRect.x, vBL = job.uvRect.y, uTR = job.uvRect.z, vTR = job.uvRect.w;
    const Vector2f S = job.spriteSize;
    uint32_t vertex = 0;
    uint32_t index = 0;
    for (int32_t s = 0; s < job.sectionCount; ++s)
    {
        const SpriteTilingSection& section = job.sections[s];
        Vector2f T, C;
        GetSectionTiling(section, job.drawMode, job.adaptive, job.threshold, T, C);
        // Whole tiles are written, a partial last row or column included.
        const float tiles = std::ceil(C.x) * std::ceil(C.y);
        const float neededVertices = float(vertex) + 4.0f * tiles;
        const float neededIndices = float(index) + 6.0f * tiles;
        // Compared as floats and negated, so a huge or NaN need fails here rather than wrapping in
        // integer arithmetic. Each section is checked before its first vertex is written.
        if (!(neededVertices <= float(vertexCapacity)) || !(neededIndices <= float(indexCapacity)) || vertexBytes == nullptr)
        {
            MORIX_LOG_ERROR("Only allocated %d,%d but needs %d, %d for Sprite tiling generation", int(vertexCapacity), int(indexCapacity),
                            std::isfinite(neededVertices) ? int(neededVertices) : -1, std::isfinite(neededIndices) ? int(neededIndices) : -1);
            return;
        }
        // The section's share of the sprite's texture range: offset 1 in a sprite 4 wide, with u
        // from 0.5 to 1, starts at 0.625.
        const float uA = uBL + (uTR - uBL) * section.sourceOffset.x / S.x;
        const float uB = uBL + (uTR - uBL) * (section.sourceOffset.x + section.sourceSize.x) / S.x;
        const float vA = vBL + (vTR - vBL) * section.sourceOffset.y / S.y;
        const float vB = vBL + (vTR - vBL) * (section.sourceOffset.y + section.sourceSize.y) / S.y;
        const Vector2f P = section.targetPosition;
        for (float k = 0.0f; k < C.y; k += 1.0f)
        {
            // The last plain tile may be partial. With 2.6 tiles, the third gets 0.6, and both its
            // length and its texture range are cut to that fraction so the image is cropped, not
            // squashed.
            const float fy = (job.adaptive || C.y - k > 1.0f) ? 1.0f : C.y - k;
            const float vTop = vB * fy + (1.0f - fy) * vA;
            for (float l = 0.0f; l < C.x; l += 1.0f)
            {
                const float fx = (job.adaptive || C.x - l > 1.0f) ? 1.0f : C.x - l;
                const float uRight = uB * fx + (1.0f - fx) * uA;
                // A full tile's right edge uses the same expression as the next tile's left edge,
                // so neighbours meet without a gap.
                const float x0 = l * T.x + P.x, x1 = (l + fx) * T.x + P.x;
                const float y0 = k * T.y + P.y, y1 = (k + fy) * T.y + P.y;
                WriteVertex(vertexBytes, vertex, x0, y0, uA, vA);
                WriteVertex(vertexBytes, vertex + 1, x1, y0, uRight, vA);
                WriteVertex(vertexBytes, vertex + 2, x1, y1, uRight, vTop);
                WriteVertex(vertexBytes, vertex + 3, x0, y1, uA, vTop);
                const uint16_t n = static_cast<uint16_t>(vertex);
                // Corners run bottom-left, bottom-right, top-right, top-left, unlike the fallback
                // quad, so the index pattern differs to keep the same clockwise turn.
                const uint16_t quad[6] = {n, uint16_t(n + 2), uint16_t(n + 1), n, uint16_t(n + 3), uint16_t(n + 2)};
                std::memcpy(indices + index, quad, sizeof(quad));
                vertex += 4;
                index += 6;
            }
        }
    }
}

// Owns the record and its mesh reference, and gives up both even when the writer stopped early.
// The record was built with placement new, so it is destroyed explicitly and freed under the label
// it was allocated with.
void SpriteTilingMeshJobFunc(void* record)
{
    SpriteTilingMeshJob* job = static_cast<SpriteTilingMeshJob*>(record);
    WriteTiledSpriteMesh(*job);
    ReleaseMeshSharedData(job->mesh);
    job->mesh = nullptr;
    job->~SpriteTilingMeshJob();
    MORIX_FREE(kMemTempJobAlloc, job);
}

// Takes over the caller's reference to a non-null mesh on every path. True means the job has the
// mesh and may still be writing until the handle completes; false means the fallback was tried
// here, or the mesh was null.
bool GenerateSlicedTiledSpriteMesh(JobGroupHandle& handle, MeshSharedData* mesh, const Vector2f& size, SpriteDrawMode drawMode, bool adaptive,
                                   const Sprite& sprite, float threshold)
{
    if (mesh == nullptr)
        return false;
    const float p = sprite.GetPixelsToUnits();
    const Vector2f& pivot = sprite.GetPivot();
    const Vector2f origin(-pivot.x * size.x, -pivot.y * size.y);
    // A scale that is not a positive number lays out nothing: one quad over the size.
    if (!(p > 0.0f) || !std::isfinite(p))
    {
        WriteFallbackQuad(*mesh, origin, size, sprite.GetOuterUV());
        ReleaseMeshSharedData(mesh);
        return false;
    }
    const Rectf& rect = sprite.GetRect();
    // Sliced, the borders keep their size and the middle stretches over the rest.
    const bool keepsBorders = drawMode != kSpriteDrawModeSliced || !TestFaultTakesEffect(kTestFaultSlicedSpriteStretched);
    // With zero borders only the centre section remains, so a sliced sprite becomes one stretched
    // quad.
    const Vector4f border = keepsBorders ? sprite.GetBorder() : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // Pixels become local units: at 100 pixels per unit, a rectangle 200 wide is 2 units and a
    // border of 50 is 0.5.
    const Vector2f spriteSize(rect.width / p, rect.height / p);
    const Vector4f borderUnits(border.x / p, border.y / p, border.z / p, border.w / p);
    void* memory = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SpriteTilingMeshJob), 16);
    SpriteTilingMeshJob* job = memory != nullptr ? new (memory) SpriteTilingMeshJob() : nullptr;
    int32_t indexCount = 0, vertexCount = 0;
    bool countable = false;
    if (job != nullptr)
    {
        BuildNineSliceSections(borderUnits, origin, size, spriteSize, job->sections, job->sectionCount);
        countable = CountTiledSpriteMeshSize(threshold, drawMode, adaptive, job->sections, job->sectionCount, indexCount, vertexCount);
    }
    const Vector4f uvRect = ComputeUVRect(sprite, spriteSize);
    // The order matters: limits are checked before either buffer is resized, and resizing happens
    // here so the job finds its storage ready.
    if (job != nullptr && countable && vertexCount >= 1 && vertexCount <= kMaxSpriteTilingVertices && indexCount >= 1 &&
        indexCount <= kMaxSpriteTilingIndices && ResizeSpriteVertexData(*mesh, uint32_t(vertexCount)) &&
        ResizeSpriteIndexData(*mesh, uint32_t(indexCount)))
    {
        job->uvRect = uvRect;
        job->threshold = threshold;
        job->spriteSize = spriteSize;
        job->mesh = mesh;
        job->drawMode = drawMode;
        job->adaptive = adaptive;
        SetSingleSubMesh(*mesh, uint32_t(indexCount), uint32_t(vertexCount));
        // The job frees the record and releases the mesh: it runs here when nothing was
        // scheduled (no job system, a queue shutting down).
        handle.SubmitOrRunHere(&SpriteTilingMeshJobFunc, job);
        return true;
    }
    // Two zero counts mean there was no section to draw, such as for a size of 0, and that passes
    // without an error. A failed record allocation leaves countable false and is logged.
    if (!countable || (indexCount != 0 && vertexCount != 0))
        MORIX_LOG_ERROR("Cannot generate 9 slice most likely because the size is too big. Requires %d vertices and %d indices", vertexCount,
                        indexCount);
    WriteFallbackQuad(*mesh, origin, size, uvRect);
    ReleaseMeshSharedData(mesh);
    // This record was never submitted, so it is freed here; its mesh field was not set, and the
    // reference was released separately above.
    if (job != nullptr)
    {
        job->~SpriteTilingMeshJob();
        MORIX_FREE(kMemTempJobAlloc, job);
    }
    return false;
}
} // namespace morix

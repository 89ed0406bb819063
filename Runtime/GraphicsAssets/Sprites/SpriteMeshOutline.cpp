/*
 * Turns a texture rectangle into sprite outlines and a triangle mesh, and separately recovers an
 * outline from an existing triangle list. The first path crops the texture's pixels and traces
 * them, or takes outlines from the caller instead; both routes fill one generator, from which the
 * mesh and the bounds are then read. Points inside the generator are in crop pixels, and they are
 * shifted to the pivot only on the way out. The second path needs no texture: it keeps the edges
 * that belong to a single triangle and chains them end to end.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshOutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/SpriteOutline.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

namespace morix
{
namespace
{
// The texture's top mip cut to the crop, row 0 at the bottom; false (logged) when the texture's
// pixels cannot be read. The whole-texture buffer is gone when this returns.
bool ReadCropPixels(const Texture2D& texture, int width, int height, int x0, int y0, int cols, int rows, dynamic_array<ColorRGBA32>& crop)
{
    // The caller makes sure that cols and rows are positive and that the crop lies inside the
    // texture, as the row copies below do no bounds checks.
    crop.resize_uninitialized(size_t(cols) * size_t(rows));
    dynamic_array<ColorRGBA32> whole(kMemTempAlloc);
    whole.resize_uninitialized(size_t(width) * size_t(height));
    if (!texture.GetPixels32(0, whole.data(), width * height))
    {
        MORIX_LOG_ERROR("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?");
        return false;
    }
    for (int i = 0; i < rows; ++i)
        std::memcpy(&crop[size_t(i) * size_t(cols)], &whole[size_t(y0 + i) * size_t(width) + size_t(x0)], size_t(cols) * sizeof(ColorRGBA32));
    return true;
}

// Appends one submesh in every case. When tessellation or a buffer resize fails, that entry has
// zero indices and vertices, so callers still find a valid, empty submesh.
void WriteOutlineMesh(const OutlineGenerator& generator, const SpriteOutlineSettings& settings, float ix, float iy, MeshSharedData& mesh)
{
    dynamic_array<Vector2f> points(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    if (!generator.TessellateOutlines(points, indices, !settings.keepFractionalVertices))
        indices.clear();
    if (!indices.empty() && ResizeSpriteVertexData(mesh, static_cast<uint32_t>(points.size())) &&
        ResizeSpriteIndexData(mesh, static_cast<uint32_t>(indices.size())))
    {
        const float p = settings.pixelsToUnits;
        uint8_t* data = mesh.vertexData.GetDataPtr();
        for (size_t i = 0; i < points.size(); ++i)
        {
            // Moves a point from crop pixels to units around the pivot: with ix 32 and scale 100,
            // x = 64 becomes 0.32. The last three floats are written as zero.
            const float vertex[5] = {(points[i].x - ix) / p, (points[i].y - iy) / p, 0.0f, 0.0f, 0.0f};
            std::memcpy(data + i * kSpriteVertexStride, vertex, sizeof(vertex));
        }
        // The triangulation winds the other way from the sprite's front face: reversing the
        // whole list turns every triangle (and their order).
        std::reverse(indices.begin(), indices.end());
        std::memcpy(mesh.indexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
    }
    else
    {
        indices.clear();
        points.clear();
    }
    SubMesh& entry = mesh.subMeshes.emplace_back();
    entry.firstByte = 0;
    entry.indexCount = static_cast<uint32_t>(indices.size());
    entry.topology = kMeshTopologyTriangles;
    entry.baseVertex = 0;
    entry.firstVertex = 0;
    entry.vertexCount = static_cast<uint32_t>(points.size());
    entry.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}
} // namespace

// Each output pointer may be null and is then skipped. An ID of 0, a texture that is not found or
// a rectangle out of bounds returns with every output untouched. The outlines list works both
// ways: paths in it replace tracing and are left as they are, while an empty list receives the
// traced paths.
void GenerateSpriteOutline(InstanceID textureID, const Rectf& rect, const Vector2f& offset, const SpriteOutlineSettings& settings,
                           Polygon2DPathList* outlines, MeshSharedData* mesh, Rectf* outlineRect, Vector4f* uvTransform)
{
    if (textureID == 0)
        return;
    const Texture2D* texture = PPtr<Texture2D>::FromInstanceID(textureID).Get();
    if (texture == nullptr)
        return;
    const int width = texture->GetDataWidth();
    const int height = texture->GetDataHeight();
    // A rectangle that is not finite has no crop (its floor would not convert to an integer).
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
        return;
    // Bounds are checked in double before any conversion, so huge values cannot overflow.
    const double fx0 = std::floor(double(rect.x));
    const double fy0 = std::floor(double(rect.y));
    const double fx1 = std::ceil(double(rect.x + rect.width));
    const double fy1 = std::ceil(double(rect.y + rect.height));
    // The far edges may pass the texture by up to one pixel after rounding. On a texture 64 wide,
    // a right edge of 64.5 rounds to 65 and is accepted, then cut back to 64 below; 65.5 rounds to
    // 66 and is refused.
    if (fx0 < 0.0 || fy0 < 0.0 || fy1 > double(height) + 1.0 || fx1 > double(width) + 1.0)
        return;
    const int x0 = int(fx0);
    const int y0 = int(fy0);
    const int x1 = int(fx1);
    const int y1 = int(fy1);
    // The crop covers every pixel the rectangle touches: x 10.5 with width 20 spans columns 10 to
    // 30, so cols is 31 - 10 = 21.
    const int cols = std::min(width, x1) - x0;
    const int rows = std::min(height, y1) - y0;
    // For rect (100, 50, 64, 32) and offset (0, -16), ix is 32 and iy is 0, which gives a
    // uvTransform centre of (132, 50). The transform is written before any pixels are read, so it
    // is set even if that read fails.
    const float ix = offset.x + float(cols) * 0.5f - (rect.x - float(x0));
    const float iy = offset.y + float(rows) * 0.5f - (rect.y - float(y0));
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(settings.pixelsToUnits, rect.x + ix, settings.pixelsToUnits, rect.y + iy);

    OutlineGenerator generator;
    if (outlines != nullptr && !outlines->empty())
    {
        // Given points are measured from the crop's centre, while the generator counts from its
        // corner: with 64 columns, x = -32 becomes 0. All given paths are entered as outer
        // outlines, so none of them is marked as a hole.
        dynamic_array<Outline>& given = generator.GetOutlines();
        given.resize(outlines->size());
        for (size_t i = 0; i < outlines->size(); ++i)
        {
            const Polygon2DPath& source = (*outlines)[i];
            Outline& path = given[i];
            path.vertices.resize(source.size());
            for (size_t j = 0; j < source.size(); ++j)
            {
                path.vertices[j] = OutlineVertex();
                path.vertices[j].x = source[j].x + float(cols) * 0.5f;
                path.vertices[j].y = source[j].y + float(rows) * 0.5f;
            }
            path.kind = Outline::kOuter;
            path.SetImageSize(cols, rows);
        }
    }
    else
    {
        // A crop without pixels (a rectangle of no width, or one starting at the far edge) has
        // nothing to trace.
        if (cols > 0 && rows > 0)
        {
            dynamic_array<ColorRGBA32> crop(kMemTempAlloc);
            // A failed read ends the whole call, leaving outlines, mesh and outlineRect as they
            // were.
            if (!ReadCropPixels(*texture, width, height, x0, y0, cols, rows, crop))
                return;
            const uint8_t* pixels = reinterpret_cast<const uint8_t*>(crop.data());
            GenerateSpriteOutlines(generator, pixels, cols, rows, settings.alphaThreshold, settings.detectHoles, settings.extrude,
                                   settings.detail);
        }
        if (outlines != nullptr)
        {
            // Reached for an empty crop too, in which case the list stays empty. Traced points are
            // stored in pixels relative to (ix, iy), not yet divided by the scale.
            outlines->clear();
            outlines->resize(size_t(generator.GetOutlineCount()));
            for (int i = 0; i < generator.GetOutlineCount(); ++i)
            {
                const OutlineVertexList& traced = generator.GetOutline(i).vertices;
                Polygon2DPath& out = (*outlines)[size_t(i)];
                out.resize_uninitialized(traced.size());
                for (size_t j = 0; j < traced.size(); ++j)
                    out[j] = Vector2f(traced[j].x - ix, traced[j].y - iy);
            }
        }
    }

    if (mesh != nullptr)
        WriteOutlineMesh(generator, settings, ix, iy, *mesh);
    // Without usable bounds the rectangle falls back to the whole crop.
    if (outlineRect != nullptr && !generator.GetOutlinesBounds(*outlineRect))
        *outlineRect = Rectf(0.0f, 0.0f, float(cols), float(rows));
}

namespace
{
// One directed side of a triangle. The key ignores direction, so neighbouring triangles that run
// along a shared side in opposite directions still match, while from and to keep the direction
// needed for chaining.
struct MeshEdge
{
    uint32_t key; // smaller vertex << 16 | larger vertex
    uint32_t seen; // order of first sight
    uint16_t from;
    uint16_t to;
};
} // namespace

// Writes one path holding the start point of each boundary edge; the closing point is not
// repeated. Separate loops, such as a hole, follow one another in that same path without a
// separator. Null input gives an empty outline.
void ExtractMeshOutline(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t stride, uint32_t vertexCount,
                        Polygon2DPath& outline)
{
    outline.clear();
    if (indices == nullptr || positions == nullptr)
        return;
    dynamic_array<MeshEdge> edges(kMemTempAlloc);
    edges.reserve(indexCount);
    // One or two indices left over at the end are ignored, and a triangle with any index out of
    // range is skipped as a whole.
    for (uint32_t t = 0; t + 2 < indexCount; t += 3)
    {
        const uint16_t corner[3] = {indices[t], indices[t + 1], indices[t + 2]};
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        for (int e = 0; e < 3; ++e)
        {
            const uint16_t a = corner[e];
            const uint16_t b = corner[(e + 1) % 3];
            // Both 2 to 0 and 0 to 2 give key 2, and 1 to 2 gives 1 << 16 | 2 = 65538.
            const uint32_t key = a < b ? (uint32_t(a) << 16 | b) : (uint32_t(b) << 16 | a);
            edges.push_back(MeshEdge{key, static_cast<uint32_t>(edges.size()), a, b});
        }
    }
    // Edges of one unordered pair meet after a stable sort by key; the first seen keeps its order.
    std::stable_sort(edges.begin(), edges.end(), [](const MeshEdge& l, const MeshEdge& r) { return l.key < r.key; });
    dynamic_array<MeshEdge> boundary(kMemTempAlloc);
    for (size_t i = 0; i < edges.size();)
    {
        size_t j = i + 1;
        while (j < edges.size() && edges[j].key == edges[i].key)
            ++j;
        // A side seen once lies on the border; one seen twice or more is dropped entirely. For
        // triangles 0 1 2 and 0 2 3, the side between 0 and 2 goes, leaving 0-1, 1-2, 2-3 and 3-0.
        if (j - i == 1)
            boundary.push_back(edges[i]);
        i = j;
    }
    // Sorting by key lost the triangle order. Restoring it makes the outline start at the first
    // boundary edge of the index list.
    std::sort(boundary.begin(), boundary.end(), [](const MeshEdge& l, const MeshEdge& r) { return l.seen < r.seen; });
    if (boundary.empty())
        return;

    // Greedy chaining: after each edge, the first unused edge starting where it ends; when none
    // does, the next unused edge in boundary order.
    dynamic_array<uint32_t> firstOfVertex(kMemTempAlloc);
    // Builds a lookup of edges by start vertex: after the running sum, the edges leaving v occupy
    // byVertex from firstOfVertex[v] up to, but not including, firstOfVertex[v + 1]. The extra
    // element gives the last vertex an end.
    firstOfVertex.resize_initialized(size_t(vertexCount) + 1, 0);
    for (const MeshEdge& edge : boundary)
        ++firstOfVertex[size_t(edge.from) + 1];
    for (size_t v = 1; v < firstOfVertex.size(); ++v)
        firstOfVertex[v] += firstOfVertex[v - 1];
    dynamic_array<uint32_t> byVertex(kMemTempAlloc);
    byVertex.resize_initialized(boundary.size(), 0);
    dynamic_array<uint32_t> fill(kMemTempAlloc);
    // Filling advances the write positions, so it works on a copy and the range starts stay
    // intact.
    fill.assign(firstOfVertex.begin(), firstOfVertex.end());
    for (uint32_t i = 0; i < boundary.size(); ++i)
        byVertex[fill[boundary[i].from]++] = i;
    dynamic_array<uint32_t> cursor(kMemTempAlloc);
    cursor.assign(firstOfVertex.begin(), firstOfVertex.end());
    dynamic_array<uint8_t> used(kMemTempAlloc);
    used.resize_initialized(boundary.size(), 0);

    outline.reserve(boundary.size());
    size_t nextInOrder = 0;
    uint32_t current = 0;
    for (size_t placed = 0; placed < boundary.size(); ++placed)
    {
        bool found = false;
        if (placed != 0)
        {
            const uint16_t want = boundary[current].to;
            uint32_t& at = cursor[want];
            // Cursors only move forward, so used edges are not scanned again and the chaining
            // stays linear in the number of edges.
            while (at < firstOfVertex[size_t(want) + 1] && used[byVertex[at]] != 0)
                ++at;
            if (at < firstOfVertex[size_t(want) + 1])
            {
                current = byVertex[at];
                found = true;
            }
        }
        if (!found)
        {
            // Cannot run past the end: each round marks exactly one edge as used, so at least one
            // is still free here.
            while (used[nextInOrder] != 0)
                ++nextInOrder;
            current = static_cast<uint32_t>(nextInOrder);
        }
        used[current] = 1;
        float xy[2];
        // Copies the bytes because positions is a raw byte buffer whose stride need not keep
        // floats aligned.
        std::memcpy(xy, positions + size_t(boundary[current].from) * stride, sizeof(xy));
        outline.push_back(Vector2f(xy[0], xy[1]));
    }
}
} // namespace morix

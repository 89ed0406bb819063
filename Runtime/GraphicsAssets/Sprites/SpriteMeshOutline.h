#pragma once
// A sprite's shape from its texture's alpha: GenerateSpriteOutline cuts the sprite's rectangle
// out of the texture (the whole pixels covering it, the crop), has the outline generator trace
// the opaque pixels (or takes outlines the caller gives) and hands back outlines in pixels about
// the pivot, a triangulated 16-bit mesh in the sprite's units, or both from one trace.
// ExtractMeshOutline walks a triangle mesh's boundary edges into one outline (holes and islands
// follow one another in it).
//
//     GenerateSpriteOutline(textureID, rect, offset, {.alphaThreshold = 200, ...}, &outlines, nullptr, nullptr, nullptr);
//
// Threads: GenerateSpriteOutline on the main thread (it resolves the texture and reads its
// pixels); ExtractMeshOutline anywhere.

#include <cstdint>

#include "Foundation/Math/Polygon2D.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct MeshSharedData;

struct SpriteOutlineSettings
{
    // A pixel is solid when its alpha is above this.
    uint8_t alphaThreshold = 0;
    // Without it, hole outlines are dropped.
    bool detectHoles = true;
    // Pixels the outlines are pushed outward: 0 becomes 1; above 32 or negative becomes 32.
    int32_t extrude = 0;
    float pixelsToUnits = 100.0f;
    // At or above 0 the tolerance is 1 - clamp(detail, 0, 1); below 0 the generator chooses.
    float detail = -1.0f;
    int32_t simplificationMode = 1;
    // Otherwise the triangulated vertices are rounded to whole pixels.
    bool keepFractionalVertices = false;
};

// rect and offset in pixels (offset: the pivot from the rectangle's centre). outlines: when
// given and not empty, used instead of tracing (in pixels from the rectangle's centre); when
// given and empty, receives the traced ones (pixels about the pivot). mesh: receives positions,
// 16-bit indices and one sub-mesh (an empty one without triangles). outlineRect: the outlines'
// bounds in crop pixels, (0, 0, cols, rows) without any. uvTransform: the positions' mapping to
// texture pixels. Nothing is written when the texture does not resolve, the rectangle is not
// finite or overhangs the texture by more than a pixel, or the pixels cannot be read (logged).
void GenerateSpriteOutline(InstanceID texture, const Rectf& rect, const Vector2f& offset, const SpriteOutlineSettings& settings,
                           Polygon2DPathList* outlines, MeshSharedData* mesh, Rectf* outlineRect, Vector4f* uvTransform);

// Replaces outline with the first vertex of every boundary edge (edges of exactly one triangle),
// chained end to start where a next edge continues the last. Positions: vertexCount positions
// whose x and y floats start every stride bytes. Triangles with an index past the vertices are
// skipped.
void ExtractMeshOutline(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t stride, uint32_t vertexCount,
                        Polygon2DPath& outline);
} // namespace morix

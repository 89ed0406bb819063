#pragma once
// 2D collider shapes that follow a sliced or tiled sprite renderer. A collider's paths are
// authored against the sprite at its own size; the sprite's border lines cut them into the nine
// cells of the nine slice, and each cell's piece is stretched or repeated as the renderer
// stretches or repeats that cell. Boxes map their two corners instead and come out as one box
// or a grid of boxes, every path (left, bottom), (left, top), (right, top), (right, bottom).
//
//     ScheduleTiledPolygonPaths(handle, property, 3, paths, output, 0.0025f);
//     SyncJobGroup(handle);   // before reading output
//
// Threads: the entries on the calling thread (the split into cells runs there); the tiling on
// workers, one iteration per section writing only its own cell's output, then one combine step
// that alone writes the caller's output. A property with a field that is not finite, or tile
// counts past what a sprite mesh can hold, produce nothing.

#include <cstdint>

#include "Foundation/Math/Polygon2D.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteTiling.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteTilingProperty.h"

namespace morix
{
struct JobGroupHandle;

// The job's record, made under "TempJobAlloc" by the entries and freed by the job.
struct alignas(16) SpriteTilingShapeJob
{
    SpriteTilingShapeJob();

    SpriteTilingSection sections[kMaxSpriteTilingSections];
    int32_t sectionCount = 0;
    // Per cell: the pieces of the input paths (path i from input path i), relative to the cell's
    // bottom-left corner inside the sprite.
    Polygon2DPathList cellPaths[kMaxSpriteTilingSections];
    SpriteTilingProperty property;
    Polygon2D* output = nullptr;
    float tolerance = 0.0f;
    // Output paths with fewer points are dropped: 3 for polygons, 1 for boxes.
    int32_t minimumPoints = 3;
    Polygon2DPathList cellOutputs[kMaxSpriteTilingSections];
    bool box = false;
};

// The nine-slice lines of a property, collider-local with the pivot at the origin.
struct NineSliceLines
{
    Vector2f pivotOffset; // pivot * oldSize
    float xL = 0.0f, xR = 0.0f, yB = 0.0f, yT = 0.0f;

    explicit NineSliceLines(const SpriteTilingProperty& property);
    // The cell's bottom-left corner inside the sprite rectangle.
    Vector2f CellOrigin(int32_t cell) const;
};

// Splits the paths into the cells (row by >= against yB and yT, column by >= against xL and
// xR); cells without a path of two or more points are cleared.
void SplitPathsIntoNineSliceCells(const SpriteTilingProperty& property, const Polygon2D& input, Polygon2DPathList* cells);
// One iteration: the paths of section's cell mapped into every tile of the section.
void TileSectionPaths(SpriteTilingShapeJob& job, int32_t section);
// Every section's output paths into the caller's output, in section order; frees the record.
void CombineTiledPolygonPaths(SpriteTilingShapeJob* job);
// The first point within the squared tolerance of point, or end.
const Vector2f* FindPointWithinTolerance(const Vector2f* begin, const Vector2f* end, const Vector2f& point, float squaredTolerance);
// By increasing squared distance to reference; not stable.
void SortPointsByDistance(Vector2f* begin, Vector2f* end, const Vector2f& reference);

// output is the caller's and must stay alive until the handle was waited on.
void ScheduleTiledPolygonPaths(JobGroupHandle& handle, const SpriteTilingProperty& property, int32_t minimumPoints, const Polygon2D& input,
                               Polygon2D& output, float tolerance);

// The cell of a point, lines on a sprite edge (within 1e-6) never making cells of no size.
int32_t ClassifyNineSliceCell(const Vector2f& point, const Vector2f& lowerLines, const Vector2f& upperLines, const Vector2f& spriteMin,
                              const Vector2f& spriteMax);
// The box job's work on its record (corners in cell path list 0); writes the caller's output.
void GenerateTiledBoxShapes(SpriteTilingShapeJob& job);
void ScheduleTiledBoxShapes(JobGroupHandle& handle, const SpriteTilingProperty& property, const Vector2f& boxMin, const Vector2f& boxMax,
                            Polygon2D& output, float tolerance);
} // namespace morix

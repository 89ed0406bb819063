/*
 * Turns a sprite's collider outline or box into the shapes it needs once the sprite is drawn
 * nine-sliced or tiled at a new size. For polygons, the outline is cut along the border lines into
 * nine cells on the calling thread, one job iteration per section repeats its cell's pieces over
 * the section's tiles, and a completion step gathers the results and frees the job record. For
 * boxes, a single job sends the two corners through the same tiling step and builds rectangles
 * from the mapped points. Cells are numbered row * 3 + column from the bottom left, so 4 is the
 * centre. Piece coordinates are relative to their cell's lower-left corner until tiling moves them
 * into the resized sprite.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteColliderTiling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Points this close to a cell path's last or first point are dropped by the split.
constexpr float kSplitDuplicate = 0.00001f * 0.00001f;
// A section may not need more tiles than the renderer's own mesh holds (four vertices each).
constexpr float kMaxTilesPerSection = float(kMaxSpriteTilingVertices / 4);

float SquaredDistance(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// A NaN or infinite value here would spread into every line, section and tile computed from it, so
// both schedule functions check this before allocating anything.
bool IsFiniteProperty(const SpriteTilingProperty& p)
{
    const float values[11] = {p.border.x, p.border.y,  p.border.z,  p.border.w,  p.pivot.x,
                              p.pivot.y,  p.oldSize.x, p.oldSize.y, p.newSize.x, p.newSize.y,
                              p.adaptiveTilingThreshold};
    for (float value : values)
    {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

int32_t RowOf(int32_t cell) { return cell / 3; }
int32_t ColumnOf(int32_t cell) { return cell % 3; }

struct CellBounds
{
    float minX, maxX, minY, maxY;
};

// Outer cells reach to infinity, so a collider point lying outside the sprite rectangle still
// belongs to a cell and keeps its overhang when clamped.
CellBounds BoundsOf(const NineSliceLines& lines, int32_t cell)
{
    const int32_t row = RowOf(cell), column = ColumnOf(cell);
    const float xs[4] = {-kInfinity, lines.xL, lines.xR, kInfinity};
    const float ys[4] = {-kInfinity, lines.yB, lines.yT, kInfinity};
    return CellBounds{xs[column], xs[column + 1], ys[row], ys[row + 1]};
}

Vector2f ClampInto(const Vector2f& p, const CellBounds& b)
{
    return Vector2f(std::min(std::max(p.x, b.minX), b.maxX), std::min(std::max(p.y, b.minY), b.maxY));
}

// A point exactly on a line belongs to the cell above or to the right of it. Points beyond the
// sprite rectangle fall into the outer rows and columns.
int32_t SplitCellOf(const NineSliceLines& lines, const Vector2f& p)
{
    const int32_t row = p.y >= lines.yT ? 2 : (p.y >= lines.yB ? 1 : 0);
    const int32_t column = p.x >= lines.xR ? 2 : (p.x >= lines.xL ? 1 : 0);
    return row * 3 + column;
}

// Path index of the cell's list (grown with empty paths), the near-duplicate rule applied.
void AddSplitPoint(Polygon2DPathList& cell, size_t index, const Vector2f& point)
{
    // The index is that of the input path, so pieces of one outline stay together in each cell.
    // Paths that never touch the cell remain empty, and tiling skips them.
    while (cell.size() <= index)
        cell.emplace_back(kMemTempJobAlloc);
    Polygon2DPath& path = cell[index];
    // Comparing with the first point as well keeps the closing edge from getting zero length.
    if (path.empty() || (SquaredDistance(point, path.back()) > kSplitDuplicate && SquaredDistance(point, path.front()) > kSplitDuplicate))
        path.push_back(point);
}

// The pieces of a cell's sides: true when the side lies on the sprite rectangle's edge.
struct OuterSides
{
    bool left, right, bottom, top;
};

OuterSides OuterSidesOf(int32_t cell)
{
    return OuterSides{ColumnOf(cell) == 0, ColumnOf(cell) == 2, RowOf(cell) == 0, RowOf(cell) == 2};
}

// Whole-tile mapping of one coordinate: stretched by k inside the cell; past an outer edge the
// overhang keeps its size and follows the stretched edge.
float MapWhole(float q, float s, float h, float k, bool nearSideOuter)
{
    // The result is measured from the tile's centre. With s 2, h 1 and k 1.5, a q of 2 gives 1.5.
    if (q <= s && (q >= 0.0f || !nearSideOuter))
        return (q - h) * k;
    const float sign = q > 0.0f ? 1.0f : -1.0f;
    // With the same numbers, q 2.5 gives 1.5 + 0.5 = 2, where plain stretching would give 2.25. On
    // an outer near side, q -0.5 gives -2 in the same way.
    return sign * (k * h + (std::fabs(q - h) - h));
}

// Checks both the finished points and those gathered for the current corner, since a corner and
// its crossings often coincide.
void AddPending(dynamic_array<Vector2f>& pending, const Polygon2DPath& out, const Vector2f& point, float squaredTolerance)
{
    if (FindPointWithinTolerance(out.begin(), out.end(), point, squaredTolerance) != out.end())
        return;
    if (FindPointWithinTolerance(pending.begin(), pending.end(), point, squaredTolerance) != pending.end())
        return;
    pending.push_back(point);
}

void TileSectionPathsJob(void* userData, uint32_t index) { TileSectionPaths(*static_cast<SpriteTilingShapeJob*>(userData), int32_t(index)); }
void CombineTiledPolygonPathsJob(void* userData) { CombineTiledPolygonPaths(static_cast<SpriteTilingShapeJob*>(userData)); }

void TiledBoxShapesJobFunc(void* userData)
{
    SpriteTilingShapeJob* job = static_cast<SpriteTilingShapeJob*>(userData);
    GenerateTiledBoxShapes(*job);
    // The record is freed here, after the call, so that every early return in
    // GenerateTiledBoxShapes releases it too.
    MORIX_DELETE(job, kMemTempJobAlloc);
}

void AppendToOutput(Polygon2D& output, const Polygon2DPath& path)
{
    const size_t at = output.GetPathCount();
    output.SetPathCount(at + 1);
    output.SetPath(int(at), path);
}
} // namespace

SpriteTilingShapeJob::SpriteTilingShapeJob()
    : cellPaths{Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc),
                Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc),
                Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc)},
      cellOutputs{Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc),
                  Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc),
                  Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc), Polygon2DPathList(kMemTempJobAlloc)}
{
}

// Lines are relative to the sprite's pivot at its original size. For a 4 by 4 sprite with a
// centred pivot and borders of 1, the pivot offset is 2, the lines lie at -1 and 1, and the centre
// cell starts at (-1, -1).
NineSliceLines::NineSliceLines(const SpriteTilingProperty& property)
    : pivotOffset(property.pivot.x * property.oldSize.x, property.pivot.y * property.oldSize.y)
{
    xL = property.border.x - pivotOffset.x;
    xR = property.oldSize.x - property.border.z - pivotOffset.x;
    yB = property.border.y - pivotOffset.y;
    yT = property.oldSize.y - property.border.w - pivotOffset.y;
}

Vector2f NineSliceLines::CellOrigin(int32_t cell) const
{
    const float xs[3] = {-pivotOffset.x, xL, xR};
    const float ys[3] = {-pivotOffset.y, yB, yT};
    return Vector2f(xs[ColumnOf(cell)], ys[RowOf(cell)]);
}

// Returns end when nothing is near enough. The comparison is inclusive, so a tolerance of 0 still
// finds an identical point.
const Vector2f* FindPointWithinTolerance(const Vector2f* begin, const Vector2f* end, const Vector2f& point, float squaredTolerance)
{
    for (const Vector2f* p = begin; p != end; ++p)
    {
        if (SquaredDistance(*p, point) <= squaredTolerance)
            return p;
    }
    return end;
}

void SortPointsByDistance(Vector2f* begin, Vector2f* end, const Vector2f& reference)
{
    std::sort(begin, end, [&](const Vector2f& a, const Vector2f& b) { return SquaredDistance(a, reference) < SquaredDistance(b, reference); });
}

// Walks each outline as a closed loop and hands every cell its part, relative to the cell's
// origin. An edge that crosses a border line also gives points to cells it does not enter; that is
// how a cell lying wholly inside the outline receives its corners.
void SplitPathsIntoNineSliceCells(const SpriteTilingProperty& property, const Polygon2D& input, Polygon2DPathList* cells)
{
    const NineSliceLines lines(property);
    dynamic_array<Vector2f> collected[kMaxSpriteTilingSections] = {
        dynamic_array<Vector2f>(kMemTempJobAlloc), dynamic_array<Vector2f>(kMemTempJobAlloc), dynamic_array<Vector2f>(kMemTempJobAlloc),
        dynamic_array<Vector2f>(kMemTempJobAlloc), dynamic_array<Vector2f>(kMemTempJobAlloc), dynamic_array<Vector2f>(kMemTempJobAlloc),
        dynamic_array<Vector2f>(kMemTempJobAlloc), dynamic_array<Vector2f>(kMemTempJobAlloc), dynamic_array<Vector2f>(kMemTempJobAlloc)};
    for (size_t i = 0; i < input.GetPathCount(); ++i)
    {
        const Polygon2DPath& path = input.GetPath(i);
        if (path.empty())
            continue;
        // Starting from the last point makes the closing edge the first one handled. Each edge
        // adds its start point, so every input point is offered once.
        Vector2f prev = path.back();
        for (const Vector2f& cur : path)
        {
            const int32_t prevCell = SplitCellOf(lines, prev);
            const int32_t curCell = SplitCellOf(lines, cur);
            AddSplitPoint(cells[prevCell], i, prev - lines.CellOrigin(prevCell));
            if (curCell != prevCell)
            {
                // The buffers are shared by all edges, so crossings of the previous edge must go
                // before new ones are gathered.
                for (dynamic_array<Vector2f>& points : collected)
                    points.clear();
                const int32_t lowRow = std::min(RowOf(prevCell), RowOf(curCell)), highRow = std::max(RowOf(prevCell), RowOf(curCell));
                const float rowLines[2] = {lines.yB, lines.yT};
                for (int32_t line = 0; line < 2; ++line)
                {
                    if (!(lowRow <= line && highRow >= line + 1))
                        continue;
                    const float y = rowLines[line];
                    Vector2f crossing;
                    if (!IntersectSegmentLine2D(cur, prev, Vector2f(lines.xL, y), Vector2f(lines.xR, y), crossing))
                        continue;
                    for (int32_t row = line; row <= line + 1; ++row)
                    {
                        for (int32_t column = 0; column < 3; ++column)
                        {
                            const int32_t cell = row * 3 + column;
                            // With lines at -1 and 1, an edge from (-2, -2) to (-2, 2) meets the
                            // lower line at (-2, -1). For the centre cell this is clamped to (-1,
                            // -1), its lower-left corner; the upper line gives (-1, 1) in the same
                            // way.
                            collected[cell].push_back(ClampInto(crossing, BoundsOf(lines, cell)));
                        }
                    }
                }
                const int32_t lowColumn = std::min(ColumnOf(prevCell), ColumnOf(curCell));
                const int32_t highColumn = std::max(ColumnOf(prevCell), ColumnOf(curCell));
                const float columnLines[2] = {lines.xL, lines.xR};
                for (int32_t line = 0; line < 2; ++line)
                {
                    if (!(lowColumn <= line && highColumn >= line + 1))
                        continue;
                    const float x = columnLines[line];
                    Vector2f crossing;
                    if (!IntersectSegmentLine2D(cur, prev, Vector2f(x, lines.yT), Vector2f(x, lines.yB), crossing))
                        continue;
                    for (int32_t column = line; column <= line + 1; ++column)
                    {
                        for (int32_t row = 0; row < 3; ++row)
                        {
                            const int32_t cell = row * 3 + column;
                            collected[cell].push_back(ClampInto(crossing, BoundsOf(lines, cell)));
                        }
                    }
                }
                for (int32_t cell = 0; cell < kMaxSpriteTilingSections; ++cell)
                {
                    dynamic_array<Vector2f>& points = collected[cell];
                    if (points.empty())
                        continue;
                    // Row crossings were gathered before column crossings, so they are put back
                    // into the order in which the edge meets them. This must happen before the
                    // origin is subtracted, as prev is still in sprite coordinates.
                    SortPointsByDistance(points.begin(), points.end(), prev);
                    const Vector2f origin = lines.CellOrigin(cell);
                    for (const Vector2f& point : points)
                        AddSplitPoint(cells[cell], i, point - origin);
                }
            }
            prev = cur;
        }
    }
    // A cell whose paths all have fewer than two points was merely touched. Emptying its list
    // makes tiling skip its section.
    for (int32_t cell = 0; cell < kMaxSpriteTilingSections; ++cell)
    {
        bool keeps = false;
        for (const Polygon2DPath& path : cells[cell])
            keeps = keeps || path.size() > 1;
        if (!keeps)
            cells[cell].clear();
    }
}

// Repeats the cell's paths over the section's tiles, row by row and left to right within a row;
// GenerateTiledBoxShapes indexes the result by that order. It reads shared job data but writes
// only the output list of its own cell, so iterations for different cells do not disturb each
// other.
void TileSectionPaths(SpriteTilingShapeJob& job, int32_t sectionIndex)
{
    if (sectionIndex < 0 || sectionIndex >= job.sectionCount)
        return;
    const SpriteTilingSection& section = job.sections[sectionIndex];
    const int32_t g = section.index;
    const Polygon2DPathList& paths = job.cellPaths[g];
    if (paths.empty())
        return;
    const SpriteTilingProperty& property = job.property;
    const Vector2f S = section.sourceSize;
    const Vector2f P = section.targetPosition;
    const Vector2f D = section.targetSize;
    Vector2f T, C;
    GetSectionTiling(section, static_cast<SpriteDrawMode>(property.drawMode), property.adaptiveTiling, property.adaptiveTilingThreshold, T, C);
    // Counts that are not finite never end the loops (or convert NaN); counts past what the
    // renderer's mesh can hold would loop and allocate without bound. Both produce nothing.
    if (!std::isfinite(C.x) || !std::isfinite(C.y) || !std::isfinite(T.x) || !std::isfinite(T.y) ||
        std::ceil(C.x) * std::ceil(C.y) > kMaxTilesPerSection)
        return;
    const Vector2f H(S.x / 2.0f, S.y / 2.0f);
    const Vector2f K(T.x / S.x, T.y / S.y);
    // Zero or negative: how much smaller the target is than the source. It pulls overhanging
    // points back along with the shortened edge.
    const Vector2f D0(std::min(D.x - S.x, 0.0f), std::min(D.y - S.y, 0.0f));
    const OuterSides outer = OuterSidesOf(g);
    const float squaredTolerance = job.tolerance * job.tolerance;
    Polygon2DPathList& outputs = job.cellOutputs[g];
    dynamic_array<Vector2f> pending(kMemTempJobAlloc);

    for (int32_t k = 0; float(k) < C.y; ++k)
    {
        // The fraction of this tile that is shown. A count of 2.5 gives 1, 1 and then 0.5 for the
        // last tile; adaptive tiling shows whole tiles only.
        const float fy = (property.adaptiveTiling || C.y - float(k) > 1.0f) ? 1.0f : C.y - float(k);
        for (int32_t l = 0; float(l) < C.x; ++l)
        {
            const float fx = (property.adaptiveTiling || C.x - float(l) > 1.0f) ? 1.0f : C.x - float(l);
            const Vector2f tileOffset(float(l) * T.x, float(k) * T.y);
            const bool whole = fx == 1.0f && fy == 1.0f;
            const Vector2f lim(fx * T.x, fy * T.y);
            // Centres the source-sized content in the tile: with a tile of 3 and a source of 2 it
            // moves by 0.5. Whole tiles do not use this, as MapWhole already works from the
            // centre.
            const Vector2f offset((T.x - S.x) / 2.0f + P.x + tileOffset.x, (T.y - S.y) / 2.0f + P.y + tileOffset.y);
            for (const Polygon2DPath& path : paths)
            {
                if (path.empty())
                    continue;
                Polygon2DPath out(kMemTempJobAlloc);
                Vector2f prev = path.back();
                for (const Vector2f& q : path)
                {
                    if (whole)
                    {
                        const float x = MapWhole(q.x, S.x, H.x, K.x, outer.left);
                        const float y = MapWhole(q.y, S.y, H.y, K.y, outer.bottom);
                        const Vector2f point(x + P.x + T.x / 2.0f + tileOffset.x, y + P.y + T.y / 2.0f + tileOffset.y);
                        if (FindPointWithinTolerance(out.begin(), out.end(), point, squaredTolerance) == out.end())
                            out.push_back(point);
                    }
                    else
                    {
                        pending.clear();
                        Vector2f qp = q;
                        // Inside the shown part the corner is kept, but pushed up to 0 on sides
                        // that border another cell, where an overhang would reach into the
                        // neighbour.
                        if (q.x <= lim.x && q.y <= lim.y)
                        {
                            if (!outer.left)
                                qp.x = std::max(q.x, 0.0f);
                            if (!outer.bottom)
                                qp.y = std::max(q.y, 0.0f);
                            AddPending(pending, out, qp + offset, squaredTolerance);
                        }
                        else if (outer.right || outer.top)
                        {
                            // With a source of 2, a target and limit of 1.5 and so d0 -0.5, a
                            // value of 2.3 becomes 1.8 and keeps its overhang of 0.3, while 1.7 is
                            // cut to 1.5.
                            const auto limit = [&](float v, float s, float d0, float l) { return v > s ? v + d0 : (v > l ? l : v); };
                            qp = Vector2f(limit(q.x, S.x, D0.x, lim.x), limit(q.y, S.y, D0.y, lim.y));
                            AddPending(pending, out, qp + offset, squaredTolerance);
                            prev = Vector2f(limit(prev.x, S.x, D0.x, lim.x), limit(prev.y, S.y, D0.y, lim.y));
                        }
                        // A box corner arrives as a path of one point with no edge to intersect,
                        // so it is clamped to the tile on the inner sides instead of being cut.
                        if (job.box)
                        {
                            Vector2f c = qp;
                            if (!outer.left)
                                c.x = std::max(c.x, 0.0f);
                            if (!outer.bottom)
                                c.y = std::max(c.y, 0.0f);
                            if (!outer.right)
                                c.x = std::min(c.x, lim.x);
                            if (!outer.top)
                                c.y = std::min(c.y, lim.y);
                            AddPending(pending, out, c + offset, squaredTolerance);
                        }
                        else
                        {
                            Vector2f crossing;
                            // The outline is cut where the tile ends, but only on sides facing
                            // another cell. On an outer side it may go past the limit.
                            if (!outer.right && IntersectSegmentLine2D(qp, prev, Vector2f(lim.x, 0.0f), Vector2f(lim.x, lim.y), crossing))
                            {
                                crossing.x = std::min(crossing.x, lim.x);
                                if (!outer.top)
                                    crossing.y = std::min(crossing.y, lim.y);
                                AddPending(pending, out, crossing + offset, squaredTolerance);
                            }
                            if (!outer.top && IntersectSegmentLine2D(qp, prev, Vector2f(0.0f, lim.y), Vector2f(lim.x, lim.y), crossing))
                            {
                                crossing.y = std::min(crossing.y, lim.y);
                                if (!outer.right)
                                    crossing.x = std::min(crossing.x, lim.x);
                                AddPending(pending, out, crossing + offset, squaredTolerance);
                            }
                        }
                        // A corner and its crossings were gathered in a fixed order; sorting them
                        // by distance from the edge's start restores the direction of the outline.
                        SortPointsByDistance(pending.begin(), pending.end(), prev + P + tileOffset);
                        for (const Vector2f& point : pending)
                            out.push_back(point);
                    }
                    // The unlimited corner is kept, because the next edge applies the limits to it
                    // afresh.
                    prev = q;
                }
                if (int32_t(out.size()) >= job.minimumPoints)
                    outputs.push_back(out);
            }
        }
    }
}

// Runs after all section iterations and is the only step that writes the polygon output. Going by
// section index makes the path order independent of which iteration finished first. The record is
// freed even without an output.
void CombineTiledPolygonPaths(SpriteTilingShapeJob* job)
{
    if (job == nullptr)
        return;
    if (job->output != nullptr)
    {
        for (int32_t s = 0; s < job->sectionCount; ++s)
        {
            for (const Polygon2DPath& path : job->cellOutputs[job->sections[s].index])
            {
                if (!path.empty())
                    AppendToOutput(*job->output, path);
            }
        }
    }
    MORIX_DELETE(job, kMemTempJobAlloc);
}

// The input is read only by the split, before the job is submitted, so the caller may change it
// after the return. The output is written by the completion and must stay alive and untouched
// until then. Rejected properties leave it as it was.
void ScheduleTiledPolygonPaths(JobGroupHandle& handle, const SpriteTilingProperty& property, int32_t minimumPoints, const Polygon2D& input,
                               Polygon2D& output, float tolerance)
{
    if (!IsFiniteProperty(property))
        return;
    SpriteTilingShapeJob* job = MORIX_NEW(SpriteTilingShapeJob, kMemTempJobAlloc);
    if (job == nullptr)
        return;
    job->box = false;
    SplitPathsIntoNineSliceCells(property, input, job->cellPaths);
    const Vector2f origin(-(property.pivot.x * property.newSize.x), -(property.pivot.y * property.newSize.y));
    // The sections must exist before submitting, since their count is the number of iterations.
    BuildNineSliceSections(property.border, origin, property.newSize, property.oldSize, job->sections, job->sectionCount);
    job->property = property;
    job->tolerance = tolerance;
    job->minimumPoints = minimumPoints;
    job->output = &output;
    // The completion frees the record: the work runs here when nothing was scheduled.
    handle.SubmitIterationsOrRunHere(&TileSectionPathsJob, job, uint32_t(job->sectionCount), &CombineTiledPolygonPathsJob);
}

// Unlike SplitCellOf, this ignores a line that coincides with the sprite's edge, because a border
// of zero leaves no cell there. With y from -2 to 2 and no borders, points at 2 and at -3 both
// fall into row 1.
int32_t ClassifyNineSliceCell(const Vector2f& point, const Vector2f& lowerLines, const Vector2f& upperLines, const Vector2f& spriteMin,
                              const Vector2f& spriteMax)
{
    const auto onEdge = [](float line, float edge) { return std::fabs(line - edge) <= 1e-6f; };
    int32_t row = 0;
    if (point.y >= upperLines.y && !onEdge(upperLines.y, spriteMax.y))
        row = 2;
    else if (point.y >= lowerLines.y && !onEdge(lowerLines.y, spriteMax.y))
        row = 1;
    else if (onEdge(lowerLines.y, spriteMin.y) || lowerLines.y < spriteMin.y)
        row = 1;
    int32_t column = 0;
    if (point.x >= upperLines.x && !onEdge(upperLines.x, spriteMax.x))
        column = 2;
    else if (point.x >= lowerLines.x && !onEdge(lowerLines.x, spriteMax.x))
        column = 1;
    else if (onEdge(lowerLines.x, spriteMin.x) || lowerLines.x < spriteMin.x)
        column = 1;
    return row * 3 + column;
}

namespace
{
int32_t FindSectionOfCell(const SpriteTilingShapeJob& job, int32_t cell)
{
    for (int32_t s = 0; s < job.sectionCount; ++s)
    {
        if (job.sections[s].index == cell)
            return s;
    }
    return -1;
}

// A corner in a cell without a section takes the first section of an accepted neighbour.
int32_t FindStandInSection(const SpriteTilingShapeJob& job, int32_t cell, int32_t otherSection)
{
    static const int32_t kAccepted[9][4] = {
        {-1, -1, -1, -1}, {0, 2, -1, -1}, {-1, -1, -1, -1}, {6, 0, -1, -1}, {1, 3, 5, 7},
        {8, 2, -1, -1},   {-1, -1, -1, -1}, {8, 6, -1, -1}, {-1, -1, -1, -1},
    };
    if (cell == 0 || cell == 2 || cell == 6 || cell == 8)
        return otherSection;
    for (int32_t s = 0; s < job.sectionCount; ++s)
    {
        for (int32_t accepted : kAccepted[cell])
        {
            if (accepted >= 0 && job.sections[s].index == accepted)
                return s;
        }
    }
    return -1;
}

bool InMiddleRow(int32_t cell) { return cell >= 3 && cell <= 5; }
bool InCentreColumn(int32_t cell) { return cell % 3 == 1; }

float InsetFraction(float value, float low, float high, bool fromLow)
{
    // Written as a negated range test so that a NaN also gives 0. The callers rule out low equal
    // to high, which would divide by zero.
    if (!(value >= low && value <= high))
        return 0.0f;
    return fromLow ? (value - low) / (high - low) : (high - value) / (high - low);
}
} // namespace

// Maps the lower-left and upper-right corners separately through the tiling step, then pairs the
// results into one rectangle or one per tile. The corners come in as the only path of cell 0.
void GenerateTiledBoxShapes(SpriteTilingShapeJob& job)
{
    if (job.output == nullptr || job.cellPaths[0].empty() || job.cellPaths[0][0].size() < 2)
        return;
    Vector2f corners[2] = {job.cellPaths[0][0][0], job.cellPaths[0][0][1]};
    // This list only carried the corners; it must be empty before it can serve as cell 0's real
    // input.
    job.cellPaths[0].clear();
    const SpriteTilingProperty& property = job.property;
    const NineSliceLines lines(property);
    const Vector2f spriteMin(-lines.pivotOffset.x, -lines.pivotOffset.y);
    const Vector2f spriteMax(property.oldSize.x - lines.pivotOffset.x, property.oldSize.y - lines.pivotOffset.y);
    const bool centreColumn = std::fabs(lines.xL - lines.xR) > 1e-6f;
    const bool centreRow = std::fabs(lines.yB - lines.yT) > 1e-6f;
    // Tells how far the box stays inside the centre area. With lines at -2 and 2, a left side at
    // -1 gives 0.25. Zero means the side lies on the line or outside, so the box reaches across
    // tile borders on that side.
    const float fL = centreColumn ? InsetFraction(corners[0].x, lines.xL, lines.xR, true) : 0.0f;
    const float fR = centreColumn ? InsetFraction(corners[1].x, lines.xL, lines.xR, false) : 0.0f;
    const float fB = centreRow ? InsetFraction(corners[0].y, lines.yB, lines.yT, true) : 0.0f;
    const float fT = centreRow ? InsetFraction(corners[1].y, lines.yB, lines.yT, false) : 0.0f;

    const Vector2f origin(-(property.pivot.x * property.newSize.x), -(property.pivot.y * property.newSize.y));
    BuildNineSliceSections(property.border, origin, property.newSize, property.oldSize, job.sections, job.sectionCount);

    int32_t cell[2], section[2];
    for (int32_t i = 0; i < 2; ++i)
    {
        cell[i] = ClassifyNineSliceCell(corners[i], Vector2f(lines.xL, lines.yB), Vector2f(lines.xR, lines.yT), spriteMin, spriteMax);
        section[i] = FindSectionOfCell(job, cell[i]);
    }
    if (section[0] < 0 && section[1] < 0)
        return;
    for (int32_t i = 0; i < 2; ++i)
    {
        if (section[i] >= 0)
            continue;
        section[i] = FindStandInSection(job, cell[i], section[1 - i]);
        if (section[i] >= 0)
            cell[i] = job.sections[section[i]].index;
    }
    // Both corners are in the middle row, yet the box lies wholly below or above it, so no part of
    // it is repeated there.
    if (InMiddleRow(cell[0]) && InMiddleRow(cell[1]) && (corners[1].y < lines.yB || corners[0].y > lines.yT))
        return;
    if (InCentreColumn(cell[0]) && InCentreColumn(cell[1]) && (corners[1].x < lines.xL || corners[0].x > lines.xR))
        return;

    const bool sliced = property.drawMode == kSpriteDrawModeSliced;
    dynamic_array<Vector2f> mapped[2] = {dynamic_array<Vector2f>(kMemTempJobAlloc), dynamic_array<Vector2f>(kMemTempJobAlloc)};
    Vector2f tileSize[2], tileCount[2];
    for (int32_t i = 0; i < 2; ++i)
    {
        if (section[i] < 0)
        {
            section[i] = section[1 - i];
            cell[i] = cell[1 - i];
            // The list may still hold the other corner's points, which would otherwise be read as
            // this corner's.
            job.cellOutputs[cell[i]].clear();
        }
        Vector2f corner = corners[i];
        if (InMiddleRow(cell[i]))
            corner.y = std::min(std::max(corner.y, lines.yB), lines.yT);
        if (InCentreColumn(cell[i]))
            corner.x = std::min(std::max(corner.x, lines.xL), lines.xR);
        GetSectionTiling(job.sections[section[i]], static_cast<SpriteDrawMode>(property.drawMode), property.adaptiveTiling,
                         property.adaptiveTilingThreshold, tileSize[i], tileCount[i]);
        Polygon2DPathList& paths = job.cellPaths[cell[i]];
        paths.clear();
        paths.emplace_back(kMemTempJobAlloc).push_back(corner - lines.CellOrigin(cell[i]));
        TileSectionPaths(job, section[i]);
        const Polygon2DPathList& outputs = job.cellOutputs[cell[i]];
        // A corner without an inset needs no copy per tile: the lower one takes the first mapped
        // point, the upper one the last, so the rectangle spans the tiles between.
        const bool single = sliced || (i == 0 ? (fL <= 0.0f && fB <= 0.0f) : (fR <= 0.0f && fT <= 0.0f));
        if (single)
        {
            if (!outputs.empty() && !outputs.back().empty())
                mapped[i].push_back(i == 0 ? outputs.front().front() : outputs.back().back());
            tileCount[i] = Vector2f(1.0f, 1.0f);
        }
        else
        {
            for (const Polygon2DPath& path : outputs)
            {
                for (const Vector2f& point : path)
                    mapped[i].push_back(point);
            }
        }
        // Both corners share one output list here. The first corner's points are already copied,
        // and leaving them would mix them into the second's.
        if (i == 0 && cell[0] == cell[1])
            job.cellOutputs[cell[0]].clear();
    }
    if (mapped[0].empty() || mapped[1].empty())
        return;
    const auto appendBox = [&](float left, float bottom, float right, float top) {
        Polygon2DPath path(kMemTempJobAlloc);
        path.push_back(Vector2f(left, bottom));
        path.push_back(Vector2f(left, top));
        path.push_back(Vector2f(right, top));
        path.push_back(Vector2f(right, bottom));
        AppendToOutput(*job.output, path);
    };
    // Nothing separates the tiles, so one rectangle covers the whole span.
    if (sliced || (fL <= 0.0f && fR <= 0.0f && fB <= 0.0f && fT <= 0.0f))
    {
        appendBox(mapped[0][0].x, mapped[0][0].y, mapped[1][0].x, mapped[1][0].y);
        return;
    }
    const int32_t nx0 = int32_t(std::ceil(tileCount[0].x)), ny0 = int32_t(std::ceil(tileCount[0].y));
    const int32_t nx1 = int32_t(std::ceil(tileCount[1].x)), ny1 = int32_t(std::ceil(tileCount[1].y));
    const Vector2f T0 = tileSize[0], P0 = job.sections[section[0]].targetPosition;
    const Vector2f T1 = tileSize[1], P1 = job.sections[section[1]].targetPosition;
    const int32_t rows = std::max(ny0, ny1), columns = std::max(nx0, nx1);
    // Two tiles of width 4 starting at x -4, with a box from -1 to 1 in a source from -2 to 2, map
    // the left side to -3 and 1 and the right side to -1 and 3. This gives the boxes -3 to -1 and
    // 1 to 3.
    for (int32_t r = 0; r < rows; ++r)
    {
        for (int32_t c = 0; c < columns; ++c)
        {
            // Mapped points are taken as one per tile, row by row. A corner with fewer tiles
            // repeats its last row or column.
            const size_t i0 = size_t(std::min(r, ny0 - 1)) * size_t(nx0) + size_t(std::min(c, nx0 - 1));
            if (i0 >= mapped[0].size())
                continue;
            float left = mapped[0][i0].x, bottom = mapped[0][i0].y;
            // Past the lower corner's own tiles the box starts at the tile's edge, so that it
            // joins the box before it.
            if (c >= nx0)
                left = T1.x * float(c) + P1.x;
            if (r >= ny0)
                bottom = T1.y * float(r) + P1.y;
            const size_t i1 = size_t(std::min(r, ny1 - 1)) * size_t(nx1) + size_t(std::min(c, nx1 - 1));
            float right = 0.0f, top = 0.0f;
            if (i1 < mapped[1].size())
            {
                right = mapped[1][i1].x;
                top = mapped[1][i1].y;
            }
            else
            {
                // Without a mapped upper corner the box ends where the lower corner's tile ends.
                right = float(c + 1) * T0.x + P0.x;
                top = float(r + 1) * T0.y + P0.y;
            }
            // The right side has no inset, so boxes before the last column run to the tile's end.
            // With the tiles above and a box from -1 to 2, column 0 ends at 1 * 4 - 4 = 0 and
            // column 1 at the mapped 4.
            if (fR <= 0.0f && c < nx0 - 1)
                right = float(c + 1) * T0.x + P0.x;
            if (fT <= 0.0f && r < ny0 - 1)
                top = float(r + 1) * T0.y + P0.y;
            appendBox(left, bottom, right, top);
        }
    }
}

// boxMin must be the lower-left corner. The sections are built inside the job, not here. The
// output must stay alive until the job has run, and non-finite input leaves it unchanged.
void ScheduleTiledBoxShapes(JobGroupHandle& handle, const SpriteTilingProperty& property, const Vector2f& boxMin, const Vector2f& boxMax,
                            Polygon2D& output, float tolerance)
{
    if (!IsFiniteProperty(property) || !std::isfinite(boxMin.x) || !std::isfinite(boxMin.y) || !std::isfinite(boxMax.x) ||
        !std::isfinite(boxMax.y))
        return;
    SpriteTilingShapeJob* job = MORIX_NEW(SpriteTilingShapeJob, kMemTempJobAlloc);
    if (job == nullptr)
        return;
    job->box = true;
    job->property = property;
    job->tolerance = tolerance;
    // Each tile yields a path of a single mapped corner, which a higher minimum would throw away.
    job->minimumPoints = 1;
    job->output = &output;
    Polygon2DPath& corners = job->cellPaths[0].emplace_back(kMemTempJobAlloc);
    corners.push_back(boxMin);
    corners.push_back(boxMax);
    // The job function frees the record, so nothing here may use it after this call.
    handle.SubmitOrRunHere(&TiledBoxShapesJobFunc, job);
}
} // namespace morix

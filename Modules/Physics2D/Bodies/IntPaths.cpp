/*
 * Converts between float polygons and scaled integer loops, and runs Clipper's boolean operations
 * on the loops. Each operation follows one route: AddClosedPath feeds the loops to a local Clipper
 * object, Execute fills a Clipper result, and CopyResult moves it into the engine's arrays.
 * Polygon2DToIntPaths appends to its output, while the other functions replace theirs.
 */
#include "Modules/Physics2D/Bodies/IntPaths.h"

#include <cmath>

#include <clipper.hpp>

#include "Foundation/Math/Polygon2D.h"

namespace morix
{
namespace
{
// Points beyond 1,000,000 from the origin (compared squared) void their path.
constexpr float kFarSquared = 1e12f;

// Two overlapping loops of the same winding show the difference: non-zero keeps the overlap
// filled, even-odd turns it into a hole. A value other than non-zero counts as even-odd.
ClipperLib::PolyFillType ClipperFill(IntPathFillRule rule)
{
    return rule == kIntPathFillNonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
}

// The scratch path is reused between calls to spare allocations; Clipper builds its own edges from
// it. A loop Clipper rejects as degenerate adds nothing to the result.
void AddClosedPath(ClipperLib::Clipper& clipper, const IntPath& path, ClipperLib::Path& scratch,
                   ClipperLib::PolyType kind = ClipperLib::ptSubject)
{
    scratch.resize(path.size());
    for (size_t i = 0; i < path.size(); ++i)
        scratch[i] = ClipperLib::IntPoint(path[i].X, path[i].Y);
    clipper.AddPath(scratch, kind, true);
}

// Clears the output only after Clipper has finished reading, which is what lets an output also be
// an input. The label is set on each inner path before it allocates.
void CopyResult(const ClipperLib::Paths& result, IntPaths& output)
{
    const MemoryLabel label = output.GetLabel();
    output.clear();
    output.reserve(result.size());
    for (const ClipperLib::Path& path : result)
    {
        IntPath& copy = output.emplace_back();
        copy.SetLabel(label);
        copy.resize_uninitialized(path.size());
        for (size_t i = 0; i < path.size(); ++i)
            copy[i] = IntPoint{path[i].X, path[i].Y};
    }
}
} // namespace

// The caller must have passed the point through IsIntPathPoint first. At the limit of 1,000,000
// the result is 1e13, well inside 64 bits.
int64_t ToIntPathCoordinate(float value) { return static_cast<int64_t>(value * kIntPathScale); }

// A huge finite value is refused too: 1e20 squared overflows a float to infinity, which fails the
// comparison.
bool IsIntPathPoint(float x, float y) { return std::isfinite(x) && std::isfinite(y) && x * x + y * y <= kFarSquared; }

void Polygon2DToIntPaths(const Polygon2D& polygon, const Matrix4x4f& matrix, const Vector2f& offset, IntPaths& output)
{
    const MemoryLabel label = output.GetLabel();
    output.reserve(output.size() + polygon.GetPathCount());
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
    {
        const Polygon2DPath& path = polygon.GetPath(i);
        IntPath converted(label);
        converted.resize_uninitialized(path.size());
        bool valid = true;
        for (size_t k = 0; k < path.size() && valid; ++k)
        {
            const Vector3f q = matrix.MultiplyPoint3(Vector3f(path[k].x + offset.x, path[k].y + offset.y, 0.0f));
            // The first bad point ends the loop and leaves the rest of the path uninitialized, so
            // the path must not be pushed.
            valid = IsIntPathPoint(q.x, q.y);
            if (valid)
                converted[k] = IntPoint{ToIntPathCoordinate(q.x), ToIntPathCoordinate(q.y)};
        }
        if (valid)
            output.push_back(std::move(converted));
    }
}

// With kIntPathInverseScale, 15,000,000 becomes 1.5. Another scale may be passed to change size
// during the conversion.
void IntPathsToPolygon2D(const IntPaths& paths, Polygon2D& output, float scale)
{
    output.SetPathCount(paths.size());
    Polygon2DPath points(kMemTempAlloc);
    for (size_t i = 0; i < paths.size(); ++i)
    {
        points.resize_uninitialized(paths[i].size());
        for (size_t k = 0; k < paths[i].size(); ++k)
            points[k] = Vector2f(static_cast<float>(paths[i][k].X) * scale, static_cast<float>(paths[i][k].Y) * scale);
        output.SetPath(static_cast<int>(i), points);
    }
}

void UniteIntPaths(const IntPath* const* paths, size_t count, IntPathFillRule rule, IntPaths& output)
{
    ClipperLib::Clipper clipper;
    ClipperLib::Path scratch;
    for (size_t i = 0; i < count; ++i)
        AddClosedPath(clipper, *paths[i], scratch);
    ClipperLib::Paths result;
    // All loops are subjects, so the clip fill rule has no effect here.
    clipper.Execute(ClipperLib::ctUnion, result, ClipperFill(rule), ClipperFill(rule));
    CopyResult(result, output);
}

void UnionIntPaths(const IntPaths& input, IntPaths& output)
{
    ClipperLib::Clipper clipper;
    ClipperLib::Path scratch;
    for (const IntPath& path : input)
        AddClosedPath(clipper, path, scratch);
    ClipperLib::Paths result;
    clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    // Cleaning merges vertices about 1.4e-7 world units apart and drops nearly collinear ones. A
    // loop left with fewer than three vertices becomes an empty path that still occupies its place
    // in the output.
    ClipperLib::CleanPolygons(result, kIntPathCleanDistance);
    CopyResult(result, output);
}

void CombineIntPaths(const IntPaths& subject, const IntPaths& clip, IntPathOperation operation, IntPaths& output)
{
    ClipperLib::Clipper clipper;
    ClipperLib::Path scratch;
    for (const IntPath& path : subject)
        AddClosedPath(clipper, path, scratch);
    for (const IntPath& path : clip)
        AddClosedPath(clipper, path, scratch, ClipperLib::ptClip);
    ClipperLib::Paths result;
    // An operation other than difference is run as a union.
    clipper.Execute(operation == kIntPathDifference ? ClipperLib::ctDifference : ClipperLib::ctUnion, result, ClipperLib::pftNonZero,
                    ClipperLib::pftNonZero);
    CopyResult(result, output);
}
} // namespace morix

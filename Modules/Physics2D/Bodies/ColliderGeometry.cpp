/*
 * Turns point lists into convex polygons the solver can take. TransformPathPoints moves and welds
 * a path, DecomposePolygon feeds the results to the tessellator as contours, and each piece that
 * comes back must pass IsValidConvexPolygon before a solver shape is allocated for it. The
 * functions share no state; the caller supplies the buffers, the allocator and the array that
 * receives the shapes.
 */
#include "Modules/Physics2D/Bodies/ColliderGeometry.h"

#include <cmath>
#include <new>

#include "Foundation/Math/Polygon2D.h"
#include "Foundation/Math/Tess2.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"

namespace morix
{
namespace
{
// Ten float epsilons: a coordinate this close to 0 is 0.
constexpr float kZeroSnap = 0.0000011920929f;
// Points beyond 1,000,000 from the origin (compared squared) void their path.
constexpr float kFarSquared = 1e12f;
// The square of 1.1920929e-7, as it is compared with squared lengths.
constexpr float kMinimumEdgeSquared = 1.4210855e-14f;
constexpr float kMinimumArea = 1.1920929e-7f;
constexpr int kPieceVertices = b2_maxPolygonVertices;

// Left squared to spare the root, so limits compared with it must be squared too.
float SquaredDistance(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Positive when b lies counter-clockwise of a, negative when clockwise, 0 when they are collinear.
float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
} // namespace

size_t TransformPathPoints(const Vector2f* points, size_t count, const Matrix4x4f& matrix, const Vector2f& offset, float weldSquared,
                           Vector2f* output)
{
    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f p = matrix.MultiplyPoint3(Vector3f(points[i].x + offset.x, points[i].y + offset.y, 0.0f));
        // The finite tests are needed besides the range test, as a NaN makes the > comparison
        // false and would slip through it. Points already written stay in output, but the returned
        // 0 tells the caller to ignore them.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || p.x * p.x + p.y * p.y + p.z * p.z > kFarSquared)
            return 0;
        const Vector2f point(std::fabs(p.x) < kZeroSnap ? 0.0f : p.x, std::fabs(p.y) < kZeroSnap ? 0.0f : p.y);
        // Distance is measured from the last point kept, not the last one read. With a weld of
        // 0.0025 (squared 6.25e-6), x values 0, 0.002, 0.004 keep 0 and 0.004: 0.002 is too near
        // 0, while 0.004 is far enough from it. The last point is not compared with the first.
        if (written == 0 || SquaredDistance(point, output[written - 1]) > weldSquared)
            output[written++] = point;
    }
    return written;
}

bool IsValidConvexPolygon(const Vector2f* points, size_t count, float weldSquared)
{
    constexpr size_t kMaximum = static_cast<size_t>(b2_maxPolygonVertices);
    if (count < 3 || count > kMaximum)
        return false;
    Vector2f kept[kMaximum];
    size_t keptCount = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Unlike the path welding, this compares with each kept point, so near-duplicates that are
        // not neighbours are caught too.
        bool apart = true;
        for (size_t j = 0; j < keptCount && apart; ++j)
            apart = SquaredDistance(points[i], kept[j]) >= weldSquared;
        if (apart)
            kept[keptCount++] = points[i];
    }
    if (keptCount < 3)
        return false;

    // The rightmost point, the lower one on a tie, is sure to be a corner of the hull, which the
    // wrap needs as its start.
    size_t start = 0;
    for (size_t i = 1; i < keptCount; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;

    // Gift wrapping; a wrap that does not close within the vertex limit is no hull.
    Vector2f hull[kMaximum];
    size_t hullCount = 0;
    size_t current = start;
    for (;;)
    {
        if (hullCount == kMaximum)
            return false;
        hull[hullCount++] = kept[current];
        size_t next = current == 0 ? 1 : 0;
        for (size_t j = 0; j < keptCount; ++j)
        {
            if (j == current)
                continue;
            const Vector2f e = kept[next] - kept[current];
            const Vector2f c = kept[j] - kept[current];
            const float cross = Cross(e, c);
            // A negative cross puts j to the right of the edge tried so far, so j is further out
            // and takes over; this makes the hull run counter-clockwise. On a tie the farther
            // point wins, which leaves out points in the middle of a side. For the unit square the
            // wrap starts at (1, 0), tries (0, 0), then turns to (1, 1) since the cross is -1.
            if (cross < 0.0f || (cross == 0.0f && SquaredDistance(kept[j], kept[current]) > SquaredDistance(kept[next], kept[current])))
                next = j;
        }
        current = next;
        if (current == start)
            break;
    }
    if (hullCount < 3)
        return false;

    Vector2f centre(0.0f, 0.0f);
    for (size_t i = 0; i < hullCount; ++i)
    {
        if (SquaredDistance(hull[i], hull[(i + 1) % hullCount]) <= kMinimumEdgeSquared)
            return false;
        centre += hull[i];
    }
    centre *= 1.0f / static_cast<float>(hullCount);
    // Sums triangles from the centre to each edge. The unit square gives four of 0.25, so 1.
    float area = 0.0f;
    for (size_t i = 0; i < hullCount; ++i)
        area += 0.5f * Cross(hull[i] - centre, hull[(i + 1) % hullCount] - centre);
    return std::isfinite(area) && area > kMinimumArea;
}

bool DecomposePolygon(dynamic_array<b2Shape*>& shapes, const Polygon2D& polygon, const Matrix4x4f& matrix, const Vector2f& offset,
                      ColliderErrorState2D& errorState, float weldDistance, b2BlockAllocator& allocator)
{
    const float weldSquared = weldDistance * weldDistance;
    // No tessellator without the library (said once).
    const Tess2Functions* tess2 = GetTess2();
    TESStesselator* tessellator = tess2 != nullptr ? tess2->newTess(nullptr) : nullptr;
    if (tessellator == nullptr)
        return false;
    // 250 points at two floats each.
    constexpr size_t kStackPoints = kColliderStackBufferBytes / sizeof(Vector2f);
    Vector2f stackPoints[kStackPoints];
    dynamic_array<Vector2f> heapPoints(kMemTempAlloc);
    int contours = 0;
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
    {
        const Polygon2DPath& path = polygon.GetPath(i);
        if (path.size() < 3)
            continue;
        Vector2f* buffer = stackPoints;
        if (path.size() > kStackPoints)
        {
            heapPoints.resize_uninitialized(path.size());
            buffer = heapPoints.data();
        }
        const size_t count = TransformPathPoints(path.data(), path.size(), matrix, offset, weldSquared, buffer);
        if (count < 3)
            continue;
        // The same buffer serves the next path, so this relies on the tessellator copying the
        // points.
        tess2->addContour(tessellator, 2, buffer, static_cast<int>(sizeof(Vector2f)), static_cast<int>(count));
        ++contours;
    }
    if (contours == 0 || tess2->tesselate(tessellator, kTessWindingOdd, kTessPolygons, kPieceVertices, 2, nullptr) != 1)
    {
        tess2->deleteTess(tessellator);
        return false;
    }
    // Both arrays belong to the tessellator, so it is deleted only after the last piece has been
    // read.
    const float* vertices = tess2->getVertices(tessellator);
    const int* elements = tess2->getElements(tessellator);
    const int elementCount = tess2->getElementCount(tessellator);
    const size_t before = shapes.size();
    shapes.reserve(before + static_cast<size_t>(elementCount));
    for (int element = 0; element < elementCount; ++element)
    {
        const int* indices = elements + element * kPieceVertices;
        Vector2f piece[kPieceVertices];
        size_t count = 0;
        // Each element takes kPieceVertices slots; a piece with fewer corners is padded with
        // kTessUndefined, which ends the loop.
        for (int k = 0; k < kPieceVertices && indices[k] != kTessUndefined; ++k)
        {
            const Vector2f point(vertices[2 * indices[k]], vertices[2 * indices[k] + 1]);
            if (count == 0 || SquaredDistance(point, piece[count - 1]) > weldSquared)
                piece[count++] = point;
        }
        if (count < 3 || !IsValidConvexPolygon(piece, count, weldSquared))
        {
            // Written only when a piece is dropped and never cleared here, so the caller sets the
            // starting value.
            errorState = kColliderErrorRemovedShapes;
            continue;
        }
        b2Vec2 solverPoints[kPieceVertices];
        for (size_t k = 0; k < count; ++k)
            solverPoints[k].Set(piece[k].x, piece[k].y);
        b2PolygonShape* shape = new (allocator.Allocate(sizeof(b2PolygonShape))) b2PolygonShape;
        shape->Set(solverPoints, static_cast<int32_t>(count));
        shape->m_radius = b2_polygonRadius;
        shapes.push_back(shape);
    }
    tess2->deleteTess(tessellator);
    shapes.shrink_to_fit();
    // Compared with the earlier size because the array may already hold shapes of the caller.
    return shapes.size() > before;
}
} // namespace morix

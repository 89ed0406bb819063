/*
 * Tests screen points against rect transforms and snaps points and rectangles to canvas pixels.
 * The hit test takes the four corners to world space, then either casts a camera ray at two
 * triangles or asks PointInQuadDistance for a distance of zero. Snapping is split in two:
 * MakePixelSnap decides whether it applies and fills a PixelSnap with both matrices, the origin
 * and the scale, and Snap then runs on one point or on four edge midpoints. When MakePixelSnap
 * returns false its output may be half filled, and callers return their input unchanged.
 */
#include "Modules/UI/Canvas/RectTransformUtility.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Ray.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/UI/Canvas/Canvas.h"

namespace morix
{
namespace
{
// The Möller–Trumbore test: solves for the hit's barycentric u and v, then for the distance along
// the ray. Both faces count, since only the size of the determinant is checked.
bool RayHitsTriangle(const Ray& ray, const Vector3f& c0, const Vector3f& c1, const Vector3f& c2)
{
    const Vector3f e1 = c1 - c0;
    const Vector3f e2 = c2 - c0;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    // A determinant near zero means a ray parallel to the plane or a triangle without area, and
    // would blow up the divisions below.
    if (std::fabs(det) < 1e-6f)
        return false;
    const Vector3f s = ray.origin - c0;
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.direction, q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    // A negative distance is a hit behind the ray's origin and does not count.
    return Dot(e2, q) / det >= 0.0f;
}

// The point through the matrix with the perspective divide; zero when |w| is 1e-7 or less.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& point)
{
    const Vector4f r = m.MultiplyVector4(Vector4f(point, 1.0f));
    if (std::fabs(r.w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(r.x / r.w, r.y / r.w, r.z / r.w);
}

struct PixelSnap
{
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    Vector2f origin;
    float scale;

    Vector2f Snap(const Vector2f& point) const
    {
        Vector3f q = ProjectPoint(toCanvas, Vector3f(point.x, point.y, 0.0f));
        // Halves round up. With origin -50 and scale 2, x = 10.3 is 120.6 pixels from the origin,
        // becomes 121, and returns as 10.5. The z is left alone, so the way back starts from the
        // same depth.
        q.x = std::floor((q.x - origin.x) * scale + 0.5f) / scale + origin.x;
        q.y = std::floor((q.y - origin.y) * scale + 0.5f) / scale + origin.y;
        const Vector3f back = ProjectPoint(fromCanvas, q);
        return Vector2f(back.x, back.y);
    }
};

// The snapping set-up for an element of the canvas; false when nothing is to be snapped.
bool MakePixelSnap(const Transform& element, Canvas* canvas, PixelSnap& snap)
{
    // Refusing a scale of 0 here is what allows Snap to divide by it.
    if (canvas == nullptr || canvas->GetRenderMode() == kRenderModeWorld || canvas->GetScaleFactor() == 0.0f || !canvas->GetPixelPerfect())
        return false;
    Canvas* snapping = canvas;
    // Stops below the first parent that is not pixel perfect, even if a canvas higher up is.
    while (snapping->GetParentCanvas() != nullptr && snapping->GetParentCanvas()->GetPixelPerfect())
        snapping = snapping->GetParentCanvas();
    RectTransform* rect = snapping->GetRectTransform();
    if (rect == nullptr)
        return false;
    MultiplyMatrices4x4(rect->GetWorldToLocalMatrix(), element.GetLocalToWorldMatrix(), snap.toCanvas);
    // A singular matrix has no way back: the point stays where it is.
    if (!snap.toCanvas.InvertFull(snap.fromCanvas))
        return false;
    // An inversion may report success and still hold infinities or NaN from a nearly singular
    // matrix; those would spread to every snapped point.
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(snap.fromCanvas[i]))
            return false;
    const Rectf& area = rect->GetRect();
    snap.origin = Vector2f(area.x, area.y);
    snap.scale = canvas->GetScaleFactor();
    return true;
}
} // namespace

float PointInQuadDistance(const Vector2f* quad, const Vector2f& point)
{
    bool inside = false;
    // j trails i by one, so the first pass takes the closing edge from corner 3 to corner 0.
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector2f& a = quad[i];
        const Vector2f& b = quad[j];
        // The strict comparison on both ends counts a corner shared by two edges once. It also
        // rules out horizontal edges, so the division by b.y - a.y never meets zero.
        if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    if (inside)
        return 0.0f;
    float best = INFINITY;
    for (int i = 0; i < 4; ++i)
    {
        const Vector2f& a = quad[i];
        const Vector2f& b = quad[(i + 1) % 4];
        const Vector2f edge = b - a;
        const float lengthSquared = edge.x * edge.x + edge.y * edge.y;
        // The nearest point is clamped to the segment; an edge of no length is treated as its
        // corner. For the square from (0, 0) to (10, 10) and the point (13, 5), the right edge
        // gives t = 0.5 and distance 3.
        const float t =
            lengthSquared > 0.0f ? std::clamp(((point.x - a.x) * edge.x + (point.y - a.y) * edge.y) / lengthSquared, 0.0f, 1.0f) : 0.0f;
        const float dx = point.x - (a.x + edge.x * t);
        const float dy = point.y - (a.y + edge.y * t);
        best = std::min(best, std::sqrt(dx * dx + dy * dy));
    }
    return best;
}

namespace RectTransformUtility
{
bool RectangleContainsScreenPoint(const Vector2f& screenPoint, RectTransform* rect, Camera* camera)
{
    if (rect == nullptr)
        return false;
    const Rectf& r = rect->GetRect();
    // The corners go round the rectangle. Both the quad test and the split along the diagonal from
    // corner 0 to corner 2 rely on that order.
    const Vector3f local[4] = {Vector3f(r.x, r.y, 0.0f), Vector3f(r.x, r.y + r.height, 0.0f), Vector3f(r.x + r.width, r.y + r.height, 0.0f),
                               Vector3f(r.x + r.width, r.y, 0.0f)};
    Vector3f world[4];
    for (int i = 0; i < 4; ++i)
        world[i] = rect->TransformPoint(local[i]);
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        return RayHitsTriangle(ray, world[0], world[1], world[2]) || RayHitsTriangle(ray, world[0], world[2], world[3]);
    }
    const Vector2f quad[4] = {Vector2f(world[0].x, world[0].y), Vector2f(world[1].x, world[1].y), Vector2f(world[2].x, world[2].y),
                              Vector2f(world[3].x, world[3].y)};
    return PointInQuadDistance(quad, screenPoint) == 0.0f;
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas)
{
    PixelSnap snap;
    if (element == nullptr || !MakePixelSnap(*element, canvas, snap))
        return point;
    return snap.Snap(point);
}

Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Rectf r = rect->GetRect();
    PixelSnap snap;
    if (!MakePixelSnap(*rect, canvas, snap))
        return r;
    const Vector2f left = snap.Snap(Vector2f(r.x, r.y + r.height * 0.5f));
    const Vector2f bottom = snap.Snap(Vector2f(r.x + r.width * 0.5f, r.y));
    const Vector2f right = snap.Snap(Vector2f(r.x + r.width, r.y + r.height * 0.5f));
    const Vector2f top = snap.Snap(Vector2f(r.x + r.width * 0.5f, r.y + r.height));
    // The size comes from the snapped edges, not from a rounded width. At scale 1 with aligned
    // origins, x = 0.3 and width 10.4 snap to edges 0 and 11, so the width becomes 11.
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
} // namespace RectTransformUtility
} // namespace morix

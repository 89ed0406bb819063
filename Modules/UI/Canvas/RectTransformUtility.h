#pragma once
// The geometry behind the scripts' RectTransformUtility: whether a screen point falls on a rect
// transform's rectangle (through a camera's ray, or on the world x and y of its corners without
// one), and the snapping of points and rectangles to whole pixels of a pixel-perfect canvas.
//
// Snapping: the snapping canvas is found from the given canvas walking up while each is pixel
// perfect; the point goes into that canvas's space (its world-to-local times the element's
// local-to-world, with the perspective divide, which a |w| of 1e-7 or less replaces by zero),
// each of x and y is rounded to the nearest pixel of the root's scale factor from the canvas
// rectangle's origin, and the point comes back through the matrix's full inverse. A world canvas,
// a canvas that is not pixel perfect, a scale factor of 0 or a missing object leaves the point
// as it is; so does a singular element-to-canvas matrix (it would give infinities).
//
// Threads: main thread.

#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"

namespace morix
{
class Camera;
class Canvas;
class RectTransform;
class Transform;

namespace RectTransformUtility
{
// Null rect: false. With a camera, the ray through the point against the two triangles of the
// corners; without, the point against the corners' world x and y (edges inside).
bool RectangleContainsScreenPoint(const Vector2f& screenPoint, RectTransform* rect, Camera* camera);
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
// Null rect: the zero rectangle. Snaps the four edge midpoints and rebuilds the rectangle.
Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas);
} // namespace RectTransformUtility

// 0 when the point is inside the quad (crossing number over its four edges), else the smallest
// distance to its edges as segments.
float PointInQuadDistance(const Vector2f* quad, const Vector2f& point);
} // namespace morix

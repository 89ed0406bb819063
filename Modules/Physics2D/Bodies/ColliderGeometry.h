#pragma once
// Geometry the point-list colliders share: moving a path into body space with welding, and the
// convexity test a quad or a tessellated piece must pass before it becomes a solver polygon.
// Pure functions; any thread.

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"

namespace morix
{
class b2BlockAllocator;
class b2Shape;
class Polygon2D;

// Welding of the box and polygon colliders (0.0025, compared squared).
constexpr float kColliderWeldDistance = 0.0025f;
constexpr float kColliderWeldDistanceSquared = kColliderWeldDistance * kColliderWeldDistance;
// Point buffers below this size live on the stack, larger ones in temporary memory.
constexpr size_t kColliderStackBufferBytes = 2000;

// Writes each point plus offset through the x and y of M, dropping a point within the squared
// weld distance of the last one written. A non-finite point or one farther than 1,000,000
// from the origin voids the whole path (0 points). Coordinates within ten float epsilons of 0
// become 0. Returns the count written; output holds at least count points.
size_t TransformPathPoints(const Vector2f* points, size_t count, const Matrix4x4f& matrix, const Vector2f& offset, float weldSquared,
                           Vector2f* output);

// Whether 3..8 points, welded at the squared distance, wrap to a hull of 3..8 points with
// edges of some length and a positive counter-clockwise area.
bool IsValidConvexPolygon(const Vector2f* points, size_t count, float weldSquared);

// Splits the paths (through M with the offset, welded at the distance) by tessellation with
// the odd winding rule into convex pieces of at most 8 vertices and appends one solver polygon
// of the solver's skin radius per piece, made in the allocator. A degenerate or non-convex
// piece is dropped and sets the error state to kColliderErrorRemovedShapes; paths left with
// fewer than 3 points are skipped. Whether at least one shape was made.
bool DecomposePolygon(dynamic_array<b2Shape*>& shapes, const Polygon2D& polygon, const Matrix4x4f& matrix, const Vector2f& offset,
                      ColliderErrorState2D& errorState, float weldDistance, b2BlockAllocator& allocator);
} // namespace morix

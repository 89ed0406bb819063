#pragma once
// An obstacle that carves becomes a convex prism: planes around its outline seen from above,
// pushed out by the agent radius, closed below (lowered by the agent height) and above. The
// outline simplification and the convex clipper are shared with the carve hulls and the carved
// detail meshes. Everything is relative to the tile centre; any thread, no shared state.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Modules/AI/NavMesh/Carving/CarveTypes.h"

namespace morix
{
// Clears planes and fills them with the prism of the obstacle sampled into points (8 box corners
// or 34 capsule points, relative to the tile centre): one side plane per expanded outline point,
// the two caps along the obstacle's cap axis, and two level caps from its bounding box when that
// axis leans more than 10 degrees. False, with the list empty, when the expanded outline has
// fewer than 3 points.
bool BuildObstaclePlanes(dynamic_array<CarvePlane>& planes, const ObstacleFrame& frame, const Vector3f& tileCentre, const Vector3f* points,
                         int pointCount, float agentHeight, float agentRadius);

// Removes outline points closer than tolerance to the segment between their neighbours, never
// below 2 points; a closed outline of (x, z) pairs, edited in place.
void SimplifyOutline(dynamic_array<Vector2f>& outline, float tolerance);

// The part of a convex polygon inside every plane, in place (possibly empty). scratch receives
// each pass and may be the polygon's own array.
void ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<CarvePlane>& planes, dynamic_array<Vector3f>& scratch);
} // namespace morix

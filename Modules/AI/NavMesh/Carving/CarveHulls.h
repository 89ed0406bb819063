#pragma once
// Which tile polygons one obstacle meets, grouped into patches of linked polygons, and per patch
// an upright prism around the part of the patch's detail surface inside the obstacle's prism:
// an obstacle floating above a floor or crossing part of a ramp carves only where it meets the
// walkable surface. Any thread, no shared state.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Modules/AI/NavMesh/Carving/CarveTypes.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
// Appends one hull per patch to hulls; false (nothing appended) when the obstacle's box, relative
// to the tile centre, overlaps no polygon's box. A patch whose surface the obstacle does not reach,
// or whose outline degenerates, keeps an empty polygon list. The outline is simplified with the
// tolerance unless a side of its box lies within 0.01 of the tile's border.
bool BuildTileCarveHulls(dynamic_array<CarveHull>& hulls, const dynamic_array<CarvePlane>& obstaclePlanes, const MinMaxAABB& obstacleBox,
                         const CarveTileGeometry& geometry, const NavMeshTileHeader& header, const NavMeshPolygon* polygons,
                         float simplifyTolerance, const Vector3f& tileCentre);
} // namespace morix

#pragma once
// Cuts a tile's carve hulls out of its CarveMesh: every mesh polygon that comes from a tile
// polygon a hull lists is clipped to the hull; where they meet, the part outside the hull is
// fanned into triangles from the cut, merged back into convex pieces of at most six vertices,
// and the pieces replace the polygon as carved polygons with its source (so a later hull listing
// the same tile polygon cuts them again).
//
// Edge tags name the boundary piece ending at each outline vertex: i for the polygon's side from
// vertex i - 1 to vertex i, kHullPlaneTag | j for a piece on hull plane j. Tags are 16-bit and
// outlines grow as needed, so hulls of any plane count carve.
//
// One call belongs to one carve job's thread; the mesh and hulls are the job's own.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Carving/CarveMesh.h"
#include "Modules/AI/NavMesh/Carving/CarveTypes.h"

namespace morix
{
constexpr uint16_t kHullPlaneTag = 0x8000;

using CarveOutline = dynamic_array<Vector3f>;
using CarvePieces = dynamic_array<CarveOutline>;

// True when at least one polygon was cut.
bool CarveMeshWithHulls(CarveMesh& mesh, const dynamic_array<CarveHull>& hulls);

// Clips the outline in place by the hull's planes with the mesh's tolerance (distances within it
// count as 0) and rewrites the tags.
void ClipPolygonToHull(const CarveMesh& mesh, CarveOutline& outline, const CarveHull& hull, dynamic_array<uint16_t>& tags);

// Replaces pieces by triangles covering the uncut outline minus the clipped one.
void TriangulateRemainder(const CarveMesh& mesh, CarvePieces& pieces, const CarveOutline& uncut, const CarveOutline& clipped,
                          const dynamic_array<uint16_t>& tags, const CarveHull& hull);

// The merge of two convex outlines sharing a side (exactly equal vertices, run in opposite
// directions) when both joints stay convex, every corner turns by more than 0.01 and the result
// has at most six vertices.
bool MergeConvexPolygons(CarveOutline& merged, const CarveOutline& a, const CarveOutline& b);
// Merges greedily: each piece with the later pieces, from the last down.
void MergePolygonList(CarvePieces& pieces);
} // namespace morix

#pragma once
// Writes a carved tile as a new "DNAV" blob: the source header with new counts, the finished
// carve mesh's vertices and polygons with their tile-border codes, and per polygon its detail
// data (the collected detail mesh of a carved polygon, a fan when it has none, the source
// tile's bytes for a polygon the carving did not touch). No bounding-volume tree. One carve
// job's thread.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Carving/CarveMesh.h"
#include "Modules/AI/NavMesh/Carving/CarvedDetail.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
// The sections of the checked source tile the writer reads.
struct CarveSourceTile
{
    const NavMeshTileHeader* header;
    const NavMeshPolygon* polygons;
    const PolygonDetailRange* detailRanges;
    const Vector3f* detailVertices;
    const PolygonDetailTriangle* detailTriangles;
};

// The blob (label "AI", 16-aligned, zero-filled; the caller frees it with MORIX_FREE) and its
// size; null and size 0 when it cannot be allocated or a count would not fit its field.
// detailMeshes holds one pointer per mesh polygon, null where a carved polygon has none.
uint8_t* WriteCarvedTile(uint32_t& size, const CarveMesh& mesh, const CarvedDetailMesh* const* detailMeshes, const CarveSourceTile& source,
                         const Vector3f& tileCentre);
} // namespace morix

#pragma once
// What the carved polygons still need before the tile is written: the vertices the cuts made
// dropped onto the walkable surface of the tile polygon they come from, and per carved polygon
// a detail mesh of the source polygon's detail triangles cut to it. Both take triangles in
// batches of at most 32, as the per-polygon triangle trees hand them over. One carve job's thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Carving/CarveMesh.h"
#include "Modules/AI/NavMesh/Carving/CarveTypes.h"
#include "Modules/AI/NavMesh/Carving/VertexWelder.h"

namespace morix
{
// One carved polygon's detail triangles: vertices (tile-centre coordinates while built, tile
// coordinates once the carve job has shifted them back) and three indices a triangle.
struct CarvedDetailMesh
{
    int32_t polygon = -1;
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
};

constexpr int kCarveTriangleBatch = 32;

// Gives every vertex of a carved polygon the height of its source polygon's detail surface under
// it (the later carved polygon decides a shared vertex's source): over a triangle its plane (the
// later such triangle wins), else the nearest point of the nearest triangle side. A vertex with
// no triangle in reach keeps its height.
void ProjectCarvedVertices(CarveMesh& mesh, const CarveTileGeometry& geometry);

// Cuts detail triangles of the source polygon to one carved polygon and collects the pieces,
// welded with the tile's tolerance, into a detail mesh.
class DetailClipCollector
{
public:
    DetailClipCollector(CarvedDetailMesh& out, float tolerance);
    // The carved polygon's sides as inward-facing planes; resets the welder and the mesh.
    void Begin(const dynamic_array<Vector3f>& polygon, int32_t polygonIndex);
    // A batch of triangle indices of the source polygon, its triangle base already added.
    void Process(const CarveTileGeometry& geometry, const CarvePolyRange& range, const int32_t* triangles, int count);
    // The mesh would have needed indices above 65535: it is emptied and stays so until Begin.
    bool Overflowed() const { return m_Overflow; }

private:
    CarvedDetailMesh& m_Out;
    dynamic_array<CarvePlane> m_Planes{kMemTempAlloc};
    VertexWelder m_Welder;
    float m_Tolerance;
    bool m_Overflow = false;
    dynamic_array<Vector3f> m_Piece{kMemTempAlloc};
};

// The triangles of a source polygon whose boxes come within margin of a point in x and z (through
// its tree when it has one, else all), handed over in batches.
template<class Visit>
void GatherSourceTriangles(const CarveTileGeometry& geometry, const CarvePolyRange& range, float minX, float maxX, float minZ, float maxZ,
                           Visit&& visit)
{
    int32_t batch[kCarveTriangleBatch];
    int count = 0;
    auto take = [&](int32_t triangle) {
        batch[count++] = triangle;
        if (count == kCarveTriangleBatch)
        {
            visit(batch, count);
            count = 0;
        }
    };
    if (range.treeNodeCount <= 0)
        for (int32_t t = 0; t < range.triangleCount; ++t)
            take(range.triangleBase + t);
    else
        for (int32_t position = 0; position < range.treeNodeCount;)
        {
            const TriangleTreeNode& node = geometry.treeNodes[size_t(range.treeNodeBase + position)];
            if (minX > node.boundsMax.x || node.boundsMin.x > maxX || minZ > node.boundsMax.z || node.boundsMin.z > maxZ)
            {
                position += node.index < 0 ? -node.index : 1;
                continue;
            }
            ++position;
            if (node.index >= 0)
                take(range.triangleBase + node.index);
        }
    if (count > 0)
        visit(batch, count);
}
} // namespace morix

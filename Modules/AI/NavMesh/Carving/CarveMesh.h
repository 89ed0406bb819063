#pragma once
// An editable copy of one tile's polygons that the carving cuts: up to six vertices a polygon,
// vertices shared by index and welded through a 2048-bucket VertexWelder, each polygon
// remembering the tile polygon it comes from. Finalize removes slivers and duplicates, compacts
// the vertices in first-use order and links polygons that share an edge in opposite directions.
//
// Indices are 16-bit: the first vertex or polygon that would not fit sets the overflow flag and
// is not added, and the carving then leaves the tile as it was.
//
// One mesh belongs to one carve job's thread; nothing is shared or locked.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Carving/VertexWelder.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
struct CarvePoly
{
    uint16_t neighbours[kNavMeshMaxPolygonVertices]; // index + 1 of the polygon across each edge, 0 for none
    uint16_t vertices[kNavMeshMaxPolygonVertices];   // edge k runs from vertex k to vertex k + 1
    uint8_t vertexCount;
    uint8_t carved; // 1 for polygons made by carving
};

// One edge while the adjacency is built; 0xFFFF is unset.
struct CarveEdge
{
    uint16_t lowVertex;
    uint16_t highVertex;
    uint16_t firstPoly;
    uint16_t secondPoly;
    uint16_t firstEdge;
    uint16_t secondEdge;
};

class CarveMesh
{
public:
    static constexpr int kWelderBuckets = 2048;
    static constexpr size_t kIndexLimit = 0xFFFF; // indices below this

    CarveMesh();

    void Init(float tolerance);
    void Reserve(size_t vertexCount, size_t polyCount);
    // Appends without welding, so that tile vertex i is mesh vertex i. -1 on overflow.
    int32_t AddVertex(const Vector3f& position);
    // The nearest vertex within the tolerance, or a new one; -1 on overflow.
    int32_t FindOrAddVertex(const Vector3f& position);
    // A copy of the tile polygon's first vertexCount vertices, no neighbours, not carved.
    void AddTilePoly(const NavMeshPolygon& polygon, int32_t tilePolygonIndex, int vertexCount);
    // A carved polygon from vertex indices (at most six), cut from the source polygon.
    void AddCarvedPoly(const uint16_t* vertices, int vertexCount, int32_t sourcePolygon);
    void GetPolyVertices(dynamic_array<Vector3f>& out, const CarvePoly& polygon) const;
    // The last polygon and its source move into the freed position.
    void RemovePoly(size_t index);

    void Finalize();
    void RemoveDegeneratePolys();
    void CollapsePoly(size_t index);
    void RemoveDuplicateVertices();
    void CompactVertices();
    void BuildEdges(dynamic_array<CarveEdge>& edges) const;
    void BuildAdjacency();

    bool Overflowed() const { return m_Overflow; }
    float GetTolerance() const { return m_Tolerance; }

    dynamic_array<CarvePoly> polys{kMemTempAlloc};
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<int32_t> polySource{kMemTempAlloc};

private:
    void AppendPoly(const uint16_t* indices, int vertexCount, int32_t source, uint8_t carved);

    VertexWelder m_Welder;
    float m_Tolerance = 0.0f;
    bool m_Overflow = false;
};
} // namespace morix

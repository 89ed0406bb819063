#pragma once
// Polygon box queries: CollectPolygonsInBox walks the surfaces of a NavMesh, the tiles of each
// surface the box touches and each tile's box tree, and hands what it finds to a collector in
// batches of up to 32 polygons of one tile. Three collectors live here (nearest polygon, segment
// crossing, flag filter); the path query adds more with the same interface. The off-mesh links
// attach through these queries, so they sit on the mesh's own floor.
//
// Queries read the mesh and allocate nothing; several may run at once (each with its own
// collector), never beside an operation that changes the mesh.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
class NavMesh;
struct NavMeshTile;

class PolygonCollector
{
public:
    // refs[i] and polygons[i] belong together; all of one tile, count 1..32.
    virtual void Process(const NavMeshTile& tile, const PolygonRef* refs, const NavMeshPolygon* const* polygons, int count) = 0;

protected:
    ~PolygonCollector() = default;
};

constexpr int kPolygonCollectorBatch = 32;

// World-space query over every surface of agentTypeID (every surface for -1).
void CollectPolygonsInBox(const NavMesh& mesh, int agentTypeID, const Vector3f& centre, const Vector3f& halfExtents,
                          PolygonCollector& collector);
// The same for one tile, in its surface's local coordinates.
void CollectTilePolygonsInBox(const NavMesh& mesh, const NavMeshTile& tile, const Vector3f& centre, const Vector3f& halfExtents,
                              PolygonCollector& collector);

// The nearest point of a polygon's detail triangles to a position in its tile's coordinates.
Vector3f NearestPointOnDetailSurface(const NavMeshTile& tile, int polygonIndex, const Vector3f& position);

// The polygon nearest to centre (squared 3D distance to its detail surface) among those whose
// bounds meet the box; 0 when none. nearestPoint, when given, gets the point in world space.
PolygonRef FindNearestPolygon(const NavMesh& mesh, int agentTypeID, const Vector3f& centre, const Vector3f& halfExtents,
                              Vector3f* nearestPoint);

// The polygons the segment crosses in XZ within heightMargin above and below it, with the part
// [tmin, tmax] of the segment each covers (two floats per ref); at most capacity of them.
void CollectPolygonsAlongSegment(const NavMesh& mesh, int agentTypeID, const Vector3f& start, const Vector3f& end, PolygonRef* refs,
                                 float* intervals, float heightMargin, int& count, int capacity);

class NearestPolygonCollector final : public PolygonCollector
{
public:
    explicit NearestPolygonCollector(const Vector3f& position) : m_Position(position) {}
    void Process(const NavMeshTile& tile, const PolygonRef* refs, const NavMeshPolygon* const* polygons, int count) override;

    PolygonRef GetNearestRef() const { return m_NearestRef; }
    float GetNearestDistanceSq() const { return m_NearestDistanceSq; }
    const Vector3f& GetNearestPoint() const { return m_NearestPoint; } // in the nearest polygon's tile coordinates

private:
    PolygonRef m_NearestRef = 0;
    float m_NearestDistanceSq = 3.4028235e38f;
    Vector3f m_Position;
    Vector3f m_NearestPoint;
};

class SegmentCrossingCollector final : public PolygonCollector
{
public:
    SegmentCrossingCollector(const NavMesh& mesh, const Vector3f& start, const Vector3f& end, PolygonRef* refs, float* intervals,
                             int capacity)
        : m_Mesh(mesh)
        , m_Start(start)
        , m_End(end)
        , m_Refs(refs)
        , m_Intervals(intervals)
        , m_Capacity(capacity)
    {
    }
    void Process(const NavMeshTile& tile, const PolygonRef* refs, const NavMeshPolygon* const* polygons, int count) override;
    int GetCount() const { return m_Count; }

private:
    const NavMesh& m_Mesh;
    Vector3f m_Start;
    Vector3f m_End;
    PolygonRef* m_Refs;
    float* m_Intervals;
    int m_Count = 0;
    int m_Capacity;
};

// Keeps the refs of polygons whose flags share a bit with includeMask, up to capacity.
class FlagFilterCollector final : public PolygonCollector
{
public:
    FlagFilterCollector(uint32_t includeMask, PolygonRef* refs, int capacity)
        : m_IncludeFlags(includeMask)
        , m_Refs(refs)
        , m_Capacity(capacity)
    {
    }
    void Process(const NavMeshTile& tile, const PolygonRef* refs, const NavMeshPolygon* const* polygons, int count) override;
    int GetCount() const { return m_Count; }

private:
    uint32_t m_IncludeFlags;
    PolygonRef* m_Refs;
    int m_Capacity;
    int m_Count = 0;
};
} // namespace morix

#pragma once
// The tests' and benchmarks' independent peer of the navigation mesh: Detour 1.5.1 driven
// directly. Its types never leave DetourPeer.cpp; the grids go in as GridTileShape records and
// the answers come out as plain records.

#include <cstddef>
#include <vector>

#include "Modules/AI/NavMesh/Tests/Support/GridTileShape.h"

namespace morix::test
{
struct DetourLinkRecord
{
    int edge;
    int side;
    int rangeMin;
    int rangeMax;
    int targetTileX;
    int targetTileY;
    float targetCentroid[3];
};

struct DetourPolygonRecord
{
    int tileX;
    int tileY;
    float centroid[3];
    std::vector<DetourLinkRecord> links; // in Detour's list order
};

// Builds each tile with dtCreateNavMeshData (walkableClimb as Detour's height tolerance) and
// adds them in the given order; false when Detour refuses a tile.
bool DetourGridLinks(const std::vector<GridTileShape>& tiles, float walkableClimb, std::vector<DetourPolygonRecord>& polygons);

struct DetourPolygonKey
{
    int tileX;
    int tileY;
    int polygon; // index in its tile
    float centroid[3];
};

// A Detour mesh over a grid's tiles (box trees built by dtCreateNavMeshData when asked) with a
// query object: the polygons queryPolygons finds in a box, each once.
class DetourGridQuery
{
public:
    DetourGridQuery(const std::vector<GridTileShape>& tiles, float walkableClimb, bool boxTrees, int maxNodes = 2048);
    ~DetourGridQuery();
    DetourGridQuery(const DetourGridQuery&) = delete;
    DetourGridQuery& operator=(const DetourGridQuery&) = delete;

    bool IsValid() const { return m_State != nullptr; }
    // The dtNavMesh and dtNavMeshQuery themselves, for the other Detour peers of the tests.
    void* DetourMesh() const;
    void* DetourQuery() const;
    std::vector<DetourPolygonKey> QueryPolygons(const float* centre, const float* halfExtents) const;
    int CountPolygons(const float* centre, const float* halfExtents) const; // for the benchmarks
    // closestPointOnPolyBoundary and getPolyHeight of polygon `polygon` of tile (tileX, tileY).
    bool ClosestPointOnPolyBoundary(int tileX, int tileY, int polygon, const float* position, float* closest) const;
    bool GetPolyHeight(int tileX, int tileY, int polygon, const float* position, float* height) const;

    // findPath from polygon (tile, index) to polygon (tile, index), then findStraightPath along
    // it: the corridor as (tile x, tile y, polygon) triples and the corners with their flags.
    struct PathAnswer
    {
        bool found = false;
        bool partial = false;       // the goal was not reached
        std::vector<int> corridor;  // three values per polygon
        std::vector<float> corners; // three per corner
        std::vector<int> flags;
    };
    PathAnswer FindPath(int startTileX, int startTileY, int startPolygon, int endTileX, int endTileY, int endPolygon, const float* startPos,
                        const float* endPos) const;

    // A manager's path request done with Detour from two points: the nearest polygon of each end
    // in the half extents (queryPolygons, closestPointOnPolyBoundary, getPolyHeight), findPath, the last polygon's closest point to the goal when partial, and
    // findStraightPath (256 corners at most). The answers (one a pair, found false when a step
    // failed) come back when asked for, else no record is made; the corners found in all, as a checksum.
    struct PointPair
    {
        float start[3];
        float end[3];
    };
    size_t PathsFromPoints(const std::vector<PointPair>& pairs, const float* halfExtents, std::vector<PathAnswer>* answers) const;

    // The walks and neighbourhood queries from polygon (tile, index) with a filter of the given
    // include mask. Polygons come as (tile x, tile y, index) triples, -1 -1 -1 for ref 0.
    struct SurfaceAnswer
    {
        bool ok = false;
        float t = 0.0f;
        float distance = 0.0f;
        float normal[3] = {0.0f, 0.0f, 0.0f};
        float point[3] = {0.0f, 0.0f, 0.0f};
        std::vector<int> polygons;
        std::vector<int> parents;
        std::vector<float> segments; // six per segment
    };
    SurfaceAnswer Raycast(int tileX, int tileY, int polygon, const float* startPos, const float* endPos, unsigned includeMask) const;
    SurfaceAnswer MoveAlongSurface(int tileX, int tileY, int polygon, const float* startPos, const float* endPos,
                                   unsigned includeMask) const;
    SurfaceAnswer DistanceToWall(int tileX, int tileY, int polygon, const float* centre, float radius, unsigned includeMask) const;
    SurfaceAnswer LocalNeighbourhood(int tileX, int tileY, int polygon, const float* centre, float radius, unsigned includeMask) const;
    SurfaceAnswer WallSegments(int tileX, int tileY, int polygon, bool portals, unsigned includeMask) const;

    // The benchmarks' loops over many cases with no answer records: a checksum comes back.
    struct SurfaceCase
    {
        int tileX, tileY, polygon;
        float start[3];
        float end[3];
    };
    float RaycastAll(const std::vector<SurfaceCase>& cases) const;
    float MoveAlongSurfaceAll(const std::vector<SurfaceCase>& cases) const;
    // findLocalNeighbourhood (16 polygons at most) around each start, then getPolyWallSegments
    // with portals of every polygon found, as a crowd asks for an agent's boundary.
    int NeighbourhoodSegmentsAll(const std::vector<SurfaceCase>& cases, float radius) const;

private:
    struct State;
    State* m_State = nullptr;
};

// A Detour mesh over a grid's tiles, built once, whose tiles can be added and removed again (for
// the benchmarks).
class DetourGridMesh
{
public:
    explicit DetourGridMesh(const std::vector<GridTileShape>& tiles, float walkableClimb);
    ~DetourGridMesh();
    DetourGridMesh(const DetourGridMesh&) = delete;
    DetourGridMesh& operator=(const DetourGridMesh&) = delete;

    bool IsValid() const { return m_State != nullptr; }
    int AddAllTiles(); // tiles added
    void RemoveAllTiles();

private:
    struct State;
    State* m_State = nullptr;
};
} // namespace morix::test

#pragma once
// NavMeshPathQuery: the query object through which everything above the mesh asks questions of one
// NavMesh: the nearest usable polygon, points on polygons, surface heights and up axes, the edge
// two neighbours share. It owns only its scratch memory (a small pool for the breadth-first
// queries, a main pool and an open list for the path searches) and the state of one sliced path
// search; nothing is allocated after Setup.
//
// Positions are world space at every entry and exit; a tile with a transform is entered with the
// inverse of it. One thread at a time per query object; several may read one mesh together while
// nobody changes it.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"
#include "Modules/AI/NavMesh/Mesh/PolygonCollectors.h"
#include "Modules/AI/NavMesh/Queries/PathNodePool.h"

namespace morix
{
class NavMesh;
struct NavMeshTile;

constexpr int kPathFilterAreaCount = 32;

struct PathFilter
{
    PathFilter()
    {
        for (float& cost : areaCost)
            cost = 1.0f;
    }
    float areaCost[kPathFilterAreaCount];
    uint32_t includeMask = 0xFFFFFFFFu;
    int agentTypeID = 0; // -1: every surface
};

struct PathSearchState
{
    NavMeshStatus status;
    PathNode* bestNode;
    PathNode* pathHead;
    float bestHeuristic;
    PolygonRef startRef;
    PolygonRef endRef;
    Vector3f startPos;
    Vector3f endPos;
    const PathFilter* filter;
};

// The height of a tile polygon's surface under a tile-local point: the first detail triangle over
// it (false when none), or the lerp along the strictly nearest detail edge. A polygon without
// detail triangles is its own fan (0, i, i + 1).
bool DetailTriangleHeight(const NavMeshTile& tile, int polygonIndex, const Vector3f& localPos, float& height);
float DetailEdgeHeight(const NavMeshTile& tile, int polygonIndex, const Vector3f& localPos);

// What SurfaceRaycast reports: the fraction walked (1 at the end), the unit normal of the wall that
// stopped it (zero when none), length × the area-weighted fractions crossed, the polygon it ended
// in and what lay beyond (the refused neighbour, 0 for a wall, itself at the end).
struct RaycastResult
{
    float t;
    Vector3f normal;
    float pathCost;
    PolygonRef lastRef;
    PolygonRef nextRef;
};

class NavMeshPathQuery
{
public:
    explicit NavMeshPathQuery(MemoryLabel label = kMemAI) : m_Label(label) {}
    ~NavMeshPathQuery() { Teardown(); }
    NavMeshPathQuery(const NavMeshPathQuery&) = delete;
    NavMeshPathQuery& operator=(const NavMeshPathQuery&) = delete;

    // The small pool always, the main pool and the open list for maxNodes above 0; a failed
    // allocation leaves that pointer and the following ones null. SetupChecked reports it:
    // 0x80000004, or 0x80000008 for maxNodes of 65535 or more (no main pool then).
    void Setup(const NavMesh* mesh, int maxNodes);
    NavMeshStatus SetupChecked(const NavMesh* mesh, int maxNodes);
    void Teardown();

    const NavMesh* GetMesh() const { return m_Mesh; }
    PathNodePool* GetSmallPool() const { return m_SmallPool; }
    PathNodePool* GetMainPool() const { return m_MainPool; }
    PathNodeHeap* GetOpenList() const { return m_OpenList; }
    const PathSearchState& GetSearchState() const { return m_Search; }

    void LocateNearestPolygon(const Vector3f& centre, const Vector3f& halfExtents, const PathFilter& filter, PolygonRef* ref,
                              Vector3f* nearest) const;
    void CollectFilteredPolygons(const Vector3f& centre, const Vector3f& halfExtents, const PathFilter& filter, PolygonRef* refs,
                                 int* count, int maxRefs) const;
    NavMeshStatus NearestPointOnRef(PolygonRef ref, const Vector3f& pos, Vector3f& nearest) const;
    NavMeshStatus NearestBoundaryPoint(PolygonRef ref, const Vector3f& pos, Vector3f& nearest) const;
    NavMeshStatus HeightOnRef(PolygonRef ref, const Vector3f& localPos, float& height) const;
    NavMeshStatus SnapToSurface(Vector3f& point, PolygonRef ref, const Vector3f& pos) const;
    NavMeshStatus GetSurfaceUp(PolygonRef ref, Vector3f& up) const;
    NavMeshStatus GetSharedEdge(PolygonRef fromRef, PolygonRef toRef, Vector3f& left, Vector3f& right) const;
    bool IsRefClosed(PolygonRef ref) const;
    bool NearestPointInTile(const NavMeshTile& tile, const NavMeshPolygon& polygon, PolygonRef ref, const Vector3f& localPos,
                            Vector3f& nearest) const;

    // The sliced A* search (PathSearch.cpp): Begin, Step until the status is no longer in progress,
    // End (or EndFromExisting), Copy. Every search answers 0x80000004 at once when the pool or the
    // open list it needs could not be made.
    NavMeshStatus BeginPathSearch(PolygonRef startRef, PolygonRef endRef, const Vector3f& startPos, const Vector3f& endPos,
                                  const PathFilter& filter);
    NavMeshStatus StepPathSearch(int maxIterations, int* doneIterations);
    NavMeshStatus EndPathSearch(int& pathLength);
    NavMeshStatus EndPathSearchFromExisting(int& pathLength, const PolygonRef* existingPath, int existingCount);
    NavMeshStatus CopySearchPath(PolygonRef* refs, int& count, int maxRefs);

    // The corners an agent walks through along a corridor (PathCorners.cpp): flags 1 on the first,
    // 2 on the last, 4 where the path enters an off-mesh link. maxCorners must be at least 2.
    NavMeshStatus ComputeCorners(const Vector3f& startPos, const Vector3f& endPos, const PolygonRef* path, int pathSize, Vector3f* corners,
                                 uint8_t* cornerFlags, PolygonRef* cornerRefs, int& count, int maxCorners) const;
    int AppendLinkCrossings(int fromIndex, int toIndex, const PolygonRef* path, int n, const Vector3f& point, Vector3f* corners,
                            uint8_t* cornerFlags, PolygonRef* cornerRefs, int maxCorners) const;

    // Walks across the surface (SurfaceRaycast.cpp, SlideAlongSurface.cpp), in the start tile's
    // frame. The slide explores at most the small pool's polygons; maxVisited should be at least 1.
    NavMeshStatus SurfaceRaycast(PolygonRef startRef, const Vector3f& startPos, const Vector3f& endPos, const PathFilter& filter,
                                 RaycastResult& result, PolygonRef* path, int* pathCount, int maxPath) const;
    NavMeshStatus SlideAlongSurface(PolygonRef startRef, const Vector3f& startPos, const Vector3f& endPos, const PathFilter& filter,
                                    Vector3f& resultPos, PolygonRef* visited, int& visitedCount, int maxVisited);

    // The surroundings of a point (WallQueries.cpp). NearestWall reaching no wall gives the centre,
    // a distance of the square root of the largest float and a zero normal. Boundary segments are
    // six floats each in the polygon's tile frame.
    NavMeshStatus NearestWall(PolygonRef startRef, const Vector3f& centerPos, const PathFilter& filter, float& hitDist, Vector3f& hitPos,
                              Vector3f& hitNormal, uint32_t* hitFlags);
    NavMeshStatus GatherLocalPolygons(PolygonRef startRef, const Vector3f& centerPos, float radius, const PathFilter& filter,
                                      PolygonRef* refs, PolygonRef* parents, int& count, int maxRefs);
    NavMeshStatus GetBoundarySegments(PolygonRef ref, const PathFilter& filter, float* segments, PolygonRef* segmentRefs, int& count,
                                      int maxSegments) const;

private:
    void RelaxNeighbour(PolygonRef neighbour, PolygonRef previous, PolygonRef current, PathNode* currentNode);
    float AreaCost(PolygonRef ref) const;
    int ReverseChain(PathNode* last);
    NavMeshStatus NearestPoint(PolygonRef ref, const Vector3f& pos, Vector3f& nearest, bool onSurface) const;

    // The path search's heuristic of a main-pool node, found once a step: a polygon reached again
    // from another neighbour reuses it. Entries hold for the ref and the generation they were
    // made in; each Begin and each Step starts a new generation, as the mesh may change between.
    struct HeuristicEntry
    {
        PolygonRef ref;
        uint32_t generation;
        float heuristic;
    };
    bool NodeHeuristic(const PathNode* node, PolygonRef ref, float& heuristic);
    void NextHeuristicGeneration();

    const NavMesh* m_Mesh = nullptr;
    PathSearchState m_Search{};
    PathNodePool* m_SmallPool = nullptr;
    PathNodePool* m_MainPool = nullptr;
    PathNodeHeap* m_OpenList = nullptr;
    HeuristicEntry* m_Heuristics = nullptr; // one a main-pool node; none when it could not be had
    uint32_t m_HeuristicGeneration = 1;
    MemoryLabel m_Label;
};

// The collector of LocateNearestPolygon: slot 0 keeps the nearest polygon the centre lies beside
// (squared 3D distance), slot 1 the nearest it lies over (squared vertical distance).
class NearestOverBesideCollector final : public PolygonCollector
{
public:
    NearestOverBesideCollector(const NavMeshPathQuery& query, const PathFilter& filter, const Vector3f& centre)
        : m_Query(query)
        , m_Filter(filter)
        , m_Centre(centre)
    {
    }
    void Process(const NavMeshTile& tile, const PolygonRef* refs, const NavMeshPolygon* const* polygons, int count) override;

    PolygonRef GetRef(int slot) const { return m_Ref[slot]; }
    const Vector3f& GetPoint(int slot) const { return m_Point[slot]; } // in the polygon's tile frame
    float GetDistance(int slot) const { return m_Distance[slot]; }

private:
    const NavMeshPathQuery& m_Query;
    const PathFilter& m_Filter;
    Vector3f m_Centre;
    float m_Distance[2] = {3.4028235e38f, 3.4028235e38f};
    PolygonRef m_Ref[2] = {0, 0};
    Vector3f m_Point[2] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
};
} // namespace morix

#pragma once
// AgentBoundary: the walls around an agent, a small cache sorted nearest first that avoidance
// reads. Update recollects them from the polygons within range of a point (at most 16, and 18
// edges each); an edge is a wall where no polygon, or one the filter excludes, lies across it.
// Only the eight nearest walls within range stay, in world space.
//
// Threads: each boundary belongs to one agent; Update runs in the update's jobs with the job's own
// query.

#include <cfloat>
#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
class NavMeshPathQuery;
struct PathFilter;

struct AgentBoundary
{
    static constexpr int kMaxSegments = 8;
    static constexpr int kMaxPolygons = 16;
    static constexpr int kMaxSegmentsPerPolygon = 18;
    struct Segment
    {
        Vector3f a;
        Vector3f b;
        float distanceSq;
    };

    void Reset()
    {
        centre = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
        polygon = 0;
        range = 0.0f;
        segmentCount = 0;
    }
    // Polygon 0 empties the boundary.
    void Update(PolygonRef start, const Vector3f& position, NavMeshPathQuery& query, const PathFilter& filter, float collectRange);
    // The sorted insert: before the first entry at or above distanceSq, after an equal last one,
    // dropped when it would come after a full list's last entry.
    void AddSegment(const Vector3f& a, const Vector3f& b, float distanceSq);

    Vector3f centre = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    PolygonRef polygon = 0;
    float range = 0.0f;
    Segment segments[kMaxSegments] = {};
    int32_t segmentCount = 0;
};
} // namespace morix

/*
 * Collects the wall edges around a point and keeps the nearest ones sorted by squared distance in
 * the XZ plane. Update stores its inputs, empties the list, gathers the polygons in range, and
 * passes the walls it finds within range to AddSegment. AddSegment keeps the order at every
 * insert, so no sort follows and the list is usable at any moment.
 */
#include "Modules/AI/Crowd/AgentBoundary.h"

#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Queries/TileFrame.h"

namespace morix
{
void AgentBoundary::AddSegment(const Vector3f& a, const Vector3f& b, float distanceSq)
{
    int at;
    if (segmentCount == 0)
        at = 0;
    else if (distanceSq >= segments[segmentCount - 1].distanceSq)
    {
        if (segmentCount >= kMaxSegments)
            return;
        at = segmentCount;
    }
    else
    {
        at = 0;
        while (at < segmentCount && segments[at].distanceSq < distanceSq)
            ++at;
        // Highest index that takes a shifted entry. Into distances 1, 4, 9 a new 4 goes at 1:
        // entries 2 and 1 move to 3 and 2, giving 1, 4, 4, 9. In a full list this is 7, so the
        // farthest entry is overwritten.
        const int last = segmentCount < kMaxSegments ? segmentCount : kMaxSegments - 1;
        for (int k = last; k > at; --k)
            segments[k] = segments[k - 1];
    }
    segments[at] = Segment{a, b, distanceSq};
    if (segmentCount < kMaxSegments)
        ++segmentCount;
}

void AgentBoundary::Update(PolygonRef start, const Vector3f& position, NavMeshPathQuery& query, const PathFilter& filter,
                           float collectRange)
{
    if (start == 0)
    {
        Reset();
        return;
    }
    centre = position;
    range = collectRange;
    polygon = start;
    // Emptied before the steps that can fail, so a failure leaves no walls from the old position.
    segmentCount = 0;

    const NavMesh* mesh = query.GetMesh();
    const NavMeshTile* tile = nullptr;
    const NavMeshPolygon* startPolygon = nullptr;
    if (mesh == nullptr || NavMeshStatusFailed(mesh->ResolvePolygonRef(start, &tile, &startPolygon)))
        return;
    PolygonRef polygons[kMaxPolygons];
    int polygonCount = 0;
    if (NavMeshStatusFailed(
            query.GatherLocalPolygons(start, position, collectRange, filter, polygons, nullptr, polygonCount, kMaxPolygons)))
        return;
    const float rangeSq = collectRange * collectRange;
    float walls[kMaxSegmentsPerPolygon * 6];
    for (int p = 0; p < polygonCount; ++p)
    {
        int wallCount = 0;
        // Without neighbour refs the query answers the walls alone: edges with no polygon, or an
        // excluded one, across them.
        if (NavMeshStatusFailed(query.GetBoundarySegments(polygons[p], filter, walls, nullptr, wallCount, kMaxSegmentsPerPolygon)))
            continue;
        for (int k = 0; k < wallCount; ++k)
        {
            const float* w = walls + k * 6;
            const Vector3f a = TileIntoWorld(*tile, Vector3f(w[0], w[1], w[2]));
            const Vector3f b = TileIntoWorld(*tile, Vector3f(w[3], w[4], w[5]));
            float t;
            const float distanceSq = SegmentPointDistanceSqXZ(t, position, a, b);
            // A polygon in range can have edges beyond it, so each edge is tested.
            if (distanceSq > rangeSq)
                continue;
            AddSegment(a, b, distanceSq);
        }
    }
}
} // namespace morix

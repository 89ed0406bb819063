// The surface raycast of NavMeshPathQuery: a segment followed across polygon edges on XZ, in the
// start tile's frame, to its end, a wall or a neighbour the filter refuses.
#include <cmath>

#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Queries/TileFrame.h"

namespace morix
{
namespace
{
// Refs entered since t last grew; a segment lying along a shared edge can cross back and forth
// between its two polygons without progress, and re-entering one of these ends the walk.
constexpr int kStalledEntries = 16;

// Tells whether the point where the segment leaves the edge lies in the part of the edge this link
// spans. Inner links and links over the full range need no measuring.
bool LinkCoversCrossing(const PolyLink& link, const Vector3f& va, const Vector3f& vb, const Vector3f& start, const Vector3f& end,
                        float tmax)
{
    if (link.side == kPolyLinkInnerSide || (link.rangeMin == 0 && link.rangeMax == 255))
        return true;
    int axis;
    // Sides 0 and 4 are compared along z, sides 2 and 6 along x; links on other sides are refused.
    if (link.side == 0 || link.side == 4)
        axis = 2;
    else if (link.side == 2 || link.side == 6)
        axis = 0;
    else
        return false;
    const float a = va[axis], b = vb[axis];
    // The range counts in 255ths of the edge from va to vb. On an edge from 0 to 10, the range 51
    // to 102 covers 2 to 4.
    float lo = a + (b - a) * (float(link.rangeMin) / 255.0f);
    float hi = a + (b - a) * (float(link.rangeMax) / 255.0f);
    // An edge may run towards smaller coordinates, which puts the two ends in reverse order; the
    // test below needs lo first.
    if (lo > hi)
    {
        const float swap = lo;
        lo = hi;
        hi = swap;
    }
    const float crossing = start[axis] + (end[axis] - start[axis]) * tmax;
    return crossing >= lo && crossing <= hi;
}
} // namespace

// result.t is the fraction of the whole segment covered, 1 when the end is reached. A bad startRef
// returns a cleared result and a path count of 0. The filter is asked about polygons about to be
// entered, not about startRef.
NavMeshStatus NavMeshPathQuery::SurfaceRaycast(PolygonRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                               const PathFilter& filter, RaycastResult& result, PolygonRef* path, int* pathCount,
                                               int maxPath) const
{
    result = RaycastResult{};
    if (pathCount != nullptr)
        *pathCount = 0;
    const NavMeshTile* tile = m_Mesh != nullptr ? m_Mesh->TileOfRef(startRef) : nullptr;
    if (tile == nullptr)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    const Vector3f start = WorldIntoTile(*tile, startPos);
    const Vector3f end = WorldIntoTile(*tile, endPos);

    PolygonRef cur = startRef, prev = startRef;
    float t = 0.0f, costSum = 0.0f;
    int n = 0;
    NavMeshStatus status = kNavMeshStatusSuccess;
    PolygonRef stalled[kStalledEntries];
    int stalledCount = 0;
    Vector3f normal(0, 0, 0);
    for (;;)
    {
        Vector3f vertices[kNavMeshMaxPolygonVertices];
        const int nv = m_Mesh->GetPolygonShape(cur, vertices, nullptr, 0);
        float tmin = 0.0f, tmax = 0.0f;
        int entryEdge = -1, exitEdge = -1;
        const bool overlaps = nv > 0 && ClipSegmentToPolygonXZ(tmin, tmax, entryEdge, exitEdge, start, end, vertices, nv);
        // The polygon just entered cannot be followed, so the ray ends at the edge before it, with
        // t still at the last progress made.
        if (nv == 0 || (!overlaps && exitEdge != -1))
        {
            result.lastRef = prev;
            result.nextRef = cur;
            break;
        }
        // Only forward progress is charged, so a polygon touched at a corner costs nothing. With
        // area cost 1 up to t = 0.4 and 3 from there to 1, costSum is 0.4 + 1.8 = 2.2. Areas
        // outside the table cost 1.
        if (tmax > t)
        {
            const uint8_t area = m_Mesh->GetRefArea(cur);
            costSum += (tmax - t) * (area < kPathFilterAreaCount ? filter.areaCost[area] : 1.0f);
            t = tmax;
            stalledCount = 0;
        }
        // The count grows even when path is null. A full buffer only marks the status; the walk
        // goes on, so t and the normal do not depend on maxPath.
        if (n < maxPath)
        {
            if (path != nullptr)
                path[n] = cur;
            ++n;
        }
        else
            status |= kNavMeshBufferFull;
        if (exitEdge == -1)
        {
            t = 1.0f;
            result.lastRef = result.nextRef = cur;
            break;
        }

        const Vector3f& va = vertices[exitEdge];
        const Vector3f& vb = vertices[(exitEdge + 1) % nv];
        PolygonRef next = 0;
        for (const PolyLink* link = m_Mesh->FirstLinkOfRef(cur); link != nullptr; link = m_Mesh->GetNextLink(*link))
        {
            if (link->edge != exitEdge || IsOffMeshLinkRef(link->target))
                continue;
            if (LinkCoversCrossing(*link, va, vb, start, end, tmax))
            {
                next = link->target;
                break;
            }
        }
        // Both a bare wall and a refused neighbour stop the ray; nextRef is 0 for the first and
        // the refused polygon for the second.
        const bool blocked = next == 0 || (m_Mesh->GetRefFlags(next) & filter.includeMask) == 0;
        if (blocked)
        {
            const float dx = vb.x - va.x, dz = vb.z - va.z;
            const float lengthSq = dx * dx + dz * dz;
            if (lengthSq > 0.0f)
            {
                const float length = std::sqrt(lengthSq);
                // The edge direction turned a quarter in XZ: an edge from (0, 0) to (0, 2) gives
                // (1, 0, 0), which points into a clockwise polygon. An edge of no length leaves
                // the normal zero.
                normal = Vector3f(dz / length, 0.0f, -dx / length);
            }
            result.lastRef = cur;
            result.nextRef = next;
            break;
        }
        bool again = false;
        for (int k = 0; k < stalledCount; ++k)
            again = again || stalled[k] == next;
        // Ending here keeps the loop finite when t no longer grows. The normal stays zero, since
        // no wall was met.
        if (again || stalledCount == kStalledEntries)
        {
            result.lastRef = cur;
            result.nextRef = next;
            break;
        }
        stalled[stalledCount++] = cur;
        prev = cur;
        cur = next;
    }
    result.t = t;
    result.normal = TileDirectionIntoWorld(*tile, normal);
    // costSum is in fractions of the segment, so the world length turns it into a cost: 2.2 over a
    // length of 10 gives 22. A blocked ray is charged only up to t.
    result.pathCost = Magnitude(endPos - startPos) * costSum;
    if (pathCount != nullptr)
        *pathCount = n;
    return status;
}
} // namespace morix

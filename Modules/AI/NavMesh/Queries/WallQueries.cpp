// The surroundings of a point for NavMeshPathQuery: the nearest reachable wall (a Dijkstra search
// bounded by the best wall so far), the non-overlapping polygons around an agent, and the wall
// and portal segments of one polygon.
#include <cmath>

#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Queries/TileFrame.h"

namespace morix
{
namespace
{
constexpr int kWallSlotsPerEdge = 4;
constexpr int kGatherQueueSize = 48;
constexpr int kMaxEdgeIntervals = 16;
constexpr float kWallFarthest = 3.4028235e38f;

// One shared bit is enough: flags 6 pass mask 2. A mask of 0 refuses every polygon.
bool Passes(const NavMesh& mesh, PolygonRef ref, const PathFilter& filter) { return (mesh.GetRefFlags(ref) & filter.includeMask) != 0; }

// Separating axes in XZ: the edge normals of a, then of b.
bool OverlapXZ(const Vector3f* a, int na, const Vector3f* b, int nb)
{
    // Polygons that merely touch must not count as overlapping. With spans 0 to 1 and 1 to 2, bMin
    // = 1 exceeds 1 - 0.0001 and the axis separates them. The axes are not normalised, so the
    // slack in world units shrinks as the edge gets longer.
    constexpr float kTolerance = 1e-4f;
    for (int pass = 0; pass < 2; ++pass)
    {
        const Vector3f* edges = pass == 0 ? a : b;
        const int ne = pass == 0 ? na : nb;
        for (int i = 0, j = ne - 1; i < ne; j = i++)
        {
            const float ax = edges[i].z - edges[j].z, az = edges[j].x - edges[i].x;
            // The inverted start values let the first vertex set both ends. They also make an
            // empty polygon separate from one that has vertices.
            float aMin = kWallFarthest, aMax = -kWallFarthest, bMin = kWallFarthest, bMax = -kWallFarthest;
            for (int k = 0; k < na; ++k)
            {
                const float d = a[k].x * ax + a[k].z * az;
                aMin = std::fmin(aMin, d);
                aMax = std::fmax(aMax, d);
            }
            for (int k = 0; k < nb; ++k)
            {
                const float d = b[k].x * ax + b[k].z * az;
                bMin = std::fmin(bMin, d);
                bMax = std::fmax(bMax, d);
            }
            // One axis with a gap proves the polygons apart. For convex polygons, finding none
            // among all edge normals proves that they overlap.
            if (bMax < aMin + kTolerance || bMin > aMax - kTolerance)
                return false;
        }
    }
    return true;
}

// A stretch of one polygon edge in 255ths of its length, with the polygon behind it. The signed
// 16-bit ends leave room for the markers -1 and 256 that GetBoundarySegments adds; those markers
// carry ref 0.
struct EdgeInterval
{
    PolygonRef ref;
    int16_t min;
    int16_t max;
};

// Keeps the list ordered along the edge, given stretches that do not overlap. Adding 100 to 200 to
// a list of 0 to 100 and 200 to 255 passes the first entry, since 200 > 0, and stops at the
// second, since 200 > 200 fails.
void InsertInterval(EdgeInterval* list, int& count, PolygonRef ref, int16_t min, int16_t max)
{
    if (count >= kMaxEdgeIntervals)
        return;
    int at = 0;
    while (at < count && max > list[at].min)
        ++at;
    // Moving entries from the back keeps each one from being overwritten before it is copied.
    for (int k = count; k > at; --k)
        list[k] = list[k - 1];
    list[at] = EdgeInterval{ref, min, max};
    ++count;
}
} // namespace

// Each polygon taken from the open list first offers its closed edges as walls, then passes the
// search on through edges no farther than the best wall so far. hitFlags may be null and is
// written only when a wall is found.
NavMeshStatus NavMeshPathQuery::NearestWall(PolygonRef startRef, const Vector3f& centerPos, const PathFilter& filter, float& hitDist,
                                            Vector3f& hitPos, Vector3f& hitNormal, uint32_t* hitFlags)
{
    const NavMeshTile* tile = m_Mesh != nullptr ? m_Mesh->TileOfRef(startRef) : nullptr;
    if (tile == nullptr)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    if (m_MainPool == nullptr || m_OpenList == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    const Vector3f c = WorldIntoTile(*tile, centerPos);
    // With no wall reached the point stays the caller's; the centre is the neutral value.
    Vector3f localHit = c;
    m_MainPool->Reset();
    m_OpenList->Clear();
    PathNode* startNode = m_MainPool->Acquire(startRef);
    if (startNode == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    startNode->pos = c;
    startNode->cost = 0.0f;
    startNode->total = 0.0f;
    // Open with no parent index, which marks the root; other nodes store their parent's pool index
    // plus one.
    startNode->parentWord = kPathNodeOpen;
    m_OpenList->Push(startNode);
    // The squared distance to the best wall also serves as the search radius, so it starts
    // unbounded and shrinks as walls are found.
    float radiusSqr = kWallFarthest;
    float edgeNormalX = 0.0f, edgeNormalZ = 0.0f;
    NavMeshStatus status = kNavMeshStatusSuccess;

    Vector3f vertices[kNavMeshMaxPolygonVertices];
    PolygonRef neighbours[kNavMeshMaxPolygonVertices * kWallSlotsPerEdge];
    while (!m_OpenList->Empty())
    {
        PathNode* current = m_OpenList->Pop();
        current->parentWord = (current->parentWord & ~kPathNodeOpen) | kPathNodeClosed;
        const uint32_t parentIndex = current->parentWord & kPathNodeParentMask;
        const PolygonRef parentRef = parentIndex != 0 ? m_MainPool->NodeAt(parentIndex - 1)->ref : 0;
        const int nv = m_Mesh->GetPolygonShape(current->ref, vertices, neighbours, kWallSlotsPerEdge);
        if (nv == 0)
            continue;
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            const PolygonRef* slots = neighbours + j * kWallSlotsPerEdge;
            bool open = false;
            // A single neighbour that passes the filter makes the whole edge open, even if others
            // on the same edge are refused.
            for (int k = 0; k < kWallSlotsPerEdge && slots[k] != 0 && !open; ++k)
                open = Passes(*m_Mesh, slots[k], filter);
            if (open)
                continue;
            float s;
            const float d = SegmentPointDistanceSqXZ(s, c, vertices[j], vertices[i]);
            // Equal distances take the later edge. The flags reported are those of the polygon the
            // wall belongs to, not of a refused neighbour behind it.
            if (d <= radiusSqr)
            {
                if (hitFlags != nullptr)
                    *hitFlags = m_Mesh->GetRefFlags(current->ref);
                radiusSqr = d;
                localHit = vertices[j] * (1.0f - s) + vertices[i] * s;
                // The edge turned a quarter in XZ and left at its own length; it points into a
                // clockwise polygon and is normalised only after the search.
                edgeNormalX = vertices[i].z - vertices[j].z;
                edgeNormalZ = vertices[j].x - vertices[i].x;
            }
        }
        // This pass runs after all walls of the polygon have been measured, so it already works
        // with the tightened radius.
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            const PolygonRef* slots = neighbours + j * kWallSlotsPerEdge;
            for (int k = 0; k < kWallSlotsPerEdge && slots[k] != 0; ++k)
            {
                const PolygonRef n = slots[k];
                if (n == parentRef || IsOffMeshLinkRef(n))
                    continue;
                float s;
                // With a wall found at distance 2 the limit is 4, so an edge at distance 3, which
                // gives 9, is not crossed.
                if (SegmentPointDistanceSqXZ(s, c, vertices[j], vertices[i]) > radiusSqr)
                    continue;
                if (!Passes(*m_Mesh, n, filter))
                    continue;
                PathNode* node = m_MainPool->Acquire(n);
                if (node == nullptr)
                {
                    // Running out of nodes does not stop the search, but the status tells the
                    // caller that some polygons were not looked at.
                    status |= kNavMeshNodesExhausted;
                    continue;
                }
                if ((node->parentWord & kPathNodeClosed) != 0)
                    continue;
                if ((node->parentWord >> 24) < 0x40)
                    node->pos = (vertices[j] + vertices[i]) * 0.5f;
                // Path length is summed over straight steps between node positions, starting from
                // the centre: a step of 3 followed by one of 4 gives 7.
                const float total = current->total + Magnitude(node->pos - current->pos);
                const uint32_t parentWord = uint32_t(m_MainPool->IndexOf(current)) + 1;
                if ((node->parentWord & kPathNodeOpen) == 0)
                {
                    node->ref = n;
                    node->parentWord = kPathNodeOpen | parentWord;
                    node->total = total;
                    m_OpenList->Push(node);
                }
                else if (total < node->total)
                {
                    node->ref = n;
                    node->parentWord = kPathNodeOpen | parentWord;
                    node->total = total;
                    m_OpenList->Modify(node);
                }
            }
        }
    }

    const float gx = c.x - localHit.x, gz = c.z - localHit.z;
    Vector3f normal(0, 0, 0);
    const float edgeLength = std::sqrt(edgeNormalX * edgeNormalX + edgeNormalZ * edgeNormalZ);
    // When the centre stands clear of the wall on its inner side, the normal points from the hit
    // to the centre, which differs from the edge normal at a corner. With the hit at (0, 0), edge
    // normal (1, 0) and centre (3, 4), it is (0.6, 0, 0.8). On the wall itself g could be zero, so
    // the edge normal is used instead.
    if (edgeNormalX * gx + edgeNormalZ * gz > 1e-4f)
    {
        const float g = std::sqrt(gx * gx + gz * gz);
        normal = Vector3f(gx / g, 0.0f, gz / g);
    }
    else if (edgeLength > 1e-5f)
        normal = Vector3f(edgeNormalX / edgeLength, 0.0f, edgeNormalZ / edgeLength);
    // With no wall found this is the root of kWallFarthest, about 1.8e19, together with a zero
    // normal; callers can tell the case by that huge distance.
    hitDist = std::sqrt(radiusSqr);
    hitNormal = TileDirectionIntoWorld(*tile, normal);
    hitPos = TileIntoWorld(*tile, localHit);
    return status;
}

// Spreads from startRef through links whose shared edge touches the circle, and keeps a polygon
// only if it overlaps none already kept. refs and parents run in parallel, with startRef first and
// parent 0; parents may be null. startRef is taken without asking the filter.
NavMeshStatus NavMeshPathQuery::GatherLocalPolygons(PolygonRef startRef, const Vector3f& centerPos, float radius, const PathFilter& filter,
                                                    PolygonRef* refs, PolygonRef* parents, int& count, int maxRefs)
{
    count = 0;
    if (m_Mesh == nullptr || startRef == 0 || !m_Mesh->IsLiveRef(startRef))
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    if (m_SmallPool == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    m_SmallPool->Reset();
    PathNode* startNode = m_SmallPool->Acquire(startRef);
    startNode->parentWord = kPathNodeClosed;
    PathNode* queue[kGatherQueueSize];
    int queueCount = 0;
    queue[queueCount++] = startNode;
    const float radiusSqr = radius * radius;

    int n = 0;
    NavMeshStatus status = kNavMeshStatusSuccess;
    // Without room for even the start, the status is marked and the walk still runs, but nothing
    // is written.
    if (maxRefs < 1)
        status |= kNavMeshBufferFull;
    else
    {
        refs[0] = startRef;
        if (parents != nullptr)
            parents[0] = 0;
        n = 1;
    }

    Vector3f candidate[kNavMeshMaxPolygonVertices];
    Vector3f other[kNavMeshMaxPolygonVertices];
    while (queueCount > 0)
    {
        // Taking from the front keeps the order breadth-first, so polygons fewer links away from
        // the start are kept ahead of those behind them.
        PathNode* current = queue[0];
        for (int k = 1; k < queueCount; ++k)
            queue[k - 1] = queue[k];
        --queueCount;
        const PolygonRef curRef = current->ref;
        for (const PolyLink* link = m_Mesh->FirstLinkOfRef(curRef); link != nullptr; link = m_Mesh->GetNextLink(*link))
        {
            const PolygonRef target = link->target;
            if (target == 0 || IsOffMeshLinkRef(target))
                continue;
            PathNode* node = m_SmallPool->Acquire(target);
            if (node == nullptr || (node->parentWord & kPathNodeClosed) != 0)
                continue;
            if (!Passes(*m_Mesh, target, filter))
                continue;
            Vector3f va, vb;
            if (NavMeshStatusFailed(GetSharedEdge(curRef, target, va, vb)))
                continue;
            // The shared edge comes back in world space; the centre is measured in the same frame.
            float s;
            if (SegmentPointDistanceSqXZ(s, centerPos, va, vb) > radiusSqr)
                continue;
            // Closing comes before the overlap test, so a polygon rejected there is not tried
            // again from another neighbour.
            node->parentWord = (node->parentWord & kPathNodeOpen) | kPathNodeClosed | (uint32_t(m_SmallPool->IndexOf(current)) + 1);

            const int nc = m_Mesh->GetPolygonShape(target, candidate, nullptr, 0);
            bool overlaps = false;
            for (int r = 0; r < n && !overlaps; ++r)
            {
                bool linked = false;
                // Kept polygons that the current one links to are exempt from the overlap test;
                // the others are compared by shape.
                for (const PolyLink* own = m_Mesh->FirstLinkOfRef(curRef); own != nullptr && !linked; own = m_Mesh->GetNextLink(*own))
                    linked = own->target == refs[r];
                if (linked)
                    continue;
                const int no = m_Mesh->GetPolygonShape(refs[r], other, nullptr, 0);
                overlaps = OverlapXZ(candidate, nc, other, no);
            }
            // A rejected polygon is not queued either, so the walk does not continue through it.
            if (overlaps)
                continue;
            if (n < maxRefs)
            {
                refs[n] = target;
                if (parents != nullptr)
                    parents[n] = curRef;
                ++n;
            }
            else
                status |= kNavMeshBufferFull;
            // With the queue full the polygon may already be in refs, but its own links are not
            // followed.
            if (queueCount < kGatherQueueSize)
                queue[queueCount++] = node;
        }
    }
    count = n;
    return status;
}

// Writes six floats per segment, so segments needs room for 6 * maxSegments. With segmentRefs
// null, openings to polygons the filter accepts are left out; with it, they are written along with
// the ref behind them.
NavMeshStatus NavMeshPathQuery::GetBoundarySegments(PolygonRef ref, const PathFilter& filter, float* segments, PolygonRef* segmentRefs,
                                                    int& count, int maxSegments) const
{
    // A ref that does not resolve leaves every output, count included, as it was.
    const NavMeshTile* tile = nullptr;
    const NavMeshPolygon* polygon = nullptr;
    if (m_Mesh == nullptr || IsOffMeshLinkRef(ref) || NavMeshStatusFailed(m_Mesh->ResolvePolygonRef(ref, &tile, &polygon)))
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    count = 0;
    int n = 0;
    NavMeshStatus status = kNavMeshStatusSuccess;
    // Both kinds of edge write through here, so the capacity check stands in one place. Past
    // maxSegments the status is marked and count stays at the number written; segment 2 begins at
    // float 12.
    auto emit = [&](const Vector3f& a, const Vector3f& b, PolygonRef segmentRef) {
        if (n >= maxSegments)
        {
            status |= kNavMeshBufferFull;
            return;
        }
        float* out = segments + n * 6;
        out[0] = a.x;
        out[1] = a.y;
        out[2] = a.z;
        out[3] = b.x;
        out[4] = b.y;
        out[5] = b.z;
        if (segmentRefs != nullptr)
            segmentRefs[n] = segmentRef;
        ++n;
    };
    const int nv = polygon->vertexCount;
    const PolygonRef base = m_Mesh->TileBaseRef(tile);
    for (int i = 0, j = nv - 1; i < nv; j = i++)
    {
        const Vector3f& vj = tile->vertices[polygon->vertices[j]];
        const Vector3f& vi = tile->vertices[polygon->vertices[i]];
        // The code for the edge from vertex j to vertex i: the border bit sends it to the links, 0
        // means no neighbour, and other values are a polygon index in this tile plus one.
        const uint16_t code = polygon->neighbours[j];
        if ((code & kNavMeshBorderEdge) != 0)
        {
            EdgeInterval intervals[kMaxEdgeIntervals];
            int intervalCount = 0;
            for (const PolyLink* link = m_Mesh->FirstLinkOfRef(ref); link != nullptr; link = m_Mesh->GetNextLink(*link))
            {
                if (link->edge != j || link->target == 0 || IsOffMeshLinkRef(link->target))
                    continue;
                const NavMeshTile* targetTile = nullptr;
                const NavMeshPolygon* targetPolygon = nullptr;
                // A link whose target is gone or refused adds no interval, so its stretch of the
                // edge comes out as wall.
                if (NavMeshStatusFailed(m_Mesh->ResolvePolygonRef(link->target, &targetTile, &targetPolygon)) ||
                    (targetPolygon->flags & filter.includeMask) == 0)
                    continue;
                InsertInterval(intervals, intervalCount, link->target, int16_t(link->rangeMin), int16_t(link->rangeMax));
            }
            // The two markers close off the ends of the edge so that the loop finds the gaps there
            // too. A single link over 51 to 102 yields wall from 0 to 0.2, an opening from 0.2 to
            // 0.4 and wall from 0.4 to 1. With no links, the whole edge is one wall.
            InsertInterval(intervals, intervalCount, 0, -1, 0);
            InsertInterval(intervals, intervalCount, 0, 255, 256);
            for (int k = 1; k < intervalCount; ++k)
            {
                if (segmentRefs != nullptr && intervals[k].ref != 0)
                {
                    const float t0 = float(intervals[k].min) / 255.0f, t1 = float(intervals[k].max) / 255.0f;
                    emit(vj + (vi - vj) * t0, vj + (vi - vj) * t1, intervals[k].ref);
                }
                // Intervals that meet leave no wall between them: 0 to 100 followed by 100 to 255
                // gives two openings and nothing else.
                if (intervals[k - 1].max != intervals[k].min)
                {
                    const float t0 = float(intervals[k - 1].max) / 255.0f, t1 = float(intervals[k].min) / 255.0f;
                    emit(vj + (vi - vj) * t0, vj + (vi - vj) * t1, 0);
                }
            }
            continue;
        }
        PolygonRef neighbourRef = 0;
        if (code != 0)
        {
            // Code 5 means polygon 4. The index is checked against the polygon count before the
            // polygon's flags are read.
            const uint32_t index = uint32_t(code - 1);
            const bool passes = index < uint32_t(tile->header->polygonCount) && (tile->polygons[index].flags & filter.includeMask) != 0;
            if (segmentRefs == nullptr)
            {
                if (passes)
                    continue;
            }
            else
                neighbourRef = base | PolygonRef(index);
        }
        emit(vj, vi, neighbourRef);
    }
    count = n;
    return status;
}
} // namespace morix

/*
 * Answers point and edge questions about one NavMesh and manages the scratch memory that the path
 * searches use. A ref is first sorted into off-mesh link or tile polygon; links are answered from
 * their entry's end points, polygons by resolving the tile, moving the position into its frame and
 * bringing the result back out. The outline test on XZ and the detail-triangle heights are the two
 * building blocks: the nearest-point functions combine them, while the height and snapping
 * functions use the heights alone. Setup has to come before the queries, since they read m_Mesh
 * without testing it.
 */
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

#include <cstring>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
// Starting value for minimum searches, so that the first ordinary distance replaces it.
constexpr float kLargestFloat = 3.4028235e38f;
// Fixed, unlike the main pool, whose size the caller chooses in Setup. It also bounds how many
// polygons SlideAlongSurface can explore.
constexpr int kSmallPoolNodes = 64;
constexpr int kSmallPoolBuckets = 32;

// World to tile coordinates. A tile without a transform already stores world coordinates, so the
// point passes through unchanged. Otherwise the inverse matrix is built on each call, which is why
// callers convert once and reuse the result. Position and rotation carry no scale, so distances
// measured in tile coordinates equal world distances.
Vector3f IntoTile(const NavMeshTile& tile, const Vector3f& world)
{
    if (tile.hasTransform == 0)
        return world;
    Matrix4x4f inverse;
    inverse.SetTRInverse(tile.position, tile.rotation);
    return inverse.MultiplyPoint3(world);
}

// The inverse of IntoTile; a point must leave through the same tile it entered by.
Vector3f OutOfTile(const NavMeshTile& tile, const Vector3f& local)
{
    if (tile.hasTransform == 0)
        return local;
    Matrix4x4f transform;
    transform.SetTR(tile.position, tile.rotation);
    return transform.MultiplyPoint3(local);
}

// a × (1 − t) + b × t, the form the queries' points are specified in.
Vector3f Mix(const Vector3f& a, const Vector3f& b, float t) { return a * (1.0f - t) + b * t; }

// The outline test on XZ: whether p lies over the polygon (crossing parity) and, when not, the
// nearest outline point (the first edge with the smallest distance).
bool OverPolygon(const NavMeshTile& tile, const NavMeshPolygon& polygon, const Vector3f& p, Vector3f& nearest)
{
    const int n = polygon.vertexCount;
    Vector3f v[kNavMeshMaxPolygonVertices];
    for (int k = 0; k < n; ++k)
        v[k] = tile.vertices[polygon.vertices[k]];
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        // An edge counts when its ends lie on different sides of p.z and it crosses that line at
        // an x beyond p.x. The first condition also keeps the division from meeting an edge of
        // constant z. For the square (0,0) to (4,4) and p = (1,1), the edge at x = 4 toggles and
        // the edge at x = 0 does not: one crossing, inside.
        if ((v[i].z > p.z) != (v[j].z > p.z) && p.x < (v[j].x - v[i].x) * (p.z - v[i].z) / (v[j].z - v[i].z) + v[i].x)
            inside = !inside;
    }
    if (inside)
        return true;
    float best = kLargestFloat, bestT = 0.0f;
    int bestEdge = 0;
    for (int k = 0; k < n; ++k)
    {
        float t;
        const float d = SegmentPointDistanceSqXZ(t, p, v[k], v[(k + 1) % n]);
        // Edge 0 is taken unconditionally, and the strict comparison lets the earlier edge keep a
        // tie, for instance at a shared corner.
        if (k == 0 || d < best)
        {
            best = d;
            bestT = t;
            bestEdge = k;
        }
    }
    // The mix covers y as well, so the point carries the outline's height there, not that of p.
    nearest = Mix(v[bestEdge], v[(bestEdge + 1) % n], bestT);
    return false;
}

// Presents a polygon's surface as triangles whether or not it has stored detail. It holds
// references only, so it must not outlive the tile's arrays.
struct DetailTriangleView
{
    const NavMeshTile& tile;
    const NavMeshPolygon& polygon;
    const PolygonDetailRange& range;

    // Without stored triangles, a polygon of n vertices gives a fan of n - 2, so 5 vertices make 3
    // triangles; below 3 vertices there are none and the callers' loops do not run.
    int Count() const { return range.triangleCount > 0 ? range.triangleCount : (polygon.vertexCount >= 3 ? polygon.vertexCount - 2 : 0); }
    void Get(int t, Vector3f out[3]) const
    {
        if (range.triangleCount == 0)
        {
            // All fan triangles share vertex 0: t = 1 gives vertices 0, 2 and 3.
            out[0] = tile.vertices[polygon.vertices[0]];
            out[1] = tile.vertices[polygon.vertices[t + 1]];
            out[2] = tile.vertices[polygon.vertices[t + 2]];
            return;
        }
        const PolygonDetailTriangle& triangle = tile.detailTriangles[range.triangleBase + uint32_t(t)];
        for (int k = 0; k < 3; ++k)
        {
            // Indices below vertexCount name the polygon's own corners; the rest count on into its
            // detail vertices. With 5 corners, index 4 is the last corner and index 6 is
            // detailVertices[vertexBase + 1].
            const uint16_t index = triangle.indices[k];
            out[k] = index < polygon.vertexCount ? tile.vertices[polygon.vertices[index]]
                                                 : tile.detailVertices[range.vertexBase + index - polygon.vertexCount];
        }
    }
};
} // namespace

// Triangles are tried in stored order and the first hit ends the search. On false, callers go on
// to DetailEdgeHeight.
bool DetailTriangleHeight(const NavMeshTile& tile, int polygonIndex, const Vector3f& localPos, float& height)
{
    const DetailTriangleView view{tile, tile.polygons[polygonIndex], tile.detailRanges[polygonIndex]};
    for (int t = 0; t < view.Count(); ++t)
    {
        Vector3f v[3];
        view.Get(t, v);
        if (TriangleHeightAtPointXZ(height, localPos, v[0], v[1], v[2]))
            return true;
    }
    return false;
}

// The fallback for points that no detail triangle covers, such as those on or beyond the outline.
// Distance is measured on XZ alone, so the height of localPos has no influence. A polygon without
// triangles yields the largest float.
float DetailEdgeHeight(const NavMeshTile& tile, int polygonIndex, const Vector3f& localPos)
{
    const DetailTriangleView view{tile, tile.polygons[polygonIndex], tile.detailRanges[polygonIndex]};
    float best = kLargestFloat, height = kLargestFloat;
    constexpr int kEdges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (int t = 0; t < view.Count(); ++t)
    {
        Vector3f v[3];
        view.Get(t, v);
        for (const auto& edge : kEdges)
        {
            float s;
            const float d = SegmentPointDistanceSqXZ(s, localPos, v[edge[0]], v[edge[1]]);
            // Strict, so among equally near edges the first met in kEdges order decides the
            // height; reordering the table can change results on ties.
            if (d < best)
            {
                best = d;
                // s runs from the edge's first vertex to its second: heights 1 and 3 with s = 0.25
                // give 1.5.
                height = v[edge[0]].y + (v[edge[1]].y - v[edge[0]].y) * s;
            }
        }
    }
    return height;
}

void NavMeshPathQuery::Setup(const NavMesh* mesh, int maxNodes)
{
    // SetupChecked overwrites the pointers without freeing what they held, so earlier memory has
    // to go first. This makes a repeated Setup on the same object possible.
    Teardown();
    std::memset(static_cast<void*>(&m_Search), 0, sizeof(m_Search));
    SetupChecked(mesh, maxNodes);
}

// Builds in order of need and stops at the first failure that matters. What was already made stays
// in place for Teardown to release. Call it on an object that holds no memory yet; Setup sees to
// that.
NavMeshStatus NavMeshPathQuery::SetupChecked(const NavMesh* mesh, int maxNodes)
{
    m_Mesh = mesh;
    // Returns either a fully set up pool or null. When the pool's own Setup fails, the object is
    // destroyed and its memory returned, so no half-built pool reaches the members.
    auto makePool = [&](int nodes, int buckets) -> PathNodePool* {
        void* memory = MORIX_MALLOC_MAY_FAIL(m_Label, sizeof(PathNodePool), 16);
        if (memory == nullptr)
            return nullptr;
        PathNodePool* pool = new (memory) PathNodePool();
        if (!pool->Setup(nodes, buckets, m_Label))
        {
            pool->~PathNodePool();
            MORIX_FREE(m_Label, memory);
            return nullptr;
        }
        return pool;
    };
    m_SmallPool = makePool(kSmallPoolNodes, kSmallPoolBuckets);
    if (m_SmallPool == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    // With no nodes asked for, the query has just the small pool, and the main pool, open list and
    // heuristic entries stay null.
    if (maxNodes == 0)
        return kNavMeshStatusSuccess;
    // Node indices are 16 bits with 0xFFFF as the null index.
    if (maxNodes < 0 || maxNodes >= 0xFFFF)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    // The smallest power of two not below maxNodes / 4, in integer division: 100 nodes give 25 and
    // so 32 buckets, 2048 give 512, and fewer than 8 give 1.
    int buckets = 1;
    while (buckets < maxNodes / 4)
        buckets *= 2;
    m_MainPool = makePool(maxNodes, buckets);
    if (m_MainPool == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    // The open list gets the same capacity as the main pool, so there is room for each of its
    // nodes.
    void* memory = MORIX_MALLOC_MAY_FAIL(m_Label, sizeof(PathNodeHeap), 16);
    if (memory != nullptr)
    {
        m_OpenList = new (memory) PathNodeHeap();
        if (!m_OpenList->Setup(maxNodes, m_Label))
        {
            m_OpenList->~PathNodeHeap();
            MORIX_FREE(m_Label, memory);
            m_OpenList = nullptr;
        }
    }
    if (m_OpenList == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    // Last and only a saving: without it every reach of a polygon measures its outline again.
    m_Heuristics = static_cast<HeuristicEntry*>(MORIX_MALLOC_MAY_FAIL(m_Label, sizeof(HeuristicEntry) * size_t(maxNodes), 8));
    if (m_Heuristics != nullptr)
        std::memset(static_cast<void*>(m_Heuristics), 0, sizeof(HeuristicEntry) * size_t(maxNodes));
    // The zeroed entries carry generation 0, so starting at 1 keeps them from passing as current.
    m_HeuristicGeneration = 1;
    return kNavMeshStatusSuccess;
}

// Releases whatever exists and clears each pointer, so it works after a partial setup and may run
// again, as it does when Setup is followed by the destructor.
void NavMeshPathQuery::Teardown()
{
    if (m_Heuristics != nullptr)
    {
        MORIX_FREE(m_Label, m_Heuristics);
        m_Heuristics = nullptr;
    }
    for (PathNodePool** pool : {&m_SmallPool, &m_MainPool})
    {
        if (*pool == nullptr)
            continue;
        (*pool)->Teardown();
        (*pool)->~PathNodePool();
        MORIX_FREE(m_Label, *pool);
        *pool = nullptr;
    }
    if (m_OpenList != nullptr)
    {
        // The heap gives up its own storage before its destructor runs and the memory holding it
        // is freed.
        m_OpenList->Teardown();
        m_OpenList->~PathNodeHeap();
        MORIX_FREE(m_Label, m_OpenList);
        m_OpenList = nullptr;
    }
}

// One conversion serves the whole batch, because a batch holds polygons of one tile. Each polygon
// passing the mask competes in one slot only, chosen by the outline test.
void NearestOverBesideCollector::Process(const NavMeshTile& tile, const PolygonRef* refs, const NavMeshPolygon* const* polygons, int count)
{
    const Vector3f centre = IntoTile(tile, m_Centre);
    for (int i = 0; i < count; ++i)
    {
        if ((polygons[i]->flags & m_Filter.includeMask) == 0)
            continue;
        // Preset to the centre, which OverPolygon leaves alone when the centre lies over the
        // polygon.
        Vector3f candidate = centre;
        const int slot = OverPolygon(tile, *polygons[i], centre, candidate) ? 1 : 0;
        float height = candidate.y;
        m_Query.HeightOnRef(refs[i], candidate, height);
        candidate.y = height;
        // Over a polygon just the height differs: a centre at 2 above a surface at 1.5 gives 0.25.
        // Beside it the sideways distance counts too. Both are squared, and vertical means the
        // tile's own y axis.
        const float d = slot == 1 ? (centre.y - candidate.y) * (centre.y - candidate.y) : SqrMagnitude(candidate - centre);
        if (m_Distance[slot] > d)
        {
            m_Distance[slot] = d;
            m_Ref[slot] = refs[i];
            m_Point[slot] = candidate;
        }
    }
}

// ref receives 0 when nothing qualifies, while nearest is then left untouched, so callers should
// test ref before using the point. Either pointer may be null.
void NavMeshPathQuery::LocateNearestPolygon(const Vector3f& centre, const Vector3f& halfExtents, const PathFilter& filter, PolygonRef* ref,
                                            Vector3f* nearest) const
{
    NearestOverBesideCollector collector(*this, filter, centre);
    CollectPolygonsInBox(*m_Mesh, filter.agentTypeID, centre, halfExtents, collector);
    PolygonRef answer = 0;
    Vector3f point(0, 0, 0);
    // Slot 1 last: a polygon the centre lies over wins when its surface point is in the box.
    for (int slot = 0; slot < 2; ++slot)
    {
        const PolygonRef candidate = collector.GetRef(slot);
        const NavMeshTile* tile = candidate != 0 ? m_Mesh->TileOfRef(candidate) : nullptr;
        if (tile == nullptr)
            continue;
        const Vector3f world = OutOfTile(*tile, collector.GetPoint(slot));
        const Vector3f low = centre - halfExtents, high = centre + halfExtents;
        // The collector is handed polygons by their bounds, so the point found may still lie
        // outside the box. With a centre at height 0 and a half extent of 1, a surface 1.5 below
        // is refused here and the answer from slot 0 stands. The limits themselves count as
        // inside.
        if (world.x >= low.x && world.x <= high.x && world.y >= low.y && world.y <= high.y && world.z >= low.z && world.z <= high.z)
        {
            answer = candidate;
            point = world;
        }
    }
    if (ref != nullptr)
        *ref = answer;
    if (answer != 0 && nearest != nullptr)
        *nearest = point;
}

// refs needs room for maxRefs entries; the order is that in which the box query delivers the
// polygons.
void NavMeshPathQuery::CollectFilteredPolygons(const Vector3f& centre, const Vector3f& halfExtents, const PathFilter& filter,
                                               PolygonRef* refs, int* count, int maxRefs) const
{
    FlagFilterCollector collector(filter.includeMask, refs, maxRefs);
    CollectPolygonsInBox(*m_Mesh, filter.agentTypeID, centre, halfExtents, collector);
    if (count != nullptr)
        *count = collector.GetCount();
}

// Returns true when localPos lies over the polygon, and nearest is then localPos with its own
// height; otherwise nearest is on the outline.
bool NavMeshPathQuery::NearestPointInTile(const NavMeshTile& tile, const NavMeshPolygon& polygon, PolygonRef, const Vector3f& localPos,
                                          Vector3f& nearest) const
{
    nearest = localPos;
    return OverPolygon(tile, polygon, localPos, nearest);
}

// Shared by NearestPointOnRef and NearestBoundaryPoint, which differ in onSurface. Without it, a
// point over the polygon keeps its own height and one beside takes the outline's; with it, the
// height comes from the detail surface. nearest is written on success only.
NavMeshStatus NavMeshPathQuery::NearestPoint(PolygonRef ref, const Vector3f& pos, Vector3f& nearest, bool onSurface) const
{
    if (IsOffMeshLinkRef(ref))
    {
        const OffMeshLinkEntry* entry = m_Mesh->GetOffMeshLinkEntry(ref);
        if (entry == nullptr)
            return kNavMeshStatusFailure | kNavMeshBadArgument;
        // A link counts as usable here only when both ends are attached to something.
        if (entry->ends[0].attachment == 0 || entry->ends[1].attachment == 0)
            return kNavMeshStatusFailure;
        const float d0 = SqrMagnitude(pos - entry->ends[0].segmentA);
        const float d1 = SqrMagnitude(pos - entry->ends[1].segmentA);
        // A tie goes to the second end, as the comparison is strict.
        nearest = d0 < d1 ? entry->ends[0].segmentA : entry->ends[1].segmentA;
        return kNavMeshStatusSuccess;
    }
    const NavMeshTile* tile = nullptr;
    const NavMeshPolygon* polygon = nullptr;
    if (NavMeshStatusFailed(m_Mesh->ResolvePolygonRef(ref, &tile, &polygon)))
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    const Vector3f local = IntoTile(*tile, pos);
    Vector3f point;
    // The return value is not needed, since point is filled in both cases.
    NearestPointInTile(*tile, *polygon, ref, local, point);
    if (onSurface)
    {
        float height = point.y;
        HeightOnRef(ref, point, height);
        point.y = height;
    }
    nearest = OutOfTile(*tile, point);
    return kNavMeshStatusSuccess;
}

NavMeshStatus NavMeshPathQuery::NearestPointOnRef(PolygonRef ref, const Vector3f& pos, Vector3f& nearest) const
{
    return NearestPoint(ref, pos, nearest, true);
}

NavMeshStatus NavMeshPathQuery::NearestBoundaryPoint(PolygonRef ref, const Vector3f& pos, Vector3f& nearest) const
{
    return NearestPoint(ref, pos, nearest, false);
}

// Takes tile coordinates for a polygon, unlike its public neighbours that take world positions.
// For a link the position is compared directly with the end points.
NavMeshStatus NavMeshPathQuery::HeightOnRef(PolygonRef ref, const Vector3f& localPos, float& height) const
{
    if (IsOffMeshLinkRef(ref))
    {
        const OffMeshLinkEntry* entry = m_Mesh->GetOffMeshLinkEntry(ref);
        if (entry == nullptr)
            return kNavMeshStatusFailure | kNavMeshBadArgument;
        const Vector3f& a = entry->ends[0].segmentA;
        const Vector3f& b = entry->ends[1].segmentA;
        const float d0 = Magnitude(localPos - a), d1 = Magnitude(localPos - b);
        // Two coinciding link points leave no proportion: the first one's height.
        const float t = d0 + d1 > 0.0f ? d0 / (d0 + d1) : 0.0f;
        // The height is shared out by distance to the two ends: heights 0 and 4 with distances 1
        // and 3 give t = 0.25 and a height of 1.
        height = a.y * (1.0f - t) + b.y * t;
        return kNavMeshStatusSuccess;
    }
    const NavMeshTile* tile = nullptr;
    const NavMeshPolygon* polygon = nullptr;
    if (NavMeshStatusFailed(m_Mesh->ResolvePolygonRef(ref, &tile, &polygon)))
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    const int index = int(GetRefPolygonIndex(ref));
    if (!DetailTriangleHeight(*tile, index, localPos, height))
        height = DetailEdgeHeight(*tile, index, localPos);
    return kNavMeshStatusSuccess;
}

// For a polygon this changes only the height in the tile's frame. XZ is not pulled onto the
// outline, so a point beside the polygon stays beside it and takes the height of the nearest
// detail edge. On failure point equals pos.
NavMeshStatus NavMeshPathQuery::SnapToSurface(Vector3f& point, PolygonRef ref, const Vector3f& pos) const
{
    point = pos;
    if (IsOffMeshLinkRef(ref))
    {
        const OffMeshLinkEntry* entry = m_Mesh->GetOffMeshLinkEntry(ref);
        if (entry == nullptr)
            return kNavMeshStatusFailure | kNavMeshBadArgument;
        // Works from the middle of each end's segment, where HeightOnRef and NearestPoint use
        // segmentA. The result is placed on the line between the two middles, in proportion to the
        // distances.
        const Vector3f m0 = (entry->ends[0].segmentA + entry->ends[0].segmentB) * 0.5f;
        const Vector3f m1 = (entry->ends[1].segmentA + entry->ends[1].segmentB) * 0.5f;
        const float d0 = Magnitude(pos - m0), d1 = Magnitude(pos - m1);
        const float t = d0 + d1 > 0.0f ? d0 / (d1 + d0) : 0.0f;
        point = Mix(m0, m1, t);
        return kNavMeshStatusSuccess;
    }
    const NavMeshTile* tile = nullptr;
    const NavMeshPolygon* polygon = nullptr;
    if (NavMeshStatusFailed(m_Mesh->ResolvePolygonRef(ref, &tile, &polygon)))
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    const Vector3f local = IntoTile(*tile, pos);
    const int index = int(GetRefPolygonIndex(ref));
    float height;
    if (!DetailTriangleHeight(*tile, index, local, height))
        height = DetailEdgeHeight(*tile, index, local);
    point = OutOfTile(*tile, Vector3f(local.x, height, local.z));
    return kNavMeshStatusSuccess;
}

NavMeshStatus NavMeshPathQuery::GetSurfaceUp(PolygonRef ref, Vector3f& up) const
{
    if (IsOffMeshLinkRef(ref))
    {
        const OffMeshLinkEntry* entry = m_Mesh->GetOffMeshLinkEntry(ref);
        if (entry == nullptr)
            return kNavMeshStatusFailure | kNavMeshBadArgument;
        up = entry->up;
        return kNavMeshStatusSuccess;
    }
    const NavMeshTile* tile = m_Mesh->TileOfRef(ref);
    if (tile == nullptr)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    const Quaternionf& q = tile->rotation;
    // The y axis turned by the unit quaternion q, which is the second column of its rotation
    // matrix. Identity gives (0, 1, 0); a quarter turn about x, with x = w = 0.7071, gives (0, 0,
    // 1).
    up = Vector3f(2.0f * (q.x * q.y - q.z * q.w), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.x * q.w));
    return kNavMeshStatusSuccess;
}

// The edge comes from the link that leads from fromRef to toRef, so the direction matters: left
// and right follow the vertex order of fromRef's polygon or the link end's segment. With an
// off-mesh link involved, a missing connection is a plain failure; between polygons it is also a
// bad argument.
NavMeshStatus NavMeshPathQuery::GetSharedEdge(PolygonRef fromRef, PolygonRef toRef, Vector3f& left, Vector3f& right) const
{
    if (IsOffMeshLinkRef(fromRef) || IsOffMeshLinkRef(toRef))
    {
        const PolyLink* link = m_Mesh->FirstLinkOfRef(fromRef);
        while (link != nullptr && link->target != toRef)
            link = m_Mesh->GetNextLink(*link);
        if (link == nullptr)
            return kNavMeshStatusFailure;
        const OffMeshLinkEntry* entry = m_Mesh->GetOffMeshLinkEntry(IsOffMeshLinkRef(fromRef) ? fromRef : toRef);
        // In this branch link->edge selects one of the entry's two ends, so values above 1 cannot
        // be used as an index.
        if (entry == nullptr || link->edge > 1)
            return kNavMeshStatusFailure;
        const Vector3f& a = entry->ends[link->edge].segmentA;
        const Vector3f& b = entry->ends[link->edge].segmentB;
        if (link->rangeMin == 0 && link->rangeMax == 255)
        {
            left = a;
            right = b;
        }
        else
        {
            // The range marks the usable part of the segment in 255ths: 51 to 204 on a segment
            // from x = 0 to x = 10 leaves x = 2 to x = 8.
            left = Mix(a, b, std::fmax(0.0f, float(link->rangeMin) / 255.0f));
            right = Mix(a, b, std::fmin(1.0f, float(link->rangeMax) / 255.0f));
        }
        return kNavMeshStatusSuccess;
    }
    const NavMeshTile* fromTile = nullptr;
    const NavMeshPolygon* fromPolygon = nullptr;
    const NavMeshTile* toTile = nullptr;
    const NavMeshPolygon* toPolygon = nullptr;
    if (NavMeshStatusFailed(m_Mesh->ResolvePolygonRef(fromRef, &fromTile, &fromPolygon)) ||
        NavMeshStatusFailed(m_Mesh->ResolvePolygonRef(toRef, &toTile, &toPolygon)))
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    const PolyLink* link = m_Mesh->FirstLinkOfRef(fromRef);
    while (link != nullptr && link->target != toRef)
        link = m_Mesh->GetNextLink(*link);
    if (link == nullptr || link->edge >= fromPolygon->vertexCount)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    const int v = link->edge;
    const Vector3f va = fromTile->vertices[fromPolygon->vertices[v]];
    // The modulo closes the outline: the last edge runs back to vertex 0.
    const Vector3f vb = fromTile->vertices[fromPolygon->vertices[(v + 1) % fromPolygon->vertexCount]];
    left = va;
    right = vb;
    // Inner links span the complete edge and their range is ignored; for other sides a partial
    // range narrows it as above.
    if (link->side != kPolyLinkInnerSide && !(link->rangeMin == 0 && link->rangeMax == 255))
    {
        left = Mix(va, vb, std::fmax(0.0f, float(link->rangeMin) / 255.0f));
        right = Mix(va, vb, std::fmin(1.0f, float(link->rangeMax) / 255.0f));
    }
    // Vertices and mixes are in fromTile's frame until here, so that tile's transform applies even
    // when toRef lies in another tile.
    left = OutOfTile(*fromTile, left);
    right = OutOfTile(*fromTile, right);
    return kNavMeshStatusSuccess;
}

// False means not closed or not reached at all, and also that there is no main pool. The answer
// describes whatever the main pool holds at the moment.
bool NavMeshPathQuery::IsRefClosed(PolygonRef ref) const
{
    if (m_MainPool == nullptr)
        return false;
    const PathNode* node = m_MainPool->Lookup(ref);
    // The closed mark is a bit inside parentWord, so it has to be masked out rather than compared
    // with the whole word.
    return node != nullptr && (node->parentWord & kPathNodeClosed) != 0;
}
} // namespace morix

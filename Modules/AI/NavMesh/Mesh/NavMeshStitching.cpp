// Tile border stitching of NavMesh: a border edge is matched against the facing tile's border
// edges as height profiles taken from the detail mesh, so tiles whose border vertices differ a
// little still connect while a floor and a ceiling that overlap in plan do not.
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

#include <algorithm>
#include <cmath>

#include "Modules/AI/Geometry/Geometry2D.h"

namespace morix
{
namespace
{
// Upper limit of a finished profile: GetEdgeHeightProfile thins to this count, and the profile
// buffers on both sides of a match are sized by it.
constexpr int kMaxProfilePoints = 16;
constexpr int kMaxCollectedPoints = 64;
constexpr int kMaxBorderResults = 4;

// One point of a profile while it is being collected; t is its place along the edge in plan, 0 at
// the first vertex and 1 at the second, and serves as the sort key.
struct ProfileEntry
{
    float t;
    Vector3f point;
};

struct BorderPair
{
    float u;
    float h;
};

// Border pairs (u along the border, height) with u increasing.
void ProjectProfileToBorder(BorderPair* pairs, const Vector3f* points, int count, int side)
{
    for (int i = 0; i < count; ++i)
    {
        if (side == 0 || side == 4)
            pairs[i] = BorderPair{points[i].z, points[i].y};
        else if (side == 2 || side == 6)
            pairs[i] = BorderPair{points[i].x, points[i].y};
        else
            pairs[i] = BorderPair{0.0f, 0.0f};
    }
    // An edge may run either way along its border, so a falling profile is turned round; the
    // segment matching relies on rising u. A single point, as AlongBorder passes, is left as it
    // is.
    if (count > 0 && !(pairs[count - 1].u > pairs[0].u))
        std::reverse(pairs, pairs + count);
}

BorderPair AlongBorder(const Vector3f& point, int side)
{
    BorderPair pair;
    ProjectProfileToBorder(&pair, &point, 1, side);
    return pair;
}

// Linear height at u; a and b must differ in u. FindBorderPolygons ensures this by asking for lo
// <= hi first, which needs segments at least 0.02 long. From (u 2, h 1) to (u 4, h 2), u = 3 gives
// 1 + 1 * 0.5 = 1.5.
float HeightOnSegment(const BorderPair& a, const BorderPair& b, float u) { return a.h + (b.h - a.h) * ((u - a.u) / (b.u - a.u)); }

// The coordinate across the border, which stays constant along it: x for sides 0 and 4, z for the
// others. It is the counterpart of the u that ProjectProfileToBorder picks.
float BorderCoordinate(const Vector3f& point, int side) { return side == 0 || side == 4 ? point.x : point.z; }

// Clamped into [0, 1]; a NaN becomes 0, so that the 8-bit range is always defined.
float Clamp01(float t) { return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; }
} // namespace

// Collects the edge's two ends and the detail vertices lying on it, ordered from first to second
// vertex, then thins them to maxPoints. The points buffer must hold at least two entries even if
// maxPoints is smaller. On failure count is 0, which is what FindBorderPolygons tests instead of
// the status.
NavMeshStatus NavMesh::GetEdgeHeightProfile(const NavMeshTile& tile, int polygonIndex, int edgeIndex, Vector3f* points, int& count,
                                            int maxPoints) const
{
    const NavMeshPolygon& polygon = tile.polygons[polygonIndex];
    const PolygonDetailRange& range = tile.detailRanges[polygonIndex];
    const Vector3f a = tile.vertices[polygon.vertices[edgeIndex]];
    const Vector3f b = tile.vertices[polygon.vertices[(edgeIndex + 1) % polygon.vertexCount]];
    ProfileEntry entries[kMaxCollectedPoints];
    int entryCount = 0;
    entries[entryCount++] = ProfileEntry{0.0f, a};
    if (range.vertexCount > 0)
    {
        const float dx = b.x - a.x;
        const float dz = b.z - a.z;
        const float lengthSq = dx * dx + dz * dz;
        // An edge shorter than 0.01 in plan would make the division for t meaningless. The negated
        // comparison also turns away a NaN length. Edges without detail vertices skip this test
        // and yield just their two ends.
        if (!(lengthSq >= 0.0001f))
        {
            count = 0;
            return kNavMeshStatusFailure;
        }
        // Stops one entry early so that the closing end point still has a slot.
        for (int k = 0; k < range.vertexCount && entryCount < kMaxCollectedPoints - 1; ++k)
        {
            const Vector3f& p = tile.detailVertices[range.vertexBase + k];
            const float t = (dx * (p.x - a.x) + dz * (p.z - a.z)) / lengthSq;
            // Vertices at the very ends would repeat a or b, so they are left out; the negated
            // form drops a NaN as well.
            if (!(t >= 0.0001f && t <= 0.9999f))
                continue;
            const float ox = a.x + t * dx - p.x;
            const float oz = a.z + t * dz - p.z;
            // Keeps vertices within 0.01 of the edge in plan, whatever their height. On an edge
            // from (0, 0) to (4, 0), a vertex at (1, 0.005) has t = 0.25 and a squared offset of
            // 0.000025 and is kept; at (1, 0.02) it is 0.0004 and is dropped.
            if (ox * ox + oz * oz <= 0.0001f)
                entries[entryCount++] = ProfileEntry{t, p};
        }
        // Detail vertices come in storage order, not edge order. Entry 0 is the start point and
        // stays out of the sort; the end point is appended afterwards.
        std::stable_sort(entries + 1, entries + entryCount, [](const ProfileEntry& l, const ProfileEntry& r) { return l.t < r.t; });
    }
    entries[entryCount++] = ProfileEntry{1.0f, b};
    // With a limit below two, the loop below would reach a profile with no inner point left and
    // remove the end point.
    if (maxPoints < 2)
        maxPoints = 2;
    // Each pass drops the inner point that lies closest to the line between its two neighbours, so
    // the shape changes least. Distances are worked out again every pass because a removal changes
    // the neighbours. The ends are not candidates.
    while (entryCount > maxPoints)
    {
        int removed = 1;
        float smallest = 0.0f;
        for (int i = 1; i < entryCount - 1; ++i)
        {
            float t;
            const float d = SegmentPointDistanceSq(t, entries[i].point, entries[i - 1].point, entries[i + 1].point);
            if (i == 1 || d < smallest)
            {
                smallest = d;
                removed = i;
            }
        }
        std::copy(entries + removed + 1, entries + entryCount, entries + removed);
        --entryCount;
    }
    for (int i = 0; i < entryCount; ++i)
        points[i] = entries[i].point;
    count = entryCount;
    return kNavMeshStatusSuccess;
}

// Finds the target tile's polygons whose edges on targetSide meet the given profile. Result k goes
// to refs[k], and its overlap to intervals[2k] and intervals[2k + 1] as coordinates along the
// border, not as edge fractions. Returns the number of results.
int NavMesh::FindBorderPolygons(const Vector3f* points, int pointCount, int targetTileIndex, int targetSide, PolygonRef* refs,
                                float* intervals, float tolerance, int maxCount) const
{
    // A profile that could not be taken has 0 points and ends here, since a segment needs two.
    if (targetTileIndex < 0 || uint32_t(targetTileIndex) >= m_TileCapacity || m_Tiles[targetTileIndex].header == nullptr || pointCount < 2)
        return 0;
    const NavMeshTile& target = m_Tiles[targetTileIndex];
    BorderPair source[kMaxCollectedPoints];
    pointCount = std::min(pointCount, kMaxCollectedPoints);
    ProjectProfileToBorder(source, points, pointCount, targetSide);
    float sourceMin = source[0].u, sourceMax = source[0].u;
    for (int i = 1; i < pointCount; ++i)
    {
        sourceMin = std::fmin(sourceMin, source[i].u);
        sourceMax = std::fmax(sourceMax, source[i].u);
    }
    const float border = BorderCoordinate(points[0], targetSide);
    const float toleranceSq = tolerance * tolerance;
    const uint16_t code = uint16_t(kNavMeshBorderEdge | uint16_t(targetSide));
    const PolygonRef base = TileBaseRef(&target);
    int found = 0;
    const NavMeshPolygon* polygons = target.polygons;
    // The target's border edges of that side, in polygon and edge order.
    const uint32_t first = target.borderEdgeStart[(targetSide & 7) / 2], last = target.borderEdgeStart[(targetSide & 7) / 2 + 1];
    int connectedPolygon = -1;
    for (uint32_t entry = first; entry < last; ++entry)
    {
        // Unpacks what AddTile stored: polygon index times 8 plus edge index. An entry of 43 is
        // polygon 5, edge 3.
        const int p = int(target.borderEdges[entry] >> 3);
        const int j = int(target.borderEdges[entry] & 7);
        // One result per target polygon: its other edges are not looked at once it connected.
        if (p == connectedPolygon)
            continue;
        const NavMeshPolygon& polygon = polygons[p];
        bool connected = false;
        {
            if (polygon.neighbours[j] != code)
                continue;
            const Vector3f& firstVertex = target.vertices[polygon.vertices[j]];
            // Both edges must lie on the same border line, within 0.01; otherwise their u ranges
            // could overlap although the edges are apart.
            if (!(std::fabs(BorderCoordinate(firstVertex, targetSide) - border) <= 0.01f))
                continue;
            // Every profile point lies within 0.01 of the edge, and a connection needs an overlap
            // of 0.02: an edge whose ends stay clear of the source's span cannot connect, and its
            // profile is not taken (the results do not change).
            const BorderPair ends[2] = {AlongBorder(firstVertex, targetSide),
                                        AlongBorder(target.vertices[polygon.vertices[(j + 1) % polygon.vertexCount]], targetSide)};
            if (std::fmax(ends[0].u, ends[1].u) < sourceMin + 0.005f || std::fmin(ends[0].u, ends[1].u) > sourceMax - 0.005f)
                continue;
            Vector3f profile[kMaxProfilePoints];
            int profileCount = 0;
            GetEdgeHeightProfile(target, p, j, profile, profileCount, kMaxProfilePoints);
            if (profileCount == 0)
                continue;
            BorderPair other[kMaxProfilePoints];
            ProjectProfileToBorder(other, profile, profileCount, targetSide);
            for (int s = 0; s + 1 < pointCount && !connected; ++s)
            {
                for (int t = 0; t + 1 < profileCount; ++t)
                {
                    // The overlap is shrunk by 0.01 at each end, so edges that merely touch at a
                    // corner do not connect. Spans 0 to 4 and 3.99 to 8 give lo = 4.00 and hi =
                    // 3.99 and are skipped; 3 to 8 gives 3.01 to 3.99.
                    const float lo = std::max(source[s].u, other[t].u) + 0.01f;
                    const float hi = std::min(source[s + 1].u, other[t + 1].u) - 0.01f;
                    if (!(lo <= hi))
                        continue;
                    const float dlo = HeightOnSegment(other[t], other[t + 1], lo) - HeightOnSegment(source[s], source[s + 1], lo);
                    const float dhi = HeightOnSegment(other[t], other[t + 1], hi) - HeightOnSegment(source[s], source[s + 1], hi);
                    // Connects when the height difference changes sign, so the surfaces cross, or
                    // when it is within tolerance at either end. With a tolerance of 0.2,
                    // differences of 0.5 and -0.3 connect, as do 0.5 and 0.15, while 3 and 2.5 do
                    // not.
                    if (dlo * dhi < 0.0f || dlo * dlo <= toleranceSq || dhi * dhi <= toleranceSq)
                    {
                        connected = true;
                        break;
                    }
                }
            }
            if (!connected)
                continue;
            // The caller's arrays are full, so the whole search ends; LinkBorderEdge has room for
            // 4 and links no further polygon.
            if (found >= maxCount)
                break;
            refs[found] = base | PolygonRef(p);
            // The interval is the overlap of the two whole edges, not just of the segments that
            // connected. It relies on both profiles rising in u, so that first and last are the
            // extremes.
            intervals[found * 2] = std::max(source[0].u, other[0].u);
            intervals[found * 2 + 1] = std::min(source[pointCount - 1].u, other[profileCount - 1].u);
            ++found;
            connectedPolygon = p;
        }
    }
    return found;
}

// Adds links in one direction, from tileIndex to the target; AddTile calls it a second time with
// the tiles exchanged for the way back.
void NavMesh::LinkTileBorder(int tileIndex, int targetTileIndex, int side, float tolerance)
{
    if (m_Tiles[tileIndex].header == nullptr || m_Tiles[targetTileIndex].header == nullptr)
        return;
    // One side walks that side's border edges; every side (-1) walks them all in polygon order.
    const NavMeshTile& tile = m_Tiles[tileIndex];
    if (side >= 0)
    {
        // Sides are 0, 2, 4 and 6, and half the side selects one of the four ranges in
        // borderEdgeStart.
        if (side > 6 || (side & 1) != 0)
            return;
        for (uint32_t entry = tile.borderEdgeStart[side / 2]; entry < tile.borderEdgeStart[side / 2 + 1]; ++entry)
            LinkBorderEdge(tileIndex, int(tile.borderEdges[entry] >> 3), int(tile.borderEdges[entry] & 7), targetTileIndex, tolerance);
        return;
    }
    for (int p = 0; p < tile.header->polygonCount; ++p)
        for (int j = 0; j < tile.polygons[p].vertexCount; ++j)
            if ((tile.polygons[p].neighbours[j] & kNavMeshBorderEdge) != 0)
                LinkBorderEdge(tileIndex, p, j, targetTileIndex, tolerance);
}

void NavMesh::LinkBorderEdge(int tileIndex, int p, int j, int targetTileIndex, float tolerance)
{
    const NavMeshPolygon& polygon = m_Tiles[tileIndex].polygons[p];
    const int edgeSide = polygon.neighbours[j] & 0xFF;
    Vector3f profile[kMaxProfilePoints];
    int profileCount = 0;
    GetEdgeHeightProfile(m_Tiles[tileIndex], p, j, profile, profileCount, kMaxProfilePoints);
    PolygonRef refs[kMaxBorderResults];
    float intervals[kMaxBorderResults * 2];
    // Adding 4 modulo 8 gives the facing side: 0 becomes 4, and 6 becomes 2.
    const int found =
        FindBorderPolygons(profile, profileCount, targetTileIndex, (edgeSide + 4) & 7, refs, intervals, tolerance, kMaxBorderResults);
    const Vector3f a = m_Tiles[tileIndex].vertices[polygon.vertices[j]];
    const Vector3f b = m_Tiles[tileIndex].vertices[polygon.vertices[(j + 1) % polygon.vertexCount]];
    for (int k = 0; k < found; ++k)
    {
        const int link = AllocLinkSlot();
        if (link < 0)
            continue;
        float t0, t1;
        if (edgeSide == 0 || edgeSide == 4)
        {
            t0 = (intervals[k * 2] - a.z) / (b.z - a.z);
            t1 = (intervals[k * 2 + 1] - a.z) / (b.z - a.z);
        }
        else
        {
            t0 = (intervals[k * 2] - a.x) / (b.x - a.x);
            t1 = (intervals[k * 2 + 1] - a.x) / (b.x - a.x);
        }
        // An edge running towards smaller coordinates yields its fractions in reverse. With a.z =
        // 4, b.z = 0 and the interval 1 to 3, t0 = 0.75 and t1 = 0.25; swapped, they are stored as
        // 63 and 191.
        if (t1 < t0)
            std::swap(t0, t1);
        t0 = Clamp01(t0);
        t1 = Clamp01(t1);
        int* first = &m_Tiles[tileIndex].firstLinks[p];
        // The new link becomes the head of the polygon's list and carries the former head as its
        // successor.
        m_Links[link] = PolyLink{refs[k], *first, uint8_t(j), uint8_t(edgeSide), uint8_t(int(t0 * 255.0f)), uint8_t(int(t1 * 255.0f))};
        *first = link;
    }
}

// Accepts a negative or out-of-range target and does nothing then, but tileIndex must be a valid
// slot, as it is used unchecked.
void NavMesh::LinkTileBorderIfSameSurface(int tileIndex, int targetTileIndex, int side, float tolerance)
{
    if (targetTileIndex < 0 || uint32_t(targetTileIndex) >= m_TileCapacity || m_Tiles[targetTileIndex].header == nullptr)
        return;
    if (m_Tiles[tileIndex].surfaceID == m_Tiles[targetTileIndex].surfaceID)
        LinkTileBorder(tileIndex, targetTileIndex, side, tolerance);
}
} // namespace morix

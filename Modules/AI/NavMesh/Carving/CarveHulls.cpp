/*
 * Works out where one obstacle cuts one tile. BuildTileCarveHulls marks the polygons whose boxes
 * touch the obstacle's box, CollectPatches turns them into one hull per linked patch, and
 * GatherPolygon clips their detail triangles by the obstacle's planes so that polygons with
 * nothing left inside can be dropped. The remaining points are flattened to x and z, and
 * BuildHullPlanes wraps them in a convex outline with a vertical plane per edge. Points, obstacle
 * box and planes are relative to the tile centre; the header's bounds are not and are shifted
 * before use.
 */
#include "Modules/AI/NavMesh/Carving/CarveHulls.h"

#include <algorithm>
#include <cmath>

#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/NavMesh/Carving/ObstaclePlanes.h"

namespace morix
{
namespace
{
// Touching boxes overlap.
bool BoxesOverlap(const Vector3f& aMin, const Vector3f& aMax, const Vector3f& bMin, const Vector3f& bMax)
{
    return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y && aMin.z <= bMax.z && bMin.z <= aMax.z;
}

// Height is not compared, so a triangle well above or below the obstacle can pass; clipping by the
// planes settles those.
bool BoxesMeetXZ(const TriangleTreeNode& node, const MinMaxAABB& box)
{
    return node.boundsMin.x <= box.m_Max.x && box.m_Min.x <= node.boundsMax.x && node.boundsMin.z <= box.m_Max.z &&
           box.m_Min.z <= node.boundsMax.z;
}

// Builds the box from the polygon's detail vertices, heights included. A box can touch where the
// surface does not, so a yes here only nominates the polygon and GatherPolygon decides.
bool PolygonTouches(const CarveTileGeometry& geometry, int polygon, const MinMaxAABB& box)
{
    const CarvePolyRange& range = geometry.ranges[polygon];
    if (range.vertexCount <= 0)
        return false;
    Vector3f lo = geometry.vertices[range.vertexBase], hi = lo;
    for (int i = 1; i < range.vertexCount; ++i)
    {
        lo = Min(lo, geometry.vertices[range.vertexBase + i]);
        hi = Max(hi, geometry.vertices[range.vertexBase + i]);
    }
    return BoxesOverlap(lo, hi, box.m_Min, box.m_Max);
}

// The polygons that touch the box, in patches linked through touched inner neighbours, each in
// the order a stack pops them.
void CollectPatches(dynamic_array<CarveHull>& hulls, const dynamic_array<uint8_t>& touched, const NavMeshPolygon* polygons,
                    int polygonCount, int& found)
{
    dynamic_array<uint8_t> taken(kMemTempAlloc);
    taken.resize_initialized(size_t(polygonCount), 0);
    dynamic_array<int32_t> stack(kMemTempAlloc);
    stack.reserve(1);
    for (int start = 0; start < polygonCount; ++start)
    {
        if (!touched[start] || taken[start])
            continue;
        CarveHull& hull = hulls.emplace_back();
        taken[start] = 1;
        stack.push_back(start);
        while (!stack.empty())
        {
            const int32_t polygon = stack.back();
            stack.pop_back();
            hull.polys.push_back(polygon);
            const NavMeshPolygon& p = polygons[polygon];
            const int edges = std::min<int>(p.vertexCount, kNavMeshMaxPolygonVertices);
            for (int k = 0; k < edges; ++k)
            {
                // Read as signed, a neighbour entry is an inner polygon's index plus one when
                // positive: 5 leads to polygon 4. Zero and entries with the top bit set (0x8001
                // reads as -32767) do not link polygons within the tile and end the patch at this
                // edge.
                const int16_t code = int16_t(p.neighbours[k]);
                if (code <= 0)
                    continue;
                const int neighbour = code - 1;
                if (neighbour < polygonCount && touched[neighbour] && !taken[neighbour])
                {
                    // Marked when pushed rather than when popped; a polygon reachable from two
                    // neighbours would otherwise be stacked, and listed in the hull, twice.
                    taken[neighbour] = 1;
                    stack.push_back(neighbour);
                }
            }
        }
        ++found;
    }
}

// Clips a batch of triangles by the obstacle's prism and adds what is left, seen from above, to
// the points; true when anything was left.
bool ClipBatch(const CarveTileGeometry& geometry, const CarvePolyRange& range, const int* triangles, int count,
               const dynamic_array<CarvePlane>& planes, dynamic_array<Vector3f>& polygon, dynamic_array<Vector2f>& points)
{
    bool met = false;
    for (int t = 0; t < count; ++t)
    {
        // A triangle takes four 16-bit entries, the first three being vertex numbers counted from
        // the polygon's own vertexBase. With triangleBase 10, triangle 2 starts at entry 48.
        const uint16_t* indices = &geometry.triangles[size_t(range.triangleBase + triangles[t]) * 4];
        polygon.clear();
        for (int k = 0; k < 3; ++k)
            polygon.push_back(geometry.vertices[range.vertexBase + indices[k]]);
        // The result replaces the input in the same array; an empty one means that the triangle
        // lies outside the prism.
        ClipPolygonByPlanes(polygon, planes, polygon);
        if (polygon.empty())
            continue;
        met = true;
        for (const Vector3f& v : polygon)
            points.push_back(Vector2f(v.x, v.z));
    }
    return met;
}

// Whether any of the polygon's triangles reaches into the prism; their clipped points are added.
bool GatherPolygon(const CarveTileGeometry& geometry, int polygon, const dynamic_array<CarvePlane>& planes, const MinMaxAABB& box,
                   dynamic_array<Vector3f>& scratch, dynamic_array<Vector2f>& points)
{
    const CarvePolyRange& range = geometry.ranges[polygon];
    constexpr int kBatch = 32;
    int batch[kBatch];
    int count = 0;
    bool met = false;
    // Collects triangle numbers and clips them whenever 32 are waiting. The partly filled last
    // batch is left for the check after the loops: 40 triangles give one batch of 32 here and one
    // of 8 there.
    auto take = [&](int triangle) {
        batch[count++] = triangle;
        if (count == kBatch)
        {
            met |= ClipBatch(geometry, range, batch, count, planes, scratch, points);
            count = 0;
        }
    };
    if (range.treeNodeCount <= 0)
    {
        for (int t = 0; t < range.triangleCount; ++t)
            take(t);
    }
    else
    {
        // Walks the tree without a stack, as its nodes lie parent first. A negative index marks an
        // inner node and holds the size of its subtree, so a miss at position 3 with index -5
        // resumes at position 8. A leaf holds its triangle's number and is stepped over singly.
        for (int position = 0; position < range.treeNodeCount;)
        {
            const TriangleTreeNode& node = geometry.treeNodes[range.treeNodeBase + position];
            if (!BoxesMeetXZ(node, box))
            {
                position += node.index < 0 ? -node.index : 1;
                continue;
            }
            ++position;
            if (node.index >= 0)
                take(node.index);
        }
    }
    if (count > 0)
        met |= ClipBatch(geometry, range, batch, count, planes, scratch, points);
    return met;
}

// Turns a patch's clipped points into the hull's side planes. Fewer than three outline points
// enclose no area, so the polygon list is emptied to make the hull carve nothing.
void BuildHullPlanes(CarveHull& hull, dynamic_array<Vector2f>& points, const NavMeshTileHeader& header, const Vector3f& tileCentre,
                     float simplifyTolerance)
{
    dynamic_array<Vector2f> outline(kMemTempAlloc);
    ConvexHull2D(points, outline);
    Vector2f lo = outline.empty() ? Vector2f(0, 0) : outline[0], hi = lo;
    for (const Vector2f& p : outline)
    {
        lo = Vector2f(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi = Vector2f(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    // Signed gaps between the outline's box and the tile's four borders. With the tile centre at x
    // = 10 and its minimum at 7, the border is at -3; an outline reaching -2.995 is 0.005 away,
    // whose square 0.000025 is below 0.0001, so the outline keeps its points unsimplified.
    const float sides[4] = {lo.x - (header.boundsMin.x - tileCentre.x), lo.y - (header.boundsMin.z - tileCentre.z),
                            hi.x - (header.boundsMax.x - tileCentre.x), hi.y - (header.boundsMax.z - tileCentre.z)};
    bool awayFromBorder = true;
    for (float d : sides)
        awayFromBorder &= d * d >= 1e-4f;
    if (awayFromBorder)
        SimplifyOutline(outline, simplifyTolerance);
    const size_t n = outline.size();
    if (n < 3)
    {
        hull.polys.clear();
        return;
    }
    hull.planes.clear();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& p = outline[i];
        const Vector2f& next = outline[(i + 1) % n];
        const float dx = next.x - p.x, dz = next.y - p.y;
        const float length = std::sqrt(dx * dx + dz * dz);
        // An edge this short has no dependable direction, and dividing by its length could blow up
        // the normal.
        if (length <= 1e-5f)
            continue;
        // The normal is the edge direction turned a quarter in the xz plane, and the distance
        // makes the plane zero along the edge. From (0, 1) to (2, 1) the normal is (0, 0, 1) and
        // the distance -1.
        const Vector3f normal(-dz / length, 0, dx / length);
        hull.planes.push_back({normal, -(normal.x * p.x + normal.z * p.y)});
    }
}
} // namespace

// True means only that some polygon's box was met. All new hulls may still end with empty polygon
// lists, so callers have to look at each list.
bool BuildTileCarveHulls(dynamic_array<CarveHull>& hulls, const dynamic_array<CarvePlane>& obstaclePlanes, const MinMaxAABB& obstacleBox,
                         const CarveTileGeometry& geometry, const NavMeshTileHeader& header, const NavMeshPolygon* polygons,
                         float simplifyTolerance, const Vector3f& tileCentre)
{
    const int polygonCount = std::min<int>(header.polygonCount, int(geometry.ranges.size()));
    dynamic_array<uint8_t> touched(kMemTempAlloc);
    touched.resize_initialized(size_t(std::max(polygonCount, 0)), 0);
    int touchedCount = 0;
    for (int p = 0; p < polygonCount; ++p)
        if (PolygonTouches(geometry, p, obstacleBox))
        {
            touched[p] = 1;
            ++touchedCount;
        }
    // Hulls already in the list are left alone; the work below starts at this index.
    const size_t first = hulls.size();
    // Every patch holds at least one touched polygon, so the touched count bounds the number of
    // hulls appended.
    hulls.reserve(first + size_t(touchedCount));
    int found = 0;
    CollectPatches(hulls, touched, polygons, polygonCount, found);
    if (found == 0)
        return false;

    dynamic_array<Vector2f> points(kMemTempAlloc);
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    for (size_t h = first; h < hulls.size(); ++h)
    {
        CarveHull& hull = hulls[h];
        points.clear();
        points.reserve(32);
        for (size_t g = 0; g < hull.polys.size();)
        {
            if (GatherPolygon(geometry, hull.polys[g], obstaclePlanes, obstacleBox, scratch, points))
            {
                ++g;
                continue;
            }
            // Nothing of it lies inside: the last entry takes its place and is examined next.
            hull.polys[g] = hull.polys.back();
            hull.polys.pop_back();
        }
        if (points.empty())
        {
            hull.polys.clear();
            continue;
        }
        BuildHullPlanes(hull, points, header, tileCentre, simplifyTolerance);
    }
    return true;
}
} // namespace morix

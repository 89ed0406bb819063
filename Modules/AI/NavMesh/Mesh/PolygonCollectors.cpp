#include "Modules/AI/NavMesh/Mesh/PolygonCollectors.h"

#include <cmath>
#include <cstdint>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ⌊v⌋ as the tile range takes it (truncation of v − 0.99999994 below 0), saturated to the int range.
int TileCoordinate(float v)
{
    const float floored = v >= 0.0f ? v : v - 0.99999994f;
    if (!(floored > -2147483520.0f))
        return INT32_MIN;
    if (!(floored < 2147483520.0f))
        return INT32_MAX;
    return int(floored);
}

// A quantised box coordinate: the float saturated into 16 bits before it becomes an integer.
int Quantise(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value < 65535.0f ? int(value) : 65535;
}

size_t GridCellLowerBound(const dynamic_array<NavMeshTileGridEntry>& grid, int tileX, int tileY)
{
    size_t low = 0, high = grid.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (grid[middle].tileX < tileX || (grid[middle].tileX == tileX && grid[middle].tileY < tileY))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

class Batch
{
public:
    Batch(const NavMeshTile& tile, PolygonCollector& collector) : m_Tile(tile), m_Collector(collector) {}
    void Add(PolygonRef ref, const NavMeshPolygon* polygon)
    {
        if (m_Count == kPolygonCollectorBatch)
            Flush();
        m_Refs[m_Count] = ref;
        m_Polygons[m_Count] = polygon;
        ++m_Count;
    }
    void Flush()
    {
        if (m_Count > 0)
            m_Collector.Process(m_Tile, m_Refs, m_Polygons, m_Count);
        m_Count = 0;
    }

private:
    const NavMeshTile& m_Tile;
    PolygonCollector& m_Collector;
    PolygonRef m_Refs[kPolygonCollectorBatch];
    const NavMeshPolygon* m_Polygons[kPolygonCollectorBatch];
    int m_Count = 0;
};

Vector3f ToTileLocal(const NavMeshTile& tile, const Vector3f& world)
{
    return tile.hasTransform != 0 ? Conjugate(tile.rotation) * (world - tile.position) : world;
}

Vector3f ToWorld(const NavMeshTile& tile, const Vector3f& local)
{
    return tile.hasTransform != 0 ? tile.rotation * local + tile.position : local;
}

// The closest point of triangle abc to p by its Voronoi regions: the vertices, the edges, then
// the inside by barycentric weights.
Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Vector3f bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const Vector3f cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denominator = 1.0f / (va + vb + vc);
    return a + ab * (vb * denominator) + ac * (vc * denominator);
}
} // namespace

void CollectTilePolygonsInBox(const NavMesh& mesh, const NavMeshTile& tile, const Vector3f& centre, const Vector3f& halfExtents,
                              PolygonCollector& collector)
{
    const NavMeshTileHeader* header = tile.header;
    if (header == nullptr)
        return;
    const Vector3f qmin = centre - halfExtents;
    const Vector3f qmax = centre + halfExtents;
    const PolygonRef base = mesh.TileBaseRef(&tile);
    Batch batch(tile, collector);
    if (tile.boxTree != nullptr)
    {
        int boxMin[3], boxMax[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            const float low = std::fmin(std::fmax(qmin[axis], header->boundsMin[axis]), header->boundsMax[axis]);
            const float high = std::fmin(std::fmax(qmax[axis], header->boundsMin[axis]), header->boundsMax[axis]);
            boxMin[axis] = Quantise((low - header->boundsMin[axis]) * header->boxQuantisation) & 0xFFFE;
            boxMax[axis] = (Quantise((high - header->boundsMin[axis]) * header->boxQuantisation + 1.0f) | 1) & 0xFFFF;
        }
        // The tree fills all but the last node of its array.
        const int end = header->boxTreeNodeCount - 1;
        int i = 0;
        while (i < end)
        {
            const TileBoxTreeNode& node = tile.boxTree[i];
            const bool overlap = boxMin[0] <= node.boxMax[0] && boxMax[0] >= node.boxMin[0] && boxMin[1] <= node.boxMax[1] &&
                                 boxMax[1] >= node.boxMin[1] && boxMin[2] <= node.boxMax[2] && boxMax[2] >= node.boxMin[2];
            const bool leaf = node.index >= 0;
            if (leaf && overlap)
                batch.Add(base | PolygonRef(node.index), &tile.polygons[node.index]);
            if (overlap || leaf)
                ++i;
            else
                i -= node.index;
        }
    }
    else
    {
        for (int p = 0; p < header->polygonCount; ++p)
        {
            const NavMeshPolygon& polygon = tile.polygons[p];
            Vector3f low = tile.vertices[polygon.vertices[0]];
            Vector3f high = low;
            for (int k = 1; k < polygon.vertexCount; ++k)
            {
                const Vector3f& v = tile.vertices[polygon.vertices[k]];
                low = Vector3f(std::fmin(low.x, v.x), std::fmin(low.y, v.y), std::fmin(low.z, v.z));
                high = Vector3f(std::fmax(high.x, v.x), std::fmax(high.y, v.y), std::fmax(high.z, v.z));
            }
            if (qmin.x <= high.x && qmax.x >= low.x && qmin.y <= high.y && qmax.y >= low.y && qmin.z <= high.z && qmax.z >= low.z)
                batch.Add(base | PolygonRef(p), &polygon);
        }
    }
    batch.Flush();
}

void CollectPolygonsInBox(const NavMesh& mesh, int agentTypeID, const Vector3f& centre, const Vector3f& halfExtents,
                          PolygonCollector& collector)
{
    const Vector3f qmin = centre - halfExtents;
    const Vector3f qmax = centre + halfExtents;
    // A box that is not finite finds nothing.
    if (!IsFinite(qmin) || !IsFinite(qmax))
        return;
    for (int s = 0; s < mesh.GetSurfaceCount(); ++s)
    {
        const NavMeshSurface& surface = mesh.GetSurfaceEntry(s).surface;
        if (agentTypeID != -1 && surface.settings.agentTypeID != agentTypeID)
            continue;
        Vector3f omin, omax;
        bool disjoint = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            omin[axis] = std::fmax(qmin[axis], surface.boundsMin[axis]);
            omax[axis] = std::fmin(qmax[axis], surface.boundsMax[axis]);
            disjoint = disjoint || !(omin[axis] <= omax[axis]);
        }
        if (disjoint)
            continue;
        // A surface without a positive finite tile width has no tile grid to walk.
        const float width = float(surface.settings.tileSize) * surface.settings.cellSize;
        if (!(width > 0.0f) || !std::isfinite(width))
            continue;
        const Vector3f worldCentre = (omin + omax) * 0.5f;
        const Vector3f worldHalf = (omax - omin) * 0.5f;
        const Vector3f localCentre = Conjugate(surface.rotation) * (worldCentre - surface.position);
        const Matrix3x3f m = QuaternionToMatrix3x3(surface.rotation);
        Vector3f localHalf;
        // The inverse rotation is the transpose: row r of it is column r of m.
        for (int r = 0; r < 3; ++r)
            localHalf[r] =
                std::fabs(m.Get(0, r)) * worldHalf.x + std::fabs(m.Get(1, r)) * worldHalf.y + std::fabs(m.Get(2, r)) * worldHalf.z;
        if (!IsFinite(localCentre) || !IsFinite(localHalf))
            continue;
        const int xmin = TileCoordinate((localCentre.x - localHalf.x) / width);
        const int xmax = TileCoordinate((localCentre.x + localHalf.x) / width);
        const int ymin = TileCoordinate((localCentre.z - localHalf.z) / width);
        const int ymax = TileCoordinate((localCentre.z + localHalf.z) / width);
        // The cells of the range in x, then y order, visiting only cells the grid holds.
        const dynamic_array<NavMeshTileGridEntry>& grid = surface.tileGrid;
        size_t i = GridCellLowerBound(grid, xmin, ymin);
        while (i < grid.size() && grid[i].tileX <= xmax)
        {
            const NavMeshTileGridEntry& entry = grid[i];
            if (entry.tileY < ymin)
            {
                i = GridCellLowerBound(grid, entry.tileX, ymin);
                continue;
            }
            if (entry.tileY > ymax)
            {
                if (entry.tileX == INT32_MAX)
                    break;
                i = GridCellLowerBound(grid, entry.tileX + 1, ymin);
                continue;
            }
            const NavMeshTile* tile = mesh.GetTile(entry.tileIndex);
            if (tile->header != nullptr)
                CollectTilePolygonsInBox(mesh, *tile, localCentre, localHalf, collector);
            ++i;
        }
    }
}

Vector3f NearestPointOnDetailSurface(const NavMeshTile& tile, int polygonIndex, const Vector3f& position)
{
    const NavMeshPolygon& polygon = tile.polygons[polygonIndex];
    const PolygonDetailRange& range = tile.detailRanges[polygonIndex];
    auto vertex = [&](uint16_t index) {
        return index < polygon.vertexCount ? tile.vertices[polygon.vertices[index]]
                                           : tile.detailVertices[range.vertexBase + index - polygon.vertexCount];
    };
    float best = 3.4028235e38f;
    Vector3f nearest = tile.vertices[polygon.vertices[0]];
    const auto consider = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c) {
        const Vector3f point = ClosestPointOnTriangle(position, a, b, c);
        const float d = SqrMagnitude(point - position);
        if (d < best)
        {
            best = d;
            nearest = point;
        }
    };
    if (range.triangleCount == 0)
    {
        // A polygon without a detail mesh is its own fan.
        for (int k = 1; k + 1 < polygon.vertexCount; ++k)
            consider(tile.vertices[polygon.vertices[0]], tile.vertices[polygon.vertices[k]], tile.vertices[polygon.vertices[k + 1]]);
        return nearest;
    }
    for (uint32_t t = 0; t < range.triangleCount; ++t)
    {
        const PolygonDetailTriangle& triangle = tile.detailTriangles[range.triangleBase + t];
        consider(vertex(triangle.indices[0]), vertex(triangle.indices[1]), vertex(triangle.indices[2]));
    }
    return nearest;
}

void NearestPolygonCollector::Process(const NavMeshTile& tile, const PolygonRef* refs, const NavMeshPolygon* const*, int count)
{
    const Vector3f local = ToTileLocal(tile, m_Position);
    for (int i = 0; i < count; ++i)
    {
        const Vector3f point = NearestPointOnDetailSurface(tile, int(GetRefPolygonIndex(refs[i])), local);
        const float d = SqrMagnitude(point - local);
        if (d < m_NearestDistanceSq)
        {
            m_NearestDistanceSq = d;
            m_NearestRef = refs[i];
            m_NearestPoint = point;
        }
    }
}

PolygonRef FindNearestPolygon(const NavMesh& mesh, int agentTypeID, const Vector3f& centre, const Vector3f& halfExtents,
                              Vector3f* nearestPoint)
{
    NearestPolygonCollector collector(centre);
    CollectPolygonsInBox(mesh, agentTypeID, centre, halfExtents, collector);
    const PolygonRef ref = collector.GetNearestRef();
    if (ref != 0 && nearestPoint != nullptr)
        *nearestPoint = ToWorld(*mesh.TileOfRef(ref), collector.GetNearestPoint());
    return ref;
}

void SegmentCrossingCollector::Process(const NavMeshTile& tile, const PolygonRef* refs, const NavMeshPolygon* const*, int count)
{
    const Vector3f start = ToTileLocal(tile, m_Start);
    const Vector3f end = ToTileLocal(tile, m_End);
    for (int i = 0; i < count; ++i)
    {
        const PolygonRef ref = refs[i];
        if (ref == 0 || IsOffMeshLinkRef(ref))
            continue;
        const NavMeshTile* resolvedTile = nullptr;
        const NavMeshPolygon* polygon = nullptr;
        if (NavMeshStatusFailed(m_Mesh.ResolvePolygonRef(ref, &resolvedTile, &polygon)) || polygon->vertexCount == 0)
            continue;
        Vector3f vertices[kNavMeshMaxPolygonVertices];
        for (int k = 0; k < polygon->vertexCount; ++k)
            vertices[k] = resolvedTile->vertices[polygon->vertices[k]];
        float tmin, tmax;
        int entryEdge, exitEdge;
        if (!ClipSegmentToPolygonXZ(tmin, tmax, entryEdge, exitEdge, start, end, vertices, polygon->vertexCount))
            continue;
        tmin = std::fmin(std::fmax(tmin, 0.0f), 1.0f);
        tmax = std::fmin(std::fmax(tmax, 0.0f), 1.0f);
        if (!(tmin < tmax))
            continue;
        if (m_Count >= m_Capacity)
            return;
        m_Refs[m_Count] = ref;
        m_Intervals[m_Count * 2] = tmin;
        m_Intervals[m_Count * 2 + 1] = tmax;
        ++m_Count;
    }
}

void CollectPolygonsAlongSegment(const NavMesh& mesh, int agentTypeID, const Vector3f& start, const Vector3f& end, PolygonRef* refs,
                                 float* intervals, float heightMargin, int& count, int capacity)
{
    const Vector3f low(std::fmin(start.x, end.x), std::fmin(start.y, end.y) - heightMargin, std::fmin(start.z, end.z));
    const Vector3f high(std::fmax(start.x, end.x), std::fmax(start.y, end.y) + heightMargin, std::fmax(start.z, end.z));
    SegmentCrossingCollector collector(mesh, start, end, refs, intervals, capacity);
    CollectPolygonsInBox(mesh, agentTypeID, (low + high) * 0.5f, (high - low) * 0.5f, collector);
    count = collector.GetCount();
}

void FlagFilterCollector::Process(const NavMeshTile&, const PolygonRef* refs, const NavMeshPolygon* const* polygons, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if ((polygons[i]->flags & m_IncludeFlags) != 0 && m_Count < m_Capacity)
            m_Refs[m_Count++] = refs[i];
    }
}
} // namespace morix

/*
 * Samples a source polygon's detail surface for cut vertices and clips its detail triangles to
 * carved polygons. Triangles arrive in batches from GatherSourceTriangles, so state has to last
 * between calls: a running height and best distance for a vertex, the welder and output mesh for a
 * polygon. Begin must come before Process, and the mesh is complete only after the last batch.
 */
#include "Modules/AI/NavMesh/Carving/CarvedDetail.h"

#include <cmath>

#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/NavMesh/Carving/ObstaclePlanes.h"

namespace morix
{
namespace
{
constexpr float kFarAway = 3.4028235e38f;

// The height rule for one point over one batch of triangles; best is 0 once over a triangle.
void ApplyHeights(const CarveTileGeometry& geometry, const CarvePolyRange& range, const int32_t* triangles, int count, const Vector3f& p,
                  float& height, float& best)
{
    for (int i = 0; i < count; ++i)
    {
        const uint16_t* corner = &geometry.triangles[size_t(triangles[i]) * 4];
        const Vector3f& a = geometry.vertices[size_t(range.vertexBase + corner[0])];
        const Vector3f& b = geometry.vertices[size_t(range.vertexBase + corner[1])];
        const Vector3f& c = geometry.vertices[size_t(range.vertexBase + corner[2])];
        float over = 0.0f;
        if (TriangleHeightAtPointXZ(over, p, a, b, c))
        {
            // Replaces the height even after an earlier hit; best = 0 then turns off the side
            // search for this point, in later batches too.
            height = over;
            best = 0.0f;
            continue;
        }
        if (!(best > 0.0f))
            continue;
        float nearest = kFarAway, nearestHeight = 0.0f;
        const Vector3f* sides[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
        for (const auto& side : sides)
        {
            float t = 0.0f;
            const float d = SegmentPointDistanceSqXZ(t, p, *side[0], *side[1]);
            if (d < kFarAway && d < nearest)
            {
                nearest = d;
                // Height at the nearest point of the side: from 1 to 3 with t = 0.25 it is 1 + 2 *
                // 0.25 = 1.5.
                nearestHeight = side[0]->y + (side[1]->y - side[0]->y) * t;
            }
        }
        if (nearest < best)
        {
            best = nearest;
            height = nearestHeight;
        }
    }
}
} // namespace

void ProjectCarvedVertices(CarveMesh& mesh, const CarveTileGeometry& geometry)
{
    dynamic_array<int32_t> sources(kMemTempAlloc);
    sources.resize_initialized(mesh.vertices.size(), -1);
    for (size_t i = 0; i < mesh.polys.size(); ++i)
    {
        const CarvePoly& poly = mesh.polys[i];
        if (poly.carved != 1)
            continue;
        for (int k = 0; k < poly.vertexCount; ++k)
            sources[poly.vertices[k]] = mesh.polySource[i];
    }
    for (size_t v = 0; v < mesh.vertices.size(); ++v)
    {
        const int32_t source = sources[v];
        if (source < 0 || size_t(source) >= geometry.ranges.size())
            continue;
        Vector3f& p = mesh.vertices[v];
        float height = p.y, best = kFarAway;
        // The 0.1 margin limits the reach only where the polygon has a tree; without one all its
        // triangles are visited.
        GatherSourceTriangles(geometry, geometry.ranges[size_t(source)], p.x - 0.1f, p.x + 0.1f, p.z - 0.1f, p.z + 0.1f,
                              [&](const int32_t* batch, int count) {
                                  ApplyHeights(geometry, geometry.ranges[size_t(source)], batch, count, p, height, best);
                              });
        p.y = height;
    }
}

DetailClipCollector::DetailClipCollector(CarvedDetailMesh& out, float tolerance)
    : m_Out(out)
    , m_Welder(out.vertices, 64)
    , m_Tolerance(tolerance)
{
}

void DetailClipCollector::Begin(const dynamic_array<Vector3f>& polygon, int32_t polygonIndex)
{
    m_Out.polygon = polygonIndex;
    m_Out.vertices.clear();
    m_Out.indices.clear();
    // Reset goes with the clearing above: an index remembered from the previous polygon would name
    // a vertex that is gone.
    m_Welder.Reset(m_Tolerance);
    m_Overflow = false;
    m_Planes.clear();
    const size_t n = polygon.size();
    for (size_t k = 0; k < n; ++k)
    {
        const Vector3f& a = polygon[k];
        const Vector3f& b = polygon[(k + 1) % n];
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        // The normal points out of the polygon: an edge along +x gives (0, 0, 1), so the inside
        // has the smaller z. A side of almost no length gets a zero normal, which counts every
        // point as inside and cuts nothing.
        const Vector3f normal = length > 1e-5f ? Vector3f(-dz / length, 0, dx / length) : Vector3f::zero;
        m_Planes.push_back({normal, -Dot(normal, a)});
    }
}

void DetailClipCollector::Process(const CarveTileGeometry& geometry, const CarvePolyRange& range, const int32_t* triangles, int count)
{
    for (int i = 0; i < count && !m_Overflow; ++i)
    {
        const uint16_t* corner = &geometry.triangles[size_t(triangles[i]) * 4];
        m_Piece.clear();
        for (int k = 0; k < 3; ++k)
            m_Piece.push_back(geometry.vertices[size_t(range.vertexBase + corner[k])]);
        ClipPolygonByPlanes(m_Piece, m_Planes, m_Piece);
        if (m_Piece.size() < 3)
            continue;
        // Beyond 16-bit indices the mesh is given up: the polygon gets the plain fan instead.
        if (m_Out.vertices.size() + m_Piece.size() >= 0xFFFF)
        {
            // The test counts each corner as new, before welding: 65530 vertices and a piece of 5
            // reach 65535 and give up.
            m_Out.vertices.clear();
            m_Out.indices.clear();
            m_Overflow = true;
            return;
        }
        const Vector3f& v0 = m_Piece[0];
        const int32_t a = m_Welder.FindOrAdd(m_Piece[0]);
        int32_t b = m_Welder.FindOrAdd(m_Piece[1]);
        for (size_t k = 2; k < m_Piece.size(); ++k)
        {
            const int32_t c = m_Welder.FindOrAdd(m_Piece[k]);
            const Vector3f &p = m_Piece[k - 1], &q = m_Piece[k];
            // Twice the area in x and z, positive in the polygon's winding. Legs of 0.005 give
            // 0.000025, dropped as a sliver; the index tests drop triangles whose corners were
            // welded together.
            const float area = (p.z - v0.z) * (q.x - v0.x) - (p.x - v0.x) * (q.z - v0.z);
            if (area >= 1e-4f && a != b && b != c && a != c)
            {
                m_Out.indices.push_back(uint16_t(a));
                m_Out.indices.push_back(uint16_t(b));
                m_Out.indices.push_back(uint16_t(c));
            }
            // Advances even past a dropped triangle, so the fan around corner 0 goes on from the
            // latest corner.
            b = c;
        }
    }
}
} // namespace morix

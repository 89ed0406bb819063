#include "Modules/AI/NavMesh/Tests/Support/CarvePipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Modules/AI/NavMesh/Carving/CarveHulls.h"
#include "Modules/AI/NavMesh/Carving/CarveMesh.h"
#include "Modules/AI/NavMesh/Carving/CarvedDetail.h"
#include "Modules/AI/NavMesh/Carving/CarvedTileWriter.h"
#include "Modules/AI/NavMesh/Carving/ObstaclePlanes.h"
#include "Modules/AI/NavMesh/Carving/PolygonCarving.h"
#include "Modules/AI/NavMesh/Carving/TriangleTree.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"

namespace morix::test
{
int SampleCarveObstacle(const CarveObstacleRecord& o, Vector3f points[34])
{
    const Vector3f& e = o.halfExtents;
    if (o.shape == 1)
    {
        for (int c = 0; c < 8; ++c)
            points[c] = o.centre + o.axes[0] * (c & 1 ? e.x : -e.x) + o.axes[1] * (c & 2 ? e.y : -e.y) + o.axes[2] * (c & 4 ? e.z : -e.z);
        return 8;
    }
    const float r = std::max(e.x, e.z);
    const float half = std::max(e.y - r, 0.0f);
    const float ring = 1.0823922f * r, inner = 0.70710677f * ring;
    const float heights[4] = {half, -half, half + inner, -(half + inner)};
    const float radii[4] = {ring, ring, inner, inner};
    int n = 0;
    for (int k = 0; k < 4; ++k)
        for (int step = 0; step < 8; ++step)
        {
            const float a = float(step) * 0.785398163f;
            points[n++] = o.centre + o.axes[1] * heights[k] + o.axes[0] * (radii[k] * std::cos(a)) + o.axes[2] * (radii[k] * std::sin(a));
        }
    points[n++] = o.centre + o.axes[1] * (half + ring);
    points[n++] = o.centre - o.axes[1] * (half + ring);
    return n;
}

namespace
{
struct Tile
{
    NavMeshTileHeader header;
    CarveSourceTile source;
    const Vector3f* vertices;
};

// The tile geometry relative to the centre, with a triangle tree for every polygon of more
// than 6 detail triangles.
void BuildGeometry(const Tile& tile, const Vector3f& centre, CarveTileGeometry& geometry)
{
    const NavMeshTileHeader& h = tile.header;
    for (int p = 0; p < h.polygonCount; ++p)
    {
        const NavMeshPolygon& poly = tile.source.polygons[p];
        const PolygonDetailRange& detail = tile.source.detailRanges[p];
        CarvePolyRange range{int32_t(geometry.vertices.size()),
                             poly.vertexCount + detail.vertexCount,
                             int32_t(geometry.triangles.size() / 4),
                             detail.triangleCount,
                             0,
                             0};
        for (int k = 0; k < poly.vertexCount; ++k)
            geometry.vertices.push_back(tile.vertices[poly.vertices[k]] - centre);
        for (int k = 0; k < detail.vertexCount; ++k)
            geometry.vertices.push_back(tile.source.detailVertices[detail.vertexBase + uint32_t(k)] - centre);
        std::vector<TriangleTreeItem> items;
        for (int t = 0; t < detail.triangleCount; ++t)
        {
            const PolygonDetailTriangle& tri = tile.source.detailTriangles[detail.triangleBase + uint32_t(t)];
            for (int k = 0; k < 3; ++k)
                geometry.triangles.push_back(tri.indices[k]);
            geometry.triangles.push_back(tri.extra);
            Vector3f lo = geometry.vertices[size_t(range.vertexBase + tri.indices[0])], hi = lo;
            for (int k = 1; k < 3; ++k)
            {
                lo = Min(lo, geometry.vertices[size_t(range.vertexBase + tri.indices[k])]);
                hi = Max(hi, geometry.vertices[size_t(range.vertexBase + tri.indices[k])]);
            }
            items.push_back({lo, hi, t});
        }
        if (detail.triangleCount > 6)
        {
            range.treeNodeBase = int32_t(geometry.treeNodes.size());
            BuildTriangleTree(geometry.treeNodes, items.data(), 0, int(items.size()));
            range.treeNodeCount = int32_t(geometry.treeNodes.size()) - range.treeNodeBase;
        }
        geometry.ranges.push_back(range);
    }
}
} // namespace

CarveResult CarveTile(const uint8_t* blob, int blobSize, const CarveObstacleRecord* obstacles, int obstacleCount, float agentHeight,
                      float agentRadius, float weldTolerance, uint8_t** result, uint32_t* resultSize)
{
    *result = nullptr;
    *resultSize = 0;
    if (obstacleCount <= 0)
        return kCarveUnchanged;
    Tile tile{};
    if (blob == nullptr || blobSize < int(sizeof(NavMeshTileHeader)))
        return kCarveWrongFormat;
    std::memcpy(&tile.header, blob, sizeof(tile.header));
    NavMeshTileLayout layout{};
    if (uint32_t(tile.header.magic) != kNavMeshTileMagic || tile.header.version != int32_t(kNavMeshTileVersion) ||
        !ComputeNavMeshTileLayout(tile.header, layout) || layout.size != uint64_t(blobSize) ||
        !ValidateNavMeshTileSections(blob, tile.header, layout))
        return kCarveWrongFormat;
    tile.vertices = reinterpret_cast<const Vector3f*>(blob + layout.vertices);
    tile.source = {reinterpret_cast<const NavMeshTileHeader*>(blob), reinterpret_cast<const NavMeshPolygon*>(blob + layout.polygons),
                   reinterpret_cast<const PolygonDetailRange*>(blob + layout.detailRanges),
                   reinterpret_cast<const Vector3f*>(blob + layout.detailVertices),
                   reinterpret_cast<const PolygonDetailTriangle*>(blob + layout.detailTriangles)};
    const Vector3f centre = (tile.header.boundsMin + tile.header.boundsMax) * 0.5f;

    CarveTileGeometry geometry;
    BuildGeometry(tile, centre, geometry);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    for (int i = 0; i < obstacleCount; ++i)
    {
        const CarveObstacleRecord& o = obstacles[i];
        if (o.shape != 0 && o.shape != 1)
            continue;
        Vector3f points[34];
        const int n = SampleCarveObstacle(o, points);
        ObstacleFrame frame;
        frame.halfSize[0] = o.halfExtents.x;
        frame.halfSize[1] = o.halfExtents.y;
        frame.halfSize[2] = o.halfExtents.z;
        frame.boundsMin = frame.boundsMax = points[0];
        for (int k = 0; k < 3; ++k)
            frame.axes[k] = o.axes[k];
        for (int k = 0; k < n; ++k)
        {
            frame.boundsMin = Min(frame.boundsMin, points[k]);
            frame.boundsMax = Max(frame.boundsMax, points[k]);
            points[k] -= centre;
        }
        if (!BuildObstaclePlanes(planes, frame, centre, points, n, agentHeight, agentRadius))
            continue;
        const Vector3f grow(1.415f * agentRadius, 0, 1.415f * agentRadius);
        const MinMaxAABB box(frame.boundsMin - centre - grow - Vector3f(0, 1.415f * agentHeight, 0), frame.boundsMax - centre + grow);
        BuildTileCarveHulls(hulls, planes, box, geometry, tile.header, tile.source.polygons, weldTolerance, centre);
    }

    CarveMesh mesh;
    mesh.Init(weldTolerance);
    mesh.Reserve(size_t(tile.header.vertexCount), size_t(tile.header.polygonCount));
    for (int v = 0; v < tile.header.vertexCount; ++v)
        mesh.AddVertex(tile.vertices[v] - centre);
    for (int p = 0; p < tile.header.polygonCount; ++p)
        mesh.AddTilePoly(tile.source.polygons[p], p, tile.source.polygons[p].vertexCount);
    if (!CarveMeshWithHulls(mesh, hulls) || mesh.Overflowed())
        return kCarveUnchanged;
    if (mesh.polys.empty())
        return kCarveChanged;
    ProjectCarvedVertices(mesh, geometry);
    mesh.Finalize();

    std::vector<std::unique_ptr<CarvedDetailMesh>> details(mesh.polys.size());
    std::vector<const CarvedDetailMesh*> pointers(mesh.polys.size(), nullptr);
    dynamic_array<Vector3f> polygon(kMemTempAlloc);
    for (size_t i = 0; i < mesh.polys.size(); ++i)
    {
        const CarvePoly& poly = mesh.polys[i];
        const CarvePolyRange& range = geometry.ranges[size_t(mesh.polySource[i])];
        if (poly.carved != 1 || range.vertexCount == poly.vertexCount)
            continue;
        auto detail = std::make_unique<CarvedDetailMesh>();
        DetailClipCollector collector(*detail, weldTolerance);
        mesh.GetPolyVertices(polygon, poly);
        collector.Begin(polygon, int32_t(i));
        Vector3f lo = polygon[0], hi = polygon[0];
        for (const Vector3f& v : polygon)
        {
            lo = Min(lo, v);
            hi = Max(hi, v);
        }
        const float widen = 2.0f * weldTolerance;
        GatherSourceTriangles(geometry, range, lo.x - widen, hi.x + widen, lo.z - widen, hi.z + widen,
                              [&](const int32_t* batch, int count) { collector.Process(geometry, range, batch, count); });
        for (Vector3f& v : detail->vertices)
            v += centre;
        if (collector.Overflowed() || detail->vertices.size() < 3 || detail->indices.size() < 3)
            continue;
        pointers[i] = detail.get();
        details[i] = std::move(detail);
    }
    *result = WriteCarvedTile(*resultSize, mesh, pointers.data(), tile.source, centre);
    return kCarveChanged;
}
} // namespace morix::test

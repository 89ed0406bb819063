/*
 * Validates a baked tile blob, copies its geometry relative to the tile's centre, turns obstacles
 * into hulls, cuts them out of an editable mesh and writes what is left as a new blob. Polygon p
 * of the tile, range p of the working copy and source p in the mesh name the same polygon, and the
 * later steps rely on that. Heights are projected before Finalize; detail meshes are built after
 * it, because Finalize may drop or move polygons and the details are matched to them by position.
 */
#include "Modules/AI/NavMesh/Carving/CarveTile.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Geometry/ObstacleShapes.h"
#include "Modules/AI/NavMesh/Carving/CarveHulls.h"
#include "Modules/AI/NavMesh/Carving/CarveMesh.h"
#include "Modules/AI/NavMesh/Carving/CarvedDetail.h"
#include "Modules/AI/NavMesh/Carving/CarvedTileWriter.h"
#include "Modules/AI/NavMesh/Carving/ObstaclePlanes.h"
#include "Modules/AI/NavMesh/Carving/PolygonCarving.h"
#include "Modules/AI/NavMesh/Carving/TriangleTree.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"

namespace morix
{
namespace
{
#if MORIX_TEST_FAULTS
std::atomic<bool> s_FailNextBlob{false};
#endif

bool NextBlobFails()
{
#if MORIX_TEST_FAULTS
    // Reading the flag also clears it in one atomic step, so a single carve fails even when
    // several threads get here together.
    return s_FailNextBlob.exchange(false);
#else
    return false;
#endif
}

struct SourceTile
{
    NavMeshTileHeader header;
    CarveSourceTile sections;
    const Vector3f* vertices;
};

// The tile's sections once its size, counts and every index in them are known to stay inside it.
bool ReadSourceTile(const uint8_t* blob, int32_t blobSize, SourceTile& tile)
{
    // The comparison is signed, so a negative size is refused along with one too short for the
    // header copied next.
    if (blob == nullptr || blobSize < int32_t(sizeof(NavMeshTileHeader)))
        return false;
    std::memcpy(&tile.header, blob, sizeof(tile.header));
    if (uint32_t(tile.header.magic) != kNavMeshTileMagic || tile.header.version != int32_t(kNavMeshTileVersion))
        return false;
    // A listed blob the mesh refused may be shorter than its counts say: checked before any read.
    NavMeshTileLayout layout{};
    if (!ComputeNavMeshTileLayout(tile.header, layout) || layout.size != uint64_t(blobSize) ||
        !ValidateNavMeshTileSections(blob, tile.header, layout))
        return false;
    tile.vertices = reinterpret_cast<const Vector3f*>(blob + layout.vertices);
    tile.sections = {reinterpret_cast<const NavMeshTileHeader*>(blob), reinterpret_cast<const NavMeshPolygon*>(blob + layout.polygons),
                     reinterpret_cast<const PolygonDetailRange*>(blob + layout.detailRanges),
                     reinterpret_cast<const Vector3f*>(blob + layout.detailVertices),
                     reinterpret_cast<const PolygonDetailTriangle*>(blob + layout.detailTriangles)};
    return true;
}

// Per polygon its own vertices then its detail vertices minus the centre, its detail triangles,
// and a triangle tree when it has more than 6 of them. False on an index outside its section.
bool BuildWorkingCopy(const SourceTile& tile, const Vector3f& centre, CarveTileGeometry& geometry)
{
    const NavMeshTileHeader& h = tile.header;
    dynamic_array<TriangleTreeItem> items(kMemTempAlloc);
    for (int p = 0; p < h.polygonCount; ++p)
    {
        const NavMeshPolygon& poly = tile.sections.polygons[p];
        const PolygonDetailRange& detail = tile.sections.detailRanges[p];
        // The sums are made in 64 bits because 32 could wrap: a base of 4294967295 plus 2 vertices
        // would come out as 1 and pass.
        if (poly.vertexCount > kNavMeshMaxPolygonVertices ||
            uint64_t(detail.vertexBase) + uint64_t(detail.vertexCount) > uint64_t(h.detailVertexCount) ||
            uint64_t(detail.triangleBase) + uint64_t(detail.triangleCount) > uint64_t(h.detailTriangleCount))
            return false;
        // The bases are taken before anything of this polygon is appended. A triangle takes four
        // values, so 12 stored values make the next one number 3.
        CarvePolyRange range{int32_t(geometry.vertices.size()),
                             poly.vertexCount + detail.vertexCount,
                             int32_t(geometry.triangles.size() / 4),
                             detail.triangleCount,
                             0,
                             0};
        for (int k = 0; k < poly.vertexCount; ++k)
        {
            if (poly.vertices[k] >= h.vertexCount)
                return false;
            geometry.vertices.push_back(tile.vertices[poly.vertices[k]] - centre);
        }
        for (int k = 0; k < detail.vertexCount; ++k)
            geometry.vertices.push_back(tile.sections.detailVertices[detail.vertexBase + uint32_t(k)] - centre);
        items.clear();
        for (int t = 0; t < detail.triangleCount; ++t)
        {
            const PolygonDetailTriangle& tri = tile.sections.detailTriangles[detail.triangleBase + uint32_t(t)];
            for (int k = 0; k < 3; ++k)
            {
                // Corners count through the polygon's own vertices, then its detail vertices: for
                // a quad with 2 detail vertices, 4 and 5 are the detail ones and 6 is refused.
                if (tri.indices[k] >= range.vertexCount)
                    return false;
                geometry.triangles.push_back(tri.indices[k]);
            }
            geometry.triangles.push_back(tri.extra);
            Vector3f lo = geometry.vertices[size_t(range.vertexBase + tri.indices[0])], hi = lo;
            for (int k = 1; k < 3; ++k)
            {
                lo = Min(lo, geometry.vertices[size_t(range.vertexBase + tri.indices[k])]);
                hi = Max(hi, geometry.vertices[size_t(range.vertexBase + tri.indices[k])]);
            }
            items.push_back({lo, hi, t});
        }
        // With 6 triangles or fewer the node count stays 0, and GatherSourceTriangles then hands
        // over all of them without a box test.
        if (detail.triangleCount > 6)
        {
            range.treeNodeBase = int32_t(geometry.treeNodes.size());
            BuildTriangleTree(geometry.treeNodes, items.data(), 0, int(items.size()));
            range.treeNodeCount = int32_t(geometry.treeNodes.size()) - range.treeNodeBase;
        }
        geometry.ranges.push_back(range);
    }
    return true;
}
} // namespace

#if MORIX_TEST_FAULTS
void FailNextCarvedBlobForTests() { s_FailNextBlob.store(true); }
#endif

bool CompareCarveShapes(const CarveShape& a, const CarveShape& b)
{
    if (a.center.x != b.center.x)
        return a.center.x < b.center.x;
    if (a.center.z != b.center.z)
        return a.center.z < b.center.z;
    if (a.center.y != b.center.y)
        return a.center.y < b.center.y;
    // Squared lengths decide: extents (3, 0, 0) give 9 and go before (2, 2, 0) with 8.
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

int SampleCarveShape(int32_t shape, const Vector3f& centre, const Vector3f axes[3], const Vector3f& e, Vector3f points[34])
{
    if (shape == 1)
    {
        // The bits of j choose the signs: j = 5 is binary 101, which gives +x, -y, +z.
        for (int j = 0; j < 8; ++j)
            points[j] = centre + axes[0] * (j & 1 ? e.x : -e.x) + axes[1] * (j & 2 ? e.y : -e.y) + axes[2] * (j & 4 ? e.z : -e.z);
        return 8;
    }
    if (shape != 0)
        return 0;
    float r = 0.0f, hh = 0.0f;
    CapsuleRadiusAndHalfHeight(e, r, hh);
    // The octagon around the circle of radius r, and a ring half way round the cap.
    const float ring = 1.0823922f * r;
    // 1.0823922 is 1 / cos(22.5 degrees), which moves the octagon's corners out until its sides
    // touch the circle: for r = 0.5 the corners lie at 0.541. The factor 0.70710677, the cosine of
    // 45 degrees, puts this ring at about 0.383 both outward and along the axis.
    const float inner = 0.70710677f * 1.0823922f * r;
    int n = 0;
    // Eight steps of 45 degrees add four points each, and the two tips below bring 32 to 34, the
    // size of the array.
    for (int j = 0; j < 8; ++j)
    {
        const float a = float(j) * 0.125f * 3.14159265f * 2.0f;
        const Vector3f around = axes[0] * std::cos(a) + axes[2] * std::sin(a);
        const Vector3f p = centre + around * ring;
        const Vector3f q = centre + around * inner;
        points[n++] = p - axes[1] * hh;
        points[n++] = p + axes[1] * hh;
        points[n++] = q - axes[1] * (hh + inner);
        points[n++] = q + axes[1] * (hh + inner);
    }
    points[n++] = centre - axes[1] * (hh + ring);
    points[n++] = centre + axes[1] * (hh + ring);
    return n;
}

CarveTileStatus CarveTile(uint8_t** outBlob, int32_t* outSize, const uint8_t* blob, int32_t blobSize, const CarveShape* shapes,
                          int32_t shapeCount, float agentHeight, float agentRadius, float quantum, const Vector3f& position,
                          const Quaternionf& rotation)
{
    *outBlob = nullptr;
    *outSize = 0;
    if (shapes == nullptr || shapeCount <= 0)
        return kCarveTileRestore;
    // Settings a damaged asset gave: nothing can be welded or grown, so the baked tile stands.
    if (!(quantum > 0.0f) || !std::isfinite(quantum) || !std::isfinite(agentHeight) || !std::isfinite(agentRadius))
        return kCarveTileRestore;
    SourceTile tile{};
    if (!ReadSourceTile(blob, blobSize, tile))
        return kCarveTileFailed;
    // Coordinates around the centre stay small, where floats are finer: neighbouring values are
    // about 0.0005 apart near 4096, but 0.0000005 near 4.
    const Vector3f centre = (tile.header.boundsMin + tile.header.boundsMax) * 0.5f;
    CarveTileGeometry geometry;
    if (!BuildWorkingCopy(tile, centre, geometry))
        return kCarveTileFailed;

    Matrix4x4f toSurface;
    toSurface.SetTRInverse(position, rotation);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    // All hulls are gathered before the mesh is cut, so they come from the baked geometry and not
    // from polygons another shape has changed.
    for (int32_t i = 0; i < shapeCount; ++i)
    {
        const CarveShape& shape = shapes[i];
        if (shape.shape != 0 && shape.shape != 1)
            continue;
        ObstacleFrame frame;
        // Axes are directions, so they are rotated without the translation the centre gets. The
        // transform has no scale, so the half sizes are copied unchanged.
        frame.axes[0] = toSurface.MultiplyVector3(shape.axisX);
        frame.axes[1] = toSurface.MultiplyVector3(shape.axisY);
        frame.axes[2] = toSurface.MultiplyVector3(shape.axisZ);
        frame.halfSize[0] = shape.extents.x;
        frame.halfSize[1] = shape.extents.y;
        frame.halfSize[2] = shape.extents.z;
        MinMaxAABB local;
        // The box around the turned corners still encloses the obstacle but can be larger: a
        // square of half-width 1 turned by 45 degrees gets 1.414. It stays in surface space,
        // unlike the sample points, which are relative to the tile's centre.
        TransformMinMaxBoundsByCorners(MinMaxAABB(shape.boundsMin, shape.boundsMax), toSurface, local);
        frame.boundsMin = local.m_Min;
        frame.boundsMax = local.m_Max;
        Vector3f points[34];
        const int n = SampleCarveShape(shape.shape, toSurface.MultiplyPoint3(shape.center) - centre, frame.axes, shape.extents, points);
        if (!BuildObstaclePlanes(planes, frame, centre, points, n, agentHeight, agentRadius))
            continue;
        // A radius of 0.5 widens the box by 0.7075 on each side in x and z. In y only the bottom
        // moves, by 2.83 for a height of 2, because an agent standing below reaches up into the
        // obstacle.
        const Vector3f grow(1.415f * agentRadius, 0, 1.415f * agentRadius);
        const MinMaxAABB prefilter(local.m_Min - centre - grow - Vector3f(0, 1.415f * agentHeight, 0), local.m_Max - centre + grow);
        BuildTileCarveHulls(hulls, planes, prefilter, geometry, tile.header, tile.sections.polygons, quantum, centre);
    }

    CarveMesh mesh;
    mesh.Init(quantum);
    mesh.Reserve(size_t(tile.header.vertexCount), size_t(tile.header.polygonCount));
    // Added in order and unwelded, because the polygons copied next still name their vertices by
    // tile index.
    for (int v = 0; v < tile.header.vertexCount; ++v)
        mesh.AddVertex(tile.vertices[v] - centre);
    for (int p = 0; p < tile.header.polygonCount; ++p)
        mesh.AddTilePoly(tile.sections.polygons[p], p, tile.sections.polygons[p].vertexCount);
    // A cut that would outgrow the 16-bit indices leaves the baked tile.
    if (!CarveMeshWithHulls(mesh, hulls) || mesh.Overflowed())
        return kCarveTileRestore;
    // Returned before the writer runs, since further down a null blob means a failed allocation
    // and not an emptied tile.
    if (mesh.polys.empty())
        return kCarveTileCarved;
    // Projection moves vertices, so it comes first and Finalize judges slivers and duplicates at
    // the projected heights.
    ProjectCarvedVertices(mesh, geometry);
    mesh.Finalize();

    dynamic_array<CarvedDetailMesh*> details(kMemTempAlloc);
    // One slot per polygon that Finalize kept; a slot left null means the polygon has no detail
    // mesh of its own.
    details.resize_initialized(mesh.polys.size(), nullptr);
    dynamic_array<Vector3f> polygon(kMemTempAlloc);
    for (size_t i = 0; i < mesh.polys.size(); ++i)
    {
        const CarvePoly& poly = mesh.polys[i];
        const CarvePolyRange& range = geometry.ranges[size_t(mesh.polySource[i])];
        if (poly.carved != 1 || range.vertexCount == poly.vertexCount)
            continue;
        CarvedDetailMesh* detail = MORIX_NEW(CarvedDetailMesh, kMemTempAlloc);
        DetailClipCollector collector(*detail, quantum);
        mesh.GetPolyVertices(polygon, poly);
        collector.Begin(polygon, int32_t(i));
        Vector3f lo = polygon[0], hi = polygon[0];
        for (const Vector3f& v : polygon)
        {
            lo = Min(lo, v);
            hi = Max(hi, v);
        }
        // The search area is slightly larger than the polygon, so a triangle touching its border
        // is not lost to rounding: a quantum of 0.0025 adds 0.005 on each side.
        const float widen = 2.0f * quantum;
        GatherSourceTriangles(geometry, range, lo.x - widen, hi.x + widen, lo.z - widen, hi.z + widen,
                              [&](const int32_t* batch, int count) { collector.Process(geometry, range, batch, count); });
        // Shifted only after the last batch, because the welder compares new points with these
        // same vertices in centred coordinates.
        for (Vector3f& v : detail->vertices)
            v += centre;
        if (collector.Overflowed() || detail->vertices.size() < 3 || detail->indices.size() < 3)
        {
            // Freed here because the loop after the writer reaches only meshes stored in a slot.
            MORIX_DELETE(detail, kMemTempAlloc);
            continue;
        }
        details[i] = detail;
    }
    uint32_t size = 0;
    uint8_t* written = NextBlobFails() ? nullptr : WriteCarvedTile(size, mesh, details.data(), tile.sections, centre);
    for (CarvedDetailMesh* detail : details)
        if (detail != nullptr)
            MORIX_DELETE(detail, kMemTempAlloc);
    // Polygons are left, so a null blob is an allocation that failed: the loaded tile must stay.
    if (written == nullptr)
        return kCarveTileRetry;
    *outBlob = written;
    *outSize = int32_t(size);
    return kCarveTileCarved;
}
} // namespace morix

/*
 * Assembles a tile blob in two walks over the mesh polygons: the first sums detail vertices and
 * triangles so that one allocation holds every section, the second fills the detail sections. Both
 * walks pick a polygon's detail through the same tests in the same order, KeepsSourceDetail and
 * then UsableDetail; they must go on agreeing, because the write cursors trust the sums of the
 * first. Vertices are written ahead of polygons and detail, since the border codes and the edge
 * flags are computed from their final positions.
 */
#include "Modules/AI/NavMesh/Carving/CarvedTileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Geometry/Geometry2D.h"

namespace morix
{
namespace
{
// Both ends of a side must lie within 0.01 of c, so a side that only touches the border with one
// end gets no code.
bool Near(float a, float b, float c) { return std::max(std::fabs(a - c), std::fabs(b - c)) < 0.01f; }

// The tile-border code of a side without a neighbour, in the rules' order, or 0.
uint16_t BorderCode(const Vector3f& a, const Vector3f& b, const NavMeshTileHeader& header)
{
    // Direction matters as well as position: with boundsMax.x = 10, a side from z = 4 to z = 2 at
    // x = 10 has dz = -2 and gets 0x8000, while the same side run backwards matches nothing there.
    const float dx = b.x - a.x, dz = b.z - a.z;
    if (dz < 0.0f && Near(a.x, b.x, header.boundsMax.x))
        return 0x8000;
    if (dx > 0.0f && Near(a.z, b.z, header.boundsMax.z))
        return 0x8002;
    if (dz > 0.0f && Near(a.x, b.x, header.boundsMin.x))
        return 0x8004;
    if (dx < 0.0f && Near(a.z, b.z, header.boundsMin.z))
        return 0x8006;
    return 0;
}

// A carved polygon's detail mesh when its indices fit the tile's 16-bit fields (they are
// written as the polygon's vertex count plus the mesh's index); else the polygon gets the fan.
const CarvedDetailMesh* UsableDetail(const CarvePoly& poly, const CarvedDetailMesh* detail)
{
    // An uncarved polygon that failed KeepsSourceDetail stops here too and gets the fan.
    if (poly.carved != 1 || detail == nullptr)
        return nullptr;
    // With 6 corners at most 65529 detail vertices pass, so the highest written index is 6 + 65528
    // = 65534.
    if (detail->vertices.size() + poly.vertexCount > 0xFFFF || detail->indices.size() / 3 > 0xFFFF)
        return nullptr;
    return detail;
}

// An uncarved polygon keeps its source's detail bytes only while it keeps the source's corners:
// the clean-up can drop a corner of an untouched polygon (a sliver collapsed next to it welds one
// of its vertices onto its neighbour), and the source triangles would then index past it.
bool KeepsSourceDetail(const CarvePoly& poly, const NavMeshPolygon& source)
{
    return poly.carved != 1 && poly.vertexCount == source.vertexCount;
}

// Kept in 64 bits so that the sums can be compared with INT32_MAX before they are narrowed.
struct DetailCounts
{
    uint64_t vertices = 0;
    uint64_t triangles = 0;
};
} // namespace

// The mesh's polys, polySource and detailMeshes run in parallel, and each polySource entry must be
// a valid index into the source's polygons and detail ranges.
uint8_t* WriteCarvedTile(uint32_t& size, const CarveMesh& mesh, const CarvedDetailMesh* const* detailMeshes, const CarveSourceTile& source,
                         const Vector3f& tileCentre)
{
    // Cleared first so that both null returns leave 0; the real size is stored only once the blob
    // is complete.
    size = 0;
    const size_t polygonCount = mesh.polys.size(), vertexCount = mesh.vertices.size();
    DetailCounts total;
    for (size_t i = 0; i < polygonCount; ++i)
    {
        const CarvePoly& poly = mesh.polys[i];
        if (KeepsSourceDetail(poly, source.polygons[mesh.polySource[i]]))
        {
            const PolygonDetailRange& range = source.detailRanges[mesh.polySource[i]];
            total.vertices += range.vertexCount;
            total.triangles += range.triangleCount;
        }
        else if (const CarvedDetailMesh* detail = UsableDetail(poly, detailMeshes[i]))
        {
            total.vertices += detail->vertices.size();
            total.triangles += detail->indices.size() / 3;
        }
        else
            total.triangles += poly.vertexCount >= 2 ? uint64_t(poly.vertexCount - 2) : 0;
    }
    // The literals are the record sizes and must match the structs, because the section pointers
    // below advance by the same numbers. A lone quad with a fan takes 72 + 48 + 32 + 12 + 0 + 16 =
    // 180 bytes.
    const uint64_t bytes = 72 + 12 * uint64_t(vertexCount) + 32 * uint64_t(polygonCount) + 12 * uint64_t(polygonCount) +
                           12 * total.vertices + 8 * total.triangles;
    // The header stores counts as int32. The polygon and vertex counts need no test of their own:
    // each costs at least 12 bytes, so the byte limit bounds them.
    if (bytes > uint64_t(INT32_MAX) || total.vertices > uint64_t(INT32_MAX) || total.triangles > uint64_t(INT32_MAX))
        return nullptr;
    uint8_t* blob = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemAI, size_t(bytes), 16));
    if (blob == nullptr)
        return nullptr;
    std::memset(blob, 0, size_t(bytes));

    NavMeshTileHeader header;
    // All fields but the counts carry over from the source. The box tree count must be 0 because
    // the size above reserves no room for a tree.
    std::memcpy(&header, source.header, sizeof(header));
    header.polygonCount = int32_t(polygonCount);
    header.vertexCount = int32_t(vertexCount);
    header.detailRangeCount = int32_t(polygonCount);
    header.detailVertexCount = int32_t(total.vertices);
    header.detailTriangleCount = int32_t(total.triangles);
    header.boxTreeNodeCount = 0;
    std::memcpy(blob, &header, sizeof(header));

    // The sections lie back to back. Every record size is a multiple of 4 and the blob is
    // 16-aligned, so each section starts on a 4-byte boundary.
    uint8_t* at = blob + sizeof(header);
    Vector3f* vertices = reinterpret_cast<Vector3f*>(at);
    at += 12 * vertexCount;
    NavMeshPolygon* polygons = reinterpret_cast<NavMeshPolygon*>(at);
    at += 32 * polygonCount;
    PolygonDetailRange* ranges = reinterpret_cast<PolygonDetailRange*>(at);
    at += 12 * polygonCount;
    Vector3f* detailVertices = reinterpret_cast<Vector3f*>(at);
    at += 12 * total.vertices;
    PolygonDetailTriangle* detailTriangles = reinterpret_cast<PolygonDetailTriangle*>(at);

    // Mesh positions are relative to the tile centre, while the header bounds are not. Carved
    // detail vertices are copied further down without this shift, so they must arrive with the
    // centre already added.
    for (size_t v = 0; v < vertexCount; ++v)
        vertices[v] = mesh.vertices[v] + tileCentre;

    for (size_t i = 0; i < polygonCount; ++i)
    {
        const CarvePoly& poly = mesh.polys[i];
        NavMeshPolygon& out = polygons[i];
        const int n = poly.vertexCount;
        std::copy(poly.vertices, poly.vertices + kNavMeshMaxPolygonVertices, out.vertices);
        std::copy(poly.neighbours, poly.neighbours + kNavMeshMaxPolygonVertices, out.neighbours);
        out.area = source.polygons[mesh.polySource[i]].area;
        // Area 3 gives flag 8; the mask keeps the shift below 32, so area 33 shares the flag of
        // area 1.
        out.flags = 1u << (out.area & 31);
        out.vertexCount = uint8_t(n);
        // Only sides without a neighbour are looked up, so links between polygons survive. Side k
        // runs from corner k to the next one, and an inner side stays 0.
        for (int k = 0; k < n; ++k)
            if (out.neighbours[k] == 0)
                out.neighbours[k] = BorderCode(vertices[out.vertices[k]], vertices[out.vertices[(k + 1) % n]], *source.header);
    }

    // The next free detail vertex and triangle across all polygons.
    uint32_t vb = 0, tb = 0;
    for (size_t i = 0; i < polygonCount; ++i)
    {
        const CarvePoly& poly = mesh.polys[i];
        const int n = poly.vertexCount;
        PolygonDetailRange& range = ranges[i];
        if (KeepsSourceDetail(poly, source.polygons[mesh.polySource[i]]))
        {
            const PolygonDetailRange& from = source.detailRanges[mesh.polySource[i]];
            // Only the bases change. Triangle indices count from the polygon's own corners, not
            // from the section, so the bytes can be copied as they are while the corner count is
            // the same.
            range = {vb, tb, from.vertexCount, from.triangleCount};
            std::memcpy(detailVertices + vb, source.detailVertices + from.vertexBase, 12 * size_t(from.vertexCount));
            std::memcpy(detailTriangles + tb, source.detailTriangles + from.triangleBase, 8 * size_t(from.triangleCount));
            vb += from.vertexCount;
            tb += from.triangleCount;
        }
        else if (const CarvedDetailMesh* usable = UsableDetail(poly, detailMeshes[i]))
        {
            const CarvedDetailMesh& detail = *usable;
            const size_t dv = detail.vertices.size(), dt = detail.indices.size() / 3;
            range = {vb, tb, uint16_t(dv), uint16_t(dt)};
            // Bit k of a mask says that the detail vertex lies within 0.01 of side k in x and z. A
            // vertex at the corner of sides 0 and 1 has mask 3.
            dynamic_array<uint8_t> masks(kMemTempAlloc);
            masks.resize_initialized(dv, 0);
            for (size_t v = 0; v < dv; ++v)
            {
                detailVertices[vb + v] = detail.vertices[v];
                for (int k = 0; k < n; ++k)
                {
                    float t = 0.0f;
                    const Vector3f& a = vertices[poly.vertices[k]];
                    const Vector3f& b = vertices[poly.vertices[(k + 1) % n]];
                    if (SegmentPointDistanceSqXZ(t, detail.vertices[v], a, b) < 1e-4f)
                        masks[v] |= uint8_t(1u << k);
                }
            }
            for (size_t t = 0; t < dt; ++t)
            {
                const uint16_t a = detail.indices[3 * t], b = detail.indices[3 * t + 1], c = detail.indices[3 * t + 2];
                PolygonDetailTriangle& out = detailTriangles[tb + t];
                out.indices[0] = uint16_t(n + a);
                out.indices[1] = uint16_t(n + b);
                out.indices[2] = uint16_t(n + c);
                // Two bits per triangle edge, in the order ab, bc, ca. An edge is flagged when its
                // ends share a side: masks 3 and 2 have side 1 in common, masks 1 and 2 have none.
                out.extra = uint16_t(((masks[a] & masks[b]) != 0 ? 1 : 0) | ((masks[b] & masks[c]) != 0 ? 4 : 0) |
                                     ((masks[c] & masks[a]) != 0 ? 16 : 0));
            }
            vb += uint32_t(dv);
            tb += uint32_t(dt);
        }
        else
        {
            // A carved polygon without a detail mesh, or an untouched one that lost a corner: the fan.
            const int triangles = n >= 2 ? n - 2 : 0;
            range = {0, tb, 0, uint16_t(triangles)};
            for (int t = 0; t < triangles; ++t)
            {
                PolygonDetailTriangle& out = detailTriangles[tb + uint32_t(t)];
                out.indices[0] = 0;
                out.indices[1] = uint16_t(t + 1);
                out.indices[2] = uint16_t(t + 2);
                // Edge bc is on the outline in every fan triangle (4), ab only in the first (1)
                // and ca only in the last (16). A quad gets 5 and 20, a single triangle 21.
                out.extra = uint16_t((t == 0 ? 5 : 4) + (t == triangles - 1 ? 16 : 0));
            }
            tb += uint32_t(triangles);
        }
    }
    size = uint32_t(bytes);
    return blob;
}
} // namespace morix

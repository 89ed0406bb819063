/*
 * Holds the polygons and vertices of a tile while it is being carved, then cleans them up and
 * links them. A mesh is started with Init, filled through the vertex and polygon adders, and
 * completed by Finalize, which removes slivers, compacts the vertices and fills in the neighbours.
 * The polygon list and polySource run in parallel, so an entry is added to or removed from both
 * together. Reaching the index limit sets an overflow flag that stays set until the next Init, and
 * the item that did not fit is not stored.
 */
#include "Modules/AI/NavMesh/Carving/CarveMesh.h"

#include <algorithm>

namespace morix
{
namespace
{
// Marks an empty slot in 16-bit index tables, so no real vertex, polygon or edge index may reach
// this value.
constexpr uint16_t kUnset = 0xFFFF;

// Sums a triangle fan around the first vertex into twice the signed xz area. Zero or negative
// area, which includes reversed winding, is degenerate. So is a polygon too thin for its reach:
// with tolerance 0.1 the width is 0.001, and a triangle 10 long and h high has a doubled area of
// 10h, so it fails once h is 0.001 or less. Both sides are compared squared, which avoids a root.
bool IsDegenerate(const CarveMesh& mesh, const CarvePoly& polygon)
{
    const int n = polygon.vertexCount;
    if (n <= 2)
        return true;
    const Vector3f& p0 = mesh.vertices[polygon.vertices[0]];
    float maxD = 0.0f, area = 0.0f;
    for (int k = 1; k < n; ++k)
        maxD = std::max(maxD, SqrMagnitude(mesh.vertices[polygon.vertices[k]] - p0));
    for (int k = 2; k < n; ++k)
    {
        const Vector3f& a = mesh.vertices[polygon.vertices[k - 1]];
        const Vector3f& b = mesh.vertices[polygon.vertices[k]];
        area += (a.z - p0.z) * (b.x - p0.x) - (a.x - p0.x) * (b.z - p0.z);
    }
    const float width = 0.01f * mesh.GetTolerance();
    return area <= 0.0f || width * width * maxD >= area * area;
}
} // namespace

CarveMesh::CarveMesh() : m_Welder(vertices, kWelderBuckets) {}

void CarveMesh::Init(float tolerance)
{
    polys.clear();
    vertices.clear();
    polySource.clear();
    m_Tolerance = tolerance;
    m_Overflow = false;
    m_Welder.Reset(tolerance);
}

void CarveMesh::Reserve(size_t vertexCount, size_t polyCount)
{
    polys.reserve(polyCount);
    polySource.reserve(polyCount);
    vertices.reserve(vertexCount);
}

// Returns -1 when the mesh is full, so the result has to be checked before it is narrowed to a
// 16-bit polygon index.
int32_t CarveMesh::AddVertex(const Vector3f& position)
{
    if (vertices.size() >= kIndexLimit)
    {
        m_Overflow = true;
        return -1;
    }
    return m_Welder.AddVertex(position);
}

int32_t CarveMesh::FindOrAddVertex(const Vector3f& position)
{
    // A full mesh stops here whether or not the search would have found a vertex: the tile is
    // left uncarved either way.
    if (vertices.size() >= kIndexLimit)
    {
        m_Overflow = true;
        return -1;
    }
    return m_Welder.FindOrAdd(position);
}

// The polygon's indices are stored unchanged, so they must already be valid positions in this
// mesh's vertex array.
void CarveMesh::AddTilePoly(const NavMeshPolygon& polygon, int32_t tilePolygonIndex, int vertexCount)
{
    AppendPoly(polygon.vertices, vertexCount, tilePolygonIndex, 0);
}

void CarveMesh::AddCarvedPoly(const uint16_t* indices, int vertexCount, int32_t sourcePolygon)
{
    AppendPoly(indices, vertexCount, sourcePolygon, 1);
}

// A full mesh drops the polygon and reports it only through the overflow flag. The vertex count is
// clamped to the fixed slot array, so surplus indices are cut off.
void CarveMesh::AppendPoly(const uint16_t* indices, int vertexCount, int32_t source, uint8_t carved)
{
    if (polys.size() >= kIndexLimit)
    {
        m_Overflow = true;
        return;
    }
    const int n = std::clamp(vertexCount, 0, kNavMeshMaxPolygonVertices);
    CarvePoly poly{}; // no neighbours, unused vertex slots 0
    std::copy(indices, indices + n, poly.vertices);
    poly.vertexCount = uint8_t(n);
    poly.carved = carved;
    polys.push_back(poly);
    polySource.push_back(source);
}

void CarveMesh::GetPolyVertices(dynamic_array<Vector3f>& out, const CarvePoly& polygon) const
{
    out.resize_uninitialized(polygon.vertexCount);
    for (int k = 0; k < polygon.vertexCount; ++k)
        out[size_t(k)] = vertices[polygon.vertices[k]];
}

// Fills the gap with the last polygon, so order is not kept and any stored polygon index may go
// stale. Loops that call this must examine the same position again.
void CarveMesh::RemovePoly(size_t index)
{
    polys[index] = polys.back();
    polys.pop_back();
    polySource[index] = polySource.back();
    polySource.pop_back();
}

// The order matters. Collapsing slivers merges vertices and can leave repeated indices in other
// polygons; removing those can drop polygons and leave vertices unused. Adjacency comes last
// because it stores polygon positions, which each removal may change.
void CarveMesh::Finalize()
{
    RemoveDegeneratePolys();
    RemoveDuplicateVertices();
    CompactVertices();
    BuildAdjacency();
}

void CarveMesh::RemoveDegeneratePolys()
{
    for (size_t i = 0; i < polys.size();)
    {
        if (IsDegenerate(*this, polys[i]))
            CollapsePoly(i); // position i now holds the former last polygon
        else
            ++i;
    }
}

// Removes a sliver and closes the gap it would leave by merging the ends of its short edges
// throughout the mesh. If the edge from 6 to 7 in polygon 5, 6, 7, 8 is the shortest and within
// tolerance, every 6 in the mesh becomes 7 and the edges of 5, 7, 8 are considered next. It stops
// at two vertices or when the shortest edge is too long.
void CarveMesh::CollapsePoly(size_t index)
{
    const CarvePoly& polygon = polys[index];
    int count = polygon.vertexCount;
    // Local copies are needed because the renaming below also rewrites this polygon's own
    // vertices.
    uint16_t entries[kNavMeshMaxPolygonVertices];
    float lengths[kNavMeshMaxPolygonVertices];
    for (int k = 0; k < count; ++k)
    {
        entries[k] = polygon.vertices[k];
        lengths[k] = SqrMagnitude(vertices[polygon.vertices[(k + 1) % count]] - vertices[polygon.vertices[k]]);
    }
    const float limit = m_Tolerance * m_Tolerance;
    while (count > 2)
    {
        const int shortest = int(std::min_element(lengths, lengths + count) - lengths);
        if (lengths[shortest] > limit)
            break;
        const uint16_t a = entries[shortest];
        const uint16_t b = entries[(shortest + 1) % count];
        if (a != b)
            for (CarvePoly& other : polys)
                for (int k = 0; k < other.vertexCount; ++k)
                    if (other.vertices[k] == a)
                        other.vertices[k] = b;
        std::copy(entries + shortest + 1, entries + count, entries + shortest);
        std::copy(lengths + shortest + 1, lengths + count, lengths + shortest);
        --count;
    }
    RemovePoly(index);
}

// Removes an index equal to the one before it, counting the last as before the first: 4, 7, 9, 4
// becomes 7, 9, 4. Polygons left with fewer than three vertices are dropped.
void CarveMesh::RemoveDuplicateVertices()
{
    for (size_t i = 0; i < polys.size();)
    {
        CarvePoly& polygon = polys[i];
        for (int k = 0; k < polygon.vertexCount && polygon.vertexCount > 1;)
        {
            const int previous = k == 0 ? polygon.vertexCount - 1 : k - 1;
            if (polygon.vertices[k] != polygon.vertices[previous])
            {
                ++k;
                continue;
            }
            // The next index slides into position k, so k stays put and is tested again. The freed
            // slot returns to 0, as in a newly added polygon.
            std::copy(polygon.vertices + k + 1, polygon.vertices + polygon.vertexCount, polygon.vertices + k);
            --polygon.vertexCount;
            polygon.vertices[polygon.vertexCount] = 0;
        }
        if (polygon.vertexCount < 3)
            RemovePoly(i);
        else
            ++i;
    }
}

// Renumbers vertices in order of first use and drops the unused ones. Indices handed out by the
// vertex adders before this no longer apply.
void CarveMesh::CompactVertices()
{
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    remap.resize_initialized(vertices.size(), kUnset);
    dynamic_array<Vector3f> compacted(kMemTempAlloc);
    compacted.reserve(vertices.size());
    for (CarvePoly& polygon : polys)
        for (int k = 0; k < polygon.vertexCount; ++k)
        {
            uint16_t& slot = polygon.vertices[k];
            if (remap[slot] == kUnset)
            {
                remap[slot] = uint16_t(compacted.size());
                compacted.push_back(vertices[slot]);
            }
            slot = remap[slot];
        }
    vertices.assign(compacted.begin(), compacted.end());
}

// Pairs polygon sides that run in opposite directions between the same two vertices. The first
// pass records each side going from a lower to a higher index, chained by its lower vertex through
// heads and next; the second looks up the sides going down. If polygon 0 runs 3 to 8 and polygon 1
// runs 8 to 3, the second pass searches the chain of vertex 3 for high vertex 8 and enters polygon
// 1 as the partner.
void CarveMesh::BuildEdges(dynamic_array<CarveEdge>& edges) const
{
    edges.clear();
    dynamic_array<uint16_t> heads(kMemTempAlloc), next(kMemTempAlloc);
    heads.resize_initialized(vertices.size(), kUnset);
    next.reserve(polys.size() * kNavMeshMaxPolygonVertices);
    // Per polygon the closing edge first, then edges 0, 1, ...
    auto forEachEdge = [](const CarvePoly& polygon, auto&& visit) {
        const int n = polygon.vertexCount;
        if (n == 0)
            return;
        visit(n - 1, polygon.vertices[n - 1], polygon.vertices[0]);
        for (int k = 0; k + 1 < n; ++k)
            visit(k, polygon.vertices[k], polygon.vertices[k + 1]);
    };
    for (size_t i = 0; i < polys.size(); ++i)
        forEachEdge(polys[i], [&](int k, uint16_t from, uint16_t to) {
            if (from >= to)
                return;
            const uint16_t e = uint16_t(edges.size());
            edges.push_back({from, to, uint16_t(i), kUnset, uint16_t(k), kUnset});
            next.push_back(heads[from]);
            heads[from] = e;
        });
    for (size_t i = 0; i < polys.size(); ++i)
        forEachEdge(polys[i], [&](int k, uint16_t from, uint16_t to) {
            if (from <= to)
                return;
            for (uint16_t e = heads[to]; e != kUnset; e = next[e])
                if (edges[e].highVertex == from)
                {
                    edges[e].secondPoly = uint16_t(i);
                    edges[e].secondEdge = uint16_t(k);
                    break;
                }
        });
}

// Neighbours are stored as index plus one so that 0 can mean none: polygons 0 and 1 sharing an
// edge store 2 and 1. Unpaired edges are skipped and keep the 0 they were created with.
void CarveMesh::BuildAdjacency()
{
    dynamic_array<CarveEdge> edges(kMemTempAlloc);
    BuildEdges(edges);
    for (const CarveEdge& edge : edges)
    {
        if (edge.secondPoly == kUnset)
            continue;
        polys[edge.firstPoly].neighbours[edge.firstEdge] = uint16_t(edge.secondPoly + 1);
        polys[edge.secondPoly].neighbours[edge.secondEdge] = uint16_t(edge.firstPoly + 1);
    }
}
} // namespace morix

/*
 * Finds neighbouring triangles by sorting edges. BuildFrom writes three edge records per triangle,
 * sorts them so that equal edges lie next to each other, and links the owners of each pair.
 * FindEdge turns a vertex pair back into an edge number, both here and for code that walks the
 * links.
 */
#include "Runtime/GraphicsAssets/Mesh/IndexTools/TriangleAdjacency.h"

#include "Runtime/GraphicsAssets/Mesh/IndexTools/RadixSorter.h"

namespace morix
{
namespace
{
// The corner pair of each edge number; links, the edge records and FindEdge all depend on this
// order.
constexpr int kEdgeVertices[3][2] = {{0, 1}, {0, 2}, {1, 2}};
} // namespace

int TriangleAdjacency::FindEdge(const AdjacentTriangle& triangle, uint32_t first, uint32_t second)
{
    for (int edge = 0; edge < 3; ++edge)
    {
        const uint32_t a = triangle.vertices[kEdgeVertices[edge][0]];
        const uint32_t b = triangle.vertices[kEdgeVertices[edge][1]];
        if ((a == first && b == second) || (a == second && b == first))
            return edge;
    }
    return -1;
}

bool TriangleAdjacency::Build(const uint32_t* indices, uint32_t triangleCount) { return BuildFrom(indices, triangleCount); }

bool TriangleAdjacency::Build(const uint16_t* indices, uint32_t triangleCount) { return BuildFrom(indices, triangleCount); }

// Callers must test the result: when a shared edge fails the build, the triangles are already
// stored and some may be linked.
template<class Index>
bool TriangleAdjacency::BuildFrom(const Index* indices, uint32_t triangleCount)
{
    m_Triangles.clear();
    // Keeps the triangle number within its 30 bits and triangleCount * 3 within 32 bits.
    if (triangleCount > kMaxAdjacencyTriangles || triangleCount > UINT32_MAX / 3)
        return false;
    m_Triangles.resize(triangleCount);
    const uint32_t edgeCount = triangleCount * 3;
    std::vector<uint32_t> ref0(edgeCount);
    std::vector<uint32_t> ref1(edgeCount);
    std::vector<uint32_t> owner(edgeCount);
    for (uint32_t triangle = 0; triangle < triangleCount; ++triangle)
    {
        AdjacentTriangle& record = m_Triangles[triangle];
        for (int corner = 0; corner < 3; ++corner)
        {
            record.vertices[corner] = indices[triangle * 3 + corner];
            record.links[corner] = kNoAdjacentTriangle;
        }
        for (int edge = 0; edge < 3; ++edge)
        {
            const uint32_t a = record.vertices[kEdgeVertices[edge][0]];
            const uint32_t b = record.vertices[kEdgeVertices[edge][1]];
            // The smaller vertex goes first, so both triangles give one key whatever their
            // winding: 1 -> 2 and 2 -> 1 both become (1, 2).
            ref0[triangle * 3 + edge] = a < b ? a : b;
            ref1[triangle * 3 + edge] = a < b ? b : a;
            owner[triangle * 3 + edge] = triangle;
        }
    }
    // By triangle, then ref0, then ref1: the last key most significant.
    RadixSorter sorter;
    // The passes must share one sorter, since each builds on the order left by the one before.
    sorter.Sort(owner.data(), edgeCount, true);
    sorter.Sort(ref0.data(), edgeCount, true);
    const uint32_t* order = sorter.Sort(ref1.data(), edgeCount, true);

    uint32_t run = 0;
    while (run < edgeCount)
    {
        uint32_t end = run + 1;
        const uint32_t first = order[run];
        while (end < edgeCount && ref0[order[end]] == ref0[first] && ref1[order[end]] == ref1[first])
            ++end;
        if (end - run > 2)
            return false;
        if (end - run == 2)
        {
            const uint32_t triangleA = owner[first];
            const uint32_t triangleB = owner[order[run + 1]];
            const int edgeA = FindEdge(m_Triangles[triangleA], ref0[first], ref1[first]);
            const int edgeB = FindEdge(m_Triangles[triangleB], ref0[first], ref1[first]);
            if (edgeA < 0 || edgeB < 0)
                return false;
            // For (0, 1, 2) and (2, 1, 3) the shared edge is edge 2 of triangle 0 and edge 0 of
            // triangle 1, so the links are 1 and 0 | 2 << 30 = 0x80000000. Edge numbers stop at 2,
            // so no real link equals kNoAdjacentTriangle.
            m_Triangles[triangleA].links[edgeA] = triangleB | (static_cast<uint32_t>(edgeB) << 30);
            m_Triangles[triangleB].links[edgeB] = triangleA | (static_cast<uint32_t>(edgeA) << 30);
        }
        run = end;
    }
    return true;
}
} // namespace morix

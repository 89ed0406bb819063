#pragma once
// Which triangle lies across each edge of each triangle of an index list. Edge 0 is (a, b), edge
// 1 (a, c), edge 2 (b, c); a link is -1 for an open edge, else the neighbour's triangle number
// in the low 30 bits and the neighbour's own edge number in the top two. An edge shared by more
// than two triangles fails the build.
//
// Belongs to one user at a time.

#include <cstdint>
#include <vector>

namespace morix
{
struct AdjacentTriangle
{
    uint32_t vertices[3];
    uint32_t links[3];
};

inline constexpr uint32_t kNoAdjacentTriangle = 0xFFFFFFFFu;
inline constexpr uint32_t kAdjacentTriangleMask = 0x3FFFFFFFu;
// Link words keep 30 bits for triangle numbers.
inline constexpr uint32_t kMaxAdjacencyTriangles = kAdjacentTriangleMask;

class TriangleAdjacency
{
public:
    bool Build(const uint32_t* indices, uint32_t triangleCount);
    bool Build(const uint16_t* indices, uint32_t triangleCount);

    uint32_t GetTriangleCount() const { return static_cast<uint32_t>(m_Triangles.size()); }
    const AdjacentTriangle& GetTriangle(uint32_t triangle) const { return m_Triangles[triangle]; }
    // The edge number of the triangle joining the two vertices (either order), or -1.
    static int FindEdge(const AdjacentTriangle& triangle, uint32_t first, uint32_t second);

private:
    template<class Index>
    bool BuildFrom(const Index* indices, uint32_t triangleCount);

    std::vector<AdjacentTriangle> m_Triangles;
};
} // namespace morix

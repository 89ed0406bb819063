/*
 * Computes where the sections of a tile blob lie, checks their contents and reverses their byte
 * order in place. The layout built from the header's counts comes first, because both the check
 * and the section conversion find their records through it. Header and sections are converted by
 * separate calls whose order depends on the direction. A foreign blob needs its header swapped
 * first, so that the counts can be read; a native blob being turned into the other order needs its
 * sections swapped first, while the counts are still readable.
 */
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"

#include <cstddef>
#include <cstring>

namespace morix
{
namespace
{
uint32_t Swap32(uint32_t value) { return __builtin_bswap32(value); }

// Goes through memcpy, so the address needs no alignment and the bytes may belong to a record of
// any type.
void SwapWords32(uint8_t* at, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
    {
        uint32_t word;
        std::memcpy(&word, at + i * 4, 4);
        word = Swap32(word);
        std::memcpy(at + i * 4, &word, 4);
    }
}

void SwapWords16(uint8_t* at, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
    {
        uint16_t word;
        std::memcpy(&word, at + i * 2, 2);
        word = __builtin_bswap16(word);
        std::memcpy(at + i * 2, &word, 2);
    }
}

// Accepts exactly the four border sides. AddTile indexes four counters by the low byte divided by
// 2, so this test is what keeps that index within 0 to 3.
bool IsBorderCode(uint16_t code)
{
    return code == (kNavMeshBorderEdge | 0) || code == (kNavMeshBorderEdge | 2) || code == (kNavMeshBorderEdge | 4) ||
           code == (kNavMeshBorderEdge | 6);
}
} // namespace

bool ComputeNavMeshTileLayout(const NavMeshTileHeader& header, NavMeshTileLayout& layout)
{
    // A negative count would become a huge number in the 64-bit conversions below.
    if (header.polygonCount < 0 || header.vertexCount < 0 || header.detailRangeCount < 0 || header.detailVertexCount < 0 ||
        header.detailTriangleCount < 0 || header.boxTreeNodeCount < 0)
        return false;
    // The sections follow one another without gaps, each starting where the one before ends. With
    // 10 vertices of 12 bytes, the polygons begin at 72 + 120 = 192.
    layout.vertices = sizeof(NavMeshTileHeader);
    layout.polygons = layout.vertices + uint64_t(header.vertexCount) * sizeof(Vector3f);
    layout.detailRanges = layout.polygons + uint64_t(header.polygonCount) * sizeof(NavMeshPolygon);
    layout.detailVertices = layout.detailRanges + uint64_t(header.detailRangeCount) * sizeof(PolygonDetailRange);
    layout.detailTriangles = layout.detailVertices + uint64_t(header.detailVertexCount) * sizeof(Vector3f);
    layout.boxTree = layout.detailTriangles + uint64_t(header.detailTriangleCount) * sizeof(PolygonDetailTriangle);
    layout.size = layout.boxTree + uint64_t(header.boxTreeNodeCount) * sizeof(TileBoxTreeNode);
    return true;
}

bool ValidateNavMeshTileSections(const uint8_t* data, const NavMeshTileHeader& header, const NavMeshTileLayout& layout)
{
    const uint32_t polygonCount = uint32_t(header.polygonCount);
    // Polygon indices are 16 bits in every ref, and each polygon has exactly one detail range.
    if (polygonCount > 0xFFFFu || header.detailRangeCount != header.polygonCount)
        return false;
    const auto* polygons = reinterpret_cast<const NavMeshPolygon*>(data + layout.polygons);
    const auto* ranges = reinterpret_cast<const PolygonDetailRange*>(data + layout.detailRanges);
    const auto* triangles = reinterpret_cast<const PolygonDetailTriangle*>(data + layout.detailTriangles);
    const uint64_t vertexCount = uint64_t(header.vertexCount);
    const uint64_t detailVertexCount = uint64_t(header.detailVertexCount);
    const uint64_t detailTriangleCount = uint64_t(header.detailTriangleCount);
    for (uint32_t p = 0; p < polygonCount; ++p)
    {
        const NavMeshPolygon& polygon = polygons[p];
        if (polygon.vertexCount == 0 || polygon.vertexCount > kNavMeshMaxPolygonVertices)
            return false;
        for (int i = 0; i < polygon.vertexCount; ++i)
        {
            if (polygon.vertices[i] >= vertexCount)
                return false;
            const uint16_t code = polygon.neighbours[i];
            // Without the border flag, 0 means no neighbour and any other value is a polygon index
            // plus one, so polygonCount itself is valid. With 10 polygons, code 10 names polygon 9
            // and code 11 is refused.
            if ((code & kNavMeshBorderEdge) != 0 ? !IsBorderCode(code) : code > polygonCount)
                return false;
        }
        const PolygonDetailRange& range = ranges[p];
        // The sums are taken in 64 bits; in 32 bits a base near the top of the range would wrap to
        // a small number and pass.
        if (uint64_t(range.vertexBase) + range.vertexCount > detailVertexCount ||
            uint64_t(range.triangleBase) + range.triangleCount > detailTriangleCount)
            return false;
        // Triangle indices share one numbering over the polygon's own vertices and its detail
        // vertices: 4 and 3 of them allow 0 to 6.
        const uint32_t indexLimit = uint32_t(polygon.vertexCount) + range.vertexCount;
        for (uint32_t t = 0; t < range.triangleCount; ++t)
        {
            const PolygonDetailTriangle& triangle = triangles[range.triangleBase + t];
            if (triangle.indices[0] >= indexLimit || triangle.indices[1] >= indexLimit || triangle.indices[2] >= indexLimit)
                return false;
        }
    }
    const auto* nodes = reinterpret_cast<const TileBoxTreeNode*>(data + layout.boxTree);
    const int64_t nodeCount = header.boxTreeNodeCount;
    for (int64_t i = 0; i < nodeCount; ++i)
    {
        const int64_t index = nodes[i].index;
        // A negative index is a skip forward by its magnitude, and landing exactly on the end is
        // allowed. With 7 nodes, node 3 may hold -4 (3 + 4 = 7) but not -5. The 64-bit type keeps
        // the subtraction from overflowing.
        if (index >= 0 ? index >= int64_t(polygonCount) : i - index > nodeCount)
            return false;
    }
    return true;
}

bool NavMeshHeaderSwapEndian(uint8_t* data, int dataSize)
{
    if (data == nullptr || dataSize < int(sizeof(NavMeshTileHeader)))
        return false;
    uint32_t magic, version;
    std::memcpy(&magic, data, 4);
    std::memcpy(&version, data + 4, 4);
    const bool native = magic == kNavMeshTileMagic && version == kNavMeshTileVersion;
    const bool other = magic == Swap32(kNavMeshTileMagic) && version == Swap32(kNavMeshTileVersion);
    if (!native && !other)
        return false;
    // Magic and version are reversed too, so a second call restores the header. The result is true
    // for both directions; the caller has to know which order it started from.
    SwapWords32(data, sizeof(NavMeshTileHeader) / 4);
    return true;
}

bool NavMeshDataSwapEndian(uint8_t* data, int dataSize)
{
    if (data == nullptr || dataSize < int(sizeof(NavMeshTileHeader)))
        return false;
    NavMeshTileHeader header;
    // The counts come from a copy, and the header in the blob is left alone. Nothing in the blob
    // therefore records that its sections were converted, and a second call turns them back.
    std::memcpy(&header, data, sizeof(header));
    NavMeshTileLayout layout;
    if (uint32_t(header.magic) != kNavMeshTileMagic || uint32_t(header.version) != kNavMeshTileVersion ||
        !ComputeNavMeshTileLayout(header, layout) || layout.size != uint64_t(dataSize))
        return false;
    SwapWords32(data + layout.vertices, uint64_t(header.vertexCount) * 3);
    for (int32_t p = 0; p < header.polygonCount; ++p)
    {
        uint8_t* polygon = data + layout.polygons + uint64_t(p) * sizeof(NavMeshPolygon);
        // The polygon record opens with 12 16-bit words, which hold the vertex indices and
        // neighbour codes; its one 32-bit field is found by offset.
        SwapWords16(polygon, 12);
        SwapWords32(polygon + offsetof(NavMeshPolygon, flags), 1);
    }
    for (int32_t d = 0; d < header.detailRangeCount; ++d)
    {
        uint8_t* range = data + layout.detailRanges + uint64_t(d) * sizeof(PolygonDetailRange);
        // Two 32-bit words come first, then two 16-bit ones from byte 8, so each group needs its
        // own swap width.
        SwapWords32(range, 2);
        SwapWords16(range + 8, 2);
    }
    SwapWords32(data + layout.detailVertices, uint64_t(header.detailVertexCount) * 3);
    SwapWords16(data + layout.detailTriangles, uint64_t(header.detailTriangleCount) * 4);
    for (int32_t b = 0; b < header.boxTreeNodeCount; ++b)
    {
        uint8_t* node = data + layout.boxTree + uint64_t(b) * sizeof(TileBoxTreeNode);
        // Six 16-bit words fill the first 12 bytes of a node, and a 32-bit word follows them.
        SwapWords16(node, 6);
        SwapWords32(node + 12, 1);
    }
    return true;
}
} // namespace morix

/*
 * Builds tile blobs from plain descriptions, as bytes or as text, and generates grid-shaped
 * descriptions to feed them. MakeGridTile fills a TileBlobDescription; WriteTileBlob and
 * DescribeTileBlob both run BuildTileBoxTree on what they are given, so bytes and text carry the
 * same nodes. No state survives a call. The order of the writes in WriteTileBlob is the format
 * itself, so a change there has to be matched by whatever reads the blob.
 */
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "Foundation/Memory/MemorySystem.h"

namespace morix::test
{
namespace
{
// Multi-byte values all pass through U16 or U32, the two places that swap, so one flag turns the
// whole blob to the other byte order.
class ByteWriter
{
public:
    explicit ByteWriter(bool swap) : m_Swap(swap) {}
    void U32(uint32_t value)
    {
        if (m_Swap)
            value = __builtin_bswap32(value);
        Append(&value, 4);
    }
    void I32(int32_t value) { U32(uint32_t(value)); }
    void F32(float value)
    {
        // The swap has to act on the bit pattern, as a float with reversed bytes would be an
        // unrelated number or NaN.
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    void U16(uint16_t value)
    {
        if (m_Swap)
            value = __builtin_bswap16(value);
        Append(&value, 2);
    }
    void U8(uint8_t value) { Append(&value, 1); }
    void V3(const Vector3f& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    std::vector<uint8_t> bytes;

private:
    void Append(const void* data, size_t size)
    {
        const auto* at = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), at, at + size);
    }
    bool m_Swap;
};

struct TreeItem
{
    uint16_t boxMin[3];
    uint16_t boxMax[3];
    int polygon;
};

// Truncates to whole units and clamps before the cast, so values outside the range stick to 0 or
// 65535 instead of wrapping. With origin 0 and factor 2, 1.3 gives 2.6 and so 2.
uint16_t Quantise(float value, float origin, float factor)
{
    const float scaled = (value - origin) * factor;
    const int cell = scaled <= 0.0f ? 0 : (scaled >= 65535.0f ? 65535 : int(scaled));
    return uint16_t(cell);
}

// Writes the nodes depth first. A leaf stores its polygon index; an inner node stores minus the
// node count of its subtree, itself included, so adding that count to its position skips the
// subtree. Three polygons give nodes 0 to 4: the root holds -5, node 1 is a leaf, node 2 holds -3,
// nodes 3 and 4 are leaves. The range must not be empty, as only a range of one ends the
// recursion.
void Subdivide(std::vector<TreeItem>& items, int first, int last, std::vector<TileBoxTreeNode>& nodes)
{
    // The slot is taken now to keep the parent in front but filled at the end: the subtree size is
    // still unknown, and the pushes below may move the vector's storage, so a reference would not
    // last.
    const int nodeIndex = int(nodes.size());
    nodes.push_back(TileBoxTreeNode{});
    TileBoxTreeNode node{};
    for (int axis = 0; axis < 3; ++axis)
    {
        node.boxMin[axis] = 0xFFFF;
        node.boxMax[axis] = 0;
    }
    for (int i = first; i < last; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            node.boxMin[axis] = std::min(node.boxMin[axis], items[i].boxMin[axis]);
            node.boxMax[axis] = std::max(node.boxMax[axis], items[i].boxMax[axis]);
        }
    }
    if (last - first == 1)
    {
        node.index = items[first].polygon;
        nodes[nodeIndex] = node;
        return;
    }
    int axis = 0;
    int extent = node.boxMax[0] - node.boxMin[0];
    for (int a = 1; a < 3; ++a)
    {
        if (node.boxMax[a] - node.boxMin[a] > extent)
        {
            extent = node.boxMax[a] - node.boxMin[a];
            axis = a;
        }
    }
    // Stable, so polygons with equal minima keep their order and a description has one defined
    // tree.
    std::stable_sort(items.begin() + first, items.begin() + last,
                     [axis](const TreeItem& l, const TreeItem& r) { return l.boxMin[axis] < r.boxMin[axis]; });
    const int split = first + (last - first) / 2;
    Subdivide(items, first, split, nodes);
    Subdivide(items, split, last, nodes);
    node.index = -(int(nodes.size()) - nodeIndex);
    nodes[nodeIndex] = node;
}
} // namespace

std::vector<TileBoxTreeNode> BuildTileBoxTree(const TileBlobDescription& description)
{
    std::vector<TileBoxTreeNode> nodes;
    if (!description.boxTree || description.polygons.empty())
        return nodes;
    std::vector<TreeItem> items;
    for (size_t p = 0; p < description.polygons.size(); ++p)
    {
        const TileBlobPolygon& polygon = description.polygons[p];
        Vector3f low = description.vertices[polygon.vertices[0]];
        Vector3f high = low;
        for (uint16_t v : polygon.vertices)
        {
            const Vector3f& at = description.vertices[v];
            low = Vector3f(std::min(low.x, at.x), std::min(low.y, at.y), std::min(low.z, at.z));
            high = Vector3f(std::max(high.x, at.x), std::max(high.y, at.y), std::max(high.z, at.z));
        }
        TreeItem item{};
        for (int axis = 0; axis < 3; ++axis)
        {
            item.boxMin[axis] = Quantise(low[axis], description.boundsMin[axis], description.quantisation);
            item.boxMax[axis] = Quantise(high[axis], description.boundsMin[axis], description.quantisation);
        }
        item.polygon = int(p);
        items.push_back(item);
    }
    Subdivide(items, 0, int(items.size()), nodes);
    nodes.push_back(TileBoxTreeNode{}); // the tree fills 2P - 1 of its 2P nodes
    return nodes;
}

std::vector<uint8_t> WriteTileBlob(const TileBlobDescription& description)
{
    ByteWriter out(description.otherByteOrder);
    const std::vector<TileBoxTreeNode> tree = BuildTileBoxTree(description);
    int detailVertices = 0, detailTriangles = 0;
    for (const TileBlobPolygon& polygon : description.polygons)
    {
        detailVertices += int(polygon.detailVertices.size());
        detailTriangles += int(polygon.triangles.size());
    }
    const int polygonCount = int(description.polygons.size());
    out.U32(kNavMeshTileMagic);
    out.U32(kNavMeshTileVersion);
    out.I32(description.tileX);
    out.I32(description.tileY);
    out.I32(description.agentTypeID);
    out.I32(polygonCount);
    out.I32(int(description.vertices.size()));
    // The polygon count goes in twice, as the body has two arrays with one entry per polygon:
    // polygon records and detail records.
    out.I32(polygonCount);
    out.I32(detailVertices);
    out.I32(detailTriangles);
    out.I32(int(tree.size()));
    out.V3(description.boundsMin);
    out.V3(description.boundsMax);
    out.F32(description.quantisation);
    for (const Vector3f& v : description.vertices)
        out.V3(v);
    for (const TileBlobPolygon& polygon : description.polygons)
    {
        // Both lists fill six slots, padded with zeros, so a polygon record takes 12 + 12 + 4 + 4
        // = 32 bytes whatever its vertex count.
        for (int i = 0; i < 6; ++i)
            out.U16(i < int(polygon.vertices.size()) ? polygon.vertices[i] : 0);
        for (int i = 0; i < 6; ++i)
            out.U16(i < int(polygon.neighbours.size()) ? polygon.neighbours[i] : 0);
        out.U32(polygon.flags);
        out.U8(uint8_t(polygon.vertices.size()));
        out.U8(polygon.area);
        out.U8(0);
        out.U8(0);
    }
    // The detail vertices and triangles of all polygons share two arrays, and each record tells
    // where its polygon's run starts. With two triangles per polygon the triangle bases are 0, 2,
    // 4. The loops below must keep this polygon order.
    uint32_t vertexBase = 0, triangleBase = 0;
    for (const TileBlobPolygon& polygon : description.polygons)
    {
        out.U32(vertexBase);
        out.U32(triangleBase);
        out.U16(uint16_t(polygon.detailVertices.size()));
        out.U16(uint16_t(polygon.triangles.size()));
        vertexBase += uint32_t(polygon.detailVertices.size());
        triangleBase += uint32_t(polygon.triangles.size());
    }
    for (const TileBlobPolygon& polygon : description.polygons)
        for (const Vector3f& v : polygon.detailVertices)
            out.V3(v);
    for (const TileBlobPolygon& polygon : description.polygons)
    {
        for (const auto& triangle : polygon.triangles)
        {
            out.U16(triangle[0]);
            out.U16(triangle[1]);
            out.U16(triangle[2]);
            out.U16(0);
        }
    }
    for (const TileBoxTreeNode& node : tree)
    {
        for (int axis = 0; axis < 3; ++axis)
            out.U16(node.boxMin[axis]);
        for (int axis = 0; axis < 3; ++axis)
            out.U16(node.boxMax[axis]);
        out.I32(node.index);
    }
    return out.bytes;
}

std::string DescribeTileBlob(const TileBlobDescription& d)
{
    std::ostringstream text;
    // Nine significant digits bring any finite float back exactly from its text.
    text.precision(9);
    const std::vector<TileBoxTreeNode> tree = BuildTileBoxTree(d);
    text << "order " << (d.otherByteOrder ? "other" : "native") << "\n";
    text << "header " << d.tileX << " " << d.tileY << " " << d.agentTypeID << " " << d.boundsMin.x << " " << d.boundsMin.y << " "
         << d.boundsMin.z << " " << d.boundsMax.x << " " << d.boundsMax.y << " " << d.boundsMax.z << " " << d.quantisation << "\n";
    for (const Vector3f& v : d.vertices)
        text << "vertex " << v.x << " " << v.y << " " << v.z << "\n";
    for (const TileBlobPolygon& p : d.polygons)
    {
        text << "polygon " << p.flags << " " << int(p.area) << " " << p.vertices.size();
        for (size_t i = 0; i < p.vertices.size(); ++i)
            text << " " << p.vertices[i] << " " << p.neighbours[i];
        text << "\n";
        for (const Vector3f& v : p.detailVertices)
            text << "detailvertex " << v.x << " " << v.y << " " << v.z << "\n";
        for (const auto& t : p.triangles)
            text << "triangle " << t[0] << " " << t[1] << " " << t[2] << "\n";
    }
    for (const TileBoxTreeNode& n : tree)
        text << "node " << n.boxMin[0] << " " << n.boxMin[1] << " " << n.boxMin[2] << " " << n.boxMax[0] << " " << n.boxMax[1] << " "
             << n.boxMax[2] << " " << n.index << "\n";
    return text.str();
}

TileBlobDescription MakeGridTile(const GridTileShape& shape)
{
    TileBlobDescription d;
    d.tileX = shape.tileX;
    d.tileY = shape.tileY;
    const int n = shape.divisions;
    // Integer division: cells has to be a multiple of divisions for the last vertices to land on
    // the tile's edge. 12 cells in 4 divisions give steps of 3.
    const int step = shape.cells / n;
    const float tileWidth = float(shape.cells) * shape.cellSize;
    const float originX = float(shape.tileX) * tileWidth;
    const float originZ = float(shape.tileY) * tileWidth;
    // Takes absolute x and z, so adjacent tiles made with the same slopes agree along their common
    // edge. Heights snap to whole steps: with cellHeight 0.2, 0.33 becomes 0.4.
    auto height = [&](float x, float z) {
        const float y = shape.baseY + shape.slopeX * x + shape.slopeZ * z;
        return std::round(y / shape.cellHeight) * shape.cellHeight;
    };
    for (int i = 0; i <= n; ++i)
    {
        for (int j = 0; j <= n; ++j)
        {
            const float x = originX + float(i * step) * shape.cellSize;
            const float z = originZ + float(j * step) * shape.cellSize;
            d.vertices.push_back(Vector3f(x, height(x, z), z));
        }
    }
    // Bit i * n + j removes a quad. Quads from 64 on have no bit and stay; testing that first
    // keeps the shift below 64.
    auto present = [&](int i, int j) {
        return i >= 0 && j >= 0 && i < n && j < n && (i * n + j >= 64 || ((shape.holes >> (i * n + j)) & 1u) == 0);
    };
    // Polygon numbers skip the holes, so the whole grid is numbered before any neighbour is looked
    // up, as some lie in later rows. In a 2 by 2 grid without quad 1, quads 0, 2 and 3 become
    // polygons 0, 1 and 2.
    std::vector<int> polygonOf(size_t(n * n), -1);
    int count = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (present(i, j))
                polygonOf[size_t(i * n + j)] = count++;
    auto vertex = [&](int i, int j) { return uint16_t(i * (n + 1) + j); };
    // The code is the polygon number plus one, which leaves 0 for an edge that faces a hole.
    auto neighbour = [&](int i, int j, int di, int dj, uint16_t border) -> uint16_t {
        const int ni = i + di, nj = j + dj;
        if (ni < 0 || nj < 0 || ni >= n || nj >= n)
            return border;
        return present(ni, nj) ? uint16_t(polygonOf[size_t(ni * n + nj)] + 1) : uint16_t(0);
    };
    float minY = d.vertices[0].y, maxY = minY;
    for (const Vector3f& v : d.vertices)
    {
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            if (!present(i, j))
                continue;
            TileBlobPolygon polygon;
            // Edge k starts at vertex k, so the codes below must keep the same order: low x, high
            // z, high x, low z, with border sides 4, 2, 0 and 6.
            polygon.vertices = {vertex(i, j), vertex(i, j + 1), vertex(i + 1, j + 1), vertex(i + 1, j)};
            polygon.neighbours = {neighbour(i, j, -1, 0, kNavMeshBorderEdge | 4), neighbour(i, j, 0, 1, kNavMeshBorderEdge | 2),
                                  neighbour(i, j, 1, 0, kNavMeshBorderEdge | 0), neighbour(i, j, 0, -1, kNavMeshBorderEdge | 6)};
            polygon.triangles = {{0, 1, 2}, {0, 2, 3}};
            if (i * n + j < 64 && ((shape.secondFlag >> (i * n + j)) & 1u) != 0)
                polygon.flags = 2;
            d.polygons.push_back(polygon);
        }
    }
    // Sideways the box is the full tile even where quads are missing; vertically it spans all grid
    // vertices, those around holes included.
    d.boundsMin = Vector3f(originX, minY, originZ);
    d.boundsMax = Vector3f(originX + tileWidth, maxY, originZ + tileWidth);
    // One quantised unit is one cell: a cell size of 0.5 gives a factor of 2.
    d.quantisation = 1.0f / shape.cellSize;
    return d;
}

// The caller receives a raw allocation without its size; nothing here frees it.
uint8_t* CopyBlobWithLabel(const std::vector<uint8_t>& blob, int label)
{
    auto* copy = static_cast<uint8_t*>(MORIX_MALLOC(label, blob.size()));
    std::memcpy(copy, blob.data(), blob.size());
    return copy;
}
} // namespace morix::test

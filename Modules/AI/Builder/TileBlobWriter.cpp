/*
 * Serialises one tile's polygon mesh into a single byte block laid out as header, vertices,
 * polygons, detail ranges, extra detail vertices, detail triangles and tree nodes. WriteTileBlob
 * first has CountInput validate the input and total the sections; those totals size the block and
 * place the later sections inside it. The detail sections must be written before BoundPolygons
 * runs, because it reads their heights back to make one quantised box per polygon.
 * SubdivideBVItems then turns the boxes into a pre-order tree in the last section. A change to a
 * record's size has to be made in the byte total and in the cursor steps alike.
 */
#include "Modules/AI/Builder/TileBlobWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/TestFaults.h"

namespace morix
{
namespace
{
constexpr uint16_t kEndOfPolygon = 0xFFFF;
constexpr int64_t kMaxBlobBytes = INT32_MAX;

// Counts the indices before the end marker. A polygon that fills all n slots carries no marker, so
// the count falls back to n. With n = 6, the slots 3, 7, 9, 0xFFFF give 3.
int PolygonVertexCount(const uint16_t* polygon, int n)
{
    for (int e = 0; e < n; ++e)
        if (polygon[e] == kEndOfPolygon)
            return e;
    return n;
}

// Codes without bit 15 are polygon indices from 0; adding 1 frees the value 0 to mean no
// neighbour, so polygon 0 is stored as 1. Codes with bit 15 are reduced to their low four bits and
// mapped to an outgoing side code: 0x8001 becomes 0x8002, while 0x800F reaches the default and
// becomes 0.
uint16_t TranslateEdgeCode(uint16_t code)
{
    if ((code & 0x8000u) == 0)
        return uint16_t(code + 1);
    // The test hook is consulted just for the two x sides; while it takes effect they trade output
    // codes, and the z sides keep theirs.
    const bool swapped = (code & 0xFu) == kTileInputSideMinX || (code & 0xFu) == kTileInputSidePlusX
                             ? TestFaultTakesEffect(kTestFaultNavMeshBorderSidesSwapped)
                             : false;
    switch (code & 0xFu)
    {
        case kTileInputSideMinX: return swapped ? 0x8000 : 0x8004;
        case kTileInputSidePlusZ: return 0x8002;
        case kTileInputSidePlusX: return swapped ? 0x8004 : 0x8000;
        case kTileInputSideMinZ: return 0x8006;
        default: return 0;
    }
}

// Truncation clamped to the node's 16 bits; the float is clamped first so no conversion overflows.
uint16_t QuantiseClamped(float value)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends up
    // as 0 instead of reaching the integer conversion.
    if (!(value > 0.0f))
        return 0;
    if (value >= 65535.0f)
        return 65535;
    return uint16_t(value);
}

// Section totals from CountInput. They are 64-bit so that sums over 32-bit counts can be compared
// with the size limit before anything is narrowed to the header's 32-bit fields.
struct BlobCounts
{
    int64_t detailVertices = 0;
    int64_t detailTriangles = 0;
    int64_t nodes = 0;
    int64_t bytes = 0;
};

// Every reason the input cannot become a sound blob, checked before anything is written.
bool CountInput(const TileWriteInput& in, BlobCounts& counts)
{
    const int n = in.verticesPerPolygon;
    // The index 0xFFFF marks the end of a polygon, so the vertex count has to stay below it for
    // every real index to be distinguishable from the marker.
    if (n > kNavMeshMaxPolygonVertices || n < 3 || in.vertexCount >= 0xFFFF || in.vertexCount <= 0 || in.vertices == nullptr ||
        in.polygonCount <= 0 || in.polygons == nullptr || in.polygonFlags == nullptr || in.polygonAreas == nullptr)
        return false;
    // A null detail array is accepted as long as its count is 0.
    if (in.detailMeshes != nullptr &&
        (in.detailVertexCount < 0 || in.detailTriangleCount < 0 || (in.detailVertexCount > 0 && in.detailVertices == nullptr) ||
         (in.detailTriangleCount > 0 && in.detailTriangles == nullptr)))
        return false;
    for (int32_t i = 0; i < in.polygonCount; ++i)
    {
        // Each polygon takes 2 * n entries: n vertex indices, then n edge codes.
        const uint16_t* polygon = in.polygons + size_t(i) * size_t(2 * n);
        const int nv = PolygonVertexCount(polygon, n);
        if (nv < 3)
            return false;
        // Later passes index the vertex array with these values unchecked, so each one is tested
        // here.
        for (int e = 0; e < nv; ++e)
            if (polygon[e] >= in.vertexCount)
                return false;
        if (in.detailMeshes == nullptr)
        {
            // A fan over nv vertices has nv - 2 triangles, so a quad adds 2.
            counts.detailTriangles += nv - 2;
            continue;
        }
        const uint32_t* sub = in.detailMeshes + size_t(i) * 4;
        // Widened to 64 bits before adding, so that a first index near the 32-bit limit cannot
        // wrap round and pass the range tests below.
        const int64_t first = sub[0], count = sub[1], firstTriangle = sub[2], triangles = sub[3];
        if (count < nv || first + count > in.detailVertexCount || firstTriangle + triangles > in.detailTriangleCount ||
            triangles > 0xFFFF || count - nv > 0xFFFF)
            return false;
        // A sub-mesh begins with the polygon's own nv vertices, which the blob already holds, so
        // just the surplus is counted: a quad with 6 detail vertices adds 2.
        counts.detailVertices += count - nv;
    }
    // The triangle array is copied whole, so the total is the input's count and not a sum over the
    // sub-meshes; this keeps each sub-mesh's first-triangle index valid unchanged.
    if (in.detailMeshes != nullptr)
        counts.detailTriangles = in.detailTriangleCount;
    // The detail ranges' running vertex base is 16 bits wide.
    if (counts.detailVertices >= 65536)
        return false;
    // A binary tree over k leaves fills 2k - 1 slots; the reserved 2k leave one zeroed slot at the
    // end. Three polygons reserve 6 and fill 5.
    counts.nodes = in.buildTree ? 2 * int64_t(in.polygonCount) : 0;
    // For one quad with 4 vertices, no detail meshes and a tree: 72 + 48 + 32 + 12 + 0 + 16 + 32 =
    // 212 bytes.
    counts.bytes = 72 + 12 * int64_t(in.vertexCount) + 32 * int64_t(in.polygonCount) + 12 * int64_t(in.polygonCount) +
                   12 * counts.detailVertices + 8 * counts.detailTriangles + 16 * counts.nodes;
    return counts.bytes <= kMaxBlobBytes;
}

// Magic and version, every other word 0.
NavMeshTileHeader EmptyHeader()
{
    NavMeshTileHeader header = {};
    header.magic = int32_t(kNavMeshTileMagic);
    header.version = int32_t(kNavMeshTileVersion);
    header.boundsMin = Vector3f(0, 0, 0);
    header.boundsMax = Vector3f(0, 0, 0);
    header.boxQuantisation = 0.0f;
    return header;
}

// Ties go to the earlier axis: x before y, y before z. The 16-bit corners are promoted to int, so
// the differences are signed.
int LongestAxis(const TileBVItem& box)
{
    const int x = box.boxMax[0] - box.boxMin[0], y = box.boxMax[1] - box.boxMin[1], z = box.boxMax[2] - box.boxMin[2];
    if (x >= y && x >= z)
        return 0;
    return y >= z ? 1 : 2;
}
} // namespace

// Splits at the median, so the depth stays logarithmic in the item count. The range must hold at
// least one item, because a count of 1 is what ends the recursion; from 2 upwards both halves are
// non-empty. CountInput ensures this by refusing a tile without polygons.
void SubdivideBVItems(TileBVItem* items, int imin, int imax, int& counter, TileBoxTreeNode* nodes)
{
    const int count = imax - imin;
    const int current = counter++;
    TileBoxTreeNode& node = nodes[current];
    if (count == 1)
    {
        // A leaf is the item itself, so its index stays the polygon number, which is 0 or more;
        // inner nodes get a negative index below.
        node = items[imin];
        return;
    }
    // Starting from an inverted box lets the first item set both corners.
    node.boxMin[0] = node.boxMin[1] = node.boxMin[2] = 0xFFFF;
    node.boxMax[0] = node.boxMax[1] = node.boxMax[2] = 0;
    for (int i = imin; i < imax; ++i)
        for (int a = 0; a < 3; ++a)
        {
            node.boxMin[a] = std::min(node.boxMin[a], items[i].boxMin[a]);
            node.boxMax[a] = std::max(node.boxMax[a], items[i].boxMax[a]);
        }
    const int axis = LongestAxis(node);
    // The whole range is reordered, which is why items carry their polygon number with them. Items
    // with equal minimums may land in either order.
    std::sort(items + imin, items + imax, [axis](const TileBVItem& a, const TileBVItem& b) { return a.boxMin[axis] < b.boxMin[axis]; });
    const int split = imin + count / 2;
    SubdivideBVItems(items, imin, split, counter, nodes);
    SubdivideBVItems(items, split, imax, counter, nodes);
    // `node` may not be used across the recursion's writes of other slots: index it again.
    nodes[current].index = current - counter;
}

namespace
{
// Each polygon's detail range with its extra vertices and triangles, copied from the detail
// meshes; without them, a fan over the polygon's own vertices.
void WriteDetailSections(const TileWriteInput& in, const BlobCounts& counts, uint8_t* ranges, uint8_t* detailVertices,
                         uint8_t* detailTriangles)
{
    const int n = in.verticesPerPolygon;
    const size_t polygonCount = size_t(in.polygonCount);
    if (in.detailMeshes != nullptr)
    {
        // Running count of extra vertices written so far. Polygons with surpluses of 2, 0 and 3
        // get the bases 0, 2 and 2.
        uint32_t base = 0;
        for (size_t i = 0; i < polygonCount; ++i)
        {
            const int nv = PolygonVertexCount(in.polygons + i * size_t(2 * n), n);
            const uint32_t* sub = in.detailMeshes + 4 * i;
            const uint32_t extra = sub[1] - uint32_t(nv);
            const PolygonDetailRange range = {base, sub[2], uint16_t(extra), uint16_t(sub[3])};
            std::memcpy(ranges + 12 * i, &range, sizeof(range));
            // The source skips the sub-mesh's first nv vertices, which repeat the polygon's
            // corners. The copy size, 12 bytes, is three floats per vertex.
            if (extra > 0)
                std::memcpy(detailVertices + 12 * size_t(base), in.detailVertices + 3 * (size_t(sub[0]) + size_t(nv)), 12 * size_t(extra));
            base += extra;
        }
        if (counts.detailTriangles > 0)
            std::memcpy(detailTriangles, in.detailTriangles, 8 * size_t(counts.detailTriangles));
    }
    else
    {
        uint32_t triangleBase = 0;
        for (size_t i = 0; i < polygonCount; ++i)
        {
            const int nv = PolygonVertexCount(in.polygons + i * size_t(2 * n), n);
            const PolygonDetailRange range = {0, triangleBase, 0, uint16_t(nv - 2)};
            std::memcpy(ranges + 12 * i, &range, sizeof(range));
            for (int j = 2; j < nv; ++j)
            {
                // Corner 0 is shared by the whole fan. The last value has two bits per edge and
                // marks those on the polygon's outline: the middle edge in every triangle (4), the
                // first edge in the first triangle (1) and the closing edge in the last (16). A
                // quad gives 5 and 20; a lone triangle gives 21.
                const uint16_t triangle[4] = {0, uint16_t(j - 1), uint16_t(j), uint16_t(4 + (j == 2 ? 1 : 0) + (j == nv - 1 ? 16 : 0))};
                std::memcpy(detailTriangles + 8 * size_t(triangleBase++), triangle, sizeof(triangle));
            }
        }
    }
}

// Each polygon's box in cells for the box tree, its height range taken over its vertices and
// its detail vertices.
void BoundPolygons(const TileWriteInput& in, const uint8_t* ranges, const uint8_t* detailVertices, TileBVItem* items, uint16_t* heights)
{
    const int n = in.verticesPerPolygon;
    const size_t polygonCount = size_t(in.polygonCount);
    for (size_t i = 0; i < polygonCount; ++i)
    {
        const uint16_t* polygon = in.polygons + i * size_t(2 * n);
        const int nv = PolygonVertexCount(polygon, n);
        float low = float(in.vertices[3 * size_t(polygon[0]) + 1]) * in.cellHeight + in.boundsMin[1];
        float high = low;
        TileBVItem& item = items[i];
        // The x and z bounds stay in the input's cell units, which match positions scaled by the
        // header's 1 / cellSize.
        item.boxMin[0] = item.boxMax[0] = in.vertices[3 * size_t(polygon[0])];
        item.boxMin[2] = item.boxMax[2] = in.vertices[3 * size_t(polygon[0]) + 2];
        for (int e = 1; e < nv; ++e)
        {
            const uint16_t* cell = in.vertices + 3 * size_t(polygon[e]);
            const float y = float(cell[1]) * in.cellHeight + in.boundsMin[1];
            low = std::min(low, y);
            high = std::max(high, y);
            item.boxMin[0] = std::min(item.boxMin[0], cell[0]);
            item.boxMax[0] = std::max(item.boxMax[0], cell[0]);
            item.boxMin[2] = std::min(item.boxMin[2], cell[2]);
            item.boxMax[2] = std::max(item.boxMax[2], cell[2]);
        }
        if (in.detailMeshes != nullptr)
        {
            PolygonDetailRange range;
            // Reads the range already written to the blob, whose base refers to the packed extra
            // vertices and not to the input's detail array.
            std::memcpy(&range, ranges + 12 * i, sizeof(range));
            for (uint32_t v = 0; v < range.vertexCount; ++v)
            {
                float y;
                // The offset of 4 bytes picks y out of the x, y, z floats.
                std::memcpy(&y, detailVertices + 12 * size_t(range.vertexBase + v) + 4, sizeof(y));
                low = std::min(low, y);
                high = std::max(high, y);
            }
        }
        // Height is divided by the cell size and not the cell height, so one quantisation factor
        // serves all three axes. Rounding to whole units comes before the division: with a cell
        // size of 0.5, a flat polygon 1.3 above the tile's floor gets 1 / 0.5 = 2 as its minimum
        // and 2 / 0.5 = 4 as its maximum.
        heights[2 * i] = QuantiseClamped(std::floor(low - in.boundsMin[1]) / in.cellSize);
        heights[2 * i + 1] = QuantiseClamped(std::ceil(high - in.boundsMin[1]) / in.cellSize);
        item.boxMin[1] = heights[2 * i];
        item.boxMax[1] = heights[2 * i + 1];
        item.index = int32_t(i);
    }
}
} // namespace

bool WriteTileBlob(const TileWriteInput& in, dynamic_array<uint8_t>& output)
{
    BlobCounts counts;
    // Runs before the output is touched, so refused input leaves the caller's array as it was.
    if (!CountInput(in, counts))
        return false;
    const int n = in.verticesPerPolygon;
    const size_t vertexCount = size_t(in.vertexCount), polygonCount = size_t(in.polygonCount);

    output.clear();
    // The zero fill also supplies the content of the spare tree slot, which nothing writes later.
    output.resize_initialized(size_t(counts.bytes), 0);
    // An array that could not grow is left as it was (the failure logged): no tile then.
    if (output.size() != size_t(counts.bytes))
    {
        output.clear();
        return false;
    }
    uint8_t* at = output.data();
    NavMeshTileHeader header = EmptyHeader();
    header.tileX = in.tileX;
    header.tileY = in.tileY;
    header.agentTypeID = in.agentTypeID;
    header.polygonCount = in.polygonCount;
    header.vertexCount = in.vertexCount;
    // One range per polygon, even for those without extra detail vertices.
    header.detailRangeCount = in.polygonCount;
    header.detailVertexCount = int32_t(counts.detailVertices);
    header.detailTriangleCount = int32_t(counts.detailTriangles);
    header.boxTreeNodeCount = int32_t(counts.nodes);
    header.boundsMin = Vector3f(in.boundsMin[0], in.boundsMin[1], in.boundsMin[2]);
    header.boundsMax = Vector3f(in.boundsMax[0], in.boundsMax[1], in.boundsMax[2]);
    header.boxQuantisation = 1.0f / in.cellSize;
    std::memcpy(at, &header, sizeof(header));
    at += sizeof(header);

    // Sections are written through memcpy of whole records: the array's storage is only 4-aligned.
    float* vertices = reinterpret_cast<float*>(at);
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const uint16_t* cell = in.vertices + 3 * v;
        const float position[3] = {float(cell[0]) * in.cellSize + in.boundsMin[0], float(cell[1]) * in.cellHeight + in.boundsMin[1],
                                   float(cell[2]) * in.cellSize + in.boundsMin[2]};
        std::memcpy(vertices + 3 * v, position, sizeof(position));
    }
    at += 12 * vertexCount;

    for (size_t i = 0; i < polygonCount; ++i)
    {
        const uint16_t* polygon = in.polygons + i * size_t(2 * n);
        const int nv = PolygonVertexCount(polygon, n);
        NavMeshPolygon out;
        // Clears the slots past nv, so a polygon with fewer corners than the record allows holds
        // zeros there instead of stack contents.
        std::memset(&out, 0, sizeof(out));
        for (int e = 0; e < nv; ++e)
        {
            out.vertices[e] = polygon[e];
            // The edge codes start n entries after the indices, whatever this polygon's own vertex
            // count is.
            out.neighbours[e] = TranslateEdgeCode(polygon[n + e]);
        }
        out.flags = in.polygonFlags[i];
        out.area = in.polygonAreas[i];
        out.vertexCount = uint8_t(nv);
        std::memcpy(at + 32 * i, &out, sizeof(out));
    }
    at += 32 * polygonCount;

    uint8_t* ranges = at;
    at += 12 * polygonCount;
    uint8_t* detailVertices = at;
    at += 12 * size_t(counts.detailVertices);
    uint8_t* detailTriangles = at;
    at += 8 * size_t(counts.detailTriangles);
    uint8_t* nodeSection = at;

    WriteDetailSections(in, counts, ranges, detailVertices, detailTriangles);

    if (!in.buildTree)
        return true;
    dynamic_array<uint16_t> heights(kMemTempAlloc);
    heights.resize_uninitialized(2 * polygonCount);
    dynamic_array<TileBVItem> items(kMemTempAlloc);
    items.resize_uninitialized(polygonCount);
    if (heights.size() != 2 * polygonCount || items.size() != polygonCount)
    {
        // The earlier sections are already filled by now; emptying the array keeps a tile without
        // its tree from being taken for a finished one. BuildTile then makes a header-only tile.
        output.clear(); // the temporary allocator is exhausted: no tile
        return false;
    }
    BoundPolygons(in, ranges, detailVertices, items.data(), heights.data());
    // The node section starts at a multiple of 4 from the block's start; the memory system's blocks
    // are aligned further, so the nodes go in place (a copy only covers a block that is not).
    int counter = 0;
    if (reinterpret_cast<uintptr_t>(nodeSection) % alignof(TileBoxTreeNode) == 0)
    {
        SubdivideBVItems(items.data(), 0, int(polygonCount), counter, reinterpret_cast<TileBoxTreeNode*>(nodeSection));
        return true;
    }
    dynamic_array<TileBoxTreeNode> nodes(kMemTempAlloc);
    nodes.resize_initialized(size_t(counts.nodes), TileBoxTreeNode{});
    if (nodes.size() != size_t(counts.nodes))
    {
        output.clear();
        return false;
    }
    SubdivideBVItems(items.data(), 0, int(polygonCount), counter, nodes.data());
    std::memcpy(nodeSection, nodes.data(), 16 * size_t(counts.nodes));
    return true;
}
} // namespace morix

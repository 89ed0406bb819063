// Tile loading of NavMesh: AddTile checks a blob and uses it in place, RemoveTile undoes it.
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"

namespace morix
{
namespace
{
// A quaternion and its negative describe the same rotation, so the distance to both w = 1 and w =
// -1 is measured. Differences up to about 0.00001 count as identity.
bool IsIdentityTransform(const Vector3f& position, const Quaternionf& rotation)
{
    constexpr float kEpsilonSq = 0.00001f * 0.00001f;
    if (SqrMagnitude(position) > kEpsilonSq)
        return false;
    const float xyz = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z;
    const float plus = xyz + (rotation.w - 1.0f) * (rotation.w - 1.0f);
    const float minus = xyz + (rotation.w + 1.0f) * (rotation.w + 1.0f);
    return plus <= kEpsilonSq || minus <= kEpsilonSq;
}

// Widens the surface's world bounds by the tile's rotated box. Absolute matrix entries give the
// extent of the turned box on each world axis: half sizes (2, 1, 3) turned 90 degrees about y
// become (3, 1, 2). The bounds only grow here.
void GrowSurfaceBounds(NavMeshSurface& surface, const NavMeshTileHeader& header)
{
    const Vector3f centre = (header.boundsMin + header.boundsMax) * 0.5f;
    const Vector3f half = (header.boundsMax - header.boundsMin) * 0.5f;
    const Matrix3x3f m = QuaternionToMatrix3x3(surface.rotation);
    const Vector3f worldCentre = (surface.rotation * centre) + surface.position;
    Vector3f worldHalf;
    for (int row = 0; row < 3; ++row)
        worldHalf[row] = std::fabs(m.Get(row, 0)) * half.x + std::fabs(m.Get(row, 1)) * half.y + std::fabs(m.Get(row, 2)) * half.z;
    for (int axis = 0; axis < 3; ++axis)
    {
        surface.boundsMin[axis] = std::fmin(surface.boundsMin[axis], worldCentre[axis] - worldHalf[axis]);
        surface.boundsMax[axis] = std::fmax(surface.boundsMax[axis], worldCentre[axis] + worldHalf[axis]);
    }
}

// Grid step towards the neighbour for sides 0, 2, 4 and 6, indexed by half the side.
constexpr int kNeighbourOffsets[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

// Binary search in a grid sorted by tileX, then tileY. Returns the first entry not below the cell,
// which may be grid.size(); callers compare the coordinates themselves. Inserting at that position
// keeps the order.
size_t GridLowerBound(const dynamic_array<NavMeshTileGridEntry>& grid, int tileX, int tileY)
{
    size_t low = 0, high = grid.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (grid[middle].tileX < tileX || (grid[middle].tileX == tileX && grid[middle].tileY < tileY))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
} // namespace

// The tile keeps pointing into data, so the blob must stay in place and unchanged until
// RemoveTile. Every failure return comes before a slot is taken and leaves the blob with the
// caller. With kNavMeshTileFreeData set, RemoveTile releases the blob with MORIX_FREE under
// m_Label, so it must come from a matching allocation.
NavMeshStatus NavMesh::AddTile(uint8_t* data, int dataSize, NavMeshTileFlags flags, int surfaceID, PolygonRef* outRef)
{
    // Tile sections are read in place as 32-bit records.
    if (data == nullptr || (reinterpret_cast<uintptr_t>(data) & 3u) != 0 || dataSize < 0)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    // Magic and version are tested as soon as enough bytes exist for each, so a 4-byte blob with a
    // wrong magic reports kNavMeshBadMagic rather than a plain failure.
    uint32_t magic = 0, version = 0;
    if (dataSize >= 4)
        std::memcpy(&magic, data, 4);
    if (dataSize >= 8)
        std::memcpy(&version, data + 4, 4);
    if (dataSize >= 4 && magic != kNavMeshTileMagic)
        return kNavMeshStatusFailure | kNavMeshBadMagic;
    if (dataSize >= 8 && version != kNavMeshTileVersion)
        return kNavMeshStatusFailure | kNavMeshBadVersion;
    if (dataSize < int(sizeof(NavMeshTileHeader)))
        return kNavMeshStatusFailure;
    const auto* header = reinterpret_cast<const NavMeshTileHeader*>(data);
    NavMeshTileLayout layout;
    // The order matters: the layout must exist before its size is compared, and the size must
    // match before the section check reads records at those offsets.
    if (!ComputeNavMeshTileLayout(*header, layout) || layout.size != uint64_t(dataSize) ||
        !ValidateNavMeshTileSections(data, *header, layout))
        return kNavMeshStatusFailure;

    // The link heads (and the border edge index after them) are taken before anything changes, so
    // that a tile without them never loads.
    const auto* sections = reinterpret_cast<const NavMeshPolygon*>(data + layout.polygons);
    uint32_t borderCounts[4] = {0, 0, 0, 0};
    for (int p = 0; p < header->polygonCount; ++p)
        for (int j = 0; j < sections[p].vertexCount; ++j)
            if ((sections[p].neighbours[j] & kNavMeshBorderEdge) != 0)
                ++borderCounts[(sections[p].neighbours[j] & 0xFF) / 2];
    const size_t borderTotal = size_t(borderCounts[0]) + borderCounts[1] + borderCounts[2] + borderCounts[3];
    // One block holds a link head per polygon, followed by the border edge entries, so freeing
    // firstLinks releases both. An empty tile still gets one head. With 4-byte words, 10 polygons
    // and 3 border edges take 40 + 12 = 52 bytes.
    int* firstLinks = static_cast<int*>(MORIX_MALLOC_MAY_FAIL(
        m_Label, sizeof(int) * size_t(header->polygonCount > 0 ? header->polygonCount : 1) + sizeof(uint32_t) * borderTotal, 16));
    if (firstLinks == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    if (m_TileFreeHead < 0 && !GrowTileTable())
    {
        MORIX_FREE(m_Label, firstLinks);
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    }
    // Free slots are chained through next; the first one is taken and the chain moves on.
    const int tileIndex = m_TileFreeHead;
    m_TileFreeHead = m_Tiles[tileIndex].next;
    m_Tiles[tileIndex].next = 0;

    NavMeshSurface* surface = GetOrCreateSurface(surfaceID);
    {
        dynamic_array<NavMeshTileGridEntry>& grid = surface->tileGrid;
        const size_t low = GridLowerBound(grid, header->tileX, header->tileY);
        // A cell has one entry. If it is already filled, the entry is redirected to the new tile,
        // and the older tile stays loaded but is no longer found through the grid.
        if (low == grid.size() || grid[low].tileX != header->tileX || grid[low].tileY != header->tileY)
            grid.insert(grid.begin() + low, NavMeshTileGridEntry{header->tileX, header->tileY, 0});
        grid[low].tileIndex = tileIndex;
    }
    GrowSurfaceBounds(*surface, *header);

    NavMeshTile& tile = m_Tiles[tileIndex];
    tile.surfaceID = surfaceID;
    tile.header = header;
    tile.vertices = reinterpret_cast<const Vector3f*>(data + layout.vertices);
    tile.polygons = reinterpret_cast<const NavMeshPolygon*>(data + layout.polygons);
    tile.detailRanges = reinterpret_cast<const PolygonDetailRange*>(data + layout.detailRanges);
    tile.detailVertices = reinterpret_cast<const Vector3f*>(data + layout.detailVertices);
    tile.detailTriangles = reinterpret_cast<const PolygonDetailTriangle*>(data + layout.detailTriangles);
    tile.boxTree = header->boxTreeNodeCount > 0 ? reinterpret_cast<const TileBoxTreeNode*>(data + layout.boxTree) : nullptr;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.flags = flags;
    tile.firstLinks = firstLinks;
    tile.polygonCount = uint32_t(header->polygonCount);
    {
        // Must skip the same number of heads as the allocation counted, including the single one
        // of an empty tile.
        auto* borderEdges = reinterpret_cast<uint32_t*>(firstLinks + (header->polygonCount > 0 ? header->polygonCount : 1));
        tile.borderEdges = borderEdges;
        tile.borderEdgeStart[0] = 0;
        // Running sums turn the counts into ranges: 3, 0, 2 and 1 edges give the starts 0, 3, 3, 5
        // and 6. The fill array then holds the next free place in each range.
        for (int k = 0; k < 4; ++k)
            tile.borderEdgeStart[k + 1] = tile.borderEdgeStart[k] + borderCounts[k];
        uint32_t fill[4] = {tile.borderEdgeStart[0], tile.borderEdgeStart[1], tile.borderEdgeStart[2], tile.borderEdgeStart[3]};
        // Filling in polygon and edge order keeps a polygon's edges next to each other in each
        // range. FindBorderPolygons depends on that, as it remembers only the last polygon that
        // connected.
        for (int p = 0; p < header->polygonCount; ++p)
            for (int j = 0; j < sections[p].vertexCount; ++j)
                if ((sections[p].neighbours[j] & kNavMeshBorderEdge) != 0)
                    borderEdges[fill[(sections[p].neighbours[j] & 0xFF) / 2]++] = uint32_t(p) << 3 | uint32_t(j);
    }
    if (IsIdentityTransform(surface->position, surface->rotation))
    {
        tile.rotation = Quaternionf::identity();
        tile.position = Vector3f(0.0f, 0.0f, 0.0f);
        tile.hasTransform = 0;
    }
    else
    {
        tile.rotation = surface->rotation;
        tile.position = surface->position;
        tile.hasTransform = 1;
    }

    // Has to run before any border linking, because it resets every link head of the tile to -1
    // and would lose links made earlier.
    LinkInternalEdges(tileIndex);

    // The surface's cell size serves as the allowed height difference between facing edges.
    const float tolerance = surface->settings.cellSize;
    for (int s = 0; s < 4; ++s)
    {
        const int side = s * 2;
        // A tile at the edge of the int range has no cell beyond it.
        const int64_t x = int64_t(header->tileX) + kNeighbourOffsets[s][0];
        const int64_t y = int64_t(header->tileY) + kNeighbourOffsets[s][1];
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
            continue;
        const NavMeshSurface* linked = FindSurface(surfaceID);
        const int neighbour = FindTileIndexAt(*linked, int(x), int(y));
        if (neighbour < 0 || neighbour == tileIndex || m_Tiles[neighbour].header == nullptr || m_Tiles[neighbour].surfaceID != surfaceID)
            continue;
        // Each call writes links on its first tile only, so both directions are needed. For side 2
        // the neighbour is walked on side 6.
        LinkTileBorder(tileIndex, neighbour, side, tolerance);
        LinkTileBorder(neighbour, tileIndex, (side + 4) & 7, tolerance);
    }

    ReattachOffMeshLinksForTile(tileIndex);

    if (outRef != nullptr)
        *outRef = TileBaseRef(&m_Tiles[tileIndex]);
    return kNavMeshStatusSuccess;
}

void NavMesh::LinkInternalEdges(int tileIndex)
{
    NavMeshTile& tile = m_Tiles[tileIndex];
    const int polygonCount = tile.header->polygonCount;
    for (int i = 0; i < polygonCount; ++i)
        tile.firstLinks[i] = -1;
    const PolygonRef base = TileBaseRef(&tile);
    for (int i = 0; i < polygonCount; ++i)
    {
        const NavMeshPolygon& polygon = m_Tiles[tileIndex].polygons[i];
        // Links are pushed at the head of the list, so going through the edges backwards leaves
        // the list in rising edge order.
        for (int edge = polygon.vertexCount - 1; edge >= 0; --edge)
        {
            // Read as signed, a code with its top bit set is negative and is skipped together with
            // 0, which means no neighbour. The rest are polygon indices plus one, hence code - 1
            // below.
            const int16_t code = int16_t(polygon.neighbours[edge]);
            if (code <= 0)
                continue;
            const int link = AllocLinkSlot();
            // Without a free slot this edge simply stays unlinked, and the remaining edges are
            // still tried.
            if (link < 0)
                continue;
            m_Links[link] =
                PolyLink{base | PolygonRef(code - 1), m_Tiles[tileIndex].firstLinks[i], uint8_t(edge), kPolyLinkInnerSide, 0, 0};
            m_Tiles[tileIndex].firstLinks[i] = link;
        }
    }
}

// Takes a tile out of its grid, links and slot. A blob loaded without kNavMeshTileFreeData goes
// back to the caller through outData; otherwise it is freed and the outputs read null and 0.
// Either output pointer may be null.
NavMeshStatus NavMesh::RemoveTile(PolygonRef ref, int surfaceID, uint8_t** outData, int* outDataSize)
{
    if (ref == 0 || IsOffMeshLinkRef(ref))
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    const uint32_t tileIndex = GetRefTileIndex(ref);
    // The generation in the ref must match the slot's, so a ref to a tile removed earlier is
    // refused even if the slot has been filled again.
    if (tileIndex >= m_TileCapacity || (m_Tiles[tileIndex].generation & 0xFFFFu) != GetRefGeneration(ref) ||
        m_Tiles[tileIndex].header == nullptr)
        return kNavMeshStatusFailure | kNavMeshBadArgument;

    NavMeshSurface* surface = GetOrCreateSurface(surfaceID);
    {
        const NavMeshTileHeader& header = *m_Tiles[tileIndex].header;
        dynamic_array<NavMeshTileGridEntry>& grid = surface->tileGrid;
        const size_t at = GridLowerBound(grid, header.tileX, header.tileY);
        // A cell filled twice names only its newer tile: removing the older one keeps that entry.
        if (at < grid.size() && grid[at].tileX == header.tileX && grid[at].tileY == header.tileY && grid[at].tileIndex == int(tileIndex))
            grid.erase(grid.begin() + at);
    }

    // Both calls come while the tile's header, polygons and link heads are still in place; the
    // blob and the heads are released further down.
    UnlinkTilePolygons(int(tileIndex));
    DetachOffMeshLinksFromTile(int(tileIndex));

    NavMeshTile& tile = m_Tiles[tileIndex];
    if ((tile.flags & kNavMeshTileFreeData) != 0)
    {
        MORIX_FREE(m_Label, tile.data);
        if (outData != nullptr)
            *outData = nullptr;
        if (outDataSize != nullptr)
            *outDataSize = 0;
    }
    else
    {
        if (outData != nullptr)
            *outData = tile.data;
        if (outDataSize != nullptr)
            *outDataSize = tile.dataSize;
    }
    MORIX_FREE(m_Label, tile.firstLinks);
    // The generation has to outlive the clearing: its successor is what makes refs to the removed
    // tile fail. The zeroed header marks the slot as empty for the other methods.
    const uint32_t generation = tile.generation;
    std::memset(static_cast<void*>(&tile), 0, sizeof(tile));
    // All zeros is not a valid rotation, so the identity is put back.
    tile.rotation = Quaternionf::identity();
    tile.generation = NextGeneration(generation);
    // The slot goes to the front of the free chain and is the first one the next AddTile takes.
    tile.next = m_TileFreeHead;
    m_TileFreeHead = int(tileIndex);
    return kNavMeshStatusSuccess;
}
} // namespace morix

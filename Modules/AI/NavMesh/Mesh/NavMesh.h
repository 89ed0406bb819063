#pragma once
// NavMesh: the run-time navigation mesh. Tiles of convex polygons ("DNAV" blobs used in place)
// are grouped into surfaces, one per added navigation data instance, and joined by adjacency
// links (inside a tile, across tile borders) and by off-mesh links. Every polygon and off-mesh
// link is named by a generation-checked PolygonRef (Common/NavMeshTypes.h).
//
// Every table (tiles, links, off-mesh links, surfaces) is an index-addressed array with a free
// list that moves when it grows: hold refs or indices, never pointers, across a call that
// changes the mesh. Operations report through NavMeshStatus and neutral results; nothing logs.
//
// Threads: no lock. Lookups and attribute reads may run side by side; an operation that adds or
// removes tiles, links or surfaces must not overlap any other use of the same mesh.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/AI/NavMesh/Common/NavMeshBuildSettings.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
enum NavMeshTileFlags : uint32_t
{
    kNavMeshTileNoFlags = 0u,
    kNavMeshTileFreeData = 1u, // the mesh owns the blob and frees it with the tile
};

struct NavMeshTile
{
    int surfaceID;
    uint32_t generation;
    const NavMeshTileHeader* header;
    int* firstLinks;
    const NavMeshPolygon* polygons;
    const Vector3f* vertices;
    const PolygonDetailRange* detailRanges;
    const Vector3f* detailVertices;
    const PolygonDetailTriangle* detailTriangles;
    const TileBoxTreeNode* boxTree;
    uint8_t* data;
    int dataSize;
    uint32_t flags;
    int next;
    Quaternionf rotation;
    Vector3f position;
    int hasTransform;
    // The tile's border edges by side (0, 2, 4, 6), each polygon index << 3 | edge, in polygon and
    // edge order: stitching walks these instead of every edge of the tile. They share the block of
    // firstLinks; borderEdgeStart[k] to [k + 1] is side 2k.
    const uint32_t* borderEdges;
    uint32_t borderEdgeStart[5];
    // The header's polygon count, 0 while the slot is free: the ref check reads one record.
    uint32_t polygonCount;
};

// One adjacency: inner and off-mesh links have side 0xFF; border links the border side and the
// covered part of the edge in 1/255 steps.
struct PolyLink
{
    PolygonRef target;
    int next;
    uint8_t edge;
    uint8_t side;
    uint8_t rangeMin;
    uint8_t rangeMax;
};

constexpr uint8_t kPolyLinkInnerSide = 0xFF;

struct OffMeshLinkEnd
{
    Vector3f position;
    Vector3f segmentA;
    Vector3f segmentB;
    PolygonRef attachment;
};

struct OffMeshLinkEntry
{
    int agentTypeID;
    Vector3f boundsMin;
    Vector3f boundsMax;
    OffMeshLinkEnd ends[2];
    Vector3f right;
    Vector3f up;
    Vector3f forward;
    float width;
    float costOverride;
    uint8_t bidirectional;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userId;
    int firstLink;
    uint32_t generation;
    int next;
};

// What AddOffMeshLink takes; costOverride below 0 means none, width above 0 makes a wide link
// (each end a segment across the link), bit 0 of bidirectional lets it be entered at its end.
struct OffMeshLinkParams
{
    Vector3f start;
    Vector3f end;
    Vector3f up;
    float width;
    float costOverride;
    uint8_t bidirectional;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userId;
    int agentTypeID;
};

struct NavMeshTileGridEntry
{
    int tileX;
    int tileY;
    int tileIndex;
};

struct NavMeshSurface
{
    explicit NavMeshSurface(MemoryLabel label) : tileGrid(label) {}

    NavMeshBuildSettings settings;
    Vector3f boundsMin;
    Vector3f boundsMax;
    Quaternionf rotation;
    Vector3f position;
    dynamic_array<NavMeshTileGridEntry> tileGrid; // sorted by tile x, then tile y
};

struct NavMeshSurfaceEntry
{
    static constexpr bool kTriviallyRelocatable = true;
    int surfaceID;
    NavMeshSurface surface;
};

// The next capacity of a pool that doubles from 4, or 0 when it cannot grow without passing
// limit slots (or 32 bits).
uint32_t NextNavMeshPoolCapacity(uint32_t capacity, uint32_t limit);

class NavMesh
{
public:
    // Every block the mesh takes (tables, link lists, owned blobs) uses label, "AI" by default.
    explicit NavMesh(MemoryLabel label = kMemAI);
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    MemoryLabel GetMemoryLabel() const { return m_Label; }

    // Surfaces.
    int AddSurface(int tileCount, const NavMeshBuildSettings& settings, const Vector3f& position, const Quaternionf& rotation);
    NavMeshSurface* GetOrCreateSurface(int surfaceID);
    NavMeshSurface* FindSurface(int surfaceID);
    const NavMeshSurface* FindSurface(int surfaceID) const;
    NavMeshSurface* SetSurfaceSettings(int surfaceID, const NavMeshBuildSettings& settings);
    NavMeshStatus GetSurfaceTransform(int surfaceID, Vector3f& position, Quaternionf& rotation) const;
    void RemoveSurface(int surfaceID);
    int GetSurfaceCount() const { return int(m_Surfaces.size()); }
    const NavMeshSurfaceEntry& GetSurfaceEntry(int index) const { return m_Surfaces[index]; }

    // Tile loading (NavMeshTileLoading.cpp). The blob must be 4-byte aligned and stay alive while
    // the tile is loaded; with kNavMeshTileFreeData it must come from the mesh's label.
    NavMeshStatus AddTile(uint8_t* data, int dataSize, NavMeshTileFlags flags, int surfaceID, PolygonRef* outRef);
    NavMeshStatus RemoveTile(PolygonRef ref, int surfaceID, uint8_t** outData, int* outDataSize);

    // References.
    PolygonRef TileBaseRef(const NavMeshTile* tile) const;
    const NavMeshTile* TileOfRef(PolygonRef ref) const;
    NavMeshStatus ResolvePolygonRef(PolygonRef ref, const NavMeshTile** tile, const NavMeshPolygon** polygon) const;
    void ResolvePolygonRefUnchecked(PolygonRef ref, const NavMeshTile** tile, const NavMeshPolygon** polygon) const;
    bool IsLiveRef(PolygonRef ref) const;
    const PolyLink* FirstLinkOfRef(PolygonRef ref) const;

    // Attributes (0 for a ref that is not live).
    uint32_t GetRefFlags(PolygonRef ref) const;
    uint8_t GetRefArea(PolygonRef ref) const;
    void GetRefFlagsAndArea(PolygonRef ref, uint32_t* flags, uint8_t* area) const;
    int GetPolygonShape(PolygonRef ref, Vector3f* vertices, PolygonRef* neighbours, int perEdge) const;

    // Links.
    int AllocLinkSlot();
    void FreeLinkSlot(int index);
    void UnlinkTarget(PolygonRef owner, PolygonRef target);
    void UnlinkTilePolygons(int tileIndex);
    const PolyLink& GetLink(int index) const { return m_Links[index]; }
    const PolyLink* GetNextLink(const PolyLink& link) const { return link.next >= 0 ? &m_Links[link.next] : nullptr; }

    // Border stitching (NavMeshStitching.cpp).
    void LinkTileBorder(int tileIndex, int targetTileIndex, int side, float tolerance);
    void LinkTileBorderIfSameSurface(int tileIndex, int targetTileIndex, int side, float tolerance);
    int FindBorderPolygons(const Vector3f* points, int pointCount, int targetTileIndex, int targetSide, PolygonRef* refs, float* intervals,
                           float tolerance, int maxCount) const;
    NavMeshStatus GetEdgeHeightProfile(const NavMeshTile& tile, int polygonIndex, int edgeIndex, Vector3f* points, int& count,
                                       int maxPoints) const;

    // Off-mesh links (OffMeshLinks.cpp): each is named by a ref of kind 1 and attached to the
    // polygons near its ends by links both ways (the far end only when bidirectional).
    PolygonRef AddOffMeshLink(const OffMeshLinkParams& params, float radius, float climb); // 0 when the table cannot grow
    void AttachOffMeshLink(int slot, float radius, float climb);
    void ReattachOffMeshLinksForTile(int tileIndex);
    NavMeshStatus RemoveOffMeshLink(PolygonRef ref);
    void DetachOffMeshLink(int slot);
    void DetachOffMeshLinksFromTile(int tileIndex);
    const OffMeshLinkEntry* GetOffMeshLinkEntry(PolygonRef ref) const;
    const OffMeshLinkEntry* FirstOffMeshLinkEntry() const;
    const OffMeshLinkEntry* NextOffMeshLinkEntry(const OffMeshLinkEntry* entry) const;
    PolygonRef OffMeshLinkRefOf(const OffMeshLinkEntry* entry) const;
    NavMeshStatus GetOffMeshLinkEndpoints(PolygonRef previous, PolygonRef link, Vector3f& start, Vector3f& end) const;
    NavMeshStatus GetOffMeshLinkCrossing(PolygonRef previous, PolygonRef link, PolygonRef next, const Vector3f& position, Vector3f& start,
                                         Vector3f& end) const;
    NavMeshStatus SetOffMeshLinkCostOverride(PolygonRef ref, float cost);
    NavMeshStatus SetOffMeshLinkFlags(PolygonRef ref, uint32_t mask);
    NavMeshStatus GetOffMeshLinkUserId(PolygonRef ref, uint32_t& id) const;
    NavMeshStatus SetOffMeshLinkUserId(PolygonRef ref, uint32_t id);
    bool HasOffMeshConnections() const { return m_OffMeshActiveHead != -1; }
    int GetActiveOffMeshLinkHead() const { return m_OffMeshActiveHead; }
    uint32_t GetOffMeshLinkCapacity() const { return m_OffMeshCapacity; }

    // The change counter: never 0; off-mesh link changes raise it, tile changes do not.
    uint32_t GetChangeCounter() const { return m_ChangeCounter; }
    void BumpChangeCounter();

    // Table views for the queries and tests.
    uint32_t GetTileCapacity() const { return m_TileCapacity; }
    const NavMeshTile* GetTile(int index) const { return &m_Tiles[index]; }
    int GetTileFreeHead() const { return m_TileFreeHead; }
    uint32_t GetLinkCapacity() const { return m_LinkCapacity; }
    int GetLinkFreeHead() const { return m_LinkFreeHead; }
    const NavMeshTile* FindTileAt(int surfaceID, int tileX, int tileY) const;

    static constexpr uint32_t kTileTableLimit = kPolygonRefTileMask; // slots 0..0xFFFFFFE

private:
    int FindSurfaceIndex(int surfaceID) const;
    int TakeFreshSurfaceID() const;
    bool GrowTileTable();
    bool GrowLinkPool();
    bool GrowOffMeshTable();
    OffMeshLinkEntry* LiveOffMeshLink(PolygonRef ref);
    void AddLink(int* head, PolygonRef target, int edge, int side, int rangeMin, int rangeMax);
    void LinkInternalEdges(int tileIndex);
    void LinkBorderEdge(int tileIndex, int polygonIndex, int edgeIndex, int targetTileIndex, float tolerance);
    int FindTileIndexAt(const NavMeshSurface& surface, int tileX, int tileY) const;
    void RemoveLinkTo(PolygonRef owner, PolygonRef target, bool clearOffMeshEnd);

    MemoryLabel m_Label;
    dynamic_array<NavMeshSurfaceEntry> m_Surfaces;
    int m_TileFreeHead = -1;
    uint32_t m_TileCapacity = 0;
    NavMeshTile* m_Tiles = nullptr;
    int m_LinkFreeHead = -1;
    uint32_t m_LinkCapacity = 0;
    PolyLink* m_Links = nullptr;
    int m_OffMeshFreeHead = -1;
    uint32_t m_OffMeshCapacity = 0;
    OffMeshLinkEntry* m_OffMeshLinks = nullptr;
    int m_OffMeshActiveHead = -1;
    uint32_t m_ChangeCounter = 1;

    friend struct NavMeshTestAccess;
};

// The checked lookup is on every query's path: inline.
inline NavMeshStatus NavMesh::ResolvePolygonRef(PolygonRef ref, const NavMeshTile** tile, const NavMeshPolygon** polygon) const
{
    if (ref == 0)
        return kNavMeshStatusFailure;
    const uint32_t index = GetRefTileIndex(ref);
    if (index >= m_TileCapacity)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    const NavMeshTile& slot = m_Tiles[index];
    const uint32_t polygonIndex = GetRefPolygonIndex(ref);
    if ((slot.generation & 0xFFFFu) != GetRefGeneration(ref) || polygonIndex >= slot.polygonCount)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    *tile = &slot;
    *polygon = &slot.polygons[polygonIndex];
    return kNavMeshStatusSuccess;
}
} // namespace morix

/*
 * Keeps the tile, link and surface tables of one mesh and resolves refs against them. Free tiles
 * and links are chained by index; when a chain is empty its array is copied to a larger block,
 * which leaves earlier pointers into it stale. IsLiveRef compares a ref's slot, generation and
 * polygon index with the tables before attributes are read or a link is removed. Surfaces, and the
 * tile grid within each, are sorted arrays searched by bisection. A link may have a back link in
 * its target's list, so unlinking a tile also edits lists that other polygons own.
 */
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

#include <cstring>
#include <limits>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// One counter for the whole process, so that surfaces of different meshes never share an id.
uint32_t g_NextSurfaceID = 1;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Moves a pool to a larger block: the old block stays as it was when the new one cannot be had.
template<class T>
bool ReallocatePool(T*& pool, uint32_t oldCapacity, uint32_t newCapacity, MemoryLabel label)
{
    T* grown = static_cast<T*>(MORIX_MALLOC_MAY_FAIL(label, size_t(newCapacity) * sizeof(T), 16));
    if (grown == nullptr)
        return false;
    if (pool != nullptr)
    {
        // Elements move as raw bytes, so T must tolerate that. Slots from oldCapacity on hold
        // garbage until the caller fills them.
        std::memcpy(static_cast<void*>(grown), pool, size_t(oldCapacity) * sizeof(T));
        MORIX_FREE(label, pool);
    }
    pool = grown;
    return true;
}
} // namespace

uint32_t NextNavMeshPoolCapacity(uint32_t capacity, uint32_t limit)
{
    // The doubling is done in 64 bits so that 0x80000000 becomes 0x100000000 and is refused
    // instead of wrapping to 0. With the tile table's limit of 0xFFFFFFF the last capacity reached
    // is 0x8000000, as the next step would pass the limit by one.
    const uint64_t next = capacity == 0 ? 4 : uint64_t(capacity) * 2;
    if (next <= capacity || next > limit || next > 0xFFFFFFFFull)
        return 0;
    return uint32_t(next);
}

NavMesh::NavMesh(MemoryLabel label) : m_Label(label), m_Surfaces(label) {}

NavMesh::~NavMesh()
{
    for (uint32_t i = 0; i < m_TileCapacity; ++i)
    {
        NavMeshTile& tile = m_Tiles[i];
        if (tile.header == nullptr)
            continue;
        // A blob added without this flag belongs to the caller and is left alone.
        if ((tile.flags & kNavMeshTileFreeData) != 0)
            MORIX_FREE(m_Label, tile.data);
        // The border edge list shares this block, so it needs no release of its own.
        MORIX_FREE(m_Label, tile.firstLinks);
    }
    MORIX_FREE(m_Label, m_OffMeshLinks);
    MORIX_FREE(m_Label, m_Links);
    MORIX_FREE(m_Label, m_Tiles);
}

// Returns the first entry whose id is not below surfaceID, which may be the end of the array or
// another surface, so callers compare the id themselves. With ids 1, 4 and 9, looking for 5 gives
// index 2, which is also where 5 would be inserted.
int NavMesh::FindSurfaceIndex(int surfaceID) const
{
    size_t low = 0, high = m_Surfaces.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (m_Surfaces[middle].surfaceID < surfaceID)
            low = middle + 1;
        else
            high = middle;
    }
    return int(low);
}

NavMeshSurface* NavMesh::FindSurface(int surfaceID)
{
    const int index = FindSurfaceIndex(surfaceID);
    return size_t(index) < m_Surfaces.size() && m_Surfaces[index].surfaceID == surfaceID ? &m_Surfaces[index].surface : nullptr;
}

// The cast is harmless because the other overload only searches.
const NavMeshSurface* NavMesh::FindSurface(int surfaceID) const { return const_cast<NavMesh*>(this)->FindSurface(surfaceID); }

NavMeshSurface* NavMesh::GetOrCreateSurface(int surfaceID)
{
    const int index = FindSurfaceIndex(surfaceID);
    if (size_t(index) < m_Surfaces.size() && m_Surfaces[index].surfaceID == surfaceID)
        return &m_Surfaces[index].surface;
    NavMeshSurfaceEntry entry{surfaceID, NavMeshSurface(m_Label)};
    // An inverted box is the neutral start for growing bounds: the first point merged by minimum
    // and maximum replaces both corners.
    entry.surface.boundsMin = Vector3f(kInfinity, kInfinity, kInfinity);
    entry.surface.boundsMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    // An implicit surface has no defined transform: the record is all zero.
    entry.surface.rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    entry.surface.position = Vector3f(0.0f, 0.0f, 0.0f);
    // Inserting at the search position keeps the ids ascending, which the bisection relies on. It
    // shifts later entries and may move the array, so surface pointers obtained earlier must not
    // be used afterwards.
    m_Surfaces.insert(m_Surfaces.begin() + index, entry);
    return &m_Surfaces[index].surface;
}

int NavMesh::TakeFreshSurfaceID() const
{
    for (;;)
    {
        const uint32_t candidate = g_NextSurfaceID++;
        // Id 0 is skipped when the counter wraps. The lookup is needed because GetOrCreateSurface
        // accepts ids chosen by its caller, so the counter may reach one already taken.
        if (candidate != 0 && FindSurface(int(candidate)) == nullptr)
            return int(candidate);
    }
}

int NavMesh::AddSurface(int tileCount, const NavMeshBuildSettings& settings, const Vector3f& position, const Quaternionf& rotation)
{
    const int surfaceID = TakeFreshSurfaceID();
    NavMeshSurface* surface = GetOrCreateSurface(surfaceID);
    surface->settings = settings;
    surface->position = position;
    surface->rotation = rotation;
    // This only sets room aside; the grid stays empty until tiles are entered.
    if (tileCount > 0)
        surface->tileGrid.reserve(size_t(tileCount));
    return surfaceID;
}

NavMeshSurface* NavMesh::SetSurfaceSettings(int surfaceID, const NavMeshBuildSettings& settings)
{
    NavMeshSurface* surface = GetOrCreateSurface(surfaceID);
    surface->settings = settings;
    return surface;
}

NavMeshStatus NavMesh::GetSurfaceTransform(int surfaceID, Vector3f& position, Quaternionf& rotation) const
{
    const NavMeshSurface* surface = FindSurface(surfaceID);
    // On failure both outputs keep whatever the caller had in them.
    if (surface == nullptr)
        return kNavMeshStatusFailure;
    position = surface->position;
    rotation = surface->rotation;
    return kNavMeshStatusSuccess;
}

void NavMesh::RemoveSurface(int surfaceID)
{
    const int index = FindSurfaceIndex(surfaceID);
    // Only the surface record and its grid go; tiles listed there stay in the tile table. An
    // unknown id changes nothing.
    if (size_t(index) < m_Surfaces.size() && m_Surfaces[index].surfaceID == surfaceID)
        m_Surfaces.erase(m_Surfaces.begin() + index);
}

int NavMesh::FindTileIndexAt(const NavMeshSurface& surface, int tileX, int tileY) const
{
    size_t low = 0, high = surface.tileGrid.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        const NavMeshTileGridEntry& entry = surface.tileGrid[middle];
        // Tile x decides first and tile y only breaks ties, so (0, 5) sorts before (1, 2).
        // Insertions into the grid must keep this order.
        if (entry.tileX < tileX || (entry.tileX == tileX && entry.tileY < tileY))
            low = middle + 1;
        else
            high = middle;
    }
    if (low < surface.tileGrid.size() && surface.tileGrid[low].tileX == tileX && surface.tileGrid[low].tileY == tileY)
        return surface.tileGrid[low].tileIndex;
    return -1;
}

const NavMeshTile* NavMesh::FindTileAt(int surfaceID, int tileX, int tileY) const
{
    const NavMeshSurface* surface = FindSurface(surfaceID);
    if (surface == nullptr)
        return nullptr;
    const int index = FindTileIndexAt(*surface, tileX, tileY);
    return index >= 0 ? &m_Tiles[index] : nullptr;
}

// The polygon bits are left 0, so the ref of polygon i in this tile is the result with i combined
// in by a bitwise or.
PolygonRef NavMesh::TileBaseRef(const NavMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    const uint32_t index = uint32_t(tile - m_Tiles);
    return MakePolygonRef(tile->generation, index, kPolygonRefGround, 0);
}

const NavMeshTile* NavMesh::TileOfRef(PolygonRef ref) const
{
    if (ref == 0)
        return nullptr;
    const uint32_t index = GetRefTileIndex(ref);
    // Off-mesh refs fail the range test, since their tile bits are all ones and the table stays
    // smaller than that. The header is not examined, so a free slot whose generation matches is
    // returned too.
    if (index >= m_TileCapacity || (m_Tiles[index].generation & 0xFFFFu) != GetRefGeneration(ref))
        return nullptr;
    return &m_Tiles[index];
}

void NavMesh::ResolvePolygonRefUnchecked(PolygonRef ref, const NavMeshTile** tile, const NavMeshPolygon** polygon) const
{
    if (IsOffMeshLinkRef(ref))
    {
        *tile = nullptr;
        *polygon = nullptr;
        return;
    }
    // Nothing is checked on this path: the ref must already be known to be live, or the reads may
    // run outside the tables.
    const NavMeshTile& slot = m_Tiles[GetRefTileIndex(ref)];
    *tile = &slot;
    *polygon = &slot.polygons[GetRefPolygonIndex(ref)];
}

bool NavMesh::IsLiveRef(PolygonRef ref) const
{
    if (ref == 0)
        return false;
    if (IsOffMeshLinkRef(ref))
    {
        const uint32_t slot = GetRefPolygonIndex(ref);
        // For an off-mesh link only slot range and generation count, so an old ref dies only once
        // its slot's generation changes.
        return slot < m_OffMeshCapacity && (m_OffMeshLinks[slot].generation & 0xFFFFu) == GetRefGeneration(ref);
    }
    const uint32_t index = GetRefTileIndex(ref);
    if (index >= m_TileCapacity)
        return false;
    const NavMeshTile& slot = m_Tiles[index];
    // The header test comes before the polygon count because a free slot has no header to read.
    return (slot.generation & 0xFFFFu) == GetRefGeneration(ref) && slot.header != nullptr &&
           GetRefPolygonIndex(ref) < uint32_t(slot.header->polygonCount);
}

const PolyLink* NavMesh::FirstLinkOfRef(PolygonRef ref) const
{
    if (!IsLiveRef(ref))
        return nullptr;
    int first;
    if (IsOffMeshLinkRef(ref))
        first = m_OffMeshLinks[GetRefPolygonIndex(ref)].firstLink;
    else
        first = m_Tiles[GetRefTileIndex(ref)].firstLinks[GetRefPolygonIndex(ref)];
    return first >= 0 ? &m_Links[first] : nullptr;
}

uint32_t NavMesh::GetRefFlags(PolygonRef ref) const
{
    uint32_t flags;
    // The local needs no initial value, as the callee writes 0 before it looks at the ref.
    GetRefFlagsAndArea(ref, &flags, nullptr);
    return flags;
}

uint8_t NavMesh::GetRefArea(PolygonRef ref) const
{
    uint8_t area;
    GetRefFlagsAndArea(ref, nullptr, &area);
    return area;
}

// Either output may be null. Both are cleared before the liveness test, which is what makes a dead
// ref read as 0.
void NavMesh::GetRefFlagsAndArea(PolygonRef ref, uint32_t* flags, uint8_t* area) const
{
    if (flags != nullptr)
        *flags = 0;
    if (area != nullptr)
        *area = 0;
    if (!IsLiveRef(ref))
        return;
    if (IsOffMeshLinkRef(ref))
    {
        const OffMeshLinkEntry& link = m_OffMeshLinks[GetRefPolygonIndex(ref)];
        if (flags != nullptr)
            *flags = link.flags;
        if (area != nullptr)
            *area = link.area;
        return;
    }
    const NavMeshPolygon& polygon = m_Tiles[GetRefTileIndex(ref)].polygons[GetRefPolygonIndex(ref)];
    if (flags != nullptr)
        *flags = polygon.flags;
    if (area != nullptr)
        *area = polygon.area;
}

// Returns the vertex count, or 0 with nothing written for a ref that is not a live ground polygon.
// The caller provides room for that many vertices and for perEdge times as many neighbours;
// kNavMeshMaxPolygonVertices is the size of a polygon's vertex array.
int NavMesh::GetPolygonShape(PolygonRef ref, Vector3f* vertices, PolygonRef* neighbours, int perEdge) const
{
    if (ref == 0 || IsOffMeshLinkRef(ref) || !IsLiveRef(ref))
        return 0;
    const NavMeshTile& tile = m_Tiles[GetRefTileIndex(ref)];
    const uint32_t polygonIndex = GetRefPolygonIndex(ref);
    const NavMeshPolygon& polygon = tile.polygons[polygonIndex];
    const int count = polygon.vertexCount;
    if (vertices != nullptr)
    {
        for (int i = 0; i < count; ++i)
            vertices[i] = tile.vertices[polygon.vertices[i]];
    }
    if (neighbours != nullptr && perEdge > 0)
    {
        for (int i = 0; i < count * perEdge; ++i)
            neighbours[i] = 0;
        for (int link = tile.firstLinks[polygonIndex]; link >= 0; link = m_Links[link].next)
        {
            const PolyLink& record = m_Links[link];
            if (IsOffMeshLinkRef(record.target) || record.edge >= count)
                continue;
            // Each edge owns perEdge consecutive slots: with perEdge 2, edge 3 fills slots 6 and
            // 7. A slot of 0 is free, because ref 0 names nothing, and neighbours beyond the room
            // are dropped.
            PolygonRef* slots = neighbours + size_t(record.edge) * size_t(perEdge);
            for (int k = 0; k < perEdge; ++k)
            {
                if (slots[k] == 0)
                {
                    slots[k] = record.target;
                    break;
                }
            }
        }
    }
    return count;
}

bool NavMesh::GrowLinkPool()
{
    const uint32_t capacity = NextNavMeshPoolCapacity(m_LinkCapacity, 0xFFFFFFFFu);
    if (capacity == 0 || !ReallocatePool(m_Links, m_LinkCapacity, capacity, m_Label))
        return false;
    for (uint32_t i = m_LinkCapacity; i < capacity; ++i)
    {
        // New slots are chained in ascending order: growing from 4 to 8 gives 4, 5, 6, 7, then -1.
        m_Links[i] = PolyLink{0, i + 1 < capacity ? int(i + 1) : -1, 0, 0, 0, 0};
    }
    // The old chain is overwritten, not joined, so growth is only right when the free list is
    // empty, as AllocLinkSlot ensures.
    m_LinkFreeHead = int(m_LinkCapacity);
    m_LinkCapacity = capacity;
    return true;
}

int NavMesh::AllocLinkSlot()
{
    if (m_LinkFreeHead < 0 && !GrowLinkPool())
        return -1;
    const int index = m_LinkFreeHead;
    m_LinkFreeHead = m_Links[index].next;
    // 0 is a valid slot index and not an end mark, so the caller must set next before the slot
    // joins a list.
    m_Links[index].next = 0;
    return index;
}

void NavMesh::FreeLinkSlot(int index)
{
    // This overwrites the list link, so the slot must already be out of its owner's list and the
    // caller must have saved next if it still needs it.
    m_Links[index].next = m_LinkFreeHead;
    m_LinkFreeHead = index;
}

bool NavMesh::GrowTileTable()
{
    const uint32_t capacity = NextNavMeshPoolCapacity(m_TileCapacity, kTileTableLimit);
    if (capacity == 0 || !ReallocatePool(m_Tiles, m_TileCapacity, capacity, m_Label))
        return false;
    for (uint32_t i = m_TileCapacity; i < capacity; ++i)
    {
        NavMeshTile& tile = m_Tiles[i];
        std::memset(static_cast<void*>(&tile), 0, sizeof(tile));
        // Starting at 1 keeps the ref of polygon 0 in slot 0 different from 0, the ref that names
        // nothing.
        tile.generation = 1;
        tile.next = i + 1 < capacity ? int(i + 1) : -1;
        tile.rotation = Quaternionf::identity();
    }
    m_TileFreeHead = int(m_TileCapacity);
    m_TileCapacity = capacity;
    return true;
}

// Removes owner's first link to target; an off-mesh owner loses the attachment of that end.
void NavMesh::RemoveLinkTo(PolygonRef owner, PolygonRef target, bool clearOffMeshEnd)
{
    if (!IsLiveRef(owner))
        return;
    int* head;
    OffMeshLinkEntry* offMesh = nullptr;
    if (IsOffMeshLinkRef(owner))
    {
        offMesh = &m_OffMeshLinks[GetRefPolygonIndex(owner)];
        head = &offMesh->firstLink;
    }
    else
    {
        head = &m_Tiles[GetRefTileIndex(owner)].firstLinks[GetRefPolygonIndex(owner)];
    }
    // The pointer addresses the integer that leads to the current link, either the list head or
    // the previous link's next, so removing the first link and a later one is the same write.
    for (int* at = head; *at >= 0; at = &m_Links[*at].next)
    {
        const int index = *at;
        if (m_Links[index].target != target)
            continue;
        // In an off-mesh link's list, edge 0 or 1 says which end the link belongs to.
        if (offMesh != nullptr && clearOffMeshEnd && m_Links[index].edge < 2)
            offMesh->ends[m_Links[index].edge].attachment = 0;
        *at = m_Links[index].next;
        // Freed only after the list has been closed around it, because freeing reuses next for the
        // free chain.
        FreeLinkSlot(index);
        return;
    }
}

void NavMesh::UnlinkTarget(PolygonRef owner, PolygonRef target) { RemoveLinkTo(owner, target, true); }

void NavMesh::UnlinkTilePolygons(int tileIndex)
{
    NavMeshTile& tile = m_Tiles[tileIndex];
    if (tile.header == nullptr || tile.firstLinks == nullptr)
        return;
    // Back links store refs with the tile's present generation, so this must run before the
    // generation changes or they would not be found.
    const PolygonRef base = TileBaseRef(&tile);
    for (int i = 0; i < tile.header->polygonCount; ++i)
    {
        const PolygonRef self = base | PolygonRef(i);
        int link = tile.firstLinks[i];
        while (link >= 0)
        {
            // Both fields are read first, since FreeLinkSlot replaces next. Removing the back link
            // edits the target's list and never this one, so the saved index stays valid.
            const int next = m_Links[link].next;
            const PolygonRef target = m_Links[link].target;
            // A link inside the tile loses its back link too; the owner's own list is being freed.
            if (target != self)
                UnlinkTarget(target, self);
            FreeLinkSlot(link);
            link = next;
        }
        m_Tiles[tileIndex].firstLinks[i] = -1;
    }
}

void NavMesh::BumpChangeCounter()
{
    ++m_ChangeCounter;
    // 0xFFFFFFFF wraps to 0 and is moved on to 1, which keeps 0 out of the counter's values.
    if (m_ChangeCounter == 0)
        m_ChangeCounter = 1;
}

} // namespace morix

// A tilemap's bounds: grown to hold new cells, cut down to drop the tiles outside them, and
// compressed to the tiles with the shared arrays compacted. Cell arithmetic is done in 64 bits
// and saturated to the int32 range.
#include <algorithm>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
// Keeps the used entries in order; map[i] is entry i's new index (none for a dropped one).
template<class Entries>
void CompactEntries(Entries& entries, dynamic_array<uint32_t>& map)
{
    // Emptied first so that the resize fills the whole map with kTileNoIndex, not just the added
    // part. Reference counts 2, 0, 1 give the map 0, none, 1 and leave two entries.
    map.clear();
    map.resize_initialized(entries.size(), kTileNoIndex);
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // An entry with no references is a free slot and keeps kTileNoIndex in the map.
        if (entries[i].m_RefCount == 0)
            continue;
        map[i] = static_cast<uint32_t>(kept);
        // Entries move toward the front, so a slot is read before a later entry can overwrite it;
        // the test avoids assigning an entry to itself.
        if (kept != i)
            entries[kept] = entries[i];
        ++kept;
    }
    entries.resize_initialized(kept, typename Entries::value_type());
}

// An index through the map; none, and an index past the end (a damaged file), stay as none.
uint32_t Repoint(const dynamic_array<uint32_t>& map, uint32_t index) { return index < map.size() ? map[index] : kTileNoIndex; }
} // namespace

// Grows the bounds by as little as needed to take in the cell and sends at most one message.
// Origin (0, 0, 0) with size (2, 2, 1) and cell (-1, 3, 0) gives origin (-1, 0, 0) and size (3, 4,
// 1).
void Tilemap::EnsureBoundsContain(const Vector3Int& cell)
{
    int64_t origin[3] = {m_Origin.x, m_Origin.y, m_Origin.z};
    int64_t size[3] = {m_Size.x, m_Size.y, m_Size.z};
    const int64_t target[3] = {cell.x, cell.y, cell.z};
    int64_t far[3];
    // The far end is one past the last cell. It is taken before the origin moves, so growing
    // downward leaves it where it was.
    for (int axis = 0; axis < 3; ++axis)
        far[axis] = origin[axis] + size[axis];
    bool grewDown = false;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (target[axis] < origin[axis])
        {
            size[axis] += origin[axis] - target[axis];
            origin[axis] = target[axis];
            grewDown = true;
        }
    }
    const bool farHolds = far[0] >= target[0] + 1 && far[1] >= target[1] + 1 && far[2] >= target[2] + 1;
    const auto store = [&]() {
        m_Origin = Vector3Int(SaturateCell(origin[0]), SaturateCell(origin[1]), SaturateCell(origin[2]));
        m_Size = Vector3Int(SaturateCell(size[0]), SaturateCell(size[1]), SaturateCell(size[2]));
    };
    // The far side already reaches past the cell on the three axes, so a change can come from
    // downward growth alone. A cell already inside sends no message.
    if (farHolds)
    {
        if (grewDown)
        {
            store();
            SendTilemapChanged(kTilemapChangedBounds);
        }
        return;
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        far[axis] = std::max(far[axis], target[axis] + 1);
        size[axis] = far[axis] - origin[axis];
    }
    store();
    SendTilemapChanged(kTilemapChangedBounds);
}

// Compares the bounds with the tiles and, when a tile lies outside, replaces them with the tiles'
// exact extent. Bounds larger than the tiles need are accepted as they are, and the fields are
// written directly, without a change message.
void Tilemap::CheckStoredBoundsHoldTiles()
{
    const Vector3Int* outside = nullptr;
    Vector3Int low = m_Tiles.empty() ? Vector3Int(0, 0, 0) : m_Tiles.begin()->first, high = low;
    for (const auto& [cell, tile] : m_Tiles)
    {
        // The search ends at the first tile found outside, which the log message names; the extent
        // still needs the whole walk.
        for (int axis = 0; axis < 3 && outside == nullptr; ++axis)
            if (cell[axis] < m_Origin[axis] || cell[axis] >= GetBoundsEnd(axis))
                outside = &cell;
        low = Vector3Int(std::min(low.x, cell.x), std::min(low.y, cell.y), std::min(low.z, cell.z));
        high = Vector3Int(std::max(high.x, cell.x), std::max(high.y, cell.y), std::max(high.z, cell.z));
    }
    if (outside == nullptr)
        return;
    const Vector3Int size(SaturateCell(int64_t(high.x) - low.x + 1), SaturateCell(int64_t(high.y) - low.y + 1),
                          SaturateCell(int64_t(high.z) - low.z + 1));
    MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                           "Tilemap bounds read from the data (origin (%d, %d, %d), size (%d, %d, %d)) do not hold its %zu tiles (one "
                           "lies at (%d, %d, %d)): the bounds become the tiles' extent, origin (%d, %d, %d), size (%d, %d, %d).",
                           m_Origin.x, m_Origin.y, m_Origin.z, m_Size.x, m_Size.y, m_Size.z, m_Tiles.size(), outside->x, outside->y,
                           outside->z, low.x, low.y, low.z, size.x, size.y, size.z);
    m_Origin = low;
    m_Size = size;
}

// Removes the tiles outside the current bounds together with their shared references, animation
// records and spawned objects. SetOrigin and SetSize leave the tiles alone, so the cut happens
// here.
void Tilemap::ResizeBounds()
{
    const int64_t low[3] = {m_Origin.x, m_Origin.y, m_Origin.z};
    // Inclusive last cells: origin 0 with size 3 ends at 2. A size of 0 on an axis puts the last
    // cell before the first, so every tile counts as outside.
    const int64_t high[3] = {low[0] + m_Size.x - 1, low[1] + m_Size.y - 1, low[2] + m_Size.z - 1};
    // Cells are gathered first because the second loop erases from the map and destroys objects,
    // neither of which may happen during a walk over it.
    dynamic_array<Vector3Int> outside(kMemTempAlloc);
    for (const auto& [cell, tile] : m_Tiles)
    {
        const int64_t at[3] = {cell.x, cell.y, cell.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            if (at[axis] < low[axis] || at[axis] > high[axis])
            {
                outside.push_back(cell);
                break;
            }
        }
    }
    for (const Vector3Int& cell : outside)
    {
        auto found = m_Tiles.find(cell);
        if (found == m_Tiles.end())
            continue;
        // A copy, since the spawned object's ID is still needed after the erase.
        const Tile tile = found->second;
        ReleaseSharedEntry(m_TileAssetArray, tile.m_TileIndex);
        ReleaseSharedEntry(m_TileSpriteArray, tile.m_TileSpriteIndex);
        ReleaseSharedEntry(m_TileMatrixArray, tile.m_TileMatrixIndex);
        ReleaseSharedEntry(m_TileColorArray, tile.m_TileColorIndex);
        if ((tile.m_TileFlags & kTileFlagFrameSpriteSet) != 0)
            ReleaseSharedEntry(m_FrameSprites, tile.m_FrameSpriteIndex);
        m_Tiles.erase(found);
        m_AnimatedTiles.erase(cell);
        // The object goes after the tile and its animation are erased, so code that runs during
        // the destruction finds the cell already empty.
        if (tile.m_InstantiatedObject != 0)
            if (Object* object = FindInInstanceIDMap(tile.m_InstantiatedObject, false))
                DestroyObjectImmediate(object);
    }
    if (!outside.empty())
        SendTilemapChanged(kTilemapChangedLayout);
}

// Drops unused shared entries and shrinks the bounds to the tiles. Compacting changes entry
// positions, so the tiles' indices are wrong until the walk below has re-pointed them; the
// messages sent by SetOrigin and SetSize come after that. m_FrameSprites is not compacted, so
// frame sprite indices stay valid.
void Tilemap::CompressBounds()
{
    dynamic_array<uint32_t> assetMap(kMemTempAlloc);
    dynamic_array<uint32_t> spriteMap(kMemTempAlloc);
    dynamic_array<uint32_t> matrixMap(kMemTempAlloc);
    dynamic_array<uint32_t> colorMap(kMemTempAlloc);
    CompactEntries(m_TileAssetArray, assetMap);
    CompactEntries(m_TileSpriteArray, spriteMap);
    CompactEntries(m_TileMatrixArray, matrixMap);
    CompactEntries(m_TileColorArray, colorMap);
    // Without tiles there is no first cell to start the extent from; the bounds become empty in x
    // and y with a depth of 1.
    if (m_Tiles.empty())
    {
        SetOrigin(Vector3Int(0, 0, 0));
        SetSize(Vector3Int(0, 0, 1));
        return;
    }
    // One walk re-points the tiles and finds the cells' extent.
    Vector3Int low = m_Tiles.begin()->first;
    Vector3Int high = low;
    for (auto& [cell, tile] : m_Tiles)
    {
        tile.m_TileIndex = Repoint(assetMap, tile.m_TileIndex);
        tile.m_TileSpriteIndex = Repoint(spriteMap, tile.m_TileSpriteIndex);
        tile.m_TileMatrixIndex = Repoint(matrixMap, tile.m_TileMatrixIndex);
        tile.m_TileColorIndex = Repoint(colorMap, tile.m_TileColorIndex);
        low = Vector3Int(std::min(low.x, cell.x), std::min(low.y, cell.y), std::min(low.z, cell.z));
        high = Vector3Int(std::max(high.x, cell.x), std::max(high.y, cell.y), std::max(high.z, cell.z));
    }
    SetOrigin(low);
    // Both ends are inclusive, hence the + 1: x from -2 to 3 is a width of 6.
    SetSize(Vector3Int(SaturateCell(int64_t(high.x) - low.x + 1), SaturateCell(int64_t(high.y) - low.y + 1), SaturateCell(int64_t(high.z) - low.z + 1)));
}
} // namespace morix

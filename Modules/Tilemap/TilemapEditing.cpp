// The operations that change a tilemap's tiles: placing, block writes, swaps, fills, refreshes
// with their batching, clearing, and the per-cell and whole-map setters.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Modules/Tilemap/TileScripts.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
// Gives 0 for an index without an entry, so a tile with no asset and one with a bad index look the
// same to callers.
InstanceID AssetOfEntry(const Tilemap::AssetEntries& entries, uint32_t index)
{
    const auto* entry = FindSharedEntry(entries, index);
    return entry != nullptr ? entry->m_Data.GetInstanceID() : 0;
}

// The cells of the map, copied so scripts may edit the map while a loop walks them.
template<class Map, class Keep>
dynamic_array<Vector3Int> CopyCells(const Map& map, Keep keep)
{
    dynamic_array<Vector3Int> cells(kMemTempAlloc);
    for (const auto& [cell, value] : map)
        if (keep(value))
            cells.push_back(cell);
    return cells;
}

// A fill's visited cells: one bit per cell of the box, or a hash set of cell indices when the
// box is too large for a bit set.
class FillVisited
{
public:
    // 2^24 cells take 2 MiB as bits. A larger box uses the set, whose memory grows with the cells
    // visited rather than with the box.
    static constexpr uint64_t kMaxBitCells = uint64_t(1) << 24;

    // A box of width x height cells (each 1 to 2^32): its cell count may not fit in 64 bits.
    FillVisited(uint64_t width, uint64_t height) : m_Bits(kMemTempAlloc), m_Large(width > kMaxBitCells / height)
    {
        // Rounded up to whole 64-bit words: 10 x 7 = 70 cells need (70 + 63) / 64 = 2 words. The
        // product cannot overflow here, because the constructor's division has already limited it
        // to kMaxBitCells.
        if (!m_Large)
            m_Bits.resize_initialized(static_cast<size_t>((width * height + 63) / 64), 0);
    }
    bool Test(uint64_t index) const
    {
        if (m_Large)
            return m_Set.count(index) != 0;
        // Index 70 is bit 6 of word 1.
        return (m_Bits[static_cast<size_t>(index >> 6)] >> (index & 63)) & 1u;
    }
    void Set(uint64_t index)
    {
        if (m_Large)
            m_Set.insert(index);
        else
            m_Bits[static_cast<size_t>(index >> 6)] |= uint64_t(1) << (index & 63);
    }

private:
    // Stays empty when m_Large is set, so both accessors must choose the same storage.
    dynamic_array<uint64_t> m_Bits;
    std::unordered_set<uint64_t, std::hash<uint64_t>, std::equal_to<uint64_t>, LabelledAllocator<uint64_t, kMemTempAlloc>> m_Set;
    bool m_Large;
};
} // namespace

// Stores the asset in the cell, or removes the tile when the asset is not live, and then lets the
// old and new assets refresh. The map and the bounds are up to date before RunRefreshChain calls
// the scripts.
void Tilemap::SetTileAsset(const Vector3Int& cell, InstanceID asset)
{
    DropIndicesPastEnd();
    const bool newLive = IsLiveTileObject(asset);
    InstanceID oldAsset = 0;
    auto found = m_Tiles.find(cell);
    if (found == m_Tiles.end())
    {
        // Clearing a cell that has no tile changes nothing, not even the bounds.
        if (!newLive)
            return;
        found = m_Tiles.emplace(cell, Tile()).first;
    }
    else
    {
        oldAsset = AssetOfEntry(m_TileAssetArray, found->second.m_TileIndex);
        // Placing the asset that is already there does not trigger a refresh.
        if (oldAsset == asset)
            return;
        ReleaseSharedEntry(m_TileAssetArray, found->second.m_TileIndex);
    }
    if (newLive)
    {
        found->second.m_TileIndex = AcquireSharedEntry(m_TileAssetArray, PPtr<Object>::FromInstanceID(asset));
    }
    else
    {
        // The old reference was released above, so the index is dropped before ClearTileData sends
        // messages. The erase comes last, because ClearTileData does nothing for a cell without a
        // tile.
        found->second.m_TileIndex = kTileNoIndex;
        ClearTileData(cell);
        m_Tiles.erase(cell);
    }
    EnsureBoundsContain(cell);
    RunRefreshChain(cell, oldAsset, newLive ? asset : 0);
}

// Tells the old asset, then the new one, that the cell changed; both see the new contents of the
// map. Without a live new asset there is nobody to fill in the cell, so its data and animation are
// cleared here.
void Tilemap::RunRefreshChain(const Vector3Int& cell, InstanceID oldAsset, InstanceID newAsset)
{
    if (IsLiveTileObject(oldAsset))
        CallRefreshTile(oldAsset, *this, cell);
    if (IsLiveTileObject(newAsset))
    {
        CallRefreshTile(newAsset, *this, cell);
        return;
    }
    ClearTileData(cell);
    RemoveTileAnimation(cell);
}

// An empty frame list makes SetTileAnimationData erase the record.
void Tilemap::RemoveTileAnimation(const Vector3Int& cell) { SetTileAnimationData(cell, TileAnimationFrames()); }

// Stops at the end of the shorter array. Refreshes requested in between are collected in a set, so
// a cell asked for by several neighbors is refreshed once, after the tiles have been placed.
void Tilemap::SetTileAssets(const Vector3Int* cells, size_t cellCount, const InstanceID* assets, size_t assetCount)
{
    BeginRefreshBatch();
    for (size_t i = 0; i < cellCount && i < assetCount; ++i)
        SetTileAsset(cells[i], assets[i]);
    FlushRefreshBatch();
}

// Writes a box of tiles that may extend in either direction from the position. A negative size
// steps backward: position 5 with size -3 covers 5, 4 and 3. A size of 0 on an axis writes
// nothing.
void Tilemap::SetTileAssetsBlock(const Vector3Int& position, const Vector3Int& size, const InstanceID* assets, size_t assetCount)
{
    int64_t counts[3];
    int32_t steps[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const int64_t component = (&size.x)[axis];
        steps[axis] = component > 0 ? 1 : -1;
        counts[axis] = component < 0 ? -component : component;
    }
    // In 64 bits: a product past the int32 range cannot pass the length check.
    const int64_t count = counts[0] * counts[1] * counts[2];
    // Too few assets stop the whole write before a tile is touched; surplus ones are not read.
    if (static_cast<uint64_t>(count) > assetCount)
    {
        MORIX_LOG_ERROR("Number of tiles passed in does not match block dimensions.");
        return;
    }
    // Growing to both corners first spares the loop from enlarging the bounds, and sending a
    // message, cell by cell. The step is subtracted because the far corner is inclusive: 5 - 3 + 1
    // = 3.
    if (count > 1)
    {
        EnsureBoundsContain(position);
        Vector3Int far;
        for (int axis = 0; axis < 3; ++axis)
            (&far.x)[axis] = SaturateCell(int64_t((&position.x)[axis]) + (&size.x)[axis] - steps[axis]);
        EnsureBoundsContain(far);
    }
    BeginRefreshBatch();
    size_t index = 0;
    // The asset order has z innermost, then x, then y. In a 2 x 2 x 2 block at the origin, asset 5
    // goes to x 0, y 1, z 1, since (1 * 2 + 0) * 2 + 1 = 5.
    for (int64_t y = 0; y < counts[1]; ++y)
        for (int64_t x = 0; x < counts[0]; ++x)
            for (int64_t z = 0; z < counts[2]; ++z)
            {
                const Vector3Int cell(SaturateCell(position.x + x * steps[0]), SaturateCell(position.y + y * steps[1]),
                                      SaturateCell(position.z + z * steps[2]));
                SetTileAsset(cell, assets[index++]);
            }
    FlushRefreshBatch();
}

// Exchanges one asset for another across the map by working on the shared entries, then runs the
// refresh chain for the affected cells.
void Tilemap::SwapTileAsset(InstanceID oldAsset, InstanceID newAsset)
{
    if (!IsLiveTileObject(oldAsset))
    {
        MORIX_LOG_ERROR("Target for SwapTileAsset is null.");
        return;
    }
    if (oldAsset == newAsset)
    {
        MORIX_LOG_ERROR("Target for SwapTileAsset is the same as swapped asset.");
        return;
    }
    size_t oldEntry = m_TileAssetArray.size();
    size_t newEntry = m_TileAssetArray.size();
    for (size_t i = 0; i < m_TileAssetArray.size(); ++i)
    {
        const InstanceID held = m_TileAssetArray[i].m_Data.GetInstanceID();
        if (held == oldAsset)
            oldEntry = i;
        if (held == newAsset)
            newEntry = i;
    }
    // No entry holds the old asset, so there is nothing to swap.
    if (oldEntry == m_TileAssetArray.size())
        return;
    const uint32_t from = static_cast<uint32_t>(oldEntry);
    // Collected before entries or indices change, as the filter relies on tiles still pointing at
    // the old entry.
    dynamic_array<Vector3Int> cells = CopyCells(m_Tiles, [from](const Tile& tile) { return tile.m_TileIndex == from; });
    if (newEntry == m_TileAssetArray.size())
    {
        // The new asset has no entry yet, so the old one is overwritten in place. Tiles and
        // reference count stay as they are.
        m_TileAssetArray[oldEntry].m_Data = PPtr<Object>::FromInstanceID(newAsset);
    }
    else
    {
        const uint32_t movedCount = m_TileAssetArray[oldEntry].m_RefCount;
        m_TileAssetArray[oldEntry].m_RefCount = 0;
        ClearSharedData(m_TileAssetArray[oldEntry].m_Data);
        if (IsLiveTileObject(newAsset))
        {
            // The new asset already has an entry: it takes over the old entry's references in one
            // sum, and the tiles are pointed at it to match.
            m_TileAssetArray[newEntry].m_RefCount += movedCount;
            for (const Vector3Int& cell : cells)
                m_Tiles[cell].m_TileIndex = static_cast<uint32_t>(newEntry);
        }
    }
    for (const Vector3Int& cell : cells)
        if (m_Tiles.find(cell) != m_Tiles.end())
            RunRefreshChain(cell, oldAsset, newAsset);
}

// Fills the connected area around the start cell, limited by the bounds and not by a box from the
// caller.
void Tilemap::FloodFillTileAsset(const Vector3Int& start, InstanceID asset)
{
    // The box is the bounds as they stand once the start cell is inside them.
    EnsureBoundsContain(start);
    // GetBoundsEnd is one past the last cell, while the fill takes inclusive ends.
    FillTileAsset(start, asset, m_Origin.x, m_Origin.y, SaturateCell(GetBoundsEnd(0) - 1), SaturateCell(GetBoundsEnd(1) - 1));
}

void Tilemap::BoxFillTileAsset(const Vector3Int& start, InstanceID asset, int32_t startX, int32_t startY, int32_t endX, int32_t endY)
{
    FillTileAsset(start, asset, startX, startY, endX, endY);
}

// Replaces the connected cells holding the same asset as the start cell, moving in four directions
// within the start's z layer. The box is cut to the bounds, so apart from taking in the start cell
// a fill does not enlarge the map.
void Tilemap::FillTileAsset(const Vector3Int& start, InstanceID asset, int32_t startX, int32_t startY, int32_t endX, int32_t endY)
{
    if (endY < startY || endX < startX)
        return;
    EnsureBoundsContain(start);
    BeginRefreshBatch();
    const int64_t boxX0 = std::max<int64_t>(startX, m_Origin.x);
    const int64_t boxY0 = std::max<int64_t>(startY, m_Origin.y);
    const int64_t boxX1 = std::min<int64_t>(endX, GetBoundsEnd(0) - 1);
    const int64_t boxY1 = std::min<int64_t>(endY, GetBoundsEnd(1) - 1);
    if (start.x < boxX0 || start.x > boxX1 || start.y < boxY0 || start.y > boxY1)
    {
        // The batch has to be closed on this path too, or RefreshTile would go on collecting cells
        // without refreshing them.
        FlushRefreshBatch();
        return;
    }
    const InstanceID target = GetTileAsset(start);
    const bool targetLive = IsLiveTileObject(target);
    // Cells are numbered row by row from the box's corner. A box over the whole cell range holds
    // 2^64 cells: the numbers are unsigned, whose last one still fits.
    const uint64_t width = uint64_t(boxX1 - boxX0 + 1);
    const uint64_t height = uint64_t(boxY1 - boxY0 + 1);
    FillVisited visited(width, height);
    dynamic_array<uint64_t> stack(kMemTempAlloc);
    // In a box from x 2 to 5 and y from 10, cell (3, 12) is number 2 * 4 + 1 = 9; going back, 9 %
    // 4 = 1 gives x 3 and 9 / 4 = 2 gives y 12.
    stack.push_back(uint64_t(start.y - boxY0) * width + uint64_t(start.x - boxX0));
    while (!stack.empty())
    {
        const uint64_t index = stack.back();
        stack.pop_back();
        const int64_t x = boxX0 + int64_t(index % width);
        const int64_t y = boxY0 + int64_t(index / width);
        const Vector3Int cell(static_cast<int32_t>(x), static_cast<int32_t>(y), start.z);
        // A cell can be on the stack several times, pushed by different neighbors. The test also
        // ends the fill when the new asset equals the target, as painted cells then still match.
        if (!visited.Test(index))
        {
            const InstanceID here = GetTileAsset(cell);
            // When the start has no live asset, cells without a live asset count as one area,
            // whatever ID they hold.
            if (here == target || (!targetLive && !IsLiveTileObject(here)))
            {
                SetTileAsset(cell, asset);
                // The limits are checked on coordinates because the cell number alone does not
                // show them: one less than a row's first cell is the last cell of the row before.
                if (y - 1 >= boxY0)
                    stack.push_back(index - width);
                if (y + 1 <= boxY1)
                    stack.push_back(index + width);
                if (x - 1 >= boxX0)
                    stack.push_back(index - 1);
                if (x + 1 <= boxX1)
                    stack.push_back(index + 1);
            }
        }
        visited.Set(index);
    }
    FlushRefreshBatch();
}

// Rebuilds a cell from its asset, or clears its data and animation when the asset is missing or
// gives no data. During a batch the cell is just noted for FlushRefreshBatch.
void Tilemap::RefreshTile(const Vector3Int& cell)
{
    if (m_BatchingRefresh)
    {
        m_PendingRefresh.insert(cell);
        return;
    }
    if (const Tile* tile = GetTile(cell); tile != nullptr && RefreshTileFromAsset(cell, tile->m_TileIndex, true))
        return;
    ClearTileData(cell);
    RemoveTileAnimation(cell);
}

void Tilemap::FlushRefreshBatch()
{
    // Switched off before the walk; otherwise RefreshTile would put the cells back into the
    // pending set instead of refreshing them.
    m_BatchingRefresh = false;
    // Moved out first: a script running a batched operation during the walk fills a set of
    // its own instead of the one being walked.
    CellSet pending(std::move(m_PendingRefresh));
    // A moved-from container has unspecified contents, so it is emptied explicitly.
    m_PendingRefresh.clear();
    for (const Vector3Int& cell : pending)
        RefreshTile(cell);
}

// Works on a copy of the cells and looks each tile up again, since the assets' scripts may remove
// tiles on the way. It calls RefreshTileFromAsset directly, so an open batch does not delay it.
void Tilemap::RefreshAllTiles()
{
    const dynamic_array<Vector3Int> cells = CopyCells(m_Tiles, [](const Tile&) { return true; });
    for (const Vector3Int& cell : cells)
        if (const Tile* tile = GetTile(cell))
            RefreshTileFromAsset(cell, tile->m_TileIndex, true);
}

// Takes away what the asset supplied while keeping the tile and its asset index, so a later
// refresh can fill it again.
void Tilemap::ClearTileData(const Vector3Int& cell)
{
    if (GetTile(cell) == nullptr)
        return;
    SendTilePreChange(cell, kTileChangeData);
    if (auto found = m_Tiles.find(cell); found != m_Tiles.end())
    {
        Tile& tile = found->second;
        ReleaseSharedEntry(m_TileSpriteArray, tile.m_TileSpriteIndex);
        ReleaseSharedEntry(m_TileMatrixArray, tile.m_TileMatrixIndex);
        ReleaseSharedEntry(m_TileColorArray, tile.m_TileColorIndex);
        // Without indices the references cannot be released twice, and the next SetTileData sees a
        // tile without data and takes the asset's matrix and color.
        tile.m_TileSpriteIndex = kTileNoIndex;
        tile.m_TileMatrixIndex = kTileNoIndex;
        tile.m_TileColorIndex = kTileNoIndex;
    }
    DestroyInstantiatedObject(cell);
    if (auto found = m_Tiles.find(cell); found != m_Tiles.end())
    {
        found->second.m_TileFlags = 0;
        found->second.m_ColliderType = 0;
    }
    SendTileChanged(cell, kTileChangeData);
}

// Destroys the object spawned for the cell. The ID is zeroed first, so a call for the same cell
// made during the destruction returns at once.
void Tilemap::DestroyInstantiatedObject(const Vector3Int& cell)
{
    auto found = m_Tiles.find(cell);
    if (found == m_Tiles.end() || found->second.m_InstantiatedObject == 0)
        return;
    const InstanceID spawned = found->second.m_InstantiatedObject;
    found->second.m_InstantiatedObject = 0;
    // The object may already be gone, in which case the lookup gives null and just the ID is
    // dropped.
    if (Object* object = FindInInstanceIDMap(spawned, false))
        DestroyObjectImmediate(object);
}

// ---- Per-cell setters.

void Tilemap::SetTransformMatrix(const Vector3Int& cell, const Matrix4x4f& matrix)
{
    DropIndicesPastEnd();
    const Tile* tile = GetTile(cell);
    if (tile == nullptr || (tile->m_TileFlags & kTileFlagLockTransform) != 0)
        return;
    SendTilePreChange(cell, kTileChangeMatrix);
    // The pointer obtained above may be outdated once the pre-change message has run, so the tile
    // is looked up again before it is written.
    if (auto found = m_Tiles.find(cell); found != m_Tiles.end())
    {
        ReleaseSharedEntry(m_TileMatrixArray, found->second.m_TileMatrixIndex);
        found->second.m_TileMatrixIndex = AcquireSharedEntry(m_TileMatrixArray, matrix);
    }
    SendTileChanged(cell, kTileChangeMatrix);
}

// Works like SetTransformMatrix, with kTileFlagLockColor as the lock.
void Tilemap::SetColor(const Vector3Int& cell, const ColorRGBA& color)
{
    DropIndicesPastEnd();
    const Tile* tile = GetTile(cell);
    if (tile == nullptr || (tile->m_TileFlags & kTileFlagLockColor) != 0)
        return;
    SendTilePreChange(cell, kTileChangeColor);
    if (auto found = m_Tiles.find(cell); found != m_Tiles.end())
    {
        ReleaseSharedEntry(m_TileColorArray, found->second.m_TileColorIndex);
        found->second.m_TileColorIndex = AcquireSharedEntry(m_TileColorArray, color);
    }
    SendTileChanged(cell, kTileChangeColor);
}

void Tilemap::SetTileFlags(const Vector3Int& cell, TileFlags flags)
{
    const Tile* tile = GetTile(cell);
    if (tile == nullptr || tile->m_TileFlags == flags)
        return;
    SendTilePreChange(cell, kTileChangeFlags);
    // The frame-sprite bit is the tilemap's own: kept as it stands.
    if (auto found = m_Tiles.find(cell); found != m_Tiles.end())
        found->second.m_TileFlags = (flags & ~kTileFlagFrameSpriteSet) | (found->second.m_TileFlags & kTileFlagFrameSpriteSet);
    SendTileChanged(cell, kTileChangeFlags);
}

// Does nothing when the tile already has the requested flags, which includes a request for none.
// The frame-sprite bit is masked out, because setting it from here would claim an entry in
// m_FrameSprites the tile does not hold.
void Tilemap::AddTileFlags(const Vector3Int& cell, TileFlags flags)
{
    const Tile* tile = GetTile(cell);
    if (tile == nullptr || (tile->m_TileFlags & flags) == flags)
        return;
    SendTilePreChange(cell, kTileChangeFlags);
    if (auto found = m_Tiles.find(cell); found != m_Tiles.end())
        found->second.m_TileFlags |= flags & ~kTileFlagFrameSpriteSet;
    SendTileChanged(cell, kTileChangeFlags);
}

void Tilemap::RemoveTileFlags(const Vector3Int& cell, TileFlags flags)
{
    const Tile* tile = GetTile(cell);
    if (tile == nullptr || (tile->m_TileFlags & flags) == 0)
        return;
    SendTilePreChange(cell, kTileChangeFlags);
    if (auto found = m_Tiles.find(cell); found != m_Tiles.end())
        found->second.m_TileFlags &= ~(flags & ~kTileFlagFrameSpriteSet);
    SendTileChanged(cell, kTileChangeFlags);
}

void Tilemap::SetColliderType(const Vector3Int& cell, int32_t colliderType)
{
    const Tile* tile = GetTile(cell);
    if (tile == nullptr || tile->m_ColliderType == colliderType)
        return;
    SendTilePreChange(cell, kTileChangeColliderType);
    if (auto found = m_Tiles.find(cell); found != m_Tiles.end())
        found->second.m_ColliderType = colliderType;
    SendTileChanged(cell, kTileChangeColliderType);
}

// ---- Whole-map setters.

void Tilemap::SetOrigin(const Vector3Int& origin)
{
    if (origin == m_Origin)
        return;
    m_Origin = origin;
    SendTilemapChanged(kTilemapChangedBounds);
}

void Tilemap::SetSize(const Vector3Int& size)
{
    if (size == m_Size)
        return;
    m_Size = size;
    SendTilemapChanged(kTilemapChangedBounds);
}

void Tilemap::SetTilemapColor(const ColorRGBA& color)
{
    if (SharedDataEqual(color, m_Color))
        return;
    m_Color = color;
    SendTilemapChanged(kTilemapChangedColorOrAwake);
}

void Tilemap::SetTileAnchor(const Vector3f& anchor)
{
    // Changes of up to 1e-6 in length are ignored (the squared length is compared with 1e-12). The
    // stored anchor stays as it was then, so a run of tiny steps adds up until it passes the
    // limit.
    const Vector3f difference = anchor - m_TileAnchor;
    if (difference.x * difference.x + difference.y * difference.y + difference.z * difference.z <= 1e-12f)
        return;
    m_TileAnchor = anchor;
    SendTilemapChanged(kTilemapChangedLayout);
}

void Tilemap::SetOrientation(int32_t orientation)
{
    if (orientation == m_TileOrientation)
        return;
    m_TileOrientation = orientation;
    SendTilemapChanged(kTilemapChangedLayout);
}

void Tilemap::SetOrientationMatrix(const Matrix4x4f& matrix)
{
    if (SharedDataEqual(matrix, m_TileOrientationMatrix))
        return;
    m_TileOrientationMatrix = matrix;
    // The matrix is stored whatever the orientation, but affects the layout just for the custom
    // one. Switching to that orientation later sends its own message from SetOrientation.
    if (m_TileOrientation == kCustomOrientation)
        SendTilemapChanged(kTilemapChangedLayout);
}
} // namespace morix

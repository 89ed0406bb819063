#include "Modules/Tilemap/Tilemap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
MessageId kOnTilemapChangedMessage("OnTilemapChanged", kMessageOptionNone, &kTilemapChangeFlagsTag);
MessageId kOnTilemapTilePreChangeMessage("kOnTilemapTilePreChange", kMessageOptionNone, &kTileChangeDataTag);
MessageId kOnTilemapTileChangedMessage("kOnTilemapTileChanged", kMessageOptionNone, &kTileChangeDataTag);

MORIX_IMPLEMENT_TYPE_RECORD(Tilemap);

namespace
{
// The point maps (x, y, z) of the fixed orientations, row by row.
const Matrix4x4f kFixedOrientations[6] = {
    Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),  // (x, y, z)
    Matrix4x4f(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1), // (x, -z, y)
    Matrix4x4f(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1), // (y, x, -z)
    Matrix4x4f(0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1),  // (z, x, y)
    Matrix4x4f(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1),  // (y, z, x)
    Matrix4x4f(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1), // (-z, y, x)
};

constexpr Vector3f kZero(0.0f, 0.0f, 0.0f);

bool IsLive(InstanceID instanceID) { return IsLiveTileObject(instanceID); }
} // namespace

bool IsLiveTileObject(InstanceID instanceID) { return instanceID != 0 && PPtr<Object>::FromInstanceID(instanceID).Get() != nullptr; }

const Matrix4x4f& GetFixedTileOrientation(int32_t orientation)
{
    return kFixedOrientations[orientation >= 0 && orientation < 6 ? orientation : 0];
}

Tilemap::Tilemap(MemoryLabel label) : GridLayout(label) {}

// Spawned game objects belong to the scene: the tilemap going does not take them along.
Tilemap::~Tilemap() = default;

void Tilemap::Reset()
{
    GridLayout::Reset();
    m_FrameSprites.clear();
    m_AnimationRegions.clear();
    m_StartUpPending = false;
}

void Tilemap::ResetDefaults()
{
    GridLayout::ResetDefaults();
    m_AnimationFrameRate = 1.0f;
    m_Color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    m_TileAnchor = Vector3f(0.5f, 0.5f, 0.0f);
    m_TileOrientation = 0;
    m_TileOrientationMatrix = Matrix4x4f::Identity();
    ClearAllTiles();
}

Grid* Tilemap::GetGrid() const
{
    if (m_GridID == 0)
        return nullptr;
    return PPtr<Grid>::FromInstanceID(m_GridID).Get();
}

Grid* Tilemap::FindParentGrid() const
{
    const GameObject* searchFrom = m_GameObject;
    while (searchFrom != nullptr)
    {
        Grid* grid = static_cast<Grid*>(searchFrom->FindComponentInParents(Grid::GetStaticTypeRecord()));
        if (grid == nullptr)
            return nullptr;
        if (grid->GetEnabled() && grid->IsAddedToManager())
            return grid;
        // Passed over: search on from the disabled grid's parent.
        const Transform* transform = grid->GetGameObject().QueryTransform();
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        searchFrom = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void Tilemap::UpdateGridReference()
{
    Grid* grid = FindParentGrid();
    const InstanceID found = grid != nullptr ? grid->GetInstanceID() : 0;
    if (found != m_GridID)
        m_GridID = found;
    SendTilemapChanged(kTilemapChangedGrid);
}

void Tilemap::SendTilemapChanged(int32_t code) { SendMessage(kOnTilemapChangedMessage, MessageData{&kTilemapChangeFlagsTag, code, 0}); }

void Tilemap::SendTilePreChange(const Vector3Int& cell, int32_t mask)
{
    TileChangeData data{cell, mask};
    SendMessage(kOnTilemapTilePreChangeMessage, MessageData{&kTileChangeDataTag, reinterpret_cast<intptr_t>(&data), 0});
}

void Tilemap::SendTileChanged(const Vector3Int& cell, int32_t mask)
{
    TileChangeData data{cell, mask};
    SendMessage(kOnTilemapTileChangedMessage, MessageData{&kTileChangeDataTag, reinterpret_cast<intptr_t>(&data), 0});
}

// Cell space: the grid's own spacing; the world conversions through the tilemap's transform.
Vector3f Tilemap::GetCellSize() const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->GetCellSize() : Vector3f(1.0f, 1.0f, 1.0f);
}

Vector3f Tilemap::GetCellGap() const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->GetCellGap() : kZero;
}

int32_t Tilemap::GetCellLayout() const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->GetCellLayout() : 0;
}

int32_t Tilemap::GetCellSwizzle() const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->GetCellSwizzle() : 0;
}

Vector3f Tilemap::CellToLocal(const Vector3Int& cell) const
{
    const Grid* grid = GetGrid();
    if (grid == nullptr)
        return kZero;
    if (TestFaultTakesEffect(kTestFaultTileRowsFromTop))
    {
        // Row 0 the top one of the bounds, counted down.
        const int64_t row = int64_t(m_Origin.y) + int64_t(m_Size.y) - 1 - int64_t(cell.y);
        return grid->CellToLocal(Vector3Int(cell.x, int32_t(std::clamp<int64_t>(row, INT32_MIN, INT32_MAX)), cell.z));
    }
    return grid->CellToLocal(cell);
}

Vector3Int Tilemap::LocalToCell(const Vector3f& local) const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->LocalToCell(local) : Vector3Int(0, 0, 0);
}

Vector3f Tilemap::CellToLocalInterpolated(const Vector3f& cell) const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->CellToLocalInterpolated(cell) : kZero;
}

Vector3f Tilemap::LocalToCellInterpolated(const Vector3f& local) const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->LocalToCellInterpolated(local) : kZero;
}

Vector3f Tilemap::CellToWorld(const Vector3Int& cell) const { return LocalToWorld(CellToLocal(cell)); }

Vector3Int Tilemap::WorldToCell(const Vector3f& world) const { return LocalToCell(WorldToLocal(world)); }

Vector3f Tilemap::LocalToWorld(const Vector3f& local) const
{
    const Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(local) : local;
}

Vector3f Tilemap::WorldToLocal(const Vector3f& world) const
{
    const Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    return transform != nullptr ? transform->InverseTransformPoint(world) : world;
}

AABB Tilemap::GetBoundsLocal(const Vector3Int& cell) const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->GetBoundsLocal(cell) : AABB(kZero, kZero);
}

AABB Tilemap::GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->GetBoundsLocal(origin, size) : AABB(kZero, kZero);
}

int32_t Tilemap::GetLayoutCellVertexCount() const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->GetLayoutCellVertexCount() : 0;
}

const Vector3f* Tilemap::GetLayoutCellVertices() const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->GetLayoutCellVertices() : nullptr;
}

Vector3f Tilemap::GetLayoutCellCenter() const
{
    const Grid* grid = GetGrid();
    return grid != nullptr ? grid->GetLayoutCellCenter() : kZero;
}

void Tilemap::SetCellSize(const Vector3f& size)
{
    if (Grid* grid = GetGrid())
        grid->SetCellSize(size);
    else
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "SetCellSize failed on Tilemap as it is not attached to a Grid.");
}

void Tilemap::SetCellGap(const Vector3f& gap)
{
    if (Grid* grid = GetGrid())
        grid->SetCellGap(gap);
    else
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "SetCellGap failed on Tilemap as it is not attached to a Grid.");
}

void Tilemap::SetCellLayout(int32_t layout)
{
    if (Grid* grid = GetGrid())
        grid->SetCellLayout(layout);
    else
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "SetCellLayout failed on Tilemap as it is not attached to a Grid.");
}

void Tilemap::SetCellSwizzle(int32_t swizzle)
{
    if (Grid* grid = GetGrid())
        grid->SetCellSwizzle(swizzle);
    else
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "SetCellSwizzle failed on Tilemap as it is not attached to a Grid.");
}

const Tile* Tilemap::GetTile(const Vector3Int& cell) const
{
    const auto found = m_Tiles.find(cell);
    return found != m_Tiles.end() ? &found->second : nullptr;
}

InstanceID Tilemap::GetTileAsset(const Vector3Int& cell) const
{
    const Tile* tile = GetTile(cell);
    const auto* entry = tile != nullptr ? FindSharedEntry(m_TileAssetArray, tile->m_TileIndex) : nullptr;
    return entry != nullptr ? entry->m_Data.GetInstanceID() : 0;
}

InstanceID Tilemap::GetSprite(const Vector3Int& cell) const
{
    const Tile* tile = GetTile(cell);
    const auto* entry = tile != nullptr ? FindSharedEntry(m_TileSpriteArray, tile->m_TileSpriteIndex) : nullptr;
    return entry != nullptr ? entry->m_Data.GetInstanceID() : 0;
}

Matrix4x4f Tilemap::GetTransformMatrix(const Vector3Int& cell) const
{
    const Tile* tile = GetTile(cell);
    const auto* entry = tile != nullptr ? FindSharedEntry(m_TileMatrixArray, tile->m_TileMatrixIndex) : nullptr;
    return entry != nullptr ? entry->m_Data : Matrix4x4f::Identity();
}

ColorRGBA Tilemap::GetColor(const Vector3Int& cell) const
{
    const Tile* tile = GetTile(cell);
    const auto* entry = tile != nullptr ? FindSharedEntry(m_TileColorArray, tile->m_TileColorIndex) : nullptr;
    return entry != nullptr ? entry->m_Data : ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
}

int32_t Tilemap::GetTileFlags(const Vector3Int& cell) const
{
    const Tile* tile = GetTile(cell);
    return tile != nullptr ? tile->m_TileFlags : 0;
}

int32_t Tilemap::GetColliderType(const Vector3Int& cell) const
{
    const Tile* tile = GetTile(cell);
    return tile != nullptr ? tile->m_ColliderType : 0;
}

InstanceID Tilemap::GetInstantiatedObject(const Vector3Int& cell) const
{
    const Tile* tile = GetTile(cell);
    return tile != nullptr ? tile->m_InstantiatedObject : 0;
}

bool Tilemap::ContainsTileAsset(InstanceID asset) const
{
    if (!IsLive(asset))
        return false;
    for (const TilemapRefCountedData<PPtr<Object>>& entry : m_TileAssetArray)
        if (entry.m_RefCount != 0 && entry.m_Data.GetInstanceID() == asset)
            return true;
    return false;
}

int32_t Tilemap::GetUsedTilesCount() const
{
    int32_t count = 0;
    for (const TilemapRefCountedData<PPtr<Object>>& entry : m_TileAssetArray)
        count += entry.m_RefCount != 0 && IsLive(entry.m_Data.GetInstanceID()) ? 1 : 0;
    return count;
}

void Tilemap::GetUsedTiles(dynamic_array<InstanceID>& assets, size_t capacity) const
{
    assets.clear();
    for (const TilemapRefCountedData<PPtr<Object>>& entry : m_TileAssetArray)
    {
        if (assets.size() >= capacity)
            break;
        if (entry.m_RefCount != 0 && IsLive(entry.m_Data.GetInstanceID()))
            assets.push_back(entry.m_Data.GetInstanceID());
    }
}

void Tilemap::GetTileAssetsBlock(const Vector3Int& position, const Vector3Int& size, dynamic_array<InstanceID>& assets) const
{
    assets.clear();
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
        return;
    const int64_t count = int64_t(size.x) * int64_t(size.y) * int64_t(size.z);
    if (count > INT32_MAX)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "GetTileAssetsBlock: a block of %lld cells is too large.", static_cast<long long>(count));
        return;
    }
    assets.resize_initialized(static_cast<size_t>(count), 0);
    const int64_t endX = int64_t(position.x) + size.x;
    const int64_t endZ = int64_t(position.z) + size.z;
    for (int64_t row = 0; row < size.y; ++row)
    {
        const int32_t y = static_cast<int32_t>(int64_t(position.y) + row);
        for (auto it = m_Tiles.lower_bound(Vector3Int(position.x, y, position.z)); it != m_Tiles.end() && it->first.y == y && it->first.x < endX;
             ++it)
        {
            const Vector3Int& cell = it->first;
            if (cell.z < position.z || cell.z >= endZ)
                continue;
            const int64_t index = (int64_t(cell.z) - position.z) + int64_t(size.z) * ((int64_t(cell.x) - position.x) + int64_t(size.x) * row);
            const auto* entry = FindSharedEntry(m_TileAssetArray, it->second.m_TileIndex);
            assets[static_cast<size_t>(index)] = entry != nullptr ? entry->m_Data.GetInstanceID() : 0;
        }
    }
}

Matrix4x4f Tilemap::GetOrientationMatrix() const
{
    // A negative orientation selects the custom matrix, as 6 and above do.
    if (m_TileOrientation >= 0 && m_TileOrientation < kCustomOrientation)
        return kFixedOrientations[m_TileOrientation];
    return m_TileOrientationMatrix;
}

int64_t Tilemap::GetBoundsEnd(int axis) const
{
    const int64_t origin = m_Origin[axis], size = m_Size[axis];
    return size == INT32_MAX ? int64_t(INT32_MAX) + 1 : origin + size;
}

AABB Tilemap::GetLocalBounds() const
{
    const Vector3f size(float(GetBoundsEnd(0) - m_Origin.x), float(GetBoundsEnd(1) - m_Origin.y), float(GetBoundsEnd(2) - m_Origin.z));
    return GetBoundsLocal(Vector3f(float(m_Origin.x), float(m_Origin.y), float(m_Origin.z)), size);
}

Vector3f Tilemap::GetCellSpanLocalSize(const Vector3f& span) const { return GetBoundsLocal(kZero, span).GetExtent() * 2.0f; }

Vector3f Tilemap::GetTileAnchorInCell() const
{
    const Grid* grid = GetGrid();
    if (grid == nullptr)
        return m_TileAnchor;
    const Vector3f size = grid->GetCellSize();
    const Vector3f spacing = size + grid->GetCellGap();
    Vector3f anchor;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float divisor = std::fabs((&spacing.x)[axis]) < 0.000001f ? 1.0f : (&spacing.x)[axis];
        (&anchor.x)[axis] = (&m_TileAnchor.x)[axis] * (&size.x)[axis] / divisor;
    }
    return anchor;
}

void Tilemap::ClearAllTiles()
{
    m_HasIndicesPastEnd = false;
    m_Origin = Vector3Int(0, 0, 0);
    m_Size = Vector3Int(0, 0, 1);
    m_Tiles.clear();
    m_AnimatedTiles.clear();
    m_TileAssetArray.clear();
    m_TileSpriteArray.clear();
    m_TileMatrixArray.clear();
    m_TileColorArray.clear();
    m_FrameSprites.clear();
    m_AnimationRegions.clear();
    SendTilemapChanged(kTilemapChangedAllCleared);
}

void Tilemap::RecountSharedEntries()
{
    for (auto& entry : m_TileAssetArray)
        entry.m_RefCount = 0;
    for (auto& entry : m_TileSpriteArray)
        entry.m_RefCount = 0;
    for (auto& entry : m_TileMatrixArray)
        entry.m_RefCount = 0;
    for (auto& entry : m_TileColorArray)
        entry.m_RefCount = 0;
    m_HasIndicesPastEnd = false;
    const auto count = [this](auto& entries, uint32_t index) {
        if (index != kTileNoIndex && index < entries.size())
            ++entries[index].m_RefCount;
        else if (index != kTileNoIndex)
            m_HasIndicesPastEnd = true;
    };
    for (const auto& [cell, tile] : m_Tiles)
    {
        count(m_TileAssetArray, tile.m_TileIndex);
        count(m_TileSpriteArray, tile.m_TileSpriteIndex);
        count(m_TileMatrixArray, tile.m_TileMatrixIndex);
        count(m_TileColorArray, tile.m_TileColorIndex);
    }
}

void Tilemap::WarnOfIndicesPastEnd() const
{
    if (!m_HasIndicesPastEnd)
        return;
    const auto past = [](const auto& entries, uint32_t index) { return index != kTileNoIndex && index >= entries.size(); };
    size_t count = 0;
    for (const auto& [cell, tile] : m_Tiles)
        if (past(m_TileAssetArray, tile.m_TileIndex) || past(m_TileSpriteArray, tile.m_TileSpriteIndex) ||
            past(m_TileMatrixArray, tile.m_TileMatrixIndex) || past(m_TileColorArray, tile.m_TileColorIndex))
            ++count;
    LogMessageOnce(
        FormatString("Tilemap '%s': %zu of its tiles name a tile, sprite, matrix or colour entry past the end of its list: those "
                     "read as none",
                     GetName(), count),
        kLogModeWarning, GetInstanceID());
}

void Tilemap::DropIndicesPastEnd()
{
    if (!m_HasIndicesPastEnd)
        return;
    m_HasIndicesPastEnd = false;
    const auto drop = [](const auto& entries, uint32_t& index) {
        if (index != kTileNoIndex && index >= entries.size())
            index = kTileNoIndex;
    };
    for (auto& [cell, tile] : m_Tiles)
    {
        drop(m_TileAssetArray, tile.m_TileIndex);
        drop(m_TileSpriteArray, tile.m_TileSpriteIndex);
        drop(m_TileMatrixArray, tile.m_TileMatrixIndex);
        drop(m_TileColorArray, tile.m_TileColorIndex);
    }
}
} // namespace morix

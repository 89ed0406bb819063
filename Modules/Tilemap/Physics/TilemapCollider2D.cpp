/*
 * Keeps a 2D collider in step with the tilemap on its game object. Tile messages become records in
 * m_PendingChanges, and LateUpdate either applies these cell by cell or, when m_RebuildAll is set,
 * drops them and rebuilds. The full build goes through PrepareShapes for fixtures or PreparePaths
 * for a composite; the incremental route through ApplyToFixtures or ApplyToComposite. The fixture
 * routes share m_CellShapeRanges, which maps a cell to its fixture indices and must change
 * together with the fixture list.
 */
#include "Modules/Tilemap/Physics/TilemapCollider2D.h"

#include <cmath>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Modules/Physics2D/Bodies/ColliderGeometry.h"
#include "Modules/Physics2D/Bodies/CompositeCollider2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
// Absolute difference allowed per matrix element: values 0.000005 apart count as equal, values
// 0.0001 apart do not.
constexpr float kRecordMatrixTolerance = 0.00001f;

// The cast is unchecked. It holds because InitializeClass registers the handlers under this
// class's own type record.
TilemapCollider2D& AsCollider(Object* object) { return *static_cast<TilemapCollider2D*>(object); }

void HandleColliderTilemapChanged(Object* object, int, const MessageData& data) { AsCollider(object).OnTilemapChanged(static_cast<int32_t>(data.value)); }

void HandleColliderTilePreChange(Object* object, int, const MessageData& data)
{
    // The message comes before the edit, so the tilemap still holds the old tile and
    // RecordTileChange reads the state that has to be taken away.
    if (const auto* change = reinterpret_cast<const TileChangeData*>(data.value))
        AsCollider(object).RecordTileChange(change->cell, change->mask, TileChangeRecord::kRemove);
}

void HandleColliderTileChanged(Object* object, int, const MessageData& data)
{
    if (const auto* change = reinterpret_cast<const TileChangeData*>(data.value))
        AsCollider(object).RecordTileChange(change->cell, change->mask, TileChangeRecord::kAdd);
}

void HandleColliderComponentAdded(Object* object, int, const MessageData& data)
{
    if (auto* component = reinterpret_cast<Component*>(data.value))
        AsCollider(object).OnComponentAddedToGameObject(*component);
}

void HandleColliderComponentRemoved(Object* object, int, const MessageData& data)
{
    if (auto* component = reinterpret_cast<Component*>(data.value))
        AsCollider(object).OnComponentRemovedFromGameObject(*component);
}

// Compares what determines an outline and leaves out the kind, so that an add and a remove of one
// state can be recognised as a pair.
bool SameTileState(const TileChangeRecord& a, const TileChangeRecord& b)
{
    if (a.sprite != b.sprite || a.cell != b.cell || a.colliderType != b.colliderType)
        return false;
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.matrix.m_Data[i] - b.matrix.m_Data[i]) > kRecordMatrixTolerance)
            return false;
    return true;
}

Polygon2D ToPolygon(const Polygon2DPathList& paths)
{
    Polygon2D polygon(kMemTempAlloc);
    polygon.SetPathCount(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        polygon.SetPath(int(i), paths[i]);
    return polygon;
}

// Shapes come from the solver world's block allocator. The result is null while there is no
// physics world or no solver in it, so callers test it before decomposing anything.
b2BlockAllocator* BlockAllocator()
{
    Physics2DWorld* world = GetPhysics2DWorld();
    b2World* solver = world != nullptr ? world->GetSolverWorld() : nullptr;
    return solver != nullptr ? &solver->m_blockAllocator : nullptr;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(TilemapCollider2D);
MORIX_IMPLEMENT_OBJECT_TRANSFER(TilemapCollider2D);

TilemapCollider2D::TilemapCollider2D(MemoryLabel label) : Collider2D(label) {}

TilemapCollider2D::~TilemapCollider2D() = default;

template<class TransferFunction>
void TilemapCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
}

// Resolved from the instance ID on each call instead of holding a pointer. Code that dereferences
// the result checks IsLinkedAndActive first.
Tilemap* TilemapCollider2D::GetTilemap() const { return m_TilemapID != 0 ? PPtr<Tilemap>::FromInstanceID(m_TilemapID).Get() : nullptr; }

bool TilemapCollider2D::IsLinkedAndActive() const
{
    return GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && GetTilemap() != nullptr;
}

void TilemapCollider2D::ClearTileState()
{
    m_PendingChanges.clear();
    m_OutlineCache.clear();
    m_CellShapeRanges.clear();
}

void TilemapCollider2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
    {
        // The link is set before the base class awakes, so that anything built from there on finds
        // the tilemap. On an inactive object the previous ID stays.
        const Tilemap* tilemap = GetGameObject().QueryComponent<Tilemap>();
        m_TilemapID = tilemap != nullptr ? tilemap->GetInstanceID() : 0;
    }
    Collider2D::AwakeFromLoad(awakeMode);
}

void TilemapCollider2D::Reset()
{
    Collider2D::Reset();
    ClearTileState();
}

void TilemapCollider2D::AddToManager()
{
    Collider2D::AddToManager();
    if (BehaviourUpdateList* list = GetLateUpdateList())
        list->AddBehaviour(m_LateUpdateNode, -1);
}

void TilemapCollider2D::RemoveFromManager()
{
    // The node may never have been added, since AddToManager skips it when there is no late update
    // list.
    if (m_LateUpdateNode.IsInList())
        if (BehaviourUpdateList* list = GetLateUpdateList())
            list->RemoveBehaviour(m_LateUpdateNode);
    Collider2D::RemoveFromManager();
}

// Once the fixtures are gone, the ranges would index nothing and the records would edit shapes
// that no longer exist, so both are dropped. The outline cache stays, which spares a rebuild from
// tracing the same sprites again.
void TilemapCollider2D::DestroyFixtures(ColliderDestroyMode2D mode, bool sendExitCallbacks)
{
    Collider2D::DestroyFixtures(mode, sendExitCallbacks);
    m_PendingChanges.clear();
    m_CellShapeRanges.clear();
}

void TilemapCollider2D::OnTilemapChanged(int32_t code)
{
    if ((code & kOutlineChangeMask) == 0)
        return;
    // The records are superseded by the full rebuild, which waits for the late update, so several
    // such changes in one frame cost one rebuild.
    m_PendingChanges.clear();
    m_RebuildAll = true;
}

// Reads the cell's state at the time of the call, so the caller must send kRemove before the edit
// and kAdd after it. A cell without a tile or with collider type none records nothing: switching a
// tile to none leaves just the remove.
void TilemapCollider2D::RecordTileChange(const Vector3Int& cell, int32_t mask, TileChangeRecord::Kind kind)
{
    if (!IsLinkedAndActive() || mask < 0 || (mask & kOutlineChangeMask) == 0)
        return;
    const Tilemap& tilemap = *GetTilemap();
    const Tile* tile = tilemap.GetTile(cell);
    if (tile == nullptr || tile->m_ColliderType == kTileColliderNone)
        return;
    TileChangeRecord record;
    record.kind = kind;
    record.cell = cell;
    record.colliderType = tile->m_ColliderType;
    if (tile->m_ColliderType == kTileColliderSprite)
    {
        // Grid tiles keep sprite 0 in their record; a sprite tile whose sprite cannot be resolved
        // is not recorded.
        record.sprite = GetTileSpriteID(tilemap, *tile);
        if (record.sprite == 0 || PPtr<Sprite>::FromInstanceID(record.sprite).Get() == nullptr)
            return;
    }
    const Tilemap::MatrixEntries& matrices = tilemap.GetTileMatrixArray();
    if (tile->m_TileMatrixIndex >= matrices.size())
        return;
    record.matrix = matrices[tile->m_TileMatrixIndex].m_Data;
    // Only the newest record is compared, which keeps the order of the others intact. Changing a
    // cell from A to B and then to C first gives remove A, add B; the remove of B cancels that
    // add, and the list ends as remove A, add C.
    if (!m_PendingChanges.empty() && SameTileState(m_PendingChanges.back(), record))
    {
        const int32_t last = m_PendingChanges.back().kind;
        if (kind == TileChangeRecord::kAdd && last == TileChangeRecord::kAdd)
            return;
        if (kind == TileChangeRecord::kRemove)
        {
            // The same state removed after it was added: the two cancel.
            if (last == TileChangeRecord::kAdd)
                m_PendingChanges.pop_back();
            return;
        }
    }
    m_PendingChanges.push_back(record);
}

void TilemapCollider2D::OnComponentAddedToGameObject(Component& component)
{
    Collider2D::OnComponentAdded(component);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && component.IsDerivedFrom(Tilemap::GetStaticTypeRecord()))
        m_TilemapID = component.GetInstanceID();
}

void TilemapCollider2D::OnComponentRemovedFromGameObject(Component& component)
{
    Collider2D::OnComponentRemoved(component);
    if (!component.IsDerivedFrom(Tilemap::GetStaticTypeRecord()) || component.GetInstanceID() != m_TilemapID)
        return;
    // Unlinked before the rebuild below, so that PrepareShapes and PreparePaths see no tilemap and
    // return false.
    m_TilemapID = 0;
    Reset();
    // The removed tiles must stop colliding: rebuilt without a tilemap, the collider keeps no
    // fixtures and hands its composite an empty contribution.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && GetEnabled())
        RecreateFixtures(nullptr);
}

void TilemapCollider2D::LateUpdate()
{
    if (m_RebuildAll)
    {
        // Cleared before the rebuild, so a request raised while it runs is kept for the next late
        // update.
        m_RebuildAll = false;
        // The rebuild takes the tilemap as it is now: the records before it are in it.
        m_PendingChanges.clear();
        RecreateFixtures(nullptr);
        return;
    }
    ApplyPendingChanges();
}

void TilemapCollider2D::ApplyPendingChanges()
{
    if (m_PendingChanges.empty() || !IsLinkedAndActive())
        return;
    if (GetUsedByComposite())
    {
        // The records are kept while the composite is missing and are applied once there is one.
        if (GetComposite() == nullptr)
            return;
        ApplyToComposite();
    }
    else
        ApplyToFixtures();
    m_PendingChanges.clear();
}

// Edits a copy of the paths the composite holds for this collider, in record order, and hands back
// the result once. The caller has already made sure that the composite and the tilemap exist.
void TilemapCollider2D::ApplyToComposite()
{
    CompositeCollider2D* composite = GetComposite();
    const Tilemap& tilemap = *GetTilemap();
    b2Body* body = nullptr;
    Matrix4x4f shapeMatrix;
    FindBodyAndShapeMatrix(body, shapeMatrix, nullptr);
    IntPaths current(kMemTempAlloc);
    // A negative index means the composite has no entry for this collider yet; the edit then
    // starts from empty paths.
    const int entry = composite->FindSubCollider(this);
    if (entry >= 0)
    {
        const IntPaths& held = composite->GetSubColliders()[size_t(entry)].m_ColliderPaths;
        for (const IntPath& path : held)
            current.emplace_back(path, kMemTempAlloc);
    }
    for (const TileChangeRecord& record : m_PendingChanges)
    {
        Polygon2DPathList paths(kMemTempAlloc);
        if (!AppendTilePaths(tilemap, m_OutlineCache, paths, record.cell, record.sprite, record.matrix, record.colliderType))
            continue;
        IntPaths converted(kMemTempAlloc);
        // The outline is built from the recorded sprite, matrix and collider type, not from the
        // live tile, so a remove cuts the shape the cell had before the change.
        Polygon2DToIntPaths(ToPolygon(paths), shapeMatrix, GetOffset(), converted);
        CombineIntPaths(current, converted, record.kind == TileChangeRecord::kAdd ? kIntPathUnion : kIntPathDifference, current);
    }
    composite->SetSubColliderPaths(this, current);
}

void TilemapCollider2D::ApplyToFixtures()
{
    const Tilemap& tilemap = *GetTilemap();
    b2BlockAllocator* allocator = BlockAllocator();
    // The matrix of the body the fixtures go on, as the full build finds it (the stored one is
    // only set by a full build that made shapes).
    b2Body* body = nullptr;
    Matrix4x4f shapeMatrix;
    FindBodyAndShapeMatrix(body, shapeMatrix, nullptr);
    if (allocator == nullptr || body == nullptr)
        return;
    ColliderErrorState2D errorState = GetErrorState();
    for (const TileChangeRecord& record : m_PendingChanges)
    {
        // An add also clears the cell's old fixtures first, so repeated adds for one cell do not
        // pile up.
        const auto found = m_CellShapeRanges.find(record.cell);
        if (found != m_CellShapeRanges.end())
        {
            // Removing a range closes the gap in the fixture list, so later ranges move down by
            // its length. With cells at 0..2, 3..5 and 6..7, removing the middle one turns 6..7
            // into 3..4.
            const TileShapeRange range = found->second;
            const int32_t length = range.last - range.first + 1;
            for (auto& [cell, other] : m_CellShapeRanges)
                if (other.first > range.last)
                {
                    other.first -= length;
                    other.last -= length;
                }
            RemoveShapeRange(range.first, range.last, false);
            m_CellShapeRanges.erase(found);
        }
        if (record.kind != TileChangeRecord::kAdd)
            continue;
        Polygon2DPathList paths(kMemTempAlloc);
        if (!AppendTilePaths(tilemap, m_OutlineCache, paths, record.cell, record.sprite, record.matrix, record.colliderType))
            continue;
        dynamic_array<b2Shape*> shapes(kMemTempAlloc);
        if (DecomposePolygon(shapes, ToPolygon(paths), shapeMatrix, GetOffset(), errorState, kColliderWeldDistance, *allocator))
        {
            const int made = AttachShapes(shapes, false);
            // New fixtures sit at the end of the list: if 3 were attached and the count is now 10,
            // the cell owns 7..9.
            const int count = GetShapeCount();
            if (made > 0)
                m_CellShapeRanges[record.cell] = TileShapeRange{count - made, count - 1};
        }
        // The decomposed shapes are released here whether or not they were attached.
        for (b2Shape* shape : shapes)
            DestroyShape(shape);
    }
    SetErrorState(errorState);
    // Mass is recomputed once, after all records, on the attached body if there is one, else on
    // the body found above.
    if (b2Body* attached = GetAttachedBody())
        attached->ResetMassData();
    else
        body->ResetMassData();
}

bool TilemapCollider2D::PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix)
{
    // Cleared before the early return, so a failed build leaves no stale ranges.
    m_CellShapeRanges.clear();
    b2BlockAllocator* allocator = BlockAllocator();
    if (!IsLinkedAndActive() || allocator == nullptr)
        return false;
    const Tilemap& tilemap = *GetTilemap();
    ColliderErrorState2D errorState = GetErrorState();
    // A copy: sprites loaded on the way may reach scripts that edit the tilemap.
    const Tilemap::TileMap tiles = tilemap.GetTiles();
    for (const auto& [cell, tile] : tiles)
    {
        Polygon2DPathList paths(kMemDefault);
        if (!AppendTileEntryPaths(tilemap, m_OutlineCache, paths, cell, tile))
            continue;
        // The shape list grows across cells, so its size before and after gives the range: from 4
        // to 7 shapes is 4..6. This relies on fixtures being made in list order. Composite members
        // keep no ranges, as their changes go through paths.
        const size_t before = shapes.size();
        DecomposePolygon(shapes, ToPolygon(paths), shapeMatrix, GetOffset(), errorState, kColliderWeldDistance, *allocator);
        if (!GetUsedByComposite() && shapes.size() > before)
            m_CellShapeRanges[cell] = TileShapeRange{int32_t(before), int32_t(shapes.size() - 1)};
    }
    SetErrorState(errorState);
    return !shapes.empty();
}

bool TilemapCollider2D::PreparePaths(IntPaths& paths, const Matrix4x4f& shapeMatrix)
{
    if (!IsLinkedAndActive())
        return false;
    const Tilemap& tilemap = *GetTilemap();
    const Tilemap::TileMap tiles = tilemap.GetTiles();
    const Tilemap::MatrixEntries& matrices = tilemap.GetTileMatrixArray();
    Polygon2DPathList outlines(kMemTempAlloc);
    for (const auto& [cell, tile] : tiles)
    {
        // Tiles showing an animation frame add no outline, and the index check guards the matrix
        // lookup below.
        if ((tile.m_TileFlags & kTileFlagFrameSpriteSet) != 0 || tile.m_TileMatrixIndex >= matrices.size())
            continue;
        AppendTilePaths(tilemap, m_OutlineCache, outlines, cell, GetTileSpriteID(tilemap, tile), matrices[tile.m_TileMatrixIndex].m_Data,
                        tile.m_ColliderType);
    }
    IntPaths converted(kMemTempAlloc);
    // All outlines are converted together and then united, so overlapping tiles merge into a
    // common outline.
    Polygon2DToIntPaths(ToPolygon(outlines), shapeMatrix, GetOffset(), converted);
    UnionIntPaths(converted, paths);
    return !paths.empty();
}

void TilemapCollider2D::InitializeClass()
{
    MessageHandlerTable& handlers = GetMessageHandlerTable();
    // The last argument names the payload type and has to agree with the cast its handler makes on
    // data.value.
    handlers.RegisterHandler(&s_TypeRecord, kOnTilemapChangedMessage, &HandleColliderTilemapChanged, &kTilemapChangeFlagsTag);
    handlers.RegisterHandler(&s_TypeRecord, kOnTilemapTilePreChangeMessage, &HandleColliderTilePreChange, &kTileChangeDataTag);
    handlers.RegisterHandler(&s_TypeRecord, kOnTilemapTileChangedMessage, &HandleColliderTileChanged, &kTileChangeDataTag);
    handlers.RegisterHandler(&s_TypeRecord, kOnDidAddComponentMessage, &HandleColliderComponentAdded, &Component::s_TypeRecord);
    handlers.RegisterHandler(&s_TypeRecord, kOnDidRemoveComponentMessage, &HandleColliderComponentRemoved, &Component::s_TypeRecord);
}

void RegisterClass_TilemapCollider2D()
{
    RegisterClass<TilemapCollider2D>({.className = "TilemapCollider2D",
                                      .module = "Tilemap",
                                      .classID = TilemapCollider2D::kClassID,
                                      .base = &Collider2D::s_TypeRecord,
                                      .flags = kClassSealed,
                                      .initializeClass = &TilemapCollider2D::InitializeClass});
}
} // namespace morix

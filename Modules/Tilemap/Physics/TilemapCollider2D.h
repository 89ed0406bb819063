#pragma once
// TilemapCollider2D (class 19719996, base Collider2D, module "Tilemap"): the 2D collider of the
// Tilemap on its game object. Every tile whose collider type asks for one gets its outline
// (TileCollisionOutlines.h) as convex polygon fixtures, or, for a member of a
// CompositeCollider2D, as integer paths united into the collider's contribution.
//
// The fixtures follow the tilemap cell by cell: each tile message records the cell's state
// before (remove) and after (add) a change of its data, matrix or collider type, consecutive
// equal records merge (an add followed by an equal remove cancels), and the late update applies
// the records: a cell's fixtures are destroyed by the range kept for it (later ranges move down)
// and made again, or its outline is united with or cut from the composite contribution. A change
// of the grid, the anchor, the orientation or a clearing rebuilds everything instead.
//
// No stored fields of its own: Collider2D's stored form.
//
// Main thread.

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/VectorInt.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Tilemap/Physics/TileCollisionOutlines.h"
#include "Modules/Tilemap/TilemapRecords.h"

namespace morix
{
class Tilemap;

struct TileChangeRecord
{
    enum Kind : int32_t
    {
        kAdd = 0,
        kRemove = 1,
    };
    int32_t kind = kAdd;
    InstanceID sprite = 0;
    Matrix4x4f matrix;
    Vector3Int cell;
    int32_t colliderType = 0;
};

// The first and last fixture index of one cell.
struct TileShapeRange
{
    int32_t first = 0;
    int32_t last = -1;
};

class TilemapCollider2D final : public Collider2D
{
public:
    static constexpr int32_t kClassID = 19719996;
    // The tile messages' bits that change an outline: data, matrix, collider type (and two the
    // tilemap never sends with them).
    static constexpr int32_t kOutlineChangeMask = 0x8B0004;

    using CellRanges = std::map<Vector3Int, TileShapeRange, CellOrder, LabelledAllocator<std::pair<const Vector3Int, TileShapeRange>, kMemPhysics2D>>;

    explicit TilemapCollider2D(MemoryLabel label);
    ~TilemapCollider2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Reset() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void DestroyFixtures(ColliderDestroyMode2D mode, bool sendExitCallbacks) override;
    CompositeCapability2D GetCompositeCapability() const override { return kCompositeCapabilityPaths; }
    // The full build: every tile's outline decomposed, each cell's fixture range kept.
    bool PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix) override;
    // The composite contribution: every tile's outline united (non-zero).
    bool PreparePaths(IntPaths& paths, const Matrix4x4f& shapeMatrix) override;

    Tilemap* GetTilemap() const;
    const dynamic_array<TileChangeRecord>& GetPendingChanges() const { return m_PendingChanges; }
    const CellRanges& GetCellShapeRanges() const { return m_CellShapeRanges; }
    const TileSpriteOutlineCache& GetOutlineCache() const { return m_OutlineCache; }
    bool IsRebuildAllPending() const { return m_RebuildAll; }

    // Message handling.
    void OnTilemapChanged(int32_t code);
    // A tile message: the cell's state before (remove) or after (add) the change.
    void RecordTileChange(const Vector3Int& cell, int32_t mask, TileChangeRecord::Kind kind);
    void OnComponentAddedToGameObject(Component& component);
    void OnComponentRemovedFromGameObject(Component& component);
    // The pending records applied (the late update's work when nothing asks for a rebuild).
    void ApplyPendingChanges();

    static void InitializeClass();

private:
    void ClearTileState();
    bool IsLinkedAndActive() const;
    void ApplyToComposite();
    void ApplyToFixtures();

    InstanceID m_TilemapID = 0;
    dynamic_array<TileChangeRecord> m_PendingChanges{kMemDynamicArray};
    TileSpriteOutlineCache m_OutlineCache;
    CellRanges m_CellShapeRanges;
    BehaviourListNode m_LateUpdateNode{this};
    bool m_RebuildAll = false;
};

void RegisterClass_TilemapCollider2D();
} // namespace morix

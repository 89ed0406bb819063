#pragma once
// TerrainCollider (class 154): a terrain's collision, one engine height-field shape built from
// the heightmap of its TerrainData. Without a Rigidbody the shape's static actor sits at the
// terrain's world position with no rotation: the terrain transform's rotation and scale are not
// used. The collider links into the heightmap's list, so height edits re-set its geometry in
// place, and a rebuilt field (new resolution, size or thickness) builds the shape anew;
// "OnTerrainChanged" 256 (the data about to go) removes its shapes. Never a trigger.
//
// Tree colliders: the enabled box, sphere and capsule colliders of each tree prototype's prefab
// (active by their own and their ancestors' flags) become shapes, one per tree, scaled by the
// tree's (width, height, width) scales and placed at the tree's spot. Trees are grouped on a
// g x g grid of static actors, g = trunc(sqrt(n / 64) + 0.99999994) in single precision for n
// trees; a tree naming no prototype is skipped, and a template whose relative matrix is not
// finite is dropped after its error. The shapes carry the terrain shape's flags, offsets, user
// data and filter data, with the template's layer.
//
// Stored form version 1: the Collider part (no "m_IsTrigger"), aligned, "m_TerrainData",
// "m_EnableTreeColliders" (once "m_CreateTreeColliders").
//
// Main thread.

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Terrain/TerrainData.h"

namespace morix
{
class TerrainCollider final : public Collider
{
public:
    static constexpr int kVersion = 1;

    explicit TerrainCollider(MemoryLabel label);
    ~TerrainCollider() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;

    bool SupportsIsTrigger() const override { return false; }
    // Warns and stores nothing.
    void SetIsTrigger(bool trigger) override;
    bool GetIsTrigger() const override { return false; }
    void Create(const Rigidbody* ignoredRigidbody) override;
    void Cleanup() override;
    void ScaleChanged() override {}
    void TransformChanged(bool scaleChanged) override;
    void UpdateStaticActorPose() override;
    // Sets the shape's height-field geometry again, so the engine sees edited samples.
    virtual void RefreshHeightFieldGeometry();
    // Builds the shape anew from the heightmap's rebuilt height field.
    virtual void RecreateShape();

    TerrainData* GetTerrainData() const { return m_TerrainData.Get(); }
    // Nothing for the same data; else stores it and builds the shape anew.
    void SetTerrainData(InstanceID terrainData);
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    const Vector3f& GetInverseTerrainSize() const { return m_InverseTerrainSize; }
    // One entry per grid cell; an entry is null until a tree falls in its cell.
    const dynamic_array<physx::PxRigidStatic*>& GetTreeActors() const { return m_TreeActors; }
    // The grid's side for n trees.
    static int32_t TreeGridSize(size_t treeCount);

    void OnTerrainChanged(TerrainChangedFlags flags);
    static void InitializeClass();

private:
    void CreateTreeColliders(TerrainData& data, const Vector3f& terrainSize);
    void ReleaseTreeActors();

    PPtr<TerrainData> m_TerrainData;
    bool m_EnableTreeColliders = true;
    HeightmapColliderLink m_HeightmapLink;
    Vector3f m_InverseTerrainSize = Vector3f(1.0f, 1.0f, 1.0f);
    dynamic_array<physx::PxRigidStatic*> m_TreeActors;
};

void RegisterClass_TerrainCollider();
} // namespace morix

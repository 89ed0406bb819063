#pragma once
// TerrainData (class 156): the terrain asset in its least form, its heightmap ("m_Heightmap"),
// the patch-bounds multiplier the heightmap applies, and the sorted instance IDs of the game
// objects that use it. After a load its check fits the heightmap's arrays to the level count and
// its awake builds the physics height field anew. Changes reach the users as the
// "OnTerrainChanged" message with TerrainChangedFlags; the asset about to go sends 256, so that
// colliders drop their shapes while the height field can still be read. The splat, detail and
// tree databases are not built yet: a type-tree read skips their stored fields by name, and the
// tree prototypes and instances are set in code.
//
// Main thread.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Modules/Terrain/Heightmap.h"

namespace morix
{
class GameObject;

// A tree kind: the prefab whose colliders its trees get.
struct TreePrototype
{
    PPtr<GameObject> prefab;
};

// One tree: its position normalised to the terrain (0 .. 1 on each axis), its width and height
// scales and the prototype it is an instance of.
struct TreeInstance
{
    Vector3f position;
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    uint32_t color = 0xFFFFFFFFu;
    uint32_t lightmapColor = 0xFFFFFFFFu;
    int32_t index = 0;
    float temporaryDistance = 0.0f;
};
static_assert(sizeof(TreeInstance) == 40);

enum TerrainChangedFlags : int32_t
{
    kTerrainChangedHeightmap = 1,
    kTerrainChangedTreeInstances = 2,
    // Heights edited with the level-of-detail update deferred.
    kTerrainChangedDelayedHeightmap = 4,
    kTerrainChangedWillBeDestroyed = 256,
};

class TerrainData final : public NamedObject
{
public:
    explicit TerrainData(MemoryLabel label);
    ~TerrainData() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    // The heightmap's arrays made to fit its level count.
    void CheckConsistency() override;
    // The heightmap's physics height field built anew, its colliders told.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }

    // The tree data; kept in memory only until the tree database's stored form is built.
    const dynamic_array<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    const dynamic_array<TreeInstance>& GetTreeInstances() const { return m_TreeInstances; }
    void SetTreePrototypes(const TreePrototype* prototypes, size_t count);
    void SetTreeInstances(const TreeInstance* instances, size_t count);

    void AddUser(GameObject& gameObject);
    void RemoveUser(GameObject& gameObject);
    const dynamic_array<InstanceID>& GetUsers() const { return m_Users; }
    // "OnTerrainChanged" with the flags to every user that still exists.
    void SendTerrainChanged(TerrainChangedFlags flags);

    // Per-axis factor on the half-sizes of every patch's bounds; (1, 1, 1) by default, not
    // stored. Setting it tells the users 1, also for the same value.
    const Vector3f& GetPatchBoundsMultiplier() const { return m_PatchBoundsMultiplier; }
    void SetPatchBoundsMultiplier(const Vector3f& multiplier);

private:
    Heightmap m_Heightmap;
    Vector3f m_PatchBoundsMultiplier = Vector3f(1.0f, 1.0f, 1.0f);
    dynamic_array<InstanceID> m_Users;
    dynamic_array<TreePrototype> m_TreePrototypes;
    dynamic_array<TreeInstance> m_TreeInstances;
};

void RegisterClass_TerrainData();
} // namespace morix

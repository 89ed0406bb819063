#pragma once
// TerrainData (class 156): the terrain asset in its least form, its heightmap ("m_Heightmap")
// and the sorted instance IDs of the game objects that use it. Changes reach the users as the
// "OnTerrainChanged" message with TerrainChangedFlags; the asset about to go sends 256, so that
// colliders drop their shapes while the height field can still be read. The splat, detail and
// tree databases are not built yet: a type-tree read skips their stored fields by name.
//
// Main thread.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Modules/Terrain/Heightmap.h"

namespace morix
{
class GameObject;

enum TerrainChangedFlags : int32_t
{
    kTerrainChangedHeightmap = 1,
    kTerrainChangedTreeInstances = 2,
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

    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }

    void AddUser(GameObject& gameObject);
    void RemoveUser(GameObject& gameObject);
    const dynamic_array<InstanceID>& GetUsers() const { return m_Users; }
    // "OnTerrainChanged" with the flags to every user that still exists.
    void SendTerrainChanged(TerrainChangedFlags flags);

private:
    Heightmap m_Heightmap;
    dynamic_array<InstanceID> m_Users;
};

void RegisterClass_TerrainData();
} // namespace morix

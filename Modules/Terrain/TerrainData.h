#pragma once
// TerrainData (class 156): the terrain asset in its least form, its heightmap ("m_Heightmap"),
// the patch-bounds multiplier the heightmap applies, and the sorted instance IDs of the game
// objects that use it. After a load its check fits the heightmap's arrays to the level count and
// its awake builds the physics height field anew; its tree database keeps the trees. Changes
// reach the users as the "OnTerrainChanged" message with TerrainChangedFlags; the asset about
// to go sends 256, so that colliders drop their shapes while the height field can still be
// read. The splat database keeps the alphamaps and builds the base maps; the detail database
// keeps the detail layers and builds their prototypes, atlas and patch meshes.
//
// Stored form: "m_Name", then "m_SplatDatabase", "m_DetailDatabase" (which carries the tree
// lists) and "m_Heightmap", each with meta flag 1.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Modules/Terrain/DetailDatabase.h"
#include "Modules/Terrain/Heightmap.h"
#include "Modules/Terrain/SplatDatabase.h"
#include "Modules/Terrain/TerrainDataOwner.h"
#include "Modules/Terrain/TreeDatabase.h"

namespace morix
{
class GameObject;
class TerrainData;

// The steps of the asset's life cycle, each reported as it starts (SetTerrainLifeCycleObserver).
enum class TerrainLifeCycleStep : int32_t
{
    kSplatAwakeOnLoadingThread,
    kSplatAwake,
    kTreeRefreshPrototypes,
    kNotifyFlushRenderData,
    kHeightmapAwake,
    kHeightmapCheck,
    kTreeValidate,
    kDetailCheck,
    kNotifyWillBeDestroyed,
    kSplatDestroyBaseMaps,
    kTreeDestroyMaterials,
};
const char* GetTerrainLifeCycleStepName(TerrainLifeCycleStep step);

// Watches the steps of every TerrainData (tools and tests; null for none). Called on the
// thread that runs the step: the loading thread's awake reports from there.
using TerrainLifeCycleObserver = void (*)(void* userData, TerrainData& data, TerrainLifeCycleStep step);
void SetTerrainLifeCycleObserver(TerrainLifeCycleObserver observer, void* userData);

// How a user's Terrain component hears of a change, before the message reaches the user's
// components: the Terrain class installs them at its class initialisation (the asset knows no
// component); null entries (before that) call nothing.
struct TerrainUserCalls
{
    void (*terrainChanged)(GameObject& user, TerrainChangedFlags flags) = nullptr;
    void (*treeInstanceChanged)(GameObject& user, int32_t treeIndex) = nullptr;
};
void SetTerrainUserCalls(const TerrainUserCalls& calls);

class TerrainData final : public NamedObject, public TerrainDataOwner
{
public:
    explicit TerrainData(MemoryLabel label);
    ~TerrainData() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Users told 256 first, then the base maps go, then the tree material copies.
    void CleanupBeforeDestroy() override;
    // The heightmap's arrays made to fit its level count, the trees validated, the detail
    // patches' shapes checked.
    void CheckConsistency() override;
    // The splat database's awake (missing alphamaps made, base maps built or registered), the
    // tree prototypes rebuilt (users told 8), users told 8, then the heightmap's physics height
    // field built anew and its colliders told.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // The base maps built from what is already in memory, left unregistered for the awake.
    void AwakeOnLoadingThread() override;
    static void InitializeClass();
    static void CleanupClass();
    // At quit: every TerrainData deleted at once, without its clean-up and unheard by users.
    static void SweepOnQuit();

    InstanceID GetOwnerInstanceID() const override { return GetInstanceID(); }
    Heightmap& GetHeightmap() override { return m_Heightmap; }
    const Heightmap& GetHeightmap() const override { return m_Heightmap; }
    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    const DetailDatabase& GetDetailDatabase() const { return m_DetailDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    const TreeDatabase& GetTreeDatabase() const { return m_TreeDatabase; }

    // The tree lists set in code: the prototypes through the database (validated, records
    // rebuilt), the instances replaced, then validated and announced.
    void SetTreePrototypes(const TreePrototype* prototypes, size_t count);
    void SetTreeInstances(const TreeInstance* instances, size_t count);

    // The users: instance IDs of game objects, ascending, each once; a null game object counts
    // as ID 0.
    bool HasUser(const GameObject* gameObject) const;
    void AddUser(GameObject* gameObject);
    void RemoveUser(GameObject* gameObject);
    void AddUser(GameObject& gameObject) { AddUser(&gameObject); }
    void RemoveUser(GameObject& gameObject) { RemoveUser(&gameObject); }
    const dynamic_array<InstanceID>& GetUsers() const { return m_Users; }
    // Every user in ascending ID order, resolved (it may load; one that resolves to nothing is
    // skipped and kept), then sent "OnTerrainChanged" with the flags. Handlers may change the
    // list: the walk is over a copy.
    void NotifyUsers(TerrainChangedFlags flags) override;
    // The same walk for one changed tree instance: "OnTerrainChanged" with 2.
    void NotifyUsersTreeChanged(int32_t treeIndex) override;

    // Per-axis factor on the half-sizes of every patch's bounds; (1, 1, 1) by default, not
    // stored. Setting it tells the users 1, also for the same value.
    const Vector3f& GetPatchBoundsMultiplier() const override { return m_PatchBoundsMultiplier; }
    void SetPatchBoundsMultiplier(const Vector3f& multiplier);

private:
    void Report(TerrainLifeCycleStep step);

    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    dynamic_array<InstanceID> m_Users;
    Vector3f m_PatchBoundsMultiplier = Vector3f(1.0f, 1.0f, 1.0f);
    // Set by the quit sweep: the deletion then skips the clean-up.
    bool m_SweptAtQuit = false;
};

void RegisterClass_TerrainData();
} // namespace morix

#pragma once
// NavMeshSettings (class 196, level-manager slot 27): a scene's link to its baked navigation
// data, one serialized field "m_NavMeshData" ("PPtr<NavMeshData>", an instance ID, 0 for none).
//
// Its class initialisation makes the one navigation manager and appends the module's four scene
// hooks (NavigationModuleHooks.h) to the engine's lists without user data; a full list logs and
// goes without that hook. Its class clean-up removes, list by list, the first entry of each hook
// without user data, then destroys the manager; a second clean-up finds nothing to remove and
// destroys nothing.
//
// Threads: main thread.

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"

namespace morix
{
class NavMeshSettings : public LevelGameManager
{
public:
    explicit NavMeshSettings(MemoryLabel label);
    ~NavMeshSettings() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    // Nothing of the manager's own to start or stop: the class callbacks own the navigation state.
    void InitializeManager() override {}
    void CleanupManager() override {}

    // Whether the reference names an object that exists or can be loaded.
    bool HasContent() const override { return HasNavMeshData(); }
    bool HasNavMeshData() const;

    InstanceID GetNavMeshDataID() const { return m_NavMeshData.GetInstanceID(); }
    void SetNavMeshDataID(InstanceID data) { m_NavMeshData.SetInstanceID(data); }

    static void InitializeClass();
    static void CleanupClass();

private:
    // The NavMeshData class joins later; the reference's stored type names it already.
    PPtr<Object> m_NavMeshData;
};

// The settings of the loaded level (manager slot 27), or null.
NavMeshSettings* GetNavMeshSettings();

void RegisterClass_NavMeshSettings();
} // namespace morix

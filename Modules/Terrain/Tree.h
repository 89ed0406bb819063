#pragma once
// Tree (class 193, a Component without an enabled flag): put on each renderer's game object of a
// tree prefab, it names the tree's SpeedTree wind asset and animates the tree while it is visible.
//
// - Visible trees sit in one list (oldest first); before the first camera of a rendered frame
//   renders, each is updated once: its first renderer's property block receives the wind.
// - With a resolvable wind asset the SpeedTree path runs: within an LOD group the first
//   MeshRenderer whose Tree names the same asset leads, evaluates the wind once per time value
//   over the group's bounds and the others copy its block (a BillboardRenderer only the reduced
//   set and the leader's billboard wind value).
// - Without one the legacy path sets "_Wind" from the wind zones' force on the renderer's bounds,
//   its direction in the tree's local space.
// - A MeshRenderer's wind-active flag tells its node builder whether the wind is on.
//
// Stored form: Component's fields, then "m_SpeedTreeWindAsset" (PPtr<SpeedTreeWindAsset>).
//
// Main thread only: the list is not locked.

#include <cstdint>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Modules/Terrain/SpeedTreeLocalWind.h"

namespace morix
{
class Camera;
class Renderer;
class SpeedTreeWindAsset;

class Tree final : public Component
{
public:
    explicit Tree(MemoryLabel label);
    ~Tree() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The removal hook: the component alone or its game object is destroyed.
    void Deactivate(DeactivateOperation reason) override;
    void WillDestroyComponent() override;
    void CleanupBeforeDestroy() override;

    InstanceID GetSpeedTreeWindAssetID() const { return m_SpeedTreeWindAsset.GetInstanceID(); }
    void SetSpeedTreeWindAssetID(InstanceID asset) { m_SpeedTreeWindAsset.SetInstanceID(asset); }
    // Non-zero and resolving to an object (loaded when needed).
    bool HasSpeedTreeWind() const;

    // The "OnBecameVisible" and "OnBecameInvisible" handlers.
    void BecameVisible();
    void BecameInvisible();
    bool IsInVisibleList() const { return m_Link.next != nullptr; }

    // Writes the wind into the first renderer's property block.
    void UpdateWind();
    // The pre-render camera callback: every visible tree not yet updated in this rendered frame.
    static void UpdateVisibleTrees(Camera* camera);
    // The visible trees, oldest first (for tests and tools).
    static size_t GetVisibleTreeCount();
    static Tree* GetVisibleTree(size_t index);

    float GetLastWindTime() const { return m_LastWindTime; }
    int32_t GetLastUpdateFrame() const { return m_LastUpdateFrame; }
    const WindTimeRecord& GetWindState() const { return m_WindState; }
    const LocalWindRecord* GetLocalWind() const { return m_LocalWind; }

    static void InitializeClass();
    static void CleanupClass();

private:
    struct ListLink
    {
        ListLink* previous;
        ListLink* next;
        Tree* owner;
    };
    static ListLink& ListHead();
    void Unlink();
    void AppendToVisibleList();
    void Remove();

    // The SpeedTree path; whether the wind is on.
    bool UpdateSpeedTreeWind(Renderer& renderer, const SpeedTreeWindAsset& asset);
    bool UpdateLegacyWind(Renderer& renderer);

    PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset;
    ListLink m_Link{nullptr, nullptr, this};
    float m_LastWindTime = -1.0f;
    LocalWindRecord* m_LocalWind = nullptr;
    WindTimeRecord m_WindState;
    int32_t m_LastUpdateFrame = -1;
};

void RegisterClass_Tree();
// The three calls of MorixEngine.Tree; part of the module's binding registration.
void RegisterTreeBindings();
} // namespace morix

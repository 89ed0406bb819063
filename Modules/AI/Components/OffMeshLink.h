#pragma once
// OffMeshLink (class 191): joins the world positions of two transforms with one off-mesh link in
// the navigation mesh while the behaviour is enabled on an active game object. The link is made
// on awake, re-made at the next navigation update after the component enters the manager, when
// its ends change or, with m_AutoUpdatePositions, when an end moved further than the threshold,
// re-made when missing after the mesh changed, and dropped with the mesh. A failed link (an end
// missing, area 1, no mesh or no polygon near an end) is silent and retried only by those events.
//
// Stored form (version 3): Behaviour's fields, "m_AreaIndex" ("m_NavMeshLayer" in version 2),
// "m_AgentTypeID", "m_Start", "m_End", "m_CostOverride", an alignment, "m_BiDirectional",
// "m_Activated", "m_AutoUpdatePositions". The remapping visits the start, then the end.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
class Transform;

class OffMeshLink final : public Behaviour
{
public:
    static constexpr int32_t kClassID = 191;
    static constexpr int32_t kVersion = 3;

    explicit OffMeshLink(MemoryLabel label);
    ~OffMeshLink() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // The construction values stand.
    void Reset() override {}
    void ResetDefaults() override {}
    void AddToManager() override;
    void RemoveFromManager() override;

    // The manager's calls: once per navigation update; after the mesh changed; when it drops
    // its mesh.
    void UpdateLink();
    void OnNavMeshChanged();
    void ClearLink();
    // Re-makes the link now when active and enabled.
    void UpdatePositions();
    bool EndPointsMoved() const;

    float GetCostOverride() const { return m_CostOverride; }
    void SetCostOverride(float cost);
    bool GetBiDirectional() const { return m_BiDirectional; }
    void SetBiDirectional(bool value) { m_BiDirectional = value; }
    bool GetActivated() const { return m_Activated; }
    void SetActivated(bool value);
    uint32_t GetArea() const { return m_AreaIndex; }
    void SetArea(uint32_t area);
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t value) { m_AgentTypeID = value; }
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    void SetAutoUpdatePositions(bool value) { m_AutoUpdatePositions = value; }
    Transform* GetStartTransform() const;
    void SetStartTransform(Transform* transform);
    Transform* GetEndTransform() const;
    void SetEndTransform(Transform* transform);
    bool GetOccupied() const;

    PolygonRef GetLinkRef() const { return m_LinkRef; }
    bool GetNeedsUpdate() const { return m_NeedsUpdate; }
    float GetUpdateThreshold() const { return m_UpdateThreshold; }
    Vector3f GetStartPosition() const { return m_StartPosition; }
    Vector3f GetEndPosition() const { return m_EndPosition; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }

    static void InitializeClass();
    static void CleanupClass();

private:
    void CreateLink();
    void RemoveLink();
    bool IsActiveAndEnabled() const;
    // Remove, create, clear the pending update.
    void Recreate();

    PolygonRef m_LinkRef = 0;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    Vector3f m_EndPosition;
    Vector3f m_StartPosition;
    float m_UpdateThreshold = 0.5f;
    float m_CostOverride = -1.0f;
    uint32_t m_AreaIndex = 0;
    int32_t m_AgentTypeID = 0;
    int32_t m_ManagerIndex = -1;
    bool m_AutoUpdatePositions = false;
    bool m_NeedsUpdate = false;
    bool m_BiDirectional = true;
    bool m_Activated = true;
};

// Class 191, module "AI". Main thread, before type indices are assigned.
void RegisterClass_OffMeshLink();
} // namespace morix

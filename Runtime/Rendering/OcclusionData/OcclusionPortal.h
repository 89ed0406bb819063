#pragma once
// OcclusionPortal (class 41): an opening (a door, a window) baked as a portal. While it is part
// of the loaded baked data (its portal index is not -1) its effective state is the portal's
// bit in the renderable scene's portal states; a closed portal blocks visibility through it in
// every occlusion query. An inactive portal counts as open, so deactivating a closed portal's
// game object never leaves a blocked opening behind.
//
// Awake portals of active game objects are kept in the global portal list, which the
// renderable scene walks to reset every index when it drops its occlusion state.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortalList.h"

namespace morix
{
class OcclusionPortal : public Component
{
public:
    explicit OcclusionPortal(MemoryLabel label);
    ~OcclusionPortal() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Deactivate(DeactivateOperation reason) override;

    bool GetOpen() const { return m_Open; }
    // Stores the state; while the portal is part of the baked data, its bit follows.
    void SetPortalOpen(bool open);
    // "m_Open" while the game object is active; open when it is inactive or missing.
    bool GetEffectivePortalState();

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }
    int32_t GetPortalIndex() const { return m_ListNode.portalIndex; }
    void SetPortalIndex(int32_t index) { m_ListNode.portalIndex = index; }
    bool IsInPortalList() const { return m_ListNode.IsInList(); }

private:
    void PushPortalState(bool open);

    // Also holds the portal index, kept while the portal is out of the list.
    OcclusionPortalListNode m_ListNode;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    bool m_Open = true;
};

void RegisterClass_OcclusionPortal();
} // namespace morix

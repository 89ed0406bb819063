#pragma once
// OcclusionPortal (class 41): an opening (a door, a window) baked as a portal. While it is part
// of the loaded baked data (its portal index is not -1) its effective state is the portal's
// bit in the renderable scene's portal states; a closed portal blocks visibility through it in
// every occlusion query. An inactive portal counts as open, so deactivating a closed portal's
// game object never leaves a blocked opening behind.
//
// Awake portals of active game objects are kept in one global list, which the renderable scene
// walks to reset every index when it drops its occlusion state. The scene sits above this
// component: it installs OcclusionPortalSceneHooks while it exists, and a portal without them
// only stores its state.
//
// Threads: main thread only.

#include <cstdint>

#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/GameObjects/Component.h"

namespace morix
{
class OcclusionPortal;

struct OcclusionPortalListNode : IntrusiveListLinks<OcclusionPortalListNode>
{
    OcclusionPortal* portal = nullptr;
};
using OcclusionPortalList = IntrusiveList<OcclusionPortalListNode>;

struct OcclusionPortalSceneHooks
{
    // Sets the baked portal's bit in the scene's portal states of its current data.
    void (*setPortalState)(uint32_t portalIndex, bool open) = nullptr;
};

// The record must stay valid until replaced; null removes it.
void SetOcclusionPortalSceneHooks(const OcclusionPortalSceneHooks* hooks);
const OcclusionPortalSceneHooks* GetOcclusionPortalSceneHooks();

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
    int32_t GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int32_t index) { m_PortalIndex = index; }
    bool IsInPortalList() const { return m_ListNode.IsInList(); }

    static OcclusionPortalList& GetPortalList();

private:
    void PushPortalState(bool open);

    OcclusionPortalListNode m_ListNode;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    int32_t m_PortalIndex = -1;
    bool m_Open = true;
};

void RegisterClass_OcclusionPortal();
} // namespace morix

/*
 * Keeps a portal's open state in step with its gate bit in the renderable scene. Loading,
 * SetPortalOpen and deactivation all end in PushPortalState, which writes the bit only while the
 * portal holds an index. CreatePortalStates hands out that index when it matches baked gates to
 * portal objects.
 */
#include "Runtime/Rendering/OcclusionData/OcclusionPortal.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"

namespace morix
{
OcclusionPortal::OcclusionPortal(MemoryLabel label) : Component(label) { m_ListNode.portal = this; }

// The list links to the node inside this object, so the node has to leave before its memory goes.
OcclusionPortal::~OcclusionPortal() { m_ListNode.RemoveFromList(); }

template<class TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Open, "m_Open");
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Size, "m_Size");
}

bool OcclusionPortal::GetEffectivePortalState()
{
    if (m_GameObject == nullptr || !m_GameObject->IsActiveInHierarchy())
        return true;
    return m_Open;
}

void OcclusionPortal::PushPortalState(bool open)
{
    if (m_ListNode.portalIndex == -1)
        return;
    if (RenderableScene* scene = GetRenderableScenePtr())
        scene->SetOcclusionGateState(static_cast<uint32_t>(m_ListNode.portalIndex), open);
}

void OcclusionPortal::SetPortalOpen(bool open)
{
    // Closing a portal on an inactive game object stores false but still pushes open; the closed
    // state reaches the bit at a later awake with the object active.
    m_Open = open;
    PushPortalState(GetEffectivePortalState());
}

void OcclusionPortal::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    // The IsInList test keeps a repeated awake from linking the node twice.
    if (!m_ListNode.IsInList() && m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy())
        GetOcclusionPortalList().PushFront(m_ListNode);
    PushPortalState(GetEffectivePortalState());
}

void OcclusionPortal::Deactivate(DeactivateOperation reason)
{
    Component::Deactivate(reason);
    // Pushes open outright, so the result does not depend on whether the game object already
    // reports itself inactive.
    PushPortalState(true);
    m_ListNode.RemoveFromList();
}

MORIX_IMPLEMENT_TYPE_RECORD(OcclusionPortal);
MORIX_IMPLEMENT_OBJECT_TRANSFER(OcclusionPortal);

void RegisterClass_OcclusionPortal()
{
    RegisterClass<OcclusionPortal>({.className = "OcclusionPortal", .classID = 41, .base = &Component::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(OcclusionPortal);
} // namespace morix

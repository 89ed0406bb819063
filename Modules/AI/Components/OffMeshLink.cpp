/*
 * Joins the positions of two transforms by a link in the navigation mesh and keeps it up to date.
 * m_LinkRef is 0 while there is no link, and CreateLink and RemoveLink are the places that change
 * it. Cost and activation go straight to a live link, a new area rebuilds it at once, and a new
 * end transform waits for UpdateLink. The manager drives updates, mesh changes and clearing
 * through function pointers in the shared component record.
 */
#include "Modules/AI/Components/OffMeshLink.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/AI/Components/NavigationComponentRecord.h"
#include "Modules/AI/Manager/NavigationManager.h"

namespace morix
{
namespace
{
// Stands for end points not yet recorded: the distance from any finite position to it is infinite,
// so MovedFurtherThan answers true until CreateLink stores real ones.
constexpr float kUnmadePosition = std::numeric_limits<float>::infinity();

// "m_Start" and "m_End": references whose two parts are kept out of animation.
struct LinkEndReference
{
    static constexpr bool kIsObjectReference = true;
    static const TypeRecord* GetReferencedTypeRecord() { return Transform::GetStaticTypeRecord(); }
    PPtr<Transform>& reference;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Works on a copy of the ID and writes it back, so the same code serves reading and
        // writing. The remap pass takes the reference whole, without the flags.
        InstanceID instanceID = reference.GetInstanceID();
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            TransferObjectReference(transfer, instanceID, GetReferencedTypeRecord());
        else
            TransferObjectReferenceParts(transfer, instanceID, kMetaFlagNotAnimatable | kMetaFlagHiddenPart, GetReferencedTypeRecord());
        reference.SetInstanceID(instanceID);
    }
};

NavigationManager* Manager() { return GetNavigationManager(); }

// Squared distance greater than the threshold's square; a NaN distance counts as greater.
bool MovedFurtherThan(const Vector3f& now, const Vector3f& then, float threshold)
{
    const float d = SqrMagnitude(now - then);
    return !(d <= threshold * threshold);
}
} // namespace

OffMeshLink::OffMeshLink(MemoryLabel label)
    : Behaviour(label)
    , m_EndPosition(kUnmadePosition, kUnmadePosition, kUnmadePosition)
    , m_StartPosition(kUnmadePosition, kUnmadePosition, kUnmadePosition)
{
}

// RemoveFromManager ran when the behaviour left its update list: the link is gone.
OffMeshLink::~OffMeshLink() = default;

template<class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kVersion);
    LinkEndReference start{m_Start};
    LinkEndReference end{m_End};
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(start, "m_Start");
        transfer.Transfer(end, "m_End");
    }
    else
    {
        transfer.Transfer(m_AreaIndex, "m_AreaIndex");
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        {
            // Version 2 named the area a layer.
            if (transfer.IsStoredVersion(2))
                transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
        }
        transfer.Transfer(m_AgentTypeID, "m_AgentTypeID", kMetaFlagNotAnimatable);
        transfer.Transfer(start, "m_Start");
        transfer.Transfer(end, "m_End");
        transfer.Transfer(m_CostOverride, "m_CostOverride");
        transfer.Align();
        transfer.Transfer(m_BiDirectional, "m_BiDirectional");
        transfer.Transfer(m_Activated, "m_Activated");
        transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
    }
}

MORIX_IMPLEMENT_TYPE_RECORD(OffMeshLink);
MORIX_IMPLEMENT_OBJECT_TRANSFER(OffMeshLink);

bool OffMeshLink::IsActiveAndEnabled() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
}

void OffMeshLink::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    // The load may have changed fields the live link was built from, so an active component
    // rebuilds it at once.
    if (IsActiveAndEnabled())
        Recreate();
}

// An index of -1 means not registered, and the test keeps a second call from registering twice.
// The link itself is left to the next UpdateLink, through m_NeedsUpdate.
void OffMeshLink::AddToManager()
{
    if (m_ManagerIndex == -1)
        if (NavigationManager* manager = Manager())
            manager->RegisterOffMeshLink(this, m_ManagerIndex);
    m_NeedsUpdate = true;
}

void OffMeshLink::RemoveFromManager()
{
    RemoveLink();
    if (m_ManagerIndex != -1)
        if (NavigationManager* manager = Manager())
            manager->UnregisterOffMeshLink(m_ManagerIndex);
}

void OffMeshLink::RemoveLink()
{
    if (m_LinkRef == 0)
        return;
    if (NavigationManager* manager = Manager())
        manager->RemoveOffMeshLink(m_LinkRef);
    // Cleared even when there is no manager, so that no later call uses a dead reference.
    m_LinkRef = 0;
}

// Removal comes first because CreateLink overwrites m_LinkRef, and the old link would stay in the
// mesh with nothing to remove it by. m_NeedsUpdate is cleared even when no link could be made, so
// the flag alone does not cause a new try each frame.
void OffMeshLink::Recreate()
{
    RemoveLink();
    CreateLink();
    m_NeedsUpdate = false;
}

void OffMeshLink::UpdatePositions()
{
    if (IsActiveAndEnabled())
        Recreate();
}

// An inactive component keeps m_NeedsUpdate, since UpdatePositions then skips Recreate; the
// request waits until a call finds it active.
void OffMeshLink::UpdateLink()
{
    if (m_NeedsUpdate || (m_AutoUpdatePositions && EndPointsMoved()))
        UpdatePositions();
}

void OffMeshLink::OnNavMeshChanged()
{
    // A live link is left as it is. An active component without one tries again, as the changed
    // mesh may now have a place for both ends.
    if (m_LinkRef != 0 || !IsActiveAndEnabled())
        return;
    CreateLink();
    m_NeedsUpdate = false;
}

void OffMeshLink::ClearLink() { RemoveLink(); }

// Expects m_LinkRef to be 0, which both callers see to; an early return leaves it so.
void OffMeshLink::CreateLink()
{
    const Transform* endTransform = m_End.Get();
    const Transform* startTransform = m_Start.Get();
    if (endTransform == nullptr || startTransform == nullptr)
        return;
    // SetArea(1) on an active component therefore removes its link and makes no new one.
    if (m_AreaIndex == 1)
        return;
    NavigationManager* manager = Manager();
    if (manager == nullptr)
        return;
    const Vector3f start = startTransform->GetPosition();
    const Vector3f end = endTransform->GetPosition();
    m_LinkRef = manager->AddOffMeshLink(start, end, GetInstanceID(), m_BiDirectional, uint8_t(m_AreaIndex & 0xFFu), m_AgentTypeID);
    if (m_LinkRef == 0)
    {
        // Recording the positions that failed keeps UpdateLink from trying them again each frame;
        // with auto update the next try comes once an end has moved past the threshold.
        m_StartPosition = start;
        m_EndPosition = end;
        return;
    }
    // Cost and activation are not among AddOffMeshLink's arguments, so each new link has to be
    // given them again.
    manager->SetOffMeshLinkCostModifier(m_LinkRef, m_CostOverride);
    manager->SetOffMeshLinkActive(m_LinkRef, m_Activated);
    // Keeps the end points as the manager reports them, which EndPointsMoved then compares with
    // the transforms. Query extents of x 0.5 and y 2 give a threshold of 0.5: an end 0.4 away is
    // left alone, one 0.6 away counts as moved.
    manager->GetOffMeshLinkEndPoints(m_LinkRef, m_StartPosition, m_EndPosition);
    const Vector3f extents = manager->GetLinkQueryExtents(m_AgentTypeID);
    m_UpdateThreshold = std::min(extents.y, extents.x);
}

bool OffMeshLink::EndPointsMoved() const
{
    const Transform* startTransform = m_Start.Get();
    const Transform* endTransform = m_End.Get();
    if (startTransform == nullptr || endTransform == nullptr)
        return false;
    if (MovedFurtherThan(startTransform->GetPosition(), m_StartPosition, m_UpdateThreshold))
        return true;
    return MovedFurtherThan(endTransform->GetPosition(), m_EndPosition, m_UpdateThreshold);
}

void OffMeshLink::SetCostOverride(float cost)
{
    // NaN compares unequal to everything, itself included: it always counts as a change.
    if (cost == m_CostOverride)
        return;
    m_CostOverride = cost;
    if (m_LinkRef != 0)
        if (NavigationManager* manager = Manager())
            manager->SetOffMeshLinkCostModifier(m_LinkRef, cost);
}

void OffMeshLink::SetActivated(bool value)
{
    if (value == m_Activated)
        return;
    m_Activated = value;
    if (m_LinkRef != 0)
        if (NavigationManager* manager = Manager())
            manager->SetOffMeshLinkActive(m_LinkRef, value);
}

void OffMeshLink::SetArea(uint32_t area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    // The area is an argument of AddOffMeshLink, so a new one takes a rebuild.
    UpdatePositions();
}

Transform* OffMeshLink::GetStartTransform() const { return m_Start.Get(); }
Transform* OffMeshLink::GetEndTransform() const { return m_End.Get(); }

void OffMeshLink::SetStartTransform(Transform* transform)
{
    if (transform == m_Start.Get())
        return;
    m_Start.SetInstanceID(transform != nullptr ? transform->GetInstanceID() : 0);
    // With auto update on, the next UpdateLink rebuilds the link; with it off, a live link keeps
    // its old ends until something else rebuilds it.
    m_NeedsUpdate = m_AutoUpdatePositions;
}

void OffMeshLink::SetEndTransform(Transform* transform)
{
    if (transform == m_End.Get())
        return;
    m_End.SetInstanceID(transform != nullptr ? transform->GetInstanceID() : 0);
    m_NeedsUpdate = m_AutoUpdatePositions;
}

bool OffMeshLink::GetOccupied() const
{
    const NavigationManager* manager = Manager();
    return manager != nullptr && manager->IsOffMeshLinkOccupied(m_LinkRef);
}

// ---- Class life and the manager's calls.

namespace
{
// The ID may belong to another kind of object, so the type is checked before the cast; a mismatch
// gives null, as an ID of 0 does.
OffMeshLink* LinkComponentOf(int32_t instanceID)
{
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(OffMeshLink::GetStaticTypeRecord()) ? static_cast<OffMeshLink*>(object) : nullptr;
}

void FillLinkCalls(NavigationComponentCalls& calls, bool on)
{
    calls.OnNavMeshChanged = on ? +[](OffMeshLink* link) { link->OnNavMeshChanged(); } : nullptr;
    calls.ClearLink = on ? +[](OffMeshLink* link) { link->ClearLink(); } : nullptr;
    calls.UpdateLink = on ? +[](OffMeshLink* link) { link->UpdateLink(); } : nullptr;
    calls.LinkRefOfInstance = on ? +[](int32_t instanceID) -> PolygonRef {
        const OffMeshLink* link = LinkComponentOf(instanceID);
        return link != nullptr ? link->GetLinkRef() : 0;
    }
    : nullptr;
}

} // namespace

void OffMeshLink::InitializeClass()
{
    FillLinkCalls(GetNavigationComponentRecord(), true);
    PublishNavigationComponentRecord();
}

// Clears before publishing, because PublishNavigationComponentRecord decides by the entries still
// set whether the record stays installed.
void OffMeshLink::CleanupClass()
{
    FillLinkCalls(GetNavigationComponentRecord(), false);
    PublishNavigationComponentRecord();
}

void RegisterClass_OffMeshLink()
{
    RegisterClass<OffMeshLink>({.className = "OffMeshLink",
                                .module = "AI",
                                .classID = OffMeshLink::kClassID,
                                .base = &Behaviour::s_TypeRecord,
                                .initializeClass = &OffMeshLink::InitializeClass,
                                .cleanupClass = &OffMeshLink::CleanupClass});
}
} // namespace morix

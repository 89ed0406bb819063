/*
 * Implements the wind zone component: its node joins the wind list when the zone is added to its
 * manager and leaves it on removal or destruction. The list points into the zone and owns nothing,
 * so a zone must unlink before its memory goes. The fields are plain values, and a change to one
 * shows in the next GetState without relinking.
 */
#include "Modules/Wind/WindZone.h"

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Wind/WindList.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(WindZone);

// Walking the list gets from node to zone through owner without a null check, so it is set before
// the node can be linked.
WindZone::WindZone(MemoryLabel label) : Behaviour(label) { m_Node.owner = this; }

// A zone destroyed while linked leaves the list first.
WindZone::~WindZone() { WindList::GetInstance().Remove(m_Node); }

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    // The base fields come first in the stored bytes. A reference-remap pass stops after them, as
    // the zone's own fields hold no references.
    Behaviour::Transfer(transfer);
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        // This order is the stored layout; swapping the next two lines would load a stored radius
        // of 7.5 as the main strength.
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_WindMain, "m_WindMain");
        transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
        transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
        transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(WindZone);

void WindZone::Reset()
{
    Behaviour::Reset();
    // The same values as the member initialisers in the header; the two must stay in step.
    m_Mode = kDirectional;
    m_Radius = 20.0f;
    m_WindMain = 1.0f;
    m_WindTurbulence = 1.0f;
    m_WindPulseMagnitude = 0.5f;
    m_WindPulseFrequency = 0.01f;
}

WindZoneState WindZone::GetState() const
{
    WindZoneState state;
    state.mode = m_Mode;
    state.radius = m_Radius;
    state.windMain = m_WindMain;
    state.windTurbulence = m_WindTurbulence;
    state.pulseMagnitude = m_WindPulseMagnitude;
    state.pulseFrequency = m_WindPulseFrequency;
    // Without a game object or transform the record keeps its default position and direction, with
    // the fields already copied.
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return state;
    Matrix4x4f localToWorld;
    transform->GetLocalToWorldMatrixInto(localToWorld);
    for (int axis = 0; axis < 3; ++axis)
    {
        // The matrix is stored by columns: 8 to 10 hold the z axis, 12 to 14 the translation. An
        // unrotated zone scaled by 2 gives (0, 0, 2).
        state.forward[axis] = localToWorld.m_Data[8 + axis];
        state.position[axis] = localToWorld.m_Data[12 + axis];
    }
    return state;
}

// For a zone already linked this moves it to the end and never links it twice.
void WindZone::AddToManager() { WindList::GetInstance().Add(m_Node); }

void WindZone::RemoveFromManager() { WindList::GetInstance().Remove(m_Node); }

void RegisterClass_WindZone()
{
    RegisterClass<WindZone>({.className = "WindZone", .module = "Wind", .classID = 182, .base = &Behaviour::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Wind, WindZone);
} // namespace morix

/*
 * Applies four stored vectors to a Rigidbody on each fixed-update pass. AddToManager links the
 * component's node into the fixed-update list and RemoveFromManager unlinks that same node.
 * Loading, Reset and the setters only change the vectors, and the next pass reads whatever they
 * hold then.
 */
#include "Modules/Physics/Bodies/ConstantForce.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics/Bodies/Rigidbody.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(ConstantForce);

ConstantForce::ConstantForce(MemoryLabel label) : Behaviour(label), m_FixedUpdateNode(this) {}

ConstantForce::~ConstantForce() = default;

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // The vectors hold no object references, so a remapping pass needs only the base fields.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        transfer.Transfer(m_Force, "m_Force");
        transfer.Transfer(m_RelativeForce, "m_RelativeForce");
        transfer.Transfer(m_Torque, "m_Torque");
        transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ConstantForce);

void ConstantForce::Reset()
{
    Behaviour::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0.0f, 0.0f, 0.0f);
}

void ConstantForce::FixedUpdate()
{
    // Looked up on every pass and not cached, so a body added or removed later is noticed at the
    // next pass.
    Rigidbody* body = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Rigidbody>() : nullptr;
    if (body == nullptr)
    {
        // The text is the player's own, spelling included.
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "ConstantForce requires a Rigidbody component, but non is present.");
        return;
    }
    body->AddForce(m_Force, kForceModeForce);
    body->AddRelativeForce(m_RelativeForce, kForceModeForce);
    body->AddTorque(m_Torque, kForceModeForce);
    body->AddRelativeTorque(m_RelativeTorque, kForceModeForce);
}

void ConstantForce::AddToManager()
{
    // Without a list nothing is linked, and removal tolerates the same case.
    if (BehaviourUpdateList* list = GetFixedUpdateList())
        list->AddBehaviour(m_FixedUpdateNode, kExecutionOrder);
}

void ConstantForce::RemoveFromManager()
{
    if (BehaviourUpdateList* list = GetFixedUpdateList())
        list->RemoveBehaviour(m_FixedUpdateNode);
}

void RegisterClass_ConstantForce()
{
    RegisterClass<ConstantForce>({.className = "ConstantForce", .module = "Physics", .classID = 75, .base = &Behaviour::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, ConstantForce);
} // namespace morix

/*
 * Builds and stores a joint that has no settings of its own, leaning on the base class for frames
 * and common settings. BuildJoint creates the PhysX fixed joint when there is none and then
 * applies the common settings; RefreshFrames later rewrites the local frames, but just while the
 * game object is active and the joint is live.
 */
#include "Modules/Physics/Joints/FixedJoint.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(FixedJoint);

FixedJoint::FixedJoint(MemoryLabel label) : Joint(label) {}

FixedJoint::~FixedJoint() = default;

template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    TransferTail(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(FixedJoint);

void FixedJoint::Reset()
{
    Joint::Reset();
    // Set after the base reset so that it replaces whatever anchor that leaves.
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
}

void FixedJoint::BuildJoint()
{
    // A joint that is no longer live is dropped first, so the block below makes a new one; a live
    // joint is kept and just gets its settings again.
    if (m_Joint != nullptr && !IsLive())
        ReleasePhysicsJoint();
    if (m_Joint == nullptr)
    {
        physx::PxPhysics* sdk = GetPhysicsSDK();
        Rigidbody* own = GetOwnRigidbody();
        if (sdk == nullptr || own == nullptr)
            return;
        own->Create(true);
        physx::PxRigidActor* connected = WantedConnectedActor();
        m_Joint = physx::PxFixedJointCreate(*sdk, own->GetActor(), physx::PxTransform(), connected, physx::PxTransform());
        if (m_Joint == nullptr)
            return;
    }
    ApplyCommonSettings(false);
}

void FixedJoint::RefreshFrames(JointFrameParts parts)
{
    if (IsGameObjectActive() && IsLive())
        WriteLocalFrames(parts, false);
}

void RegisterClass_FixedJoint()
{
    RegisterClass<FixedJoint>({.className = "FixedJoint", .module = "Physics", .classID = 138, .base = &Joint::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, FixedJoint);
} // namespace morix

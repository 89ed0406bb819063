/*
 * Keeps the settings of a spring joint in range and carries them to a PhysX distance joint.
 * CheckConsistency and the setters clamp the fields; a setter then writes its value on to the
 * joint if there is a live one. BuildJoint makes the joint when it is missing and hands over all
 * the settings, so values stored earlier take effect then. The two stored distances may stand in
 * either order, and ApplyDistances is the one place that sorts them.
 */
#include "Modules/Physics/Joints/SpringJoint.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Joints/JointRecords.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
namespace
{
float ClampSpringDistance(float distance) { return ClampJointValue(distance, 0.0f, SpringJoint::kMaxDistance); }

// Zero, for example, becomes kMinTolerance, 0.025 passes unchanged, and infinity becomes
// kJointValueMax.
float ClampSpringTolerance(float tolerance)
{
    // NaN fails the floor test too and takes the floor.
    if (!(tolerance >= SpringJoint::kMinTolerance))
        return SpringJoint::kMinTolerance;
    return std::min(tolerance, kJointValueMax);
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(SpringJoint);

SpringJoint::SpringJoint(MemoryLabel label) : Joint(label) {}

SpringJoint::~SpringJoint() = default;

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    // The order of the fields is the stored layout: a binary read has no names to go by, so moving
    // a line would load values into the wrong fields.
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", kMetaFlagNotAnimatable);
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_Damper, "m_Damper");
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_Tolerance, "m_Tolerance");
    TransferTail(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(SpringJoint);

void SpringJoint::Reset()
{
    Joint::Reset();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

// Gives loaded or edited fields the same ranges as the setters do, but leaves a minimum above the
// maximum alone, as ApplyDistances copes with that.
void SpringJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_Spring = ClampJointValue(m_Spring, 0.0f, kJointValueMax);
    m_Damper = ClampJointValue(m_Damper, 0.0f, kJointValueMax);
    m_MinDistance = ClampSpringDistance(m_MinDistance);
    m_MaxDistance = ClampSpringDistance(m_MaxDistance);
    m_Tolerance = ClampSpringTolerance(m_Tolerance);
}

physx::PxDistanceJoint* SpringJoint::GetDistanceJoint() const
{
    return m_Joint != nullptr && IsLive() ? m_Joint->is<physx::PxDistanceJoint>() : nullptr;
}

// Both limits are written together because changing one can swap their roles. With 1 and 3 stored,
// SetMinDistance(4) makes the joint's minimum 3 and its maximum 4.
void SpringJoint::ApplyDistances()
{
    physx::PxDistanceJoint* joint = GetDistanceJoint();
    if (joint == nullptr)
        return;
    // The smaller one is the minimum; equal ones go as (max, min).
    const bool ordered = m_MaxDistance > m_MinDistance;
    joint->setMinDistance(ordered ? m_MinDistance : m_MaxDistance);
    joint->setMaxDistance(ordered ? m_MaxDistance : m_MinDistance);
}

void SpringJoint::BuildJoint()
{
    // A joint that is no longer live is dropped first, so that a new one can be made below.
    if (m_Joint != nullptr && !IsLive())
        ReleasePhysicsJoint();
    if (m_Joint == nullptr)
    {
        physx::PxPhysics* sdk = GetPhysicsSDK();
        Rigidbody* own = GetOwnRigidbody();
        if (sdk == nullptr || own == nullptr)
            return;
        // The body's actor must exist before GetActor is passed to the joint.
        own->Create(true);
        m_Joint = physx::PxDistanceJointCreate(*sdk, own->GetActor(), physx::PxTransform(), WantedConnectedActor(), physx::PxTransform());
        if (m_Joint == nullptr)
            return;
    }
    physx::PxDistanceJoint* joint = GetDistanceJoint();
    if (joint == nullptr)
        return;
    joint->setStiffness(m_Spring);
    joint->setDamping(m_Damper);
    joint->setTolerance(m_Tolerance);
    ApplyDistances();
    // PhysX ignores the distances and the spring until these flags are on. They are added to the
    // flags already set, so others stay.
    joint->setDistanceJointFlags(joint->getDistanceJointFlags() | physx::PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                                 physx::PxDistanceJointFlag::eMIN_DISTANCE_ENABLED | physx::PxDistanceJointFlag::eSPRING_ENABLED);
    ApplyCommonSettings(false);
}

void SpringJoint::RefreshFrames(JointFrameParts parts)
{
    if (IsGameObjectActive() && IsLive())
        WriteLocalFrames(parts, false);
}

// Without a live joint the value is only stored, and BuildJoint hands it over later.
void SpringJoint::SetSpring(float spring)
{
    m_Spring = ClampJointValue(spring, 0.0f, kJointValueMax);
    if (physx::PxDistanceJoint* joint = GetDistanceJoint())
        joint->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = ClampJointValue(damper, 0.0f, kJointValueMax);
    if (physx::PxDistanceJoint* joint = GetDistanceJoint())
        joint->setDamping(m_Damper);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = ClampSpringDistance(distance);
    ApplyDistances();
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = ClampSpringDistance(distance);
    ApplyDistances();
}

void SpringJoint::SetTolerance(float tolerance)
{
    m_Tolerance = ClampSpringTolerance(tolerance);
    if (physx::PxDistanceJoint* joint = GetDistanceJoint())
        joint->setTolerance(m_Tolerance);
}

void RegisterClass_SpringJoint()
{
    RegisterClass<SpringJoint>({.className = "SpringJoint", .module = "Physics", .classID = 145, .base = &Joint::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, SpringJoint);
} // namespace morix

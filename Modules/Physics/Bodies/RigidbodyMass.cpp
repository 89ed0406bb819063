// Mass, centre of mass and inertia of a body: computed from its simulating shapes while the
// automatic flags are set, a script's values kept through the computation where they are not.
#include "Modules/Physics/Bodies/Rigidbody.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
// All three components must pass, and a NaN fails because its comparison is false.
bool InertiaIsUsable(const physx::PxVec3& tensor)
{
    return tensor.x > Rigidbody::kMinInertiaComponent && tensor.y > Rigidbody::kMinInertiaComponent &&
           tensor.z > Rigidbody::kMinInertiaComponent;
}

// Returns null when the actor has no shapes or only triggers, which UpdateMassDistribution takes
// as having no volume to compute from.
physx::PxShape* FirstNonTriggerShape(const physx::PxRigidActor& actor)
{
    constexpr physx::PxU32 kBatch = 8;
    physx::PxShape* batch[kBatch];
    const physx::PxU32 total = actor.getNbShapes();
    for (physx::PxU32 start = 0; start < total; start += kBatch)
    {
        const physx::PxU32 count = actor.getShapes(batch, kBatch, start);
        for (physx::PxU32 i = 0; i < count; ++i)
            if (!batch[i]->getFlags().isSet(physx::PxShapeFlag::eTRIGGER_SHAPE))
                return batch[i];
    }
    return nullptr;
}
} // namespace

float Rigidbody::ClampMass(float mass)
{
    // NaN counts as too small, as the consistency check has it.
    if (!(mass >= kMinMass))
        return kMinMass;
    return mass > kMaxMass ? kMaxMass : mass;
}

void Rigidbody::ApplyStoredMass()
{
    // Clamped before the actor test, so the stored value is in range even when no actor exists
    // yet.
    m_Mass = ClampMass(m_Mass);
    if (m_Actor == nullptr)
        return;
    // An automatic tensor depends on the mass and must be recomputed with it. A script's tensor
    // stays as it is, and only the mass is written.
    if (m_AutomaticInertiaTensor)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
}

// Picks one of four cases: kinematic, nothing automatic, at least one simulating shape, or none.
// ApplyConstraints does not call back into this method, so the two cannot recurse.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    // Centre and tensor both come from a script, so there is nothing to compute. The mass is not
    // written on this path; SetMass and ApplyStoredMass write it themselves.
    if (!m_AutomaticInertiaTensor && !m_AutomaticCenterOfMass)
    {
        TellVehiclesMass();
        return;
    }
    if (FirstNonTriggerShape(*m_Actor) != nullptr)
    {
        // Read before the engine call below, which overwrites both the mass pose and the tensor.
        const physx::PxTransform savedPose = m_Actor->getCMassLocalPose();
        const physx::PxVec3 savedTensor = m_Actor->getMassSpaceInertiaTensor();
        // Passed to the engine when the centre is a script's, so that the inertia is computed
        // about that point. A null pointer lets the engine derive the centre from the shapes.
        const physx::PxVec3 savedCentre = savedPose.p;
        // A first shape that does not simulate (a mesh on a moving body) gives no volume: the
        // body keeps at least its mass.
        if (!physx::PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, m_AutomaticCenterOfMass ? nullptr : &savedCentre))
            m_Actor->setMass(m_Mass);
        // The tensor and its axes belong together, so both are restored, while the centre keeps
        // the position just computed.
        if (!m_AutomaticInertiaTensor)
        {
            m_Actor->setCMassLocalPose(physx::PxTransform(m_Actor->getCMassLocalPose().p, savedPose.q));
            m_Actor->setMassSpaceInertiaTensor(savedTensor);
        }
        TellVehiclesMass();
        // The recomputed tensor may be non-zero about frozen axes again, so the constraints have
        // to be applied after it.
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    // With nothing to measure, an automatic centre falls back to the actor's origin and an
    // automatic tensor to 1 on each axis. The axes' rotation is kept.
    if (m_AutomaticCenterOfMass)
        m_Actor->setCMassLocalPose(physx::PxTransform(physx::PxVec3(0.0f, 0.0f, 0.0f), m_Actor->getCMassLocalPose().q));
    if (m_AutomaticInertiaTensor)
    {
        m_Actor->setMass(m_Mass);
        m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
        if (m_Constraints != 0)
            ApplyConstraints();
    }
    TellVehiclesMass();
}

// Prefers the actor's mass, since SetDensity changes that one without touching m_Mass.
float Rigidbody::GetMass() const { return m_Actor != nullptr ? m_Actor->getMass() : m_Mass; }

void Rigidbody::SetMass(float mass)
{
    m_Mass = ClampMass(mass);
    if (m_Actor != nullptr)
    {
        if (m_AutomaticInertiaTensor)
            UpdateMassDistribution();
        else
            m_Actor->setMass(m_Mass);
    }
    TellVehiclesMass();
}

void Rigidbody::SetDensity(float density)
{
    // The engine derives the mass from the volume of the shapes, so doubling the density doubles
    // the mass.
    if (m_Actor != nullptr)
        physx::PxRigidBodyExt::updateMassAndInertia(*m_Actor, density);
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const physx::PxVec3 centre = m_Actor->getCMassLocalPose().p;
    return Vector3f(centre.x, centre.y, centre.z);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // The local centre goes through the actor's pose: an unrotated actor at (10, 0, 0) with a
    // local centre of (0, 1, 0) gives (10, 1, 0).
    const physx::PxVec3 centre = m_Actor->getGlobalPose().transform(m_Actor->getCMassLocalPose().p);
    return Vector3f(centre.x, centre.y, centre.z);
}

void Rigidbody::SetCenterOfMass(const Vector3f& centre)
{
    if (m_Actor != nullptr)
    {
        // The pose is read first so that the inertia axes survive. The new centre must be on the
        // actor, and the flag cleared, before UpdateMassDistribution runs, because it reads the
        // centre to keep from there.
        physx::PxTransform pose = m_Actor->getCMassLocalPose();
        pose.p = physx::PxVec3(centre.x, centre.y, centre.z);
        m_Actor->setCMassLocalPose(pose);
    }
    m_AutomaticCenterOfMass = false;
    UpdateMassDistribution();
    TellVehiclesMass();
}

void Rigidbody::ResetCenterOfMass()
{
    // The flag goes first, since UpdateMassDistribution chooses what to recompute by it.
    m_AutomaticCenterOfMass = true;
    UpdateMassDistribution();
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    if (m_Actor == nullptr)
        return Vector3f(1.0f, 1.0f, 1.0f);
    const physx::PxVec3 tensor = m_Actor->getMassSpaceInertiaTensor();
    return Vector3f(tensor.x, tensor.y, tensor.z);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_AutomaticInertiaTensor = false;
    const physx::PxVec3 value(tensor.x, tensor.y, tensor.z);
    // Zero is refused because the engine reads it as infinite resistance about that axis, which is
    // how ApplyConstraints locks rotation.
    if (!InertiaIsUsable(value))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Inertia tensor must be larger then zero in all coordinates.");
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->setMassSpaceInertiaTensor(value);
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    if (m_Actor == nullptr)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const physx::PxQuat rotation = m_Actor->getCMassLocalPose().q;
    return Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_AutomaticInertiaTensor = false;
    if (m_Actor != nullptr)
    {
        // Only the rotation of the mass pose is replaced, so the centre of mass stays put.
        physx::PxTransform pose = m_Actor->getCMassLocalPose();
        pose.q = physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
        m_Actor->setCMassLocalPose(pose);
    }
    TellVehiclesMass();
}

void Rigidbody::ResetInertiaTensor()
{
    // Returns both the tensor and its rotation to the computed values when the body is not
    // kinematic and has a shape with volume.
    m_AutomaticInertiaTensor = true;
    UpdateMassDistribution();
}
} // namespace morix

// Freeze constraints: the engine has no axis locks, so a body zeroes the frozen velocity
// components and principal inertia components and is re-placed after every step.
#include "Modules/Physics/Bodies/RigidbodyConstraints.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Bodies/Rigidbody.h"

namespace morix
{
// Stores the new mask and rebuilds the mass distribution, which ends in ApplyConstraints on the
// paths that recompute a body with constraints.
void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    // True when at least one bit is being released: going from 14 to 6 leaves 8, so the body wakes
    // and can move along Z again. Going from 2 to 14 releases nothing and wakes nothing.
    if ((m_Constraints & ~constraints) != 0)
        WakeUpIfSleeping(m_Actor);
    m_Constraints = constraints;
    UpdateMassDistribution();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    // Only the three rotation bits change: a mask of 14 becomes 126 when frozen and returns to 14
    // when released.
    const int32_t constraints = freeze ? (m_Constraints | kRigidbodyFreezeRotation) : (m_Constraints & ~kRigidbodyFreezeRotation);
    if (constraints == m_Constraints)
        return;
    if ((m_Constraints & ~constraints) != 0)
        WakeUpIfSleeping(m_Actor);
    m_Constraints = constraints;
    UpdateMassDistribution();
}

// Takes the frozen position axes from the transform and the free ones from the actor, then moves
// the actor to match. The transform therefore has to hold the wanted position before this runs.
void Rigidbody::ApplyConstraints()
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    const Transform* transform = GetGameObject().QueryTransform();
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    const physx::PxVec3 transformPosition(position.x, position.y, position.z);
    const physx::PxQuat transformRotation(rotation.x, rotation.y, rotation.z, rotation.w);
    const physx::PxTransform centreOfMass = m_Actor->getCMassLocalPose();
    const physx::PxTransform actorPose = m_Actor->getGlobalPose();
    physx::PxVec3 velocity = m_Actor->getLinearVelocity();

    // Both positions are compared at the centre of mass, not at the actor's origin. With the
    // transform at x = 5, the actor at x = 5.3 and a local centre of x = 1, both unrotated, the
    // held centre is 6 and the actor's is 6.3. Freezing X picks 6, which places the actor back at
    // 5.
    const physx::PxVec3 heldCentre = transformPosition + transformRotation.rotate(centreOfMass.p);
    const physx::PxVec3 actorCentre = actorPose.p + actorPose.q.rotate(centreOfMass.p);
    physx::PxVec3 target = actorCentre;
    if ((m_Constraints & kRigidbodyFreezePositionX) != 0)
    {
        target.x = heldCentre.x;
        velocity.x = 0.0f;
    }
    if ((m_Constraints & kRigidbodyFreezePositionY) != 0)
    {
        target.y = heldCentre.y;
        velocity.y = 0.0f;
    }
    if ((m_Constraints & kRigidbodyFreezePositionZ) != 0)
    {
        target.z = heldCentre.z;
        velocity.z = 0.0f;
    }
    // The velocity is not written on a kinematic body. Passing false keeps this write from waking
    // a sleeping one.
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(velocity, false);

    // The world rotation of the principal inertia axes, the frame in which the engine keeps its
    // diagonal tensor. The rotation bits thus lock these axes, not the world axes.
    const physx::PxQuat principal = actorPose.q * centreOfMass.q;
    if ((m_Constraints & kRigidbodyFreezeRotation) != 0)
    {
        physx::PxVec3 angular = principal.rotateInv(m_Actor->getAngularVelocity());
        physx::PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        bool changed = false;
        const struct
        {
            int32_t bit;
            float* inertia;
            float* angular;
        } axes[] = {{kRigidbodyFreezeRotationX, &inertia.x, &angular.x},
                    {kRigidbodyFreezeRotationY, &inertia.y, &angular.y},
                    {kRigidbodyFreezeRotationZ, &inertia.z, &angular.z}};
        for (const auto& axis : axes)
        {
            // An axis already at zero is skipped, so a later call finds nothing changed and does
            // not write the angular velocity again. The negated test also skips a NaN.
            if ((m_Constraints & axis.bit) == 0 || !(*axis.inertia > 0.0f))
                continue;
            *axis.inertia = 0.0f;
            *axis.angular = 0.0f;
            changed = true;
        }
        if (changed)
        {
            // A zero component makes the body infinitely stiff about that principal axis.
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(principal.rotate(angular), true);
        }
    }

    // Undoes the principal-axis rotation, which gives the actor's current rotation back. Only the
    // position is corrected here; the transform's rotation serves just to place the held centre.
    const physx::PxQuat actorRotation = principal * centreOfMass.q.getConjugate();
    const physx::PxVec3 actorPosition = target - actorRotation.rotate(centreOfMass.p);
    if (!actorPosition.isFinite() || !actorRotation.isFinite())
    {
        // A script wrote a non-finite transform: the actor stays where it is.
        const String path = GetHierarchyPathDescription(this);
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. %s",
                               path.c_str());
        return;
    }
    m_Actor->setGlobalPose(physx::PxTransform(actorPosition, actorRotation), false);
}
} // namespace morix

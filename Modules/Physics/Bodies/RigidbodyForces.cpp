/*
 * Turns force, torque and explosion requests into engine calls on the body's actor. The force and
 * torque methods return early unless the actor exists, is in the scene, is not kinematic and the
 * vector is non-zero. Forces pass through ConvertForce, which folds the stored mass in, while
 * torques keep their mode. AddExplosionForce builds on ClosestPointOnBounds for both its falloff
 * and the point it pushes at.
 */
#include "Modules/Physics/Bodies/Rigidbody.h"

#include <cmath>
#include <limits>

#include "Modules/Physics/Module/PhysicsConversions.h"

namespace morix
{
namespace
{
// A converted vector together with the mode it must be applied with; the two are only meaningful
// as a pair.
struct EngineForce
{
    physx::PxVec3 vector;
    physx::PxForceMode::Enum mode;
};

// Forces: velocity changes and accelerations become impulses and forces of the stored mass
// (not the actor's, which the shapes may have changed).
EngineForce ConvertForce(const physx::PxVec3& force, ForceMode mode, float storedMass)
{
    // Only force and impulse come out, the two modes that the engine's force-at-position helpers
    // accept. A velocity change of 3 on a stored mass of 2 becomes an impulse of 6, which adds 3
    // to the speed of an actor of mass 2. An unknown mode counts as a plain force.
    switch (mode)
    {
        case kForceModeImpulse: return {force, physx::PxForceMode::eIMPULSE};
        case kForceModeVelocityChange: return {force * storedMass, physx::PxForceMode::eIMPULSE};
        case kForceModeAcceleration: return {force * storedMass, physx::PxForceMode::eFORCE};
        default: return {force, physx::PxForceMode::eFORCE};
    }
}

// Torques keep the mapped mode.
physx::PxForceMode::Enum TorqueMode(ForceMode mode)
{
    switch (mode)
    {
        case kForceModeImpulse: return physx::PxForceMode::eIMPULSE;
        case kForceModeVelocityChange: return physx::PxForceMode::eVELOCITY_CHANGE;
        case kForceModeAcceleration: return physx::PxForceMode::eACCELERATION;
        default: return physx::PxForceMode::eFORCE;
    }
}

// Exact comparison: negative zero counts as zero, while tiny values and NaN do not.
bool IsZero(const Vector3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The point of the box nearest to p (p inside), with its squared distance.
physx::PxVec3 ClosestPointOfBox(const physx::PxBounds3& box, const physx::PxVec3& p, float& squaredDistance)
{
    // Clamps each coordinate to the box, so a point inside is returned unchanged with distance 0.
    const physx::PxVec3 c(std::fmin(std::fmax(p.x, box.minimum.x), box.maximum.x), std::fmin(std::fmax(p.y, box.minimum.y), box.maximum.y),
                          std::fmin(std::fmax(p.z, box.minimum.z), box.maximum.z));
    squaredDistance = (c - p).magnitudeSquared();
    return c;
}
} // namespace

void Rigidbody::AddForce(const Vector3f& force, ForceMode mode)
{
    // The engine does not accept forces on an actor that is outside a scene or kinematic, so this
    // test must precede the call. A zero force returns here too and so does not wake the body.
    if (!m_InScene || m_Actor == nullptr || IsZero(force) || m_Actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC))
        return;
    const EngineForce converted = ConvertForce(ToPxVec3(force), mode, m_Mass);
    m_Actor->addForce(converted.vector, converted.mode, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, ForceMode mode)
{
    if (!m_InScene || m_Actor == nullptr || IsZero(force) || m_Actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC))
        return;
    const EngineForce converted = ConvertForce(ToPxVec3(force), mode, m_Mass);
    // The force is in the actor's local axes. Applying it at the local centre of mass keeps it
    // from adding any torque.
    physx::PxRigidBodyExt::addLocalForceAtLocalPos(*m_Actor, converted.vector, m_Actor->getCMassLocalPose().p, converted.mode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, ForceMode mode)
{
    if (!m_InScene || m_Actor == nullptr || IsZero(torque) || m_Actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC))
        return;
    m_Actor->addTorque(ToPxVec3(torque), TorqueMode(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, ForceMode mode)
{
    if (!m_InScene || m_Actor == nullptr || IsZero(torque) || m_Actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC))
        return;
    // The torque is turned from the actor's axes into world axes, which addTorque expects.
    m_Actor->addTorque(m_Actor->getGlobalPose().q.rotate(ToPxVec3(torque)), TorqueMode(mode), true);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, ForceMode mode)
{
    if (!m_InScene || m_Actor == nullptr || IsZero(force) || m_Actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC))
        return;
    const EngineForce converted = ConvertForce(ToPxVec3(force), mode, m_Mass);
    // The position is in world space, and a force off the centre of mass also turns the body.
    physx::PxRigidBodyExt::addForceAtPos(*m_Actor, converted.vector, ToPxVec3(position), converted.mode, true);
}

void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, ForceMode mode)
{
    if (!m_InScene || m_Actor == nullptr)
        return;
    // A radius or force that is not finite would reach the actor as a NaN falloff or force.
    if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) || !std::isfinite(position.x) ||
        !std::isfinite(position.y) || !std::isfinite(position.z))
        return;
    const physx::PxVec3 explosion = ToPxVec3(position);
    // Lowering the origin tilts the push upwards: an explosion at y = 1 with a modifier of 3
    // pushes as if from y = -2.
    const physx::PxVec3 origin(explosion.x, explosion.y - upwardsModifier, explosion.z);
    float squaredDistance = 0.0f;
    physx::PxVec3 at = ToPxVec3(ClosestPointOnBounds(position, &squaredDistance));
    // The falloff stays the one measured from the explosion itself.
    if (upwardsModifier != 0.0f)
        at = ToPxVec3(ClosestPointOnBounds(FromPxVec3(origin)));
    // Linear falloff: at distance 2.5 with radius 10 it is 0.75, so a force of 100 pushes with 75.
    // At or beyond the radius it is 0 and the call ends below without a push. A radius of 1e-5 or
    // less, negative ones included, gives full force at any distance.
    float falloff = 1.0f;
    if (radius > 1e-5f)
        falloff = 1.0f - std::fmin(std::fmax(std::sqrt(squaredDistance) / radius, 0.0f), 1.0f);
    physx::PxVec3 direction = at - origin;
    if (direction.magnitude() > 1e-5f)
        direction = direction.getNormalized();
    else
    {
        // The origin lies on or inside the bounds, so there is no direction to the nearest point.
        // The push then points at the centre of mass, or straight up if that coincides with the
        // origin as well.
        direction = ToPxVec3(GetWorldCenterOfMass()) - origin;
        direction = direction.magnitude() > 1e-5f ? direction.getNormalized() : physx::PxVec3(0.0f, 1.0f, 0.0f);
    }
    const physx::PxVec3 push = direction * (force * falloff);
    if (push == physx::PxVec3(0.0f, 0.0f, 0.0f) || m_Actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC))
        return;
    const EngineForce converted = ConvertForce(push, mode, m_Mass);
    physx::PxRigidBodyExt::addForceAtPos(*m_Actor, converted.vector, at, converted.mode, true);
}

// Searches the world-aligned boxes of the actor's shapes, triggers included, not their exact
// surfaces. A rotated shape has a larger box, so the result can lie off the shape itself.
Vector3f Rigidbody::ClosestPointOnBounds(const Vector3f& point, float* squaredDistance) const
{
    const physx::PxVec3 p = ToPxVec3(point);
    physx::PxU32 count = m_Actor != nullptr ? m_Actor->getNbShapes() : 0;
    if (count == 0)
    {
        // Without shapes the world centre of mass stands in for the bounds, so an explosion still
        // has a point to push at.
        const Vector3f centre = GetWorldCenterOfMass();
        if (squaredDistance != nullptr)
            *squaredDistance = (ToPxVec3(centre) - p).magnitudeSquared();
        return centre;
    }
    float best = std::numeric_limits<float>::infinity();
    physx::PxVec3 bestPoint = p;
    const physx::PxTransform actorPose = m_Actor->getGlobalPose();
    constexpr physx::PxU32 kBatch = 16;
    physx::PxShape* batch[kBatch];
    // Shapes are fetched 16 at a time into a fixed array: 20 shapes take two rounds, of 16 and 4.
    for (physx::PxU32 start = 0; start < count; start += kBatch)
    {
        const physx::PxU32 got = m_Actor->getShapes(batch, kBatch, start);
        for (physx::PxU32 i = 0; i < got; ++i)
        {
            const physx::PxShape& shape = *batch[i];
            const physx::PxBounds3 bounds =
                physx::PxGeometryQuery::getWorldBounds(shape.getGeometry().any(), actorPose * shape.getLocalPose(), 1.0f);
            float distance = 0.0f;
            const physx::PxVec3 candidate = ClosestPointOfBox(bounds, p, distance);
            // Strictly nearer only: on ties the earlier shape keeps it.
            if (distance < best)
            {
                best = distance;
                bestPoint = candidate;
            }
        }
    }
    if (squaredDistance != nullptr)
        *squaredDistance = best;
    return FromPxVec3(bestPoint);
}
} // namespace morix

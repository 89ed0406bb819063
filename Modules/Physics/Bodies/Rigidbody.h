#pragma once
// Rigidbody (class 54): a game object moved by the simulation. The body owns one dynamic actor
// (user data: the body) while its game object is active; the colliders of its hierarchy put
// their shapes on it. This form keeps what the colliders rely on: the actor made on demand,
// the mass from the shapes, the kinematic flag, the collision-detection mode and switch that
// the shapes' filter data carry, and the actor's release, which moves the colliders off it.
//
// Main thread.

#include <cstdint>

#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Modules/Physics/Bodies/CollisionDetectionMode.h"
#include "PlatformLayers/PhysicsEngine/PhysicsEngine.h"

namespace morix
{
class Rigidbody final : public Component
{
public:
    explicit Rigidbody(MemoryLabel label);
    ~Rigidbody() override;

    MORIX_DECLARE_TYPE_RECORD();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Deactivate(DeactivateOperation reason) override;

    physx::PxRigidDynamic* GetActor() const { return m_Actor; }
    // Makes the actor at the transform's pose, in the scene, when it does not exist yet; null
    // without PhysX or when the SDK refuses.
    physx::PxRigidDynamic* EnsureActor();
    // Mass, centre of mass and inertia from the actor's shapes at the body's mass.
    void UpdateMassDistribution();

    float GetMass() const { return m_Mass; }
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    CollisionDetectionMode GetCollisionDetectionMode() const { return m_CollisionDetection; }
    // Every shape of the actor gets the mode bits of its filter data rewritten.
    void SetCollisionDetectionMode(CollisionDetectionMode mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    // The vehicle built on the body, -1 for none.
    int32_t GetVehicleIndex() const { return -1; }

private:
    // Cleans up the colliders on the actor, releases it, and when asked lets them find their
    // next actor (skipping this body).
    void ReleaseActor(bool recreateColliders);
    template<class Visit>
    void ForEachActorCollider(Visit visit);

    physx::PxRigidDynamic* m_Actor = nullptr;
    float m_Mass = 1.0f;
    bool m_IsKinematic = false;
    CollisionDetectionMode m_CollisionDetection = kCollisionDetectionDiscrete;
    bool m_DetectCollisions = true;
};

void RegisterClass_Rigidbody();
} // namespace morix

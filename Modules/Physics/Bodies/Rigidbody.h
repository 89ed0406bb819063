#pragma once
// Rigidbody (class 54): a game object moved by the simulation. The body owns one dynamic actor
// (user data: the body); the colliders of its own game object and of descendants without a
// nearer active body put their shapes on it. The actor is made at the first Create and made
// anew only when the body enters or leaves the scene; a rebuild carries the centre of mass,
// inertia, velocities, solver counts, sleep threshold and velocity limits over. Every other
// setting is applied to the existing actor.
//
// The centre of mass and the inertia live in the actor; the two automatic flags say whether
// they are computed from the shapes (set) or are a script's values that survive the
// computation (cleared).
//
// Stored form (version 2): m_Mass, m_Drag, m_AngularDrag, m_UseGravity, m_IsKinematic,
// m_Interpolate (aligned), m_Constraints, m_CollisionDetection. Version 1 data stores the bool
// "m_FreezeRotation" for m_Constraints.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/RootMotionMessage.h"
#include "Modules/Physics/Bodies/RigidbodyBookkeeping.h"
#include "Modules/Physics/Bodies/RigidbodyConstraints.h"
#include "Modules/Physics/Records/CollisionDetectionMode.h"
#include "Modules/Physics/Records/RaycastHit.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace morix
{
class Collider;

// A non-convex mesh collider attached to the body (the mesh collider links it).
struct RigidbodyNonConvexEntry : IntrusiveListLinks<RigidbodyNonConvexEntry>
{
    Collider* collider = nullptr;
};

enum RigidbodyInterpolation : uint8_t
{
    kRigidbodyInterpolateNone = 0,
    kRigidbodyInterpolate = 1,
    kRigidbodyExtrapolate = 2,
};

// A script's force mode; the numbers are the scripts' (3 and 4, like any other value, act as a
// force).
enum ForceMode : int32_t
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeAcceleration = 5,
};

class Rigidbody final : public Component
{
public:
    static constexpr int kVersion = 2;
    static constexpr float kMinMass = 1e-7f;
    static constexpr float kMaxMass = 1e9f;
    // A script or carried inertia tensor needs every component above this.
    static constexpr float kMinInertiaComponent = 1.1920929e-7f;

    explicit Rigidbody(MemoryLabel label);
    ~Rigidbody() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Deactivate(DeactivateOperation reason) override;
    void CleanupBeforeDestroy() override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    physx::PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }
    // Creates the actor, or rebuilds it when the in-scene state flips; nothing when it exists
    // with that state already.
    void Create(bool inScene);
    // The colliders' entry: the actor in the scene (made or rebuilt as needed); null without
    // PhysX or when the SDK refuses.
    physx::PxRigidDynamic* EnsureActor();

    bool GetIsKinematic() const { return m_IsKinematic; }
    // Ends with the flag the actor accepted.
    void SetIsKinematic(bool kinematic);
    bool GetUseGravity() const;
    void SetUseGravity(bool useGravity);
    float GetDrag() const;
    void SetDrag(float drag);
    float GetAngularDrag() const;
    void SetAngularDrag(float drag);
    CollisionDetectionMode GetCollisionDetectionMode() const { return static_cast<CollisionDetectionMode>(m_CollisionDetection); }
    // Nothing when the mode is the applied one; else every shape's filter words are rewritten.
    void SetCollisionDetectionMode(CollisionDetectionMode mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    RigidbodyInterpolation GetInterpolation() const { return static_cast<RigidbodyInterpolation>(m_Interpolate); }
    void SetInterpolation(RigidbodyInterpolation interpolation);
    RigidbodyInterpolationInfo* GetInterpolationInfo() const { return m_InterpolationInfo; }

    // Pose exchange with the transform and the step's hooks.
    void SyncPoseFromTransform();
    void TransformChanged(bool teleport);
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    bool GetFollowsTransform() const { return m_FollowsTransform; }
    void SetFollowsTransform(bool follows) { m_FollowsTransform = follows; }
    static void WakeUpIfSleeping(physx::PxRigidActor* actor);

    // Mass properties (kept in the actor; m_Mass within [1e-7, 1e9]).
    float GetMass() const;
    float GetStoredMass() const { return m_Mass; }
    void SetMass(float mass);
    void SetDensity(float density);
    void UpdateMassDistribution();
    Vector3f GetCenterOfMass() const;
    Vector3f GetWorldCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& centre);
    void ResetCenterOfMass();
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& tensor);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void ResetInertiaTensor();
    bool HasAutomaticInertiaTensor() const { return m_AutomaticInertiaTensor; }
    bool HasAutomaticCenterOfMass() const { return m_AutomaticCenterOfMass; }

    // Freeze constraints (RigidbodyConstraints bits).
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints);
    bool GetFreezeRotation() const { return (m_Constraints & kRigidbodyFreezeRotation) == kRigidbodyFreezeRotation; }
    void SetFreezeRotation(bool freeze);
    // Holds frozen axes where the transform has them and strips frozen velocity and inertia.
    void ApplyConstraints();

    // Forces and torques (world or body frame): nothing outside the scene, for an exact zero
    // vector or on a kinematic body. Velocity changes and accelerations of forces are scaled by
    // the stored mass and sent as impulses and forces; a relative force acts at the centre of
    // mass.
    void AddForce(const Vector3f& force, ForceMode mode);
    void AddRelativeForce(const Vector3f& force, ForceMode mode);
    void AddTorque(const Vector3f& torque, ForceMode mode);
    void AddRelativeTorque(const Vector3f& torque, ForceMode mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, ForceMode mode);
    // A push away from the point, falling off linearly to 0 at the radius (radius up to 1e-5:
    // none), applied at the body's bounds point nearest the point lowered by the upwards
    // modifier. Nothing for a radius, force, point or modifier that is not finite.
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, ForceMode mode);
    // The point of the shapes' world bounds nearest to the point (the point itself inside one;
    // the world centre of mass without shapes), with its squared distance.
    Vector3f ClosestPointOnBounds(const Vector3f& point, float* squaredDistance = nullptr) const;

    // Velocities (RigidbodyMoves.cpp): zero without an actor; the setters zero the components of
    // frozen axes and wake the body.
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    // The velocity of a world point moving with the body; the relative form takes an offset
    // from the body's position in world axes (not turned with the body).
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    Vector3f GetRelativePointVelocity(const Vector3f& offset) const;
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float value);
    float GetSleepThreshold() const;
    void SetSleepThreshold(float value);
    // Within 1..255; each setter keeps the other count.
    int32_t GetSolverIterations() const;
    void SetSolverIterations(int32_t count);
    int32_t GetSolverVelocityIterations() const;
    void SetSolverVelocityIterations(int32_t count);
    // Kept for old scripts: they read 0 and false and set nothing.
    float GetSleepVelocity() const { return 0.0f; }
    void SetSleepVelocity(float) {}
    float GetSleepAngularVelocity() const { return 0.0f; }
    void SetSleepAngularVelocity(float) {}
    bool GetUseConeFriction() const { return false; }
    void SetUseConeFriction(bool) {}
    bool IsSleeping() const;
    void Sleep();
    void WakeUp() { WakeUpIfSleeping(m_Actor); }
    // The body's shapes swept along the unit direction against the layers its own layer
    // collides with.
    bool SweepTest(const Vector3f& direction, RaycastHit& hit, float maxDistance, PhysicsTriggerOption qti);
    const dynamic_array<RaycastHit>& SweepTestAll(const Vector3f& direction, float maxDistance, PhysicsTriggerOption qti);

    // Pose: the getters push pending transform changes first (with automatic sync on). The
    // setters teleport the actor (a kinematic body's target too); the moves steer a kinematic
    // body's target and place a dynamic one. A rotation that is not finite or not of unit
    // length within 0.01 is refused with an error.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    // The animation system's root motion ("OnAnimatorMoveBuiltin").
    void ApplyRootMotion(RootMotionData& motion);
    static void InitializeClass();

    // The vehicle built on the body (written by the vehicle system), -1 for none.
    int32_t GetVehicleIndex() const { return m_VehicleIndex; }
    void* GetVehicle() const { return m_Vehicle; }
    // The vehicle's wheel results: a block under the "Physics" label that the body frees when it
    // goes (the vehicle system replaces it with each rebuild).
    void* GetVehicleWheelResults() const { return m_VehicleWheelResults; }
    void SetVehicle(void* vehicle, void* wheelResults, int32_t index);

    IntrusiveList<RigidbodyNonConvexEntry>& GetNonConvexColliders() { return m_NonConvexColliders; }
    RigidbodyDepthLink& GetDepthLink() { return m_DepthLink; }

private:
    template<class TransferFunction>
    void TransferRead(TransferFunction& transfer);
    // Cleans up the colliders on the actor (and the vehicle's wheels), releases it, and when
    // asked lets them find their next actor (skipping this body).
    void ReleaseActor(bool recreateColliders);
    template<class Visit>
    void ForEachActorCollider(Visit visit);
    // Within [1e-7, 1e9]; NaN gives 1e-7.
    static float ClampMass(float mass);
    // m_Mass into the actor: from the shapes with an automatic tensor, else as it is.
    void ApplyStoredMass();
    void TellVehiclesMass();
    void UpdateInterpolationInfo();
    bool ValidateRotation(const Quaternionf& rotation) const;
    // The kinematic target with its position or rotation replaced (from the pose when the actor
    // has none).
    void SetKinematicTargetPosition(const physx::PxVec3& position);
    void SetKinematicTargetRotation(const physx::PxQuat& rotation);

    RigidbodyDepthLink m_DepthLink;
    IntrusiveList<RigidbodyNonConvexEntry> m_NonConvexColliders;
    physx::PxRigidDynamic* m_Actor = nullptr;
    void* m_Vehicle = nullptr;
    void* m_VehicleWheelResults = nullptr;
    int32_t m_VehicleIndex = -1;
    // The reset values, so that no path reads a field unset before the first reset.
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_InScene = false;
    bool m_AutomaticInertiaTensor = true;
    bool m_AutomaticCenterOfMass = true;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    int32_t m_Constraints = kRigidbodyFreezeNone;
    int32_t m_CollisionDetection = kCollisionDetectionDiscrete;
    int32_t m_AppliedCollisionDetection = kCollisionDetectionDiscrete;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    bool m_FollowsTransform = false;
    uint8_t m_Interpolate = kRigidbodyInterpolateNone;
    RigidbodyInterpolationInfo* m_InterpolationInfo = nullptr;
};

void RegisterClass_Rigidbody();
// Slots 3, 4 and 5 of the module interface: a body's state and velocity.
void InstallRigidbodyInterfaceSlots(PhysicsModuleInterface& record);
} // namespace morix

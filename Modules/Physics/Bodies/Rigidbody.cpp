/*
 * Keeps one PhysX dynamic actor in step with a body's stored settings, its game object's active
 * state and its transform. AwakeFromLoad and Deactivate call Create, which makes the actor or
 * rebuilds it when it must enter or leave the scene; ReleaseActor detaches the colliders and frees
 * the old one. Setters write the field and, when an actor exists, the actor too, so settings made
 * earlier wait in the fields for Create. The collision mode and the collision switch also have an
 * applied copy, which shows whether the shapes still need the change. Transform changes flow in
 * through SyncPoseFromTransform and TransformChanged.
 */
#include "Modules/Physics/Bodies/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Bodies/RigidbodyColliderHooks.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Records/ColliderFilterWords.h"
#include "Modules/Physics/Records/PhysicsManagerHooks.h"
#include "Modules/Physics/Records/PhysicsMessages.h"

namespace morix
{
namespace
{
// Shape lists below this size are gathered on the stack.
constexpr physx::PxU32 kStackShapeCount = 250;
// The most wheels a vehicle puts on one body.
constexpr uint32_t kMaxWheelColliders = 20;
constexpr physx::PxU32 kReportFlagBatch = 8;
// Compared with squared lengths, so it stands for a difference of 1e-5. The same number serves for
// positions and for quaternion components.
constexpr float kPoseToleranceSquared = 1e-10f;
constexpr int32_t kMinSolverIterations = 1;
constexpr int32_t kMaxSolverIterations = 255;
// Read from a file (the first bit of a load's mode) and added to an active game object.
constexpr AwakeFromLoadMode kAwakeFlagReadFromFile = static_cast<AwakeFromLoadMode>(1);
constexpr AwakeFromLoadMode kAwakeFlagAddedToActive = kAwakeModeActivation;

physx::PxTransform TransformPose(const Transform& transform)
{
    const Vector3f position = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    return physx::PxTransform(physx::PxVec3(position.x, position.y, position.z),
                              physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
}

bool PosesApproximatelyEqual(const physx::PxTransform& a, const physx::PxTransform& b)
{
    // An offset of 0.001 squares to 1e-6 and counts as a move; one of 0.000001 squares to 1e-12
    // and does not.
    if ((a.p - b.p).magnitudeSquared() > kPoseToleranceSquared)
        return false;
    const float dx = a.q.x - b.q.x, dy = a.q.y - b.q.y, dz = a.q.z - b.q.z, dw = a.q.w - b.q.w;
    if (dx * dx + dy * dy + dz * dz + dw * dw <= kPoseToleranceSquared)
        return true;
    // A quaternion and its negative are the same rotation, so the sum is tested as well. For (0,
    // 0, 0, 1) and (0, 0, 0, -1) the squared difference is 4, but the squared sum is 0 and the
    // poses count as equal.
    const float sx = a.q.x + b.q.x, sy = a.q.y + b.q.y, sz = a.q.z + b.q.z, sw = a.q.w + b.q.w;
    return sx * sx + sy * sy + sz * sz + sw * sw <= kPoseToleranceSquared;
}

uint32_t ClampSolverCount(physx::PxU32 count)
{
    // Clamped in 64 bits so that a large unsigned count does not turn negative first: 0 gives 1,
    // 300 gives 255, and 4294967295 gives 255 where a 32-bit signed clamp would give 1.
    return static_cast<uint32_t>(std::clamp<int64_t>(count, kMinSolverIterations, kMaxSolverIterations));
}

// The velocity with the components of the frozen axes zeroed (X, Y, Z bits of the group).
physx::PxVec3 WithoutFrozen(physx::PxVec3 velocity, int32_t constraints, int32_t xBit)
{
    // The Y and Z bits must be the next two above the X bit in either group. With only the Y bit
    // set, (3, 4, 5) becomes (3, 0, 5).
    if ((constraints & xBit) != 0)
        velocity.x = 0.0f;
    if ((constraints & (xBit << 1)) != 0)
        velocity.y = 0.0f;
    if ((constraints & (xBit << 2)) != 0)
        velocity.z = 0.0f;
    return velocity;
}

// The actor's shapes, on the stack when few.
class ShapeList
{
public:
    explicit ShapeList(const physx::PxRigidActor& actor) : m_Heap(kMemTempAlloc)
    {
        m_Count = actor.getNbShapes();
        physx::PxShape** target = m_Stack;
        if (m_Count >= kStackShapeCount)
        {
            m_Heap.resize(m_Count);
            target = m_Heap.data();
        }
        // The count becomes the number of pointers really written, so Size never covers an
        // unfilled entry.
        m_Count = actor.getShapes(target, m_Count, 0);
        m_Shapes = target;
    }
    physx::PxU32 Size() const { return m_Count; }
    physx::PxShape* operator[](physx::PxU32 i) const { return m_Shapes[i]; }

private:
    physx::PxShape* m_Stack[kStackShapeCount];
    dynamic_array<physx::PxShape*> m_Heap;
    // Points into this same object when the stack array is used, so a list is used where it was
    // built and not copied.
    physx::PxShape** m_Shapes = nullptr;
    physx::PxU32 m_Count = 0;
};
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(Rigidbody);

Rigidbody::Rigidbody(MemoryLabel label) : Component(label) { m_DepthLink.owner = this; }

// Frees what the body still owns apart from the actor, which CleanupBeforeDestroy releases through
// ReleaseActor.
Rigidbody::~Rigidbody()
{
    // A body destroyed without its pre-destroy (never awoken) must still leave no record behind.
    DeleteRigidbodyInterpolationInfo(m_InterpolationInfo);
    m_InterpolationInfo = nullptr;
    if (m_VehicleWheelResults != nullptr)
        MORIX_FREE(kMemPhysics, m_VehicleWheelResults);
    m_VehicleWheelResults = nullptr;
    // Both lists are intrusive: a link left in place would keep pointing into freed memory.
    m_DepthLink.RemoveFromList();
    m_NonConvexColliders.UnlinkAll();
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // Set ahead of the fields, because TransferRead asks for the stored version to choose how the
    // constraints are read.
    transfer.SetVersion(kVersion);
    // None of the fields refers to another object, so a remapping pass has nothing to do here.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else if constexpr (TransferFunction::IsReading())
        TransferRead(transfer);
    else
    {
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_Drag, "m_Drag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
        transfer.Transfer(m_UseGravity, "m_UseGravity");
        transfer.Transfer(m_IsKinematic, "m_IsKinematic");
        transfer.Transfer(m_Interpolate, "m_Interpolate");
        // Three one-byte fields come just before, so padding is needed ahead of the integers. It
        // is part of the stored form: TransferRead must align at the same place.
        transfer.Align();
        transfer.Transfer(m_Constraints, "m_Constraints", kMetaFlagHiddenPart | kMetaFlagLayerMaskBits | kMetaFlagNotAnimatable);
        transfer.Transfer(m_CollisionDetection, "m_CollisionDetection", kMetaFlagNotAnimatable);
    }
}

template<class TransferFunction>
void Rigidbody::TransferRead(TransferFunction& transfer)
{
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    bool constraintsRead = false;
    // Only the type tree reader is asked about an older version; every other reader takes the
    // current layout.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsStoredVersion(1))
        {
            bool freezeRotation = false;
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
            // A missing field or a stored false gives no constraints. A stored true gives the
            // rotation freeze alone, with no position axis frozen.
            m_Constraints = transfer.DidReadLastField() && freezeRotation ? kRigidbodyFreezeRotation : kRigidbodyFreezeNone;
            constraintsRead = true;
        }
    }
    // Skipped after a version 1 conversion, so the value made from the old bool is not read over.
    if (!constraintsRead)
        transfer.Transfer(m_Constraints, "m_Constraints", kMetaFlagHiddenPart | kMetaFlagLayerMaskBits | kMetaFlagNotAnimatable);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection", kMetaFlagNotAnimatable);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Rigidbody);

void Rigidbody::Reset()
{
    Component::Reset();
    // With an actor the defaults must reach it as well, partly through the setters; without one
    // the fields are enough, as Create applies them later.
    if (m_Actor != nullptr)
    {
        m_Mass = 1.0f;
        ApplyStoredMass();
        TellVehiclesMass();
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Actor->setAngularDamping(m_AngularDrag);
        m_Actor->setLinearDamping(m_Drag);
        if (m_Constraints != 0)
        {
            WakeUpIfSleeping(m_Actor);
            // Cleared before the mass distribution is redone, so that the new distribution is
            // worked out with no axis frozen.
            m_Constraints = 0;
            UpdateMassDistribution();
        }
        // Comes before the gravity wake-up below, because WakeUpIfSleeping ignores a kinematic
        // body.
        SetIsKinematic(false);
        if (!m_UseGravity)
            WakeUpIfSleeping(m_Actor);
        m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, false);
        m_UseGravity = true;
        SetCollisionDetectionMode(kCollisionDetectionDiscrete);
    }
    else
    {
        m_Mass = 1.0f;
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        // Stored and applied values change together, so a later setter call with the default finds
        // nothing to do.
        m_CollisionDetection = m_AppliedCollisionDetection = kCollisionDetectionDiscrete;
        m_DetectCollisions = m_AppliedDetectCollisions = true;
    }
    m_Interpolate = kRigidbodyInterpolateNone;
    UpdateInterpolationInfo();
}

void Rigidbody::CheckConsistency()
{
    Component::CheckConsistency();
    // Written as a negated comparison so that NaN is caught too: NaN >= kMinMass is false, and the
    // mass becomes kMinMass. The upper limit is left to ClampMass.
    if (!(m_Mass >= kMinMass))
        m_Mass = kMinMass;
}

void Rigidbody::Create(bool inScene)
{
    if (m_Actor != nullptr && m_InScene == inScene)
        return;
    physx::PxPhysics* sdk = GetPhysicsSDK();
    physx::PxScene* scene = GetPhysicsScene();
    if (sdk == nullptr || scene == nullptr)
        return;
    // The new actor is made before the old one is touched, so a refusal by the SDK leaves the body
    // with the actor and scene state it had.
    physx::PxRigidDynamic* actor = sdk->createRigidDynamic(physx::PxTransform());
    if (actor == nullptr)
        return;
    // These project defaults last only for a first actor. A rebuild writes the old actor's counts
    // and threshold over them further down.
    if (PhysicsManagerSettings settings; GetPhysicsManagerSettings(settings))
    {
        actor->setSolverIterationCounts(ClampSolverCount(settings.defaultSolverIterations),
                                        ClampSolverCount(settings.defaultSolverVelocityIterations));
        actor->setSleepThreshold(settings.sleepThreshold);
    }
    actor->userData = this;
    actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, m_CollisionDetection != kCollisionDetectionDiscrete);

    if (m_Actor == nullptr)
    {
        m_InScene = inScene;
        m_Actor = actor;
        // Data read from a file has not been through the setters.
        m_Mass = ClampMass(m_Mass);
        // Unit inertia to start from, as the new actor has no shapes yet to compute one from.
        actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
        m_AppliedCollisionDetection = m_CollisionDetection;
    }
    else
    {
        physx::PxRigidDynamic& old = *m_Actor;
        // These values are read out of the old actor now, because ReleaseActor frees it before the
        // new one can be given them.
        const physx::PxTransform centreOfMass = old.getCMassLocalPose();
        const physx::PxVec3 inertia = old.getMassSpaceInertiaTensor();
        const physx::PxVec3 linearVelocity = old.getLinearVelocity();
        const physx::PxVec3 angularVelocity = old.getAngularVelocity();
        physx::PxU32 positionIterations = 0, velocityIterations = 0;
        old.getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = old.getSleepThreshold();
        const float maxAngularVelocity = old.getMaxAngularVelocity();
        const float maxDepenetrationVelocity = old.getMaxDepenetrationVelocity();
        // Runs while m_InScene still describes the old actor, which is how ReleaseActor knows
        // whether to take it out of the scene. The new state and actor are stored only afterwards.
        ReleaseActor(true);
        m_InScene = inScene;
        m_Actor = actor;

        // The mass frame has two owners: its rotation goes with the inertia flag, its position
        // with the centre of mass flag. With a script's inertia and an automatic centre, only the
        // rotation and the tensor are carried over here and the position is left to be computed.
        if (!m_AutomaticInertiaTensor)
        {
            actor->setCMassLocalPose(physx::PxTransform(actor->getCMassLocalPose().p, centreOfMass.q));
            TellVehiclesMass();
            m_AutomaticInertiaTensor = false;
            // The tensor is taken whole or not at all: (2, 0, 2) fails on y, so the new actor
            // keeps the inertia it has and an error is logged.
            if (inertia.x > kMinInertiaComponent && inertia.y > kMinInertiaComponent && inertia.z > kMinInertiaComponent)
                actor->setMassSpaceInertiaTensor(inertia);
            else
                MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Inertia tensor must be larger then zero in all coordinates.");
        }
        if (!m_AutomaticCenterOfMass)
        {
            actor->setCMassLocalPose(physx::PxTransform(centreOfMass.p, actor->getCMassLocalPose().q));
            m_AutomaticCenterOfMass = false;
            // Follows the cleared flag and the restored centre, so that the distribution is
            // computed around the script's centre instead of replacing it.
            UpdateMassDistribution();
            TellVehiclesMass();
        }
        // Velocities go in before SetIsKinematic below, since PhysX does not accept them on a
        // kinematic actor. Frozen axes are zeroed first, so a constraint set meanwhile is not
        // undone by the old motion.
        actor->setLinearVelocity(WithoutFrozen(linearVelocity, m_Constraints, kRigidbodyFreezePositionX), true);
        actor->setAngularVelocity(WithoutFrozen(angularVelocity, m_Constraints, kRigidbodyFreezeRotationX), true);
        physx::PxU32 unusedPosition = 0, currentVelocity = 0;
        // PhysX sets both counts in one call, so the current velocity count is read back to place
        // the position count alone before the carried pair is set.
        actor->getSolverIterationCounts(unusedPosition, currentVelocity);
        actor->setSolverIterationCounts(ClampSolverCount(positionIterations), currentVelocity);
        actor->setSolverIterationCounts(ClampSolverCount(positionIterations), ClampSolverCount(velocityIterations));
        actor->setSleepThreshold(sleepThreshold);

        // The new actor starts out dynamic, so this does work only for a kinematic body: it sets
        // the flag, and makes the non-convex colliders again when the body is in the scene.
        SetIsKinematic(m_IsKinematic);
        ApplyStoredMass();
        TellVehiclesMass();
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        SetCollisionDetectionMode(GetCollisionDetectionMode());
        SetDetectCollisions(m_DetectCollisions);
        actor->setMaxAngularVelocity(maxAngularVelocity);
        actor->setMaxDepenetrationVelocity(maxDepenetrationVelocity);
    }

    // Added only once it is fully set up, so the scene never holds a half-configured actor.
    // Outside the scene the actor still exists and keeps its mass properties, but is not
    // simulated.
    if (inScene)
    {
        scene->addActor(*actor);
        // Writes the contact report bits into the shapes the actor has by now. Without a game
        // object the mask is 0, which asks for no reports.
        SupportedMessagesDidChange(GetGameObjectPtr() != nullptr ? GetGameObject().GetSupportedMessages() : 0);
    }
    UpdateInterpolationInfo();
}

physx::PxRigidDynamic* Rigidbody::EnsureActor()
{
    Create(true);
    return m_Actor;
}

// Visits once per shape, not once per collider, so a collider with several shapes is visited
// repeatedly and the visitor must tolerate that. The shape pointers are gathered first, so a
// visitor must not release shapes still to come.
template<class Visit>
void Rigidbody::ForEachActorCollider(Visit visit)
{
    if (m_Actor == nullptr)
        return;
    const ShapeList shapes(*m_Actor);
    for (physx::PxU32 i = 0; i < shapes.Size(); ++i)
        if (shapes[i]->userData != nullptr)
            visit(*static_cast<Collider*>(shapes[i]->userData));
}

// The order matters: gather the colliders, clean them up, take the actor out of the scene, release
// it, and only then let the colliders look for another body.
void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (m_Actor != nullptr)
    {
        dynamic_array<Collider*> colliders(kMemTempAlloc);
        {
            // The list lives in its own scope, so its shape pointers are gone before cleanup
            // begins. Only collider pointers are needed afterwards.
            const ShapeList shapes(*m_Actor);
            colliders.reserve(shapes.Size());
            for (physx::PxU32 i = 0; i < shapes.Size(); ++i)
                if (shapes[i]->userData != nullptr)
                    colliders.push_back(static_cast<Collider*>(shapes[i]->userData));
        }
        Collider* wheels[kMaxWheelColliders];
        uint32_t wheelCount = 0;
        // Wheels are asked for from the vehicle, in addition to the colliders found through
        // shapes. Every slot is tried because an empty one may come before a used one, and each
        // adds at most one entry, so the array cannot overflow.
        if (m_Vehicle != nullptr)
        {
            const VehiclesModuleInterface* vehicles = GetVehiclesInterface();
            if (vehicles != nullptr && vehicles->GetWheelCollider != nullptr)
                for (uint32_t wheel = 0; wheel < kMaxWheelColliders; ++wheel)
                    if (Component* component = vehicles->GetWheelCollider(m_Vehicle, wheel))
                        if (Collider* collider = ColliderFromComponent(*component))
                            wheels[wheelCount++] = collider;
        }
        for (Collider* collider : colliders)
            CleanupCollider(*collider);
        for (uint32_t i = 0; i < wheelCount; ++i)
            CleanupCollider(*wheels[i]);

        // The second argument wakes bodies that were touching this one, so that something resting
        // on it does not stay asleep in mid-air.
        if (m_InScene)
            if (physx::PxScene* scene = m_Actor->getScene())
                scene->removeActor(*m_Actor, true);
        m_Actor->release();
        m_Actor = nullptr;

        if (recreateColliders)
        {
            // Passing this body makes the search skip it. Its actor pointer is already null, and
            // finding it again would bring back the actor just released.
            for (Collider* collider : colliders)
                CreateColliderIfActiveAndEnabled(*collider, this);
            for (uint32_t i = 0; i < wheelCount; ++i)
                CreateColliderIfActiveAndEnabled(*wheels[i], this);
        }
        DeleteRigidbodyInterpolationInfo(m_InterpolationInfo);
        m_InterpolationInfo = nullptr;
        // A rebuilt actor gets its CCD flag in Create, so the stored mode counts as applied and
        // the later setter calls with the stored values return at once.
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    // Outside the test on purpose: the link must go even when there was no actor to release.
    m_DepthLink.RemoveFromList();
}

void Rigidbody::CleanupBeforeDestroy()
{
    ReleaseActor(false);
    m_NonConvexColliders.UnlinkAll();
    Component::CleanupBeforeDestroy();
}

void Rigidbody::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    SetRigidbodyTransformInterest(*this, active);
    // An inactive body gets an actor too, outside the scene, so its mass properties have somewhere
    // to live.
    Create(active);
    // After a file read the fields have just gone into the actor through Create. In other awakes
    // the fields may have changed under an existing actor, so each one is applied again.
    if ((awakeMode & kAwakeFlagReadFromFile) == 0 && m_Actor != nullptr)
    {
        SetIsKinematic(m_IsKinematic);
        ApplyStoredMass();
        TellVehiclesMass();
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        SetCollisionDetectionMode(GetCollisionDetectionMode());
        SetDetectCollisions(m_DetectCollisions);
    }
    UpdateInterpolationInfo();
    if (active)
        SyncPoseFromTransform();
    // SyncPoseFromTransform sets this flag for a kinematic body; a dynamic one is led by the
    // simulation and must not keep an old value.
    if (!m_IsKinematic)
        m_FollowsTransform = false;
    // Colliders that were there before the body was added sit on another actor. The broadcast
    // makes them anew, and it comes after Create so that this body's actor is there for them to
    // join.
    if ((awakeMode & kAwakeFlagAddedToActive) != 0 && gameObject != nullptr)
        if (Transform* transform = gameObject->QueryTransform())
            transform->BroadcastMessage(kForceRecreateColliderMessage, MessageData());
    // Unlinked first, so that a repeated awake neither links the body twice nor leaves it under an
    // old depth.
    m_DepthLink.RemoveFromList();
    if (m_InScene && m_Actor != nullptr && gameObject != nullptr)
        if (const Transform* transform = gameObject->QueryTransform())
            AddRigidbodyToDepthList(m_DepthLink, static_cast<int32_t>(transform->GetDepth()));
}

// Pairs are dropped while the actor still exists. Create(false) then rebuilds it outside the
// scene, keeping its state for the next activation; before destruction that rebuild would be
// wasted, as CleanupBeforeDestroy releases the actor anyway.
void Rigidbody::Deactivate(DeactivateOperation reason)
{
    DropRigidbodyPairs(*this);
    SetRigidbodyTransformInterest(*this, false);
    if (reason != kDeactivateWillDestroy)
        Create(false);
    m_DepthLink.RemoveFromList();
    Component::Deactivate(reason);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    // The actor's flag is compared, not the field, because AwakeFromLoad and Create pass
    // m_IsKinematic itself and the field would always match.
    if (m_Actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC) == kinematic)
        return;
    // A copy is walked below, since making a collider again can change the links of the list it
    // came from.
    dynamic_array<Collider*> nonConvex(kMemTempAlloc);
    for (RigidbodyNonConvexEntry* entry = m_NonConvexColliders.First(); entry != m_NonConvexColliders.End(); entry = entry->next)
    {
        // Capacity starts at 32 and doubles when full, so 70 colliders take three reservations:
        // 32, 64 and 128.
        if (nonConvex.capacity() == 0)
            nonConvex.reserve(32);
        else if (nonConvex.size() == nonConvex.capacity())
            nonConvex.reserve(nonConvex.capacity() * 2);
        nonConvex.push_back(entry->collider);
    }
    if (nonConvex.empty())
        m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, kinematic);
    else if (kinematic)
    {
        // A non-convex shape may simulate on a kinematic body only: made again once it is one.
        m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, true);
        if (m_InScene)
            for (Collider* collider : nonConvex)
                CreateColliderIfActiveAndEnabled(*collider, nullptr);
    }
    else
    {
        // The other way round from above: the colliders are made again while the actor is still
        // kinematic, so it does not turn dynamic with their old non-convex shapes attached.
        // m_IsKinematic already holds false at this point.
        if (m_InScene)
            for (Collider* collider : nonConvex)
                CreateColliderIfActiveAndEnabled(*collider, nullptr);
        m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, false);
    }
    UpdateInterpolationInfo();
    UpdateMassDistribution();
    m_IsKinematic = m_Actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC);
    // Starts over with the new mode; SyncPoseFromTransform or TransformChanged sets it again for a
    // kinematic body.
    m_FollowsTransform = false;
    if (!m_IsKinematic)
        WakeUpIfSleeping(m_Actor);
}

bool Rigidbody::GetUseGravity() const
{
    return m_Actor != nullptr ? !m_Actor->getActorFlags().isSet(physx::PxActorFlag::eDISABLE_GRAVITY) : m_UseGravity;
}

void Rigidbody::SetUseGravity(bool useGravity)
{
    // Only switching gravity on wakes the body, as a sleeping one would otherwise hang where it
    // is. Switching it off needs no wake-up, and a null actor is accepted.
    if (useGravity && !m_UseGravity)
        WakeUpIfSleeping(m_Actor);
    if (m_Actor != nullptr)
        m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !useGravity);
    m_UseGravity = useGravity;
}

// The actor's value wins when there is one; the field answers only until then.
float Rigidbody::GetDrag() const { return m_Actor != nullptr ? m_Actor->getLinearDamping() : m_Drag; }

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

float Rigidbody::GetAngularDrag() const { return m_Actor != nullptr ? m_Actor->getAngularDamping() : m_AngularDrag; }

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode mode)
{
    // Compared with the applied mode, because loading changes the stored one alone. If discrete is
    // applied and another mode was loaded, AwakeFromLoad's call with the stored mode still gets
    // through.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, mode != kCollisionDetectionDiscrete);
    ForEachActorCollider([mode](Collider& collider) { SetColliderCollisionDetectionMode(collider, mode); });
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    // Checks the applied copy for the same reason as the collision mode does.
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = detect;
    ForEachActorCollider([detect](Collider& collider) { SetColliderCollisionsDisabled(collider, !detect); });
}

void Rigidbody::SetInterpolation(RigidbodyInterpolation interpolation)
{
    m_Interpolate = interpolation;
    UpdateInterpolationInfo();
}

void Rigidbody::UpdateInterpolationInfo()
{
    // The record exists only while all three conditions hold, so this is called after any of them
    // changes. Going from interpolation to extrapolation keeps the existing record.
    const bool wanted = m_Interpolate != kRigidbodyInterpolateNone && m_InScene && m_Actor != nullptr;
    if (!wanted)
    {
        DeleteRigidbodyInterpolationInfo(m_InterpolationInfo);
        m_InterpolationInfo = nullptr;
    }
    else if (m_InterpolationInfo == nullptr)
        m_InterpolationInfo = CreateRigidbodyInterpolationInfo(*this);
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_Actor == nullptr)
        return;
    uint32_t flags = kColliderReportNone;
    // A stay handler outranks the others: a body with both stay and enter handlers gets the stay
    // level.
    if (MaskHasMessage(mask, kOnCollisionStayMessage))
        flags = kColliderReportStay;
    else if (MaskHasMessage(mask, kOnCollisionEnterMessage) || MaskHasMessage(mask, kOnCollisionExitMessage))
        flags = kColliderReportEnterExit;
    if (MaskHasTriggerStay(mask))
        RefreshTriggerStayForRigidbody(*this);
    physx::PxShape* batch[kReportFlagBatch];
    const physx::PxU32 total = m_Actor->getNbShapes();
    // Fetches by offset: 19 shapes are read in three rounds from 0, 8 and 16, giving 8, 8 and 3.
    for (physx::PxU32 start = 0; start < total; start += kReportFlagBatch)
    {
        const physx::PxU32 count = m_Actor->getShapes(batch, kReportFlagBatch, start);
        for (physx::PxU32 i = 0; i < count; ++i)
        {
            physx::PxFilterData data = batch[i]->getSimulationFilterData();
            // Keeps the low byte and replaces everything above it. With a flag value of 2, 0x0105
            // becomes 0x0205.
            data.word0 = (data.word0 & 0xFFu) | (flags << 8);
            batch[i]->setSimulationFilterData(data);
        }
    }
}

void Rigidbody::SyncPoseFromTransform()
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    const Transform* transform = GetGameObject().QueryTransform();
    if (transform == nullptr)
        return;
    const physx::PxTransform pose = TransformPose(*transform);
    if (m_IsKinematic)
    {
        // PhysX takes a kinematic target only for an actor in a scene. The pose is set below as
        // well, so the next step has no distance to sweep from the old place.
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_FollowsTransform = true;
    }
    m_Actor->setGlobalPose(pose, true);
}

// A kinematic body is steered by its target, while a dynamic one has its interpolation record
// marked for a reset. The actor itself is placed at once only for a teleport.
void Rigidbody::TransformChanged(bool teleport)
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    const Transform* transform = GetGameObject().QueryTransform();
    if (transform == nullptr)
        return;
    const physx::PxTransform pose = TransformPose(*transform);
    if (m_IsKinematic)
    {
        physx::PxTransform current;
        // There is no target when none was set for the coming step; the actor's present pose is
        // then the one to compare with.
        if (!m_Actor->getKinematicTarget(current))
            current = m_Actor->getGlobalPose();
        if (!PosesApproximatelyEqual(current, pose) && m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_FollowsTransform = true;
    }
    else if (m_InterpolationInfo != nullptr)
        m_InterpolationInfo->reset = 1;
    // An unchanged pose is not written, since setting it would wake the body for nothing.
    if (teleport && !PosesApproximatelyEqual(m_Actor->getGlobalPose(), pose))
        m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    const physx::PxTransform pose = m_Actor != nullptr ? m_Actor->getGlobalPose() : physx::PxTransform();
    position = Vector3f(pose.p.x, pose.p.y, pose.p.z);
    rotation = Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
}

void Rigidbody::WakeUpIfSleeping(physx::PxRigidActor* actor)
{
    physx::PxRigidDynamic* dynamic = actor != nullptr ? actor->is<physx::PxRigidDynamic>() : nullptr;
    // Sleep state has meaning only for a dynamic actor in a scene, and kinematic ones are left
    // alone. A null or static actor ends here too, so callers need no test of their own.
    if (dynamic == nullptr || dynamic->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC) || dynamic->getScene() == nullptr)
        return;
    if (dynamic->isSleeping())
        dynamic->wakeUp();
}

// The body takes over the wheel results and frees them in its destructor. A block held before is
// overwritten without being freed, so the caller must deal with it first.
void Rigidbody::SetVehicle(void* vehicle, void* wheelResults, int32_t index)
{
    m_Vehicle = vehicle;
    m_VehicleWheelResults = wheelResults;
    m_VehicleIndex = index;
}

void Rigidbody::TellVehiclesMass()
{
    if (m_Vehicle == nullptr)
        return;
    // Sends the stored mass, so m_Mass must be up to date before the call. The vehicle module or
    // this one function may be absent, and then nothing is sent.
    if (const VehiclesModuleInterface* vehicles = GetVehiclesInterface(); vehicles != nullptr && vehicles->RecomputeSprungMasses != nullptr)
        vehicles->RecomputeSprungMasses(m_Vehicle, m_Mass);
}

void RegisterClass_Rigidbody()
{
    RegisterClass<Rigidbody>({.className = "Rigidbody",
                              .module = "Physics",
                              .classID = 54,
                              .base = &Component::s_TypeRecord,
                              .initializeClass = &Rigidbody::InitializeClass});
}
MORIX_REGISTER_MODULE_CLASS(Physics, Rigidbody);
} // namespace morix

/*
 * Reads and changes a body's motion through its PhysX actor, from velocity, solver and sleep
 * settings to sweeps, pose and root motion. The state lives in the actor, so without one getters
 * give zero (identity for a rotation) and setters change nothing. Velocities pass through
 * ZeroFrozen on the way in, so a frozen world axis stays at zero. Pose changes split on
 * m_IsKinematic: a kinematic body gets a kinematic target, a dynamic one has its global pose
 * written directly. Root motion and the interface slots at the end reuse the same setters and so
 * follow the same rules.
 */
#include "Modules/Physics/Bodies/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics/Module/PhysicsConversions.h"
#include "Modules/Physics/Records/PhysicsManagerHooks.h"

namespace morix
{
namespace
{
// Both solver counts are clamped to this range: 0 goes in as 1, and 1000 as 255.
constexpr int32_t kMinSolverCount = 1;
constexpr int32_t kMaxSolverCount = 255;
// The mask of bodies on layers past the matrix: every layer but 2.
constexpr int32_t kMaskBeyondTheMatrix = -5;
constexpr float kLargestFinite = 3.4028235e38f;

// Bits 2, 4, 8 (positions) or 16, 32, 64 (rotations) zero world X, Y, Z.
physx::PxVec3 ZeroFrozen(physx::PxVec3 v, int32_t constraints, int32_t xBit)
{
    if ((constraints & xBit) != 0)
        v.x = 0.0f;
    if ((constraints & (xBit << 1)) != 0)
        v.y = 0.0f;
    if ((constraints & (xBit << 2)) != 0)
        v.z = 0.0f;
    return v;
}

void SyncForPoseGetters() { SyncPhysicsTransformsIfAutoSync(); }

// The message's integer value carries a pointer to the RootMotionData, and zero means there is
// nothing to apply. The handler is registered for Rigidbody's type record, which is what makes the
// cast of the receiver valid.
void HandleRootMotion(Object* receiver, int, const MessageData& data)
{
    if (data.value != 0)
        static_cast<Rigidbody*>(receiver)->ApplyRootMotion(*reinterpret_cast<RootMotionData*>(data.value));
}
} // namespace

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromPxVec3(m_Actor->getLinearVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

// With position X frozen, (3, 1, 0) reaches the actor as (0, 1, 0). The true argument wakes a
// sleeping actor, which would otherwise not start moving.
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setLinearVelocity(ZeroFrozen(ToPxVec3(velocity), m_Constraints, kRigidbodyFreezePositionX), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromPxVec3(m_Actor->getAngularVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setAngularVelocity(ZeroFrozen(ToPxVec3(velocity), m_Constraints, kRigidbodyFreezeRotationX), true);
}

// PhysX adds the part that comes from spin to the linear velocity, so a point away from the centre
// of mass moves differently from the body as a whole.
Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    return m_Actor != nullptr ? FromPxVec3(physx::PxRigidBodyExt::getVelocityAtPos(*m_Actor, ToPxVec3(worldPoint)))
                              : Vector3f(0.0f, 0.0f, 0.0f);
}

// The offset is added to the actor's origin in world axes and is not turned by the body's
// rotation: an actor at (10, 0, 0) with offset (0, 1, 0) is asked about (10, 1, 0).
Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& offset) const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return FromPxVec3(physx::PxRigidBodyExt::getVelocityAtPos(*m_Actor, m_Actor->getGlobalPose().p + ToPxVec3(offset)));
}

float Rigidbody::GetMaxAngularVelocity() const { return m_Actor != nullptr ? m_Actor->getMaxAngularVelocity() : 0.0f; }
void Rigidbody::SetMaxAngularVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxAngularVelocity(value);
}
float Rigidbody::GetMaxDepenetrationVelocity() const { return m_Actor != nullptr ? m_Actor->getMaxDepenetrationVelocity() : 0.0f; }
void Rigidbody::SetMaxDepenetrationVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxDepenetrationVelocity(value);
}
float Rigidbody::GetSleepThreshold() const { return m_Actor != nullptr ? m_Actor->getSleepThreshold() : 0.0f; }
void Rigidbody::SetSleepThreshold(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setSleepThreshold(value);
}

int32_t Rigidbody::GetSolverIterations() const
{
    physx::PxU32 position = 0, velocity = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(position, velocity);
    return static_cast<int32_t>(position);
}

// PhysX sets the position and velocity counts in one call, so the current pair is read first and
// the other count is written back as it was. With counts (6, 2), a call with 0 gives (1, 2).
void Rigidbody::SetSolverIterations(int32_t count)
{
    if (m_Actor == nullptr)
        return;
    physx::PxU32 position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(static_cast<physx::PxU32>(std::clamp(count, kMinSolverCount, kMaxSolverCount)), velocity);
}

int32_t Rigidbody::GetSolverVelocityIterations() const
{
    physx::PxU32 position = 0, velocity = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(position, velocity);
    return static_cast<int32_t>(velocity);
}

// The mirror of SetSolverIterations: the position count is read only to be handed back unchanged.
void Rigidbody::SetSolverVelocityIterations(int32_t count)
{
    if (m_Actor == nullptr)
        return;
    physx::PxU32 position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(position, static_cast<physx::PxU32>(std::clamp(count, kMinSolverCount, kMaxSolverCount)));
}

bool Rigidbody::IsSleeping() const { return m_Actor != nullptr && m_Actor->isSleeping(); }

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->putToSleep();
}

namespace
{
// Picks the layers a sweep of this body may hit. The layer is compared with the matrix size before
// the settings are looked at, so a layer past the matrix gets its fixed mask even when no settings
// are loaded.
int32_t SweepMask(const GameObject* gameObject)
{
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    PhysicsManagerSettings settings;
    const bool loaded = GetPhysicsManagerSettings(settings);
    if (layer >= static_cast<uint32_t>(kPhysicsLayerCount))
        return kMaskBeyondTheMatrix;
    // Without a matrix row for the layer the mask is -1, which has every bit set, so the sweep
    // filters out no layer.
    if (!loaded || settings.layerCollisionMatrix == nullptr || settings.layerCollisionMatrix->size() <= layer)
        return -1;
    return static_cast<int32_t>((*settings.layerCollisionMatrix)[layer]);
}
} // namespace

// The sweep itself is done by the physics manager's hook. When the hook or the actor is missing
// the result is false and hit keeps what the caller put in it.
bool Rigidbody::SweepTest(const Vector3f& direction, RaycastHit& hit, float maxDistance, PhysicsTriggerOption qti)
{
    const PhysicsManagerHooks* hooks = GetPhysicsManagerHooks();
    if (hooks == nullptr || hooks->sweepRigidbody == nullptr || m_Actor == nullptr)
        return false;
    return hooks->sweepRigidbody(m_Actor, direction, hit, SweepMask(GetGameObjectPtr()), qti, maxDistance);
}

// The result is a reference to a list, either the hook's own or a shared static empty one. The
// static one gives callers something valid to refer to when there is no hook or it returns null.
const dynamic_array<RaycastHit>& Rigidbody::SweepTestAll(const Vector3f& direction, float maxDistance, PhysicsTriggerOption qti)
{
    static dynamic_array<RaycastHit> s_None(kMemPhysics);
    const PhysicsManagerHooks* hooks = GetPhysicsManagerHooks();
    const dynamic_array<RaycastHit>* hits =
        hooks != nullptr && hooks->sweepRigidbodyAll != nullptr
            ? hooks->sweepRigidbodyAll(m_Actor, direction, SweepMask(GetGameObjectPtr()), qti, maxDistance)
            : nullptr;
    return hits != nullptr ? *hits : s_None;
}

// The sync can move the actor, so it has to run before the pose is read; the other way round would
// return the old position.
Vector3f Rigidbody::GetPosition() const
{
    SyncForPoseGetters();
    return m_Actor != nullptr ? FromPxVec3(m_Actor->getGlobalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf Rigidbody::GetRotation() const
{
    SyncForPoseGetters();
    return m_Actor != nullptr ? FromPxQuat(m_Actor->getGlobalPose().q) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Accepts a rotation whose length is within 0.01 of 1: length 1.005 passes, 1.02 is logged and
// refused. Callers leave the body's rotation as it was on false.
bool Rigidbody::ValidateRotation(const Quaternionf& rotation) const
{
    const float components[] = {rotation.x, rotation.y, rotation.z, rotation.w};
    bool finite = true;
    // NaN compares false with everything, so this one test turns away both NaN and infinity.
    for (const float c : components)
        finite = finite && std::fabs(c) <= kLargestFinite;
    const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w);
    if (finite && std::fabs(length - 1.0f) < 0.01f)
        return true;
    MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Rotation quaternions must be unit length.");
    return false;
}

// Replaces only the position of the kinematic target. A target already set for the coming step is
// the starting point, so a MovePosition followed by a MoveRotation ends with both changes rather
// than just the last. The caller must have checked that there is an actor, that it is kinematic
// and that it is in a scene, as PhysX demands for targets.
void Rigidbody::SetKinematicTargetPosition(const physx::PxVec3& position)
{
    physx::PxTransform target;
    if (!m_Actor->getKinematicTarget(target))
    {
        // No target is pending, so the rotation comes from the current pose, synced first so that
        // it is up to date.
        SyncForPoseGetters();
        target = m_Actor->getGlobalPose();
    }
    target.p = position;
    m_Actor->setKinematicTarget(target);
}

// The counterpart for rotation: a position set earlier for the same step survives. The quaternion
// must arrive normalised, which both callers see to.
void Rigidbody::SetKinematicTargetRotation(const physx::PxQuat& rotation)
{
    physx::PxTransform target;
    if (!m_Actor->getKinematicTarget(target))
    {
        SyncForPoseGetters();
        target = m_Actor->getGlobalPose();
    }
    target.q = rotation;
    m_Actor->setKinematicTarget(target);
}

// Teleports the body. A kinematic body in a scene gets the same position as target and as pose; a
// target left over from an earlier move could otherwise carry it elsewhere in the next step. For a
// dynamic body the interpolation data is marked for reset, so the jump is not smoothed.
void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPxVec3(position);
    if (m_IsKinematic)
    {
        if (m_InScene)
            SetKinematicTargetPosition(pose.p);
        m_FollowsTransform = false;
    }
    else if (m_InterpolationInfo != nullptr)
        m_InterpolationInfo->reset = 1;
    m_Actor->setGlobalPose(pose, true);
}

// Works like SetPosition for the rotation. A quaternion that fails ValidateRotation leaves the
// pose, the target and the flags untouched.
void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !ValidateRotation(rotation))
        return;
    physx::PxTransform pose = m_Actor->getGlobalPose();
    // The engine takes poses of unit length only: a rotation accepted within 0.01 goes in
    // normalised.
    pose.q = ToPxQuat(rotation).getNormalized();
    if (m_IsKinematic)
    {
        if (m_InScene)
            SetKinematicTargetRotation(pose.q);
        m_FollowsTransform = false;
    }
    else if (m_InterpolationInfo != nullptr)
        m_InterpolationInfo->reset = 1;
    m_Actor->setGlobalPose(pose, true);
}

// For a kinematic body only the target is set, so the body travels there in the next simulation
// step instead of jumping as with SetPosition. A dynamic body takes the new position at once and
// keeps its rotation, and its interpolation data is not reset.
void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        if (m_InScene)
            SetKinematicTargetPosition(ToPxVec3(position));
        m_FollowsTransform = false;
        return;
    }
    m_Actor->setGlobalPose(physx::PxTransform(ToPxVec3(position), m_Actor->getGlobalPose().q), true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !ValidateRotation(rotation))
        return;
    if (m_IsKinematic)
    {
        if (m_InScene)
            SetKinematicTargetRotation(ToPxQuat(rotation).getNormalized());
        m_FollowsTransform = false;
        return;
    }
    m_Actor->setGlobalPose(physx::PxTransform(m_Actor->getGlobalPose().p, ToPxQuat(rotation).getNormalized()), true);
}

// Moves the body by one frame of animation. The applied flag lives in the shared data, so once one
// call has used the motion, later calls with the same data do nothing.
void Rigidbody::ApplyRootMotion(RootMotionData& motion)
{
    if (m_Actor == nullptr || motion.applied)
        return;
    SyncForPoseGetters();
    if (m_IsKinematic)
    {
        SetPosition(FromPxVec3(m_Actor->getGlobalPose().p) + motion.deltaPosition);
        SetRotation(motion.targetRotation);
    }
    else
    {
        const physx::PxQuat q = m_Actor->getGlobalPose().q;
        const TimeManager* time = TimeManagerInstance();
        // Turns a displacement into a velocity: 0.1 units with an inverse delta of 50 gives 5
        // units per second. Without a time manager the factor is 0 and the desired velocity is
        // zero.
        const float inverseDelta = time != nullptr ? time->GetActiveTime().inverseDeltaTime : 0.0f;
        const physx::PxVec3 desired = q.rotateInv(ToPxVec3(motion.deltaPosition) * inverseDelta);
        const physx::PxVec3 current = q.rotateInv(m_Actor->getLinearVelocity());
        const float w = motion.gravityWeight;
        // Blended in the body's own axes, where only Y mixes the two sources. A weight of 1 keeps
        // the current vertical speed, 0 takes the animation's, and with 0.5, a current -4 and a
        // desired 2 give -1.
        const physx::PxVec3 local(desired.x, current.y * w + desired.y * (1.0f - w), desired.z);
        if (GetUseGravity())
            if (PhysicsManagerSettings settings; GetPhysicsManagerSettings(settings))
                AddForce(settings.gravity * (w - 1.0f), kForceModeForce);
        // The constraints name world axes, so the velocity is rotated back to world space before
        // the frozen parts are zeroed.
        m_Actor->setLinearVelocity(ZeroFrozen(q.rotate(local), m_Constraints, kRigidbodyFreezePositionX), true);
        MoveRotation(motion.targetRotation);
    }
    motion.applied = true;
}

void Rigidbody::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(&Rigidbody::s_TypeRecord, kOnAnimatorMoveBuiltinMessage, &HandleRootMotion,
                                             &pseudo_types::kRootMotionData);
}

namespace
{
// Gives null for a component of another type, so the interface functions below can be handed any
// component.
Rigidbody* AsRigidbody(Component& component)
{
    return component.IsDerivedFrom(Rigidbody::GetStaticTypeRecord()) ? static_cast<Rigidbody*>(&component) : nullptr;
}

// Each part goes through the public setter and its checks. A rotation that is not of unit length
// is refused on its own, while the position and both velocities still take effect.
void InterfaceSetRigidbodyState(Component& component, const PhysicsRigidbodyState& state)
{
    if (Rigidbody* body = AsRigidbody(component))
    {
        body->SetPosition(state.position);
        body->SetRotation(state.rotation);
        body->SetVelocity(state.velocity);
        body->SetAngularVelocity(state.angularVelocity);
    }
}

// For a component that is not a Rigidbody, out stays as the caller filled it.
void InterfaceGetRigidbodyState(Component& component, PhysicsRigidbodyState& out)
{
    if (const Rigidbody* body = AsRigidbody(component))
    {
        out.position = body->GetPosition();
        out.rotation = body->GetRotation();
        out.velocity = body->GetVelocity();
        out.angularVelocity = body->GetAngularVelocity();
    }
}

Vector3f InterfaceGetRigidbodyVelocity(Component& component)
{
    const Rigidbody* body = AsRigidbody(component);
    return body != nullptr ? body->GetVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

// Writes three slots and leaves the rest of the record alone, so other installers can fill theirs
// in any order.
void InstallRigidbodyInterfaceSlots(PhysicsModuleInterface& record)
{
    record.SetRigidbodyState = &InterfaceSetRigidbodyState;
    record.GetRigidbodyState = &InterfaceGetRigidbodyState;
    record.GetRigidbodyVelocity = &InterfaceGetRigidbodyVelocity;
}
} // namespace morix

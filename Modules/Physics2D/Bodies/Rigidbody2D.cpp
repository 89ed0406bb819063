/*
 * Keeps the settings of a 2D rigid body and mirrors them into a Box2D body that is created on an
 * active game object and destroyed on deactivation. Settings such as mass, drag and gravity scale
 * are stored clamped in the component first and then copied to the body if there is one, so they
 * survive the body. MovePosition and MoveRotation lend the body a temporary velocity and hold the
 * real one as pending until the ApplyPending calls restore it. Queries gather the attached
 * colliders from the body's fixture list and combine their answers.
 */
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2DJointHooks.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/Collider2DQueryHooks.h"
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"
#include "Modules/Physics2D/Bodies/QueryFilter2D.h"
#include "Modules/Physics2D/Materials/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/BodyOwnerHooks.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/WheelJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"

namespace morix
{
namespace
{
// While no record is set, ForEachAttachedJoint visits nothing, so joints are neither recreated nor
// destroyed from here.
UpCallSlot<const Rigidbody2DJointHooks*> s_JointHooks;

// A wheel joint with this damping and no spring or motor holds the body on its line.
constexpr float kFreezeJointDampingRatio = 0.7f;
// Gravity-scale changes smaller than this leave the body alone.
constexpr float kGravityScaleTolerance = 0.000001f;
constexpr float kSleepVelocityTolerance = 1.1920929e-7f;

// Any value other than dynamic or kinematic becomes a static body.
b2BodyType SolverType(RigidbodyType2D type)
{
    switch (type)
    {
        case kRigidbodyType2DDynamic: return b2_dynamicBody;
        case kRigidbodyType2DKinematic: return b2_kinematicBody;
        default: return b2_staticBody;
    }
}

Transform* TransformOf(const Rigidbody2D& rigidbody)
{
    return rigidbody.GetGameObjectPtr() != nullptr ? rigidbody.GetGameObject().QueryTransform() : nullptr;
}

float ClampRange(float value, float minimum, float maximum)
{
    // NaN falls to the minimum.
    if (!(value > minimum))
        return minimum;
    return value > maximum ? maximum : value;
}

float ClampMass(float mass) { return ClampRange(mass, Rigidbody2D::kMinimumMass, Rigidbody2D::kMaximumMass); }
float ClampDrag(float drag) { return ClampRange(drag, 0.0f, Rigidbody2D::kMaximumDrag); }
float ClampGravityScale(float scale) { return ClampRange(scale, -Rigidbody2D::kMaximumGravityScale, Rigidbody2D::kMaximumGravityScale); }

// A body put to sleep at once: awake flag cleared, timer, velocities, force and torque zeroed.
void SleepBody(b2Body& body) { body.SetAwake(false); }

// Translates between the solver's mass record and the component. The owner pointer is cast
// unchecked, so it has to be a Rigidbody2D, which is what CreateBody stores as the body's user
// data.
b2OwnerMass ResolveOwnerMass(void* owner, const b2ComputedMass& computed, bool)
{
    b2OwnerMass answer{};
    Vector2f center;
    static_cast<Rigidbody2D*>(owner)->ResolveMass(computed.automaticMass, answer.mass, answer.hasInertia, answer.inertia, answer.hasCenter,
                                                  center);
    answer.automatic = static_cast<Rigidbody2D*>(owner)->GetUseAutoMass();
    answer.center = b2Vec2(center.x, center.y);
    return answer;
}

void UpdateOwnerConstraints(void* owner, bool skipJoints) { static_cast<Rigidbody2D*>(owner)->UpdateConstraints(skipJoints); }

const b2BodyOwnerHooks kRigidbody2DOwnerHooks{&ResolveOwnerMass, &UpdateOwnerConstraints};

void HandleRigidbodyLayersChanged(Object* receiver, int, const MessageData&) { static_cast<Rigidbody2D*>(receiver)->OnLayersChanged(); }
} // namespace

void SetRigidbody2DJointHooks(const Rigidbody2DJointHooks* hooks) { s_JointHooks.Set(hooks); }
const Rigidbody2DJointHooks* GetRigidbody2DJointHooks() { return s_JointHooks.Get(); }

// A quaternion and its negative are the same rotation, so a negative w is flipped to keep the
// result within half a turn. For z and w both -0.7071 the flip gives 90 degrees, where the
// unflipped values would give -270. The result is in radians.
float ZAngleOfRotation(const Quaternionf& rotation)
{
    const Quaternionf q = rotation.w < 0.0f ? -rotation : rotation;
    return 2.0f * std::atan2(q.z, q.w);
}

void InstallRigidbody2DOwnerHooks() { SetBodyOwnerHooks(&kRigidbody2DOwnerHooks); }

// Only this module's own record is taken out; hooks that someone else has set since then stay in
// place.
void RemoveRigidbody2DOwnerHooks()
{
    if (GetBodyOwnerHooks() == &kRigidbody2DOwnerHooks)
        SetBodyOwnerHooks(nullptr);
}

MORIX_IMPLEMENT_TYPE_RECORD(Rigidbody2D);

Rigidbody2D::Rigidbody2D(MemoryLabel label) : Component(label) {}

// The body is gone by now (deactivation); a body left over is taken down without its colliders.
Rigidbody2D::~Rigidbody2D() { DestroyBody(kDeactivateWillDestroy); }

// Writes the fields alone. A body that already exists keeps its old values until AwakeFromLoad or
// a setter copies the new ones over.
void Rigidbody2D::Reset()
{
    Component::Reset();
    m_BodyType = kRigidbodyType2DDynamic;
    m_Simulated = true;
    m_UseFullKinematicContacts = false;
    m_UseAutoMass = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Material = 0;
    m_Interpolate = kRigidbodyInterpolation2DNone;
    m_SleepingMode = kRigidbodySleepMode2DStartAwake;
    m_CollisionDetection = kCollisionDetectionMode2DDiscrete;
    m_Constraints = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Component::CheckConsistency();
    // Selectors above their range (compared unsigned, so negative ones too) are reset.
    if (static_cast<uint32_t>(m_BodyType) > 3u)
        m_BodyType = kRigidbodyType2DDynamic;
    m_Mass = ClampMass(m_Mass);
    m_LinearDrag = ClampDrag(m_LinearDrag);
    m_AngularDrag = ClampDrag(m_AngularDrag);
    m_GravityScale = ClampGravityScale(m_GravityScale);
    if (static_cast<uint32_t>(m_Interpolate) > 2u)
        m_Interpolate = kRigidbodyInterpolation2DNone;
    if (static_cast<uint32_t>(m_SleepingMode) > 2u)
        m_SleepingMode = kRigidbodySleepMode2DStartAwake;
    if (static_cast<uint32_t>(m_CollisionDetection) > 1u)
        m_CollisionDetection = kCollisionDetectionMode2DDiscrete;
}

// Creates the body if the game object is active and has none, then pushes the stored fields into
// it. Which parts run depends on the mode bits: the block below needs the low three bits clear, a
// clone also collects its colliders, and the last block covers plain loads, clones and animated
// writes.
void Rigidbody2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Body == nullptr)
        CreateBody();

    const int32_t mode = static_cast<int32_t>(awakeMode);
    if ((mode & 7) == 0)
    {
        // The pose is not reset here, because CreateBody has just placed a new body and an
        // existing one should keep its place.
        SetSimulated(m_Simulated, false);
        // The field is passed to itself, so without force SetBodyType would see no change and
        // return before updating the colliders, constraints and parent.
        SetBodyType(m_BodyType, true);
        if (!m_UseAutoMass)
            m_Mass = ClampMass(m_Mass);
        if (m_Body != nullptr)
            m_Body->ResetMassData();
        m_LinearDrag = ClampDrag(m_LinearDrag);
        m_AngularDrag = ClampDrag(m_AngularDrag);
        if (m_Body != nullptr)
        {
            if (!m_HasPendingVelocity)
                m_Body->m_linearDamping = m_LinearDrag;
            if (!m_HasPendingAngularVelocity)
                m_Body->m_angularDamping = m_AngularDrag;
        }
        SetGravityScale(m_GravityScale);
        ResetInterpolation(true);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetSleepMode(m_SleepingMode);
        if (m_Body != nullptr)
        {
            // A body that never sleeps is woken on each such pass. The start-asleep and
            // start-awake choices are applied here only on activation, so that a later load does
            // not restart the sleep state.
            if (m_SleepingMode == kRigidbodySleepMode2DNeverSleep)
                m_Body->SetAwake(true);
            else if ((mode & kAwakeModeActivation) != 0)
            {
                if (m_SleepingMode == kRigidbodySleepMode2DStartAsleep || m_Body->GetType() == b2_staticBody)
                    SleepBody(*m_Body);
                else
                    m_Body->SetAwake(true);
            }
        }
    }

    if ((mode & kAwakeModeClone) != 0 && gameObject != nullptr)
    {
        // An instantiated copy takes the colliders of its hierarchy.
        dynamic_array<Component*> colliders(kMemTempAlloc);
        gameObject->GetComponentsInChildren(false, Collider2D::GetStaticTypeRecord(), colliders);
        for (Component* component : colliders)
            if (component->GetEnabled())
                static_cast<Collider2D*>(component)->OnRigidbodyAttached(this);
    }

    if (mode == 0 || (mode & (kAwakeModeClone | kAwakeModeAnimatedWrite)) != 0)
    {
        SetSharedMaterial(m_Material);
        RefreshAttachedColliders();
        FindParentRigidbody();
    }
}

void Rigidbody2D::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(&Rigidbody2D::s_TypeRecord, kOnLayersChangedMessage, &HandleRigidbodyLayersChanged, nullptr);
}

void Rigidbody2D::OnLayersChanged()
{
    if (m_Body != nullptr)
        m_Body->SetAwake(true);
}

// The body goes before the base class deactivates, while the game object and its transform can
// still be reached.
void Rigidbody2D::Deactivate(DeactivateOperation reason)
{
    DestroyBody(reason);
    Component::Deactivate(reason);
}

// Passes a reason of its own, so that DestroyBody discards the joints' state yet still lets the
// colliders of an active object move to another body. A later Deactivate finds no body and returns
// at once.
void Rigidbody2D::WillDestroyComponent()
{
    DestroyBody(kDeactivateComponentDestroyed);
    Component::WillDestroyComponent();
}

b2Body* Rigidbody2D::GetGroundBody() const { return physics2d_world::GroundBody(); }

// Visits each attached collider through its instance id. The work may destroy fixtures or whole
// colliders, which would invalidate the solver's list and raw pointers, so the ids are collected
// first and any that no longer resolve to a collider are skipped.
template<class Work>
void Rigidbody2D::ForEachAttachedCollider(Work work) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (Collider2D* collider : colliders)
        ids.push_back(collider->GetInstanceID());
    for (InstanceID id : ids)
    {
        Object* object = InstanceIDToObject(id, false);
        if (object != nullptr && object->IsDerivedFrom(Collider2D::GetStaticTypeRecord()))
            work(*static_cast<Collider2D*>(object));
    }
}

// Does nothing if a body exists or there is no solver world. The position-freezing joints are not
// made here: they need the finished body and come from UpdateConstraints.
void Rigidbody2D::CreateBody()
{
    b2World* solverWorld = physics2d_world::SolverWorld();
    if (m_Body != nullptr || solverWorld == nullptr)
        return;
    b2BodyDef def;
    def.type = SolverType(m_BodyType);
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.gravityScale = m_GravityScale;
    def.fixedRotation = GetFreezeRotation();
    def.bullet = m_CollisionDetection == kCollisionDetectionMode2DContinuous;
    def.active = m_Simulated;
    def.userData = this;
    // A static body has no motion to simulate, so it starts asleep whatever the sleep mode says.
    if (IsStatic())
    {
        def.allowSleep = true;
        def.awake = false;
    }
    else
    {
        def.allowSleep = m_SleepingMode != kRigidbodySleepMode2DNeverSleep;
        def.awake = m_SleepingMode != kRigidbodySleepMode2DStartAsleep;
    }
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = TransformOf(*this);
    // Without an active object and a transform, the body keeps the definition's default pose.
    // Otherwise the transform gives x, y and the z angle, and the full 3D pose is remembered as
    // the last written one.
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && transform != nullptr)
    {
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        def.position = b2Vec2(position.x, position.y);
        def.angle = ZAngleOfRotation(rotation);
        m_LastWrittenPose = RigidbodyPose2D{position, rotation};
    }
    // The pointer is stored before the calls that follow, since they and the code they call back
    // into work through m_Body.
    m_Body = solverWorld->CreateBody(&def);
    m_Body->ResetMassData();
    ResetInterpolation(true);
    physics2d_world::AddRigidbody(*this);
    physics2d_world::AddRigidbodyTransformInterest(*this);
    FindParentRigidbody();
}

// Clears both pointers even when there is no body or world to destroy the joints in, so a repeated
// call finds nothing left to do.
void Rigidbody2D::DestroyFreezeJoints()
{
    b2World* solverWorld = m_Body != nullptr ? m_Body->GetWorld() : nullptr;
    for (b2Joint** joint : {&m_FreezePositionXJoint, &m_FreezePositionYJoint})
    {
        if (*joint != nullptr && solverWorld != nullptr)
            solverWorld->DestroyJoint(*joint);
        *joint = nullptr;
    }
}

// Collects instance ids before doing the work, because destroying or recreating a joint unlinks
// its edge from the very list the loop walks. Objects that are gone or are not joints by then are
// skipped.
template<class Work>
void Rigidbody2D::ForEachAttachedJoint(Work work) const
{
    const Rigidbody2DJointHooks* hooks = s_JointHooks.Get();
    if (m_Body == nullptr || hooks == nullptr)
        return;
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // The freeze joints carry no user data; every other joint belongs to a joint component.
    for (b2JointEdge* edge = m_Body->GetJointList(); edge != nullptr; edge = edge->next)
        if (const void* joint = edge->joint->GetUserData())
            ids.push_back(hooks->instanceID(joint));
    for (InstanceID id : ids)
    {
        Object* object = InstanceIDToObject(id, false);
        if (object != nullptr && object->IsDerivedFrom(hooks->typeRecord()))
            work(*hooks, *object);
    }
}

void Rigidbody2D::RefreshAttachedJoints()
{
    ForEachAttachedJoint([](const Rigidbody2DJointHooks& hooks, Object& joint) { hooks.recreate(joint, false); });
}

// Takes things down in the order joints, colliders, freeze joints, body, because destroying a
// Box2D body also destroys the joints and fixtures still on it and would leave their components
// with dangling pointers. Without a body it returns at once, so several teardown calls may each
// reach it.
void Rigidbody2D::DestroyBody(DeactivateOperation reason)
{
    if (m_Body == nullptr)
        return;
    // The joints go before the body that the solver would take them down with.
    const bool discardJointState = reason == kDeactivateComponentDestroyed || reason == kDeactivateWillDestroy;
    ForEachAttachedJoint(
        [discardJointState](const Rigidbody2DJointHooks& hooks, Object& joint) { hooks.destroy(joint, discardJointState); });
    if (m_Body->GetFixtureList() != nullptr)
    {
        // Only this component goes: the colliders move to the next body up or the ground.
        GameObject* gameObject = GetGameObjectPtr();
        // If only the component is removed from an active object, each collider rebuilds with this
        // rigidbody excluded. If the object is inactive, or the reason is kDeactivateWillDestroy,
        // the fixtures are destroyed instead.
        const bool onlyThisGoes = gameObject != nullptr && gameObject->IsActiveInHierarchy() && reason != kDeactivateWillDestroy;
        ForEachAttachedCollider([&](Collider2D& collider) {
            if (onlyThisGoes)
                collider.RecreateFixtures(this);
            else
                collider.DestroyFixtures(kColliderDestroyDeactivation, reason != kDeactivateWillDestroy);
        });
    }
    // m_Body is tested again after the joint and collider work, since that work runs code outside
    // this method.
    if (m_Body != nullptr)
    {
        m_Body->SetFixedRotation(GetFreezeRotation());
        DestroyFreezeJoints();
    }
    if (m_Body != nullptr && m_Body->GetWorld() != nullptr)
        m_Body->GetWorld()->DestroyBody(m_Body);
    // Cleared before the world's lists drop this rigidbody, so nothing called from there can reach
    // the destroyed body.
    m_Body = nullptr;
    physics2d_world::RemoveRigidbody(*this);
    physics2d_world::RemoveRigidbodyTransformInterest(*this);
    m_ParentRigidbody = nullptr;
    m_InterpolationValid = false;
}

// Drops the pointers without any solver call, unlike DestroyBody. The body, its joints and its
// fixtures are left alone, so this fits only where the solver objects are dealt with elsewhere.
void Rigidbody2D::ForgetBody()
{
    physics2d_world::RemoveRigidbody(*this);
    m_Body = nullptr;
    m_FreezePositionXJoint = nullptr;
    m_FreezePositionYJoint = nullptr;
    m_ParentRigidbody = nullptr;
    m_InterpolationValid = false;
}

// The field changes even without a body, and CreateBody picks it up later. With a body the order
// matters: the colliders rebuild under the new type, the solver type follows, and only then are
// held velocities, constraints and the parent worked out from it.
void Rigidbody2D::SetBodyType(RigidbodyType2D type, bool force)
{
    const RigidbodyType2D previous = m_BodyType;
    m_BodyType = type;
    if (m_Body == nullptr || (type == previous && !force))
        return;
    // The colliders rebuild so that densities and filtering follow the new type.
    ForEachAttachedCollider([](Collider2D& collider) { collider.RecreateFixtures(nullptr); });
    if (m_Body == nullptr)
        return;
    m_Body->SetType(SolverType(type));
    ResetInterpolation(true);
    // Runs after SetType because it tests the new solver type: a body that has just become static
    // gets its damping back but not the held velocity.
    ApplyPendingVelocity();
    ApplyPendingAngularVelocity();
    UpdateConstraints(false);
    RefreshAttachedColliders();
    FindParentRigidbody();
}

void Rigidbody2D::SetInterpolation(RigidbodyInterpolation2D interpolation)
{
    const bool changed = interpolation != m_Interpolate;
    m_Interpolate = interpolation;
    ResetInterpolation(true);
    // The world rebuilds its interpolation list from the buckets in its next step.
    if (changed && m_Body != nullptr)
        physics2d_world::AddRigidbody(*this);
}

// With resetPose, a body returning to the simulation first ends pending moves and takes its
// transform's pose. The pose is set before activation because Box2D creates the broad-phase
// entries on activation, at the pose the body has then.
void Rigidbody2D::SetSimulated(bool simulated, bool resetPose)
{
    m_Simulated = simulated;
    if (m_Body == nullptr)
        return;
    if (simulated && resetPose)
    {
        ResetInterpolation(true);
        ApplyPendingVelocity();
        ApplyPendingAngularVelocity();
        if (Transform* transform = TransformOf(*this))
        {
            const Vector3f position = transform->GetPosition();
            m_Body->SetTransform(b2Vec2(position.x, position.y), ZAngleOfRotation(transform->GetRotation()));
        }
    }
    m_Body->SetActive(simulated);
}

void Rigidbody2D::SetUseFullKinematicContacts(bool use)
{
    m_UseFullKinematicContacts = use;
    ForEachAttachedCollider([](Collider2D& collider) { collider.RecreateFixtures(nullptr); });
    RefreshAttachedColliders();
}

// With a body, ResetMassData recalculates the mass and ResolveMass writes an automatic one into
// m_Mass. Switching automatic mass off therefore carries on with the last computed value, not the
// one set before.
void Rigidbody2D::SetUseAutoMass(bool use)
{
    m_UseAutoMass = use;
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

// Refused under automatic mass, as ResolveMass would overwrite the value at the next calculation.
void Rigidbody2D::SetMass(float mass)
{
    if (m_UseAutoMass)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Mass cannot be set on the rigid-body when it is using auto-mass.");
        return;
    }
    m_Mass = ClampMass(mass);
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

// While a MovePosition is pending the body's damping is held at 0, so only the field changes here;
// ApplyPendingVelocity copies it to the body afterwards.
void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = ClampDrag(drag);
    if (m_Body != nullptr && !m_HasPendingVelocity)
        m_Body->m_linearDamping = m_LinearDrag;
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampDrag(drag);
    if (m_Body != nullptr && !m_HasPendingAngularVelocity)
        m_Body->m_angularDamping = m_AngularDrag;
}

// The field takes any change, but the body is touched only when the difference exceeds the
// tolerance. A new scale of 0 does not wake a sleeping body, since it adds no force that could
// move it.
void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampGravityScale(scale);
    if (m_Body == nullptr || std::fabs(m_Body->m_gravityScale - m_GravityScale) <= kGravityScaleTolerance)
        return;
    m_Body->m_gravityScale = m_GravityScale;
    if (m_GravityScale != 0.0f)
        m_Body->SetAwake(true);
}

void Rigidbody2D::WarnIfStaticConstraints()
{
    if (m_Constraints != 0 && IsStatic())
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Cannot use 'constraints' on a static body.");
}

// An unchanged mask returns early, which saves destroying and recreating the joints. The warning
// comes last and does not undo the change: the mask stays stored on a static body, though without
// joints.
void Rigidbody2D::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    UpdateConstraints(false);
    WarnIfStaticConstraints();
}

// Changes the rotation bit alone, so frozen positions keep their bits.
void Rigidbody2D::SetFreezeRotation(bool freeze)
{
    if (freeze == GetFreezeRotation())
        return;
    if (freeze)
        m_Constraints |= kRigidbodyConstraints2DFreezeRotation;
    else
        m_Constraints &= ~kRigidbodyConstraints2DFreezeRotation;
    // Clearing goes through the solver's flag first; either way the joints are rebuilt.
    if (m_Body != nullptr && !freeze)
        m_Body->SetFixedRotation(false);
    UpdateConstraints(false);
    WarnIfStaticConstraints();
}

// The two start modes allow automatic sleep and differ in the start-asleep flag; the remaining
// mode clears both flags and wakes the body. Choosing the start-asleep mode sends a body to sleep
// at once only if it is practically at rest, so a moving one is not stopped.
void Rigidbody2D::SetSleepMode(RigidbodySleepMode2D mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    b2Body& body = *m_Body;
    if (mode == kRigidbodySleepMode2DStartAwake || mode == kRigidbodySleepMode2DStartAsleep)
    {
        body.m_flags |= b2Body::e_autoSleepFlag;
        if (mode == kRigidbodySleepMode2DStartAsleep)
        {
            // New contacts alone do not wake it.
            body.m_flags |= b2Body::e_startAsleepFlag;
            const b2Vec2& velocity = body.GetLinearVelocity();
            if (b2Dot(velocity, velocity) < kSleepVelocityTolerance && std::fabs(body.GetAngularVelocity()) < kSleepVelocityTolerance)
                SleepBody(body);
        }
        else
            body.m_flags &= ~b2Body::e_startAsleepFlag;
        return;
    }
    body.m_flags &= ~(b2Body::e_autoSleepFlag | b2Body::e_startAsleepFlag);
    // The wake rule: a static body loses its awake flag and velocities instead.
    body.SetAwake(true);
}

// In Box2D the bullet flag also sweeps the body against other dynamic bodies, not just static
// ones, which costs more time per step.
void Rigidbody2D::SetCollisionDetectionMode(CollisionDetectionMode2D mode)
{
    m_CollisionDetection = mode;
    if (m_Body == nullptr)
        return;
    if (mode == kCollisionDetectionMode2DContinuous)
        m_Body->m_flags |= b2Body::e_bulletFlag;
    else
        m_Body->m_flags &= ~b2Body::e_bulletFlag;
}

void Rigidbody2D::SetSharedMaterial(InstanceID material)
{
    m_Material = material;
    ForEachAttachedCollider([](Collider2D& collider) { collider.UpdateMaterialProperties(); });
}

// Without a body the value is dropped rather than stored. With one it is kept as an override,
// which ResolveMass hands out at each later mass calculation.
void Rigidbody2D::SetCenterOfMass(const Vector2f& center)
{
    if (m_Body == nullptr)
        return;
    m_HasCenterOfMass = true;
    m_CenterOfMass = center;
    m_Body->ResetMassData();
}

// Like the centre of mass, ignored without a body. The limits are those of the mass, so zero,
// negative and NaN values become the minimum mass.
void Rigidbody2D::SetInertia(float inertia)
{
    if (m_Body == nullptr)
        return;
    m_Inertia = ClampMass(inertia);
    m_HasInertia = true;
    m_Body->ResetMassData();
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (m_Body == nullptr || IsStatic())
        return Vector2f();
    return Vector2f(m_Body->GetLocalCenter().x, m_Body->GetLocalCenter().y);
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    if (m_Body == nullptr || IsStatic())
        return Vector2f();
    return Vector2f(m_Body->GetWorldCenter().x, m_Body->GetWorldCenter().y);
}

// An inertia set by hand is returned as stored; otherwise the value the solver computed is read
// from the body.
float Rigidbody2D::GetInertia() const
{
    if (m_Body == nullptr || IsStatic())
        return 0.0f;
    return m_HasInertia ? m_Inertia : m_Body->m_I;
}

// Answers the solver's mass calculation and has a side effect: under automatic mass the computed
// value replaces m_Mass, so the stored mass follows the colliders. The flags tell the solver
// whether inertia and centre are overrides or should be its own.
void Rigidbody2D::ResolveMass(float computedAutomaticMass, float& mass, bool& hasInertia, float& inertia, bool& hasCenter, Vector2f& center)
{
    if (m_UseAutoMass)
        m_Mass = computedAutomaticMass;
    mass = m_Mass;
    hasInertia = m_HasInertia;
    inertia = m_Inertia;
    hasCenter = m_HasCenterOfMass;
    center = m_CenterOfMass;
}

// Rebuilds the constraints from scratch: the rotation flag goes to the body, the old joints go,
// and new ones are made for the frozen axes. With skipJoints it stops after the removal. Static
// bodies and a missing ground body also end up without joints.
void Rigidbody2D::UpdateConstraints(bool skipJoints)
{
    if (m_Body == nullptr)
        return;
    m_Body->SetFixedRotation(GetFreezeRotation());
    DestroyFreezeJoints();
    if (skipJoints || IsStatic() || m_Body == nullptr)
        return;
    b2Body* ground = GetGroundBody();
    b2World* solverWorld = m_Body->GetWorld();
    if (ground == nullptr || solverWorld == nullptr)
        return;
    const auto make = [&](const b2Vec2& freeAxis) {
        b2WheelJointDef def;
        // The line runs through the centre of mass as it is now, so the body is held at the place
        // it has at this call.
        def.Initialize(ground, m_Body, m_Body->GetWorldCenter(), freeAxis);
        // The body keeps colliding with the ground body's colliders.
        def.collideConnected = true;
        def.enableMotor = false;
        def.maxMotorTorque = 0.0f;
        def.motorSpeed = 0.0f;
        def.frequencyHz = 0.0f;
        def.dampingRatio = kFreezeJointDampingRatio;
        def.userData = nullptr;
        return solverWorld->CreateJoint(&def);
    };
    // The axis passed is the one that stays free: freezing x leaves movement along (0, 1). With
    // both bits set the two joints together pin the body in x and y.
    if ((m_Constraints & kRigidbodyConstraints2DFreezePositionX) != 0)
        m_FreezePositionXJoint = make(b2Vec2(0.0f, 1.0f));
    if ((m_Constraints & kRigidbodyConstraints2DFreezePositionY) != 0)
        m_FreezePositionYJoint = make(b2Vec2(1.0f, 0.0f));
}

// During a pending MovePosition the body carries only the velocity of that move, so the held real
// velocity is returned instead.
Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr || IsStatic())
        return Vector2f();
    if (m_HasPendingVelocity)
        return m_PendingVelocity;
    const b2Vec2& velocity = m_Body->GetLinearVelocity();
    return Vector2f(velocity.x, velocity.y);
}

// Both the pending and the solver's value are in radians per second; the result is in degrees per
// second.
float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr || IsStatic())
        return 0.0f;
    return (m_HasPendingAngularVelocity ? m_PendingAngularVelocity : m_Body->GetAngularVelocity()) * kPhysics2DRadiansToDegrees;
}

bool Rigidbody2D::IsSleeping() const { return m_Body != nullptr && !m_Body->IsAwake(); }

// A static body is put to sleep even when asked to wake, as it must not take part as a moving one.
void Rigidbody2D::SetSleeping(bool sleep)
{
    if (m_Body == nullptr)
        return;
    if (sleep || m_Body->GetType() == b2_staticBody)
        SleepBody(*m_Body);
    else
        m_Body->SetAwake(true);
}

// Finds the nearest ancestor with a rigidbody, starting one level above this object, whether or
// not that ancestor is active. A static body gets no parent.
void Rigidbody2D::FindParentRigidbody(const Rigidbody2D* exclude)
{
    m_ParentRigidbody = nullptr;
    if (IsStatic())
        return;
    Transform* transform = TransformOf(*this);
    for (Transform* ancestor = transform != nullptr ? transform->GetParent() : nullptr; ancestor != nullptr;
         ancestor = ancestor->GetParent())
    {
        GameObject* gameObject = ancestor->GetGameObjectPtr();
        Rigidbody2D* parent = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody2D>() : nullptr;
        if (parent != nullptr && parent != exclude)
        {
            m_ParentRigidbody = parent;
            return;
        }
    }
}

// Starts at the object itself, unlike FindParentRigidbody, and passes over rigidbodies on inactive
// objects. The excluded one is skipped too, so that colliders of a rigidbody being removed find
// the next one up. Null means that none was found.
Rigidbody2D* Rigidbody2D::FindAttachedRigidbody(const GameObject& gameObject, const Rigidbody2D* exclude)
{
    for (Transform* transform = gameObject.QueryTransform(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        Rigidbody2D* rigidbody = owner != nullptr ? owner->QueryComponent<Rigidbody2D>() : nullptr;
        if (rigidbody != nullptr && rigidbody != exclude && owner->IsActiveInHierarchy())
            return rigidbody;
    }
    return nullptr;
}

// Appends to the caller's array without clearing it and returns only the number added. Colliders
// without fixtures on this body do not appear.
int Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& colliders) const
{
    if (m_Body == nullptr)
        return 0;
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        if (Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData()))
            found.push_back(collider);
    // One collider may own several fixtures, so duplicates have to go, and unique removes only
    // neighbours. Fixtures of A, B, A sort to A, A, B and give a count of 2. The order is by
    // address and carries no meaning.
    std::sort(found.begin(), found.end());
    Collider2D** end = std::unique(found.begin(), found.end());
    const int count = static_cast<int>(end - found.begin());
    for (Collider2D** it = found.begin(); it != end; ++it)
        colliders.push_back(*it);
    return count;
}

int Rigidbody2D::GetAttachedColliderCount() const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    return GetAttachedColliders(colliders);
}

// Reapplies the settings of enabled colliders that have shapes and are not used by an effector.
// Skipped colliders still count, so a body with any collider is woken at the end.
void Rigidbody2D::RefreshAttachedColliders()
{
    if (m_Body == nullptr)
        return;
    int count = 0;
    ForEachAttachedCollider([&](Collider2D& collider) {
        ++count;
        if (!collider.GetEnabled() || collider.GetUsedByEffector() || collider.GetShapeCount() == 0)
            return;
        collider.RefreshFixtures();
        // Waking the static body itself would not rouse what rests on it, so the touching bodies
        // are woken through each collider.
        if (IsStatic())
            collider.WakeTouchingBodies();
    });
    if (count > 0 && m_Body != nullptr)
        m_Body->SetAwake(true);
}

// The last pose becomes the start of the next blend. Until m_CurrentPose is written again, both
// ends are equal and the blend shows no movement.
void Rigidbody2D::SaveInterpolationPose()
{
    m_PreviousPose = m_CurrentPose;
    m_InterpolationValid = true;
}

// Ends the current blend. With resetPoses the previous, current and last written poses all take
// the transform's pose, so no later blend starts from an outdated place.
void Rigidbody2D::ResetInterpolation(bool resetPoses)
{
    m_InterpolationValid = false;
    if (!resetPoses)
        return;
    if (Transform* transform = TransformOf(*this))
    {
        const RigidbodyPose2D pose{transform->GetPosition(), transform->GetRotation()};
        m_PreviousPose = pose;
        m_CurrentPose = pose;
        m_LastWrittenPose = pose;
    }
}

// Ends a MovePosition: the velocity held since before the move returns to the body along with its
// normal damping. The flag is cleared even without a body, so an old velocity cannot turn up on
// the next one.
void Rigidbody2D::ApplyPendingVelocity()
{
    if (!m_HasPendingVelocity)
        return;
    m_HasPendingVelocity = false;
    if (m_Body == nullptr)
        return;
    if (m_Body->GetType() != b2_staticBody)
        m_Body->SetLinearVelocity(b2Vec2(m_PendingVelocity.x, m_PendingVelocity.y));
    m_Body->m_linearDamping = m_LinearDrag;
}

void Rigidbody2D::ApplyPendingAngularVelocity()
{
    if (!m_HasPendingAngularVelocity)
        return;
    m_HasPendingAngularVelocity = false;
    if (m_Body == nullptr)
        return;
    // Held in radians per second.
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(m_PendingAngularVelocity);
    m_Body->m_angularDamping = m_AngularDrag;
}

// Puts the body at the origin with angle 0 and no motion. The joints are recreated last, so that
// they are built from the new pose.
void Rigidbody2D::ResetBodyPose()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!m_Body->IsFixedRotation())
            m_Body->SetAngularVelocity(0.0f);
    }
    RefreshAttachedJoints();
}

// Turns two retired booleans into the current fields. Version 1 data passes through both blocks,
// versions 2 and 3 only through the second. The DidReadLastField tests keep a field missing from
// the data from overwriting what has already been read.
template<class TransferFunction>
void Rigidbody2D::UpgradeOldFields(TransferFunction& transfer)
{
    // Fields the old data lacks leave the current values.
    if (transfer.IsStoredVersionAtMost(1))
    {
        bool fixedAngle = GetFreezeRotation();
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        if (transfer.DidReadLastField())
        {
            if (fixedAngle)
                m_Constraints |= kRigidbodyConstraints2DFreezeRotation;
            else
                m_Constraints &= ~kRigidbodyConstraints2DFreezeRotation;
        }
    }
    if (transfer.IsStoredVersionAtMost(3))
    {
        bool isKinematic = false;
        transfer.Transfer(isKinematic, "m_IsKinematic");
        if (transfer.DidReadLastField())
            m_BodyType = isKinematic ? kRigidbodyType2DKinematic : kRigidbodyType2DDynamic;
    }
}

// The selectors travel as 32-bit integers through local copies, which go back into the fields only
// when reading. Passes that remap references touch the material alone, the one object reference
// here. The call order is the stored layout, so moving a line changes the format.
template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kVersion);
    PhysicsMaterial2DReference material;
    material.instanceID = m_Material;
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        transfer.Transfer(material, "m_Material");
    else
    {
        int32_t bodyType = m_BodyType;
        int32_t interpolate = m_Interpolate;
        int32_t sleepingMode = m_SleepingMode;
        int32_t collisionDetection = m_CollisionDetection;
        transfer.Transfer(bodyType, "m_BodyType", kMetaFlagNotAnimatable);
        transfer.Transfer(m_Simulated, "m_Simulated");
        transfer.Transfer(m_UseFullKinematicContacts, "m_UseFullKinematicContacts");
        transfer.Transfer(m_UseAutoMass, "m_UseAutoMass");
        transfer.Align();
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_LinearDrag, "m_LinearDrag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
        transfer.Transfer(m_GravityScale, "m_GravityScale");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(interpolate, "m_Interpolate");
        transfer.Transfer(sleepingMode, "m_SleepingMode");
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
        transfer.Transfer(m_Constraints, "m_Constraints", kMetaFlagNotAnimatable | kMetaFlagLayerMaskBits);
        if constexpr (TransferFunction::IsReading())
        {
            m_BodyType = static_cast<RigidbodyType2D>(bodyType);
            m_Interpolate = static_cast<RigidbodyInterpolation2D>(interpolate);
            m_SleepingMode = static_cast<RigidbodySleepMode2D>(sleepingMode);
            m_CollisionDetection = static_cast<CollisionDetectionMode2D>(collisionDetection);
        }
        // Runs after the body type and constraints have been assigned, since values from old data
        // must replace the defaults just stored.
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            UpgradeOldFields(transfer);
    }
    if constexpr (TransferFunction::IsReading() || kIsReferenceRemapKind<TransferFunction>)
        m_Material = material.instanceID;
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Rigidbody2D);

void RegisterClass_Rigidbody2D()
{
    RegisterClass<Rigidbody2D>({.className = "Rigidbody2D",
                                .module = "Physics2D",
                                .classID = 50,
                                .base = &Component::s_TypeRecord,
                                .initializeClass = &Rigidbody2D::InitializeClass});
}
} // namespace morix

namespace morix
{
namespace
{
constexpr float kMaximumPoseValue = 1000000.0f;

// fmax returns its other argument for a NaN, so a NaN becomes -1000000 rather than reaching the
// solver. A value of 2000000 becomes 1000000.
float ClampPose(float value) { return std::fmin(std::fmax(value, -kMaximumPoseValue), kMaximumPoseValue); }

// The wake rule: a non-static body wakes, a static one sleeps with its motion zeroed.
void WakeBody(b2Body& body)
{
    if (body.GetType() == b2_staticBody)
        body.SetAwake(false);
    else
        body.SetAwake(true);
}

// Falls back to 0.02 seconds without a time manager, so the divisions in MovePosition and
// MoveRotation still have a step.
float FixedDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

// Brings changed transforms into the bodies before a pose is read; otherwise a transform moved
// earlier in the same frame would still show its old place.
void SyncFirst() { physics2d_world::SyncTransformsIfAuto(); }

// The z component of the cross product: positive when b points counter-clockwise of a.
float PerpDot(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
} // namespace

Vector2f Rigidbody2D::GetPosition() const
{
    if (m_Body != nullptr)
    {
        SyncFirst();
        return Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
    }
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    return transform != nullptr ? Vector2f(transform->GetPosition().x, transform->GetPosition().y) : Vector2f();
}

// A teleport: the body takes the clamped place at once, a pending MovePosition ends with its old
// velocity restored, and the interpolation is invalidated so that no blend is drawn across the
// jump.
void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(ClampPose(position.x), ClampPose(position.y)), m_Body->GetAngle());
    WakeBody(*m_Body);
    ApplyPendingVelocity();
    m_InterpolationValid = false;
}

// The body's angle is not wrapped, so two full turns read as 720 degrees. The transform fallback
// lies between -180 and 180.
float Rigidbody2D::GetRotation() const
{
    if (m_Body != nullptr)
    {
        SyncFirst();
        return m_Body->GetAngle() * kPhysics2DRadiansToDegrees;
    }
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    return transform != nullptr ? ZAngleOfRotation(transform->GetRotation()) * kPhysics2DRadiansToDegrees : 0.0f;
}

void Rigidbody2D::SetRotation(float degrees)
{
    if (m_Body == nullptr)
        return;
    // The clamp applies to the degrees, before they are converted to radians.
    m_Body->SetTransform(m_Body->GetPosition(), ClampPose(degrees) * kPhysics2DDegreesToRadians);
    WakeBody(*m_Body);
    ApplyPendingAngularVelocity();
    m_InterpolationValid = false;
}

// While a MovePosition is pending the new value only replaces the held one, so the move still
// arrives and the velocity takes effect afterwards. A zero velocity does not wake the body.
void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (IsStatic())
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Cannot use 'velocity' on a static body.");
        return;
    }
    if (m_Body == nullptr)
        return;
    if (m_HasPendingVelocity)
    {
        m_PendingVelocity = velocity;
        return;
    }
    if (m_Body->GetType() == b2_staticBody)
        return;
    m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
    if (velocity.x != 0.0f || velocity.y != 0.0f)
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (IsStatic())
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Cannot use 'angularVelocity' on a static body.");
        return;
    }
    if (m_Body == nullptr)
        return;
    const float radians = degreesPerSecond * kPhysics2DDegreesToRadians;
    if (m_HasPendingAngularVelocity)
    {
        m_PendingAngularVelocity = radians;
        return;
    }
    // The solver's own type is tested as well as the component's, and a body with frozen rotation
    // takes no spin.
    if (m_Body->GetType() == b2_staticBody || m_Body->IsFixedRotation())
        return;
    m_Body->SetAngularVelocity(radians);
    if (radians != 0.0f)
        m_Body->SetAwake(true);
}

// Moves by velocity rather than by teleport, choosing the speed that covers the distance in one
// fixed step. From (1, 0) to (2, 0) with a step of 0.02 that is 50 units per second.
void Rigidbody2D::MovePosition(const Vector2f& target)
{
    if (IsStatic())
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Cannot use 'MovePosition' on a static body.");
        return;
    }
    if (m_Body == nullptr)
        return;
    SyncFirst();
    const float step = FixedDeltaTime();
    const b2Vec2 origin = m_Body->GetPosition();
    const b2Vec2 velocity((target.x - origin.x) / step, (target.y - origin.y) / step);
    // Saved only on the first call. A second MovePosition before the restore would otherwise save
    // the temporary velocity as the real one.
    if (!m_HasPendingVelocity)
        m_PendingVelocity = Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(velocity);
        if (velocity.x != 0.0f || velocity.y != 0.0f)
            m_Body->SetAwake(true);
    }
    // Damping would slow the body within the step and leave it short of the target;
    // ApplyPendingVelocity brings the drag back.
    m_Body->m_linearDamping = 0.0f;
    m_HasPendingVelocity = true;
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (IsStatic())
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Cannot use 'MoveRotation' on a static body.");
        return;
    }
    if (m_Body == nullptr)
        return;
    SyncFirst();
    const float difference = degrees * kPhysics2DDegreesToRadians - m_Body->GetAngle();
    // Wraps the difference to the shorter way round. From 350 to 10 degrees the raw difference is
    // -340 and the wrapped one 20, which a step of 0.02 turns into 1000 degrees per second.
    const float turn = std::atan2(std::sin(difference), std::cos(difference));
    if (!m_HasPendingAngularVelocity)
        m_PendingAngularVelocity = m_Body->GetAngularVelocity();
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
    {
        const float angularVelocity = turn / FixedDeltaTime();
        m_Body->SetAngularVelocity(angularVelocity);
        if (angularVelocity != 0.0f)
            m_Body->SetAwake(true);
    }
    m_Body->m_angularDamping = 0.0f;
    m_HasPendingAngularVelocity = true;
}

// Both the component and the solver body have to be dynamic, so a body that SetDragBehaviour has
// made kinematic ignores forces. A force is added up for the solver's next step; an impulse
// changes the velocity at once by impulse over mass, so (4, 0) on mass 2 adds 2 to x.
void Rigidbody2D::AddForce(const Vector2f& force, ForceMode2D mode)
{
    if (m_Body == nullptr || m_BodyType != kRigidbodyType2DDynamic || m_Body->GetType() != b2_dynamicBody)
        return;
    m_Body->SetAwake(true);
    if (mode == kForceMode2DForce)
        m_Body->m_force += b2Vec2(force.x, force.y);
    else
        m_Body->SetLinearVelocity(m_Body->GetLinearVelocity() + m_Body->m_invMass * b2Vec2(force.x, force.y));
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, ForceMode2D mode)
{
    if (m_Body == nullptr)
        return;
    // Only the rotation is applied, as a force is a direction and must not be shifted by the
    // body's position.
    const b2Vec2 world = b2Mul(m_Body->GetTransform().q, b2Vec2(force.x, force.y));
    AddForce(Vector2f(world.x, world.y), mode);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, ForceMode2D mode)
{
    if (m_Body == nullptr || m_BodyType != kRigidbodyType2DDynamic || m_Body->GetType() != b2_dynamicBody)
        return;
    m_Body->SetAwake(true);
    const b2Vec2& centre = m_Body->GetWorldCenter();
    // Lever arm from the centre of mass crossed with the force. A force (0, 3) at one unit to the
    // right of the centre gives a torque of 3, counter-clockwise, and a force through the centre
    // gives none.
    const float torque = PerpDot(Vector2f(position.x - centre.x, position.y - centre.y), force);
    if (mode == kForceMode2DForce)
    {
        m_Body->m_force += b2Vec2(force.x, force.y);
        m_Body->m_torque += torque;
        return;
    }
    m_Body->SetLinearVelocity(m_Body->GetLinearVelocity() + m_Body->m_invMass * b2Vec2(force.x, force.y));
    m_Body->SetAngularVelocity(m_Body->GetAngularVelocity() + m_Body->m_invI * torque);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode)
{
    if (m_Body == nullptr || m_BodyType != kRigidbodyType2DDynamic || m_Body->GetType() != b2_dynamicBody)
        return;
    m_Body->SetAwake(true);
    if (mode == kForceMode2DForce)
        m_Body->m_torque += torque;
    else
        m_Body->SetAngularVelocity(m_Body->GetAngularVelocity() + m_Body->m_invI * torque);
}

// Takes a world point into the body's local space, and GetRelativePoint is its inverse. Without a
// body both return (0, 0), not the input.
Vector2f Rigidbody2D::GetPoint(const Vector2f& point) const
{
    if (m_Body == nullptr)
        return Vector2f();
    SyncFirst();
    const b2Vec2 local = b2MulT(m_Body->GetTransform(), b2Vec2(point.x, point.y));
    return Vector2f(local.x, local.y);
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& relativePoint) const
{
    if (m_Body == nullptr)
        return Vector2f();
    SyncFirst();
    const b2Vec2 world = b2Mul(m_Body->GetTransform(), b2Vec2(relativePoint.x, relativePoint.y));
    return Vector2f(world.x, world.y);
}

// Rotates a world direction into local space without the position, and GetRelativeVector goes the
// other way. Lengths are kept.
Vector2f Rigidbody2D::GetVector(const Vector2f& vector) const
{
    if (m_Body == nullptr)
        return Vector2f();
    SyncFirst();
    const b2Vec2 local = b2MulT(m_Body->GetTransform().q, b2Vec2(vector.x, vector.y));
    return Vector2f(local.x, local.y);
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& relativeVector) const
{
    if (m_Body == nullptr)
        return Vector2f();
    SyncFirst();
    const b2Vec2 world = b2Mul(m_Body->GetTransform().q, b2Vec2(relativeVector.x, relativeVector.y));
    return Vector2f(world.x, world.y);
}

Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& point) const
{
    if (m_Body == nullptr || IsStatic())
        return Vector2f();
    SyncFirst();
    const b2Vec2& v = m_Body->GetLinearVelocity();
    const float w = m_Body->GetAngularVelocity();
    const b2Vec2& c = m_Body->GetWorldCenter();
    // Linear velocity plus the spin's share at the point. A resting centre with an angular
    // velocity of 2 radians per second gives (0, 2) one unit to its right.
    return Vector2f(v.x - w * (point.y - c.y), v.y + w * (point.x - c.x));
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& relativePoint) const
{
    if (m_Body == nullptr || IsStatic())
        return Vector2f();
    // The local point is turned into a world point first, because GetPointVelocity measures from
    // the centre in world space.
    return GetPointVelocity(GetRelativePoint(relativePoint));
}

// True as soon as one attached collider touches the other. A rigidbody without a body or colliders
// touches nothing.
bool Rigidbody2D::IsTouching(const Collider2D* collider) const
{
    if (collider == nullptr)
        return false;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (const Collider2D* own : colliders)
        if (collider_queries::IsTouching(own, collider))
            return true;
    return false;
}

bool Rigidbody2D::IsTouchingFiltered(const Collider2D* collider, const QueryFilter2D& filter) const
{
    if (collider == nullptr)
        return false;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (const Collider2D* own : colliders)
        if (collider_queries::IsTouchingFiltered(own, collider, filter))
            return true;
    return false;
}

bool Rigidbody2D::IsTouchingAny(const QueryFilter2D& filter) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (const Collider2D* own : colliders)
        if (collider_queries::IsTouchingAny(own, filter))
            return true;
    return false;
}

// Switches the solver's type only and leaves m_BodyType dynamic, which is how the force methods
// recognise a dragged body and how the dynamic type is found again at the end.
void Rigidbody2D::SetDragBehaviour(bool dragged)
{
    if (m_BodyType != kRigidbodyType2DDynamic || m_Body == nullptr || physics2d_world::SolverWorld() == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    // Has to come before SetType, because in Box2D changing the type destroys the body's contacts.
    for (const Collider2D* own : colliders)
        physics2d_world::BeginContactsRebuild(*own);
    m_Body->SetType(dragged ? b2_kinematicBody : b2_dynamicBody);
}

ColliderDistanceResult Rigidbody2D::Distance(const Collider2D* collider) const
{
    ColliderDistanceResult best;
    if (collider == nullptr || collider->GetFixtures().empty())
        return best;
    // The largest float lets the first valid result win. If none is valid, best keeps isValid at
    // 0, and its distance must not be used.
    best.distance = QueryFilter2D::kMaxDepth;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (const Collider2D* own : colliders)
    {
        const ColliderDistanceResult result = collider_queries::ColliderDistance(own, collider);
        if (result.isValid != 0 && result.distance < best.distance)
            best = result;
    }
    return best;
}

namespace
{
// Casts each attached collider and pools the hits. With a caller's filter all use it; without one
// each starts from the default filter and takes the collision mask of its own layer, so colliders
// on different layers can hit different things.
int CastAttached(const Rigidbody2D& rigidbody, const Vector2f& direction, const QueryFilter2D* filter, RaycastHit2D* hits, int capacity,
                 float distance)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (rigidbody.GetAttachedColliders(colliders) == 0 || hits == nullptr || capacity <= 0)
        return 0;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    for (const Collider2D* collider : colliders)
    {
        QueryFilter2D own = QueryFilter2D::MakeDefault();
        if (filter != nullptr)
            own = *filter;
        else if (settings != nullptr && collider->GetGameObjectPtr() != nullptr)
            own.layerMask =
                static_cast<int32_t>(settings->GetLayerCollisionMask(static_cast<int32_t>(collider->GetGameObject().GetLayer())));
        collider_queries::ColliderCastAll(*collider, direction, own, true, found, distance);
    }
    // Sorted before the cut, so a small buffer keeps the nearest hits: fractions 0.7, 0.2 and 0.5
    // with capacity 2 return 0.2 and 0.5. The result counts what was copied, not what was found.
    std::sort(found.begin(), found.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    const int count = std::min(capacity, static_cast<int>(found.size()));
    std::copy(found.begin(), found.begin() + count, hits);
    return count;
}
} // namespace

int Rigidbody2D::Cast(const Vector2f& direction, RaycastHit2D* hits, int capacity, float distance) const
{
    return CastAttached(*this, direction, nullptr, hits, capacity, distance);
}

int Rigidbody2D::CastFiltered(const Vector2f& direction, const QueryFilter2D& filter, RaycastHit2D* hits, int capacity,
                              float distance) const
{
    return CastAttached(*this, direction, &filter, hits, capacity, distance);
}

int Rigidbody2D::OverlapCollider(const QueryFilter2D& filter, dynamic_array<Collider2D*>& colliders) const
{
    dynamic_array<Collider2D*> own(kMemTempAlloc);
    GetAttachedColliders(own);
    // The array may already hold entries from the caller, so the result is the growth in size
    // rather than the size.
    const size_t before = colliders.size();
    for (const Collider2D* collider : own)
        collider_queries::OverlapCollider(*collider, m_Body, filter, colliders);
    return static_cast<int>(colliders.size() - before);
}

bool Rigidbody2D::IsTouchingLayers(uint32_t layerMask) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (const Collider2D* own : colliders)
        if (collider_queries::IsTouchingLayers(own, layerMask))
            return true;
    return false;
}

// Any one attached collider covering the point is enough, and the search stops there.
bool Rigidbody2D::OverlapPoint(const Vector2f& point) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (const Collider2D* own : colliders)
        if (own->OverlapPoint(point))
            return true;
    return false;
}
} // namespace morix

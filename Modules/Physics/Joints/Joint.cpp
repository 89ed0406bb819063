/*
 * Ties a component's life to one PhysX joint: activation builds it, while deactivation and
 * destruction release it. Setters store their value first and push it to the scene joint if that
 * is live, so the fields hold the truth and a rebuild can replay them. That replay is
 * ApplyCommonSettings, which also binds the actors and writes the local frames. The release marks
 * the frames as pending, which makes the next replay write them again. The end of the file gives
 * the simulation a few function pointers through which it handles breaking joints as plain
 * Components.
 */
#include "Modules/Physics/Joints/Joint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Joints/JointRecords.h"
#include "Modules/Physics/Simulation/PhysicsSimulation.h"

namespace morix
{
namespace
{
// Response threshold given to the constraint while preprocessing is off; with preprocessing on it
// is 0.
constexpr float kDisabledPreprocessingThreshold = 1e-8f;

// NaN needs its own test because std::clamp would pass it through. A scale of -2 gives 0, and
// infinity gives kJointFloatMax.
float ClampMassScale(float scale) { return std::isnan(scale) ? 0.0f : std::clamp(scale, 0.0f, kJointFloatMax); }
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(Joint);

// Infinity means unbreakable. The stored value stays infinite and is cut to the largest finite
// float only on its way to the scene.
Joint::Joint(MemoryLabel label)
    : Component(label), m_BreakForce(std::numeric_limits<float>::infinity()), m_BreakTorque(std::numeric_limits<float>::infinity())
{
}

Joint::~Joint() = default;

// The order of these calls is the stored layout, so moving one changes how existing data is read.
// Align follows the single bool to pad the stream before the next vector.
template<class TransferFunction>
void Joint::TransferHead(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Axis, "m_Axis");
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", kMetaFlagNotAnimatable);
}

// Same rule as the head: order is layout, and the two bools share one Align. Concrete classes call
// this after their own fields.
template<class TransferFunction>
void Joint::TransferTail(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
    transfer.Align();
    transfer.Transfer(m_MassScale, "m_MassScale", kMetaFlagNotAnimatable);
    transfer.Transfer(m_ConnectedMassScale, "m_ConnectedMassScale", kMetaFlagNotAnimatable);
}

// The two templates are defined in this file only, so they are instantiated here for each transfer
// kind; otherwise the concrete joints in other files would not link.
#define MORIX_INSTANTIATE_JOINT_BLOCKS(context, Kind, Declaration, Entry)                                                                  \
    template void Joint::TransferHead(::morix::Kind&);                                                                                     \
    template void Joint::TransferTail(::morix::Kind&);
MORIX_TRANSFER_KINDS(MORIX_INSTANTIATE_JOINT_BLOCKS, )
#undef MORIX_INSTANTIATE_JOINT_BLOCKS

bool Joint::IsGameObjectActive() const { return GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy(); }

// PhysX keeps a broken joint object around, so a non-null pointer is not enough.
bool Joint::IsLive() const { return m_Joint != nullptr && !m_Joint->getConstraintFlags().isSet(physx::PxConstraintFlag::eBROKEN); }

Rigidbody* Joint::GetOwnRigidbody() const { return GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Rigidbody>() : nullptr; }

// Null stands for the world. A link to the own body also counts as null, so a joint never gets the
// same body on both ends.
Rigidbody* Joint::GetConnectedRigidbody() const
{
    Rigidbody* body = m_ConnectedBody.Get();
    return body != nullptr && body != GetOwnRigidbody() ? body : nullptr;
}

// Does not create the actor, unlike ApplyCommonSettings, so the result can also be null for an
// active body that has none yet.
physx::PxRigidActor* Joint::WantedConnectedActor()
{
    Rigidbody* body = GetConnectedRigidbody();
    if (body == nullptr || body->GetGameObjectPtr() == nullptr || !body->GetGameObject().IsActiveInHierarchy())
        return nullptr;
    return body->GetActor();
}

// Also runs when the component is already set up, so an inactive object must drop a joint it may
// still hold.
void Joint::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    if (IsGameObjectActive())
        BuildJoint();
    else
        ReleasePhysicsJoint();
}

// The release comes before the base call because it finds the own body through the game object in
// order to wake it.
void Joint::Deactivate(DeactivateOperation reason)
{
    ReleasePhysicsJoint();
    Component::Deactivate(reason);
}

void Joint::CleanupBeforeDestroy()
{
    ReleasePhysicsJoint();
    Component::CleanupBeforeDestroy();
}

// Repairs loaded or edited values: a link to the own body is cleared to the world, and the mass
// scales are forced into range.
void Joint::CheckConsistency()
{
    Component::CheckConsistency();
    if (!m_ConnectedBody.IsNull() && m_ConnectedBody.Get() != nullptr && m_ConnectedBody.Get() == GetOwnRigidbody())
        m_ConnectedBody.SetInstanceID(0);
    m_MassScale = ClampMassScale(m_MassScale);
    m_ConnectedMassScale = ClampMassScale(m_ConnectedMassScale);
}

// Puts the anchor at the top centre of the rendered bounds: a centre y of 0.5 and an extent y of 1
// give (0, 1.5, 0). Without bounds it is the origin. Break limits, collision and preprocessing
// keep their values.
void Joint::Reset()
{
    Component::Reset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && GetRendererLocalBounds(GetGameObjectPtr(), bounds))
        m_Anchor = Vector3f(0.0f, bounds.GetCenter().y + bounds.GetExtent().y, 0.0f);
    else
        m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
    m_MassScale = 1.0f;
    m_ConnectedMassScale = 1.0f;
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    RefreshFrames(kJointFrameRotations);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    RefreshFrames(kJointFramePositions);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    RefreshFrames(kJointFramePositions);
}

// Refreshes everything, since switching this on overwrites the stored connected anchor while the
// frames are written.
void Joint::SetAutoConfigureConnectedAnchor(bool on)
{
    m_AutoConfigureConnectedAnchor = on;
    RefreshFrames(kJointFrameAll);
}

void Joint::SetEnableCollision(bool on)
{
    m_EnableCollision = on;
    if (IsLive())
        m_Joint->setConstraintFlag(physx::PxConstraintFlag::eCOLLISION_ENABLED, on);
}

// PhysX takes force and torque limits in one call, so each of the two setters passes both.
void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    if (IsLive())
        m_Joint->setBreakForce(std::min(m_BreakForce, kJointFloatMax), std::min(m_BreakTorque, kJointFloatMax));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (IsLive())
        m_Joint->setBreakForce(std::min(m_BreakForce, kJointFloatMax), std::min(m_BreakTorque, kJointFloatMax));
}

// The PhysX flag is the inverse of the setting: it disables preprocessing.
void Joint::SetEnablePreprocessing(bool on)
{
    m_EnablePreprocessing = on;
    if (!IsLive())
        return;
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eDISABLE_PREPROCESSING, !on);
    if (physx::PxConstraint* constraint = m_Joint->getConstraint())
        constraint->setMinResponseThreshold(on ? 0.0f : kDisabledPreprocessingThreshold);
}

// One scale drives both inverse mass and inverse inertia of actor 0. As it multiplies the inverse,
// 2 makes the body react to this joint as if half as heavy.
void Joint::SetMassScale(float scale)
{
    m_MassScale = scale;
    if (!IsLive())
        return;
    m_Joint->setInvMassScale0(scale);
    m_Joint->setInvInertiaScale0(scale);
}

void Joint::SetConnectedMassScale(float scale)
{
    m_ConnectedMassScale = scale;
    if (!IsLive())
        return;
    m_Joint->setInvMassScale1(scale);
    m_Joint->setInvInertiaScale1(scale);
}

// An ID that doesn't resolve is still stored, and the joint binds to the world until a later build
// finds the body. A refused ID leaves the old link in place.
void Joint::SetConnectedBody(InstanceID body)
{
    if (body != m_ConnectedBody.GetInstanceID())
    {
        Rigidbody* resolved = PPtr<Rigidbody>::FromInstanceID(body).Get();
        if (resolved != nullptr && resolved == GetOwnRigidbody())
            MORIX_LOG_ERROR("A joint can't connect the body to itself.");
        else
            m_ConnectedBody.SetInstanceID(body);
    }
    if (IsGameObjectActive())
        BuildJoint();
}

void Joint::GetCurrentForces(Vector3f& force, Vector3f& torque) const
{
    force = Vector3f(0.0f, 0.0f, 0.0f);
    torque = Vector3f(0.0f, 0.0f, 0.0f);
    // Tests the pointer and not IsLive, so the force of a joint that has just broken can still be
    // read; LastForceMagnitude relies on this.
    const physx::PxConstraint* constraint = m_Joint != nullptr ? m_Joint->getConstraint() : nullptr;
    if (constraint == nullptr)
        return;
    physx::PxVec3 linear, angular;
    constraint->getForce(linear, angular);
    force = Vector3f(linear.x, linear.y, linear.z);
    torque = Vector3f(angular.x, angular.y, angular.z);
}

void Joint::WakeJointBodies(physx::PxJoint* joint)
{
    if (joint == nullptr)
        return;
    physx::PxRigidActor* actor0 = nullptr;
    physx::PxRigidActor* actor1 = nullptr;
    joint->getActors(actor0, actor1);
    Rigidbody::WakeUpIfSleeping(actor0);
    Rigidbody::WakeUpIfSleeping(actor1);
}

// Called by concrete classes once their scene joint exists. With swapBodies the own body is actor
// 1 and the other end actor 0.
void Joint::ApplyCommonSettings(bool swapBodies)
{
    if (!IsLive())
        return;
    m_Joint->setBreakForce(std::min(m_BreakForce, kJointFloatMax), std::min(m_BreakTorque, kJointFloatMax));
    // JointOfEngineJoint casts this back to Joint*, so it has to be stored as exactly that type.
    m_Joint->userData = this;
    // The setters are reused to push the stored values; each one writes its field back unchanged.
    SetEnablePreprocessing(m_EnablePreprocessing);
    SetMassScale(m_MassScale);
    SetConnectedMassScale(m_ConnectedMassScale);
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eVISUALIZATION, true);

    Rigidbody* own = GetOwnRigidbody();
    if (own == nullptr)
        return;
    // The actor must exist before it is compared below, and its pose must match the transform
    // because the frames are computed from transforms.
    own->Create(true);
    own->SyncPoseFromTransform();

    physx::PxRigidActor* actors[2] = {nullptr, nullptr};
    m_Joint->getActors(actors[0], actors[1]);
    const int ownIndex = swapBodies ? 1 : 0;
    const int otherIndex = 1 - ownIndex;
    bool changed = false;
    if (actors[ownIndex] != own->GetActor())
    {
        actors[ownIndex] = own->GetActor();
        changed = true;
    }
    physx::PxRigidActor* wanted = nullptr;
    if (Rigidbody* connected = GetConnectedRigidbody();
        connected != nullptr && connected->GetGameObjectPtr() != nullptr && connected->GetGameObject().IsActiveInHierarchy())
    {
        connected->Create(true);
        connected->SyncPoseFromTransform();
        wanted = connected->GetActor();
    }
    if (actors[otherIndex] != wanted)
    {
        actors[otherIndex] = wanted;
        changed = true;
    }
    if (changed)
    {
        // Actors are set before the frames: WriteLocalFrames asks the joint which actor is bound
        // to choose between body space and world space.
        m_Joint->setActors(actors[0], actors[1]);
        WriteLocalFrames(kJointFrameAll, swapBodies);
    }
    // Covers a new scene joint that was created with the right actors already, where nothing
    // counted as changed.
    if (m_FramesPending)
    {
        WriteLocalFrames(kJointFrameAll, swapBodies);
        m_FramesPending = false;
    }
}

// Harmless to call twice. Both bodies are woken afterwards, since a sleeping body that the joint
// held up would otherwise hang in place.
void Joint::ReleasePhysicsJoint()
{
    if (m_Joint == nullptr)
        return;
    m_Joint->release();
    m_Joint = nullptr;
    m_FramesPending = true;
    if (Rigidbody* connected = m_ConnectedBody.Get())
        Rigidbody::WakeUpIfSleeping(connected->GetActor());
    if (Rigidbody* own = GetOwnRigidbody())
        Rigidbody::WakeUpIfSleeping(own->GetActor());
}

namespace
{
// Goes through the ID because the component may have been destroyed in the meantime; the type
// check rejects an ID that names some other object.
Component* AliveJointComponent(InstanceID id)
{
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(Joint::GetStaticTypeRecord()) ? static_cast<Joint*>(object) : nullptr;
}
Component* JointOfEngineJoint(const physx::PxJoint& joint) { return static_cast<Joint*>(joint.userData); }
float LastForceMagnitude(const Component& joint)
{
    Vector3f force, torque;
    static_cast<const Joint&>(joint).GetCurrentForces(force, torque);
    return Magnitude(force);
}
constexpr PhysicsJointBreakHooks kJointBreakHooks{
    .aliveJoint = &AliveJointComponent, .jointOfEngineJoint = &JointOfEngineJoint, .lastForceMagnitude = &LastForceMagnitude};
} // namespace

const PhysicsJointBreakHooks& GetJointBreakHooks() { return kJointBreakHooks; }

void RegisterClass_Joint()
{
    RegisterClass<Joint>({.className = "Joint", .module = "Physics", .classID = 57, .base = &Component::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, Joint);
} // namespace morix

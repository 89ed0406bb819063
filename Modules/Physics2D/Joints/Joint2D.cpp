/*
 * Keeps the solver joint behind a 2D joint component in step with the component's fields and
 * active state. Activation, some load modes and the setters for the connected body and the
 * collision flag destroy the solver joint, then call the kind's CreateSolverJoint while the
 * component is active and enabled. The kind fills a definition and hands it to CreateJointFromDef,
 * which picks the bodies, creates the joint and registers it for breaking. Two records of function
 * pointers let the rigidbodies and the world call back into the joints. Through one of them the
 * world runs BreakIfOverloaded, which can delete the component.
 */
#include "Modules/Physics2D/Joints/Joint2D.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Renderers/RendererReferenceFields.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2DJointHooks.h"
#include "Modules/Physics2D/Records/Physics2DMessages.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix
{
namespace
{
// A named array, because a string literal cannot be a template argument.
inline constexpr char kRigidbody2DClassName[] = "Rigidbody2D";
// Both parts of the stored reference are hidden and not animatable.
using Rigidbody2DReference = NotAnimatableReference<kRigidbody2DClassName>;

// +infinity, or anything the comparison cannot take for a finite limit.
bool IsUnlimited(float limit) { return limit > FLT_MAX; }

// Infinity passes through unchanged, so an unlimited break limit stays unlimited.
float NonNegative(float value) { return value < 0.0f ? 0.0f : value; }

// Joint creation wakes the bodies, except one created asleep; a static body stays at rest.
void WakeForJoint(b2Body& body)
{
    if ((body.m_flags & b2Body::e_startAsleepFlag) == 0)
        body.SetAwake(true);
}

// Resolves a stored ID in two steps: first a lookup, then a load if the lookup finds nothing. The
// type check comes before the cast, so an ID that belongs to another kind of object gives null. ID
// 0 means no rigidbody.
Rigidbody2D* RigidbodyOfID(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = InstanceIDToObject(id, false);
    if (object == nullptr)
        object = LoadObjectByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(Rigidbody2D::GetStaticTypeRecord()) ? static_cast<Rigidbody2D*>(object) : nullptr;
}

// A joint can be created before its rigidbody has made a body, so the body is made here. GetBody
// is read again afterwards and the result can still be null; CreateJointFromDef checks for that.
b2Body* BodyOnDemand(Rigidbody2D& rigidbody)
{
    if (rigidbody.GetBody() == nullptr)
        rigidbody.CreateBody();
    return rigidbody.GetBody();
}

const TypeRecord* JointTypeRecord() { return Joint2D::GetStaticTypeRecord(); }
// The cast from void* holds because CreateJointFromDef stores a Joint2D pointer, not a pointer to
// the derived kind, as the user data.
InstanceID JointInstanceID(const void* userData) { return static_cast<const Joint2D*>(userData)->GetInstanceID(); }
void RecreateJoint(Object& joint, bool discardState) { static_cast<Joint2D&>(joint).RecreateSolverJoint(discardState); }
void DestroyJoint(Object& joint, bool discardState) { static_cast<Joint2D&>(joint).DestroySolverJoint(discardState); }
// Has static storage, so the pointer handed to SetRigidbody2DJointHooks stays valid for the life
// of the program.
constexpr Rigidbody2DJointHooks kRigidbodyHooks = {&JointTypeRecord, &JointInstanceID, &RecreateJoint, &DestroyJoint};
} // namespace

void InstallJoint2DRigidbodyHooks() { SetRigidbody2DJointHooks(&kRigidbodyHooks); }

namespace
{
InstanceID ListedJointInstanceID(const Joint2D& joint) { return joint.GetInstanceID(); }

// From the breakable list's snapshot: a joint that a message destroyed or took out of the list
// meanwhile is passed over.
void BreakListedJoint(InstanceID id, float step)
{
    // Works from an ID rather than a pointer, since breaking an earlier joint in the snapshot runs
    // scripts and deletes components. Unlike RigidbodyOfID, there is no attempt to load a joint
    // that is not found.
    Object* object = InstanceIDToObject(id, false);
    if (object == nullptr || !object->IsDerivedFrom(Joint2D::GetStaticTypeRecord()))
        return;
    Joint2D& joint = *static_cast<Joint2D*>(object);
    if (joint.GetBreakableNode().IsInList())
        joint.BreakIfOverloaded(step);
}

// The solver joint is already going away with its world, so the pointer is only cleared. Calling
// DestroySolverJoint here would hand the world a joint it is itself taking down.
void ForgetWorldJoint(void* userData) { static_cast<Joint2D*>(userData)->ForgetSolverJoint(); }

constexpr Physics2DWorldJointHooks kJointWorldHooks = {&ListedJointInstanceID, &BreakListedJoint, &ForgetWorldJoint};
} // namespace

void InstallJoint2DWorldHooks() { SetPhysics2DWorldJointHooks(&kJointWorldHooks); }

float ClampJoint2DValue(float value, float low, float high)
{
    // The negated test is what catches NaN: every comparison with NaN is false, so value <= low
    // would let it through both tests and return it. With the range 0 to 1, NaN and -2 give 0, 0.3
    // stays and 5 gives 1.
    if (!(value > low))
        return low;
    return value > high ? high : value;
}

MORIX_IMPLEMENT_TYPE_RECORD(Joint2D);

MessageId kOnJointBreak2DMessage("OnJointBreak2D", kMessageForScripts, &Joint2D::s_TypeRecord);

Joint2D::Joint2D(MemoryLabel label)
    : Behaviour(label)
    , m_BreakForce(std::numeric_limits<float>::infinity())
    , m_BreakTorque(std::numeric_limits<float>::infinity())
{
    // The list links nodes, so each node needs this way back to its component. With both limits
    // infinite, a new joint starts as unbreakable.
    m_BreakableNode.joint = this;
}

// Deactivation has destroyed the solver joint; one left over (a component never deactivated)
// goes here so that the solver keeps no pointer to it.
Joint2D::~Joint2D()
{
    // Virtual calls in a destructor no longer reach the derived kind, whose part is already
    // destroyed. The qualified name makes it plain that only the base step runs.
    if (m_Joint != nullptr)
        Joint2D::DestroySolverJoint(true);
    // The node is a member, so leaving it linked would leave the world's list pointing into freed
    // memory.
    m_BreakableNode.RemoveFromList();
}

void Joint2D::InitializeClass() { RegisterBuiltinFieldRenames("Joint2D"); }

void Joint2D::Reset()
{
    Behaviour::Reset();
    m_ConnectedRigidBody = 0;
    m_PreviousConnectedRigidBody = 0;
    m_EnableCollision = false;
    m_BreakForce = std::numeric_limits<float>::infinity();
    m_BreakTorque = std::numeric_limits<float>::infinity();
}

void Joint2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // A negative limit becomes 0, not unlimited: -5 turns into 0, and then a reaction force of any
    // length above zero breaks the joint.
    m_BreakForce = NonNegative(m_BreakForce);
    m_BreakTorque = NonNegative(m_BreakTorque);
}

bool Joint2D::IsActiveAndEnabled()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
}

void Joint2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    const int32_t mode = static_cast<int32_t>(awakeMode);
    // Modes other than 0 and clones leave the solver joint as it is. That includes the animated
    // write, after which the kinds push their values into the live joint themselves.
    if (mode != 0 && (mode & kAwakeModeClone) == 0)
    {
        // Recorded here too, so that a later full pass compares against this body and not an older
        // one.
        m_PreviousConnectedRigidBody = m_ConnectedRigidBody;
        return;
    }
    // A new connected body drops what the kind kept for the old one.
    DestroySolverJoint(m_ConnectedRigidBody != m_PreviousConnectedRigidBody);
    // An inactive or disabled component ends here without a solver joint; AddToManager can create
    // it later.
    if (IsActiveAndEnabled())
        CreateSolverJoint();
    m_PreviousConnectedRigidBody = m_ConnectedRigidBody;
    // Only mode 0 refreshes the colliders of both bodies; a clone skips this.
    if (mode == 0)
    {
        if (Rigidbody2D* own = GetAttachedRigidbody())
            own->RefreshAttachedColliders();
        if (Rigidbody2D* connected = GetConnectedRigidbody())
            connected->RefreshAttachedColliders();
    }
}

void Joint2D::Deactivate(DeactivateOperation reason)
{
    // Only the end of the component discards the kept state. For other reasons the kind may hold
    // on to it, as SliderJoint2D does with its reference angle, and use it at the next activation.
    DestroySolverJoint(reason == kDeactivateComponentDestroyed || reason == kDeactivateWillDestroy);
    Behaviour::Deactivate(reason);
}

void Joint2D::AddToManager()
{
    // A joint may already exist from AwakeFromLoad. Destroying it first makes this call repeatable
    // and keeps the count at one.
    DestroySolverJoint(false);
    if (IsActiveAndEnabled())
        CreateSolverJoint();
}

void Joint2D::RemoveFromManager() { DestroySolverJoint(false); }

// The base ignores the flag; overrides act on it and must read what they need from the live joint
// before calling this. The breakable node is not touched: a listed component without a solver
// joint reports a zero reaction, and 0 is not greater than a limit of 0 or more, so it does not
// break.
void Joint2D::DestroySolverJoint(bool)
{
    if (m_Joint == nullptr)
        return;
    // The world is reached through the joint's own body, so the joint is returned to the world
    // that holds it.
    b2World* solverWorld = m_Joint->GetBodyA() != nullptr ? m_Joint->GetBodyA()->GetWorld() : nullptr;
    if (solverWorld != nullptr)
        solverWorld->DestroyJoint(m_Joint);
    m_Joint = nullptr;
}

// Both steps are virtual, so a kind can save state in the first and read it back in the second.
// Pass true when the old state no longer applies, as after a change of connected body.
void Joint2D::RecreateSolverJoint(bool discardState)
{
    DestroySolverJoint(discardState);
    if (IsActiveAndEnabled())
        CreateSolverJoint();
}

void Joint2D::UpdateBreakableRegistration()
{
    Physics2DWorld* world = GetPhysics2DWorld();
    // Both limits must be unlimited to leave the list. With an infinite force and a torque of 50
    // the joint stays listed, and BreakIfOverloaded skips only the force test.
    if (IsUnlimited(m_BreakForce) && IsUnlimited(m_BreakTorque))
        m_BreakableNode.RemoveFromList();
    else if (world != nullptr)
        world->AddJoint(m_BreakableNode);
}

Rigidbody2D* Joint2D::GetAttachedRigidbody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Rigidbody2D>() : nullptr;
}

Rigidbody2D* Joint2D::GetConnectedRigidbody() const { return RigidbodyOfID(m_ConnectedRigidBody); }

b2Body* Joint2D::GetSolverBody() const
{
    Rigidbody2D* rigidbody = GetAttachedRigidbody();
    return rigidbody != nullptr ? BodyOnDemand(*rigidbody) : nullptr;
}

b2Body* Joint2D::GetConnectedSolverBody() const
{
    if (Rigidbody2D* connected = GetConnectedRigidbody())
        return BodyOnDemand(*connected);
    Physics2DWorld* world = GetPhysics2DWorld();
    return world != nullptr ? world->GetGroundBody() : nullptr;
}

bool Joint2D::IsConnectedBodyUsable() const
{
    Rigidbody2D* connected = GetConnectedRigidbody();
    // Without a connected rigidbody the joint goes to the ground body, which has no game object to
    // be inactive.
    if (connected == nullptr)
        return true;
    GameObject* gameObject = connected->GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// The only place where m_Joint receives a joint. It does not destroy an old one, so m_Joint must
// be null on entry, and each early return leaves it null.
void Joint2D::CreateJointFromDef(b2JointDef& def)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || GetAttachedRigidbody() == nullptr)
        return;
    Physics2DWorld* world = GetPhysics2DWorld();
    b2World* solverWorld = world != nullptr ? world->GetSolverWorld() : nullptr;
    b2Body* own = GetSolverBody();
    b2Body* other = GetConnectedSolverBody();
    if (solverWorld == nullptr || own == nullptr || other == nullptr)
        return;
    // This happens when the connected rigidbody is the one on the joint's own game object. A joint
    // needs two different bodies, so it is refused with a warning.
    if (own == other)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Cannot create 2D joint on '%s' as it connects to itself.\n", gameObject->GetName());
        return;
    }
    // The kind must have filled the A and B fields of its definition for this same order, or
    // anchors and offsets would apply to the wrong body.
    const bool connectedFirst = IsConnectedBodyFirst();
    def.bodyA = connectedFirst ? other : own;
    def.bodyB = connectedFirst ? own : other;
    // Set before creation, so the solver joint carries its component from the start and the hooks
    // can cast the user data back.
    def.userData = this;
    def.collideConnected = m_EnableCollision;
    m_Joint = solverWorld->CreateJoint(&def);
    if (m_Joint == nullptr)
        return;
    WakeForJoint(*own);
    WakeForJoint(*other);
    UpdateBreakableRegistration();
}

void Joint2D::SetConnectedBody(InstanceID rigidbody)
{
    if (!SupportsConnectedBody())
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "The connected body for the '%s' type cannot be set.", GetTypeRecord()->className);
        return;
    }
    m_ConnectedRigidBody = rigidbody;
    // Updated together with the field; otherwise the next AwakeFromLoad would see a change that
    // has already been handled and discard the kind's state again.
    m_PreviousConnectedRigidBody = rigidbody;
    // Comes before the re-creation, because kinds that configure themselves read the poses of the
    // bodies while they create the joint.
    if (Physics2DWorld* world = GetPhysics2DWorld())
        world->SyncTransformsIfAuto();
    RecreateSolverJoint(true);
}

void Joint2D::SetEnableCollision(bool enable)
{
    if (!SupportsConnectedBody())
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "The enable collision flag for the '%s' type cannot be changed.",
                                 GetTypeRecord()->className);
        return;
    }
    m_EnableCollision = enable;
    // The flag enters the solver only through the definition, hence the re-creation. The bodies
    // stay the same, so the kept state does too.
    RecreateSolverJoint(false);
}

void Joint2D::SetBreakForce(float force)
{
    // The solver knows nothing of the break limits, so no re-creation is needed; only the list
    // membership can change. Going from infinity to 100 lists the joint, and going back unlists it
    // if the torque is unlimited as well.
    m_BreakForce = NonNegative(force);
    UpdateBreakableRegistration();
}

void Joint2D::SetBreakTorque(float torque)
{
    m_BreakTorque = NonNegative(torque);
    UpdateBreakableRegistration();
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    // The minimum step also keeps the division below away from zero.
    if (m_Joint == nullptr || timeStep < kMinimumReactionStep)
        return Vector2f(0.0f, 0.0f);
    // The solver takes the inverse step, as it turns impulses into forces: at a step of 0.02 the
    // factor is 50, so an impulse of 2 reads as a force of 100.
    const b2Vec2 force = m_Joint->GetReactionForce(1.0f / timeStep);
    return Vector2f(force.x, force.y);
}

float Joint2D::GetReactionTorque(float timeStep) const
{
    if (m_Joint == nullptr || timeStep < kMinimumReactionStep)
        return 0.0f;
    return m_Joint->GetReactionTorque(1.0f / timeStep);
}

namespace
{
float FixedTimeStep()
{
    const TimeManager* time = TimeManagerInstance();
    // Without a time manager, 50 steps per second are assumed.
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}
} // namespace

Vector2f Joint2D::GetCurrentReactionForce() const { return GetReactionForce(FixedTimeStep()); }

float Joint2D::GetCurrentReactionTorque() const { return GetReactionTorque(FixedTimeStep()); }

bool Joint2D::BreakIfOverloaded(float step)
{
    bool breaks = false;
    if (!IsUnlimited(m_BreakForce))
    {
        const Vector2f force = GetReactionForce(step);
        // Compares the length of the force, and strictly: a reaction of (30, 40) has length 50,
        // which holds at a limit of 50 and breaks at 49.
        breaks = std::sqrt(force.x * force.x + force.y * force.y) > m_BreakForce;
    }
    // Signed: a reaction in the negative sense never breaks the joint.
    if (!breaks && !IsUnlimited(m_BreakTorque))
        breaks = GetReactionTorque(step) > m_BreakTorque;
    if (!breaks)
        return false;

    // Taken before the message, so the component can be looked up afresh afterwards instead of
    // relying on this.
    const InstanceID id = GetInstanceID();
    // Adds to the restrictions already in force and remembers them, so nested callbacks keep
    // theirs. The message carries a raw pointer to this component, which must not be deleted while
    // receivers run.
    const ObjectCallbackRestrictions previous =
        SetObjectCallbackRestrictions(GetObjectCallbackRestrictions() | kObjectCallbackRestrictDestroyImmediate);
    if (GetGameObjectPtr() != nullptr)
    {
        MessageData data;
        data.parameterType = GetStaticTypeRecord();
        data.value = reinterpret_cast<intptr_t>(this);
        SendMessage(kOnJointBreak2DMessage, data);
    }
    // Must come before the destruction below, which is itself an immediate one.
    SetObjectCallbackRestrictions(previous);
    // Broken means gone, whatever the message's receivers did with the joint.
    Object* object = InstanceIDToObject(id, false);
    if (object != nullptr && object->IsDerivedFrom(Joint2D::GetStaticTypeRecord()) &&
        static_cast<Joint2D*>(object)->GetGameObjectPtr() != nullptr)
        DestroyObjectImmediate(object, true);
    // The component may be deleted by now, so no member may be used from here on.
    return true;
}

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    // The order of the calls is the stored layout; moving one changes the format for data read
    // without field names.
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kVersion);
    Rigidbody2DReference connected;
    // Starts from the current ID, so a read that leaves the reference untouched writes the same
    // value back below.
    connected.instanceID = m_ConnectedRigidBody;
    // A remap pass only rewrites object references, and this is the one reference the class adds.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        transfer.Transfer(connected, "m_ConnectedRigidBody");
    else
    {
        // Hidden where the kind takes no connected body.
        const TransferMetaFlags connectedFlags = SupportsConnectedBody() ? kMetaFlagNone : kMetaFlagHiddenPart;
        transfer.Transfer(m_EnableCollision, "m_EnableCollision", connectedFlags);
        transfer.Align();
        transfer.Transfer(connected, "m_ConnectedRigidBody", connectedFlags);
        transfer.Transfer(m_BreakForce, "m_BreakForce", kMetaFlagHiddenPart);
        transfer.Transfer(m_BreakTorque, "m_BreakTorque", kMetaFlagHiddenPart);
    }
    // The local reference is copied back only when the pass may have changed it; a write leaves
    // the component alone.
    if constexpr (TransferFunction::IsReading() || kIsReferenceRemapKind<TransferFunction>)
        m_ConnectedRigidBody = connected.instanceID;
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Joint2D);

void RegisterClass_Joint2D()
{
    // Marked abstract, since CreateSolverJoint is pure and only the concrete kinds can be
    // instantiated.
    RegisterClass<Joint2D>({.className = "Joint2D",
                            .module = "Physics2D",
                            .classID = 230,
                            .base = &Behaviour::s_TypeRecord,
                            .flags = kClassAbstract,
                            .initializeClass = &Joint2D::InitializeClass});
}
} // namespace morix

/*
 * Ties a collider component to one PhysX shape and carries its settings into that shape. A derived
 * Create builds the geometry and calls FinalizeCreate, which attaches the shape to the actor of
 * the nearest active Rigidbody upward in the hierarchy, or to a static actor of its own. m_Shape
 * is the shared state: null means no shape, and most setters then store their value or return. The
 * shape's filter data carries layer, report request, mode bits and the collider's address. Cleanup
 * undoes creation, and the enabling, loading and destruction paths go through it.
 */
#include "Modules/Physics/Colliders/Collider.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "Foundation/Containers/SortedArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Ray.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Renderers/RendererReferenceFields.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Bodies/RigidbodyColliderHooks.h"
#include "Modules/Physics/Colliders/ColliderBookkeeping.h"
#include "Modules/Physics/Colliders/ColliderMessages.h"
#include "Modules/Physics/Materials/PhysicMaterial.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Records/PhysicsManagerHooks.h"
#include "Modules/Physics/Records/PhysicsMessages.h"
#include "Modules/Physics/Records/RaycastHit.h"

namespace morix
{
namespace
{
// Only a starting point; CreateShape replaces it with the result of ComputeShapeFlags once the
// shape exists.
constexpr physx::PxU8 kShapeFlagsAtCreation =
    physx::PxShapeFlag::eSIMULATION_SHAPE | physx::PxShapeFlag::eSCENE_QUERY_SHAPE | physx::PxShapeFlag::eVISUALIZATION;

// Filter data has 32-bit words, so the collider's address is split over two: 0x00007F1234567890
// gives low word 0x34567890 and high word 0x00007F12. ColliderFromFilterWords joins them again.
uint32_t LowWord(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer) & 0xFFFFFFFFu); }
// Widened to 64 bits before the shift, since shifting a 32-bit value by 32 is undefined.
uint32_t HighWord(const void* pointer) { return static_cast<uint32_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)) >> 32); }

// PhysX requires unit quaternions, and rounding in the matrix can leave the converted one slightly
// off, so it is normalised.
physx::PxTransform ToPxTransform(const Matrix4x4f& matrix)
{
    const Vector3f position = matrix.GetPosition();
    const Quaternionf rotation = MatrixToQuaternion(matrix);
    return physx::PxTransform(physx::PxVec3(position.x, position.y, position.z),
                              physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w).getNormalized());
}

bool IsMeshLikeGeometry(physx::PxGeometryType::Enum type)
{
    return type == physx::PxGeometryType::eTRIANGLEMESH || type == physx::PxGeometryType::eHEIGHTFIELD;
}

// A kinematic actor is dynamic by type but does not count here, as forces and contacts do not move
// it.
bool IsMovingBody(const physx::PxRigidActor& actor)
{
    const physx::PxRigidDynamic* dynamic = actor.is<physx::PxRigidDynamic>();
    return dynamic != nullptr && !dynamic->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC);
}

// The type is tested before userData is used: the static actors made here carry null, and a
// dynamic actor's userData is taken to be its Rigidbody.
Rigidbody* BodyOfActor(const physx::PxRigidActor* actor)
{
    return actor != nullptr && actor->is<physx::PxRigidDynamic>() != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr;
}

// Continuous sets bit 4 and continuous dynamic sets 4 and 8 together, so a test of bit 4 finds
// both modes. Other modes give 0.
uint32_t ModeBits(CollisionDetectionMode mode)
{
    return mode == kCollisionDetectionContinuous ? 4u : (mode == kCollisionDetectionContinuousDynamic ? 12u : 0u);
}

// Stands in when a collider has no material of its own, since a shape needs one. The result is
// null when there is no SDK or it holds no material.
physx::PxMaterial* FirstSdkMaterial()
{
    physx::PxMaterial* material = nullptr;
    if (physx::PxPhysics* sdk = GetPhysicsSDK())
        sdk->getMaterials(&material, 1, 0);
    return material;
}

// Looks at 13 of the 16 entries; 3, 7 and 11 are left out. One NaN or infinity among the rest is
// enough for false.
bool RotationAndTranslationAreFinite(const Matrix4x4f& m)
{
    constexpr int kEntries[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15};
    for (int index : kEntries)
        if (!std::isfinite(m[index]))
            return false;
    return true;
}

// Both parts of the stored reference carry the not-animatable flag too.
constexpr char kPhysicMaterialClassName[] = "PhysicMaterial";
using PhysicMaterialReference = NotAnimatableReference<kPhysicMaterialClassName>;

void HandleLayersChanged(Object* receiver, int, const MessageData&) { static_cast<Collider*>(receiver)->UpdateLayerFilterData(); }
// Passing null means no body is ignored in the search, and an inactive or disabled collider is
// left as it is.
void HandleForceRecreate(Object* receiver, int, const MessageData&) { static_cast<Collider*>(receiver)->CreateIfActiveAndEnabled(nullptr); }

} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(Collider);

// The contact offset starts from the physics settings and is kept in the collider, so each shape
// it creates later gets the same value.
Collider::Collider(MemoryLabel label) : Component(label), m_IgnoredColliders(label), m_IgnoredBy(label)
{
    PhysicsManagerSettings settings;
    m_ContactOffset = GetPhysicsManagerSettings(settings) ? settings.defaultContactOffset : 0.0f;
}

Collider::~Collider() = default;

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    if (SupportsMaterial())
    {
        // The material goes through a temporary reference that carries the flags. The ID is copied
        // in before and back out after, so the same code serves reading and writing.
        PhysicMaterialReference reference;
        reference.instanceID = m_Material.GetInstanceID();
        transfer.Transfer(reference, "m_Material");
        m_Material.SetInstanceID(reference.instanceID);
    }
    if (SupportsIsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagHiddenPart | kMetaFlagEnabledToggle);
    // The bools above take single bytes, so the stream is aligned before a derived class adds its
    // own fields.
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Collider);

namespace
{
// What a body asks of the colliders on its actor (Bodies/RigidbodyColliderHooks.h).
Collider* ColliderOfComponent(Component& component) { return static_cast<Collider*>(&component); }
void CleanupOfBody(Collider& collider) { collider.Cleanup(); }
void CreateForBody(Collider& collider, const Rigidbody* ignoredRigidbody) { collider.CreateIfActiveAndEnabled(ignoredRigidbody); }
void ModeOfBody(Collider& collider, CollisionDetectionMode mode) { collider.SetCollisionDetectionMode(mode); }
void CollisionsOfBody(Collider& collider, bool disabled) { collider.SetCollisionsDisabled(disabled); }
bool MaskHasTriggerStayMessage(uint32_t mask) { return MaskHasMessage(mask, kOnTriggerStayMessage); }

// One constant table with static lifetime, so the pointer handed out in InitializeClass stays
// valid, and its address tells CleanupClass whether it is still the installed one.
constexpr RigidbodyColliderHooks kColliderHooks{.fromComponent = &ColliderOfComponent,
                                                .cleanup = &CleanupOfBody,
                                                .createIfActiveAndEnabled = &CreateForBody,
                                                .setCollisionDetectionMode = &ModeOfBody,
                                                .setCollisionsDisabled = &CollisionsOfBody,
                                                .maskHasTriggerStay = &MaskHasTriggerStayMessage};
} // namespace

// Installs the table through which bodies reach their colliders and registers two handlers. They
// are registered for Collider's type, so their casts of the receiver hold.
void Collider::InitializeClass()
{
    SetRigidbodyColliderHooks(&kColliderHooks);
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(&Collider::s_TypeRecord, kOnLayersChangedMessage, &HandleLayersChanged, nullptr);
    table.RegisterHandler(&Collider::s_TypeRecord, kForceRecreateColliderMessage, &HandleForceRecreate, nullptr);
}

void Collider::CleanupClass()
{
    // Clears the hooks only if they are still these, so a table installed by someone else is not
    // removed.
    if (GetRigidbodyColliderHooks() == &kColliderHooks)
        SetRigidbodyColliderHooks(nullptr);
}

bool Collider::IsActiveAndEnabled() const { return m_Enabled && GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy(); }

// The flag pairs each registration with one removal, however many of the teardown paths below run.
void Collider::Register()
{
    RegisterColliderGameObject(*this, true);
    m_Registered = true;
}

// Can run again on a collider that already has a shape, so it must both create what is missing and
// refresh what exists. An inactive or disabled collider loses its shape and goes no further.
void Collider::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    if (!IsActiveAndEnabled())
    {
        Cleanup();
        return;
    }
    if (!m_Registered)
        Register();
    // A shape that survived the load still has its old settings, so the stored material and
    // trigger state are applied again. The material check avoids the error SetMaterial logs for
    // types without one.
    if (m_Shape != nullptr)
    {
        if (SupportsMaterial())
            SetMaterial(m_Material.GetInstanceID());
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
    // The body's mass is recomputed last, when the shape and its flags are final.
    if (m_Shape != nullptr)
        if (Rigidbody* body = BodyOfActor(m_Shape->getActor()))
            body->UpdateMassDistribution();
}

// Cleanup followed by CreateIfNeeded covers both directions: on disabling the second call creates
// nothing, and on enabling it creates a shape only if the object is active.
void Collider::SetEnabled(bool value)
{
    if (value == m_Enabled)
        return;
    m_Enabled = value;
    if (!m_Registered)
        Register();
    // Contact pairs are dropped while the shape still exists, before Cleanup removes it.
    if (!value)
        DropColliderPairs(*this);
    Cleanup();
    CreateIfNeeded();
}

// Safe to repeat: the second call finds the flag cleared and returns. Without a game object there
// is nothing to report to, so only the flag changes.
void Collider::Unregister()
{
    if (!m_Registered)
        return;
    if (GetGameObjectPtr() != nullptr)
        RegisterColliderGameObject(*this, false);
    m_Registered = false;
}

void Collider::WillDestroyComponent()
{
    Unregister();
    Component::WillDestroyComponent();
}

// Pairs are dropped before Cleanup, in the same order as in SetEnabled, because the shape is gone
// afterwards.
void Collider::Deactivate(DeactivateOperation reason)
{
    Unregister();
    DropColliderPairs(*this);
    Cleanup();
    Component::Deactivate(reason);
}

void Collider::CleanupBeforeDestroy()
{
    // Destruction deactivates first; a collider deleted without it (an inactive one) must not
    // leave its shape pointing back at freed memory, nor its count in the interest map.
    Unregister();
    Cleanup();
    // Both directions: the colliders this one ignores forget that it did, and those that
    // ignore it drop it from their lists (their pairs are filtered again).
    for (Collider* other : m_IgnoredColliders)
        EraseSorted(other->m_IgnoredBy, this);
    // IgnoreCollision refuses a collider paired with itself, so erasing from the other's list does
    // not alter the list being walked.
    for (Collider* other : m_IgnoredBy)
    {
        // Writing the unchanged filter data back makes PhysX filter the shape's pairs again, now
        // that the ignore no longer applies.
        if (other->m_Shape != nullptr)
            other->m_Shape->setSimulationFilterData(other->m_Shape->getSimulationFilterData());
        EraseSorted(other->m_IgnoredColliders, this);
    }
    m_IgnoredColliders.clear();
    m_IgnoredBy.clear();
    Component::CleanupBeforeDestroy();
}

// Walks from the collider's own object up through its parents and returns the first usable body. A
// body that is ignored or sits on an inactive object is passed over and the walk goes on above it.
// Passing a body as ignored gives the owner the collider would have without it.
Rigidbody* Collider::FindAttachedRigidbody(const Rigidbody* ignoredRigidbody) const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    const Transform* transform = gameObject->QueryTransform();
    while (gameObject != nullptr)
    {
        Rigidbody* body = gameObject->QueryComponent<Rigidbody>();
        if (body != nullptr && body != ignoredRigidbody && gameObject->IsActiveInHierarchy())
            return body;
        // The root has no parent, so both pointers become null there and the loop ends.
        transform = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void Collider::CreateIfActiveAndEnabled(const Rigidbody* ignoredRigidbody)
{
    if (IsActiveAndEnabled())
        Create(ignoredRigidbody);
}

// Attaches the geometry to a body or to a new static actor. Each early return leaves m_Shape as it
// was, so callers remove an old shape first and read null afterwards as failure.
void Collider::FinalizeCreate(const physx::PxGeometry& geometry, const Rigidbody* ignoredRigidbody)
{
    Rigidbody* body = FindAttachedRigidbody(ignoredRigidbody);
    physx::PxPhysics* sdk = GetPhysicsSDK();
    physx::PxScene* scene = GetPhysicsScene();
    if (sdk == nullptr || scene == nullptr)
        return;
    // Checked before any actor or shape is made, so a refusal leaves nothing to undo.
    if (sdk->getNbShapes() >= physx::PxGetShapeLimit())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Could not create Collider. You cannot have more than 262143 Colliders enabled in total, "
                               "including Tree Colliders. Try to disable some Colliders or merge adjacent Colliders together.");
        return;
    }
    if (body != nullptr)
    {
        physx::PxRigidDynamic* actor = body->EnsureActor();
        if (actor == nullptr)
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                   "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?");
            return;
        }
        // The body states whether it detects collisions while the parameter asks whether they are
        // off, hence the negation.
        CreateShape(geometry, *actor, body->GetCollisionDetectionMode(), !body->GetDetectCollisions());
        if (m_Shape == nullptr)
            return;
        // The shape is placed relative to the body. If the matrix is not finite or the body has no
        // Transform, the shape keeps the local pose it was created with.
        Matrix4x4f relative;
        if (Transform* bodyTransform = body->GetGameObject().QueryTransform();
            bodyTransform != nullptr && GetRelativeToRigidbodyMatrix(*bodyTransform, relative))
            m_Shape->setLocalPose(ToPxTransform(relative));
        body->UpdateMassDistribution();
        // An index of -1 means the body has no vehicle. Otherwise the vehicle is marked dirty, as
        // the body's shapes have just changed.
        if (const int32_t vehicle = body->GetVehicleIndex(); vehicle != -1)
            if (const VehiclesModuleInterface* vehicles = GetVehiclesInterface();
                vehicles != nullptr && vehicles->SetVehicleDirty != nullptr)
                vehicles->SetVehicleDirty(vehicle);
        return;
    }

    // Without a body each collider owns a static actor, which is why Cleanup may release that
    // actor whole.
    physx::PxRigidStatic* actor = sdk->createRigidStatic(physx::PxTransform());
    if (actor == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?");
        return;
    }
    actor->userData = nullptr;
    CreateShape(geometry, *actor, kCollisionDetectionDiscrete, false);
    if (m_Shape == nullptr)
    {
        // The engine refused the shape (and said why): no empty actor stays behind.
        actor->release();
        return;
    }
    // The pose is set before the actor joins the scene, so it does not appear at the origin first.
    UpdateStaticActorPose();
    scene->addActor(*actor);
    SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
}

// Derives the three role flags from the trigger state, the actor and the geometry, and passes
// other flags through. It is used at creation and when the trigger state changes, so both give the
// same result.
physx::PxShapeFlags Collider::ComputeShapeFlags(physx::PxShapeFlags flags, const physx::PxRigidActor& actor,
                                                physx::PxGeometryType::Enum type) const
{
    if (GetIsTrigger())
    {
        // PhysX does not allow a shape to be simulated and a trigger at once, so the simulation
        // flag is cleared before the trigger flag is set.
        flags.clear(physx::PxShapeFlag::eSIMULATION_SHAPE);
        flags.set(physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
        flags.set(physx::PxShapeFlag::eTRIGGER_SHAPE);
        return flags;
    }
    flags.set(physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
    flags.clear(physx::PxShapeFlag::eTRIGGER_SHAPE);
    // Such a shape collides with nothing in the simulation but can still be found by scene
    // queries.
    if (IsMovingBody(actor) && IsMeshLikeGeometry(type))
        flags.clear(physx::PxShapeFlag::eSIMULATION_SHAPE);
    else
        flags.set(physx::PxShapeFlag::eSIMULATION_SHAPE);
    return flags;
}

// Stay is tested first because one value has to stand for all requests: an object that handles
// enter, exit and stay gets kColliderReportStay.
uint32_t Collider::ComputeReportRequest(uint32_t mask) const
{
    if (MaskHasMessage(mask, kOnCollisionStayMessage))
        return kColliderReportStay;
    if (MaskHasMessage(mask, kOnCollisionEnterMessage) || MaskHasMessage(mask, kOnCollisionExitMessage))
        return kColliderReportEnterExit;
    return kColliderReportNone;
}

// Creates the shape on the given actor and fills its filter data, flags and offsets. On refusal
// m_Shape is not assigned, and FinalizeCreate reads that as failure.
void Collider::CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, CollisionDetectionMode collisionDetectionMode,
                           bool collisionsDisabled)
{
    physx::PxMaterial* material = GetPhysicsMaterial();
    if (material == nullptr)
        material = FirstSdkMaterial();
    // The engine refuses a simulated triangle mesh or height field on a moving body outright;
    // the flags below clear simulation for it anyway, so it is left out from the start.
    physx::PxShapeFlags createFlags(kShapeFlagsAtCreation);
    if (IsMovingBody(actor) && IsMeshLikeGeometry(geometry.getType()))
        createFlags.clear(physx::PxShapeFlag::eSIMULATION_SHAPE);
    physx::PxShape* shape = actor.createShape(geometry, &material, 1, createFlags);
    if (shape == nullptr)
        return;
    m_Shape = shape;
    // The back pointer leads from a PhysX shape to its collider, so the shape must be gone before
    // the collider is freed.
    shape->userData = this;
    const physx::PxShapeFlags flags = ComputeShapeFlags(shape->getFlags(), actor, geometry.getType());

    // The messages handled by the collider's object and by the body's object are joined, so a
    // contact report is requested if either wants it.
    uint32_t mask = GetGameObjectPtr() != nullptr ? GetGameObject().GetSupportedMessages() : 0;
    if (Rigidbody* body = BodyOfActor(&actor); body != nullptr && body->GetGameObjectPtr() != nullptr)
        mask |= body->GetGameObject().GetSupportedMessages();
    const uint32_t layer = GetGameObjectPtr() != nullptr ? GetGameObject().GetLayer() : 0;
    // The layer fills the low 8 bits and the report request sits above it: request 2 on layer 5
    // gives 0x205. This needs layers below 256.
    const uint32_t word0 = (ComputeReportRequest(mask) << 8) | layer;
    // The simulation data notes in word2 whether the actor is dynamic or static; the query data
    // keeps 0 there.
    const uint32_t kind = actor.is<physx::PxRigidDynamic>() != nullptr ? kColliderFilterDynamicActor : kColliderFilterStaticActor;
    shape->setSimulationFilterData(physx::PxFilterData(word0, LowWord(this), kind, HighWord(this)));
    shape->setQueryFilterData(physx::PxFilterData(word0, LowWord(this), 0, HighWord(this)));
    shape->setFlags(flags);
    shape->setRestOffset(0.0f);
    shape->setContactOffset(m_ContactOffset);

    physx::PxFilterData simulation = shape->getSimulationFilterData();
    // Only the collisions-off bit changes, so the actor kind stored in the same word survives.
    simulation.word2 =
        collisionsDisabled ? (simulation.word2 | kColliderFilterCollisionsOff) : (simulation.word2 & ~kColliderFilterCollisionsOff);
    shape->setSimulationFilterData(simulation);
    simulation = shape->getSimulationFilterData();
    // The old mode bits are cleared before the new ones go in; a plain OR could never take a mode
    // away.
    simulation.word2 = (simulation.word2 & ~kColliderFilterModeBits) | ModeBits(collisionDetectionMode);
    shape->setSimulationFilterData(simulation);
}

// Gives the collider's pose in the body's space. Both matrices leave out scale, as the geometry
// already holds it: a body at (10, 0, 0) and a collider at (10, 2, 0), both unrotated, give (0, 2,
// 0). On false the caller must not use out.
bool Collider::GetRelativeToRigidbodyMatrix(const Transform& rigidbodyTransform, Matrix4x4f& out) const
{
    const Transform* own = GetGameObject().QueryTransform();
    if (own == nullptr)
        return false;
    out = rigidbodyTransform.GetWorldToLocalMatrixNoScale() * GetWorldMatrixNoScale(*own);
    if (RotationAndTranslationAreFinite(out))
        return true;
    const String path = GetHierarchyPathDescription(const_cast<Collider*>(this));
    MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                           "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. %s",
                           path.c_str());
    return false;
}

// Moving a shape may take away what a sleeping body rests on, so the body is woken. PhysX permits
// that only for an actor that is in a scene and not kinematic.
void Collider::SetShapeLocalPose(physx::PxShape& shape, physx::PxRigidActor& actor, const Matrix4x4f& matrix)
{
    shape.setLocalPose(ToPxTransform(matrix));
    if (physx::PxRigidDynamic* dynamic = actor.is<physx::PxRigidDynamic>();
        dynamic != nullptr && dynamic->getScene() != nullptr && !dynamic->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC))
        dynamic->wakeUp();
}

// Shared by the box and capsule colliders. A shape on a body gets a new local pose, while one
// without a body moves its own static actor.
void Collider::PrimitiveTransformChanged(bool forceMassUpdate)
{
    if (m_Shape == nullptr)
        return;
    physx::PxRigidActor* actor = m_Shape->getActor();
    if (Rigidbody* body = BodyOfActor(actor))
    {
        Matrix4x4f relative;
        if (Transform* bodyTransform = body->GetGameObject().QueryTransform();
            bodyTransform != nullptr && GetRelativeToRigidbodyMatrix(*bodyTransform, relative))
            SetShapeLocalPose(*m_Shape, *actor, relative);
        // When collider and body share an object, moving it does not change their relative pose,
        // so the mass update is skipped unless forced, as after a change of centre.
        if (body->GetGameObjectPtr() != GetGameObjectPtr() || forceMassUpdate)
            UpdateRigidbodyMass();
        return;
    }
    UpdateStaticActorPose();
}

Matrix4x4f Collider::GetWorldMatrixNoScale(const Transform& transform) const
{
    Matrix4x4f matrix;
    matrix.SetTR(transform.GetPosition(), transform.GetRotation());
    return matrix;
}

// Acts only on an actor the collider owns; the pose of a body's actor is the body's concern. The
// virtual matrix call lets derived types add their centre and axis.
void Collider::UpdateStaticActorPose()
{
    if (m_Shape == nullptr || GetGameObjectPtr() == nullptr)
        return;
    physx::PxRigidActor* actor = m_Shape->getActor();
    const Transform* transform = GetGameObject().QueryTransform();
    if (actor == nullptr || BodyOfActor(actor) != nullptr || transform == nullptr)
        return;
    actor->setGlobalPose(ToPxTransform(GetWorldMatrixNoScale(*transform)), true);
}

// Removes the shape according to who owns the actor, and does nothing when there is no shape. The
// vehicles module is told first, while the shape is still there.
void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    if (const VehiclesModuleInterface* vehicles = GetVehiclesInterface(); vehicles != nullptr && vehicles->ForgetCollider != nullptr)
        vehicles->ForgetCollider(*this);
    physx::PxRigidActor* actor = m_Shape->getActor();
    // A body's actor outlives the collider, so only the shape is detached, which also frees it. A
    // static actor was made for this shape alone and takes the shape with it. A shape without an
    // actor is released directly.
    if (BodyOfActor(actor) != nullptr)
        actor->detachShape(*m_Shape, true);
    else if (actor != nullptr)
        actor->release();
    else
        m_Shape->release();
    m_Shape = nullptr;
}

// A collider that has no shape is left without one; CreateIfNeeded is the call that fills the gap.
void Collider::Recreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIfNeeded()
{
    if (m_Shape == nullptr && IsActiveAndEnabled())
        Create(nullptr);
}

// Compares the body the shape hangs on with the one a fresh search finds. If a parent has gained a
// Rigidbody, the two differ and the shape is built again on the new actor.
void Collider::ReattachIfRigidbodyChanged()
{
    if (m_Shape != nullptr && GetAttachedRigidbody() != FindAttachedRigidbody(nullptr))
        Recreate();
}

Rigidbody* Collider::GetAttachedRigidbody() const { return m_Shape != nullptr ? BodyOfActor(m_Shape->getActor()) : nullptr; }

// Handles only colliders without a body, whose mask is their own object's alone. For the others
// CreateShape joined in the body's mask, which this mask lacks.
void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_Shape == nullptr || GetAttachedRigidbody() != nullptr)
        return;
    const uint32_t request = ComputeReportRequest(mask);
    if (MaskHasMessage(mask, kOnTriggerStayMessage))
        RefreshTriggerStayForCollider(*this);
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    // Keeps the layer in the low 8 bits and replaces everything above it with the new request.
    simulation.word0 = (simulation.word0 & 0xFFu) | (request << 8);
    m_Shape->setSimulationFilterData(simulation);
}

// An unsupported type gets an error, but the reference is still stored. Without a shape, storing
// is all that happens, and CreateShape picks the material up later.
void Collider::SetMaterial(InstanceID material)
{
    if (!SupportsMaterial())
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Setting the Material property is not supported for Colliders of type %s.",
                               GetTypeRecord()->className);
    m_Material.SetInstanceID(material);
    if (m_Shape == nullptr)
        return;
    physx::PxMaterial* applied = GetPhysicsMaterial();
    if (applied == nullptr)
        applied = FirstSdkMaterial();
    // With neither an own material nor one in the SDK, the shape keeps what it has.
    if (applied != nullptr)
        m_Shape->setMaterials(&applied, 1);
}

// Null covers both an empty reference and one whose object cannot be found, so callers need one
// fallback for the two cases.
physx::PxMaterial* Collider::GetPhysicsMaterial() const
{
    if (m_Material.IsNull())
        return nullptr;
    const PhysicMaterial* material = m_Material.Get();
    return material != nullptr ? material->GetPhysXMaterial() : nullptr;
}

// There is no early return for an equal value, because AwakeFromLoad relies on this call to push a
// loaded value into an existing shape.
void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return;
    m_Shape->setFlags(ComputeShapeFlags(m_Shape->getFlags(), *m_Shape->getActor(), m_Shape->getGeometryType()));
    UpdateRigidbodyMass();
}

// Without a shape the value is dropped rather than stored, so it has to be set while the collider
// is active.
void Collider::SetContactOffset(float offset)
{
    if (m_Shape == nullptr)
        return;
    // Written as a negated test so that NaN is refused along with zero and negatives. PhysX needs
    // a contact offset above the rest offset, which is 0 here.
    if (!(offset > 0.0f))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Contact offset must be greater than zero");
        return;
    }
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

// Keeps two sorted lists as mirrors: if A ignores B, B is in A's m_IgnoredColliders and A is in
// B's m_IgnoredBy. CleanupBeforeDestroy depends on this to leave no dangling pointers. The second
// list is touched only when the first changed, so repeated calls have no further effect.
void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    if (m_Shape != nullptr)
        m_Shape->setSimulationFilterData(m_Shape->getSimulationFilterData());
    if (ignore)
    {
        if (InsertSortedUnique(m_IgnoredColliders, &other))
            InsertSortedUnique(other.m_IgnoredBy, this);
    }
    else if (EraseSorted(m_IgnoredColliders, &other))
    {
        EraseSorted(other.m_IgnoredBy, this);
    }
}

// Looks in one direction only: after A was told to ignore B, asking B about A gives false.
bool Collider::IsIgnoringCollision(const Collider& other) const
{
    Collider* key = const_cast<Collider*>(&other);
    return ContainsSorted(m_IgnoredColliders, key);
}

// Without a shape nothing is remembered here; FinalizeCreate asks the body for its setting when a
// shape is made.
void Collider::SetCollisionsDisabled(bool disabled)
{
    if (m_Shape == nullptr)
        return;
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    simulation.word2 = disabled ? (simulation.word2 | kColliderFilterCollisionsOff) : (simulation.word2 & ~kColliderFilterCollisionsOff);
    m_Shape->setSimulationFilterData(simulation);
}

void Collider::SetCollisionDetectionMode(CollisionDetectionMode mode)
{
    if (m_Shape == nullptr)
        return;
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    // Going from continuous dynamic to a mode with no bits turns 12 into 0 and leaves the rest of
    // the word alone.
    simulation.word2 = (simulation.word2 & ~kColliderFilterModeBits) | ModeBits(mode);
    m_Shape->setSimulationFilterData(simulation);
}

// Called when the object's layer changes. Only the low 8 bits of word0 are replaced, so 0x205
// moved to layer 7 becomes 0x207 and the report request stays.
void Collider::UpdateLayerFilterData()
{
    if (m_Shape == nullptr)
        return;
    const uint32_t layer = GetGameObjectPtr() != nullptr ? GetGameObject().GetLayer() : 0;
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    const uint32_t word0 = (simulation.word0 & ~0xFFu) | layer;
    simulation.word0 = word0;
    simulation.word1 = LowWord(this);
    simulation.word3 = HighWord(this);
    m_Shape->setSimulationFilterData(simulation);
    physx::PxFilterData query = m_Shape->getQueryFilterData();
    // The query data receives the same word0, so scene queries and the simulation see the same
    // layer.
    query.word0 = word0;
    query.word1 = LowWord(this);
    query.word3 = HighWord(this);
    m_Shape->setQueryFilterData(query);
}

void Collider::UpdateRigidbodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassDistribution();
}

// The inverse of LowWord and HighWord. Nothing checks the address, so the words must come from a
// collider that still exists.
Collider* Collider::ColliderFromFilterWords(uint32_t word1, uint32_t word3)
{
    return reinterpret_cast<Collider*>(static_cast<uintptr_t>((static_cast<uint64_t>(word3) << 32) | word1));
}

// The manager's whole sync, bodies first: a collider on a moved body reads the body's new pose.
void Collider::SyncTransformsIfAutoSync() { SyncPhysicsTransformsIfAutoSync(); }

// The local pose is relative to the actor, so the actor's pose goes on the left. Without an actor
// the local pose is all there is.
physx::PxTransform Collider::GetShapeWorldPose(const physx::PxShape& shape)
{
    const physx::PxRigidActor* actor = shape.getActor();
    return actor != nullptr ? actor->getGlobalPose() * shape.getLocalPose() : shape.getLocalPose();
}

Vector3f Collider::GetColliderWorldScale() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
}

// Without a shape the result is a box of zero size at the object's position, or at the origin if
// there is no Transform.
AABB Collider::GetBounds()
{
    if (m_Shape != nullptr)
        SyncTransformsIfAutoSync();
    // Tested after the sync, since syncing can remove or rebuild the shape.
    if (m_Shape == nullptr)
    {
        const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
        return AABB(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    }
    // The factor 1 asks for exact bounds, without the slight enlargement PhysX applies by default.
    const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(m_Shape->getGeometry().any(), GetShapeWorldPose(*m_Shape), 1.0f);
    const physx::PxVec3 center = bounds.getCenter();
    const physx::PxVec3 extents = bounds.getExtents();
    return AABB(Vector3f(center.x, center.y, center.z), Vector3f(extents.x, extents.y, extents.z));
}

// Works on the axis-aligned bounds, not on the shape's surface. With bounds from 0 to 1 on each
// axis, (3, 0.5, 0.5) gives the point (1, 0.5, 0.5) and a squared distance of 4; a position inside
// gives itself and 0.
void Collider::ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& squaredDistance)
{
    squaredDistance = std::numeric_limits<float>::infinity();
    SyncTransformsIfAutoSync();
    if (m_Shape == nullptr)
    {
        const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
        point = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f delta = position - point;
        squaredDistance = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
        return;
    }
    const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(m_Shape->getGeometry().any(), GetShapeWorldPose(*m_Shape), 1.0f);
    point = Vector3f(std::clamp(position.x, bounds.minimum.x, bounds.maximum.x), std::clamp(position.y, bounds.minimum.y, bounds.maximum.y),
                     std::clamp(position.z, bounds.minimum.z, bounds.maximum.z));
    const Vector3f delta = position - point;
    squaredDistance = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
}

// Tests the ray against this shape alone, not the scene. On a miss hit is left unchanged.
bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance)
{
    if (m_Shape == nullptr)
        return false;
    SyncTransformsIfAutoSync();
    // Checked a second time because the sync in between may have taken the shape away.
    if (m_Shape == nullptr)
        return false;
    // Infinity becomes the largest finite float, and so does NaN, as it fails the comparison.
    const float limit = maxDistance < FLT_MAX ? maxDistance : FLT_MAX;
    physx::PxU16 flags = physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eUV;
    if (PhysicsManagerSettings settings; GetPhysicsManagerSettings(settings) && settings.queriesHitBackfaces)
        flags |= physx::PxHitFlag::eMESH_BOTH_SIDES;
    physx::PxRaycastHit result;
    const physx::PxU32 count = physx::PxGeometryQuery::raycast(
        physx::PxVec3(ray.origin.x, ray.origin.y, ray.origin.z), physx::PxVec3(ray.direction.x, ray.direction.y, ray.direction.z),
        m_Shape->getGeometry().any(), GetShapeWorldPose(*m_Shape), limit, physx::PxHitFlags(flags), 1, &result);
    // PhysX reports distance 0 when the ray starts inside a solid shape, and that does not count
    // as a hit.
    if (count == 0 || !(result.distance > 0.0f))
        return false;
    // A query on bare geometry knows no shape, so it is filled in before the result is converted.
    result.shape = m_Shape;
    RaycastHitFromRaycast(result, hit);
    hit.collider = this;
    return true;
}

void RegisterClass_Collider()
{
    // Marked abstract because Create is left to the derived types. The two class functions install
    // and remove the body hooks together with the class.
    RegisterClass<Collider>({.className = "Collider",
                             .module = "Physics",
                             .classID = 56,
                             .base = &Component::s_TypeRecord,
                             .flags = kClassAbstract,
                             .initializeClass = &Collider::InitializeClass,
                             .cleanupClass = &Collider::CleanupClass});
}
MORIX_REGISTER_MODULE_CLASS(Physics, Collider);
} // namespace morix

/*
 * Moves an upright PhysX capsule by explicit displacements and keeps the transform, fall speed and
 * collision flags in step with it. Create turns the stored fields into a controller and lends that
 * controller's shape to the Collider base; ReleaseController undoes both. SimpleMove and
 * ApplyRootMotion add gravity to m_VerticalSpeed and then go through Move, which sweeps the
 * capsule, sends the hit messages and only then stores flags, velocity and position. Hit handlers
 * run script code that can end the controller midway, so Move checks for that after each one.
 */
#include "Modules/Physics/Controllers/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"
#include "Modules/Physics/Controllers/ControllerHitReport.h"
#include "Modules/Physics/Manager/ControllerManager.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Module/PhysicsModuleClasses.h"
#include "Modules/Physics/Records/PhysicsMessages.h"

namespace morix
{
namespace
{
constexpr float kMinCapsuleSize = 1e-5f;
constexpr float kTeleportTolerance = 1e-5f;
// The description's fixed values.
constexpr float kDensity = 10.0f;
constexpr float kScaleCoefficient = 0.8f;
constexpr float kVolumeGrowth = 1.5f;

// The message value carries the address of the sender's RootMotionData, so ApplyRootMotion can
// report back through it; a zero value is ignored.
void HandleControllerRootMotion(Object* receiver, int, const MessageData& data)
{
    if (data.value != 0)
        static_cast<CharacterController*>(receiver)->ApplyRootMotion(*reinterpret_cast<RootMotionData*>(data.value));
}

void SetHitField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    // A field the managed class lacks is skipped, so the rest of the hit is still filled in.
    if (MonoClassField* field = GetManagedClassField(klass, name))
        SetManagedFieldValue(object, field, value);
}

// The managed "ControllerColliderHit" of a record; null without the module's classes.
MonoObject* MakeHitObject(CharacterController& controller, const ControllerHitRecord& record)
{
    const PhysicsModuleClasses* classes = GetPhysicsModuleClasses();
    MonoClass* klass = classes != nullptr ? classes->controllerColliderHit : nullptr;
    MonoObject* hit = klass != nullptr ? NewManagedObject(klass) : nullptr;
    if (hit == nullptr)
        return nullptr;
    SetHitField(hit, klass, "m_Controller", GetOrCreateManagedObject(&controller));
    SetHitField(hit, klass, "m_Collider", record.collider != nullptr ? GetOrCreateManagedObject(record.collider) : nullptr);
    // Value fields are set through an address, unlike the object references above, so the const
    // record's values are copied to locals first.
    Vector3f point = record.point, normal = record.normal, direction = record.moveDirection;
    float length = record.moveLength;
    int32_t push = 0;
    SetHitField(hit, klass, "m_Point", &point);
    SetHitField(hit, klass, "m_Normal", &normal);
    SetHitField(hit, klass, "m_MoveDirection", &direction);
    SetHitField(hit, klass, "m_MoveLength", &length);
    SetHitField(hit, klass, "m_Push", &push);
    return hit;
}

physx::PxExtendedVec3 ToExtended(const Vector3f& v) { return physx::PxExtendedVec3(v.x, v.y, v.z); }
// PhysX keeps controller positions in double precision here; the narrowing to float is why
// TransformChanged compares with a tolerance.
Vector3f FromExtended(const physx::PxExtendedVec3& v)
{
    return Vector3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(CharacterController);

// Everything but the two switches starts at 0 until the reset gives the stored defaults.
CharacterController::CharacterController(MemoryLabel label)
    : Collider(label)
    , m_MinMoveDistance(0.0f)
    , m_SkinWidth(0.0f)
    , m_SlopeLimit(0.0f)
    , m_StepOffset(0.0f)
    , m_Height(0.0f)
    , m_Radius(0.0f)
{
}

CharacterController::~CharacterController() = default;

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // The fields below hold plain numbers and no object references, so a remapping pass is done
    // after the Collider part.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
        transfer.Transfer(m_StepOffset, "m_StepOffset");
        transfer.Transfer(m_SkinWidth, "m_SkinWidth");
        transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
        transfer.Transfer(m_Center, "m_Center", kMetaFlagVectorField);
        // Only this reader is asked for the stored version. A version 1 slope limit of 60 is read
        // as 45, while 30 stays 30.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            if (transfer.IsStoredVersionAtMost(1))
                m_SlopeLimit = std::min(m_SlopeLimit, 45.0f);
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(CharacterController);

void CharacterController::Reset()
{
    Collider::Reset();
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CharacterController::ResetDefaults()
{
    Collider::ResetDefaults();
    AABB bounds;
    if (GetRendererLocalBounds(GetGameObjectPtr(), bounds))
    {
        // Measured from the local origin to the positive faces, not from the centre of the bounds.
        // Bounds centred on the origin with extents (0.5, 1, 0.25) give radius 0.5 and, below,
        // height 2.
        m_Radius = std::max(bounds.m_Center.z + bounds.m_Extent.z, bounds.m_Center.x + bounds.m_Extent.x);
        PushCapsuleSize();
        m_Height = 2.0f * (bounds.m_Center.y + bounds.m_Extent.y);
        PushCapsuleSize();
    }
    else
    {
        m_Radius = 0.5f;
        PushCapsuleSize();
        m_Height = 2.0f;
        PushCapsuleSize();
    }
}

void CharacterController::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    // On an inactive object no controller is made. On an active one Create replaces any earlier
    // controller, so newly loaded settings take effect.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        Create(nullptr);
    Collider::AwakeFromLoad(awakeMode);
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "A Character Controller cannot be a trigger.");
    Collider::SetIsTrigger(false);
}

// With scale (1, 2, 1), radius 0.5 and height 2, the radius stays 0.5 and the length is 4 - 1 = 3.
// The length subtracts the radius before its floor, and a capsule shorter than its two caps ends
// at the minimum length.
void CharacterController::GetScaledCapsule(float& radius, float& length) const
{
    const Vector3f s = GetColliderWorldScale();
    const float scaledRadius = std::max(std::fabs(s.x), std::fabs(s.z)) * m_Radius;
    radius = std::max(scaledRadius, kMinCapsuleSize);
    length = std::max(std::max(std::fabs(m_Height * s.y), kMinCapsuleSize) - 2.0f * scaledRadius, kMinCapsuleSize);
}

Vector3f CharacterController::GetWorldCenter() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

AABB CharacterController::GetBounds()
{
    if (GetShape() == nullptr)
        return Collider::GetBounds();
    float radius = 0.0f, length = 0.0f;
    GetScaledCapsule(radius, length);
    // The cylinder excludes the caps, so the vertical half extent adds one radius: length 3 and
    // radius 0.5 give 2. The transform's rotation plays no part, since the capsule stays upright.
    return AABB(GetWorldCenter(), Vector3f(radius, length * 0.5f + radius, radius));
}

// The shape belongs to the controller and goes away with it, so the base class and the query
// filter must both forget their pointers here. Calling it without a controller is harmless.
void CharacterController::ReleaseController()
{
    if (m_Controller != nullptr)
        m_Controller->release();
    m_Controller = nullptr;
    SetForeignShape(nullptr);
    m_QueryFilter.SetOwnShape(nullptr);
}

// The rigidbody argument is unused, because the controller brings its own actor and never joins a
// body's.
void CharacterController::Create(const Rigidbody*)
{
    float radius = 0.0f, length = 0.0f;
    GetScaledCapsule(radius, length);
    physx::PxCapsuleControllerDesc desc;
    desc.position = ToExtended(GetWorldCenter());
    desc.upDirection = physx::PxVec3(0.0f, 1.0f, 0.0f);
    // PhysX wants the cosine of the steepest walkable angle: 60 degrees gives 0.5. Above 90 the
    // cosine turns negative and is held at 0.
    desc.slopeLimit = std::max(std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f), 0.0f);
    desc.invisibleWallHeight = 0.0f;
    desc.maxJumpHeight = 0.0f;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = kDensity;
    desc.scaleCoeff = kScaleCoefficient;
    desc.volumeGrowth = kVolumeGrowth;
    desc.reportCallback = &GetControllerHitReport();
    desc.behaviorCallback = nullptr;
    desc.nonWalkableMode = physx::PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    desc.preciseSweeps = true;
    physx::PxMaterial* material = nullptr;
    // Takes the first material the SDK holds; it stays null if there is none, and PhysX then
    // rejects the description.
    if (physx::PxPhysics* sdk = GetPhysicsSDK())
        sdk->getMaterials(&material, 1, 0);
    desc.material = material;
    desc.userData = this;
    desc.radius = radius;
    desc.height = length;
    desc.climbingMode = physx::PxCapsuleClimbingMode::eCONSTRAINED;

    // The old controller goes before the checks below, so each early return leaves the component
    // without a controller rather than with an outdated one.
    ReleaseController();
    physx::PxControllerManager* manager = GetControllerManager();
    if (manager == nullptr)
        return;
    if (!desc.isValid())
    {
        // False means none of the field checks explained the rejection, as with a missing
        // material, so a general error is logged instead.
        if (!ReportInvalidDescription(radius, length))
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Uncaught error");
        return;
    }
    m_Controller = static_cast<physx::PxCapsuleController*>(manager->createController(desc));
    if (m_Controller == nullptr)
        return;
    physx::PxShape* shape = nullptr;
    m_Controller->getActor()->getShapes(&shape, 1, 0);
    SetForeignShape(shape);
    if (shape == nullptr)
        return;
    // Lets code that gets this shape from PhysX find its way back to the component.
    shape->userData = this;
    UpdateLayerFilterData();
    // A new shape knows nothing of a setting made earlier, so the stored switch is applied again
    // after each rebuild.
    SetCollisionsDisabled(!m_DetectCollisions);
    m_QueryFilter.SetOwnShape(shape);
}

// The checks are independent, so one call can log several problems. The arguments are the scaled
// sizes from GetScaledCapsule, while the step offset is compared unscaled.
bool CharacterController::ReportInvalidDescription(float radius, float length)
{
    bool reported = false;
    if (m_SlopeLimit > 90.0f)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Slope Limit must be smaller than 90 degrees.");
        reported = true;
    }
    if (m_SlopeLimit < 0.0f)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Slope Limit should be positive or zero, clamping to zero.");
        reported = true;
    }
    if (m_SkinWidth <= 0.0f)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Skin Width must be positive.");
        reported = true;
    }
    if (m_StepOffset <= 0.0f)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Step Offset must be positive.");
        reported = true;
    }
    const float r = std::max(radius, kMinCapsuleSize);
    const float l = std::max(length, kMinCapsuleSize);
    // The limit is the capsule's full height: radius 0.5 and length 1 allow a step of up to 2.
    if (m_StepOffset > 2.0f * r + l)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Step Offset must be less or equal to %g + %g * 2", l, r);
        return true;
    }
    return reported;
}

void CharacterController::Cleanup() { ReleaseController(); }

// Radius and length are pushed together because the length depends on the radius. Without a
// controller the fields simply wait for the next Create.
void CharacterController::PushCapsuleSize()
{
    if (m_Controller == nullptr)
        return;
    float radius = 0.0f, length = 0.0f;
    GetScaledCapsule(radius, length);
    m_Controller->setRadius(radius);
    m_Controller->setHeight(length);
}

void CharacterController::ScaleChanged() { PushCapsuleSize(); }

void CharacterController::TransformChanged(bool)
{
    if (m_Controller == nullptr)
        return;
    const Vector3f centre = GetWorldCenter();
    const physx::PxExtendedVec3 at = m_Controller->getPosition();
    // Move writes the controller's position back to the transform, so a tiny difference is taken
    // as rounding. A larger one on any axis counts as a teleport: the capsule is placed there
    // without a sweep and its fall starts again from zero.
    if (std::fabs(centre.x - at.x) > kTeleportTolerance || std::fabs(centre.y - at.y) > kTeleportTolerance ||
        std::fabs(centre.z - at.z) > kTeleportTolerance)
    {
        m_Controller->setPosition(ToExtended(centre));
        m_VerticalSpeed = 0.0f;
    }
}

uint8_t CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr)
        return 0;
    if (PhysicsManager* manager = GetPhysicsManager(); manager != nullptr && manager->GetAutoSyncTransforms())
        manager->SyncTransforms();
    // Asked again because the sync runs other code between the first check and the uses below.
    if (m_Controller == nullptr)
        return 0;
    const Vector3f before = FromExtended(m_Controller->getPosition());
    // PhysX caches nearby geometry between moves; dropping it makes this sweep see the scene as it
    // is now.
    m_Controller->invalidateCache();

    physx::PxShape* shape = GetShape();
    // The sweep carries the filter data of the controller's own shape, so its layer settings apply
    // to moves too.
    const physx::PxFilterData data = shape != nullptr ? shape->getQueryFilterData() : physx::PxFilterData();
    physx::PxControllerFilters filters(&data, &m_QueryFilter, &GetControllerControllerFilter());
    // Without the prefilter flag PhysX would not call m_QueryFilter for the shapes it meets.
    filters.mFilterFlags = physx::PxQueryFlags(
        static_cast<physx::PxU16>(physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::ePREFILTER));

    const TimeManager* time = TimeManagerInstance();
    const double now = time != nullptr ? time->GetFixedTime().currentTime : 0.0;
    // Zero marks a controller that has not moved yet, so its first move reports no elapsed time.
    // Moves at fixed times 1.00 and 1.02 give 0.02, and a second move within the same fixed step
    // gives 0.
    const double elapsed = m_LastMoveTime > 0.0 ? now - m_LastMoveTime : 0.0;
    m_LastMoveTime = now;

    const physx::PxControllerCollisionFlags moved = m_Controller->move(physx::PxVec3(displacement.x, displacement.y, displacement.z),
                                                                       m_MinMoveDistance, static_cast<float>(elapsed), filters, nullptr);
    const uint8_t flags = static_cast<uint8_t>(static_cast<physx::PxU8>(moved));

    // The records of this move, dispatched with immediate destruction refused; a move made from
    // a handler collects its own.
    dynamic_array<ControllerHitRecord> records(kMemTempAlloc);
    GetControllerHitReport().TakeRecords(records);
    if (!records.empty())
    {
        // The previous restrictions are kept and put back on both ways out, so a nested Move from
        // a handler does not lift those of the outer one.
        const ObjectCallbackRestrictions previous =
            SetObjectCallbackRestrictions(GetObjectCallbackRestrictions() | kObjectCallbackRestrictDestroyImmediate);
        // Copied before the loop so that the lookup after each message needs no member of a
        // component that may be gone. The lookup must stay first in that condition, since the
        // other tests read members.
        const InstanceID self = GetInstanceID();
        for (const ControllerHitRecord& record : records)
        {
            MonoObject* hit = MakeHitObject(*this, record);
            GetGameObject().SendMessage(kOnControllerColliderHitMessage,
                                        MessageData{&kControllerColliderHitTag, 0, reinterpret_cast<intptr_t>(hit)});
            // A handler that disabled or destroyed the controller ends the dispatch of this move.
            if (FindInInstanceIDMap(self, false) == nullptr || m_Controller == nullptr || GetGameObjectPtr() == nullptr)
            {
                // Leaves flags, velocity and transform as they were, because the controller they
                // would be read from may no longer exist.
                SetObjectCallbackRestrictions(previous);
                return flags;
            }
        }
        SetObjectCallbackRestrictions(previous);
    }

    // Stored after the messages, so a handler that asks IsGrounded still sees the result of an
    // earlier move.
    m_CollisionFlags = flags;
    // Landing ends the fall; otherwise gravity would keep adding up while standing. An upward
    // speed is kept.
    if ((flags & kCollisionFlagsBelow) != 0 && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    const Vector3f after = FromExtended(m_Controller->getPosition());
    const float inverseDelta = time != nullptr ? time->GetActiveTime().inverseDeltaTime : 0.0f;
    // Comes from the distance really covered, not the one asked for: 0.1 units at an inverse delta
    // of 50 gives 5, and a fully blocked move gives 0.
    m_Velocity = (after - before) * inverseDelta;
    if (Transform* transform = GetGameObject().QueryTransform())
        transform->SetPositionWithLocalOffset(after, m_Center);
    return flags;
}

bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const TimeManager* time = TimeManagerInstance();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const PhysicsManager* manager = GetPhysicsManager();
    // Gravity is added on the ground as well. With -9.81 and a delta of 0.02 the speed becomes
    // about -0.196, a slight downward push that lets the sweep find the floor again.
    m_VerticalSpeed += (manager != nullptr ? manager->GetGravity().y : 0.0f) * dt;
    Vector3f velocity(m_SimpleMoveVelocity.x, m_VerticalSpeed, m_SimpleMoveVelocity.z);
    // The new speed counts only on the ground. In the air the horizontal velocity of the last
    // grounded call carries on, so a jump or fall cannot be steered from here.
    if (IsGrounded())
    {
        m_SimpleMoveVelocity = Vector3f(speed.x, m_VerticalSpeed, speed.z);
        velocity = m_SimpleMoveVelocity;
    }
    Move(velocity * dt);
    // Answers from the flags Move has just stored, not from the state tested above.
    return IsGrounded();
}

void CharacterController::ApplyRootMotion(RootMotionData& motion)
{
    // Returning here leaves motion.applied untouched, so the sender can tell that the motion was
    // not taken.
    if (!GetEnabled())
        return;
    const TimeManager* time = TimeManagerInstance();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const PhysicsManager* manager = GetPhysicsManager();
    m_VerticalSpeed += (manager != nullptr ? manager->GetGravity().y : 0.0f) * dt;
    const float w = std::clamp(motion.gravityWeight, 0.0f, 1.0f);
    const Vector3f delta = motion.deltaPosition;
    // The weight blends the height change between gravity (1) and the animation (0). With speed
    // -4, delta 0.02, an animated rise of 0.04 and weight 0.25, the result is -0.02 + 0.03 = 0.01.
    // Sideways motion comes from the animation alone.
    Move(Vector3f(delta.x, m_VerticalSpeed * dt * w + delta.y * (1.0f - w), delta.z));
    // Looked up again because a hit handler run by Move may have detached the component from its
    // game object.
    if (GetGameObjectPtr() != nullptr)
        if (Transform* transform = GetGameObject().QueryTransform())
            transform->SetRotation(motion.targetRotation);
    motion.applied = true;
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    PushCapsuleSize();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    PushCapsuleSize();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    // Places the capsule directly, without a sweep, and unlike TransformChanged keeps the fall
    // speed.
    if (m_Controller != nullptr)
        m_Controller->setPosition(ToExtended(GetWorldCenter()));
}

void CharacterController::SetSlopeLimit(float degrees)
{
    m_SlopeLimit = degrees;
    // The limit is given only at creation.
    if (m_Controller != nullptr)
        Create(nullptr);
}

void CharacterController::SetStepOffset(float offset)
{
    if (offset < 0.0f)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Step offset can't be negative");
        offset = 0.0f;
    }
    // Runs after the negative check and compares with the unscaled height: at height 2, an offset
    // of 3 becomes 2.
    if (m_Height < offset)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Step offset can't be greater than the height of the character controller");
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_Controller != nullptr)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    m_SkinWidth = std::max(width, 0.0f);
    if (m_Controller != nullptr)
        m_Controller->setContactOffset(m_SkinWidth);
}

// Nothing is pushed to the controller, because Move hands this value over with each call.
void CharacterController::SetMinMoveDistance(float distance) { m_MinMoveDistance = std::max(distance, 0.0f); }

void CharacterController::SetDetectCollisions(bool detect)
{
    // Stored even without a controller, so that Create can apply it to the next shape.
    m_DetectCollisions = detect;
    if (m_Controller != nullptr && GetShape() != nullptr)
        SetCollisionsDisabled(!detect);
}

void CharacterController::SetEnableOverlapRecovery(bool enable)
{
    m_EnableOverlapRecovery = enable;
    if (physx::PxControllerManager* manager = GetControllerManager())
        manager->setOverlapRecoveryModule(enable);
}

// Ties the root motion message to this type's record, and so is handed to RegisterClass below
// rather than called for each instance.
void CharacterController::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(&CharacterController::s_TypeRecord, kOnAnimatorMoveBuiltinMessage, &HandleControllerRootMotion,
                                             &pseudo_types::kRootMotionData);
}

void RegisterClass_CharacterController()
{
    RegisterClass<CharacterController>({.className = "CharacterController",
                                        .module = "Physics",
                                        .classID = 143,
                                        .base = &Collider::s_TypeRecord,
                                        .initializeClass = &CharacterController::InitializeClass});
}
MORIX_REGISTER_MODULE_CLASS(Physics, CharacterController);
} // namespace morix

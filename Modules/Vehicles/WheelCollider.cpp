/*
 * Simulates a wheel as one slot of a PhysX vehicle shared by the wheels of one Rigidbody. Create
 * finds the body and either revives a disabled slot or has AddWheel build a vehicle one wheel
 * larger; SetupWheel then fills the slot from the component's fields. m_WheelIndex, -1 without a
 * wheel, and m_AttachedBody tie the collider to its slot until Cleanup. Setters of serialized
 * fields store the value first and push it on only when LiveVehicle finds a usable slot. Rpm,
 * ground contact and pose are read from the vehicle and the registry's wheel results.
 */
#include "Modules/Vehicles/WheelCollider.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Records/PhysicsMessages.h"
#include "Modules/Vehicles/VehicleRegistry.h"

namespace morix
{
namespace
{
// Lower bound for scaled radius, scaled travel, wheel mass and sprung mass, so that a field or
// scale of zero doesn't reach the library as a zero radius or mass.
constexpr float kMinWheelDimension = 1e-5f;
constexpr float kPi = 3.1415927f;
// Straight down in the body's frame. Droop moves the wheel along it and compression against it,
// which explains the signs in the geometry and pose code.
constexpr physx::PxVec3 kTravelDirection(0.0f, -1.0f, 0.0f);

// Filter words have 32 bits, so a collider's address travels in two of them: 0x00007F1234567890
// splits into 0x34567890 and 0x00007F12. VehicleRaycastPreFilter passes both halves to
// ColliderFromFilterWords.
uint32_t PointerLow(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer) & 0xFFFFFFFFu); }
uint32_t PointerHigh(const void* pointer)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)) >> 32);
}

physx::PxVec3 ToPx(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }
Vector3f FromPx(const physx::PxVec3& v) { return Vector3f(v.x, v.y, v.z); }

void HandleWheelLayersChanged(Object* receiver, int, const MessageData&) { static_cast<WheelCollider*>(receiver)->OnLayersChanged(); }
void HandleWheelForceRecreate(Object* receiver, int, const MessageData&)
{
    static_cast<WheelCollider*>(receiver)->CreateIfActiveAndEnabled(nullptr);
}

physx::PxVehicleNoDrive* VehicleOf(const Rigidbody* body)
{
    return body != nullptr ? static_cast<physx::PxVehicleNoDrive*>(body->GetVehicle()) : nullptr;
}

// NaN is tested first because clamping would let it through. 400 becomes 360, and angles smaller
// than 0.00001 degrees become exactly 0.
float ClampedSteer(float degrees)
{
    if (std::isnan(degrees))
        return 0.0f;
    degrees = std::clamp(degrees, -360.0f, 360.0f);
    return std::fabs(degrees) < 1e-5f ? 0.0f : degrees;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(WheelCollider);

WheelCollider::WheelCollider(MemoryLabel label) : Collider(label) {}

WheelCollider::~WheelCollider() = default;

// Calls Component's transfer directly, not Collider's, and writes the enabled flag itself near the
// end. The strings are the stored names and differ from the members for the friction curves.
template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Center, "m_Center", kMetaFlagVectorField);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring");
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance");
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance");
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate");
    transfer.Transfer(m_Curves.forward, "m_ForwardFriction");
    transfer.Transfer(m_Curves.sideways, "m_SidewaysFriction");
    transfer.Transfer(EnabledFlag(), "m_Enabled", kMetaFlagHiddenPart | kMetaFlagEnabledToggle);
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(WheelCollider);

// A layer change only rewrites one filter word of the existing wheel, while a forced recreation
// goes through the collider's creation path again.
void WheelCollider::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(&WheelCollider::s_TypeRecord, kOnLayersChangedMessage, &HandleWheelLayersChanged, nullptr);
    table.RegisterHandler(&WheelCollider::s_TypeRecord, kForceRecreateColliderMessage, &HandleWheelForceRecreate, nullptr);
}

// Writes the fields directly and leaves the simulation alone. ResetDefaults holds the same
// numbers, so a changed default belongs in both.
void WheelCollider::Reset()
{
    Collider::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Radius = 0.5f;
    m_SuspensionSpring.spring = 35000.0f;
    m_SuspensionSpring.damper = 4500.0f;
    m_SuspensionSpring.targetPosition = 0.5f;
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0.0f;
    m_Mass = 20.0f;
    m_WheelDampingRate = 0.25f;
    m_Curves.forward = kDefaultForwardFriction;
    m_Curves.sideways = kDefaultSidewaysFriction;
}

// Goes through the setters, so that a wheel already in a vehicle takes the defaults at once.
void WheelCollider::ResetDefaults()
{
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    SetRadius(0.5f);
    JointSpring spring;
    spring.spring = 35000.0f;
    spring.damper = 4500.0f;
    spring.targetPosition = 0.5f;
    SetSuspensionSpring(spring);
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0.0f);
    SetMass(20.0f);
    SetWheelDampingRate(0.25f);
    if (m_Curves.forward != kDefaultForwardFriction)
        SetForwardFriction(kDefaultForwardFriction);
    if (m_Curves.sideways != kDefaultSidewaysFriction)
        SetSidewaysFriction(kDefaultSidewaysFriction);
}

void WheelCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    // A stored NaN takes 0, as the setter gives it: std::clamp would hand it on to the suspension.
    const float target = m_SuspensionSpring.targetPosition;
    m_SuspensionSpring.targetPosition = std::isnan(target) ? 0.0f : std::clamp(target, 0.0f, 1.0f);
}

// Loading writes the members without the setters. For an existing wheel each value is therefore
// passed through its own setter, which limits it where needed and updates the vehicle.
void WheelCollider::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    if (m_WheelIndex != -1)
    {
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionSpring(m_SuspensionSpring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        SetSidewaysFriction(m_Curves.sideways);
    }
    Collider::AwakeFromLoad(awakeMode);
}

void WheelCollider::CleanupBeforeDestroy()
{
    Cleanup();
    Collider::CleanupBeforeDestroy();
}

void WheelCollider::Deactivate(DeactivateOperation reason)
{
    Collider::Deactivate(reason);
    Cleanup();
}

// Only the absolute vertical world scale counts. With a scale of -2 or 2, a radius of 0.5 becomes
// 1.0. The force point distance has no lower bound and may be negative. Without a transform the
// scale is 1.
WheelCollider::Scaled WheelCollider::ScaledDimensions() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    const float s = transform != nullptr ? std::fabs(transform->GetWorldScaleLossy().y) : 1.0f;
    return Scaled{std::max(std::fabs(m_Radius * s), kMinWheelDimension), std::max(std::fabs(m_SuspensionDistance * s), kMinWheelDimension),
                  m_ForceAppPointDistance * s};
}

physx::PxVehicleNoDrive* WheelCollider::GetVehicle() const { return m_WheelIndex != -1 ? VehicleOf(m_AttachedBody) : nullptr; }

// Stricter than GetVehicle: the body must also have its actor and the slot must lie within the
// vehicle. Most accessors use it as their gate, and a null result means there is nothing to read
// or update.
physx::PxVehicleNoDrive* WheelCollider::LiveVehicle() const
{
    physx::PxVehicleNoDrive* vehicle = GetVehicle();
    if (vehicle == nullptr || m_AttachedBody->GetActor() == nullptr || static_cast<uint32_t>(m_WheelIndex) >= vehicle->getNbWheels())
        return nullptr;
    return vehicle;
}

// The result lies in the block the body holds, which AddWheel replaces when the body gains a
// wheel. Don't keep the pointer beyond the current use.
const physx::PxWheelQueryResult* WheelCollider::GetWheelResult() const
{
    if (LiveVehicle() == nullptr)
        return nullptr;
    const physx::PxVehicleWheelQueryResult* record = GetRegisteredWheelResults(m_AttachedBody->GetVehicleIndex());
    if (record == nullptr || record->wheelQueryResults == nullptr || static_cast<uint32_t>(m_WheelIndex) >= record->nbWheelQueryResults)
        return nullptr;
    return &record->wheelQueryResults[m_WheelIndex];
}

// A sleeping body isn't simulated, so a changed wheel setting would show no effect until something
// else woke it.
void WheelCollider::WakeBody() const
{
    if (m_AttachedBody != nullptr)
        Rigidbody::WakeUpIfSleeping(m_AttachedBody->GetActor());
}

// Starts at the wheel's own object and climbs the parents, so the nearest body wins. The ignored
// body is skipped and the climb goes on above it, which lets a caller search as if that body were
// gone.
Rigidbody* WheelCollider::FindWheelBody(const Rigidbody* ignoredRigidbody) const
{
    GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    while (gameObject != nullptr)
    {
        Rigidbody* body = gameObject->QueryComponent<Rigidbody>();
        if (body != nullptr && body != ignoredRigidbody)
            return body;
        transform = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void WheelCollider::Create(const Rigidbody* ignoredRigidbody)
{
    // Giving up the old slot first means a collider never holds two, even when it moves to another
    // body.
    Cleanup();
    Rigidbody* body = FindWheelBody(ignoredRigidbody);
    if (body == nullptr)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "WheelCollider requires an attached Rigidbody to function.");
        return;
    }
    body->EnsureActor();
    // Remembered before the wheel exists, because the geometry code needs it. If creation fails
    // below, m_WheelIndex is still -1 and the next Cleanup drops the pointer.
    m_AttachedBody = body;
    if (body->GetActor() == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?");
        return;
    }
    // Cleanup disables slots without shrinking the vehicle, so a free one is reused before the
    // vehicle is rebuilt. If wheel 1 of 4 was removed, the next wheel added becomes wheel 1.
    if (physx::PxVehicleNoDrive* vehicle = VehicleOf(body))
        for (uint32_t wheel = 0; wheel < vehicle->getNbWheels(); ++wheel)
            if (vehicle->mWheelsSimData.getIsWheelDisabled(wheel))
            {
                SetupWheel(*vehicle, wheel, *body);
                SetVehicleDirty(body->GetVehicleIndex());
                return;
            }
    AddWheel(*body);
}

// A vehicle's wheel count is fixed when it is allocated, so a further wheel needs a new vehicle
// that takes over the old wheels' state. Old wheels keep their numbers and this one gets n: a body
// with 3 wheels gets a vehicle of 4, and m_WheelIndex becomes 3.
void WheelCollider::AddWheel(Rigidbody& body)
{
    physx::PxVehicleNoDrive* old = VehicleOf(&body);
    const uint32_t n = old != nullptr ? old->getNbWheels() : 0;
    if (n == kMaxWheels)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Could not create wheel collider.  Maximum number of wheels per actor is 20.");
        return;
    }
    // All three allocations are made before anything is changed. If one fails, the others are
    // released and the body keeps its old vehicle.
    physx::PxVehicleNoDrive* vehicle = physx::PxVehicleNoDrive::allocate(n + 1);
    physx::PxVehicleWheelsSimData* sim = physx::PxVehicleWheelsSimData::allocate(n + 1);
    void* block = MORIX_MALLOC(kMemPhysics, sizeof(physx::PxWheelQueryResult) * (n + 1));
    if (vehicle == nullptr || sim == nullptr || block == nullptr)
    {
        if (vehicle != nullptr)
            vehicle->free();
        if (sim != nullptr)
            sim->free();
        if (block != nullptr)
            MORIX_FREE(kMemPhysics, block);
        return;
    }
    // The memory is raw, so every record is constructed first. The old wheels' results are then
    // copied over, which keeps their contact readings until the next step.
    auto* results = static_cast<physx::PxWheelQueryResult*>(block);
    for (uint32_t i = 0; i <= n; ++i)
        new (results + i) physx::PxWheelQueryResult();
    const int32_t oldIndex = body.GetVehicleIndex();
    if (old != nullptr)
        if (auto* oldResults = static_cast<physx::PxWheelQueryResult*>(body.GetVehicleWheelResults()))
            std::copy(oldResults, oldResults + n, results);
    // The old vehicle's registry record still names this block until it is unregistered below.
    // UnregisterVehicle reads only the wheel count of that record, not the results.
    if (body.GetVehicleWheelResults() != nullptr)
        MORIX_FREE(kMemPhysics, body.GetVehicleWheelResults());
    // The index is unknown until registration, so -1 stands in for one statement. Both calls hand
    // over the new block, which the registry record shares with the body.
    body.SetVehicle(vehicle, results, -1);
    const int32_t index = RegisterVehicle(vehicle, n + 1, results);
    body.SetVehicle(vehicle, results, index);
    m_WheelIndex = static_cast<int32_t>(n);

    sim->setMinLongSlipDenominator(4.0f);
    if (old != nullptr)
    {
        sim->setTireLoadFilterData(old->mWheelsSimData.getTireLoadFilterData());
        for (uint32_t i = 0; i < n; ++i)
        {
            sim->copy(old->mWheelsSimData, i, i);
            physx::PxFilterData filter = old->mWheelsSimData.getSceneQueryFilterData(i);
            // Same layout as the registry's tagging: the lower half is kept and index + 1 goes
            // above it. Index 3 gives 0x40000 in the upper half.
            filter.word2 = (filter.word2 & 0xFFFFu) | (static_cast<uint32_t>(index + 1) << 16);
            sim->setSceneQueryFilterData(i, filter);
        }
    }
    // Binds the vehicle to the body's actor and takes over the simulation data, after which the
    // temporary can go. UnregisterVehicle, called below, finds the body through this actor.
    vehicle->setup(GetPhysicsSDK(), body.GetActor(), *sim);
    // Resets the dynamic state, so it has to precede the copying of the old wheels' speeds and
    // angles.
    vehicle->setToRestState();
    sim->free();
    if (old != nullptr)
        for (uint32_t i = 0; i < n; ++i)
        {
            // The user data must be in place before SetupWheel, whose mass computation reaches the
            // other colliders through it. The shader data points at each collider's own curves, so
            // it stays valid after the old vehicle is freed.
            vehicle->mWheelsDynData.setUserData(i, old->mWheelsDynData.getUserData(i));
            vehicle->mWheelsDynData.setWheelRotationSpeed(i, old->mWheelsDynData.getWheelRotationSpeed(i));
            vehicle->mWheelsDynData.setWheelRotationAngle(i, old->mWheelsDynData.getWheelRotationAngle(i));
            vehicle->mWheelsDynData.setTireForceShaderData(i, old->mWheelsDynData.getTireForceShaderData(i));
        }
    SetupWheel(*vehicle, n, body);
    vehicle->mWheelsDynData.setTireForceShaderData(n, &m_Curves);
    vehicle->mWheelsDynData.setTireForceShaderFunction(&ComputeWheelTireForce);
    // With vehicles 0 to 2 and the old one at 1, the new one registers as 3. Removing 1 moves it
    // there, tells the body its new index and marks it for tagging. The old vehicle is freed only
    // once the registry has let go of it.
    if (old != nullptr)
    {
        // The new vehicle took the highest index; the old one's removal may move it into the hole.
        UnregisterVehicle(oldIndex);
        old->free();
    }
}

// The vehicle must already be set up and the body must know its index, since the filter tag is
// taken from it. Serves new and revived slots alike.
void WheelCollider::SetupWheel(physx::PxVehicleNoDrive& vehicle, uint32_t wheel, Rigidbody& body)
{
    physx::PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    sim.enableWheel(wheel);
    // Below a forward speed of 5 the library takes 5 substeps, above it 1. This is a setting of
    // the whole vehicle, not of the wheel.
    sim.setSubStepCount(5.0f, 5, 1);
    m_WheelIndex = static_cast<int32_t>(wheel);
    const Scaled scaled = ScaledDimensions();

    // The target position divides the travel between the two limits, which add up to it. With a
    // travel of 0.3, a target of 0.5 gives 0.15 each way, and a target of 0.25 gives 0.225 of
    // compression and 0.075 of droop.
    physx::PxVehicleSuspensionData suspension;
    suspension.mSpringStrength = m_SuspensionSpring.spring;
    suspension.mSpringDamperRate = m_SuspensionSpring.damper;
    suspension.mMaxCompression = (1.0f - m_SuspensionSpring.targetPosition) * scaled.travel;
    suspension.mMaxDroop = m_SuspensionSpring.targetPosition * scaled.travel;
    // A provisional value: RecomputeSprungMasses, at the end of this method, replaces it with the
    // wheel's share.
    suspension.mSprungMass = body.GetMass();
    sim.setSuspensionData(wheel, suspension);

    physx::PxVehicleWheelData data;
    data.mRadius = scaled.radius;
    data.mWidth = 0.1f;
    data.mMass = std::max(m_Mass, kMinWheelDimension);
    // Moment of inertia of a solid cylinder, half of mass times radius squared: 20 and 0.5 give
    // 2.5. ApplyWheelData repeats the formula, so the two must agree.
    data.mMOI = 0.5f * data.mMass * scaled.radius * scaled.radius;
    data.mDampingRate = 0.25f;
    data.mMaxBrakeTorque = 1500.0f;
    sim.setWheelData(wheel, data);

    physx::PxVehicleTireData tire;
    tire.mLatStiffX = 2.0f;
    tire.mLatStiffY = 17.90493f;
    tire.mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    tire.mCamberStiffnessPerUnitGravity = 5.7295775f;
    // The three points describe a flat line at 1, so this graph doesn't vary friction with slip.
    tire.mFrictionVsSlipGraph[0][0] = 0.0f;
    tire.mFrictionVsSlipGraph[0][1] = 1.0f;
    tire.mFrictionVsSlipGraph[1][0] = 0.1f;
    tire.mFrictionVsSlipGraph[1][1] = 1.0f;
    tire.mFrictionVsSlipGraph[2][0] = 1.0f;
    tire.mFrictionVsSlipGraph[2][1] = 1.0f;
    tire.mType = 0;
    sim.setTireData(wheel, tire);

    sim.setSuspTravelDirection(wheel, kTravelDirection);
    SetupSuspensionGeometry(vehicle, wheel);
    // Links the slot back to the collider. Mass computation, wheel lookup and shutdown rely on it,
    // so Cleanup must clear it before the collider goes.
    vehicle.mWheelsDynData.setUserData(wheel, this);
    // -1 tells the library that no shape of the actor stands for this wheel, so it has none to
    // pose.
    sim.setWheelShapeMapping(wheel, -1);
    const uint32_t layer = GetGameObjectPtr() != nullptr ? GetGameObject().GetLayer() : 0;
    // Word 0 is the layer, words 1 and 3 are this collider's address and word 2 carries the
    // vehicle tag, all in the order VehicleRaycastPreFilter expects.
    sim.setSceneQueryFilterData(
        wheel, physx::PxFilterData(layer, PointerLow(this), static_cast<uint32_t>(body.GetVehicleIndex() + 1) << 16, PointerHigh(this)));
    // One more wheel changes every wheel's share of the mass, so the whole vehicle is computed
    // again.
    RecomputeSprungMasses(vehicle, body.GetMass());
    vehicle.mWheelsDynData.setTireForceShaderData(wheel, &m_Curves);
}

// Places the wheel and its force points relative to the centre of mass, in the body's unscaled
// frame. It returns without a change when the body, its actor or a transform is missing.
void WheelCollider::SetupSuspensionGeometry(physx::PxVehicleNoDrive& vehicle, uint32_t wheel)
{
    if (m_AttachedBody == nullptr || GetGameObjectPtr() == nullptr || m_AttachedBody->GetActor() == nullptr)
        return;
    const Transform* own = GetGameObject().QueryTransform();
    const Transform* bodyTransform = m_AttachedBody->GetGameObject().QueryTransform();
    if (own == nullptr || bodyTransform == nullptr)
        return;
    const Scaled scaled = ScaledDimensions();
    const Vector3f centre = own->TransformPoint(m_Center);
    // The actor stores its centre of mass in local space. It is taken to world space so that it
    // can be subtracted from the wheel's centre.
    const Vector3f massCentre =
        bodyTransform->GetLocalToWorldMatrixNoScale().MultiplyPoint3(FromPx(m_AttachedBody->GetActor()->getCMassLocalPose().p));
    const Vector3f offset = bodyTransform->GetWorldToLocalMatrixNoScale().MultiplyVector3(centre - massCentre);
    // The stored position is the rest position, below the collider's centre by the full
    // compression. With a target of 0.5 and a travel of 0.3 it lies 0.15 lower, so a fully
    // compressed wheel sits at the collider's centre.
    const physx::PxVec3 wheelCentre = ToPx(offset) + kTravelDirection * ((1.0f - m_SuspensionSpring.targetPosition) * scaled.travel);
    // At distance 0 the forces act one radius below the wheel's centre, at the bottom of the tyre.
    // A larger distance moves the point up: radius 0.5 and distance 0.2 put it 0.3 below.
    const physx::PxVec3 forcePoint = wheelCentre + kTravelDirection * (scaled.radius - scaled.forcePoint);
    vehicle.mWheelsSimData.setWheelCentreOffset(wheel, wheelCentre);
    vehicle.mWheelsSimData.setSuspForceAppPointOffset(wheel, forcePoint);
    vehicle.mWheelsSimData.setTireForceAppPointOffset(wheel, forcePoint);
}

// Splits the body's mass over the enabled wheels by their positions. Disabled slots take no share,
// so the active ones are packed into arrays, and wheels[] maps each result back to its slot.
void WheelCollider::RecomputeSprungMasses(physx::PxVehicleNoDrive& vehicle, float totalMass)
{
    physx::PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    uint32_t wheels[kMaxWheels];
    physx::PxVec3 offsets[kMaxWheels];
    uint32_t count = 0;
    for (uint32_t wheel = 0; wheel < sim.getNbWheels(); ++wheel)
    {
        if (sim.getIsWheelDisabled(wheel))
            continue;
        // Positions are refreshed first, because the split depends on them and another wheel or
        // the centre of mass may have moved.
        if (auto* collider = static_cast<WheelCollider*>(vehicle.mWheelsDynData.getUserData(wheel)))
            collider->SetupSuspensionGeometry(vehicle, wheel);
        wheels[count] = wheel;
        offsets[count] = sim.getWheelCentreOffset(wheel);
        ++count;
    }
    if (count == 0)
        return;
    float masses[kMaxWheels];
    // The offsets are already relative to the centre of mass, so the zero vector is passed for it.
    // Axis 1 means gravity acts along y.
    physx::PxVehicleComputeSprungMasses(count, offsets, physx::PxVec3(0.0f, 0.0f, 0.0f), totalMass, 1, masses);
    // A negative share appears when the centre of mass lies outside the wheels' footprint. All
    // wheels then take equal parts: 1500 over 3 wheels gives 500 each.
    if (std::any_of(masses, masses + count, [](float m) { return m < 0.0f; }))
        std::fill(masses, masses + count, totalMass / static_cast<float>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        physx::PxVehicleSuspensionData suspension = sim.getSuspensionData(wheels[i]);
        suspension.mSprungMass = std::max(masses[i], kMinWheelDimension);
        sim.setSuspensionData(wheels[i], suspension);
    }
}

// Gives up the slot but leaves the vehicle at its size, so the other wheels keep their numbers.
// Calling it without a wheel only drops the body pointer.
void WheelCollider::Cleanup()
{
    if (m_WheelIndex == -1)
    {
        // A creation that failed after finding its body keeps no pointer to it.
        m_AttachedBody = nullptr;
        return;
    }
    if (physx::PxVehicleNoDrive* vehicle = VehicleOf(m_AttachedBody);
        vehicle != nullptr && static_cast<uint32_t>(m_WheelIndex) < vehicle->getNbWheels())
    {
        const uint32_t wheel = static_cast<uint32_t>(m_WheelIndex);
        vehicle->mWheelsDynData.setUserData(wheel, nullptr);
        vehicle->mWheelsSimData.disableWheel(wheel);
        // Zeroed filter words carry no collider address, so the pre-filter rejects every hit of
        // this slot's ray. A later tag changes word 2 alone and doesn't alter that.
        vehicle->mWheelsSimData.setSceneQueryFilterData(wheel, physx::PxFilterData());
        bool anyEnabled = false;
        for (uint32_t i = 0; i < vehicle->getNbWheels(); ++i)
            anyEnabled |= !vehicle->mWheelsSimData.getIsWheelDisabled(i);
        // The last wheel takes the vehicle with it. It leaves the registry before it is freed, so
        // that no update can step a freed vehicle.
        if (!anyEnabled)
        {
            UnregisterVehicle(m_AttachedBody->GetVehicleIndex());
            vehicle->free();
            // The body keeps its wheel-result block. The next AddWheel on this body frees it.
            m_AttachedBody->SetVehicle(nullptr, m_AttachedBody->GetVehicleWheelResults(), -1);
        }
    }
    m_WheelIndex = -1;
    m_AttachedBody = nullptr;
}

void WheelCollider::CreateIfNeeded()
{
    if (m_WheelIndex == -1 && IsActiveAndEnabled())
        Create(nullptr);
}

// Compares the body in use with the nearest one now, so it covers bodies added, removed or changed
// by a new parent. Create itself releases the old slot.
void WheelCollider::ReattachIfRigidbodyChanged()
{
    if (m_AttachedBody != FindWheelBody(nullptr) && IsActiveAndEnabled())
        Create(nullptr);
}

// A move changes the wheel's offset and with it every wheel's mass share; a new scale changes
// radius and travel. The mass computation refreshes the geometry, and the other two calls push the
// scaled sizes.
void WheelCollider::TransformChanged(bool)
{
    physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    RecomputeSprungMasses(*vehicle, m_AttachedBody->GetMass());
    ApplyWheelData(*vehicle);
    ApplySuspension(*vehicle);
    WakeBody();
}

// Only word 0 is replaced. The collider's address and the vehicle tag in the other words must
// survive.
void WheelCollider::OnLayersChanged()
{
    physx::PxVehicleNoDrive* vehicle = GetVehicle();
    if (vehicle == nullptr || GetGameObjectPtr() == nullptr)
        return;
    physx::PxFilterData filter = vehicle->mWheelsSimData.getSceneQueryFilterData(m_WheelIndex);
    filter.word0 = GetGameObject().GetLayer();
    vehicle->mWheelsSimData.setSceneQueryFilterData(m_WheelIndex, filter);
}

// Reads the stored record, changes four fields and writes it back, which preserves the sprung mass
// set by RecomputeSprungMasses.
void WheelCollider::ApplySuspension(physx::PxVehicleNoDrive& vehicle)
{
    const Scaled scaled = ScaledDimensions();
    physx::PxVehicleSuspensionData suspension = vehicle.mWheelsSimData.getSuspensionData(m_WheelIndex);
    suspension.mSpringStrength = m_SuspensionSpring.spring;
    suspension.mSpringDamperRate = m_SuspensionSpring.damper;
    suspension.mMaxCompression = (1.0f - m_SuspensionSpring.targetPosition) * scaled.travel;
    suspension.mMaxDroop = m_SuspensionSpring.targetPosition * scaled.travel;
    vehicle.mWheelsSimData.setSuspensionData(m_WheelIndex, suspension);
}

// Works on the stored record too, so width, damping rate and brake limit keep their values.
void WheelCollider::ApplyWheelData(physx::PxVehicleNoDrive& vehicle)
{
    const Scaled scaled = ScaledDimensions();
    physx::PxVehicleWheelData data = vehicle.mWheelsSimData.getWheelData(m_WheelIndex);
    data.mRadius = scaled.radius;
    data.mMass = std::max(m_Mass, kMinWheelDimension);
    data.mMOI = 0.5f * data.mMass * scaled.radius * scaled.radius;
    vehicle.mWheelsSimData.setWheelData(m_WheelIndex, data);
}

void WheelCollider::ApplyForcePoints(physx::PxVehicleNoDrive& vehicle) { SetupSuspensionGeometry(vehicle, m_WheelIndex); }

void WheelCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
    {
        // Stored already; an existing wheel still follows (as an awake re-applies it).
        if (LiveVehicle() != nullptr)
            TransformChanged(true);
        return;
    }
    m_Center = center;
    if (LiveVehicle() != nullptr)
        TransformChanged(true);
}

void WheelCollider::SetRadius(float radius)
{
    // Negative, infinite and NaN values are stored as 0. ScaledDimensions then raises that to its
    // minimum, so the library doesn't see a zero radius.
    m_Radius = std::isfinite(radius) && radius >= 0.0f ? radius : 0.0f;
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        ApplyForcePoints(*vehicle);
        ApplyWheelData(*vehicle);
        WakeBody();
    }
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    m_SuspensionSpring = spring;
    m_SuspensionSpring.targetPosition = std::isnan(spring.targetPosition) ? 0.0f : std::clamp(spring.targetPosition, 0.0f, 1.0f);
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        // The target position sets both the rest height and the split between compression and
        // droop, so the geometry and the suspension record have to change together.
        SetupSuspensionGeometry(*vehicle, m_WheelIndex);
        ApplySuspension(*vehicle);
        WakeBody();
    }
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    // Follows the same rule as the radius: a value that isn't finite or is below 0 is stored as 0.
    m_SuspensionDistance = std::isfinite(distance) && distance >= 0.0f ? distance : 0.0f;
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        SetupSuspensionGeometry(*vehicle, m_WheelIndex);
        ApplySuspension(*vehicle);
        WakeBody();
    }
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    m_ForceAppPointDistance = distance;
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        // Nothing but the force points depends on this distance, so wheel and suspension records
        // stay as they are.
        ApplyForcePoints(*vehicle);
        WakeBody();
    }
}

void WheelCollider::SetMass(float mass)
{
    m_Mass = std::max(mass, kMinWheelDimension);
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        // The moment of inertia follows from the mass, so both are rewritten. The body's own mass
        // and the sprung masses aren't affected.
        ApplyWheelData(*vehicle);
        WakeBody();
    }
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    // Values below 0.001 are raised to it, so 0 doesn't switch damping off.
    m_WheelDampingRate = std::max(rate, 0.001f);
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        physx::PxVehicleWheelData data = vehicle->mWheelsSimData.getWheelData(m_WheelIndex);
        data.mDampingRate = m_WheelDampingRate;
        vehicle->mWheelsSimData.setWheelData(m_WheelIndex, data);
        WakeBody();
    }
}

// Nothing is pushed to the vehicle: its shader data is the address of m_Curves, so the tyre force
// function sees the new curve at the next step. The collider must therefore stay at its address
// while it has a wheel.
void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    if (curve != m_Curves.forward)
        m_Curves.forward = curve;
    if (LiveVehicle() != nullptr)
        WakeBody();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    if (curve != m_Curves.sideways)
        m_Curves.sideways = curve;
    if (LiveVehicle() != nullptr)
        WakeBody();
}

// Motor torque, brake torque and steer angle live only in the vehicle. Without a live wheel the
// value is dropped, and the getters return 0.
void WheelCollider::SetMotorTorque(float torque)
{
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        vehicle->setDriveTorque(m_WheelIndex, torque);
        WakeBody();
    }
}

float WheelCollider::GetMotorTorque() const
{
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->getDriveTorque(m_WheelIndex) : 0.0f;
}

void WheelCollider::SetBrakeTorque(float torque)
{
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        vehicle->setBrakeTorque(m_WheelIndex, torque);
        WakeBody();
    }
}

float WheelCollider::GetBrakeTorque() const
{
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->getBrakeTorque(m_WheelIndex) : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    if (physx::PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        // Degrees become radians: 90 / 360 * 2 * pi is about 1.5708.
        vehicle->setSteerAngle(m_WheelIndex, ClampedSteer(degrees) / 360.0f * 2.0f * kPi);
        WakeBody();
    }
}

float WheelCollider::GetSteerAngle() const
{
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    // The inverse conversion: 1.5708 * 0.5 / pi * 360 gives about 90.
    return vehicle != nullptr ? vehicle->getSteerAngle(m_WheelIndex) * 0.5f / kPi * 360.0f : 0.0f;
}

float WheelCollider::GetRpm() const
{
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    // From radians per second to turns per minute: 62.83 / 6.2832 is 10 turns a second, so 600.
    // The constants make the division run in double precision.
    return vehicle != nullptr ? static_cast<float>(vehicle->mWheelsDynData.getWheelRotationSpeed(m_WheelIndex) / 6.2831854820251465 * 60.0)
                              : 0.0f;
}

// Tells what the last vehicle step found, not the present position. A wheel without a result
// counts as not grounded.
bool WheelCollider::IsGrounded() const
{
    const physx::PxWheelQueryResult* result = GetWheelResult();
    return result != nullptr && !result->isInAir;
}

float WheelCollider::GetSprungMass() const
{
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->mWheelsSimData.getSuspensionData(m_WheelIndex).mSprungMass : 0.0f;
}

// False leaves hit untouched. The shape pointer stays valid between steps because
// ForgetVehicleCollider clears it when a collider gives up its shape.
bool WheelCollider::GetGroundHit(WheelHit& hit) const
{
    const physx::PxWheelQueryResult* result = GetWheelResult();
    if (result == nullptr || result->tireContactShape == nullptr)
        return false;
    hit.point = FromPx(result->tireContactPoint);
    hit.normal = FromPx(result->tireContactNormal);
    hit.forwardDir = FromPx(result->tireLongitudinalDir);
    hit.sidewaysDir = FromPx(result->tireLateralDir);
    hit.force = result->suspSpringForce;
    hit.forwardSlip = result->longitudinalSlip;
    hit.sidewaysSlip = result->lateralSlip;
    hit.collider = static_cast<Collider*>(result->tireContactShape->userData);
    return true;
}

// On each early return position and rotation keep the caller's values, so the caller should set
// them beforehand.
void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    if (m_AttachedBody == nullptr)
        return;
    // Pending transform changes are applied first and the vehicle is looked up afterwards, so that
    // the pose is read from the synchronised state.
    if (PhysicsManager* manager = GetPhysicsManager(); manager != nullptr && manager->GetAutoSyncTransforms())
        manager->SyncTransforms();
    const physx::PxVehicleNoDrive* vehicle = LiveVehicle();
    const physx::PxWheelQueryResult* result = GetWheelResult();
    const Transform* bodyTransform =
        m_AttachedBody->GetGameObjectPtr() != nullptr ? m_AttachedBody->GetGameObject().QueryTransform() : nullptr;
    if (vehicle == nullptr || result == nullptr || bodyTransform == nullptr)
        return;
    const physx::PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    // The travel direction points down, so subtracting it times the jounce lifts the wheel: a
    // jounce of 0.05 raises it by 0.05. The offset is relative to the centre of mass, whose local
    // position is added to reach the actor's frame.
    const physx::PxVec3 local = sim.getWheelCentreOffset(m_WheelIndex) - sim.getSuspTravelDirection(m_WheelIndex) * result->suspJounce +
                                m_AttachedBody->GetActor()->getCMassLocalPose().p;
    // The rightmost factor applies first: the wheel spins about its x axle, and the steer angle
    // then turns that axle about y. Both angles are in radians.
    const Quaternionf localRotation =
        AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), result->steerAngle) *
        AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), vehicle->mWheelsDynData.getWheelRotationAngle(m_WheelIndex));
    // The unscaled matrix fits because the wheel offset was computed in the body's unscaled frame.
    position = bodyTransform->GetLocalToWorldMatrixNoScale().MultiplyPoint3(FromPx(local));
    rotation = bodyTransform->GetRotation() * localRotation;
}

void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int32_t stepsBelowThreshold, int32_t stepsAboveThreshold)
{
    // Written as a negated comparison so that a NaN threshold is refused as well. Both step counts
    // must be at least 1, which also makes the unsigned casts below lossless.
    if (!(speedThreshold > 0.0f) || stepsBelowThreshold <= 0 || stepsAboveThreshold <= 0)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid configuration of vehicle substeps.");
        return;
    }
    // The counts apply to the whole vehicle, so calling this on one wheel changes them for all
    // wheels of the body. Without a vehicle the call has no effect and nothing is stored.
    if (physx::PxVehicleNoDrive* vehicle = GetVehicle())
        vehicle->mWheelsSimData.setSubStepCount(speedThreshold, static_cast<uint32_t>(stepsBelowThreshold),
                                                static_cast<uint32_t>(stepsAboveThreshold));
}

// Naming Collider's type record as the base makes a WheelCollider count as a Collider in the type
// system, and InitializeClass is handed over as the hook that registers the message handlers.
void RegisterClass_WheelCollider()
{
    RegisterClass<WheelCollider>({.className = "WheelCollider",
                                  .module = "Vehicles",
                                  .classID = WheelCollider::kClassID,
                                  .base = &Collider::s_TypeRecord,
                                  .initializeClass = &WheelCollider::InitializeClass});
}
MORIX_REGISTER_MODULE_CLASS(Vehicles, WheelCollider);
} // namespace morix

/*
 * Runs a hinge on one of two PhysX joints: a D6 joint with all but the twist locked while
 * m_SpringInEffect is set, otherwise a revolute joint. The setters store their value first and
 * touch the scene joint only while it is live; a value not pushed then is picked up by
 * ApplyAllSettings at the next build or switch. BuildJoint and SwitchKinds both save the local
 * frames, recreate the joint through RebuildKind and reapply the settings, but BuildJoint alone
 * takes a new reference rotation, the zero that GetAngle measures from. Limits, spring target and
 * motor speed are negated on their way to the scene.
 */
#include "Modules/Physics/Joints/HingeJoint.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Module/PhysicsConversions.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
namespace
{
constexpr float kHalfTurn = 3.1415927f;
// In radians, like the pair it goes into; used when the stored contact distance is 0.
constexpr float kAutomaticContactDistance = 0.1f;
// Must equal what the linked PhysX returns from getConcreteType for a D6 joint; otherwise IsD6
// answers false and SetSpring no longer reaches a live spring joint.
constexpr physx::PxU16 kD6ConcreteType = 261;

// A null actor stands for the world, so it counts as unrotated.
Quaternionf HingeRotationOf(const physx::PxRigidActor* actor)
{
    return actor != nullptr ? FromPxQuat(actor->getGlobalPose().q) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

Vector3f HingeAngularVelocityOf(physx::PxRigidActor* actor)
{
    // Static actors are not PxRigidBody and have no velocity to ask for; they count as still, as
    // does the world.
    const physx::PxRigidBody* body = actor != nullptr ? actor->is<physx::PxRigidBody>() : nullptr;
    return body != nullptr ? FromPxVec3(body->getAngularVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

// The limit pair the scene gets: the hinge's angles measured the other way round (the world's
// frame against the body's), within ±177 degrees.
physx::PxJointAngularLimitPair HingeLimitPair(const JointLimits& limits)
{
    // Negating swaps the ends, so the maximum yields the lower bound: min -30 and max 90 become
    // -90 and 30 degrees, in radians.
    const float lower = JointDegreesToRadians(ClampJointValue(-limits.max, -HingeJoint::kMaxLimitAngle, HingeJoint::kMaxLimitAngle));
    const float upper = JointDegreesToRadians(ClampJointValue(-limits.min, -HingeJoint::kMaxLimitAngle, HingeJoint::kMaxLimitAngle));
    physx::PxJointAngularLimitPair pair(lower, upper);
    const float range = upper - lower;
    // A given distance is capped at the whole range. The automatic one stays below half of it: a
    // 120 degree range gives 0.1 rad, a 5 degree range (0.087 rad) gives about 0.043.
    const float given = limits.contactDistance > 0.0f ? std::min(JointDegreesToRadians(limits.contactDistance), range)
                                                      : std::min(kAutomaticContactDistance, 0.49f * range);
    pair.contactDistance = limits.bounciness > 0.0f ? kJointBouncyContactDistance : std::max(given, kJointMinContactDistance);
    pair.restitution = limits.bounciness;
    pair.bounceThreshold = limits.bounceMinVelocity;
    // Zero stiffness and damping make the limit hard, which is the kind that uses restitution in
    // PhysX.
    pair.stiffness = 0.0f;
    pair.damping = 0.0f;
    return pair;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(HingeJoint);

HingeJoint::HingeJoint(MemoryLabel label) : Joint(label) {}

HingeJoint::~HingeJoint() = default;

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    TransferHead(transfer);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    // Each bool is followed by an Align so that the record after it starts on an aligned position.
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferTail(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(HingeJoint);

JointSpring HingeJoint::ClampSpring(const JointSpring& spring)
{
    return JointSpring{ClampJointValue(spring.spring, 0.0f, kJointValueMax), ClampJointValue(spring.damper, 0.0f, kJointValueMax),
                       ClampJointValue(spring.targetPosition, -180.0f, 180.0f)};
}

JointMotor HingeJoint::ClampMotor(const JointMotor& motor)
{
    return JointMotor{ClampJointValue(motor.targetVelocity, -kJointValueMax, kJointValueMax), ClampJointValue(motor.force, 0.0f, kJointValueMax),
                      motor.freeSpin};
}

JointLimits HingeJoint::ClampLimits(const JointLimits& limits)
{
    JointLimits clamped;
    // The stored angles keep this wide range; the narrowing to 177 degrees happens in
    // HingeLimitPair, on the way to the scene.
    clamped.min = ClampJointValue(limits.min, -kJointValueMax, kJointValueMax);
    clamped.max = ClampJointValue(limits.max, -kJointValueMax, kJointValueMax);
    // Reversed limits are swapped, not rejected: min 45 and max -10 are stored as -10 and 45.
    // HingeLimitPair relies on this order for a range that is not negative.
    if (clamped.min > clamped.max)
        std::swap(clamped.min, clamped.max);
    clamped.bounciness = ClampJointValue(limits.bounciness, 0.0f, kJointValueMax);
    clamped.bounceMinVelocity = ClampJointValue(limits.bounceMinVelocity, 0.0f, kJointValueMax);
    clamped.contactDistance = ClampJointValue(limits.contactDistance, 0.0f, kJointValueMax);
    return clamped;
}

void HingeJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_Motor = ClampMotor(m_Motor);
    m_Limits = ClampLimits(m_Limits);
    m_Spring = ClampSpring(m_Spring);
}

bool HingeJoint::IsD6() const { return m_Joint != nullptr && m_Joint->getConcreteType() == kD6ConcreteType; }

// True means there is an own actor; connected can still be null, which the callers treat as the
// world.
bool HingeJoint::GetActors(physx::PxRigidActor*& own, physx::PxRigidActor*& connected) const
{
    own = connected = nullptr;
    if (m_Joint == nullptr)
        return false;
    m_Joint->getActors(own, connected);
    return own != nullptr;
}

// Replaces the scene joint with the kind m_SpringInEffect asks for, so that flag must be up to
// date before the call. The settings and frames of the old joint are lost with it, and callers
// must save the frames first and reapply afterwards. m_Joint stays null if the SDK, the body or
// the creation fails.
void HingeJoint::RebuildKind()
{
    physx::PxRigidActor* oldActors[2] = {nullptr, nullptr};
    if (m_Joint != nullptr)
    {
        // Read before the release, for the comparison with the new actors below.
        m_Joint->getActors(oldActors[0], oldActors[1]);
        // Not the base's release: that would mark the frames pending and wake as if the joint went.
        m_Joint->release();
        m_Joint = nullptr;
    }
    physx::PxPhysics* sdk = GetPhysicsSDK();
    Rigidbody* own = GetOwnRigidbody();
    if (sdk == nullptr || own == nullptr)
        return;
    own->Create(true);
    physx::PxRigidActor* connected = WantedConnectedActor();
    if (m_SpringInEffect)
    {
        physx::PxD6Joint* d6 = physx::PxD6JointCreate(*sdk, own->GetActor(), physx::PxTransform(), connected, physx::PxTransform());
        if (d6 != nullptr)
        {
            namespace PxD6Axis = physx::PxD6Axis;
            namespace PxD6Motion = physx::PxD6Motion;
            d6->setMotion(PxD6Axis::eX, PxD6Motion::eLOCKED);
            d6->setMotion(PxD6Axis::eY, PxD6Motion::eLOCKED);
            d6->setMotion(PxD6Axis::eZ, PxD6Motion::eLOCKED);
            // A first choice; ApplyLimitSwitch later turns it into locked when both limits
            // coincide.
            d6->setMotion(PxD6Axis::eTWIST, m_UseLimits ? PxD6Motion::eLIMITED : PxD6Motion::eFREE);
            d6->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLOCKED);
            d6->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLOCKED);
        }
        m_Joint = d6;
    }
    else
        m_Joint = physx::PxRevoluteJointCreate(*sdk, own->GetActor(), physx::PxTransform(), connected, physx::PxTransform());
    if (m_Joint == nullptr)
        return;
    physx::PxRigidActor* newActors[2] = {nullptr, nullptr};
    m_Joint->getActors(newActors[0], newActors[1]);
    // The saved frames are relative to the actors, so they hold just for the same pair. On a first
    // build the old entries are null, which also marks the frames pending.
    if (newActors[0] != oldActors[0] || newActors[1] != oldActors[1])
        m_FramesPending = true;
    WakeJointBodies(m_Joint);
}

void HingeJoint::BuildJoint()
{
    UpdateSpringInEffect();
    physx::PxTransform frame0, frame1;
    if (m_Joint != nullptr)
    {
        // The poses have to be copied out before RebuildKind releases the joint that holds them.
        frame0 = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR0);
        frame1 = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    }
    RebuildKind();
    if (m_Joint == nullptr)
        return;
    ApplyAllSettings(frame0, frame1);
    ApplyCommonSettings(false);
    physx::PxRigidActor *own = nullptr, *connected = nullptr;
    GetActors(own, connected);
    // Taken from the actors' current rotations, so GetAngle returns 0 in the pose the joint is
    // built in.
    m_ReferenceRotation = HingeRotationOf(connected) * Conjugate(HingeRotationOf(own));
}

// Needs an existing m_Joint, which the callers ensure through IsLive. The reference rotation is
// left alone, so the angle does not jump back to 0 when a spring or motor is toggled.
void HingeJoint::SwitchKinds()
{
    const physx::PxTransform frame0 = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    const physx::PxTransform frame1 = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    RebuildKind();
    if (m_Joint == nullptr)
        return;
    ApplyAllSettings(frame0, frame1);
    ApplyCommonSettings(false);
}

// Brings a freshly created joint of either kind up to the stored settings; m_Joint must not be
// null.
void HingeJoint::ApplyAllSettings(const physx::PxTransform& frame0, const physx::PxTransform& frame1)
{
    ApplyLimitSwitch();
    if (m_UseLimits)
        ApplyLimitValues();
    if (m_SpringInEffect)
        ApplySpring();
    physx::PxRevoluteJoint* revolute = m_Joint->is<physx::PxRevoluteJoint>();
    if (m_UseMotor && revolute != nullptr)
    {
        revolute->setRevoluteJointFlag(physx::PxRevoluteJointFlag::eDRIVE_ENABLED, true);
        WakeJointBodies(m_Joint);
    }
    // The motor values are written even with the motor off, so that SetUseMotor later has just the
    // drive flag to turn on.
    if (!IsD6())
        ApplyMotorValues();
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR0, frame0);
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR1, frame1);
    WakeJointBodies(m_Joint);
}

void HingeJoint::ApplyLimitSwitch()
{
    if (physx::PxD6Joint* d6 = m_Joint->is<physx::PxD6Joint>())
    {
        physx::PxD6Motion::Enum motion = physx::PxD6Motion::eFREE;
        if (m_UseLimits)
        {
            const physx::PxJointAngularLimitPair pair = HingeLimitPair(m_Limits);
            // Equal bounds lock the twist. That happens for min and max both 30, and also for 200
            // and 300, which both end at -177 degrees.
            motion = pair.lower == pair.upper ? physx::PxD6Motion::eLOCKED : physx::PxD6Motion::eLIMITED;
        }
        d6->setMotion(physx::PxD6Axis::eTWIST, motion);
    }
    else if (physx::PxRevoluteJoint* revolute = m_Joint->is<physx::PxRevoluteJoint>())
        revolute->setRevoluteJointFlag(physx::PxRevoluteJointFlag::eLIMIT_ENABLED, m_UseLimits);
    WakeJointBodies(m_Joint);
}

void HingeJoint::ApplyLimitValues()
{
    const physx::PxJointAngularLimitPair pair = HingeLimitPair(m_Limits);
    if (physx::PxD6Joint* d6 = m_Joint->is<physx::PxD6Joint>())
    {
        d6->setMotion(physx::PxD6Axis::eTWIST, pair.lower == pair.upper ? physx::PxD6Motion::eLOCKED : physx::PxD6Motion::eLIMITED);
        d6->setTwistLimit(pair);
    }
    else if (physx::PxRevoluteJoint* revolute = m_Joint->is<physx::PxRevoluteJoint>())
        revolute->setLimit(pair);
    WakeJointBodies(m_Joint);
}

void HingeJoint::ApplySpring()
{
    physx::PxD6Joint* d6 = m_Joint->is<physx::PxD6Joint>();
    if (d6 == nullptr)
        return;
    if (m_SpringInEffect)
    {
        // The drive force is left practically unlimited, so the strength comes from spring and
        // damper alone.
        d6->setDrive(physx::PxD6Drive::eTWIST, physx::PxD6JointDrive(m_Spring.spring, m_Spring.damper, kJointFloatMax, false));
        // A turn about the twist axis by minus the target: the world's frame against the body's.
        const float half = JointDegreesToRadians(-m_Spring.targetPosition) * 0.5f;
        // A target of 90 degrees gives a half angle of -45, so the quaternion is about (-0.707, 0,
        // 0, 0.707).
        d6->setDrivePosition(physx::PxTransform(physx::PxVec3(0.0f, 0.0f, 0.0f), physx::PxQuat(std::sin(half), 0.0f, 0.0f, std::cos(half))));
    }
    else
        d6->setDrive(physx::PxD6Drive::eTWIST, physx::PxD6JointDrive(0.0f, 0.0f, kJointFloatMax, false));
    WakeJointBodies(m_Joint);
}

void HingeJoint::ApplyMotorValues()
{
    physx::PxRevoluteJoint* revolute = m_Joint->is<physx::PxRevoluteJoint>();
    if (revolute == nullptr)
        return;
    // Negated for the same reason as the limits: 90 degrees per second is sent as about -1.571
    // rad/s.
    revolute->setDriveVelocity(-JointDegreesToRadians(m_Motor.targetVelocity));
    revolute->setDriveForceLimit(m_Motor.force);
    revolute->setRevoluteJointFlag(physx::PxRevoluteJointFlag::eDRIVE_FREESPIN, m_Motor.freeSpin != 0);
    WakeJointBodies(m_Joint);
}

void HingeJoint::RefreshFrames(JointFrameParts parts)
{
    if (IsGameObjectActive() && IsLive())
        WriteLocalFrames(parts, false);
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = ClampSpring(spring);
    // A revolute joint has no spring to set; the stored value waits until a D6 joint is built.
    if (IsLive() && IsD6())
        ApplySpring();
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = ClampMotor(motor);
    if (IsLive() && !IsD6())
        ApplyMotorValues();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = ClampLimits(limits);
    if (!IsLive())
        return;
    // The order matters on a D6 joint: ApplyLimitValues makes the twist limited or locked even
    // with limits off, and ApplyLimitSwitch then sets it free again in that case.
    ApplyLimitValues();
    ApplyLimitSwitch();
}

void HingeJoint::SetUseLimits(bool on)
{
    m_UseLimits = on;
    if (IsLive())
        ApplyLimitSwitch();
}

void HingeJoint::SetUseMotor(bool on)
{
    m_UseMotor = on;
    // Refreshed even when the joint is not live, and before the test below, which compares it with
    // the present kind.
    UpdateSpringInEffect();
    if (!IsLive())
        return;
    // The joint is recreated just when the motor or spring needs the other kind. With neither in
    // use, the present kind stays and its drive is turned off.
    if ((m_UseMotor || m_SpringInEffect) && IsD6() != m_SpringInEffect)
        SwitchKinds();
    else if (physx::PxRevoluteJoint* revolute = m_Joint->is<physx::PxRevoluteJoint>())
    {
        revolute->setRevoluteJointFlag(physx::PxRevoluteJointFlag::eDRIVE_ENABLED, m_UseMotor);
        WakeJointBodies(m_Joint);
    }
}

void HingeJoint::SetUseSpring(bool on)
{
    m_UseSpring = on;
    UpdateSpringInEffect();
    if (!IsLive())
        return;
    // Turning the spring off with the motor also off keeps the D6 joint, and ApplySpring writes a
    // zero drive. Turning the motor on later makes the switch to a revolute joint.
    if ((m_UseMotor || m_SpringInEffect) && IsD6() != m_SpringInEffect)
        SwitchKinds();
    else if (IsD6())
        ApplySpring();
}

// Degrees the own body has turned about the hinge axis against the connected one since the last
// build, above -180 and up to 180; 0 without a joint.
float HingeJoint::GetAngle() const
{
    physx::PxRigidActor *own = nullptr, *connected = nullptr;
    if (!GetActors(own, connected))
        return 0.0f;
    const Quaternionf qo = HingeRotationOf(own);
    // At build time the reference cancels the first two factors and leaves the identity, so what
    // remains is the turn made since, in world space.
    const Quaternionf e = qo * Conjugate(HingeRotationOf(connected)) * m_ReferenceRotation;
    const Vector3f v(e.x, e.y, e.z);
    const float squared = SqrMagnitude(v);
    // Almost no turn leaves no usable axis, and dividing by the length would blow up.
    if (squared < 1e-16f)
        return 0.0f;
    const float length = std::sqrt(squared);
    const Vector3f u = v / length;
    float angle = JointRadiansToDegrees(std::fabs(e.w) < 1e-8f ? kHalfTurn : 2.0f * std::atan2(length, e.w));
    // The sign is not in the angle but in the direction of u. A turn of 30 degrees backwards gives
    // 30 about the opposite axis, becomes 330 here and -30 below.
    if (Dot(u, RotateVectorByQuat(qo, m_Axis)) < 0.0f)
        angle = 360.0f - angle;
    if (angle > 180.0f)
        angle -= 360.0f;
    return angle;
}

float HingeJoint::GetVelocity() const
{
    physx::PxRigidActor *own = nullptr, *connected = nullptr;
    if (!GetActors(own, connected))
        return 0.0f;
    const Vector3f axis = RotateVectorByQuat(HingeRotationOf(own), m_Axis);
    // Own minus connected, along the world-space axis: an own body at 2 rad/s against the world
    // reads about 114.6 degrees per second, with the same sign as a growing GetAngle.
    return JointRadiansToDegrees(-Dot(HingeAngularVelocityOf(connected) - HingeAngularVelocityOf(own), axis));
}

void RegisterClass_HingeJoint()
{
    RegisterClass<HingeJoint>({.className = "HingeJoint", .module = "Physics", .classID = 59, .base = &Joint::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, HingeJoint);
} // namespace morix

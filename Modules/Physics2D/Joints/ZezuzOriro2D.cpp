/*
 * Joins two bodies, or one body and the world, by a solver revolute joint with an optional motor
 * and optional angle limits. Joint angles count from a reference angle, which is measured at
 * creation or taken over from the joint destroyed before. DestroySolverJoint and CreateSolverJoint
 * share that state through m_KeptAngle and m_HasKeptAngle. The public setters clamp, store and
 * then push into the live joint. The motor clamp is also used by the wheel joint.
 */
#include "Modules/Physics2D/Joints/ZezuzOriro2D.h"

#include <algorithm>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/RevoluteJoint.h"

namespace morix
{
namespace
{
constexpr float kMaximumMotorValue = 1000000.0f;

b2RevoluteJoint* RevoluteOf(b2Joint* joint) { return static_cast<b2RevoluteJoint*>(joint); }
} // namespace

// The speed may have either sign, but the force may not be negative: speed -2000000 with force -5
// becomes -1000000 and 0.
JointMotor2D ClampJointMotor2D(const JointMotor2D& motor)
{
    JointMotor2D clamped;
    clamped.motorSpeed = ClampJoint2DValue(motor.motorSpeed, -kMaximumMotorValue, kMaximumMotorValue);
    clamped.maximumMotorForce = ClampJoint2DValue(motor.maximumMotorForce, 0.0f, kMaximumMotorValue);
    return clamped;
}

// Each limit is clamped on its own and their order is left alone. A lower angle above the upper
// one stays so in the record, and is sorted only on the way to the solver.
JointAngleLimits2D ClampJointAngleLimits2D(const JointAngleLimits2D& limits)
{
    JointAngleLimits2D clamped;
    clamped.lowerAngle = ClampJoint2DValue(limits.lowerAngle, -kMaximumMotorValue, kMaximumMotorValue);
    clamped.upperAngle = ClampJoint2DValue(limits.upperAngle, -kMaximumMotorValue, kMaximumMotorValue);
    return clamped;
}

MORIX_IMPLEMENT_TYPE_RECORD(ZezuzOriro2D);

ZezuzOriro2D::ZezuzOriro2D(MemoryLabel label) : AnchoredJoint2D(label) {}
ZezuzOriro2D::~ZezuzOriro2D() = default;

void ZezuzOriro2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

void ZezuzOriro2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor = ClampJointMotor2D(m_Motor);
    m_AngleLimits = ClampJointAngleLimits2D(m_AngleLimits);
}

void ZezuzOriro2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    AnchoredJoint2D::AwakeFromLoad(awakeMode);
    if ((awakeMode & kAwakeModeAnimatedWrite) == 0)
        return;
    // The animated records go in with motor and limit on, then the flags say which stay on.
    m_Motor = ClampJointMotor2D(m_Motor);
    m_AngleLimits = ClampJointAngleLimits2D(m_AngleLimits);
    PushMotor();
    PushLimits();
    if (b2Joint* joint = GetSolverJoint())
    {
        RevoluteOf(joint)->EnableMotor(m_UseMotor);
        RevoluteOf(joint)->EnableLimit(m_UseLimits);
    }
}

// The reference angle must be read before the base call, which takes the joint away. Without a
// live joint and without a discard, an angle kept earlier stays valid. It is held in radians, as
// the solver gives it.
void ZezuzOriro2D::DestroySolverJoint(bool discardState)
{
    if (discardState)
        m_HasKeptAngle = false;
    else if (b2Joint* joint = GetSolverJoint())
    {
        m_KeptAngle = RevoluteOf(joint)->GetReferenceAngle();
        m_HasKeptAngle = true;
    }
    AnchoredJoint2D::DestroySolverJoint(discardState);
}

void ZezuzOriro2D::CreateSolverJoint()
{
    if (!IsConnectedBodyUsable())
        return;
    b2RevoluteJointDef def;
    ComputeLocalAnchors(def.localAnchorA, def.localAnchorB);
    // Reusing the old rest angle keeps the limits in place. If the bodies have turned 30 degrees
    // from rest, measuring again would make that pose the new zero and shift both limits by 30
    // degrees.
    if (m_HasKeptAngle)
        def.referenceAngle = m_KeptAngle;
    else
    {
        const b2Body* own = GetSolverBody();
        // Without a connected body the other side is the world, at angle 0.
        const b2Body* other = GetConnectedRigidbody() != nullptr ? GetConnectedSolverBody() : nullptr;
        // Second body minus first, as the solver defines it: other at 0.8 and own at 0.5 radians
        // give 0.3, and with no connected body the result is -0.5.
        def.referenceAngle = (other != nullptr ? other->GetAngle() : 0.0f) - (own != nullptr ? own->GetAngle() : 0.0f);
    }
    const float lower = m_AngleLimits.lowerAngle * kPhysics2DDegreesToRadians;
    const float upper = m_AngleLimits.upperAngle * kPhysics2DDegreesToRadians;
    def.enableLimit = m_UseLimits;
    // The solver expects lower not above upper, so the pair is sorted: limits of 90 and -90
    // degrees go in as about -1.5708 and 1.5708.
    def.lowerAngle = std::min(lower, upper);
    def.upperAngle = std::max(lower, upper);
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.motorSpeed * kPhysics2DDegreesToRadians;
    def.maxMotorTorque = m_Motor.maximumMotorForce;
    CreateJointFromDef(def);
}

// Switches the live motor on whatever m_UseMotor says. A caller must have set the flag, as
// SetMotor does, or write it back afterwards, as AwakeFromLoad does.
void ZezuzOriro2D::PushMotor()
{
    if (b2Joint* joint = GetSolverJoint())
    {
        RevoluteOf(joint)->EnableMotor(true);
        RevoluteOf(joint)->SetMotorSpeed(m_Motor.motorSpeed * kPhysics2DDegreesToRadians);
        RevoluteOf(joint)->SetMaxMotorTorque(m_Motor.maximumMotorForce);
    }
}

// Switches the live limit on in the same way, so the same duty falls on its callers. The sorting
// matches CreateSolverJoint, which gives a pushed joint and a new one the same range.
void ZezuzOriro2D::PushLimits()
{
    if (b2Joint* joint = GetSolverJoint())
    {
        const float lower = m_AngleLimits.lowerAngle * kPhysics2DDegreesToRadians;
        const float upper = m_AngleLimits.upperAngle * kPhysics2DDegreesToRadians;
        RevoluteOf(joint)->EnableLimit(true);
        RevoluteOf(joint)->SetLimits(std::min(lower, upper), std::max(lower, upper));
    }
}

void ZezuzOriro2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (b2Joint* joint = GetSolverJoint())
        RevoluteOf(joint)->EnableMotor(use);
}

void ZezuzOriro2D::SetUseLimits(bool use)
{
    // Only the switch changes. The stored angles stay and apply again when the limit is turned
    // back on.
    m_UseLimits = use;
    if (b2Joint* joint = GetSolverJoint())
        RevoluteOf(joint)->EnableLimit(use);
}

void ZezuzOriro2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampJointMotor2D(motor);
    // Set before the push, so that the field agrees with the motor that PushMotor switches on and
    // a later creation starts with it running.
    m_UseMotor = true;
    PushMotor();
}

void ZezuzOriro2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits = ClampJointAngleLimits2D(limits);
    m_UseLimits = true;
    PushLimits();
}

int32_t ZezuzOriro2D::GetLimitState() const
{
    b2Joint* joint = GetSolverJoint();
    // The solver's enum value is passed on as a number. Its 0 means an inactive limit, so a
    // missing joint reads the same as one whose limit is not in effect.
    return joint != nullptr ? static_cast<int32_t>(RevoluteOf(joint)->m_limitState) : 0;
}

float ZezuzOriro2D::GetReferenceAngle() const
{
    b2Joint* joint = GetSolverJoint();
    // The same angle that DestroySolverJoint keeps, but in degrees.
    return joint != nullptr ? RevoluteOf(joint)->GetReferenceAngle() * kPhysics2DRadiansToDegrees : 0.0f;
}

float ZezuzOriro2D::GetJointAngle() const
{
    b2Joint* joint = GetSolverJoint();
    // Counted from the reference angle: bodies 50 degrees apart with a reference of 20 read as 30.
    return joint != nullptr ? RevoluteOf(joint)->GetJointAngle() * kPhysics2DRadiansToDegrees : 0.0f;
}

float ZezuzOriro2D::GetJointSpeed() const
{
    b2Joint* joint = GetSolverJoint();
    return joint != nullptr ? RevoluteOf(joint)->GetJointSpeed() * kPhysics2DRadiansToDegrees : 0.0f;
}

float ZezuzOriro2D::GetMotorTorque(float timeStep) const
{
    b2Joint* joint = GetSolverJoint();
    // Too short a step returns 0 before its inverse is taken.
    if (joint == nullptr || timeStep < kMinimumReactionStep)
        return 0.0f;
    return RevoluteOf(joint)->GetMotorTorque(1.0f / timeStep);
}

template<class TransferFunction>
void ZezuzOriro2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // The kept rest angle is not transferred, so it is not part of the stored data.
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
        transfer.Transfer(m_UseLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(m_AngleLimits, "m_AngleLimits");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ZezuzOriro2D);

void RegisterClass_ZezuzOriro2D()
{
    RegisterClass<ZezuzOriro2D>(
        {.className = "ZezuzOriro2D", .module = "Physics2D", .classID = 233, .base = &AnchoredJoint2D::s_TypeRecord});
}
} // namespace morix

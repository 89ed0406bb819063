/*
 * Builds a solver wheel joint between the own body and a required connected body, with a spring
 * along one axis and a motor on the rotation. Motor changes are written into the live joint, but a
 * new suspension makes the joint again. Angles and speeds are degrees in the fields and radians in
 * the solver, so they are converted on the way in and on the way out. The readers ask the live
 * joint each time and store nothing.
 */
#include "Modules/Physics2D/Joints/WheelJoint2D.h"

#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/WheelJoint.h"

namespace morix
{
namespace
{
// The cast is unchecked. It holds because CreateSolverJoint makes no other kind of joint for this
// class.
b2WheelJoint* WheelOf(b2Joint* joint) { return static_cast<b2WheelJoint*>(joint); }

// Falls back to (1, 1) without a transform, which leaves an anchor as stored.
Vector2f WheelScaleOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return Vector2f(1.0f, 1.0f);
    const Vector3f scale = transform->GetWorldScaleLossy();
    return Vector2f(scale.x, scale.y);
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(WheelJoint2D);

WheelJoint2D::WheelJoint2D(MemoryLabel label) : AnchoredJoint2D(label) {}
WheelJoint2D::~WheelJoint2D() = default;

void WheelJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Suspension.dampingRatio = ClampJoint2DValue(m_Suspension.dampingRatio, 0.0f, 1.0f);
    m_Suspension.frequency = ClampJoint2DValue(m_Suspension.frequency, 0.0f, 1000000.0f);
    // Angles beyond a full turn are accepted, in both directions.
    m_Suspension.angle = ClampJoint2DValue(m_Suspension.angle, -1000000.0f, 1000000.0f);
    m_Motor = ClampJointMotor2D(m_Motor);
}

void WheelJoint2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    AnchoredJoint2D::AwakeFromLoad(awakeMode);
    if ((awakeMode & kAwakeModeAnimatedWrite) == 0)
        return;
    // The animated motor goes in unclamped, even while the motor stays off.
    if (b2Joint* joint = GetSolverJoint())
    {
        WheelOf(joint)->EnableMotor(true);
        WheelOf(joint)->SetMotorSpeed(m_Motor.motorSpeed * kPhysics2DDegreesToRadians);
        WheelOf(joint)->SetMaxMotorTorque(m_Motor.maximumMotorForce);
        // Comes last, so that m_UseMotor decides whether the motor runs after the values are in.
        WheelOf(joint)->EnableMotor(m_UseMotor);
    }
}

void WheelJoint2D::CreateSolverJoint()
{
    // The wheel needs a connected body on an active game object.
    Rigidbody2D* connected = GetConnectedRigidbody();
    // The null test is needed besides the usability test, because the connected body is
    // dereferenced below for its scale.
    if (connected == nullptr || !IsConnectedBodyUsable())
        return;
    const Vector2f ownScale = WheelScaleOf(*this);
    // Each anchor is scaled by the object it belongs to: a connected anchor (0, 1) on an object
    // scaled (2, 2) becomes (0, 2), whatever the own scale is.
    const Vector2f connectedScale = WheelScaleOf(*connected);
    b2WheelJointDef def;
    def.localAnchorA = b2Vec2(GetAnchor().x * ownScale.x, GetAnchor().y * ownScale.y);
    def.localAnchorB = b2Vec2(GetConnectedAnchor().x * connectedScale.x, GetConnectedAnchor().y * connectedScale.y);
    // Degrees to radians: 90 / 360 * 2 * 3.1415927 is about 1.5708, which gives the axis (0, 1)
    // within rounding. The axis is local to the first body, so it turns with that body.
    const float radians = m_Suspension.angle / 360.0f * 2.0f * 3.1415927f;
    def.localAxisA = b2Vec2(std::cos(radians), std::sin(radians));
    def.enableMotor = m_UseMotor;
    // The record's force acts as a torque here, because the motor turns the wheel instead of
    // pushing along the axis.
    def.maxMotorTorque = m_Motor.maximumMotorForce;
    def.motorSpeed = m_Motor.motorSpeed * kPhysics2DDegreesToRadians;
    def.frequencyHz = m_Suspension.frequency;
    def.dampingRatio = m_Suspension.dampingRatio;
    CreateJointFromDef(def);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension = suspension;
    // The axis reaches the solver only through the definition, so a changed angle cannot be
    // written into the live joint.
    if (GetSolverJoint() != nullptr)
        RecreateSolverJoint(false);
}

void WheelJoint2D::SetUseMotor(bool use)
{
    // Speed and maximum torque are left alone, so switching the motor on again resumes with the
    // last ones.
    m_UseMotor = use;
    if (b2Joint* joint = GetSolverJoint())
        WheelOf(joint)->EnableMotor(use);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    // A new motor record also starts the motor. To store one without running it, call
    // SetUseMotor(false) afterwards.
    m_UseMotor = true;
    if (b2Joint* joint = GetSolverJoint())
    {
        WheelOf(joint)->EnableMotor(true);
        WheelOf(joint)->SetMotorSpeed(m_Motor.motorSpeed * kPhysics2DDegreesToRadians);
        WheelOf(joint)->SetMaxMotorTorque(m_Motor.maximumMotorForce);
    }
}

float WheelJoint2D::GetJointTranslation() const
{
    b2Joint* joint = GetSolverJoint();
    return joint != nullptr ? WheelOf(joint)->GetJointTranslation() : 0.0f;
}

float WheelJoint2D::GetJointLinearSpeed() const
{
    b2Joint* joint = GetSolverJoint();
    return joint != nullptr ? WheelOf(joint)->GetJointLinearSpeed() : 0.0f;
}

// This is the turning speed of the wheel in degrees per second. Motion along the axis is read by
// GetJointLinearSpeed, which needs no conversion.
float WheelJoint2D::GetJointSpeed() const
{
    b2Joint* joint = GetSolverJoint();
    return joint != nullptr ? WheelOf(joint)->GetJointAngularSpeed() * kPhysics2DRadiansToDegrees : 0.0f;
}

// The angle is not wrapped to one turn: two full turns read as 720 or -720.
float WheelJoint2D::GetJointAngle() const
{
    b2Joint* joint = GetSolverJoint();
    return joint != nullptr ? WheelOf(joint)->GetJointAngle() * kPhysics2DRadiansToDegrees : 0.0f;
}

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    b2Joint* joint = GetSolverJoint();
    // The step test also keeps the division below away from zero. The solver wants the inverse
    // step, so 0.02 seconds is passed as 50.
    if (joint == nullptr || timeStep < kMinimumReactionStep)
        return 0.0f;
    return WheelOf(joint)->GetMotorTorque(1.0f / timeStep);
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        // The order of these calls is the stored layout, so moving one changes how existing data
        // is read.
        transfer.Transfer(m_Suspension, "m_Suspension");
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(WheelJoint2D);

void RegisterClass_WheelJoint2D()
{
    RegisterClass<WheelJoint2D>(
        {.className = "WheelJoint2D", .module = "Physics2D", .classID = 235, .base = &AnchoredJoint2D::s_TypeRecord});
}
} // namespace morix

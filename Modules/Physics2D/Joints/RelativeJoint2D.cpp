/*
 * Drives two bodies toward a relative pose through the solver's motor joint. The fields hold the
 * settings in degrees, and CreateSolverJoint turns them into a definition for
 * Joint2D::CreateJointFromDef, first measuring the offsets from the bodies if automatic offset is
 * on. The setters store a value and write it into the live joint, so no re-creation is needed.
 * Animated writes change the fields directly, and AwakeFromLoad then clamps them and pushes them
 * all at once.
 */
#include "Modules/Physics2D/Joints/RelativeJoint2D.h"

#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/MotorJoint.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(RelativeJoint2D);

RelativeJoint2D::RelativeJoint2D(MemoryLabel label) : Joint2D(label) {}
RelativeJoint2D::~RelativeJoint2D() = default;

void RelativeJoint2D::Reset()
{
    Joint2D::Reset();
    m_MaxForce = 10000.0f;
    m_MaxTorque = 10000.0f;
    m_CorrectionScale = 0.3f;
    m_AutoConfigureOffset = true;
    m_LinearOffset = Vector2f(0.0f, 0.0f);
    m_AngularOffset = 0.0f;
}

void RelativeJoint2D::Clamp()
{
    m_MaxForce = ClampJoint2DValue(m_MaxForce, 0.0f, kMaximumLimit);
    m_MaxTorque = ClampJoint2DValue(m_MaxTorque, 0.0f, kMaximumLimit);
    m_CorrectionScale = ClampJoint2DValue(m_CorrectionScale, 0.0f, 1.0f);
}

void RelativeJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    Clamp();
    // Offsets have no range, only the need to be finite. One bad component resets both, so (NaN,
    // 3) becomes (0, 0).
    if (!std::isfinite(m_LinearOffset.x) || !std::isfinite(m_LinearOffset.y))
        m_LinearOffset = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_AngularOffset))
        m_AngularOffset = 0.0f;
}

void RelativeJoint2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Joint2D::AwakeFromLoad(awakeMode);
    // The base leaves the live joint standing for an animated write that is not a clone, so the
    // new values have to be pushed into it. Clamping comes first to keep out-of-range values from
    // the solver.
    if ((awakeMode & kAwakeModeAnimatedWrite) != 0)
    {
        Clamp();
        PushAll();
    }
}

void RelativeJoint2D::CreateSolverJoint()
{
    if (!IsConnectedBodyUsable())
        return;
    const b2Body* own = GetSolverBody();
    const b2Body* other = GetConnectedSolverBody();
    // Overwrites the stored offsets, so the pose at creation becomes the rest pose. Either body
    // can be null here; CreateJointFromDef then creates nothing.
    if (m_AutoConfigureOffset && own != nullptr && other != nullptr)
    {
        // Body B's origin in body A's frame, and the angle between them.
        const b2Vec2 offset = b2MulT(own->GetTransform().q, other->GetPosition() - own->GetPosition());
        // With the own body at (1, 0) turned by 90 degrees and the other at (1, 2), the difference
        // (0, 2) becomes (2, 0) in the own body's frame. If the other body is turned by 120
        // degrees, the angular offset is 30.
        m_LinearOffset = Vector2f(offset.x, offset.y);
        m_AngularOffset = (other->GetAngle() - own->GetAngle()) * kPhysics2DRadiansToDegrees;
    }
    b2MotorJointDef def;
    def.linearOffset = b2Vec2(m_LinearOffset.x, m_LinearOffset.y);
    def.angularOffset = m_AngularOffset * kPhysics2DDegreesToRadians;
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    def.correctionFactor = m_CorrectionScale;
    CreateJointFromDef(def);
}

void RelativeJoint2D::PushAll()
{
    b2Joint* joint = GetSolverJoint();
    if (joint == nullptr)
        return;
    // The cast holds because this class creates its solver joint only from a b2MotorJointDef.
    b2MotorJoint* motor = static_cast<b2MotorJoint*>(joint);
    motor->SetMaxForce(m_MaxForce);
    motor->SetMaxTorque(m_MaxTorque);
    motor->SetCorrectionFactor(m_CorrectionScale);
    motor->SetLinearOffset(b2Vec2(m_LinearOffset.x, m_LinearOffset.y));
    motor->SetAngularOffset(m_AngularOffset * kPhysics2DDegreesToRadians);
}

void RelativeJoint2D::SetMaxForce(float force)
{
    // The clamped value is stored even without a live joint, and the next creation picks it up.
    m_MaxForce = ClampJoint2DValue(force, 0.0f, kMaximumLimit);
    if (b2Joint* joint = GetSolverJoint())
        static_cast<b2MotorJoint*>(joint)->SetMaxForce(m_MaxForce);
}

void RelativeJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampJoint2DValue(torque, 0.0f, kMaximumLimit);
    if (b2Joint* joint = GetSolverJoint())
        static_cast<b2MotorJoint*>(joint)->SetMaxTorque(m_MaxTorque);
}

void RelativeJoint2D::SetCorrectionScale(float scale)
{
    m_CorrectionScale = ClampJoint2DValue(scale, 0.0f, 1.0f);
    if (b2Joint* joint = GetSolverJoint())
        static_cast<b2MotorJoint*>(joint)->SetCorrectionFactor(m_CorrectionScale);
}

Vector2f RelativeJoint2D::GetLinearOffset() const
{
    // The live joint comes first, as it holds what the solver is working with; the stored value
    // answers only while there is none.
    if (const b2Joint* joint = GetSolverJoint())
    {
        const b2Vec2& offset = static_cast<const b2MotorJoint*>(joint)->GetLinearOffset();
        return Vector2f(offset.x, offset.y);
    }
    return m_LinearOffset;
}

float RelativeJoint2D::GetAngularOffset() const
{
    // The solver holds radians, so the live value is converted, while the stored one is already in
    // degrees.
    if (const b2Joint* joint = GetSolverJoint())
        return static_cast<const b2MotorJoint*>(joint)->GetAngularOffset() * kPhysics2DRadiansToDegrees;
    return m_AngularOffset;
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    // With automatic offset on, the stored value lasts only until the next creation measures the
    // pose again. The live joint uses it at once.
    m_LinearOffset = offset;
    if (b2Joint* joint = GetSolverJoint())
        static_cast<b2MotorJoint*>(joint)->SetLinearOffset(b2Vec2(offset.x, offset.y));
}

void RelativeJoint2D::SetAngularOffset(float degrees)
{
    m_AngularOffset = degrees;
    if (b2Joint* joint = GetSolverJoint())
        static_cast<b2MotorJoint*>(joint)->SetAngularOffset(degrees * kPhysics2DDegreesToRadians);
}

// Solves the motor joint's goal for the own body: its target angle is the angle of body B minus
// the angular offset, and its target origin is B's origin minus the linear offset turned by that
// angle. With B at (5, 0) turned by 90 degrees, an angular offset of 90 and a linear offset of (2,
// 0), the rotation is 0 and the target is (3, 0).
Vector2f RelativeJoint2D::GetTarget() const
{
    b2Joint* joint = GetSolverJoint();
    if (joint == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2MotorJoint* motor = static_cast<const b2MotorJoint*>(joint);
    const b2Body* bodyB = joint->GetBodyB();
    const b2Rot rotation(bodyB->GetAngle() - motor->GetAngularOffset());
    const b2Vec2 target = bodyB->GetPosition() - b2Mul(rotation, motor->GetLinearOffset());
    return Vector2f(target.x, target.y);
}

template<class TransferFunction>
void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // The class adds no object references, so a remap pass ends with the base's part.
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_MaxForce, "m_MaxForce");
        transfer.Transfer(m_MaxTorque, "m_MaxTorque");
        transfer.Transfer(m_CorrectionScale, "m_CorrectionScale");
        transfer.Transfer(m_AutoConfigureOffset, "m_AutoConfigureOffset");
        // Pads after the single-byte flag, so the offsets that follow start aligned.
        transfer.Align();
        transfer.Transfer(m_LinearOffset, "m_LinearOffset");
        transfer.Transfer(m_AngularOffset, "m_AngularOffset");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(RelativeJoint2D);

void RegisterClass_RelativeJoint2D()
{
    RegisterClass<RelativeJoint2D>({.className = "RelativeJoint2D", .module = "Physics2D", .classID = 254, .base = &Joint2D::s_TypeRecord});
}
} // namespace morix

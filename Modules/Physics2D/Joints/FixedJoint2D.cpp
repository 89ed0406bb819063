/*
 * Makes a weld joint at the two anchors and carries its rest angle over from one solver joint to
 * the next. DestroySolverJoint saves the live joint's angle or forgets the saved one, and
 * CreateSolverJoint uses a saved angle or else measures the bodies. The spring values are clamped
 * and then pushed into the live joint without making it again.
 */
#include "Modules/Physics2D/Joints/FixedJoint2D.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/WeldJoint.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(FixedJoint2D);

FixedJoint2D::FixedJoint2D(MemoryLabel label) : AnchoredJoint2D(label) {}
FixedJoint2D::~FixedJoint2D() = default;

void FixedJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
}

void FixedJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_DampingRatio = ClampJoint2DValue(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJoint2DValue(m_Frequency, 0.0f, kMaximumFrequency);
}

void FixedJoint2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    AnchoredJoint2D::AwakeFromLoad(awakeMode);
    // Animated values come in past the setters, so they are clamped before they reach the solver.
    if ((awakeMode & kAwakeModeAnimatedWrite) != 0)
    {
        m_DampingRatio = ClampJoint2DValue(m_DampingRatio, 0.0f, 1.0f);
        m_Frequency = ClampJoint2DValue(m_Frequency, 0.0f, kMaximumFrequency);
        PushSpring();
    }
}

// The angle has to be read before the base call takes the joint away. A call that keeps the state
// but finds no live joint leaves an earlier kept angle as it was.
void FixedJoint2D::DestroySolverJoint(bool discardState)
{
    if (discardState)
        m_HasKeptAngle = false;
    else if (const b2Joint* joint = GetSolverJoint())
    {
        m_KeptAngle = static_cast<const b2WeldJoint*>(joint)->GetReferenceAngle();
        m_HasKeptAngle = true;
    }
    AnchoredJoint2D::DestroySolverJoint(discardState);
}

void FixedJoint2D::CreateSolverJoint()
{
    if (!IsConnectedBodyUsable())
        return;
    b2WeldJointDef def;
    ComputeLocalAnchors(def.localAnchorA, def.localAnchorB);
    // With the connected body at 0.5 rad and the own one at 0.2, the rest angle is 0.3. If the own
    // body is then turned to 0.4 and the joint made again, the kept 0.3 still holds; measuring
    // again would give 0.1 and accept the turn.
    if (m_HasKeptAngle)
        def.referenceAngle = m_KeptAngle;
    else
    {
        // Body B is the connected body, or the ground body at angle 0.
        const b2Body* own = GetSolverBody();
        const b2Body* other = GetConnectedRigidbody() != nullptr ? GetConnectedSolverBody() : nullptr;
        def.referenceAngle = (other != nullptr ? other->GetAngle() : 0.0f) - (own != nullptr ? own->GetAngle() : 0.0f);
    }
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateJointFromDef(def);
}

// The casts rely on CreateSolverJoint making weld joints only.
void FixedJoint2D::PushSpring()
{
    if (b2Joint* joint = GetSolverJoint())
    {
        static_cast<b2WeldJoint*>(joint)->SetDampingRatio(m_DampingRatio);
        static_cast<b2WeldJoint*>(joint)->SetFrequency(m_Frequency);
    }
}

void FixedJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJoint2DValue(ratio, 0.0f, 1.0f);
    PushSpring();
}

void FixedJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJoint2DValue(frequency, 0.0f, kMaximumFrequency);
    PushSpring();
}

float FixedJoint2D::GetReferenceAngle() const
{
    const b2Joint* joint = GetSolverJoint();
    // The solver's angle is in radians: 0.5 comes out as about 28.65 degrees.
    return joint != nullptr ? static_cast<const b2WeldJoint*>(joint)->GetReferenceAngle() * kPhysics2DRadiansToDegrees : 0.0f;
}

// The kept angle is not stored, so a freshly loaded joint measures the bodies at its first
// creation.
template<class TransferFunction>
void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(FixedJoint2D);

void RegisterClass_FixedJoint2D()
{
    RegisterClass<FixedJoint2D>(
        {.className = "FixedJoint2D", .module = "Physics2D", .classID = 255, .base = &AnchoredJoint2D::s_TypeRecord});
}
} // namespace morix

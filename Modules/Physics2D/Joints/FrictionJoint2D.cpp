/*
 * Makes a solver friction joint at the two anchors and keeps its force and torque limits equal to
 * the stored ones. CreateSolverJoint hands both limits to the new joint. The setters and animated
 * writes clamp first and then go through PushLimits, which does nothing without a live joint, as
 * the next creation reads the fields anyway.
 */
#include "Modules/Physics2D/Joints/FrictionJoint2D.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/FrictionJoint.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(FrictionJoint2D);

FrictionJoint2D::FrictionJoint2D(MemoryLabel label) : AnchoredJoint2D(label) {}
FrictionJoint2D::~FrictionJoint2D() = default;

void FrictionJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_MaxForce = 1.0f;
    m_MaxTorque = 1.0f;
}

// A limit of 0 is allowed and leaves the joint without resistance of that sort.
void FrictionJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_MaxForce = ClampJoint2DValue(m_MaxForce, 0.0f, kMaximumLimit);
    m_MaxTorque = ClampJoint2DValue(m_MaxTorque, 0.0f, kMaximumLimit);
}

void FrictionJoint2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    AnchoredJoint2D::AwakeFromLoad(awakeMode);
    if ((awakeMode & kAwakeModeAnimatedWrite) != 0)
    {
        m_MaxForce = ClampJoint2DValue(m_MaxForce, 0.0f, kMaximumLimit);
        m_MaxTorque = ClampJoint2DValue(m_MaxTorque, 0.0f, kMaximumLimit);
        PushLimits();
    }
}

void FrictionJoint2D::CreateSolverJoint()
{
    // Without a usable connected body no joint is made, and the limits stay stored for a later
    // creation.
    if (!IsConnectedBodyUsable())
        return;
    b2FrictionJointDef def;
    ComputeLocalAnchors(def.localAnchorA, def.localAnchorB);
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    CreateJointFromDef(def);
}

// Changing the limits in place leaves the anchors alone; making the joint again would run
// ComputeLocalAnchors and could move an automatic connected anchor.
void FrictionJoint2D::PushLimits()
{
    if (b2Joint* joint = GetSolverJoint())
    {
        static_cast<b2FrictionJoint*>(joint)->SetMaxForce(m_MaxForce);
        static_cast<b2FrictionJoint*>(joint)->SetMaxTorque(m_MaxTorque);
    }
}

void FrictionJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampJoint2DValue(force, 0.0f, kMaximumLimit);
    PushLimits();
}

void FrictionJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampJoint2DValue(torque, 0.0f, kMaximumLimit);
    PushLimits();
}

template<class TransferFunction>
void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // Plain numbers hold no references, so a reference remap passes over them.
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_MaxForce, "m_MaxForce");
        transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(FrictionJoint2D);

void RegisterClass_FrictionJoint2D()
{
    RegisterClass<FrictionJoint2D>(
        {.className = "FrictionJoint2D", .module = "Physics2D", .classID = 256, .base = &AnchoredJoint2D::s_TypeRecord});
}
} // namespace morix

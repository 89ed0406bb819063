/*
 * Feeds a solver distance joint with a rest length, a damping ratio and a frequency, which makes
 * it act as a spring. The member fields are the source and the live joint holds a copy. Creation
 * hands them over through a joint definition, and later changes go through PushSpring. The setters
 * clamp before they store, so a push from them carries values in range.
 */
#include "Modules/Physics2D/Joints/SpringJoint2D.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/DistanceJoint.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(SpringJoint2D);

SpringJoint2D::SpringJoint2D(MemoryLabel label) : AnchoredJoint2D(label) {}
SpringJoint2D::~SpringJoint2D() = default;

void SpringJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    // Follows the base Reset so that this value is the one that stays.
    StoreAutoConfigureConnectedAnchor(false);
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

void SpringJoint2D::Clamp()
{
    // Shares the distance joint's own range, so both joints accept the same lengths.
    m_Distance = DistanceJoint2D::ClampDistance(m_Distance);
    m_DampingRatio = ClampJoint2DValue(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJoint2DValue(m_Frequency, 0.0f, kMaximumFrequency);
}

void SpringJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    Clamp();
}

void SpringJoint2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    AnchoredJoint2D::AwakeFromLoad(awakeMode);
    // Clamping comes before the push, so an animated value out of range does not reach the live
    // joint.
    if ((awakeMode & kAwakeModeAnimatedWrite) != 0)
    {
        Clamp();
        PushSpring();
    }
}

void SpringJoint2D::CreateSolverJoint()
{
    if (!IsConnectedBodyUsable())
        return;
    b2DistanceJointDef def;
    ComputeLocalAnchors(def.localAnchorA, def.localAnchorB);
    // The measured distance replaces the stored one, so GetDistance reports it afterwards. Anchors
    // 3 units apart turn a stored 1 into 3. The local anchors must be computed first, since the
    // measurement uses them.
    if (m_AutoConfigureDistance)
        m_Distance = DistanceJoint2D::ClampDistance(ComputeWorldAnchorDistance(def.localAnchorA, def.localAnchorB));
    def.length = m_Distance;
    // A frequency of 0 turns the softness off in the solver, which then holds the length rigidly.
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateJointFromDef(def);
}

void SpringJoint2D::PushSpring()
{
    b2Joint* joint = GetSolverJoint();
    // Without a live joint the values wait in the fields for the next creation.
    if (joint == nullptr)
        return;
    b2DistanceJoint* spring = static_cast<b2DistanceJoint*>(joint);
    spring->SetLength(m_Distance);
    spring->SetDampingRatio(m_DampingRatio);
    spring->SetFrequency(m_Frequency);
}

void SpringJoint2D::SetDistance(float distance)
{
    // With automatic distance on, this value lasts only until the next creation, which measures
    // again.
    m_Distance = DistanceJoint2D::ClampDistance(distance);
    PushSpring();
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJoint2DValue(ratio, 0.0f, 1.0f);
    PushSpring();
}

void SpringJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJoint2DValue(frequency, 0.0f, kMaximumFrequency);
    PushSpring();
}

template<class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
        transfer.Align();
        transfer.Transfer(m_Distance, "m_Distance");
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        // Must run after the flag was read, because it overrides that result: version 3 data ends
        // with false, version 4 data keeps what it stored.
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            if (transfer.IsStoredVersionAtMost(3))
                m_AutoConfigureDistance = false;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(SpringJoint2D);

void RegisterClass_SpringJoint2D()
{
    RegisterClass<SpringJoint2D>(
        {.className = "SpringJoint2D", .module = "Physics2D", .classID = 231, .base = &AnchoredJoint2D::s_TypeRecord});
}
} // namespace morix

/*
 * Builds a distance or a rope joint of the solver between the two anchors and keeps its length
 * equal to m_Distance. CreateSolverJoint takes the anchors from the base class, measures the
 * length when automatic distance is on, and picks the solver kind from m_MaxDistanceOnly. Later
 * length changes go through PushDistance into the live joint, while a change of kind needs a new
 * one.
 */
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/DistanceJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/RopeJoint.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(DistanceJoint2D);

DistanceJoint2D::DistanceJoint2D(MemoryLabel label) : AnchoredJoint2D(label) {}
DistanceJoint2D::~DistanceJoint2D() = default;

float DistanceJoint2D::ClampDistance(float distance) { return ClampJoint2DValue(distance, kMinimumDistance, kMaximumDistance); }

void DistanceJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    // The base Reset turns the automatic connected anchor on, so turning it off has to come after
    // that call.
    StoreAutoConfigureConnectedAnchor(false);
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

void DistanceJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = ClampDistance(m_Distance);
}

void DistanceJoint2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    AnchoredJoint2D::AwakeFromLoad(awakeMode);
    // An animated write reaches the field without SetDistance, so the clamp and the push to the
    // live joint are done here.
    if ((awakeMode & kAwakeModeAnimatedWrite) != 0)
    {
        m_Distance = ClampDistance(m_Distance);
        PushDistance();
    }
}

void DistanceJoint2D::CreateSolverJoint()
{
    if (!IsConnectedBodyUsable())
        return;
    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    ComputeLocalAnchors(localAnchorA, localAnchorB);
    // The measured length replaces m_Distance, even one given to SetDistance before. If the
    // connected anchor is automatic as well, both anchors fall on one world point, the distance is
    // about 0 and the clamp makes it 0.005.
    if (m_AutoConfigureDistance)
        m_Distance = ClampDistance(ComputeWorldAnchorDistance(localAnchorA, localAnchorB));
    if (m_MaxDistanceOnly)
    {
        b2RopeJointDef def;
        def.localAnchorA = localAnchorA;
        def.localAnchorB = localAnchorB;
        def.maxLength = m_Distance;
        CreateJointFromDef(def);
        return;
    }
    b2DistanceJointDef def;
    def.localAnchorA = localAnchorA;
    def.localAnchorB = localAnchorB;
    def.length = m_Distance;
    // Frequency 0 turns the solver's spring off, which makes the rod rigid.
    def.frequencyHz = 0.0f;
    def.dampingRatio = 1.0f;
    CreateJointFromDef(def);
}

void DistanceJoint2D::PushDistance()
{
    b2Joint* joint = GetSolverJoint();
    if (joint == nullptr)
        return;
    // The live joint's own type decides the cast, as CreateSolverJoint can have made either kind.
    if (joint->GetType() == e_ropeJoint)
        static_cast<b2RopeJoint*>(joint)->SetMaxLength(m_Distance);
    else if (joint->GetType() == e_distanceJoint)
        static_cast<b2DistanceJoint*>(joint)->SetLength(m_Distance);
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = ClampDistance(distance);
    PushDistance();
}

void DistanceJoint2D::SetMaxDistanceOnly(bool maxDistanceOnly)
{
    if (maxDistanceOnly == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = maxDistanceOnly;
    if (GetSolverJoint() != nullptr)
        RecreateSolverJoint(false);
}

template<class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
        transfer.Align();
        transfer.Transfer(m_Distance, "m_Distance");
        transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
        transfer.Align();
        // Automatic distance would replace the length just read at the next creation, so it is
        // turned off for this data.
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            if (transfer.IsStoredVersionAtMost(3))
                m_AutoConfigureDistance = false;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(DistanceJoint2D);

void RegisterClass_DistanceJoint2D()
{
    RegisterClass<DistanceJoint2D>(
        {.className = "DistanceJoint2D", .module = "Physics2D", .classID = 232, .base = &AnchoredJoint2D::s_TypeRecord});
}
} // namespace morix

/*
 * Lets a body slide along an axis relative to another through the solver's prismatic joint, with
 * an optional motor and translation limits. CreateSolverJoint works out the anchors, the axis and
 * the reference angle, and passes the definition to CreateJointFromDef. DestroySolverJoint saves
 * the reference angle of the old joint, so a re-creation that does not discard state locks the
 * bodies at the same relative rotation. Motor and limit changes go straight into the live joint,
 * while a new axis angle requires a re-creation.
 */
#include "Modules/Physics2D/Joints/SliderJoint2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/PrismaticJoint.h"

namespace morix
{
namespace
{
// Valid for this class's joints, since CreateSolverJoint fills only a b2PrismaticJointDef.
b2PrismaticJoint* PrismaticOf(b2Joint* joint) { return static_cast<b2PrismaticJoint*>(joint); }
} // namespace

JointTranslationLimits2D ClampJointTranslationLimits2D(const JointTranslationLimits2D& limits)
{
    JointTranslationLimits2D clamped;
    clamped.lowerTranslation = ClampJoint2DValue(limits.lowerTranslation, -1000000.0f, 1000000.0f);
    clamped.upperTranslation = ClampJoint2DValue(limits.upperTranslation, -1000000.0f, 1000000.0f);
    // Runs after both values are clamped. Limits of 5 and -3 become 5 and 5, which holds the slide
    // at one translation; the lower value wins over the upper.
    if (clamped.upperTranslation < clamped.lowerTranslation)
        clamped.upperTranslation = clamped.lowerTranslation;
    return clamped;
}

MORIX_IMPLEMENT_TYPE_RECORD(SliderJoint2D);

SliderJoint2D::SliderJoint2D(MemoryLabel label) : AnchoredJoint2D(label) {}
SliderJoint2D::~SliderJoint2D() = default;

void SliderJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    // Comes after the base's Reset, so this value stands whatever the base chose.
    StoreAutoConfigureConnectedAnchor(false);
    m_AutoConfigureAngle = true;
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D();
}

void SliderJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Angle = ClampJoint2DValue(m_Angle, -kMaximumAngle, kMaximumAngle);
    m_Motor = ClampJointMotor2D(m_Motor);
    m_TranslationLimits = ClampJointTranslationLimits2D(m_TranslationLimits);
}

void SliderJoint2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    AnchoredJoint2D::AwakeFromLoad(awakeMode);
    // The remaining steps serve animated writes, which change the fields without going through the
    // setters.
    if ((awakeMode & kAwakeModeAnimatedWrite) == 0)
        return;
    m_Motor = ClampJointMotor2D(m_Motor);
    m_TranslationLimits = ClampJointTranslationLimits2D(m_TranslationLimits);
    // PushMotor and PushLimits switch the motor and the limit on, whatever the use flags say. The
    // flags are therefore applied after them; in the opposite order a disabled motor would end up
    // running.
    PushMotor();
    PushLimits();
    if (b2Joint* joint = GetSolverJoint())
    {
        PrismaticOf(joint)->EnableMotor(m_UseMotor);
        PrismaticOf(joint)->EnableLimit(m_UseLimits);
    }
}

void SliderJoint2D::DestroySolverJoint(bool discardState)
{
    // Forgets the angle, so the next creation measures it from the bodies. If state is kept but no
    // joint is live, an angle saved earlier stays, which lets two destroy calls in a row pass
    // without losing it.
    if (discardState)
        m_HasKeptAngle = false;
    else if (b2Joint* joint = GetSolverJoint())
    {
        // Must be read before the base call below, which destroys the joint. It stays in the
        // solver's radians and goes back into the definition without conversion.
        m_KeptAngle = PrismaticOf(joint)->GetReferenceAngle();
        m_HasKeptAngle = true;
    }
    AnchoredJoint2D::DestroySolverJoint(discardState);
}

void SliderJoint2D::CreateSolverJoint()
{
    if (!IsConnectedBodyUsable())
        return;
    b2PrismaticJointDef def;
    // Comes first, because the automatic angle below is measured between these anchors.
    ComputeLocalAnchors(def.localAnchorA, def.localAnchorB);
    const b2Body* own = GetSolverBody();
    const b2Body* other = GetConnectedSolverBody();
    if (m_AutoConfigureAngle && own != nullptr && other != nullptr)
    {
        // The axis points from the own anchor to the connected one.
        const b2Vec2 worldA = b2Mul(own->GetTransform(), def.localAnchorA);
        const b2Vec2 worldB = b2Mul(other->GetTransform(), def.localAnchorB);
        // Overwrites the stored angle. An own anchor at (0, 0) and a connected one at (3, 3) give
        // 45 degrees; anchors at the same point give 0.
        m_Angle = ClampJoint2DValue(std::atan2(worldB.y - worldA.y, worldB.x - worldA.x) * kPhysics2DRadiansToDegrees, -kMaximumAngle,
                                    kMaximumAngle);
    }
    const float radians = m_Angle * kPhysics2DDegreesToRadians;
    // Cosine and sine give an axis of length 1: 45 degrees becomes about (0.707, 0.707).
    def.localAxisA = b2Vec2(std::cos(radians), std::sin(radians));
    // Measuring again after the bodies have turned would take their present rotation as the rest
    // pose; the kept angle preserves the earlier one.
    if (m_HasKeptAngle)
        def.referenceAngle = m_KeptAngle;
    else
    {
        // Without a connected rigidbody the other body is the ground, and its angle counts as 0.
        // With the connected body at 30 degrees and the own at 10, the reference is 20 degrees in
        // radians; against the ground it is -10.
        const b2Body* connected = GetConnectedRigidbody() != nullptr ? other : nullptr;
        def.referenceAngle = (connected != nullptr ? connected->GetAngle() : 0.0f) - (own != nullptr ? own->GetAngle() : 0.0f);
    }
    def.enableLimit = m_UseLimits;
    // The pair is put in order for the solver, which expects the lower limit not to exceed the
    // upper.
    def.lowerTranslation = std::min(m_TranslationLimits.lowerTranslation, m_TranslationLimits.upperTranslation);
    def.upperTranslation = std::max(m_TranslationLimits.lowerTranslation, m_TranslationLimits.upperTranslation);
    def.enableMotor = m_UseMotor;
    def.maxMotorForce = m_Motor.maximumMotorForce;
    def.motorSpeed = m_Motor.motorSpeed;
    CreateJointFromDef(def);
}

void SliderJoint2D::PushMotor()
{
    if (b2Joint* joint = GetSolverJoint())
    {
        // Enables the motor regardless of m_UseMotor, so a caller must have set that flag or
        // correct the joint afterwards, as AwakeFromLoad does.
        PrismaticOf(joint)->EnableMotor(true);
        PrismaticOf(joint)->SetMotorSpeed(m_Motor.motorSpeed);
        PrismaticOf(joint)->SetMaxMotorForce(m_Motor.maximumMotorForce);
    }
}

void SliderJoint2D::PushLimits()
{
    if (b2Joint* joint = GetSolverJoint())
    {
        // Enables the limit in the same way, regardless of m_UseLimits.
        PrismaticOf(joint)->EnableLimit(true);
        PrismaticOf(joint)->SetLimits(m_TranslationLimits.lowerTranslation, m_TranslationLimits.upperTranslation);
    }
}

void SliderJoint2D::SetAngle(float degrees)
{
    m_Angle = ClampJoint2DValue(degrees, -kMaximumAngle, kMaximumAngle);
    // The axis is part of the definition, so a live joint has to be made again, with its reference
    // angle measured anew. Without one, the stored angle waits for the next creation.
    if (GetSolverJoint() != nullptr)
        RecreateSolverJoint(true);
}

void SliderJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (b2Joint* joint = GetSolverJoint())
        PrismaticOf(joint)->EnableMotor(use);
}

void SliderJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (b2Joint* joint = GetSolverJoint())
        PrismaticOf(joint)->EnableLimit(use);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampJointMotor2D(motor);
    // Giving a motor also turns it on. The flag is stored so that it agrees with PushMotor and
    // survives a re-creation.
    m_UseMotor = true;
    PushMotor();
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    m_TranslationLimits = ClampJointTranslationLimits2D(limits);
    // Setting limits turns them on too; SetUseLimits(false) switches them off and keeps the
    // values.
    m_UseLimits = true;
    PushLimits();
}

int32_t SliderJoint2D::GetLimitState() const
{
    b2Joint* joint = GetSolverJoint();
    return joint != nullptr ? static_cast<int32_t>(PrismaticOf(joint)->m_limitState) : 0;
}

float SliderJoint2D::GetReferenceAngle() const
{
    b2Joint* joint = GetSolverJoint();
    // The solver's radians become degrees here, unlike the kept angle, which stays in radians.
    return joint != nullptr ? PrismaticOf(joint)->GetReferenceAngle() * kPhysics2DRadiansToDegrees : 0.0f;
}

float SliderJoint2D::GetJointTranslation() const
{
    b2Joint* joint = GetSolverJoint();
    return joint != nullptr ? PrismaticOf(joint)->GetJointTranslation() : 0.0f;
}

float SliderJoint2D::GetJointSpeed() const
{
    b2Joint* joint = GetSolverJoint();
    return joint != nullptr ? PrismaticOf(joint)->GetJointSpeed() : 0.0f;
}

float SliderJoint2D::GetMotorForce(float timeStep) const
{
    b2Joint* joint = GetSolverJoint();
    // Without a joint or with too short a step there is no force to report, and the division below
    // never sees zero.
    if (joint == nullptr || timeStep < kMinimumReactionStep)
        return 0.0f;
    return PrismaticOf(joint)->GetMotorForce(1.0f / timeStep);
}

template<class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle");
        transfer.Align();
        transfer.Transfer(m_Angle, "m_Angle");
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
        transfer.Transfer(m_UseLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
        // Only this kind of read can ask for the stored version, and the upgrades must follow the
        // transfers above because they change the values just read.
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        {
            // Data of version 1 or lower has its angle turned back by a quarter turn: a stored 90
            // becomes 0.
            if (transfer.IsStoredVersionAtMost(1))
                m_Angle -= 90.0f;
            else if (transfer.IsStoredVersionAtMost(3))
            {
                // Versions 2 and 3 keep their stored angle, as automatic configuration would
                // replace it at creation. The motor speed is scaled from degrees to radians, so
                // 180 becomes about 3.14.
                m_AutoConfigureAngle = false;
                m_Motor.motorSpeed *= kPhysics2DDegreesToRadians;
            }
        }
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(SliderJoint2D);

void RegisterClass_SliderJoint2D()
{
    RegisterClass<SliderJoint2D>(
        {.className = "SliderJoint2D", .module = "Physics2D", .classID = 234, .base = &AnchoredJoint2D::s_TypeRecord});
}
} // namespace morix

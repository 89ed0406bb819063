#pragma once
// HingeJoint (class 59): the bodies turn about one axis (m_Axis through m_Anchor) and nothing
// else, with optional angular limits, a spring towards a target angle and a motor towards a
// target angular velocity. The scene joint is a revolute joint, except while the spring is in
// effect (spring on, motor off: the motor wins), when it is a six-axis joint whose twist drive
// is the spring. Switching the spring or the motor can therefore replace the scene joint; every
// replacement carries the previous local frames over.
//
// Read-backs: the angle against the relative rotation the bodies had when the joint was last set
// up (kept across kind switches), and the angular speed about the axis; both 0 without a scene
// joint or without an own actor.
//
// Stored form (no version of its own): the joint's head, the three switches each before its
// record, the joint's tail. HingeJoint keeps the Joint's Reset (its own fields stay).
//
// Main thread.

#include "Foundation/Math/Quaternion.h"
#include "Modules/Physics/Joints/Joint.h"
#include "Modules/Physics/Joints/JointRecords.h"

namespace morix
{
class HingeJoint final : public Joint
{
public:
    // The limit angles reach the scene within this many degrees either way.
    static constexpr float kMaxLimitAngle = 177.0f;

    explicit HingeJoint(MemoryLabel label);
    ~HingeJoint() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CheckConsistency() override;
    void BuildJoint() override;
    void RefreshFrames(JointFrameParts parts) override;

    const JointSpring& GetSpring() const { return m_Spring; }
    void SetSpring(const JointSpring& spring);
    const JointMotor& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor& motor);
    const JointLimits& GetLimits() const { return m_Limits; }
    void SetLimits(const JointLimits& limits);
    bool GetUseSpring() const { return m_UseSpring; }
    void SetUseSpring(bool on);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool on);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool on);

    // Degrees in (-180, 180], positive turning the own body about its axis.
    float GetAngle() const;
    // Degrees per second about the axis.
    float GetVelocity() const;

    // The spring is in effect: spring on and motor off.
    bool GetSpringInEffect() const { return m_SpringInEffect; }
    const Quaternionf& GetReferenceRotation() const { return m_ReferenceRotation; }

    static JointSpring ClampSpring(const JointSpring& spring);
    static JointMotor ClampMotor(const JointMotor& motor);
    static JointLimits ClampLimits(const JointLimits& limits);

private:
    bool IsD6() const;
    void UpdateSpringInEffect() { m_SpringInEffect = m_UseSpring && !m_UseMotor; }
    // Releases the scene joint directly and creates the kind the spring flag asks for.
    void RebuildKind();
    void ApplyAllSettings(const physx::PxTransform& frame0, const physx::PxTransform& frame1);
    void ApplyLimitSwitch();
    void ApplyLimitValues();
    void ApplySpring();
    void ApplyMotorValues();
    // Rebuilds as the other kind, keeping frames and reference rotation.
    void SwitchKinds();
    // Both actors of the scene joint: the own one and the connected one (null: the world).
    bool GetActors(physx::PxRigidActor*& own, physx::PxRigidActor*& connected) const;

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    Quaternionf m_ReferenceRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
    bool m_SpringInEffect = false;
};

void RegisterClass_HingeJoint();
} // namespace morix

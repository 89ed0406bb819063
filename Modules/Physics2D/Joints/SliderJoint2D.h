#pragma once
// SliderJoint2D (class 234): the bodies slide along an axis at m_Angle degrees (a solver
// prismatic joint), with an optional motor (units per second, a maximum force) and optional
// translation limits. With automatic angle the axis points from the own anchor to the
// connected anchor at every creation. The rest angle is kept across re-creation, except
// after a new angle.
//
// Stored form, after AnchoredJoint2D's: m_AutoConfigureAngle, align, m_Angle, m_UseMotor,
// align, m_Motor, m_UseLimits, align, m_TranslationLimits. Version 1 data stored the angle
// 90 degrees higher; versions 2 and 3 the motor speed in degrees and no automatic angle.
//
// Main thread.

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"
#include "Modules/Physics2D/Joints/JointRecords2D.h"

namespace morix
{
class SliderJoint2D final : public AnchoredJoint2D
{
public:
    static constexpr float kMaximumAngle = 1000000.0f;

    explicit SliderJoint2D(MemoryLabel label);
    ~SliderJoint2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CreateSolverJoint() override;
    void DestroySolverJoint(bool discardState) override;

    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    void SetAutoConfigureAngle(bool autoConfigure) { m_AutoConfigureAngle = autoConfigure; }
    float GetAngle() const { return m_Angle; }
    // Clamped; a live joint is made again with the current angle difference as its rest.
    void SetAngle(float degrees);
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseLimits() const { return m_UseLimits; }
    const JointMotor2D& GetMotor() const { return m_Motor; }
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    void SetUseMotor(bool use);
    void SetUseLimits(bool use);
    // Clamped and switched on; written into the live joint.
    void SetMotor(const JointMotor2D& motor);
    void SetLimits(const JointTranslationLimits2D& limits);

    // The live joint's values; 0 without one.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    // The motor force over the given step (0 without a solver joint or for a step too short).
    float GetMotorForce(float timeStep) const;

private:
    void PushMotor();
    void PushLimits();

    bool m_AutoConfigureAngle = true;
    float m_Angle = 0.0f;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointTranslationLimits2D m_TranslationLimits;
    bool m_HasKeptAngle = false;
    float m_KeptAngle = 0.0f;
};

// Class 234, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_SliderJoint2D();
} // namespace morix

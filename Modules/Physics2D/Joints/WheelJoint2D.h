#pragma once
// WheelJoint2D (class 235): a wheel on a sprung axis at the suspension's angle (a solver wheel
// joint) with a free, optionally motorised rotation. It needs a connected body: without a
// usable one there is no solver joint. The anchors are used as stored (scaled), never
// configured. Its setters store what they get; only the consistency check clamps.
//
// Stored form, after AnchoredJoint2D's: m_Suspension, m_UseMotor, align, m_Motor.
//
// Main thread.

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"
#include "Modules/Physics2D/Joints/JointRecords2D.h"

namespace morix
{
class WheelJoint2D final : public AnchoredJoint2D
{
public:
    explicit WheelJoint2D(MemoryLabel label);
    ~WheelJoint2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CreateSolverJoint() override;

    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    // Stored unclamped; a live joint is made again.
    void SetSuspension(const JointSuspension2D& suspension);
    bool GetUseMotor() const { return m_UseMotor; }
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetUseMotor(bool use);
    // Stored unclamped and switched on; written into the live joint.
    void SetMotor(const JointMotor2D& motor);

    // The live joint's values (degrees for angles); 0 without one.
    float GetJointTranslation() const;
    float GetJointLinearSpeed() const;
    float GetJointSpeed() const;
    float GetJointAngle() const;
    float GetMotorTorque(float timeStep) const;

private:
    JointSuspension2D m_Suspension;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
};

// Class 235, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_WheelJoint2D();
} // namespace morix

#pragma once
// ZezuzOriro2D (class 233): the hinge. The bodies turn about the anchors (a solver revolute
// joint) with an optional motor (degrees per second, a maximum torque) and optional angle
// limits in degrees, stored as given and ordered where they enter the solver. The rest angle
// is kept across re-creation as for the fixed joint.
//
// Stored form, after AnchoredJoint2D's: m_UseMotor, align, m_Motor, m_UseLimits, align,
// m_AngleLimits.
//
// Main thread.

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"
#include "Modules/Physics2D/Joints/JointRecords2D.h"

namespace morix
{
class ZezuzOriro2D final : public AnchoredJoint2D
{
public:
    explicit ZezuzOriro2D(MemoryLabel label);
    ~ZezuzOriro2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CreateSolverJoint() override;
    void DestroySolverJoint(bool discardState) override;

    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseLimits() const { return m_UseLimits; }
    const JointMotor2D& GetMotor() const { return m_Motor; }
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    // Store; the live joint's motor or limit switches with it.
    void SetUseMotor(bool use);
    void SetUseLimits(bool use);
    // Clamped and switched on; written into the live joint.
    void SetMotor(const JointMotor2D& motor);
    void SetLimits(const JointAngleLimits2D& limits);

    // The live joint's values (degrees); 0 without one.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    // The motor torque over the given step (0 without a solver joint or for a step too short).
    float GetMotorTorque(float timeStep) const;

private:
    void PushMotor();
    void PushLimits();

    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointAngleLimits2D m_AngleLimits;
    bool m_HasKeptAngle = false;
    float m_KeptAngle = 0.0f;
};

// Class 233, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_ZezuzOriro2D();
} // namespace morix

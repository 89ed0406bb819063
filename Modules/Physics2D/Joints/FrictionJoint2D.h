#pragma once
// FrictionJoint2D (class 256): resists the relative motion of the anchors with at most
// m_MaxForce and the relative turning with at most m_MaxTorque.
//
// Stored form, after AnchoredJoint2D's: m_MaxForce, m_MaxTorque.
//
// Main thread.

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

namespace morix
{
class FrictionJoint2D final : public AnchoredJoint2D
{
public:
    static constexpr float kMaximumLimit = 1000000.0f;

    explicit FrictionJoint2D(MemoryLabel label);
    ~FrictionJoint2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CreateSolverJoint() override;

    float GetMaxForce() const { return m_MaxForce; }
    float GetMaxTorque() const { return m_MaxTorque; }
    // Clamped; written into the live joint.
    void SetMaxForce(float force);
    void SetMaxTorque(float torque);

private:
    void PushLimits();

    float m_MaxForce = 1.0f;
    float m_MaxTorque = 1.0f;
};

// Class 256, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_FrictionJoint2D();
} // namespace morix

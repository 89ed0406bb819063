#pragma once
// FixedJoint2D (class 255): welds the two bodies at the anchors, rigid at frequency 0, else a
// spring of that frequency and damping. The rest angle between the bodies is kept across
// re-creation (disabled and enabled again, a body moved by its transform) and dropped for a
// new connected body or the component's destruction, when the current difference is taken.
//
// Stored form, after AnchoredJoint2D's: m_DampingRatio, m_Frequency.
//
// Main thread.

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

namespace morix
{
class FixedJoint2D final : public AnchoredJoint2D
{
public:
    static constexpr float kMaximumFrequency = 1000000.0f;

    explicit FixedJoint2D(MemoryLabel label);
    ~FixedJoint2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CreateSolverJoint() override;
    void DestroySolverJoint(bool discardState) override;

    float GetDampingRatio() const { return m_DampingRatio; }
    float GetFrequency() const { return m_Frequency; }
    // Clamped; written into the live joint.
    void SetDampingRatio(float ratio);
    void SetFrequency(float frequency);
    // The live joint's reference angle in degrees; 0 without one.
    float GetReferenceAngle() const;

private:
    void PushSpring();

    float m_DampingRatio = 0.0f;
    float m_Frequency = 0.0f;
    bool m_HasKeptAngle = false;
    float m_KeptAngle = 0.0f;
};

// Class 255, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_FixedJoint2D();
} // namespace morix

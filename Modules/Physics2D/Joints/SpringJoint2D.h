#pragma once
// SpringJoint2D (class 231): a spring of the given frequency and damping ratio between the
// anchors, resting at m_Distance (the anchors' distance at every creation with automatic
// distance).
//
// Stored form, after AnchoredJoint2D's: m_AutoConfigureDistance, align, m_Distance,
// m_DampingRatio, m_Frequency. Stored versions up to 3 load without automatic distance.
//
// Main thread.

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

namespace morix
{
class SpringJoint2D final : public AnchoredJoint2D
{
public:
    static constexpr float kMaximumFrequency = 1000000.0f;

    explicit SpringJoint2D(MemoryLabel label);
    ~SpringJoint2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CreateSolverJoint() override;

    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool autoConfigure) { m_AutoConfigureDistance = autoConfigure; }
    float GetDistance() const { return m_Distance; }
    float GetDampingRatio() const { return m_DampingRatio; }
    float GetFrequency() const { return m_Frequency; }
    // Clamped; written into the live joint.
    void SetDistance(float distance);
    void SetDampingRatio(float ratio);
    void SetFrequency(float frequency);

private:
    void Clamp();
    void PushSpring();

    bool m_AutoConfigureDistance = true;
    float m_Distance = 1.0f;
    float m_DampingRatio = 0.0f;
    float m_Frequency = 1.0f;
};

// Class 231, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_SpringJoint2D();
} // namespace morix

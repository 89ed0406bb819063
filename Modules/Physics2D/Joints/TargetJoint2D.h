#pragma once
// TargetJoint2D (class 257): pulls a point of its own body toward a world target like a damped
// spring of the given frequency and damping ratio, with at most m_MaxForce. It takes no
// connected body (the ground body comes first) and its bodies always collide: the setters of
// both only warn. With automatic target the target is the game object's world position at
// every creation.
//
// Stored form, after Joint2D's: m_Anchor, m_Target, m_AutoConfigureTarget, align,
// m_MaxForce, m_DampingRatio, m_Frequency.
//
// Main thread.

#include "Modules/Physics2D/Joints/Joint2D.h"

namespace morix
{
class TargetJoint2D final : public Joint2D
{
public:
    static constexpr float kMaximumValue = 1000000.0f;

    explicit TargetJoint2D(MemoryLabel label);
    ~TargetJoint2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // The target starts at the game object's world position.
    void ResetDefaults() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CreateSolverJoint() override;
    bool IsConnectedBodyFirst() const override { return true; }
    bool SupportsConnectedBody() const override { return false; }

    const Vector2f& GetAnchor() const { return m_Anchor; }
    // Store; a live joint is made again.
    void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetTarget() const { return m_Target; }
    // Store; written into the live joint, which wakes the body.
    void SetTarget(const Vector2f& target);
    bool GetAutoConfigureTarget() const { return m_AutoConfigureTarget; }
    void SetAutoConfigureTarget(bool autoConfigure) { m_AutoConfigureTarget = autoConfigure; }
    float GetMaxForce() const { return m_MaxForce; }
    float GetDampingRatio() const { return m_DampingRatio; }
    float GetFrequency() const { return m_Frequency; }
    // Clamped; written into the live joint.
    void SetMaxForce(float force);
    void SetDampingRatio(float ratio);
    void SetFrequency(float frequency);

private:
    void Clamp();
    void PushSpring();

    Vector2f m_Anchor;
    Vector2f m_Target;
    bool m_AutoConfigureTarget = true;
    float m_MaxForce = 10000.0f;
    float m_DampingRatio = 1.0f;
    float m_Frequency = 5.0f;
};

// Class 257, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_TargetJoint2D();
} // namespace morix

#pragma once
// RelativeJoint2D (class 254): a motor joint that drives the connected (or ground) body's pose
// relative to the own body toward the stored offsets, with at most m_MaxForce and
// m_MaxTorque. With automatic offset the offsets are the bodies' relative pose at every
// creation. Angles are stored in degrees, radians in the solver.
//
// Stored form, after Joint2D's: m_MaxForce, m_MaxTorque, m_CorrectionScale,
// m_AutoConfigureOffset, align, m_LinearOffset, m_AngularOffset.
//
// Main thread.

#include "Modules/Physics2D/Joints/Joint2D.h"

namespace morix
{
class RelativeJoint2D final : public Joint2D
{
public:
    static constexpr float kMaximumLimit = 1000000.0f;

    explicit RelativeJoint2D(MemoryLabel label);
    ~RelativeJoint2D() override;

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
    float GetCorrectionScale() const { return m_CorrectionScale; }
    // Clamped; written into the live joint.
    void SetMaxForce(float force);
    void SetMaxTorque(float torque);
    void SetCorrectionScale(float scale);
    bool GetAutoConfigureOffset() const { return m_AutoConfigureOffset; }
    void SetAutoConfigureOffset(bool autoConfigure) { m_AutoConfigureOffset = autoConfigure; }
    // The live joint's offsets, else the stored ones; the angle in degrees.
    Vector2f GetLinearOffset() const;
    float GetAngularOffset() const;
    void SetLinearOffset(const Vector2f& offset);
    void SetAngularOffset(float degrees);
    // The world point toward which the joint drives the own body's origin; (0, 0) without a
    // solver joint.
    Vector2f GetTarget() const;

private:
    void Clamp();
    void PushAll();

    float m_MaxForce = 10000.0f;
    float m_MaxTorque = 10000.0f;
    float m_CorrectionScale = 0.3f;
    bool m_AutoConfigureOffset = true;
    Vector2f m_LinearOffset;
    float m_AngularOffset = 0.0f;
};

// Class 254, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_RelativeJoint2D();
} // namespace morix

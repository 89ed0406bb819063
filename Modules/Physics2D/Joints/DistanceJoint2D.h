#pragma once
// DistanceJoint2D (class 232): keeps the two anchors at a distance, as a rigid rod, or with
// m_MaxDistanceOnly as a rope of that length (the bodies may come closer, never farther
// apart). With automatic distance the length is the anchors' distance at every creation.
//
// Stored form, after AnchoredJoint2D's: m_AutoConfigureDistance, align, m_Distance,
// m_MaxDistanceOnly, align. Stored versions up to 3 load without automatic distance.
//
// Main thread.

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

namespace morix
{
class DistanceJoint2D final : public AnchoredJoint2D
{
public:
    static constexpr float kMinimumDistance = 0.005f;
    static constexpr float kMaximumDistance = 1000000.0f;

    explicit DistanceJoint2D(MemoryLabel label);
    ~DistanceJoint2D() override;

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
    // Clamped; written into the live joint.
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    // A change makes the joint again, of the other solver kind.
    void SetMaxDistanceOnly(bool maxDistanceOnly);

    static float ClampDistance(float distance);

private:
    void PushDistance();

    bool m_AutoConfigureDistance = true;
    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
};

// Class 232, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_DistanceJoint2D();
} // namespace morix

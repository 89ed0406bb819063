#pragma once
// SpringJoint (class 145): ties the anchor of its body to the connected anchor (on the connected
// body or in the world) through a distance joint with its minimum, maximum and spring all on:
// the two points stay between the smaller and the larger of the two stored distances, pulled
// back by the spring when they pass them by more than the tolerance. The stored distances are
// never reordered; the scene gets them ordered.
//
// Stored form version 2: the joint's head without "m_Axis" (an axis in the data is ignored), the
// five values, the joint's tail. None of the setters wakes the bodies.
//
// Main thread.

#include "Modules/Physics/Joints/Joint.h"

namespace morix
{
class SpringJoint final : public Joint
{
public:
    static constexpr int kVersion = 2;
    // The largest distance either limit takes.
    static constexpr float kMaxDistance = 3.402823e36f;
    // The smallest tolerance (a tolerance of 0 would let the spring act at any distance).
    static constexpr float kMinTolerance = 1.00000005e-20f;

    explicit SpringJoint(MemoryLabel label);
    ~SpringJoint() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void BuildJoint() override;
    void RefreshFrames(JointFrameParts parts) override;

    float GetSpring() const { return m_Spring; }
    void SetSpring(float spring);
    float GetDamper() const { return m_Damper; }
    void SetDamper(float damper);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    float GetTolerance() const { return m_Tolerance; }
    void SetTolerance(float tolerance);

private:
    physx::PxDistanceJoint* GetDistanceJoint() const;
    void ApplyDistances();

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Spring = 10.0f;
    float m_Damper = 0.2f;
    float m_Tolerance = 0.025f;
};

void RegisterClass_SpringJoint();
} // namespace morix

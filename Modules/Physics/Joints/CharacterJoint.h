#pragma once
// CharacterJoint (class 144): the ragdoll's ball-and-socket joint. The bodies share the anchor;
// the twist about m_Axis stays between a low and a high angle, the swing within two angles (one
// about m_SwingAxis, one about the third axis); each limit has its bounciness and contact
// distance, the twist limits share one spring and the swing limits another; projection may be
// on. A six-axis joint with its linear axes locked and its angular axes limited, except that a
// twist pair with equal ends, and a swing limit of 0, lock their axis.
//
// The limit setters read the record the scene holds, change their members and write it back,
// so the last twist setter to run sets the pair's restitution. None of them wakes the bodies.
//
// Stored form version 2; version-1 data carries a spring and damper in each limit record, and
// the tolerant read derives the shared limit springs from the larger ones.
//
// Main thread.

#include "Modules/Physics/Joints/Joint.h"
#include "Modules/Physics/Joints/JointRecords.h"

namespace morix
{
class CharacterJoint final : public Joint
{
public:
    static constexpr int kVersion = 2;
    static constexpr float kMaxLimitAngle = 177.0f;
    static constexpr float kMinSwingLimit = 3.0f;

    explicit CharacterJoint(MemoryLabel label);
    ~CharacterJoint() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void ComputeWorldFrameVectors(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal) override;
    void BuildJoint() override;
    void RefreshFrames(JointFrameParts parts) override;
    virtual void SetSwingAxis(const Vector3f& axis);

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    void SetLowTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    void SetHighTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    void SetSwing1Limit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    void SetSwing2Limit(const SoftJointLimit& limit);
    bool GetEnableProjection() const { return m_EnableProjection; }
    void SetEnableProjection(bool on);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    void SetProjectionDistance(float distance);
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetProjectionAngle(float angle);

private:
    template<class TransferFunction>
    void TransferTwistLimitsFromVersion1(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferSwingLimitsFromVersion1(TransferFunction& transfer);
    // The scene joint while it exists and has not broken.
    physx::PxD6Joint* GetLiveJoint() const;
    void ApplySwingLimit(const SoftJointLimit& limit, bool first);

    Vector3f m_SwingAxis = Vector3f(0.0f, 1.0f, 0.0f);
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection = false;
    float m_ProjectionDistance = 0.0f;
    float m_ProjectionAngle = 0.0f;
};

void RegisterClass_CharacterJoint();
} // namespace morix

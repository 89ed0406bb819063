#pragma once
// ConfigurableJoint (class 153): the six-axis joint. Per axis it locks, limits or frees the
// motion (0, 1, 2), with soft or hard limits, position and velocity drives towards targets, and
// projection, all over one scene D6 joint. Any setting change pushes the whole D6 block again
// (ApplyD6Settings); the targets are pushed alone and wake the bodies. Values are clamped when
// stored, the same way by the setters and the consistency check.
//
// Axis mapping: X, Y, Z motions and drives to the D6 linear axes; angular X to the twist (limits
// low/high, drive twist); angular Y and Z to swing 1 and 2 (the elliptic cone, drive swing);
// the slerp drive replaces twist and swing while the rotation drive mode is not 0.
//
// Stored form version 2 (ConfigurableJointTransfer.cpp); version 1 data keeps spring and damper
// in each limit record, and the tolerant read merges them into the shared limit springs.
//
// Main thread.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Modules/Physics/Joints/Joint.h"
#include "Modules/Physics/Joints/JointRecords.h"

namespace morix
{
enum ConfigurableJointMotion : int32_t
{
    kJointMotionLocked = 0,
    kJointMotionLimited = 1,
    kJointMotionFree = 2,
};

enum RotationDriveMode : int32_t
{
    kRotationDriveXAndYZ = 0,
    kRotationDriveSlerp = 1,
};

enum JointProjectionMode : int32_t
{
    kJointProjectionNone = 0,
    kJointProjectionPositionAndRotation = 1,
};

class ConfigurableJoint final : public Joint
{
public:
    static constexpr int kVersion = 2;
    // The largest angular X limit either way, and the swing limits' range when not 0.
    static constexpr float kMaxTwistLimit = 177.0f;
    static constexpr float kMinSwingLimit = 3.0f;
    static constexpr float kMinLinearLimit = 0.001f;

    explicit ConfigurableJoint(MemoryLabel label);
    ~ConfigurableJoint() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void ComputeWorldFrameVectors(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal) override;
    void BuildJoint() override;
    void RefreshFrames(JointFrameParts parts) override;

    // Every D6 setting into the live scene joint.
    void ApplyD6Settings();

    ConfigurableJointMotion GetXMotion() const { return static_cast<ConfigurableJointMotion>(m_XMotion); }
    void SetXMotion(ConfigurableJointMotion motion);
    ConfigurableJointMotion GetYMotion() const { return static_cast<ConfigurableJointMotion>(m_YMotion); }
    void SetYMotion(ConfigurableJointMotion motion);
    ConfigurableJointMotion GetZMotion() const { return static_cast<ConfigurableJointMotion>(m_ZMotion); }
    void SetZMotion(ConfigurableJointMotion motion);
    ConfigurableJointMotion GetAngularXMotion() const { return static_cast<ConfigurableJointMotion>(m_AngularXMotion); }
    void SetAngularXMotion(ConfigurableJointMotion motion);
    ConfigurableJointMotion GetAngularYMotion() const { return static_cast<ConfigurableJointMotion>(m_AngularYMotion); }
    void SetAngularYMotion(ConfigurableJointMotion motion);
    ConfigurableJointMotion GetAngularZMotion() const { return static_cast<ConfigurableJointMotion>(m_AngularZMotion); }
    void SetAngularZMotion(ConfigurableJointMotion motion);

    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    void SetAngularXLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    void SetLinearLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    void SetAngularYLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    void SetAngularZLimit(const SoftJointLimit& limit);

    const JointDrive& GetXDrive() const { return m_XDrive; }
    void SetXDrive(const JointDrive& drive);
    const JointDrive& GetYDrive() const { return m_YDrive; }
    void SetYDrive(const JointDrive& drive);
    const JointDrive& GetZDrive() const { return m_ZDrive; }
    void SetZDrive(const JointDrive& drive);
    const JointDrive& GetAngularXDrive() const { return m_AngularXDrive; }
    void SetAngularXDrive(const JointDrive& drive);
    const JointDrive& GetAngularYZDrive() const { return m_AngularYZDrive; }
    void SetAngularYZDrive(const JointDrive& drive);
    const JointDrive& GetSlerpDrive() const { return m_SlerpDrive; }
    void SetSlerpDrive(const JointDrive& drive);

    RotationDriveMode GetRotationDriveMode() const { return static_cast<RotationDriveMode>(m_RotationDriveMode); }
    void SetRotationDriveMode(RotationDriveMode mode);
    JointProjectionMode GetProjectionMode() const { return static_cast<JointProjectionMode>(m_ProjectionMode); }
    void SetProjectionMode(JointProjectionMode mode);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    void SetProjectionDistance(float distance);
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetProjectionAngle(float angle);

    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    void SetTargetPosition(const Vector3f& position);
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    void SetTargetRotation(const Quaternionf& rotation);
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    void SetTargetVelocity(const Vector3f& velocity);
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    void SetTargetAngularVelocity(const Vector3f& velocity);

    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    void SetSecondaryAxis(const Vector3f& axis);
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    void SetConfiguredInWorldSpace(bool on);
    bool GetSwapBodies() const { return m_SwapBodies; }
    void SetSwapBodies(bool on);

    // The clamps the setters store with.
    static SoftJointLimit ClampLinearLimit(const SoftJointLimit& limit);
    static SoftJointLimit ClampSwingLimit(const SoftJointLimit& limit);
    static Vector3f ClampTarget(const Vector3f& target);
    static Quaternionf ClampTargetRotation(const Quaternionf& rotation);

private:
    template<class TransferFunction>
    void TransferLimits(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferLimitsFromVersion1(TransferFunction& transfer);
    void ApplyIfLive();
    void ResetConfigurableDefaults();
    physx::PxD6Joint* GetD6Joint() const;

    int32_t m_XMotion;
    int32_t m_YMotion;
    int32_t m_ZMotion;
    int32_t m_AngularXMotion;
    int32_t m_AngularYMotion;
    int32_t m_AngularZMotion;
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_XDrive;
    JointDrive m_YDrive;
    JointDrive m_ZDrive;
    JointDrive m_AngularYZDrive;
    JointDrive m_AngularXDrive;
    JointDrive m_SlerpDrive;
    int32_t m_ProjectionMode;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
    int32_t m_RotationDriveMode;
    bool m_ConfiguredInWorldSpace;
    bool m_SwapBodies;
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation;
    Vector3f m_TargetVelocity;
    Vector3f m_TargetAngularVelocity;
    Vector3f m_SecondaryAxis;
};

void RegisterClass_ConfigurableJoint();
} // namespace morix

#pragma once
// The records the motorised 2D joints store: a motor (speed and maximum force or torque) and
// angle limits in degrees. Both keep what they are given; the kinds clamp.

namespace morix
{
struct JointMotor2D
{
    static constexpr const char* kTypeName = "JointMotor2D";
    float motorSpeed = 0.0f;
    float maximumMotorForce = 10000.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(motorSpeed, "m_MotorSpeed");
        transfer.Transfer(maximumMotorForce, "m_MaximumMotorForce");
    }
};

struct JointAngleLimits2D
{
    static constexpr const char* kTypeName = "JointAngleLimits2D";
    float lowerAngle = 0.0f;
    float upperAngle = 359.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lowerAngle, "m_LowerAngle");
        transfer.Transfer(upperAngle, "m_UpperAngle");
    }
};

struct JointTranslationLimits2D
{
    static constexpr const char* kTypeName = "JointTranslationLimits2D";
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lowerTranslation, "m_LowerTranslation");
        transfer.Transfer(upperTranslation, "m_UpperTranslation");
    }
};

struct JointSuspension2D
{
    static constexpr const char* kTypeName = "JointSuspension2D";
    float dampingRatio = 0.7f;
    float frequency = 2.0f;
    float angle = 90.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(dampingRatio, "m_DampingRatio");
        transfer.Transfer(frequency, "m_Frequency");
        transfer.Transfer(angle, "m_Angle");
    }
};

// Speed -1000000..1000000 and force 0..1000000.
JointMotor2D ClampJointMotor2D(const JointMotor2D& motor);
// Each angle -1000000..1000000, the pair kept in its order.
JointAngleLimits2D ClampJointAngleLimits2D(const JointAngleLimits2D& limits);
// Each -1000000..1000000, then the upper raised to the lower when smaller.
JointTranslationLimits2D ClampJointTranslationLimits2D(const JointTranslationLimits2D& limits);
} // namespace morix

#pragma once
// The value records of the joints' limits and drives, in their stored field order, and the
// clamps their setters and the consistency checks share. SoftJointLimitMorix4 is the limit
// record of version-1 configurable joints (limit, bounciness, spring, damper), read only by
// the tolerant reader's upgrade.
//
// Any thread (plain values).

namespace morix
{
// The largest float below 3.4028235e38: the upper clamp of values without a natural bound.
inline constexpr float kJointValueMax = 3.4028233e38f;
// The largest float: what an unbounded break force or drive force reaches the scene as.
inline constexpr float kJointFloatMax = 3.4028235e38f;
// A joint axis with a squared length below this (the float nearest 1e-5) counts as none.
inline constexpr float kJointMinAxisSquaredLength = 9.99999975e-06f;

struct SoftJointLimit
{
    static constexpr const char* kTypeName = "SoftJointLimit";
    float limit = 0.0f;
    float bounciness = 0.0f;
    float contactDistance = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SoftJointLimitSpring
{
    static constexpr const char* kTypeName = "SoftJointLimitSpring";
    float spring = 0.0f;
    float damper = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct JointDrive
{
    static constexpr const char* kTypeName = "JointDrive";
    static constexpr int kVersion = 3;
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = kJointFloatMax;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SoftJointLimitMorix4
{
    static constexpr const char* kTypeName = "SoftJointLimit_Morix4";
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// value within [low, high]; NaN gives low.
float ClampJointValue(float value, float low, float high);
// Spring and damper within [0, 3.4028233e38].
SoftJointLimitSpring ClampLimitSpring(const SoftJointLimitSpring& spring);
// The three gains within [0, 3.4028233e38].
JointDrive ClampDrive(const JointDrive& drive);
// Bounciness within [0, 1], contact distance within [0, 3.4028233e38]; the limit untouched.
SoftJointLimit ClampLimitBounceAndDistance(const SoftJointLimit& limit);
} // namespace morix

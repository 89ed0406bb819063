#pragma once
// The value records of the joints' limits and drives, in their stored field order, and the
// clamps their setters and the consistency checks share. SoftJointLimitMorix4 is the limit
// record of version-1 configurable joints (limit, bounciness, spring, damper), read only by
// the tolerant reader's upgrade.
//
// JointSpring, JointMotor and JointLimits are the hinge's records (JointSpring also the wheels').
//
// Any thread (plain values).

#include <cstdint>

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

// The hinge's spring towards a target angle (degrees); the wheels' suspension uses it too.
struct JointSpring
{
    static constexpr const char* kTypeName = "JointSpring";
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The hinge's motor: a target angular velocity (degrees per second) under a force limit.
struct JointMotor
{
    static constexpr const char* kTypeName = "JointMotor";
    float targetVelocity = 0.0f;
    float force = 0.0f;
    int32_t freeSpin = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The hinge's angular limits (degrees). A contact distance of 0 or less is automatic. Old data
// kept a bounciness per end ("minBounce", "maxBounce"); the tolerant read takes the larger.
struct JointLimits
{
    static constexpr const char* kTypeName = "JointLimits";
    float min = 0.0f;
    float max = 0.0f;
    float bounciness = 0.0f;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Stored angles are degrees; the scene takes radians, converted in single precision this way.
inline float JointDegreesToRadians(float degrees) { return degrees / 360.0f * 2.0f * 3.1415927f; }
inline float JointRadiansToDegrees(float radians) { return radians * 0.5f / 3.1415927f * 360.0f; }
// A bouncy limit takes the smallest contact distance; otherwise at least the minimum (radians
// for angular limits).
inline constexpr float kJointBouncyContactDistance = 1e-5f;
inline constexpr float kJointMinContactDistance = 0.2f;

// value within [low, high]; NaN gives low.
float ClampJointValue(float value, float low, float high);
// Spring and damper within [0, 3.4028233e38].
SoftJointLimitSpring ClampLimitSpring(const SoftJointLimitSpring& spring);
// The three gains within [0, 3.4028233e38].
JointDrive ClampDrive(const JointDrive& drive);
// Bounciness within [0, 1], contact distance within [0, 3.4028233e38]; the limit untouched.
SoftJointLimit ClampLimitBounceAndDistance(const SoftJointLimit& limit);
} // namespace morix

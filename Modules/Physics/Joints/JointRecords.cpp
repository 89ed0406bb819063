/*
 * Serializes the small limit, spring, drive and motor records and clamps their values. In each
 * Transfer the order of calls is the stored field order, and only the tolerant type-tree reader
 * gets extra branches that upgrade older data. The clamps return a corrected copy and leave their
 * argument alone, so setters and consistency checks can share them.
 */
#include "Modules/Physics/Joints/JointRecords.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
template<class TransferFunction>
void SoftJointLimit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit");
    transfer.Transfer(bounciness, "bounciness");
    transfer.Transfer(contactDistance, "contactDistance");
}

template<class TransferFunction>
void SoftJointLimitSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring");
    transfer.Transfer(damper, "damper");
}

template<class TransferFunction>
void JointDrive::Transfer(TransferFunction& transfer)
{
    // The version is declared before the fields so that the reader can compare it with the stored
    // one below.
    transfer.SetVersion(kVersion);
    transfer.Transfer(positionSpring, "positionSpring");
    transfer.Transfer(positionDamper, "positionDamper");
    transfer.Transfer(maximumForce, "maximumForce");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Version 1 drives had no force limit worth keeping.
        if (transfer.IsStoredVersion(1))
            maximumForce = kJointFloatMax;
    }
}

template<class TransferFunction>
void SoftJointLimitMorix4::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit");
    transfer.Transfer(bounciness, "bounciness");
    transfer.Transfer(spring, "spring");
    transfer.Transfer(damper, "damper");
}

template<class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring");
    transfer.Transfer(damper, "damper");
    transfer.Transfer(targetPosition, "targetPosition");
}

template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity");
    transfer.Transfer(force, "force");
    // An int holding a boolean, shown as a toggle.
    transfer.Transfer(freeSpin, "freeSpin", kMetaFlagNotAnimatable | kMetaFlagEnabledToggle);
}

template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min");
    transfer.Transfer(max, "max");
    transfer.Transfer(bounciness, "bounciness");
    // Decided at compile time: the other transfer kinds don't contain the upgrade at all.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Older limits bounced per end; the shared bounciness takes the larger of the two.
        if (!transfer.DidReadLastField())
        {
            float minBounce = 0.0f, maxBounce = 0.0f;
            transfer.Transfer(minBounce, "minBounce");
            transfer.Transfer(maxBounce, "maxBounce");
            // Stored ends of 0.2 and 0.5 give 0.5. If those fields are missing too, both locals
            // stay 0 and so does the result.
            bounciness = std::max(minBounce, maxBounce);
        }
    }
    transfer.Transfer(bounceMinVelocity, "bounceMinVelocity");
    transfer.Transfer(contactDistance, "contactDistance");
}

// The Transfer bodies are visible in this file only, so each record is instantiated here for each
// transfer kind. A new record needs its own line in this list.
#define MORIX_INSTANTIATE_JOINT_RECORDS(context, Kind, Declaration, Entry)                                                                 \
    template void SoftJointLimit::Transfer(::morix::Kind&);                                                                                \
    template void SoftJointLimitSpring::Transfer(::morix::Kind&);                                                                          \
    template void JointDrive::Transfer(::morix::Kind&);                                                                                    \
    template void SoftJointLimitMorix4::Transfer(::morix::Kind&);                                                                          \
    template void JointSpring::Transfer(::morix::Kind&);                                                                                   \
    template void JointMotor::Transfer(::morix::Kind&);                                                                                    \
    template void JointLimits::Transfer(::morix::Kind&);
MORIX_TRANSFER_KINDS(MORIX_INSTANTIATE_JOINT_RECORDS, )
#undef MORIX_INSTANTIATE_JOINT_RECORDS

float ClampJointValue(float value, float low, float high)
{
    // Tested first because comparisons with NaN are false and std::clamp would hand it back. Low
    // must not exceed high, which std::clamp requires.
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

SoftJointLimitSpring ClampLimitSpring(const SoftJointLimitSpring& spring)
{
    // The initializers follow the member order of the record. A spring of -5 becomes 0, and
    // infinity becomes kJointValueMax.
    return SoftJointLimitSpring{ClampJointValue(spring.spring, 0.0f, kJointValueMax), ClampJointValue(spring.damper, 0.0f, kJointValueMax)};
}

JointDrive ClampDrive(const JointDrive& drive)
{
    // An untouched default maximumForce of kJointFloatMax comes out as the slightly smaller
    // kJointValueMax.
    return JointDrive{ClampJointValue(drive.positionSpring, 0.0f, kJointValueMax), ClampJointValue(drive.positionDamper, 0.0f, kJointValueMax),
                      ClampJointValue(drive.maximumForce, 0.0f, kJointValueMax)};
}

SoftJointLimit ClampLimitBounceAndDistance(const SoftJointLimit& limit)
{
    // The limit passes through because its valid range depends on the joint that uses it; a
    // bounciness of 1.5 becomes 1.
    return SoftJointLimit{limit.limit, ClampJointValue(limit.bounciness, 0.0f, 1.0f), ClampJointValue(limit.contactDistance, 0.0f, kJointValueMax)};
}
} // namespace morix

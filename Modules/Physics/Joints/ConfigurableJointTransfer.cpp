// The stored form of ConfigurableJoint (version 2) and the tolerant read's upgrade of version 1,
// whose limit records carry their own spring and damper.

#include "Modules/Physics/Joints/ConfigurableJoint.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
// Each spring is transferred just ahead of the limits that share it: one for the linear limit, one
// for the low and high angular X limits, one for angular Y and Z.
template<class TransferFunction>
void ConfigurableJoint::TransferLimits(TransferFunction& transfer)
{
    transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
    transfer.Transfer(m_LinearLimit, "m_LinearLimit");
    transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
    transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
    transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
    transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
    transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
    transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
}

// Each old record brought its own spring and damper; the shared limit springs take the larger of
// the two they replace. A record missing from the data contributes zeros.
template<class TransferFunction>
void ConfigurableJoint::TransferLimitsFromVersion1(TransferFunction& transfer)
{
    // The old data uses the same five limit names as version 2 but a different record type, so
    // they are read into locals and then split into the members.
    SoftJointLimitMorix4 linear, low, high, y, z;
    transfer.Transfer(linear, "m_LinearLimit");
    transfer.Transfer(low, "m_LowAngularXLimit");
    transfer.Transfer(high, "m_HighAngularXLimit");
    transfer.Transfer(y, "m_AngularYLimit");
    transfer.Transfer(z, "m_AngularZLimit");
    m_LinearLimitSpring = SoftJointLimitSpring{linear.spring, linear.damper};
    // The third value is 0 in all five limits built here; it is not taken from the old record.
    m_LinearLimit = SoftJointLimit{linear.limit, linear.bounciness, 0.0f};
    // Spring and damper are chosen separately, so the result can mix both sides: low with spring
    // 50 and damper 2, high with spring 20 and damper 5, gives spring 50 and damper 5.
    m_AngularXLimitSpring = SoftJointLimitSpring{std::max(low.spring, high.spring), std::max(low.damper, high.damper)};
    m_LowAngularXLimit = SoftJointLimit{low.limit, low.bounciness, 0.0f};
    m_HighAngularXLimit = SoftJointLimit{high.limit, high.bounciness, 0.0f};
    m_AngularYZLimitSpring = SoftJointLimitSpring{std::max(y.spring, z.spring), std::max(y.damper, z.damper)};
    m_AngularYLimit = SoftJointLimit{y.limit, y.bounciness, 0.0f};
    m_AngularZLimit = SoftJointLimit{z.limit, z.bounciness, 0.0f};
}

template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    // The version is declared before any field, ahead of the IsStoredVersion question below. The
    // names and the order of the calls that follow make up the stored form, so changing them
    // changes what version 2 means.
    transfer.SetVersion(kVersion);
    TransferHead(transfer);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    transfer.Transfer(m_XMotion, "m_XMotion", kMetaFlagNotAnimatable);
    transfer.Transfer(m_YMotion, "m_YMotion", kMetaFlagNotAnimatable);
    transfer.Transfer(m_ZMotion, "m_ZMotion", kMetaFlagNotAnimatable);
    transfer.Transfer(m_AngularXMotion, "m_AngularXMotion", kMetaFlagNotAnimatable);
    transfer.Transfer(m_AngularYMotion, "m_AngularYMotion", kMetaFlagNotAnimatable);
    transfer.Transfer(m_AngularZMotion, "m_AngularZMotion", kMetaFlagNotAnimatable);
    bool upgraded = false;
    // The version question is compiled just for the tolerant read, so other transfer types need no
    // IsStoredVersion and go straight to the current layout.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsStoredVersion(1))
        {
            TransferLimitsFromVersion1(transfer);
            upgraded = true;
        }
    }
    // Exactly one limit path runs per transfer. Running both would ask for the same names twice
    // with different record types and overwrite the springs merged from version 1.
    if (!upgraded)
        TransferLimits(transfer);
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    transfer.Transfer(m_XDrive, "m_XDrive");
    transfer.Transfer(m_YDrive, "m_YDrive");
    transfer.Transfer(m_ZDrive, "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode", kMetaFlagNotAnimatable);
    transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
    transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
    transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode", kMetaFlagNotAnimatable);
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    // The two bools before this can leave the stream unaligned, so it is padded before the tail
    // block.
    transfer.Align();
    TransferTail(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ConfigurableJoint);
} // namespace morix

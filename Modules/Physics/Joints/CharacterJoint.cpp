/*
 * Drives a six-axis PhysX joint with a limited twist and a limited swing cone, and keeps a clamped
 * copy of its settings in members. Those members are the source of truth: they are read from data,
 * clamped, and pushed to the scene by BuildJoint, which creates the joint if needed and then runs
 * the same setters that callers use. Each limit setter clamps and stores first, then edits the
 * record read back from the joint, so it also works while no joint exists. The twist ends share
 * one PhysX record and the swing angles another, so the order of the setters matters. A limit that
 * leaves no range locks its axis after the record is written.
 */
#include "Modules/Physics/Joints/CharacterJoint.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Foundation/Math/VectorOperations.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
namespace
{
// In radians, about 5.7 degrees. It applies when a limit gives no contact distance of its own.
constexpr float kCharacterAutomaticContactDistance = 0.1f;
// A swing limit of 0 locks its axis; the cone keeps a quarter turn there.
constexpr float kLockedSwingAngle = 1.5707964f;

// d: the limit's own contact distance (degrees, 0 or less: automatic), range: radians.
float CharacterContactDistance(float d, float range, float restitution)
{
    // Bounciness is tested first, so a bouncy limit ignores its own contact distance as well as
    // the automatic one.
    if (restitution > 0.0f)
        return kJointBouncyContactDistance;
    // The automatic distance stays just under half the range, so the contact zones of two opposite
    // ends don't meet. A range of 1.57 gives min(0.1, 0.77) = 0.1; a range of 0.1 gives 0.049. A
    // distance given by the limit is converted but not held to the range.
    const float given = d > 0.0f ? JointDegreesToRadians(d) : std::min(kCharacterAutomaticContactDistance, 0.49f * range);
    // Keeps the result above zero when the range is zero, as it is when both twist ends are equal.
    return std::max(kJointMinContactDistance, given);
}

// Twist ends may be negative, so the range runs both ways: -200 becomes -177.
float ClampTwist(float limit) { return ClampJointValue(limit, -CharacterJoint::kMaxLimitAngle, CharacterJoint::kMaxLimitAngle); }

// Exactly 0 passes through because ApplySwingLimit reads it as a lock. Anything else is brought
// into 3 to 177, so 1 becomes 3 and 200 becomes 177; a small angle never turns into a lock.
SoftJointLimit ClampSwing(const SoftJointLimit& limit)
{
    SoftJointLimit clamped = ClampLimitBounceAndDistance(limit);
    if (clamped.limit != 0.0f)
        clamped.limit = ClampJointValue(clamped.limit, CharacterJoint::kMinSwingLimit, CharacterJoint::kMaxLimitAngle);
    return clamped;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(CharacterJoint);

CharacterJoint::CharacterJoint(MemoryLabel label) : Joint(label) {}

CharacterJoint::~CharacterJoint() = default;

// Old records brought their own spring and damper; the shared spring takes the larger of each.
// A record missing from the data contributes zeros.
template<class TransferFunction>
void CharacterJoint::TransferTwistLimitsFromVersion1(TransferFunction& transfer)
{
    // One spring now serves both ends, and spring and damper are picked separately. Low {spring 5,
    // damper 3} with high {spring 20, damper 1} gives {20, 3}, a pair neither record held.
    SoftJointLimitMorix4 low, high;
    transfer.Transfer(low, "m_LowTwistLimit");
    transfer.Transfer(high, "m_HighTwistLimit");
    m_TwistLimitSpring = SoftJointLimitSpring{std::max(high.spring, low.spring), std::max(high.damper, low.damper)};
    // A contact distance of 0 selects the automatic one in CharacterContactDistance.
    m_LowTwistLimit = SoftJointLimit{low.limit, low.bounciness, 0.0f};
    m_HighTwistLimit = SoftJointLimit{high.limit, high.bounciness, 0.0f};
}

// Same merge as for the twist limits, here for the two swing records.
template<class TransferFunction>
void CharacterJoint::TransferSwingLimitsFromVersion1(TransferFunction& transfer)
{
    SoftJointLimitMorix4 swing1, swing2;
    transfer.Transfer(swing1, "m_Swing1Limit");
    transfer.Transfer(swing2, "m_Swing2Limit");
    m_SwingLimitSpring = SoftJointLimitSpring{std::max(swing1.spring, swing2.spring), std::max(swing1.damper, swing2.damper)};
    m_Swing1Limit = SoftJointLimit{swing1.limit, swing1.bounciness, 0.0f};
    m_Swing2Limit = SoftJointLimit{swing2.limit, swing2.bounciness, 0.0f};
}

template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    // The version must be declared before the fields, since the branch below depends on which
    // version the data was stored with.
    transfer.SetVersion(kVersion);
    TransferHead(transfer);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    bool upgraded = false;
    // Only the type-tree reader is asked for a stored version. For every other transfer type the
    // flag stays false and the current layout is used.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        upgraded = transfer.IsStoredVersion(1);
    if (upgraded)
    {
        // The compile-time test is repeated so that the version 1 helpers are instantiated for the
        // type-tree reader alone; the runtime flag could not prevent that.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            TransferTwistLimitsFromVersion1(transfer);
            TransferSwingLimitsFromVersion1(transfer);
        }
    }
    else
    {
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    // Pads after the one-byte bool so that the floats that follow start on an aligned offset.
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    TransferTail(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(CharacterJoint);

// The default twist range is 90 degrees wide but not centred, from -20 to 70. Only members are set
// here; the scene joint takes them when BuildJoint next runs.
void CharacterJoint::Reset()
{
    Joint::Reset();
    m_TwistLimitSpring = SoftJointLimitSpring{};
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0.0f, 0.0f};
    m_SwingLimitSpring = SoftJointLimitSpring{};
    m_Swing1Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_Swing2Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

void CharacterJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_LowTwistLimit = ClampLimitBounceAndDistance(m_LowTwistLimit);
    // The high end is clamped inside the comparison because its member has not been cleaned yet.
    // With low 90 and high 70, low drops to 70 and high stays at 70, which later locks the twist.
    m_LowTwistLimit.limit = std::min(ClampTwist(m_LowTwistLimit.limit), ClampTwist(m_HighTwistLimit.limit));
    m_HighTwistLimit = ClampLimitBounceAndDistance(m_HighTwistLimit);
    // Uses the low end settled two steps above, so low is not above high afterwards.
    m_HighTwistLimit.limit = std::max(m_LowTwistLimit.limit, ClampTwist(m_HighTwistLimit.limit));
    m_Swing1Limit = ClampSwing(m_Swing1Limit);
    m_Swing2Limit = ClampSwing(m_Swing2Limit);
    m_TwistLimitSpring = ClampLimitSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = ClampLimitSpring(m_SwingLimitSpring);
    m_ProjectionDistance = ClampJointValue(m_ProjectionDistance, 0.0f, kJointValueMax);
    m_ProjectionAngle = ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
}

// The IsLive test comes first and guards the dereference. The cast gives null for a joint of
// another type, so callers need just one null check.
physx::PxD6Joint* CharacterJoint::GetLiveJoint() const { return IsLive() ? m_Joint->is<physx::PxD6Joint>() : nullptr; }

void CharacterJoint::ComputeWorldFrameVectors(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal)
{
    // Works on copies, so the stored axes keep the values the user gave.
    Vector3f axis = m_Axis;
    // An axis close to zero length has no usable direction to normalize, so the local X axis
    // stands in for it.
    if (SqrMagnitude(axis) < kJointMinAxisSquaredLength)
        axis = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f swing = m_SwingAxis;
    OrthonormalizeVectors(axis, swing);
    const Transform& own = *GetGameObject().QueryTransform();
    worldAnchor = own.TransformPoint(m_Anchor);
    worldAxis = own.TransformDirection(axis);
    worldNormal = own.TransformDirection(swing);
}

void CharacterJoint::BuildJoint()
{
    // A broken joint can't be reused. Releasing it lets the next block create a fresh one, while a
    // live joint is kept and only has its settings applied again.
    if (m_Joint != nullptr && !IsLive())
        ReleasePhysicsJoint();
    if (m_Joint == nullptr)
    {
        physx::PxPhysics* sdk = GetPhysicsSDK();
        Rigidbody* own = GetOwnRigidbody();
        if (sdk == nullptr || own == nullptr)
            return;
        // The body has to exist in the scene before its actor is handed to the joint.
        own->Create(true);
        m_Joint = physx::PxD6JointCreate(*sdk, own->GetActor(), physx::PxTransform(), WantedConnectedActor(), physx::PxTransform());
        if (m_Joint == nullptr)
            return;
        m_Joint->setConstraintFlag(physx::PxConstraintFlag::eVISUALIZATION, true);
    }
    physx::PxD6Joint* joint = GetLiveJoint();
    if (joint == nullptr)
        return;
    namespace PxD6Axis = physx::PxD6Axis;
    namespace PxD6Motion = physx::PxD6Motion;
    // The motions are set before the limit setters run, since those may lock an angular axis
    // again. Setting eLIMITED after them would undo such a lock.
    joint->setMotion(PxD6Axis::eX, PxD6Motion::eLOCKED);
    joint->setMotion(PxD6Axis::eY, PxD6Motion::eLOCKED);
    joint->setMotion(PxD6Axis::eZ, PxD6Motion::eLOCKED);
    joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    joint->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLIMITED);
    joint->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLIMITED);
    joint->setProjectionLinearTolerance(m_ProjectionDistance);
    joint->setProjectionAngularTolerance(JointDegreesToRadians(m_ProjectionAngle));
    joint->setConstraintFlag(physx::PxConstraintFlag::ePROJECTION, m_EnableProjection);
    // Each setter receives the very member it writes. That works because the clamped result is
    // built in a separate object before it is stored.
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    // The springs go last: they edit the records the limit setters have just written, and the
    // twist one measures its range on the finished pair.
    SetTwistLimitSpring(m_TwistLimitSpring);
    SetSwingLimitSpring(m_SwingLimitSpring);
    ApplyCommonSettings(false);
}

void CharacterJoint::RefreshFrames(JointFrameParts parts)
{
    if (IsGameObjectActive() && IsLive())
        WriteLocalFrames(parts, false);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    // The swing axis only turns the joint frames, so the anchor positions are left alone.
    m_SwingAxis = axis;
    if (IsGameObjectActive() && IsLive())
        WriteLocalFrames(kJointFrameRotations, false);
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    SoftJointLimit low = ClampLimitBounceAndDistance(limit);
    // Low can't pass the stored high end. Moving a range of -20 to 70 up to 80 to 100 needs the
    // high end set first; set first, low would stop at 70.
    low.limit = std::min(ClampTwist(limit.limit), ClampTwist(m_HighTwistLimit.limit));
    m_LowTwistLimit = low;
    physx::PxD6Joint* joint = GetLiveJoint();
    if (joint == nullptr)
        return;
    physx::PxJointAngularLimitPair pair = joint->getTwistLimit();
    pair.lower = JointDegreesToRadians(low.limit);
    // The scene's upper end may still be below the new low one (the high setter runs next):
    // the stored high end, never below the low one, keeps the pair valid.
    if (pair.upper < pair.lower)
        pair.upper = JointDegreesToRadians(std::max(low.limit, ClampTwist(m_HighTwistLimit.limit)));
    pair.restitution = low.bounciness;
    pair.contactDistance = CharacterContactDistance(m_LowTwistLimit.contactDistance, pair.upper - pair.lower, low.bounciness);
    // An earlier call may have locked the twist, so it is opened before the new pair is written
    // and locked again below if the ends meet.
    joint->setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLIMITED);
    joint->setTwistLimit(pair);
    if (pair.upper == pair.lower)
        joint->setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLOCKED);
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    SoftJointLimit high = ClampLimitBounceAndDistance(limit);
    // Mirror of the low setter: high can't go below the stored low end, so to move the whole range
    // down, set low first.
    high.limit = std::max(ClampTwist(m_LowTwistLimit.limit), ClampTwist(limit.limit));
    m_HighTwistLimit = high;
    physx::PxD6Joint* joint = GetLiveJoint();
    if (joint == nullptr)
        return;
    physx::PxJointAngularLimitPair pair = joint->getTwistLimit();
    pair.upper = JointDegreesToRadians(high.limit);
    if (pair.lower > pair.upper)
        pair.lower = JointDegreesToRadians(ClampTwist(m_LowTwistLimit.limit));
    pair.restitution = high.bounciness;
    pair.contactDistance = CharacterContactDistance(m_HighTwistLimit.contactDistance, pair.upper - pair.lower, high.bounciness);
    joint->setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLIMITED);
    joint->setTwistLimit(pair);
    if (pair.upper == pair.lower)
        joint->setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLOCKED);
}

void CharacterJoint::ApplySwingLimit(const SoftJointLimit& limit, bool first)
{
    physx::PxD6Joint* joint = GetLiveJoint();
    if (joint == nullptr)
        return;
    // Reading the current cone keeps the other swing angle and the spring, which this call must
    // not change.
    physx::PxJointLimitCone cone = joint->getSwingLimit();
    // PhysX needs cone angles above zero, so a locked axis gets the quarter turn instead of 0.
    const float angle = limit.limit == 0.0f ? kLockedSwingAngle : JointDegreesToRadians(limit.limit);
    (first ? cone.yAngle : cone.zAngle) = angle;
    cone.restitution = limit.bounciness;
    // The cone has one contact distance for both angles, so the smaller angle counts as the range.
    // With 40 and 20 degrees the range is 0.349, and the automatic distance is min(0.1, 0.171) =
    // 0.1.
    cone.contactDistance = CharacterContactDistance(limit.contactDistance, std::min(cone.yAngle, cone.zAngle), limit.bounciness);
    const physx::PxD6Axis::Enum axis = first ? physx::PxD6Axis::eSWING1 : physx::PxD6Axis::eSWING2;
    joint->setMotion(axis, physx::PxD6Motion::eLIMITED);
    joint->setSwingLimit(cone);
    // Locks only the axis being set; the other swing axis keeps its motion.
    if (limit.limit == 0.0f)
        joint->setMotion(axis, physx::PxD6Motion::eLOCKED);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = ClampSwing(limit);
    ApplySwingLimit(m_Swing1Limit, true);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = ClampSwing(limit);
    ApplySwingLimit(m_Swing2Limit, false);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = ClampLimitSpring(spring);
    physx::PxD6Joint* joint = GetLiveJoint();
    if (joint == nullptr)
        return;
    physx::PxJointAngularLimitPair pair = joint->getTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    // The contact distance is worked out again from the range and the bounciness the scene's pair
    // holds at this moment.
    pair.contactDistance = CharacterContactDistance(m_LowTwistLimit.contactDistance, pair.upper - pair.lower, pair.restitution);
    joint->setTwistLimit(pair);
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = ClampLimitSpring(spring);
    physx::PxD6Joint* joint = GetLiveJoint();
    if (joint == nullptr)
        return;
    physx::PxJointLimitCone cone = joint->getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    joint->setSwingLimit(cone);
}

void CharacterJoint::SetEnableProjection(bool on)
{
    // Stored even without a live joint; BuildJoint applies the flag later.
    m_EnableProjection = on;
    if (physx::PxD6Joint* joint = GetLiveJoint())
        joint->setConstraintFlag(physx::PxConstraintFlag::ePROJECTION, on);
}

void CharacterJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampJointValue(distance, 0.0f, kJointFloatMax);
    if (physx::PxD6Joint* joint = GetLiveJoint())
        joint->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float angle)
{
    // Kept in degrees here and converted to radians only on the way to PhysX.
    m_ProjectionAngle = ClampJointValue(angle, 0.0f, 180.0f);
    if (physx::PxD6Joint* joint = GetLiveJoint())
        joint->setProjectionAngularTolerance(JointDegreesToRadians(m_ProjectionAngle));
}

void RegisterClass_CharacterJoint()
{
    RegisterClass<CharacterJoint>({.className = "CharacterJoint", .module = "Physics", .classID = 144, .base = &Joint::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, CharacterJoint);
} // namespace morix

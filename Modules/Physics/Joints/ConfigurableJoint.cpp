/*
 * Turns a full set of per-axis motions, limits, springs, drives and targets into the settings of
 * one PhysX six-axis joint. Setters clamp a value into a member, and most then have
 * ApplyD6Settings write the whole set again, because an axis's final motion depends on both its
 * motion and its limit. The drive target setters instead change just their part of the live joint
 * and wake its bodies. Without a live joint the members simply wait for BuildJoint, which creates
 * or reuses the joint and applies everything. The axis and space setters rework the joint frames.
 */
#include "Modules/Physics/Joints/ConfigurableJoint.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Math/VectorOperations.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
namespace
{
// A bouncy limit takes the smallest contact distance; otherwise at least this one.
constexpr float kBouncyContactDistance = 1e-5f;
// One floor serves two units: length for the linear limit, radians for the angular ones, where it
// is about 11.5 degrees. An angular contact distance of 5 degrees (0.087) is therefore raised to
// 0.2.
constexpr float kMinContactDistance = 0.2f;
// PhysX bounces only off impacts faster than the threshold, so 0 lets slow linear impacts bounce
// too.
constexpr float kLinearBounceThreshold = 0.0f;
// Angular impacts slower than this don't bounce, which lets a swing or twist settle at its limit.
constexpr float kAngularBounceThreshold = 0.5f;
// A quarter turn in radians, put in the cone in place of a swing limit of 0.
constexpr float kUnlimitedSwing = 1.5707964f;

// 90 degrees gives 90 / 360 * 2 * 3.1415927 = 1.5708.
float ToRadians(float degrees) { return degrees / 360.0f * 2.0f * 3.1415927f; }

// A plain cast, so the stored motion numbers must match PxD6Motion's order: locked 0, limited 1,
// free 2. Renumbering either side would silently change how axes move.
physx::PxD6Motion::Enum ToMotion(int32_t motion) { return static_cast<physx::PxD6Motion::Enum>(motion); }

// The last argument false makes it a force drive, so the same spring moves a heavy body more
// slowly than a light one.
physx::PxD6JointDrive ToDrive(const JointDrive& drive) { return physx::PxD6JointDrive(drive.positionSpring, drive.positionDamper, drive.maximumForce, false); }

physx::PxVec3 ToPxVector(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }

// One NaN or infinite component is enough to reject the whole rotation.
bool IsFiniteRotation(const Quaternionf& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// Low first: the low limit within ±177 and not above the (clamped) high one, then the high one
// not below the new low.
void OrderTwistLimits(SoftJointLimit& low, SoftJointLimit& high)
{
    const float max = ConfigurableJoint::kMaxTwistLimit;
    // With low 100 and high 50, low becomes 50 and high stays 50; with 200 and 300 both end at
    // 177. Crossed ends thus collapse to a single angle instead of being swapped.
    low.limit = std::min(ClampJointValue(low.limit, -max, max), ClampJointValue(high.limit, -max, max));
    high.limit = std::max(ClampJointValue(low.limit, -max, max), ClampJointValue(high.limit, -max, max));
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(ConfigurableJoint);

// Defaults are set here too, so a new joint has defined values before Reset or a transfer has run.
ConfigurableJoint::ConfigurableJoint(MemoryLabel label) : Joint(label) { ResetConfigurableDefaults(); }

ConfigurableJoint::~ConfigurableJoint() = default;

// Shared by the constructor and Reset so the two can't drift apart. Every axis starts free, so the
// limits have no effect until an axis is set to limited.
void ConfigurableJoint::ResetConfigurableDefaults()
{
    m_XMotion = m_YMotion = m_ZMotion = kJointMotionFree;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = kJointMotionFree;
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = SoftJointLimitSpring{};
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit{};
    m_XDrive = m_YDrive = m_ZDrive = m_AngularYZDrive = m_AngularXDrive = m_SlerpDrive = JointDrive{};
    m_ProjectionMode = kJointProjectionNone;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_RotationDriveMode = kRotationDriveXAndYZ;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    // The identity rotation; an all-zero quaternion would not be a rotation.
    m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_TargetVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
}

void ConfigurableJoint::Reset()
{
    // The base goes first, so the values set here win.
    Joint::Reset();
    ResetConfigurableDefaults();
}

// Zero is let through because ApplyD6Settings takes it as a lock on limited axes. Any other value
// is raised to at least kMinLinearLimit, so a tiny limit doesn't become a lock.
SoftJointLimit ConfigurableJoint::ClampLinearLimit(const SoftJointLimit& limit)
{
    SoftJointLimit clamped = ClampLimitBounceAndDistance(limit);
    if (clamped.limit != 0.0f)
        clamped.limit = ClampJointValue(clamped.limit, kMinLinearLimit, kJointValueMax);
    return clamped;
}

// Same rule as for the linear limit: 0 keeps its meaning as a lock, other values are brought into
// the allowed swing range.
SoftJointLimit ConfigurableJoint::ClampSwingLimit(const SoftJointLimit& limit)
{
    SoftJointLimit clamped = ClampLimitBounceAndDistance(limit);
    if (clamped.limit != 0.0f)
        clamped.limit = ClampJointValue(clamped.limit, kMinSwingLimit, kMaxTwistLimit);
    return clamped;
}

// Bounds each component on its own, so a clamped target may point in a different direction from
// the one given.
Vector3f ConfigurableJoint::ClampTarget(const Vector3f& target)
{
    return Vector3f(ClampJointValue(target.x, -kJointValueMax, kJointValueMax), ClampJointValue(target.y, -kJointValueMax, kJointValueMax),
                    ClampJointValue(target.z, -kJointValueMax, kJointValueMax));
}

Quaternionf ConfigurableJoint::ClampTargetRotation(const Quaternionf& rotation)
{
    // A rotation with a bad component can't be repaired piece by piece, so the identity replaces
    // it as a whole.
    return IsFiniteRotation(rotation) ? rotation : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Brings values that arrived without passing through the setters into the ranges the setters
// enforce. It changes members and does not itself write to the D6 joint.
void ConfigurableJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_LinearLimitSpring = ClampLimitSpring(m_LinearLimitSpring);
    m_AngularXLimitSpring = ClampLimitSpring(m_AngularXLimitSpring);
    m_AngularYZLimitSpring = ClampLimitSpring(m_AngularYZLimitSpring);
    m_LinearLimit = ClampLinearLimit(m_LinearLimit);
    m_AngularYLimit = ClampSwingLimit(m_AngularYLimit);
    m_AngularZLimit = ClampSwingLimit(m_AngularZLimit);
    m_LowAngularXLimit = ClampLimitBounceAndDistance(m_LowAngularXLimit);
    m_HighAngularXLimit = ClampLimitBounceAndDistance(m_HighAngularXLimit);
    // Both twist ends are handled in one call because each is bounded by the other.
    OrderTwistLimits(m_LowAngularXLimit, m_HighAngularXLimit);
    // Iterates over pointers so that the clamped drive is written back to the member, not to a
    // copy.
    for (JointDrive* drive : {&m_XDrive, &m_YDrive, &m_ZDrive, &m_AngularYZDrive, &m_AngularXDrive, &m_SlerpDrive})
        *drive = ClampDrive(*drive);
    m_ProjectionDistance = ClampJointValue(m_ProjectionDistance, 0.0f, kJointValueMax);
    m_ProjectionAngle = ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetPosition = ClampTarget(m_TargetPosition);
    m_TargetVelocity = ClampTarget(m_TargetVelocity);
    m_TargetAngularVelocity = ClampTarget(m_TargetAngularVelocity);
    m_TargetRotation = ClampTargetRotation(m_TargetRotation);
}

// Tells only whether a D6 joint exists, not whether it still holds; callers test IsLive as well.
physx::PxD6Joint* ConfigurableJoint::GetD6Joint() const { return m_Joint != nullptr ? m_Joint->is<physx::PxD6Joint>() : nullptr; }

// Lets a setter be called at any time: with no live joint the value just stays in its member until
// BuildJoint applies it.
void ConfigurableJoint::ApplyIfLive()
{
    if (IsLive())
        ApplyD6Settings();
}

void ConfigurableJoint::ComputeWorldFrameVectors(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal)
{
    Vector3f axis = m_Axis;
    // Replaces an axis too short to normalize by local X before the two axes are made
    // perpendicular.
    if (SqrMagnitude(axis) < kJointMinAxisSquaredLength)
        axis = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f normal = m_SecondaryAxis;
    OrthonormalizeVectors(axis, normal);
    const Transform& own = *GetGameObject().QueryTransform();
    // The anchor is in the body's own space in both modes; the world space option below concerns
    // the axes alone.
    worldAnchor = own.TransformPoint(m_Anchor);
    if (m_ConfiguredInWorldSpace)
    {
        // The axes already are world directions here, so the body's rotation must not be applied
        // to them.
        worldAxis = axis;
        worldNormal = normal;
    }
    else
    {
        worldAxis = own.TransformDirection(axis);
        worldNormal = own.TransformDirection(normal);
    }
}

void ConfigurableJoint::BuildJoint()
{
    // Drops a broken joint so the block below makes a new one. A live joint stays, which makes
    // calling this again a way to apply all settings.
    if (m_Joint != nullptr && !IsLive())
        ReleasePhysicsJoint();
    if (m_Joint == nullptr)
    {
        physx::PxPhysics* sdk = GetPhysicsSDK();
        Rigidbody* own = GetOwnRigidbody();
        if (sdk == nullptr || own == nullptr)
            return;
        // Makes sure the body has its actor before GetActor is passed to PhysX.
        own->Create(true);
        m_Joint = physx::PxD6JointCreate(*sdk, own->GetActor(), physx::PxTransform(), WantedConnectedActor(), physx::PxTransform());
        if (m_Joint == nullptr)
            return;
    }
    ApplyD6Settings();
    // Runs for new and reused joints alike, so a changed swap setting takes effect without
    // creating the joint again.
    ApplyCommonSettings(m_SwapBodies);
}

void ConfigurableJoint::RefreshFrames(JointFrameParts parts)
{
    // An inactive object or a missing or broken joint has no frames to update; BuildJoint handles
    // them later.
    if (IsGameObjectActive() && IsLive())
        WriteLocalFrames(parts, m_SwapBodies);
}

// Writes the members to the joint in a fixed order: the requested motions first, then each limit,
// then a lock where that limit leaves no range. Because the motions are written again on each
// call, an axis locked for a zero limit opens once the limit is raised.
void ConfigurableJoint::ApplyD6Settings()
{
    physx::PxD6Joint* joint = GetD6Joint();
    if (joint == nullptr || !IsLive())
        return;
    namespace PxD6Axis = physx::PxD6Axis;
    namespace PxD6Motion = physx::PxD6Motion;
    joint->setMotion(PxD6Axis::eX, ToMotion(m_XMotion));
    joint->setMotion(PxD6Axis::eY, ToMotion(m_YMotion));
    joint->setMotion(PxD6Axis::eZ, ToMotion(m_ZMotion));
    joint->setMotion(PxD6Axis::eSWING1, ToMotion(m_AngularYMotion));
    joint->setMotion(PxD6Axis::eSWING2, ToMotion(m_AngularZMotion));
    joint->setMotion(PxD6Axis::eTWIST, ToMotion(m_AngularXMotion));

    // A limit of 0 on a limited axis locks it rather than giving a zero-width limit.
    if (m_LinearLimit.limit == 0.0f)
    {
        // The array index doubles as the PhysX axis number, X 0, Y 1, Z 2, so the order must stay.
        // With X limited and Y free, a limit of 0 locks X and leaves Y free.
        const int32_t motions[3] = {m_XMotion, m_YMotion, m_ZMotion};
        for (int axis = 0; axis < 3; ++axis)
            if (motions[axis] == kJointMotionLimited)
                joint->setMotion(static_cast<PxD6Axis::Enum>(axis), PxD6Motion::eLOCKED);
    }
    else
    {
        // PhysX keeps one linear limit for the joint, so all limited linear axes share this
        // distance, spring and bounciness.
        physx::PxJointLinearLimit limit(m_LinearLimit.limit);
        limit.restitution = m_LinearLimit.bounciness;
        limit.bounceThreshold = kLinearBounceThreshold;
        limit.stiffness = m_LinearLimitSpring.spring;
        limit.damping = m_LinearLimitSpring.damper;
        limit.contactDistance =
            m_LinearLimit.bounciness > 0.0f ? kBouncyContactDistance : std::max(m_LinearLimit.contactDistance, kMinContactDistance);
        joint->setLinearLimit(limit);
    }

    // The cone needs angles above zero even for an axis that is locked or free, hence the quarter
    // turn for 0. Limits of 40 and 0 degrees give a cone of 0.698 and 1.571.
    physx::PxJointLimitCone cone(m_AngularYLimit.limit != 0.0f ? ToRadians(m_AngularYLimit.limit) : kUnlimitedSwing,
                                 m_AngularZLimit.limit != 0.0f ? ToRadians(m_AngularZLimit.limit) : kUnlimitedSwing);
    // The cone has a single restitution and contact distance, and both come from the Y limit. The
    // Z limit adds only its angle.
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = kAngularBounceThreshold;
    cone.stiffness = m_AngularYZLimitSpring.spring;
    cone.damping = m_AngularYZLimitSpring.damper;
    cone.contactDistance =
        m_AngularYLimit.bounciness > 0.0f ? kBouncyContactDistance : std::max(ToRadians(m_AngularYLimit.contactDistance), kMinContactDistance);
    joint->setSwingLimit(cone);
    // Only a limited axis is locked; a free one with a limit of 0 stays free. This must follow the
    // motion calls at the top, which would otherwise overwrite the lock.
    if (m_AngularYLimit.limit == 0.0f && m_AngularYMotion == kJointMotionLimited)
        joint->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLOCKED);
    if (m_AngularZLimit.limit == 0.0f && m_AngularZMotion == kJointMotionLimited)
        joint->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLOCKED);

    // The clamping code keeps low at or below high, so the pair is in order. Bounciness and
    // contact distance are taken from the low limit for both ends.
    physx::PxJointAngularLimitPair twist(ToRadians(m_LowAngularXLimit.limit), ToRadians(m_HighAngularXLimit.limit));
    twist.restitution = m_LowAngularXLimit.bounciness;
    twist.bounceThreshold = kAngularBounceThreshold;
    twist.stiffness = m_AngularXLimitSpring.spring;
    twist.damping = m_AngularXLimitSpring.damper;
    // A given contact distance is capped by the range, then raised to the floor. From -20 to 70
    // degrees (range 1.571), 30 degrees gives 0.524; with a range of only 5 degrees (0.087), the
    // floor of 0.2 wins.
    if (m_LowAngularXLimit.bounciness > 0.0f)
        twist.contactDistance = kBouncyContactDistance;
    else if (m_LowAngularXLimit.contactDistance <= 0.0f)
        twist.contactDistance = kMinContactDistance;
    else
        twist.contactDistance = std::max(kMinContactDistance, std::min(twist.upper - twist.lower, ToRadians(m_LowAngularXLimit.contactDistance)));
    joint->setTwistLimit(twist);
    // Equal ends leave no room to twist. The exact comparison works because clamping crossed ends
    // gives both the same number.
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_AngularXMotion == kJointMotionLimited)
        joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);

    // The drives of the mode not in use keep what the joint holds.
    joint->setDrive(physx::PxD6Drive::eX, ToDrive(m_XDrive));
    joint->setDrive(physx::PxD6Drive::eY, ToDrive(m_YDrive));
    joint->setDrive(physx::PxD6Drive::eZ, ToDrive(m_ZDrive));
    // Chooses between separate twist and swing drives and a single slerp drive for the whole
    // rotation.
    if (m_RotationDriveMode == kRotationDriveXAndYZ)
    {
        joint->setDrive(physx::PxD6Drive::eTWIST, ToDrive(m_AngularXDrive));
        joint->setDrive(physx::PxD6Drive::eSWING, ToDrive(m_AngularYZDrive));
    }
    else
        joint->setDrive(physx::PxD6Drive::eSLERP, ToDrive(m_SlerpDrive));

    // PhysX holds the position and rotation targets as one pose, so both are written together.
    joint->setDrivePosition(
        physx::PxTransform(ToPxVector(m_TargetPosition), physx::PxQuat(m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w)));
    joint->setDriveVelocity(ToPxVector(m_TargetVelocity), ToPxVector(m_TargetAngularVelocity));

    joint->setProjectionLinearTolerance(m_ProjectionDistance);
    joint->setProjectionAngularTolerance(ToRadians(m_ProjectionAngle));
    // Only the position and rotation mode turns projection on. In any other mode the tolerances
    // above are stored in the joint but not used.
    joint->setConstraintFlag(physx::PxConstraintFlag::ePROJECTION, m_ProjectionMode == kJointProjectionPositionAndRotation);
}

// A motion change applies all settings again because the limit decides the result: setting X to
// limited while the linear limit is 0 ends with X locked. The other motion setters work the same
// way.
void ConfigurableJoint::SetXMotion(ConfigurableJointMotion motion)
{
    m_XMotion = motion;
    ApplyIfLive();
}
void ConfigurableJoint::SetYMotion(ConfigurableJointMotion motion)
{
    m_YMotion = motion;
    ApplyIfLive();
}
void ConfigurableJoint::SetZMotion(ConfigurableJointMotion motion)
{
    m_ZMotion = motion;
    ApplyIfLive();
}
void ConfigurableJoint::SetAngularXMotion(ConfigurableJointMotion motion)
{
    m_AngularXMotion = motion;
    ApplyIfLive();
}
void ConfigurableJoint::SetAngularYMotion(ConfigurableJointMotion motion)
{
    m_AngularYMotion = motion;
    ApplyIfLive();
}
void ConfigurableJoint::SetAngularZMotion(ConfigurableJointMotion motion)
{
    m_AngularZMotion = motion;
    ApplyIfLive();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& spring)
{
    // The spring reaches PhysX as part of the linear limit record, which is not written while the
    // linear limit is 0.
    m_LinearLimitSpring = ClampLimitSpring(spring);
    ApplyIfLive();
}
void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularXLimitSpring = ClampLimitSpring(spring);
    ApplyIfLive();
}
void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularYZLimitSpring = ClampLimitSpring(spring);
    ApplyIfLive();
}

// Moving the limit between 0 and another value also changes the motion of the limited linear axes,
// which the full apply takes care of.
void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    m_LinearLimit = ClampLinearLimit(limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    SoftJointLimit low = ClampLimitBounceAndDistance(limit);
    // Low stops at the stored high end. To move a range of -20 to 70 up to 80 to 100, set high
    // first; otherwise low ends at 70 and the range becomes 70 to 100.
    low.limit = std::min(ClampJointValue(limit.limit, -kMaxTwistLimit, kMaxTwistLimit),
                         ClampJointValue(m_HighAngularXLimit.limit, -kMaxTwistLimit, kMaxTwistLimit));
    m_LowAngularXLimit = low;
    ApplyIfLive();
}

void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    SoftJointLimit high = ClampLimitBounceAndDistance(limit);
    // High stops at the stored low end, so a range that moves down needs its low end set first.
    high.limit = std::max(ClampJointValue(m_LowAngularXLimit.limit, -kMaxTwistLimit, kMaxTwistLimit),
                          ClampJointValue(limit.limit, -kMaxTwistLimit, kMaxTwistLimit));
    m_HighAngularXLimit = high;
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    m_AngularYLimit = ClampSwingLimit(limit);
    ApplyIfLive();
}
void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    // Of this limit only the angle reaches the cone, along with the lock when it is 0.
    m_AngularZLimit = ClampSwingLimit(limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetXDrive(const JointDrive& drive)
{
    m_XDrive = ClampDrive(drive);
    ApplyIfLive();
}
void ConfigurableJoint::SetYDrive(const JointDrive& drive)
{
    m_YDrive = ClampDrive(drive);
    ApplyIfLive();
}
void ConfigurableJoint::SetZDrive(const JointDrive& drive)
{
    m_ZDrive = ClampDrive(drive);
    ApplyIfLive();
}
void ConfigurableJoint::SetAngularXDrive(const JointDrive& drive)
{
    // Reaches the joint only in the X and YZ rotation drive mode; in the other mode the value
    // waits in the member.
    m_AngularXDrive = ClampDrive(drive);
    ApplyIfLive();
}
void ConfigurableJoint::SetAngularYZDrive(const JointDrive& drive)
{
    m_AngularYZDrive = ClampDrive(drive);
    ApplyIfLive();
}
void ConfigurableJoint::SetSlerpDrive(const JointDrive& drive)
{
    // The counterpart for slerp mode: stored in either mode, sent to the joint only when the X and
    // YZ mode is off.
    m_SlerpDrive = ClampDrive(drive);
    ApplyIfLive();
}

void ConfigurableJoint::SetRotationDriveMode(RotationDriveMode mode)
{
    // The full apply sends the drives of the newly chosen mode, including changes made while it
    // was not in use.
    m_RotationDriveMode = mode;
    ApplyIfLive();
}
void ConfigurableJoint::SetProjectionMode(JointProjectionMode mode)
{
    m_ProjectionMode = mode;
    ApplyIfLive();
}
void ConfigurableJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampJointValue(distance, 0.0f, kJointValueMax);
    ApplyIfLive();
}
void ConfigurableJoint::SetProjectionAngle(float angle)
{
    m_ProjectionAngle = ClampJointValue(angle, 0.0f, 180.0f);
    ApplyIfLive();
}

void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = ClampTarget(position);
    physx::PxD6Joint* joint = GetD6Joint();
    if (joint == nullptr || !IsLive())
        return;
    // Reads the pose back and replaces only its position, so the rotation target is kept.
    physx::PxTransform pose = joint->getDrivePosition();
    pose.p = ToPxVector(m_TargetPosition);
    joint->setDrivePosition(pose);
    // A sleeping body isn't simulated, so without waking it the new target would have no effect
    // until something else woke it.
    WakeJointBodies(joint);
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = ClampTargetRotation(rotation);
    physx::PxD6Joint* joint = GetD6Joint();
    if (joint == nullptr || !IsLive())
        return;
    physx::PxTransform pose = joint->getDrivePosition();
    // The components go in x, y, z, w order, as PxQuat's constructor expects.
    pose.q = physx::PxQuat(m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w);
    joint->setDrivePosition(pose);
    WakeJointBodies(joint);
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = ClampTarget(velocity);
    physx::PxD6Joint* joint = GetD6Joint();
    if (joint == nullptr || !IsLive())
        return;
    physx::PxVec3 linear, angular;
    // PhysX sets both velocities in one call, so the angular one is read first and passed back
    // unchanged.
    joint->getDriveVelocity(linear, angular);
    joint->setDriveVelocity(ToPxVector(m_TargetVelocity), angular);
    WakeJointBodies(joint);
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = ClampTarget(velocity);
    physx::PxD6Joint* joint = GetD6Joint();
    if (joint == nullptr || !IsLive())
        return;
    physx::PxVec3 linear, angular;
    joint->getDriveVelocity(linear, angular);
    // The reverse case: the linear velocity read above goes back as it was.
    joint->setDriveVelocity(linear, ToPxVector(m_TargetAngularVelocity));
    WakeJointBodies(joint);
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    // This axis affects only the direction of the frames, so the anchors need no update.
    if (IsGameObjectActive() && IsLive())
        RefreshFrames(kJointFrameRotations);
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool on)
{
    m_ConfiguredInWorldSpace = on;
    // The flag changes how the world axes are computed, so the joint is set up again; a live one
    // is reused. While the object is inactive only the flag is stored.
    if (IsGameObjectActive())
        BuildJoint();
}

void ConfigurableJoint::SetSwapBodies(bool on)
{
    m_SwapBodies = on;
    // BuildJoint passes the new value on to ApplyCommonSettings, and RefreshFrames uses it for
    // later frame updates.
    if (IsGameObjectActive())
        BuildJoint();
}

void RegisterClass_ConfigurableJoint()
{
    // Naming Joint's type record as the base places this class under Joint in the type hierarchy.
    RegisterClass<ConfigurableJoint>(
        {.className = "ConfigurableJoint", .module = "Physics", .classID = 153, .base = &Joint::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, ConfigurableJoint);
} // namespace morix

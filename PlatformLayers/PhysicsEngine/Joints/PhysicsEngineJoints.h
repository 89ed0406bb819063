#pragma once

// Joints of the 3D physics engine: the constraint between two actors, and the fixed, D6,
// revolute and distance joints. Threads: as PhysicsEngine.h says.

#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace physx
{

// ---- Joints -----------------------------------------------------------------------------------
//
// A joint binds two actors (either may be null: the world) through a local frame on each. It
// acts while its actors are in one scene with their simulation on; the actors of a joint do not
// collide unless eCOLLISION_ENABLED is set. Each step measures the force and torque the joint
// applies to actor 0 (the torque about the joint's point on it); when either passes the break
// force or torque the joint breaks: eBROKEN is set, it stops acting, and onConstraintBreak
// reports it at the next fetchResults. Releasing an actor breaks its joints without a report and
// leaves that actor's slot null.

namespace PxJointActorIndex
{
enum Enum : PxI32
{
    eACTOR0 = 0,
    eACTOR1 = 1
};
} // namespace PxJointActorIndex

namespace PxConstraintFlag
{
enum Enum : PxU16
{
    eBROKEN = 1,
    ePROJECT_TO_ACTOR0 = 2,
    ePROJECT_TO_ACTOR1 = 4,
    ePROJECTION = 6, // kept and read back; the layer does not project
    eCOLLISION_ENABLED = 8,
    eVISUALIZATION = 32,
    eDISABLE_PREPROCESSING = 512 // kept and read back
};
} // namespace PxConstraintFlag
using PxConstraintFlags = PxFlags<PxConstraintFlag::Enum, PxU16>;

namespace PxJointConcreteType
{
enum Enum : PxU16
{
    eSPHERICAL = 256,
    eREVOLUTE = 257,
    ePRISMATIC = 258,
    eFIXED = 259,
    eDISTANCE = 260,
    eD6 = 261
};
} // namespace PxJointConcreteType

class PxConstraint
{
public:
    // What the joint applied to actor 0 in the last step: force, and torque about the joint's
    // point on actor 0 (world frame); zero before the first step and while detached.
    virtual void getForce(PxVec3& linear, PxVec3& angular) const = 0;
    virtual PxConstraintFlags getFlags() const = 0;
    // Kept and read back (Bullet's solver has no such threshold).
    virtual void setMinResponseThreshold(PxReal threshold) = 0;
    virtual PxReal getMinResponseThreshold() const = 0;
    virtual void* getExternalReference(PxU32& typeID) = 0;
    virtual void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const = 0;
    virtual PxScene* getScene() const = 0;

protected:
    virtual ~PxConstraint() = default;
};

class PxD6Joint;
class PxFixedJoint;
class PxRevoluteJoint;
class PxDistanceJoint;

class PxJoint
{
public:
    // Refused (invalid operation) while the joint's scene steps.
    virtual void release() = 0;
    virtual PxU16 getConcreteType() const = 0;
    // Refused (invalid parameter) for two nulls, the same actor twice, or an actor of no SDK.
    virtual void setActors(PxRigidActor* actor0, PxRigidActor* actor1) = 0;
    virtual void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const = 0;
    // The frame relative to its actor (the world for a null actor).
    virtual void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose) = 0;
    virtual PxTransform getLocalPose(PxJointActorIndex::Enum actor) const = 0;
    virtual void setBreakForce(PxReal force, PxReal torque) = 0;
    virtual void getBreakForce(PxReal& force, PxReal& torque) const = 0;
    // eBROKEN is the joint's own: it cannot be set or cleared.
    virtual void setConstraintFlags(PxConstraintFlags flags) = 0;
    virtual void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) = 0;
    virtual PxConstraintFlags getConstraintFlags() const = 0;
    // Inverse mass and inertia scales of each actor: kept and read back (Bullet's solver uses
    // each body's own mass for every constraint).
    virtual void setInvMassScale0(PxReal scale) = 0;
    virtual PxReal getInvMassScale0() const = 0;
    virtual void setInvInertiaScale0(PxReal scale) = 0;
    virtual PxReal getInvInertiaScale0() const = 0;
    virtual void setInvMassScale1(PxReal scale) = 0;
    virtual PxReal getInvMassScale1() const = 0;
    virtual void setInvInertiaScale1(PxReal scale) = 0;
    virtual PxReal getInvInertiaScale1() const = 0;
    virtual PxConstraint* getConstraint() const = 0;
    virtual PxScene* getScene() const = 0;
    // Without RTTI: this joint as T (PxD6Joint, PxFixedJoint, PxRevoluteJoint, PxDistanceJoint),
    // or null.
    template<typename T>
    T* is();
    void* userData = nullptr;

protected:
    virtual ~PxJoint() = default;
};

// A fixed joint holds its two frames together.
class PxFixedJoint : public PxJoint
{
public:
    // Kept and read back: the layer does not project.
    virtual void setProjectionLinearTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionAngularTolerance() const = 0;
};

namespace PxD6Axis
{
enum Enum : PxI32
{
    eX = 0,
    eY = 1,
    eZ = 2,
    eTWIST = 3,  // about frame 0's X
    eSWING1 = 4, // about Y
    eSWING2 = 5, // about Z
    eCOUNT = 6
};
} // namespace PxD6Axis

namespace PxD6Motion
{
enum Enum : PxI32
{
    eLOCKED = 0,
    eLIMITED = 1,
    eFREE = 2
};
} // namespace PxD6Motion

namespace PxD6Drive
{
enum Enum : PxI32
{
    eX = 0,
    eY = 1,
    eZ = 2,
    eSWING = 3,
    eTWIST = 4,
    eSLERP = 5, // all three angles; used in place of swing and twist while it has a gain
    eCOUNT = 6
};
} // namespace PxD6Drive

namespace PxD6JointDriveFlag
{
enum Enum : PxU32
{
    eACCELERATION = 1
};
} // namespace PxD6JointDriveFlag
using PxD6JointDriveFlags = PxFlags<PxD6JointDriveFlag::Enum, PxU32>;

// A limit's softness (stiffness and damping 0: hard) and bounce. A soft limit, once passed,
// pulls back as an implicit spring and damper; a hard one reached faster than the bounce
// threshold leaves at restitution times the speed it came with.
struct PxJointLimitParameters
{
    PxReal restitution = 0;
    PxReal bounceThreshold = 0;
    PxReal stiffness = 0;
    PxReal damping = 0;
    PxReal contactDistance = 0;
    bool isSoft() const { return stiffness > 0 || damping > 0; }
};

// Frame 1's origin stays within value of frame 0's over the limited linear axes (one axis: a
// slot, two: a disc, three: a ball).
struct PxJointLinearLimit : PxJointLimitParameters
{
    explicit PxJointLinearLimit(PxReal extent = 3.4028235e38f) : value(extent) {}
    PxReal value;
};

struct PxJointAngularLimitPair : PxJointLimitParameters
{
    PxJointAngularLimitPair(PxReal lowerLimit = -3.1415927f / 2, PxReal upperLimit = 3.1415927f / 2) : upper(upperLimit), lower(lowerLimit)
    {
    }
    PxReal upper, lower;
};

// The swing cone: with both swings limited, frame 1's X axis stays inside the ellipse of
// half-angles yAngle (turning about Y) and zAngle (about Z); with one, that angle alone.
struct PxJointLimitCone : PxJointLimitParameters
{
    PxJointLimitCone(PxReal y = 3.1415927f / 2, PxReal z = 3.1415927f / 2) : yAngle(y), zAngle(z) {}
    PxReal yAngle, zAngle;
};

// force = stiffness · (target − position) + damping · (target velocity − velocity), within
// ± forceLimit, solved implicitly (any stiffness is stable); acceleration drives scale the gains
// by the driven axis's mass.
struct PxD6JointDrive
{
    PxD6JointDrive() = default;
    PxD6JointDrive(PxReal driveStiffness, PxReal driveDamping, PxReal driveForceLimit, bool isAcceleration = false)
        : stiffness(driveStiffness)
        , damping(driveDamping)
        , forceLimit(driveForceLimit)
        , flags(isAcceleration ? PxD6JointDriveFlags(PxD6JointDriveFlag::eACCELERATION) : PxD6JointDriveFlags())
    {
    }
    PxReal stiffness = 0;
    PxReal damping = 0;
    PxReal forceLimit = 3.4028235e38f;
    PxD6JointDriveFlags flags;
};

// Six axes of frame 1 against frame 0, each locked, limited or free; drives towards a pose and
// a velocity given in frame 0. All axes start locked.
class PxD6Joint : public PxJoint
{
public:
    virtual void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum type) = 0;
    virtual PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const = 0;
    // The current angles of frame 1 against frame 0 (radians).
    virtual PxReal getTwist() const = 0;
    virtual PxReal getSwingYAngle() const = 0;
    virtual PxReal getSwingZAngle() const = 0;
    virtual void setLinearLimit(const PxJointLinearLimit& limit) = 0;
    virtual PxJointLinearLimit getLinearLimit() const = 0;
    virtual void setTwistLimit(const PxJointAngularLimitPair& limit) = 0;
    virtual PxJointAngularLimitPair getTwistLimit() const = 0;
    virtual void setSwingLimit(const PxJointLimitCone& limit) = 0;
    virtual PxJointLimitCone getSwingLimit() const = 0;
    virtual void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive) = 0;
    virtual PxD6JointDrive getDrive(PxD6Drive::Enum index) const = 0;
    virtual void setDrivePosition(const PxTransform& pose) = 0;
    virtual PxTransform getDrivePosition() const = 0;
    virtual void setDriveVelocity(const PxVec3& linear, const PxVec3& angular) = 0;
    virtual void getDriveVelocity(PxVec3& linear, PxVec3& angular) const = 0;
    // Kept and read back: the layer does not project.
    virtual void setProjectionLinearTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionAngularTolerance() const = 0;
};

namespace PxRevoluteJointFlag
{
enum Enum : PxU16
{
    eLIMIT_ENABLED = 1,
    eDRIVE_ENABLED = 2,
    // The drive adds no force while the joint turns faster than the drive velocity.
    eDRIVE_FREESPIN = 4
};
} // namespace PxRevoluteJointFlag
using PxRevoluteJointFlags = PxFlags<PxRevoluteJointFlag::Enum, PxU16>;

// A hinge about the frames' X axis: frame 1 turns against frame 0 about it and nothing else.
class PxRevoluteJoint : public PxJoint
{
public:
    // Frame 1's turn against frame 0 about X (radians, in (−π, π]), and its rate.
    virtual PxReal getAngle() const = 0;
    virtual PxReal getVelocity() const = 0;
    virtual void setLimit(const PxJointAngularLimitPair& limits) = 0;
    virtual PxJointAngularLimitPair getLimit() const = 0;
    // The drive turns actor 1 against actor 0 at this rate, with at most the force limit
    // (a torque).
    virtual void setDriveVelocity(PxReal velocity) = 0;
    virtual PxReal getDriveVelocity() const = 0;
    virtual void setDriveForceLimit(PxReal limit) = 0;
    virtual PxReal getDriveForceLimit() const = 0;
    virtual void setRevoluteJointFlags(PxRevoluteJointFlags flags) = 0;
    virtual void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) = 0;
    virtual PxRevoluteJointFlags getRevoluteJointFlags() const = 0;
    // Kept and read back: the layer does not project.
    virtual void setProjectionLinearTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionAngularTolerance() const = 0;
};

namespace PxDistanceJointFlag
{
enum Enum : PxU16
{
    eMAX_DISTANCE_ENABLED = 2,
    eMIN_DISTANCE_ENABLED = 4,
    eSPRING_ENABLED = 8 // a limit passed by more than the tolerance pulls back as an (implicit) spring
};
} // namespace PxDistanceJointFlag
using PxDistanceJointFlags = PxFlags<PxDistanceJointFlag::Enum, PxU16>;

// Keeps the frames' origins between a minimum and a maximum distance; the joint acts only
// past a limit by more than the tolerance. New joints have the maximum enabled (0 to 0).
class PxDistanceJoint : public PxJoint
{
public:
    // The frames' origins' current distance.
    virtual PxReal getDistance() const = 0;
    virtual void setMinDistance(PxReal distance) = 0;
    virtual PxReal getMinDistance() const = 0;
    virtual void setMaxDistance(PxReal distance) = 0;
    virtual PxReal getMaxDistance() const = 0;
    virtual void setTolerance(PxReal tolerance) = 0;
    virtual PxReal getTolerance() const = 0;
    virtual void setStiffness(PxReal stiffness) = 0;
    virtual PxReal getStiffness() const = 0;
    virtual void setDamping(PxReal damping) = 0;
    virtual PxReal getDamping() const = 0;
    virtual void setDistanceJointFlags(PxDistanceJointFlags flags) = 0;
    virtual void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value) = 0;
    virtual PxDistanceJointFlags getDistanceJointFlags() const = 0;
    // Kept and read back: the layer does not project.
    virtual void setProjectionLinearTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionAngularTolerance() const = 0;
};

template<>
inline PxRevoluteJoint* PxJoint::is<PxRevoluteJoint>()
{
    return getConcreteType() == PxJointConcreteType::eREVOLUTE ? static_cast<PxRevoluteJoint*>(this) : nullptr;
}
template<>
inline PxDistanceJoint* PxJoint::is<PxDistanceJoint>()
{
    return getConcreteType() == PxJointConcreteType::eDISTANCE ? static_cast<PxDistanceJoint*>(this) : nullptr;
}
template<>
inline PxD6Joint* PxJoint::is<PxD6Joint>()
{
    return getConcreteType() == PxJointConcreteType::eD6 ? static_cast<PxD6Joint*>(this) : nullptr;
}
template<>
inline PxFixedJoint* PxJoint::is<PxFixedJoint>()
{
    return getConcreteType() == PxJointConcreteType::eFIXED ? static_cast<PxFixedJoint*>(this) : nullptr;
}

// Null (invalid parameter) for two null actors, the same actor twice or invalid frames.
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                           const PxTransform& localFrame1);
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                 const PxTransform& localFrame1);
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                       const PxTransform& localFrame1);
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                       const PxTransform& localFrame1);

} // namespace physx

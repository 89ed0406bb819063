/*
 * Splits each joint into a public object and a core. JointImpl implements the interface calls
 * shared by the kinds and forwards them to its core; JointCore holds the settings and the Bullet
 * constraint, and leaves it to the derived cores to create and configure that constraint. Settings
 * live in the core's fields whether or not a constraint exists, and bullet is null while the joint
 * is detached. Changing a field alone therefore doesn't reach Bullet; for the D6 and revolute
 * kinds settingsChanged passes it on.
 */
#pragma once

// The joints behind PhysicsEngineJoints.h: what every kind shares (JointCore, which the actors
// and their scene see as an ActorJoint) and each kind's Bullet constraint. Only this layer's
// sources include this file.

#include "PlatformLayers/PhysicsEngine/Actors/ActorsInternal.h"
#include "PlatformLayers/PhysicsEngine/Joints/PhysicsEngineJoints.h"

namespace physx::engine
{

// Declared ahead because the two classes need each other: ConstraintImpl refers to a JointCore,
// and JointCore contains a ConstraintImpl by value.
class JointCore;

// ---- Joints ---------------------------------------------------------------------------------

class ConstraintImpl final : public PxConstraint
{
public:
    // Keeps just a reference and no state of its own. The object is a member of the very joint it
    // refers to, so the two live and die together, and a pointer to it must not be used after the
    // joint is released.
    explicit ConstraintImpl(JointCore& joint) : m_Joint(joint) {}
    void getForce(PxVec3& linear, PxVec3& angular) const override;
    PxConstraintFlags getFlags() const override;
    void setMinResponseThreshold(PxReal threshold) override;
    PxReal getMinResponseThreshold() const override;
    void* getExternalReference(PxU32& typeID) override;
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const override;
    PxScene* getScene() const override;

private:
    JointCore& m_Joint;
};

// What every joint kind shares: actors, frames, flags, break values and measured force, and
// Bullet's constraint, which exists while the joint is attached to its actors' scene.
class JointCore : public ActorJoint
{
public:
    // self is still under construction when JointImpl calls this, so the constructor may keep the
    // reference but must not call the kind's interface methods through it.
    JointCore(PxJoint& self, ActorCore* actor0, ActorCore* actor1, const PxTransform& frame0, const PxTransform& frame1);
    ~JointCore() override;

    PxJoint& self;
    // Index 0 belongs to actor0 and index 1 to actor1, here as in the scale arrays below and in
    // bulletFrame and bulletBody.
    PxTransform frames[2];
    PxConstraintFlags flags;
    // The largest finite float, so by default no finite force or torque exceeds the break values.
    PxReal breakForce = 3.4028235e38f, breakTorque = 3.4028235e38f;
    // A factor of 1 leaves the inverse mass and inertia as the actor has them.
    PxReal invMassScale[2] = {1, 1}, invInertiaScale[2] = {1, 1};
    PxReal minResponseThreshold = 0;
    // Half a turn, in radians, is the largest angle that a shortest rotation between two frames
    // can have.
    PxReal projectionLinear = 1e10f, projectionAngular = 3.1415927f;
    PxVec3 force, torque;
    ConstraintImpl constraint;
    Scene* scene = nullptr;
    // Doubles as the attached test: settingsChanged in the derived cores checks this pointer
    // before it configures anything.
    btTypedConstraint* bullet = nullptr;

    // The broken state is kept in the flags alone, so there is no second variable to hold in step
    // with them.
    bool broken() const override { return flags.isSet(PxConstraintFlag::eBROKEN); }
    // Attached to the scene both actors share, with their simulation on, unless broken.
    Scene* wantedScene() const;
    // Attaches, detaches or rebuilds Bullet's constraint as the actors now stand.
    void refresh(bool rebuild = false) override;
    void detach() override;
    // Bullet's frame of actor index i: relative to the body's centre of mass.
    btTransform bulletFrame(int i) const;
    // Returns a reference, so there has to be a body for either index, whatever actors the joint
    // was given.
    btRigidBody& bulletBody(int i) const;
    void setActors(ActorCore* actor0, ActorCore* actor1);
    void setFrame(int index, const PxTransform& frame);
    void setFlags(PxConstraintFlags flags);
    void setBreakForce(PxReal force, PxReal torque);
    bool measure() override;
    void actorReleased(ActorCore& actor) override;
    // Does nothing by default; of the kinds declared here only the revolute joint overrides it.
    void prepareStep(PxReal) override {}
    PxConstraintInfo breakInfo() override;
    bool refuseWhileStepping(const char* what) const;

protected:
    // Each kind builds its own Bullet constraint from two bodies and the joint frames on them. The
    // kind's overrides are not in force while JointCore's constructor or destructor runs, so
    // neither may depend on this or the other virtual hooks.
    virtual btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) = 0;
    // A second constraint of the kind's own, solved beside Bullet's (null: none).
    virtual btTypedConstraint* createExtra(btRigidBody&, btRigidBody&) { return nullptr; }
    // Pushes the kind's own settings (limits, drives) to Bullet's constraint.
    virtual void configureBullet() {}
    // Virtual because the kinds store frames differently: the revolute core replaces this, and the
    // distance core makes it do nothing.
    virtual void setBulletFrames(const btTransform& frameA, const btTransform& frameB);

private:
    void attach(Scene& target);
    void applyCollisionRule();
    // Stays null for kinds that keep the default createExtra; in this header D6JointCore is the
    // one that overrides it.
    btTypedConstraint* m_Extra = nullptr;
    // Bullet writes a constraint's applied forces through a pointer to such a struct, so it is a
    // member and keeps its address while the constraint exists.
    btJointFeedback m_Feedback;
    bool m_CollisionRefs = false;
};

// Interface is the public joint class to implement and Core the matching JointCore subclass. The
// core is held by value, so releasing the joint ends both, and reaching it through m_Core costs no
// virtual call or cast.
template<typename Interface, typename Core>
class JointImpl : public Interface
{
public:
    // Passes the actors and frames through to the core, with this object in front as its self. The
    // Interface base is complete by then, as bases are constructed before members.
    template<typename... Args>
    explicit JointImpl(Args&&... args) : m_Core(*this, std::forward<Args>(args)...)
    {
    }
    void release() override;
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1) override;
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const override { m_Core.constraint.getActors(actor0, actor1); }
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose) override;
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const override;
    void setBreakForce(PxReal force, PxReal torque) override { m_Core.setBreakForce(force, torque); }
    void getBreakForce(PxReal& force, PxReal& torque) const override
    {
        force = m_Core.breakForce;
        torque = m_Core.breakTorque;
    }
    void setConstraintFlags(PxConstraintFlags flags) override { m_Core.setFlags(flags); }
    // Changes one flag in a copy and hands the whole set to setFlags. Writing m_Core.flags
    // directly would bypass whatever setFlags does when the set changes.
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) override
    {
        PxConstraintFlags flags = m_Core.flags;
        if (value)
            flags.set(flag);
        else
            flags.clear(flag);
        m_Core.setFlags(flags);
    }
    PxConstraintFlags getConstraintFlags() const override { return m_Core.flags; }
    // The four scale setters share setScale and differ only in the field they pass by reference,
    // so a check on the value belongs there and not in each of them.
    void setInvMassScale0(PxReal scale) override { setScale(m_Core.invMassScale[0], scale); }
    PxReal getInvMassScale0() const override { return m_Core.invMassScale[0]; }
    void setInvInertiaScale0(PxReal scale) override { setScale(m_Core.invInertiaScale[0], scale); }
    PxReal getInvInertiaScale0() const override { return m_Core.invInertiaScale[0]; }
    void setInvMassScale1(PxReal scale) override { setScale(m_Core.invMassScale[1], scale); }
    PxReal getInvMassScale1() const override { return m_Core.invMassScale[1]; }
    void setInvInertiaScale1(PxReal scale) override { setScale(m_Core.invInertiaScale[1], scale); }
    PxReal getInvInertiaScale1() const override { return m_Core.invInertiaScale[1]; }
    // The interface returns a non-const pointer from a const method, hence the cast. The pointer
    // leads to a member of the core: the caller doesn't own it and must not delete it.
    PxConstraint* getConstraint() const override { return const_cast<ConstraintImpl*>(&m_Core.constraint); }
    PxScene* getScene() const override { return m_Core.constraint.getScene(); }
    // Both tolerances go through setTolerance in the same way, the linear one as a length and the
    // angular one as an angle.
    void setProjectionLinearTolerance(PxReal tolerance) override { setTolerance(m_Core.projectionLinear, tolerance); }
    PxReal getProjectionLinearTolerance() const override { return m_Core.projectionLinear; }
    void setProjectionAngularTolerance(PxReal tolerance) override { setTolerance(m_Core.projectionAngular, tolerance); }
    PxReal getProjectionAngularTolerance() const override { return m_Core.projectionAngular; }
    // Gives the layer's own code access to the core behind a public joint; the interface itself
    // has no such method.
    Core& core() { return m_Core; }

protected:
    static void setScale(PxReal& target, PxReal scale);
    static void setTolerance(PxReal& target, PxReal tolerance);
    Core m_Core;
};

// Has no settings beyond the shared ones, so it supplies the constraint and keeps the empty
// configureBullet.
class FixedJointCore final : public JointCore
{
public:
    using JointCore::JointCore;

protected:
    btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override;
};

class FixedJoint final : public JointImpl<PxFixedJoint, FixedJointCore>
{
public:
    using JointImpl::JointImpl;
    PxU16 getConcreteType() const override { return PxJointConcreteType::eFIXED; }
};

class D6JointCore final : public JointCore
{
public:
    using JointCore::JointCore;
    // With the six axes locked by default, a new D6 joint holds its actors like a fixed joint
    // until setMotion frees or limits an axis.
    PxD6Motion::Enum motions[PxD6Axis::eCOUNT] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                                  PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointLinearLimit linearLimit;
    PxJointAngularLimitPair twistLimit;
    PxJointLimitCone swingLimit;
    // One entry per PxD6Drive value, so an index has to be below eCOUNT before it is used here.
    PxD6JointDrive drives[PxD6Drive::eCOUNT];
    PxTransform drivePose;
    PxVec3 driveLinearVelocity, driveAngularVelocity;
    // Pushes the settings again when attached.
    void settingsChanged()
    {
        // Without a constraint there is nothing to push to; the new values simply wait in the
        // fields.
        if (bullet)
            configureBullet();
    }
    // Frame 1's rotation against frame 0 at the actors' current poses.
    PxQuat relativeRotation() const;

    // The limits the layer's own rows hold (D6Rows), not Bullet's per-axis limits: the linear
    // limit over two or three limited axes (a disc or a ball) or a soft one; the swing cone
    // with both swings limited, or a soft one with the other swing locked; a soft twist limit.
    // The drives are rows of the layer's own too.
    bool ownLinearLimit() const
    {
        int limited = 0;
        // A comparison counts as 0 or 1, so this adds up the limited axes among the first three,
        // the linear ones. With X and Y limited and Z locked the sum is 2 and the layer's rows
        // take over; with X alone limited they do so only if the limit is soft.
        for (int axis = 0; axis < 3; ++axis)
            limited += motions[axis] == PxD6Motion::eLIMITED;
        return limited >= 2 || (limited == 1 && linearLimit.isSoft());
    }
    bool ownSwingLimit() const
    {
        // Two limited swings form a cone whether soft or hard. One limited swing needs both a soft
        // limit and a locked partner: if the partner is free, the result is false and the limit
        // stays with Bullet.
        const PxD6Motion::Enum y = motions[PxD6Axis::eSWING1], z = motions[PxD6Axis::eSWING2];
        if (y == PxD6Motion::eLIMITED && z == PxD6Motion::eLIMITED)
            return true;
        return swingLimit.isSoft() &&
               ((y == PxD6Motion::eLIMITED && z == PxD6Motion::eLOCKED) || (z == PxD6Motion::eLIMITED && y == PxD6Motion::eLOCKED));
    }
    // A hard twist limit stays with Bullet, as twist is a single axis and needs no combined shape.
    bool ownTwistLimit() const { return motions[PxD6Axis::eTWIST] == PxD6Motion::eLIMITED && twistLimit.isSoft(); }

protected:
    btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override;
    // Adds the second constraint that JointCore allows for, so a D6 joint can have two constraints
    // in the solver at once.
    btTypedConstraint* createExtra(btRigidBody& a, btRigidBody& b) override;
    void configureBullet() override;
};

class RevoluteJointCore final : public JointCore
{
public:
    using JointCore::JointCore;
    // A quarter turn to either side of the zero angle, in radians.
    PxJointAngularLimitPair limit{-3.1415927f / 2, 3.1415927f / 2};
    PxReal driveVelocity = 0;
    // The largest finite float, so the drive has in effect no force limit until one is set.
    PxReal driveForceLimit = 3.4028235e38f;
    PxRevoluteJointFlags revoluteFlags;
    void settingsChanged()
    {
        if (bullet)
            configureBullet();
    }
    // Frame 1's turn against frame 0 about X at the actors' poses, and its rate.
    PxReal angle() const;
    PxReal velocity() const;
    // Receives the step's length; the base version is empty, so this kind alone does work of its
    // own before a step.
    void prepareStep(PxReal dt) override;

protected:
    btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override;
    void configureBullet() override;
    // Must be kept in line with createBullet: both give the same two frames to the constraint, one
    // at creation and one when a frame changes later.
    void setBulletFrames(const btTransform& frameA, const btTransform& frameB) override;
};

// Getters read the core's fields directly, so they return what was set even while the joint is
// detached. Angle and velocity are worked out from the actors on each call instead.
class RevoluteJoint final : public JointImpl<PxRevoluteJoint, RevoluteJointCore>
{
public:
    using JointImpl::JointImpl;
    PxU16 getConcreteType() const override { return PxJointConcreteType::eREVOLUTE; }
    PxReal getAngle() const override { return m_Core.angle(); }
    PxReal getVelocity() const override { return m_Core.velocity(); }
    void setLimit(const PxJointAngularLimitPair& limits) override;
    PxJointAngularLimitPair getLimit() const override { return m_Core.limit; }
    void setDriveVelocity(PxReal velocity) override;
    PxReal getDriveVelocity() const override { return m_Core.driveVelocity; }
    void setDriveForceLimit(PxReal limit) override;
    PxReal getDriveForceLimit() const override { return m_Core.driveForceLimit; }
    void setRevoluteJointFlags(PxRevoluteJointFlags flags) override;
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) override;
    PxRevoluteJointFlags getRevoluteJointFlags() const override { return m_Core.revoluteFlags; }
};

class DistanceJointCore final : public JointCore
{
public:
    using JointCore::JointCore;
    // Both start at 0 and, with the default flags below, only the maximum is enabled. A new joint
    // therefore asks for a distance of 0 until setMaxDistance is called.
    PxReal minDistance = 0, maxDistance = 0;
    PxReal tolerance = 0.025f;
    PxReal stiffness = 0, damping = 0;
    // The flags choose which of the values above take part; a minimum, for instance, can be stored
    // without being enabled.
    PxDistanceJointFlags distanceFlags = PxDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED);
    // The frames' world origins on Bullet's bodies.
    btVector3 anchor(int i) const;
    PxReal distance() const;

protected:
    btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override;
    // A frame change is not pushed to Bullet's constraint for this kind, which is described by two
    // anchor points and a distance, not by a pair of full frames.
    void setBulletFrames(const btTransform&, const btTransform&) override {}
};

class DistanceJoint final : public JointImpl<PxDistanceJoint, DistanceJointCore>
{
public:
    using JointImpl::JointImpl;
    PxU16 getConcreteType() const override { return PxJointConcreteType::eDISTANCE; }
    PxReal getDistance() const override { return m_Core.distance(); }
    void setMinDistance(PxReal distance) override;
    PxReal getMinDistance() const override { return m_Core.minDistance; }
    void setMaxDistance(PxReal distance) override;
    PxReal getMaxDistance() const override { return m_Core.maxDistance; }
    void setTolerance(PxReal tolerance) override;
    PxReal getTolerance() const override { return m_Core.tolerance; }
    void setStiffness(PxReal stiffness) override;
    PxReal getStiffness() const override { return m_Core.stiffness; }
    void setDamping(PxReal damping) override;
    PxReal getDamping() const override { return m_Core.damping; }
    // Stores the flags and nothing more. The distance core has no settingsChanged and no
    // configureBullet of its own, so its settings have no separate push to Bullet.
    void setDistanceJointFlags(PxDistanceJointFlags flags) override { m_Core.distanceFlags = flags; }
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value) override
    {
        if (value)
            m_Core.distanceFlags.set(flag);
        else
            m_Core.distanceFlags.clear(flag);
    }
    PxDistanceJointFlags getDistanceJointFlags() const override { return m_Core.distanceFlags; }
};

// The limit, motion and drive getters return what is stored in the core, while twist and the two
// swing angles depend on how the actors stand at the time of the call.
class D6Joint final : public JointImpl<PxD6Joint, D6JointCore>
{
public:
    using JointImpl::JointImpl;
    PxU16 getConcreteType() const override { return PxJointConcreteType::eD6; }
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum type) override;
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const override;
    PxReal getTwist() const override;
    PxReal getSwingYAngle() const override;
    PxReal getSwingZAngle() const override;
    void setLinearLimit(const PxJointLinearLimit& limit) override;
    PxJointLinearLimit getLinearLimit() const override { return m_Core.linearLimit; }
    void setTwistLimit(const PxJointAngularLimitPair& limit) override;
    PxJointAngularLimitPair getTwistLimit() const override { return m_Core.twistLimit; }
    void setSwingLimit(const PxJointLimitCone& limit) override;
    PxJointLimitCone getSwingLimit() const override { return m_Core.swingLimit; }
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive) override;
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const override;
    void setDrivePosition(const PxTransform& pose) override;
    PxTransform getDrivePosition() const override { return m_Core.drivePose; }
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular) override;
    // Returns the two target velocities as they were set, not the speeds at which the actors
    // currently move.
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const override
    {
        linear = m_Core.driveLinearVelocity;
        angular = m_Core.driveAngularVelocity;
    }
};

} // namespace physx::engine

#include "PlatformLayers/PhysicsEngine/Joints/JointsInternal.h"

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

#include <algorithm>

namespace physx
{
namespace engine
{
namespace
{

bool IsFinite(PxReal value) { return std::isfinite(value); }

constexpr int kJointIterations = 32;

btGeneric6DofSpring2Constraint& SixAxes(btTypedConstraint* constraint) { return *static_cast<btGeneric6DofSpring2Constraint*>(constraint); }

// The rows of a six-axis joint that Bullet's constraint has no form for, each with J·v the rate
// of its coordinate (frame 1 against frame 0 along or about a world axis):
// - the linear limit over two or three limited axes, or a soft one: frame 1's origin within
//   the limit's distance of frame 0's over those axes (a disc or a ball);
// - the elliptic swing limit: frame 1's X axis inside the cone of half-angles yAngle (turning
//   about Y) and zAngle (about Z) around frame 0's, one row about the swing's own axis;
// - a soft twist limit;
// - the drives, per driven axis.
// A hard limit's coordinate is its gap: once the limit is within this step's reach the row lets
// the gap close and no more, so nothing passes the limit and nothing bounces off it (a limit
// passed is pushed back by the error reduction). Drives and soft limits (once passed, their
// coordinate the gap with target 0) are the implicit spring and damper
// force = stiffness · (target − x) + damping · (target velocity − v): over a step h, with the
// row's mass m (1 / J·M⁻¹·Jᵀ) and v its velocity with the step's forces, the end velocity is
// (v · γ · m + e) / (1 + γ · m), where e = (stiffness · (target − x) + damping · target
// velocity) / (stiffness · h + damping) and γ = 1 / (h · (stiffness · h + damping)). The row asks
// for that velocity rigidly (Bullet's iterations diverge on a constraint force mixing above 1,
// which soft rows need), its impulse bounded by the force limit times h (limits only push).
class D6Rows final : public btTypedConstraint
{
public:
    D6Rows(btRigidBody& a, btRigidBody& b, const D6JointCore& joint) : btTypedConstraint(D6_SPRING_2_CONSTRAINT_TYPE, a, b), m_Joint(joint)
    {
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        info->nub = 0;
        m_Count = 0;
        frames();
        if (m_Joint.ownLinearLimit())
            addLinearLimit();
        if (m_Joint.ownSwingLimit())
            addSwingLimit();
        if (m_Joint.ownTwistLimit())
            addTwistLimit();
        addDrives();
        info->m_numConstraintRows = m_Count;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        const double h = 1.0 / info->fps;
        const btRigidBody& a = getRigidBodyA();
        const btRigidBody& b = getRigidBodyB();
        // The velocities the step's forces (gravity among them) would give.
        const btScalar step = static_cast<btScalar>(h);
        const btVector3 linearA = a.getLinearVelocity() + a.getTotalForce() * (a.getInvMass() * step);
        const btVector3 linearB = b.getLinearVelocity() + b.getTotalForce() * (b.getInvMass() * step);
        const btVector3 angularA = a.getAngularVelocity() + a.getInvInertiaTensorWorld() * a.getTotalTorque() * step;
        const btVector3 angularB = b.getAngularVelocity() + b.getInvInertiaTensorWorld() * b.getTotalTorque() * step;
        const btVector3 armA = m_Frame1.getOrigin() - a.getCenterOfMassPosition();
        const btVector3 armB = m_Frame1.getOrigin() - b.getCenterOfMassPosition();
        for (int row = 0; row < m_Count; ++row)
        {
            const Row& r = m_Rows[row];
            // Bullet strides every array of a row, not only the Jacobians.
            const int at = row * info->rowskip;
            double inverseMass, velocity;
            if (r.linear)
            {
                const btVector3 turnA = armA.cross(r.axis), turnB = armB.cross(r.axis);
                for (int k = 0; k < 3; ++k)
                {
                    info->m_J1linearAxis[at + k] = -r.axis[k];
                    info->m_J1angularAxis[at + k] = -turnA[k];
                    info->m_J2linearAxis[at + k] = r.axis[k];
                    info->m_J2angularAxis[at + k] = turnB[k];
                }
                inverseMass = a.getInvMass() + b.getInvMass() + turnA.dot(a.getInvInertiaTensorWorld() * turnA) +
                              turnB.dot(b.getInvInertiaTensorWorld() * turnB);
                velocity = (linearB + angularB.cross(armB) - linearA - angularA.cross(armA)).dot(r.axis);
            }
            else
            {
                for (int k = 0; k < 3; ++k)
                {
                    info->m_J1angularAxis[at + k] = -r.axis[k];
                    info->m_J2angularAxis[at + k] = r.axis[k];
                }
                inverseMass = r.axis.dot(a.getInvInertiaTensorWorld() * r.axis) + r.axis.dot(b.getInvInertiaTensorWorld() * r.axis);
                velocity = (angularB - angularA).dot(r.axis);
            }
            info->cfm[at] = 0;
            info->m_lowerLimit[at] = static_cast<btScalar>(std::max(-r.impulseLimit * h, -1e30));
            info->m_upperLimit[at] = static_cast<btScalar>(std::min(r.impulseLimit * h, 1e30));
            if (r.limit)
                info->m_lowerLimit[at] = 0;
            if (r.limit && !r.soft)
            {
                const double gap = -r.error;
                const double closing = gap >= 0 ? -gap * info->fps : -gap * info->fps * info->erp;
                info->m_constraintError[at] = static_cast<btScalar>(r.bounce > 0 ? std::max(closing, r.bounce) : closing);
                continue;
            }
            if (!(inverseMass > 1e-12))
            {
                info->m_lowerLimit[at] = info->m_upperLimit[at] = 0;
                continue;
            }
            const double mass = 1.0 / inverseMass;
            const double k = r.stiffness * (r.perMass ? mass : 1.0), c = r.damping * (r.perMass ? mass : 1.0);
            const double soft = k * h + c;
            const double e = (k * r.error + c * r.targetVelocity) / soft;
            const double gm = mass / (h * soft);
            info->m_constraintError[at] = static_cast<btScalar>((velocity * gm + e) / (1 + gm));
        }
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    struct Row
    {
        btVector3 axis; // world: J·v is frame 1's rate along or about it against frame 0
        bool linear = false;
        bool limit = false; // only pushes; its coordinate is the gap, target 0
        bool soft = false;
        bool perMass = false;
        double error = 0; // target − coordinate
        double targetVelocity = 0;
        double stiffness = 0, damping = 0;
        double impulseLimit = 1e30; // force limit: the impulse bound is this times h
        double bounce = 0;          // a hard limit hit this step: the rate it leaves with
    };

    void frames()
    {
        m_Frame0 = getRigidBodyA().getCenterOfMassTransform() * m_Joint.bulletFrame(0);
        m_Frame1 = getRigidBodyB().getCenterOfMassTransform() * m_Joint.bulletFrame(1);
    }

    // Frame 1's rate along (or about) a world axis against frame 0, at frame 1's origin.
    btScalar rate(const btVector3& axis, bool linear) const
    {
        const btRigidBody& a = getRigidBodyA();
        const btRigidBody& b = getRigidBodyB();
        if (!linear)
            return (b.getAngularVelocity() - a.getAngularVelocity()).dot(axis);
        const btVector3 point = m_Frame1.getOrigin();
        return (b.getVelocityInLocalPoint(point - b.getCenterOfMassPosition()) -
                a.getVelocityInLocalPoint(point - a.getCenterOfMassPosition()))
            .dot(axis);
    }

    // A limit of the given gap: hard ones once within this step's reach, soft ones once passed.
    void addLimit(const btVector3& axis, bool linear, btScalar gap, const PxJointLimitParameters& parameters)
    {
        const bool soft = parameters.isSoft();
        const btScalar approach = rate(axis, linear); // negative while the gap closes
        if (soft ? gap >= 0 : gap >= std::fabs(approach) * m_Joint.stepLength + 1e-4f)
            return;
        Row& r = m_Rows[m_Count++];
        r = Row();
        r.axis = axis;
        r.linear = linear;
        r.limit = true;
        r.soft = soft;
        r.error = -gap;
        r.stiffness = parameters.stiffness;
        r.damping = parameters.damping;
        // Reached within this step faster than the bounce threshold: it leaves at the
        // restitution's share of the speed it came with.
        if (!soft && parameters.restitution > 0 && -approach > parameters.bounceThreshold && gap < -approach * m_Joint.stepLength)
            r.bounce = -approach * parameters.restitution;
    }

    void addLinearLimit()
    {
        const btMatrix3x3& basis = m_Frame0.getBasis();
        btVector3 offset = basis.transpose() * (m_Frame1.getOrigin() - m_Frame0.getOrigin());
        for (int k = 0; k < 3; ++k)
        {
            if (m_Joint.motions[k] != PxD6Motion::eLIMITED)
                offset[k] = 0;
        }
        const btScalar length = offset.length();
        if (length < 1e-7f)
            return;
        // The gap grows as the offset shrinks.
        addLimit(-(basis * (offset / length)), true, m_Joint.linearLimit.value - length, m_Joint.linearLimit);
    }

    // The swing of frame 1 against frame 0 (the twist about X split off) against the ellipse's
    // angle in its direction.
    void addSwingLimit()
    {
        const btQuaternion relative = m_Frame0.getRotation().inverse() * m_Frame1.getRotation();
        btQuaternion twist(relative.x(), 0, 0, relative.w());
        if (twist.length2() < 1e-12f)
            twist = btQuaternion::getIdentity();
        twist.normalize();
        btQuaternion swing = relative * twist.inverse();
        if (swing.w() < 0)
            swing = -swing;
        const btVector3 v(swing.x(), swing.y(), swing.z());
        const btScalar sine = v.length();
        if (sine < 1e-7f)
            return;
        const btScalar angle = 2.0f * std::atan2(sine, swing.w());
        const btVector3 axis = v / sine;
        const btScalar y = axis.y() / m_Joint.swingLimit.yAngle, z = axis.z() / m_Joint.swingLimit.zAngle;
        const btScalar limit = 1.0f / std::sqrt(y * y + z * z);
        addLimit(-(m_Frame0.getBasis() * axis), false, limit - angle, m_Joint.swingLimit);
    }

    // The twist of frame 1 about its X axis, between the lower and the upper angle.
    void addTwistLimit()
    {
        btQuaternion relative = m_Frame0.getRotation().inverse() * m_Frame1.getRotation();
        if (relative.w() < 0)
            relative = -relative;
        const btScalar twist = 2.0f * std::atan2(relative.x(), relative.w());
        const btVector3 axis = m_Frame1.getBasis().getColumn(0);
        const PxJointAngularLimitPair& limit = m_Joint.twistLimit;
        addLimit(-axis, false, limit.upper - twist, limit);
        addLimit(axis, false, twist - limit.lower, limit);
    }

    // The driven axes that are not locked, with their errors against the drive pose: along
    // frame 0's axes for the position, and for the rotation the turn from frame 1's rotation
    // to the target's (both against frame 0), split along the same axes.
    void addDrives()
    {
        const PxD6JointDrive* drives = m_Joint.drives;
        auto active = [](const PxD6JointDrive& d) { return d.stiffness > 0 || d.damping > 0; };
        auto add = [&](const PxD6JointDrive& settings, const btVector3& axis, bool linear, double error, double targetVelocity) {
            Row& r = m_Rows[m_Count++];
            r = Row();
            r.axis = axis;
            r.linear = linear;
            r.error = error;
            r.targetVelocity = targetVelocity;
            r.stiffness = settings.stiffness;
            r.damping = settings.damping;
            r.perMass = settings.flags.isSet(PxD6JointDriveFlag::eACCELERATION);
            r.impulseLimit = settings.forceLimit;
        };
        const btMatrix3x3& basis = m_Frame0.getBasis();
        const btVector3 offset = basis.transpose() * (m_Frame1.getOrigin() - m_Frame0.getOrigin());
        const PxVec3& targetPosition = m_Joint.drivePose.p;
        const PxReal targets[3] = {targetPosition.x, targetPosition.y, targetPosition.z};
        const PxReal linearVelocity[3] = {m_Joint.driveLinearVelocity.x, m_Joint.driveLinearVelocity.y, m_Joint.driveLinearVelocity.z};
        for (int k = 0; k < 3; ++k)
        {
            if (active(drives[k]) && m_Joint.motions[k] != PxD6Motion::eLOCKED)
                add(drives[k], basis.getColumn(k), true, targets[k] - offset[k], linearVelocity[k]);
        }
        const bool slerp = active(drives[PxD6Drive::eSLERP]);
        const bool twist = !slerp && active(drives[PxD6Drive::eTWIST]);
        const bool swing = !slerp && active(drives[PxD6Drive::eSWING]);
        if (!slerp && !twist && !swing)
            return;
        const btQuaternion relative = m_Frame0.getRotation().inverse() * m_Frame1.getRotation();
        btQuaternion turn = ToBt(m_Joint.drivePose.q) * relative.inverse();
        if (turn.w() < 0)
            turn = -turn;
        const btVector3 v(turn.x(), turn.y(), turn.z());
        const btScalar sine = v.length();
        const btVector3 rotation = sine > 1e-9f ? v * (2.0f * std::atan2(sine, turn.w()) / sine) : btVector3(0, 0, 0);
        const PxReal angularVelocity[3] = {m_Joint.driveAngularVelocity.x, m_Joint.driveAngularVelocity.y, m_Joint.driveAngularVelocity.z};
        for (int k = 0; k < 3; ++k)
        {
            const bool wanted = slerp || (k == 0 ? twist : swing);
            if (!wanted || m_Joint.motions[3 + k] == PxD6Motion::eLOCKED)
                continue;
            const PxD6JointDrive& settings = slerp ? drives[PxD6Drive::eSLERP] : drives[k == 0 ? PxD6Drive::eTWIST : PxD6Drive::eSWING];
            add(settings, basis.getColumn(k), false, rotation[k], angularVelocity[k]);
        }
    }

    const D6JointCore& m_Joint;
    btTransform m_Frame0, m_Frame1;
    Row m_Rows[10];
    int m_Count = 0;
};

ActorCore* CoreOfActor(PxRigidActor* actor) { return actor ? CoreOf(*actor) : nullptr; }

bool ValidPair(const ActorCore* a, const ActorCore* b, const char* what)
{
    if ((!a && !b) || a == b)
    {
        PX_INVALID_PARAMETER("%s: a joint needs two different actors (one may be the world)", what);
        return false;
    }
    return true;
}

} // namespace

// ---- Constraint -----------------------------------------------------------------------------

void ConstraintImpl::getForce(PxVec3& linear, PxVec3& angular) const
{
    linear = m_Joint.force;
    angular = m_Joint.torque;
}

PxConstraintFlags ConstraintImpl::getFlags() const { return m_Joint.flags; }

void ConstraintImpl::setMinResponseThreshold(PxReal threshold)
{
    if (!IsFinite(threshold) || threshold < 0)
    {
        PX_INVALID_PARAMETER("PxConstraint::setMinResponseThreshold: invalid threshold");
        return;
    }
    m_Joint.minResponseThreshold = threshold;
}

PxReal ConstraintImpl::getMinResponseThreshold() const { return m_Joint.minResponseThreshold; }

void* ConstraintImpl::getExternalReference(PxU32& typeID)
{
    typeID = PxConstraintExtIDs::eJOINT;
    return &m_Joint.self;
}

void ConstraintImpl::getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
{
    actor0 = m_Joint.actors[0] ? &m_Joint.actors[0]->self : nullptr;
    actor1 = m_Joint.actors[1] ? &m_Joint.actors[1]->self : nullptr;
}

PxScene* ConstraintImpl::getScene() const { return m_Joint.scene; }

// ---- Joint core -----------------------------------------------------------------------------

JointCore::JointCore(PxJoint& joint, ActorCore* actor0, ActorCore* actor1, const PxTransform& frame0, const PxTransform& frame1)
    : self(joint)
    , frames{PxTransform(frame0.p, frame0.q.getNormalized()), PxTransform(frame1.p, frame1.q.getNormalized())}
    , constraint(*this)
{
    actors[0] = actor0;
    actors[1] = actor1;
    for (ActorCore* actor : actors)
    {
        if (actor)
            actor->joints.push_back(this);
    }
}

JointCore::~JointCore()
{
    detach();
    for (ActorCore* actor : actors)
    {
        if (actor)
            actor->joints.erase(std::remove(actor->joints.begin(), actor->joints.end(), this), actor->joints.end());
    }
}

bool JointCore::refuseWhileStepping(const char* what) const
{
    for (const ActorCore* actor : actors)
    {
        if (actor && actor->refuseWhileStepping(what))
            return true;
    }
    return false;
}

Scene* JointCore::wantedScene() const
{
    if (broken())
        return nullptr;
    Scene* target = nullptr;
    for (const ActorCore* actor : actors)
    {
        if (!actor)
            continue;
        if (!actor->scene || actor->simulationDisabled() || (target && target != actor->scene))
            return nullptr;
        target = actor->scene;
    }
    return target;
}

btRigidBody& JointCore::bulletBody(int i) const { return actors[i] ? *actors[i]->body : btTypedConstraint::getFixedBody(); }

btTransform JointCore::bulletFrame(int i) const
{
    // Bullet's body frame is the centre of mass; the world has no offset.
    return actors[i] ? ToBt(actors[i]->cmassLocalPose.getInverse() * frames[i]) : ToBt(frames[i]);
}

void JointCore::refresh(bool rebuild)
{
    Scene* target = wantedScene();
    if (bullet && target == scene && !rebuild)
        return;
    detach();
    if (target)
        attach(*target);
}

void JointCore::attach(Scene& target)
{
    bullet = createBullet(bulletBody(0), bulletBody(1), bulletFrame(0), bulletFrame(1));
    m_Feedback = btJointFeedback();
    bullet->setJointFeedback(&m_Feedback);
    bullet->enableFeedback(true);
    // Bullet's sequential solver needs far more passes over a joint's rows than over contacts to
    // hold a long arm or a heavy load; the joint's rows get them alone.
    bullet->setOverrideNumSolverIterations(kJointIterations);
    configureBullet();
    scene = &target;
    target.world().addConstraint(bullet, false);
    m_Extra = createExtra(bulletBody(0), bulletBody(1));
    if (m_Extra)
    {
        // Bullet clears every feedback before it solves and adds each row after: one record
        // sums both constraints.
        m_Extra->setJointFeedback(&m_Feedback);
        m_Extra->enableFeedback(true);
        m_Extra->setOverrideNumSolverIterations(kJointIterations);
        target.world().addConstraint(m_Extra, false);
    }
    target.jointAttached(*this);
    applyCollisionRule();
}

void JointCore::detach()
{
    if (!bullet)
        return;
    if (m_CollisionRefs)
    {
        actors[0]->body->removeConstraintRef(bullet);
        actors[1]->body->removeConstraintRef(bullet);
        m_CollisionRefs = false;
    }
    scene->world().removeConstraint(bullet);
    if (m_Extra)
    {
        scene->world().removeConstraint(m_Extra);
        delete m_Extra;
        m_Extra = nullptr;
    }
    scene->jointDetached(*this);
    delete bullet;
    bullet = nullptr;
    scene = nullptr;
    force = torque = PxVec3();
}

void JointCore::applyCollisionRule()
{
    // Bullet skips the pairs of two bodies that hold a constraint among their references.
    const bool wanted = bullet && !flags.isSet(PxConstraintFlag::eCOLLISION_ENABLED) && actors[0] && actors[1];
    if (wanted == m_CollisionRefs)
        return;
    btRigidBody* a = actors[0]->body;
    btRigidBody* b = actors[1]->body;
    btDiscreteDynamicsWorld& world = scene->world();
    if (wanted)
    {
        a->addConstraintRef(bullet);
        b->addConstraintRef(bullet);
        // A pair made before keeps its manifold: drop it, and its touches end.
        if (a->getBroadphaseHandle() && b->getBroadphaseHandle())
            world.getPairCache()->removeOverlappingPair(a->getBroadphaseHandle(), b->getBroadphaseHandle(), world.getDispatcher());
    }
    else
    {
        a->removeConstraintRef(bullet);
        b->removeConstraintRef(bullet);
        // The tree finds the pair again only for moving proxies: make both anew.
        world.refreshBroadphaseProxy(a);
        world.refreshBroadphaseProxy(b);
    }
    m_CollisionRefs = wanted;
}

void JointCore::setBulletFrames(const btTransform& frameA, const btTransform& frameB) { SixAxes(bullet).setFrames(frameA, frameB); }

void JointCore::setActors(ActorCore* actor0, ActorCore* actor1)
{
    detach();
    for (ActorCore* actor : actors)
    {
        if (actor)
            actor->joints.erase(std::remove(actor->joints.begin(), actor->joints.end(), this), actor->joints.end());
    }
    actors[0] = actor0;
    actors[1] = actor1;
    for (ActorCore* actor : actors)
    {
        if (actor)
            actor->joints.push_back(this);
    }
    refresh();
}

void JointCore::setFrame(int index, const PxTransform& frame)
{
    frames[index] = PxTransform(frame.p, frame.q.getNormalized());
    if (bullet)
        setBulletFrames(bulletFrame(0), bulletFrame(1));
}

void JointCore::setFlags(PxConstraintFlags value)
{
    // The broken flag is the joint's own.
    const PxU16 brokenBit = PxConstraintFlag::eBROKEN;
    flags = PxConstraintFlags(static_cast<PxU16>((static_cast<PxU16>(value) & ~brokenBit) | (static_cast<PxU16>(flags) & brokenBit)));
    if (bullet)
        applyCollisionRule();
}

void JointCore::setBreakForce(PxReal newForce, PxReal newTorque)
{
    if (std::isnan(newForce) || std::isnan(newTorque) || newForce < 0 || newTorque < 0)
    {
        PX_INVALID_PARAMETER("PxJoint::setBreakForce: invalid force or torque");
        return;
    }
    breakForce = newForce;
    breakTorque = newTorque;
}

bool JointCore::measure()
{
    if (!bullet || !bullet->isEnabled())
        return false;
    // Bullet gives the force on body A and the torque about its centre of mass; the torque
    // about the joint's point on it leaves out the force's own moment.
    const btRigidBody& a = bullet->getRigidBodyA();
    const btVector3 point = a.getCenterOfMassTransform() * bulletFrame(0).getOrigin();
    const btVector3 arm = point - a.getCenterOfMassPosition();
    force = ToPx(m_Feedback.m_appliedForceBodyA);
    torque = ToPx(m_Feedback.m_appliedTorqueBodyA - arm.cross(m_Feedback.m_appliedForceBodyA));
    if (force.magnitude() <= breakForce && torque.magnitude() <= breakTorque)
        return false;
    flags.set(PxConstraintFlag::eBROKEN);
    bullet->setEnabled(false);
    if (m_Extra)
        m_Extra->setEnabled(false);
    return true;
}

void JointCore::actorReleased(ActorCore& actor)
{
    detach();
    for (ActorCore*& slot : actors)
    {
        if (slot == &actor)
            slot = nullptr;
    }
    actor.joints.erase(std::remove(actor.joints.begin(), actor.joints.end(), this), actor.joints.end());
    flags.set(PxConstraintFlag::eBROKEN);
}

// ---- Joint interface ------------------------------------------------------------------------

template<typename Interface, typename Core>
void JointImpl<Interface, Core>::release()
{
    if (m_Core.refuseWhileStepping("PxJoint::release"))
        return;
    Delete(this);
}

template<typename Interface, typename Core>
void JointImpl<Interface, Core>::setActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    ActorCore* a = CoreOfActor(actor0);
    ActorCore* b = CoreOfActor(actor1);
    if ((actor0 && !a) || (actor1 && !b) || !ValidPair(a, b, "PxJoint::setActors"))
    {
        if ((actor0 && !a) || (actor1 && !b))
            PX_INVALID_PARAMETER("PxJoint::setActors: unsupported actor");
        return;
    }
    if (m_Core.refuseWhileStepping("PxJoint::setActors"))
        return;
    m_Core.setActors(a, b);
}

template<typename Interface, typename Core>
void JointImpl<Interface, Core>::setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose)
{
    if ((actor != PxJointActorIndex::eACTOR0 && actor != PxJointActorIndex::eACTOR1) || !localPose.isValid())
    {
        PX_INVALID_PARAMETER("PxJoint::setLocalPose: invalid index or pose");
        return;
    }
    if (m_Core.refuseWhileStepping("PxJoint::setLocalPose"))
        return;
    m_Core.setFrame(actor, localPose);
}

template<typename Interface, typename Core>
PxTransform JointImpl<Interface, Core>::getLocalPose(PxJointActorIndex::Enum actor) const
{
    return actor == PxJointActorIndex::eACTOR1 ? m_Core.frames[1] : m_Core.frames[0];
}

template<typename Interface, typename Core>
void JointImpl<Interface, Core>::setScale(PxReal& target, PxReal scale)
{
    if (!IsFinite(scale) || scale < 0)
    {
        PX_INVALID_PARAMETER("PxJoint: invalid mass or inertia scale");
        return;
    }
    target = scale;
}

template<typename Interface, typename Core>
void JointImpl<Interface, Core>::setTolerance(PxReal& target, PxReal tolerance)
{
    if (std::isnan(tolerance) || tolerance < 0)
    {
        PX_INVALID_PARAMETER("PxJoint: invalid projection tolerance");
        return;
    }
    target = tolerance;
}

template class JointImpl<PxFixedJoint, FixedJointCore>;
template class JointImpl<PxD6Joint, D6JointCore>;
template class JointImpl<PxRevoluteJoint, RevoluteJointCore>;
template class JointImpl<PxDistanceJoint, DistanceJointCore>;

// ---- Fixed joint ----------------------------------------------------------------------------

btTypedConstraint* FixedJointCore::createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB)
{
    return new btFixedConstraint(a, b, frameA, frameB);
}

// ---- Six-axis joint -------------------------------------------------------------------------

btTypedConstraint* D6JointCore::createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB)
{
    return new btGeneric6DofSpring2Constraint(a, b, frameA, frameB, RO_XYZ);
}

btTypedConstraint* D6JointCore::createExtra(btRigidBody& a, btRigidBody& b) { return new D6Rows(a, b, *this); }

void D6JointCore::configureBullet()
{
    btGeneric6DofSpring2Constraint& c = SixAxes(bullet);
    // Bullet's axes 0-2 move frame B's origin along frame A's axes, 3-5 turn it about X, Y, Z;
    // a lower limit above the upper one leaves the axis free.
    auto limit = [&](int axis, PxD6Motion::Enum motion, PxReal lower, PxReal upper, const PxJointLimitParameters& parameters) {
        if (motion == PxD6Motion::eLOCKED)
            c.setLimit(axis, 0, 0);
        else if (motion == PxD6Motion::eLIMITED)
            c.setLimit(axis, lower, upper);
        else
            c.setLimit(axis, 1, -1);
        c.setBounce(axis, std::min(1.0f, std::max(0.0f, parameters.restitution)));
    };
    for (int axis = 0; axis < 3; ++axis)
        limit(axis, ownLinearLimit() && motions[axis] == PxD6Motion::eLIMITED ? PxD6Motion::eFREE : motions[axis], -linearLimit.value,
              linearLimit.value, linearLimit);
    // Bullet reads the angles as Euler angles, whose middle one loses an axis at a quarter
    // turn: put a locked angle there (else the narrowest limited one), so that a free angle
    // can turn all the way round.
    const PxD6Motion::Enum angular[3] = {motions[PxD6Axis::eTWIST], motions[PxD6Axis::eSWING1], motions[PxD6Axis::eSWING2]};
    const PxReal ranges[3] = {twistLimit.upper - twistLimit.lower, 2 * swingLimit.yAngle, 2 * swingLimit.zAngle};
    int middle = -1;
    for (int axis : {1, 2, 0})
    {
        if (angular[axis] == PxD6Motion::eLOCKED)
        {
            middle = axis;
            break;
        }
    }
    for (int axis : {1, 2, 0})
    {
        if (middle < 0 && angular[axis] == PxD6Motion::eLIMITED)
            middle = axis;
        else if (middle >= 0 && angular[middle] == PxD6Motion::eLIMITED && angular[axis] == PxD6Motion::eLIMITED &&
                 ranges[axis] < ranges[middle])
            middle = axis;
    }
    c.setRotationOrder(middle == 2 ? RO_XZY : middle == 0 ? RO_YXZ : RO_XYZ);
    // The limits of the layer's own rows leave their axes free here.
    limit(3, ownTwistLimit() ? PxD6Motion::eFREE : motions[PxD6Axis::eTWIST], twistLimit.lower, twistLimit.upper, twistLimit);
    auto swingMotion = [&](PxD6Axis::Enum axis) {
        return ownSwingLimit() && motions[axis] == PxD6Motion::eLIMITED ? PxD6Motion::eFREE : motions[axis];
    };
    const PxD6Motion::Enum swing1 = swingMotion(PxD6Axis::eSWING1);
    const PxD6Motion::Enum swing2 = swingMotion(PxD6Axis::eSWING2);
    limit(4, swing1, -swingLimit.yAngle, swingLimit.yAngle, swingLimit);
    limit(5, swing2, -swingLimit.zAngle, swingLimit.zAngle, swingLimit);

    // The drives are rows of the layer's own (D6Rows).
}

PxQuat D6JointCore::relativeRotation() const
{
    const PxTransform pose0 = actors[0] ? actors[0]->globalPose() * frames[0] : frames[0];
    const PxTransform pose1 = actors[1] ? actors[1]->globalPose() * frames[1] : frames[1];
    return pose0.q.getConjugate() * pose1.q;
}

void D6Joint::setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum type)
{
    if (axis < 0 || axis >= PxD6Axis::eCOUNT || type < PxD6Motion::eLOCKED || type > PxD6Motion::eFREE)
    {
        PX_INVALID_PARAMETER("PxD6Joint::setMotion: invalid axis or motion");
        return;
    }
    m_Core.motions[axis] = type;
    m_Core.settingsChanged();
}

PxD6Motion::Enum D6Joint::getMotion(PxD6Axis::Enum axis) const
{
    return axis >= 0 && axis < PxD6Axis::eCOUNT ? m_Core.motions[axis] : PxD6Motion::eLOCKED;
}

// The angles of the swing-twist split of frame 1 against frame 0: the twist about X, then the
// swing's turns about Y and Z.
PxReal D6Joint::getTwist() const
{
    PxQuat q = m_Core.relativeRotation();
    if (q.w < 0)
        q = PxQuat(-q.x, -q.y, -q.z, -q.w);
    return 2.0f * std::atan2(q.x, q.w);
}

PxReal D6Joint::getSwingYAngle() const
{
    const PxQuat q = m_Core.relativeRotation();
    const PxQuat twist = PxQuat(q.x, 0, 0, q.w).getNormalized();
    PxQuat swing = q * twist.getConjugate();
    if (swing.w < 0)
        swing = PxQuat(-swing.x, -swing.y, -swing.z, -swing.w);
    return 2.0f * std::atan2(swing.y, swing.w);
}

PxReal D6Joint::getSwingZAngle() const
{
    const PxQuat q = m_Core.relativeRotation();
    const PxQuat twist = PxQuat(q.x, 0, 0, q.w).getNormalized();
    PxQuat swing = q * twist.getConjugate();
    if (swing.w < 0)
        swing = PxQuat(-swing.x, -swing.y, -swing.z, -swing.w);
    return 2.0f * std::atan2(swing.z, swing.w);
}

static bool ValidLimit(const PxJointLimitParameters& limit)
{
    return IsFinite(limit.restitution) && IsFinite(limit.bounceThreshold) && IsFinite(limit.stiffness) && IsFinite(limit.damping) &&
           IsFinite(limit.contactDistance) && limit.restitution >= 0 && limit.restitution <= 1 && limit.stiffness >= 0 &&
           limit.damping >= 0;
}

void D6Joint::setLinearLimit(const PxJointLinearLimit& limit)
{
    if (!ValidLimit(limit) || std::isnan(limit.value) || limit.value < 0)
    {
        PX_INVALID_PARAMETER("PxD6Joint::setLinearLimit: invalid limit");
        return;
    }
    m_Core.linearLimit = limit;
    m_Core.settingsChanged();
}

void D6Joint::setTwistLimit(const PxJointAngularLimitPair& limit)
{
    constexpr PxReal kPi = 3.1415927f;
    if (!ValidLimit(limit) || !IsFinite(limit.lower) || !IsFinite(limit.upper) || limit.lower > limit.upper || limit.lower < -kPi ||
        limit.upper > kPi)
    {
        PX_INVALID_PARAMETER("PxD6Joint::setTwistLimit: invalid limit");
        return;
    }
    m_Core.twistLimit = limit;
    m_Core.settingsChanged();
}

void D6Joint::setSwingLimit(const PxJointLimitCone& limit)
{
    constexpr PxReal kPi = 3.1415927f;
    if (!ValidLimit(limit) || !IsFinite(limit.yAngle) || !IsFinite(limit.zAngle) || limit.yAngle <= 0 || limit.zAngle <= 0 ||
        limit.yAngle >= kPi || limit.zAngle >= kPi)
    {
        PX_INVALID_PARAMETER("PxD6Joint::setSwingLimit: invalid limit");
        return;
    }
    m_Core.swingLimit = limit;
    m_Core.settingsChanged();
}

void D6Joint::setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive)
{
    if (index < 0 || index >= PxD6Drive::eCOUNT || std::isnan(drive.stiffness) || std::isnan(drive.damping) ||
        std::isnan(drive.forceLimit) || drive.stiffness < 0 || drive.damping < 0 || drive.forceLimit < 0)
    {
        PX_INVALID_PARAMETER("PxD6Joint::setDrive: invalid drive");
        return;
    }
    m_Core.drives[index] = drive;
    m_Core.settingsChanged();
}

PxD6JointDrive D6Joint::getDrive(PxD6Drive::Enum index) const
{
    return index >= 0 && index < PxD6Drive::eCOUNT ? m_Core.drives[index] : PxD6JointDrive();
}

void D6Joint::setDrivePosition(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PX_INVALID_PARAMETER("PxD6Joint::setDrivePosition: invalid pose");
        return;
    }
    m_Core.drivePose = PxTransform(pose.p, pose.q.getNormalized());
    m_Core.settingsChanged();
}

void D6Joint::setDriveVelocity(const PxVec3& linear, const PxVec3& angular)
{
    if (!linear.isFinite() || !angular.isFinite())
    {
        PX_INVALID_PARAMETER("PxD6Joint::setDriveVelocity: invalid velocity");
        return;
    }
    m_Core.driveLinearVelocity = linear;
    m_Core.driveAngularVelocity = angular;
}

// ---- Revolute joint -------------------------------------------------------------------------

namespace
{

// Bullet's hinge turns about its frames' Z axis, the joint about X: a quarter turn about Y maps
// one on the other.
btTransform HingeFrame(const btTransform& frame) { return frame * btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI)); }

btHingeConstraint& Hinge(btTypedConstraint* constraint) { return *static_cast<btHingeConstraint*>(constraint); }

PxVec3 AngularVelocityOf(const ActorCore* actor)
{
    return actor && actor->isDynamic() ? ToPx(actor->body->getAngularVelocity()) : PxVec3();
}

PxTransform WorldFrame(const JointCore& joint, int i)
{
    return joint.actors[i] ? joint.actors[i]->globalPose() * joint.frames[i] : joint.frames[i];
}

} // namespace

btTypedConstraint* RevoluteJointCore::createBullet(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB)
{
    return new btHingeConstraint(a, b, HingeFrame(frameA), HingeFrame(frameB));
}

void RevoluteJointCore::setBulletFrames(const btTransform& frameA, const btTransform& frameB)
{
    Hinge(bullet).setFrames(HingeFrame(frameA), HingeFrame(frameB));
}

void RevoluteJointCore::configureBullet()
{
    // Bullet measures the hinge the other way round: its limits are the joint's negated. Its
    // relaxation factor is the bounce off a limit: the limit's restitution.
    if (revoluteFlags.isSet(PxRevoluteJointFlag::eLIMIT_ENABLED))
        Hinge(bullet).setLimit(-limit.upper, -limit.lower, 0.9f, 0.3f, limit.restitution);
    else
        Hinge(bullet).setLimit(1, -1);
}

void RevoluteJointCore::prepareStep(PxReal dt)
{
    if (!bullet)
        return;
    bool drive = revoluteFlags.isSet(PxRevoluteJointFlag::eDRIVE_ENABLED);
    if (drive && revoluteFlags.isSet(PxRevoluteJointFlag::eDRIVE_FREESPIN))
    {
        // Already turning faster than the drive the same way: no force this step.
        const PxReal rate = velocity();
        drive = !(driveVelocity >= 0 ? rate > driveVelocity : rate < driveVelocity);
    }
    Hinge(bullet).enableAngularMotor(drive, -driveVelocity, std::min(driveForceLimit, 1e30f) * dt);
}

PxReal RevoluteJointCore::angle() const
{
    PxQuat q = WorldFrame(*this, 0).q.getConjugate() * WorldFrame(*this, 1).q;
    if (q.w < 0)
        q = PxQuat(-q.x, -q.y, -q.z, -q.w);
    return 2.0f * std::atan2(q.x, q.w);
}

PxReal RevoluteJointCore::velocity() const
{
    const PxVec3 axis = WorldFrame(*this, 0).q.rotate(PxVec3(1, 0, 0));
    return (AngularVelocityOf(actors[1]) - AngularVelocityOf(actors[0])).dot(axis);
}

void RevoluteJoint::setLimit(const PxJointAngularLimitPair& limits)
{
    constexpr PxReal kPi = 3.1415927f;
    if (!ValidLimit(limits) || !IsFinite(limits.lower) || !IsFinite(limits.upper) || limits.lower > limits.upper || limits.lower < -kPi ||
        limits.upper > kPi)
    {
        PX_INVALID_PARAMETER("PxRevoluteJoint::setLimit: invalid limit");
        return;
    }
    m_Core.limit = limits;
    m_Core.settingsChanged();
}

void RevoluteJoint::setDriveVelocity(PxReal velocity)
{
    if (!IsFinite(velocity))
    {
        PX_INVALID_PARAMETER("PxRevoluteJoint::setDriveVelocity: invalid velocity");
        return;
    }
    m_Core.driveVelocity = velocity;
}

void RevoluteJoint::setDriveForceLimit(PxReal limit)
{
    if (std::isnan(limit) || limit < 0)
    {
        PX_INVALID_PARAMETER("PxRevoluteJoint::setDriveForceLimit: invalid limit");
        return;
    }
    m_Core.driveForceLimit = limit;
}

void RevoluteJoint::setRevoluteJointFlags(PxRevoluteJointFlags flags)
{
    m_Core.revoluteFlags = flags;
    m_Core.settingsChanged();
}

void RevoluteJoint::setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value)
{
    PxRevoluteJointFlags flags = m_Core.revoluteFlags;
    if (value)
        flags.set(flag);
    else
        flags.clear(flag);
    setRevoluteJointFlags(flags);
}

// ---- Distance joint -------------------------------------------------------------------------

namespace
{

// The limits of a distance joint: one row along the line of the two origins. Hard, the origins
// stay within the enabled limits widened by the tolerance: once a limit is within this step's
// reach the row lets them close the gap and no more, so nothing passes the limit and nothing
// bounces off it (a limit already passed is pushed back by the error reduction). With the
// spring, a limit passed by more than the tolerance pulls back to it as an implicit spring and
// damper (the six-axis joint's soft rows, D6Rows).
class DistanceRow final : public btTypedConstraint
{
public:
    DistanceRow(btRigidBody& a, btRigidBody& b, const DistanceJointCore& joint)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b)
        , m_Joint(joint)
    {
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        info->nub = 0;
        info->m_numConstraintRows = measure() ? 1 : 0;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        if (!measure())
            return;
        // At the maximum the row pulls the origins together, at the minimum it pushes them
        // apart: J v is the rate at which the gap grows.
        const btScalar sign = m_AtMaximum ? 1.0f : -1.0f;
        const btVector3 n = m_Direction * sign;
        const btVector3 armA = m_Anchors[0] - getRigidBodyA().getCenterOfMassPosition();
        const btVector3 armB = m_Anchors[1] - getRigidBodyB().getCenterOfMassPosition();
        const btVector3 angularA = armA.cross(n), angularB = armB.cross(n);
        for (int k = 0; k < 3; ++k)
        {
            info->m_J1linearAxis[k] = n[k];
            info->m_J1angularAxis[k] = angularA[k];
            info->m_J2linearAxis[k] = -n[k];
            info->m_J2angularAxis[k] = -angularB[k];
        }
        info->m_lowerLimit[0] = 0;
        info->m_upperLimit[0] = SIMD_INFINITY;
        if (!m_Spring)
        {
            info->m_constraintError[0] = m_Gap >= 0 ? -m_Gap * info->fps : -m_Gap * info->fps * info->erp;
            return;
        }
        // The spring, implicit as the six-axis joint's soft rows: its coordinate the gap, target 0.
        const btRigidBody& a = getRigidBodyA();
        const btRigidBody& b = getRigidBodyB();
        const double h = 1.0 / info->fps;
        const btScalar step = static_cast<btScalar>(h);
        const btVector3 linearA = a.getLinearVelocity() + a.getTotalForce() * (a.getInvMass() * step);
        const btVector3 linearB = b.getLinearVelocity() + b.getTotalForce() * (b.getInvMass() * step);
        const btVector3 spinA = a.getAngularVelocity() + a.getInvInertiaTensorWorld() * a.getTotalTorque() * step;
        const btVector3 spinB = b.getAngularVelocity() + b.getInvInertiaTensorWorld() * b.getTotalTorque() * step;
        const double velocity = (linearA + spinA.cross(armA) - linearB - spinB.cross(armB)).dot(n);
        const double inverseMass = a.getInvMass() + b.getInvMass() + angularA.dot(a.getInvInertiaTensorWorld() * angularA) +
                                   angularB.dot(b.getInvInertiaTensorWorld() * angularB);
        const double k = m_Joint.stiffness, c = m_Joint.damping;
        if (!(inverseMass > 1e-12) || !(k * h + c > 0))
        {
            info->m_upperLimit[0] = 0;
            return;
        }
        const double soft = k * h + c;
        const double gm = 1.0 / (inverseMass * h * soft);
        info->m_constraintError[0] = static_cast<btScalar>((velocity * gm - k * m_Gap / soft) / (1 + gm));
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    bool measure()
    {
        m_Spring = m_Joint.distanceFlags.isSet(PxDistanceJointFlag::eSPRING_ENABLED);
        m_Anchors[0] = m_Joint.anchor(0);
        m_Anchors[1] = m_Joint.anchor(1);
        const btVector3 line = m_Anchors[1] - m_Anchors[0];
        const btScalar length = line.length();
        // Coinciding origins short of the minimum: push apart along X.
        m_Direction = length > 1e-6f ? line / length : btVector3(1, 0, 0);
        const btVector3 armA = m_Anchors[0] - getRigidBodyA().getCenterOfMassPosition();
        const btVector3 armB = m_Anchors[1] - getRigidBodyB().getCenterOfMassPosition();
        const btScalar rate =
            (getRigidBodyB().getVelocityInLocalPoint(armB) - getRigidBodyA().getVelocityInLocalPoint(armA)).dot(m_Direction);
        const btScalar reach = std::fabs(rate) * m_Joint.stepLength + 1e-4f;
        const PxDistanceJointFlags flags = m_Joint.distanceFlags;
        const btScalar tolerance = m_Joint.tolerance;
        if (m_Spring)
        {
            // Past a limit by more than the tolerance, the spring pulls back to the limit.
            if (flags.isSet(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) && length > m_Joint.maxDistance + tolerance)
            {
                m_AtMaximum = true;
                m_Gap = m_Joint.maxDistance - length;
                return true;
            }
            if (flags.isSet(PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) && length < m_Joint.minDistance - tolerance)
            {
                m_AtMaximum = false;
                m_Gap = length - m_Joint.minDistance;
                return true;
            }
            return false;
        }
        const btScalar toMaximum = m_Joint.maxDistance + tolerance - length;
        const btScalar fromMinimum = length - (m_Joint.minDistance - tolerance);
        if (flags.isSet(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) && toMaximum < reach)
        {
            m_AtMaximum = true;
            m_Gap = toMaximum;
            return true;
        }
        if (flags.isSet(PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) && fromMinimum < reach)
        {
            m_AtMaximum = false;
            m_Gap = fromMinimum;
            return true;
        }
        return false;
    }

    const DistanceJointCore& m_Joint;
    btVector3 m_Anchors[2];
    btVector3 m_Direction;
    btScalar m_Gap = 0;
    bool m_AtMaximum = true;
    bool m_Spring = false;
};

} // namespace

btTypedConstraint* DistanceJointCore::createBullet(btRigidBody& a, btRigidBody& b, const btTransform&, const btTransform&)
{
    return new DistanceRow(a, b, *this);
}

btVector3 DistanceJointCore::anchor(int i) const { return bulletBody(i).getCenterOfMassTransform() * bulletFrame(i).getOrigin(); }

PxReal DistanceJointCore::distance() const { return (WorldFrame(*this, 1).p - WorldFrame(*this, 0).p).magnitude(); }

static bool RefuseLength(PxReal value, const char* what)
{
    if (!IsFinite(value) || value < 0)
    {
        PX_INVALID_PARAMETER("%s: invalid value", what);
        return true;
    }
    return false;
}

void DistanceJoint::setMinDistance(PxReal distance)
{
    if (!RefuseLength(distance, "PxDistanceJoint::setMinDistance"))
        m_Core.minDistance = distance;
}

void DistanceJoint::setMaxDistance(PxReal distance)
{
    if (!RefuseLength(distance, "PxDistanceJoint::setMaxDistance"))
        m_Core.maxDistance = distance;
}

void DistanceJoint::setTolerance(PxReal tolerance)
{
    if (!RefuseLength(tolerance, "PxDistanceJoint::setTolerance"))
        m_Core.tolerance = tolerance;
}

void DistanceJoint::setStiffness(PxReal stiffness)
{
    if (!RefuseLength(stiffness, "PxDistanceJoint::setStiffness"))
        m_Core.stiffness = stiffness;
}

void DistanceJoint::setDamping(PxReal damping)
{
    if (!RefuseLength(damping, "PxDistanceJoint::setDamping"))
        m_Core.damping = damping;
}

// ---- Scene and actor hooks ------------------------------------------------------------------

PxConstraintInfo JointCore::breakInfo()
{
    PxConstraintInfo info;
    info.constraint = &constraint;
    info.externalReference = &self;
    info.type = PxConstraintExtIDs::eJOINT;
    return info;
}

namespace
{

template<typename Joint>
Joint* CreateJoint(PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1, const char* what)
{
    ActorCore* a = CoreOfActor(actor0);
    ActorCore* b = CoreOfActor(actor1);
    if ((actor0 && !a) || (actor1 && !b))
    {
        PX_INVALID_PARAMETER("%s: unsupported actor", what);
        return nullptr;
    }
    if (!ValidPair(a, b, what))
        return nullptr;
    if (!frame0.isValid() || !frame1.isValid())
    {
        PX_INVALID_PARAMETER("%s: invalid local frame", what);
        return nullptr;
    }
    if ((a && a->refuseWhileStepping(what)) || (b && b->refuseWhileStepping(what)))
        return nullptr;
    Joint* joint = New<Joint>(a, b, frame0, frame1);
    if (joint)
        joint->core().refresh();
    return joint;
}

} // namespace

} // namespace engine

using namespace engine;

PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                           const PxTransform& localFrame1)
{
    return CreateJoint<D6Joint>(actor0, localFrame0, actor1, localFrame1, "PxD6JointCreate");
}

PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                 const PxTransform& localFrame1)
{
    return CreateJoint<FixedJoint>(actor0, localFrame0, actor1, localFrame1, "PxFixedJointCreate");
}

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                       const PxTransform& localFrame1)
{
    return CreateJoint<RevoluteJoint>(actor0, localFrame0, actor1, localFrame1, "PxRevoluteJointCreate");
}

PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                       const PxTransform& localFrame1)
{
    return CreateJoint<DistanceJoint>(actor0, localFrame0, actor1, localFrame1, "PxDistanceJointCreate");
}

} // namespace physx

#include "PlatformLayers/PhysicsEngine/Joints/PhysicsEngineJoints.h"

#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "PlatformLayers/PhysicsEngine/Tests/PhysicsEngineTestSupport.h"

namespace MORIX_TEST_LOCAL
{
using namespace physx;
using namespace physx_test;

constexpr float kDt = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;

// One number from a Python expression (SciPy's special functions).
double Python(const std::string& expression)
{
    const std::string command = "/usr/bin/python3 -c \"import math; from scipy.special import ellipk; print(repr(" + expression + "))\"";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[128] = {};
    const bool read = pipe && std::fgets(buffer, sizeof(buffer), pipe);
    if (pipe)
    {
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    EXPECT_TRUE(read) << command;
    return std::atof(buffer);
}

// ODE, an engine of its own, on the same bodies: gravity down Y, the same step.
struct OdeJoints
{
    OdeJoints()
    {
        dInitODE();
        world = dWorldCreate();
        dWorldSetGravity(world, 0, -9.81, 0);
    }
    ~OdeJoints()
    {
        dWorldDestroy(world);
        dCloseODE();
    }
    dBodyID sphere(double mass, double radius, double x, double y, double z)
    {
        dBodyID body = dBodyCreate(world);
        dMass m;
        dMassSetSphereTotal(&m, mass, radius);
        dBodySetMass(body, &m);
        dBodySetPosition(body, x, y, z);
        return body;
    }
    void step() { dWorldStep(world, kDt); }
    dWorldID world;
};

// A ball of the given mass on the layer, its inertia a solid sphere's.
PxRigidDynamic* Ball(Engine& engine, float mass, float radius, const PxTransform& pose)
{
    PxRigidDynamic* ball = engine.physics->createRigidDynamic(pose);
    ball->createShape(PxSphereGeometry(radius), *engine.material);
    ball->setMass(mass);
    ball->setMassSpaceInertiaTensor(PxVec3(0.4f * mass * radius * radius));
    ball->setAngularDamping(0);
    engine.scene->addActor(*ball);
    return ball;
}

struct Breaks final : PxSimulationEventCallback
{
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override
    {
        broken.insert(broken.end(), constraints, constraints + count);
    }
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32 count) override { contacts += count; }
    void onTrigger(PxTriggerPair*, PxU32) override {}
    std::vector<PxConstraintInfo> broken;
    PxU32 contacts = 0;
};

// A pendulum on a six-axis joint with the linear axes locked and the twist free, and on a
// revolute joint: its period against the closed form of the physical pendulum
// (4 √(I/mgL) K(sin²(θ0/2))) and ODE's hinge.
TEST(PhysicsEngineJoints, PendulumOnAFreeTwistKeepsItsPeriod)
{
    struct Row
    {
        float length, amplitude;
        bool revolute;
    } rows[] = {{1.0f, 0.3f, false}, {0.5f, 1.0f, false}, {2.0f, 0.1f, false}, {1.0f, 0.3f, true}, {0.5f, 1.0f, true}};
    for (const Row& row : rows)
    {
        Engine engine;
        const float mass = 2.0f, radius = 0.1f;
        const PxVec3 pivot(0, 3, 0);
        const PxVec3 start = pivot + PxVec3(std::sin(row.amplitude), -std::cos(row.amplitude), 0) * row.length;
        // The twist axis (the frames' X) along world Z; the ball turned with its arm.
        const PxQuat toZ(-kPi / 2, PxVec3(0, 1, 0));
        const PxQuat swung(row.amplitude, PxVec3(0, 0, 1));
        PxRigidDynamic* ball = Ball(engine, mass, radius, PxTransform(start, swung));
        PxJoint* joint;
        if (row.revolute)
        {
            PxRevoluteJoint* hinge =
                PxRevoluteJointCreate(*engine.physics, nullptr, PxTransform(pivot, toZ), ball, PxTransform(PxVec3(0, row.length, 0), toZ));
            ASSERT_NE(hinge, nullptr);
            EXPECT_NEAR(hinge->getAngle(), row.amplitude, 1e-5) << "frame 1 turned against frame 0 about X";
            joint = hinge;
        }
        else
        {
            PxD6Joint* d6 =
                PxD6JointCreate(*engine.physics, nullptr, PxTransform(pivot, toZ), ball, PxTransform(PxVec3(0, row.length, 0), toZ));
            ASSERT_NE(d6, nullptr);
            d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
            EXPECT_NEAR(d6->getTwist(), row.amplitude, 1e-5) << "frame 1 turned against frame 0 about the twist axis";
            joint = d6;
        }

        OdeJoints ode;
        dBodyID peer = ode.sphere(mass, radius, start.x, start.y, start.z);
        dJointID hinge = dJointCreateHinge(ode.world, nullptr);
        dJointAttach(hinge, peer, nullptr);
        dJointSetHingeAnchor(hinge, pivot.x, pivot.y, pivot.z);
        dJointSetHingeAxis(hinge, 0, 0, 1);

        // Turning points of x (velocity from + to −), interpolated within the step.
        std::vector<double> turns, peerTurns;
        float lastVx = 0;
        double lastPeerVx = 0;
        float maxStretch = 0;
        for (int i = 0; i < 900; ++i)
        {
            engine.step();
            ode.step();
            const float vx = ball->getLinearVelocity().x;
            const double peerVx = dBodyGetLinearVel(peer)[0];
            if (i > 0 && lastVx > 0 && vx <= 0)
                turns.push_back((i + lastVx / (lastVx - vx)) * kDt);
            if (i > 0 && lastPeerVx > 0 && peerVx <= 0)
                peerTurns.push_back((i + lastPeerVx / (lastPeerVx - peerVx)) * kDt);
            lastVx = vx;
            lastPeerVx = peerVx;
            maxStretch = std::max(maxStretch, std::fabs((ball->getGlobalPose().p - pivot).magnitude() - row.length));
        }
        ASSERT_GE(turns.size(), 3u);
        ASSERT_GE(peerTurns.size(), 3u);
        const double period = (turns.back() - turns.front()) / (turns.size() - 1);
        const double peerPeriod = (peerTurns.back() - peerTurns.front()) / (peerTurns.size() - 1);
        const double inertia = 0.4 * mass * radius * radius + mass * row.length * row.length;
        char expression[256];
        std::snprintf(expression, sizeof(expression), "4 * math.sqrt(%.9g / (%.9g * 9.81 * %.9g)) * ellipk(math.sin(%.9g / 2) ** 2)",
                      inertia, static_cast<double>(mass), static_cast<double>(row.length), static_cast<double>(row.amplitude));
        const double expected = Python(expression);
        EXPECT_NEAR(period, expected, 0.01 * expected) << row.length << " " << row.amplitude;
        EXPECT_NEAR(period, peerPeriod, 0.01 * peerPeriod) << row.length << " " << row.amplitude;
        EXPECT_LT(maxStretch, 1e-2f) << "the locked linear axes hold the arm's length";
        joint->release();
    }
}

// A slider: X limited to ±0.5 (the others locked) stops a pushed body at the limit, as ODE's
// slider with its stops; free, it keeps going; locked, it stays.
TEST(PhysicsEngineJoints, LimitedSliderStopsAtItsLimit)
{
    struct Row
    {
        PxD6Motion::Enum motion;
        float speed;
        float expected; // after 1 s; NaN: as ODE without stops
    } rows[] = {
        {PxD6Motion::eLIMITED, 2.0f, 0.5f},
        {PxD6Motion::eLIMITED, -3.0f, -0.5f},
        {PxD6Motion::eFREE, 2.0f, 2.0f},
        {PxD6Motion::eLOCKED, 2.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        Engine engine;
        engine.scene->setGravity(PxVec3(0, 0, 0));
        PxRigidDynamic* body = Ball(engine, 1.0f, 0.2f, PxTransform(PxVec3(0, 1, 0)));
        PxD6Joint* joint = PxD6JointCreate(*engine.physics, body, PxTransform(), nullptr, PxTransform(PxVec3(0, 1, 0)));
        ASSERT_NE(joint, nullptr);
        joint->setMotion(PxD6Axis::eX, row.motion);
        joint->setLinearLimit(PxJointLinearLimit(0.5f));
        body->setLinearVelocity(PxVec3(row.speed, 0, 0.5f));

        OdeJoints ode;
        dWorldSetGravity(ode.world, 0, 0, 0);
        dBodyID peer = ode.sphere(1.0, 0.2, 0, 1, 0);
        dJointID slider = dJointCreateSlider(ode.world, nullptr);
        dJointAttach(slider, peer, nullptr);
        dJointSetSliderAxis(slider, 1, 0, 0);
        if (row.motion == PxD6Motion::eLIMITED)
        {
            dJointSetSliderParam(slider, dParamLoStop, -0.5);
            dJointSetSliderParam(slider, dParamHiStop, 0.5);
        }
        dBodySetLinearVel(peer, row.motion == PxD6Motion::eLOCKED ? 0 : row.speed, 0, 0.5);
        for (int i = 0; i < 60; ++i)
        {
            engine.step();
            ode.step();
        }
        // Frame 0 on the body, frame 1 the world point: the body's offset is minus frame 1's.
        const PxVec3 p = body->getGlobalPose().p;
        EXPECT_NEAR(p.x, row.expected, 1e-2f) << static_cast<int>(row.motion) << " " << row.speed;
        EXPECT_NEAR(p.x, dBodyGetPosition(peer)[0], 1e-2f) << static_cast<int>(row.motion) << " " << row.speed;
        EXPECT_NEAR(p.z, 0.0f, 1e-3f) << "Z is locked";
        EXPECT_NEAR(p.y, 1.0f, 1e-3f);
        joint->release();
    }
}

// Two or three limited linear axes share the limit as a distance: a body pushed along a slant
// stops on the disc's or ball's rim (Bullet's box alone would let it reach the corner).
TEST(PhysicsEngineJoints, LinearLimitsOverSeveralAxesAreADistance)
{
    struct Row
    {
        const char* name;
        PxD6Motion::Enum z;
        PxVec3 push;
    } rows[] = {
        {"disc, diagonal", PxD6Motion::eLOCKED, PxVec3(2, 2, 0)},
        {"disc, mostly X", PxD6Motion::eLOCKED, PxVec3(3, 0.5f, 0)},
        {"ball", PxD6Motion::eLIMITED, PxVec3(1.5f, -1.5f, 1.5f)},
    };
    // A bouncing limit sends the body back at restitution times its speed.
    {
        Engine engine;
        engine.scene->setGravity(PxVec3(0, 0, 0));
        PxRigidDynamic* body = Ball(engine, 1.0f, 0.2f, PxTransform(PxVec3(0, 1, 0)));
        body->setSleepThreshold(0);
        PxD6Joint* joint = PxD6JointCreate(*engine.physics, nullptr, PxTransform(PxVec3(0, 1, 0)), body, PxTransform());
        ASSERT_NE(joint, nullptr);
        for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ})
            joint->setMotion(axis, PxD6Motion::eLIMITED);
        PxJointLinearLimit bouncy(0.5f);
        bouncy.restitution = 0.8f;
        bouncy.bounceThreshold = 0.5f;
        joint->setLinearLimit(bouncy);
        const PxVec3 push = PxVec3(1, 1, 0).getNormalized() * 2.0f;
        body->setLinearVelocity(push);
        for (int i = 0; i < 30; ++i)
            engine.step();
        EXPECT_NEAR(body->getLinearVelocity().dot(push.getNormalized()), -1.6f, 0.05f);
        EXPECT_LT((body->getGlobalPose().p - PxVec3(0, 1, 0)).magnitude(), 0.51f);
        joint->release();
    }
    for (const Row& row : rows)
    {
        Engine engine;
        engine.scene->setGravity(PxVec3(0, 0, 0));
        PxRigidDynamic* body = Ball(engine, 1.0f, 0.2f, PxTransform(PxVec3(0, 1, 0)));
        body->setSleepThreshold(0);
        PxD6Joint* joint = PxD6JointCreate(*engine.physics, nullptr, PxTransform(PxVec3(0, 1, 0)), body, PxTransform());
        ASSERT_NE(joint, nullptr);
        joint->setMotion(PxD6Axis::eX, PxD6Motion::eLIMITED);
        joint->setMotion(PxD6Axis::eY, PxD6Motion::eLIMITED);
        joint->setMotion(PxD6Axis::eZ, row.z);
        joint->setLinearLimit(PxJointLinearLimit(0.5f));
        body->setLinearVelocity(row.push);
        float widest = 0;
        for (int i = 0; i < 60; ++i)
        {
            engine.step();
            widest = std::max(widest, (body->getGlobalPose().p - PxVec3(0, 1, 0)).magnitude());
        }
        const PxVec3 offset = body->getGlobalPose().p - PxVec3(0, 1, 0);
        EXPECT_NEAR(offset.magnitude(), 0.5f, 1e-2f) << row.name << ": on the rim";
        EXPECT_LT(widest, 0.51f) << row.name << ": never past it";
        if (row.z == PxD6Motion::eLOCKED)
        {
            EXPECT_NEAR(offset.z, 0.0f, 1e-3f) << row.name;
        }
        joint->release();
    }
}

// A hinge made of one free angle (the others locked) turns all the way round about any of the
// three axes, past the quarter turns where Euler angles lose an axis.
TEST(PhysicsEngineJoints, OneFreeAngleTurnsAllTheWayRound)
{
    for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
    {
        Engine engine;
        engine.scene->setGravity(PxVec3(0, 0, 0));
        PxRigidDynamic* body = Ball(engine, 1.0f, 0.3f, PxTransform(PxVec3(0, 1, 0)));
        body->setSleepThreshold(0);
        PxD6Joint* joint = PxD6JointCreate(*engine.physics, nullptr, PxTransform(PxVec3(0, 1, 0)), body, PxTransform());
        ASSERT_NE(joint, nullptr);
        joint->setMotion(axis, PxD6Motion::eFREE);
        const PxVec3 axes[] = {PxVec3(1, 0, 0), PxVec3(0, 1, 0), PxVec3(0, 0, 1)};
        const PxVec3 direction = axes[axis - PxD6Axis::eTWIST];
        body->setAngularVelocity(direction * 4.0f);
        float worst = 0;
        for (int i = 0; i < 120; ++i)
        {
            engine.step();
            const PxVec3 spin = body->getAngularVelocity();
            worst = std::max(worst, (spin - direction * spin.dot(direction)).magnitude());
        }
        EXPECT_LT(worst, 1e-2f) << axis << ": it turns about its free axis alone";
        EXPECT_NEAR(body->getAngularVelocity().dot(direction), 4.0f, 0.05f) << axis << ": nothing brakes the free turn";
        EXPECT_NEAR((body->getGlobalPose().p - PxVec3(0, 1, 0)).magnitude(), 0.0f, 1e-3f) << axis;
        joint->release();
    }
}

// Soft limits (stiffness and damping): a steady load comes to rest past the limit by
// load / stiffness, along a slot, about the twist and within the swing cone.
TEST(PhysicsEngineJoints, SoftLimitsGiveUnderALoad)
{
    struct Row
    {
        const char* name;
        PxD6Axis::Enum axis;
        PxVec3 force, torque; // applied every step
        float expected;       // offset along Y, or the twist or swing angle, at rest
    } rows[] = {
        {"linear slot", PxD6Axis::eY, PxVec3(0, -19.62f, 0), PxVec3(), -(0.2f + 19.62f / 200)},
        {"twist", PxD6Axis::eTWIST, PxVec3(), PxVec3(5, 0, 0), 0.3f + 5.0f / 50},
        {"swing cone", PxD6Axis::eSWING1, PxVec3(), PxVec3(0, 5, 0), 0.4f + 5.0f / 50},
    };
    for (const Row& row : rows)
    {
        Engine engine;
        engine.scene->setGravity(PxVec3(0, 0, 0));
        PxRigidDynamic* body = Ball(engine, 2.0f, 0.3f, PxTransform(PxVec3(0, 1, 0)));
        body->setSleepThreshold(0);
        PxD6Joint* joint = PxD6JointCreate(*engine.physics, nullptr, PxTransform(PxVec3(0, 1, 0)), body, PxTransform());
        ASSERT_NE(joint, nullptr);
        PxJointLinearLimit linear(0.2f);
        linear.stiffness = 200;
        linear.damping = 30;
        joint->setLinearLimit(linear);
        PxJointAngularLimitPair twist(-0.3f, 0.3f);
        twist.stiffness = 50;
        twist.damping = 5;
        joint->setTwistLimit(twist);
        PxJointLimitCone cone(0.4f, 0.4f);
        cone.stiffness = 50;
        cone.damping = 5;
        joint->setSwingLimit(cone);
        if (row.axis == PxD6Axis::eSWING1)
        {
            joint->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLIMITED);
            joint->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLIMITED);
        }
        else
        {
            joint->setMotion(row.axis, PxD6Motion::eLIMITED);
        }
        for (int i = 0; i < 300; ++i)
        {
            body->addForce(row.force);
            body->addTorque(row.torque);
            engine.step();
        }
        const PxTransform pose = body->getGlobalPose();
        float got;
        if (row.axis == PxD6Axis::eY)
            got = pose.p.y - 1.0f;
        else if (row.axis == PxD6Axis::eTWIST)
            got = 2.0f * std::atan2(pose.q.x, pose.q.w);
        else
            got = 2.0f * std::atan2(pose.q.y, pose.q.w);
        EXPECT_NEAR(got, row.expected, 5e-3f) << row.name;
        EXPECT_LT(body->getLinearVelocity().magnitude() + body->getAngularVelocity().magnitude(), 1e-2f) << row.name << ": at rest";
        joint->release();
    }
}

// A revolute joint's drive turns actor 1 against actor 0 at its velocity within its force
// limit (free spin leaves a faster turn alone), and its limit stops the turn: against the
// wheel's own spin and closed forms.
TEST(PhysicsEngineJoints, RevoluteDrivesAndLimitsTurnTheWheel)
{
    struct Row
    {
        const char* name;
        bool wheelFirst; // the wheel as actor 0, the world as actor 1
        PxReal driveVelocity, forceLimit, startSpin;
        bool freeSpin, limited;
        PxReal expectedSpin; // the wheel's spin about world X after 1 s (NaN: see the angle)
        PxReal expectedAngle;
    } rows[] = {
        {"driven", false, 3.0f, 1e30f, 0.0f, false, false, 3.0f, NAN},
        {"driven, actors the other way", true, 3.0f, 1e30f, 0.0f, false, false, -3.0f, NAN},
        {"force limited: τ t / I", false, 30.0f, 0.02f, 0.0f, false, false, 0.02f / 0.004f * 1.0f, NAN},
        {"faster than the drive, free spin", false, 3.0f, 1e30f, 6.0f, true, false, 6.0f, NAN},
        {"faster than the drive, braked", false, 3.0f, 1e30f, 6.0f, false, false, 3.0f, NAN},
        {"stopped by the upper limit", false, 3.0f, 1e30f, 0.0f, false, true, 0.0f, 0.8f},
        {"stopped by the lower limit", false, -3.0f, 1e30f, 0.0f, false, true, 0.0f, -0.2f},
    };
    for (const Row& row : rows)
    {
        Engine engine;
        engine.scene->setGravity(PxVec3(0, 0, 0));
        PxRigidDynamic* wheel = Ball(engine, 1.0f, 0.1f, PxTransform(PxVec3(0, 1, 0)));
        wheel->setSleepThreshold(0);
        wheel->setMaxAngularVelocity(100);
        wheel->setAngularVelocity(PxVec3(row.startSpin, 0, 0));
        PxRevoluteJoint* joint = row.wheelFirst
                                     ? PxRevoluteJointCreate(*engine.physics, wheel, PxTransform(), nullptr, PxTransform(PxVec3(0, 1, 0)))
                                     : PxRevoluteJointCreate(*engine.physics, nullptr, PxTransform(PxVec3(0, 1, 0)), wheel, PxTransform());
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->is<PxRevoluteJoint>(), joint);
        joint->setDriveVelocity(row.driveVelocity);
        joint->setDriveForceLimit(row.forceLimit);
        joint->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
        joint->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, row.freeSpin);
        joint->setLimit(PxJointAngularLimitPair(-0.2f, 0.8f));
        joint->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, row.limited);
        for (int i = 0; i < 60; ++i)
            engine.step();
        const PxVec3 spin = wheel->getAngularVelocity();
        EXPECT_NEAR(spin.y, 0.0f, 1e-3f) << row.name << ": it turns about X alone";
        EXPECT_NEAR(spin.z, 0.0f, 1e-3f) << row.name;
        if (std::isnan(row.expectedAngle))
        {
            EXPECT_NEAR(spin.x, row.expectedSpin, 0.02f * std::fabs(row.expectedSpin)) << row.name;
            EXPECT_NEAR(joint->getVelocity(), row.wheelFirst ? -spin.x : spin.x, 1e-4f) << row.name;
        }
        else
        {
            // The wheel's own turn about X, from its pose.
            const PxQuat q = wheel->getGlobalPose().q;
            const float turn = 2.0f * std::atan2(q.x, q.w);
            EXPECT_NEAR(turn, row.expectedAngle, 0.03f) << row.name;
            EXPECT_NEAR(joint->getAngle(), turn, 1e-4f) << row.name;
        }
        joint->release();
    }
}

// A distance joint: a rope (the maximum) and a rod (both limits) against ODE's fixed-distance
// ball joint, the minimum pushing back, the tolerance leaving a small excess alone, and the
// spring hanging a body at k·x = m·g past its maximum.
TEST(PhysicsEngineJoints, DistanceJointsKeepTheirRange)
{
    const PxVec3 pivot(0, 3, 0);
    {
        // A rod of length 1 swinging from 0.6 rad: both limits at 1, beside ODE's.
        Engine engine;
        const PxVec3 start = pivot + PxVec3(std::sin(0.6f), -std::cos(0.6f), 0);
        PxRigidDynamic* ball = Ball(engine, 1.0f, 0.1f, PxTransform(start));
        PxDistanceJoint* rod = PxDistanceJointCreate(*engine.physics, nullptr, PxTransform(pivot), ball, PxTransform());
        ASSERT_NE(rod, nullptr);
        EXPECT_EQ(rod->getDistanceJointFlags(), PxDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED));
        rod->setMinDistance(1.0f);
        rod->setMaxDistance(1.0f);
        rod->setTolerance(0.0f);
        rod->setDistanceJointFlag(PxDistanceJointFlag::eMIN_DISTANCE_ENABLED, true);
        OdeJoints ode;
        dBodyID peer = ode.sphere(1.0, 0.1, start.x, start.y, start.z);
        dJointID ball2 = dJointCreateDBall(ode.world, nullptr);
        dJointAttach(ball2, peer, nullptr);
        dJointSetDBallAnchor1(ball2, start.x, start.y, start.z);
        dJointSetDBallAnchor2(ball2, pivot.x, pivot.y, pivot.z);
        float worst = 0;
        for (int i = 0; i < 120; ++i)
        {
            engine.step();
            ode.step();
            worst = std::max(worst, std::fabs(rod->getDistance() - 1.0f));
        }
        EXPECT_LT(worst, 5e-3f);
        const PxVec3 p = ball->getGlobalPose().p;
        const dReal* q = dBodyGetPosition(peer);
        EXPECT_NEAR(p.x, q[0], 2e-2f);
        EXPECT_NEAR(p.y, q[1], 2e-2f);
        rod->release();
    }
    struct Row
    {
        const char* name;
        PxU16 flags;
        float minDistance, maxDistance, tolerance, stiffness, damping;
        PxVec3 gravity, startOffset, startVelocity;
        float expected; // the distance after 3 s
        float within = 1e-2f;
    } rows[] = {
        {"rope: falls until taut", 2, 0, 1, 0, 0, 0, PxVec3(0, -9.81f, 0), PxVec3(0.3f, -0.2f, 0), PxVec3(), 1.0f},
        {"rope: slack within it stays", 2, 0, 1, 0, 0, 0, PxVec3(), PxVec3(0.5f, 0, 0), PxVec3(), 0.5f},
        {"minimum: pushed in, stops", 4, 0.6f, 0, 0, 0, 0, PxVec3(), PxVec3(1, 0, 0), PxVec3(-1, 0, 0), 0.6f},
        {"tolerance: a small excess is left", 2, 0, 1, 0.05f, 0, 0, PxVec3(), PxVec3(1.03f, 0, 0), PxVec3(), 1.03f},
        {"spring: hangs at m g / k past the maximum", 10, 0, 1, 0, 50, 4, PxVec3(0, -9.81f, 0), PxVec3(0, -1, 0), PxVec3(),
         1.0f + 9.81f / 50},
        // Far stiffer than the step could follow explicitly (ω·dt = 5): still m g / k.
        {"stiff spring", 10, 0, 1, 0, 9e4f, 600, PxVec3(0, -9.81f, 0), PxVec3(0, -1, 0), PxVec3(), 1.0f + 9.81f / 9e4f, 2e-4f},
    };
    for (const Row& row : rows)
    {
        Engine engine;
        engine.scene->setGravity(row.gravity);
        PxRigidDynamic* ball = Ball(engine, 1.0f, 0.1f, PxTransform(pivot + row.startOffset));
        ball->setSleepThreshold(0);
        ball->setLinearVelocity(row.startVelocity);
        PxDistanceJoint* joint = PxDistanceJointCreate(*engine.physics, ball, PxTransform(), nullptr, PxTransform(pivot));
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->is<PxDistanceJoint>(), joint);
        joint->setDistanceJointFlags(PxDistanceJointFlags(row.flags));
        joint->setMinDistance(row.minDistance);
        joint->setMaxDistance(row.maxDistance);
        joint->setTolerance(row.tolerance);
        joint->setStiffness(row.stiffness);
        joint->setDamping(row.damping);
        for (int i = 0; i < 180; ++i)
            engine.step();
        const float distance = (ball->getGlobalPose().p - pivot).magnitude();
        EXPECT_NEAR(distance, row.expected, row.within) << row.name;
        EXPECT_NEAR(joint->getDistance(), distance, 1e-5f) << row.name;
        joint->release();
    }
}

// Both swings limited: the arm's tilt stays inside the ellipse of the two half-angles in every
// direction (Bullet's per-axis limits alone would let the corners of their box through).
TEST(PhysicsEngineJoints, SwingsStayInsideTheirEllipticCone)
{
    const float yAngle = 30.0f * kPi / 180, zAngle = 60.0f * kPi / 180;
    for (float direction : {0.0f, 30.0f, 45.0f, 60.0f, 90.0f, 135.0f, 200.0f})
    {
        Engine engine;
        engine.scene->setGravity(PxVec3(0, 0, 0));
        // A rod of length 1 hanging from its end at the pivot (a limb, as the callers make them).
        const PxVec3 pivot(0, 2, 0);
        PxRigidDynamic* ball = engine.physics->createRigidDynamic(PxTransform(pivot + PxVec3(0.5f, 0, 0)));
        ball->createShape(PxBoxGeometry(0.5f, 0.05f, 0.05f), *engine.material);
        ball->setMass(1.0f);
        ball->setMassSpaceInertiaTensor(PxVec3(0.005f / 3, 0.2525f / 3, 0.2525f / 3));
        ball->setAngularDamping(0);
        ball->setSleepThreshold(0);
        engine.scene->addActor(*ball);
        PxD6Joint* joint = PxD6JointCreate(*engine.physics, nullptr, PxTransform(pivot), ball, PxTransform(PxVec3(-0.5f, 0, 0)));
        ASSERT_NE(joint, nullptr);
        joint->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLIMITED);
        joint->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLIMITED);
        joint->setSwingLimit(PxJointLimitCone(yAngle, zAngle));
        // Turned about an axis of the Y-Z plane: the arm (along X) tilts towards the ellipse.
        const float phi = direction * kPi / 180;
        const PxVec3 omega = PxVec3(0, std::cos(phi), std::sin(phi)) * 1.5f;
        ball->setAngularVelocity(omega);
        ball->setLinearVelocity(omega.cross(PxVec3(0.5f, 0, 0)));
        float widest = 0;
        for (int i = 0; i < 120; ++i)
        {
            engine.step();
            // The tilt of the arm, from the ball's pose: angle and axis, then the ellipse's
            // measure of its two components.
            const PxVec3 arm = ball->getGlobalPose().q.rotate(PxVec3(1, 0, 0));
            const float angle = std::acos(std::max(-1.0f, std::min(1.0f, arm.x)));
            const PxVec3 axis = PxVec3(1, 0, 0).cross(arm).getNormalized();
            const float y = angle * axis.y / yAngle, z = angle * axis.z / zAngle;
            widest = std::max(widest, y * y + z * z);
        }
        EXPECT_GT(widest, 0.9f) << direction << ": the arm reaches the cone";
        EXPECT_LT(widest, 1.1f) << direction << ": and stays inside it";
        joint->release();
    }
}

// Drives: a position drive settles on its target like the damped oscillator it stands for, a
// velocity drive (damping only) reaches its target velocity as 1 − e^(−c t / m).
TEST(PhysicsEngineJoints, DrivesSettleOnTheirTargets)
{
    struct Row
    {
        float stiffness, damping, target, targetVelocity;
    } rows[] = {{40.0f, 8.0f, 1.0f, 0.0f}, {100.0f, 10.0f, -0.5f, 0.0f}, {0.0f, 5.0f, 0.0f, 2.0f}};
    for (const Row& row : rows)
    {
        Engine engine;
        engine.scene->setGravity(PxVec3(0, 0, 0));
        const float mass = 2.0f;
        PxRigidDynamic* body = Ball(engine, mass, 0.2f, PxTransform(PxVec3(0, 1, 0)));
        // Slow near the end of its settling, it must not fall asleep short of the target.
        body->setSleepThreshold(0);
        PxD6Joint* joint = PxD6JointCreate(*engine.physics, nullptr, PxTransform(PxVec3(0, 1, 0)), body, PxTransform());
        ASSERT_NE(joint, nullptr);
        joint->setMotion(PxD6Axis::eX, PxD6Motion::eFREE);
        joint->setDrive(PxD6Drive::eX, PxD6JointDrive(row.stiffness, row.damping, 3.4028235e38f));
        joint->setDrivePosition(PxTransform(PxVec3(row.target, 0, 0)));
        joint->setDriveVelocity(PxVec3(row.targetVelocity, 0, 0), PxVec3());
        float worst = 0;
        for (int i = 1; i <= 300; ++i)
        {
            engine.step();
            const double t = i * kDt;
            double expected;
            float got;
            if (row.stiffness > 0)
            {
                // Under-damped from rest at 0: x = T (1 − e^(−ζωt) (cos ωd t + ζω/ωd sin ωd t)).
                const double w = std::sqrt(row.stiffness / mass), zeta = row.damping / (2 * std::sqrt(row.stiffness * mass));
                const double wd = w * std::sqrt(1 - zeta * zeta);
                expected = row.target * (1 - std::exp(-zeta * w * t) * (std::cos(wd * t) + zeta * w / wd * std::sin(wd * t)));
                got = body->getGlobalPose().p.x;
            }
            else
            {
                expected = row.targetVelocity * (1 - std::exp(-row.damping * t / mass));
                got = body->getLinearVelocity().x;
            }
            worst = std::max(worst, static_cast<float>(std::fabs(got - expected)));
        }
        const float scale = std::fabs(row.target) + std::fabs(row.targetVelocity);
        EXPECT_LT(worst, 0.06f * scale) << row.stiffness << " " << row.damping;
        if (row.stiffness > 0)
            EXPECT_NEAR(body->getGlobalPose().p.x, row.target, 2e-3f * scale);
        else
            EXPECT_NEAR(body->getLinearVelocity().x, row.targetVelocity, 2e-3f * scale);
        EXPECT_NEAR(body->getGlobalPose().p.y, 1.0f, 1e-3f) << "the locked axes hold";
        joint->release();
    }
}

// Drives beyond the damped oscillator: a stiff one reaches its target within a step or two and
// stays, a force limit caps the push (constant acceleration F / m), a soft one under gravity
// sags by m g / k, and the rotation drives (twist, slerp) turn frame 1 onto the target.
TEST(PhysicsEngineJoints, DrivesKeepTheirLimitsAndTurnOntoTheirTargets)
{
    const float mass = 2.0f;
    struct Row
    {
        const char* name;
        PxD6Drive::Enum drive;
        PxD6JointDrive settings;
        PxTransform target;
        PxVec3 gravity;
        int steps;
        // After the steps: the position of frame 1 against frame 0, and its rotation.
        PxVec3 position;
        PxQuat rotation;
        float tolerance;
    } rows[] = {
        {"stiff", PxD6Drive::eX, PxD6JointDrive(1e7f, 1e4f, 3.4028235e38f), PxTransform(PxVec3(0.7f, 0, 0)), PxVec3(), 10,
         PxVec3(0.7f, 0, 0), PxQuat(), 1e-3f},
        // 1 N on 2 kg from rest: x = ¼ t², 0.25 after 1 s, however stiff.
        {"force limited", PxD6Drive::eX, PxD6JointDrive(1e5f, 0, 1.0f), PxTransform(PxVec3(10, 0, 0)), PxVec3(), 60,
         PxVec3(0.25f * (60 * 61) / 3600.0f, 0, 0), PxQuat(), 5e-3f},
        {"soft under gravity", PxD6Drive::eY, PxD6JointDrive(200, 40, 3.4028235e38f), PxTransform(), PxVec3(0, -9.81f, 0), 300,
         PxVec3(0, -mass * 9.81f / 200, 0), PxQuat(), 2e-3f},
        {"twist", PxD6Drive::eTWIST, PxD6JointDrive(50, 5, 3.4028235e38f), PxTransform(PxQuat(0.6f, PxVec3(1, 0, 0))), PxVec3(), 300,
         PxVec3(), PxQuat(0.6f, PxVec3(1, 0, 0)), 2e-3f},
        {"slerp about a slanted axis", PxD6Drive::eSLERP, PxD6JointDrive(50, 5, 3.4028235e38f),
         PxTransform(PxQuat(0.9f, PxVec3(1, 2, -2).getNormalized())), PxVec3(), 300, PxVec3(),
         PxQuat(0.9f, PxVec3(1, 2, -2).getNormalized()), 2e-3f},
    };
    for (const Row& row : rows)
    {
        Engine engine;
        engine.scene->setGravity(row.gravity);
        PxRigidDynamic* body = Ball(engine, mass, 0.3f, PxTransform(PxVec3(0, 1, 0)));
        body->setSleepThreshold(0);
        PxD6Joint* joint = PxD6JointCreate(*engine.physics, nullptr, PxTransform(PxVec3(0, 1, 0)), body, PxTransform());
        ASSERT_NE(joint, nullptr);
        const bool linear = row.drive <= PxD6Drive::eZ;
        if (linear)
            joint->setMotion(static_cast<PxD6Axis::Enum>(row.drive), PxD6Motion::eFREE);
        else
            for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
                joint->setMotion(axis, PxD6Motion::eFREE);
        joint->setDrive(row.drive, row.settings);
        joint->setDrivePosition(row.target);
        for (int i = 0; i < row.steps; ++i)
            engine.step();
        const PxTransform pose = body->getGlobalPose();
        EXPECT_NEAR((pose.p - PxVec3(0, 1, 0) - row.position).magnitude(), 0.0f, row.tolerance) << row.name;
        const PxQuat q = pose.q;
        const float dot = std::fabs(q.x * row.rotation.x + q.y * row.rotation.y + q.z * row.rotation.z + q.w * row.rotation.w);
        EXPECT_NEAR(2.0f * std::acos(std::min(1.0f, dot)), 0.0f, 10 * row.tolerance) << row.name << ": turned onto the target";
        if (row.drive == PxD6Drive::eTWIST)
        {
            EXPECT_NEAR(joint->getTwist(), 0.6f, 1e-2f);
        }
        joint->release();
    }
}

// A fixed joint holds a 10 kg body against gravity with the force ODE's fixed joint measures;
// past its break force or torque it breaks: reported once at the fetch (never by the step),
// flagged broken, the force that broke it kept, the body let go.
TEST(PhysicsEngineJoints, FixedJointsHoldAndBreakAtTheirLimits)
{
    struct Row
    {
        const char* name;
        float breakForce, breakTorque;
        float armX; // the body's centre from the joint point along X: a rod of twice that length
        bool breaks;
    } rows[] = {
        {"holds", 3.4028235e38f, 3.4028235e38f, 0.0f, false},           {"breaks by force", 50.0f, 3.4028235e38f, 0.0f, true},
        {"force below the limit", 150.0f, 3.4028235e38f, 0.0f, false},  {"breaks by torque", 3.4028235e38f, 50.0f, 1.0f, true},
        {"torque below the limit", 3.4028235e38f, 150.0f, 1.0f, false},
    };
    for (const Row& row : rows)
    {
        Engine engine;
        ManualDispatcher manual;
        PxSceneDesc desc(engine.physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.filterShader = SolveAllShader;
        desc.cpuDispatcher = &manual;
        PxScene* scene = engine.physics->createScene(desc);
        Breaks breaks;
        scene->setSimulationEventCallback(&breaks);
        const PxVec3 anchor(0, 2, 0);
        // A ball at the joint, or a rod reaching from the joint point to twice the arm.
        const PxVec3 half = row.armX > 0 ? PxVec3(row.armX, 0.1f, 0.1f) : PxVec3(0.2f, 0.2f, 0.2f);
        const PxVec3 inertia(10.0f / 3 * (half.y * half.y + half.z * half.z), 10.0f / 3 * (half.x * half.x + half.z * half.z),
                             10.0f / 3 * (half.x * half.x + half.y * half.y));
        PxRigidDynamic* body = engine.physics->createRigidDynamic(PxTransform(anchor + PxVec3(row.armX, 0, 0)));
        body->createShape(PxBoxGeometry(half), *engine.material);
        body->setMass(10.0f);
        body->setMassSpaceInertiaTensor(inertia);
        scene->addActor(*body);
        PxFixedJoint* joint = PxFixedJointCreate(*engine.physics, body, PxTransform(PxVec3(-row.armX, 0, 0)), nullptr, PxTransform(anchor));
        ASSERT_NE(joint, nullptr);
        joint->setBreakForce(row.breakForce, row.breakTorque);
        joint->userData = &breaks;

        OdeJoints ode;
        dBodyID peer = ode.sphere(10.0, 0.2, row.armX, 2, 0);
        dMass m;
        dMassSetBoxTotal(&m, 10.0, 2 * half.x, 2 * half.y, 2 * half.z);
        dBodySetMass(peer, &m);
        dJointID fixed = dJointCreateFixed(ode.world, nullptr);
        dJointAttach(fixed, peer, nullptr);
        dJointSetFixed(fixed);
        dJointFeedback feedback;
        dJointSetFeedback(fixed, &feedback);

        int brokenAt = -1;
        for (int i = 0; i < 60; ++i)
        {
            scene->simulate(kDt);
            manual.runAll();
            EXPECT_TRUE(breaks.broken.empty()) << row.name << ": the step reports nothing";
            scene->fetchResults(true);
            ode.step();
            if (!breaks.broken.empty())
            {
                EXPECT_EQ(brokenAt, -1) << row.name << ": reported once";
                brokenAt = i;
                ASSERT_EQ(breaks.broken.size(), 1u);
                const PxConstraintInfo& info = breaks.broken[0];
                EXPECT_EQ(info.type, PxConstraintExtIDs::eJOINT);
                EXPECT_EQ(info.externalReference, static_cast<PxJoint*>(joint));
                EXPECT_EQ(info.constraint, joint->getConstraint());
                EXPECT_EQ(static_cast<PxJoint*>(info.externalReference)->userData, &breaks);
                breaks.broken.clear();
            }
            if (i == 30 && brokenAt < 0)
            {
                // Held: the force against gravity and, with the arm, its moment about the point.
                PxVec3 force, torque;
                joint->getConstraint()->getForce(force, torque);
                EXPECT_NEAR(force.y, 98.1f, 0.5f) << row.name;
                EXPECT_NEAR(force.y, feedback.f1[1], 0.5f) << row.name;
                EXPECT_NEAR(force.x, 0.0f, 0.5f) << row.name;
                EXPECT_NEAR(torque.magnitude(), 98.1f * row.armX, 0.5f) << row.name;
                EXPECT_NEAR((body->getGlobalPose().p - (anchor + PxVec3(row.armX, 0, 0))).magnitude(), 0.0f, 2e-3f) << row.name;
            }
        }
        EXPECT_EQ(brokenAt >= 0, row.breaks) << row.name;
        EXPECT_EQ(joint->getConstraintFlags().isSet(PxConstraintFlag::eBROKEN), row.breaks) << row.name;
        if (row.breaks)
        {
            EXPECT_EQ(brokenAt, 0) << row.name << ": the first step's load breaks it";
            // The force that broke it stays readable: the break message carries its length.
            PxVec3 force, torque;
            joint->getConstraint()->getForce(force, torque);
            EXPECT_NEAR(force.magnitude(), 98.1f, 1.0f) << row.name;
            EXPECT_LT(body->getGlobalPose().p.y, 2.0f - 0.5f * 9.81f * 0.9f) << row.name << ": it falls free after the break";
            // A broken joint keeps its flag.
            joint->setConstraintFlags(PxConstraintFlags());
            EXPECT_TRUE(joint->getConstraintFlags().isSet(PxConstraintFlag::eBROKEN));
        }
        joint->release();
        body->release();
        scene->release();
    }
}

// The calls every joint shares: actors and frames read back, refused input, the actors'
// collision switched by eCOLLISION_ENABLED, scene membership and a released actor.
TEST(PhysicsEngineJoints, CommonCallsFollowTheActors)
{
    auto contactsFlag = [](PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData, PxPairFlags& flags, const void*,
                           PxU32) {
        flags = PxPairFlags(static_cast<PxU16>(0x401 | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS));
        return PxFilterFlags();
    };
    Engine engine(0, contactsFlag);
    Engine& reporting = engine;
    Breaks events;
    engine.scene->setSimulationEventCallback(&events);
    // Two overlapping balls, welded in place: they push apart only with collision enabled.
    for (bool collide : {false, true})
    {
        events.contacts = 0;
        reporting.scene->setGravity(PxVec3(0, 0, 0));
        PxRigidDynamic* a = reporting.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 5, 0)));
        PxRigidDynamic* b = reporting.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0.6f, 5, 0)));
        // A step first, so that the pair (and its contact) exists when the joint comes.
        reporting.step();
        for (PxRigidDynamic* body : {a, b})
        {
            body->setLinearVelocity(PxVec3(0, 0, 0));
            body->setAngularVelocity(PxVec3(0, 0, 0));
        }
        const PxVec3 pa = a->getGlobalPose().p, pb = b->getGlobalPose().p, middle = (pa + pb) * 0.5f;
        const float startGap = pb.x - pa.x;
        ASSERT_LT(startGap, 0.95f);
        PxD6Joint* joint = PxD6JointCreate(*reporting.physics, a, PxTransform(middle - pa), b, PxTransform(middle - pb));
        ASSERT_NE(joint, nullptr);
        joint->setMotion(PxD6Axis::eX, PxD6Motion::eFREE);
        joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, collide);
        events.contacts = 0;
        for (int i = 0; i < 30; ++i)
            reporting.step();
        const float gap = b->getGlobalPose().p.x - a->getGlobalPose().p.x;
        if (collide)
        {
            EXPECT_GT(events.contacts, 0u);
            EXPECT_GT(gap, 0.95f) << "the contact pushes them apart along the free axis";
        }
        else
        {
            EXPECT_EQ(events.contacts, 0u) << "jointed actors do not collide";
            EXPECT_NEAR(gap, startGap, 1e-3f);
        }
        joint->release();
        a->release();
        b->release();
    }

    engine.scene->setGravity(PxVec3(0, -9.81f, 0));
    PxRigidDynamic* body = engine.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 5, 0)), nullptr, false);
    PxRigidStatic* post = engine.addStatic(PxBoxGeometry(0.1f, 0.1f, 0.1f), PxTransform(PxVec3(0, 6, 0)));
    const PxTransform frame0(PxVec3(0, 0.5f, 0), PxQuat(0.3f, PxVec3(0, 0, 1)));
    const PxTransform frame1(PxVec3(0, -0.5f, 0), PxQuat(0.3f, PxVec3(0, 0, 1)));
    PxFixedJoint* joint = PxFixedJointCreate(*engine.physics, body, frame0, post, frame1);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->getConcreteType(), PxJointConcreteType::eFIXED);
    EXPECT_EQ(joint->is<PxFixedJoint>(), joint);
    EXPECT_EQ(joint->is<PxD6Joint>(), nullptr);
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    joint->getActors(actor0, actor1);
    EXPECT_EQ(actor0, body);
    EXPECT_EQ(actor1, post);
    EXPECT_EQ(joint->getLocalPose(PxJointActorIndex::eACTOR0).p, frame0.p);
    EXPECT_EQ(joint->getLocalPose(PxJointActorIndex::eACTOR1).q, frame1.q);
    EXPECT_EQ(joint->getScene(), nullptr) << "the body is not in a scene yet";

    // Refused input leaves everything as it was.
    struct Bad
    {
        const char* name;
        void (*call)(PxFixedJoint&, PxRigidActor*);
    } bad[] = {
        {"two nulls", [](PxFixedJoint& j, PxRigidActor*) { j.setActors(nullptr, nullptr); }},
        {"the same actor twice", [](PxFixedJoint& j, PxRigidActor* a) { j.setActors(a, a); }},
        {"a NaN frame", [](PxFixedJoint& j, PxRigidActor*) { j.setLocalPose(PxJointActorIndex::eACTOR0, PxTransform(PxVec3(NAN, 0, 0))); }},
        {"a negative break force", [](PxFixedJoint& j, PxRigidActor*) { j.setBreakForce(-1, 1); }},
        {"a NaN mass scale", [](PxFixedJoint& j, PxRigidActor*) { j.setInvMassScale0(NAN); }},
    };
    for (const Bad& b : bad)
    {
        engine.errors.clear();
        b.call(*joint, body);
        EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 1) << b.name;
    }
    joint->getActors(actor0, actor1);
    EXPECT_EQ(actor0, body);
    EXPECT_EQ(joint->getLocalPose(PxJointActorIndex::eACTOR0).p, frame0.p);
    EXPECT_EQ(joint->getInvMassScale0(), 1.0f);
    EXPECT_EQ(PxFixedJointCreate(*engine.physics, nullptr, PxTransform(), nullptr, PxTransform()), nullptr);

    // Added to the scene, the body hangs from the post in its frames' relation; the joint
    // holds it while the post stands, and lets go when the post's simulation is disabled.
    engine.scene->addActor(*body);
    EXPECT_EQ(joint->getScene(), engine.scene);
    for (int i = 0; i < 30; ++i)
        engine.step();
    EXPECT_NEAR(body->getGlobalPose().p.y, 5.0f, 2e-3f);
    post->setActorFlag(PxActorFlag::eDISABLE_SIMULATION, true);
    EXPECT_EQ(joint->getScene(), nullptr);
    for (int i = 0; i < 30; ++i)
        engine.step();
    EXPECT_LT(body->getGlobalPose().p.y, 4.0f);
    post->setActorFlag(PxActorFlag::eDISABLE_SIMULATION, false);
    EXPECT_EQ(joint->getScene(), engine.scene);

    // Releasing an actor breaks its joints without a report and empties its slot.
    events.broken.clear();
    post->release();
    engine.step();
    EXPECT_TRUE(events.broken.empty());
    EXPECT_TRUE(joint->getConstraintFlags().isSet(PxConstraintFlag::eBROKEN));
    joint->getActors(actor0, actor1);
    EXPECT_EQ(actor0, body);
    EXPECT_EQ(actor1, nullptr);
    joint->release();
}

// Every kind, attached and stepped, gives back all it took: joints released before their
// actors, after them (broken by the release), and after their scene.
TEST(PhysicsEngineJoints, JointsGiveBackAllTheyTook)
{
    enum class Order
    {
        JointsFirst,
        ActorsFirst,
        SceneFirst
    };
    for (Order order : {Order::JointsFirst, Order::ActorsFirst, Order::SceneFirst})
    {
        const bool actorsFirst = order == Order::ActorsFirst;
        CountingAllocator allocator;
        RecordingErrors errors;
        ThreadDispatcher dispatcher(0);
        PxFoundation* foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
        PxPhysics* physics = PxCreateBasePhysics(kPxPhysicsVersion, *foundation, PxTolerancesScale());
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.filterShader = SolveAllShader;
        desc.cpuDispatcher = &dispatcher;
        PxScene* scene = physics->createScene(desc);
        PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0);
        PxRigidDynamic* bodies[2];
        for (int i = 0; i < 2; ++i)
        {
            bodies[i] = physics->createRigidDynamic(PxTransform(PxVec3(3.0f * i, 5, 0)));
            bodies[i]->createShape(PxSphereGeometry(0.5f), *material);
            scene->addActor(*bodies[i]);
        }
        std::vector<PxJoint*> joints = {
            PxD6JointCreate(*physics, bodies[0], PxTransform(), bodies[1], PxTransform()),
            PxFixedJointCreate(*physics, bodies[0], PxTransform(), bodies[1], PxTransform()),
            PxRevoluteJointCreate(*physics, bodies[0], PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0))),
            PxDistanceJointCreate(*physics, nullptr, PxTransform(), bodies[1], PxTransform()),
        };
        PxD6Joint* d6 = joints[0]->is<PxD6Joint>();
        ASSERT_NE(d6, nullptr);
        d6->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLIMITED);
        d6->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLIMITED);
        d6->setDrive(PxD6Drive::eX, PxD6JointDrive(10, 1, 5));
        for (int i = 0; i < 5; ++i)
        {
            scene->simulate(kDt);
            scene->fetchResults(true);
        }
        PxSimulationStatistics stats;
        scene->getSimulationStatistics(stats);
        EXPECT_EQ(stats.nbActiveConstraints, 4u) << "the joints of awake bodies";
        if (order == Order::SceneFirst)
            scene->release();
        if (actorsFirst)
        {
            for (PxRigidDynamic* body : bodies)
                body->release();
        }
        for (PxJoint* j : joints)
        {
            ASSERT_NE(j, nullptr);
            EXPECT_EQ(j->getScene(), order == Order::JointsFirst ? scene : nullptr);
            j->release();
        }
        if (!actorsFirst)
        {
            for (PxRigidDynamic* body : bodies)
                body->release();
        }
        if (order != Order::SceneFirst)
            scene->release();
        physics->release();
        foundation->release();
        EXPECT_EQ(allocator.live.load(), 0) << static_cast<int>(order);
        EXPECT_TRUE(errors.codes.empty()) << static_cast<int>(order);
    }
}

} // namespace MORIX_TEST_LOCAL

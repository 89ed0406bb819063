// The gear joint: its bodies taken from the joints it couples, the constant fixed at creation, a
// ratio change, the unscaled warm start, convergence, refused kinds, gears destroyed before the
// joints they couple, its dump and the world's dump order, and a wheel geared to a sliding box
// beside Box2D 2.4.1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/DistanceJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/GearJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/PrismaticJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/RevoluteJoint.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TwoWorlds.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::PeerLimits;
using test::Piece;
using test::TestWorld;
using test::TwoWorlds;

constexpr float kDt = 1.0f / 60.0f;

// A wheel (radius 0.5) hinged at (-2, 0) and a unit box sliding on a vertical axis at (2, 0),
// both on a static ground, geared with ratio 2.
struct GearRig
{
    explicit GearRig(b2Vec2 gravity = b2Vec2(0.0f, 0.0f)) : world(gravity)
    {
        ground = world.Body(b2_staticBody);
        wheel = world.Body(b2_dynamicBody, b2Vec2(-2.0f, 0.0f));
        TestWorld::Attach(wheel, test::Circle(0.5f));
        box = world.Body(b2_dynamicBody, b2Vec2(2.0f, 0.0f));
        TestWorld::Attach(box, test::Box(0.5f, 0.5f));
        b2RevoluteJointDef revoluteDef;
        revoluteDef.Initialize(ground, wheel, b2Vec2(-2.0f, 0.0f));
        revolute = static_cast<b2RevoluteJoint*>(world->CreateJoint(&revoluteDef));
        b2PrismaticJointDef prismaticDef;
        prismaticDef.Initialize(ground, box, b2Vec2(2.0f, 0.0f), b2Vec2(0.0f, 1.0f));
        prismatic = static_cast<b2PrismaticJoint*>(world->CreateJoint(&prismaticDef));
        def.joint1 = revolute;
        def.joint2 = prismatic;
        def.ratio = 2.0f;
    }
    b2GearJoint* Create() { return static_cast<b2GearJoint*>(world->CreateJoint(&def)); }
    float Coordinates(float ratio) const { return revolute->GetJointAngle() + ratio * prismatic->GetJointTranslation(); }
    void Step() { world->Step(kDt, 8, 3); }
    TestWorld world;
    b2Body* ground;
    b2Body* wheel;
    b2Body* box;
    b2RevoluteJoint* revolute;
    b2PrismaticJoint* prismatic;
    b2GearJointDef def;
};

TEST(Physics2DGearJoint, TakesItsBodiesAndConstantFromTheCoupledJoints)
{
    GearRig rig;
    // The box already slid 0.5 up and the wheel turned 0.25 when the gear is made.
    rig.box->SetTransform(b2Vec2(2.0f, 0.5f), 0.0f);
    rig.wheel->SetTransform(b2Vec2(-2.0f, 0.0f), 0.25f);
    // The def's bodies are replaced by those of the coupled joints.
    rig.def.bodyA = rig.ground;
    rig.def.bodyB = rig.ground;
    b2GearJoint* gear = rig.Create();
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->GetBodyA(), rig.wheel);
    EXPECT_EQ(gear->GetBodyB(), rig.box);
    EXPECT_EQ(gear->m_bodyC, rig.ground);
    EXPECT_EQ(gear->m_bodyD, rig.ground);
    EXPECT_EQ(gear->m_typeA, e_revoluteJoint);
    EXPECT_EQ(gear->m_typeB, e_prismaticJoint);
    EXPECT_EQ(gear->m_localAxisC, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(gear->m_localAxisD, b2Vec2(0.0f, 1.0f));
    EXPECT_FLOAT_EQ(gear->m_constant, 0.25f + 2.0f * 0.5f);
    // Linked into the lists of the wheel and the box, not of the ground.
    EXPECT_EQ(rig.wheel->GetJointList()->joint, gear);
    EXPECT_EQ(rig.box->GetJointList()->joint, gear);
    for (b2JointEdge* edge = rig.ground->GetJointList(); edge != nullptr; edge = edge->next)
        EXPECT_NE(edge->joint, gear);
    EXPECT_EQ(gear->GetAnchorA(), b2Vec2(-2.0f, 0.0f));
    EXPECT_EQ(gear->GetAnchorB(), b2Vec2(2.0f, 0.5f));
    // A new ratio is stored only: it wakes nothing.
    rig.wheel->SetAwake(false);
    rig.box->SetAwake(false);
    gear->SetRatio(3.0f);
    EXPECT_FALSE(rig.wheel->IsAwake());
    EXPECT_FALSE(rig.box->IsAwake());
}

TEST(Physics2DGearJoint, HoldsTheConstantAndANewRatioKeepsTheOldOne)
{
    struct Row
    {
        const char* name;
        float newRatio;
    };
    const Row rows[] = {{"ratio kept", 2.0f}, {"ratio changed to 3", 3.0f}, {"ratio changed to -1", -1.0f}};
    for (const Row& row : rows)
    {
        GearRig rig;
        rig.box->SetTransform(b2Vec2(2.0f, 0.5f), 0.0f);
        b2GearJoint* gear = rig.Create();
        // Spun and pushed against the gear.
        rig.wheel->SetAngularVelocity(3.0f);
        rig.box->SetLinearVelocity(b2Vec2(0.0f, 2.0f));
        gear->SetRatio(row.newRatio);
        EXPECT_EQ(gear->GetRatio(), row.newRatio) << row.name;
        EXPECT_FLOAT_EQ(gear->m_constant, 1.0f) << row.name;
        for (int32_t step = 0; step < 60; ++step)
            rig.Step();
        EXPECT_NEAR(rig.Coordinates(row.newRatio), 1.0f, 1e-3f) << row.name;
        EXPECT_FLOAT_EQ(gear->m_constant, 1.0f) << row.name;
    }
}

TEST(Physics2DGearJoint, WarmStartsUnscaledAcrossAStepLengthChange)
{
    for (const bool warmStarting : {true, false})
    {
        GearRig rig;
        b2GearJoint* gear = rig.Create();
        b2Body* bodies[3] = {rig.ground, rig.wheel, rig.box};
        b2Position positions[3];
        b2Velocity velocities[3];
        for (int32_t i = 0; i < 3; ++i)
        {
            bodies[i]->m_islandIndex = i;
            positions[i] = b2Position{bodies[i]->m_sweep.c, bodies[i]->m_sweep.a};
            velocities[i] = b2Velocity{b2Vec2(0.0f, 0.0f), 0.0f};
        }
        b2SolverData data;
        // Half the previous step's length.
        data.step = b2TimeStep{kDt / 2.0f, 2.0f / kDt, 0.5f, 8, 3, warmStarting};
        data.positions = positions;
        data.velocities = velocities;
        gear->m_impulse = 2.0f;
        gear->InitVelocityConstraints(data);
        EXPECT_EQ(gear->m_impulse, warmStarting ? 2.0f : 0.0f) << warmStarting;
        // The wheel turns by its inverse inertia times the whole impulse (JwA = 1); the box is
        // pushed along the axis by its inverse mass times the ratio and the impulse.
        const float wheelTurn = warmStarting ? rig.wheel->m_invI * 2.0f : 0.0f;
        EXPECT_FLOAT_EQ(velocities[1].w, wheelTurn) << warmStarting;
        EXPECT_FLOAT_EQ(velocities[2].v.y, warmStarting ? rig.box->m_invMass * 2.0f * 2.0f : 0.0f) << warmStarting;
        EXPECT_EQ(velocities[0].v, b2Vec2(0.0f, 0.0f)) << warmStarting;
        // The reactions: the impulse along side 1's Jacobians (a revolute side has no linear one).
        EXPECT_EQ(gear->GetReactionForce(60.0f), b2Vec2(0.0f, 0.0f)) << warmStarting;
        EXPECT_FLOAT_EQ(gear->GetReactionTorque(60.0f), warmStarting ? 120.0f : 0.0f) << warmStarting;

        // Always converged, even far off its constant; the correction still moves towards it.
        positions[2].c.y = 1.0f;
        const float before = std::fabs((positions[1].a - 0.0f) + 2.0f * positions[2].c.y - gear->m_constant);
        EXPECT_TRUE(gear->SolvePositionConstraints(data)) << warmStarting;
        const float after = std::fabs((positions[1].a - 0.0f) + 2.0f * positions[2].c.y - gear->m_constant);
        EXPECT_LT(after, 0.01f * before) << warmStarting;
    }
}

TEST(Physics2DGearJoint, RefusesJointsItCannotCouple)
{
    GearRig rig;
    b2DistanceJointDef distanceDef;
    distanceDef.Initialize(rig.ground, rig.wheel, b2Vec2(0.0f, 0.0f), b2Vec2(-2.0f, 0.0f));
    b2Joint* distance1 = rig.world->CreateJoint(&distanceDef);
    distanceDef.Initialize(rig.ground, rig.box, b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    b2Joint* distance2 = rig.world->CreateJoint(&distanceDef);
    struct Row
    {
        const char* name;
        b2Joint* joint1;
        b2Joint* joint2;
    };
    const Row rows[] = {
        {"two distance joints", distance1, distance2},
        {"revolute and distance", rig.revolute, distance2},
        {"distance and prismatic", distance1, rig.prismatic},
        {"no second joint", rig.revolute, nullptr},
    };
    for (const Row& row : rows)
    {
        b2GearJointDef def;
        def.joint1 = row.joint1;
        def.joint2 = row.joint2;
        b2BlockAllocator allocator;
        EXPECT_EQ(b2Joint::Create(&def, &allocator), nullptr) << row.name;
        EXPECT_EQ(allocator.GetChunkCount(), 0) << row.name;
        EXPECT_EQ(rig.world->CreateJoint(&def), nullptr) << row.name;
        EXPECT_EQ(rig.world->GetJointCount(), 4) << row.name;
    }
}

// Names each joint the world destroys on its own, in order.
class GoodbyeRecorder : public b2DestructionListener
{
public:
    void SayGoodbye(b2Joint* joint) override { joints.push_back(joint); }
    void SayGoodbye(b2Fixture* fixture) override { (void)fixture; }
    std::vector<b2Joint*> joints;
};

TEST(Physics2DGearJoint, GoesBeforeTheJointsItCouples)
{
    {
        // Destroying the revolute joint takes the gear first.
        GearRig rig;
        GoodbyeRecorder recorder;
        rig.world->SetDestructionListener(&recorder);
        b2GearJoint* gear = rig.Create();
        rig.world->DestroyJoint(rig.revolute);
        EXPECT_EQ(recorder.joints, std::vector<b2Joint*>{gear});
        EXPECT_EQ(rig.world->GetJointCount(), 1);
        EXPECT_EQ(rig.world->GetJointList(), rig.prismatic);
        EXPECT_EQ(rig.box->GetJointList()->joint, rig.prismatic);
        EXPECT_EQ(rig.wheel->GetJointList(), nullptr);
        // What is left still steps (ASan sees any read of the freed gear).
        rig.Step();
    }
    {
        // Destroying the ground takes the prismatic joint, its gear, then the revolute joint.
        GearRig rig;
        GoodbyeRecorder recorder;
        rig.world->SetDestructionListener(&recorder);
        b2GearJoint* gear = rig.Create();
        rig.world->DestroyBody(rig.ground);
        const std::vector<b2Joint*> expected = {rig.prismatic, gear, rig.revolute};
        EXPECT_EQ(recorder.joints, expected);
        EXPECT_EQ(rig.world->GetJointCount(), 0);
        EXPECT_EQ(rig.wheel->GetJointList(), nullptr);
        EXPECT_EQ(rig.box->GetJointList(), nullptr);
        rig.Step();
    }
    {
        // Destroying the wheel: the gear sits at the head of its list and goes first.
        GearRig rig;
        GoodbyeRecorder recorder;
        rig.world->SetDestructionListener(&recorder);
        b2GearJoint* gear = rig.Create();
        rig.world->DestroyBody(rig.wheel);
        const std::vector<b2Joint*> expected = {gear, rig.revolute};
        EXPECT_EQ(recorder.joints, expected);
        EXPECT_EQ(rig.world->GetJointCount(), 1);
        rig.Step();
    }
}

TEST(Physics2DGearJoint, DumpAndWorldDumpOrder)
{
    GearRig rig;
    b2GearJoint* gear = rig.Create();
    rig.def.ratio = -0.5f;
    rig.def.collideConnected = true;
    // Joint list, newest first: the second gear, the gear, the prismatic, the revolute joint.
    b2GearJoint* second = rig.Create();
    testing::internal::CaptureStdout();
    rig.world->Dump();
    const std::string dump = testing::internal::GetCapturedStdout();
    // Bodies are numbered newest first too: box 0, wheel 1, ground 2.
    const std::string gearLines = "{\n"
                                  "  b2GearJointDef jd;\n"
                                  "  jd.bodyA = bodies[1];\n"
                                  "  jd.bodyB = bodies[0];\n"
                                  "  jd.collideConnected = bool(0);\n"
                                  "  jd.joint1 = joints[3];\n"
                                  "  jd.joint2 = joints[2];\n"
                                  "  jd.ratio = 2.000000000000000e+00f;\n"
                                  "  joints[1] = m_world->CreateJoint(&jd);\n"
                                  "}\n";
    const std::string secondLines = "{\n"
                                    "  b2GearJointDef jd;\n"
                                    "  jd.bodyA = bodies[1];\n"
                                    "  jd.bodyB = bodies[0];\n"
                                    "  jd.collideConnected = bool(1);\n"
                                    "  jd.joint1 = joints[3];\n"
                                    "  jd.joint2 = joints[2];\n"
                                    "  jd.ratio = -5.000000000000000e-01f;\n"
                                    "  joints[0] = m_world->CreateJoint(&jd);\n"
                                    "}\n";
    const size_t prismaticAt = dump.find("  joints[2] = m_world->CreateJoint(&jd);\n");
    const size_t revoluteAt = dump.find("  joints[3] = m_world->CreateJoint(&jd);\n");
    const size_t secondAt = dump.find(secondLines);
    const size_t gearAt = dump.find(gearLines);
    ASSERT_NE(prismaticAt, std::string::npos);
    ASSERT_NE(revoluteAt, std::string::npos);
    ASSERT_NE(secondAt, std::string::npos) << dump;
    ASSERT_NE(gearAt, std::string::npos) << dump;
    // The gears come after every other joint, in list order among themselves.
    EXPECT_LT(prismaticAt, secondAt);
    EXPECT_LT(revoluteAt, secondAt);
    EXPECT_LT(secondAt, gearAt);
    (void)gear;
    (void)second;
}

TEST(Physics2DGearJointPeer, GearedJointsHoldTheirConstantAsThePeers)
{
    struct Row
    {
        const char* name;
        // Which of the three joints (0 the wheel's revolute, 1 the box's prismatic, 2 the
        // pendulum's revolute) the gear couples first and second.
        int32_t joint1, joint2;
        // How far the coupled coordinates may stray from the constant: the peer's own drift
        // under a swinging bar reaches some 1e-3 in two seconds.
        float tolerance;
    };
    const Row rows[] = {
        {"revolute then prismatic", 0, 1, 1e-4f},
        {"prismatic then revolute", 1, 0, 1e-4f},
        {"revolute then revolute", 2, 0, 1e-4f},
        {"prismatic then a swinging revolute", 1, 2, 1e-2f},
    };
    for (const Row& row : rows)
    {
        PeerLimits limits;
        TwoWorlds worlds;
        worlds.Add(test::Ground(b2Vec2(0.25f, 0.25f), b2Vec2(0.0f, 5.0f)));
        Piece wheel;
        wheel.circle = true;
        wheel.size = b2Vec2(0.5f, 0.5f);
        wheel.position = b2Vec2(-2.0f, 0.0f);
        worlds.Add(wheel);
        Piece box;
        box.position = b2Vec2(2.0f, 0.0f);
        worlds.Add(box);
        // A bar hinged off its centre, so that its joint moves its centre of mass.
        Piece bar;
        bar.size = b2Vec2(0.75f, 0.125f);
        bar.position = b2Vec2(-5.0f, 0.0f);
        worlds.Add(bar);

        b2Joint* joints[3];
        b2RevoluteJointDef revoluteDef;
        revoluteDef.Initialize(worlds.bodies[0], worlds.bodies[1], b2Vec2(-2.0f, 0.0f));
        joints[0] = worlds.ours.CreateJoint(&revoluteDef);
        b2PrismaticJointDef prismaticDef;
        prismaticDef.Initialize(worlds.bodies[0], worlds.bodies[2], b2Vec2(2.0f, 0.0f), b2Vec2(0.0f, 1.0f));
        joints[1] = worlds.ours.CreateJoint(&prismaticDef);
        revoluteDef.Initialize(worlds.bodies[0], worlds.bodies[3], b2Vec2(-5.5f, 0.0f));
        joints[2] = worlds.ours.CreateJoint(&revoluteDef);
        int32_t peerJoints[3];
        peerJoints[0] = worlds.peer.AddRevoluteJoint(peer::RevoluteJointRecord{0, 1, {-2.0f, 0.0f}, false, 0.0f, 0.0f, false, 0.0f, 0.0f});
        peerJoints[1] = worlds.peer.AddPrismaticJoint(peer::PrismaticJointRecord{0, 2, {2.0f, 0.0f}, {0.0f, 1.0f}, false, 0.0f, 0.0f, false, 0.0f, 0.0f});
        peerJoints[2] = worlds.peer.AddRevoluteJoint(peer::RevoluteJointRecord{0, 3, {-5.5f, 0.0f}, false, 0.0f, 0.0f, false, 0.0f, 0.0f});

        b2GearJointDef gearDef;
        gearDef.joint1 = joints[row.joint1];
        gearDef.joint2 = joints[row.joint2];
        gearDef.ratio = 2.0f;
        ASSERT_NE(worlds.ours.CreateJoint(&gearDef), nullptr) << row.name;
        worlds.peer.AddGearJoint(peer::GearJointRecord{peerJoints[row.joint1], peerJoints[row.joint2], 2.0f});

        auto coordinate = [&](int32_t joint) {
            if (joints[joint]->GetType() == e_revoluteJoint)
                return static_cast<b2RevoluteJoint*>(joints[joint])->GetJointAngle();
            return static_cast<b2PrismaticJoint*>(joints[joint])->GetJointTranslation();
        };
        float moved = 0.0f;
        for (int32_t step = 0; step < 120; ++step)
        {
            worlds.Step();
            const float theirs = worlds.peer.JointCoordinate(peerJoints[row.joint1]) + 2.0f * worlds.peer.JointCoordinate(peerJoints[row.joint2]);
            const float ours = coordinate(row.joint1) + 2.0f * coordinate(row.joint2);
            ASSERT_NEAR(theirs, 0.0f, row.tolerance) << row.name << " " << step;
            ASSERT_NEAR(ours, 0.0f, row.tolerance) << row.name << " " << step;
            ASSERT_NEAR(ours, theirs, 1e-4f) << row.name << " " << step;
            ASSERT_NEAR(coordinate(row.joint2), worlds.peer.JointCoordinate(peerJoints[row.joint2]), 1e-3f) << row.name << " " << step;
            moved = std::fmax(moved, std::fabs(coordinate(row.joint2)));
        }
        // The coupled joints really moved.
        EXPECT_GT(moved, 0.5f) << row.name;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

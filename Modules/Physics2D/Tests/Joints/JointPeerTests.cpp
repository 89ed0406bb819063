// Joint components against Box2D 2.4.1 built directly from the same numbers: the poses the
// player's world reaches through the components follow the peer's.
#include "Modules/Physics2D/Joints/SliderJoint2D.h"
#include "Modules/Physics2D/Joints/SpringJoint2D.h"
#include "Modules/Physics2D/Joints/TargetJoint2D.h"
#include "Modules/Physics2D/Joints/WheelJoint2D.h"
#include "Modules/Physics2D/Joints/ZezuzOriro2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Physics2D/Bodies/CircleCollider2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"
#include "Modules/Physics2D/Solver/Tests/PeerRecords.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using JointPeerTest = test::Physics2DSceneTest;

Quaternionf AboutZ(float radians) { return Quaternionf(0.0f, 0.0f, std::sin(0.5f * radians), std::cos(0.5f * radians)); }

// The peer's static stand-in for the world's ground body, far from the scene.
peer::WorldBody PeerPivot()
{
    peer::WorldBody pivot{};
    pivot.shape = test::ToPeer(test::Circle(0.1f));
    pivot.type = 0;
    pivot.position = peer::Vec{0.0f, 50.0f};
    pivot.allowSleep = true;
    return pivot;
}

// A dynamic peer body of mass 1 (the components' default) with the collider's default friction.
peer::WorldBody PeerUnitMass(const peer::Shape& shape, float area, peer::Vec position, float angle = 0.0f)
{
    peer::WorldBody body{};
    body.shape = shape;
    body.type = 2;
    body.position = position;
    body.angle = angle;
    body.density = 1.0f / area;
    body.friction = 0.4f;
    body.allowSleep = true;
    return body;
}

// As many peer steps as the player's fixed-step loop has taken up to now (the first at time 0;
// a frame may run two when the clock's rounding gives it).
void CatchUp(peer::World& peerWorld, int& peerSteps, float lastStepTime, float fixedStep)
{
    const int steps = int(std::lround(double(lastStepTime) / double(fixedStep))) + 1;
    for (; peerSteps < steps; ++peerSteps)
        peerWorld.Step(fixedStep, 8, 3);
}

// Ten bars of 1 x 0.25 in a row from the origin, each hinged to the one before at its left
// end (the first to the ground), fall under gravity for 2 s.
TEST_F(JointPeerTest, AHingeChainFallsAsThePeersDoes)
{
    constexpr int kLinks = 10;
    const Vector2f gravity = settings->GetGravity();
    peer::World peerWorld(peer::Vec{gravity.x, gravity.y});
    // The peer's ground: a static body far from the chain.
    peer::WorldBody pivot{};
    pivot.shape = test::ToPeer(test::Circle(0.1f));
    pivot.type = 0;
    pivot.position = peer::Vec{0.0f, 50.0f};
    pivot.allowSleep = true;
    peerWorld.AddBody(pivot);

    std::vector<Rigidbody2D*> links;
    for (int i = 0; i < kLinks; ++i)
    {
        GameObject* link = MakeGameObject("Link", Vector3f(0.5f + float(i), 0.0f, 0.0f));
        Rigidbody2D* rigidbody = AddRigidbody(*link);
        rigidbody->SetAngularDrag(0.0f);
        AddBox(*link)->SetSize(Vector2f(1.0f, 0.25f));
        ZezuzOriro2D* hinge = static_cast<ZezuzOriro2D*>(AddComponent(*link, ZezuzOriro2D::GetStaticTypeRecord()));
        hinge->SetAnchor(Vector2f(-0.5f, 0.0f));
        if (i > 0)
            hinge->SetConnectedBody(links.back()->GetInstanceID());
        ASSERT_NE(hinge->GetSolverJoint(), nullptr);
        links.push_back(rigidbody);

        // The component's mass is 1 whatever the area: density 4 on the 0.25 of the bar.
        peer::WorldBody bar{};
        bar.shape = test::ToPeer(test::Box(0.5f, 0.125f));
        bar.type = 2;
        bar.position = peer::Vec{0.5f + float(i), 0.0f};
        bar.density = 4.0f;
        bar.friction = 0.4f;
        bar.allowSleep = true;
        const int32_t body = peerWorld.AddBody(bar);
        peerWorld.AddRevoluteJoint(
            peer::RevoluteJointRecord{i == 0 ? 0 : body - 1, body, {float(i), 0.0f}, false, 0.0f, 0.0f, false, 0.0f, 0.0f});
    }
    ASSERT_NEAR(links[0]->GetBody()->GetMass(), 1.0f, 1e-6f);
    // The peer takes as many steps as the player's fixed-step loop did (the first at time 0; a
    // frame may run two when the clock's rounding gives it).
    int peerSteps = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        RunFrame();
        const int steps = int(std::lround(world->GetLastStepTime() / double(kFixedStep))) + 1;
        for (; peerSteps < steps; ++peerSteps)
            peerWorld.Step(kFixedStep, 8, 3);
        for (int i = 0; i < kLinks; ++i)
        {
            const peer::BodyState state = peerWorld.State(i + 1);
            const b2Body* body = links[i]->GetBody();
            ASSERT_NEAR(body->GetPosition().x, state.position.x, 1e-3f) << "frame " << frame << " link " << i;
            ASSERT_NEAR(body->GetPosition().y, state.position.y, 1e-3f) << "frame " << frame << " link " << i;
            ASSERT_NEAR(body->GetAngle(), state.angle, 1e-3f) << "frame " << frame << " link " << i;
        }
    }
    EXPECT_GE(peerSteps, 100) << "2 s of fixed steps";
    // The chain has swung well away from its start.
    EXPECT_LT(links.back()->GetBody()->GetPosition().y, -3.0f);
}
// A box hung from the ground by a spring of rest length 2, let go 3 below its anchor: it
// bounces as Box2D 2.4.1's spring of the same frequency and damping (whose stiffness is worked
// out differently, hence 2 %).
TEST_F(JointPeerTest, ASpringBouncesAsThePeersDoes)
{
    const Vector2f gravity = settings->GetGravity();
    peer::World peerWorld(peer::Vec{gravity.x, gravity.y});
    peer::WorldBody pivot{};
    pivot.shape = test::ToPeer(test::Circle(0.1f));
    pivot.type = 0;
    pivot.position = peer::Vec{0.0f, 50.0f};
    pivot.allowSleep = true;
    peerWorld.AddBody(pivot);
    peer::WorldBody box{};
    box.shape = test::ToPeer(test::Box(0.5f, 0.5f));
    box.type = 2;
    box.position = peer::Vec{0.0f, -3.0f};
    box.density = 1.0f;
    box.friction = 0.4f;
    box.allowSleep = true;
    peerWorld.AddBody(box);
    peerWorld.AddDistanceJoint(peer::DistanceJointRecord{0, 1, {0.0f, 0.0f}, {0.0f, -3.0f}, 2.0f, 0.0f, 1000.0f, 2.0f, 0.1f, false});

    GameObject* hanging = MakeGameObject("Hanging", Vector3f(0.0f, -3.0f, 0.0f));
    Rigidbody2D* rigidbody = AddRigidbody(*hanging);
    rigidbody->SetAngularDrag(0.0f);
    AddBox(*hanging);
    SpringJoint2D* spring = static_cast<SpringJoint2D*>(AddComponent(*hanging, SpringJoint2D::GetStaticTypeRecord()));
    spring->SetAutoConfigureDistance(false);
    spring->SetDistance(2.0f);
    spring->SetFrequency(2.0f);
    spring->SetDampingRatio(0.1f);
    ASSERT_NE(spring->GetSolverJoint(), nullptr);

    int peerSteps = 0;
    float lowest = 0.0f;
    float highest = -10.0f;
    for (int frame = 0; frame < 100; ++frame)
    {
        RunFrame();
        const int steps = int(std::lround(world->GetLastStepTime() / double(kFixedStep))) + 1;
        for (; peerSteps < steps; ++peerSteps)
            peerWorld.Step(kFixedStep, 8, 3);
        const float y = rigidbody->GetBody()->GetPosition().y;
        const float peerY = peerWorld.State(1).position.y;
        ASSERT_NEAR(y, peerY, 0.02f * std::fabs(peerY)) << "frame " << frame;
        lowest = std::fmin(lowest, y);
        highest = std::fmax(highest, y);
    }
    // It really bounced: up past the rest length and back.
    EXPECT_GT(highest, -2.2f);
    EXPECT_LT(lowest, -2.9f);
}

// A box on a slider from the ground along 30 degrees, driven up the incline against gravity by
// its motor (at its force limit for the first 0.65 s, then at its speed) until the translation
// limit stops it (near 1.4 s), for 2 s.
TEST_F(JointPeerTest, ASliderMotorDrivesToItsLimitAsThePeersDoes)
{
    const Vector2f gravity = settings->GetGravity();
    peer::World peerWorld(peer::Vec{gravity.x, gravity.y});
    peerWorld.AddBody(PeerPivot());
    peerWorld.AddBody(PeerUnitMass(test::ToPeer(test::Box(0.5f, 0.5f)), 1.0f, peer::Vec{0.0f, 0.0f}));
    const float axisAngle = 30.0f * kPhysics2DDegreesToRadians;
    // The own body is the solver's first: a translation that grows moves the ground away from
    // the box along the axis, so the negative speed drives the box up the incline.
    peerWorld.AddPrismaticJoint(peer::PrismaticJointRecord{1, 0, {0.0f, 0.0f}, {std::cos(axisAngle), std::sin(axisAngle)}, true, -2.2f, 1.0f,
                                                           true, -2.0f, 8.0f});

    GameObject* sliding = MakeGameObject("Sliding");
    Rigidbody2D* rigidbody = AddRigidbody(*sliding);
    rigidbody->SetAngularDrag(0.0f);
    AddBox(*sliding);
    SliderJoint2D* slider = static_cast<SliderJoint2D*>(AddComponent(*sliding, SliderJoint2D::GetStaticTypeRecord()));
    slider->SetAutoConfigureAngle(false);
    slider->SetAngle(30.0f);
    JointTranslationLimits2D limits;
    limits.lowerTranslation = -2.2f;
    limits.upperTranslation = 1.0f;
    slider->SetLimits(limits);
    slider->SetUseLimits(true);
    JointMotor2D motor;
    motor.motorSpeed = -2.0f;
    motor.maximumMotorForce = 8.0f;
    slider->SetMotor(motor);
    slider->SetUseMotor(true);
    ASSERT_NE(slider->GetSolverJoint(), nullptr);

    // Up to the limit the poses follow the peer's within 1e-3; at the limit, which 2.4.1 solves by
    // separate lower and upper impulses, within 0.01 as the translation at rest.
    int peerSteps = 0;
    int framesAtLimit = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        RunFrame();
        CatchUp(peerWorld, peerSteps, world->GetLastStepTime(), kFixedStep);
        const peer::BodyState state = peerWorld.State(1);
        const b2Body* body = rigidbody->GetBody();
        const bool atLimit = peerWorld.JointCoordinate(0) < -2.2f + 0.05f;
        framesAtLimit += atLimit ? 1 : 0;
        const float tolerance = atLimit ? 0.01f : 1e-3f;
        ASSERT_NEAR(body->GetPosition().x, state.position.x, tolerance) << "frame " << frame;
        ASSERT_NEAR(body->GetPosition().y, state.position.y, tolerance) << "frame " << frame;
        ASSERT_NEAR(body->GetAngle(), state.angle, 1e-3f) << "frame " << frame;
        ASSERT_NEAR(slider->GetJointTranslation(), peerWorld.JointCoordinate(0), tolerance) << "frame " << frame;
    }
    EXPECT_GE(peerSteps, 100) << "2 s of fixed steps";
    EXPECT_GT(framesAtLimit, 20);
    // It climbed to the limit: 2.2 along the axis from the start.
    EXPECT_NEAR(rigidbody->GetBody()->GetPosition().x, 2.2f * std::cos(axisAngle), 0.01f);
    EXPECT_NEAR(slider->GetJointTranslation(), -2.2f, 0.01f);
}

// A car (a chassis of 2.4 x 0.5 on two wheels of radius 0.4, sprung at 4 Hz and driven by the
// rear motor) dropped onto a slope rising at 0.15 rad, climbing it for 2 s.
TEST_F(JointPeerTest, AWheelCarClimbsASlopeAsThePeersDoes)
{
    const float slope = 0.15f;
    const b2Rot along(slope);
    // A point given along the slope and across it.
    const auto onSlope = [&](float u, float v) { return b2Mul(along, b2Vec2(u, v)); };
    const float radius = 0.4f;
    const float wheelArea = b2_pi * radius * radius;
    const float motorSpeed = -360.0f;
    const float maxTorque = 10.0f;

    GameObject* ground = MakeGameObject("Slope", Vector3f(0.0f, 0.0f, 0.0f), AboutZ(slope));
    Rigidbody2D* groundBody = AddRigidbody(*ground, kRigidbodyType2DStatic);
    AddBox(*ground)->SetSize(Vector2f(40.0f, 1.0f));
    const b2Vec2 chassisAt = onSlope(0.0f, 0.5f + radius + 0.3f + 0.6f);
    GameObject* chassis = MakeGameObject("Chassis", Vector3f(chassisAt.x, chassisAt.y, 0.0f), AboutZ(slope));
    Rigidbody2D* chassisBody = AddRigidbody(*chassis);
    chassisBody->SetAngularDrag(0.0f);
    AddBox(*chassis)->SetSize(Vector2f(2.4f, 0.5f));
    std::vector<Rigidbody2D*> wheels;
    for (float u : {-1.0f, 1.0f})
    {
        const b2Vec2 at = onSlope(u, 0.5f + radius + 0.3f);
        GameObject* wheel = MakeGameObject("Wheel", Vector3f(at.x, at.y, 0.0f));
        Rigidbody2D* wheelBody = AddRigidbody(*wheel);
        wheelBody->SetAngularDrag(0.0f);
        // Continuous against the slope as 2.4.1 is for every body, so that the landing is the same.
        wheelBody->SetCollisionDetectionMode(kCollisionDetectionMode2DContinuous);
        static_cast<CircleCollider2D*>(AddComponent(*wheel, CircleCollider2D::GetStaticTypeRecord()))->SetRadius(radius);
        wheels.push_back(wheelBody);
    }
    for (int i = 0; i < 2; ++i)
    {
        WheelJoint2D* joint = static_cast<WheelJoint2D*>(AddComponent(*chassis, WheelJoint2D::GetStaticTypeRecord()));
        joint->SetAutoConfigureConnectedAnchor(false);
        joint->SetAnchor(Vector2f(i == 0 ? -1.0f : 1.0f, -0.6f));
        joint->SetConnectedAnchor(Vector2f(0.0f, 0.0f));
        JointSuspension2D suspension;
        suspension.frequency = 4.0f;
        suspension.dampingRatio = 0.7f;
        suspension.angle = 90.0f;
        joint->SetSuspension(suspension);
        JointMotor2D motor;
        motor.motorSpeed = motorSpeed;
        motor.maximumMotorForce = maxTorque;
        joint->SetMotor(motor);
        joint->SetUseMotor(i == 0);
        joint->SetConnectedBody(wheels[size_t(i)]->GetInstanceID());
        ASSERT_NE(joint->GetSolverJoint(), nullptr);
    }

    // The peer from the same numbers, body by body in the same order (so that the contacts
    // come in the same order); the slope's angle as the world took it from the rotation.
    const Vector2f gravity = settings->GetGravity();
    peer::World peerWorld(peer::Vec{gravity.x, gravity.y});
    peer::WorldBody slab{};
    slab.shape = test::ToPeer(test::Box(20.0f, 0.5f));
    slab.type = 0;
    slab.angle = groundBody->GetBody()->GetAngle();
    slab.friction = 0.4f;
    slab.allowSleep = true;
    peerWorld.AddBody(slab);
    peerWorld.AddBody(PeerUnitMass(test::ToPeer(test::Box(1.2f, 0.25f)), 2.4f * 0.5f, test::ToPeer(chassisAt), chassisBody->GetBody()->GetAngle()));
    for (Rigidbody2D* wheel : wheels)
    {
        peer::WorldBody body = PeerUnitMass(test::ToPeer(test::Circle(radius)), wheelArea, test::ToPeer(wheel->GetBody()->GetPosition()));
        body.bullet = true;
        peerWorld.AddBody(body);
    }
    // The solver springs the wheel with the mass along the axis seen at the joint, rotation of the
    // chassis included: 1 / (1/mA + 1/mB + (rA x axis)^2 / IA), rA x axis = 1 at both wheels.
    // 2.4.1 takes b2LinearStiffness's mA mB / (mA + mB) = 0.5: the peer gets the frequency and
    // ratio that give it the same stiffness and damping.
    const float chassisInertia = (2.4f * 2.4f + 0.5f * 0.5f) / 12.0f;
    const float springMass = 1.0f / (1.0f + 1.0f + 1.0f / chassisInertia);
    const float springScale = std::sqrt(springMass / 0.5f);
    const b2Vec2 axis = onSlope(0.0f, 1.0f);
    for (int i = 0; i < 2; ++i)
        peerWorld.AddWheelJoint(peer::WheelJointRecord{1, 2 + i, test::ToPeer(wheels[size_t(i)]->GetBody()->GetPosition()), test::ToPeer(axis), i == 0,
                                                       motorSpeed * kPhysics2DDegreesToRadians, maxTorque, 4.0f * springScale, 0.7f * springScale});

    // Every pose within 1e-3 of the peer's, and the driven wheel's speed.
    const Rigidbody2D* bodies[] = {chassisBody, wheels[0], wheels[1]};
    int peerSteps = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        RunFrame();
        CatchUp(peerWorld, peerSteps, world->GetLastStepTime(), kFixedStep);
        for (int i = 0; i < 3; ++i)
        {
            const peer::BodyState state = peerWorld.State(1 + i);
            const b2Body* body = bodies[i]->GetBody();
            ASSERT_NEAR(body->GetPosition().x, state.position.x, 1e-3f) << "frame " << frame << " body " << i;
            ASSERT_NEAR(body->GetPosition().y, state.position.y, 1e-3f) << "frame " << frame << " body " << i;
            ASSERT_NEAR(body->GetAngle(), state.angle, 1e-3f) << "frame " << frame << " body " << i;
        }
        ASSERT_NEAR(wheels[0]->GetBody()->GetAngularVelocity(), peerWorld.State(2).angularVelocity, 1e-3f) << "frame " << frame;
    }
    EXPECT_GE(peerSteps, 100) << "2 s of fixed steps";
    // The driven wheel turns at the motor's speed.
    EXPECT_NEAR(wheels[0]->GetBody()->GetAngularVelocity(), motorSpeed * kPhysics2DDegreesToRadians, 1e-3f);
    // The car landed and drove up the slope.
    const b2Vec2 travelled = b2MulT(along, chassisBody->GetBody()->GetPosition() - chassisAt);
    EXPECT_GT(travelled.x, 0.5f);
}

// A box grabbed off its centre by a target joint and dragged through three targets in turn,
// hanging under gravity, for 2 s.
TEST_F(JointPeerTest, ATargetJointDragsABoxAsThePeersDoes)
{
    const Vector2f targets[] = {Vector2f(3.0f, 2.0f), Vector2f(-1.0f, 4.0f), Vector2f(2.0f, -1.0f)};
    const Vector2f grab(0.4f, 0.2f);
    const Vector2f gravity = settings->GetGravity();
    peer::World peerWorld(peer::Vec{gravity.x, gravity.y});
    peerWorld.AddBody(PeerPivot());
    peerWorld.AddBody(PeerUnitMass(test::ToPeer(test::Box(0.5f, 0.5f)), 1.0f, peer::Vec{0.0f, 0.0f}));
    const int32_t peerJoint =
        peerWorld.AddMouseJoint(peer::MouseJointRecord{0, 1, {grab.x, grab.y}, {targets[0].x, targets[0].y}, 100.0f, 5.0f, 0.7f});

    GameObject* dragged = MakeGameObject("Dragged");
    Rigidbody2D* rigidbody = AddRigidbody(*dragged);
    rigidbody->SetAngularDrag(0.0f);
    AddBox(*dragged);
    TargetJoint2D* target = static_cast<TargetJoint2D*>(AddComponent(*dragged, TargetJoint2D::GetStaticTypeRecord()));
    target->SetAutoConfigureTarget(false);
    target->SetAnchor(grab);
    target->SetMaxForce(100.0f);
    target->SetFrequency(5.0f);
    target->SetDampingRatio(0.7f);
    target->SetTarget(targets[0]);
    ASSERT_NE(target->GetSolverJoint(), nullptr);

    int peerSteps = 0;
    float turned = 0.0f;
    // The grabbed point's closest approach to each target while it holds.
    float closest[] = {1e9f, 1e9f, 1e9f};
    for (int frame = 0; frame < 100; ++frame)
    {
        if (frame == 33 || frame == 66)
        {
            const Vector2f next = targets[frame / 33];
            target->SetTarget(next);
            peerWorld.SetMouseTarget(peerJoint, peer::Vec{next.x, next.y});
        }
        RunFrame();
        CatchUp(peerWorld, peerSteps, world->GetLastStepTime(), kFixedStep);
        const peer::BodyState state = peerWorld.State(1);
        const b2Body* body = rigidbody->GetBody();
        ASSERT_NEAR(body->GetPosition().x, state.position.x, 1e-3f) << "frame " << frame;
        ASSERT_NEAR(body->GetPosition().y, state.position.y, 1e-3f) << "frame " << frame;
        ASSERT_NEAR(body->GetAngle(), state.angle, 1e-3f) << "frame " << frame;
        turned = std::fmax(turned, std::fabs(body->GetAngle()));
        const Vector2f& aim = targets[frame / 33 < 3 ? frame / 33 : 2];
        const b2Vec2 held = b2Mul(body->GetTransform(), b2Vec2(grab.x, grab.y));
        float& best = closest[frame / 33 < 3 ? frame / 33 : 2];
        best = std::fmin(best, (held - b2Vec2(aim.x, aim.y)).Length());
    }
    EXPECT_GE(peerSteps, 100) << "2 s of fixed steps";
    // It was dragged to each target in turn, and the off-centre pull swung it round.
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(closest[i], 0.6f) << "target " << i;
    EXPECT_GT(turned, 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// Joint components against Box2D 2.4.1 built directly from the same numbers: the poses the
// player's world reaches through the components follow the peer's.
#include "Modules/Physics2D/Joints/SpringJoint2D.h"
#include "Modules/Physics2D/Joints/ZezuzOriro2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// Whole steps beside Box2D 2.4.1 on the same scenes at 60 Hz with 8 velocity and 3 position
// iterations: free fall, resting, stacking, rolling, bouncing and fast bodies, and where the two
// differ by design.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TwoWorlds.h"
#include "Modules/Physics2D/Solver/Tests/PeerRecords.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::Ground;
using test::kDt;
using test::PeerLimits;
using test::Piece;
using test::TwoWorlds;

TEST(Physics2DStepPeer, BoxFallingFreely)
{
    // The limits are globals, not members of a world. The destructor calls b2ResetTuningValues, so
    // the object has to live as long as the stepping it governs, and a later test starts from the
    // defaults again.
    PeerLimits limits;
    TwoWorlds worlds;
    Piece box;
    box.position = b2Vec2(0.0f, 10.0f);
    box.velocity = b2Vec2(0.3f, 0.0f);
    worlds.Add(box);
    for (int32_t step = 0; step < 60; ++step)
    {
        worlds.Step();
        const peer::BodyState expected = worlds.peer.State(0);
        // Comparing after each step names the step at which the two drift apart, which a single
        // check at the end would hide. Near y = 10 neighbouring floats lie about 9.5e-7 apart, so
        // 1e-6 leaves room for hardly more than one rounding difference.
        EXPECT_NEAR(worlds.bodies[0]->GetPosition().x, expected.position.x, 1e-6f) << step;
        EXPECT_NEAR(worlds.bodies[0]->GetPosition().y, expected.position.y, 1e-6f) << step;
    }
}

TEST(Physics2DStepPeer, BoxDroppedOnGroundTouchesRestsAndSleeps)
{
    // Box2D 2.4.1 runs continuous collision for every dynamic body against static ones; ours
    // only for bullets. As a bullet the box meets the ground in the same step in both; as an
    // ordinary body ours touches one step later (the step after it reached the ground).
    struct Row
    {
        bool bullet;
        // Steps by which our first touch comes after the peer's.
        int32_t touchLag;
    };
    const Row rows[] = {{true, 0}, {false, 1}};
    for (const Row& row : rows)
    {
        PeerLimits limits;
        TwoWorlds worlds;
        worlds.Add(Ground());
        Piece box;
        box.position = b2Vec2(0.0f, 2.0f);
        box.bullet = row.bullet;
        const int32_t index = worlds.Add(box);

        int32_t oursTouch = -1, peerTouch = -1, oursSleep = -1, peerSleep = -1;
        // Runs until both boxes have slept, or for 600 steps, which is 10 s. The "< 0" tests below
        // keep the first step at which each thing happened, since later steps would otherwise
        // overwrite it.
        for (int32_t step = 0; step < 600 && (oursSleep < 0 || peerSleep < 0); ++step)
        {
            worlds.Step();
            bool touching = false;
            // The list also holds contacts whose bounding boxes overlap while the shapes are still
            // apart, so having a contact isn't enough: IsTouching must be asked.
            for (b2Contact* c = worlds.ours.GetContactList(); c != nullptr; c = c->GetNext())
                touching = touching || c->IsTouching();
            if (oursTouch < 0 && touching)
                oursTouch = step;
            if (peerTouch < 0 && worlds.peer.TouchingCount() > 0)
                peerTouch = step;
            if (oursSleep < 0 && !worlds.bodies[size_t(index)]->IsAwake())
                oursSleep = step;
            if (peerSleep < 0 && !worlds.peer.State(index).awake)
                peerSleep = step;
        }
        // Without these two checks a box that touched nothing would pass the bullet row, because
        // -1 equals -1 + 0.
        ASSERT_GE(peerTouch, 0);
        ASSERT_GE(peerSleep, 0);
        EXPECT_EQ(oursTouch, peerTouch + row.touchLag) << row.bullet;
        EXPECT_NEAR(oursSleep, peerSleep, 2) << row.bullet;
        EXPECT_NEAR(worlds.bodies[size_t(index)]->GetPosition().y, worlds.peer.State(index).position.y, 1e-3f) << row.bullet;
        // At rest the two polygon skins meet, less the slop.
        EXPECT_NEAR(worlds.bodies[size_t(index)]->GetPosition().y, 0.5f + 2.0f * b2_polygonRadius - b2_linearSlop, 2e-3f);
    }
}

// Steps both worlds for 300 steps (5 s), then compares the bodies numbered first to first + count
// - 1. Poses are compared only at the end, so the two may settle along different paths as long as
// they arrive at the same rest.
void ExpectSameRestPoses(TwoWorlds& worlds, int32_t first, int32_t count)
{
    for (int32_t step = 0; step < 300; ++step)
        worlds.Step();
    for (int32_t i = first; i < first + count; ++i)
    {
        const peer::BodyState expected = worlds.peer.State(i);
        const b2Body* body = worlds.bodies[size_t(i)];
        EXPECT_NEAR(body->GetPosition().x, expected.position.x, 5e-3f) << i;
        EXPECT_NEAR(body->GetPosition().y, expected.position.y, 5e-3f) << i;
        EXPECT_NEAR(body->GetAngle(), expected.angle, 0.02f) << i;
        // Together with the next check this demands sleep in both worlds: equality alone would
        // also accept two stacks that are still awake.
        EXPECT_EQ(body->IsAwake(), expected.awake) << i;
        EXPECT_FALSE(body->IsAwake()) << i;
    }
}

TEST(Physics2DStepPeer, ColumnOfTenBoxesComesToRest)
{
    PeerLimits limits;
    TwoWorlds worlds;
    worlds.Add(Ground());
    for (int32_t i = 0; i < 10; ++i)
    {
        Piece box;
        // The boxes are 1 high and their centres 1.05 apart, so they start with gaps of 0.05 and
        // the stack has to close up. The tenth starts at 0.5 + 1.05 * 9 = 9.95.
        box.position = b2Vec2(0.0f, 0.5f + 1.05f * float(i));
        worlds.Add(box);
    }
    // Body 0 is the ground, so the boxes are numbers 1 to 10.
    ExpectSameRestPoses(worlds, 1, 10);
}

TEST(Physics2DStepPeer, PyramidOfTenRowsComesToRest)
{
    PeerLimits limits;
    TwoWorlds worlds;
    worlds.Add(Ground());
    int32_t count = 0;
    for (int32_t row = 0; row < 10; ++row)
    {
        // Row r holds 10 - r boxes, which makes 55 in all.
        for (int32_t j = row; j < 10; ++j)
        {
            Piece box;
            // Each row starts 0.5625 further right, half of the 1.125 between neighbours, so a box
            // stands over the gap between two boxes of the row below. The bottom row runs from x =
            // -5 to 5.125.
            box.position = b2Vec2(-5.0f + 0.5625f * float(row) + 1.125f * float(j - row), 0.5f + 1.0f * float(row));
            worlds.Add(box);
            ++count;
        }
    }
    ExpectSameRestPoses(worlds, 1, count);
}

TEST(Physics2DStepPeer, CircleRollsDownASlope)
{
    PeerLimits limits;
    TwoWorlds worlds;
    const float slope = 30.0f / 180.0f * b2_pi;
    // Unit vectors along the slope and out of it. At 30 degrees they are about (0.866, -0.5) and
    // (0.5, 0.866), which matches a ground turned by -slope that falls towards positive x.
    const b2Vec2 down(std::cos(slope), -std::sin(slope));
    const b2Vec2 up(std::sin(slope), std::cos(slope));
    // The centre lies half a thickness below the origin along the normal, so the top face passes
    // through the origin. The ball of radius 0.5, placed at 0.5 * up, therefore starts just
    // touching it there.
    worlds.Add(Ground(b2Vec2(40.0f, 0.5f), -0.5f * up, -slope));
    Piece ball;
    ball.circle = true;
    ball.position = 0.5f * up;
    // A solid disc rolls down 30 degrees without slipping when friction is at least tan 30° / 3,
    // about 0.19, so 0.6 leaves a wide margin.
    ball.friction = 0.6f;
    const int32_t index = worlds.Add(ball);
    for (int32_t step = 0; step < 120; ++step)
        worlds.Step();
    // Projecting the displacement on the slope direction gives the distance rolled. The peer is
    // held to the formula first, about 6.67 units, so two worlds that agree on a wrong motion
    // still fail.
    const float ours = b2Dot(worlds.bodies[size_t(index)]->GetPosition() - ball.position, down);
    const float theirs = b2Dot(test::FromPeer(worlds.peer.State(index).position) - ball.position, down);
    // Rolling without slipping: a = (2/3)·g·sin 30° over 2 s.
    EXPECT_NEAR(theirs, 0.5f * (2.0f / 3.0f) * 5.0f * 4.0f, 0.3f);
    EXPECT_NEAR(ours, theirs, 0.02f * theirs);
}

TEST(Physics2DStepPeer, BouncingCircleReachesTheSameHeights)
{
    PeerLimits limits;
    TwoWorlds worlds;
    worlds.Add(Ground());
    Piece ball;
    ball.circle = true;
    ball.position = b2Vec2(0.0f, 5.0f);
    ball.restitution = 0.5f;
    // Box2D 2.4.1 meets the ground at the time of impact for every dynamic body, ours for
    // bullets: as a bullet both bounce from the same instant.
    ball.bullet = true;
    const int32_t index = worlds.Add(ball);

    // The top of each bounce: where the upward velocity turns.
    std::vector<float> ours, theirs;
    // Starting from zero keeps the first fall from counting as a top: a top needs an upward
    // velocity in the step before.
    float oursPrev = 0.0f, theirsPrev = 0.0f;
    for (int32_t step = 0; step < 300; ++step)
    {
        worlds.Step();
        const float vo = worlds.bodies[size_t(index)]->GetLinearVelocity().y;
        const float vt = worlds.peer.State(index).velocity.y;
        if (oursPrev > 0.0f && vo <= 0.0f)
            ours.push_back(worlds.bodies[size_t(index)]->GetPosition().y);
        if (theirsPrev > 0.0f && vt <= 0.0f)
            theirs.push_back(worlds.peer.State(index).position.y);
        oursPrev = vo;
        theirsPrev = vt;
    }
    // These are asserts because the loop below reads two entries from each list.
    ASSERT_GE(theirs.size(), 2u);
    ASSERT_GE(ours.size(), 2u);
    // The centre falls 4.5 units, from 5 to 0.5, so the first top should lie near 0.5 + 0.25 * 4.5
    // = 1.625.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(ours[i], theirs[i], 0.01f * theirs[i]) << i;
    // Restitution 0.5 keeps a quarter of the drop height above the rest height.
    EXPECT_NEAR(ours[0] - 0.5f, 0.25f * 4.5f, 0.15f);
}

struct FastRow
{
    bool bullet;
    bool oursStops;
    bool peerStops;
};

TEST(Physics2DStepPeer, FastCircleAgainstAThinWall)
{
    // Our per-step limits stay wide here: a fast body really travels 5 units per step.
    const FastRow rows[] = {{true, true, true}, {false, false, true}};
    for (const FastRow& row : rows)
    {
        // Without gravity the ball stays on the x axis, and the wall is the only thing that can
        // hold it back.
        TwoWorlds worlds(b2Vec2(0.0f, 0.0f));
        Piece wall = Ground(b2Vec2(0.05f, 5.0f), b2Vec2(10.0f, 0.0f));
        worlds.Add(wall);
        Piece ball;
        ball.circle = true;
        ball.size = b2Vec2(0.1f, 0.1f);
        ball.position = b2Vec2(0.0f, 0.0f);
        ball.velocity = b2Vec2(300.0f, 0.0f);
        ball.bullet = row.bullet;
        const int32_t index = worlds.Add(ball);
        // At 300 units a second ours covers 5 units a step and reaches the wall after two. The
        // peer, held to 2 units a step, needs about five, so 30 steps are enough for both.
        for (int32_t step = 0; step < 30; ++step)
            worlds.Step();
        // Stopped means that the centre is still short of the wall's middle at x = 10. The ball's
        // radius of 0.1 and the wall's half thickness of 0.05 put a ball held at the near face
        // around x = 9.85.
        const bool oursStopped = worlds.bodies[size_t(index)]->GetPosition().x < 10.0f;
        const bool peerStopped = worlds.peer.State(index).position.x < 10.0f;
        EXPECT_EQ(oursStopped, row.oursStops) << row.bullet;
        EXPECT_EQ(peerStopped, row.peerStops) << row.bullet;
    }
}

TEST(Physics2DStep, OverlappingKinematicBodiesTouchButAreNeverPushed)
{
    test::TestWorld world;
    test::RecordingListener listener;
    world->SetContactListener(&listener);
    b2Body* a = world.Body(b2_kinematicBody, b2Vec2(0.0f, 0.0f));
    b2Body* b = world.Body(b2_kinematicBody, b2Vec2(0.5f, 0.0f));
    test::TestWorld::Attach(a, test::Box(0.5f, 0.5f))->m_userData = const_cast<char*>("a");
    test::TestWorld::Attach(b, test::Box(0.5f, 0.5f))->m_userData = const_cast<char*>("b");
    a->SetLinearVelocity(b2Vec2(0.1f, 0.0f));
    for (int32_t step = 0; step < 30; ++step)
        world->Step(kDt, 8, 3);
    ASSERT_NE(world->GetContactList(), nullptr);
    EXPECT_TRUE(world->GetContactList()->IsTouching());
    EXPECT_EQ(listener.events.front().substr(0, 5), "begin");
    // Thirty steps at 0.1 units a second make 0.05 units, so the contact has not slowed the moving
    // body although it drives further into the other.
    EXPECT_NEAR(a->GetPosition().x, 30.0f * kDt * 0.1f, 1e-5f);
    // Compared exactly: a body with zero velocity that nothing pushes has no reason to change even
    // in the last bit.
    EXPECT_EQ(b->GetPosition().x, 0.5f);
    EXPECT_EQ(b->GetLinearVelocity().x, 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

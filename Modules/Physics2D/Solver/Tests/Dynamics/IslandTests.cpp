// The island: free integration against a NumPy model, the per-step limits, sleeping, write-back
// of finite values only, and the contact impulses it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"
#include "Modules/Physics2D/Solver/Tests/ModelOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TestWorld;

// Overrides the global motion limits for one scope. The destructor resets the tuning values to
// their defaults rather than to what they held before, so an inner scope ending would also cancel
// an outer one. Copying is deleted because a dying copy would reset the limits while the original
// still needs them.
class ScopedLimits
{
public:
    ScopedLimits(float maxTranslation, float maxRotation)
    {
        // Each limit is stored beside its square, and the two must change together, or a test
        // against the square would disagree with the limit then applied.
        b2_maxTranslation = maxTranslation;
        b2_maxTranslationSquared = maxTranslation * maxTranslation;
        b2_maxRotation = maxRotation;
        b2_maxRotationSquared = maxRotation * maxRotation;
    }
    ~ScopedLimits() { b2ResetTuningValues(); }
    ScopedLimits(const ScopedLimits&) = delete;
    ScopedLimits& operator=(const ScopedLimits&) = delete;
};

// The tolerance is absolute up to magnitude 1 and relative above it: an expected 0.01 allows 1e-5,
// an expected 50 allows 5e-4. A NaN result compares false, so it fails.
bool Close(float actual, double expected) { return std::fabs(double(actual) - expected) <= 1e-5 * std::fmax(1.0, std::fabs(expected)); }

TEST(Physics2DIsland, FreeBodyFollowsTheIntegrationModel)
{
    const std::vector<test::ModelRow> rows = test::RunModel("island_model.py");
    int32_t freeRows = 0;
    for (const test::ModelRow& row : rows)
    {
        if (row.name != "free")
            continue;
        ASSERT_EQ(row.values.size(), 16u);
        ++freeRows;
        // Columns 0 to 9 are inputs: time step, linear and angular damping, vertical gravity,
        // velocity x and y, spin, the two motion limits and the step count. Columns 10 to 15 are
        // the expected position, angle, velocity and spin after the last step.
        const std::vector<double>& v = row.values;
        // Lives until the end of the iteration, so the limits hold for all of this row's steps and
        // are reset before the next row.
        const ScopedLimits limits{float(v[7]), float(v[8])};
        TestWorld world(b2Vec2(0.0f, float(v[3])));
        b2Body* body = world.Body(b2_dynamicBody);
        TestWorld::Attach(body, test::Circle(0.5f));
        body->m_linearDamping = float(v[1]);
        body->m_angularDamping = float(v[2]);
        body->SetLinearVelocity(b2Vec2(float(v[4]), float(v[5])));
        body->SetAngularVelocity(float(v[6]));
        for (int32_t step = 0; step < int32_t(v[9]); ++step)
            world->Step(float(v[0]), 8, 3);
        const std::string at = "dt " + std::to_string(v[0]) + " damping " + std::to_string(v[1]) + " v " + std::to_string(v[4]);
        EXPECT_TRUE(Close(body->GetPosition().x, v[10])) << at << ": " << body->GetPosition().x << " vs " << v[10];
        EXPECT_TRUE(Close(body->GetPosition().y, v[11])) << at << ": " << body->GetPosition().y << " vs " << v[11];
        EXPECT_TRUE(Close(body->GetAngle(), v[12])) << at << ": " << body->GetAngle() << " vs " << v[12];
        EXPECT_TRUE(Close(body->GetLinearVelocity().x, v[13])) << at;
        EXPECT_TRUE(Close(body->GetLinearVelocity().y, v[14])) << at;
        EXPECT_TRUE(Close(body->GetAngularVelocity(), v[15])) << at;
    }
    // Without this count, model output that held no "free" rows would pass with nothing compared.
    EXPECT_EQ(freeRows, 4);
}

TEST(Physics2DIsland, SleepsInTheStepTheSleepTimeReachesTheLimit)
{
    const std::vector<test::ModelRow> rows = test::RunModel("island_model.py");
    int32_t sleepRows = 0;
    for (const test::ModelRow& row : rows)
    {
        if (row.name != "sleep")
            continue;
        ++sleepRows;
        const float dt = float(row.values[0]);
        // A zero-based step index, matched with the loop below: a box that fell asleep in the very
        // first timed step would give 0.
        const int32_t expectedStep = int32_t(row.values[2]);
        // A box resting on the ground: its position iterations converge every step.
        TestWorld world;
        TestWorld::Attach(world.Body(b2_staticBody), test::Box(5.0f, 0.5f, b2Vec2(0.0f, -0.5f)));
        // The half height plus both polygon skins, less the slop the position solver leaves as
        // overlap. The box thus starts where the solver wants it and needs no push.
        b2Body* box = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.5f + 2.0f * b2_polygonRadius - b2_linearSlop));
        TestWorld::Attach(box, test::Box(0.5f, 0.5f));
        // A step of zero length finds the contact without moving anything, so the timed steps
        // start with the box already touching.
        world->Step(0.0f, 8, 3);
        int32_t asleepAt = -1;
        // The cap ends the loop if the box never sleeps; asleepAt then stays -1 and the comparison
        // below fails.
        for (int32_t step = 0; step < 200 && asleepAt < 0; ++step)
        {
            world->Step(dt, 8, 3);
            if (!box->IsAwake())
                asleepAt = step;
        }
        EXPECT_EQ(asleepAt, expectedStep) << dt;
        // Exact zeros are expected here because falling asleep clears both the velocity and the
        // timer.
        EXPECT_EQ(box->GetLinearVelocity().y, 0.0f);
        EXPECT_EQ(box->m_sleepTime, 0.0f);
    }
    EXPECT_EQ(sleepRows, 3);
}

TEST(Physics2DIsland, WhatKeepsAnIslandAwake)
{
    struct Row
    {
        const char* name;
        bool boxAllowsSleep;
        bool worldAllowsSleep;
        // With 0 iterations no position pass can report that the island has converged, and an
        // island that has not converged may not sleep.
        int32_t positionIterations;
        bool expectedAsleep;
    };
    const Row rows[] = {
        {"both may sleep", true, true, 3, true},
        {"one body without auto-sleep", false, true, 3, false},
        {"sleep off in the world", true, false, 3, false},
        {"no position iterations", true, true, 0, false},
    };
    for (const Row& row : rows)
    {
        TestWorld world;
        world->SetAllowSleeping(row.worldAllowsSleep);
        TestWorld::Attach(world.Body(b2_staticBody), test::Box(5.0f, 0.5f, b2Vec2(0.0f, -0.5f)));
        // The centres follow one rule: 0.515 is half a box plus 0.015 of skin less slop, and 1.53
        // is one whole box and another 0.015 higher. The stack starts at rest and forms one
        // island.
        b2Body* lower = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.515f));
        b2Body* upper = world.Body(b2_dynamicBody, b2Vec2(0.0f, 1.53f));
        TestWorld::Attach(lower, test::Box(0.5f, 0.5f));
        TestWorld::Attach(upper, test::Box(0.5f, 0.5f));
        // Only the upper box loses the flag, yet both are expected to stay awake, since an island
        // sleeps as a whole.
        if (!row.boxAllowsSleep)
            upper->m_flags &= ~b2Body::e_autoSleepFlag;
        // Three seconds of simulated time, well past Box2D's usual half second of rest before
        // sleep, so a stack still awake was held awake by the row's setting.
        for (int32_t step = 0; step < 180; ++step)
            world->Step(1.0f / 60.0f, 8, row.positionIterations);
        EXPECT_EQ(!lower->IsAwake(), row.expectedAsleep) << row.name;
        EXPECT_EQ(!upper->IsAwake(), row.expectedAsleep) << row.name;
        if (!row.worldAllowsSleep)
        {
            // With sleeping off in the world the timer does not even build up.
            EXPECT_EQ(lower->m_sleepTime, 0.0f) << row.name;
        }
    }
}

class PostSolveCounter : public b2ContactListener
{
public:
    void BeginContact(b2Contact*) override { ++begins; }
    void PostSolve(b2Contact*, const b2ContactImpulse* impulse) override
    {
        ++postSolves;
        lastCount = impulse->count;
        // Adds both entries of the manifold, so it is the whole normal impulse for a two-point
        // contact, which the test confirms through lastCount.
        lastNormal = impulse->normalImpulses[0] + impulse->normalImpulses[1];
    }
    int32_t begins = 0;
    int32_t postSolves = 0;
    int32_t lastCount = 0;
    float lastNormal = 0.0f;
};

TEST(Physics2DIsland, PostSolveOncePerContactPerSolveAndNeverForKinematicPairs)
{
    struct Row
    {
        b2BodyType type;
        int32_t expectedPostSolves;
    };
    // Both pairs are expected to begin a contact, but only the dynamic one goes through the
    // contact solver, once in each of the 10 timed steps.
    const Row rows[] = {{b2_dynamicBody, 10}, {b2_kinematicBody, 0}};
    for (const Row& row : rows)
    {
        TestWorld world;
        PostSolveCounter counter;
        world->SetContactListener(&counter);
        b2Body* ground = world.Body(b2_staticBody);
        TestWorld::Attach(ground, test::Box(5.0f, 0.5f, b2Vec2(0.0f, -0.5f)));
        b2Body* box = world.Body(row.type, b2Vec2(0.0f, 0.49f));
        TestWorld::Attach(box, test::Box(0.5f, 0.5f));
        // Begins the contact without solving it, so this step adds nothing to the expected 10
        // PostSolve calls.
        world->Step(0.0f, 8, 3);
        const b2Transform groundPose = ground->GetTransform();
        for (int32_t step = 0; step < 10; ++step)
            world->Step(1.0f / 60.0f, 8, 3);
        EXPECT_EQ(counter.begins, 1);
        EXPECT_EQ(counter.postSolves, row.expectedPostSolves);
        if (row.type == b2_dynamicBody)
        {
            // The impulse holds the box up against one step of gravity.
            EXPECT_EQ(counter.lastCount, 2);
            EXPECT_NEAR(counter.lastNormal, box->GetMass() * 10.0f / 60.0f, 0.02f);
        }
        else
        {
            EXPECT_EQ(box->GetPosition().y, 0.49f);
        }
        EXPECT_EQ(ground->GetTransform().p.x, groundPose.p.x);
        EXPECT_EQ(ground->GetTransform().p.y, groundPose.p.y);
        EXPECT_EQ(ground->GetLinearVelocity().y, 0.0f);
        EXPECT_FALSE(ground->IsAwake());
    }
}

TEST(Physics2DIsland, NonFiniteMotionIsNotWrittenBack)
{
    TestWorld world;
    TestWorld::Attach(world.Body(b2_staticBody), test::Box(5.0f, 0.5f, b2Vec2(0.0f, -0.5f)));
    b2Body* lower = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.515f));
    b2Body* upper = world.Body(b2_dynamicBody, b2Vec2(0.0f, 1.53f));
    // Stands on the same ground but touches neither stacked box. A static body does not join
    // islands, so this one is solved apart from the stack.
    b2Body* apart = world.Body(b2_dynamicBody, b2Vec2(4.0f, 0.515f));
    TestWorld::Attach(lower, test::Box(0.5f, 0.5f));
    TestWorld::Attach(upper, test::Box(0.5f, 0.5f));
    TestWorld::Attach(apart, test::Box(0.5f, 0.5f));
    // Few enough steps that no box has rested long enough to sleep, which the awake check on the
    // separate box relies on.
    for (int32_t step = 0; step < 5; ++step)
        world->Step(1.0f / 60.0f, 8, 3);
    const b2Vec2 upperBefore = upper->GetPosition();
    // A velocity no step can carry: the clamp turns infinity into NaN on the way.
    upper->m_linearVelocity.Set(std::numeric_limits<float>::infinity(), 0.0f);
    // The limit divided by infinite motion gives a ratio of 0, and infinity times 0 is NaN. The
    // lower box shares the contact and the island, so it could catch the NaN in this same step.
    world->Step(1.0f / 60.0f, 8, 3);

    b2Body* bodies[3] = {lower, upper, apart};
    for (b2Body* body : bodies)
    {
        EXPECT_TRUE(body->GetPosition().IsValid());
        EXPECT_TRUE(std::isfinite(body->GetAngle()));
        EXPECT_TRUE(body->GetLinearVelocity().IsValid());
        EXPECT_TRUE(std::isfinite(body->GetTransform().q.c));
    }
    // Compared exactly: the position must be the one from before the bad step, not merely a finite
    // one.
    EXPECT_EQ(upper->GetPosition().x, upperBefore.x);
    EXPECT_EQ(upper->GetPosition().y, upperBefore.y);
    EXPECT_FALSE(upper->IsAwake());
    EXPECT_EQ(upper->GetLinearVelocity().x, 0.0f);
    // Another island is not touched by it.
    EXPECT_TRUE(apart->IsAwake());

    // The world goes on stepping without NaN spreading.
    for (int32_t step = 0; step < 60; ++step)
        world->Step(1.0f / 60.0f, 8, 3);
    for (b2Body* body : bodies)
        EXPECT_TRUE(body->GetPosition().IsValid());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

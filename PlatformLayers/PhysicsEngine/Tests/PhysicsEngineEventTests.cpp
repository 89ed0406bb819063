#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "PlatformLayers/PhysicsEngine/Tests/PhysicsEngineTestSupport.h"

namespace MORIX_TEST_LOCAL
{
using namespace physx;
using namespace physx_test;

std::atomic<int> g_ShaderCalls{0};

// Word 0: bit 0 suppresses the pair; bits 8 up are the report flags asked for.
PxFilterFlags ReportingShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1,
                              PxPairFlags& flags, const void*, PxU32)
{
    ++g_ShaderCalls;
    if ((d0.word0 | d1.word0) & 1)
        return PxFilterFlags(PxFilterFlag::eSUPPRESS);
    const PxU16 report = static_cast<PxU16>(((d0.word0 >> 8) | (d1.word0 >> 8)) & 0xFFFF);
    const bool trigger = ((a0 | a1) & PxFilterObjectFlag::eTRIGGER) != 0;
    flags = PxPairFlags(static_cast<PxU16>(report | (trigger ? 0x414 : 0x401)));
    return PxFilterFlags();
}

struct Recorder final : PxSimulationEventCallback
{
    struct Contact
    {
        PxU16 events;
        PxU16 flags;
        PxU16 headerFlags;
        PxShape* shapes[2];
        std::vector<PxContactPairPoint> points;
    };
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor** actors, PxU32 count) override { woken.insert(woken.end(), actors, actors + count); }
    void onSleep(PxActor** actors, PxU32 count) override { slept.insert(slept.end(), actors, actors + count); }
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            Contact contact{static_cast<PxU16>(pairs[i].events),
                            static_cast<PxU16>(pairs[i].flags),
                            static_cast<PxU16>(header.flags),
                            {pairs[i].shapes[0], pairs[i].shapes[1]},
                            {}};
            contact.points.resize(pairs[i].contactCount);
            EXPECT_EQ(pairs[i].extractContacts(contact.points.data(), static_cast<PxU32>(contact.points.size())), pairs[i].contactCount);
            contacts.push_back(contact);
        }
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override { triggers.insert(triggers.end(), pairs, pairs + count); }
    PxU16 eventsOfStep() const
    {
        PxU16 events = 0;
        for (const Contact& c : contacts)
            events |= c.events;
        return events;
    }
    void clear()
    {
        contacts.clear();
        triggers.clear();
        woken.clear();
        slept.clear();
    }
    bool empty() const { return contacts.empty() && triggers.empty() && woken.empty() && slept.empty(); }
    std::vector<Contact> contacts;
    std::vector<PxTriggerPair> triggers;
    std::vector<PxActor*> woken, slept;
};

struct EventScene
{
    EventScene() : engine(0, ReportingShader)
    {
        engine.scene->setSimulationEventCallback(&recorder);
        ground = engine.addStatic(PxBoxGeometry(10, 1, 10), PxTransform(PxVec3(0, -1, 0)), &groundShape);
        ball = engine.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0.3f, 1.5f, -0.2f)), &ballShape);
        ballShape->setSimulationFilterData(PxFilterData(0x21C << 8, 0, 0, 0));
    }
    Engine engine;
    Recorder recorder;
    PxRigidStatic* ground = nullptr;
    PxRigidDynamic* ball = nullptr;
    PxShape* groundShape = nullptr;
    PxShape* ballShape = nullptr;
};

// A ball dropped on the ground: found once, then persists while it rests, lost when lifted,
// with points and normals of sphere-on-plane geometry.
TEST(PhysicsEngineEvents, DroppedRestingAndLiftedBall)
{
    EventScene s;
    std::vector<PxU16> perStep;
    std::vector<bool> asleep;
    for (int i = 0; i < 90; ++i)
    {
        s.recorder.clear();
        // Contacts are found at the start of a step, before the bodies move.
        const PxVec3 centre = s.ball->getGlobalPose().p;
        s.engine.step();
        perStep.push_back(s.recorder.eventsOfStep());
        asleep.push_back(s.ball->isSleeping());
        for (const Recorder::Contact& c : s.recorder.contacts)
        {
            if (!(c.events & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS)))
                continue;
            ASSERT_FALSE(c.points.empty()) << i;
            const bool ballFirst = c.shapes[0] == s.ballShape;
            for (const PxContactPairPoint& p : c.points)
            {
                // The point lies on the other shape's surface below the centre; shape 0 separates
                // along the normal.
                const PxVec3 up(0, ballFirst ? 1.0f : -1.0f, 0);
                EXPECT_NEAR((p.normal - up).magnitude(), 0.0f, 1e-4) << i;
                const PxVec3 expected = ballFirst ? PxVec3(centre.x, 0, centre.z) : PxVec3(centre.x, centre.y - 0.5f, centre.z);
                EXPECT_NEAR((p.position - expected).magnitude(), 0.0f, 2e-3) << i;
                EXPECT_NEAR(p.separation, centre.y - 0.5f, 2e-3) << i;
            }
        }
    }
    // Falls for a while, touches once, then rests.
    int found = -1;
    for (int i = 0; i < 90; ++i)
    {
        if (perStep[i] & PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            EXPECT_EQ(found, -1) << "found twice";
            found = i;
        }
    }
    ASSERT_GT(found, 5);
    for (int i = 0; i < found; ++i)
        EXPECT_EQ(perStep[i], 0) << i;
    // Resting pairs persist until the ball falls asleep; a sleeping pair reports nothing.
    ASSERT_TRUE(asleep.back());
    for (int i = found + 5; i < 90; ++i)
        EXPECT_EQ(perStep[i], asleep[i - 1] ? 0 : PxPairFlag::eNOTIFY_TOUCH_PERSISTS) << i;

    s.recorder.clear();
    s.ball->setGlobalPose(PxTransform(PxVec3(0, 5, 0)));
    s.engine.step();
    EXPECT_EQ(s.recorder.eventsOfStep(), PxPairFlag::eNOTIFY_TOUCH_LOST);
    ASSERT_EQ(s.recorder.contacts.size(), 1u);
    EXPECT_TRUE(s.recorder.contacts[0].points.empty());
    s.recorder.clear();
    s.engine.step();
    EXPECT_TRUE(s.recorder.contacts.empty());
}

TEST(PhysicsEngineEvents, TriggersReportFoundAndLostOnly)
{
    EventScene s;
    s.groundShape->setFlags(PxShapeFlags(static_cast<PxU8>(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE)));
    std::vector<PxPairFlag::Enum> statuses;
    for (int i = 0; i < 120; ++i)
    {
        s.recorder.clear();
        s.engine.step();
        EXPECT_TRUE(s.recorder.contacts.empty()) << "a trigger pair makes no contacts";
        for (const PxTriggerPair& pair : s.recorder.triggers)
        {
            EXPECT_EQ(pair.triggerShape, s.groundShape);
            EXPECT_EQ(pair.otherShape, s.ballShape);
            EXPECT_EQ(pair.otherActor, s.ball);
            statuses.push_back(pair.status);
        }
    }
    // The ball falls through the trigger: in, then out of its bottom.
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(statuses[1], PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_LT(s.ball->getGlobalPose().p.y, -2.5f);
}

// A suppressed pair makes no contact; rewriting the filter data runs the shader again, once.
TEST(PhysicsEngineEvents, SuppressedPairsAndFilterDataRewrittenMidRun)
{
    EventScene s;
    s.ballShape->setSimulationFilterData(PxFilterData(1 | (0x21C << 8), 0, 0, 0));
    g_ShaderCalls = 0;
    for (int i = 0; i < 40; ++i)
        s.engine.step();
    EXPECT_TRUE(s.recorder.contacts.empty());
    EXPECT_LT(s.ball->getGlobalPose().p.y, 0.4f) << "the suppressed ball sinks into the ground";
    EXPECT_EQ(g_ShaderCalls.load(), 1) << "once for the new pair, not once per step";
    // Back to just touching the ground, its pair still alive: the rewrite alone must make the
    // shader run again at the next step.
    s.ball->setGlobalPose(PxTransform(PxVec3(0, 0.49f, 0)));
    s.ball->setLinearVelocity(PxVec3(0, 0, 0));
    s.engine.step();
    EXPECT_EQ(g_ShaderCalls.load(), 1) << "still suppressed, the pair is not filtered again";
    s.ballShape->setSimulationFilterData(PxFilterData(0x21C << 8, 0, 0, 0));
    s.recorder.clear();
    s.engine.step();
    EXPECT_EQ(g_ShaderCalls.load(), 2);
    for (int i = 0; i < 60; ++i)
        s.engine.step();
    EXPECT_EQ(g_ShaderCalls.load(), 2);
    EXPECT_NEAR(s.ball->getGlobalPose().p.y, 0.5f, 0.02f) << "the pair collides after the rewrite";
    EXPECT_TRUE(s.recorder.eventsOfStep() & PxPairFlag::eNOTIFY_TOUCH_FOUND);
}

// Releasing a touching shape reports the pair lost at the next fetch, flagged as removed.
TEST(PhysicsEngineEvents, RemovedShapesReportLostWithFlags)
{
    EventScene s;
    for (int i = 0; i < 60; ++i)
        s.engine.step();
    s.recorder.clear();
    PxShape* removed = s.ballShape;
    s.ball->release();
    EXPECT_TRUE(s.recorder.contacts.empty()) << "nothing is delivered outside fetchResults";
    s.engine.step();
    ASSERT_EQ(s.recorder.contacts.size(), 1u);
    const Recorder::Contact& c = s.recorder.contacts[0];
    EXPECT_EQ(c.events, PxPairFlag::eNOTIFY_TOUCH_LOST);
    const bool ballFirst = c.shapes[0] == removed;
    EXPECT_EQ(c.flags, ballFirst ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1);
    EXPECT_EQ(c.headerFlags, ballFirst ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1);
}

// Kinematic bodies meet static and kinematic shapes only when the scene asks for those pairs.
TEST(PhysicsEngineEvents, KinematicPairsFollowTheSceneFlags)
{
    struct Row
    {
        PxU32 sceneFlags;
        bool staticPair, kinematicPair;
    } rows[] = {{0, false, false}, {0x20, true, false}, {0x40, false, true}, {0x60, true, true}};
    for (const Row& row : rows)
    {
        Engine engine(0, ReportingShader, row.sceneFlags);
        Recorder recorder;
        engine.scene->setSimulationEventCallback(&recorder);
        PxShape* trigger = nullptr;
        engine.addStatic(PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(0, 0, 0)), &trigger);
        trigger->setFlags(PxShapeFlags(static_cast<PxU8>(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE)));
        auto kinematic = [&](const PxVec3& at, PxShape*& shape) {
            PxRigidDynamic* body = engine.physics->createRigidDynamic(PxTransform(at));
            shape = body->createShape(PxSphereGeometry(0.5f), *engine.material);
            body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
            engine.scene->addActor(*body);
            return body;
        };
        PxShape* inTrigger = nullptr;
        PxShape* left = nullptr;
        PxShape* right = nullptr;
        kinematic(PxVec3(0.5f, 0, 0), inTrigger); // inside the static trigger
        kinematic(PxVec3(5.0f, 0, 0), left);      // two kinematic balls overlapping each other
        kinematic(PxVec3(5.6f, 0, 0), right);
        for (PxShape* shape : {inTrigger, left, right})
            shape->setSimulationFilterData(PxFilterData(0x21C << 8, 0, 0, 0));
        engine.step();
        EXPECT_EQ(recorder.triggers.size(), row.staticPair ? 1u : 0u) << std::hex << row.sceneFlags;
        bool kinematicContact = false;
        for (const Recorder::Contact& c : recorder.contacts)
            kinematicContact = kinematicContact || c.shapes[0] == left || c.shapes[1] == left;
        EXPECT_EQ(kinematicContact, row.kinematicPair) << std::hex << row.sceneFlags;
    }
}

// A body of two spheres and a trigger: each sphere's pair with the ground reports its own
// points; the trigger child collides with nothing and reports the ground it overlaps.
TEST(PhysicsEngineEvents, CompoundBodiesReportEachShapesPairs)
{
    Engine engine(0, ReportingShader);
    Recorder recorder;
    engine.scene->setSimulationEventCallback(&recorder);
    PxShape* groundShape = nullptr;
    engine.addStatic(PxBoxGeometry(10, 1, 10), PxTransform(PxVec3(0, -1, 0)), &groundShape);
    PxRigidDynamic* body = engine.physics->createRigidDynamic(PxTransform(PxVec3(0, 0.7f, 0)));
    PxShape* left = body->createShape(PxSphereGeometry(0.5f), *engine.material);
    PxShape* right = body->createShape(PxSphereGeometry(0.5f), *engine.material);
    PxShape* sensor =
        body->createShape(PxBoxGeometry(0.3f, 2, 0.3f), *engine.material, PxShapeFlags(static_cast<PxU8>(PxShapeFlag::eTRIGGER_SHAPE)));
    left->setLocalPose(PxTransform(PxVec3(-1, 0, 0)));
    right->setLocalPose(PxTransform(PxVec3(1, 0, 0)));
    for (PxShape* shape : {left, right, sensor})
        shape->setSimulationFilterData(PxFilterData(0x21C << 8, 0, 0, 0));
    engine.scene->addActor(*body);
    bool sensorFound = false;
    for (int i = 0; i < 40; ++i)
    {
        recorder.clear();
        engine.step();
        for (const PxTriggerPair& pair : recorder.triggers)
            sensorFound = sensorFound ||
                          (pair.triggerShape == sensor && pair.otherShape == groundShape && pair.status == PxPairFlag::eNOTIFY_TOUCH_FOUND);
    }
    EXPECT_TRUE(sensorFound);
    // Resting on both spheres, level: the sensor (reaching 1.3 below the centre) holds nothing up.
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.02f);
    recorder.clear();
    body->wakeUp();
    engine.step();
    int pairs = 0;
    for (const Recorder::Contact& c : recorder.contacts)
    {
        const int mine = c.shapes[0] == groundShape ? 1 : 0;
        PxShape* shape = c.shapes[mine];
        ASSERT_TRUE(shape == left || shape == right);
        EXPECT_EQ(c.shapes[1 - mine], groundShape);
        ++pairs;
        const float expectedX = shape == left ? -1.0f : 1.0f;
        for (const PxContactPairPoint& p : c.points)
            EXPECT_NEAR(p.position.x, expectedX, 0.05f);
    }
    EXPECT_EQ(pairs, 2);
}

// Sleep and wake reports: a body with sleep notifies is reported once per change of state, at
// the fetch after the step that made it (or after the call that did); a body without them never.
TEST(PhysicsEngineEvents, SleepAndWakeReportsFollowEachChange)
{
    EventScene s;
    s.ball->setActorFlag(PxActorFlag::eSEND_SLEEP_NOTIFIES, true);
    PxRigidDynamic* quiet = s.engine.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(4, 1.5f, 0)));
    // What each row does before its steps, and the reports expected in the first of them.
    enum class Action
    {
        None,
        WakeUp,
        PutToSleep,
        Push,
        NotifiesOff
    };
    struct Row
    {
        const char* name;
        Action action;
        int steps;
        bool sleepsAtEnd;
    } rows[] = {
        {"dropped: falls, rests, falls asleep", Action::None, 120, true},
        {"woken by the caller", Action::WakeUp, 120, true},
        {"put to sleep by the caller", Action::PutToSleep, 1, true},
        {"pushed awake", Action::Push, 150, true},
        {"notifies off", Action::NotifiesOff, 150, true},
    };
    int step = 0;
    for (const Row& row : rows)
    {
        s.recorder.clear();
        switch (row.action)
        {
            case Action::None: break;
            case Action::WakeUp: s.ball->wakeUp(); break;
            case Action::PutToSleep:
                s.ball->wakeUp();
                s.engine.step();
                s.recorder.clear();
                s.ball->putToSleep();
                break;
            case Action::Push: s.ball->addForce(PxVec3(0, 3, 0), PxForceMode::eVELOCITY_CHANGE); break;
            case Action::NotifiesOff:
                s.ball->setActorFlag(PxActorFlag::eSEND_SLEEP_NOTIFIES, false);
                s.ball->wakeUp();
                break;
        }
        EXPECT_TRUE(s.recorder.woken.empty() && s.recorder.slept.empty()) << row.name << ": nothing is reported outside fetchResults";
        const bool expectWake = row.action == Action::WakeUp || row.action == Action::Push;
        const bool notified = row.action != Action::NotifiesOff;
        std::vector<int> wakes, sleeps;
        bool wasAsleep = s.ball->isSleeping();
        int sleepStep = -1;
        for (int i = 0; i < row.steps; ++i, ++step)
        {
            s.recorder.clear();
            s.engine.scene->simulate(1.0f / 60.0f);
            EXPECT_TRUE(s.recorder.empty()) << row.name << ": the step itself delivers nothing";
            s.engine.scene->fetchResults(true);
            for (PxActor* actor : s.recorder.woken)
            {
                EXPECT_EQ(actor, s.ball) << row.name;
                wakes.push_back(i);
            }
            for (PxActor* actor : s.recorder.slept)
            {
                EXPECT_EQ(actor, s.ball) << row.name;
                sleeps.push_back(i);
            }
            const bool asleep = s.ball->isSleeping();
            if (asleep && !wasAsleep && sleepStep < 0)
                sleepStep = i;
            wasAsleep = asleep;
        }
        EXPECT_EQ(s.ball->isSleeping(), row.sleepsAtEnd) << row.name;
        if (!notified)
        {
            EXPECT_TRUE(wakes.empty() && sleeps.empty()) << row.name;
            continue;
        }
        // A change made by the caller comes with the first fetch; the fall asleep with the
        // fetch of the step in which the body went to sleep.
        EXPECT_EQ(wakes, expectWake ? std::vector<int>{0} : std::vector<int>{}) << row.name;
        if (row.action == Action::PutToSleep)
        {
            EXPECT_EQ(sleeps, std::vector<int>{0}) << row.name;
            continue;
        }
        ASSERT_EQ(sleeps.size(), 1u) << row.name;
        EXPECT_EQ(sleeps[0], sleepStep) << row.name;
        // At rest for the deactivation time (0.4 s, 24 steps) first; dropped, it falls 0.45 s.
        EXPECT_GE(sleeps[0], row.action == Action::None ? 24 + 27 : 24) << row.name;
    }
    EXPECT_TRUE(quiet->isSleeping());
}

// An actor whose simulation is disabled keeps out of the step (no pairs, no motion, no gravity)
// and stays visible to the queries; its touching pairs end with a lost report; the calls that
// need the step are refused.
TEST(PhysicsEngineEvents, DisabledSimulationKeepsActorsOutOfTheStep)
{
    struct Row
    {
        const char* name;
        bool disableGround; // else the ball
        bool whileResting;  // else before the ball is added
        float ballHeightAfter;
    } rows[] = {
        {"ball disabled before it is added: it hangs in the air", false, false, 1.5f},
        {"ball disabled while resting: it stays without its pair", false, true, 0.5f},
        {"ground disabled before: the ball falls through it", true, false, -3.0f},
        {"ground disabled while the ball rests on it", true, true, -3.0f},
    };
    for (const Row& row : rows)
    {
        EventScene s;
        PxActor& disabled = row.disableGround ? static_cast<PxActor&>(*s.ground) : static_cast<PxActor&>(*s.ball);
        if (!row.whileResting)
        {
            s.engine.scene->removeActor(*s.ball);
            disabled.setActorFlag(PxActorFlag::eDISABLE_SIMULATION, true);
            s.engine.scene->addActor(*s.ball);
        }
        else
        {
            for (int i = 0; i < 60; ++i)
                s.engine.step();
            ASSERT_NEAR(s.ball->getGlobalPose().p.y, 0.5f, 0.02f) << row.name;
            s.recorder.clear();
            disabled.setActorFlag(PxActorFlag::eDISABLE_SIMULATION, true);
        }
        EXPECT_TRUE(disabled.getActorFlags().isSet(PxActorFlag::eDISABLE_SIMULATION)) << row.name;
        bool lost = false, touched = false;
        for (int i = 0; i < 90; ++i)
        {
            s.engine.step();
            for (const Recorder::Contact& c : s.recorder.contacts)
            {
                lost = lost || c.events == PxPairFlag::eNOTIFY_TOUCH_LOST;
                touched = touched || (c.events & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS));
            }
            s.recorder.clear();
        }
        const float y = s.ball->getGlobalPose().p.y;
        if (row.ballHeightAfter < 0)
            EXPECT_LT(y, row.ballHeightAfter) << row.name;
        else
            EXPECT_NEAR(y, row.ballHeightAfter, 0.02f) << row.name;
        EXPECT_EQ(lost, row.whileResting) << row.name;
        EXPECT_FALSE(touched) << row.name;
        // Queries still see the disabled actor.
        PxRaycastBuffer hit;
        const PxVec3 target = row.disableGround ? PxVec3(0, -1, 0) : s.ball->getGlobalPose().p;
        EXPECT_TRUE(s.engine.scene->raycast(target + PxVec3(0, 0, -5), PxVec3(0, 0, 1), 10, hit)) << row.name;
        EXPECT_EQ(hit.block.actor, &disabled) << row.name;
        if (!row.disableGround)
        {
            s.engine.errors.clear();
            s.ball->wakeUp();
            s.ball->addForce(PxVec3(0, 10, 0));
            EXPECT_EQ(s.engine.errors.count(PxErrorCode::eINVALID_OPERATION), 2) << row.name;
            EXPECT_FALSE(s.ball->isSleeping()) << row.name;
            // Enabled again, it takes part once more: falls onto the ground and touches it.
            s.ball->setActorFlag(PxActorFlag::eDISABLE_SIMULATION, false);
            for (int i = 0; i < 90; ++i)
            {
                s.engine.step();
                for (const Recorder::Contact& c : s.recorder.contacts)
                    touched = touched || (c.events & PxPairFlag::eNOTIFY_TOUCH_FOUND);
                s.recorder.clear();
            }
            EXPECT_TRUE(touched) << row.name;
            EXPECT_NEAR(s.ball->getGlobalPose().p.y, 0.5f, 0.02f) << row.name;
        }
    }
}

// More touching pairs than the scene's pools hold (256 manifolds and collision algorithms): the
// pairs past the pools take theirs from the heap and are found, reported and rested like the
// others.
TEST(PhysicsEngineEvents, PairsBeyondTheScenesPoolsAreFoundAndRest)
{
    Engine engine(0, ReportingShader);
    Recorder recorder;
    engine.scene->setSimulationEventCallback(&recorder);
    engine.addStatic(PxBoxGeometry(40, 1, 40), PxTransform(PxVec3(0, -1, 0)));
    constexpr int kSide = 20;
    std::vector<PxShape*> balls;
    for (int i = 0; i < kSide * kSide; ++i)
    {
        PxShape* shape = nullptr;
        engine.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(-28.5f + 3.0f * (i % kSide), 0.6f, -28.5f + 3.0f * (i / kSide))),
                          &shape);
        shape->setSimulationFilterData(PxFilterData(0x21C << 8, 0, 0, 0));
        balls.push_back(shape);
    }
    std::vector<int> found(balls.size(), 0);
    for (int step = 0; step < 30; ++step)
    {
        recorder.clear();
        engine.step();
        for (const Recorder::Contact& c : recorder.contacts)
            for (size_t b = 0; b < balls.size(); ++b)
                if ((c.shapes[0] == balls[b] || c.shapes[1] == balls[b]) && (c.events & PxPairFlag::eNOTIFY_TOUCH_FOUND))
                    ++found[b];
    }
    for (size_t b = 0; b < balls.size(); ++b)
    {
        EXPECT_EQ(found[b], 1) << "ball " << b;
        const PxVec3 centre = balls[b]->getActor()->getGlobalPose().p;
        EXPECT_NEAR(centre.y, 0.5f, 0.02f) << "ball " << b;
    }
}

// Many resting pairs, then every third body released in an order unlike the order of creation:
// each released pair reports lost once with its removal flags, every other pair goes on
// persisting without being found again, and the step after reports the kept ones only.
TEST(PhysicsEngineEvents, ReleasingManyBodiesKeepsTheOtherPairs)
{
    Engine engine(0, ReportingShader);
    Recorder recorder;
    engine.scene->setSimulationEventCallback(&recorder);
    engine.addStatic(PxBoxGeometry(40, 1, 40), PxTransform(PxVec3(0, -1, 0)));
    constexpr int kSide = 20;
    std::vector<PxRigidDynamic*> bodies;
    std::vector<PxShape*> balls;
    for (int i = 0; i < kSide * kSide; ++i)
    {
        PxShape* shape = nullptr;
        bodies.push_back(engine.addDynamic(PxSphereGeometry(0.5f),
                                           PxTransform(PxVec3(-28.5f + 3.0f * (i % kSide), 0.55f, -28.5f + 3.0f * (i / kSide))), &shape));
        shape->setSimulationFilterData(PxFilterData(0x21C << 8, 0, 0, 0));
        bodies.back()->setSleepThreshold(0.0f); // awake: a sleeping pair reports nothing
        balls.push_back(shape);
    }
    for (int step = 0; step < 20; ++step)
        engine.step();
    std::vector<bool> released(balls.size(), false);
    for (size_t b = balls.size(); b-- > 0;)
    {
        if (b % 3 == 0)
        {
            released[b] = true;
            bodies[b]->release();
        }
    }
    auto ballOf = [&](const Recorder::Contact& c) {
        for (size_t b = 0; b < balls.size(); ++b)
            if (c.shapes[0] == balls[b] || c.shapes[1] == balls[b])
                return static_cast<int>(b);
        return -1;
    };
    for (int round = 0; round < 2; ++round)
    {
        recorder.clear();
        engine.step();
        std::vector<int> lost(balls.size(), 0), persists(balls.size(), 0);
        for (const Recorder::Contact& c : recorder.contacts)
        {
            const int b = ballOf(c);
            ASSERT_GE(b, 0) << "a pair of no ball";
            EXPECT_EQ(c.events & PxPairFlag::eNOTIFY_TOUCH_FOUND, 0) << "ball " << b << " found again";
            if (c.events & PxPairFlag::eNOTIFY_TOUCH_LOST)
            {
                ++lost[b];
                const bool ballFirst = c.shapes[0] == balls[b];
                EXPECT_EQ(c.flags, ballFirst ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1) << "ball " << b;
            }
            if (c.events & PxPairFlag::eNOTIFY_TOUCH_PERSISTS)
                ++persists[b];
        }
        for (size_t b = 0; b < balls.size(); ++b)
        {
            EXPECT_EQ(lost[b], round == 0 && released[b] ? 1 : 0) << "round " << round << " ball " << b;
            EXPECT_EQ(persists[b], released[b] ? 0 : 1) << "round " << round << " ball " << b;
        }
    }
}

// A resting ball whose shape is made anew (its geometry set again, or the shape released and
// another made with the id it freed) keeps or finds its pair with the ground: the steps after
// report it touching, as they did before.
TEST(PhysicsEngineEvents, ShapesMadeAnewKeepTheirPairs)
{
    enum class Change
    {
        Geometry,
        NewShape
    };
    for (const Change change : {Change::Geometry, Change::NewShape})
    {
        EventScene s;
        s.ball->setSleepThreshold(0.0f); // awake: a sleeping pair reports nothing
        s.ball->setGlobalPose(PxTransform(PxVec3(0.3f, 0.5f, -0.2f)));
        for (int i = 0; i < 10; ++i)
            s.engine.step();
        PxShape* shape = s.ballShape;
        if (change == Change::Geometry)
        {
            shape->setGeometry(PxSphereGeometry(0.5f));
        }
        else
        {
            s.ball->detachShape(*shape);
            shape = s.ball->createShape(PxSphereGeometry(0.5f), *s.engine.material);
            shape->setSimulationFilterData(PxFilterData(0x21C << 8, 0, 0, 0));
        }
        std::vector<PxU16> perStep;
        for (int i = 0; i < 12; ++i)
        {
            s.recorder.clear();
            s.engine.step();
            PxU16 events = 0;
            for (const Recorder::Contact& c : s.recorder.contacts)
            {
                if (c.shapes[0] == shape || c.shapes[1] == shape)
                    events |= c.events;
            }
            perStep.push_back(events);
        }
        for (int i = 2; i < 12; ++i)
            EXPECT_EQ(perStep[i], PxPairFlag::eNOTIFY_TOUCH_PERSISTS) << "step " << i << " change " << static_cast<int>(change);
        EXPECT_NEAR(s.ball->getGlobalPose().p.y, 0.5f, 0.02f) << "rests on the ground, change " << static_cast<int>(change);
    }
}

} // namespace MORIX_TEST_LOCAL

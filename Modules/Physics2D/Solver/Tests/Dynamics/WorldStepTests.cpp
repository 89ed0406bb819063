// The world's step, its refusals while locked, the destruction listener, the wake rules of its
// settings, queries and ray casts, debug drawing, and memory that stays flat from step to step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TestWorld;
constexpr float kDt = 1.0f / 60.0f;

// Stores the pointer and not the text, so the name must outlive the fixture, as a string literal
// does. Returning the fixture lets the call wrap Attach.
b2Fixture* Named(b2Fixture* fixture, const char* name)
{
    fixture->m_userData = const_cast<char*>(name);
    return fixture;
}

TEST(Physics2DWorldStep, ZeroStepKeepsTheRateYetUpdatesContactsAndSensors)
{
    TestWorld world;
    test::RecordingListener listener;
    world->SetContactListener(&listener);
    b2Body* ground = world.Body(b2_staticBody);
    Named(TestWorld::Attach(ground, test::Box(5.0f, 0.5f, b2Vec2(0.0f, -0.5f))), "ground");
    b2Body* box = world.Body(b2_dynamicBody, b2Vec2(0.0f, 5.0f));
    Named(TestWorld::Attach(box, test::Box(0.5f, 0.5f)), "box");
    world->Step(kDt, 8, 3);
    // This is the rate of the last step that had a length. The next step scales its warm-start
    // impulses by it, so a step of 0 must leave it at 60 and not clear it.
    EXPECT_FLOAT_EQ(world->m_inv_dt0, 60.0f);

    // Moved into the ground and onto a sensor between steps: a step of 0 finds both.
    box->SetTransform(b2Vec2(0.0f, 0.45f), 0.0f);
    // The box now spans y = -0.05 to 0.95: 0.05 deep in the ground, whose top is at 0, and over
    // the sensor's centre at 0.5.
    b2Body* sensorBody = world.Body(b2_kinematicBody, b2Vec2(0.0f, 0.5f));
    Named(TestWorld::Attach(sensorBody, test::Circle(0.3f), 0.0f, true), "sensor");
    const b2Vec2 before = box->GetPosition();
    world->Step(0.0f, 8, 3);
    EXPECT_FLOAT_EQ(world->m_inv_dt0, 60.0f);
    // Exact on purpose: with no time to step, the overlap is reported but neither gravity nor
    // position correction may move the box.
    EXPECT_EQ(box->GetPosition().y, before.y);
    // Searches the whole log for an exact entry. The callers try both orders of the names, because
    // which fixture becomes A is not what is tested.
    const auto has = [&](const std::string& event) {
        return std::find(listener.events.begin(), listener.events.end(), event) != listener.events.end();
    };
    EXPECT_TRUE(has("begin ground box") || has("begin box ground"));
    EXPECT_TRUE(has("begin sensor box") || has("begin box sensor"));
}

TEST(Physics2DWorldStep, SensorReportsBeginInTheStepItIsEntered)
{
    // Without gravity the probe moves straight along the x axis, which keeps the overlap test
    // below to one coordinate.
    TestWorld world(b2Vec2(0.0f, 0.0f));
    test::RecordingListener listener;
    world->SetContactListener(&listener);
    b2Body* target = world.Body(b2_staticBody, b2Vec2(1.0f, 0.0f));
    Named(TestWorld::Attach(target, test::Box(0.25f, 0.25f)), "target");
    b2Body* probe = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    Named(TestWorld::Attach(probe, test::Circle(0.25f), 1.0f, true), "probe");
    // 3 units a second is 0.05 a step. The circle's edge starts at 0.25 and the box's face is at
    // 0.75, so the gap of 0.5 closes after about ten steps, well within the 30 allowed.
    probe->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
    int32_t beganAt = -1;
    int32_t overlapAt = -1;
    for (int32_t step = 0; step < 30 && beganAt < 0; ++step)
    {
        world->Step(kDt, 8, 3);
        // The shapes first overlap once the circle's edge passes the box's face.
        if (overlapAt < 0 && probe->GetPosition().x + 0.25f > 0.75f)
            overlapAt = step;
        if (!listener.events.empty())
            beganAt = step;
    }
    ASSERT_GE(overlapAt, 0);
    // The position was read after the step, so equality means that the sensor was tested where the
    // step ended. Testing only at the step's starting positions would report the overlap one step
    // later.
    EXPECT_EQ(beganAt, overlapAt);
    EXPECT_EQ(listener.events.front().substr(0, 5), "begin");
}

TEST(Physics2DWorldStep, TimeOfImpactEventsPerContactStopAtTheSubStepLimit)
{
    // A bullet bouncing between two walls two units apart at 50 units a step: far more events
    // than a contact may take in one step.
    TestWorld world(b2Vec2(0.0f, 0.0f));
    // The inner faces are at x = -1 and 1. With a radius of 0.1 the bullet's centre has 1.8 units
    // between bounces, so 50 units of travel ask for some 27 impacts, or about 14 on each wall.
    b2Fixture* walls[2];
    for (int32_t side = 0; side < 2; ++side)
    {
        b2Body* wall = world.Body(b2_staticBody, b2Vec2(side == 0 ? -1.05f : 1.05f, 0.0f));
        walls[side] = TestWorld::Attach(wall, test::Box(0.05f, 5.0f));
        // Set before the first step because a contact mixes the restitutions of its two fixtures
        // when it is created. Full restitution keeps the bullet's speed, and with it the number of
        // impacts.
        walls[side]->SetRestitution(1.0f);
    }
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.bullet = true;
    def.linearVelocity = b2Vec2(3000.0f, 0.0f);
    b2Body* bullet = world->CreateBody(&def);
    TestWorld::Attach(bullet, test::Circle(0.1f))->SetRestitution(1.0f);
    world->Step(1.0f / 60.0f, 8, 3);

    int32_t contacts = 0;
    int32_t mostEvents = 0;
    for (b2Contact* c = world->GetContactList(); c != nullptr; c = c->GetNext())
    {
        ++contacts;
        // A contact is passed over once its count exceeds the limit, so a count equal to the limit
        // still admits one more event. With a limit of 8 the count therefore ends at 9.
        EXPECT_LE(c->m_toiCount, b2_maxSubSteps + 1);
        mostEvents = std::max(mostEvents, c->m_toiCount);
    }
    // One contact for each wall.
    EXPECT_EQ(contacts, 2);
    // Nine events were handled; the tenth was skipped.
    EXPECT_EQ(mostEvents, b2_maxSubSteps + 1);
}

// Both overloads write to one list, which is what makes the order between joints and fixtures
// visible. Fixtures are entered by their user data, so those that get destroyed must have been
// given a name; a null can't be turned into a string.
class OrderListener : public b2DestructionListener
{
public:
    void SayGoodbye(b2Joint*) override { order.push_back("joint"); }
    void SayGoodbye(b2Fixture* fixture) override { order.push_back(static_cast<const char*>(fixture->GetUserData())); }
    std::vector<std::string> order;
};

// Links a bare joint record between two bodies as the world links the joints it creates.
void LinkJoint(b2World& world, b2Joint* joint, b2Body* a, b2Body* b)
{
    joint->m_bodyA = a;
    joint->m_bodyB = b;
    // The fields are the other body, the joint, the previous edge and the next edge. The new edge
    // goes to the head of the list, and the old head must be given its back link before
    // m_jointList is overwritten, or it could no longer be reached that way.
    joint->m_edgeA = b2JointEdge{b, joint, nullptr, a->m_jointList};
    if (a->m_jointList != nullptr)
        a->m_jointList->prev = &joint->m_edgeA;
    a->m_jointList = &joint->m_edgeA;
    // The same for the second body, with its own edge record, as a joint sits in the edge lists of
    // both bodies at once.
    joint->m_edgeB = b2JointEdge{a, joint, nullptr, b->m_jointList};
    if (b->m_jointList != nullptr)
        b->m_jointList->prev = &joint->m_edgeB;
    b->m_jointList = &joint->m_edgeB;
    // The world's list also takes the newest first. The count has to be raised with it, because
    // destroying the joint lowers it again and the tests expect to end at 0.
    joint->m_next = world.m_jointList;
    if (world.m_jointList != nullptr)
        world.m_jointList->m_prev = joint;
    world.m_jointList = joint;
    ++world.m_jointCount;
}

TEST(Physics2DWorldStep, DestroyingABodySaysGoodbyeToJointsThenFixtures)
{
    TestWorld world;
    OrderListener goodbyes;
    test::RecordingListener contacts;
    world->SetDestructionListener(&goodbyes);
    world->SetContactListener(&contacts);
    b2Body* a = world.Body(b2_dynamicBody);
    b2Body* b = world.Body(b2_dynamicBody, b2Vec2(0.5f, 0.0f));
    Named(TestWorld::Attach(a, test::Box(0.5f, 0.5f)), "a1");
    Named(TestWorld::Attach(a, test::Circle(0.5f)), "a2");
    Named(TestWorld::Attach(b, test::Box(0.5f, 0.5f)), "b1");
    // Lives on the stack, so the world must have unlinked it before the test returns. DestroyBody
    // below does that.
    b2Joint joint;
    // Connected bodies collide only when the joint says so.
    joint.m_collideConnected = true;
    LinkJoint(world.World(), &joint, a, b);
    world->Step(kDt, 8, 3);
    ASSERT_GT(world->GetContactCount(), 0);
    // Put to sleep so that finding it awake later can only come from destroying the other body and
    // the joint.
    b->SetAwake(false);
    // Drops the begin events of the step, leaving only what DestroyBody causes.
    contacts.events.clear();

    world->DestroyBody(a);
    // Fixtures go newest first: "a2" was attached after "a1". The fixture "b1" must not show up,
    // since its body survives.
    const std::vector<std::string> expected = {"joint", "a2", "a1"};
    EXPECT_EQ(goodbyes.order, expected);
    EXPECT_EQ(world->GetJointCount(), 0);
    EXPECT_EQ(world->GetJointList(), nullptr);
    EXPECT_EQ(b->GetJointList(), nullptr);
    // Destroying the joint woke the other body; its contacts ended through the listener.
    EXPECT_TRUE(b->IsAwake());
    EXPECT_EQ(world->GetContactCount(), 0);
    ASSERT_FALSE(contacts.events.empty());
    for (const std::string& event : contacts.events)
        EXPECT_EQ(event.substr(0, 3), "end");
}

class NamedJoint : public b2Joint
{
public:
    // The base class sets up the type, so it is assigned in the body here and can't be part of the
    // initializer list.
    NamedJoint(b2JointType type, const char* name) : m_name(name) { m_type = type; }
    // Prints the index that the world's Dump gives the joint, so the test can tell a joint's place
    // in the list from its place in the output.
    void Dump() override { b2Log("  %s %d\n", m_name, m_index); }

private:
    const char* m_name;
};

TEST(Physics2DWorldStep, DumpPrintsGearJointsAfterTheOthers)
{
    TestWorld world(b2Vec2(0.0f, -10.0f));
    b2Body* a = world.Body(b2_dynamicBody);
    b2Body* b = world.Body(b2_dynamicBody, b2Vec2(2.0f, 0.0f));
    NamedJoint revolute(e_revoluteJoint, "revolute");
    NamedJoint gear(e_gearJoint, "gear");
    NamedJoint weld(e_weldJoint, "weld");
    // Linked newest first: the list reads weld, gear, revolute.
    LinkJoint(world.World(), &revolute, a, b);
    LinkJoint(world.World(), &gear, a, b);
    LinkJoint(world.World(), &weld, a, b);
    // Capturing must begin before Dump, whose text goes to standard output through b2Log.
    testing::internal::CaptureStdout();
    world->Dump();
    const std::string text = testing::internal::GetCapturedStdout();
    const size_t head = text.find("b2Joint** joints = (b2Joint**)b2Alloc(3 * sizeof(b2Joint*));\n");
    // The numbers are places in the joint list: weld 0, gear 1, revolute 2. The gear is printed
    // last all the same, because a gear joint refers to two other joints that the dumped code must
    // have created first.
    const size_t weldAt = text.find("{\n  weld 0\n}\n");
    const size_t revoluteAt = text.find("{\n  revolute 2\n}\n");
    const size_t gearAt = text.find("{\n  gear 1\n}\n");
    ASSERT_NE(head, std::string::npos) << text;
    ASSERT_NE(weldAt, std::string::npos) << text;
    ASSERT_NE(revoluteAt, std::string::npos) << text;
    ASSERT_NE(gearAt, std::string::npos) << text;
    EXPECT_LT(weldAt, revoluteAt);
    EXPECT_LT(revoluteAt, gearAt);
    // The closing text is 62 characters long, so finding it at size - 62 proves that nothing
    // follows it. If the text changes, the number has to change with it.
    EXPECT_EQ(text.rfind("b2Free(joints);\nb2Free(bodies);\njoints = NULL;\nbodies = NULL;\n"), text.size() - 62);
    // Found at 0, so the gravity lines open the dump.
    EXPECT_EQ(text.find("b2Vec2 g(0.000000000000000e+00f, -1.000000000000000e+01f);\nm_world->SetGravity(g);\n"), 0u);
    // The joints stay linked: unlink them before they go out of scope. They live on the stack,
    // so they take no kind the world would return to its block allocator.
    for (NamedJoint* joint : {&weld, &gear, &revolute})
        joint->m_type = e_unknownJoint;
    world->DestroyJoint(&weld);
    world->DestroyJoint(&gear);
    world->DestroyJoint(&revolute);
    EXPECT_EQ(world->GetJointCount(), 0);
}

TEST(Physics2DWorldStep, DestroyingAJointThatDidNotCollideRefiltersTheBodiesContacts)
{
    TestWorld world;
    b2Body* a = world.Body(b2_dynamicBody);
    b2Body* b = world.Body(b2_dynamicBody, b2Vec2(0.5f, 0.0f));
    TestWorld::Attach(a, test::Box(0.5f, 0.5f));
    TestWorld::Attach(b, test::Box(0.5f, 0.5f));
    // The contact has to exist before the joint is linked: connected bodies don't collide by
    // default, so afterwards the pair would be turned away.
    world.FindNewContacts();
    ASSERT_NE(world->GetContactList(), nullptr);
    b2Contact* contact = world->GetContactList();
    // Cleared so that finding the flag set at the end proves that destroying the joint asked for a
    // new filter check.
    contact->m_flags &= ~b2Contact::e_filterFlag;
    b2Joint joint;
    LinkJoint(world.World(), &joint, a, b);
    // While locked, the first DestroyJoint must do nothing, hence the count of 1. The same call
    // after Unlock goes through.
    world.Lock();
    world->DestroyJoint(&joint);
    EXPECT_EQ(world->GetJointCount(), 1);
    world.Unlock();
    world->DestroyJoint(&joint);
    EXPECT_EQ(world->GetJointCount(), 0);
    EXPECT_NE(contact->m_flags & b2Contact::e_filterFlag, 0u);
    EXPECT_EQ(world->CreateJoint(nullptr), nullptr);
    b2JointDef def;
    def.bodyA = a;
    def.bodyB = b;
    // The definition keeps its default type, which names no real joint. As with null, the answer
    // must be null and the count must stay at 0.
    EXPECT_EQ(world->CreateJoint(&def), nullptr);
    EXPECT_EQ(world->GetJointCount(), 0);
}

// Tries every structural change from inside the step, and destroys the contact it is told of.
class MeddlingListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override
    {
        b2BodyDef def;
        // Keeps the answer instead of ignoring it, so the test can see that the world refused.
        created = world->CreateBody(&def);
        world->DestroyBody(contact->GetFixtureA()->GetBody());
        // The contact is still in use by the step that is reporting it, so this request can only
        // be put off until that step has finished with it.
        world->m_contactManager.Destroy(contact);
        ++begins;
    }
    // May ask again for a contact that BeginContact already gave up. The test expects a single
    // EndContact, so a repeated request must not count twice.
    void PreSolve(b2Contact* contact, const b2Manifold*) override { world->m_contactManager.Destroy(contact); }
    void EndContact(b2Contact*) override { ++ends; }
    b2World* world = nullptr;
    // A non-null marker that is never followed. Only a call that really returned null can change
    // it to nullptr, which tells a refusal from a callback that didn't run.
    b2Body* created = reinterpret_cast<b2Body*>(1);
    int32_t begins = 0;
    int32_t ends = 0;
};

TEST(Physics2DWorldStep, ListenersCannotChangeTheWorldUnderTheStep)
{
    TestWorld world;
    MeddlingListener listener;
    listener.world = &world.World();
    world->SetContactListener(&listener);
    TestWorld::Attach(world.Body(b2_staticBody), test::Box(5.0f, 0.5f, b2Vec2(0.0f, -0.5f)));
    // The box's bottom is at -0.01, just inside the ground, so the contact begins in the very
    // first step.
    b2Body* box = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.49f));
    TestWorld::Attach(box, test::Box(0.5f, 0.5f));
    world->Step(kDt, 8, 3);
    EXPECT_EQ(listener.created, nullptr);
    // Two bodies alone could also mean one made and one destroyed; with created being null, it
    // means that neither happened.
    EXPECT_EQ(world->GetBodyCount(), 2);
    EXPECT_EQ(listener.begins, 1);
    // The contact the listener destroyed ended after the step, once, through EndContact.
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_FALSE(world->IsLocked());
}

TEST(Physics2DWorldStep, GravityAndSleepSettingsWakeBodies)
{
    struct Row
    {
        const char* name;
        b2Vec2 gravity;
        float gravityScale;
        b2BodyType type;
        bool expectedAwake;
    };
    const Row rows[] = {
        {"new gravity wakes", b2Vec2(1.0f, 0.0f), 1.0f, b2_dynamicBody, true},
        {"zero gravity wakes nothing", b2Vec2(0.0f, 0.0f), 1.0f, b2_dynamicBody, false},
        {"gravity scale 0", b2Vec2(1.0f, 0.0f), 0.0f, b2_dynamicBody, false},
        {"kinematic", b2Vec2(1.0f, 0.0f), 1.0f, b2_kinematicBody, false},
    };
    for (const Row& row : rows)
    {
        TestWorld world;
        b2Body* body = world.Body(row.type);
        body->m_gravityScale = row.gravityScale;
        // The body must be asleep before SetGravity, or the rows that expect no waking would prove
        // nothing.
        body->SetAwake(false);
        world->SetGravity(row.gravity);
        EXPECT_EQ(body->IsAwake(), row.expectedAwake) << row.name;
        // The new gravity is stored even in the rows where no body wakes.
        EXPECT_EQ(world->GetGravity().x, row.gravity.x);
    }

    TestWorld world;
    b2Body* a = world.Body(b2_dynamicBody);
    b2Body* b = world.Body(b2_kinematicBody);
    a->SetAwake(false);
    b->SetAwake(false);
    // Sleeping is already allowed by default, so this changes nothing and must wake nobody.
    // Turning it off wakes the kinematic body too, unlike a change of gravity.
    world->SetAllowSleeping(true);
    EXPECT_FALSE(a->IsAwake());
    world->SetAllowSleeping(false);
    EXPECT_TRUE(a->IsAwake());
    EXPECT_TRUE(b->IsAwake());
}

// The answer steers the ray: negative passes over the hit and goes on, 0 ends the cast, and a
// fraction cuts the ray to that length. Each hit is stored before the answer is given, so the
// lists show the visiting order.
class RayRecorder : public b2RayCastCallback
{
public:
    explicit RayRecorder(float answer) : m_answer(answer) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        hits.push_back(static_cast<const char*>(fixture->GetUserData()));
        points.push_back(point);
        normals.push_back(normal);
        fractions.push_back(fraction);
        // A positive m_answer serves only as a switch: what goes back is the fraction of this hit,
        // not the number given to the constructor.
        return m_answer < 0.0f || m_answer == 0.0f ? m_answer : fraction;
    }
    std::vector<std::string> hits;
    std::vector<b2Vec2> points;
    std::vector<b2Vec2> normals;
    std::vector<float> fractions;

private:
    float m_answer;
};

TEST(Physics2DWorldStep, RayCastAnswersDecideTheWalk)
{
    // Three boxes on the x axis at 2, 4 and 6; the ray runs from 0 to 10.
    TestWorld world;
    const char* names[3] = {"near", "middle", "far"};
    // The near faces are at x = 1.5, 3.5 and 5.5, so on a ray of length 10 the hits lie at
    // fractions 0.15, 0.35 and 0.55.
    for (int32_t i = 0; i < 3; ++i)
        Named(TestWorld::Attach(world.Body(b2_staticBody, b2Vec2(2.0f + 2.0f * float(i), 0.0f)), test::Box(0.5f, 0.5f)), names[i]);
    const b2Vec2 p1(0.0f, 0.0f), p2(10.0f, 0.0f);

    RayRecorder all(-1.0f);
    world->RayCast(&all, p1, p2);
    EXPECT_EQ(all.hits.size(), 3u);

    RayRecorder first(0.0f);
    world->RayCast(&first, p1, p2);
    // Only the count is checked. Which box comes first depends on the walk through the tree, not
    // on distance.
    EXPECT_EQ(first.hits.size(), 1u);

    // Clipping to each hit's fraction ends with the nearest, whatever the visiting order.
    RayRecorder closest(1.0f);
    world->RayCast(&closest, p1, p2);
    ASSERT_FALSE(closest.hits.empty());
    EXPECT_EQ(closest.hits.back(), "near");
    EXPECT_NEAR(closest.fractions.back(), 0.15f, 1e-5f);
    // Once the ray is cut, a later hit has to be nearer, so the fractions fall strictly. The list
    // may hold one to three entries, depending on the order of the walk.
    for (size_t i = 1; i < closest.fractions.size(); ++i)
        EXPECT_LT(closest.fractions[i], closest.fractions[i - 1]);
    for (size_t i = 0; i < all.hits.size(); ++i)
    {
        const float f = all.fractions[i];
        // The points are compared exactly, so this must stay the same expression that the solver
        // uses; a form that is equal on paper, such as p1 + f * (p2 - p1), may round differently.
        const b2Vec2 expected = (1.0f - f) * p1 + f * p2;
        EXPECT_EQ(all.points[i].x, expected.x);
        EXPECT_EQ(all.points[i].y, expected.y);
        // The ray travels towards positive x and enters through the left faces, whose outward
        // normals point back at it.
        EXPECT_EQ(all.normals[i].x, -1.0f);
    }
}

// Serves both kinds of query, with a separate list and count for each. Returning false ends the
// query: with stopAfter 1 the first report gives 1 < 1 and stops, while 10 is out of reach for the
// two fixtures of the scene.
class QueryRecorder : public b2QueryCallback, public b2QueryProxyCallback
{
public:
    explicit QueryRecorder(int32_t stopAfter) : m_stopAfter(stopAfter) {}
    bool ReportFixture(b2Fixture* fixture) override
    {
        fixtures.push_back(fixture);
        return int32_t(fixtures.size()) < m_stopAfter;
    }
    bool ReportProxy(b2FixtureProxy* proxy) override
    {
        proxies.push_back(proxy);
        return int32_t(proxies.size()) < m_stopAfter;
    }
    std::vector<b2Fixture*> fixtures;
    std::vector<b2FixtureProxy*> proxies;

private:
    int32_t m_stopAfter;
};

TEST(Physics2DWorldStep, BoxQueriesReportOverlappingFatBoxesAndStopOnFalse)
{
    TestWorld world;
    b2Fixture* left = TestWorld::Attach(world.Body(b2_staticBody, b2Vec2(-2.0f, 0.0f)), test::Box(0.5f, 0.5f));
    b2Fixture* right = TestWorld::Attach(world.Body(b2_staticBody, b2Vec2(2.0f, 0.0f)), test::Box(0.5f, 0.5f));
    (void)right;
    struct Row
    {
        b2AABB box;
        int32_t stopAfter;
        size_t expected;
    };
    // The fat box of the left one reaches to x = -1.4: a query box ending there touches it.
    const float fatEdge = -1.5f - b2_aabbExtension;
    // In order: a box in the empty middle, one that reaches only the left fixture, one around
    // both, and the same one stopped after its first report.
    const Row rows[] = {
        {{b2Vec2(-0.5f, -0.5f), b2Vec2(0.5f, 0.5f)}, 10, 0},
        {{b2Vec2(fatEdge, -0.5f), b2Vec2(0.5f, 0.5f)}, 10, 1},
        {{b2Vec2(-5.0f, -5.0f), b2Vec2(5.0f, 5.0f)}, 10, 2},
        {{b2Vec2(-5.0f, -5.0f), b2Vec2(5.0f, 5.0f)}, 1, 1},
    };
    for (const Row& row : rows)
    {
        QueryRecorder fixtures(row.stopAfter);
        world->QueryAABB(&fixtures, row.box);
        EXPECT_EQ(fixtures.fixtures.size(), row.expected);
        QueryRecorder proxies(row.stopAfter);
        world->QueryAABBProxies(&proxies, row.box);
        EXPECT_EQ(proxies.proxies.size(), row.expected);
        // Only this row has a single possible result. In the row that stops early, either fixture
        // may be reported first, so its identity isn't checked.
        if (row.expected == 1 && row.stopAfter == 10)
        {
            EXPECT_EQ(fixtures.fixtures[0], left);
            EXPECT_EQ(proxies.proxies[0], &left->m_proxies[0]);
        }
    }
}

TEST(Physics2DWorldStep, ShiftOriginMovesBodiesAndTheBroadPhase)
{
    TestWorld world;
    b2Body* body = world.Body(b2_dynamicBody, b2Vec2(10.0f, 5.0f));
    TestWorld::Attach(body, test::Circle(0.5f));
    // The argument is the new origin in old coordinates and is subtracted: x goes from 10 to 0,
    // while y stays at 5.
    world->ShiftOrigin(b2Vec2(10.0f, 0.0f));
    EXPECT_FLOAT_EQ(body->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(body->GetWorldCenter().x, 0.0f);
    // The centre at the start of the step has to move along with the current one. Left behind, it
    // would make the body seem to have swept 10 units.
    EXPECT_FLOAT_EQ(body->m_sweep.c0.x, 0.0f);
    QueryRecorder query(10);
    // A small box around the new place (0, 5). It finds the circle only if the broad phase was
    // shifted with the body; the old entry would be near x = 10.
    world->QueryAABB(&query, b2AABB{b2Vec2(-0.1f, 4.9f), b2Vec2(0.1f, 5.1f)});
    EXPECT_EQ(query.fixtures.size(), 1u);
}

// Solid shapes leave their colour and outlines are only counted, so a test can tell the two apart.
// The empty overrides are there because b2Draw leaves these calls for its derived class to define.
class ColourRecorder : public b2Draw
{
public:
    void DrawPolygon(const b2Vec2*, int32_t, const b2Color&) override { ++outlines; }
    void DrawSolidPolygon(const b2Vec2*, int32_t, const b2Color& color) override { colours.push_back(color); }
    void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
    void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color& color) override { colours.push_back(color); }
    void DrawCapsule(const b2Vec2&, const b2Vec2&, float, const b2Color&) override {}
    void DrawSolidCapsule(const b2Vec2&, const b2Vec2&, float, const b2Color&) override {}
    void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color&) override {}
    void DrawTransform(const b2Transform&) override {}
    std::vector<b2Color> colours;
    int32_t outlines = 0;
};

TEST(Physics2DWorldStep, DebugDrawColoursFollowTheBody)
{
    struct Row
    {
        b2BodyType type;
        bool awake;
        bool active;
        b2Color expected;
    };
    // The rows also fix which rule wins. The static body is asleep yet keeps the static colour, so
    // type comes before sleep; the last body is awake and dynamic yet gets the inactive colour, so
    // being inactive comes before both.
    const Row rows[] = {
        {b2_staticBody, false, true, b2Color(0.5f, 0.9f, 0.5f)},  {b2_kinematicBody, true, true, b2Color(0.5f, 0.5f, 0.9f)},
        {b2_dynamicBody, false, true, b2Color(0.6f, 0.6f, 0.6f)}, {b2_dynamicBody, true, true, b2Color(0.9f, 0.7f, 0.7f)},
        {b2_dynamicBody, true, false, b2Color(0.5f, 0.5f, 0.3f)},
    };
    for (const Row& row : rows)
    {
        TestWorld world;
        ColourRecorder draw;
        // Only shapes are switched on. Other drawing, such as bounding boxes, would add outlines
        // and break the check for 0 below.
        draw.SetFlags(e_shapeBit);
        world->SetDebugDraw(&draw);
        b2Body* body = world.Body(row.type);
        TestWorld::Attach(body, test::Box(0.5f, 0.5f));
        body->SetAwake(row.awake);
        body->SetActive(row.active);
        world->DrawDebugData();
        ASSERT_EQ(draw.colours.size(), 1u);
        EXPECT_EQ(draw.colours[0].r, row.expected.r);
        EXPECT_EQ(draw.colours[0].g, row.expected.g);
        EXPECT_EQ(draw.colours[0].b, row.expected.b);
        EXPECT_EQ(draw.outlines, 0);
    }
}

TEST(Physics2DWorldStep, AThousandBodiesStepWithoutGrowingMemory)
{
    TestWorld world;
    b2Body* ground = world.Body(b2_staticBody);
    TestWorld::Attach(ground, test::Box(20.0f, 0.5f, b2Vec2(0.0f, -0.5f)));
    // The walls' inner faces meet the ends of the ground at x = -20 and 20. They are 80 high, far
    // above the top row of balls, so nothing spills out and the pile can settle.
    TestWorld::Attach(ground, test::Box(0.5f, 40.0f, b2Vec2(-20.5f, 40.0f)));
    TestWorld::Attach(ground, test::Box(0.5f, 40.0f, b2Vec2(20.5f, 40.0f)));
    for (int32_t i = 0; i < 1000; ++i)
    {
        // 40 columns and 25 rows, from x = -19 to 18.05 and y = 1 to 23.8. The spacing of 0.95
        // exceeds the diameter of 0.8, so no two balls overlap at the start.
        b2Body* ball = world.Body(b2_dynamicBody, b2Vec2(-19.0f + 0.95f * float(i % 40), 1.0f + 0.95f * float(i / 40)));
        TestWorld::Attach(ball, test::Circle(0.4f));
    }
    int64_t warm = 0;
    for (int32_t step = 0; step < 600; ++step)
    {
        world->Step(kDt, 8, 3);
        // The stack allocator serves memory for the length of a step only. Anything left here was
        // not given back and would pile up with each step.
        ASSERT_EQ(world->m_stackAllocator.GetAllocation(), 0) << step;
        ASSERT_EQ(world->m_stackAllocator.GetEntryCount(), 0) << step;
        // The baseline is taken after 300 steps, or 5 s, when contacts and buffers have had time
        // to reach their largest size. Taken earlier, it would count that growth against the
        // second half.
        if (step == 299)
            warm = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D);
    }
    // The block allocator keeps its freed blocks: once the pile has settled, nothing new.
    EXPECT_LE(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D), warm);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

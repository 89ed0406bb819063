// The world's members bodies and fixtures use: the body list, the lock, and the destruction
// of a body with its contacts and fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TestWorld;

// Checks the world's starting settings, the order of its body list, what a lock refuses and what
// destroying a body sets off. GoodbyeRecorder keeps fixtures in the order they are reported, which
// the second test compares, and drops joints, as no test here makes one. That test has to find and
// collide contacts before the destruction, or there would be none to end.
class GoodbyeRecorder : public b2DestructionListener
{
public:
    void SayGoodbye(b2Joint*) override {}
    void SayGoodbye(b2Fixture* fixture) override { fixtures.push_back(fixture); }
    std::vector<b2Fixture*> fixtures;
};

TEST(Physics2DWorld, InitialStateAndBodyList)
{
    TestWorld world;
    EXPECT_EQ(world->m_flags, int32_t(b2World::e_clearForces));
    EXPECT_TRUE(world->m_warmStarting);
    EXPECT_TRUE(world->m_continuousPhysics);
    EXPECT_FALSE(world->m_subStepping);
    EXPECT_TRUE(world->m_stepComplete);
    EXPECT_TRUE(world->m_allowSleep);
    EXPECT_EQ(world->m_contactManager.m_allocator, &world->m_blockAllocator);
    EXPECT_EQ(world->m_contactManager.m_contactFilter, b2GetDefaultContactFilter());
    EXPECT_EQ(world->m_contactManager.m_contactListener, b2GetDefaultContactListener());

    b2Body* a = world.Body(b2_dynamicBody);
    b2Body* b = world.Body(b2_staticBody);
    b2Body* c = world.Body(b2_kinematicBody);
    EXPECT_EQ(world->GetBodyCount(), 3);
    // New bodies go to the front of the list, so creating a, b, c gives c, b, a.
    EXPECT_EQ(world->GetBodyList(), c);
    EXPECT_EQ(c->GetNext(), b);
    EXPECT_EQ(b->GetNext(), a);
    world->DestroyBody(b);
    EXPECT_EQ(c->GetNext(), a);
    EXPECT_EQ(a->m_prev, c);
    world->DestroyBody(c);
    EXPECT_EQ(world->GetBodyList(), a);
    EXPECT_EQ(world->GetBodyCount(), 1);

    world.Lock();
    b2BodyDef def;
    // Under the lock, creation yields null and destruction leaves the count at 1.
    EXPECT_EQ(world->CreateBody(&def), nullptr);
    world->DestroyBody(a);
    EXPECT_EQ(world->GetBodyCount(), 1);
    world.Unlock();
}

TEST(Physics2DWorld, DestroyingABodyEndsItsContactsAndSaysGoodbyeToItsFixtures)
{
    TestWorld world;
    test::RecordingListener listener;
    GoodbyeRecorder goodbyes;
    world->SetContactListener(&listener);
    world->SetDestructionListener(&goodbyes);
    b2Body* ground = world.Body(b2_staticBody);
    TestWorld::Attach(ground, test::Box(5.0f, 0.5f), 0.0f);
    // At 0.99 both fixtures reach slightly into the ground, so both contacts are touching.
    b2Body* body = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.99f));
    b2Fixture* first = TestWorld::Attach(body, test::Box(0.5f, 0.5f), 1.0f);
    b2Fixture* second = TestWorld::Attach(body, test::Circle(0.5f, b2Vec2(2.0f, 0.0f)), 1.0f);
    world.FindNewContacts();
    world.Collide();
    ASSERT_EQ(world->GetContactCount(), 2);
    // Earlier events are counted first, so that the checks below see just those the destruction
    // adds.
    const size_t events = listener.events.size();

    world->DestroyBody(body);
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(ground->GetContactList(), nullptr);
    // Newest first: the body's fixture list also grows at its front.
    EXPECT_EQ(goodbyes.fixtures, (std::vector<b2Fixture*>{second, first}));
    // The proxy left is the ground's.
    EXPECT_EQ(world->m_contactManager.m_broadPhase.GetProxyCount(), 1);
    // Both touching contacts ended.
    ASSERT_EQ(listener.events.size(), events + 2);
    EXPECT_EQ(listener.events[events].substr(0, 4), "end ");
    EXPECT_EQ(listener.events[events + 1].substr(0, 4), "end ");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

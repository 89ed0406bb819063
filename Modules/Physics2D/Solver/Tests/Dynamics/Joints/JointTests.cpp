// The joint factory and the world's joint lists: kinds the factory refuses, linking and unlinking
// both bodies' lists, blocks returned with the size they were taken with, reactions, and a chain
// whose bodies are destroyed in random order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/DistanceJoint.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TestWorld;

// Exercises joints at two levels: straight from b2Joint::Create with a private allocator, where
// nothing gets linked, and through a world, which also threads the joint into its own list and
// into those of both bodies. Distance makes the joints for the world tests, and EdgeCount walks a
// body's list and checks the back links as it counts. The chain test keeps stepping between
// removals, so a link left to a destroyed joint or body would be followed.
constexpr float kDt = 1.0f / 60.0f;

// Anchors the rod at both centres of mass; the argument order decides which body is A. With the
// default flag the pair stops colliding. The world owns the result.
b2DistanceJoint* Distance(b2World& world, b2Body* a, b2Body* b, bool collideConnected = false)
{
    b2DistanceJointDef def;
    def.Initialize(a, b, a->GetWorldCenter(), b->GetWorldCenter());
    def.collideConnected = collideConnected;
    return static_cast<b2DistanceJoint*>(world.CreateJoint(&def));
}

// Gives 0 for a body without joints. A wrong back link fails the test but does not end the walk,
// so the count still comes out.
int32_t EdgeCount(b2Body* body)
{
    int32_t count = 0;
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
    {
        if (edge->next != nullptr)
        {
            EXPECT_EQ(edge->next->prev, edge);
        }
        ++count;
    }
    return count;
}

TEST(Physics2DJoint, DefHeadsStartEmptyWithTheKindDefaults)
{
    const b2JointDef head;
    EXPECT_EQ(head.type, e_unknownJoint);
    EXPECT_EQ(head.userData, nullptr);
    EXPECT_EQ(head.bodyA, nullptr);
    EXPECT_EQ(head.bodyB, nullptr);
    EXPECT_FALSE(head.collideConnected);
    const b2DistanceJointDef distance;
    EXPECT_EQ(distance.type, e_distanceJoint);
    EXPECT_EQ(distance.length, 1.0f);
    EXPECT_EQ(distance.localAnchorA, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(distance.frequencyHz, 0.0f);
    EXPECT_EQ(distance.dampingRatio, 0.0f);
}

TEST(Physics2DJoint, KindsTheFactoryDoesNotMakeAllocateNothing)
{
    TestWorld world;
    b2Body* a = world.Body(b2_dynamicBody);
    b2Body* b = world.Body(b2_dynamicBody, b2Vec2(1.0f, 0.0f));
    // Plain integers cast to the enum, a negative and a large one among them, must all end in a
    // null joint.
    for (const int32_t type : {0, 12, -1, 1000})
    {
        // A new allocator for each value starts with no chunks, so even a single block taken would
        // show in the count.
        b2BlockAllocator allocator;
        b2JointDef def;
        def.type = b2JointType(type);
        def.bodyA = a;
        def.bodyB = b;
        EXPECT_EQ(b2Joint::Create(&def, &allocator), nullptr) << type;
        EXPECT_EQ(allocator.GetChunkCount(), 0) << type;
        EXPECT_EQ(world->CreateJoint(&def), nullptr) << type;
        EXPECT_EQ(world->GetJointCount(), 0) << type;
        EXPECT_EQ(a->GetJointList(), nullptr) << type;
    }
    // A distance joint takes one block of the allocator.
    b2BlockAllocator allocator;
    b2DistanceJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    b2Joint* joint = b2Joint::Create(&def, &allocator);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(allocator.GetChunkCount(), 1);
    // This joint was never linked to the world or a body, so it can go straight back to the
    // allocator it came from.
    b2Joint::Destroy(joint, &allocator);
    // The block went back to its size class: the next joint takes the same one.
    b2Joint* again = b2Joint::Create(&def, &allocator);
    // Only addresses are compared, since the first joint is gone. A block returned to another size
    // class would not be handed out for this request.
    EXPECT_EQ(again, joint);
    b2Joint::Destroy(again, &allocator);
}

TEST(Physics2DJoint, CreationAndDestructionLinkBothBodiesAndTheWorldNewestFirst)
{
    TestWorld world;
    b2Body* a = world.Body(b2_dynamicBody);
    b2Body* b = world.Body(b2_dynamicBody, b2Vec2(1.0f, 0.0f));
    b2Body* c = world.Body(b2_staticBody, b2Vec2(2.0f, 0.0f));
    int user = 7;
    b2DistanceJointDef def;
    def.Initialize(a, b, b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    def.userData = &user;
    // Only ab lets its bodies collide; ab2 between the same pair refuses by default. The
    // ShouldCollide checks below rest on that difference.
    def.collideConnected = true;
    b2Joint* ab = world->CreateJoint(&def);
    b2Joint* bc = Distance(world.World(), b, c);
    b2Joint* ab2 = Distance(world.World(), a, b);
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(bc, nullptr);
    ASSERT_NE(ab2, nullptr);

    EXPECT_EQ(ab->GetType(), e_distanceJoint);
    EXPECT_EQ(ab->GetUserData(), &user);
    EXPECT_TRUE(ab->GetCollideConnected());
    EXPECT_FALSE(bc->GetCollideConnected());
    EXPECT_EQ(ab->m_index, 0);
    EXPECT_FALSE(ab->m_islandFlag);
    EXPECT_EQ(ab->GetBodyA(), a);
    EXPECT_EQ(ab->GetBodyB(), b);
    // An edge lies in its own body's list but names the body at the other end.
    EXPECT_EQ(ab->m_edgeA.other, b);
    EXPECT_EQ(ab->m_edgeB.other, a);
    EXPECT_EQ(ab->m_edgeA.joint, ab);
    EXPECT_TRUE(ab->IsActive());

    EXPECT_EQ(world->GetJointCount(), 3);
    EXPECT_EQ(world->GetJointList(), ab2);
    EXPECT_EQ(ab2->GetNext(), bc);
    EXPECT_EQ(bc->GetNext(), ab);
    EXPECT_EQ(ab->m_prev, bc);
    EXPECT_EQ(a->GetJointList(), &ab2->m_edgeA);
    EXPECT_EQ(b->GetJointList(), &ab2->m_edgeB);
    EXPECT_EQ(c->GetJointList(), &bc->m_edgeB);
    // Body a is in ab and ab2, b is in all three joints, c in bc alone.
    EXPECT_EQ(EdgeCount(a), 2);
    EXPECT_EQ(EdgeCount(b), 3);
    EXPECT_EQ(EdgeCount(c), 1);
    // Joined bodies stop colliding while any of their joints says so.
    EXPECT_FALSE(a->ShouldCollide(b));
    EXPECT_FALSE(b->ShouldCollide(c));

    // Put to sleep first, so that the waking seen below comes from DestroyJoint.
    b->SetAwake(false);
    a->SetAwake(false);
    world->DestroyJoint(bc);
    EXPECT_TRUE(b->IsAwake());
    EXPECT_EQ(world->GetJointCount(), 2);
    // Here bc was the middle of the list ab2, bc, ab, so its two neighbours must be joined in both
    // directions.
    EXPECT_EQ(ab2->GetNext(), ab);
    EXPECT_EQ(ab->m_prev, ab2);
    EXPECT_EQ(c->GetJointList(), nullptr);
    EXPECT_EQ(EdgeCount(b), 2);
    world->DestroyJoint(ab2);
    // The joint left is ab, which allows collisions, so one refusing joint was enough to stop them
    // before.
    EXPECT_TRUE(a->ShouldCollide(b));
    world->DestroyJoint(ab);
    EXPECT_EQ(world->GetJointList(), nullptr);
    EXPECT_EQ(a->GetJointList(), nullptr);
    EXPECT_EQ(b->GetJointList(), nullptr);
    EXPECT_EQ(world->GetJointCount(), 0);
}

TEST(Physics2DJoint, CreatingAJointFlagsTheContactsBetweenItsBodies)
{
    TestWorld world;
    b2Body* a = world.Body(b2_dynamicBody);
    // Boxes one unit wide with centres 0.5 apart overlap by 0.5, so a contact exists without any
    // step.
    b2Body* b = world.Body(b2_dynamicBody, b2Vec2(0.5f, 0.0f));
    TestWorld::Attach(a, test::Box(0.5f, 0.5f));
    TestWorld::Attach(b, test::Box(0.5f, 0.5f));
    world.FindNewContacts();
    b2Contact* contact = world->GetContactList();
    ASSERT_NE(contact, nullptr);
    for (const bool collide : {true, false})
    {
        // Cleared before the creation and again before the destruction, so each check sees the
        // effect of one call. Only a joint that forbids collisions changes how the pair is
        // filtered, which is why the flag follows !collide both times.
        contact->m_flags &= ~b2Contact::e_filterFlag;
        b2Joint* joint = Distance(world.World(), a, b, collide);
        EXPECT_EQ((contact->m_flags & b2Contact::e_filterFlag) != 0, !collide) << collide;
        contact->m_flags &= ~b2Contact::e_filterFlag;
        world->DestroyJoint(joint);
        EXPECT_EQ((contact->m_flags & b2Contact::e_filterFlag) != 0, !collide) << collide;
    }
}

TEST(Physics2DJoint, ReactionsAreTheLastImpulsesTimesTheInverseStep)
{
    TestWorld world;
    b2Body* ground = world.Body(b2_staticBody, b2Vec2(0.0f, 10.0f));
    b2Body* bob = world.Body(b2_dynamicBody, b2Vec2(2.0f, 10.0f));
    TestWorld::Attach(bob, test::Circle(0.25f));
    b2DistanceJoint* joint = Distance(world.World(), ground, bob);
    for (int32_t step = 0; step < 20; ++step)
        world->Step(kDt, 8, 3);
    // With a zero impulse the comparisons below would hold whatever the factor.
    ASSERT_NE(joint->m_impulse, 0.0f);
    // Asking for a reaction leaves the stored impulse alone, so 30 gives half the force of 60.
    for (const float inv_dt : {60.0f, 30.0f})
    {
        const b2Vec2 force = joint->GetReactionForce(inv_dt);
        EXPECT_FLOAT_EQ(force.x, inv_dt * joint->m_impulse * joint->m_u.x);
        EXPECT_FLOAT_EQ(force.y, inv_dt * joint->m_impulse * joint->m_u.y);
        EXPECT_EQ(joint->GetReactionTorque(inv_dt), 0.0f);
    }
    // The rod pulls the swinging bob towards the pivot: the force on B points back to A.
    EXPECT_LT(b2Dot(joint->GetReactionForce(60.0f), bob->GetPosition() - ground->GetPosition()), 0.0f);
}

TEST(Physics2DJoint, ChainWithBodiesDestroyedInRandomOrderLeavesNothingBehind)
{
    // The seed is fixed, and the generator lives outside the rounds, so its sequence runs on
    // instead of starting over with each world.
    std::mt19937 random(298);
    for (int32_t round = 0; round < 4; ++round)
    {
        TestWorld world;
        std::vector<b2Body*> bodies;
        bodies.push_back(world.Body(b2_staticBody, b2Vec2(0.0f, 20.0f)));
        // Boxes 0.4 wide stand 0.5 apart from x = 0.5 to 8.5, each joined to the body before it:
        // 18 bodies with the static one, and 17 joints.
        for (int32_t i = 1; i <= 17; ++i)
        {
            bodies.push_back(world.Body(b2_dynamicBody, b2Vec2(0.5f * float(i), 20.0f)));
            TestWorld::Attach(bodies.back(), test::Box(0.2f, 0.1f));
            ASSERT_NE(Distance(world.World(), bodies[size_t(i - 1)], bodies.back()), nullptr);
        }
        for (int32_t step = 0; step < 30; ++step)
            world->Step(kDt, 8, 3);
        // The static body is shuffled too, so the chain can lose its support at any point.
        std::shuffle(bodies.begin(), bodies.end(), random);
        int32_t joints = 17;
        for (b2Body* body : bodies)
        {
            // Counted before the body goes, as its joints go with it. A joint is subtracted once,
            // because its edge also leaves the surviving body's list: a middle link destroyed
            // first takes 17 to 15, and a neighbour with one joint left then takes it to 14.
            joints -= EdgeCount(body);
            world->DestroyBody(body);
            EXPECT_EQ(world->GetJointCount(), joints);
            // What is left still steps.
            world->Step(kDt, 8, 3);
        }
        EXPECT_EQ(world->GetJointCount(), 0);
        EXPECT_EQ(world->GetJointList(), nullptr);
        EXPECT_EQ(world->GetBodyCount(), 0);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

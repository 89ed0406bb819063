// Contacts and the contact manager: the kinds' table by shape pair with the routine each runs,
// material mixing, the updates and their listener calls in scripted scenes, impulse carrying,
// the waking rules of new pairs, the collide pass's keep, filter and destroy rules, and the
// resets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/ContactKinds.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordingListener;
using test::TestWorld;
using Strings = std::vector<std::string>;

// Shapes of each type around the origin, overlapping one another.
struct ShapeSet
{
    // Each shape covers the origin, so under two identity transforms any two of them overlap and a
    // registered pair yields at least one manifold point. The chain's first child is the segment
    // from (-1, 0) to (1, 0), the same one the edge holds, so edge and chain kinds are tried on
    // equal geometry through child index 0.
    ShapeSet()
    {
        circle = test::Circle(0.5f);
        edge = test::Edge(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
        polygon = test::Box(0.5f, 0.5f);
        const b2Vec2 points[] = {b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)};
        chain.CreateChain(points, 3);
        capsule = test::Capsule(b2Vec2(0.0f, -0.5f), b2Vec2(0.0f, 0.5f), 0.25f);
    }
    // The pointer leads into this set and is valid as long as the set lives. Any type without its
    // own case, not just the capsule, ends in the default, so a newly added shape type would
    // silently be tested as a capsule until it gets a case here.
    const b2Shape* Get(b2Shape::Type type) const
    {
        switch (type)
        {
            case b2Shape::e_circle: return &circle;
            case b2Shape::e_edge: return &edge;
            case b2Shape::e_polygon: return &polygon;
            case b2Shape::e_chain: return &chain;
            default: return &capsule;
        }
    }
    b2CircleShape circle;
    b2EdgeShape edge;
    b2PolygonShape polygon;
    b2ChainShape chain;
    b2CapsuleShape capsule;
};

// A temporary fixture outside any world, as the shape queries make them.
struct LooseFixture
{
    // The body passed to Create is null, so a contact built on such a fixture can be created and
    // evaluated with transforms given by hand, but nothing that needs the fixture's body may be
    // called on it.
    LooseFixture(b2BlockAllocator* allocator, const b2Shape* shape, float friction = 0.2f, float restitution = 0.0f) : allocator(allocator)
    {
        b2FixtureDef def;
        def.shape = shape;
        def.friction = friction;
        def.restitution = restitution;
        fixture.Create(allocator, nullptr, &def);
    }
    // The same allocator must serve creation and destruction, so it has to outlive this object.
    // The tests declare the allocator first, and they destroy a contact before the fixtures it
    // points to leave scope.
    ~LooseFixture() { fixture.Destroy(allocator); }
    b2BlockAllocator* allocator;
    b2Fixture fixture;
};

// Walks all 25 ordered type pairs and checks four things for each: whether a contact is made,
// which kind makes it, which fixture ends up as A, and which collide routine runs.
TEST(Physics2DContact, KindTableByShapePair)
{
    using R = b2CollideRoutine;
    struct Kind
    {
        b2ContactCreateFcn create;
        R routine;
    };
    const Kind none{nullptr, R::Count};
    // The row is type A and the column type B. Two different types are entered in one order only:
    // polygon and circle stand at [2][0], while [0][2] is empty. Edge with edge, edge with chain
    // and chain with chain have no entry in either order, so no contact is expected for them.
    const Kind table[5][5] = {
        // circle, edge, polygon, chain, capsule as type B
        {{b2CircleContact::Create, R::Circles}, none, none, none, none},
        {{b2EdgeAndCircleContact::Create, R::EdgeAndCircle},
         none,
         {b2EdgeAndPolygonContact::Create, R::EdgeAndPolygon},
         none,
         {b2EdgeAndCapsuleContact::Create, R::RoundedPolygons}},
        {{b2PolygonAndCircleContact::Create, R::PolygonAndCircle},
         none,
         {b2PolygonContact::Create, R::Polygons},
         none,
         {b2PolygonAndCapsuleContact::Create, R::RoundedPolygons}},
        {{b2ChainAndCircleContact::Create, R::EdgeAndCircle},
         none,
         {b2ChainAndPolygonContact::Create, R::EdgeAndPolygon},
         none,
         {b2ChainAndCapsuleContact::Create, R::RoundedPolygons}},
        {{b2CapsuleAndCircleContact::Create, R::PolygonAndCircle}, none, none, none, {b2CapsuleContact::Create, R::RoundedPolygons}},
    };
    const ShapeSet shapes;
    b2BlockAllocator allocator;
    b2Transform xf;
    xf.SetIdentity();
    for (int32_t a = 0; a < b2Shape::e_typeCount; ++a)
        for (int32_t b = 0; b < b2Shape::e_typeCount; ++b)
        {
            const b2Shape::Type typeA = static_cast<b2Shape::Type>(a);
            const b2Shape::Type typeB = static_cast<b2Shape::Type>(b);
            // The registered cell is the one with a kind for (a, b) or, reversed, for (b, a).
            const bool registered = table[a][b].create != nullptr;
            // For circle and polygon, a = 0 and b = 2: table[0][2] is empty and table[2][0] is
            // not, so the pair is reversed and the contact must hold the polygon as fixture A. A
            // pair of equal types is never reversed, since both lookups read the same cell.
            const bool reversed = !registered && table[b][a].create != nullptr;
            // With no kind in either order this refers to an empty cell. The loop then checks for
            // a null contact and moves on before the kind is read.
            const Kind& kind = registered ? table[a][b] : table[b][a];

            LooseFixture fixtureA(&allocator, shapes.Get(typeA));
            LooseFixture fixtureB(&allocator, shapes.Get(typeB));
            b2Contact* contact = b2Contact::Create(&fixtureA.fixture, 0, &fixtureB.fixture, 0, &allocator);
            const std::string pair = std::to_string(a) + "-" + std::to_string(b);
            if (!registered && !reversed)
            {
                EXPECT_EQ(contact, nullptr) << pair;
                continue;
            }
            ASSERT_NE(contact, nullptr) << pair;
            EXPECT_EQ(b2Contact::GetRegister(typeA, typeB).createFcn, kind.create) << pair;
            EXPECT_EQ(b2Contact::GetRegister(typeA, typeB).primary, registered) << pair;
            EXPECT_EQ(contact->GetFixtureA(), reversed ? &fixtureB.fixture : &fixtureA.fixture) << pair;
            EXPECT_EQ(contact->GetFixtureB(), reversed ? &fixtureA.fixture : &fixtureB.fixture) << pair;

            // The counters keep adding up across calls, so they are cleared right before the one
            // Evaluate. The loop below then demands exactly one call of the expected routine and
            // none of the others, which also catches a kind that runs two routines.
            b2ResetCollideRoutineCounts();
            contact->Evaluate(contact->GetManifold(), xf, xf);
            for (int32_t r = 0; r < static_cast<int32_t>(R::Count); ++r)
                EXPECT_EQ(b2GetCollideRoutineCounts().counts[r], r == static_cast<int32_t>(kind.routine) ? 1u : 0u)
                    << pair << " routine " << r;
            EXPECT_GT(contact->GetManifold()->pointCount, 0) << pair;
            b2Contact::Destroy(contact, &allocator);
        }
}

// A polygon whose radius exceeds the current skin goes to the rounded routine, and one at or below
// it to the plain one. Fixture a takes part in both contacts, as A of the polygon pair and as B of
// the chain pair, so one radius change drives both choices.
TEST(Physics2DContact, RoundedRoutineAboveTheDefaultSkin)
{
    ASSERT_EQ(b2_polygonRadius, 0.01f);
    b2BlockAllocator allocator;
    b2PolygonShape box = test::Box(0.5f, 0.5f);
    b2ChainShape chain;
    const b2Vec2 points[] = {b2Vec2(-1.0f, -0.5f), b2Vec2(1.0f, -0.5f)};
    chain.CreateChain(points, 2);
    LooseFixture a(&allocator, &box);
    LooseFixture b(&allocator, &box);
    LooseFixture c(&allocator, &chain);
    b2Contact* polygons = b2Contact::Create(&a.fixture, 0, &b.fixture, 0, &allocator);
    b2Contact* chainAndPolygon = b2Contact::Create(&c.fixture, 0, &a.fixture, 0, &allocator);
    b2Transform xfA, xfB;
    xfA.SetIdentity();
    // The two boxes overlap by 0.1 in y, but the box lies 0.9 above the chain: its bottom is at
    // 0.4 and the chain at -0.5. That does no harm, because the rows check which routine was
    // chosen and not whether it found points.
    xfB.Set(b2Vec2(0.3f, 0.9f), 0.0f);

    struct Row
    {
        float radius, skin;
        b2CollideRoutine routine;
    };
    const Row rows[] = {
        {0.01f, 0.01f, b2CollideRoutine::Polygons},
        {0.02f, 0.01f, b2CollideRoutine::RoundedPolygons},
        // The skin is read at every evaluation.
        {0.02f, 0.03f, b2CollideRoutine::Polygons},
    };
    for (const Row& row : rows)
    {
        // The radius is set on the shape the fixture holds, after the contacts were made, so the
        // choice must come from the values at evaluation time. Fixture b keeps its radius: one
        // rounded polygon is enough to switch the pair.
        a.fixture.GetShape()->m_radius = row.radius;
        b2_polygonRadius = row.skin;
        b2ResetCollideRoutineCounts();
        polygons->Evaluate(polygons->GetManifold(), xfA, xfB);
        EXPECT_EQ(b2GetCollideRoutineCounts().counts[static_cast<int32_t>(row.routine)], 1u) << row.radius << " " << row.skin;
        const b2CollideRoutine chainRoutine =
            row.routine == b2CollideRoutine::Polygons ? b2CollideRoutine::EdgeAndPolygon : b2CollideRoutine::RoundedPolygons;
        b2ResetCollideRoutineCounts();
        chainAndPolygon->Evaluate(chainAndPolygon->GetManifold(), xfA, xfB);
        EXPECT_EQ(b2GetCollideRoutineCounts().counts[static_cast<int32_t>(chainRoutine)], 1u) << row.radius << " " << row.skin;
    }
    // The skin is a global, so it must be put back or later tests would run with 0.03. The loop
    // uses EXPECT and not ASSERT, so a failed row still reaches this line.
    b2ResetTuningValues();
    b2Contact::Destroy(polygons, &allocator);
    b2Contact::Destroy(chainAndPolygon, &allocator);
}

TEST(Physics2DContact, MixingAtCreation)
{
    b2BlockAllocator allocator;
    const b2CircleShape circle = test::Circle(0.5f);
    LooseFixture a(&allocator, &circle, 0.25f, 0.1f);
    LooseFixture b(&allocator, &circle, 0.64f, 0.7f);
    b2Contact* contact = b2Contact::Create(&a.fixture, 0, &b.fixture, 0, &allocator);
    // Friction mixes as the geometric mean, sqrt(0.25 * 0.64) = 0.4, and restitution as the larger
    // value, max(0.1, 0.7) = 0.7.
    EXPECT_FLOAT_EQ(contact->GetFriction(), 0.4f);
    EXPECT_EQ(contact->GetRestitution(), 0.7f);
    EXPECT_EQ(contact->GetTangentSpeed(), 0.0f);
    EXPECT_EQ(contact->m_flags, uint32_t(b2Contact::e_enabledFlag));
    EXPECT_EQ(contact->m_radiusA, 0.5f);
    contact->SetFriction(2.0f);
    contact->SetRestitution(0.0f);
    EXPECT_EQ(contact->GetFriction(), 2.0f);
    EXPECT_EQ(contact->GetRestitution(), 0.0f);
    // The reset mixes again from the two fixtures, whose own friction was not touched by
    // SetFriction, so the override of 2.0 gives way to 0.4.
    contact->ResetFriction();
    EXPECT_FLOAT_EQ(contact->GetFriction(), 0.4f);
    b2Contact::Destroy(contact, &allocator);
}

// A box over a static floor, moved by hand between collide passes.
struct FloorScene
{
    // The floor's top is at 0.5 and the box's half-height is 0.5, so the faces meet at a body
    // height of 1.0. The start at 1.05 leaves a gap of 0.05: near enough for the enlarged
    // broad-phase boxes to make a contact, too far for the shapes to touch. The definition is
    // reused for the box, so a field set for the floor carries over unless it is overwritten.
    explicit FloorScene(bool sensor = false)
    {
        world->SetContactListener(&listener);
        ground = world.Body(b2_staticBody);
        b2FixtureDef def;
        const b2PolygonShape floorShape = test::Box(5.0f, 0.5f);
        def.shape = &floorShape;
        def.userData = const_cast<char*>("floor");
        floor = ground->CreateFixture(&def);
        body = world.Body(b2_dynamicBody, b2Vec2(0.0f, 1.05f));
        const b2PolygonShape boxShape = test::Box(0.5f, 0.5f);
        def.shape = &boxShape;
        def.density = 1.0f;
        def.isSensor = sensor;
        def.userData = const_cast<char*>("box");
        box = body->CreateFixture(&def);
        world.FindNewContacts();
    }
    // Heights below 1.0 press the box into the floor, so 0.99 is 0.01 deep. Contact state does not
    // change here; it follows at the next Collide.
    void MoveTo(float y) { body->SetTransform(b2Vec2(0.0f, y), 0.0f); }
    // The scene has one possible pair, so the list's head is that contact, or null once it is
    // destroyed. A pointer kept from here goes stale when a collide pass or a reset destroys the
    // contact.
    b2Contact* Contact() { return world->GetContactList(); }

    TestWorld world;
    RecordingListener listener;
    b2Body* ground;
    b2Body* body;
    b2Fixture* floor;
    b2Fixture* box;
};

TEST(Physics2DContact, BeginThenPreSolveThenEnd)
{
    FloorScene scene;
    ASSERT_EQ(scene.world->GetContactCount(), 1);
    // The kind's order: polygon pairs keep the pair's order.
    scene.world.Collide();
    EXPECT_TRUE(scene.listener.events.empty());
    EXPECT_FALSE(scene.Contact()->IsTouching());

    scene.MoveTo(0.99f);
    scene.world.Collide();
    EXPECT_EQ(scene.listener.events.size(), 2u);
    EXPECT_EQ(scene.listener.events[0].substr(0, 6), "begin ");
    EXPECT_EQ(scene.listener.events[1].substr(0, 9), "presolve ");
    // The listener is given the manifold from before the update. At the first touch that one was
    // empty, hence 0; on the next pass it holds the box's two points.
    EXPECT_EQ(scene.listener.oldPointCounts, (std::vector<int32_t>{0}));
    EXPECT_TRUE(scene.Contact()->IsTouching());

    scene.world.Collide();
    EXPECT_EQ(scene.listener.events.size(), 3u);
    EXPECT_EQ(scene.listener.oldPointCounts.back(), 2);

    // The gap of 0.05 ends the touch, but the enlarged boxes still overlap, so the contact itself
    // stays in the list.
    scene.MoveTo(1.05f);
    scene.world.Collide();
    ASSERT_EQ(scene.listener.events.size(), 4u);
    EXPECT_EQ(scene.listener.events[3].substr(0, 4), "end ");
    EXPECT_EQ(scene.world->GetContactCount(), 1);

    // Out of the fat boxes: destroyed, without another end.
    scene.MoveTo(5.0f);
    scene.world.Collide();
    EXPECT_EQ(scene.world->GetContactCount(), 0);
    EXPECT_EQ(scene.listener.events.size(), 4u);
}

TEST(Physics2DContact, SensorsBeginAndEndOnly)
{
    FloorScene scene(true);
    scene.MoveTo(0.9f);
    scene.body->SetAwake(true);
    // The second pass shows that begin is not repeated while the overlap lasts. A sensor contact
    // records touching without manifold points, and no presolve call is made for it.
    scene.world.Collide();
    scene.world.Collide();
    EXPECT_EQ(scene.Contact()->GetManifold()->pointCount, 0);
    EXPECT_TRUE(scene.Contact()->IsTouching());
    scene.MoveTo(1.05f);
    scene.world.Collide();
    EXPECT_EQ(scene.listener.events, (Strings{"begin floor box", "end floor box"}));
}

TEST(Physics2DContact, KeepDisabledSurvivesUpdates)
{
    FloorScene scene;
    scene.MoveTo(0.99f);
    b2Contact* contact = scene.Contact();
    // An update enables the contact again, so disabling alone would last for one pass at most. The
    // keep flag set next makes the state hold until it is cleared, after which a single pass
    // enables the contact.
    contact->SetEnabled(false);
    contact->m_flags |= b2Contact::e_keepDisabledFlag;
    for (int i = 0; i < 100; ++i)
        scene.world.Collide();
    EXPECT_FALSE(contact->IsEnabled());
    EXPECT_TRUE(contact->IsTouching());
    contact->m_flags &= ~b2Contact::e_keepDisabledFlag;
    scene.world.Collide();
    EXPECT_TRUE(contact->IsEnabled());
}

TEST(Physics2DContact, ImpulsesFollowTheFeatureKey)
{
    FloorScene scene;
    scene.MoveTo(0.99f);
    scene.world.Collide();
    b2Manifold* manifold = scene.Contact()->GetManifold();
    ASSERT_EQ(manifold->pointCount, 2);
    manifold->points[0].normalImpulse = 5.0f;
    manifold->points[0].tangentImpulse = -1.0f;
    manifold->points[1].normalImpulse = 6.0f;
    manifold->points[1].tangentImpulse = 2.0f;
    const uint32_t key0 = manifold->points[0].id.key;

    // Moving 0.005 deeper keeps the same features in contact, so the keys match and the impulses
    // are carried over. The manifold pointer stays usable because the update rewrites the manifold
    // inside the same contact.
    scene.MoveTo(0.985f);
    scene.world.Collide();
    ASSERT_EQ(manifold->pointCount, 2);
    EXPECT_EQ(manifold->points[0].id.key, key0);
    EXPECT_EQ(manifold->points[0].normalImpulse, 5.0f);
    EXPECT_EQ(manifold->points[0].tangentImpulse, -1.0f);
    EXPECT_EQ(manifold->points[1].normalImpulse, 6.0f);
    EXPECT_EQ(manifold->points[1].tangentImpulse, 2.0f);

    // The old point 1 under another key: the new point with its key starts from zero.
    manifold->points[1].id.key ^= 0x01010101u;
    scene.world.Collide();
    EXPECT_EQ(manifold->points[0].normalImpulse, 5.0f);
    EXPECT_EQ(manifold->points[1].normalImpulse, 0.0f);
    EXPECT_EQ(manifold->points[1].tangentImpulse, 0.0f);
}

TEST(Physics2DContact, SleepingBodiesKeepTheirSeparatedContact)
{
    TestWorld world;
    RecordingListener listener;
    world->SetContactListener(&listener);
    b2Body* a = world.Body(b2_dynamicBody);
    b2Body* b = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.99f));
    b2FixtureDef def;
    const b2PolygonShape box = test::Box(0.5f, 0.5f);
    def.shape = &box;
    def.density = 1.0f;
    def.userData = const_cast<char*>("a");
    a->CreateFixture(&def);
    def.userData = const_cast<char*>("b");
    b->CreateFixture(&def);
    world.FindNewContacts();
    world.Collide();
    ASSERT_EQ(world->GetContactCount(), 1);
    ASSERT_TRUE(world->GetContactList()->IsTouching());

    a->SetAwake(false);
    b->SetAwake(false);
    // The shapes are now far apart, but with both bodies asleep the collide pass skips the
    // contact: it is neither updated nor destroyed and still reports touching. The two events so
    // far are the begin and presolve of the first pass.
    b->SetTransform(b2Vec2(10.0f, 0.0f), 0.0f);
    world.Collide();
    ASSERT_EQ(world->GetContactCount(), 1);
    EXPECT_TRUE(world->GetContactList()->IsTouching());
    EXPECT_EQ(listener.events.size(), 2u);

    // One awake body is enough for the pass to look at the contact again. The enlarged boxes no
    // longer overlap, so it is destroyed, and since it was still marked touching, the end call is
    // made on the way.
    b->SetAwake(true);
    world.Collide();
    EXPECT_EQ(world->GetContactCount(), 0);
    ASSERT_EQ(listener.events.size(), 3u);
    EXPECT_EQ(listener.events[2].substr(0, 4), "end ");
    // Destroyed with points: both bodies woken.
    EXPECT_TRUE(a->IsAwake());
}

TEST(Physics2DContact, NewPairsWakeByTheRule)
{
    struct Row
    {
        const char* name;
        b2BodyType sleeperType, otherType;
        bool sensorOnOther;
        bool startAsleep;
        bool sleeperWoken;
    };
    const Row rows[] = {
        {"solid pair wakes", b2_dynamicBody, b2_dynamicBody, false, false, true},
        {"sensor on a dynamic body wakes nothing", b2_dynamicBody, b2_dynamicBody, true, false, false},
        {"sensor on a static body wakes", b2_dynamicBody, b2_staticBody, true, false, true},
        {"started asleep is skipped", b2_dynamicBody, b2_dynamicBody, false, true, false},
    };
    for (const Row& row : rows)
    {
        TestWorld world;
        b2Body* sleeper = world.Body(row.sleeperType, b2Vec2(0.0f, 0.0f), nullptr, !row.startAsleep);
        // The body is created awake and then put to sleep, so it does not count as started asleep.
        // Both ways leave it sleeping before the pair is found; the last row shows that only the
        // started-asleep one is passed over.
        if (!row.startAsleep)
            sleeper->SetAwake(false);
        b2Body* other = world.Body(row.otherType, b2Vec2(0.5f, 0.0f));
        TestWorld::Attach(sleeper, test::Circle(0.5f), 1.0f);
        TestWorld::Attach(other, test::Circle(0.5f), 1.0f, row.sensorOnOther);
        world.FindNewContacts();
        // The contact is made in every row, so a body left asleep is the work of the waking rule
        // and not of a missing pair.
        ASSERT_EQ(world->GetContactCount(), 1) << row.name;
        EXPECT_EQ(sleeper->IsAwake(), row.sleeperWoken) << row.name;
    }
}

TEST(Physics2DContact, StartedAsleepIsWokenAfterItsFirstIslandSolve)
{
    TestWorld world;
    b2Body* sleeper = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.0f), nullptr, false);
    TestWorld::Attach(sleeper, test::Circle(0.5f), 1.0f);
    b2Body* first = world.Body(b2_dynamicBody, b2Vec2(0.5f, 0.0f));
    TestWorld::Attach(first, test::Circle(0.5f), 1.0f);
    world.FindNewContacts();
    EXPECT_FALSE(sleeper->IsAwake());

    // The island solve clears the flag on every body.
    sleeper->m_flags &= ~b2Body::e_startAsleepFlag;
    // At -0.8 the circle reaches the sleeper, 0.8 being less than the radii's sum of 1.0, but not
    // the first body, which is 1.3 away. That gives two contacts in total, and the sleeper is
    // woken by the new pair, as the older contact did not wake it.
    b2Body* second = world.Body(b2_dynamicBody, b2Vec2(-0.8f, 0.0f));
    TestWorld::Attach(second, test::Circle(0.5f), 1.0f);
    world.FindNewContacts();
    EXPECT_EQ(world->GetContactCount(), 2);
    EXPECT_TRUE(sleeper->IsAwake());
}

TEST(Physics2DContact, PairsRefused)
{
    TestWorld world;
    b2Body* body = world.Body(b2_dynamicBody);
    TestWorld::Attach(body, test::Circle(0.5f), 1.0f);
    TestWorld::Attach(body, test::Circle(0.5f), 1.0f);
    b2Body* a = world.Body(b2_staticBody, b2Vec2(10.0f, 0.0f));
    b2Body* b = world.Body(b2_staticBody, b2Vec2(10.0f, 0.0f));
    TestWorld::Attach(a, test::Circle(0.5f), 0.0f);
    TestWorld::Attach(b, test::Circle(0.5f), 0.0f);
    world.FindNewContacts();
    // Same body and two static bodies: nothing.
    EXPECT_EQ(world->GetContactCount(), 0);

    b2Body* c = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.5f));
    b2FixtureDef def;
    const b2CircleShape circle = test::Circle(0.5f);
    def.shape = &circle;
    // The mask drops the lowest bit, which is the default category of the body's circles, so both
    // pairs are refused although the shapes overlap.
    def.filter.maskBits = 0xFFFE;
    c->CreateFixture(&def);
    world.FindNewContacts();
    EXPECT_EQ(world->GetContactCount(), 0);

    // An existing pair is not made twice when both proxies are reported again.
    b2Body* d = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.5f));
    b2Fixture* fixture = TestWorld::Attach(d, circle, 1.0f);
    world.FindNewContacts();
    const int32_t count = world->GetContactCount();
    // The two contacts are the new circle with each of the body's two circles. Its pair with the
    // masked circle at the same place is refused as well.
    EXPECT_EQ(count, 2);
    fixture->Refilter();
    body->GetFixtureList()->Refilter();
    world.FindNewContacts();
    EXPECT_EQ(world->GetContactCount(), count);
}

TEST(Physics2DContact, DestroyEndsFirstAndResetDropsEverything)
{
    FloorScene scene;
    scene.MoveTo(0.99f);
    scene.world.Collide();
    ASSERT_TRUE(scene.Contact()->IsTouching());
    scene.body->SetAwake(false);

    // A pending move is dropped with the contacts; the pair is not found again.
    scene.MoveTo(0.98f);
    // The reset makes the end call for the touching contact, wakes the body and clears the broad
    // phase's pending moves. Without the last step the box, still 0.02 deep, would be paired again
    // by the search below.
    scene.world->m_contactManager.ResetContacts();
    EXPECT_EQ(scene.world->GetContactCount(), 0);
    EXPECT_EQ(scene.world->GetContactList(), nullptr);
    EXPECT_EQ(scene.body->GetContactList(), nullptr);
    EXPECT_EQ(scene.ground->GetContactList(), nullptr);
    EXPECT_EQ(scene.listener.events.back().substr(0, 4), "end ");
    EXPECT_TRUE(scene.body->IsAwake());
    scene.world.FindNewContacts();
    EXPECT_EQ(scene.world->GetContactCount(), 0);
}

TEST(Physics2DContact, ListenerSeesALockedWorld)
{
    FloorScene scene;
    scene.MoveTo(0.99f);
    // Both variables are static so that the callback can use them without captures. They outlive
    // the test, so the list is cleared before use, and the scene pointer is good only while this
    // scene exists.
    static FloorScene* current = nullptr;
    static std::vector<std::string> seen;
    current = &scene;
    seen.clear();
    scene.listener.onBegin = [](b2Contact*) {
        const b2CircleShape circle = test::Circle(0.25f);
        seen.push_back(TestWorld::Attach(current->body, circle, 1.0f) == nullptr ? "fixture refused" : "fixture made");
        current->body->SetType(b2_kinematicBody);
        seen.push_back(current->body->GetType() == b2_dynamicBody ? "type kept" : "type changed");
        current->body->SetFixedRotation(true);
        seen.push_back(current->body->IsFixedRotation() ? "fixed rotation set" : "fixed rotation refused");
    };
    // The lock is taken by hand around the pass, so the callback meets a locked world. Adding a
    // fixture and changing the type are refused there, while fixed rotation still takes effect.
    // Three entries in the list also mean that begin came exactly once.
    scene.world.Lock();
    scene.world.Collide();
    scene.world.Unlock();
    EXPECT_EQ(seen, (Strings{"fixture refused", "type kept", "fixed rotation set"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

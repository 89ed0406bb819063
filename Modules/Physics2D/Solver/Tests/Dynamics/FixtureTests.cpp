// Fixtures: definition defaults, creation and destruction on a body with their proxies and
// contacts, the mass reset rule, filtering and sensors, the default filter's rows, a shape of a
// type the solver does not know, and the body and fixture dumps against lines written out by
// hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::FakeOwner;
using test::ScopedFakeHooks;
using test::TestWorld;

TEST(Physics2DFixture, Defaults)
{
    const b2FixtureDef def;
    EXPECT_EQ(def.shape, nullptr);
    EXPECT_EQ(def.userData, nullptr);
    EXPECT_EQ(def.friction, 0.2f);
    EXPECT_EQ(def.restitution, 0.0f);
    EXPECT_EQ(def.density, 0.0f);
    EXPECT_FALSE(def.isSensor);
    // With these defaults two fixtures collide: each category 0x0001 lies in the other's mask
    // 0xFFFF, and group 0 leaves the decision to the bits.
    EXPECT_EQ(def.filter.categoryBits, 0x0001);
    EXPECT_EQ(def.filter.maskBits, 0xFFFF);
    EXPECT_EQ(def.filter.groupIndex, 0);

    // A fixture without body or shape must still carry a usable filter; DefaultFilterRows builds
    // its fixtures this way.
    const b2Fixture temporary;
    EXPECT_EQ(temporary.GetFilterData().categoryBits, 0x0001);
    EXPECT_EQ(temporary.GetFilterData().maskBits, 0xFFFF);
    EXPECT_EQ(temporary.GetFilterData().groupIndex, 0);
    EXPECT_EQ(temporary.m_body, nullptr);
    EXPECT_EQ(temporary.m_shape, nullptr);
}

TEST(Physics2DFixture, CreationLinksFirstAndMakesAProxyPerChild)
{
    TestWorld world;
    b2Body* body = world.Body(b2_dynamicBody);
    // Cleared beforehand, so that the check after Attach sees only what Attach itself raised.
    world->m_flags &= ~b2World::e_newFixture;
    const b2CircleShape circle = test::Circle(0.5f);
    b2Fixture* first = TestWorld::Attach(body, circle, 1.0f);
    EXPECT_NE(world->m_flags & b2World::e_newFixture, 0);

    b2ChainShape chain;
    // Four points of an open chain give three edges, hence three children with one proxy each.
    // Together with the circle's single proxy the broad phase then holds four.
    const b2Vec2 points[] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 1.0f), b2Vec2(3.0f, 1.0f)};
    chain.CreateChain(points, 4);
    b2Fixture* second = TestWorld::Attach(body, chain, 0.0f);
    // New fixtures go to the head of the list, so walking it visits them in reverse order of
    // creation. BodyDumpWithEachShape depends on the same order.
    EXPECT_EQ(body->GetFixtureList(), second);
    EXPECT_EQ(second->GetNext(), first);
    EXPECT_EQ(body->m_fixtureCount, 2);
    // The fixture holds its own copy of the shape, so the caller's chain may go out of scope.
    EXPECT_NE(second->GetShape(), &chain);
    ASSERT_EQ(second->GetProxyCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(second->GetProxies()[i].childIndex, i);
        EXPECT_EQ(second->GetProxies()[i].fixture, second);
        EXPECT_NE(second->GetProxies()[i].proxyId, b2BroadPhase::e_nullProxy);
    }
    EXPECT_EQ(world->m_contactManager.m_broadPhase.GetProxyCount(), 4);

    // An inactive body's fixtures wait for activation.
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.active = false;
    b2Body* inactive = world->CreateBody(&def);
    b2Fixture* waiting = TestWorld::Attach(inactive, circle, 1.0f);
    EXPECT_EQ(waiting->GetProxyCount(), 0);
    inactive->SetActive(true);
    EXPECT_EQ(waiting->GetProxyCount(), 1);

    // The shape form: default material, resets the mass.
    b2Fixture* third = body->CreateFixture(&circle, 2.0f);
    EXPECT_EQ(third->GetFriction(), 0.2f);
    EXPECT_EQ(third->GetRestitution(), 0.0f);
    EXPECT_FALSE(third->IsSensor());
    // Two circles of area π · 0.25 count here, with densities 1 and 2, which makes the factor 3.
    // The chain adds nothing.
    EXPECT_FLOAT_EQ(body->GetMass(), 3.0f * b2_pi * 0.25f);
}

TEST(Physics2DFixture, MassResetsOnlyWhenAskedAndDense)
{
    ScopedFakeHooks hooks;
    // Attaching a fixture recomputes the mass only if the reset is asked for and the density is
    // above zero, so just the first row expects it.
    struct Row
    {
        bool resetMass;
        float density;
        size_t resolves;
    };
    const Row rows[] = {{true, 1.0f, 1}, {true, 0.0f, 0}, {false, 1.0f, 0}, {false, 0.0f, 0}};
    for (const Row& row : rows)
    {
        // A fresh owner for each row starts the call list empty. It is declared before the world,
        // and so outlives the body that refers to it.
        FakeOwner owner;
        TestWorld world;
        b2Body* body = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.0f), &owner);
        TestWorld::Attach(body, test::Box(1.0f, 1.0f), row.density, false, row.resetMass);
        // One mass reset shows up as two calls, "resolve" and "constraints(false)", which is why
        // the expected number is doubled.
        EXPECT_EQ(owner.calls.size(), 2 * row.resolves) << row.resetMass << " " << row.density;
    }
}

TEST(Physics2DFixture, DestructionDropsItsContactsAndProxies)
{
    ScopedFakeHooks hooks;
    FakeOwner owner;
    TestWorld world;
    b2Body* ground = world.Body(b2_staticBody);
    TestWorld::Attach(ground, test::Box(5.0f, 0.5f), 0.0f);
    // The ground's top is at 0.5 and the boxes reach down to 0.9 - 0.5 = 0.4, so both overlap it
    // by 0.1. They span x from -1.5 to -0.5 and from 0.5 to 1.5, each making one contact with the
    // ground and none with each other, being on the same body.
    b2Body* body = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.9f), &owner);
    b2Fixture* kept = TestWorld::Attach(body, test::Box(0.5f, 0.5f, b2Vec2(-1.0f, 0.0f)), 1.0f);
    b2Fixture* doomed = TestWorld::Attach(body, test::Box(0.5f, 0.5f, b2Vec2(1.0f, 0.0f)), 1.0f);
    world.FindNewContacts();
    ASSERT_EQ(world->GetContactCount(), 2);

    // Attaching the two dense boxes has already recorded calls; they are dropped so that the list
    // below shows the destruction alone.
    owner.calls.clear();
    body->DestroyFixture(doomed);
    EXPECT_EQ(world->GetContactCount(), 1);
    EXPECT_EQ(world->GetContactList()->GetFixtureB() == kept || world->GetContactList()->GetFixtureA() == kept, true);
    EXPECT_EQ(body->GetFixtureList(), kept);
    EXPECT_EQ(kept->GetNext(), nullptr);
    EXPECT_EQ(body->m_fixtureCount, 1);
    // What remains is one proxy for the ground and one for the kept box.
    EXPECT_EQ(world->m_contactManager.m_broadPhase.GetProxyCount(), 2);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"resolve", "constraints(false)"}));

    // Destroying null is accepted and changes nothing.
    body->DestroyFixture(nullptr);
    EXPECT_EQ(body->m_fixtureCount, 1);
    // With the reset declined, the last fixture goes without a call to the owner, although it had
    // density; the two calls counted below are still those of the first destruction.
    body->DestroyFixture(kept, false);
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(body->m_fixtureCount, 0);
    EXPECT_EQ(owner.calls.size(), 2u);
}

// A shape kind beyond the five: its copy is destroyed and its block returned whole.
class ForeignShape : public b2Shape
{
public:
    ForeignShape()
    {
        m_type = static_cast<Type>(7);
        m_radius = 0.5f;
    }
    // Counts each instance that dies, the caller's own as well as copies, so a test has to zero
    // the counter just before the step it measures.
    ~ForeignShape() override { ++destroyed; }
    b2Shape* Clone(b2BlockAllocator* allocator) const override
    {
        // The constructor sets the same type and radius each time, so no fields need copying from
        // this object. The size requested here must equal what GetBlockSize returns, because the
        // block allocator is told the size again when a block is freed.
        ForeignShape* clone = new (allocator->Allocate(sizeof(ForeignShape))) ForeignShape;
        return clone;
    }
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform&, const b2Vec2&) const override { return false; }
    bool RayCast(b2RayCastOutput*, const b2RayCastInput&, const b2Transform&, int32_t) const override { return false; }
    // A real box is needed for the broad phase to report this shape as overlapping others;
    // otherwise the absence of a contact in the test would prove nothing.
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool) const override
    {
        aabb->lowerBound = xf.p - b2Vec2(m_radius, m_radius);
        aabb->upperBound = xf.p + b2Vec2(m_radius, m_radius);
    }
    void ComputeMass(b2MassData* massData, float) const override { *massData = b2MassData{}; }
    int32_t GetBlockSize() const override { return sizeof(ForeignShape); }

    static int destroyed;
};
int ForeignShape::destroyed = 0;

TEST(Physics2DFixture, UnknownShapeTypeReturnsItsBlock)
{
    TestWorld world;
    b2Body* body = world.Body(b2_dynamicBody);
    b2Body* other = world.Body(b2_dynamicBody);
    const ForeignShape shape;
    b2Fixture* fixture = TestWorld::Attach(body, shape, 1.0f);
    // Both bodies are created at the same default position, so the circle overlaps the foreign
    // shape and the pair does come up in the search.
    TestWorld::Attach(other, test::Circle(0.5f), 1.0f);
    // Kept for its address only; after DestroyFixture the pointer must not be followed.
    const void* copy = fixture->GetShape();
    // No contact kind: the pair makes no contact.
    world.FindNewContacts();
    EXPECT_EQ(world->GetContactCount(), 0);
    ForeignShape::destroyed = 0;
    body->DestroyFixture(fixture);
    // Exactly one: the fixture's copy has died, while the local shape lives until the end of the
    // test.
    EXPECT_EQ(ForeignShape::destroyed, 1);
    // The block allocator hands the freed block out first again.
    void* block = world->m_blockAllocator.Allocate(sizeof(ForeignShape));
    // The allocator keeps free blocks in lists by size class. Had the block been returned under a
    // size of another class, this request would be served from a different list and yield a
    // different address.
    EXPECT_EQ(block, copy);
    world->m_blockAllocator.Free(block, sizeof(ForeignShape));
}

TEST(Physics2DFixture, RefilterFlagsItsContactsAndFindsPairsAgain)
{
    TestWorld world;
    b2Body* ground = world.Body(b2_staticBody);
    b2Fixture* floor = TestWorld::Attach(ground, test::Box(5.0f, 0.5f), 0.0f);
    b2Body* body = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.9f));
    b2Fixture* a = TestWorld::Attach(body, test::Box(0.5f, 0.5f, b2Vec2(-1.0f, 0.0f)), 1.0f);
    b2Fixture* b = TestWorld::Attach(body, test::Box(0.5f, 0.5f, b2Vec2(1.0f, 0.0f)), 1.0f);
    world.FindNewContacts();
    ASSERT_EQ(world->GetContactCount(), 2);

    // Excluded by the mask: a's contact goes at the next collide pass, b's stays.
    b2Filter filter;
    // 0xFFFE lacks bit 0x0001, the default category of the floor, so 0x0001 & 0xFFFE is 0 and the
    // pair is refused.
    filter.maskBits = 0xFFFE;
    a->SetFilterData(filter);
    // Changing the filter removes nothing by itself. It marks the contacts of that fixture, and
    // the next collide pass asks the filter again for the marked ones.
    for (b2Contact* c = world->GetContactList(); c != nullptr; c = c->GetNext())
    {
        const bool ofA = c->GetFixtureA() == a || c->GetFixtureB() == a;
        EXPECT_EQ((c->m_flags & b2Contact::e_filterFlag) != 0, ofA);
    }
    world.Collide();
    ASSERT_EQ(world->GetContactCount(), 1);
    b2Contact* remaining = world->GetContactList();
    EXPECT_TRUE(remaining->GetFixtureA() == b || remaining->GetFixtureB() == b);
    EXPECT_EQ(remaining->m_flags & b2Contact::e_filterFlag, 0u);

    // Allowed again: the touched proxies report the pair at the next search.
    a->SetFilterData(b2Filter());
    world.FindNewContacts();
    // Nothing has moved since the first search, so the pair comes back only because the filter
    // change touched a's proxy. The count of two also shows that b's contact was not doubled.
    EXPECT_EQ(world->GetContactCount(), 2);
    (void)floor;
}

TEST(Physics2DFixture, SensorChangeWakesTheBody)
{
    TestWorld world;
    b2Body* body = world.Body(b2_dynamicBody);
    b2Fixture* fixture = TestWorld::Attach(body, test::Circle(0.5f), 1.0f);
    body->SetAwake(false);
    // Setting the value the fixture already has must leave the body asleep; only a real change
    // wakes it.
    fixture->SetSensor(false);
    EXPECT_FALSE(body->IsAwake());
    fixture->SetSensor(true);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_TRUE(fixture->IsSensor());
}

TEST(Physics2DFixture, DefaultFilterRows)
{
    struct Row
    {
        b2Filter a, b;
        bool collide;
    };
    // Equal groups other than zero decide alone by their sign: the first row collides with empty
    // masks, the second is refused with full ones. In all other cases each category must be in the
    // other's mask. In the third row 0x0002 & 0xFFFD is 0, which refuses the pair although the
    // opposite test passes. The last row shows that two positive but different groups, 3 and 4, do
    // not force a collision.
    const Row rows[] = {
        {{0x0001, 0x0000, 3}, {0x0001, 0x0000, 3}, true},
        {{0x0001, 0xFFFF, -3}, {0x0001, 0xFFFF, -3}, false},
        {{0x0002, 0xFFFF, 0}, {0x0001, 0xFFFD, 0}, false},
        {{0x0002, 0xFFFF, 0}, {0x0001, 0xFFFF, 0}, true},
        // Different groups fall back to the bits.
        {{0x0001, 0xFFFF, 3}, {0x0001, 0xFFFF, -3}, true},
        {{0x0001, 0xFFFE, 3}, {0x0001, 0xFFFF, 4}, false},
    };
    b2Fixture a, b;
    for (const Row& row : rows)
    {
        // The filter is written directly, as these fixtures have no body, contacts or proxies to
        // refilter.
        a.m_filter = row.a;
        b.m_filter = row.b;
        EXPECT_EQ(b2GetDefaultContactFilter()->ShouldCollide(&a, &b), row.collide) << row.a.groupIndex << " " << row.b.groupIndex;
        // The rule must not depend on the order of the arguments, since either fixture of a pair
        // may come first.
        EXPECT_EQ(b2GetDefaultContactFilter()->ShouldCollide(&b, &a), row.collide) << row.a.groupIndex << " " << row.b.groupIndex;
    }
}

// Dump writes to standard output, so its text is caught between the two gtest calls. The flush
// pushes out what is still buffered before the capture is read.
std::string DumpOf(b2Body* body)
{
    testing::internal::CaptureStdout();
    body->Dump();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(Physics2DFixture, BodyDumpWithEachShape)
{
    TestWorld world;
    b2BodyDef def;
    def.type = b2_dynamicBody;
    // The body's values are sums of powers of two, which a float holds exactly, so their decimals
    // end in zeros. The edge radius below is not such a value and prints as 9.999999776482582e-03.
    def.position.Set(1.0f, -2.0f);
    def.angle = 0.5f;
    def.linearVelocity.Set(0.25f, 0.0f);
    def.angularVelocity = -1.5f;
    def.linearDamping = 0.125f;
    def.bullet = true;
    def.gravityScale = 2.0f;
    b2Body* body = world->CreateBody(&def);
    // The dump names the body by its island index, giving bodies[3] in the expected text. It is
    // set by hand because no step has run to assign one.
    body->m_islandIndex = 3;

    // One definition serves all five fixtures and only shape and isSensor change, so the material
    // and filter lines can be shared by the expected blocks.
    b2FixtureDef fd;
    fd.friction = 0.5f;
    fd.restitution = 0.25f;
    fd.density = 0.0f;
    fd.isSensor = true;
    // The highest bit checks that the category is printed unsigned, as 32768 and not -32768. The
    // group of -2 checks the opposite, that its sign is kept.
    fd.filter.categoryBits = 0x8000;
    fd.filter.maskBits = 0x00F0;
    fd.filter.groupIndex = -2;

    // Attached first, the capsule is dumped last. It is also the only sensor, so its block is the
    // one with bool(1), and it ends after the filter lines.
    const b2CapsuleShape capsule = test::Capsule(b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 1.0f), 0.5f);
    fd.shape = &capsule;
    body->CreateFixture(&fd);
    b2ChainShape chain;
    // Two points make the shortest chain, a single edge. No neighbouring vertices are set, so the
    // dump shows both as zero with their flags off.
    const b2Vec2 points[] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f)};
    chain.CreateChain(points, 2);
    fd.shape = &chain;
    fd.isSensor = false;
    body->CreateFixture(&fd);
    const b2PolygonShape box = test::Box(0.5f, 0.25f);
    fd.shape = &box;
    body->CreateFixture(&fd);
    b2EdgeShape edge = test::Edge(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    fd.shape = &edge;
    body->CreateFixture(&fd);
    const b2CircleShape circle = test::Circle(0.75f, b2Vec2(0.5f, -0.5f));
    fd.shape = &circle;
    body->CreateFixture(&fd);

    const std::string material = "    b2FixtureDef fd;\n"
                                 "    fd.friction = 5.000000000000000e-01f;\n"
                                 "    fd.restitution = 2.500000000000000e-01f;\n"
                                 "    fd.density = 0.000000000000000e+00f;\n";
    const std::string filter = "    fd.filter.categoryBits = uint16(32768);\n"
                               "    fd.filter.maskBits = uint16(240);\n"
                               "    fd.filter.groupIndex = int16(-2);\n";
    const std::string tail = "\n"
                             "    fd.shape = &shape;\n"
                             "\n"
                             "    bodies[3]->CreateFixture(&fd);\n";
    // The blocks run from the newest fixture to the oldest: circle, edge, polygon, chain, capsule.
    // The body's flags are printed as the masked bit rather than 0 or 1, so a bullet reads bool(8)
    // and an active body bool(32); read back as code, each still converts to true.
    const std::string expected = "{\n"
                                 "  b2BodyDef bd;\n"
                                 "  bd.type = b2BodyType(2);\n"
                                 "  bd.position.Set(1.000000000000000e+00f, -2.000000000000000e+00f);\n"
                                 "  bd.angle = 5.000000000000000e-01f;\n"
                                 "  bd.linearVelocity.Set(2.500000000000000e-01f, 0.000000000000000e+00f);\n"
                                 "  bd.angularVelocity = -1.500000000000000e+00f;\n"
                                 "  bd.linearDamping = 1.250000000000000e-01f;\n"
                                 "  bd.angularDamping = 0.000000000000000e+00f;\n"
                                 "  bd.allowSleep = bool(4);\n"
                                 "  bd.awake = bool(2);\n"
                                 "  bd.fixedRotation = bool(0);\n"
                                 "  bd.bullet = bool(8);\n"
                                 "  bd.active = bool(32);\n"
                                 "  bd.gravityScale = 2.000000000000000e+00f;\n"
                                 "  bodies[3] = m_world->CreateBody(&bd);\n"
                                 "\n"
                                 "  {\n" +
                                 material + "    fd.isSensor = bool(0);\n" + filter +
                                 "    b2CircleShape shape;\n"
                                 "    shape.m_radius = 7.500000000000000e-01f;\n"
                                 "    shape.m_p.Set(5.000000000000000e-01f, -5.000000000000000e-01f);\n" +
                                 tail + "  }\n  {\n" + material + "    fd.isSensor = bool(0);\n" + filter +
                                 "    b2EdgeShape shape;\n"
                                 "    shape.m_radius = 9.999999776482582e-03f;\n"
                                 "    shape.m_vertex0.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                 "    shape.m_vertex1.Set(-1.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                 "    shape.m_vertex2.Set(1.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                 "    shape.m_vertex3.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                 "    shape.m_hasVertex0 = bool(0);\n"
                                 "    shape.m_hasVertex3 = bool(0);\n" +
                                 tail + "  }\n  {\n" + material + "    fd.isSensor = bool(0);\n" + filter +
                                 "    b2PolygonShape shape;\n"
                                 "    b2Vec2 vs[8];\n"
                                 "    vs[0].Set(-5.000000000000000e-01f, -2.500000000000000e-01f);\n"
                                 "    vs[1].Set(5.000000000000000e-01f, -2.500000000000000e-01f);\n"
                                 "    vs[2].Set(5.000000000000000e-01f, 2.500000000000000e-01f);\n"
                                 "    vs[3].Set(-5.000000000000000e-01f, 2.500000000000000e-01f);\n"
                                 "    shape.Set(vs, 4);\n" +
                                 tail + "  }\n  {\n" + material + "    fd.isSensor = bool(0);\n" + filter +
                                 "    b2ChainShape shape;\n"
                                 "    b2Vec2 vs[2];\n"
                                 "    vs[0].Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                 "    vs[1].Set(1.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                 "    shape.CreateChain(vs, 2);\n"
                                 "    shape.m_prevVertex.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                 "    shape.m_nextVertex.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                 "    shape.m_hasPrevVertex = bool(0);\n"
                                 "    shape.m_hasNextVertex = bool(0);\n" +
                                 tail + "  }\n  {\n" + material + "    fd.isSensor = bool(1);\n" + filter + "  }\n}\n";
    // The whole text is compared at once, so a change in spacing, digits or the order of lines
    // fails the test.
    EXPECT_EQ(DumpOf(body), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

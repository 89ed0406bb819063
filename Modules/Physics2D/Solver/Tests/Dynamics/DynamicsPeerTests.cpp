// Bodies and contacts beside Box2D 2.4.1: the mass of random bodies without an owner, and the
// begin and end events of boxes passing through a grid of static circles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"
#include "Modules/Physics2D/Solver/Tests/PeerRecords.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TestWorld;

// The tolerance scales with the expected value but never falls below relative itself: at 1e-5, an
// expected 200 allows 0.002, while an expected 0.01 still allows 0.00001. Without that floor, a
// centre near zero would have to match almost bit for bit. A NaN on either side makes the
// comparison false.
bool Near(float actual, float expected, float relative)
{
    return std::fabs(actual - expected) <= relative * std::max(1.0f, std::fabs(expected));
}

TEST(Physics2DBodyPeer, MassOfRandomBodies)
{
    // The comparison only holds for bodies whose mass no owner has a say in, so hooks left
    // installed end the test here.
    ASSERT_EQ(GetBodyOwnerHooks(), nullptr);
    test::RandomShapes random(2962);
    for (int32_t trial = 0; trial < 200; ++trial)
    {
        TestWorld world;
        b2Body* body = world.Body(b2_dynamicBody, random.Point(5.0f));
        std::vector<peer::Fixture> peerFixtures;
        const int32_t count = random.Integer(1, 5);
        for (int32_t i = 0; i < count; ++i)
        {
            const float density = random.Uniform(0.1f, 10.0f);
            const b2Vec2 offset = random.Point(2.0f);
            if (random.Integer(0, 2) == 0)
            {
                const b2CircleShape circle = test::Circle(random.Uniform(0.1f, 1.5f), offset);
                TestWorld::Attach(body, circle, density);
                peerFixtures.push_back(peer::Fixture{test::ToPeer(circle), density});
                continue;
            }
            b2PolygonShape polygon = random.Polygon(random.Uniform(0.2f, 1.5f));
            // The outline is moved in a scratch array and passed through Set, which works out
            // centroid and normals afresh. Shifting m_vertices alone would leave m_centroid at the
            // old place and give the wrong mass centre.
            b2Vec2 points[b2_maxPolygonVertices];
            for (int32_t k = 0; k < polygon.m_count; ++k)
                points[k] = polygon.m_vertices[k] + offset;
            polygon.Set(points, polygon.m_count);
            TestWorld::Attach(body, polygon, density);
            peerFixtures.push_back(peer::Fixture{test::ToPeer(polygon), density});
        }
        b2MassData ours;
        body->GetMassData(&ours);
        const peer::Mass theirs = peer::BodyMass(peerFixtures.data(), int32_t(peerFixtures.size()));
        EXPECT_TRUE(Near(ours.mass, theirs.mass, 1e-5f)) << trial << ": " << ours.mass << " against " << theirs.mass;
        EXPECT_TRUE(Near(ours.center.x, theirs.center.x, 1e-5f)) << trial << ": " << ours.center.x << " against " << theirs.center.x;
        EXPECT_TRUE(Near(ours.center.y, theirs.center.y, 1e-5f)) << trial << ": " << ours.center.y << " against " << theirs.center.y;
        EXPECT_TRUE(Near(ours.I, theirs.inertia, 1e-5f)) << trial << ": " << ours.I << " against " << theirs.inertia;
    }
}

// One reported change of a pair. The numbers a and b are indices into the scene, the smaller
// first, and step is the loop step in which the listener was called.
struct Event
{
    int32_t step;
    bool begin;
    int32_t a, b;
};

class EventListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override { Record(contact, true); }
    void EndContact(b2Contact* contact) override { Record(contact, false); }
    // Box2D enables a contact again at each update, so it has to be disabled here each time rather
    // than once in BeginContact.
    void PreSolve(b2Contact* contact, const b2Manifold*) override { contact->SetEnabled(false); }

    std::vector<Event> events;
    int32_t step = 0;

private:
    // User data holds the scene index plus one, so one is taken off again. Which fixture is A
    // depends on the contact, hence the sorting: fixtures 30 and 4 are recorded as 4 and 30 either
    // way round.
    void Record(b2Contact* contact, bool begin)
    {
        const int32_t a = int32_t(reinterpret_cast<intptr_t>(contact->GetFixtureA()->GetUserData())) - 1;
        const int32_t b = int32_t(reinterpret_cast<intptr_t>(contact->GetFixtureB()->GetUserData())) - 1;
        events.push_back(Event{step, begin, std::min(a, b), std::max(a, b)});
    }
};

// Boxes at constant velocity through a grid of static circles: the pairs that begin and end,
// and the steps they do so in, as Box2D's world reports them. Our side moves the bodies as
// Box2D's step does (position += dt · velocity, fixtures swept from the old to the new pose,
// new pairs searched after the move, contacts updated before it).
TEST(Physics2DContactPeer, BeginAndEndThroughAGridOfCircles)
{
    // Both sides are built from this list, and a position in it identifies a body in the events:
    // circles take 0 to 23, boxes 24 to 35.
    std::vector<peer::SceneBody> scene;
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 6; ++column)
        {
            const b2CircleShape circle = test::Circle(0.3f);
            // Odd rows are shifted by half a column, so a box that drops through the middle of a
            // gap in one row heads for a circle in the next.
            const float x = 1.5f * float(column) + (row % 2 == 0 ? 0.0f : 0.75f);
            scene.push_back(peer::SceneBody{test::ToPeer(circle), peer::Vec{x, 1.5f * float(row)}, peer::Vec{0.0f, 0.0f}, false});
        }
    test::RandomShapes random(2963);
    for (int32_t i = 0; i < 12; ++i)
    {
        const b2PolygonShape box = test::Box(random.Uniform(0.1f, 0.4f), random.Uniform(0.1f, 0.4f));
        // Boxes start clear of the top row, whose circles reach y = 4.8, since the lowest box edge
        // is at 6 - 0.4 = 5.6. The slowest falls 3 · 4 s = 12, from 9 to -3 at most, so each also
        // leaves the grid and its contacts end.
        scene.push_back(peer::SceneBody{test::ToPeer(box), peer::Vec{random.Uniform(-0.5f, 8.0f), random.Uniform(6.0f, 9.0f)},
                                        peer::Vec{random.Uniform(-0.5f, 0.5f), random.Uniform(-6.0f, -3.0f)}, true});
    }
    const float dt = 1.0f / 60.0f;
    const int32_t steps = 240;

    std::vector<peer::ContactEvent> peerEvents(4096);
    const int32_t peerCount =
        peer::ContactEvents(scene.data(), int32_t(scene.size()), dt, steps, peerEvents.data(), int32_t(peerEvents.size()));
    // With a count above the capacity, the resize below would add blank records instead of
    // trimming the unused ones.
    ASSERT_LE(peerCount, int32_t(peerEvents.size()));
    peerEvents.resize(size_t(peerCount));

    TestWorld world;
    EventListener listener;
    world->SetContactListener(&listener);
    std::vector<b2Body*> bodies;
    std::vector<b2PolygonShape> polygons(scene.size());
    for (size_t i = 0; i < scene.size(); ++i)
    {
        const peer::SceneBody& record = scene[i];
        b2BodyDef def;
        def.type = record.dynamic ? b2_dynamicBody : b2_staticBody;
        def.position.Set(record.position.x, record.position.y);
        def.linearVelocity.Set(record.velocity.x, record.velocity.y);
        b2Body* body = world->CreateBody(&def);
        b2FixtureDef fixtureDef;
        // Declared outside the branch because fixtureDef.shape points at it until CreateFixture
        // has made its copy.
        b2CircleShape circle;
        if (record.shape.kind == peer::ShapeKind::Circle)
        {
            circle = test::Circle(record.shape.radius, b2Vec2(record.shape.points[0].x, record.shape.points[0].y));
            fixtureDef.shape = &circle;
        }
        else
        {
            b2PolygonShape& polygon = polygons[i];
            // Fields are copied one by one, since Set would rebuild the hull and might reorder or
            // round what the peer was given.
            polygon.m_count = record.shape.count;
            for (int32_t k = 0; k < polygon.m_count; ++k)
            {
                polygon.m_vertices[k].Set(record.shape.points[k].x, record.shape.points[k].y);
                polygon.m_normals[k].Set(record.shape.normals[k].x, record.shape.normals[k].y);
            }
            polygon.m_centroid.Set(record.shape.centroid.x, record.shape.centroid.y);
            polygon.m_radius = record.shape.radius;
            fixtureDef.shape = &polygon;
        }
        fixtureDef.density = 1.0f;
        // The plus one keeps index 0 apart from null user data; Record undoes it.
        fixtureDef.userData = reinterpret_cast<void*>(intptr_t(i + 1));
        body->CreateFixture(&fixtureDef);
        bodies.push_back(body);
    }
    for (int32_t step = 0; step < steps; ++step)
    {
        listener.step = step;
        // Fixture creation raised this flag, so the search before the first collide pass happens
        // in step 0 only; no fixture is added later.
        if ((world->m_flags & b2World::e_newFixture) != 0)
        {
            world.FindNewContacts();
            world->m_flags &= ~b2World::e_newFixture;
        }
        world.Collide();
        for (b2Body* body : bodies)
        {
            if (body->GetType() != b2_dynamicBody)
                continue;
            // The old pose must be saved before c advances, as SynchronizeFixtures sweeps from c0
            // to c. The transform is refreshed in between so that the new end of the sweep is
            // current. The angle stays as it is because no body is given a spin.
            body->m_sweep.c0 = body->m_sweep.c;
            body->m_sweep.a0 = body->m_sweep.a;
            body->m_sweep.c = body->m_sweep.c + dt * body->m_linearVelocity;
            body->SynchronizeTransform();
            body->SynchronizeFixtures();
        }
        world.FindNewContacts();
    }

    // Two empty event lists would agree with each other, so a minimum of activity is required
    // first.
    ASSERT_GT(peerEvents.size(), 20u);
    std::vector<bool> matched(peerEvents.size(), false);
    for (const Event& ours : listener.events)
    {
        bool found = false;
        for (size_t k = 0; k < peerEvents.size() && !found; ++k)
        {
            const peer::ContactEvent& theirs = peerEvents[k];
            // A peer event is used up by its first match. One step of slack absorbs rounding at
            // the moment of touch: our step 57 accepts 56 to 58.
            if (!matched[k] && theirs.begin == ours.begin && theirs.bodyA == ours.a && theirs.bodyB == ours.b &&
                std::abs(theirs.step - ours.step) <= 1)
                matched[k] = found = true;
        }
        EXPECT_TRUE(found) << (ours.begin ? "begin " : "end ") << ours.a << "-" << ours.b << " in step " << ours.step << " has no match";
    }
    // The loop pairs each of our events with a different peer event; equal counts then rule out
    // peer events that we missed.
    EXPECT_EQ(listener.events.size(), peerEvents.size());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

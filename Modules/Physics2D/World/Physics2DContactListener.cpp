/*
 * Translates the solver's contact reports into updates of the contact map, describing each end of
 * a contact by the IDs and the fixture that SideOf collects. Begin and end reports go to the
 * effectors first and then to the map. PreSolve fills the geometry of a point record, and
 * PostSolve later adds the impulses to that same record, so the second relies on the point count
 * left by the first.
 */
#include "Modules/Physics2D/World/Physics2DContactListener.h"

#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Contacts/ContactMap.h"
#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/World/Physics2DWorldComponentHooks.h"

namespace morix
{
namespace
{
// An ID of 0 stands for a missing collider or rigidbody, as on the ground body, which has no
// owner. The fixture is kept as a plain pointer, so a side is good only while that fixture lives.
SolverContactSide2D SideOf(b2Fixture* fixture, int32_t childIndex)
{
    SolverContactSide2D side;
    const Collider2D* collider = static_cast<const Collider2D*>(fixture->GetUserData());
    const Rigidbody2D* rigidbody = static_cast<const Rigidbody2D*>(fixture->GetBody()->GetUserData());
    side.collider = collider != nullptr ? collider->GetInstanceID() : 0;
    side.rigidbody = rigidbody != nullptr ? rigidbody->GetInstanceID() : 0;
    side.fixture = fixture;
    side.childIndex = childIndex;
    side.sensor = fixture->IsSensor();
    return side;
}

// Linear velocity plus the spin's share at the point. With v = (0, 0), w = 2 and a point 3 to the
// right of the centre of mass, the result is (0, 6).
b2Vec2 VelocityAt(const b2Body& body, const b2Vec2& point)
{
    const b2Vec2& v = body.GetLinearVelocity();
    const float w = body.GetAngularVelocity();
    const b2Vec2& c = body.GetWorldCenter();
    return b2Vec2(v.x - w * (point.y - c.y), v.y + w * (point.x - c.x));
}
} // namespace

void Physics2DContactListener::BeginContact(b2Contact* contact)
{
    world_components::ContactBegin(contact);
    m_Map.BeginContact(SideOf(contact->GetFixtureA(), contact->GetChildIndexA()), SideOf(contact->GetFixtureB(), contact->GetChildIndexB()),
                       contact->m_flags);
}

void Physics2DContactListener::EndContact(b2Contact* contact)
{
    world_components::ContactEnd(contact);
    m_Map.EndContact(SideOf(contact->GetFixtureA(), contact->GetChildIndexA()), SideOf(contact->GetFixtureB(), contact->GetChildIndexB()),
                     contact->m_flags);
}

void Physics2DContactListener::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // A contact disabled until it ends stays disabled and no effector is asked.
    if ((contact->m_flags & b2Contact::e_keepDisabledFlag) != 0)
        contact->m_flags &= ~b2Contact::e_enabledFlag;
    else
        world_components::PreSolve(contact);
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    // The map may order a pair differently from the solver. This says which fixture it took as
    // first, and the normal and both bodies below are picked by it.
    bool firstIsA = true;
    ContactPointRecord2D* record = m_Map.PreSolve(SideOf(fixtureA, contact->GetChildIndexA()), SideOf(fixtureB, contact->GetChildIndexB()),
                                                  contact->m_flags, firstIsA);
    if (record == nullptr)
        return;
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    const int32_t count = contact->GetManifold()->pointCount;
    // The solver's normal points from A to B; the record's from the second collider to the first.
    const b2Vec2 normal = firstIsA ? -manifold.normal : manifold.normal;
    record->normal = Vector2f(normal.x, normal.y);
    record->pointCount = count;
    const b2Body& first = *(firstIsA ? fixtureA : fixtureB)->GetBody();
    const b2Body& second = *(firstIsA ? fixtureB : fixtureA)->GetBody();
    for (int32_t i = 0; i < count && i < 2; ++i)
    {
        const b2Vec2& point = manifold.points[i];
        // Second minus first, to match a normal that points from the second to the first: a
        // positive part along the normal means that the two approach each other.
        const b2Vec2 relative = VelocityAt(second, point) - VelocityAt(first, point);
        record->points[i] = Vector2f(point.x, point.y);
        record->separations[i] = manifold.separations[i];
        record->relativeVelocities[i] = Vector2f(relative.x, relative.y);
    }
}

void Physics2DContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    ContactPointRecord2D* record = m_Map.FindRecord(SideOf(contact->GetFixtureA(), contact->GetChildIndexA()),
                                                    SideOf(contact->GetFixtureB(), contact->GetChildIndexB()));
    if (record == nullptr || impulse == nullptr)
        return;
    // Uses the point count stored by PreSolve, so impulse i lands beside point i.
    for (int32_t i = 0; i < record->pointCount && i < 2; ++i)
    {
        record->normalImpulses[i] = impulse->normalImpulses[i];
        record->tangentImpulses[i] = impulse->tangentImpulses[i];
    }
}
} // namespace morix

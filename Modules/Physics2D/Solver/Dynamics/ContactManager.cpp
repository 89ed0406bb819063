/*
 * Turns overlapping proxy pairs into contacts and keeps each contact linked in the world's list
 * and in the edge lists of its two bodies. FindNewContacts has the broad phase report pairs to
 * AddPair; Collide then filters, drops or updates the contacts. Removal ends in DestroyNow, either
 * directly or, when destroys are deferred, through a mark that DestroyDeferred acts on later.
 */
#include "Modules/Physics2D/Solver/Dynamics/ContactManager.h"

#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/WorldCallbacks.h"

namespace morix
{
namespace
{
// Static bodies are left out, so a contact needs a moving kind of body that is awake to be
// updated.
bool Simulated(const b2Body* body) { return body->IsAwake() && body->m_type != b2_staticBody; }

void WakeUnlessStartedAsleep(b2Body* body)
{
    if ((body->m_flags & b2Body::e_startAsleepFlag) == 0)
        body->SetAwake(true);
}
} // namespace

b2ContactManager::b2ContactManager()
    : m_contactList(nullptr)
    , m_contactCount(0)
    , m_contactFilter(b2GetDefaultContactFilter())
    , m_contactListener(b2GetDefaultContactListener())
    , m_allocator(nullptr)
    , m_deferDestroys(false)
{
}

void b2ContactManager::Destroy(b2Contact* c)
{
    if (m_deferDestroys)
    {
        c->m_flags |= b2Contact::e_pendingDestroyFlag | b2Contact::e_keepDisabledFlag;
        c->m_flags &= ~b2Contact::e_enabledFlag;
        return;
    }
    DestroyNow(c);
}

void b2ContactManager::DestroyDeferred()
{
    for (b2Contact* c = m_contactList; c != nullptr;)
    {
        // Read first, because DestroyNow frees the contact.
        b2Contact* next = c->m_next;
        if ((c->m_flags & b2Contact::e_pendingDestroyFlag) != 0)
            DestroyNow(c);
        c = next;
    }
}

void b2ContactManager::DestroyNow(b2Contact* c)
{
    b2Body* bodyA = c->m_fixtureA->GetBody();
    b2Body* bodyB = c->m_fixtureB->GetBody();

    // The listener hears of the end while the contact is still linked and its fixtures can be
    // read. A contact that was not touching ends silently.
    if (m_contactListener != nullptr && c->IsTouching())
        m_contactListener->EndContact(c);

    if (c->m_prev != nullptr)
        c->m_prev->m_next = c->m_next;
    if (c->m_next != nullptr)
        c->m_next->m_prev = c->m_prev;
    if (c == m_contactList)
        m_contactList = c->m_next;

    if (c->m_nodeA.prev != nullptr)
        c->m_nodeA.prev->next = c->m_nodeA.next;
    if (c->m_nodeA.next != nullptr)
        c->m_nodeA.next->prev = c->m_nodeA.prev;
    // A body's list runs through the nodes inside the contacts, so the head is recognised by the
    // node's address.
    if (&c->m_nodeA == bodyA->m_contactList)
        bodyA->m_contactList = c->m_nodeA.next;

    if (c->m_nodeB.prev != nullptr)
        c->m_nodeB.prev->next = c->m_nodeB.next;
    if (c->m_nodeB.next != nullptr)
        c->m_nodeB.next->prev = c->m_nodeB.prev;
    if (&c->m_nodeB == bodyB->m_contactList)
        bodyB->m_contactList = c->m_nodeB.next;

    b2Contact::Destroy(c, m_allocator);
    --m_contactCount;
}

void b2ContactManager::Collide()
{
    b2Contact* c = m_contactList;
    while (c != nullptr)
    {
        b2Fixture* fixtureA = c->m_fixtureA;
        b2Fixture* fixtureB = c->m_fixtureB;
        b2Body* bodyA = fixtureA->GetBody();
        b2Body* bodyB = fixtureB->GetBody();

        // Comes before the proxies are read: a body deactivated during the step has already given
        // up its proxies, while its marked contacts are still in this list.
        if ((c->m_flags & b2Contact::e_pendingDestroyFlag) != 0)
        {
            c = c->m_next;
            continue;
        }

        // Runs before the rest test, so a changed filter also removes contacts between sleeping
        // bodies.
        if ((c->m_flags & b2Contact::e_filterFlag) != 0)
        {
            if (!bodyB->ShouldCollide(bodyA) || (m_contactFilter != nullptr && !m_contactFilter->ShouldCollide(fixtureA, fixtureB)))
            {
                b2Contact* next = c->m_next;
                // Destroys directly, since Destroy might only mark the contact; this loop has
                // already saved the next one.
                DestroyNow(c);
                c = next;
                continue;
            }
            c->m_flags &= ~b2Contact::e_filterFlag;
        }

        // Between two resting bodies the contact stays as it is, boxes apart or not.
        if (!Simulated(bodyA) && !Simulated(bodyB))
        {
            c = c->m_next;
            continue;
        }

        const int32_t proxyIdA = fixtureA->m_proxies[c->m_indexA].proxyId;
        const int32_t proxyIdB = fixtureB->m_proxies[c->m_indexB].proxyId;
        // Overlap of the proxies' boxes keeps a contact alive, whether or not the shapes touch.
        if (!m_broadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            b2Contact* next = c->m_next;
            DestroyNow(c);
            c = next;
            continue;
        }

        c->Update(m_contactListener);
        // Read after the update, so changes the listener made to the list are respected.
        c = c->m_next;
    }
}

void b2ContactManager::FindNewContacts() { m_broadPhase.UpdatePairs(this); }

void b2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    b2FixtureProxy* proxyA = static_cast<b2FixtureProxy*>(proxyUserDataA);
    b2FixtureProxy* proxyB = static_cast<b2FixtureProxy*>(proxyUserDataB);
    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    const int32_t indexA = proxyA->childIndex;
    const int32_t indexB = proxyB->childIndex;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    // Fixtures of one body never collide with each other.
    if (bodyA == bodyB)
        return;

    // Looks for an existing contact in either order, because creation may swap the fixtures: a
    // pair (A 0, B 2) can be stored as (B 2, A 0). Child indices count too, as two fixtures may
    // share several contacts. One body's list is enough, since a contact is linked into both.
    for (b2ContactEdge* edge = bodyB->m_contactList; edge != nullptr; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        const b2Fixture* fA = edge->contact->m_fixtureA;
        const b2Fixture* fB = edge->contact->m_fixtureB;
        const int32_t iA = edge->contact->m_indexA;
        const int32_t iB = edge->contact->m_indexB;
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB)
            return;
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return;
    }

    if (!bodyB->ShouldCollide(bodyA))
        return;
    if (m_contactFilter != nullptr && !m_contactFilter->ShouldCollide(fixtureA, fixtureB))
        return;

    b2Contact* c = b2Contact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator);
    if (c == nullptr)
        return;

    // Creation may have put the fixtures in the kind's order.
    fixtureA = c->m_fixtureA;
    // Both bodies are read again as well, so that nodeA goes into the list of the body that owns
    // m_fixtureA.
    fixtureB = c->m_fixtureB;
    bodyA = fixtureA->GetBody();
    bodyB = fixtureB->GetBody();

    c->m_prev = nullptr;
    c->m_next = m_contactList;
    if (m_contactList != nullptr)
        m_contactList->m_prev = c;
    m_contactList = c;

    c->m_nodeA.contact = c;
    c->m_nodeA.other = bodyB;
    c->m_nodeA.prev = nullptr;
    c->m_nodeA.next = bodyA->m_contactList;
    if (bodyA->m_contactList != nullptr)
        bodyA->m_contactList->prev = &c->m_nodeA;
    bodyA->m_contactList = &c->m_nodeA;

    c->m_nodeB.contact = c;
    c->m_nodeB.other = bodyA;
    c->m_nodeB.prev = nullptr;
    c->m_nodeB.next = bodyB->m_contactList;
    if (bodyB->m_contactList != nullptr)
        bodyB->m_contactList->prev = &c->m_nodeB;
    bodyB->m_contactList = &c->m_nodeB;

    // A sensor pair wakes nothing unless one of its sensors sits on a static body.
    const bool sensorA = fixtureA->IsSensor();
    const bool sensorB = fixtureB->IsSensor();
    // Two solid fixtures wake their bodies. A sensor on a dynamic body does not, but a sensor on a
    // static body wakes the dynamic body that enters it.
    if ((!sensorA && !sensorB) || (sensorA && bodyA->m_type == b2_staticBody) || (sensorB && bodyB->m_type == b2_staticBody))
    {
        WakeUnlessStartedAsleep(bodyA);
        WakeUnlessStartedAsleep(bodyB);
    }

    ++m_contactCount;
}

void b2ContactManager::ResetContacts()
{
    // Pending moves go first, or the next pair update would work from them.
    m_broadPhase.DropMoves();
    // DestroyNow advances the head each time. Destroy could merely mark the contact, and the loop
    // would not end.
    while (m_contactList != nullptr)
        DestroyNow(m_contactList);
}
} // namespace morix

#include "Modules/Physics2D/Solver/Dynamics/World.h"

#include <new>

#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

namespace morix
{
b2World::b2World(const b2Vec2& gravity)
    : m_flags(e_clearForces)
    , m_bodyList(nullptr)
    , m_jointList(nullptr)
    , m_bodyCount(0)
    , m_jointCount(0)
    , m_gravity(gravity)
    , m_allowSleep(true)
    , m_destructionListener(nullptr)
    , m_debugDraw(nullptr)
    , m_inv_dt0(0.0f)
    , m_warmStarting(true)
    , m_continuousPhysics(true)
    , m_subStepping(false)
    , m_stepComplete(true)
{
    m_contactManager.m_allocator = &m_blockAllocator;
}

b2World::~b2World()
{
    // The block allocator releases the bodies and contacts at once; the fixtures are destroyed
    // so that their shapes release what they hold outside it (chain vertices).
    for (b2Body* body = m_bodyList; body != nullptr;)
    {
        b2Body* nextBody = body->m_next;
        for (b2Fixture* fixture = body->m_fixtureList; fixture != nullptr;)
        {
            b2Fixture* nextFixture = fixture->m_next;
            fixture->m_proxyCount = 0;
            fixture->Destroy(&m_blockAllocator);
            fixture = nextFixture;
        }
        body = nextBody;
    }
}

b2Body* b2World::CreateBody(const b2BodyDef* def)
{
    if (IsLocked())
        return nullptr;
    void* memory = m_blockAllocator.Allocate(sizeof(b2Body));
    if (memory == nullptr)
        return nullptr;
    b2Body* body = new (memory) b2Body(def, this);

    body->m_prev = nullptr;
    body->m_next = m_bodyList;
    if (m_bodyList != nullptr)
        m_bodyList->m_prev = body;
    m_bodyList = body;
    ++m_bodyCount;
    return body;
}

void b2World::DestroyBody(b2Body* body)
{
    if (body == nullptr || IsLocked())
        return;

    for (b2ContactEdge* edge = body->m_contactList; edge != nullptr;)
    {
        b2ContactEdge* next = edge->next;
        m_contactManager.Destroy(edge->contact);
        edge = next;
    }
    body->m_contactList = nullptr;

    for (b2Fixture* fixture = body->m_fixtureList; fixture != nullptr;)
    {
        b2Fixture* next = fixture->m_next;
        if (m_destructionListener != nullptr)
            m_destructionListener->SayGoodbye(fixture);
        fixture->DestroyProxies(&m_contactManager.m_broadPhase);
        fixture->Destroy(&m_blockAllocator);
        fixture->~b2Fixture();
        m_blockAllocator.Free(fixture, sizeof(b2Fixture));
        body->m_fixtureList = next;
        --body->m_fixtureCount;
        fixture = next;
    }
    body->m_fixtureList = nullptr;
    body->m_fixtureCount = 0;

    if (body->m_prev != nullptr)
        body->m_prev->m_next = body->m_next;
    if (body->m_next != nullptr)
        body->m_next->m_prev = body->m_prev;
    if (body == m_bodyList)
        m_bodyList = body->m_next;
    --m_bodyCount;
    body->~b2Body();
    m_blockAllocator.Free(body, sizeof(b2Body));
}
} // namespace morix

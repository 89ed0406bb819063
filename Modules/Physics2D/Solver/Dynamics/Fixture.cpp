/*
 * Ties a shape to a body and keeps its broad-phase proxies, one per child of the shape. Create
 * clones the shape and reserves proxy storage, CreateProxies enters the proxies into the broad
 * phase, and Synchronize moves them as the body moves. DestroyProxies withdraws them but keeps the
 * storage, which Destroy then frees with the shape. Changes to filter or sensor state are passed
 * on to the body's contacts, the broad phase or the body's sleep state.
 */
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

#include "Modules/Physics2D/Solver/Collision/BroadPhase.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"

namespace morix
{
// Gives the size of the concrete class, which the block allocator needs when a shape is freed. Any
// other type yields 0, which Create takes as a sign to ask the shape itself.
int32_t b2ShapeBlockSize(b2Shape::Type type)
{
    switch (type)
    {
        case b2Shape::e_circle: return sizeof(b2CircleShape);
        case b2Shape::e_edge: return sizeof(b2EdgeShape);
        case b2Shape::e_polygon: return sizeof(b2PolygonShape);
        case b2Shape::e_chain: return sizeof(b2ChainShape);
        case b2Shape::e_capsule: return sizeof(b2CapsuleShape);
        default: return 0;
    }
}

// Leaves an empty fixture: with null pointers and zero counts, Destroy, DestroyProxies and
// Synchronize all find nothing to do.
b2Fixture::b2Fixture()
    : m_massData{}
    , m_density(0.0f)
    , m_next(nullptr)
    , m_body(nullptr)
    , m_shape(nullptr)
    , m_friction(0.0f)
    , m_restitution(0.0f)
    , m_proxies(nullptr)
    , m_proxyCount(0)
    , m_filter()
    , m_isSensor(false)
    , m_userData(nullptr)
    , m_shapeSize(0)
    , m_proxyCapacity(0)
{
}

void b2Fixture::Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def)
{
    m_userData = def->userData;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_body = body;
    // Create does not link the fixture into the body's list or add up its mass; both start empty
    // here.
    m_next = nullptr;
    m_filter = def->filter;
    m_isSensor = def->isSensor;
    m_density = def->density;
    m_massData = b2MassData{};

    // The fixture owns this clone, so the caller's definition and its shape need not outlive the
    // call.
    m_shape = def->shape->Clone(allocator);
    // Recorded now because Destroy needs the size after the shape's destructor has run, when the
    // object can no longer be asked.
    m_shapeSize = b2ShapeBlockSize(def->shape->GetType());
    if (m_shapeSize == 0)
        m_shapeSize = def->shape->GetBlockSize();

    // Capacity is the size of the storage, while m_proxyCount is the number of proxies in the
    // broad phase. For a shape with four children they are 4 and 0 after Create, 4 and 4 after
    // CreateProxies, and 4 and 0 again after DestroyProxies.
    m_proxyCapacity = m_shape != nullptr ? m_shape->GetChildCount() : 0;
    m_proxies = nullptr;
    if (m_proxyCapacity > 0)
    {
        m_proxies = static_cast<b2FixtureProxy*>(allocator->Allocate(m_proxyCapacity * static_cast<int32_t>(sizeof(b2FixtureProxy))));
        for (int32_t i = 0; i < m_proxyCapacity; ++i)
        {
            m_proxies[i].aabb = b2AABB{};
            m_proxies[i].fixture = nullptr;
            m_proxies[i].childIndex = 0;
            m_proxies[i].proxyId = b2BroadPhase::e_nullProxy;
        }
    }
    m_proxyCount = 0;
}

// DestroyProxies has to come first. The broad phase was given pointers into the proxy array, and a
// count left above zero would make later loops index a null array.
void b2Fixture::Destroy(b2BlockAllocator* allocator)
{
    // The byte count is worked out from the capacity, as in Create, and not from m_proxyCount,
    // which is already 0 by now.
    if (m_proxies != nullptr)
        allocator->Free(m_proxies, m_proxyCapacity * static_cast<int32_t>(sizeof(b2FixtureProxy)));
    m_proxies = nullptr;
    m_proxyCapacity = 0;

    // Every shape goes back with the size it was taken with, of whatever type it is.
    if (m_shape != nullptr)
    {
        // Called by hand because the memory came from the block allocator, which takes back bytes
        // without running destructors.
        m_shape->~b2Shape();
        if (m_shapeSize > 0)
            allocator->Free(m_shape, m_shapeSize);
    }
    // Clearing the pointers makes a second Destroy harmless.
    m_shape = nullptr;
}

// Expects that no proxies are live, since it overwrites every stored id and the old ones could
// then no longer be withdrawn.
void b2Fixture::CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf)
{
    m_proxyCount = m_proxyCapacity;
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        m_shape->ComputeAABB(&proxy->aabb, xf, i, true);
        // Hands over the proxy's address, so the array must not move while the proxy is live. The
        // fixture and childIndex fields are filled in just after this call.
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void b2Fixture::DestroyProxies(b2BroadPhase* broadPhase)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        broadPhase->DestroyProxy(proxy->proxyId);
        // Marks the slot as holding no live proxy, so a stale id is not left behind.
        proxy->proxyId = b2BroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
}

// Takes the transforms at the start and the end of a motion, so the box covers both positions and
// not just the last.
void b2Fixture::Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2)
{
    if (m_proxyCount == 0)
        return;
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        b2AABB aabb1, aabb2;
        m_shape->ComputeAABB(&aabb1, xf1, proxy->childIndex, true);
        m_shape->ComputeAABB(&aabb2, xf2, proxy->childIndex, true);
        // If a child spans x from 0 to 1 at xf1 and from 3 to 4 at xf2, the stored box spans 0 to
        // 4 and the displacement passed below is 3.
        proxy->aabb.Combine(aabb1, aabb2);
        broadPhase->MoveProxy(proxy->proxyId, proxy->aabb, xf2.p - xf1.p);
    }
}

void b2Fixture::SetFilterData(const b2Filter& filter)
{
    m_filter = filter;
    Refilter();
}

// Works in two halves: existing contacts are flagged so the new filter can reject them, and the
// proxies are touched so pairs refused earlier can be considered again.
void b2Fixture::Refilter()
{
    if (m_body == nullptr)
        return;
    for (b2ContactEdge* edge = m_body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        // The list covers the whole body, so contacts of its other fixtures are skipped. This
        // fixture may be on either side of a contact.
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this)
            contact->FlagForFiltering();
    }
    b2World* world = m_body->GetWorld();
    if (world == nullptr)
        return;
    for (int32_t i = 0; i < m_proxyCount; ++i)
        world->m_contactManager.m_broadPhase.TouchProxy(m_proxies[i].proxyId);
}

void b2Fixture::SetSensor(bool sensor)
{
    // Setting the same value again returns early, so it does not wake a sleeping body.
    if (sensor == m_isSensor)
        return;
    if (m_body != nullptr)
        m_body->SetAwake(true);
    m_isSensor = sensor;
}

// Writes C++ statements that rebuild the fixture. They expect an array named bodies in the
// surrounding code, indexed by bodyIndex.
void b2Fixture::Dump(int32_t bodyIndex)
{
    b2Log("    b2FixtureDef fd;\n");
    // The final f is literal text after the %.15le conversion, so 0.5 comes out as
    // 5.000000000000000e-01f, a valid float literal.
    b2Log("    fd.friction = %.15lef;\n", double(m_friction));
    b2Log("    fd.restitution = %.15lef;\n", double(m_restitution));
    b2Log("    fd.density = %.15lef;\n", double(m_density));
    b2Log("    fd.isSensor = bool(%d);\n", m_isSensor ? 1 : 0);
    b2Log("    fd.filter.categoryBits = uint16(%d);\n", int(m_filter.categoryBits));
    b2Log("    fd.filter.maskBits = uint16(%d);\n", int(m_filter.maskBits));
    b2Log("    fd.filter.groupIndex = int16(%d);\n", int(m_filter.groupIndex));

    switch (m_shape->m_type)
    {
        case b2Shape::e_circle:
        {
            const b2CircleShape* s = static_cast<const b2CircleShape*>(m_shape);
            b2Log("    b2CircleShape shape;\n");
            b2Log("    shape.m_radius = %.15lef;\n", double(s->m_radius));
            b2Log("    shape.m_p.Set(%.15lef, %.15lef);\n", double(s->m_p.x), double(s->m_p.y));
            break;
        }
        case b2Shape::e_edge:
        {
            const b2EdgeShape* s = static_cast<const b2EdgeShape*>(m_shape);
            b2Log("    b2EdgeShape shape;\n");
            b2Log("    shape.m_radius = %.15lef;\n", double(s->m_radius));
            b2Log("    shape.m_vertex0.Set(%.15lef, %.15lef);\n", double(s->m_vertex0.x), double(s->m_vertex0.y));
            b2Log("    shape.m_vertex1.Set(%.15lef, %.15lef);\n", double(s->m_vertex1.x), double(s->m_vertex1.y));
            b2Log("    shape.m_vertex2.Set(%.15lef, %.15lef);\n", double(s->m_vertex2.x), double(s->m_vertex2.y));
            b2Log("    shape.m_vertex3.Set(%.15lef, %.15lef);\n", double(s->m_vertex3.x), double(s->m_vertex3.y));
            b2Log("    shape.m_hasVertex0 = bool(%d);\n", s->m_hasVertex0 ? 1 : 0);
            b2Log("    shape.m_hasVertex3 = bool(%d);\n", s->m_hasVertex3 ? 1 : 0);
            break;
        }
        case b2Shape::e_polygon:
        {
            const b2PolygonShape* s = static_cast<const b2PolygonShape*>(m_shape);
            b2Log("    b2PolygonShape shape;\n");
            // The array is declared at the maximum size, but only the first m_count entries are
            // written, and the same count goes to Set.
            b2Log("    b2Vec2 vs[%d];\n", b2_maxPolygonVertices);
            for (int32_t i = 0; i < s->m_count; ++i)
                b2Log("    vs[%d].Set(%.15lef, %.15lef);\n", i, double(s->m_vertices[i].x), double(s->m_vertices[i].y));
            b2Log("    shape.Set(vs, %d);\n", s->m_count);
            break;
        }
        case b2Shape::e_chain:
        {
            const b2ChainShape* s = static_cast<const b2ChainShape*>(m_shape);
            b2Log("    b2ChainShape shape;\n");
            b2Log("    b2Vec2 vs[%d];\n", s->m_count);
            for (int32_t i = 0; i < s->m_count; ++i)
                b2Log("    vs[%d].Set(%.15lef, %.15lef);\n", i, double(s->m_vertices[i].x), double(s->m_vertices[i].y));
            b2Log("    shape.CreateChain(vs, %d);\n", s->m_count);
            // The neighbour vertices are written after CreateChain, so in the generated code they
            // are the last values assigned.
            b2Log("    shape.m_prevVertex.Set(%.15lef, %.15lef);\n", double(s->m_prevVertex.x), double(s->m_prevVertex.y));
            b2Log("    shape.m_nextVertex.Set(%.15lef, %.15lef);\n", double(s->m_nextVertex.x), double(s->m_nextVertex.y));
            b2Log("    shape.m_hasPrevVertex = bool(%d);\n", s->m_hasPrevVertex ? 1 : 0);
            b2Log("    shape.m_hasNextVertex = bool(%d);\n", s->m_hasNextVertex ? 1 : 0);
            break;
        }
        default: return;
    }

    b2Log("\n");
    // Each shape branch that reaches this point has declared its variable as shape, which lets
    // this common ending refer to it by name.
    b2Log("    fd.shape = &shape;\n");
    b2Log("\n");
    b2Log("    bodies[%d]->CreateFixture(&fd);\n", bodyIndex);
}
} // namespace morix

/*
 * Keeps a body's pose, sweep, mass, fixtures and contacts consistent with each other as callers
 * change them. The sweep follows the centre of mass while m_xf follows the body origin, so code
 * that moves one must bring the other along through localCenter. Changes to fixtures, type or
 * fixed rotation lead to ResetMassData, which recomputes the mass and, for a dynamic body, lets
 * the owner rebuild its constraints. Fixture, type and transform changes are refused while the
 * world is locked; activation and fixed rotation are not, so their contact and constraint work can
 * be put off.
 */
#include "Modules/Physics2D/Solver/Dynamics/Body.h"

#include <new>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/BodyOwnerHooks.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"

namespace morix
{
namespace
{
UpCallSlot<const b2BodyOwnerHooks*> s_ownerHooks;

// Zero or less gives 0, which the solver reads as immovable; 2 gives 0.5.
float Inverse(float value) { return value > 0.0f ? 1.0f / value : 0.0f; }
} // namespace

// The slot holds a pointer, so the record must stay alive for as long as it is installed.
void SetBodyOwnerHooks(const b2BodyOwnerHooks* hooks) { s_ownerHooks.Set(hooks); }
const b2BodyOwnerHooks* GetBodyOwnerHooks() { return s_ownerHooks.Get(); }

b2Body::b2Body(const b2BodyDef* def, b2World* world)
{
    m_flags = 0;
    if (def->bullet)
        m_flags |= e_bulletFlag;
    if (def->fixedRotation)
        m_flags |= e_fixedRotationFlag;
    if (def->allowSleep)
        m_flags |= e_autoSleepFlag;
    // A body created asleep is not woken by the pairs found for it before its first island solve.
    if (def->awake)
        m_flags |= e_awakeFlag;
    else
        m_flags |= e_startAsleepFlag;
    if (def->active)
        m_flags |= e_activeFlag;

    m_type = def->type;
    m_islandIndex = 0;
    m_xf.p = def->position;
    m_xf.q.Set(def->angle);
    // With no fixtures yet the centre of mass is the body origin. Start and end of the sweep are
    // equal, so the body begins with no motion to cover.
    m_sweep.localCenter.SetZero();
    m_sweep.c0 = m_xf.p;
    m_sweep.c = m_xf.p;
    m_sweep.a0 = def->angle;
    m_sweep.a = def->angle;
    m_sweep.alpha0 = 0.0f;

    m_linearVelocity = def->linearVelocity;
    m_angularVelocity = def->angularVelocity;
    m_force.SetZero();
    m_torque = 0.0f;
    m_world = world;
    m_prev = nullptr;
    m_next = nullptr;
    m_fixtureList = nullptr;
    m_fixtureCount = 0;
    m_jointList = nullptr;
    m_contactList = nullptr;

    // A dynamic body has mass 1 before any fixture gives it one, so forces can already move it.
    // Its inverse inertia stays 0, so impulses do not spin it until the mass is computed.
    if (m_type == b2_dynamicBody)
    {
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }
    else
    {
        m_mass = 0.0f;
        m_invMass = 0.0f;
    }
    m_I = 0.0f;
    m_invI = 0.0f;
    m_linearDamping = def->linearDamping;
    m_angularDamping = def->angularDamping;
    m_gravityScale = def->gravityScale;
    m_sleepTime = 0.0f;
    m_userData = def->userData;
}

b2Body::~b2Body() = default;

// Returns null when the world is locked, the definition has no shape or the allocator gives no
// memory. A caller that adds many fixtures can pass resetMass false and call ResetMassData once at
// the end.
b2Fixture* b2Body::CreateFixture(const b2FixtureDef* def, bool resetMass)
{
    if (m_world->IsLocked() || def->shape == nullptr)
        return nullptr;

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    void* memory = allocator->Allocate(sizeof(b2Fixture));
    if (memory == nullptr)
        return nullptr;
    b2Fixture* fixture = new (memory) b2Fixture;
    fixture->Create(allocator, this, def);

    // An inactive body gets no proxies here; SetActive(true) creates them for all its fixtures
    // later.
    if ((m_flags & e_activeFlag) != 0)
        fixture->CreateProxies(&m_world->m_contactManager.m_broadPhase, m_xf);

    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    fixture->m_body = this;

    // A fixture without density adds nothing to the mass, so the sums need not be redone.
    if (resetMass && fixture->m_density > 0.0f)
        ResetMassData();

    // The next step looks for the new fixture's pairs first.
    m_world->m_flags |= b2World::e_newFixture;
    return fixture;
}

b2Fixture* b2Body::CreateFixture(const b2Shape* shape, float density)
{
    b2FixtureDef def;
    def.shape = shape;
    def.density = density;
    return CreateFixture(&def, true);
}

void b2Body::DestroyFixture(b2Fixture* fixture, bool resetMass)
{
    if (fixture == nullptr || m_world->IsLocked() || fixture->m_body != this)
        return;

    // Walking the links rather than the fixtures lets the head and a middle element be unlinked by
    // the same assignment.
    b2Fixture** link = &m_fixtureList;
    while (*link != nullptr && *link != fixture)
        link = &(*link)->m_next;
    if (*link == nullptr)
        return;
    *link = fixture->m_next;

    // The contacts must go while the fixture still knows its body, because their destruction reads
    // GetBody from both fixtures to unlink the edges. The walk moves on before each Destroy, since
    // the edge lives inside the contact.
    for (b2ContactEdge* edge = m_contactList; edge != nullptr;)
    {
        b2Contact* contact = edge->contact;
        edge = edge->next;
        if (contact->GetFixtureA() == fixture || contact->GetFixtureB() == fixture)
            m_world->m_contactManager.Destroy(contact);
    }

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    if ((m_flags & e_activeFlag) != 0)
        fixture->DestroyProxies(&m_world->m_contactManager.m_broadPhase);

    fixture->m_body = nullptr;
    fixture->m_next = nullptr;
    fixture->Destroy(allocator);
    // The fixture was built by placement new in a block of this allocator, so its destructor is
    // called by hand and the block goes back with the same size.
    fixture->~b2Fixture();
    allocator->Free(fixture, sizeof(b2Fixture));

    --m_fixtureCount;
    if (resetMass)
        ResetMassData();
}

// Starts from zero, so a static or kinematic body leaves with no mass and no inverse mass. For a
// dynamic body it sums the fixtures, lets the owner override the result, then moves the centre of
// mass without moving the body origin.
void b2Body::ComputeMass()
{
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();

    if (m_type == b2_staticBody || m_type == b2_kinematicBody)
    {
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }

    float totalMass = 0.0f;
    float inertiaSum = 0.0f;
    b2Vec2 localCenter(0.0f, 0.0f);
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
    {
        // Sensors and fixtures without density have no say in mass, centre or inertia.
        if (f->m_density == 0.0f || f->m_isSensor)
            continue;
        b2MassData massData;
        f->m_shape->ComputeMass(&massData, f->m_density);
        totalMass += massData.mass;
        // Sums mass times centre; the division by the total comes after the loop. Masses 1 at
        // (1,0) and 3 at (5,0) give (16,0) / 4 = (4,0).
        localCenter += massData.mass * massData.center;
        inertiaSum += massData.I;
        f->m_massData = massData;
    }

    // The total is never left at 0, because the inertia below is scaled by m_mass / totalMass.
    if (totalMass > 0.0f)
        localCenter *= 1.0f / totalMass;
    else
        totalMass = 1.0f;

    // Without an owner the computed mass stands; an owner decides the mass and may fix the
    // inertia and the centre.
    b2OwnerMass owner{totalMass, false, false, 0.0f, false, b2Vec2(0.0f, 0.0f)};
    const bool fixedRotation = (m_flags & e_fixedRotationFlag) != 0;
    const b2BodyOwnerHooks* hooks = s_ownerHooks.Get();
    if (hooks != nullptr && hooks->ResolveMass != nullptr && m_userData != nullptr)
    {
        const b2ComputedMass computed{totalMass, b2Clamp(totalMass, b2_minAutomaticMass, b2_maxAutomaticMass), localCenter, inertiaSum};
        owner = hooks->ResolveMass(m_userData, computed, fixedRotation);
        if (owner.automatic)
            totalMass = computed.automaticMass;
    }

    m_mass = owner.mass;
    m_invMass = Inverse(m_mass);
    if (fixedRotation)
    {
        m_I = 0.0f;
        m_invI = 0.0f;
    }
    else
    {
        // The sum is about the body origin, so it is shifted to the centre of mass and then scaled
        // to the mass in use. With a sum of 10.2, total 2 and centre (2,0) the shift gives 10.2 -
        // 8 = 2.2; an owner's mass of 4 doubles that to 4.4. The lower bound keeps rounding from
        // making it zero or negative.
        if (owner.hasInertia)
            m_I = owner.inertia;
        else if (inertiaSum > 0.0f)
            m_I = b2Max(inertiaSum - totalMass * b2Dot(localCenter, localCenter), b2_epsilon) * (m_mass / totalMass);
        else
            m_I = 1.0f;
        m_invI = Inverse(m_I);
    }

    if (owner.hasCenter)
        localCenter = owner.center;

    const b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = localCenter;
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.c0 = m_sweep.c;
    // The velocity belongs to the centre of mass, so moving the centre on a spinning body must
    // change it, or the body's points would change speed. At 2 rad/s a shift of (1,0) adds (0,2).
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);
}

void b2Body::UpdateOwnerConstraints()
{
    const b2BodyOwnerHooks* hooks = s_ownerHooks.Get();
    if (hooks == nullptr || hooks->UpdateConstraints == nullptr || m_userData == nullptr)
        return;
    // The rebuild creates and destroys joints, which a locked world refuses: it waits for the
    // end of the step.
    if (m_world != nullptr && m_world->IsLocked())
    {
        m_flags |= e_pendingConstraintsFlag;
        return;
    }
    hooks->UpdateConstraints(m_userData, false);
}

void b2Body::ApplyPendingConstraints()
{
    if ((m_flags & e_pendingConstraintsFlag) == 0)
        return;
    // Cleared before the call: if the world is locked again, UpdateOwnerConstraints sets the flag
    // anew and the request is not lost.
    m_flags &= ~e_pendingConstraintsFlag;
    UpdateOwnerConstraints();
}

void b2Body::ResetMassData()
{
    ComputeMass();
    // Only a dynamic body has its owner's constraints rebuilt, and only after the new mass is in
    // place.
    if (m_type == b2_dynamicBody)
        UpdateOwnerConstraints();
}

void b2Body::SetMassData(const b2MassData* massData)
{
    if (m_world->IsLocked() || m_type != b2_dynamicBody)
        return;

    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    // A mass of zero or less becomes 1, so the inverse below is always defined.
    m_mass = massData->mass > 0.0f ? massData->mass : 1.0f;
    m_invMass = 1.0f / m_mass;
    if (massData->I > 0.0f && (m_flags & e_fixedRotationFlag) == 0)
    {
        // The caller gives the inertia about the body origin, while m_I is about the centre of
        // mass. Mass 2, centre (1,0) and I 5 store 3, and GetInertia adds the 2 back.
        m_I = massData->I - m_mass * b2Dot(massData->center, massData->center);
        m_invI = Inverse(m_I);
    }

    const b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = massData->center;
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.c0 = m_sweep.c;
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);
}

void b2Body::GetMassData(b2MassData* data) const
{
    data->mass = m_mass;
    data->I = GetInertia();
    data->center = m_sweep.localCenter;
    data->area = 0.0f;
}

void b2Body::DestroyContacts()
{
    for (b2ContactEdge* edge = m_contactList; edge != nullptr;)
    {
        b2ContactEdge* next = edge->next;
        m_world->m_contactManager.Destroy(edge->contact);
        edge = next;
    }
    m_contactList = nullptr;
}

// Proxies that do not move report no pairs. Touching them makes the next pair update look at them
// again, so contacts dropped by SetType can be created anew under the new type.
void b2Body::TouchProxies()
{
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
        for (int32_t i = 0; i < f->m_proxyCount; ++i)
            broadPhase->TouchProxy(f->m_proxies[i].proxyId);
}

void b2Body::SetType(b2BodyType type)
{
    if (m_world->IsLocked() || m_type == type)
        return;

    m_type = type;
    ResetMassData();

    // A body that became static must not keep moving: its velocity goes and its sweep collapses to
    // the current pose before the proxies are fitted to it.
    if (m_type == b2_staticBody)
    {
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_sweep.a0 = m_sweep.a;
        m_sweep.c0 = m_sweep.c;
        SynchronizeFixtures();
    }

    // For a body that is now static this call takes the sleeping path, as SetAwake never wakes a
    // static body.
    SetAwake(true);
    m_force.SetZero();
    m_torque = 0.0f;

    DestroyContacts();
    TouchProxies();
}

void b2Body::SetTransform(const b2Vec2& position, float angle)
{
    if (m_world->IsLocked())
        return;

    // The transform comes first because the world centre is derived from it. Both ends of the
    // sweep are set, so the jump is not treated as motion.
    m_xf.q.Set(angle);
    m_xf.p = position;
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
        f->Synchronize(broadPhase, m_xf, m_xf);
}

// Fits the proxies to the whole motion of the step, from the pose at the start of the sweep to
// m_xf. Callers that changed the sweep must run SynchronizeTransform first, since m_xf is taken as
// it stands.
void b2Body::SynchronizeFixtures()
{
    b2Transform xf1;
    xf1.q.Set(m_sweep.a0);
    // Recovers the origin from the centre: c0 (5,0), localCenter (1,0) and a quarter turn give
    // (5,0) - (0,1) = (5,-1).
    xf1.p = m_sweep.c0 - b2Mul(xf1.q, m_sweep.localCenter);

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
        f->Synchronize(broadPhase, xf1, m_xf);
}

void b2Body::SynchronizeTransform()
{
    m_xf.q.Set(m_sweep.a);
    m_xf.p = m_sweep.c - b2Mul(m_xf.q, m_sweep.localCenter);
}

// Moves the start of the sweep to alpha and ends the motion there, dropping the rest. The proxies
// are not refitted here.
void b2Body::Advance(float alpha)
{
    m_sweep.Advance(alpha);
    m_sweep.c = m_sweep.c0;
    m_sweep.a = m_sweep.a0;
    SynchronizeTransform();
}

// Acts while the world is locked: the engine toggles simulation from its contact callbacks.
void b2Body::SetActive(bool flag)
{
    if (flag == IsActive())
        return;

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    if (flag)
    {
        m_flags |= e_activeFlag;
        for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
            f->CreateProxies(broadPhase, m_xf);
        return;
    }

    m_flags &= ~e_activeFlag;
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
        f->DestroyProxies(broadPhase);
    // While destroys are deferred this only disables and marks the contacts.
    DestroyContacts();
}

void b2Body::SetFixedRotation(bool flag)
{
    // This return also ends the recursion when the owner's UpdateConstraints calls back with the
    // value the body already has.
    if (flag == IsFixedRotation())
        return;
    if (flag)
        m_flags |= e_fixedRotationFlag;
    else
        m_flags &= ~e_fixedRotationFlag;
    m_angularVelocity = 0.0f;
    ResetMassData();
}

// By type only two static bodies are refused. One joint that forbids collision is enough, even if
// another joint between the same bodies allows it.
bool b2Body::ShouldCollide(const b2Body* other) const
{
    if (m_type == b2_staticBody && other->m_type == b2_staticBody)
        return false;
    for (const b2JointEdge* edge = m_jointList; edge != nullptr; edge = edge->next)
        if (edge->other == other && !edge->joint->m_collideConnected)
            return false;
    return true;
}

void b2Body::SetLinearVelocity(const b2Vec2& v)
{
    if (m_type == b2_staticBody)
        return;
    // A zero velocity does not wake a sleeping body.
    if (b2Dot(v, v) > 0.0f)
        SetAwake(true);
    m_linearVelocity = v;
}

void b2Body::SetAngularVelocity(float omega)
{
    if (m_type == b2_staticBody || IsFixedRotation())
        return;
    if (omega * omega > 0.0f)
        SetAwake(true);
    m_angularVelocity = omega;
}

void b2Body::ApplyForce(const b2Vec2& force, const b2Vec2& point)
{
    SetAwake(true);
    m_force += force;
    // The lever arm runs from the centre of mass: a force (0,10) applied 2 to its right adds a
    // torque of 20.
    m_torque += b2Cross(point - m_sweep.c, force);
}

void b2Body::ApplyTorque(float torque)
{
    SetAwake(true);
    m_torque += torque;
}

void b2Body::ApplyLinearImpulse(const b2Vec2& impulse, const b2Vec2& point)
{
    SetAwake(true);
    // Takes effect at once, unlike a force. Static and kinematic bodies have inverse mass 0, so
    // their velocity does not change.
    m_linearVelocity += m_invMass * impulse;
    m_angularVelocity += m_invI * b2Cross(point - m_sweep.c, impulse);
}

// Logs C++ statements that would recreate the body. m_islandIndex serves as its array index, so it
// must hold a distinct number for each body before the call.
void b2Body::Dump()
{
    b2Log("{\n");
    b2Log("  b2BodyDef bd;\n");
    b2Log("  bd.type = b2BodyType(%d);\n", int(m_type));
    b2Log("  bd.position.Set(%.15lef, %.15lef);\n", double(m_xf.p.x), double(m_xf.p.y));
    b2Log("  bd.angle = %.15lef;\n", double(m_sweep.a));
    b2Log("  bd.linearVelocity.Set(%.15lef, %.15lef);\n", double(m_linearVelocity.x), double(m_linearVelocity.y));
    b2Log("  bd.angularVelocity = %.15lef;\n", double(m_angularVelocity));
    b2Log("  bd.linearDamping = %.15lef;\n", double(m_linearDamping));
    b2Log("  bd.angularDamping = %.15lef;\n", double(m_angularDamping));
    // Flags print as their masked bit, such as bool(4), which still converts to true.
    b2Log("  bd.allowSleep = bool(%d);\n", int(m_flags & e_autoSleepFlag));
    b2Log("  bd.awake = bool(%d);\n", int(m_flags & e_awakeFlag));
    b2Log("  bd.fixedRotation = bool(%d);\n", int(m_flags & e_fixedRotationFlag));
    b2Log("  bd.bullet = bool(%d);\n", int(m_flags & e_bulletFlag));
    b2Log("  bd.active = bool(%d);\n", int(m_flags & e_activeFlag));
    b2Log("  bd.gravityScale = %.15lef;\n", double(m_gravityScale));
    b2Log("  bodies[%d] = m_world->CreateBody(&bd);\n", m_islandIndex);
    b2Log("\n");
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
    {
        b2Log("  {\n");
        f->Dump(m_islandIndex);
        b2Log("  }\n");
    }
    b2Log("}\n");
}
} // namespace morix

/*
 * Builds small scenes and writes down what the solver reports to the outside, so that tests can
 * compare both content and order. TestWorld owns the b2World, hands out bodies, and opens single
 * phases of the step; the shape helpers return values that Attach passes to a body. The hook table
 * is global state, so ScopedFakeHooks swaps it in and puts the old one back, and while it is
 * installed the hooks treat the owner they receive as a FakeOwner. RecordingListener works per
 * world and must be set on it before the events of interest.
 */
#pragma once
// A world for the body, fixture and contact tests, with shapes made in one line, a fake owner
// behind the owner hooks that records its calls, and a listener that records its events.

#include <memory>
#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Dynamics/BodyOwnerHooks.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"

namespace morix::test
{
inline b2CircleShape Circle(float radius, b2Vec2 center = b2Vec2(0.0f, 0.0f))
{
    b2CircleShape circle;
    circle.m_radius = radius;
    circle.m_p = center;
    return circle;
}

// hx and hy are half extents, so Box(0.5f, 0.5f) is a unit square. The centre and angle are in the
// body's frame, which lets one body carry several offset boxes.
inline b2PolygonShape Box(float hx, float hy, b2Vec2 center = b2Vec2(0.0f, 0.0f), float angle = 0.0f)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy, center, angle);
    return box;
}

inline b2EdgeShape Edge(b2Vec2 v1, b2Vec2 v2)
{
    b2EdgeShape edge;
    edge.Set(v1, v2);
    return edge;
}

inline b2CapsuleShape Capsule(b2Vec2 v1, b2Vec2 v2, float radius)
{
    b2CapsuleShape capsule;
    capsule.Set(v1, v2, radius);
    return capsule;
}

class TestWorld
{
public:
    explicit TestWorld(b2Vec2 gravity = b2Vec2(0.0f, -10.0f)) : m_world(std::make_unique<b2World>(gravity)) {}

    // Forwards to the b2World, so world->Step reaches the solver while world.Body and world.Lock
    // are the helpers of this class.
    b2World* operator->() { return m_world.get(); }
    b2World& World() { return *m_world; }

    b2Body* Body(b2BodyType type, b2Vec2 position = b2Vec2(0.0f, 0.0f), void* owner = nullptr, bool awake = true)
    {
        b2BodyDef def;
        def.type = type;
        def.position = position;
        def.userData = owner;
        def.awake = awake;
        return m_world->CreateBody(&def);
    }

    static b2Fixture* Attach(b2Body* body, const b2Shape& shape, float density = 1.0f, bool sensor = false, bool resetMass = true)
    {
        b2FixtureDef def;
        // The definition holds only the shape's address. A temporary argument is fine, as it lives
        // until the call to Attach has ended.
        def.shape = &shape;
        def.density = density;
        def.isSensor = sensor;
        return body->CreateFixture(&def, resetMass);
    }

    // Finding pairs and then updating them are two phases of a step. Run one at a time, they let a
    // test look at a contact without any body having moved.
    void FindNewContacts() { m_world->m_contactManager.FindNewContacts(); }
    void Collide() { m_world->m_contactManager.Collide(); }
    // Sets the flag that marks a step in progress, so refusals can be tested without a callback.
    // Pair it with Unlock, or later changes to the world are refused too.
    void Lock() { m_world->m_flags |= b2World::e_locked; }
    void Unlock() { m_world->m_flags &= ~b2World::e_locked; }

private:
    std::unique_ptr<b2World> m_world;
};

// The owner's settings and a log of the calls the body made into it.
struct FakeOwner
{
    float mass = 1.0f;
    // When set, the resolve hook replaces mass with the computed automatic mass; otherwise mass is
    // returned as the test left it.
    bool automatic = false;
    bool hasInertia = false;
    float inertia = 0.0f;
    bool hasCenter = false;
    b2Vec2 center = b2Vec2(0.0f, 0.0f);
    std::vector<std::string> calls;
    b2ComputedMass lastComputed{};
    bool lastFixedRotation = false;
    // Run inside the constraint rebuild, as the owner's may.
    void (*onConstraints)(FakeOwner* owner) = nullptr;
    // The hooks leave this alone; the test fills it in. onConstraints receives only the FakeOwner,
    // so this is its way to the body.
    b2Body* body = nullptr;
};

// Logs the call and keeps its inputs before answering, so a test can check what the body computed
// as well as what it did with the reply. The owner must point at a FakeOwner.
inline b2OwnerMass FakeResolveMass(void* owner, const b2ComputedMass& computed, bool fixedRotation)
{
    FakeOwner* fake = static_cast<FakeOwner*>(owner);
    fake->calls.push_back("resolve");
    fake->lastComputed = computed;
    fake->lastFixedRotation = fixedRotation;
    // Has to come before the return, which reads fake->mass: the reply then already carries the
    // new mass.
    if (fake->automatic)
        fake->mass = computed.automaticMass;
    return b2OwnerMass{fake->mass, fake->automatic, fake->hasInertia, fake->inertia, fake->hasCenter, fake->center};
}

inline void FakeUpdateConstraints(void* owner, bool skipJoints)
{
    FakeOwner* fake = static_cast<FakeOwner*>(owner);
    fake->calls.emplace_back(std::string("constraints(") + (skipJoints ? "true" : "false") + ")");
    // Runs after the log entry, so calls provoked from inside the callback appear behind the one
    // that caused them.
    if (fake->onConstraints != nullptr)
        fake->onConstraints(fake);
}

inline const b2BodyOwnerHooks kFakeHooks{FakeResolveMass, FakeUpdateConstraints};

// Installs the fake hooks for one scope.
class ScopedFakeHooks
{
public:
    // The old table is read in the initializer, before the new one is set. Nested scopes therefore
    // unwind in reverse order, each restoring what it found.
    ScopedFakeHooks() : m_previous(GetBodyOwnerHooks()) { SetBodyOwnerHooks(&kFakeHooks); }
    ~ScopedFakeHooks() { SetBodyOwnerHooks(m_previous); }
    ScopedFakeHooks(const ScopedFakeHooks&) = delete;
    ScopedFakeHooks& operator=(const ScopedFakeHooks&) = delete;

private:
    const b2BodyOwnerHooks* m_previous;
};

// "begin A B", "end A B", "presolve A B" with the fixtures' user data as names.
class RecordingListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override { Record("begin", contact); }
    void EndContact(b2Contact* contact) override { Record("end", contact); }
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override
    {
        // Grows only on presolve, so entry n belongs to the nth presolve event and not to the nth
        // entry of events.
        oldPointCounts.push_back(oldManifold->pointCount);
        Record("presolve", contact);
        if (onPreSolve != nullptr)
            onPreSolve(contact);
    }

    std::vector<std::string> events;
    std::vector<int32_t> oldPointCounts;
    void (*onPreSolve)(b2Contact* contact) = nullptr;
    void (*onBegin)(b2Contact* contact) = nullptr;

private:
    void Record(const char* what, b2Contact* contact)
    {
        // User data is read as a C string, so fixtures in a recorded world need a name or null;
        // null shows as "?". Which fixture is A is up to the contact, so tests that don't control
        // it should accept both orders.
        const char* a = static_cast<const char*>(contact->GetFixtureA()->GetUserData());
        const char* b = static_cast<const char*>(contact->GetFixtureB()->GetUserData());
        events.push_back(std::string(what) + " " + (a != nullptr ? a : "?") + " " + (b != nullptr ? b : "?"));
        // Compares the text, not the pointers. The callback comes after the entry is stored, so
        // the log is complete even if it changes the contact.
        if (onBegin != nullptr && std::string(what) == "begin")
            onBegin(contact);
    }
};
} // namespace morix::test

#pragma once
// The objects a world calls while it steps: the pair filter and the contact listener, with the
// process-wide defaults every world starts with.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/Math.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"

namespace morix
{
class b2Contact;
class b2Fixture;
class b2Joint;
struct b2FixtureProxy;
struct b2Manifold;

// Told about joints and fixtures a world destroys along with their body.
class b2DestructionListener
{
public:
    virtual ~b2DestructionListener() = default;
    virtual void SayGoodbye(b2Joint* joint) = 0;
    virtual void SayGoodbye(b2Fixture* fixture) = 0;
};

class b2ContactFilter
{
public:
    virtual ~b2ContactFilter() = default;
    // Equal non-zero groups collide exactly when the group is positive; otherwise each
    // fixture's category must be in the other's mask.
    virtual bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);
};

struct b2ContactImpulse
{
    float normalImpulses[b2_maxManifoldPoints];
    float tangentImpulses[b2_maxManifoldPoints];
    int32_t count;
};

// The default does nothing in all four.
class b2ContactListener
{
public:
    virtual ~b2ContactListener() = default;
    virtual void BeginContact(b2Contact* contact) { (void)contact; }
    virtual void EndContact(b2Contact* contact) { (void)contact; }
    virtual void PreSolve(b2Contact* contact, const b2Manifold* oldManifold)
    {
        (void)contact;
        (void)oldManifold;
    }
    virtual void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
    {
        (void)contact;
        (void)impulse;
    }
};

class b2QueryCallback
{
public:
    virtual ~b2QueryCallback() = default;
    // False ends the query.
    virtual bool ReportFixture(b2Fixture* fixture) = 0;
};

class b2QueryProxyCallback
{
public:
    virtual ~b2QueryProxyCallback() = default;
    // False ends the query.
    virtual bool ReportProxy(b2FixtureProxy* proxy) = 0;
};

class b2RayCastCallback
{
public:
    virtual ~b2RayCastCallback() = default;
    // 0 ends the cast, a positive value shortens the ray to that fraction, a negative one
    // ignores the hit.
    virtual float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) = 0;
};

// Shared by every world until it installs its own.
b2ContactFilter* b2GetDefaultContactFilter();
b2ContactListener* b2GetDefaultContactListener();
} // namespace morix

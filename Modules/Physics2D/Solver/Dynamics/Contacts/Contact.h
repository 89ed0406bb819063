#pragma once
// A contact: one pair of fixture children whose fat boxes overlap, with its manifold, touching
// state, mixed material and time-of-impact bookkeeping. One kind per pair of shape types; a
// registry maps the pair to the kind.

#include <cstdint>

#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/Shape.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

namespace morix
{
class b2Body;
class b2BlockAllocator;
class b2Contact;
class b2ContactListener;

inline float b2MixFriction(float friction1, float friction2) { return b2Sqrt(friction1 * friction2); }
inline float b2MixRestitution(float restitution1, float restitution2) { return restitution1 > restitution2 ? restitution1 : restitution2; }

using b2ContactCreateFcn = b2Contact* (*)(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                          b2BlockAllocator* allocator);
using b2ContactDestroyFcn = void (*)(b2Contact* contact, b2BlockAllocator* allocator);

struct b2ContactRegister
{
    b2ContactCreateFcn createFcn;
    b2ContactDestroyFcn destroyFcn;
    bool primary;
};

// One node of a body's contact list.
struct b2ContactEdge
{
    b2Body* other;
    b2Contact* contact;
    b2ContactEdge* prev;
    b2ContactEdge* next;
};

// The manifold a contact had before its update, with the radii it was computed with.
struct b2OldManifold
{
    b2Manifold manifold;
    float radiusA;
    float radiusB;
};

class b2Contact
{
public:
    enum Flags : uint32_t
    {
        e_islandFlag = 0x0001,
        e_touchingFlag = 0x0002,
        e_enabledFlag = 0x0004,
        e_filterFlag = 0x0008,
        e_toiFlag = 0x0020,
        // Set by the engine's contact layer: an update leaves the contact disabled.
        e_keepDisabledFlag = 0x0040,
        // Destroyed while a step ran: disabled until the step's end destroys it.
        e_pendingDestroyFlag = 0x0080
    };

    virtual void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) = 0;
    virtual ~b2Contact() = default;

    b2Contact(const b2Contact&) = delete;
    b2Contact& operator=(const b2Contact&) = delete;

    b2Manifold* GetManifold() { return &m_manifold; }
    const b2Manifold* GetManifold() const { return &m_manifold; }
    void GetWorldManifold(b2WorldManifold* worldManifold) const;
    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    void SetEnabled(bool flag)
    {
        if (flag)
            m_flags |= e_enabledFlag;
        else
            m_flags &= ~e_enabledFlag;
    }
    void FlagForFiltering() { m_flags |= e_filterFlag; }
    b2Contact* GetNext() { return m_next; }
    b2Fixture* GetFixtureA() { return m_fixtureA; }
    b2Fixture* GetFixtureB() { return m_fixtureB; }
    int32_t GetChildIndexA() const { return m_indexA; }
    int32_t GetChildIndexB() const { return m_indexB; }
    float GetFriction() const { return m_friction; }
    void SetFriction(float friction) { m_friction = friction; }
    void ResetFriction() { m_friction = b2MixFriction(m_fixtureA->m_friction, m_fixtureB->m_friction); }
    float GetRestitution() const { return m_restitution; }
    void SetRestitution(float restitution) { m_restitution = restitution; }
    void ResetRestitution() { m_restitution = b2MixRestitution(m_fixtureA->m_restitution, m_fixtureB->m_restitution); }
    float GetTangentSpeed() const { return m_tangentSpeed; }
    void SetTangentSpeed(float speed) { m_tangentSpeed = speed; }

    // The registry's kind for the two fixtures' shape types, the fixtures in the kind's order
    // (swapped when the pair was registered the other way round); null for a pair without one.
    // Usable outside a world, for temporary contacts.
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    // Wakes both bodies first when the manifold had points and neither fixture is a sensor.
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);
    static void AddType(b2ContactCreateFcn createFcn, b2ContactDestroyFcn destroyFcn, b2Shape::Type typeA, b2Shape::Type typeB);
    static void InitializeRegisters();
    // The registry's cell, for the tests of the table.
    static const b2ContactRegister& GetRegister(b2Shape::Type typeA, b2Shape::Type typeB);

    // Recomputes the manifold and the touching state at the bodies' transforms and tells the
    // listener (may be null).
    void Update(b2ContactListener* listener);

    uint32_t m_flags;
    b2Contact* m_prev;
    b2Contact* m_next;
    b2ContactEdge m_nodeA;
    b2ContactEdge m_nodeB;
    b2Fixture* m_fixtureA;
    b2Fixture* m_fixtureB;
    int32_t m_indexA;
    int32_t m_indexB;
    b2Manifold m_manifold;
    float m_radiusA;
    float m_radiusB;
    int32_t m_toiCount;
    float m_toi;
    float m_friction;
    float m_restitution;
    float m_tangentSpeed;

protected:
    b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
};
} // namespace morix

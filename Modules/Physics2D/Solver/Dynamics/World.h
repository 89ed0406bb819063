#pragma once
// The world: the allocators, the contact manager and the lists of bodies and joints. This holds
// what bodies, fixtures and contacts need of it (creating and destroying bodies, the lock and
// the new-fixture flag); stepping, queries and joints build on the same members.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Common/Draw.h"
#include "Modules/Physics2D/Solver/Common/StackAllocator.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/ContactManager.h"
#include "Modules/Physics2D/Solver/Dynamics/WorldCallbacks.h"

namespace morix
{
class b2Joint;

class b2World
{
public:
    enum Flags : int32_t
    {
        e_newFixture = 0x0001,
        e_locked = 0x0002,
        e_clearForces = 0x0004
    };

    explicit b2World(const b2Vec2& gravity);
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    // Null while locked.
    b2Body* CreateBody(const b2BodyDef* def);
    void DestroyBody(b2Body* body);

    void SetDestructionListener(b2DestructionListener* listener) { m_destructionListener = listener; }
    void SetContactFilter(b2ContactFilter* filter) { m_contactManager.m_contactFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { m_contactManager.m_contactListener = listener; }
    void SetDebugDraw(b2Draw* debugDraw) { m_debugDraw = debugDraw; }

    bool IsLocked() const { return (m_flags & e_locked) != 0; }
    b2Body* GetBodyList() { return m_bodyList; }
    int32_t GetBodyCount() const { return m_bodyCount; }
    int32_t GetContactCount() const { return m_contactManager.m_contactCount; }
    b2Contact* GetContactList() { return m_contactManager.m_contactList; }
    const b2ContactManager& GetContactManager() const { return m_contactManager; }

    b2BlockAllocator m_blockAllocator;
    b2StackAllocator m_stackAllocator;
    int32_t m_flags;
    b2ContactManager m_contactManager;
    b2Body* m_bodyList;
    b2Joint* m_jointList;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    b2Vec2 m_gravity;
    bool m_allowSleep;
    b2DestructionListener* m_destructionListener;
    b2Draw* m_debugDraw;
    float m_inv_dt0;
    bool m_warmStarting;
    bool m_continuousPhysics;
    bool m_subStepping;
    bool m_stepComplete;
};
} // namespace morix

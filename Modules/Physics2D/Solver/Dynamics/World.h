#pragma once
// The world: the allocators, the contact manager and the lists of bodies and joints. It creates
// and destroys bodies and joints, steps (contacts, islands, continuous collision for bullets,
// the sensor pass) and answers box queries and ray casts.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Common/Draw.h"
#include "Modules/Physics2D/Solver/Common/StackAllocator.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/ContactManager.h"
#include "Modules/Physics2D/Solver/Dynamics/TimeStep.h"
#include "Modules/Physics2D/Solver/Dynamics/WorldCallbacks.h"

namespace morix
{
class b2Joint;
struct b2JointDef;

// Time-of-impact events per contact per step, and the contacts of a time-of-impact island.
constexpr int32_t b2_maxSubSteps = 8;
constexpr int32_t b2_maxTOIContacts = 32;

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

    // Null while locked, and for a kind the joint factory does not make.
    b2Joint* CreateJoint(const b2JointDef* def);
    void DestroyJoint(b2Joint* joint);

    void Step(float dt, int32_t velocityIterations, int32_t positionIterations);
    void ClearForces();
    // Off wakes every body.
    void SetAllowSleeping(bool flag);
    bool GetAllowSleeping() const { return m_allowSleep; }
    // Wakes the sleeping dynamic bodies that gravity acts on, unless the new vector is zero.
    void SetGravity(const b2Vec2& gravity);
    b2Vec2 GetGravity() const { return m_gravity; }
    void SetWarmStarting(bool flag) { m_warmStarting = flag; }
    void SetContinuousPhysics(bool flag) { m_continuousPhysics = flag; }
    void SetSubStepping(bool flag) { m_subStepping = flag; }
    void SetAutoClearForces(bool flag)
    {
        if (flag)
            m_flags |= e_clearForces;
        else
            m_flags &= ~e_clearForces;
    }
    const b2Profile& GetProfile() const { return m_profile; }

    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    void QueryAABBProxies(b2QueryProxyCallback* callback, const b2AABB& aabb) const;
    void RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const;
    // The contact manager's pair search, run by the owner outside a step.
    void FindNewContacts() { m_contactManager.FindNewContacts(); }

    void DrawDebugData();
    int32_t GetProxyCount() const { return m_contactManager.m_broadPhase.GetProxyCount(); }
    int32_t GetTreeHeight() const { return m_contactManager.m_broadPhase.GetTreeHeight(); }
    int32_t GetTreeBalance() const { return m_contactManager.m_broadPhase.GetTreeBalance(); }
    float GetTreeQuality() const { return m_contactManager.m_broadPhase.GetTreeQuality(); }
    void ShiftOrigin(const b2Vec2& newOrigin);
    void Dump();

    void SetDestructionListener(b2DestructionListener* listener) { m_destructionListener = listener; }
    void SetContactFilter(b2ContactFilter* filter) { m_contactManager.m_contactFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { m_contactManager.m_contactListener = listener; }
    void SetDebugDraw(b2Draw* debugDraw) { m_debugDraw = debugDraw; }

    bool IsLocked() const { return (m_flags & e_locked) != 0; }
    b2Body* GetBodyList() { return m_bodyList; }
    int32_t GetBodyCount() const { return m_bodyCount; }
    int32_t GetContactCount() const { return m_contactManager.m_contactCount; }
    b2Contact* GetContactList() { return m_contactManager.m_contactList; }
    b2Joint* GetJointList() { return m_jointList; }
    int32_t GetJointCount() const { return m_jointCount; }
    const b2ContactManager& GetContactManager() const { return m_contactManager; }

    b2BlockAllocator m_blockAllocator;
    b2StackAllocator m_stackAllocator;
    int32_t m_flags;
    b2ContactManager m_contactManager;
    b2Body* m_bodyList;
    b2Joint* m_jointList;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    // Gears made and not destroyed: without one, destroying a revolute or prismatic joint need
    // not walk the joint list for gears that couple it.
    int32_t m_gearJointCount;
    b2Vec2 m_gravity;
    bool m_allowSleep;
    b2DestructionListener* m_destructionListener;
    b2Draw* m_debugDraw;
    float m_inv_dt0;
    bool m_warmStarting;
    bool m_continuousPhysics;
    bool m_subStepping;
    bool m_stepComplete;
    b2Profile m_profile;

private:
    void Solve(const b2TimeStep& step);
    void SolveTOI(const b2TimeStep& step);
    void DrawShape(b2Fixture* fixture, const b2Transform& xf, const b2Color& color);
    void DrawJoint(b2Joint* joint);
};
} // namespace morix

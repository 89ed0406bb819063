#pragma once
// One island: bodies linked by touching contacts and joints, solved on their own. It integrates
// velocities, runs the contact solver and the joints, integrates positions within the per-step
// limits, writes the bodies back, reports impulses and decides whether the island sleeps.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/Math.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/TimeStep.h"

namespace morix
{
class b2Contact;
class b2ContactListener;
class b2Joint;
class b2StackAllocator;
struct b2ContactVelocityConstraint;

class b2Island
{
public:
    // The five arrays come from the stack allocator and go back in reverse order.
    b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator,
             b2ContactListener* listener);
    ~b2Island();
    b2Island(const b2Island&) = delete;
    b2Island& operator=(const b2Island&) = delete;

    void Clear()
    {
        m_bodyCount = 0;
        m_contactCount = 0;
        m_jointCount = 0;
    }

    void Add(b2Body* body)
    {
        body->m_islandIndex = m_bodyCount;
        m_bodies[m_bodyCount] = body;
        ++m_bodyCount;
    }
    void Add(b2Contact* contact) { m_contacts[m_contactCount++] = contact; }
    void Add(b2Joint* joint) { m_joints[m_jointCount++] = joint; }

    void Solve(b2Profile* profile, const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep);
    void SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB);
    void Report(const b2ContactVelocityConstraint* constraints);

    b2StackAllocator* m_allocator;
    b2ContactListener* m_listener;
    b2Body** m_bodies;
    b2Contact** m_contacts;
    b2Joint** m_joints;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    int32_t m_contactCount;
    int32_t m_bodyCapacity;
    int32_t m_contactCapacity;
    int32_t m_jointCapacity;

private:
    // Moves each body by its velocity within the per-step limits.
    void IntegratePositions(float h);
    // Writes solver body i back; a non-finite result keeps the body's last finite pose and
    // puts it to sleep. False when it did so.
    bool WriteBack(int32_t i);
};
} // namespace morix

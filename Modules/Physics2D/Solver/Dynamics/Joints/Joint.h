#pragma once
// The common record of every joint with its list links and the slots the island calls each
// step. The kinds and their factory build on it.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/Math.h"
#include "Modules/Physics2D/Solver/Dynamics/TimeStep.h"

namespace morix
{
class b2Body;
class b2Joint;

enum b2JointType : int32_t
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_gearJoint = 6,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11
};

// One node of a body's joint list.
struct b2JointEdge
{
    b2Body* other;
    b2Joint* joint;
    b2JointEdge* prev;
    b2JointEdge* next;
};

// The head of every kind's def.
struct b2JointDef
{
    b2JointType type = e_unknownJoint;
    void* userData = nullptr;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    bool collideConnected = false;
};

// The slots answer neutral values here (no anchor, no reaction, nothing to solve), so that a
// record without a kind behaves as a joint that constrains nothing.
class b2Joint
{
public:
    virtual b2Vec2 GetAnchorA() const { return b2Vec2(0.0f, 0.0f); }
    virtual b2Vec2 GetAnchorB() const { return b2Vec2(0.0f, 0.0f); }
    virtual b2Vec2 GetReactionForce(float inv_dt) const
    {
        (void)inv_dt;
        return b2Vec2(0.0f, 0.0f);
    }
    virtual float GetReactionTorque(float inv_dt) const
    {
        (void)inv_dt;
        return 0.0f;
    }
    virtual void Dump();
    virtual void ShiftOrigin(const b2Vec2& newOrigin) { (void)newOrigin; }
    virtual ~b2Joint() = default;
    virtual void InitVelocityConstraints(const b2SolverData& data) { (void)data; }
    virtual void SolveVelocityConstraints(const b2SolverData& data) { (void)data; }
    // True when the joint's error is within tolerance.
    virtual bool SolvePositionConstraints(const b2SolverData& data)
    {
        (void)data;
        return true;
    }

    b2JointType GetType() const { return m_type; }
    b2Body* GetBodyA() { return m_bodyA; }
    b2Body* GetBodyB() { return m_bodyB; }
    b2Joint* GetNext() { return m_next; }
    bool GetCollideConnected() const { return m_collideConnected; }

    b2JointType m_type = e_unknownJoint;
    b2Joint* m_prev = nullptr;
    b2Joint* m_next = nullptr;
    b2JointEdge m_edgeA{};
    b2JointEdge m_edgeB{};
    b2Body* m_bodyA = nullptr;
    b2Body* m_bodyB = nullptr;
    int32_t m_index = 0;
    bool m_islandFlag = false;
    bool m_collideConnected = false;
    void* m_userData = nullptr;
};
} // namespace morix

#pragma once
// The common record of every joint with its list links, the slots the island calls each step,
// and the factory that makes each kind in one block of the world's block allocator.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/Math.h"
#include "Modules/Physics2D/Solver/Dynamics/TimeStep.h"

namespace morix
{
class b2Body;
class b2Joint;
class b2BlockAllocator;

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

enum b2LimitState : int32_t
{
    e_inactiveLimit = 0,
    e_atLowerLimit = 1,
    e_atUpperLimit = 2,
    e_equalLimits = 3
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

// The effective mass of a point-and-angle constraint through lever arms rA and rB: the 3×3 K of
// the weld joint, whose upper-left block the friction and motor joints use.
b2Mat33 b2PointAngleMass(const b2Vec2& rA, const b2Vec2& rB, float mA, float mB, float iA, float iB);

// The warm start of a joint that keeps one point impulse and one angular impulse (friction,
// motor): both rescaled to the step's length and applied to the velocities, or cleared when the
// step does not warm start.
void b2WarmStartPointAngle(const b2SolverData& data, const b2Vec2& rA, const b2Vec2& rB, float mA, float mB, float iA, float iB,
                           b2Vec2& linearImpulse, float& angularImpulse, b2Vec2& vA, float& wA, b2Vec2& vB, float& wB);

// The slots answer neutral values here (no anchor, no reaction, nothing to solve), so that a
// record without a kind behaves as a joint that constrains nothing.
class b2Joint
{
public:
    // Null, with nothing allocated, for a kind this solver does not make.
    static b2Joint* Create(const b2JointDef* def, b2BlockAllocator* allocator);
    // Returns the block with the size Create took for the joint's kind.
    static void Destroy(b2Joint* joint, b2BlockAllocator* allocator);
    // The block size of a kind; 0 for a kind the factory does not make.
    static int32_t BlockSize(b2JointType type);

    b2Joint() = default;
    // Copies the head of the def; validates nothing (the caller's duty).
    explicit b2Joint(const b2JointDef* def);
    b2Joint(const b2Joint&) = delete;
    b2Joint& operator=(const b2Joint&) = delete;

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
    void* GetUserData() const { return m_userData; }
    bool IsActive() const;
    // Wakes both bodies, as the setters of motors, limits and springs do.
    void WakeBodies();
    // The two bodies' island indices, local centres and inverse masses, read at the start of a
    // solve into the kind's own members.
    void ReadSolverBodies(int32_t& indexA, int32_t& indexB, b2Vec2& localCenterA, b2Vec2& localCenterB, float& invMassA, float& invMassB,
                          float& invIA, float& invIB) const;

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

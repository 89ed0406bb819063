#pragma once
// Pulls a point of body B towards a world target with a soft spring under a maximum force. Only
// body B is solved; body A is the other end of the joint's list records.

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix
{
struct b2MouseJointDef : public b2JointDef
{
    b2MouseJointDef() { type = e_mouseJoint; }

    b2Vec2 target = b2Vec2(0.0f, 0.0f);
    // The pulled point in B's frame.
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float maxForce = 0.0f;
    float frequencyHz = 5.0f;
    float dampingRatio = 0.7f;
};

class b2MouseJoint : public b2Joint
{
public:
    explicit b2MouseJoint(const b2MouseJointDef* def);

    // The target.
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void ShiftOrigin(const b2Vec2& newOrigin) override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Always converged: nothing to correct.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // Wakes body B when it sleeps.
    void SetTarget(const b2Vec2& target);
    const b2Vec2& GetTarget() const { return m_targetA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    // Stored for the next step; none of these wakes the body.
    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }
    float GetDampingRatio() const { return m_dampingRatio; }

    b2Vec2 m_localAnchorB;
    b2Vec2 m_targetA;
    float m_frequencyHz;
    float m_dampingRatio;
    float m_beta;
    b2Vec2 m_impulse;
    float m_maxForce;
    float m_gamma;

    int32_t m_indexA = 0;
    int32_t m_indexB = 0;
    b2Vec2 m_rB = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_localCenterB = b2Vec2(0.0f, 0.0f);
    float m_invMassB = 0.0f;
    float m_invIB = 0.0f;
    b2Mat22 m_mass{};
    b2Vec2 m_C = b2Vec2(0.0f, 0.0f);
};
} // namespace morix

#pragma once
// Resists the relative translation and rotation of two bodies up to a maximum force and torque,
// as top-down friction does. Works on velocities only.

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix
{
struct b2FrictionJointDef : public b2JointDef
{
    b2FrictionJointDef() { type = e_frictionJoint; }
    // The local anchors from one world anchor.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

class b2FrictionJoint : public b2Joint
{
public:
    explicit b2FrictionJoint(const b2FrictionJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Always converged: nothing to correct.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    // The limits take effect at the next iteration; neither wakes the bodies.
    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetMaxTorque(float torque) { m_maxTorque = torque; }
    float GetMaxTorque() const { return m_maxTorque; }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_linearImpulse;
    float m_angularImpulse;
    float m_maxForce;
    float m_maxTorque;

    int32_t m_indexA = 0;
    int32_t m_indexB = 0;
    b2Vec2 m_rA = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_rB = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_localCenterA = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_localCenterB = b2Vec2(0.0f, 0.0f);
    float m_invMassA = 0.0f;
    float m_invMassB = 0.0f;
    float m_invIA = 0.0f;
    float m_invIB = 0.0f;
    b2Mat22 m_linearMass{};
    float m_angularMass = 0.0f;
};

// The accumulated linear impulse after adding impulse, kept within length maxImpulse; a vector
// too short to normalise is scaled by the limit as it stands.
b2Vec2 b2ClampLinearImpulse(const b2Vec2& accumulated, const b2Vec2& impulse, float maxImpulse);
// One clamped step of a point impulse (friction, motor): the impulse that cancels Cdot through the
// linear mass, added to the accumulated impulse within maxImpulse, and the part added applied to
// both bodies' velocities.
void b2ApplyClampedPointImpulse(const b2Vec2& Cdot, const b2Mat22& linearMass, float maxImpulse, const b2Vec2& rA, const b2Vec2& rB,
                                float mA, float mB, float iA, float iB, b2Vec2& accumulated, b2Vec2& vA, float& wA, b2Vec2& vB, float& wB);
} // namespace morix

#pragma once
// Drives body B towards a position and angle relative to body A under a force and torque limit,
// removing a fraction of the error each step. Works on velocities only.

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix
{
struct b2MotorJointDef : public b2JointDef
{
    b2MotorJointDef() { type = e_motorJoint; }
    // The offsets that hold the bodies where they stand now.
    void Initialize(b2Body* bodyA, b2Body* bodyB);

    // B's origin in A's frame.
    b2Vec2 linearOffset = b2Vec2(0.0f, 0.0f);
    // B's angle minus A's.
    float angularOffset = 0.0f;
    float maxForce = 1.0f;
    float maxTorque = 1.0f;
    float correctionFactor = 0.3f;
};

class b2MotorJoint : public b2Joint
{
public:
    explicit b2MotorJoint(const b2MotorJointDef* def);

    // Each body's origin, not its centre of mass.
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Always converged: nothing to correct.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // A new target wakes both bodies; the same one wakes nothing.
    void SetLinearOffset(const b2Vec2& linearOffset);
    const b2Vec2& GetLinearOffset() const { return m_linearOffset; }
    void SetAngularOffset(float angularOffset);
    float GetAngularOffset() const { return m_angularOffset; }
    // Stored for the next step; none of these wakes the bodies.
    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetMaxTorque(float torque) { m_maxTorque = torque; }
    float GetMaxTorque() const { return m_maxTorque; }
    void SetCorrectionFactor(float factor) { m_correctionFactor = factor; }
    float GetCorrectionFactor() const { return m_correctionFactor; }

    b2Vec2 m_linearOffset;
    float m_angularOffset;
    b2Vec2 m_linearImpulse;
    float m_angularImpulse;
    float m_maxForce;
    float m_maxTorque;
    float m_correctionFactor;

    int32_t m_indexA = 0;
    int32_t m_indexB = 0;
    b2Vec2 m_rA = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_rB = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_localCenterA = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_localCenterB = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_linearError = b2Vec2(0.0f, 0.0f);
    float m_angularError = 0.0f;
    float m_invMassA = 0.0f;
    float m_invMassB = 0.0f;
    float m_invIA = 0.0f;
    float m_invIB = 0.0f;
    b2Mat22 m_linearMass{};
    float m_angularMass = 0.0f;
};
} // namespace morix

#pragma once
// Glues two bodies at one anchor with a fixed relative angle, rigidly or with an angular spring
// of a frequency and damping ratio.

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix
{
struct b2WeldJointDef : public b2JointDef
{
    b2WeldJointDef() { type = e_weldJoint; }
    // The local anchors from one world anchor; the reference angle from the bodies' angles.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float referenceAngle = 0.0f;
    // 0 makes the joint rigid.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2WeldJoint : public b2Joint
{
public:
    explicit b2WeldJoint(const b2WeldJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    float GetReferenceAngle() const { return m_referenceAngle; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetDampingRatio() const { return m_dampingRatio; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }

    float m_frequencyHz;
    float m_dampingRatio;
    float m_bias;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_referenceAngle;
    float m_gamma;
    b2Vec3 m_impulse;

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
    b2Mat33 m_mass{};
};
} // namespace morix

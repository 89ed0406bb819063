/*
 * The definition carries the settings into the constructor, and the joint keeps them beside its
 * solver state. The setters only store a value and do not wake the bodies. The accumulated impulse
 * outlives a step, while the cached solver values are rebuilt in each InitVelocityConstraints.
 */
#pragma once
// Keeps two anchors at a fixed distance, rigidly or as a spring of a frequency and damping ratio.

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix
{
struct b2DistanceJointDef : public b2JointDef
{
    b2DistanceJointDef() { type = e_distanceJoint; }
    // The local anchors from world anchors, the length their distance.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchorA, const b2Vec2& anchorB);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float length = 1.0f;
    // 0 makes the joint rigid.
    float frequencyHz = 0.0f;
    // Used only when frequencyHz is above 0; 0 lets the spring oscillate and 1 is critical
    // damping.
    float dampingRatio = 0.0f;
};

class b2DistanceJoint : public b2Joint
{
public:
    explicit b2DistanceJoint(const b2DistanceJointDef* def);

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
    float GetLength() const { return m_length; }
    // A rigid joint reads the new length in its next position iteration, a spring at its next
    // InitVelocityConstraints.
    void SetLength(float length) { m_length = length; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetDampingRatio() const { return m_dampingRatio; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }

    float m_frequencyHz;
    float m_dampingRatio;
    float m_bias;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    // The softness of the spring; it and m_bias are 0 for a rigid joint.
    float m_gamma;
    // The total along m_u, kept between steps for warm starting.
    float m_impulse;
    float m_length;

    // Positions of the two bodies in the solver arrays, valid for the current solve only.
    int32_t m_indexA = 0;
    int32_t m_indexB = 0;
    b2Vec2 m_u = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_rA = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_rB = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_localCenterA = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_localCenterB = b2Vec2(0.0f, 0.0f);
    float m_invMassA = 0.0f;
    float m_invMassB = 0.0f;
    float m_invIA = 0.0f;
    float m_invIB = 0.0f;
    float m_mass = 0.0f;
};
} // namespace morix

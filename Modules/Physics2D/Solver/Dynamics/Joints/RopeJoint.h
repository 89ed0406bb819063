/*
 * Declares the rope's definition and its joint. The constructor copies the anchors and maximum
 * length, and the set-up then fills the working values that the two solver passes share.
 */
#pragma once
// Limits the distance between two anchors from above only.

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix
{
struct b2RopeJointDef : public b2JointDef
{
    b2RopeJointDef() { type = e_ropeJoint; }

    b2Vec2 localAnchorA = b2Vec2(-1.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(1.0f, 0.0f);
    // Left at 0, it allows the anchors no separation at all, so it normally has to be set along
    // with the anchors.
    float maxLength = 0.0f;
};

class b2RopeJoint : public b2Joint
{
public:
    explicit b2RopeJoint(const b2RopeJointDef* def);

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
    float GetMaxLength() const { return m_maxLength; }
    // Takes effect at the next solver call that reads the maximum; the stored impulse is kept.
    void SetMaxLength(float length) { m_maxLength = length; }
    b2LimitState GetLimitState() const { return m_state; }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_maxLength;
    // The anchors' distance at the last set-up.
    float m_length;
    // Accumulated pull along m_u, zero or negative, carried over for warm starting.
    float m_impulse;

    int32_t m_indexA = 0;
    int32_t m_indexB = 0;
    // Unit vector from anchor A to anchor B, or zero when they coincide.
    b2Vec2 m_u = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_rA = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_rB = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_localCenterA = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_localCenterB = b2Vec2(0.0f, 0.0f);
    float m_invMassA = 0.0f;
    float m_invMassB = 0.0f;
    float m_invIA = 0.0f;
    float m_invIB = 0.0f;
    // Inverse of the inverse-mass sum along m_u; 0 switches the rope off for the step.
    float m_mass;
    b2LimitState m_state;
};
} // namespace morix

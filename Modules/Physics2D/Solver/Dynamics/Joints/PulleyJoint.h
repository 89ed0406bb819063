#pragma once
// Hangs two bodies from two fixed ground anchors on one rope: the length of side A plus the ratio
// times the length of side B stays constant.

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix
{
struct b2PulleyJointDef : public b2JointDef
{
    b2PulleyJointDef() { type = e_pulleyJoint; }
    // The rest lengths from the world anchors as they stand.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& groundAnchorA, const b2Vec2& groundAnchorB, const b2Vec2& anchorA,
                    const b2Vec2& anchorB, float ratio);

    b2Vec2 groundAnchorA = b2Vec2(-1.0f, 1.0f);
    b2Vec2 groundAnchorB = b2Vec2(1.0f, 1.0f);
    b2Vec2 localAnchorA = b2Vec2(-1.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(1.0f, 0.0f);
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float ratio = 1.0f;
};

class b2PulleyJoint : public b2Joint
{
public:
    explicit b2PulleyJoint(const b2PulleyJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void ShiftOrigin(const b2Vec2& newOrigin) override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 GetGroundAnchorA() const { return m_groundAnchorA; }
    b2Vec2 GetGroundAnchorB() const { return m_groundAnchorB; }
    // The def's rest lengths.
    float GetLengthA() const { return m_lengthA; }
    float GetLengthB() const { return m_lengthB; }
    float GetRatio() const { return m_ratio; }
    // Each side's length now.
    float GetCurrentLengthA() const;
    float GetCurrentLengthB() const;

    b2Vec2 m_groundAnchorA;
    b2Vec2 m_groundAnchorB;
    float m_lengthA;
    float m_lengthB;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_constant;
    float m_ratio;
    float m_impulse;

    int32_t m_indexA = 0;
    int32_t m_indexB = 0;
    b2Vec2 m_uA = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_uB = b2Vec2(0.0f, 0.0f);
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

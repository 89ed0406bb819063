#pragma once
// Couples two revolute or prismatic joints so that coordinate 1 plus the ratio times coordinate
// 2 stays at the value it had when the gear was made.

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix
{
struct b2GearJointDef : public b2JointDef
{
    b2GearJointDef() { type = e_gearJoint; }

    // Each a revolute or a prismatic joint; the factory refuses any other kind.
    b2Joint* joint1 = nullptr;
    b2Joint* joint2 = nullptr;
    float ratio = 1.0f;
};

class b2GearJoint : public b2Joint
{
public:
    // Whether the def couples two joints of kinds a gear can drive.
    static bool CanCouple(const b2GearJointDef* def);
    // Body A becomes joint1's body B and body B joint2's body B, whatever the def says.
    explicit b2GearJoint(const b2GearJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Always converged: the gear never holds back the island's position iterations.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Joint* GetJoint1() { return m_joint1; }
    b2Joint* GetJoint2() { return m_joint2; }
    // The constant stays: a new ratio drives towards coordinate1 + ratio·coordinate2 = the old one.
    void SetRatio(float ratio) { m_ratio = ratio; }
    float GetRatio() const { return m_ratio; }

    b2Joint* m_joint1;
    b2Joint* m_joint2;
    b2JointType m_typeA;
    b2JointType m_typeB;
    b2Body* m_bodyC;
    b2Body* m_bodyD;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localAnchorC;
    b2Vec2 m_localAnchorD;
    b2Vec2 m_localAxisC;
    b2Vec2 m_localAxisD;
    float m_referenceAngleA;
    float m_referenceAngleB;
    float m_constant;
    float m_ratio;
    float m_impulse;

    int32_t m_indexA = 0, m_indexB = 0, m_indexC = 0, m_indexD = 0;
    b2Vec2 m_lcA = b2Vec2(0.0f, 0.0f), m_lcB = b2Vec2(0.0f, 0.0f), m_lcC = b2Vec2(0.0f, 0.0f), m_lcD = b2Vec2(0.0f, 0.0f);
    float m_mA = 0.0f, m_mB = 0.0f, m_mC = 0.0f, m_mD = 0.0f;
    float m_iA = 0.0f, m_iB = 0.0f, m_iC = 0.0f, m_iD = 0.0f;
    b2Vec2 m_JvAC = b2Vec2(0.0f, 0.0f), m_JvBD = b2Vec2(0.0f, 0.0f);
    float m_JwA = 0.0f, m_JwB = 0.0f, m_JwC = 0.0f, m_JwD = 0.0f;
    float m_mass = 0.0f;
};
} // namespace morix

/*
 * Holds the settings a joint is built from, and the joint, which copies them at construction, so
 * later edits to the def don't reach it. The joint's setters change the copies, and the solver
 * reads them in its next pass. The impulses are carried from step to step, whereas the cached
 * indices, masses, axes and arms are refilled by InitVelocityConstraints.
 */
#pragma once
// Lets body B slide along an axis fixed in body A without turning against it, with an optional
// translation limit and a motor driving the sliding speed under a force limit.

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix
{
struct b2PrismaticJointDef : public b2JointDef
{
    b2PrismaticJointDef() { type = e_prismaticJoint; }
    // The local anchors from one world anchor, the axis rotated into A's frame (not normalised).
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, const b2Vec2& axis);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    // Angle of B minus angle of A that the joint holds.
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    // With both limits left at 0, switching the limit on locks the sliding.
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    // At 0 an enabled motor has no effect, whatever its speed.
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

class b2PrismaticJoint : public b2Joint
{
public:
    explicit b2PrismaticJoint(const b2PrismaticJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // Normalised by the constructor, so it can differ in length from the def's axis.
    const b2Vec2& GetLocalAxisA() const { return m_localXAxisA; }
    float GetReferenceAngle() const { return m_referenceAngle; }
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    bool IsLimitEnabled() const { return m_enableLimit; }
    void EnableLimit(bool flag);
    float GetLowerLimit() const { return m_lowerTranslation; }
    float GetUpperLimit() const { return m_upperTranslation; }
    void SetLimits(float lower, float upper);
    bool IsMotorEnabled() const { return m_enableMotor; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return m_motorSpeed; }
    void SetMaxMotorForce(float force);
    float GetMaxMotorForce() const { return m_maxMotorForce; }
    float GetMotorForce(float inv_dt) const { return inv_dt * m_motorImpulse; }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localXAxisA;
    b2Vec2 m_localYAxisA;
    float m_referenceAngle;
    // x acts across the axis, y against relative turning, z along the axis for the limit; the
    // motor's share is kept apart because it has its own clamp.
    b2Vec3 m_impulse;
    float m_motorImpulse;
    float m_lowerTranslation;
    float m_upperTranslation;
    float m_maxMotorForce;
    float m_motorSpeed;
    bool m_enableLimit;
    bool m_enableMotor;
    // Set by InitVelocityConstraints; decides which sign of m_impulse.z is allowed.
    b2LimitState m_limitState;

    int32_t m_indexA = 0;
    int32_t m_indexB = 0;
    b2Vec2 m_localCenterA = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_localCenterB = b2Vec2(0.0f, 0.0f);
    float m_invMassA = 0.0f;
    float m_invMassB = 0.0f;
    float m_invIA = 0.0f;
    float m_invIB = 0.0f;
    b2Vec2 m_axis;
    b2Vec2 m_perp;
    // Lever arms of A and B for impulses along m_perp (s) and m_axis (a).
    float m_s1 = 0.0f, m_s2 = 0.0f;
    float m_a1 = 0.0f, m_a2 = 0.0f;
    b2Mat33 m_K{};
    float m_motorMass;
};
} // namespace morix

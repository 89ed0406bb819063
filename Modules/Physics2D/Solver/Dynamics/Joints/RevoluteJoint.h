/*
 * Declares the hinge's definition and the joint built from it. The definition is filled by hand or
 * by Initialize and copied by the constructor; later changes go through the joint's setters. The
 * joint's fields fall into copied settings, impulses carried from step to step, and values that
 * the set-up refreshes for the solver passes.
 */
#pragma once
// Pins two bodies at one point and lets them turn about it, with an optional angle limit and a
// motor driving the relative angular speed under a torque limit.

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix
{
struct b2RevoluteJointDef : public b2JointDef
{
    b2RevoluteJointDef() { type = e_revoluteJoint; }
    // The local anchors from one world anchor; the reference angle from the bodies' angles.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    // Angle of B minus angle of A, in radians, at which the joint angle reads zero.
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    // Measured from the reference angle; the constructor asserts that lower does not exceed upper.
    // Enabling the limit with both left at 0 locks the angle.
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    // With the default of 0 the motor's impulse is clamped to zero, so enabling the motor alone
    // turns nothing.
    float maxMotorTorque = 0.0f;
};

class b2RevoluteJoint : public b2Joint
{
public:
    explicit b2RevoluteJoint(const b2RevoluteJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    // The limit impulse only.
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    float GetReferenceAngle() const { return m_referenceAngle; }
    float GetJointAngle() const;
    float GetJointSpeed() const;
    bool IsLimitEnabled() const { return m_enableLimit; }
    void EnableLimit(bool flag);
    float GetLowerLimit() const { return m_lowerAngle; }
    float GetUpperLimit() const { return m_upperAngle; }
    void SetLimits(float lower, float upper);
    bool IsMotorEnabled() const { return m_enableMotor; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return m_motorSpeed; }
    void SetMaxMotorTorque(float torque);
    float GetMaxMotorTorque() const { return m_maxMotorTorque; }
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    // x and y hold the pin's impulse in world axes, z the limit's angular impulse.
    b2Vec3 m_impulse;
    // Kept apart from m_impulse.z because it has its own clamp and is reported by GetMotorTorque.
    float m_motorImpulse;
    bool m_enableMotor;
    float m_maxMotorTorque;
    float m_motorSpeed;
    bool m_enableLimit;
    float m_referenceAngle;
    float m_lowerAngle;
    float m_upperAngle;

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
    // The effective mass matrix itself, not its inverse.
    b2Mat33 m_mass{};
    float m_motorMass = 0.0f;
    // Carried between steps, so that the set-up can tell when the joint enters another limit
    // state.
    b2LimitState m_limitState;
};
} // namespace morix

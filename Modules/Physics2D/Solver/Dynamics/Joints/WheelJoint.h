/*
 * A caller fills in the def, by hand or through Initialize, and the joint takes its settings from
 * it. In a step the solver calls the joint's velocity setup first, then its velocity and position
 * solving, and the three share one b2SolverData. Impulses are kept between calls, so forces and
 * torques are worked out from them on request.
 */
#pragma once
// Keeps body B's anchor on a line along an axis fixed in body A, with an optional spring along
// the axis and a motor on the relative rotation.

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

namespace morix
{
struct b2WheelJointDef : public b2JointDef
{
    b2WheelJointDef() { type = e_wheelJoint; }
    // The local anchors from one world anchor, the axis rotated into A's frame.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, const b2Vec2& axis);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    // Given in A's frame, so it turns with A: with A rotated by 90 degrees, the default points
    // along world y.
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2WheelJoint : public b2Joint
{
public:
    explicit b2WheelJoint(const b2WheelJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAxisA() const { return m_localXAxisA; }
    float GetJointTranslation() const;
    float GetJointLinearSpeed() const;
    // B's angle minus A's: no rest angle.
    float GetJointAngle() const;
    float GetJointAngularSpeed() const;
    bool IsMotorEnabled() const { return m_enableMotor; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return m_motorSpeed; }
    void SetMaxMotorTorque(float torque);
    float GetMaxMotorTorque() const { return m_maxMotorTorque; }
    // An impulse times inv_dt is a torque: 0.5 at an inv_dt of 60 reads as 30. An inv_dt of 0
    // gives 0.
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }
    // Only stores the number and wakes no body, so a new value acts when the solver next reads it.
    void SetSpringFrequencyHz(float hz) { m_frequencyHz = hz; }
    float GetSpringFrequencyHz() const { return m_frequencyHz; }
    void SetSpringDampingRatio(float ratio) { m_dampingRatio = ratio; }
    float GetSpringDampingRatio() const { return m_dampingRatio; }

    float m_frequencyHz;
    float m_dampingRatio;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localXAxisA;
    b2Vec2 m_localYAxisA;
    float m_impulse;
    float m_motorImpulse;
    float m_springImpulse;
    float m_maxMotorTorque;
    float m_motorSpeed;
    bool m_enableMotor;

    int32_t m_indexA = 0;
    int32_t m_indexB = 0;
    b2Vec2 m_localCenterA = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_localCenterB = b2Vec2(0.0f, 0.0f);
    float m_invMassA = 0.0f;
    float m_invMassB = 0.0f;
    float m_invIA = 0.0f;
    float m_invIB = 0.0f;
    // These two have no default initializer, unlike the sums below them, so they mean nothing
    // until assigned.
    b2Vec2 m_ax;
    b2Vec2 m_ay;
    float m_sAx = 0.0f, m_sBx = 0.0f;
    float m_sAy = 0.0f, m_sBy = 0.0f;
    float m_mass;
    float m_motorMass;
    float m_springMass;
    float m_bias;
    float m_gamma;
};
} // namespace morix

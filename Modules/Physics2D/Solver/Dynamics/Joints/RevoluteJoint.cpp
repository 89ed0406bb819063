/*
 * Solves a hinge between two bodies with impulses: a set-up reads masses, arms and the limit
 * state, a velocity pass corrects the speeds, and a position pass removes leftover drift.
 * InitVelocityConstraints has to run first, because both passes reuse the inverse masses and
 * m_limitState it stores. m_impulse (x and y for the pin, z for the limit) and m_motorImpulse
 * survive between steps and can be applied again as a warm start. The setters wake the bodies, and
 * those that change the limit also drop its stored torque.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/RevoluteJoint.h"

#include <cassert>
#include <cmath>

#include "Modules/Physics2D/Solver/Dynamics/Body.h"

namespace morix
{
void b2RevoluteJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchor)
{
    bodyA = a;
    bodyB = b;
    localAnchorA = b2MulT(a->GetTransform(), anchor);
    localAnchorB = b2MulT(b->GetTransform(), anchor);
    // The pose at this call becomes joint angle zero, so the bodies have to be placed first.
    // Bodies at 0.2 and 0.7 radians store 0.5.
    referenceAngle = b->GetAngle() - a->GetAngle();
}

b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef* def)
    : b2Joint(def)
    , m_localAnchorA(def->localAnchorA)
    , m_localAnchorB(def->localAnchorB)
    , m_impulse(0.0f, 0.0f, 0.0f)
    , m_motorImpulse(0.0f)
    , m_enableMotor(def->enableMotor)
    , m_maxMotorTorque(def->maxMotorTorque)
    , m_motorSpeed(def->motorSpeed)
    , m_enableLimit(def->enableLimit)
    , m_referenceAngle(def->referenceAngle)
    , m_lowerAngle(def->lowerAngle)
    , m_upperAngle(def->upperAngle)
    , m_limitState(e_inactiveLimit)
{
    // The hinge component passes its limits ordered.
    assert(def->lowerAngle <= def->upperAngle);
}

b2Vec2 b2RevoluteJoint::GetAnchorA() const { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
b2Vec2 b2RevoluteJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
b2Vec2 b2RevoluteJoint::GetReactionForce(float inv_dt) const { return inv_dt * b2Vec2(m_impulse.x, m_impulse.y); }
float b2RevoluteJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_impulse.z; }

// A plain difference, not wrapped to one turn: with A at 0.2, B at 1.0 and a reference of 0.5 it
// is 0.3. The limits are tested against the same formula.
float b2RevoluteJoint::GetJointAngle() const { return m_bodyB->m_sweep.a - m_bodyA->m_sweep.a - m_referenceAngle; }
float b2RevoluteJoint::GetJointSpeed() const { return m_bodyB->m_angularVelocity - m_bodyA->m_angularVelocity; }

void b2RevoluteJoint::EnableLimit(bool flag)
{
    // An unchanged flag leaves sleeping bodies asleep and keeps the stored limit torque for warm
    // starting.
    if (flag == m_enableLimit)
        return;
    WakeBodies();
    m_enableLimit = flag;
    // With the limit off, the set-up does not clear z and warm starting would go on applying it,
    // so the old limit torque has to go here.
    m_impulse.z = 0.0f;
}

void b2RevoluteJoint::SetLimits(float lower, float upper)
{
    assert(lower <= upper);
    if (lower == m_lowerAngle && upper == m_upperAngle)
        return;
    WakeBodies();
    // The stored torque was built up against the old limits and says nothing about the new ones.
    m_impulse.z = 0.0f;
    m_lowerAngle = lower;
    m_upperAngle = upper;
}

void b2RevoluteJoint::EnableMotor(bool flag)
{
    // Wakes even when unchanged, as callers expect.
    WakeBodies();
    m_enableMotor = flag;
}

void b2RevoluteJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2RevoluteJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    m_maxMotorTorque = torque;
}

void b2RevoluteJoint::InitVelocityConstraints(const b2SolverData& data)
{
    ReadSolverBodies(m_indexA, m_indexB, m_localCenterA, m_localCenterB, m_invMassA, m_invMassB, m_invIA, m_invIB);

    const float aA = data.positions[m_indexA].a;
    // The bindings are copies: changed velocities reach the solver only through the write-back at
    // the end.
    auto [vA, wA] = data.velocities[m_indexA];
    const float aB = data.positions[m_indexB].a;
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Rot qA(aA), qB(aB);
    // Arms run from the centre of mass, not the body origin, because an impulse turns a body about
    // its centre.
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const bool fixedRotation = (iA + iB == 0.0f);

    // Kept uninverted, so that the velocity pass can solve it as 3x3 with the limit or as 2x2 for
    // the pin alone.
    m_mass = b2PointAngleMass(m_rA, m_rB, mA, mB, iA, iB);

    // Needed even with the motor off, since the position pass uses it for the limit. Inverse
    // inertias of 0.5 and 1.5 give 0.5; if neither body can turn it stays 0.
    m_motorMass = iA + iB;
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    if (!m_enableMotor || fixedRotation)
        m_motorImpulse = 0.0f;

    if (m_enableLimit && !fixedRotation)
    {
        const float jointAngle = aB - aA - m_referenceAngle;
        // Limits this close count as one fixed angle, where z may take either sign, instead of
        // switching between the lower and upper states.
        if (std::fabs(m_upperAngle - m_lowerAngle) < 2.0f * b2_angularSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (jointAngle <= m_lowerAngle)
        {
            // At a limit z is one-sided: not negative at the lower, not positive at the upper. A
            // value from another state could have the wrong sign, so it is kept only while the
            // state persists.
            if (m_limitState != e_atLowerLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atLowerLimit;
        }
        else if (jointAngle >= m_upperAngle)
        {
            if (m_limitState != e_atUpperLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atUpperLimit;
        }
        else
        {
            m_limitState = e_inactiveLimit;
            m_impulse.z = 0.0f;
        }
    }
    else
    {
        m_limitState = e_inactiveLimit;
    }

    if (data.step.warmStarting)
    {
        // An impulse is force times time, so the stored values are rescaled when the step length
        // changes; a step twice as long doubles them.
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        const b2Vec2 P(m_impulse.x, m_impulse.y);
        // B receives the impulse and A its opposite; the passes below keep this sign.
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + m_motorImpulse + m_impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + m_motorImpulse + m_impulse.z);
    }
    else
    {
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

void b2RevoluteJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const bool fixedRotation = (iA + iB == 0.0f);

    // Equal limits fix the angle and leave the motor nothing to turn. The motor goes first, so the
    // limit and pin solved after it correct what it disturbs.
    if (m_enableMotor && m_limitState != e_equalLimits && !fixedRotation)
    {
        const float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        const float oldImpulse = m_motorImpulse;
        // A negative maximum would pin the clamped impulse at its far end every step: it
        // counts as no torque.
        const float maxImpulse = data.step.dt * b2Max(m_maxMotorTorque, 0.0f);
        // The running total is clamped, not the single correction, so repeated iterations cannot
        // exceed the torque limit. With inverse inertias 0 and 2, a target of 3 and a relative
        // speed of 1, the wanted impulse is 1; a torque of 30 over 1/60 s allows 0.5, so the speed
        // reaches 2, and the next iteration adds nothing.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        const b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        const float Cdot2 = wB - wA;
        const b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);
        // Pin and limit are solved together, because a pin impulse also turns the bodies and a
        // limit torque also moves the anchors.
        b2Vec3 impulse = -1.0f * m_mass.Solve33(Cdot);

        if (m_limitState == e_equalLimits)
        {
            m_impulse += impulse;
        }
        else if (m_limitState == e_atLowerLimit || m_limitState == e_atUpperLimit)
        {
            const float newImpulse = m_impulse.z + impulse.z;
            // A total of the wrong sign would mean the limit pulls instead of pushes. At the lower
            // limit, a stored 0.2 and a correction of -0.5 give -0.3, so the limit has to let go.
            const bool pastLimit = m_limitState == e_atLowerLimit ? newImpulse < 0.0f : newImpulse > 0.0f;
            if (pastLimit)
            {
                // Letting go takes back the whole stored z. That change also moves the anchors,
                // through the ez column, so its effect goes to the right-hand side before the pin
                // is solved alone.
                const b2Vec2 rhs = -1.0f * Cdot1 + m_impulse.z * b2Vec2(m_mass.ez.x, m_mass.ez.y);
                const b2Vec2 reduced = m_mass.Solve22(rhs);
                impulse.x = reduced.x;
                impulse.y = reduced.y;
                impulse.z = -m_impulse.z;
                m_impulse.x += reduced.x;
                m_impulse.y += reduced.y;
                m_impulse.z = 0.0f;
            }
            else
            {
                m_impulse += impulse;
            }
        }

        const b2Vec2 P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + impulse.z);
    }
    else
    {
        // Without an active limit only the pin's two rows are solved, and the relative angular
        // speed is left free.
        const b2Vec2 Cdot = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        const b2Vec2 impulse = m_mass.Solve22(-1.0f * Cdot);
        m_impulse.x += impulse.x;
        m_impulse.y += impulse.y;
        vA -= mA * impulse;
        wA -= iA * b2Cross(m_rA, impulse);
        vB += mB * impulse;
        wB += iB * b2Cross(m_rB, impulse);
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

bool b2RevoluteJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    float angularError = 0.0f;
    float positionError = 0.0f;
    const bool fixedRotation = (m_invIA + m_invIB == 0.0f);

    // The state is the one chosen in the set-up, even if the angle has moved since.
    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        const float angle = aB - aA - m_referenceAngle;
        float C = 0.0f;
        // The tuning values are read here, so that a change takes effect at the next iteration.
        if (m_limitState == e_equalLimits)
        {
            C = b2Clamp(angle - m_lowerAngle, -b2_maxAngularCorrection, b2_maxAngularCorrection);
            angularError = std::fabs(C);
        }
        else if (m_limitState == e_atLowerLimit)
        {
            C = angle - m_lowerAngle;
            angularError = -C;
            // Overshoot within the slop is left alone, so the contact with the limit persists.
            // With a slop of 0.03, an angle 0.05 below the limit gives C = -0.02, subject to the
            // largest correction. Inside the limit the error is negative and passes the final
            // test.
            C = b2Clamp(C + b2_angularSlop, -b2_maxAngularCorrection, 0.0f);
        }
        else if (m_limitState == e_atUpperLimit)
        {
            C = angle - m_upperAngle;
            angularError = C;
            C = b2Clamp(C - b2_angularSlop, 0.0f, b2_maxAngularCorrection);
        }
        const float limitImpulse = -m_motorMass * C;
        aA -= m_invIA * limitImpulse;
        aB += m_invIB * limitImpulse;
    }

    {
        // The limit correction has just turned the bodies, so rotations and arms are taken afresh
        // before the anchors are pulled together.
        const b2Rot qA(aA), qB(aB);
        const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
        const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
        const b2Vec2 C = cB + rB - cA - rA;
        positionError = C.Length();

        const float mA = m_invMassA, mB = m_invMassB;
        const float iA = m_invIA, iB = m_invIB;
        b2Mat22 K;
        K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
        K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
        K.ey.x = K.ex.y;
        K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
        const b2Vec2 impulse = -1.0f * K.Solve(C);

        cA -= mA * impulse;
        aA -= iA * b2Cross(rA, impulse);
        cB += mB * impulse;
        aB += iB * b2Cross(rB, impulse);
    }

    data.positions[m_indexA] = {cA, aA};
    data.positions[m_indexB] = {cB, aB};
    // Both errors were measured before their corrections, so a call that brings the joint within
    // tolerance can still return false.
    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}

// Writes C++ source that rebuilds the joint. In "%.15lef" the final f is a literal character, so
// 0.5 prints as 5.000000000000000e-01f, a float literal. Bodies are named by m_islandIndex, so the
// bodies array has to be numbered the same way.
void b2RevoluteJoint::Dump()
{
    b2Log("  b2RevoluteJointDef jd;\n");
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
    b2Log("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", double(m_localAnchorA.x), double(m_localAnchorA.y));
    b2Log("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", double(m_localAnchorB.x), double(m_localAnchorB.y));
    b2Log("  jd.referenceAngle = %.15lef;\n", double(m_referenceAngle));
    b2Log("  jd.enableLimit = bool(%d);\n", m_enableLimit ? 1 : 0);
    b2Log("  jd.lowerAngle = %.15lef;\n", double(m_lowerAngle));
    b2Log("  jd.upperAngle = %.15lef;\n", double(m_upperAngle));
    b2Log("  jd.enableMotor = bool(%d);\n", m_enableMotor ? 1 : 0);
    b2Log("  jd.motorSpeed = %.15lef;\n", double(m_motorSpeed));
    b2Log("  jd.maxMotorTorque = %.15lef;\n", double(m_maxMotorTorque));
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
} // namespace morix

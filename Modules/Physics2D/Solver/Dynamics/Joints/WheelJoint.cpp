/*
 * Lets body B slide along an axis fixed in body A and turn freely, like a wheel on a suspension.
 * Three separate impulses do the work: m_springImpulse along the axis, m_motorImpulse on the
 * relative spin, and m_impulse across the axis to keep the anchor on its line. The set-up prepares
 * a mass and lever terms for each, and the velocity pass solves them in that order. The position
 * pass corrects only the distance from the line, since the spring and motor act on speeds.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/WheelJoint.h"

#include <cmath>

#include "Modules/Physics2D/Solver/Dynamics/Body.h"

namespace morix
{
void b2WheelJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = a;
    bodyB = b;
    localAnchorA = b2MulT(a->GetTransform(), anchor);
    localAnchorB = b2MulT(b->GetTransform(), anchor);
    // Only A's rotation is undone, as an axis has no position. Its length is kept, so a unit
    // vector is expected: with a length of 2, GetJointTranslation would read twice the distance.
    localAxisA = b2MulT(a->GetTransform().q, axis);
}

b2WheelJoint::b2WheelJoint(const b2WheelJointDef* def)
    : b2Joint(def)
    , m_frequencyHz(def->frequencyHz)
    , m_dampingRatio(def->dampingRatio)
    , m_localAnchorA(def->localAnchorA)
    , m_localAnchorB(def->localAnchorB)
    , m_localXAxisA(def->localAxisA)
    , m_localYAxisA(b2Cross(1.0f, def->localAxisA))
    , m_impulse(0.0f)
    , m_motorImpulse(0.0f)
    , m_springImpulse(0.0f)
    , m_maxMotorTorque(def->maxMotorTorque)
    , m_motorSpeed(def->motorSpeed)
    , m_enableMotor(def->enableMotor)
    , m_ax(0.0f, 0.0f)
    , m_ay(0.0f, 0.0f)
    , m_mass(0.0f)
    , m_motorMass(0.0f)
    , m_springMass(0.0f)
    , m_bias(0.0f)
    , m_gamma(0.0f)
{
}

b2Vec2 b2WheelJoint::GetAnchorA() const { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
b2Vec2 b2WheelJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
// The two parts stand at right angles: what holds the wheel on its line, and what the spring
// carries.
b2Vec2 b2WheelJoint::GetReactionForce(float inv_dt) const { return inv_dt * (m_impulse * m_ay + m_springImpulse * m_ax); }
float b2WheelJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }

float b2WheelJoint::GetJointTranslation() const
{
    const b2Vec2 axis = b2Mul(m_bodyA->GetTransform().q, m_localXAxisA);
    // Signed distance along A's axis; zero when the anchors meet, which is also the spring's rest
    // position.
    return b2Dot(GetAnchorB() - GetAnchorA(), axis);
}

float b2WheelJoint::GetJointLinearSpeed() const
{
    const b2Body* bA = m_bodyA;
    const b2Body* bB = m_bodyB;
    const b2Vec2 rA = b2Mul(bA->GetTransform().q, m_localAnchorA - bA->m_sweep.localCenter);
    const b2Vec2 rB = b2Mul(bB->GetTransform().q, m_localAnchorB - bB->m_sweep.localCenter);
    const b2Vec2 d = (bB->m_sweep.c + rB) - (bA->m_sweep.c + rA);
    const b2Vec2 axis = b2Mul(bA->GetTransform().q, m_localXAxisA);
    const b2Vec2 vA = bA->m_linearVelocity, vB = bB->m_linearVelocity;
    const float wA = bA->m_angularVelocity, wB = bB->m_angularVelocity;
    // Rate of change of GetJointTranslation. The first term is there because the axis turns with
    // A: even with equal anchor velocities, the distance measured along a turning axis changes.
    return b2Dot(d, b2Cross(wA, axis)) + b2Dot(axis, vB + b2Cross(wB, rB) - vA - b2Cross(wA, rA));
}

// No reference angle is subtracted, so this starts from whatever angles the bodies have.
float b2WheelJoint::GetJointAngle() const { return m_bodyB->m_sweep.a - m_bodyA->m_sweep.a; }
float b2WheelJoint::GetJointAngularSpeed() const { return m_bodyB->m_angularVelocity - m_bodyA->m_angularVelocity; }

void b2WheelJoint::EnableMotor(bool flag)
{
    WakeBodies();
    m_enableMotor = flag;
}

void b2WheelJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2WheelJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    m_maxMotorTorque = torque;
}

void b2WheelJoint::InitVelocityConstraints(const b2SolverData& data)
{
    ReadSolverBodies(m_indexA, m_indexB, m_localCenterA, m_localCenterB, m_invMassA, m_invMassB, m_invIA, m_invIB);
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    const auto [cA, aA] = data.positions[m_indexA];
    auto [vA, wA] = data.velocities[m_indexA];
    const auto [cB, aB] = data.positions[m_indexB];
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    const b2Vec2 d = cB + rB - cA - rA;

    m_ay = b2Mul(qA, m_localYAxisA);
    // The arm on A reaches to B's anchor (d + rA), not to A's own, because the line turns with A
    // and its push acts where B's anchor is.
    m_sAy = b2Cross(d + rA, m_ay);
    m_sBy = b2Cross(rB, m_ay);
    // Inverse mass across the axis, inverted next; it stays 0 if neither body can move.
    m_mass = mA + mB + iA * m_sAy * m_sAy + iB * m_sBy * m_sBy;
    if (m_mass > 0.0f)
        m_mass = 1.0f / m_mass;

    // Cleared first, so that a joint without a spring, or with bodies that cannot move, leaves no
    // old values behind.
    m_springMass = 0.0f;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    if (m_frequencyHz > 0.0f)
    {
        m_ax = b2Mul(qA, m_localXAxisA);
        m_sAx = b2Cross(d + rA, m_ax);
        m_sBx = b2Cross(rB, m_ax);
        const float invMass = mA + mB + iA * m_sAx * m_sAx + iB * m_sBx * m_sBx;
        if (invMass > 0.0f)
        {
            m_springMass = 1.0f / invMass;
            const float C = b2Dot(d, m_ax);
            const float omega = 2.0f * b2_pi * m_frequencyHz;
            // Both coefficients scale with the effective mass, so the frequency means the same for
            // any load. An inverse mass of 0.5 gives a mass of 2; with omega 10 and a ratio of
            // 0.5, damp is 20 and k is 200.
            const float damp = 2.0f * m_springMass * m_dampingRatio * omega;
            const float k = m_springMass * omega * omega;
            const float h = data.step.dt;
            // Softness of the spring over one step: with those figures and h = 0.01, gamma is 1 /
            // (0.01 * 22), about 4.55. A stretch of 0.1 gives a bias of about 0.91, the speed that
            // drives the wheel back.
            m_gamma = h * (damp + h * k);
            if (m_gamma > 0.0f)
                m_gamma = 1.0f / m_gamma;
            m_bias = C * h * k * m_gamma;
            // Briefly holds an inverse mass, softened by gamma, before being inverted: 0.5 + 4.55
            // gives about 0.198.
            m_springMass = invMass + m_gamma;
            if (m_springMass > 0.0f)
                m_springMass = 1.0f / m_springMass;
        }
    }
    else
    {
        // m_ax is not refreshed without a spring, so the impulse along it has to be zero before
        // warm starting uses both.
        m_springImpulse = 0.0f;
    }

    if (m_enableMotor)
    {
        m_motorMass = iA + iB;
        if (m_motorMass > 0.0f)
            m_motorMass = 1.0f / m_motorMass;
    }
    else
    {
        m_motorMass = 0.0f;
        // A motor switched off must not leave torque behind for the warm start of the remaining
        // impulses.
        m_motorImpulse = 0.0f;
    }

    // A joint with neither spring nor motor starts every step from zero impulse.
    if (data.step.warmStarting && (m_frequencyHz > 0.0f || m_enableMotor))
    {
        m_impulse *= data.step.dtRatio;
        m_springImpulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        const b2Vec2 P = m_impulse * m_ay + m_springImpulse * m_ax;
        const float LA = m_impulse * m_sAy + m_springImpulse * m_sAx + m_motorImpulse;
        // The motor impulse enters both sums unscaled, as it is a pure torque without a lever arm.
        const float LB = m_impulse * m_sBy + m_springImpulse * m_sBx + m_motorImpulse;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        m_impulse = 0.0f;
        m_springImpulse = 0.0f;
        m_motorImpulse = 0.0f;
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

void b2WheelJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    if (m_frequencyHz > 0.0f)
    {
        // The lever terms already include the turning of the axis with A, so this is the speed
        // along the axis at B's anchor.
        const float Cdot = b2Dot(m_ax, vB - vA) + m_sBx * wB - m_sAx * wA;
        // The total spring impulse is not clamped: it pushes when compressed and pulls when
        // stretched. The gamma term lets it yield under the load it already carries.
        const float impulse = -m_springMass * (Cdot + m_bias + m_gamma * m_springImpulse);
        m_springImpulse += impulse;
        const b2Vec2 P = impulse * m_ax;
        vA -= mA * P;
        wA -= iA * impulse * m_sAx;
        vB += mB * P;
        wB += iB * impulse * m_sBx;
    }

    if (m_enableMotor)
    {
        const float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        const float oldImpulse = m_motorImpulse;
        // A script may store a negative maximum; it counts as no torque rather than pinning the
        // clamped impulse at its far end every step.
        const float maxImpulse = data.step.dt * b2Max(m_maxMotorTorque, 0.0f);
        // Clamping the total and applying only the difference keeps the whole step within the
        // torque limit. With a limit of 0.5, a total of 0.4 and a correction of 0.3, the total
        // becomes 0.5 and only 0.1 is applied.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    {
        // Solved last, from speeds the spring and motor have already changed, so the iteration
        // ends with the anchor's speed off the line removed.
        const float Cdot = b2Dot(m_ay, vB - vA) + m_sBy * wB - m_sAy * wA;
        const float impulse = -m_mass * Cdot;
        m_impulse += impulse;
        const b2Vec2 P = impulse * m_ay;
        vA -= mA * P;
        wA -= iA * impulse * m_sAy;
        vB += mB * P;
        wB += iB * impulse * m_sBy;
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

bool b2WheelJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    const b2Vec2 d = (cB - cA) + rB - rA;
    // Turned by A's present angle, because the line moves with A as earlier corrections turn it.
    const b2Vec2 ay = b2Mul(qA, m_localYAxisA);
    const float sAy = b2Cross(d + rA, ay);
    const float sBy = b2Cross(rB, ay);
    const float C = b2Dot(d, ay);

    // The lever terms of the set-up, not the fresh ones.
    const float k = m_invMassA + m_invMassB + m_invIA * m_sAy * m_sAy + m_invIB * m_sBy * m_sBy;
    // Without any inverse mass no correction is possible and the positions stay as they are.
    const float impulse = k != 0.0f ? -C / k : 0.0f;
    const b2Vec2 P = impulse * ay;
    const float LA = impulse * sAy;
    const float LB = impulse * sBy;
    cA -= m_invMassA * P;
    aA -= m_invIA * LA;
    cB += m_invMassB * P;
    aB += m_invIB * LB;

    data.positions[m_indexA] = {cA, aA};
    data.positions[m_indexB] = {cB, aB};
    // C is the distance from the line before this correction; displacement along the axis does not
    // count, as the spring is free to hold it.
    return std::fabs(C) <= b2_linearSlop;
}

// Prints source that rebuilds the joint. The axis is written in A's frame, as stored, so the
// output needs no call to Initialize.
void b2WheelJoint::Dump()
{
    b2Log("  b2WheelJointDef jd;\n");
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
    b2Log("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", double(m_localAnchorA.x), double(m_localAnchorA.y));
    b2Log("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", double(m_localAnchorB.x), double(m_localAnchorB.y));
    b2Log("  jd.localAxisA.Set(%.15lef, %.15lef);\n", double(m_localXAxisA.x), double(m_localXAxisA.y));
    b2Log("  jd.enableMotor = bool(%d);\n", m_enableMotor ? 1 : 0);
    b2Log("  jd.motorSpeed = %.15lef;\n", double(m_motorSpeed));
    b2Log("  jd.maxMotorTorque = %.15lef;\n", double(m_maxMotorTorque));
    b2Log("  jd.frequencyHz = %.15lef;\n", double(m_frequencyHz));
    b2Log("  jd.dampingRatio = %.15lef;\n", double(m_dampingRatio));
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
} // namespace morix

/*
 * Keeps two anchors from moving further apart than a maximum length, pulling when needed and never
 * pushing. The set-up stores the direction, the current length and the effective mass; the
 * velocity pass uses them unchanged, while the position pass measures direction and length again
 * but reuses the mass. The stored impulse is never above zero, which is what makes the rope
 * one-sided.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/RopeJoint.h"

#include "Modules/Physics2D/Solver/Dynamics/Body.h"

namespace morix
{
b2RopeJoint::b2RopeJoint(const b2RopeJointDef* def)
    : b2Joint(def)
    , m_localAnchorA(def->localAnchorA)
    , m_localAnchorB(def->localAnchorB)
    , m_maxLength(def->maxLength)
    , m_length(0.0f)
    , m_impulse(0.0f)
    , m_mass(0.0f)
    , m_state(e_inactiveLimit)
{
}

b2Vec2 b2RopeJoint::GetAnchorA() const { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
b2Vec2 b2RopeJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
// m_u points from A to B and the impulse is zero or negative, so the reported force on B points
// back towards A.
b2Vec2 b2RopeJoint::GetReactionForce(float inv_dt) const { return (inv_dt * m_impulse) * m_u; }
float b2RopeJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    return 0.0f;
}

void b2RopeJoint::InitVelocityConstraints(const b2SolverData& data)
{
    ReadSolverBodies(m_indexA, m_indexB, m_localCenterA, m_localCenterB, m_invMassA, m_invMassB, m_invIA, m_invIB);

    const auto [cA, aA] = data.positions[m_indexA];
    const auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    m_u = cB + m_rB - cA - m_rA;
    m_length = m_u.Length();
    // Only records whether the rope is stretched, for GetLimitState; the solver passes work from
    // the lengths themselves.
    m_state = m_length - m_maxLength > 0.0f ? e_atUpperLimit : e_inactiveLimit;

    // Coincident anchors give no direction: nothing is kept and the velocities stay as they are.
    if (m_length > b2_linearSlop)
    {
        m_u *= 1.0f / m_length;
    }
    else
    {
        m_u.SetZero();
        // A zero mass turns both solver passes into no-ops for this step, and clearing the impulse
        // keeps an old pull from returning along a new direction.
        m_mass = 0.0f;
        m_impulse = 0.0f;
        return;
    }

    const float crA = b2Cross(m_rA, m_u);
    const float crB = b2Cross(m_rB, m_u);
    // Inverse mass felt along the rope: an arm at right angles to it adds a turning share, an arm
    // along it adds none. Two bodies that cannot move give 0, and the mass then stays 0.
    const float invMass = m_invMassA + m_invIA * crA * crA + m_invMassB + m_invIB * crB * crB;
    m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];
    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        const b2Vec2 P = m_impulse * m_u;
        vA -= m_invMassA * P;
        wA -= m_invIA * b2Cross(m_rA, P);
        vB += m_invMassB * P;
        wB += m_invIB * b2Cross(m_rB, P);
    }
    else
    {
        m_impulse = 0.0f;
    }
    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

void b2RopeJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Vec2 vpA = vA + b2Cross(wA, m_rA);
    const b2Vec2 vpB = vB + b2Cross(wB, m_rB);
    const float C = m_length - m_maxLength;
    float Cdot = b2Dot(m_u, vpB - vpA);
    // Slack may close within one step, but no further.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;

    float impulse = -m_mass * Cdot;
    const float oldImpulse = m_impulse;
    // The total is clamped at zero, so a later iteration may take back an earlier pull but cannot
    // turn it into a push.
    m_impulse = b2Min(0.0f, m_impulse + impulse);
    impulse = m_impulse - oldImpulse;

    const b2Vec2 P = impulse * m_u;
    vA -= m_invMassA * P;
    wA -= m_invIA * b2Cross(m_rA, P);
    vB += m_invMassB * P;
    wB += m_invIB * b2Cross(m_rB, P);
    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

bool b2RopeJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 u = cB + rB - cA - rA;
    // Normalize returns the length from before scaling, so one call yields both distance and
    // direction.
    const float length = u.Normalize();
    // The tuning value is read here, so that a change takes effect at the next iteration.
    const float C = b2Clamp(length - m_maxLength, 0.0f, b2_maxLinearCorrection);
    // C is never negative, so a slack rope gets no correction here.
    const float impulse = -m_mass * C;
    const b2Vec2 P = impulse * u;

    cA -= m_invMassA * P;
    aA -= m_invIA * b2Cross(rA, P);
    cB += m_invMassB * P;
    aB += m_invIB * b2Cross(rB, P);
    data.positions[m_indexA] = {cA, aA};
    data.positions[m_indexB] = {cB, aB};
    // One-sided test: any length below the maximum passes. The length is the one from before this
    // correction.
    return length - m_maxLength < b2_linearSlop;
}

void b2RopeJoint::Dump()
{
    b2Log("  b2RopeJointDef jd;\n");
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
    b2Log("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", double(m_localAnchorA.x), double(m_localAnchorA.y));
    b2Log("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", double(m_localAnchorB.x), double(m_localAnchorB.y));
    b2Log("  jd.maxLength = %.15lef;\n", double(m_maxLength));
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
} // namespace morix

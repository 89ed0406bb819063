/*
 * Solves a one-dimensional constraint along the line between two anchors. InitVelocityConstraints
 * computes the arms, the direction m_u and the effective mass for the step, and applies the
 * previous impulse again. SolveVelocityConstraints then refines m_impulse on the shared velocity
 * array, and SolvePositionConstraints removes the remaining length error of a rigid joint. A
 * spring works through m_gamma and m_bias in the velocity phase alone. The later phases reuse what
 * the first one cached, so it has to run first in each step.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/DistanceJoint.h"

#include <cmath>

#include "Modules/Physics2D/Solver/Dynamics/Body.h"

namespace morix
{
void b2DistanceJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchorA, const b2Vec2& anchorB)
{
    bodyA = a;
    bodyB = b;
    // The anchors are stored in body space with the current transforms, so both bodies must
    // already be in their intended pose.
    localAnchorA = b2MulT(a->GetTransform(), anchorA);
    localAnchorB = b2MulT(b->GetTransform(), anchorB);
    length = (anchorB - anchorA).Length();
}

b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef* def)
    : b2Joint(def)
    , m_frequencyHz(def->frequencyHz)
    , m_dampingRatio(def->dampingRatio)
    , m_bias(0.0f)
    , m_localAnchorA(def->localAnchorA)
    , m_localAnchorB(def->localAnchorB)
    , m_gamma(0.0f)
    , m_impulse(0.0f)
    , m_length(def->length)
{
}

b2Vec2 b2DistanceJoint::GetAnchorA() const { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
b2Vec2 b2DistanceJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
// The impulse is a force summed over the step, so the inverse step length turns it back into a
// force.
b2Vec2 b2DistanceJoint::GetReactionForce(float inv_dt) const { return (inv_dt * m_impulse) * m_u; }
float b2DistanceJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    return 0.0f;
}

void b2DistanceJoint::InitVelocityConstraints(const b2SolverData& data)
{
    ReadSolverBodies(m_indexA, m_indexB, m_localCenterA, m_localCenterB, m_invMassA, m_invMassB, m_invIA, m_invIB);

    const auto [cA, aA] = data.positions[m_indexA];
    auto [vA, wA] = data.velocities[m_indexA];
    const auto [cB, aB] = data.positions[m_indexB];
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    // Points from anchor A to anchor B, so a positive impulse pushes the bodies apart and a
    // negative one pulls them together.
    m_u = cB + m_rB - cA - m_rA;

    // Anchors this close give no direction to push along.
    const float length = m_u.Length();
    if (length > b2_linearSlop)
        m_u *= 1.0f / length;
    else
        m_u.Set(0.0f, 0.0f);

    const float crAu = b2Cross(m_rA, m_u);
    const float crBu = b2Cross(m_rB, m_u);
    // The inverse mass felt along m_u, including how easily each body turns about its arm. Two
    // bodies of inverse mass 1 with both arms along m_u give 2, so m_mass is 0.5; two immovable
    // bodies give 0 and no impulse.
    float invMass = m_invMassA + m_invIA * crAu * crAu + m_invMassB + m_invIB * crBu * crBu;
    m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (m_frequencyHz > 0.0f)
    {
        const float C = length - m_length;
        // The spring is solved implicitly, which keeps stiff ones stable. With m_mass 1, 1 Hz, no
        // damping and h = 0.1, k is about 39.5, m_gamma about 1 / 0.395 = 2.53 and m_bias about 10
        // · C. The softened m_mass becomes 1 / 3.53 = 0.28.
        const float omega = 2.0f * b2_pi * m_frequencyHz;
        const float d = 2.0f * m_mass * m_dampingRatio * omega;
        const float k = m_mass * omega * omega;
        const float h = data.step.dt;
        m_gamma = h * (d + h * k);
        m_gamma = m_gamma != 0.0f ? 1.0f / m_gamma : 0.0f;
        m_bias = C * h * k * m_gamma;
        invMass += m_gamma;
        m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    }
    else
    {
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // An impulse is force times time, so it is rescaled when the step length changes: the same
        // force over half the time needs half the impulse.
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

void b2DistanceJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Vec2 vpA = vA + b2Cross(wA, m_rA);
    const b2Vec2 vpB = vB + b2Cross(wB, m_rB);
    const float Cdot = b2Dot(m_u, vpB - vpA);
    // m_mass already contains m_gamma, so this one impulse brings Cdot + m_bias + m_gamma *
    // m_impulse to zero for this joint alone. Further iterations are needed because other
    // constraints change the same velocities.
    const float impulse = -m_mass * (Cdot + m_bias + m_gamma * m_impulse);
    m_impulse += impulse;

    const b2Vec2 P = impulse * m_u;
    vA -= m_invMassA * P;
    wA -= m_invIA * b2Cross(m_rA, P);
    vB += m_invMassB * P;
    wB += m_invIB * b2Cross(m_rB, P);

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

bool b2DistanceJoint::SolvePositionConstraints(const b2SolverData& data)
{
    // A spring makes no position correction.
    if (m_frequencyHz > 0.0f)
        return true;

    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    // The arms and direction are computed anew from the current positions, which each iteration
    // moves; only m_mass is reused from the start of the step.
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 u = cB + rB - cA - rA;
    const float length = u.Normalize();
    // The tuning value is read here, so that a change takes effect at the next iteration.
    const float C = b2Clamp(length - m_length, -b2_maxLinearCorrection, b2_maxLinearCorrection);
    const float impulse = -m_mass * C;
    const b2Vec2 P = impulse * u;

    cA -= m_invMassA * P;
    aA -= m_invIA * b2Cross(rA, P);
    cB += m_invMassB * P;
    aB += m_invIB * b2Cross(rB, P);

    data.positions[m_indexA] = {cA, aA};
    data.positions[m_indexB] = {cB, aB};
    // C was measured before this correction and is already clamped, so a joint fixed just now
    // reports success one iteration later.
    return std::fabs(C) < b2_linearSlop;
}

void b2DistanceJoint::Dump()
{
    b2Log("  b2DistanceJointDef jd;\n");
    // The output is C++ source that recreates the joint. It names bodies by m_islandIndex, which
    // must match the bodies array of the same dump.
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
    // The f after %.15le is a literal suffix: 1.5 is printed as 1.500000000000000e+00f.
    b2Log("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", double(m_localAnchorA.x), double(m_localAnchorA.y));
    b2Log("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", double(m_localAnchorB.x), double(m_localAnchorB.y));
    b2Log("  jd.length = %.15lef;\n", double(m_length));
    b2Log("  jd.frequencyHz = %.15lef;\n", double(m_frequencyHz));
    b2Log("  jd.dampingRatio = %.15lef;\n", double(m_dampingRatio));
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
} // namespace morix

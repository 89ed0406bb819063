/*
 * Keeps the weighted sum of two rope lengths at m_constant with a single scalar impulse, which
 * pulls A along its side and B along its own with the ratio as a factor. InitVelocityConstraints
 * caches the arms, directions and effective mass and applies the kept impulse;
 * SolveVelocityConstraints then removes the rate of change of the sum. SolvePositionConstraints
 * measures the lengths again and corrects the remaining drift, reusing the indices, masses, local
 * centres and rope settings.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/PulleyJoint.h"

#include <cmath>

#include "Modules/Physics2D/Solver/Dynamics/Body.h"

namespace morix
{
namespace
{
// A side whose anchor is this close to its ground anchor has no direction to pull along.
constexpr float kMinPulleyLength = 10.0f * b2_linearSlop;

// The side's direction, or zero when too short; the length either way.
float PulleyDirection(b2Vec2& u)
{
    const float length = u.Length();
    if (length > kMinPulleyLength)
        u *= 1.0f / length;
    else
        u.SetZero();
    // The true length is needed even when the direction is zero: the position solver still counts
    // it in the rope's total.
    return length;
}
} // namespace

void b2PulleyJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& groundA, const b2Vec2& groundB, const b2Vec2& anchorA,
                                  const b2Vec2& anchorB, float r)
{
    bodyA = a;
    bodyB = b;
    groundAnchorA = groundA;
    groundAnchorB = groundB;
    localAnchorA = b2MulT(a->GetTransform(), anchorA);
    localAnchorB = b2MulT(b->GetTransform(), anchorB);
    // Measured in the present pose, so the rope starts without error if the bodies aren't moved
    // before the joint is created.
    lengthA = (anchorA - groundA).Length();
    lengthB = (anchorB - groundB).Length();
    ratio = r;
}

// The total is fixed here: lengths 3 and 4 with ratio 2 give 11. When side A grows to 5, side B
// has to shrink to 3.
b2PulleyJoint::b2PulleyJoint(const b2PulleyJointDef* def)
    : b2Joint(def)
    , m_groundAnchorA(def->groundAnchorA)
    , m_groundAnchorB(def->groundAnchorB)
    , m_lengthA(def->lengthA)
    , m_lengthB(def->lengthB)
    , m_localAnchorA(def->localAnchorA)
    , m_localAnchorB(def->localAnchorB)
    , m_constant(def->lengthA + def->ratio * def->lengthB)
    , m_ratio(def->ratio)
    , m_impulse(0.0f)
{
}

b2Vec2 b2PulleyJoint::GetAnchorA() const { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
b2Vec2 b2PulleyJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
b2Vec2 b2PulleyJoint::GetReactionForce(float inv_dt) const { return (inv_dt * m_impulse) * m_uB; }
// The rope acts through the anchor points and puts no constraint on the angles.
float b2PulleyJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    return 0.0f;
}

float b2PulleyJoint::GetCurrentLengthA() const { return (GetAnchorA() - m_groundAnchorA).Length(); }
float b2PulleyJoint::GetCurrentLengthB() const { return (GetAnchorB() - m_groundAnchorB).Length(); }

// The ground anchors are world points and move with the origin; the body anchors are local and the
// lengths don't change.
void b2PulleyJoint::ShiftOrigin(const b2Vec2& newOrigin)
{
    m_groundAnchorA -= newOrigin;
    m_groundAnchorB -= newOrigin;
}

void b2PulleyJoint::InitVelocityConstraints(const b2SolverData& data)
{
    ReadSolverBodies(m_indexA, m_indexB, m_localCenterA, m_localCenterB, m_invMassA, m_invMassB, m_invIA, m_invIB);

    const auto [cA, aA] = data.positions[m_indexA];
    auto [vA, wA] = data.velocities[m_indexA];
    const auto [cB, aB] = data.positions[m_indexB];
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    m_uA = cA + m_rA - m_groundAnchorA;
    m_uB = cB + m_rB - m_groundAnchorB;
    PulleyDirection(m_uA);
    PulleyDirection(m_uB);

    const float ruA = b2Cross(m_rA, m_uA);
    const float ruB = b2Cross(m_rB, m_uB);
    const float mA = m_invMassA + m_invIA * ruA * ruA;
    const float mB = m_invMassB + m_invIB * ruB * ruB;
    // The ratio counts twice, once in B's speed and once in the impulse B receives. With inverse
    // masses of 1, anchors at the centres and ratio 2 this is 1 + 4 * 1 = 5, inverted to 0.2. When
    // neither side can respond it stays 0, and so does the impulse.
    m_mass = mA + m_ratio * m_ratio * mB;
    if (m_mass > 0.0f)
        m_mass = 1.0f / m_mass;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        // Both directions point away from the ground anchors, so a positive impulse pulls the
        // bodies towards them.
        const b2Vec2 PA = -m_impulse * m_uA;
        const b2Vec2 PB = (-m_ratio * m_impulse) * m_uB;
        vA += m_invMassA * PA;
        wA += m_invIA * b2Cross(m_rA, PA);
        vB += m_invMassB * PB;
        wB += m_invIB * b2Cross(m_rB, PB);
    }
    else
    {
        m_impulse = 0.0f;
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

void b2PulleyJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Vec2 vpA = vA + b2Cross(wA, m_rA);
    const b2Vec2 vpB = vB + b2Cross(wB, m_rB);
    // Negative while the rope's total is growing. Continuing the example with inverse mass 5: A
    // moving out at 1 gives -1 and an impulse of 0.2, so A slows to 0.8 and B moves in at 0.4, and
    // 0.8 - 2 * 0.4 is 0.
    const float Cdot = -b2Dot(m_uA, vpA) - m_ratio * b2Dot(m_uB, vpB);
    const float impulse = -m_mass * Cdot;
    // The total isn't clamped, so the joint resists shortening as well as stretching.
    m_impulse += impulse;

    const b2Vec2 PA = -impulse * m_uA;
    const b2Vec2 PB = (-m_ratio * impulse) * m_uB;
    vA += m_invMassA * PA;
    wA += m_invIA * b2Cross(m_rA, PA);
    vB += m_invMassB * PB;
    wB += m_invIB * b2Cross(m_rB, PB);

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

bool b2PulleyJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    // Directions and lengths come from the current positions, because each iteration moves the
    // bodies; m_uA and m_uB stay as the velocity solver left them.
    b2Vec2 uA = cA + rA - m_groundAnchorA;
    b2Vec2 uB = cB + rB - m_groundAnchorB;
    const float lengthA = PulleyDirection(uA);
    const float lengthB = PulleyDirection(uB);

    const float ruA = b2Cross(rA, uA);
    const float ruB = b2Cross(rB, uB);
    const float mA = m_invMassA + m_invIA * ruA * ruA;
    const float mB = m_invMassB + m_invIB * ruB * ruB;
    float mass = mA + m_ratio * m_ratio * mB;
    if (mass > 0.0f)
        mass = 1.0f / mass;

    // Negative when the rope is too long. With a constant of 10, lengths 6 and 5, ratio 1, inverse
    // masses of 1 and anchors at the centres, C is -1 and the impulse 0.5: each side shortens by
    // 0.5 and the total is 10 again.
    const float C = m_constant - lengthA - m_ratio * lengthB;
    const float linearError = std::fabs(C);
    const float impulse = -mass * C;
    const b2Vec2 PA = -impulse * uA;
    const b2Vec2 PB = (-m_ratio * impulse) * uB;

    cA += m_invMassA * PA;
    aA += m_invIA * b2Cross(rA, PA);
    cB += m_invMassB * PB;
    aB += m_invIB * b2Cross(rB, PB);

    data.positions[m_indexA] = {cA, aA};
    data.positions[m_indexB] = {cB, aB};
    // Judges the error found before this correction, so success is reported by a call that starts
    // within the tolerance.
    return linearError < b2_linearSlop;
}

void b2PulleyJoint::Dump()
{
    b2Log("  b2PulleyJointDef jd;\n");
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
    b2Log("  jd.groundAnchorA.Set(%.15lef, %.15lef);\n", double(m_groundAnchorA.x), double(m_groundAnchorA.y));
    b2Log("  jd.groundAnchorB.Set(%.15lef, %.15lef);\n", double(m_groundAnchorB.x), double(m_groundAnchorB.y));
    b2Log("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", double(m_localAnchorA.x), double(m_localAnchorA.y));
    b2Log("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", double(m_localAnchorB.x), double(m_localAnchorB.y));
    // The rest lengths and the ratio are enough: the constructor derives m_constant from them
    // again.
    b2Log("  jd.lengthA = %.15lef;\n", double(m_lengthA));
    b2Log("  jd.lengthB = %.15lef;\n", double(m_lengthB));
    b2Log("  jd.ratio = %.15lef;\n", double(m_ratio));
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
} // namespace morix

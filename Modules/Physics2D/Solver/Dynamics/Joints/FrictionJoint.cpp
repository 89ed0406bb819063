/*
 * Brakes the relative motion of two bodies by driving their relative velocity towards zero with
 * limited impulses. InitVelocityConstraints prepares the arms and the masses and warm starts, then
 * each velocity iteration treats rotation first and the anchor point second. Both parts clamp the
 * accumulated impulse and apply just the change to the velocities. The two free functions hold the
 * linear clamping, and b2ClampLinearImpulse does the limiting for b2ApplyClampedPointImpulse.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/FrictionJoint.h"

#include "Modules/Physics2D/Solver/Dynamics/Body.h"

namespace morix
{
b2Vec2 b2ClampLinearImpulse(const b2Vec2& accumulated, const b2Vec2& impulse, float maxImpulse)
{
    b2Vec2 result = accumulated + impulse;
    // The length is limited, not each axis, so the direction survives: (6, 8) has length 10 and
    // becomes (3, 4) under a limit of 5.
    if (result.LengthSquared() > maxImpulse * maxImpulse)
    {
        result.Normalize();
        result *= maxImpulse;
    }
    return result;
}

void b2FrictionJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchor)
{
    bodyA = a;
    bodyB = b;
    // One world point gives both local anchors, so they coincide at the start. Nothing pulls them
    // together again once the bodies have slid.
    localAnchorA = b2MulT(a->GetTransform(), anchor);
    localAnchorB = b2MulT(b->GetTransform(), anchor);
}

b2FrictionJoint::b2FrictionJoint(const b2FrictionJointDef* def)
    : b2Joint(def)
    , m_localAnchorA(def->localAnchorA)
    , m_localAnchorB(def->localAnchorB)
    , m_linearImpulse(0.0f, 0.0f)
    , m_angularImpulse(0.0f)
    , m_maxForce(def->maxForce)
    , m_maxTorque(def->maxTorque)
{
}

b2Vec2 b2FrictionJoint::GetAnchorA() const { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
b2Vec2 b2FrictionJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
b2Vec2 b2FrictionJoint::GetReactionForce(float inv_dt) const { return inv_dt * m_linearImpulse; }
float b2FrictionJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_angularImpulse; }

void b2FrictionJoint::InitVelocityConstraints(const b2SolverData& data)
{
    ReadSolverBodies(m_indexA, m_indexB, m_localCenterA, m_localCenterB, m_invMassA, m_invMassB, m_invIA, m_invIB);

    const float aA = data.positions[m_indexA].a;
    auto [vA, wA] = data.velocities[m_indexA];
    const float aB = data.positions[m_indexB].a;
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const b2Mat33 K3 = b2PointAngleMass(m_rA, m_rB, mA, mB, iA, iB);
    // Only the upper-left 2x2 block, the point part, is taken; rotation gets its own scalar mass
    // below, so the two are solved separately.
    const b2Mat22 K(b2Vec2(K3.ex.x, K3.ex.y), b2Vec2(K3.ey.x, K3.ey.y));
    m_linearMass = K.GetInverse();

    m_angularMass = iA + iB;
    // If neither body can turn, the sum stays 0 and the angular impulse computed from it is 0 too,
    // with no division by zero.
    if (m_angularMass > 0.0f)
        m_angularMass = 1.0f / m_angularMass;

    // The accumulators still hold the totals of the previous step here; the constructor zeroes
    // them for the first one.
    b2WarmStartPointAngle(data, m_rA, m_rB, mA, mB, iA, iB, m_linearImpulse, m_angularImpulse, vA, wA, vB, wB);

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

void b2FrictionJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const float h = data.step.dt;

    {
        const float Cdot = wB - wA;
        const float impulse = -m_angularMass * Cdot;
        const float oldImpulse = m_angularImpulse;
        const float maxImpulse = h * m_maxTorque;
        // The total is clamped, not the increment, so a later iteration can take back what an
        // earlier one gave. With a limit of 5, a total of 4 and an impulse of 3, the total becomes
        // 5 and only 1 is applied.
        m_angularImpulse = b2Clamp(m_angularImpulse + impulse, -maxImpulse, maxImpulse);
        const float applied = m_angularImpulse - oldImpulse;
        wA -= iA * applied;
        wB += iB * applied;
    }

    {
        // The relative velocity of the anchors is taken after the angular part has changed wA and
        // wB, so the linear part works on current values.
        const b2Vec2 Cdot = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        b2ApplyClampedPointImpulse(Cdot, m_linearMass, h * m_maxForce, m_rA, m_rB, mA, mB, iA, iB, m_linearImpulse, vA, wA, vB, wB);
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

bool b2FrictionJoint::SolvePositionConstraints(const b2SolverData& data)
{
    (void)data;
    // Returning true keeps this joint from prolonging the island's position iterations or holding
    // back its sleep.
    return true;
}

void b2FrictionJoint::Dump()
{
    b2Log("  b2FrictionJointDef jd;\n");
    // The indices printed are the bodies' m_islandIndex values, which must be set for the dump
    // beforehand.
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
    b2Log("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", double(m_localAnchorA.x), double(m_localAnchorA.y));
    b2Log("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", double(m_localAnchorB.x), double(m_localAnchorB.y));
    b2Log("  jd.maxForce = %.15lef;\n", double(m_maxForce));
    b2Log("  jd.maxTorque = %.15lef;\n", double(m_maxTorque));
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}

void b2ApplyClampedPointImpulse(const b2Vec2& Cdot, const b2Mat22& linearMass, float maxImpulse, const b2Vec2& rA, const b2Vec2& rB,
                                float mA, float mB, float iA, float iB, b2Vec2& accumulated, b2Vec2& vA, float& wA, b2Vec2& vB, float& wB)
{
    const b2Vec2 impulse = -1.0f * b2Mul(linearMass, Cdot);
    // Copied before the clamp overwrites accumulated, since the difference is what the bodies
    // still have to receive. With (3, 0) accumulated, an impulse of (3, 0) and a limit of 4, the
    // total is (4, 0) and (1, 0) is applied.
    const b2Vec2 oldImpulse = accumulated;
    accumulated = b2ClampLinearImpulse(accumulated, impulse, maxImpulse);
    const b2Vec2 applied = accumulated - oldImpulse;
    // Body A receives the opposite of what B receives, so linear momentum is kept between two
    // dynamic bodies.
    vA -= mA * applied;
    wA -= iA * b2Cross(rA, applied);
    vB += mB * applied;
    wB += iB * b2Cross(rB, applied);
}

} // namespace morix

/*
 * Steers body B towards a target pose relative to body A through velocities alone.
 * InitVelocityConstraints measures the linear and angular error once, builds the masses and
 * replays the stored impulses. SolveVelocityConstraints then turns a fraction of each error into a
 * wanted speed and applies impulses under the force and torque limits, the angular one first. The
 * setters change values that a later solve reads.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/MotorJoint.h"

#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/FrictionJoint.h"

namespace morix
{
void b2MotorJointDef::Initialize(b2Body* a, b2Body* b)
{
    bodyA = a;
    bodyB = b;
    // A at (1, 0) turned by 90 degrees and B at (1, 2) give a linear offset of (2, 0).
    linearOffset = b2MulT(a->GetTransform(), b->GetPosition());
    angularOffset = b->GetAngle() - a->GetAngle();
}

b2MotorJoint::b2MotorJoint(const b2MotorJointDef* def)
    : b2Joint(def)
    , m_linearOffset(def->linearOffset)
    , m_angularOffset(def->angularOffset)
    , m_linearImpulse(0.0f, 0.0f)
    , m_angularImpulse(0.0f)
    , m_maxForce(def->maxForce)
    , m_maxTorque(def->maxTorque)
    , m_correctionFactor(def->correctionFactor)
{
}

b2Vec2 b2MotorJoint::GetAnchorA() const { return m_bodyA->GetPosition(); }
b2Vec2 b2MotorJoint::GetAnchorB() const { return m_bodyB->GetPosition(); }
b2Vec2 b2MotorJoint::GetReactionForce(float inv_dt) const { return inv_dt * m_linearImpulse; }
float b2MotorJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_angularImpulse; }

void b2MotorJoint::SetLinearOffset(const b2Vec2& linearOffset)
{
    // The comparison is exact, so setting the same target every frame lets sleeping bodies sleep.
    // A changed one must wake them, or it would have no effect until something else did.
    if (linearOffset.x == m_linearOffset.x && linearOffset.y == m_linearOffset.y)
        return;
    WakeBodies();
    m_linearOffset = linearOffset;
}

void b2MotorJoint::SetAngularOffset(float angularOffset)
{
    if (angularOffset == m_angularOffset)
        return;
    WakeBodies();
    m_angularOffset = angularOffset;
}

void b2MotorJoint::InitVelocityConstraints(const b2SolverData& data)
{
    ReadSolverBodies(m_indexA, m_indexB, m_localCenterA, m_localCenterB, m_invMassA, m_invMassB, m_invIA, m_invIB);

    const auto [cA, aA] = data.positions[m_indexA];
    auto [vA, wA] = data.velocities[m_indexA];
    const auto [cB, aB] = data.positions[m_indexB];
    auto [vB, wB] = data.velocities[m_indexB];

    // The lever arms reach from each centre of mass to the body's origin.
    const b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, -m_localCenterA);
    m_rB = b2Mul(qB, -m_localCenterB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const b2Mat33 K3 = b2PointAngleMass(m_rA, m_rB, mA, mB, iA, iB);
    // Only the linear 2×2 block is used; the angle is solved on its own with m_angularMass.
    const b2Mat22 K(b2Vec2(K3.ex.x, K3.ex.y), b2Vec2(K3.ey.x, K3.ey.y));
    m_linearMass = K.GetInverse();

    m_angularMass = iA + iB;
    // Stays zero when neither body can turn, so the angular impulse is zero too.
    if (m_angularMass > 0.0f)
        m_angularMass = 1.0f / m_angularMass;

    // Measured once per step; the iterations steer by it.
    m_linearError = cB + m_rB - cA - m_rA - b2Mul(qA, m_linearOffset);
    // Not wrapped, so a target one full turn away drives B through that whole turn.
    m_angularError = aB - aA - m_angularOffset;

    b2WarmStartPointAngle(data, m_rA, m_rB, mA, mB, iA, iB, m_linearImpulse, m_angularImpulse, vA, wA, vB, wB);

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

void b2MotorJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const float h = data.step.dt;
    const float inv_h = data.step.inv_dt;

    {
        // The error becomes a bias speed: 0.1 rad with factor 0.3 at 60 steps a second asks for
        // 1.8 rad/s, which removes 0.03 rad in one step.
        const float Cdot = wB - wA + inv_h * m_correctionFactor * m_angularError;
        const float impulse = -m_angularMass * Cdot;
        const float oldImpulse = m_angularImpulse;
        const float maxImpulse = h * m_maxTorque;
        // The clamp bounds the step's running sum, not the single impulse, so a later iteration
        // can take some back. With sum 0.9, impulse 0.3 and limit 1.0, only 0.1 is applied.
        m_angularImpulse = b2Clamp(m_angularImpulse + impulse, -maxImpulse, maxImpulse);
        const float applied = m_angularImpulse - oldImpulse;
        wA -= iA * applied;
        wB += iB * applied;
    }

    {
        // Uses wA and wB as the angular block has just left them.
        const b2Vec2 Cdot = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA) + inv_h * m_correctionFactor * m_linearError;
        b2ApplyClampedPointImpulse(Cdot, m_linearMass, h * m_maxForce, m_rA, m_rB, mA, mB, iA, iB, m_linearImpulse, vA, wA, vB, wB);
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

// The position error already feeds the velocity bias, so positions stay untouched here.
bool b2MotorJoint::SolvePositionConstraints(const b2SolverData& data)
{
    (void)data;
    return true;
}

// Writes the stored offsets instead of a call to Initialize, so the target is kept even when the
// bodies have strayed from it.
void b2MotorJoint::Dump()
{
    b2Log("  b2MotorJointDef jd;\n");
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
    b2Log("  jd.linearOffset.Set(%.15lef, %.15lef);\n", double(m_linearOffset.x), double(m_linearOffset.y));
    b2Log("  jd.angularOffset = %.15lef;\n", double(m_angularOffset));
    b2Log("  jd.maxForce = %.15lef;\n", double(m_maxForce));
    b2Log("  jd.maxTorque = %.15lef;\n", double(m_maxTorque));
    b2Log("  jd.correctionFactor = %.15lef;\n", double(m_correctionFactor));
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
} // namespace morix

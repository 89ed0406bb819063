/*
 * Treats the gap between body B's anchor and the target as a velocity constraint, softened by
 * m_gamma and biased by m_C. InitVelocityConstraints caches the body data, the spring terms and
 * the inverse effective mass, then applies the impulse kept from the last step.
 * SolveVelocityConstraints iterates on those cached values, so it must run after it. The
 * accumulated m_impulse survives between steps and is what the force limit bounds.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/MouseJoint.h"

#include "Modules/Physics2D/Solver/Dynamics/Body.h"

namespace morix
{
b2MouseJoint::b2MouseJoint(const b2MouseJointDef* def)
    : b2Joint(def)
    , m_localAnchorB(def->localAnchorB)
    , m_targetA(def->target)
    , m_frequencyHz(def->frequencyHz)
    , m_dampingRatio(def->dampingRatio)
    , m_beta(0.0f)
    , m_impulse(0.0f, 0.0f)
    , m_maxForce(def->maxForce)
    , m_gamma(0.0f)
{
}

b2Vec2 b2MouseJoint::GetAnchorA() const { return m_targetA; }
b2Vec2 b2MouseJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
b2Vec2 b2MouseJoint::GetReactionForce(float inv_dt) const { return inv_dt * m_impulse; }
float b2MouseJoint::GetReactionTorque(float inv_dt) const { return inv_dt * 0.0f; }

void b2MouseJoint::SetTarget(const b2Vec2& target)
{
    if (!m_bodyB->IsAwake())
        m_bodyB->SetAwake(true);
    m_targetA = target;
}

// Only the target is in world coordinates; the anchor is relative to the body and needs no shift.
void b2MouseJoint::ShiftOrigin(const b2Vec2& newOrigin) { m_targetA -= newOrigin; }

void b2MouseJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_indexB = m_bodyB->m_islandIndex;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassB = m_bodyB->m_invMass;
    m_invIB = m_bodyB->m_invI;

    const auto [cB, aB] = data.positions[m_indexB];
    // A copy: the changes reach the solver only through the write back at the end.
    auto [vB, wB] = data.velocities[m_indexB];
    const b2Rot qB(aB);

    const float mass = m_bodyB->GetMass();
    // A spring of no frequency (or not a number) is the slowest one allowed.
    const float frequency = m_frequencyHz > 0.0001f ? m_frequencyHz : 0.0001f;
    // With mass 2, 5 Hz, damping ratio 0.7 and a step of 1/60: omega is 31.4, d 88, hk 32.9,
    // m_gamma about 0.50 and m_beta about 16.3, so a gap of 0.1 asks for a speed of about 1.6.
    const float omega = 2.0f * b2_pi * frequency;
    const float d = 2.0f * mass * m_dampingRatio * omega;
    float hk = data.step.dt * (mass * omega * omega);
    const float h = data.step.dt;
    // A body without mass would make the spring infinitely stiff.
    if (d + hk <= b2_epsilon)
        hk = b2_epsilon * h;

    m_gamma = h * (d + hk);
    // A zero step leaves m_gamma at 0 instead of dividing by it.
    if (m_gamma != 0.0f)
        m_gamma = 1.0f / m_gamma;
    m_beta = hk * m_gamma;

    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    b2Mat22 K;
    K.ex.x = m_invMassB + m_invIB * m_rB.y * m_rB.y + m_gamma;
    K.ex.y = -m_invIB * m_rB.x * m_rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = m_invMassB + m_invIB * m_rB.x * m_rB.x + m_gamma;
    m_mass = K.GetInverse();

    m_C = m_beta * (cB + m_rB - m_targetA);

    // A fixed damping of the pulled body's spin, every step.
    wB *= 0.98f;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        vB += m_invMassB * m_impulse;
        wB += m_invIB * b2Cross(m_rB, m_impulse);
    }
    else
    {
        m_impulse.SetZero();
    }

    data.velocities[m_indexB] = {vB, wB};
}

void b2MouseJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Vec2 Cdot = vB + b2Cross(wB, m_rB);
    b2Vec2 impulse = b2Mul(m_mass, -(Cdot + m_C + m_gamma * m_impulse));

    const b2Vec2 oldImpulse = m_impulse;
    m_impulse += impulse;
    // The limit holds for the accumulated impulse, not for one iteration's share: force 600 at a
    // step of 1/60 allows 10, so a total of length 25 is scaled by 0.4 and keeps its direction.
    // The def's default of 0 lets nothing through.
    const float maxImpulse = data.step.dt * m_maxForce;
    if (m_impulse.LengthSquared() > maxImpulse * maxImpulse)
        m_impulse *= maxImpulse / m_impulse.Length();
    impulse = m_impulse - oldImpulse;

    vB += m_invMassB * impulse;
    wB += m_invIB * b2Cross(m_rB, impulse);

    data.velocities[m_indexB] = {vB, wB};
}

bool b2MouseJoint::SolvePositionConstraints(const b2SolverData& data)
{
    (void)data;
    return true;
}

void b2MouseJoint::Dump() { b2Log("Mouse joint dumping is not supported.\n"); }
} // namespace morix

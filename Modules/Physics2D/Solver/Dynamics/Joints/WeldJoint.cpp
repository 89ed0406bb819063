/*
 * Holds two bodies together at one anchor and one relative angle, with the angle either rigid or
 * sprung. The set-up chooses between three forms: a sprung angle, a point alone when neither body
 * can turn, and a fully rigid 3x3 block. The velocity and position passes branch on the same
 * frequency, so they rely on it staying unchanged between the set-up and the passes. m_impulse
 * carries the point's impulse in x and y and the angle's in z from step to step.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/WeldJoint.h"

#include <cmath>

#include "Modules/Physics2D/Solver/Dynamics/Body.h"

namespace morix
{
void b2WeldJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchor)
{
    bodyA = a;
    bodyB = b;
    localAnchorA = b2MulT(a->GetTransform(), anchor);
    localAnchorB = b2MulT(b->GetTransform(), anchor);
    // The relative angle at this call is the one the joint will hold, so the bodies have to be in
    // their final pose. Angles of 0.3 and 1.0 store 0.7.
    referenceAngle = b->GetAngle() - a->GetAngle();
}

b2WeldJoint::b2WeldJoint(const b2WeldJointDef* def)
    : b2Joint(def)
    , m_frequencyHz(def->frequencyHz)
    , m_dampingRatio(def->dampingRatio)
    , m_bias(0.0f)
    , m_localAnchorA(def->localAnchorA)
    , m_localAnchorB(def->localAnchorB)
    , m_referenceAngle(def->referenceAngle)
    , m_gamma(0.0f)
    , m_impulse(0.0f, 0.0f, 0.0f)
{
}

b2Vec2 b2WeldJoint::GetAnchorA() const { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
b2Vec2 b2WeldJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
b2Vec2 b2WeldJoint::GetReactionForce(float inv_dt) const { return inv_dt * b2Vec2(m_impulse.x, m_impulse.y); }
float b2WeldJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_impulse.z; }

void b2WeldJoint::InitVelocityConstraints(const b2SolverData& data)
{
    ReadSolverBodies(m_indexA, m_indexB, m_localCenterA, m_localCenterB, m_invMassA, m_invMassB, m_invIA, m_invIB);

    const float aA = data.positions[m_indexA].a;
    auto [vA, wA] = data.velocities[m_indexA];
    const float aB = data.positions[m_indexB].a;
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Rot qA(aA), qB(aB);
    // Arms from the centres of mass in world axes; the velocity pass reuses them without turning
    // them again.
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const b2Mat33 K = b2PointAngleMass(m_rA, m_rB, mA, mB, iA, iB);

    if (m_frequencyHz > 0.0f)
    {
        // The angle becomes a spring; the point stays rigid.
        K.GetInverse22(&m_mass);

        float invM = iA + iB;
        const float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        const float C = aB - aA - m_referenceAngle;
        const float omega = 2.0f * b2_pi * m_frequencyHz;
        // Damping and stiffness are scaled by the effective inertia, so the same frequency and
        // damping ratio give the same motion for light and heavy bodies.
        const float d = 2.0f * m * m_dampingRatio * omega;
        const float k = m * omega * omega;
        const float h = data.step.dt;
        // Turns the spring into a softened constraint, evaluated at the end of the step so that
        // stiff springs stay stable. With an inverse inertia of 1, d = 4, k = 10 and h = 0.1,
        // gamma is 1 / (0.1 * 5) = 2. An angle error of 0.1 then gives a bias of 0.1 * 0.1 * 10 *
        // 2 = 0.2.
        m_gamma = h * (d + h * k);
        m_gamma = m_gamma != 0.0f ? 1.0f / m_gamma : 0.0f;
        m_bias = C * h * k * m_gamma;

        invM += m_gamma;
        // The softness joins the inverse inertia: with the figures above the mass is 1 / (1 + 2),
        // about 0.33. If neither body can turn, m, d, k and gamma are all 0, and so is this.
        m_mass.ez.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    }
    else if (K.ez.z == 0.0f)
    {
        // Neither body turns: the point alone.
        K.GetInverse22(&m_mass);
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }
    else
    {
        // With both gamma and bias at zero nothing gives way: the velocity pass drives the
        // relative speed of point and angle to zero.
        K.GetSymInverse33(&m_mass);
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // Rescales the stored impulses to the new step length, since they are force or torque
        // times time.
        m_impulse *= data.step.dtRatio;
        const b2Vec2 P(m_impulse.x, m_impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + m_impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + m_impulse.z);
    }
    else
    {
        m_impulse.SetZero();
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

void b2WeldJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    if (m_frequencyHz > 0.0f)
    {
        const float Cdot2 = wB - wA;
        // The gamma term feeds the accumulated impulse back, so the spring yields in proportion to
        // the torque it already carries. From rest, with a mass of 1/3 and a bias of 0.2, the
        // first impulse is about -0.067, which turns B back towards the reference angle.
        const float impulse2 = -m_mass.ez.z * (Cdot2 + m_bias + m_gamma * m_impulse.z);
        m_impulse.z += impulse2;
        wA -= iA * impulse2;
        wB += iB * impulse2;

        // Computed after the spring has changed the angular speeds, so the rigid point has the
        // last word in each iteration.
        const b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        const b2Vec2 impulse1 = -1.0f * b2Mul22(m_mass, Cdot1);
        m_impulse.x += impulse1.x;
        m_impulse.y += impulse1.y;

        const b2Vec2 P = impulse1;
        vA -= mA * P;
        wA -= iA * b2Cross(m_rA, P);
        vB += mB * P;
        wB += iB * b2Cross(m_rB, P);
    }
    else
    {
        const b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        const float Cdot2 = wB - wA;
        const b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);
        // m_mass already holds the inverse here, so this is a multiplication and not a solve.
        // Point and angle are handled together because each impulse disturbs the other.
        const b2Vec3 impulse = -1.0f * b2Mul(m_mass, Cdot);
        m_impulse += impulse;

        const b2Vec2 P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + impulse.z);
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

bool b2WeldJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    // Built again from the present angles, because the bodies have moved since the set-up; m_mass
    // belongs to the velocity pass.
    const b2Mat33 K = b2PointAngleMass(rA, rB, mA, mB, iA, iB);

    float positionError, angularError;
    if (m_frequencyHz > 0.0f)
    {
        // The spring owns the angle: only the point is corrected.
        const b2Vec2 C1 = cB + rB - cA - rA;
        positionError = C1.Length();
        // Reported as zero so that the spring's deflection does not keep the solver from
        // finishing.
        angularError = 0.0f;

        const b2Vec2 P = -1.0f * K.Solve22(C1);
        cA -= mA * P;
        aA -= iA * b2Cross(rA, P);
        cB += mB * P;
        aB += iB * b2Cross(rB, P);
    }
    else
    {
        const b2Vec2 C1 = cB + rB - cA - rA;
        const float C2 = aB - aA - m_referenceAngle;
        positionError = C1.Length();
        angularError = std::fabs(C2);

        b2Vec3 impulse;
        if (K.ez.z > 0.0f)
        {
            impulse = -1.0f * K.Solve33(b2Vec3(C1.x, C1.y, C2));
        }
        else
        {
            // With no rotation possible the 3x3 matrix has no inverse, so only the point is solved
            // and the angular part is zero. An angle error then remains and still counts in the
            // result.
            const b2Vec2 impulse2 = -1.0f * K.Solve22(C1);
            impulse.Set(impulse2.x, impulse2.y, 0.0f);
        }

        const b2Vec2 P(impulse.x, impulse.y);
        cA -= mA * P;
        aA -= iA * (b2Cross(rA, P) + impulse.z);
        cB += mB * P;
        aB += iB * (b2Cross(rB, P) + impulse.z);
    }

    data.positions[m_indexA] = {cA, aA};
    data.positions[m_indexB] = {cB, aB};
    // Judged on the errors found before this call's correction.
    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}

// Prints source code that recreates the joint, spring settings included. The type is not printed,
// since the definition's constructor sets it.
void b2WeldJoint::Dump()
{
    b2Log("  b2WeldJointDef jd;\n");
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
    b2Log("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", double(m_localAnchorA.x), double(m_localAnchorA.y));
    b2Log("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", double(m_localAnchorB.x), double(m_localAnchorB.y));
    b2Log("  jd.referenceAngle = %.15lef;\n", double(m_referenceAngle));
    b2Log("  jd.frequencyHz = %.15lef;\n", double(m_frequencyHz));
    b2Log("  jd.dampingRatio = %.15lef;\n", double(m_dampingRatio));
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
} // namespace morix

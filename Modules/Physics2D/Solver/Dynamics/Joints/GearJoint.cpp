/*
 * Holds a weighted sum of two joint coordinates constant by acting on four bodies at once: A and C
 * from the first joint, B and D from the second. The constructor measures both coordinates and
 * freezes their sum as the target. Each solve starts with InitVelocityConstraints, which caches
 * indices, masses and the Jacobian. The velocity iterations reuse all of these, while the position
 * pass rebuilds the Jacobian but still needs the cached indices and masses. m_impulse carries over
 * between solves as the warm start.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/GearJoint.h"

#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/PrismaticJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/RevoluteJoint.h"

namespace morix
{
namespace
{
bool IsGearable(const b2Joint* joint)
{
    return joint != nullptr && (joint->m_type == e_revoluteJoint || joint->m_type == e_prismaticJoint);
}

// One side of the gear: the coupled joint's anchors, axis and reference angle, and its
// coordinate (angle or translation) with the bodies where they stand.
struct GearSide
{
    b2Vec2 localAnchorGear, localAnchorOther, localAxis;
    float referenceAngle;
    float coordinate;
};

// The gear body is the joint's body B and the other one its body A. Whatever isn't revolute is
// read as prismatic, so the joint must have passed IsGearable first.
GearSide ReadSide(b2Joint* joint)
{
    GearSide side{};
    b2Body* gearBody = joint->m_bodyB;
    b2Body* other = joint->m_bodyA;
    const b2Transform xfGear = gearBody->GetTransform();
    const b2Transform xfOther = other->GetTransform();
    const float aGear = gearBody->m_sweep.a;
    const float aOther = other->m_sweep.a;
    if (joint->m_type == e_revoluteJoint)
    {
        const b2RevoluteJoint* revolute = static_cast<const b2RevoluteJoint*>(joint);
        side.localAnchorOther = revolute->m_localAnchorA;
        side.localAnchorGear = revolute->m_localAnchorB;
        side.referenceAngle = revolute->m_referenceAngle;
        side.localAxis.SetZero();
        // The angle isn't wrapped, so whole turns count; wrapping it would make the gear's sum
        // jump.
        side.coordinate = aGear - aOther - side.referenceAngle;
    }
    else
    {
        const b2PrismaticJoint* prismatic = static_cast<const b2PrismaticJoint*>(joint);
        side.localAnchorOther = prismatic->m_localAnchorA;
        side.localAnchorGear = prismatic->m_localAnchorB;
        side.referenceAngle = prismatic->m_referenceAngle;
        side.localAxis = prismatic->m_localXAxisA;
        const b2Vec2 pOther = side.localAnchorOther;
        // Brings the gear body's anchor into the other body's frame. With the other body unrotated
        // at the origin, both anchors zero, the gear body at (3, 1) and axis (1, 0), the
        // coordinate is 3; the offset across the axis drops out.
        const b2Vec2 pGear = b2MulT(xfOther.q, b2Mul(xfGear.q, side.localAnchorGear) + (xfGear.p - xfOther.p));
        side.coordinate = b2Dot(pGear - pOther, side.localAxis);
    }
    return side;
}
} // namespace

// Reads def unchecked, as Create has ruled out null. The constructor dereferences both joints, so
// this must hold before it runs.
bool b2GearJoint::CanCouple(const b2GearJointDef* def) { return IsGearable(def->joint1) && IsGearable(def->joint2); }

b2GearJoint::b2GearJoint(const b2GearJointDef* def)
    : b2Joint(def)
    , m_joint1(def->joint1)
    , m_joint2(def->joint2)
    , m_typeA(def->joint1->m_type)
    , m_typeB(def->joint2->m_type)
    , m_bodyC(def->joint1->m_bodyA)
    , m_bodyD(def->joint2->m_bodyA)
    , m_ratio(def->ratio)
    , m_impulse(0.0f)
{
    // Replaces the body the base constructor copied from the def; the equations expect A to be the
    // body that joint1 measures against C.
    m_bodyA = m_joint1->m_bodyB;
    const GearSide side1 = ReadSide(m_joint1);
    m_localAnchorC = side1.localAnchorOther;
    m_localAnchorA = side1.localAnchorGear;
    m_referenceAngleA = side1.referenceAngle;
    m_localAxisC = side1.localAxis;

    m_bodyB = m_joint2->m_bodyB;
    const GearSide side2 = ReadSide(m_joint2);
    m_localAnchorD = side2.localAnchorOther;
    m_localAnchorB = side2.localAnchorGear;
    m_referenceAngleB = side2.referenceAngle;
    m_localAxisD = side2.localAxis;

    // Coordinates 0.5 and 0.25 with ratio 2 give a constant of 1.0.
    m_constant = side1.coordinate + m_ratio * side2.coordinate;
}

b2Vec2 b2GearJoint::GetAnchorA() const { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
b2Vec2 b2GearJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
b2Vec2 b2GearJoint::GetReactionForce(float inv_dt) const { return (inv_dt * m_impulse) * m_JvAC; }
float b2GearJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_impulse * m_JwA; }

void b2GearJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Island indices hold only for the current solve; C and D need slots in the solver arrays too.
    m_indexA = m_bodyA->m_islandIndex;
    m_indexB = m_bodyB->m_islandIndex;
    m_indexC = m_bodyC->m_islandIndex;
    m_indexD = m_bodyD->m_islandIndex;
    m_lcA = m_bodyA->m_sweep.localCenter;
    m_lcB = m_bodyB->m_sweep.localCenter;
    m_lcC = m_bodyC->m_sweep.localCenter;
    m_lcD = m_bodyD->m_sweep.localCenter;
    m_mA = m_bodyA->m_invMass;
    m_mB = m_bodyB->m_invMass;
    m_mC = m_bodyC->m_invMass;
    m_mD = m_bodyD->m_invMass;
    m_iA = m_bodyA->m_invI;
    m_iB = m_bodyB->m_invI;
    m_iC = m_bodyC->m_invI;
    m_iD = m_bodyD->m_invI;

    const float aA = data.positions[m_indexA].a;
    // These bindings are copies, so the changed velocities must be written back at the end.
    auto [vA, wA] = data.velocities[m_indexA];
    const float aB = data.positions[m_indexB].a;
    auto [vB, wB] = data.velocities[m_indexB];
    const float aC = data.positions[m_indexC].a;
    auto [vC, wC] = data.velocities[m_indexC];
    const float aD = data.positions[m_indexD].a;
    auto [vD, wD] = data.velocities[m_indexD];

    const b2Rot qA(aA), qB(aB), qC(aC), qD(aD);

    m_mass = 0.0f;
    if (m_typeA == e_revoluteJoint)
    {
        m_JvAC.SetZero();
        m_JwA = 1.0f;
        m_JwC = 1.0f;
        m_mass += m_iA + m_iC;
    }
    else
    {
        const b2Vec2 u = b2Mul(qC, m_localAxisC);
        const b2Vec2 rC = b2Mul(qC, m_localAnchorC - m_lcC);
        const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_lcA);
        m_JvAC = u;
        m_JwC = b2Cross(rC, u);
        // The anchor's speed along the axis per unit of spin. With rA = (0, 2) and u = (1, 0) it
        // is -2: turning A counterclockwise carries its anchor towards -x.
        m_JwA = b2Cross(rA, u);
        m_mass += m_mC + m_mA + m_iC * m_JwC * m_JwC + m_iA * m_JwA * m_JwA;
    }

    if (m_typeB == e_revoluteJoint)
    {
        m_JvBD.SetZero();
        m_JwB = m_ratio;
        m_JwD = m_ratio;
        m_mass += m_ratio * m_ratio * (m_iB + m_iD);
    }
    else
    {
        const b2Vec2 u = b2Mul(qD, m_localAxisD);
        const b2Vec2 rD = b2Mul(qD, m_localAnchorD - m_lcD);
        const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_lcB);
        m_JvBD = m_ratio * u;
        m_JwD = m_ratio * b2Cross(rD, u);
        m_JwB = m_ratio * b2Cross(rB, u);
        // Only the linear terms need the squared ratio here, as m_JwD and m_JwB already contain
        // it.
        m_mass += m_ratio * m_ratio * (m_mD + m_mB) + m_iD * m_JwD * m_JwD + m_iB * m_JwB * m_JwB;
    }

    // Zero when no body can respond, which makes the impulses zero instead of dividing by zero.
    // Two revolute joints with ratio 2 and all inverse inertias 1 sum to 2 + 4 * 2 = 10, so m_mass
    // is 0.1.
    m_mass = m_mass > 0.0f ? 1.0f / m_mass : 0.0f;

    // The stored impulse carries over as it is, even when the step length changed.
    if (data.step.warmStarting)
    {
        vA += (m_mA * m_impulse) * m_JvAC;
        wA += m_iA * m_impulse * m_JwA;
        vB += (m_mB * m_impulse) * m_JvBD;
        wB += m_iB * m_impulse * m_JwB;
        vC -= (m_mC * m_impulse) * m_JvAC;
        wC -= m_iC * m_impulse * m_JwC;
        vD -= (m_mD * m_impulse) * m_JvBD;
        wD -= m_iD * m_impulse * m_JwD;
    }
    else
    {
        m_impulse = 0.0f;
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
    data.velocities[m_indexC] = {vC, wC};
    data.velocities[m_indexD] = {vD, wD};
}

void b2GearJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];
    auto [vC, wC] = data.velocities[m_indexC];
    auto [vD, wD] = data.velocities[m_indexD];

    float Cdot = b2Dot(m_JvAC, vA - vC) + b2Dot(m_JvBD, vB - vD);
    Cdot += (m_JwA * wA - m_JwC * wC) + (m_JwB * wB - m_JwD * wD);
    // The gear is an equality, so the impulse may have either sign and isn't clamped. With that
    // mass of 0.1 and only wA = 1 moving, the impulse is -0.1: wA becomes 0.9, wC 0.1, wB -0.2 and
    // wD 0.2, and the new Cdot is 0.8 - 0.8 = 0.
    const float impulse = -m_mass * Cdot;
    m_impulse += impulse;

    vA += (m_mA * impulse) * m_JvAC;
    wA += m_iA * impulse * m_JwA;
    vB += (m_mB * impulse) * m_JvBD;
    wB += m_iB * impulse * m_JwB;
    vC -= (m_mC * impulse) * m_JvAC;
    wC -= m_iC * impulse * m_JwC;
    vD -= (m_mD * impulse) * m_JvBD;
    wD -= m_iD * impulse * m_JwD;

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
    data.velocities[m_indexC] = {vC, wC};
    data.velocities[m_indexD] = {vD, wD};
}

// Works on local Jacobian terms, because positions shift between passes and GetReactionForce and
// GetReactionTorque still read the members from the velocity solve.
bool b2GearJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];
    auto [cC, aC] = data.positions[m_indexC];
    auto [cD, aD] = data.positions[m_indexD];

    const b2Rot qA(aA), qB(aB), qC(aC), qD(aD);

    b2Vec2 JvAC, JvBD;
    float JwA, JwB, JwC, JwD;
    float mass = 0.0f;
    float coordinateA, coordinateB;

    if (m_typeA == e_revoluteJoint)
    {
        JvAC.SetZero();
        JwA = 1.0f;
        JwC = 1.0f;
        mass += m_iA + m_iC;
        coordinateA = aA - aC - m_referenceAngleA;
    }
    else
    {
        const b2Vec2 u = b2Mul(qC, m_localAxisC);
        const b2Vec2 rC = b2Mul(qC, m_localAnchorC - m_lcC);
        const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_lcA);
        JvAC = u;
        JwC = b2Cross(rC, u);
        JwA = b2Cross(rA, u);
        mass += m_mC + m_mA + m_iC * JwC * JwC + m_iA * JwA * JwA;

        const b2Vec2 pC = m_localAnchorC - m_lcC;
        // The arms start at the centres of mass, yet the result equals ReadSide's coordinate,
        // since C's centre offset is in both pA and pC and cancels. The two must agree, or the
        // gear would settle on a different sum than m_constant.
        const b2Vec2 pA = b2MulT(qC, rA + (cA - cC));
        coordinateA = b2Dot(pA - pC, m_localAxisC);
    }

    if (m_typeB == e_revoluteJoint)
    {
        JvBD.SetZero();
        JwB = m_ratio;
        JwD = m_ratio;
        mass += m_ratio * m_ratio * (m_iB + m_iD);
        coordinateB = aB - aD - m_referenceAngleB;
    }
    else
    {
        const b2Vec2 u = b2Mul(qD, m_localAxisD);
        const b2Vec2 rD = b2Mul(qD, m_localAnchorD - m_lcD);
        const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_lcB);
        JvBD = m_ratio * u;
        JwD = m_ratio * b2Cross(rD, u);
        JwB = m_ratio * b2Cross(rB, u);
        mass += m_ratio * m_ratio * (m_mD + m_mB) + m_iD * JwD * JwD + m_iB * JwB * JwB;

        const b2Vec2 pD = m_localAnchorD - m_lcD;
        const b2Vec2 pB = b2MulT(qD, rB + (cB - cD));
        coordinateB = b2Dot(pB - pD, m_localAxisD);
    }

    // With the same two revolute joints and a constant of 1.0, angles 0.5 and 0.35 give C = 0.2
    // and an impulse of -0.02. The first angle falls by 0.04 and the second by 0.08, so the sum
    // returns to 0.46 + 2 * 0.27 = 1.0.
    const float C = (coordinateA + m_ratio * coordinateB) - m_constant;
    const float impulse = mass > 0.0f ? -C / mass : 0.0f;

    cA += m_mA * impulse * JvAC;
    aA += m_iA * impulse * JwA;
    cB += m_mB * impulse * JvBD;
    aB += m_iB * impulse * JwB;
    cC -= m_mC * impulse * JvAC;
    aC -= m_iC * impulse * JwC;
    cD -= m_mD * impulse * JvBD;
    aD -= m_iD * impulse * JwD;

    data.positions[m_indexA] = {cA, aA};
    data.positions[m_indexB] = {cB, aB};
    data.positions[m_indexC] = {cC, aC};
    data.positions[m_indexD] = {cD, aD};
    return true;
}

// The printed code looks joints 1 and 2 up by index, so it has to create them before this one.
void b2GearJoint::Dump()
{
    b2Log("  b2GearJointDef jd;\n");
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
    b2Log("  jd.joint1 = joints[%d];\n", m_joint1->m_index);
    b2Log("  jd.joint2 = joints[%d];\n", m_joint2->m_index);
    // The f after %.15le is literal text: 1.0 prints as 1.000000000000000e+00f, a float constant.
    b2Log("  jd.ratio = %.15lef;\n", double(m_ratio));
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
} // namespace morix

/*
 * Solves up to three constraint rows between two bodies: no motion across the axis, no relative
 * turning, and the translation limit when one is reached; the motor is a separate row with its own
 * impulse. InitVelocityConstraints caches the axes, lever arms and matrix for the step, picks the
 * limit state and applies the impulses kept from the last step. SolveVelocityConstraints iterates
 * on that cache, while SolvePositionConstraints rebuilds the geometry from the current positions
 * and shares only the indices, local centres and inverse masses. Both therefore need
 * InitVelocityConstraints to have run first.
 */
#include "Modules/Physics2D/Solver/Dynamics/Joints/PrismaticJoint.h"

#include <cassert>
#include <cmath>

#include "Modules/Physics2D/Solver/Dynamics/Body.h"

namespace morix
{
// The present pose becomes the joint's zero: both local anchors come from the same world point, so
// the translation starts at 0, and the present angle difference is the one the joint keeps. Place
// both bodies before calling it. The limit and motor settings are left as they are.
void b2PrismaticJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = a;
    bodyB = b;
    localAnchorA = b2MulT(a->GetTransform(), anchor);
    localAnchorB = b2MulT(b->GetTransform(), anchor);
    localAxisA = b2MulT(a->GetTransform().q, axis);
    referenceAngle = b->GetAngle() - a->GetAngle();
}

b2PrismaticJoint::b2PrismaticJoint(const b2PrismaticJointDef* def)
    : b2Joint(def)
    , m_localAnchorA(def->localAnchorA)
    , m_localAnchorB(def->localAnchorB)
    , m_localXAxisA(def->localAxisA)
    , m_referenceAngle(def->referenceAngle)
    , m_impulse(0.0f, 0.0f, 0.0f)
    , m_motorImpulse(0.0f)
    , m_lowerTranslation(def->lowerTranslation)
    , m_upperTranslation(def->upperTranslation)
    , m_maxMotorForce(def->maxMotorForce)
    , m_motorSpeed(def->motorSpeed)
    , m_enableLimit(def->enableLimit)
    , m_enableMotor(def->enableMotor)
    , m_limitState(e_inactiveLimit)
    , m_axis(0.0f, 0.0f)
    , m_perp(0.0f, 0.0f)
    , m_motorMass(0.0f)
{
    // The slider component passes its limits ordered.
    assert(def->lowerTranslation <= def->upperTranslation);
    // A zero axis stays zero and constrains nothing along or across it.
    m_localXAxisA.Normalize();
    // The axis turned a quarter counterclockwise, so (1, 0) gives (0, 1). It has to follow the
    // normalisation, or errors across the axis would be scaled by the axis length.
    m_localYAxisA = b2Cross(1.0f, m_localXAxisA);
}

b2Vec2 b2PrismaticJoint::GetAnchorA() const { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
b2Vec2 b2PrismaticJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
b2Vec2 b2PrismaticJoint::GetReactionForce(float inv_dt) const
{
    // The impulse acting on body B divided by the step: with inv_dt 60, an impulse of 2 reads as a
    // force of 120. The directions are those cached by the last InitVelocityConstraints, so inv_dt
    // should belong to that same step.
    return inv_dt * (m_impulse.x * m_perp + (m_motorImpulse + m_impulse.z) * m_axis);
}
float b2PrismaticJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_impulse.y; }

// Signed distance from anchor A to anchor B along A's axis. With the world axis (1, 0) and anchors
// at (1, 0) and (4, 2) it is 3; the offset of 2 across the axis drops out.
float b2PrismaticJoint::GetJointTranslation() const
{
    const b2Vec2 pA = GetAnchorA();
    const b2Vec2 pB = GetAnchorB();
    const b2Vec2 axis = b2Mul(m_bodyA->GetTransform().q, m_localXAxisA);
    return b2Dot(pB - pA, axis);
}

// The time derivative of the joint translation, read from the bodies themselves and not from the
// joint's solver cache. By the product rule it has two parts: the anchor offset against the
// turning of the axis with body A, and the relative velocity of the two anchor points along the
// axis.
float b2PrismaticJoint::GetJointSpeed() const
{
    const b2Body* bA = m_bodyA;
    const b2Body* bB = m_bodyB;
    const b2Vec2 rA = b2Mul(bA->GetTransform().q, m_localAnchorA - bA->m_sweep.localCenter);
    const b2Vec2 rB = b2Mul(bB->GetTransform().q, m_localAnchorB - bB->m_sweep.localCenter);
    const b2Vec2 p1 = bA->m_sweep.c + rA;
    const b2Vec2 p2 = bB->m_sweep.c + rB;
    const b2Vec2 d = p2 - p1;
    const b2Vec2 axis = b2Mul(bA->GetTransform().q, m_localXAxisA);
    const b2Vec2 vA = bA->m_linearVelocity, vB = bB->m_linearVelocity;
    const float wA = bA->m_angularVelocity, wB = bB->m_angularVelocity;
    return b2Dot(d, b2Cross(wA, axis)) + b2Dot(axis, vB + b2Cross(wB, rB) - vA - b2Cross(wA, rA));
}

void b2PrismaticJoint::EnableLimit(bool flag)
{
    // Setting the same value again neither wakes the bodies nor throws away the limit impulse kept
    // for warm starting.
    if (flag == m_enableLimit)
        return;
    WakeBodies();
    m_enableLimit = flag;
    // The kept impulse belongs to the old limit setting; carried over, it would push the bodies in
    // the next step without a cause.
    m_impulse.z = 0.0f;
}

void b2PrismaticJoint::SetLimits(float lower, float upper)
{
    // Checked only in builds with assertions. The solver tests the lower limit first and relies on
    // this order.
    assert(lower <= upper);
    if (lower == m_lowerTranslation && upper == m_upperTranslation)
        return;
    WakeBodies();
    m_lowerTranslation = lower;
    m_upperTranslation = upper;
    m_impulse.z = 0.0f;
}

// Unlike EnableLimit, this calls WakeBodies even when the flag doesn't change. The motor impulse
// isn't cleared here; the next InitVelocityConstraints drops it when the motor is off.
void b2PrismaticJoint::EnableMotor(bool flag)
{
    WakeBodies();
    m_enableMotor = flag;
}

void b2PrismaticJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2PrismaticJoint::SetMaxMotorForce(float force)
{
    WakeBodies();
    m_maxMotorForce = force;
}

void b2PrismaticJoint::InitVelocityConstraints(const b2SolverData& data)
{
    ReadSolverBodies(m_indexA, m_indexB, m_localCenterA, m_localCenterB, m_invMassA, m_invMassB, m_invIA, m_invIB);

    const auto [cA, aA] = data.positions[m_indexA];
    auto [vA, wA] = data.velocities[m_indexA];
    const auto [cB, aB] = data.positions[m_indexB];
    auto [vB, wB] = data.velocities[m_indexB];

    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    // From anchor A to anchor B, computed from the solver's centres and angles, which can differ
    // from the body transforms during a step.
    const b2Vec2 d = (cB - cA) + rB - rA;
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    m_axis = b2Mul(qA, m_localXAxisA);
    // Lever arms of an impulse along the axis. Body A's arm reaches to anchor B (d + rA), not to
    // its own anchor, because both bodies take the impulse on the same line; otherwise the pair
    // would gain spin once the anchors are apart.
    m_a1 = b2Cross(d + rA, m_axis);
    m_a2 = b2Cross(rB, m_axis);
    m_motorMass = mA + mB + iA * m_a1 * m_a1 + iB * m_a2 * m_a2;
    // Stays 0 when neither body can respond, which makes the motor impulse 0 as well.
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    m_perp = b2Mul(qA, m_localYAxisA);
    m_s1 = b2Cross(d + rA, m_perp);
    m_s2 = b2Cross(rB, m_perp);
    // Effective mass matrix, with the rows in the order of m_impulse: x across the axis, y the
    // relative angle, z along the axis for the limit. It is symmetric, so six values fill it. The
    // third row is filled even when no limit is active; Solve22 then uses just the upper left 2x2
    // block.
    const float k11 = mA + mB + iA * m_s1 * m_s1 + iB * m_s2 * m_s2;
    const float k12 = iA * m_s1 + iB * m_s2;
    const float k13 = iA * m_s1 * m_a1 + iB * m_s2 * m_a2;
    float k22 = iA + iB;
    // Both bodies of fixed rotation: the angle row is solved against a unit mass.
    if (k22 == 0.0f)
        k22 = 1.0f;
    const float k23 = iA * m_a1 + iB * m_a2;
    const float k33 = mA + mB + iA * m_a1 * m_a1 + iB * m_a2 * m_a2;
    m_K.ex.Set(k11, k12, k13);
    m_K.ey.Set(k12, k22, k23);
    m_K.ez.Set(k13, k23, k33);

    if (m_enableLimit)
    {
        const float translation = b2Dot(m_axis, d);
        // Limits this close together act as a lock: the axial row is solved in both directions
        // instead of switching between the two limits.
        if (std::fabs(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (translation <= m_lowerTranslation)
        {
            // The impulse is kept as long as the same limit holds, and cleared on a change: at the
            // lower limit it is never negative and at the upper one never positive, so the old
            // value would pull the wrong way.
            if (m_limitState != e_atLowerLimit)
            {
                m_limitState = e_atLowerLimit;
                m_impulse.z = 0.0f;
            }
        }
        else if (translation >= m_upperTranslation)
        {
            if (m_limitState != e_atUpperLimit)
            {
                m_limitState = e_atUpperLimit;
                m_impulse.z = 0.0f;
            }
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
        m_impulse.z = 0.0f;
    }

    if (!m_enableMotor)
        m_motorImpulse = 0.0f;

    if (data.step.warmStarting)
    {
        // Rescales the impulses to the new step length so that they stand for the same force: if
        // the step doubles, an impulse of 3 becomes 6.
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        const float axial = m_motorImpulse + m_impulse.z;
        const b2Vec2 P = m_impulse.x * m_perp + axial * m_axis;
        const float LA = m_impulse.x * m_s1 + m_impulse.y + axial * m_a1;
        const float LB = m_impulse.x * m_s2 + m_impulse.y + axial * m_a2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        // The accumulated impulses are clamped as totals later, so without warm starting each step
        // has to begin at zero.
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

void b2PrismaticJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA] = data.velocities[m_indexA];
    auto [vB, wB] = data.velocities[m_indexB];
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    // The motor goes before the other rows, so that they correct whatever it disturbs. Between
    // equal limits the bodies can't slide, and the motor is left out.
    if (m_enableMotor && m_limitState != e_equalLimits)
    {
        const float Cdot = b2Dot(m_axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        float impulse = m_motorMass * (m_motorSpeed - Cdot);
        const float oldImpulse = m_motorImpulse;
        // A negative maximum counts as no force.
        const float maxImpulse = data.step.dt * b2Max(m_maxMotorForce, 0.0f);
        // Clamps the running total and applies just the difference. With a maximum force of 600
        // and a step of 1/60 the total may reach 10: at 8, a further 5 gives 10, and 2 is applied.
        // A later iteration can thus take back what an earlier one gave too much.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        const b2Vec2 P = impulse * m_axis;
        vA -= mA * P;
        wA -= iA * impulse * m_a1;
        vB += mB * P;
        wB += iB * impulse * m_a2;
    }

    // Relative speed across the axis and relative spin; both are driven to zero. Computed after
    // the motor, so that its effect is included.
    const b2Vec2 Cdot1(b2Dot(m_perp, vB - vA) + m_s2 * wB - m_s1 * wA, wB - wA);

    if (m_enableLimit && m_limitState != e_inactiveLimit)
    {
        const float Cdot2 = b2Dot(m_axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        const b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);
        const b2Vec3 f1 = m_impulse;
        // All three rows are solved together first, as though the limit could both push and pull.
        // The clamps below then let the lower limit push B forward along the axis and the upper
        // one push it back, nothing else; equal limits stay unclamped.
        m_impulse += m_K.Solve33(-Cdot);
        if (m_limitState == e_atLowerLimit)
            m_impulse.z = b2Max(m_impulse.z, 0.0f);
        else if (m_limitState == e_atUpperLimit)
            m_impulse.z = b2Min(m_impulse.z, 0.0f);

        // Once the axial impulse is clamped, the other two no longer fit it, so they are solved
        // again with the axial change held fixed. If z was 2 and the solve made it -1, the clamp
        // gives 0 and the change used here is -2. Solve22 returns a change too, hence the old x
        // and y are added back.
        const b2Vec2 b = -Cdot1 - (m_impulse.z - f1.z) * b2Vec2(m_K.ez.x, m_K.ez.y);
        const b2Vec2 f2r = m_K.Solve22(b) + b2Vec2(f1.x, f1.y);
        m_impulse.x = f2r.x;
        m_impulse.y = f2r.y;
        // The velocities already contain f1, so only the difference is applied.
        const b2Vec3 df = m_impulse - f1;

        const b2Vec2 P = df.x * m_perp + df.z * m_axis;
        const float LA = df.x * m_s1 + df.y + df.z * m_a1;
        const float LB = df.x * m_s2 + df.y + df.z * m_a2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        const b2Vec2 df = m_K.Solve22(-Cdot1);
        m_impulse.x += df.x;
        m_impulse.y += df.y;
        const b2Vec2 P = df.x * m_perp;
        const float LA = df.x * m_s1 + df.y;
        const float LB = df.x * m_s2 + df.y;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    data.velocities[m_indexA] = {vA, wA};
    data.velocities[m_indexB] = {vB, wB};
}

bool b2PrismaticJoint::SolvePositionConstraints(const b2SolverData& data)
{
    // Works on positions and leaves velocities alone. The arms and axes are computed anew, since
    // each iteration moves the bodies and the values cached for the velocity solver no longer
    // match.
    auto [cA, aA] = data.positions[m_indexA];
    auto [cB, aB] = data.positions[m_indexB];

    const b2Rot qA(aA), qB(aB);
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    const b2Vec2 d = cB + rB - cA - rA;

    const b2Vec2 axis = b2Mul(qA, m_localXAxisA);
    const float a1 = b2Cross(d + rA, axis);
    const float a2 = b2Cross(rB, axis);
    const b2Vec2 perp = b2Mul(qA, m_localYAxisA);
    const float s1 = b2Cross(d + rA, perp);
    const float s2 = b2Cross(rB, perp);

    // Offset across the axis, and the deviation from the reference angle.
    const b2Vec2 C1(b2Dot(perp, d), aB - aA - m_referenceAngle);
    float linearError = std::fabs(C1.x);
    const float angularError = std::fabs(C1.y);

    bool active = false;
    float C2 = 0.0f;
    // The tuning value is read here, so that a change takes effect at the next iteration.
    if (m_enableLimit)
    {
        const float translation = b2Dot(axis, d);
        if (std::fabs(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
        {
            // Capped in both directions, so that a large error is spread over several iterations
            // instead of causing a jump. The reported error is the uncapped one.
            C2 = b2Clamp(translation - m_lowerTranslation, -b2_maxLinearCorrection, b2_maxLinearCorrection);
            linearError = b2Max(linearError, std::fabs(translation - m_lowerTranslation));
            active = true;
        }
        else if (translation <= m_lowerTranslation)
        {
            // Corrects to one slop short of the limit: 3 slops below it gives a C2 of -2 slops,
            // and anything within one slop gives 0. The small overlap left keeps the limit active
            // instead of letting it flicker on and off. The error below counts the full distance,
            // and that tolerance of one slop is just what the final test accepts.
            C2 = b2Clamp(translation - m_lowerTranslation + b2_linearSlop, -b2_maxLinearCorrection, 0.0f);
            linearError = b2Max(linearError, m_lowerTranslation - translation);
            active = true;
        }
        else if (translation >= m_upperTranslation)
        {
            C2 = b2Clamp(translation - m_upperTranslation - b2_linearSlop, 0.0f, b2_maxLinearCorrection);
            linearError = b2Max(linearError, translation - m_upperTranslation);
            active = true;
        }
    }

    const float k11 = mA + mB + iA * s1 * s1 + iB * s2 * s2;
    const float k12 = iA * s1 + iB * s2;
    float k22 = iA + iB;
    if (k22 == 0.0f)
        k22 = 1.0f;

    b2Vec3 impulse;
    if (active)
    {
        const float k13 = iA * s1 * a1 + iB * s2 * a2;
        const float k23 = iA * a1 + iB * a2;
        const float k33 = mA + mB + iA * a1 * a1 + iB * a2 * a2;
        b2Mat33 K;
        K.ex.Set(k11, k12, k13);
        K.ey.Set(k12, k22, k23);
        K.ez.Set(k13, k23, k33);
        impulse = K.Solve33(-b2Vec3(C1.x, C1.y, C2));
    }
    else
    {
        b2Mat22 K;
        K.ex.Set(k11, k12);
        K.ey.Set(k12, k22);
        const b2Vec2 impulse1 = K.Solve(-C1);
        impulse.Set(impulse1.x, impulse1.y, 0.0f);
    }

    const b2Vec2 P = impulse.x * perp + impulse.z * axis;
    const float LA = impulse.x * s1 + impulse.y + impulse.z * a1;
    const float LB = impulse.x * s2 + impulse.y + impulse.z * a2;
    cA -= mA * P;
    aA -= iA * LA;
    cB += mB * P;
    aB += iB * LB;

    data.positions[m_indexA] = {cA, aA};
    data.positions[m_indexB] = {cB, aB};
    // The errors were measured before this correction, so a call that repairs a larger error still
    // returns false and the next one confirms it.
    return linearError <= b2_linearSlop && angularError <= b2_angularSlop;
}

void b2PrismaticJoint::Dump()
{
    // Writes the joint as C++ source. The format prints an exponent followed by a literal f, so
    // 0.5 becomes 5.000000000000000e-01f, a float constant. The body numbers are the bodies'
    // m_islandIndex, which must match the dumped bodies array at the time of the call.
    b2Log("  b2PrismaticJointDef jd;\n");
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
    b2Log("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", double(m_localAnchorA.x), double(m_localAnchorA.y));
    b2Log("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", double(m_localAnchorB.x), double(m_localAnchorB.y));
    b2Log("  jd.localAxisA.Set(%.15lef, %.15lef);\n", double(m_localXAxisA.x), double(m_localXAxisA.y));
    b2Log("  jd.referenceAngle = %.15lef;\n", double(m_referenceAngle));
    b2Log("  jd.enableLimit = bool(%d);\n", m_enableLimit ? 1 : 0);
    b2Log("  jd.lowerTranslation = %.15lef;\n", double(m_lowerTranslation));
    b2Log("  jd.upperTranslation = %.15lef;\n", double(m_upperTranslation));
    b2Log("  jd.enableMotor = bool(%d);\n", m_enableMotor ? 1 : 0);
    b2Log("  jd.motorSpeed = %.15lef;\n", double(m_motorSpeed));
    b2Log("  jd.maxMotorForce = %.15lef;\n", double(m_maxMotorForce));
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
} // namespace morix

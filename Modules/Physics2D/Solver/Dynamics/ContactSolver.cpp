/*
 * Resolves contact pairs by iterating on impulses over flat arrays of velocities and positions.
 * The constructor copies what it needs from contacts, bodies and manifolds into two parallel
 * constraint arrays; InitializeVelocityConstraints then derives lever arms, effective masses and
 * bounce speeds from the current poses, and must run before WarmStart or SolveVelocityConstraints.
 * Those two change the shared velocities, while the position passes change the shared poses and
 * re-derive the contact geometry from them. StoreImpulses finally writes the accumulated impulses
 * back to the manifolds, where a later solver can start from them.
 */
#include "Modules/Physics2D/Solver/Dynamics/ContactSolver.h"

#include "Modules/Physics2D/Solver/Common/StackAllocator.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

namespace morix
{
namespace
{
// Beyond this condition number the two points are too nearly parallel for the block solver.
constexpr float kMaxConditionNumber = 1000.0f;

// Poses are stored as centre of mass plus angle, while manifold points are relative to the body
// origin, so the origin is recovered here. With angle 0, centre (3, 2) and local centre (1, 0),
// the origin is (2, 2).
b2Transform TransformAt(const b2Vec2& center, float angle, const b2Vec2& localCenter)
{
    b2Transform xf;
    xf.q.Set(angle);
    xf.p = center - b2Mul(xf.q, localCenter);
    return xf;
}

// The normal, point and separation of point index of a position constraint at the two poses.
template<b2Manifold::Type Type>
void PositionPoint(const b2ContactPositionConstraint& pc, const b2Transform& xfA, const b2Transform& xfB, int32_t index, b2Vec2* normal,
                   b2Vec2* point, float* separation)
{
    // Whichever branch runs, the normal ends up pointing from A to B, because the caller pushes A
    // against it and B along it. A negative separation means overlap.
    if constexpr (Type == b2Manifold::e_circles)
    {
        // Circles have a single point, so index is not used. With centres 1.5 apart and radii of 1
        // each, the separation is 1.5 - 1 - 1 = -0.5.
        const b2Vec2 pointA = b2Mul(xfA, pc.localPoint);
        const b2Vec2 pointB = b2Mul(xfB, pc.localPoints[0]);
        b2Vec2 n = pointB - pointA;
        n.Normalize();
        *normal = n;
        *point = 0.5f * (pointA + pointB);
        *separation = b2Dot(pointB - pointA, n) - pc.radiusA - pc.radiusB;
    }
    else if constexpr (Type == b2Manifold::e_faceA)
    {
        *normal = b2Mul(xfA.q, pc.localNormal);
        const b2Vec2 planePoint = b2Mul(xfA, pc.localPoint);
        const b2Vec2 clipPoint = b2Mul(xfB, pc.localPoints[index]);
        *separation = b2Dot(clipPoint - planePoint, *normal) - pc.radiusA - pc.radiusB;
        *point = clipPoint;
    }
    else
    {
        *normal = b2Mul(xfB.q, pc.localNormal);
        // The reference face belongs to B here and the clip point to A. The separation has to be
        // measured along B's outward normal before the normal is flipped to run from A to B;
        // flipping first would reverse the sign of the distance.
        const b2Vec2 planePoint = b2Mul(xfB, pc.localPoint);
        const b2Vec2 clipPoint = b2Mul(xfA, pc.localPoints[index]);
        *separation = b2Dot(clipPoint - planePoint, *normal) - pc.radiusA - pc.radiusB;
        *point = clipPoint;
        *normal = -*normal;
    }
}

// The points of one position constraint of manifold type Type; the pass is compiled once per
// type and per kind of pass, so that neither the type nor the time-of-impact masses are decided
// again at every point.
template<b2Manifold::Type Type>
float SolveConstraintPoints(const b2ContactPositionConstraint& pc, b2Position* positions, float mA, float iA, float mB, float iB,
                            float baumgarte, float minSeparation)
{
    // The pose is worked on in locals and written back after the last point.
    b2Vec2 cA = positions[pc.indexA].c;
    float aA = positions[pc.indexA].a;
    b2Vec2 cB = positions[pc.indexB].c;
    float aB = positions[pc.indexB].a;

    for (int32_t j = 0; j < pc.pointCount; ++j)
    {
        // Rebuilt for each point, so that the second point is measured after the correction made
        // by the first instead of correcting the same overlap twice.
        const b2Transform xfA = TransformAt(cA, aA, pc.localCenterA);
        const b2Transform xfB = TransformAt(cB, aB, pc.localCenterB);
        b2Vec2 normal, point;
        float separation;
        PositionPoint<Type>(pc, xfA, xfB, j, &normal, &point, &separation);

        const b2Vec2 rA = point - cA;
        const b2Vec2 rB = point - cB;
        minSeparation = b2Min(minSeparation, separation);

        // Aims for a separation of minus one slop rather than zero, so resting contacts keep
        // touching. With a factor of 0.2 and a separation of -6 slops, C is 0.2 * -5 = -1 slop, if
        // the correction limit allows it. Anything shallower than one slop clamps to 0 and moves
        // nothing; the lower clamp stops a deep overlap from being thrown apart in one pass.
        const float C = b2Clamp(baumgarte * (separation + b2_linearSlop), -b2_maxLinearCorrection, 0.0f);
        const float rnA = b2Cross(rA, normal);
        const float rnB = b2Cross(rB, normal);
        // Inverse effective mass along the normal, including how easily each body turns about its
        // lever arm. It is 0 when neither body can move, and the test below then avoids a division
        // by zero.
        const float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
        const float impulse = K > 0.0f ? -C / K : 0.0f;
        const b2Vec2 P = impulse * normal;

        cA -= mA * P;
        aA -= iA * b2Cross(rA, P);
        cB += mB * P;
        aB += iB * b2Cross(rB, P);
    }

    // Written back before the next constraint is solved, so a constraint sharing one of these
    // bodies starts from the corrected pose.
    positions[pc.indexA].c = cA;
    positions[pc.indexA].a = aA;
    positions[pc.indexB].c = cB;
    positions[pc.indexB].a = aB;
    return minSeparation;
}

// One position pass; the event's two bodies alone carry mass when Toi is set.
template<bool Toi>
bool SolvePositions(const b2ContactPositionConstraint* constraints, int32_t count, b2Position* positions, float baumgarte,
                    int32_t toiIndexA, int32_t toiIndexB, float minAllowed)
{
    // Starting from 0 means the result is never positive, and an empty set of constraints reports
    // a separation of 0.
    float minSeparation = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2ContactPositionConstraint& pc = constraints[i];
        float mA = pc.invMassA, iA = pc.invIA;
        float mB = pc.invMassB, iB = pc.invIB;
        if constexpr (Toi)
        {
            // Zero inverse mass makes a body immovable for this pass. If the event concerns bodies
            // 3 and 4, a contact between 3 and 5 can still push 3 but leaves 5 in place. Only the
            // local copies are cleared; the constraint keeps its real masses.
            if (pc.indexA != toiIndexA && pc.indexA != toiIndexB)
            {
                mA = 0.0f;
                iA = 0.0f;
            }
            if (pc.indexB != toiIndexA && pc.indexB != toiIndexB)
            {
                mB = 0.0f;
                iB = 0.0f;
            }
        }
        switch (pc.type)
        {
            case b2Manifold::e_faceA:
                minSeparation = SolveConstraintPoints<b2Manifold::e_faceA>(pc, positions, mA, iA, mB, iB, baumgarte, minSeparation);
                break;
            case b2Manifold::e_faceB:
                minSeparation = SolveConstraintPoints<b2Manifold::e_faceB>(pc, positions, mA, iA, mB, iB, baumgarte, minSeparation);
                break;
            case b2Manifold::e_circles:
                minSeparation = SolveConstraintPoints<b2Manifold::e_circles>(pc, positions, mA, iA, mB, iB, baumgarte, minSeparation);
                break;
            default:
                // An unknown manifold corrects nothing and counts as a zero separation.
                break;
        }
    }
    // The depths were measured before each correction, so false asks for another pass even if this
    // one has just removed the overlap.
    return minSeparation >= minAllowed;
}
} // namespace

// Takes a snapshot of the contacts; poses and velocities are not read yet. The arrays are obtained
// by casting allocator storage and no constructors run, so a field added to either constraint
// struct must also be set in the loop below.
b2ContactSolver::b2ContactSolver(b2ContactSolverDef* def)
    : m_step(def->step)
    , m_positions(def->positions)
    , m_velocities(def->velocities)
    , m_allocator(def->allocator)
    , m_positionConstraints(nullptr)
    , m_velocityConstraints(nullptr)
    , m_contacts(def->contacts)
    , m_count(def->count)
{
    // A negative count is treated as empty, which keeps the allocation sizes from going negative.
    // The other loops compare against m_count itself and likewise do nothing.
    const int32_t count = m_count > 0 ? m_count : 0;
    m_positionConstraints =
        static_cast<b2ContactPositionConstraint*>(m_allocator->Allocate(count * int32_t(sizeof(b2ContactPositionConstraint))));
    m_velocityConstraints =
        static_cast<b2ContactVelocityConstraint*>(m_allocator->Allocate(count * int32_t(sizeof(b2ContactVelocityConstraint))));

    for (int32_t i = 0; i < count; ++i)
    {
        b2Contact* contact = m_contacts[i];
        // Both bodies are dereferenced without a check, so temporary contacts whose fixtures have
        // no body cannot be passed to the solver.
        const b2Body* bodyA = contact->m_fixtureA->m_body;
        const b2Body* bodyB = contact->m_fixtureB->m_body;
        const b2Manifold* manifold = contact->GetManifold();
        const int32_t pointCount = manifold->pointCount;

        b2ContactVelocityConstraint& vc = m_velocityConstraints[i];
        vc.friction = contact->m_friction;
        vc.restitution = contact->m_restitution;
        vc.tangentSpeed = contact->m_tangentSpeed;
        // The island index is the body's slot in the position and velocity arrays, so it must be
        // assigned before the solver is constructed.
        vc.indexA = bodyA->m_islandIndex;
        vc.indexB = bodyB->m_islandIndex;
        vc.invMassA = bodyA->m_invMass;
        vc.invMassB = bodyB->m_invMass;
        vc.invIA = bodyA->m_invI;
        vc.invIB = bodyB->m_invI;
        vc.contactIndex = i;
        vc.pointCount = pointCount;
        vc.normal.SetZero();
        vc.K.SetZero();
        vc.normalMass.SetZero();

        b2ContactPositionConstraint& pc = m_positionConstraints[i];
        pc.indexA = bodyA->m_islandIndex;
        pc.indexB = bodyB->m_islandIndex;
        pc.invMassA = bodyA->m_invMass;
        pc.invMassB = bodyB->m_invMass;
        pc.localCenterA = bodyA->m_sweep.localCenter;
        pc.localCenterB = bodyB->m_sweep.localCenter;
        pc.invIA = bodyA->m_invI;
        pc.invIB = bodyB->m_invI;
        pc.localNormal = manifold->localNormal;
        pc.localPoint = manifold->localPoint;
        // A separate copy from the one in the velocity constraint. InitializeVelocityConstraints
        // may reduce that one to 1, while position correction goes on handling both points.
        pc.pointCount = pointCount;
        pc.radiusA = contact->m_radiusA;
        pc.radiusB = contact->m_radiusB;
        pc.type = manifold->type;

        for (int32_t j = 0; j < b2_maxManifoldPoints; ++j)
        {
            b2VelocityConstraintPoint& vcp = vc.points[j];
            const b2ManifoldPoint& cp = manifold->points[j];
            const bool used = j < pointCount;
            // Scaling by the step ratio keeps the starting guess proportionate when the step
            // length changes: a stored impulse of 4 with a ratio of 0.5 starts at 2. Without warm
            // starting, and in unused slots, the accumulators start at 0.
            vcp.normalImpulse = used && m_step.warmStarting ? m_step.dtRatio * cp.normalImpulse : 0.0f;
            vcp.tangentImpulse = used && m_step.warmStarting ? m_step.dtRatio * cp.tangentImpulse : 0.0f;
            vcp.rA.SetZero();
            vcp.rB.SetZero();
            vcp.normalMass = 0.0f;
            vcp.tangentMass = 0.0f;
            vcp.velocityBias = 0.0f;
            pc.localPoints[j] = used ? cp.localPoint : b2Vec2(0.0f, 0.0f);
        }
    }
}

b2ContactSolver::~b2ContactSolver()
{
    // Freed in the reverse order of allocation, as a stack allocator requires.
    m_allocator->Free(m_velocityConstraints);
    m_allocator->Free(m_positionConstraints);
}

// Computes the parts of the velocity constraints that stay fixed during the iterations. It reads
// the velocities for the bounce term, so it belongs before WarmStart, which changes them.
void b2ContactSolver::InitializeVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint& vc = m_velocityConstraints[i];
        const b2ContactPositionConstraint& pc = m_positionConstraints[i];
        const b2Manifold* manifold = m_contacts[vc.contactIndex]->GetManifold();

        const float mA = vc.invMassA, iA = vc.invIA;
        const float mB = vc.invMassB, iB = vc.invIB;
        const b2Vec2 cA = m_positions[vc.indexA].c;
        const b2Vec2 cB = m_positions[vc.indexB].c;
        const b2Vec2 vA = m_velocities[vc.indexA].v;
        const float wA = m_velocities[vc.indexA].w;
        const b2Vec2 vB = m_velocities[vc.indexB].v;
        const float wB = m_velocities[vc.indexB].w;

        const b2Transform xfA = TransformAt(cA, m_positions[vc.indexA].a, pc.localCenterA);
        const b2Transform xfB = TransformAt(cB, m_positions[vc.indexB].a, pc.localCenterB);

        b2WorldManifold worldManifold;
        // Cleared first so that the reads below have defined values even for a manifold without
        // points.
        worldManifold.normal.SetZero();
        for (int32_t j = 0; j < b2_maxManifoldPoints; ++j)
            worldManifold.points[j].SetZero();
        worldManifold.Initialize(manifold, xfA, pc.radiusA, xfB, pc.radiusB);

        vc.normal = worldManifold.normal;
        // The normal turned a quarter clockwise: (0, 1) gives (1, 0). WarmStart and
        // SolveVelocityConstraints rebuild the tangent the same way, and all three must agree or
        // the stored friction impulses would act in the wrong direction.
        const b2Vec2 tangent = b2Cross(vc.normal, 1.0f);

        for (int32_t j = 0; j < vc.pointCount; ++j)
        {
            b2VelocityConstraintPoint& vcp = vc.points[j];
            vcp.rA = worldManifold.points[j] - cA;
            vcp.rB = worldManifold.points[j] - cB;

            const float rnA = b2Cross(vcp.rA, vc.normal);
            const float rnB = b2Cross(vcp.rB, vc.normal);
            // With inverse masses of 1 and 1, iA = 0.5, rnA = 1 and rnB = 0, this is 2.5, so the
            // effective mass is 0.4. Two immovable bodies give 0, and a zero mass then yields no
            // impulse.
            const float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            vcp.normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            const float rtA = b2Cross(vcp.rA, tangent);
            const float rtB = b2Cross(vcp.rB, tangent);
            const float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp.tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            // Negative when the bodies approach. At -4 with restitution 0.5 the bias is 2, a
            // separating speed the solver then aims for, provided 4 exceeds the threshold. Slower
            // approaches get no bounce, which keeps resting contacts from jittering.
            const float vRel = b2Dot(vc.normal, vB + b2Cross(wB, vcp.rB) - vA - b2Cross(wA, vcp.rA));
            vcp.velocityBias = vRel < -b2_velocityThreshold ? -vc.restitution * vRel : 0.0f;
        }

        if (vc.pointCount == 2)
        {
            const b2VelocityConstraintPoint& p1 = vc.points[0];
            const b2VelocityConstraintPoint& p2 = vc.points[1];
            const float rn1A = b2Cross(p1.rA, vc.normal);
            const float rn1B = b2Cross(p1.rB, vc.normal);
            const float rn2A = b2Cross(p2.rA, vc.normal);
            const float rn2B = b2Cross(p2.rB, vc.normal);
            const float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            const float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            // The coupling term: how much an impulse at one point changes the normal speed at the
            // other.
            const float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            // The bracket is the determinant of K. With k11 = k22 = 2 and k12 = 1 it is 3, and 4 <
            // 3000 keeps both points. With k12 = 2 it is 0, the test fails, and no inverse of a
            // singular matrix is attempted.
            if (k11 * k11 < kMaxConditionNumber * (k11 * k22 - k12 * k12))
            {
                vc.K.ex.Set(k11, k12);
                vc.K.ey.Set(k12, k22);
                vc.normalMass = vc.K.GetInverse();
            }
            else
            {
                // Nearly the same constraint twice: the first point alone.
                vc.pointCount = 1;
            }
        }
    }
}

// Applies the accumulated impulses carried over by the constructor. SolveVelocityConstraints
// assumes the velocities already contain them, since it applies only the change in each total;
// skipping this call while the accumulators are non-zero would break that.
void b2ContactSolver::WarmStart()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint& vc = m_velocityConstraints[i];
        const float mA = vc.invMassA, iA = vc.invIA;
        const float mB = vc.invMassB, iB = vc.invIB;
        b2Vec2 vA = m_velocities[vc.indexA].v;
        float wA = m_velocities[vc.indexA].w;
        b2Vec2 vB = m_velocities[vc.indexB].v;
        float wB = m_velocities[vc.indexB].w;

        const b2Vec2 normal = vc.normal;
        const b2Vec2 tangent = b2Cross(normal, 1.0f);
        for (int32_t j = 0; j < vc.pointCount; ++j)
        {
            const b2VelocityConstraintPoint& vcp = vc.points[j];
            const b2Vec2 P = vcp.normalImpulse * normal + vcp.tangentImpulse * tangent;
            wA -= iA * b2Cross(vcp.rA, P);
            vA -= mA * P;
            wB += iB * b2Cross(vcp.rB, P);
            vB += mB * P;
        }

        m_velocities[vc.indexA].v = vA;
        m_velocities[vc.indexA].w = wA;
        m_velocities[vc.indexB].v = vB;
        m_velocities[vc.indexB].w = wB;
    }
}

// One iteration over the constraints, meant to be repeated. Limits apply to the accumulated
// impulse, not to the increment, so a later iteration can take back part of what an earlier one
// applied.
void b2ContactSolver::SolveVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint& vc = m_velocityConstraints[i];
        const float mA = vc.invMassA, iA = vc.invIA;
        const float mB = vc.invMassB, iB = vc.invIB;
        b2Vec2 vA = m_velocities[vc.indexA].v;
        float wA = m_velocities[vc.indexA].w;
        b2Vec2 vB = m_velocities[vc.indexB].v;
        float wB = m_velocities[vc.indexB].w;

        const b2Vec2 normal = vc.normal;
        const b2Vec2 tangent = b2Cross(normal, 1.0f);
        const float friction = vc.friction;

        // Friction first: it is bounded by the normal impulses, which the normal pass then keeps
        // non-negative.
        for (int32_t j = 0; j < vc.pointCount; ++j)
        {
            b2VelocityConstraintPoint& vcp = vc.points[j];
            const b2Vec2 dv = vB + b2Cross(wB, vcp.rB) - vA - b2Cross(wA, vcp.rA);
            // Friction drives the sliding speed towards tangentSpeed rather than zero, so a
            // non-zero value acts like a conveyor belt.
            const float vt = b2Dot(dv, tangent) - vc.tangentSpeed;
            float lambda = vcp.tangentMass * (-vt);

            // With friction 0.5 and a normal impulse of 10 the limit is 5. An accumulated 4 plus a
            // lambda of 3 is cut from 7 to 5, and only the difference of 1 is applied.
            const float maxFriction = friction * vcp.normalImpulse;
            const float newImpulse = b2Clamp(vcp.tangentImpulse + lambda, -maxFriction, maxFriction);
            lambda = newImpulse - vcp.tangentImpulse;
            vcp.tangentImpulse = newImpulse;

            const b2Vec2 P = lambda * tangent;
            vA -= mA * P;
            wA -= iA * b2Cross(vcp.rA, P);
            vB += mB * P;
            wB += iB * b2Cross(vcp.rB, P);
        }

        if (vc.pointCount == 1)
        {
            b2VelocityConstraintPoint& vcp = vc.points[0];
            const b2Vec2 dv = vB + b2Cross(wB, vcp.rB) - vA - b2Cross(wA, vcp.rA);
            const float vn = b2Dot(dv, normal);
            float lambda = -vcp.normalMass * (vn - vcp.velocityBias);

            // The total may not pull the bodies together, but the increment may be negative: an
            // accumulated 3 with a lambda of -5 becomes 0, so -3 is applied.
            const float newImpulse = b2Max(vcp.normalImpulse + lambda, 0.0f);
            lambda = newImpulse - vcp.normalImpulse;
            vcp.normalImpulse = newImpulse;

            const b2Vec2 P = lambda * normal;
            vA -= mA * P;
            wA -= iA * b2Cross(vcp.rA, P);
            vB += mB * P;
            wB += iB * b2Cross(vcp.rB, P);
        }
        else if (vc.pointCount == 2)
        {
            // The two normal impulses solved together as a linear complementarity problem, by
            // trying the four sets of active points in turn.
            b2VelocityConstraintPoint& cp1 = vc.points[0];
            b2VelocityConstraintPoint& cp2 = vc.points[1];
            const b2Vec2 a(cp1.normalImpulse, cp2.normalImpulse);

            const b2Vec2 dv1 = vB + b2Cross(wB, cp1.rB) - vA - b2Cross(wA, cp1.rA);
            const b2Vec2 dv2 = vB + b2Cross(wB, cp2.rB) - vA - b2Cross(wA, cp2.rA);
            float vn1 = b2Dot(dv1, normal);
            float vn2 = b2Dot(dv2, normal);

            // Removing the effect of the old totals a leaves b as the speed error with no normal
            // impulse at this contact. The unknown x is then the new total, and K * x + b is the
            // resulting error. A valid x has no negative impulse, no negative error, and a zero
            // error wherever its impulse is positive.
            b2Vec2 b(vn1 - cp1.velocityBias, vn2 - cp2.velocityBias);
            b -= b2Mul(vc.K, a);

            b2Vec2 x;
            bool accepted = false;
            // Both points active: choose x so that both errors vanish.
            x = -b2Mul(vc.normalMass, b);
            if (x.x >= 0.0f && x.y >= 0.0f)
                accepted = true;
            if (!accepted)
            {
                // First point alone. For K with 2 on the diagonal and 1 beside it and b = (-2, 1),
                // the joint solution is (5/3, -4/3) and is rejected. Here x.x = 1 and the error at
                // the second point is 1 * 1 + 1 = 2, so this case is accepted.
                x.x = -cp1.normalMass * b.x;
                x.y = 0.0f;
                vn2 = vc.K.ex.y * x.x + b.y;
                accepted = x.x >= 0.0f && vn2 >= 0.0f;
            }
            if (!accepted)
            {
                // The mirror case, with the second point alone.
                x.x = 0.0f;
                x.y = -cp2.normalMass * b.y;
                vn1 = vc.K.ey.x * x.y + b.x;
                accepted = x.y >= 0.0f && vn1 >= 0.0f;
            }
            if (!accepted)
            {
                // Neither point pushes, which is valid only if both are already separating fast
                // enough.
                x.x = 0.0f;
                x.y = 0.0f;
                accepted = b.x >= 0.0f && b.y >= 0.0f;
            }

            // If rounding leaves no case acceptable, the normal impulses and velocities stay as
            // they were for this iteration.
            if (accepted)
            {
                // x holds totals, so only the change from the old totals is applied to the
                // velocities.
                const b2Vec2 d = x - a;
                const b2Vec2 P1 = d.x * normal;
                const b2Vec2 P2 = d.y * normal;
                vA -= mA * (P1 + P2);
                wA -= iA * (b2Cross(cp1.rA, P1) + b2Cross(cp2.rA, P2));
                vB += mB * (P1 + P2);
                wB += iB * (b2Cross(cp1.rB, P1) + b2Cross(cp2.rB, P2));
                cp1.normalImpulse = x.x;
                cp2.normalImpulse = x.y;
            }
        }

        m_velocities[vc.indexA].v = vA;
        m_velocities[vc.indexA].w = wA;
        m_velocities[vc.indexB].v = vB;
        m_velocities[vc.indexB].w = wB;
    }
}

// Saves the final totals in the contacts' own manifolds. b2Contact::Update later copies them to
// points with the same feature key, and the next solver's constructor reads them from there.
void b2ContactSolver::StoreImpulses()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint& vc = m_velocityConstraints[i];
        b2Manifold* manifold = m_contacts[vc.contactIndex]->GetManifold();
        for (int32_t j = 0; j < vc.pointCount; ++j)
        {
            manifold->points[j].normalImpulse = vc.points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc.points[j].tangentImpulse;
        }
    }
}

bool b2ContactSolver::SolvePositionConstraints()
{
    // The two -1 indices are ignored in this instantiation. The tolerance lies deeper than the one
    // slop that the correction aims for, so the passes can finish without reaching that target
    // exactly.
    return SolvePositions<false>(m_positionConstraints, m_count, m_positions, b2_baumgarte, -1, -1, -3.0f * b2_linearSlop);
}

// The arguments are compared with the constraints' island indices, so they must be slots in the
// same position array.
bool b2ContactSolver::SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB)
{
    return SolvePositions<true>(m_positionConstraints, m_count, m_positions, b2_toiBaumgarte, toiIndexA, toiIndexB, -1.5f * b2_linearSlop);
}
} // namespace morix

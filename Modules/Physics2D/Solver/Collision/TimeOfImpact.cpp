/*
 * Finds when two moving convex proxies first come within a target distance, by conservative
 * advancement. Each outer pass of b2TimeOfImpact measures the distance at t1, takes a separating
 * axis from the closest features and pulls t2 back from tMax until the deepest points along that
 * axis are at the target; t1 then moves up to t2 and the pass repeats. The simplex cache links the
 * steps: b2Distance fills it and b2SeparationFunction::Initialize reads it, so the query must run
 * first. Both loops and the root search are capped, so the call ends even when it does not
 * converge.
 */
#include "Modules/Physics2D/Solver/Collision/TimeOfImpact.h"

namespace morix
{
namespace
{
// The separation of the two proxies along one axis, as a function of time.
struct b2SeparationFunction
{
    // Tells which frame the axis lives in: e_points keeps a fixed world axis, while the face types
    // keep an axis that turns with body A or B.
    enum Type
    {
        e_points = 0,
        e_faceA = 1,
        e_faceB = 2
    };

    // The axis from the simplex the distance query left in the cache.
    void Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Sweep& sweepA, const b2DistanceProxy* proxyB,
                    const b2Sweep& sweepB, float t1)
    {
        m_proxyA = proxyA;
        m_proxyB = proxyB;
        m_sweepA = sweepA;
        m_sweepB = sweepB;

        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t1);
        m_sweepB.GetTransform(&xfB, t1);

        if (cache->count == 1)
        {
            m_type = e_points;
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(cache->indexA[0]));
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
            // Points from A to B. The caller has already stopped on overlapping or touching
            // proxies, so the two points are apart and the axis has a direction.
            m_axis = pointB - pointA;
            m_axis.Normalize();
            m_localPoint.SetZero();
            return;
        }
        if (cache->indexA[0] == cache->indexA[1])
        {
            // Two points of B and one of A: a face of B.
            m_type = e_faceB;
            const b2Vec2 localPointB1 = proxyB->GetVertex(cache->indexB[0]);
            const b2Vec2 localPointB2 = proxyB->GetVertex(cache->indexB[1]);
            m_axis = b2Cross(localPointB2 - localPointB1, 1.0f);
            m_axis.Normalize();
            const b2Vec2 normal = b2Mul(xfB.q, m_axis);
            m_localPoint = 0.5f * (localPointB1 + localPointB2);
            const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
            const b2Vec2 pointA = b2Mul(xfA, proxyA->GetVertex(cache->indexA[0]));
            // The perpendicular of an edge may point to either side. Flipping it towards the point
            // of A makes the separation at t1 positive, which the root search counts on.
            if (b2Dot(pointA - pointB, normal) < 0.0f)
                m_axis = -m_axis;
            return;
        }
        // Two points of A: a face of A.
        m_type = e_faceA;
        // When both proxies supplied two points, the face of A is used and the first point of B is
        // enough to choose the side.
        const b2Vec2 localPointA1 = m_proxyA->GetVertex(cache->indexA[0]);
        const b2Vec2 localPointA2 = m_proxyA->GetVertex(cache->indexA[1]);
        m_axis = b2Cross(localPointA2 - localPointA1, 1.0f);
        m_axis.Normalize();
        const b2Vec2 normal = b2Mul(xfA.q, m_axis);
        m_localPoint = 0.5f * (localPointA1 + localPointA2);
        const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
        const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
        if (b2Dot(pointB - pointA, normal) < 0.0f)
            m_axis = -m_axis;
    }

    // The deepest points along the axis at time t, and their separation.
    float FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const
    {
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        switch (m_type)
        {
            case e_points:
            {
                // GetSupport works in each proxy's local space, so the world axis is rotated back
                // first. A is searched towards B and B towards A, which finds the pair that is
                // deepest along the axis.
                const b2Vec2 axisA = b2MulT(xfA.q, m_axis);
                const b2Vec2 axisB = b2MulT(xfB.q, -m_axis);
                *indexA = m_proxyA->GetSupport(axisA);
                *indexB = m_proxyB->GetSupport(axisB);
                const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
                const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
                return b2Dot(pointB - pointA, m_axis);
            }
            case e_faceA:
            {
                const b2Vec2 normal = b2Mul(xfA.q, m_axis);
                const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
                // Only B is searched, since the face itself stands for A. Its index is set to -1,
                // and Evaluate does not read that index for this type.
                const b2Vec2 axisB = b2MulT(xfB.q, -normal);
                *indexA = -1;
                *indexB = m_proxyB->GetSupport(axisB);
                const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
                return b2Dot(pointB - pointA, normal);
            }
            default:
            {
                const b2Vec2 normal = b2Mul(xfB.q, m_axis);
                const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
                const b2Vec2 axisA = b2MulT(xfA.q, -normal);
                *indexB = -1;
                *indexA = m_proxyA->GetSupport(axisA);
                const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
                return b2Dot(pointA - pointB, normal);
            }
        }
    }

    // The separation of the given points along the axis at time t.
    float Evaluate(int32_t indexA, int32_t indexB, float t) const
    {
        // The pair stays fixed while t varies, unlike in FindMinSeparation, so the root search
        // follows the curve of one pair instead of switching vertices on the way.
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        switch (m_type)
        {
            case e_points:
            {
                const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
                const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
                return b2Dot(pointB - pointA, m_axis);
            }
            case e_faceA:
            {
                const b2Vec2 normal = b2Mul(xfA.q, m_axis);
                const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
                const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
                return b2Dot(pointB - pointA, normal);
            }
            default:
            {
                const b2Vec2 normal = b2Mul(xfB.q, m_axis);
                const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
                const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
                return b2Dot(pointA - pointB, normal);
            }
        }
    }

    // The proxies are borrowed and must outlive this object; the sweeps are copies.
    const b2DistanceProxy* m_proxyA;
    const b2DistanceProxy* m_proxyB;
    b2Sweep m_sweepA, m_sweepB;
    Type m_type;
    // The middle of the face in the local space of the body that owns it; zero and not read for
    // e_points.
    b2Vec2 m_localPoint;
    b2Vec2 m_axis;
};

// The root of s(t) = target on [t1, t2] between the separations s1 and s2 there: bisection and
// secant steps in turn. t2 when it does not settle within the iterations.
float FindSeparationRoot(const b2SeparationFunction& fcn, int32_t indexA, int32_t indexB, float t1, float t2, float s1, float s2,
                         float target, float tolerance)
{
    constexpr int32_t kMaxRootIterations = 50;
    int32_t rootIterationCount = 0;
    float a1 = t1, a2 = t2;
    for (;;)
    {
        // Even passes bisect, which halves the interval however the curve bends; odd passes take
        // the secant, which is quick on nearly straight curves. With a1 = 0, a2 = 1, s1 = 3, s2 =
        // -1 and target 1, the secant gives 0 + (-2 * 1) / -4 = 0.5.
        float t;
        if (rootIterationCount & 1)
            t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
        else
            t = 0.5f * (a1 + a2);
        ++rootIterationCount;

        const float s = fcn.Evaluate(indexA, indexB, t);
        if (std::fabs(s - target) < tolerance)
            return t;
        // Keeps the root bracketed: s1 stays above the target and s2 at or below it, so s2 - s1
        // cannot become zero in the secant step.
        if (s > target)
        {
            a1 = t;
            s1 = s;
        }
        else
        {
            a2 = t;
            s2 = s;
        }
        if (rootIterationCount == kMaxRootIterations)
            break;
    }
    return t2;
}
} // namespace

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input)
{
    output->state = b2TOIOutput::e_unknown;
    output->t = input->tMax;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    if (proxyA->m_count <= 0 || proxyB->m_count <= 0)
    {
        // Nothing that could meet.
        output->state = b2TOIOutput::e_separated;
        return;
    }

    // Copies, because Normalize changes them and the input is const.
    b2Sweep sweepA = input->sweepA;
    b2Sweep sweepB = input->sweepB;
    // Large angles would lose precision in the rotations.
    sweepA.Normalize();
    sweepB.Normalize();

    const float tMax = input->tMax;
    const float totalRadius = proxyA->m_radius + proxyB->m_radius;
    // Somewhat less than the sum of the radii, so the rounded skins overlap a little at the
    // reported time, but at least one slop. A total radius of 10 slops gives a target of 7,
    // accepted between 6.75 and 7.25; a total of 2 gives 1.
    const float target = b2Max(b2_linearSlop, totalRadius - 3.0f * b2_linearSlop);
    const float tolerance = 0.25f * b2_linearSlop;

    float t1 = 0.0f;
    constexpr int32_t kMaxIterations = 20;
    constexpr int32_t kMaxPushBacks = b2_maxPolygonVertices;
    int32_t iteration = 0;

    b2SimplexCache cache;
    // The first query starts without a simplex; later passes start from the one the previous pass
    // left.
    cache.count = 0;
    b2DistanceInput distanceInput;
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    // Distances are between the bare cores, because the radii are already counted in target.
    distanceInput.useRadii = false;

    for (;;)
    {
        b2Transform xfA, xfB;
        sweepA.GetTransform(&xfA, t1);
        sweepB.GetTransform(&xfB, t1);

        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        b2DistanceOutput distanceOutput;
        b2Distance(&distanceOutput, &cache, &distanceInput);

        // Cores that meet leave no direction to separate them along, so the search stops before an
        // axis is built.
        if (distanceOutput.distance <= 0.0f)
        {
            output->state = b2TOIOutput::e_overlapped;
            output->t = 0.0f;
            break;
        }
        if (distanceOutput.distance < target + tolerance)
        {
            output->state = b2TOIOutput::e_touching;
            output->t = t1;
            break;
        }

        // Rebuilt in each pass, since the closest features can change as t1 advances.
        b2SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);

        // Push t2 back from tMax, one deepest pair of points at a time.
        bool done = false;
        float t2 = tMax;
        int32_t pushBackIteration = 0;
        for (;;)
        {
            int32_t indexA, indexB;
            float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);
            if (s2 > target + tolerance)
            {
                // Never within the target over the interval.
                output->state = b2TOIOutput::e_separated;
                output->t = tMax;
                done = true;
                break;
            }
            // The deepest pair is at the target at t2. That holds along this axis only, so the
            // outer loop measures the real distance again from the new t1.
            if (s2 > target - tolerance)
            {
                // Advance the sweeps.
                t1 = t2;
                break;
            }

            // The same pair at the start of the interval. The two tests that follow leave only s1
            // above the target band, while s2 is already below it, and that is the bracket
            // FindSeparationRoot needs.
            float s1 = fcn.Evaluate(indexA, indexB, t1);
            if (s1 < target - tolerance)
            {
                output->state = b2TOIOutput::e_failed;
                output->t = t1;
                done = true;
                break;
            }
            if (s1 <= target + tolerance)
            {
                output->state = b2TOIOutput::e_touching;
                output->t = t1;
                done = true;
                break;
            }

            // At the earlier t2 another pair may be the deepest, so the loop searches again
            // instead of accepting this root.
            t2 = FindSeparationRoot(fcn, indexA, indexB, t1, t2, s1, s2, target, tolerance);

            ++pushBackIteration;
            if (pushBackIteration == kMaxPushBacks)
                break;
        }

        ++iteration;
        // Tested before the iteration cap, so a result reached in the last allowed pass is not
        // overwritten with e_failed.
        if (done)
            break;
        if (iteration == kMaxIterations)
        {
            // The root finder could not settle: the last safe time.
            output->state = b2TOIOutput::e_failed;
            output->t = t1;
            break;
        }
    }
}
} // namespace morix

/*
 * Computes closest points and ray hits for segments and capsules, and checks polygon input. The
 * capsule queries build on the segment helpers: the point test measures to the nearest axis point,
 * and the ray test tries the facing side with b2TestSegmentRay before the two end caps.
 * b2IsValidPolygon runs the same welding and hull steps as b2PolygonShape::Set. The ray functions
 * write their results only on a hit, and no state is kept between calls.
 */
#include <cmath>
#include <initializer_list>

#include "Modules/Physics2D/Solver/Collision/Shapes/Shape.h"

namespace morix
{
b2Vec2 b2ClosestPointOnSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b)
{
    const b2Vec2 e = b - a;
    const float lengthSquared = e.LengthSquared();
    // Ends this close would make the division below blow up, so a stands for the whole segment.
    if (lengthSquared < b2_epsilon * b2_epsilon)
        return a;
    // For a = (0,0), b = (4,0) and p = (6,1), 24 / 16 = 1.5 is clamped to 1 and the result is b.
    const float t = b2Clamp(b2Dot(p - a, e) / lengthSquared, 0.0f, 1.0f);
    return a + t * e;
}

bool b2TestSegmentRay(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& s1, const b2Vec2& s2)
{
    constexpr float k = 100.0f * b2_epsilon;
    const b2Vec2 e = s2 - s1;
    b2Vec2 n(e.y, -e.x);
    const b2Vec2 r = input.p2 - input.p1;
    const float denom = -b2Dot(r, n);
    // Rejects rays that run along the segment or come from behind, and keeps the later division
    // away from zero.
    if (denom > k)
    {
        const b2Vec2 b = input.p1 - s1;
        const float a = b2Dot(n, b);
        if (0.0f <= a && a <= input.maxFraction * denom)
        {
            // mu is the hit's position along the segment times denom, with a small tolerance at
            // both ends for rays that meet an end point. A ray from (1,-1) to (1,1) against (0,0)
            // to (2,0) has denom 4, a = 2 and mu = 2: halfway along both.
            const float mu = b2Cross(b, r);
            if (-k * denom <= mu && mu <= denom * (1.0f + k))
            {
                n.Normalize();
                output->fraction = a / denom;
                output->normal = n;
                return true;
            }
        }
    }
    return false;
}

namespace
{
float Area2(const b2Vec2& a, const b2Vec2& b, const b2Vec2& c) { return b2Cross(a - c, b - c); }
} // namespace

bool b2IntersectRaySegment(const b2Vec2& p1, const b2Vec2& p2, const b2Vec2& v1, const b2Vec2& v2, float* t, b2Vec2* normal)
{
    const float a1 = Area2(p1, p2, v2);
    const float a2 = Area2(p1, p2, v1);
    // Both ends lie on the same side of the ray's line. A product of zero passes, so a ray through
    // an end point can still hit.
    if (a1 * a2 > 0.0f)
        return false;
    const float a3 = Area2(v1, v2, p1);
    // The signed area for p2, found without another cross product. From (0,0) to (4,0) against
    // (1,-1) to (1,1), a3 = 2 and a4 = 2 - 4 - 4 = -6, so t = 2 / 8 = 0.25.
    const float a4 = a3 + a2 - a1;
    if (a3 * a4 >= 0.0f)
        return false;
    *t = a3 / (a3 - a4);
    const b2Vec2 e = v2 - v1;
    b2Vec2 n(e.y, -e.x);
    n.Normalize();
    if (b2Dot(v1 - p1, n) > 0.0f)
        n = -n;
    *normal = n;
    return true;
}

void b2ClosestPointsBetweenSegments(b2Vec2* c1, b2Vec2* c2, const b2Vec2& p1, const b2Vec2& q1, const b2Vec2& p2, const b2Vec2& q2)
{
    const b2Vec2 d1 = q1 - p1;
    const b2Vec2 d2 = q2 - p2;
    const float a = b2Dot(d1, d1);
    const float e = b2Dot(d2, d2);
    constexpr float tiny = b2_epsilon * b2_epsilon;
    const bool point1 = a < tiny;
    const bool point2 = e < tiny;
    // Points are handled first because the steps further down divide by a and e.
    if (point1)
    {
        *c1 = p1;
        *c2 = point2 ? p2 : b2ClosestPointOnSegment(p1, p2, q2);
        return;
    }
    if (point2)
    {
        *c2 = p2;
        *c1 = b2ClosestPointOnSegment(p2, p1, q1);
        return;
    }
    const b2Vec2 r = p1 - p2;
    const float b = b2Dot(d1, d2);
    const float c = b2Dot(d1, r);
    const float f = b2Dot(d2, r);
    // |d1|²·|d2|² − dot(d1, d2)², taken as the squared cross product: the difference of squares
    // is rounding noise for long parallel segments. They are parallel when the squared sine of
    // their angle is below epsilon (a test of the bare denominator would call short crossing
    // segments parallel).
    const float cross = b2Cross(d1, d2);
    const float denominator = cross * cross;
    if (std::fabs(denominator) >= b2_epsilon * a * e)
    {
        // Parameters of the closest points of the two infinite lines.
        const float s = (b * f - c * e) / denominator;
        const float t = (a * f - b * c) / denominator;
        const bool sInside = 0.0f <= s && s <= 1.0f;
        const bool tInside = 0.0f <= t && t <= 1.0f;
        if (sInside && tInside)
        {
            *c1 = p1 + s * d1;
            *c2 = p2 + t * d2;
        }
        else if (sInside)
        {
            *c2 = p2 + b2Clamp(t, 0.0f, 1.0f) * d2;
            *c1 = b2ClosestPointOnSegment(*c2, p1, q1);
        }
        else if (tInside)
        {
            *c1 = p1 + b2Clamp(s, 0.0f, 1.0f) * d1;
            *c2 = b2ClosestPointOnSegment(*c1, p2, q2);
        }
        else
        {
            *c1 = p1 + b2Clamp(s, 0.0f, 1.0f) * d1;
            // Both line parameters fell off their segments, so the clamped point of the first is
            // projected on the second. If that lands off the end too, one more projection each way
            // settles the pair.
            const float projected = b2Dot(*c1 - p2, d2) / e;
            if (0.0f <= projected && projected <= 1.0f)
                *c2 = p2 + projected * d2;
            else
            {
                *c2 = p2 + b2Clamp(projected, 0.0f, 1.0f) * d2;
                *c1 = b2ClosestPointOnSegment(*c2, p1, q1);
                *c2 = b2ClosestPointOnSegment(*c1, p2, q2);
            }
        }
        return;
    }
    // Parallel: p2 and q2 projected on the first line.
    const float s0 = b2Dot(p2 - p1, d1) / a;
    const float s1 = b2Dot(q2 - p1, d1) / a;
    if (s0 < 0.0f && s1 < 0.0f)
    {
        *c1 = p1;
        *c2 = s0 < s1 ? q2 : p2;
    }
    else if (s0 > 1.0f && s1 > 1.0f)
    {
        *c1 = q1;
        *c2 = s1 <= s0 ? q2 : p2;
    }
    else
    {
        // The middle of the overlap. With the first segment from x = 0 to 4 and the second from 2
        // to 8, s0 = 0.5 and s1 = 2 clamps to 1, so m = 0.75 and the point is at x = 3.
        const float m = 0.5f * (b2Clamp(s0, 0.0f, 1.0f) + b2Clamp(s1, 0.0f, 1.0f));
        *c1 = p1 + m * d1;
        *c2 = p2 + (b2Dot(*c1 - p2, d2) / e) * d2;
    }
}

bool b2CapsuleTestPoint(const b2Vec2& a, const b2Vec2& b, float radius, const b2Vec2& p)
{
    return b2DistanceSquared(p, b2ClosestPointOnSegment(p, a, b)) <= radius * radius;
}

bool b2CapsuleRayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a, const b2Vec2& b, float radius)
{
    const b2Vec2 p1 = input.p1;
    // A ray that starts inside reports nothing.
    if (b2CapsuleTestPoint(a, b, radius, p1))
        return false;
    const b2Vec2 e = b - a;
    const float lengthSquared = e.LengthSquared();
    const float v = (a.y - p1.y) * e.x - (a.x - p1.x) * e.y;
    // v is the distance of p1 from the axis line times the axis length, so no square root is
    // needed yet. A zero-length axis makes both sides 0 and goes on to the caps, which avoids
    // dividing by its length.
    if (radius * radius * lengthSquared < v * v)
    {
        // p1 is beyond the radius from the axis: the side facing it first.
        const b2Vec2 o = (radius / b2Sqrt(lengthSquared)) * b2Vec2(e.y, -e.x);
        // The side test is one-sided, so for p1 on the left of the axis (v < 0) the ends are
        // swapped to make the side face it.
        const bool hit = v < 0.0f ? b2TestSegmentRay(output, input, b - o, a - o) : b2TestSegmentRay(output, input, a + o, b + o);
        if (hit)
            return true;
    }
    const b2Vec2 d = input.p2 - p1;
    const float rr = d.LengthSquared();
    if (rr < b2_epsilon)
        return false;
    // Both caps, the earlier entry wins: when the caps overlap, the cap nearer to p1 can be
    // entered after the other one, at a point already inside the capsule.
    bool hit = false;
    float best = input.maxFraction * rr;
    for (const b2Vec2& center : {a, b})
    {
        const b2Vec2 s = p1 - center;
        const float bb = b2Dot(d, s);
        const float disc = bb * bb - rr * (s.LengthSquared() - radius * radius);
        if (disc < 0.0f)
            continue;
        // The smaller root is the entry, kept scaled by rr like best. Centre (0,0), radius 1 and a
        // ray from (-3,0) to (1,0) give bb = -12, disc = 16 and t = 8, a fraction of 8 / 16 = 0.5.
        const float t = -(bb + b2Sqrt(disc));
        if (0.0f <= t && t <= best)
        {
            best = t;
            output->fraction = t / rr;
            output->normal = s + output->fraction * d;
            output->normal.Normalize();
            hit = true;
        }
    }
    if (hit)
        return true;
    return false;
}
} // namespace morix

namespace morix
{
bool b2IsValidPolygon(const b2Vec2* points, int32_t count)
{
    if (points == nullptr || count < 3 || count > b2_maxPolygonVertices)
        return false;
    b2Vec2 kept[b2_maxPolygonVertices];
    const int32_t n = b2WeldPoints(points, count, kept);
    if (n < 3)
        return false;
    int32_t hull[b2_maxPolygonVertices];
    const int32_t hullSize = b2WrapHull(kept, n, hull);
    if (hullSize == 0)
        return false;

    // Neighbouring input points, as many as the hull has, must be apart.
    for (int32_t k = 0; k < hullSize; ++k)
    {
        if (b2DistanceSquared(points[k], points[(k + 1) % hullSize]) <= b2_epsilon * b2_epsilon)
            return false;
    }

    b2Vec2 mean(0.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i)
        mean += points[i];
    mean *= 1.0f / static_cast<float>(count);
    float area = 0.0f;
    for (int32_t i = 0; i < count; ++i)
        area += 0.5f * b2Cross(points[i] - mean, points[(i + 1) % count] - mean);
    // The area follows the input order. Either winding passes, but an order that crosses itself
    // can cancel out: (0,0), (1,1), (1,0), (0,1) sums to 0 and is refused although its hull is a
    // square.
    return (area < 0.0f ? -area : area) > b2_epsilon;
}
} // namespace morix

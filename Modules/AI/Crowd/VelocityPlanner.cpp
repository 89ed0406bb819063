/*
 * Chooses an agent's velocity on the plane of its surface by scoring candidate velocities against
 * the obstacles around it. Prepare empties the lists and sets the frame, size and height that the
 * Add methods rely on, so it comes first for each agent. The Add methods turn neighbours,
 * capsules, boxes and walls into circles, bands and segments around an agent standing at the
 * origin; a full list drops what comes later. SampleVelocity then scores a ring pattern around the
 * biased desired velocity, narrows it around the best candidate pass by pass, and turns the result
 * back to world space.
 */
#include "Modules/AI/Crowd/VelocityPlanner.h"

#include <cmath>
#include <limits>

#include "Modules/AI/Geometry/ObstacleShapes.h"

namespace morix
{
namespace
{
constexpr float kFloatMax = 3.4028235e38f;
// The square of 0.05, compared with squared distances so that no root is needed.
constexpr float kTouchingSq = 0.0025f;
constexpr float kTouchingClearance = 0.025f;
// Wall times are divided by this, so a wall 1 second away counts like another obstacle 2 seconds
// away.
constexpr float kWallTimeScale = 0.5f;
constexpr float kSideBias = 0.04f;
constexpr float kPlannerPi = 3.14159265358979f;

// a x b on the plane: a.x b.z - a.z b.x, with z held in y.
float Cross2(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The entry and exit times of o + s t within [-half, half]; false (and no change) when the speed
// is too small to count.
bool SlabTimes(float o, float s, float half, float& entry, float& exit)
{
    // Written as a negated test so that a speed that is not a number is refused too.
    if (!(std::fabs(s) > 0.000001f))
        return false;
    // With o = -3, s = 2 and half = 1 the strip is entered at 1 and left at 2. A negative speed
    // gives the two times in reverse, hence the swap.
    float t0 = (-half - o) / s, t1 = (half - o) / s;
    if (t0 > t1)
    {
        const float t = t0;
        t0 = t1;
        t1 = t;
    }
    entry = t0;
    exit = t1;
    return true;
}

// The disc's time of impact for relative velocity vab, with the overlap rule; negative when none.
float DiscTime(const Vector2f& vab, const Vector2f& position, float radius)
{
    // A relative speed under 0.01 counts as standing still, which also keeps the divisions by a
    // away from zero.
    const float a = SqrMagnitude(vab);
    if (a < 0.0001f)
        return -1.0f;
    // Solves |vab t - position| = radius, which is a t^2 - 2 b t + e = 0; the factors of 2 cancel.
    // For vab (2, 0) and a disc of radius 1 at (5, 0): a = 4, b = 10, e = 24, the root is 2 and
    // the hit comes at (10 - 2) / 4 = 2.
    const float b = Dot(vab, position);
    const float e = SqrMagnitude(position) - radius * radius;
    // Apart and moving away: both roots are negative, so the disc cannot count.
    if (b <= 0.0f && e > 0.0f)
        return -1.0f;
    const float disc = b * b - a * e;
    if (disc < 0.0f)
        return -1.0f;
    const float root = std::sqrt(disc);
    // Inside the disc the first root lies in the past. Roots of -1 and 3 become 0.67, roots of -3
    // and 1 become 6: a velocity that is nearly out costs less than one that leads deeper in.
    float t = (b - root) / a;
    const float t2 = (b + root) / a;
    // Already overlapping: the sooner the way out, the sooner it counts.
    if (t < 0.0f && t2 > 0.0f)
        t = -2.0f * t / t2;
    return t;
}
} // namespace

void VelocityPlanner::Reset()
{
    m_CircleCount = m_SegmentCount = m_BandCount = 0;
    m_OwnRadius = m_OwnHeight = 0.0f;
    m_Frame = Matrix4x4f::identity;
}

// The inverse transform puts the agent at the origin with its up axis along y. Radius and height
// are used while obstacles are being added, so changing them afterwards would not reach entries
// already made.
void VelocityPlanner::Prepare(const Vector3f& position, const Quaternionf& rotation, float radius, float height)
{
    m_OwnRadius = radius;
    m_OwnHeight = height;
    m_CircleCount = m_SegmentCount = m_BandCount = 0;
    m_Frame.SetTRInverse(position, rotation);
}

// Only rows 0 and 2 are worked out: the height above the surface is dropped and local z is held in
// y.
Vector2f VelocityPlanner::LocalPoint(const Vector3f& w) const
{
    const Matrix4x4f& m = m_Frame;
    return Vector2f(m(0, 0) * w.x + m(0, 1) * w.y + m(0, 2) * w.z + m(0, 3), m(2, 0) * w.x + m(2, 1) * w.y + m(2, 2) * w.z + m(2, 3));
}

// Leaves out the translation, as velocities have no position.
Vector2f VelocityPlanner::LocalVector(const Vector3f& v) const
{
    const Matrix4x4f& m = m_Frame;
    return Vector2f(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

// Multiplies by the transposed rotation, which is its inverse as the frame holds no scale. The
// local height is taken as 0, so the result lies in the agent's surface plane.
Vector3f VelocityPlanner::WorldVector(const Vector2f& local) const
{
    const Matrix4x4f& m = m_Frame;
    return Vector3f(m(0, 0) * local.x + m(2, 0) * local.y, m(0, 1) * local.x + m(2, 1) * local.y, m(0, 2) * local.x + m(2, 2) * local.y);
}

void VelocityPlanner::AppendCircle(const Vector2f& position, const Vector2f& velocity, float radius, float weight)
{
    if (m_CircleCount < kCapacity)
        m_Circles[m_CircleCount++] = Circle{position, velocity, radius, weight};
}

// Centre, direction and half length are filled in later by PrepareSampling. The weight of 1 means
// that the agent does all of the avoiding.
bool VelocityPlanner::AddBand(const Vector2f& p, const Vector2f& q, const Vector2f& velocity, float halfWidth)
{
    if (m_BandCount >= kCapacity)
        return false;
    Band& band = m_Bands[m_BandCount++];
    band = Band{};
    band.p = p;
    band.q = q;
    band.velocity = velocity;
    band.halfWidth = halfWidth;
    band.weight = 1.0f;
    return true;
}

// Adding the agent's own radius lets the rest of the planner treat the agent as a point: 0.5 and
// 0.25 become a disc of 0.75.
void VelocityPlanner::AddCircle(const Vector3f& position, const Vector3f& velocity, float radius, float weight)
{
    AppendCircle(LocalPoint(position), LocalVector(velocity), radius + m_OwnRadius, weight);
}

// Walls are one-sided. One running along +x counts while it lies on the agent's +z side: at z =
// 0.1 it is kept, at -0.1 it is dropped. The touching test comes first, so that a wall the agent
// has slipped just behind is still entered.
void VelocityPlanner::AddWallSegment(const Vector3f& a, const Vector3f& b)
{
    if (m_SegmentCount >= kCapacity)
        return;
    Vector2f p = LocalPoint(a), q = LocalPoint(b);
    const Vector2f d = q - p;
    const float lengthSq = SqrMagnitude(d);
    float distanceSq;
    // A wall of zero length is measured as a point. Its side test gives 0, so it is kept.
    if (lengthSq != 0.0f)
    {
        float t = -Dot(p, d) / lengthSq;
        t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; // a value that is not a number counts as 0
        distanceSq = SqrMagnitude(p + d * t);
    }
    else
        distanceSq = SqrMagnitude(p);
    if (distanceSq < kTouchingSq)
    {
        // Touching: moved so that the agent stands at least 0.025 in front of it.
        const float length = std::sqrt(lengthSq);
        const Vector2f n = length > 0.00001f ? d / length : Vector2f(0.0f, 0.0f);
        const Vector2f m(-n.y, n.x);
        // For a wall along +x at z = -0.04 the reach is 0.065, which moves it to 0.025. A wall
        // already further in front gives a negative reach and stays where it is.
        const float reach = kTouchingClearance - Dot(m, q);
        const float push = reach > 0.0f ? reach : 0.0f;
        p = p + m * push;
        q = q + m * push;
    }
    else if ((-p.x) * d.y - (-p.y) * d.x < 0.0f)
        return; // the agent is on its back side
    m_Segments[m_SegmentCount++] = Segment{p, q, kWallTimeScale};
}

// Cuts the capsule to the agent's height range, from 0 to its own height. One point gives a disc;
// two give a disc at each end and a band joining them.
void VelocityPlanner::AddCapsuleObstacle(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& axis,
                                         const Vector3f& velocity)
{
    const Vector3f localCentre = m_Frame.MultiplyPoint3(centre);
    const Vector3f localAxis = m_Frame.MultiplyVector3(axis);
    Vector2f points[2];
    float radius = 0.0f;
    const int k = SliceCapsule(points, radius, localCentre, halfExtents, localAxis, 0.0f, m_OwnHeight);
    if (k <= 0)
        return;
    const Vector2f v = LocalVector(velocity);
    for (int i = 0; i < k && i < 2; ++i)
        AppendCircle(points[i], v, m_OwnRadius + radius, 1.0f);
    if (k == 2)
        AddBand(points[0], points[1], v, m_OwnRadius + radius);
}

void VelocityPlanner::AddBoxObstacle(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& xAxis, const Vector3f& yAxis,
                                     const Vector3f& zAxis, const Vector3f& velocity)
{
    Vector3f corners[8];
    GetBoxCorners(m_Frame.MultiplyPoint3(centre), halfExtents, m_Frame.MultiplyVector3(xAxis), m_Frame.MultiplyVector3(yAxis),
                  m_Frame.MultiplyVector3(zAxis), corners);
    // Four floats for each edge: the two ends of the edge after it has been moved by the agent's
    // radius.
    float edges[24 * 4];
    Vector2f hull[24];
    const int n = SliceBoxHullOffsetEdges(corners, 0.0f, m_OwnHeight, m_OwnRadius, edges, hull);
    if (n < 3)
        return;
    const Vector2f v = LocalVector(velocity);
    // An edge counts when the agent is outside its line or within 0.05 of the moved edge.
    auto relevant = [&](int from) {
        const int to = from + 1 < n ? from + 1 : 0;
        const Vector2f& a = hull[from];
        // The sign relies on the order in which SliceBoxHullOffsetEdges returns the corners.
        if (Cross2(hull[to] - a, Vector2f(0.0f, 0.0f) - a) >= 0.0f)
            return true;
        const Vector2f e0(edges[from * 4 + 0], edges[from * 4 + 1]), e1(edges[from * 4 + 2], edges[from * 4 + 3]);
        const Vector2f d = e1 - e0;
        const float lengthSq = SqrMagnitude(d);
        float t = 0.0f;
        if (lengthSq > 0.0f)
        {
            t = -Dot(e0, d) / lengthSq;
            t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
        }
        return SqrMagnitude(e0 + d * t) < kTouchingSq;
    };
    // Corner i ends edge d and starts edge i, and gets one disc if either counts. If only edge 1
    // of a four-cornered hull counts, corner 1 gives a disc, then corner 2 gives the band and its
    // own disc. Edges facing away take no room in the lists.
    for (int i = 0; i < n; ++i)
    {
        const int d = i == 0 ? n - 1 : i - 1;
        if (relevant(d))
        {
            AddBand(hull[d], hull[i], v, m_OwnRadius);
            AppendCircle(hull[i], v, m_OwnRadius, 1.0f);
        }
        else if (relevant(i))
            AppendCircle(hull[i], v, m_OwnRadius, 1.0f);
    }
}

// Has to run after the last Add call and before any evaluation, which reads the values set here.
// Speed and horizon must not be zero; SampleVelocity returns before this point if they are too
// small.
void VelocityPlanner::PrepareSampling(const AvoidancePreset& preset, float maxSpeed, float horizon)
{
    for (int i = 0; i < m_BandCount; ++i)
    {
        Band& band = m_Bands[i];
        band.centre = (band.p + band.q) * 0.5f;
        const Vector2f d = band.q - band.p;
        const float length = Magnitude(d);
        // Avoids dividing by zero; EvaluateBelow treats such a band as a disc.
        if (length < 0.000001f)
        {
            band.direction = Vector2f(0.0f, 0.0f);
            band.halfLength = 0.0f;
        }
        else
        {
            band.direction = d / length;
            band.halfLength = length * 0.5f;
        }
    }
    m_Preset = preset;
    m_Horizon = horizon;
    m_InverseHorizon = 1.0f / horizon;
    m_InverseMaxSpeed = 1.0f / maxSpeed;
}

// No finite penalty reaches an infinite bound, so nothing stops early and the full penalty comes
// back.
float VelocityPlanner::EvaluateSample(const Vector2f& c, const Vector2f& vel, const Vector2f& dvel) const
{
    return EvaluateBelow(c, vel, dvel, std::numeric_limits<float>::infinity());
}

// The penalty grows as tmin falls (every step of it is monotonic in float when the impact weight
// is not negative), so a candidate whose penalty already reaches the bound can stop: it cannot
// come strictly below it.
float VelocityPlanner::EvaluateBelow(const Vector2f& c, const Vector2f& vel, const Vector2f& dvel, float bound) const
{
    const float base = m_Preset.desiredVelocityWeight * Magnitude(c - dvel) * m_InverseMaxSpeed +
                       m_Preset.currentVelocityWeight * Magnitude(c - vel) * m_InverseMaxSpeed;
    const bool canStop = m_Preset.impactTimeWeight >= 0.0f;
    // The 0.1 keeps the penalty finite for a hit at time 0. With an impact weight of 2, a hit at
    // once costs 20 and no hit within the horizon about 1.82.
    auto penaltyAt = [&](float t) { return base + m_Preset.impactTimeWeight / (t * m_InverseHorizon + 0.1f); };
    float tmin = m_Horizon;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const Circle& circle = m_Circles[i];
        // At 1 the candidate is measured against the obstacle's velocity alone, at 0.5 against the
        // mean of both velocities, which leaves half of the avoiding to the other agent.
        const float w = circle.weight;
        const Vector2f vab = c - (vel * (1.0f - w) + circle.velocity * w);
        const float t = DiscTime(vab, circle.position, circle.radius);
        if (t >= 0.0f && t < tmin)
        {
            tmin = t;
            if (canStop && penaltyAt(tmin) >= bound)
                return penaltyAt(tmin);
        }
    }
    for (int i = 0; i < m_BandCount; ++i)
    {
        const Band& band = m_Bands[i];
        const float w = band.weight;
        const Vector2f vab = c - (vel * (1.0f - w) + band.velocity * w);
        float t;
        if (band.halfLength < 0.000001f)
        {
            t = DiscTime(vab, band.centre, band.halfWidth);
            if (t >= 0.0f && t < tmin)
            {
                tmin = t;
                if (canStop && penaltyAt(tmin) >= bound)
                    return penaltyAt(tmin);
            }
            continue;
        }
        const Vector2f origin = Vector2f(0.0f, 0.0f) - band.centre;
        float entry = -kFloatMax, exit = kFloatMax;
        const bool along = SlabTimes(Dot(origin, band.direction), Dot(vab, band.direction), band.halfLength, entry, exit);
        const Vector2f normal(-band.direction.y, band.direction.x);
        float entry2 = -kFloatMax, exit2 = kFloatMax;
        const bool across = SlabTimes(Dot(origin, normal), Dot(vab, normal), band.halfWidth, entry2, exit2);
        // The path is in the band while it is in both strips. Times of 1 to 4 and 2 to 6 leave 2
        // to 4; 1 to 2 and 3 to 5 leave nothing.
        entry = entry2 > entry ? entry2 : entry;
        exit = exit2 < exit ? exit2 : exit;
        if (entry > exit || (!along && !across))
            continue;
        t = entry;
        if (t < 0.0f && exit > 0.0f)
            t = -2.0f * t / exit;
        // A hit at the middle of an edge counts as twice as soon as one at an end.
        const Vector2f edge = band.q - band.p;
        const float edgeSq = SqrMagnitude(edge);
        float u = 0.0f;
        if (edgeSq != 0.0f)
        {
            u = Dot(vab * t - band.p, edge) / edgeSq;
            u = u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
        }
        // The factor is 0.5 at the middle, 0.625 a quarter of the way along and 1 at the ends. It
        // is never negative, so a time in the past stays negative and is ignored below.
        const float side = 1.0f - 2.0f * u;
        t = t * (0.5f + 0.5f * side * side);
        if (t >= 0.0f && t < tmin)
        {
            tmin = t;
            if (canStop && penaltyAt(tmin) >= bound)
                return penaltyAt(tmin);
        }
    }
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        const Segment& segment = m_Segments[i];
        const Vector2f d = segment.q - segment.p;
        // Walls stand still, so the candidate itself is used. For a wall from (-1, 2) to (1, 2)
        // and a candidate (0, 1): den = 2, along = 4, so t = 2 at s = 0.5, and the time scale
        // makes it 4.
        const float den = d.x * c.y - d.y * c.x;
        float time = kFloatMax;
        const Vector2f w = Vector2f(0.0f, 0.0f) - segment.p;
        const float along = d.y * w.x - d.x * w.y;
        // A hit behind the agent (the quotient's sign known before dividing) never counts.
        const bool behind = along != 0.0f && ((along < 0.0f) != (den < 0.0f));
        if (std::fabs(den) >= 0.000001f && !behind)
        {
            const float t = along / den;
            const float s = (w.x * c.y - w.y * c.x) / den;
            if (t >= 0.0f && s >= 0.0f && s <= 1.0f)
                time = t;
        }
        // With no hit this overflows to infinity, which is never below tmin.
        time = time / segment.timeScale;
        if (time < tmin)
        {
            tmin = time;
            if (canStop && penaltyAt(tmin) >= bound)
                return penaltyAt(tmin);
        }
    }
    return penaltyAt(tmin);
}

// Rings run from the outside in, with each odd one turned by half a step so that its points fall
// between its neighbours'. The clamps limit the count to 1 + 7 * 3 = 22, which the caller's array
// has to hold.
int VelocityPlanner::BuildPattern(Vector2f* pattern, int divisions, int rings, float startAngle)
{
    divisions = ClampInt(divisions, 1, 7);
    rings = ClampInt(rings, 1, 3);
    const float step = 2.0f * kPlannerPi / float(divisions);
    int count = 0;
    pattern[count++] = Vector2f(0.0f, 0.0f);
    for (int j = 0; j < rings; ++j)
    {
        const float r = float(rings - j) / float(rings);
        float a = startAngle + ((j & 1) != 0 ? 0.5f * step : 0.0f);
        for (int k = 0; k < divisions; ++k)
        {
            pattern[count++] = Vector2f(std::cos(a) * r, std::sin(a) * r);
            a += step;
        }
    }
    return count;
}

int32_t VelocityPlanner::SampleVelocity(Vector3f& out, const Vector3f& velocity, const Vector3f& desiredVelocity,
                                        const AvoidancePreset& preset, float radius, float height, float maxSpeed, float horizon)
{
    (void)radius;
    (void)height;
    // Bands need no test of their own: the Add methods enter a circle along with each band.
    if (horizon < 0.00001f || (m_SegmentCount == 0 && m_CircleCount == 0))
    {
        out = desiredVelocity;
        return 0;
    }
    out = Vector3f::zero;
    if (maxSpeed < 0.00001f)
        return 0;
    PrepareSampling(preset, maxSpeed, horizon);
    const Vector2f vl = LocalVector(velocity), dl = LocalVector(desiredVelocity);
    Vector2f pattern[kMaxPattern];
    const int patternCount = BuildPattern(pattern, preset.sampleDivisions, preset.sampleRings, std::atan2(dl.y, dl.x));
    // With a bias of 0.7 and a top speed of 3.5 the radius is 1.05. A desired velocity at top
    // speed puts the centre near 2.45, so the outer ring just about reaches 3.5.
    float cr = (1.0f - preset.velocityBias) * maxSpeed;
    // The biased desired velocity, nudged sideways so that a head-on meeting breaks one way.
    Vector2f centre(dl.x * preset.velocityBias + kSideBias * dl.y, dl.y * preset.velocityBias - kSideBias * dl.x);
    int32_t count = 0;
    // The small margin keeps ring points at exactly top speed from being lost to rounding.
    const float limit = (maxSpeed + 0.001f) * (maxSpeed + 0.001f);
    for (int pass = 1; pass <= int(preset.refinementDepth); ++pass)
    {
        Vector2f best(0.0f, 0.0f);
        float bestPenalty = kFloatMax;
        for (int i = 0; i < patternCount; ++i)
        {
            Vector2f candidate;
            // The first pass tries the desired velocity itself in place of the centre, whatever
            // its speed.
            if (pass == 1 && i == 0)
                candidate = dl;
            else
            {
                candidate = centre + pattern[i] * cr;
                if (SqrMagnitude(candidate) > limit)
                    continue;
            }
            ++count;
            // The best penalty so far is the bound. An evaluation stopped early returns at least
            // that much and fails the strict comparison, so stopping never changes the choice, and
            // on a tie the earlier candidate stays.
            const float penalty = EvaluateBelow(candidate, vl, dl, bestPenalty);
            if (penalty < bestPenalty)
            {
                bestPenalty = penalty;
                best = candidate;
            }
        }
        // Pattern point 0 has no offset, so the next pass scores this velocity again and, while it
        // is within the speed limit, cannot end with a worse one.
        centre = best;
        cr *= 0.5f;
    }
    out = WorldVector(centre);
    return count;
}
} // namespace morix

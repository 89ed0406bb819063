/*
 * Builds the fill, edge strips and corner quads of a sprite shape as lists of vertices and 16-bit
 * indices. GenerateShape copies its input into a Generator, which the later steps read and change
 * in a fixed order: bevel the points, assign sprites and segments, sample the curves, fill the
 * outline, cut in the corners, then lay the edge strips. Points index into the sample list, and
 * segments index into the point list, so a step may move samples but must not add or remove them.
 * Builder 0 holds the fill, the next ones hold one edge sprite apiece, and the corner sprites
 * follow.
 */
#include "Benchmarks/SpriteShape/SpriteShapePeerGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <utility>

#include "Foundation/Math/Tess2.h"

namespace sprite_shape_peer
{
namespace
{
using morix::GenerationSettings;
using morix::ShapePoint;
using morix::SpriteInfo;

constexpr float kDegrees = 57.29578f;
constexpr float kHalfSqrt2 = 0.70710677f;

struct V
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator-(V a) { return {-a.x, -a.y, -a.z}; }
V operator*(V a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Cross(V a, V b) { return a.x * b.y - a.y * b.x; }
float Len(V a) { return std::sqrt(Dot(a, a)); }
float Len2(V a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// One Newton step from a slightly low estimate, capped so that a zero vector stays zero.
float InvSqrt(float value)
{
    // For zero the root is infinite and is capped to FLT_MAX. The product value * r * r below runs
    // from left to right, so it stays 0; squaring r first would overflow and give 0 times
    // infinity, a NaN.
    float r = 1.0f / std::sqrt(value);
    r = std::min(r, FLT_MAX) * 0.9999998f;
    r = 0.5f * r * (3.0f - value * r * r);
    return std::min(r, FLT_MAX);
}
V Unit(V a) { return a * InvSqrt(Dot(a, a)); }
V Unit2(V a)
{
    const V flat{a.x, a.y, 0.0f};
    return flat * InvSqrt(flat.x * flat.x + flat.y * flat.y);
}
// Turns the direction a quarter turn counter-clockwise, so (1, 0) gives (0, 1). A zero direction
// gives a zero normal.
V LeftNormal(V d) { return Unit2(V{-d.y, d.x, 0.0f}); }
V FromShape(const morix::ShapeVec& v) { return {v.x, v.y, v.z}; }

// A control point. Mode 0 is linear, 1 is curved, and 3 marks the outer points of a bevel on a
// closed shape. A cutoff or size of 0 takes the default from the settings, ctype is -1 while no
// corner is chosen, and first is the index of the point's first sample.
struct Point
{
    V pos, lt, rt;
    int mode = 0;
    float height = 1.0f, cutoff = 0.0f, size = 0.0f;
    int variant = 0;
    bool corner = false;
    int sprite = 0;
    int ctype = -1;
    int first = 0;
};

// Headings in degrees as up to two intervals, because a range that passes 180 continues from -180.
struct Range
{
    float s0 = 0.0f, e0 = 0.0f, s1 = 0.0f, e1 = 0.0f;
    std::vector<int> sprites;
};

// A run of points from start to end, both included, drawn as one strip. The sprite is the one the
// run began with; it sets the strip's height, borders and tile length, while single quads may
// carry another sprite.
struct Segment
{
    int start, end, sprite;
};

using Pair = std::pair<V, V>;

// The sprite and height belong to the quad that starts at this point and runs to the next one.
struct StripPoint
{
    V pos;
    float height;
    int sprite;
};

// Eight vertices of x, y, z, u, v in four rows from bottom to top. Even numbers lie at the start
// of the quad and odd ones at its end; rows 2-3 and 4-5 are the lines of the bottom and top
// borders.
struct Quad
{
    float v[8][5] = {};
    int sprite = 0;
    float height = 0.0f;
};

// The working state of one GenerateShape call. The three pointers borrow the caller's arguments,
// so a Generator must not outlive that call.
struct Generator
{
    const GenerationSettings* settings = nullptr;
    const morix::dynamic_array<SpriteInfo>* infos = nullptr;
    const morix::dynamic_array<SpriteInfo>* corners = nullptr;
    std::vector<Point> points;
    std::vector<Range> ranges;
    std::vector<Segment> segments;
    std::vector<V> samples;
    std::vector<float> heights;
    std::vector<V> outline;
    std::vector<int> sampleSprite;
    std::vector<PeerBuilder> builders;
    float maxHeight = 0.0f;
    bool endCaps = false;
    int cornerBase = 0;
};

Range ConvertRange(const PeerRange& input)
{
    Range range;
    // A range of 0 to 0 keeps an empty sprite list, which SelectSprite skips without counting it.
    if (input.start == 0.0f && input.end == 0.0f)
        return range;
    // Shifts the input to the headings that Heading returns. An input of 45 to 135 becomes 135 to
    // 225 and is split into 135 to 180 and -180 to -135; an input of 100 to 200 becomes 190 to 290
    // and moves whole to -170 to -70.
    const float s = input.start + 90.0f, e = input.end + 90.0f;
    range.s0 = s;
    range.e0 = e;
    if (e > 180.0f)
    {
        if (s > 180.0f)
        {
            range.s0 = s - 360.0f;
            range.e0 = e - 360.0f;
        }
        else
        {
            range.e0 = 180.0f;
            range.s1 = -180.0f;
            range.e1 = e - 360.0f;
        }
    }
    range.sprites = input.sprites;
    return range;
}

// Angle of a unit direction in degrees from straight up, positive towards the right: (1, 0) gives
// 90 and (-1, 0) gives -90. Straight down is pinned to -180, where the acos branch would give 180
// for an x of 0.
float Heading(V d)
{
    if (std::fabs(d.y + 1.0f) <= 0.000001f)
        return -180.0f;
    if (std::fabs(d.y - 1.0f) <= 0.000001f)
        return 0.0f;
    const float h = std::acos(std::min(1.0f, std::max(-1.0f, d.y))) * kDegrees;
    return d.x < 0.0f ? -h : h;
}

// The second form covers a range that wraps past 180: with s = 135 and e = -135, headings of 170
// and -170 both match.
bool InRange(float h, float s, float e) { return (s <= h && h <= e) || (s > 0.0f && e < 0.0f && (h > s || h < e)); }

// Returns a position in the sprite lists of the ranges laid end to end, not the number stored in a
// range. With ranges of 2 and 3 sprites, variant 1 of the second range gives 3. A variant outside
// the range falls back to its first sprite, and -1 means that no range holds the heading.
int SelectSprite(const std::vector<Range>& ranges, float h, int variant)
{
    int base = 0;
    for (const Range& r : ranges)
    {
        if (r.sprites.empty())
            continue;
        const int g = static_cast<int>(r.sprites.size());
        // An unused second interval is 0 to 0 and would match a heading of 0, so it is tested only
        // when both of its ends are set.
        if (InRange(h, r.s0, r.e0) || (r.s1 != 0.0f && r.e1 != 0.0f && InRange(h, r.s1, r.e1)))
            return base + (variant >= 0 && variant < g ? variant : 0);
        base += g;
    }
    return -1;
}

// Classifies a turn by the axis nearest the incoming direction and the side the outgoing one
// leaves to. Going up then right stops at k = 0 and gives type 0; going up then left gives 5.
// Right turns give types 0 to 3 and the others 4 to 7, which BuildCorner relies on.
int TurnType(V in, V out)
{
    static const V axes[4] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
    static const int table[4][2] = {{0, 5}, {1, 7}, {3, 6}, {2, 4}};
    int result = 0;
    for (int k = 0; k < 4; ++k)
    {
        const V& a = axes[(k + 1) % 4];
        result = a.x * out.x + a.y * out.y > 0.0f ? table[k][0] : table[k][1];
        // The last axis is taken without a test, so the loop always ends with a type.
        if (k == 3 || axes[k].x * in.x + axes[k].y * in.y >= kHalfSqrt2)
            break;
    }
    return result;
}

// Replaces a sharp linear point by three points that round it off, and copies the others. It works
// on the list before the closing copy of the first point is added, so neighbours wrap by plain
// modulo. The flag bevelled reports whether any point was replaced, which later turns the end caps
// off.
std::vector<Point> Bevel(const std::vector<Point>& points, const GenerationSettings& s, float maxHeight, bool& bevelled)
{
    const size_t n = points.size();
    std::vector<Point> out;
    bevelled = false;
    for (size_t e = 0; e < n; ++e)
    {
        const Point& p = points[e];
        if (!s.closed && (e == 0 || e == n - 1))
        {
            // The ends of an open shape have a neighbour on one side only, so they are kept and a
            // curved end becomes linear.
            Point c = p;
            if (c.mode == 1)
                c.mode = 0;
            out.push_back(c);
            continue;
        }
        const Point& prev = points[(e + n - 1) % n];
        const Point& next = points[(e + 1) % n];
        const V N = prev.pos - p.pos, O = next.pos - p.pos;
        // Signed angle between the arms to the previous and next point. A straight run measures
        // 180 and is never below the limit in the test further down, while a cutoff of 0 bevels
        // nothing.
        const float rad = std::atan2(N.x * O.y - O.x * N.y, Dot(N, O));
        const float R = rad * kDegrees;
        const float cutoff = p.cutoff != 0.0f ? p.cutoff : s.defaultBevelCutoff;
        const float size = p.size != 0.0f ? p.size : s.defaultBevelSize;
        if (!(prev.mode == 0 && p.mode == 0 && next.mode == 0) || !(std::fabs(R) < std::min(cutoff, 180.0f)))
        {
            out.push_back(p);
            continue;
        }
        bevelled = true;
        const V m = Unit(N), o = Unit(O);
        const float f = size > 0.0f ? std::min(size, 0.5f) : 0.0f;
        // Distance of the cut from the point, larger for sharper angles. Two arms of length 10 at
        // a right angle with size 0.5 give 5 * 0.7071, about 3.54. Past 135 degrees the factor
        // turns negative, and the floor of the tallest sprite height takes over.
        float h = std::min(Len(O) * f, Len(N) * f) * (std::cos(rad) + kHalfSqrt2);
        h = std::max(h, maxHeight);
        const V A = p.pos + m * h, C = p.pos + o * h;
        const float E = 0.2f * Len(C - A);
        const V u = p.pos - m * (h * 0.5f), v = p.pos - o * (h * 0.5f);
        const V b = Unit((m + o) * 0.5f);
        const float side = R > 0.0f ? 1.0f : -1.0f;
        // Mode 3 marks outer points of a closed shape, which later take the sprite of the point
        // before them.
        const int outer = s.closed ? 3 : 1;
        Point a = p;
        a.pos = A;
        a.lt = m * E;
        a.rt = -(m * E);
        a.mode = outer;
        a.height = (p.height + prev.height) * 0.5f;
        out.push_back(a);
        // The middle and last points copy the remaining fields, such as the sprite variant and
        // corner flag, from the next point; the first one copies them from the bevelled point.
        Point mid = next;
        // The weights 1, 3, 3, 1 over 8 are the midpoint of a cubic Bezier from u to v with A and
        // C as controls. The result is then pushed along the bisector towards the original point.
        mid.pos = (u + A * 3.0f + C * 3.0f + v) * 0.125f - b * s.defaultBevelSize;
        // The sign of the turn keeps this tangent pointing along the direction of travel for left
        // and right turns alike.
        mid.rt = Unit(V{-b.y, b.x, 0.0f}) * (E * side);
        mid.lt = -mid.rt;
        mid.mode = 1;
        mid.height = next.height;
        out.push_back(mid);
        Point c = next;
        c.pos = C;
        c.lt = -(o * E);
        c.rt = o * E;
        c.mode = outer;
        c.height = (next.height + p.height) * 0.5f;
        out.push_back(c);
    }
    return out;
}

const SpriteInfo* CornerOfType(const Generator& g, int type)
{
    for (const SpriteInfo& c : *g.corners)
        if (c.cornerType == type)
            return &c;
    return nullptr;
}

// A corner sprite needs a linear point with its corner flag set, neighbours that are linear or
// outer bevel points, and exactly equal heights on all three. The strips meeting there are then
// straight near the point and equally scaled.
bool CornerAllowed(const Generator& g, int i)
{
    const std::vector<Point>& pts = g.points;
    const int n = static_cast<int>(pts.size());
    const Point& p = pts[i];
    if (g.settings->disableCorners || p.mode != 0 || !p.corner)
        return false;
    int prev, next;
    if (g.settings->closed)
    {
        // In a closed shape the last entry repeats point 0, so the neighbour before 0 is n - 2.
        // With 5 entries, point 0 has neighbours 3 and 1, and point 3 has 2 and 0.
        prev = i > 0 ? i - 1 : n - 2;
        next = i + 1 < n - 1 ? i + 1 : (i + 1 == n - 1 ? 0 : 1);
    }
    else
    {
        if (i == 0 || i + 1 >= n)
            return false;
        prev = i - 1;
        next = i + 1;
    }
    const Point &b = pts[prev], &a = pts[next];
    if ((b.mode != 0 && b.mode != 3) || (a.mode != 0 && a.mode != 3))
        return false;
    return b.height == p.height && a.height == p.height;
}

// Walks the points in order, giving each a sprite and perhaps a corner type, and joins the
// stretches between them into segments. It also changes modes on the way, so later points see the
// changed mode of earlier ones.
void AssignEdges(Generator& g)
{
    std::vector<Point>& pts = g.points;
    const auto& infos = *g.infos;
    const int n = static_cast<int>(pts.size());
    const int spriteCount = static_cast<int>(infos.size());
    int last = 0;
    for (int i = 0; i < n; ++i)
    {
        int c = (i + 1) % n;
        const bool closing = c == 0;
        if (closing)
        {
            if (!g.settings->closed)
                break;
            // The last entry of a closed shape lies on point 0, so its outgoing direction leads to
            // point 1.
            c = 1;
        }
        Point& p = pts[i];
        const V d = Unit(pts[c].pos - p.pos);
        if (CornerAllowed(g, i))
        {
            const int prev = i > 0 ? i - 1 : n - 2;
            const V back = Unit(pts[prev].pos - p.pos);
            // Angle between the two arms without its sign, so a right-angle turn gives 90 either
            // way. With a threshold of 10, angles from 80 to 100 take a corner. A bound of exactly
            // 0 switches corners off, as a threshold of 90 does.
            const float t = std::fabs(std::atan2(back.x * d.y - d.x * back.y, Dot(back, d)) * kDegrees);
            const float threshold = g.settings->cornerAngleThreshold;
            if (90.0f + threshold != 0.0f && 90.0f - threshold != 0.0f && 90.0f - threshold <= t && t <= 90.0f + threshold)
            {
                const int type = TurnType(Unit(p.pos - pts[prev].pos), d);
                const SpriteInfo* record = CornerOfType(g, type);
                if (record && record->textureId != 0)
                    p.ctype = type;
            }
        }
        const int selected = SelectSprite(g.ranges, Heading(d), p.variant);
        // Without a matching sprite the point repeats the last one chosen and the stretch adds no
        // segment, so no edge is drawn along it.
        if (selected < 0 || selected >= spriteCount)
        {
            p.sprite = last;
            continue;
        }
        last = selected;
        p.sprite = selected;
        const Point& before = pts[i > 0 ? i - 1 : n - 1];
        bool continues = false;
        if (p.mode != 0)
        {
            // A strip may run on across different sprites when they agree in pixel height and
            // pixels per unit, since its width then stays the same.
            const bool same = before.sprite == selected ||
                              (before.sprite < spriteCount && infos[before.sprite].textureRect[3] == infos[selected].textureRect[3] &&
                               infos[before.sprite].pixelsPerUnit == infos[selected].pixelsPerUnit);
            // When the sprite height changes, a curved point becomes linear and the strip ends
            // there. Its tangents stay, and Sample uses them whatever the mode, so the curve
            // itself keeps its form.
            if (same)
                continues = true;
            else if (p.mode == 1)
                p.mode = 0;
        }
        // The closing entry needs its sprite and corner type, but its stretch is the one from 0 to
        // 1 again, so it adds no segment.
        if (closing)
            continue;
        const int lo = std::min(i, c), hi = std::max(i, c);
        bool extended = false;
        if (continues)
        {
            // Grows an existing segment to take in this stretch. With point 0 linear, 1 and 2
            // curved and 3 linear, all of one sprite, segment 0-1 grows to 0-2 and 0-3, and point
            // 3 then starts 3-4.
            for (Segment& segment : g.segments)
            {
                if (segment.start == lo + 1)
                {
                    segment.start = lo;
                    extended = true;
                    break;
                }
                if (segment.end == hi - 1)
                {
                    segment.end = hi;
                    extended = true;
                    break;
                }
            }
        }
        if (!extended)
            g.segments.push_back({lo, hi, last});
    }
}

// Turns each stretch between points into D samples of a cubic Bezier and derives what hangs on the
// sample index: heights, sprites and, for a closed shape, the fill outline.
void Sample(Generator& g)
{
    std::vector<Point>& pts = g.points;
    const int D = std::max(g.settings->splineDetail, 4);
    const int segs = static_cast<int>(pts.size()) - 1;
    for (int i = 0; i < segs; ++i)
    {
        const float a = pts[i].height, b = pts[i + 1].height;
        for (int j = 0; j < D; ++j)
        {
            // Heights step by 1 / D and do not reach the next point's height, while positions step
            // by 1 / (D - 1) and do reach the next point. The two use different divisors on
            // purpose of the index layout, so one cannot stand in for the other.
            const float along = static_cast<float>(j) / static_cast<float>(D);
            g.heights.push_back(a * (1.0f - along) + b * along);
        }
    }
    // The extra entry gives a closed shape one more height than it has samples.
    if (g.settings->closed)
        g.heights.push_back(pts[0].height);
    std::vector<float> weights(static_cast<size_t>(D) * 4);
    for (int k = 0; k < D; ++k)
    {
        // The last sample of a stretch lands on the next point, where the next stretch also
        // begins, so the sample at a joint appears twice. Code that looks for a neighbour has to
        // step over the copy.
        const float t = static_cast<float>(k) / static_cast<float>(std::max(D - 1, 1));
        const float s = 1.0f - t;
        weights[k * 4 + 0] = s * s * s;
        weights[k * 4 + 1] = 3.0f * s * s * t;
        weights[k * 4 + 2] = 3.0f * s * t * t;
        weights[k * 4 + 3] = t * t * t;
    }
    for (int i = 0; i < segs; ++i)
    {
        Point &p = pts[i], &q = pts[i + 1];
        const V P0 = p.pos, P3 = q.pos, P1 = P0 + p.rt, P2 = P3 + q.lt;
        p.first = static_cast<int>(g.samples.size());
        for (int k = 0; k < D; ++k)
        {
            const float* c = &weights[k * 4];
            g.samples.push_back(V{P0.x * c[0] + P1.x * c[1] + P2.x * c[2] + P3.x * c[3],
                                  P0.y * c[0] + P1.y * c[1] + P2.y * c[2] + P3.y * c[3],
                                  P0.z * c[0] + P1.z * c[1] + P2.z * c[2] + P3.z * c[3]});
        }
    }
    // The last point starts no stretch; the end of the sample list stands as its first, so that
    // first - 1 is the last sample of a segment ending there.
    pts.back().first = static_cast<int>(g.samples.size());

    // The edge sprite of each sample: that of the first segment whose samples reach it.
    const int count = static_cast<int>(g.samples.size());
    g.sampleSprite.assign(count, 0);
    int b = 0;
    const int n = static_cast<int>(pts.size());
    for (int s = 0; s < count; ++s)
    {
        // The strict comparison leaves a point's own first sample with the stretch before it. With
        // 16 samples a stretch, sample 16 still has the sprite of point 0 and sample 17 has that
        // of point 1.
        while (b < n - 1 && pts[b + 1].first < s)
            ++b;
        g.sampleSprite[s] = b < n - 1 ? pts[b].sprite : pts[n - 1].sprite;
    }

    if (!g.settings->closed || count < 3)
        return;
    const std::vector<V>& smp = g.samples;
    g.outline.assign(count, V{});
    // Positive values move the outline to the left of the direction of travel, which is inwards on
    // a counter-clockwise shape.
    const float push = g.maxHeight * g.settings->fillOffset;
    for (int s = 0; s < count;)
    {
        // Sample count - 1 lies on sample 0, so the neighbour before 0 is count - 2, and the one
        // after the last sample is 1.
        const int prev = s == 0 ? count - 2 : s - 1;
        bool pair = false;
        int next;
        // This test has to come before the one for joints: the last sample also ends a stretch,
        // and treating it as a pair would write past the end of the outline.
        if (s == count - 1)
            next = 1;
        else if ((s + 1) % D == 0)
        {
            next = s + 2;
            pair = true;
        }
        else
            next = s + 1;
        const V n1 = LeftNormal(Unit2(smp[s] - smp[prev]));
        const V n2 = LeftNormal(Unit2(smp[next] - smp[s]));
        g.outline[s] = smp[s] + Unit2(n1 + n2) * push;
        if (pair)
        {
            // Both copies of a joint get the same outline point, since a direction between them
            // would be zero.
            g.outline[s + 1] = g.outline[s];
            s += 2;
        }
        else
            s += 1;
    }
}

// Triangulates the outline that Sample derived, so corner cuts made to the samples afterwards do
// not reach the fill. An open shape, or one without a fill texture, leaves builder 0 empty.
void Fill(Generator& g)
{
    const GenerationSettings& s = *g.settings;
    if (!s.closed || !s.hasFillTexture || g.outline.empty())
        return;
    float unit[2] = {1.0f, 1.0f};
    if (s.fillTextureId != 0)
    {
        // Size of the fill texture in world units; without a texture id it stays 1 by 1.
        unit[0] = s.fillTextureSize[0] / static_cast<float>(s.fillPixelsPerUnit);
        unit[1] = s.fillTextureSize[1] / static_cast<float>(s.fillPixelsPerUnit);
    }
    std::vector<float> flat;
    flat.reserve(g.outline.size() * 2);
    for (const V& p : g.outline)
    {
        flat.push_back(p.x);
        flat.push_back(p.y);
    }
    TESStesselator* tess = tessNewTess(nullptr);
    tessAddContour(tess, 2, flat.data(), static_cast<int>(sizeof(float) * 2), static_cast<int>(g.outline.size()));
    if (tessTesselate(tess, morix::kTessWindingNonZero, morix::kTessPolygons, 3, 2, nullptr))
    {
        const float* vertices = tessGetVertices(tess);
        const int* elements = tessGetElements(tess);
        const int triangles = tessGetElementCount(tess);
        PeerBuilder& fill = g.builders[0];
        const float* T = s.fillTransform;
        for (int t = 0; t < triangles * 3; ++t)
        {
            const int index = elements[t];
            if (index == morix::kTessUndefined)
                continue;
            const float x = vertices[index * 2], y = vertices[index * 2 + 1];
            // Applies a column-major 4 x 4 matrix to (x, y, 1, 1), then divides by the texture
            // size so that the texture repeats once per its own size.
            const float wx = x * T[0] + y * T[4] + T[8] + T[12];
            const float wy = x * T[1] + y * T[5] + T[9] + T[13];
            // Each triangle corner gets a vertex of its own, so the indices simply count up and
            // wrap past 65535.
            fill.indices.push_back(static_cast<uint16_t>(fill.vertices.size()));
            fill.vertices.push_back(PeerVertex{x, y, 0.0f, wx / unit[0], wy / unit[1]});
        }
    }
    tessDeleteTess(tess);
}

// The two sides of a strip at p: first lies right of the direction of travel and second left. From
// (0, 0) to (1, 0) with scale 1 and half 0.5 they are (0, -0.5) and (0, 0.5). Pass reversed when q
// lies behind p, so that the sides do not swap. Points that nearly coincide have no direction and
// give no result.
std::optional<Pair> StripOffsets(V p, V q, float scale, bool reversed, float half)
{
    const V d = reversed ? p - q : q - p;
    if (Len2(d) < 0.00001f)
        return std::nullopt;
    const V o = LeftNormal(d) * (half * scale);
    return Pair{p - o, p + o};
}

struct Measures
{
    float w, h, left, bottom, right, top;
};
Measures Measure(const SpriteInfo& info)
{
    const float p = info.pixelsPerUnit;
    return {info.textureRect[2] / p, info.textureRect[3] / p, info.border[0] / p,
            info.border[1] / p,      info.border[2] / p,      info.border[3] / p};
}

// Makes one quad for each pair of neighbouring strip points, starting each at the end of the one
// before so that no gap opens. Here startCont and endCont are optional points beyond the ends;
// they give the end sides the direction of the curve that runs on.
std::vector<Quad> StripQuads(const std::vector<StripPoint>& strip, const V* startCont, const V* endCont, float H)
{
    const size_t n = strip.size();
    std::vector<Quad> quads;
    if (n < 2)
        return quads;
    const size_t count = n - 1;
    Pair prevEnd;
    for (size_t q = 0; q < count; ++q)
    {
        const float half = 0.5f * strip[q].height;
        const V p = strip[q].pos;
        Pair end{strip[q + 1].pos, strip[q + 1].pos};
        Pair start;
        if (q == 0)
        {
            std::optional<Pair> first;
            if (startCont)
                first = StripOffsets(p, *startCont, H, true, half);
            if (!first)
                first = StripOffsets(p, strip[1].pos, H, false, half);
            start = first ? *first : Pair{p, p};
            if (count > 1)
                if (std::optional<Pair> e = StripOffsets(strip[1].pos, strip[2].pos, H, false, half))
                    end = *e;
        }
        else
            start = prevEnd;
        if (q + 1 == count)
        {
            const V last = strip[n - 1].pos;
            std::optional<Pair> e;
            if (endCont)
                e = StripOffsets(last, *endCont, H, false, half);
            if (!e)
                e = StripOffsets(last, strip[n - 2].pos, H, true, half);
            end = e ? *e : (q > 0 ? prevEnd : Pair{last, last});
        }
        else if (q > 0)
        {
            const V a = strip[q].pos, b = strip[q + 1].pos, c = strip[q + 2].pos;
            // An inner joint uses the unit average of the two normals, so the sides keep the
            // strip's half width there and are not lengthened as in a mitre.
            const V m = Unit2(LeftNormal(b - a) + LeftNormal(c - b));
            if (Len2(m) < 0.00001f)
                end = prevEnd;
            else
            {
                const V off = m * (half * H);
                end = Pair{b - off, b + off};
            }
        }
        if (q > 0)
        {
            // An end that crossed behind the previous end folds back onto it.
            const V across = prevEnd.second - prevEnd.first;
            // Both tests measure from the line through the previous end. Travelling right, across
            // points up; an end ahead gives a positive cross product and one behind gives a
            // negative one.
            if (Cross(end.first - prevEnd.first, across) < 0.0f)
                end.first = prevEnd.first;
            if (Cross(end.second - prevEnd.first, across) < 0.0f)
                end.second = prevEnd.second;
        }
        Quad quad;
        const std::pair<int, V> corners[4] = {{0, start.first}, {1, end.first}, {6, start.second}, {7, end.second}};
        for (const auto& [k, pos] : corners)
        {
            quad.v[k][0] = pos.x;
            quad.v[k][1] = pos.y;
        }
        quad.sprite = strip[q].sprite;
        quad.height = strip[q].height;
        quads.push_back(quad);
        prevEnd = end;
    }
    return quads;
}

// Spreads the sprite along the strip. Caps take the left or right border, and the quads between
// repeat the part from lo to hi, carrying the distance covered from one quad to the next. The
// quads must still match the strip they were made from, as lengths are read from the strip points.
void StripTexture(const Generator& g, const std::vector<StripPoint>& strip, std::vector<Quad>& quads, bool startCap, bool endCap,
                  float tile)
{
    if (quads.empty())
        return;
    const auto& infos = *g.infos;
    const SpriteInfo& fi = infos[strip[0].sprite];
    const Measures m = Measure(fi);
    float lo = m.left;
    if (fi.textureRect[2] == fi.textureSize[0])
        lo = lo - fi.textureRect[0] / fi.pixelsPerUnit;
    const float hi = m.w - m.right;
    const float span = hi - lo;
    float dist = 0.0f;
    float prevEnd = lo / m.w;
    const size_t count = quads.size();
    for (size_t q = 0; q < count; ++q)
    {
        Quad& quad = quads[q];
        const SpriteInfo& own = infos[quad.sprite];
        const Measures o = Measure(own);
        const float rows[4] = {0.0f, o.bottom / o.h, (o.h - o.top) / o.h, 1.0f};
        float su, eu;
        if (q == 0 && startCap)
        {
            su = 0.0f;
            eu = o.left / o.w;
        }
        else if (q + 1 == count && endCap)
        {
            su = (o.w - o.right) / o.w;
            eu = 1.0f;
        }
        else
        {
            su = prevEnd;
            // Restarts the texture when the repeat is used up. For a sprite 2 wide with side
            // borders of 0.25 and a tile of 1.5, two quads of length 0.75 run from 0.125 to 0.5
            // and on to 0.875, and the next starts at 0.125 again.
            if (span - dist < 0.01f)
            {
                su = lo / m.w;
                dist = 0.0f;
            }
            dist = dist + Len2(strip[q + 1].pos - strip[q].pos) * span / tile;
            if (dist - span <= 0.01f)
                eu = (dist + lo) / m.w;
            else
            {
                eu = hi / m.w;
                dist = hi;
            }
        }
        prevEnd = eu;
        for (int k = 0; k < 8; ++k)
        {
            quad.v[k][3] = (k % 2 == 0 ? su : eu) * own.uvScale[0] + own.uvOffset[0];
            quad.v[k][4] = rows[k / 2] * own.uvScale[1] + own.uvOffset[1];
        }
    }
}

// Shifts a quad to its sprite's pivot, places the border rows and appends the needed bands to the
// sprite's builder. It expects positions at 0, 1, 6 and 7 from StripQuads and texture coordinates
// at all eight vertices from StripTexture.
void EmitQuad(Generator& g, Quad& quad, float bottom, float top)
{
    // Two triangles for each of the three bands. A band's numbers are those of the band below plus
    // 2, so without a bottom border the same pattern works from its start with vertex 2 as the
    // base.
    static const int pattern[18] = {0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5, 4, 7, 5, 4, 6, 7};
    const size_t b = static_cast<size_t>(quad.sprite) + 1;
    if (b >= g.builders.size())
        return;
    PeerBuilder& builder = g.builders[b];
    // A pivot of 0.5 leaves the quad centred on the spline; a pivot of 0 moves it up by half its
    // width, so that its bottom side lies on the spline.
    const float shift = 0.5f - builder.pivot;
    auto at = [&](int k) { return V{quad.v[k][0], quad.v[k][1], quad.v[k][2]}; };
    auto put = [&](int k, V p) {
        quad.v[k][0] = p.x;
        quad.v[k][1] = p.y;
        quad.v[k][2] = p.z;
    };
    const V sa = at(6) - at(0), ea = at(7) - at(1);
    put(0, at(0) + sa * shift);
    put(6, at(6) + sa * shift);
    put(1, at(1) + ea * shift);
    put(7, at(7) + ea * shift);
    const V sd = Len(sa) < 0.00001f ? V{} : Unit(sa);
    const V ed = Len(ea) < 0.00001f ? V{} : Unit(ea);
    const float h = quad.height;
    // The border rows are measured from the corners already moved by the pivot, so these lines
    // must follow the four above. Border widths scale with the point's height.
    put(2, at(0) + sd * (bottom * h));
    put(3, at(1) + ed * (bottom * h));
    put(4, at(6) - sd * (top * h));
    put(5, at(7) - ed * (top * h));
    const bool hasBottom = bottom > 0.0f, hasTop = top > 0.0f;
    // Without a border its row lies on the outer row, so the band is left out: 18 indices with
    // both borders, 12 with one and 6 with none.
    const int first = hasBottom ? 0 : 2;
    const int last = hasTop ? 7 : 5;
    const int indexCount = hasBottom ? (hasTop ? 18 : 12) : (hasTop ? 12 : 6);
    const size_t base = builder.vertices.size();
    for (int k = first; k <= last; ++k)
        builder.vertices.push_back(PeerVertex{quad.v[k][0], quad.v[k][1], quad.v[k][2], quad.v[k][3], quad.v[k][4]});
    for (int k = 0; k < indexCount; ++k)
        builder.indices.push_back(static_cast<uint16_t>((base + pattern[k]) & 0xFFFF));
}

void BuildEdges(Generator& g)
{
    const std::vector<Point>& pts = g.points;
    const std::vector<V>& smp = g.samples;
    const std::vector<float>& hts = g.heights;
    const auto& infos = *g.infos;
    const int n = static_cast<int>(pts.size()), S = static_cast<int>(smp.size());
    const bool closed = g.settings->closed;
    if (n < 2 || S < 2)
        return;
    std::vector<StripPoint> strip;
    for (const Segment& segment : g.segments)
    {
        const SpriteInfo& info = infos[segment.sprite];
        if (info.textureId == 0)
            continue;
        const Measures m = Measure(info);
        const float t = m.w - m.left - m.right;
        // The width between the side borders is what repeats; the negated test also turns away a
        // NaN.
        if (!(t > 0.0f) || !std::isfinite(t))
            continue;
        const Point &sp = pts[segment.start], &ep = pts[segment.end];
        // A strip around the whole closed shape through a curved first point meets itself there,
        // so it gets no end caps.
        const bool closingRun = closed && segment.start == 0 && segment.end == n - 1 && sp.mode == 1;
        const bool caps = sp.ctype == -1 && ep.ctype == -1 && g.endCaps && !closingRun;
        const bool startCap = caps && m.left > 0.0f, endCap = caps && m.right > 0.0f;
        const int first = sp.first, last = ep.first - 1;
        if (first < 0 || last >= S || last <= first)
            continue;
        // Sample first - 1 lies on the same place as first, so the sample before the strip is two
        // back. At the seam of a closed shape it is S - 2, as S - 1 repeats sample 0. The same
        // holds for after, with 1 as the wrapped index.
        int before = first - 2;
        if (before < 0)
            before = closed ? S - 2 : S - 1;
        int after = last + 2;
        if (after >= S)
            after = closed ? 1 : 0;
        const V* startCont = sp.mode == 1 ? &smp[before] : nullptr;
        const V* endCont = ep.mode == 1 ? &smp[after] : nullptr;
        float L = 0.0f;
        for (int l = first; l < last; ++l)
            L = L + Len(smp[l + 1] - smp[l]);
        const float ratio = L / t;
        // Rounds the number of repeats to the nearest whole, with a half going down and at least
        // one repeat. A length of 10 and a width of 1.5 give 6.67, so 7 repeats with tiles of
        // about 1.43.
        float k = std::floor(ratio);
        if (ratio - k > 0.5f)
            k = k + 1.0f;
        const float tile = g.settings->adaptiveTiling ? L / (k == 0.0f ? 1.0f : k) : t;
        strip.clear();
        auto add = [&](V pos, float h, int sprite) {
            // Drops points that nearly coincide, such as the doubled samples at joints, which
            // would give quads without a direction.
            if (!strip.empty() && Len(pos - strip.back().pos) < 0.01f)
                return;
            strip.push_back({pos, h, sprite});
        };
        if (startCap)
        {
            const V outward = Unit(smp[first] - smp[first + 1]);
            // The cap is a quad of its own, as long as the left border, added before the first
            // sample in line with the strip's start.
            strip.push_back({smp[first] + outward * m.left, hts[first], sp.sprite});
        }
        int current = sp.sprite;
        float covered = 0.0f;
        for (int l = first; l < last; ++l)
        {
            const V p = smp[l];
            const V stretch = smp[l + 1] - p;
            const float P = Len(stretch);
            const V r = Unit(stretch);
            add(p, hts[l], current);
            current = g.sampleSprite[l + 1];
            float q = covered + P;
            float along = tile - covered;
            // Adds a point at each tile boundary, so a quad does not span two repeats. With a tile
            // of 1, 0.75 already covered and a stretch of 2, points fall at 0.25 and 1.25 and 0.75
            // is carried on. The test on tile keeps a length of zero from looping forever.
            while (q > tile && tile > 0.0f)
            {
                const float tt = P > 0.0f ? along / P : 0.0f;
                add(p + r * along, hts[l] + (hts[l + 1] - hts[l]) * tt, current);
                q = q - tile;
                along = along + tile;
            }
            covered = q;
        }
        add(smp[last], hts[last], current);
        if (endCap)
        {
            const V outward = Unit(smp[last] - smp[last - 1]);
            strip.push_back({smp[last] + outward * m.right, hts[last], ep.sprite});
        }
        std::vector<Quad> quads = StripQuads(strip, startCont, endCont, m.h);
        StripTexture(g, strip, quads, startCap, endCap, tile);
        for (Quad& quad : quads)
            EmitQuad(g, quad, m.bottom, m.top);
    }
}

// Meeting point of the lines from fa through ta and from fb through tb. The factor of 1048576
// stretches each line far beyond its second point, so the limits on t and u mainly turn away hits
// behind the start. Lines that are nearly parallel give no result.
std::optional<V> Intersect(V fa, V ta, V fb, V tb)
{
    const V r = (ta - fa) * 1048576.0f, s = (tb - fb) * 1048576.0f;
    const float det = Cross(r, s);
    if (!(std::fabs(det) > 0.000001f))
        return std::nullopt;
    const V between = fb - fa;
    const float t = Cross(between, s) / det, u = Cross(between, r) / det;
    if (!(-0.00001f <= t && t <= 1.00001f) || !(-0.00001f <= u && u <= 1.00001f))
        return std::nullopt;
    const V c = fa + r * t;
    return V{c.x, c.y, 0.0f};
}

// Moves the samples from edge towards inner back along the polyline by amount.
void Cut(std::vector<V>& smp, int edge, int inner, float amount)
{
    if (!(amount > 0.0f) || edge == inner)
        return;
    const int step = inner > edge ? 1 : -1;
    float covered = 0.0f;
    for (int i = edge + step; i != inner; i += step)
    {
        covered = covered + Len(smp[i] - smp[i - step]);
        if (covered > amount)
        {
            const float over = covered - amount;
            if (over <= 0.000001f)
                return;
            const V toward = Unit(smp[i] - smp[i + step]);
            const int moved = (i - edge) * step;
            const V anchor = smp[i];
            // Spreads the passed samples evenly between the cut and the sample kept. With samples
            // 1 apart and an amount of 2.5, sample 3 stays and samples 2, 1 and 0 move to about
            // 2.83, 2.67 and 2.5. The number of samples does not change, so heights, sprites and
            // first stay valid.
            for (int k = 1; k <= moved; ++k)
                smp[i - k * step] = anchor + toward * (static_cast<float>(k) * over / static_cast<float>(moved));
            return;
        }
    }
}

// Places a corner quad where the segments into and out of point a meet, and shortens both strips
// to make room. It has to run before BuildEdges, which reads the shortened samples. The checks
// that can give up come before the first cut, so a corner that fails leaves the samples as they
// were.
void BuildCorner(Generator& g, int a, int n, int type)
{
    const Segment *out = nullptr, *in = nullptr;
    for (const Segment& segment : g.segments)
    {
        if (!out && segment.start == a)
            out = &segment;
        // In a closed shape the segment that arrives at point 0 ends at its copy, n - 1.
        if (!in && (segment.end == a || (a == 0 && segment.end + 1 == n)))
            in = &segment;
    }
    const SpriteInfo* record = CornerOfType(g, type);
    if (!out || !in || !record)
        return;
    const std::vector<Point>& pts = g.points;
    std::vector<V>& smp = g.samples;
    const auto& infos = *g.infos;
    const int S = static_cast<int>(smp.size());
    const int of = pts[out->start].first, ol = pts[out->end].first - 1;
    const int inFirst = pts[in->start].first, il = pts[in->end].first - 1;
    if (of < 0 || ol >= S || ol <= of || inFirst < 0 || il >= S || il <= inFirst)
        return;
    const float hw = 0.5f * pts[a].height;
    const SpriteInfo &oi = infos[out->sprite], &ii = infos[in->sprite];
    const float osy = oi.textureRect[3] / oi.pixelsPerUnit, isy = ii.textureRect[3] / ii.pixelsPerUnit;
    const float e = 0.5f * record->textureRect[2] / record->pixelsPerUnit;
    const V B = smp[of], Fp = smp[il];
    const V od = Unit(smp[of + 1] - B), id = Unit(smp[il - 1] - Fp);
    // A point on each strip half a corner sprite away from the shape's corner. The side lines run
    // from there towards the corner and on beyond it until they meet.
    const V bf = B + od * e, ff = Fp + id * e;
    const std::optional<Pair> o0 = StripOffsets(B, bf, osy, false, hw), o1 = StripOffsets(bf, bf + od, osy, false, hw);
    const std::optional<Pair> i0 = StripOffsets(Fp, ff, isy, true, hw), i1 = StripOffsets(ff, ff + id, isy, true, hw);
    if (!o0 || !o1 || !i0 || !i1)
        return;
    const std::optional<V> bc = Intersect(o1->first, o0->first, i1->first, i0->first);
    if (!bc)
        return;
    const std::optional<V> tc = Intersect(o1->second, o0->second, i1->second, i0->second);
    if (!tc)
        return;
    // On a right turn the right-hand sides meet inside the turn, otherwise the left-hand ones do.
    // Going up then right with strips 1 wide, the right sides meet at (0.5, -0.5) from the point,
    // and both strips are cut by 0.5.
    const bool inner = type < 4;
    const float oc = inner ? Len2(*bc - o0->first) : Len2(*tc - o0->second);
    const float ic = inner ? Len2(*bc - i0->first) : Len2(*tc - i0->second);
    Cut(smp, of, ol, oc);
    Cut(smp, il, inFirst, ic);
    const float sy = inner ? osy : isy;
    // Read again after the cuts, so the quad's outer corners lie on the new ends of the strips.
    const Pair co = StripOffsets(smp[of], smp[of + 1], sy, false, hw).value_or(Pair{smp[of], smp[of]});
    const Pair ci = StripOffsets(smp[il], smp[il - 1], sy, true, hw).value_or(Pair{smp[il], smp[il]});
    const V pos[4] = {inner ? co.second : ci.first, inner ? *tc : *bc, inner ? *bc : *tc, inner ? ci.second : co.first};
    // Texture corners (m, o, t, s) per turn type: which side of the sprite meets which strip.
    static const int uvTable[8][4] = {{1, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 1, 0, 1},
                                      {0, 1, 0, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 0}};
    const int* c = uvTable[type];
    const int table[4][2] = {{c[0], c[2]}, {c[3], c[0]}, {c[2], c[1]}, {c[1], c[3]}};
    // The builder is chosen by turn type, so the corner list must hold the sprite of type k at
    // position k.
    PeerBuilder& builder = g.builders[static_cast<size_t>(g.cornerBase + type)];
    const size_t base = builder.vertices.size();
    for (int k = 0; k < 4; ++k)
    {
        // The other turn direction reads the table backwards, in step with the swapped positions
        // above.
        const int* uv = table[inner ? k : 3 - k];
        builder.vertices.push_back(PeerVertex{pos[k].x, pos[k].y, 0.0f,
                                              static_cast<float>(uv[0]) * record->uvScale[0] + record->uvOffset[0],
                                              static_cast<float>(uv[1]) * record->uvScale[1] + record->uvOffset[1]});
    }
    for (int entry : {0, 3, 1, 0, 2, 3})
        builder.indices.push_back(static_cast<uint16_t>((base + entry) & 0xFFFF));
}
} // namespace

std::vector<PeerBuilder> GenerateShape(const GenerationSettings& settings, const morix::dynamic_array<ShapePoint>& points,
                                       const std::vector<PeerRange>& ranges, const morix::dynamic_array<SpriteInfo>& sprites,
                                       const morix::dynamic_array<SpriteInfo>& corners)
{
    Generator g;
    g.settings = &settings;
    g.infos = &sprites;
    g.corners = &corners;
    // The tallest sprite has to be known before Bevel, which uses it as the smallest cut, and
    // before Sample, which scales the fill offset by it.
    for (const SpriteInfo& info : sprites)
        g.maxHeight = std::max(g.maxHeight, info.textureRect[3] / info.pixelsPerUnit);
    std::vector<Point> input;
    for (const ShapePoint& p : points)
    {
        Point q;
        q.pos = FromShape(p.position);
        q.lt = FromShape(p.leftTangent);
        q.rt = FromShape(p.rightTangent);
        q.mode = p.mode;
        q.height = p.height;
        q.cutoff = p.bevelCutoff;
        q.size = p.bevelSize;
        q.variant = p.spriteVariant;
        q.corner = p.corner != 0;
        input.push_back(q);
    }
    bool bevelled = false;
    g.points = Bevel(input, settings, g.maxHeight, bevelled);
    if (g.points.size() < 2)
        return {};
    // Linear points lose their tangents here, after Bevel has read the modes and before the
    // closing copy is made, so that the copy is reset as well.
    for (Point& p : g.points)
    {
        if (p.mode == 0)
            p.lt = p.rt = V{};
        p.sprite = 0;
        p.ctype = -1;
    }
    // The copy of point 0 turns the closing stretch into an ordinary one between neighbours. The
    // wrapping in the later steps counts on it.
    if (settings.closed)
        g.points.push_back(g.points[0]);
    for (const PeerRange& range : ranges)
        g.ranges.push_back(ConvertRange(range));
    g.endCaps = settings.useSpriteBorders && !bevelled;
    g.builders.resize(sprites.size() + corners.size() + 1);
    for (size_t k = 0; k < sprites.size(); ++k)
        g.builders[k + 1].pivot = sprites[k].pivotY;
    for (size_t k = 0; k < corners.size(); ++k)
        g.builders[sprites.size() + 1 + k].pivot = corners[k].pivotY;
    AssignEdges(g);
    g.cornerBase = settings.disableCorners ? 0 : static_cast<int>(sprites.size()) + 1;
    const int n = static_cast<int>(g.points.size());
    // Outer bevel points take over the sprite of the point before them. This has to come before
    // Sample, which copies the sprites of the points to the samples.
    for (int i = 0; i < n; ++i)
        if (g.points[i].mode == 3)
            g.points[i].sprite = g.points[i > 0 ? i - 1 : n - 1].sprite;
    Sample(g);
    Fill(g);
    if (!corners.empty())
        for (int i = settings.closed ? 0 : 1; i < n - 1; ++i)
            if (g.points[i].ctype >= 0)
                BuildCorner(g, i, n, g.points[i].ctype);
    BuildEdges(g);
    // The builders are a member of g, so without the move they would be copied on return.
    return std::move(g.builders);
}
} // namespace sprite_shape_peer

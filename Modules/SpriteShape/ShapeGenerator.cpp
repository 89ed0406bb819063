/*
 * Turns the control points of a sprite shape into edge segments with sprites, a sampled polyline
 * and a triangulated fill. BuildShapeGenerator bevels the input, copies it into one ShapeGenerator
 * and runs AssignEdges on it, which chooses sprites and corners and joins spans into segments.
 * ComputeSampleHeights and SampleSplineAndFill later read the points and splineDetail of that same
 * generator, and neither needs the other's result. Span i runs from points[i] to points[i + 1] and
 * owns splineDetail consecutive samples. A closed shape ends in a copy of point 0, so the
 * neighbour lookups have to step over that duplicate.
 */
#include "Modules/SpriteShape/ShapeGenerator.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Math/Tess2.h"

namespace morix
{
namespace
{
constexpr float kRadToDeg = 57.29578f;
// The cosine of 45 degrees: CornerType uses it as the half-width of an axis sector, and
// BevelShapePoints adds it to the cosine of the corner angle.
constexpr float kHalfSqrt2 = 0.70710677f;

// A corner sprite needs a mode 0 point that asks for one, neighbours of mode 0 or 3, and exactly
// equal heights at all three points. The ends of an open shape lack a neighbour and never qualify.
bool CornerAllowed(const ShapeGenerator& generator, uint32_t i)
{
    const dynamic_array<ShapePoint>& points = generator.points;
    const uint32_t n = static_cast<uint32_t>(points.size());
    const ShapePoint& point = points[i];
    if (generator.disableCorners || point.mode != 0 || point.corner == 0)
        return false;
    uint32_t previous = 0;
    uint32_t next = 0;
    if (generator.closed)
    {
        // The closing copy stands for point 0 and is skipped as a neighbour.
        previous = i > 0 ? i - 1 : n - 2;
        // With five entries in a closed square, point 3 gets 0 as its next, not the copy at 4, and
        // the copy itself gets 3 and 1, the same neighbours as point 0.
        next = i + 1 < n - 1 ? i + 1 : (i + 1 == n - 1 ? 0 : 1);
    }
    else
    {
        if (i == 0 || i + 1 >= n)
            return false;
        previous = i - 1;
        next = i + 1;
    }
    const ShapePoint& before = points[previous];
    const ShapePoint& after = points[next];
    const auto linearOrBevel = [](const ShapePoint& neighbour) { return neighbour.mode == 0 || neighbour.mode == 3; };
    if (!linearOrBevel(before) || !linearOrBevel(after))
        return false;
    return before.height == point.height && after.height == point.height;
}

bool SameStripMeasure(const SpriteInfo& a, const SpriteInfo& b) { return a.textureRect[3] == b.textureRect[3] && a.pixelsPerUnit == b.pixelsPerUnit; }

// Both ends are inclusive in the plain case. A range with a positive start and a negative end
// wraps through 180: from 135 to -135, a heading of 170 passes as above the start and -180 passes
// as below the end.
bool InRange(float heading, float start, float end)
{
    if (heading >= start && heading <= end)
        return true;
    return start > 0.0f && end < 0.0f && (heading > start || heading < end);
}

ShapeVec Bezier(const ShapeVec& p0, const ShapeVec& p1, const ShapeVec& p2, const ShapeVec& p3, float t)
{
    const float s = 1.0f - t;
    return p0 * (s * s * s) + p1 * (3.0f * s * s * t) + p2 * (3.0f * s * t * t) + p3 * (t * t * t);
}
} // namespace

// The first axis within 45 degrees of directionIn picks the table row, and the side of
// directionOut picks the column. Going up and then right is row 0 with a positive dot, giving 0;
// going up and then left gives 5.
int32_t CornerType(const ShapeVec& directionIn, const ShapeVec& directionOut)
{
    // The axes go clockwise from up, so the entry after an axis is its clockwise neighbour, and a
    // positive dot with it means a clockwise turn.
    static const ShapeVec kAxes[4] = {{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}};
    static const int32_t kTable[4][2] = {{0, 5}, {1, 7}, {3, 6}, {2, 4}};
    int32_t result = 0;
    for (int k = 0; k < 4; ++k)
    {
        const ShapeVec& nextAxis = kAxes[(k + 1) % 4];
        result = nextAxis.x * directionOut.x + nextAxis.y * directionOut.y > 0.0f ? kTable[k][0] : kTable[k][1];
        // The last row is taken without a test, so a direction that matches no axis, such as a
        // zero vector, still gets a valid type.
        if (k == 3 || kAxes[k].x * directionIn.x + kAxes[k].y * directionIn.y >= kHalfSqrt2)
            break;
    }
    return result;
}

float ShapeHeading(const ShapeVec& direction)
{
    // Straight down is settled before acos, because the sign of a tiny x would otherwise make it
    // flip between 180 and -180.
    if (std::fabs(direction.y + 1.0f) <= 0.000001f)
        return -180.0f;
    if (std::fabs(direction.y - 1.0f) <= 0.000001f)
        return 0.0f;
    // Rounding can leave a normalised y slightly outside -1..1, where acos returns NaN. A zero
    // direction passes through here and comes out as 90.
    const float clamped = std::min(1.0f, std::max(-1.0f, direction.y));
    const float heading = std::acos(clamped) * kRadToDeg;
    return direction.x < 0.0f ? -heading : heading;
}

// The flat index counts the sprites of the earlier ranges, so the first matching range wins. With
// ranges of 2 and 3 sprites, a match in the second with variant 1 gives 2 + 1 = 3, and variant 7
// falls back to 2.
int32_t SelectAngleRangeSprite(const ShapeGenerator& generator, float heading, int32_t variant)
{
    int32_t base = 0;
    for (const AngleRangeRecord& range : generator.ranges)
    {
        if (range.sprites[0] == -1)
            continue;
        int32_t count = 0;
        // The sprite list of a range ends at the first -1 or when the array is full.
        while (count < kSpriteShapeRangeSprites && range.sprites[count] != -1)
            ++count;
        // The second interval counts only if both of its ends are nonzero.
        const bool match = InRange(heading, range.start0, range.end0) ||
                           (range.start1 != 0.0f && range.end1 != 0.0f && InRange(heading, range.start1, range.end1));
        if (match)
            return base + (variant >= 0 && variant < count ? variant : 0);
        base += count;
    }
    return -1;
}

// Replaces each sharp corner between straight neighbours with three points and passes the others
// through, so the output holds at most three times the input. The neighbours are read from the
// input, so a bevel never affects the decision for the next point.
void BevelShapePoints(const dynamic_array<ShapePoint>& input, const GenerationSettings& settings, float maxSpriteHeight,
                      dynamic_array<ShapePoint>& output, bool& bevelled)
{
    const size_t n = input.size();
    bevelled = false;
    output.clear();
    output.reserve(n * 3 + 1);
    for (size_t e = 0; e < n; ++e)
    {
        const ShapePoint& point = input[e];
        if (settings.openEnded && (e == 0 || e + 1 == n))
        {
            // The ends of an open shape have just one neighbour and so no angle to bevel. A mode 1
            // end becomes mode 0, which later clears its tangents.
            ShapePoint copy = point;
            if (copy.mode == 1)
                copy.mode = 0;
            output.push_back(copy);
            continue;
        }
        const ShapePoint& prev = input[e == 0 ? n - 1 : e - 1];
        const ShapePoint& next = input[(e + 1) % n];
        // Only a point between two straight neighbours can be bevelled: the others skip the angle.
        const bool linear = prev.mode == 0 && point.mode == 0 && next.mode == 0;
        if (!linear)
        {
            output.push_back(point);
            continue;
        }
        const ShapeVec toPrev = prev.position - point.position;
        const ShapeVec toNext = next.position - point.position;
        // The signed angle between the two edges as seen from the point: 180 is a straight line
        // and small values are sharp corners. The sign tells which side the path turns to.
        const float radians = std::atan2(toPrev.x * toNext.y - toNext.x * toPrev.y, ShapeDot(toPrev, toNext));
        const float turn = radians * kRadToDeg;
        // Zero on the point means the setting's default applies, for the cutoff and for the size
        // below.
        const float cutoff = point.bevelCutoff != 0.0f ? point.bevelCutoff : settings.defaultBevelCutoff;
        const float size = point.bevelSize != 0.0f ? point.bevelSize : settings.defaultBevelSize;
        // Written as a negated less-than so that a NaN angle keeps the point as it is. The cap at
        // 180 leaves a straight run unbevelled however large the cutoff is.
        if (!(std::fabs(turn) < std::min(cutoff, 180.0f)))
        {
            output.push_back(point);
            continue;
        }
        bevelled = true;
        const ShapeVec m = ShapeNormalize(toPrev);
        const ShapeVec o = ShapeNormalize(toNext);
        const float f = size > 0.0f ? std::min(size, 0.5f) : 0.0f;
        // The cut is a share of the shorter edge, larger for sharper corners. Edges of 4 and 10
        // with size 0.25 at a right angle give 1 * (0 + 0.707) = 0.707.
        float h = std::min(ShapeLength(toNext) * f, ShapeLength(toPrev) * f) * (std::cos(radians) + kHalfSqrt2);
        // Beyond 135 degrees the cosine term makes the product negative; this floor replaces it
        // and keeps the cut at least as long as the tallest edge sprite.
        h = std::max(h, maxSpriteHeight);
        const ShapeVec a = point.position + m * h;
        const ShapeVec c = point.position + o * h;
        const float extent = 0.2f * ShapeLength(c - a);
        // u and v lie half a cut beyond the corner, on the extensions of the two edges, and serve
        // as outer control points for the middle point.
        const ShapeVec u = point.position - m * (h * 0.5f);
        const ShapeVec v = point.position - o * (h * 0.5f);
        const ShapeVec bisector = ShapeNormalize((m + o) * 0.5f);
        const float side = turn > 0.0f ? 1.0f : -1.0f;
        // Both modes keep their tangents, but a mode 3 point later takes the sprite of the point
        // before it in BuildShapeGenerator.
        const int32_t outerMode = settings.openEnded ? 1 : 3;

        ShapePoint first = point;
        first.position = a;
        // The left tangent points back towards the previous point and the right one towards the
        // old corner, so the curve leaves along the original edge. The last point mirrors this.
        first.leftTangent = m * extent;
        first.rightTangent = -(m * extent);
        first.mode = outerMode;
        first.height = (point.height + prev.height) * 0.5f;
        output.push_back(first);

        ShapePoint middle = next;
        // This is the cubic Bezier through u, a, c, v at its midpoint, pushed away from the inside
        // of the corner. For a corner at the origin with m = (-1, 0), o = (0, 1) and h = 1, it is
        // (-0.3125, 0.3125) before the push.
        middle.position = (u + a * 3.0f + c * 3.0f + v) * 0.125f - bisector * settings.defaultBevelSize;
        // The perpendicular of the bisector has two directions; side picks the one leading from a
        // to c. In the example above the turn is -90, so side is -1 and the tangent points along
        // (1, 1).
        middle.rightTangent = ShapeNormalize(ShapeVec{-bisector.y, bisector.x, 0.0f, 0.0f}) * (extent * side);
        middle.leftTangent = -middle.rightTangent;
        middle.mode = 1;
        middle.height = next.height;
        output.push_back(middle);

        ShapePoint last = next;
        last.position = c;
        last.leftTangent = -(o * extent);
        last.rightTangent = o * extent;
        last.mode = outerMode;
        last.height = (next.height + point.height) * 0.5f;
        output.push_back(last);
    }
}

std::unique_ptr<ShapeGenerator> BuildShapeGenerator(const dynamic_array<ShapePoint>& points, const GenerationSettings& settings,
                                                    const dynamic_array<AngleRangeRecord>& ranges, const dynamic_array<SpriteInfo>& spriteInfos,
                                                    const dynamic_array<SpriteInfo>& cornerInfos)
{
    // Computed before bevelling, which uses it as the minimum cut. Only edge sprites count, not
    // corner sprites.
    float maxSpriteHeight = 0.0f;
    for (const SpriteInfo& info : spriteInfos)
        maxSpriteHeight = std::max(maxSpriteHeight, info.textureRect[3] / info.pixelsPerUnit);

    dynamic_array<ShapePoint> bevelledPoints(kMemTempAlloc);
    bool bevelled = false;
    BevelShapePoints(points, settings, maxSpriteHeight, bevelledPoints, bevelled);
    if (bevelledPoints.size() < 2)
        return nullptr;

    std::unique_ptr<ShapeGenerator> generator(new ShapeGenerator());
    ShapeGenerator& g = *generator;
    std::copy(settings.fillTransform, settings.fillTransform + 16, g.fillTransform);
    g.splineDetail = std::max(settings.splineDetail, 4);
    g.cornerAngleThreshold = settings.cornerAngleThreshold;
    g.fillOffset = settings.fillOffset;
    g.closed = settings.closed;
    g.openEnded = settings.openEnded;
    g.disableCorners = settings.disableCorners;
    g.adaptiveTiling = settings.adaptiveTiling;
    // A bevel anywhere in the shape turns the end caps off for the whole shape.
    g.endCaps = settings.useSpriteBorders && !bevelled;
    g.hasFillTexture = settings.hasFillTexture;
    g.maxSpriteHeight = maxSpriteHeight;

    const size_t pointCount = bevelledPoints.size() + (settings.closed ? 1 : 0);
    g.points.reserve(pointCount);
    for (const ShapePoint& point : bevelledPoints)
    {
        ShapePoint copy = point;
        // With zero tangents the inner Bezier control points fall on the end points, so a span
        // between two mode 0 points is straight.
        if (copy.mode == 0)
        {
            copy.leftTangent = ShapeVec();
            copy.rightTangent = ShapeVec();
        }
        // These fields are results of the generator, so values in the caller's points are dropped;
        // -1 means no corner.
        copy.spriteIndex = 0;
        copy.cornerType = -1;
        copy.firstSample = 0;
        copy.sampleCount = 0;
        g.points.push_back(copy);
    }
    if (settings.closed)
    {
        // Taken by value after the loop, so the closing copy has the cleaned tangents and does not
        // refer into the array being appended to.
        const ShapePoint closing = g.points[0];
        g.points.push_back(closing);
    }
    g.segments.reserve(pointCount);
    const size_t sampleCapacity = pointCount * static_cast<size_t>(g.splineDetail);
    g.samples.reserve(sampleCapacity);
    g.sampleHeights.reserve(sampleCapacity + 1);
    g.spriteInfos = spriteInfos;
    g.ranges = ranges;
    g.cornerInfos = cornerInfos;
    // The counts let AssignEdges skip a corner type that has no record. Types outside the table
    // are ignored, which keeps the index in bounds.
    for (const SpriteInfo& corner : cornerInfos)
    {
        if (corner.cornerType >= 0 && corner.cornerType < kSpriteShapeCornerCount)
            ++g.cornerCounts[corner.cornerType];
    }
    // Otherwise the unit size stays 1 by 1, so the fill's UV division still works. A texture 256
    // wide at 100 pixels per unit covers 2.56 units.
    if (settings.closed && settings.fillTextureId != 0)
    {
        g.fillUnitSize[0] = settings.fillTextureSize[0] / static_cast<float>(settings.fillPixelsPerUnit);
        g.fillUnitSize[1] = settings.fillTextureSize[1] / static_cast<float>(settings.fillPixelsPerUnit);
    }
    // With 3 edge sprites and 2 corner records this makes 6 builders: 0 for the fill, 1 to 3 for
    // the edges and 4 to 5 for the corners.
    g.builders.resize(spriteInfos.size() + cornerInfos.size() + 1, true);

    // Needs the points, ranges, sprite lists and corner counts set above, and must come before the
    // mode 3 pass below, which overwrites sprite indices it assigns.
    AssignEdges(g);

    if (!g.disableCorners)
        g.cornerBuilderBase = static_cast<int32_t>(spriteInfos.size()) + 1;
    const size_t n = g.points.size();
    // Runs upwards so that consecutive mode 3 points all take the sprite of the point before the
    // run. Existing segments keep their own sprite index.
    for (size_t i = 0; i < n; ++i)
    {
        if (g.points[i].mode == 3)
            g.points[i].spriteIndex = g.points[i == 0 ? n - 1 : i - 1].spriteIndex;
    }
    for (size_t k = 0; k < spriteInfos.size(); ++k)
        g.builders[k + 1].pivotY = spriteInfos[k].pivotY;
    for (size_t k = 0; k < cornerInfos.size(); ++k)
        g.builders[spriteInfos.size() + 1 + k].pivotY = cornerInfos[k].pivotY;
    return generator;
}

// Walks the points once in order. The order matters: a point is compared with the sprite already
// chosen for the one before it, and a span can only join a segment made earlier.
void AssignEdges(ShapeGenerator& g)
{
    dynamic_array<ShapePoint>& points = g.points;
    const uint32_t n = static_cast<uint32_t>(points.size());
    int32_t lastSprite = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The last entry wraps to 0. An open shape stops there; in a closed one that entry stands
        // for point 0, so it looks towards point 1 and gets a sprite for the same direction as
        // point 0.
        uint32_t c = (i + 1) % n;
        const bool closingPass = c == 0;
        if (closingPass)
        {
            if (!g.closed)
                break;
            c = 1;
        }
        ShapePoint& point = points[i];
        const ShapeVec d = ShapeNormalize(points[c].position - point.position);
        // Without corner sprites no corner can be chosen: the turn is not needed.
        if (!g.cornerInfos.empty() && CornerAllowed(g, i))
        {
            const uint32_t previous = i > 0 ? i - 1 : n - 2;
            const ShapeVec back = ShapeNormalize(points[previous].position - point.position);
            // The unsigned angle between the two edges, with 180 for a straight line. A threshold
            // of 30 accepts corners from 60 to 120 degrees.
            const float turn = std::fabs(std::atan2(back.x * d.y - d.x * back.y, ShapeDot(back, d)) * kRadToDeg);
            const float threshold = g.cornerAngleThreshold;
            if (90.0f + threshold != 0.0f && 90.0f - threshold != 0.0f && turn >= 90.0f - threshold && turn <= 90.0f + threshold)
            {
                const int32_t type = CornerType(ShapeNormalize(point.position - points[previous].position), d);
                if (g.cornerCounts[type] != 0)
                {
                    // The nonzero count means the loop finds a record of this type; the first one
                    // in list order decides.
                    const SpriteInfo* record = &g.cornerInfos[0];
                    for (const SpriteInfo& info : g.cornerInfos)
                    {
                        if (info.cornerType == type)
                        {
                            record = &info;
                            break;
                        }
                    }
                    // A record without a texture leaves the corner type at -1.
                    if (record->textureId != 0)
                        point.cornerType = type;
                }
            }
        }
        const int32_t selected = SelectAngleRangeSprite(g, ShapeHeading(d), point.spriteVariant);
        // Where no range covers the heading, the point inherits the last chosen sprite but gets no
        // segment, which leaves a gap in the edge.
        if (selected < 0 || static_cast<size_t>(selected) >= g.spriteInfos.size())
        {
            point.spriteIndex = lastSprite;
            continue;
        }
        lastSprite = selected;
        point.spriteIndex = selected;
        const ShapePoint& before = points[i == 0 ? n - 1 : i - 1];
        bool continues = false;
        // A mode 0 point always starts a new segment. Others continue the strip if the sprite is
        // the same or has equal rect height and pixels per unit; if not, a mode 1 point drops to
        // mode 0.
        if (point.mode != 0)
        {
            const bool sameSprite = before.spriteIndex == selected ||
                                    (static_cast<size_t>(before.spriteIndex) < g.spriteInfos.size() &&
                                     SameStripMeasure(g.spriteInfos[before.spriteIndex], g.spriteInfos[selected]));
            if (sameSprite)
                continues = true;
            else if (point.mode == 1)
                point.mode = 0;
        }
        // The closing copy only needs its sprite and corner; the span from point 0 to point 1 was
        // handled in the first pass.
        if (closingPass)
            continue;
        const uint32_t lo = std::min(i, c);
        const uint32_t hi = std::max(i, c);
        bool extended = false;
        if (continues)
        {
            for (EdgeSegment& segment : g.segments)
            {
                if (segment.startPoint == lo + 1)
                {
                    segment.startPoint = lo;
                    extended = true;
                    break;
                }
                // If a segment covers points 0 to 1 and point 1 continues it, hi is 2 and the
                // segment becomes 0 to 2. It keeps the sprite it started with.
                if (segment.endPoint + 1 == hi)
                {
                    segment.endPoint = hi;
                    extended = true;
                    break;
                }
            }
        }
        // Also reached when a continuing point finds nothing to join, for instance after a span
        // that had no sprite.
        if (!extended)
            g.segments.push_back(EdgeSegment{lo, hi, static_cast<uint32_t>(lastSprite)});
    }
}

void ComputeSampleHeights(ShapeGenerator& g)
{
    const uint32_t segments = ShapeSegmentCount(g);
    const int32_t detail = g.splineDetail;
    g.sampleHeights.clear();
    for (uint32_t i = 0; i < segments; ++i)
    {
        const float a = g.points[i].height;
        const float b = g.points[i + 1].height;
        for (int32_t j = 0; j < detail; ++j)
        {
            // t stops short of 1 because the next span begins with that height. Heights 1 and 2
            // with a detail of 4 give 1, 1.25, 1.5 and 1.75.
            const float t = static_cast<float>(j) / static_cast<float>(detail);
            g.sampleHeights.push_back(a * (1.0f - t) + b * t);
        }
    }
    // Closes the ring with the starting height, so a closed shape has one more height than
    // samples.
    if (g.closed)
        g.sampleHeights.push_back(g.points[0].height);
}

// Samples every span, then for closed shapes offsets the samples into fillOutline and triangulates
// that. Open shapes leave with an empty outline, and shapes without a fill texture stop once the
// outline is built.
void SampleSplineAndFill(ShapeGenerator& g)
{
    const uint32_t segments = ShapeSegmentCount(g);
    const int32_t detail = g.splineDetail;
    const float steps = static_cast<float>(std::max(detail - 1, 1));
    g.samples.clear();
    for (uint32_t i = 0; i < segments; ++i)
    {
        ShapePoint& point = g.points[i];
        const ShapePoint& next = g.points[i + 1];
        const ShapeVec p0 = point.position;
        const ShapeVec p1 = p0 + point.rightTangent;
        const ShapeVec p3 = next.position;
        const ShapeVec p2 = p3 + next.leftTangent;
        point.firstSample = static_cast<int32_t>(g.samples.size());
        // Dividing by detail - 1 puts a sample on both ends of the span, so each inner joint is
        // stored twice, once per span. The outline loop below relies on this.
        for (int32_t k = 0; k < detail; ++k)
            g.samples.push_back(Bezier(p0, p1, p2, p3, static_cast<float>(k) / steps));
        point.sampleCount = detail;
    }
    // The last point (a closed shape's closing copy) starts after every sample.
    g.points.back().firstSample = static_cast<int32_t>(g.samples.size());
    g.points.back().sampleCount = 0;

    g.fillOutline.clear();
    if (!g.closed)
        return;
    const int32_t count = static_cast<int32_t>(g.samples.size());
    if (count < 3)
        return;
    g.fillOutline.resize_uninitialized(static_cast<size_t>(count));
    // The distance along the left normal of the path: a positive value moves the outline to the
    // left of the direction of travel, a negative one to the right.
    const float push = g.maxSpriteHeight * g.fillOffset;
    for (int32_t s = 0; s < count;)
    {
        // The first and last samples of a closed shape coincide, so the neighbour before sample 0
        // is count - 2 and the one after the last is 1. Both ends then get the same outline point.
        const int32_t previous = s == 0 ? count - 2 : s - 1;
        int32_t next = s + 1;
        bool pair = false;
        // Must be tested before the joint case: the last sample also ends a span, and s + 2 would
        // run past the array.
        if (s == count - 1)
            next = 1;
        else if ((s + 1) % detail == 0)
        {
            // The sample after a joint is a duplicate and would give a zero direction. With a
            // detail of 4, sample 3 uses 2 and 5 as neighbours, its result goes to 3 and 4, and
            // the loop goes on at 5.
            next = s + 2;
            pair = true;
        }
        const ShapeVec& here = g.samples[s];
        const ShapeVec nPrev = ShapeLeftNormal(ShapeNormalize2D(here - g.samples[previous]));
        const ShapeVec nNext = ShapeLeftNormal(ShapeNormalize2D(g.samples[next] - here));
        // The average of the two edge normals. If they are exactly opposite, the sum normalises to
        // zero and the point stays in place.
        const ShapeVec f = ShapeNormalize2D(nPrev + nNext);
        const ShapeVec outline = here + f * push;
        g.fillOutline[s] = outline;
        if (pair)
        {
            g.fillOutline[s + 1] = outline;
            s += 2;
        }
        else
            ++s;
    }

    if (!g.hasFillTexture)
        return;
    dynamic_array<float> contour(kMemTempAlloc);
    contour.resize_uninitialized(static_cast<size_t>(count) * 2);
    for (int32_t s = 0; s < count; ++s)
    {
        contour[s * 2] = g.fillOutline[s].x;
        contour[s * 2 + 1] = g.fillOutline[s].y;
        // An outline with infinities or NaN (hostile points) is not given to the tessellator.
        if (!std::isfinite(contour[s * 2]) || !std::isfinite(contour[s * 2 + 1]))
            return;
    }
    // No tessellator without the library (said once).
    const Tess2Functions* tess2 = GetTess2();
    TESStesselator* tess = tess2 != nullptr ? tess2->newTess(nullptr) : nullptr;
    if (tess == nullptr)
        return;
    tess2->addContour(tess, 2, contour.data(), static_cast<int>(sizeof(float) * 2), count);
    // Asks for triangles with two coordinates per vertex under the nonzero winding rule; 1 is
    // success. After a failure the builder stays empty and the tessellator is still deleted.
    if (tess2->tesselate(tess, kTessWindingNonZero, kTessPolygons, 3, 2, nullptr) == 1)
    {
        const float* vertices = tess2->getVertices(tess);
        const int* elements = tess2->getElements(tess);
        const int vertexCount = tess2->getVertexCount(tess);
        const int elementCount = tess2->getElementCount(tess);
        SubMeshBuilder& fill = g.builders[0];
        const float* t = g.fillTransform;
        for (int e = 0; e < elementCount; ++e)
        {
            const int* triangle = elements + e * 3;
            // One unusable index drops the whole triangle, so the index list stays a multiple of
            // three.
            const auto usable = [vertexCount](int index) { return index != kTessUndefined && index >= 0 && index < vertexCount; };
            if (!usable(triangle[0]) || !usable(triangle[1]) || !usable(triangle[2]))
                continue;
            for (int k = 0; k < 3; ++k)
            {
                const int index = triangle[k];
                const float x = vertices[index * 2];
                const float y = vertices[index * 2 + 1];
                // Only the texture coordinates go through the fill transform; the vertex keeps its
                // untransformed position. A transformed x of 5.12 over a unit size of 2.56 gives u
                // = 2.
                const float wx = x * t[0] + y * t[4] + t[8] + t[12];
                const float wy = x * t[1] + y * t[5] + t[9] + t[13];
                // Read before the push, so it is the number of the vertex about to be added.
                // Triangles share no vertices here.
                fill.indices.push_back(static_cast<uint16_t>(fill.vertices.size()));
                fill.vertices.push_back(ShapeVertex{x, y, 0.0f, wx / g.fillUnitSize[0], wy / g.fillUnitSize[1]});
            }
        }
    }
    // The vertex and element arrays belong to the tessellator, so it is deleted only after they
    // have been copied out.
    tess2->deleteTess(tess);
}
} // namespace morix

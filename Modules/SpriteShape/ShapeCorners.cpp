/*
 * Fills the gap where two edge strips meet at a spline point with a textured quad. For each point
 * with a corner type, the outlines of the arriving and leaving strips are extended until they
 * cross, both strips are shortened to make room, and four vertices go to the sub-mesh builder of
 * that type. The shortening rewrites the generator's shared samples in place, so whatever reads
 * them later sees the cut strips.
 */
#include <cmath>

#include "Modules/SpriteShape/ShapeStrips.h"

namespace morix
{
namespace
{
// Stretches a short segment so far that it acts as a ray.
constexpr float kLineExtension = 1048576.0f;

// Falls back to the first record when no record has the type, so the list must not be empty;
// BuildCorner checks that beforehand.
const SpriteInfo& CornerRecord(const ShapeGenerator& g, int32_t type)
{
    for (const SpriteInfo& info : g.cornerInfos)
    {
        if (info.cornerType == type)
            return info;
    }
    return g.cornerInfos[0];
}

// The segments from `from` along `direction` (extended) and from `to` likewise; true with the
// crossing when they meet within both.
bool IntersectRays(const ShapeVec& fromA, const ShapeVec& throughA, const ShapeVec& fromB, const ShapeVec& throughB, ShapeVec& crossing)
{
    const ShapeVec r = (throughA - fromA) * kLineExtension;
    const ShapeVec s = (throughB - fromB) * kLineExtension;
    const float det = ShapeCross2(r, s);
    // Parallel lines have no single crossing. Written as a negated comparison, the test rejects a
    // NaN determinant too.
    if (!(std::fabs(det) > 0.000001f))
        return false;
    const ShapeVec between = fromB - fromA;
    // Solves fromA + r * t = fromB + s * u. A ray from (0, 0) along x and one from (2, -1) along y
    // cross at (2, 0), whatever the extension, since t shrinks as r grows.
    const float t = ShapeCross2(between, s) / det;
    const float u = ShapeCross2(between, r) / det;
    const auto inside = [](float value) { return value >= -0.00001f && value <= 1.00001f; };
    if (!inside(t) || !inside(u))
        return false;
    crossing = fromA + r * t;
    crossing.z = 0.0f;
    crossing.w = 0.0f;
    return true;
}

// Moves the samples from `edge` toward `inner` so that the strip starts `cut` further in.
void CutStrip(dynamic_array<ShapeVec>& samples, int32_t edge, int32_t inner, float cut)
{
    if (!(cut > 0.0f) || edge == inner)
        return;
    // The same walk serves both ends of a strip: forward from its first sample, backward from its
    // last.
    const int32_t step = inner > edge ? 1 : -1;
    float covered = 0.0f;
    // Stopping before `inner` keeps samples[i + step] within the strip. A cut that reaches that
    // far changes nothing.
    for (int32_t i = edge + step; i != inner; i += step)
    {
        covered += ShapeLength(samples[i] - samples[i - step]);
        if (covered > cut)
        {
            const float overshoot = covered - cut;
            if (overshoot <= 0.000001f)
                return;
            // The samples passed over are respread, not removed, so sample indices stay valid.
            // With samples at 0, 1, 2, 3 and a cut of 1.5, the walk stops at 2 with an overshoot
            // of 0.5, and the first two move to 1.5 and 1.75.
            const ShapeVec toward = ShapeNormalize(samples[i] - samples[i + step]);
            const int32_t moved = (i - edge) * step;
            const ShapeVec anchor = samples[i];
            for (int32_t k = 1; k <= moved; ++k)
                samples[i - k * step] = anchor + toward * (static_cast<float>(k) * overshoot / static_cast<float>(moved));
            return;
        }
    }
}
} // namespace

// Every early return before the strips are cut leaves the samples untouched, so a point whose
// geometry does not work out simply gets no corner.
void BuildCorner(ShapeGenerator& g, uint32_t a, uint32_t pointCount, int32_t type)
{
    const EdgeSegment* outgoing = nullptr;
    const EdgeSegment* incoming = nullptr;
    for (const EdgeSegment& segment : g.segments)
    {
        if (outgoing == nullptr && segment.startPoint == a)
            outgoing = &segment;
        // On a closed shape the segment arriving at point 0 ends at the closing copy: with five
        // points, at point 4.
        if (incoming == nullptr && (segment.endPoint == a || (a == 0 && segment.endPoint + 1 == pointCount)))
            incoming = &segment;
    }
    if (outgoing == nullptr || incoming == nullptr || g.cornerInfos.empty())
        return;
    if (outgoing->spriteIndex >= g.spriteInfos.size() || incoming->spriteIndex >= g.spriteInfos.size() ||
        outgoing->endPoint >= pointCount || incoming->startPoint >= pointCount)
        return;
    const int32_t sampleCount = static_cast<int32_t>(g.samples.size());
    const int32_t outFirst = g.points[outgoing->startPoint].firstSample;
    // A segment's samples stop just before its end point's first one: first samples 0 and 8 give
    // the range 0 to 7.
    const int32_t outLast = g.points[outgoing->endPoint].firstSample - 1;
    const int32_t inFirst = g.points[incoming->startPoint].firstSample;
    const int32_t inLast = g.points[incoming->endPoint].firstSample - 1;
    // Each strip needs at least two samples, because its direction is taken from the end sample
    // and its neighbour.
    if (outFirst < 0 || outLast >= sampleCount || outLast <= outFirst || inFirst < 0 || inLast >= sampleCount || inLast <= inFirst)
        return;

    const float hw = 0.5f * g.points[a].height;
    const SpriteInfo& outInfo = g.spriteInfos[outgoing->spriteIndex];
    const SpriteInfo& inInfo = g.spriteInfos[incoming->spriteIndex];
    const float outScale[2] = {outInfo.textureRect[2] / outInfo.pixelsPerUnit, outInfo.textureRect[3] / outInfo.pixelsPerUnit};
    const float inScale[2] = {inInfo.textureRect[2] / inInfo.pixelsPerUnit, inInfo.textureRect[3] / inInfo.pixelsPerUnit};
    const SpriteInfo& corner = CornerRecord(g, type);
    const float e = 0.5f * corner.textureRect[2] / corner.pixelsPerUnit;

    dynamic_array<ShapeVec>& samples = g.samples;
    const ShapeVec b = samples[outFirst];
    const ShapeVec f = samples[inLast];
    const ShapeVec outDirection = ShapeNormalize(samples[outFirst + 1] - b);
    // The arriving strip is followed backwards, so both directions lead away from the corner. The
    // StripOffsets calls that run this way pass true.
    const ShapeVec inDirection = ShapeNormalize(samples[inLast - 1] - f);
    const ShapeVec bFar = b + outDirection * e;
    const ShapeVec fFar = f + inDirection * e;
    ShapeVec outBottom, outTop, outFarBottom, outFarTop, inBottom, inTop, inFarBottom, inFarTop;
    if (!StripOffsets(b, bFar, outScale, false, outBottom, outTop, hw) || !StripOffsets(bFar, bFar + outDirection, outScale, false, outFarBottom, outFarTop, hw) ||
        !StripOffsets(f, fFar, inScale, true, inBottom, inTop, hw) || !StripOffsets(fFar, fFar + inDirection, inScale, true, inFarBottom, inFarTop, hw))
        return;
    ShapeVec bottomCrossing, topCrossing;
    // Each ray starts further inside its strip and passes through the outline at the corner, so it
    // continues beyond the strip's end.
    if (!IntersectRays(outFarBottom, outBottom, inFarBottom, inBottom, bottomCrossing) || !IntersectRays(outFarTop, outTop, inFarTop, inTop, topCrossing))
        return;

    // Types 0 to 3 cut the strips back to the bottom crossing, the higher ones to the top
    // crossing.
    const bool inner = type < 4;
    const float outCut = inner ? ShapeLength2D(bottomCrossing - outBottom) : ShapeLength2D(topCrossing - outTop);
    const float inCut = inner ? ShapeLength2D(bottomCrossing - inBottom) : ShapeLength2D(topCrossing - inTop);
    CutStrip(samples, outFirst, outLast, outCut);
    CutStrip(samples, inLast, inFirst, inCut);

    const float* scale = inner ? outScale : inScale;
    // Starting from the sample itself gives these a value whatever the calls below return, as
    // their result is not checked.
    ShapeVec cutOutBottom = samples[outFirst], cutOutTop = samples[outFirst], cutInBottom = samples[inLast], cutInTop = samples[inLast];
    StripOffsets(samples[outFirst], samples[outFirst + 1], scale, false, cutOutBottom, cutOutTop, hw);
    StripOffsets(samples[inLast], samples[inLast - 1], scale, true, cutInBottom, cutInTop, hw);

    ShapeVec positions[4];
    if (inner)
    {
        positions[0] = cutOutTop;
        positions[1] = topCrossing;
        positions[2] = bottomCrossing;
        positions[3] = cutInTop;
    }
    else
    {
        positions[0] = cutInBottom;
        positions[1] = bottomCrossing;
        positions[2] = topCrossing;
        positions[3] = cutOutBottom;
    }
    float m = 0.0f, o = 0.0f, t = 0.0f, s = 0.0f;
    // Each case yields the four corners of the unit square in a different order. Type 0 gives (1,
    // 1), (0, 1), (1, 0), (0, 0); type 7 shares those values but reads the rows backwards.
    switch (type)
    {
        case 0:
        case 7: m = 1.0f, o = 0.0f, t = 1.0f, s = 0.0f; break;
        case 1:
        case 6: m = 1.0f, o = 0.0f, t = 0.0f, s = 1.0f; break;
        case 3:
        case 4: m = 0.0f, o = 1.0f, t = 0.0f, s = 1.0f; break;
        default: m = 0.0f, o = 1.0f, t = 1.0f, s = 0.0f; break;
    }
    const float uvs[4][2] = {{m, t}, {s, m}, {t, o}, {o, s}};

    // Builders of the corner types follow one another, so the counts of the lower types are
    // skipped. With base 2, counts 1, 0, 3 and type 3, the index is 6.
    int32_t builderIndex = g.cornerBuilderBase;
    for (int32_t k = 0; k < type && k < kSpriteShapeCornerCount; ++k)
        builderIndex += g.cornerCounts[k];
    if (builderIndex < 0 || static_cast<size_t>(builderIndex) >= g.builders.size())
        return;
    SubMeshBuilder& builder = g.builders[builderIndex];
    // Corners of one type share a builder, so indices are offset by the vertices already there: a
    // second quad uses 4, 7, 5, 4, 6, 7.
    const size_t base = builder.vertices.size();
    for (int k = 0; k < 4; ++k)
    {
        const int uvRow = inner ? k : 3 - k;
        const float u = uvs[uvRow][0] * corner.uvScale[0] + corner.uvOffset[0];
        const float v = uvs[uvRow][1] * corner.uvScale[1] + corner.uvOffset[1];
        builder.vertices.push_back(ShapeVertex{positions[k].x, positions[k].y, 0.0f, u, v});
    }
    // The triangles share the edge from vertex 0 to 3, with one crossing point on either side of
    // it.
    static const uint16_t kCornerPattern[6] = {0, 3, 1, 0, 2, 3};
    for (uint16_t entry : kCornerPattern)
        builder.indices.push_back(static_cast<uint16_t>(base + entry));
}

// Points are handled in order, and a strip between two corners is cut once from each end; the
// later corner works on samples the earlier one has already moved.
void BuildCorners(ShapeGenerator& g)
{
    const uint32_t n = static_cast<uint32_t>(g.points.size());
    if (n < 3)
        return;
    const uint32_t firstPoint = g.closed ? 0 : 1;
    // Open: points 1 to n - 2; closed: 0 to n - 2 (n - 1 is the closing copy).
    for (uint32_t i = firstPoint; i + 1 < n; ++i)
    {
        const int32_t type = g.points[i].cornerType;
        // A type outside the range leaves the point without a corner, and also guards the
        // cornerCounts lookup.
        if (type >= 0 && type < kSpriteShapeCornerCount)
            BuildCorner(g, i, n, type);
    }
}
} // namespace morix

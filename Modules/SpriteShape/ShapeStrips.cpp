/*
 * Walks the samples of edge segments, cuts them into strip points at samples and tile boundaries,
 * and turns neighbouring points into quads. BuildEdges runs the stages in a fixed order:
 * BuildStripGeometry places the outer vertices, BuildStripUVs maps them to the sprite, and
 * EmitQuad places the inner rows and appends to a sub-mesh builder. Quad q spans strip points q
 * and q + 1, and the UV stage relies on that. A segment over the tile budget sets tooManyTiles on
 * the generator, and the mesh stage then refuses the whole shape.
 */
#include "Modules/SpriteShape/ShapeStrips.h"

#include <algorithm>
#include <cmath>

namespace morix
{
namespace
{
// More tiles than this cannot fit a 16-bit mesh (4 vertices each at least).
constexpr float kMaxTilesPerSegment = 65536.0f;
constexpr float kStripPointTolerance = 0.01f;

// A cut across the strip. Its height and sprite apply to the quad that starts here, so the last
// point of a strip contributes only its position.
struct StripPoint
{
    ShapeVec position;
    float height = 1.0f;
    int32_t spriteIndex = 0;
};

// Four rows of two vertices, bottom to top: even indices lie on the start edge, odd ones on the
// end edge. Vertices 0, 1, 6 and 7 are the outer corners; 2 to 5 lie on the border lines and get
// their positions in EmitQuad.
struct StripQuad
{
    ShapeVertex vertices[8];
    int32_t spriteIndex = 0;
    float height = 1.0f;
};

struct SpriteMeasures
{
    float w = 0.0f;
    float h = 0.0f;
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
};

// Converts pixels to world units: a rectangle 200 pixels wide at 100 pixels per unit measures 2.
// Zero pixels per unit gives infinities or NaN, which the tile width test in BuildEdges rejects
// for the segment's sprite.
SpriteMeasures MeasuresOf(const SpriteInfo& info)
{
    const float ppu = info.pixelsPerUnit;
    SpriteMeasures m;
    m.w = info.textureRect[2] / ppu;
    m.h = info.textureRect[3] / ppu;
    m.left = info.border[0] / ppu;
    m.bottom = info.border[1] / ppu;
    m.right = info.border[2] / ppu;
    m.top = info.border[3] / ppu;
    return m;
}

struct StripEdge
{
    ShapeVec bottom;
    ShapeVec top;
};

// Drops a point closer than 0.01 to the last one kept, so the earlier point's height and sprite
// win. This avoids sliver quads where a tile boundary falls on a sample.
void AddStripPoint(dynamic_array<StripPoint>& strip, const ShapeVec& position, float height, int32_t sprite)
{
    if (!strip.empty() && ShapeLength(position - strip.back().position) < kStripPointTolerance)
        return;
    strip.push_back(StripPoint{position, height, sprite});
}

// The sprite of the control point whose sample range holds the sample.
int32_t SpriteOfSample(const ShapeGenerator& g, int32_t sample)
{
    // Both range ends are inclusive and the first match wins, so a sample on the border of two
    // points belongs to the earlier one. The last line needs at least one point.
    const size_t n = g.points.size();
    for (size_t b = 0; b + 1 < n; ++b)
    {
        if (g.points[b].firstSample <= sample && g.points[b + 1].firstSample >= sample)
            return g.points[b].spriteIndex;
    }
    return g.points[n - 1].spriteIndex;
}

ShapeVertex VertexAt(const ShapeVec& p) { return ShapeVertex{p.x, p.y, 0.0f, 0.0f, 0.0f}; }
ShapeVec PositionOf(const ShapeVertex& v) { return ShapeVec{v.x, v.y, v.z, 0.0f}; }
void MoveVertex(ShapeVertex& v, const ShapeVec& p)
{
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
}

// An edge of zero height, the fallback for when StripOffsets finds no usable direction and leaves
// its outputs alone.
StripEdge EdgeAt(const ShapeVec& p) { return StripEdge{p, p}; }

// Places the four outer corners of each quad. Both edges computed for quad q use the height of
// strip[q], and each later quad starts on the end edge of the one before, so the strip has no
// gaps. Fewer than two points leave quads empty. The continuations may be null; they give the
// direction beyond the strip's ends.
void BuildStripGeometry(const dynamic_array<StripPoint>& strip, const ShapeVec* startContinuation, const ShapeVec* endContinuation,
                        const float scale[2], dynamic_array<StripQuad>& quads)
{
    const size_t n = strip.size();
    quads.clear();
    if (n < 2)
        return;
    const size_t quadCount = n - 1;
    quads.resize_uninitialized(quadCount);
    StripEdge previousEnd;
    for (size_t q = 0; q < quadCount; ++q)
    {
        const float half = 0.5f * strip[q].height;
        const ShapeVec& p = strip[q].position;
        StripEdge start;
        StripEdge end = EdgeAt(strip[q + 1].position);
        if (q == 0)
        {
            // The direction into the first point comes from the continuation when there is one, so
            // that the edge lines up with the neighbouring run. Otherwise the first step of the
            // strip decides.
            start = EdgeAt(p);
            bool placed = false;
            if (startContinuation != nullptr)
                placed = StripOffsets(p, *startContinuation, scale, true, start.bottom, start.top, half);
            if (!placed)
            {
                start = EdgeAt(p);
                StripOffsets(p, strip[1].position, scale, false, start.bottom, start.top, half);
            }
            if (quadCount > 1)
                StripOffsets(strip[1].position, strip[2].position, scale, false, end.bottom, end.top, half);
        }
        else
            start = previousEnd;
        if (q + 1 == quadCount)
        {
            // The continuation gives the outgoing direction; without it the incoming step does. If
            // both are too short, the previous end edge is reused, or the edge collapses to the
            // point when this is the only quad.
            const ShapeVec& last = strip[n - 1].position;
            bool placed = false;
            if (endContinuation != nullptr)
                placed = StripOffsets(last, *endContinuation, scale, false, end.bottom, end.top, half);
            if (!placed && !StripOffsets(last, strip[n - 2].position, scale, true, end.bottom, end.top, half))
                end = q > 0 ? previousEnd : EdgeAt(last);
        }
        else if (q > 0)
        {
            const ShapeVec& a = strip[q].position;
            const ShapeVec& b = strip[q + 1].position;
            const ShapeVec& c = strip[q + 2].position;
            // The joint follows the average of the normals before and after b. It is normalised,
            // so the half height stays the same in a bend. On a full reversal the normals cancel
            // out and the previous edge is reused.
            const ShapeVec mitre = ShapeNormalize2D(ShapeLeftNormal(b - a) + ShapeLeftNormal(c - b));
            if (ShapeLength2D(mitre) < 0.00001f)
                end = previousEnd;
            else
            {
                const ShapeVec offset = mitre * (half * scale[1]);
                end.bottom = b - offset;
                end.top = b + offset;
            }
        }
        if (q > 0)
        {
            // An end vertex behind the previous end edge would fold the strip back on itself.
            const ShapeVec across = previousEnd.top - previousEnd.bottom;
            // Both tests may measure from the previous bottom, because moving the origin along
            // across does not change the cross product.
            if (ShapeCross2(end.bottom - previousEnd.bottom, across) < 0.0f)
                end.bottom = previousEnd.bottom;
            if (ShapeCross2(end.top - previousEnd.bottom, across) < 0.0f)
                end.top = previousEnd.top;
        }
        // The storage is uninitialised, so all eight vertices are cleared before the outer four
        // are placed.
        StripQuad& quad = quads[q];
        for (ShapeVertex& v : quad.vertices)
            v = ShapeVertex{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        quad.vertices[0] = VertexAt(start.bottom);
        quad.vertices[1] = VertexAt(end.bottom);
        quad.vertices[6] = VertexAt(start.top);
        quad.vertices[7] = VertexAt(end.top);
        quad.spriteIndex = strip[q].spriteIndex;
        quad.height = strip[q].height;
        previousEnd = end;
    }
}

void SetColumnU(StripQuad& quad, float startU, float endU)
{
    for (int k = 0; k < 8; k += 2)
    {
        quad.vertices[k].u = startU;
        quad.vertices[k + 1].u = endU;
    }
}

// Body quads advance U by the distance travelled, scaled so that one tileLength covers the span
// between the left and right borders. With borders of 0, a width of 1, a tileLength of 1 and steps
// of 0.5, the quads get U 0 to 0.5, then 0.5 to 1, then start again at 0. Caps take the border
// columns and do not advance the distance.
void BuildStripUVs(const ShapeGenerator& g, const dynamic_array<StripPoint>& strip, bool startCap, bool endCap, float tileLength,
                   dynamic_array<StripQuad>& quads)
{
    const size_t count = quads.size();
    if (count == 0)
        return;
    const SpriteInfo& firstInfo = g.spriteInfos[strip[0].spriteIndex];
    const SpriteMeasures first = MeasuresOf(firstInfo);
    float lo = first.left;
    if (firstInfo.textureRect[2] == firstInfo.textureSize[0])
        lo -= firstInfo.textureRect[0] / firstInfo.pixelsPerUnit;
    const float hi = first.w - first.right;
    const float span = hi - lo;
    float distance = 0.0f;
    float previousEndU = lo / first.w;
    for (size_t q = 0; q < count; ++q)
    {
        StripQuad& quad = quads[q];
        const SpriteInfo& own = g.spriteInfos[quad.spriteIndex];
        const SpriteMeasures m = MeasuresOf(own);
        // With a height of 1 and borders of 0.25 the rows are 0, 0.25, 0.75 and 1; k / 2 gives
        // both vertices of a row the same V.
        const float rows[4] = {0.0f, m.bottom / m.h, (m.h - m.top) / m.h, 1.0f};
        for (int k = 0; k < 8; ++k)
            quad.vertices[k].v = rows[k / 2];
        if (q == 0 && startCap)
        {
            SetColumnU(quad, 0.0f, m.left / m.w);
            previousEndU = m.left / m.w;
        }
        else if (q + 1 == count && endCap)
        {
            SetColumnU(quad, (m.w - m.right) / m.w, 1.0f);
            previousEndU = 1.0f;
        }
        else
        {
            float startU = previousEndU;
            // Less than 0.01 of the tile is left, so this quad starts a new one. Without the
            // tolerance, rounding could leave a sliver of the old tile.
            if (span - distance < 0.01f)
            {
                startU = lo / first.w;
                distance = 0.0f;
            }
            distance += ShapeLength2D(strip[q + 1].position - strip[q].position) * span / tileLength;
            float endU = 0.0f;
            if (distance - span <= 0.01f)
                endU = (distance + lo) / first.w;
            else
            {
                // The quad runs past the tile, so U stops at the right border. With lo at zero or
                // above, hi is no less than span, and the next quad restarts the tile.
                endU = hi / first.w;
                distance = hi;
            }
            SetColumnU(quad, startU, endU);
            previousEndU = endU;
        }
        for (ShapeVertex& v : quad.vertices)
        {
            // Up to here U and V are fractions of the sprite; this maps them into its rectangle in
            // the texture, and so must come last.
            v.u = v.u * own.uvScale[0] + own.uvOffset[0];
            v.v = v.v * own.uvScale[1] + own.uvOffset[1];
        }
    }
}

void EmitQuad(ShapeGenerator& g, StripQuad& quad, const SpriteMeasures& segmentSprite)
{
    // Three bands of two triangles, counted from the first vertex emitted. Without a bottom
    // border, vertices 0 and 1 are left out and the same pattern starts at vertex 2, so only the
    // index count changes.
    static const uint16_t kPattern[18] = {0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5, 4, 7, 5, 4, 6, 7};
    const size_t builderIndex = static_cast<size_t>(quad.spriteIndex) + 1;
    if (builderIndex >= g.builders.size())
        return;
    SubMeshBuilder& builder = g.builders[builderIndex];
    // A pivot of 0.5 keeps the strip centred on the spline; 0 shifts it up by half its height,
    // which puts its bottom edge on the spline. The across vectors are taken before the moves,
    // since both corners must shift equally.
    const float shift = 0.5f - builder.pivotY;
    ShapeVertex* v = quad.vertices;
    const ShapeVec startAcross = PositionOf(v[6]) - PositionOf(v[0]);
    const ShapeVec endAcross = PositionOf(v[7]) - PositionOf(v[1]);
    MoveVertex(v[0], PositionOf(v[0]) + startAcross * shift);
    MoveVertex(v[6], PositionOf(v[6]) + startAcross * shift);
    MoveVertex(v[1], PositionOf(v[1]) + endAcross * shift);
    MoveVertex(v[7], PositionOf(v[7]) + endAcross * shift);
    const ShapeVec startDirection = ShapeLength(startAcross) < 0.00001f ? ShapeVec() : ShapeNormalize(startAcross);
    const ShapeVec endDirection = ShapeLength(endAcross) < 0.00001f ? ShapeVec() : ShapeNormalize(endAcross);
    const float h = quad.height;
    // Borders are measured inwards from the shifted outer corners and scale with the strip: a
    // border of 0.25 at height 2 lies 0.5 from the edge.
    MoveVertex(v[2], PositionOf(v[0]) + startDirection * (segmentSprite.bottom * h));
    MoveVertex(v[3], PositionOf(v[1]) + endDirection * (segmentSprite.bottom * h));
    MoveVertex(v[4], PositionOf(v[6]) - startDirection * (segmentSprite.top * h));
    MoveVertex(v[5], PositionOf(v[7]) - endDirection * (segmentSprite.top * h));

    const bool hasBottom = segmentSprite.bottom > 0.0f;
    const bool hasTop = segmentSprite.top > 0.0f;
    const int firstVertex = hasBottom ? 0 : 2;
    const int lastVertex = hasTop ? 7 : 5;
    const int indexCount = hasBottom ? (hasTop ? 18 : 12) : (hasTop ? 12 : 6);
    const size_t base = builder.vertices.size();
    for (int k = firstVertex; k <= lastVertex; ++k)
        builder.vertices.push_back(v[k]);
    for (int k = 0; k < indexCount; ++k)
        builder.indices.push_back(static_cast<uint16_t>(base + kPattern[k]));
}
} // namespace

// For p (0, 0), q (1, 0), halfHeight 0.5 and scale[1] 2, bottom is (0, -1) and top is (0, 1).
// Passing reversed with a point behind p keeps the forward direction, so top stays on the same
// side. Only scale[1] is read.
bool StripOffsets(const ShapeVec& p, const ShapeVec& q, const float scale[2], bool reversed, ShapeVec& bottom, ShapeVec& top, float halfHeight)
{
    const ShapeVec d = reversed ? p - q : q - p;
    if (ShapeLength2D(d) < 0.00001f)
        return false;
    const ShapeVec offset = ShapeLeftNormal(d) * (halfHeight * scale[1]);
    bottom = p - offset;
    top = p + offset;
    return true;
}

void BuildEdges(ShapeGenerator& g)
{
    const int32_t n = static_cast<int32_t>(g.points.size());
    const int32_t sampleCount = static_cast<int32_t>(g.samples.size());
    if (n < 2 || sampleCount < 2)
        return;
    dynamic_array<StripPoint> strip(kMemTempAlloc);
    dynamic_array<StripQuad> quads(kMemTempAlloc);
    // Tiles over the whole shape: past what a 16-bit mesh holds the shape is refused anyway.
    float tileBudget = kMaxTilesPerSegment;
    for (const EdgeSegment& segment : g.segments)
    {
        if (segment.spriteIndex >= g.spriteInfos.size() || segment.startPoint >= static_cast<uint32_t>(n) ||
            segment.endPoint >= static_cast<uint32_t>(n))
            continue;
        const SpriteInfo& info = g.spriteInfos[segment.spriteIndex];
        if (info.textureId == 0)
            continue;
        const SpriteMeasures m = MeasuresOf(info);
        const float tileWidth = m.w - m.left - m.right;
        // Negated so that NaN is rejected too; borders as wide as the sprite leave nothing to
        // tile.
        if (!(tileWidth > 0.0f) || !std::isfinite(tileWidth))
            continue;
        const ShapePoint& startPoint = g.points[segment.startPoint];
        const ShapePoint& endPoint = g.points[segment.endPoint];
        // A closed shape covered by one run from the first to the last point, continuous at its
        // start, gets no caps. Caps also need both ends to be without a corner sprite.
        const bool closingRun = g.closed && segment.startPoint == 0 && segment.endPoint == static_cast<uint32_t>(n - 1) && startPoint.mode == 1;
        const bool caps = startPoint.cornerType == -1 && endPoint.cornerType == -1 && g.endCaps && !closingRun;
        const bool startCap = caps && m.left > 0.0f;
        const bool endCap = caps && m.right > 0.0f;

        const int32_t first = startPoint.firstSample;
        const int32_t last = endPoint.firstSample - 1;
        if (first < 0 || last >= sampleCount || last <= first)
            continue;
        // The continuation is taken two samples away, past the sample next to the strip: first 10
        // reads sample 8, last 19 reads sample 21. A closed shape wraps round with the same skip.
        int32_t before = first - 2;
        if (before < 0)
            before = g.closed ? sampleCount - 2 : sampleCount - 1;
        int32_t after = last + 2;
        if (after >= sampleCount)
            after = g.closed ? 1 : 0;
        const ShapeVec* startContinuation = startPoint.mode == 1 ? &g.samples[before] : nullptr;
        const ShapeVec* endContinuation = endPoint.mode == 1 ? &g.samples[after] : nullptr;

        float length = 0.0f;
        for (int32_t l = first; l < last; ++l)
            length += ShapeLength(g.samples[l + 1] - g.samples[l]);
        if (!std::isfinite(length))
            continue;
        // Rounds to the nearest count, with exact halves going down: 2.5 gives 2 tiles and 2.6
        // gives 3. Adaptive tiling stretches the tiles to fit, so length 2.6 with width 1 gives
        // three tiles of about 0.867. A count of 0 is treated as one tile.
        const float ratio = length / tileWidth;
        float tiles = std::floor(ratio);
        if (ratio - tiles > 0.5f)
            tiles += 1.0f;
        const float tileLength = g.adaptiveTiling ? length / (tiles == 0.0f ? 1.0f : tiles) : tileWidth;
        const bool unusableTile = length > 0.0f && !(tileLength > 0.0f && std::isfinite(tileLength));
        // The cap keeps the subtraction finite for an enormous count. Once the budget is negative
        // it stays so, and later segments that get this far are refused as well.
        tileBudget -= std::min(tiles, kMaxTilesPerSegment + 1.0f);
        if (tiles > kMaxTilesPerSegment || unusableTile || tileBudget < 0.0f)
        {
            g.tooManyTiles = true;
            continue;
        }

        strip.clear();
        if (startCap)
        {
            const ShapeVec outward = ShapeNormalize(g.samples[first] - g.samples[first + 1]);
            strip.push_back(StripPoint{g.samples[first] + outward * m.left, g.sampleHeights[first], startPoint.spriteIndex});
        }
        // Taken from the start point itself, because SpriteOfSample would give the shared first
        // sample to the preceding point.
        int32_t current = startPoint.spriteIndex;
        float covered = 0.0f;
        for (int32_t l = first; l < last; ++l)
        {
            const ShapeVec& p = g.samples[l];
            const ShapeVec step = g.samples[l + 1] - p;
            const float stepLength = ShapeLength(step);
            const ShapeVec r = ShapeNormalize(step);
            AddStripPoint(strip, p, g.sampleHeights[l], current);
            current = SpriteOfSample(g, l + 1);
            // covered is the distance already used in the current tile, and along is where the
            // next boundary lies on this step. With tileLength 1, covered 0.7 and a step of 1.5,
            // points are added at 0.3 and 1.3, and 0.2 carries over. A boundary exactly on a
            // sample is added by the next step with along 0, and AddStripPoint then merges it.
            float q = covered + stepLength;
            float along = tileLength - covered;
            while (q > tileLength && tileLength > 0.0f)
            {
                const float t = stepLength > 0.0f ? along / stepLength : 0.0f;
                const float height = g.sampleHeights[l] + (g.sampleHeights[l + 1] - g.sampleHeights[l]) * t;
                AddStripPoint(strip, p + r * along, height, current);
                q -= tileLength;
                along += tileLength;
            }
            covered = q;
        }
        AddStripPoint(strip, g.samples[last], g.sampleHeights[last], current);
        if (endCap)
        {
            // Pushed directly, not through AddStripPoint, so that a border under 0.01 still gets
            // its own quad; BuildStripUVs treats the last quad as the cap.
            const ShapeVec outward = ShapeNormalize(g.samples[last] - g.samples[last - 1]);
            strip.push_back(StripPoint{g.samples[last] + outward * m.right, g.sampleHeights[last], endPoint.spriteIndex});
        }
        const float scale[2] = {m.w, m.h};
        BuildStripGeometry(strip, startContinuation, endContinuation, scale, quads);
        BuildStripUVs(g, strip, startCap, endCap, tileLength, quads);
        for (StripQuad& quad : quads)
            EmitQuad(g, quad, m);
    }
}
} // namespace morix

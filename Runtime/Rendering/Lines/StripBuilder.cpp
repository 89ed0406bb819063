/*
 * Turns a row of points into the vertex pairs of a widened strip, written through a cursor that
 * moves on with each vertex. BuildStrip sizes one scratch buffer, has StripBuilder::Prepare fill
 * it with mapped points, segment lengths, normals and joins, and then runs EmitStrip, which finds
 * each point's width, colour and u and passes them to EmitPoint for a pair, a corner or a cap.
 * Prepare must finish first, because emission reads neighbouring normals and the total length. The
 * vertices written must agree in number with StripVertexCount, from which the caller reserves the
 * memory.
 */
#include "Runtime/Rendering/Lines/StripBuilder.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Lines/StripMath.h"

namespace morix
{
namespace
{
constexpr size_t kStripBufferAlignment = 16;

size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

bool IsFinite3(const Float4& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

float SquaredLength4(const Float4& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]; }

// A direction the normals can be made of: not shorter than 1e-3 and finite.
bool IsUsableDirection(const Float4& d)
{
    // NaN fails both comparisons and infinity the second, so no separate test for finite values is
    // needed.
    const float squared = SquaredLength4(d);
    return squared >= 1e-6f && squared <= kStripLargestFloat;
}

// The matrix is stored column by column; the point's w counts as 1 and the result is not divided
// by its w.
Float4 MapPoint(const Matrix4x4f& m, float x, float y, float z)
{
    const Float4 c0 = Load4(m.GetPtr() + 0);
    const Float4 c1 = Load4(m.GetPtr() + 4);
    const Float4 c2 = Load4(m.GetPtr() + 8);
    const Float4 c3 = Load4(m.GetPtr() + 12);
    return ((c0 * Splat4(x) + c1 * Splat4(y)) + c2 * Splat4(z)) + c3;
}

// P offset in its XY plane; Z and W stay.
Float4 OffsetXY(const Float4& p, const Vector2f& offset, float scale) { return StripOffsetXY(p, offset, scale); }

float Clamp01(float value) { return StripClamp(value, 0.0f, 1.0f); }

// Rounds to nearest: 0.5 gives 127.5 + 0.5, so 128. Clamping first keeps values outside 0..1 from
// wrapping round in the byte.
uint8_t ChannelByte(float value) { return static_cast<uint8_t>(static_cast<int32_t>(Clamp01(value) * 255.0f + 0.5f)); }

// One channel of a gradient at T (0..65535) over count keys of the given times and values.
template<class TimeOf, class ValueOf>
float EvaluateGradientChannel(int count, bool blend, float T, TimeOf timeOf, ValueOf valueOf)
{
    // With fewer than two keys the channel reads as full, which ChannelByte turns into 255.
    if (count < 2)
        return 1.0f;
    const float first = timeOf(0);
    const float last = timeOf(count - 1);
    if (T < first)
        T = first;
    else if (T > last)
        T = last;
    if (blend)
    {
        // Stops at the first key from 1 on whose time reaches T, or at the last. With times 0,
        // 32768 and 65535, T = 16384 gives j = 1 and the weight 0.5.
        int j = 1;
        while (j < count - 1 && !(timeOf(j) >= T))
            ++j;
        const float t0 = timeOf(j - 1);
        const float span = timeOf(j) - t0;
        // Two keys at the same time have a span of 0; the floor of 1e-6 keeps it out of the
        // divisor.
        const float weight = std::fmin((T - t0) / (span > 1e-6f ? span : 1e-6f), 1.0f);
        const float a = valueOf(j - 1);
        return a + (valueOf(j) - a) * weight;
    }
    // Without blending, a key's value holds from just after the previous key's time up to its own:
    // in the same example T = 16384 takes key 1.
    int j = 0;
    while (j < count - 1 && !(timeOf(j) >= T))
        ++j;
    return valueOf(j);
}

// Takes the same arguments as LitWriter, so the emit templates serve both vertex forms, and drops
// the across vector.
struct PlainWriter
{
    static void Write(uint8_t*& cursor, const Matrix4x4f& B, const Float4& point, ColorRGBA32 color, float u, float v, const Vector2f&)
    {
        WriteStripVertex(cursor, B, point, color, u, v);
    }
};

struct LitWriter
{
    static void Write(uint8_t*& cursor, const Matrix4x4f& B, const Float4& point, ColorRGBA32 color, float u, float v,
                      const Vector2f& across)
    {
        WriteStripVertexLit(cursor, B, point, color, u, v, across);
    }
};

// Writes a half disc as k + 2 pairs of the centre and a rim point, the rim turning by pi / (k + 1)
// between pairs. Three cap vertices give 45 degree steps, five pairs and ten vertices.
template<class Writer>
void EmitCap(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index, int side,
             const StripPointValues& values)
{
    const uint64_t n = buffer.pointCount;
    const Float4& P = buffer.points[index];
    const Vector2f nn = buffer.normals[index + 1 < n ? index + 1 : n - 1];
    const int k = buffer.capVertexCount;
    // flip reverses the turning direction and the order within the pair together; changing only
    // one of them would reverse the triangles' winding.
    const bool flip = P[2] <= 0.0f ? side != 0 : side == 0;
    const float reciprocal = StripReciprocal(static_cast<float>(k + 1));
    float step = kStripPi * reciprocal;
    if (flip)
        step = -step;
    float theta = 0.0f;
    for (int r = 0; r <= k + 1; ++r)
    {
        const Vector2f turned = Rotate2D(nn.x, nn.y, theta);
        const Float4 rim = OffsetXY(P, turned, values.halfWidth);
        // The rim runs from the +normal side (v 0) to the -normal side (v 1). EmitPoint's pair
        // starts at -normal and ends at +normal, so the start cap leads into that pair and the end
        // cap carries on from it.
        const float v = static_cast<float>(r) * reciprocal;
        if (flip)
        {
            Writer::Write(cursor, B, P, values.color, values.u, 0.5f, nn);
            Writer::Write(cursor, B, rim, values.color, values.u, v, nn);
        }
        else
        {
            Writer::Write(cursor, B, rim, values.color, values.u, v, nn);
            Writer::Write(cursor, B, P, values.color, values.u, 0.5f, nn);
        }
        theta += step;
    }
}

// Rounds the outer side of a bend: a pivot on the inner edge stays put while the outer edge turns
// from the incoming to the outgoing normal in c steps. It needs c above 0 and an interior index,
// as it reads joins[index - 1] and normals[index + 1]. A straight point still writes all its
// pairs, since StripVertexCount doesn't look at the bend.
template<class Writer>
void EmitCorner(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index, const StripPointValues& values)
{
    const Float4& P = buffer.points[index];
    const Vector2f incoming = buffer.normals[index];
    const Vector2f outgoing = buffer.normals[index + 1];
    const int c = buffer.cornerVertexCount;
    const float h = values.halfWidth;
    float sweep = StripAtan2(outgoing.y, outgoing.x) - StripAtan2(incoming.y, incoming.x);
    // Takes the short way round: from 170 to -170 degrees the difference is -340, which becomes
    // 20.
    if (sweep < -kStripPi)
        sweep += kStripTwoPi;
    else if (sweep > kStripPi)
        sweep -= kStripTwoPi;
    const float step = sweep * StripReciprocal(static_cast<float>(c));
    float side = sweep < 0.0f ? 1.0f : -1.0f;
    if (P[2] > 0.0f)
        side = -side;
    // Joins point against the normals, so the pivot and the outer vertex, which lies 2h away along
    // the turned normal, fall on opposite sides of the point.
    const Float4 pivot = OffsetXY(P, buffer.joins[index - 1], side * h);
    // The first point of a loop is emitted again at its end: at the start only the corner's exit.
    const bool exitOnly = buffer.loop && index == 1;
    float theta = exitOnly ? sweep : 0.0f;
    const float reach = side * 2.0f * h;
    for (int r = exitOnly ? c : 0; r <= c; ++r)
    {
        const Vector2f turned = Rotate2D(incoming.x, incoming.y, theta);
        const Float4 outer = OffsetXY(pivot, turned, reach);
        // Whichever side is the outer one, the first vertex of a pair is on the -normal edge with
        // v 1, as in EmitPoint; otherwise the strip's edges would cross.
        const Float4& first = side < 0.0f ? outer : pivot;
        const Float4& second = side < 0.0f ? pivot : outer;
        const Vector2f across(second[0] - first[0], second[1] - first[1]);
        Writer::Write(cursor, B, first, values.color, values.u, 1.0f, across);
        Writer::Write(cursor, B, second, values.color, values.u, 0.0f, across);
        theta += step;
    }
}

template<class Writer>
void EmitPoint(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index, const StripPointValues& values)
{
    const uint64_t n = buffer.pointCount;
    const Float4& P = buffer.points[index];
    const Vector2f nn = buffer.normals[index + 1 < n ? index + 1 : n - 1];
    const float h = values.halfWidth;
    if (index > 0 && index < n - 1)
    {
        if (buffer.cornerVertexCount > 0)
        {
            EmitCorner<Writer>(cursor, buffer, B, index, values);
            return;
        }
        // The join already holds the miter's length in half widths and points against the normals,
        // so +h gives the edge with v 1.
        const Vector2f& join = buffer.joins[index - 1];
        Writer::Write(cursor, B, OffsetXY(P, join, h), values.color, values.u, 1.0f, nn);
        Writer::Write(cursor, B, OffsetXY(P, join, -h), values.color, values.u, 0.0f, nn);
        return;
    }
    if (index == 0 && buffer.capVertexCount > 0)
        EmitCap<Writer>(cursor, buffer, B, index, 0, values);
    Writer::Write(cursor, B, OffsetXY(P, nn, -h), values.color, values.u, 1.0f, nn);
    Writer::Write(cursor, B, OffsetXY(P, nn, h), values.color, values.u, 0.0f, nn);
    if (index == n - 1 && buffer.capVertexCount > 0)
        EmitCap<Writer>(cursor, buffer, B, index, 1, values);
}

template<class Writer>
void EmitStrip(uint8_t*& cursor, const StripBuildBuffer& buffer, const LineParameters& parameters, const Matrix4x4f& B, float total)
{
    const uint64_t n = buffer.pointCount;
    const int32_t mode = parameters.textureMode;
    const bool byIndex = mode == kLineTextureDistributePerSegment || mode == kLineTextureRepeatPerSegment;
    // These modes measure progress by point index instead of length, so long and short segments
    // get equal shares of the texture.
    if (byIndex)
        total = static_cast<float>(n - 1);
    // On an open line of length 6 a tiled u ends at 6, and at 1 with a scale of 1; with four
    // points, repeating per segment gives u = 0, 1, 2, 3.
    const float scale = mode == kLineTextureTile || mode == kLineTextureRepeatPerSegment ? total : 1.0f;
    const float reciprocalTotal = StripReciprocal(total);
    const float reciprocalIndex = StripReciprocal(static_cast<float>(n - 1));
    // A loop's first and last buffer entries only supply neighbours for normals and joins and are
    // not emitted.
    const uint64_t first = buffer.loop ? 1 : 0;
    const uint64_t last = buffer.loop ? n - 2 : n - 1;
    // The record is shared with other jobs: the curve is evaluated through a cache of this
    // strip's own and never writes its own caches.
    AnimationCurve& curve = const_cast<AnimationCurve&>(parameters.widthCurve);
    AnimationCurve::Cache cache;
    float running = 0.0f;
    for (uint64_t i = first; i <= last; ++i)
    {
        // The first emitted point has a stored length of 0, so progress by length starts at 0
        // there.
        running += buffer.segmentLengths[i];
        const float t = byIndex ? static_cast<float>(i) * reciprocalIndex : running * reciprocalTotal;
        const float clamped = Clamp01(t);
        StripPointValues values;
        values.u = t * scale;
        float width = curve.GetKeyCount() > 0 ? curve.Evaluate(clamped, &cache) * parameters.widthMultiplier : 0.0f;
        // A bad width or point gets width 0 but still writes its vertices, because their number
        // was fixed from the point count beforehand.
        if (!std::isfinite(width) || !IsFinite3(buffer.points[i]))
            width = 0.0f;
        values.halfWidth = width * 0.5f;
        values.color = EvaluateStripColor(parameters.colorGradient, clamped);
        EmitPoint<Writer>(cursor, buffer, B, i, values);
    }
}
} // namespace

// Puts five arrays into one block, so one failure test and one free cover them. For 5 points the
// lengths start at byte 80, the ratios at 112, the normals at 144 and the three joins at 192, 216
// bytes in all. After a failure the pointers are null.
bool StripBuildBuffer::Allocate(uint64_t count)
{
    Free();
    const uint64_t joinCount = count > 2 ? count - 2 : 0;
    // A point takes up to 40 bytes over the five arrays, so a 64th of the size range keeps the
    // sums below from overflowing.
    const uint64_t limit = std::numeric_limits<size_t>::max() / 64;
    if (count > limit)
        return false;
    const size_t pointsBytes = static_cast<size_t>(count) * sizeof(Float4);
    const size_t lengthsAt = AlignUp(pointsBytes, kStripBufferAlignment);
    const size_t ratiosAt = AlignUp(lengthsAt + static_cast<size_t>(count) * sizeof(float), kStripBufferAlignment);
    const size_t normalsAt = AlignUp(ratiosAt + static_cast<size_t>(count) * sizeof(float), kStripBufferAlignment);
    const size_t joinsAt = AlignUp(normalsAt + static_cast<size_t>(count) * sizeof(Vector2f), kStripBufferAlignment);
    const size_t total = joinsAt + static_cast<size_t>(joinCount) * sizeof(Vector2f);
    void* memory = MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, total, kStripBufferAlignment);
    if (memory == nullptr)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(memory);
    block = memory;
    points = reinterpret_cast<Float4*>(bytes);
    segmentLengths = reinterpret_cast<float*>(bytes + lengthsAt);
    lengthRatios = reinterpret_cast<float*>(bytes + ratiosAt);
    normals = reinterpret_cast<Vector2f*>(bytes + normalsAt);
    joins = reinterpret_cast<Vector2f*>(bytes + joinsAt);
    pointCount = count;
    return true;
}

// Clearing block makes a second call free nothing. pointCount keeps its value.
void StripBuildBuffer::Free()
{
    if (block != nullptr)
        MORIX_FREE(kMemTempAlloc, block);
    block = nullptr;
    points = nullptr;
    segmentLengths = nullptr;
    lengthRatios = nullptr;
    normals = nullptr;
    joins = nullptr;
}

// Needs pointCount, loop and alignment set in the buffer. The joins get a pass of their own,
// because smoothing a short segment still changes the normal of the point before it.
void StripBuilder::Prepare(StripBuildBuffer& buffer, Float4& outTotalLength, const Matrix4x4f& A, const Vector3f* points,
                           float widthMultiplier)
{
    const uint64_t n = buffer.pointCount;
    const bool loop = buffer.loop;
    Float4* mapped = buffer.points;
    if (loop)
    {
        // Points A, B, C are stored as C, A, B, C, A, B, so the first and the closing A both see
        // their true neighbours. m must be at least 2 for mapped[2] to be the second point.
        const uint64_t m = n - 3;
        for (uint64_t i = 0; i < m; ++i)
            mapped[i + 1] = MapPoint(A, points[i].x, points[i].y, points[i].z);
        mapped[0] = mapped[m];
        mapped[m + 1] = mapped[1];
        mapped[m + 2] = mapped[2];
    }
    else
    {
        for (uint64_t i = 0; i < n; ++i)
            mapped[i] = MapPoint(A, points[i].x, points[i].y, points[i].z);
    }

    const float reciprocalTwoWidth = StripReciprocal(2.0f * widthMultiplier);
    const float twoWidth = 2.0f * widthMultiplier;
    float total = 0.0f;
    Float4 lastGood = Float4{1.0f, 0.0f, 0.0f, 0.0f};
    for (uint64_t k = 0; k < n; ++k)
    {
        // Entry k describes the segment from k - 1 to k, and entry 0 starts as a repeat of entry
        // 1. The difference points backwards along the line.
        const uint64_t s = k > 1 ? k : 1;
        const Float4 d = mapped[s - 1] - mapped[s];
        const float length = std::sqrt(SquaredLength4(d));
        // Repeated segments must not add to the total: in C, A, B, C, A, B only k = 2, 3 and 4
        // count, which are AB, BC and the closing CA.
        const bool counted = loop ? (k >= 2 && k + 2 <= n) : k > 0;
        const float segment = counted && std::isfinite(length) ? length : 0.0f;
        buffer.segmentLengths[k] = segment;
        total += segment;
        // The XY length in units of twice the multiplier. NaN, which is unequal to itself, is
        // stored as 0.
        float ratio = std::sqrt(d[0] * d[0] + d[1] * d[1]) * reciprocalTwoWidth;
        buffer.lengthRatios[k] = ratio == ratio ? ratio : 0.0f;

        Float4 direction;
        // A segment too short for a normal, such as one between duplicate points, borrows the next
        // segment's direction or else the last usable one, at first (1, 0, 0).
        if (IsUsableDirection(d))
            direction = lastGood = d;
        else if (s + 1 < n && IsUsableDirection(mapped[s] - mapped[s + 1]))
            direction = lastGood = mapped[s] - mapped[s + 1];
        else
            direction = lastGood;

        Vector2f normal;
        // A line running along +x has the backward direction (-1, 0) and gets the normal (0, 1).
        if (buffer.alignment == kLineAlignmentTransformZ)
            normal = StripNormalize(Vector2f(direction[1], -direction[0]));
        else
        {
            // The normal is the XY part of the cross product of the point, seen from the origin,
            // and the direction. For a line along +x it is (0, 1) at z = -5 but (0, -1) at z = 5.
            // Components near 0 are moved to 0.01 in size, so a point at the origin still gives a
            // vector to work with.
            Float4 view = mapped[k];
            for (int c = 0; c < 3; ++c)
            {
                if (std::fabs(view[c]) < 0.01f)
                    view[c] = view[c] < 0.0f ? -0.01f : 0.01f;
            }
            normal =
                StripNormalize(Vector2f(view[1] * direction[2] - view[2] * direction[1], view[2] * direction[0] - view[0] * direction[2]));
        }
        buffer.normals[k] = normal;

        // A segment shorter than the strip is wide: the normals at its ends are drawn together,
        // fully so when its XY length is at most the multiplier.
        if (length < twoWidth && k > 0 && (!loop || k + 2 < n))
        {
            const Vector2f before = buffer.normals[k - 1];
            const Vector2f average((before.x + normal.x) * 0.5f, (before.y + normal.y) * 0.5f);
            // With a multiplier of 1 and an XY length of 1.5 the ratio is 0.75 and pull is 0.5, so
            // each normal moves halfway to the average. At a ratio of 1 it would stay as it is.
            const float pull = 2.0f * std::fmax(buffer.lengthRatios[k] - 0.5f, 0.0f);
            buffer.normals[k - 1] =
                StripNormalize(Vector2f(average.x + (before.x - average.x) * pull, average.y + (before.y - average.y) * pull));
            buffer.normals[k] =
                StripNormalize(Vector2f(average.x + (normal.x - average.x) * pull, average.y + (normal.y - average.y) * pull));
        }
    }

    if (n > 2)
    {
        for (uint64_t j = 1; j + 1 < n; ++j)
        {
            // In units of the half width, a and b lie on the two segments' -normal edges, and each
            // edge is the line y = m * x + c through its point. The slope clamp stands in for
            // infinity when y is 0. For a turn from +x to +y, a = (0, -1) and b = (1, 0), and the
            // edges meet close to (1, -1).
            const Vector2f a(-buffer.normals[j].x, -buffer.normals[j].y);
            const Vector2f b(-buffer.normals[j + 1].x, -buffer.normals[j + 1].y);
            const float m1 = StripClamp(-a.x / a.y, -100000.0f, 100000.0f);
            const float c1 = a.y - m1 * a.x;
            const float m2 = StripClamp(-b.x / b.y, -100000.0f, 100000.0f);
            const float c2 = b.y - m2 * b.x;
            const float sx = a.x + b.x;
            const float sy = a.y + b.y;
            const float dx = a.x - b.x;
            const float dy = a.y - b.y;
            // Falls towards 0 when a and b are nearly equal or nearly opposite, where the crossing
            // point is ill-defined, and the join then fades back to a. It reaches 1 at about 8
            // degrees from either case.
            const float blend = std::fmin(Clamp01(50.0f * (sx * sx + sy * sy)), Clamp01(50.0f * (dx * dx + dy * dy)));
            Vector2f join = a;
            if (!(std::fabs(m1 - m2) < 0.00001f))
            {
                const float x = (c2 - c1) / (m1 - m2);
                const float y = m1 * x + c1;
                join = Vector2f(a.x + (x - a.x) * blend, a.y + (y - a.y) * blend);
            }
            // The miter's reach follows the segment before the point (for j = 1 the first one).
            const float limit = std::fmax(1.0f, 3.0f * Clamp01(buffer.lengthRatios[j - 1]));
            const float reach = std::sqrt(join.x * join.x + join.y * join.y);
            // A right-angle miter reaches about 1.414 half widths: it stays whole at a ratio of 1,
            // where the limit is 3, and is cut to 1.2 at a ratio of 0.4.
            if (reach > limit)
            {
                const float shrink = limit / reach;
                join = Vector2f(join.x * shrink, join.y * shrink);
            }
            buffer.joins[j - 1] = join;
        }
    }
    // Points that all coincide add up to 0, and EmitStrip takes the reciprocal of this total.
    outTotalLength = Splat4(std::fmax(total, 1e-6f));
}

void WriteStripVertex(uint8_t*& cursor, const Matrix4x4f& B, const Float4& point, ColorRGBA32 color, float u, float v)
{
    const Float4 position = MapPoint(B, point[0], point[1], point[2]);
    StripVertex vertex;
    vertex.position = Vector3f(position[0], position[1], position[2]);
    vertex.color = color;
    vertex.u = u;
    vertex.v = v;
    // Copying a local vertex makes no demand on the cursor's alignment. The step is the struct's
    // size, so the stride used to reserve the range must match it.
    std::memcpy(cursor, &vertex, sizeof(vertex));
    cursor += sizeof(vertex);
}

void WriteStripVertexLit(uint8_t*& cursor, const Matrix4x4f& B, const Float4& point, ColorRGBA32 color, float u, float v,
                         const Vector2f& across)
{
    const Float4 position = MapPoint(B, point[0], point[1], point[2]);
    StripVertexLit vertex;
    vertex.position = Vector3f(position[0], position[1], position[2]);
    // The z axis of strip space in output space, the same for the whole strip and not normalised
    // here.
    vertex.normal = Vector3f(B.Get(0, 2), B.Get(1, 2), B.Get(2, 2));
    vertex.color = color;
    vertex.u = u;
    vertex.v = v;
    // Along the strip: the across vector a quarter turn clockwise, in output space.
    const float tx = across.y;
    // For a line along +x the across vector points along (0, 1), which gives (1, 0), the way the
    // line runs.
    const float ty = -across.x;
    float x = B.Get(0, 0) * tx + B.Get(0, 1) * ty;
    float y = B.Get(1, 0) * tx + B.Get(1, 1) * ty;
    float z = B.Get(2, 0) * tx + B.Get(2, 1) * ty;
    float r = StripNormalizeFactor(x * x + y * y + z * z);
    // A corner of width 0 has the across vector (0, 0) and so no direction; when the factor is 0,
    // the x axis of strip space takes its place.
    if (r == 0.0f)
    {
        x = B.Get(0, 0);
        y = B.Get(1, 0);
        z = B.Get(2, 0);
        r = StripNormalizeFactor(x * x + y * y + z * z);
    }
    vertex.tangent[0] = x * r;
    vertex.tangent[1] = y * r;
    vertex.tangent[2] = z * r;
    vertex.tangent[3] = 1.0f;
    std::memcpy(cursor, &vertex, sizeof(vertex));
    cursor += sizeof(vertex);
}

// This and the five functions after it expose the emit templates for single points, corners and
// caps; the buffer must have been through StripBuilder::Prepare.
void EmitStripPoint(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index, const StripPointValues& values)
{
    EmitPoint<PlainWriter>(cursor, buffer, B, index, values);
}

void EmitStripPointLit(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index,
                       const StripPointValues& values)
{
    EmitPoint<LitWriter>(cursor, buffer, B, index, values);
}

void EmitStripCorner(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index, const StripPointValues& values)
{
    EmitCorner<PlainWriter>(cursor, buffer, B, index, values);
}

void EmitStripCornerLit(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index,
                        const StripPointValues& values)
{
    EmitCorner<LitWriter>(cursor, buffer, B, index, values);
}

// side is 0 for the start of the line and nonzero for its end.
void EmitStripCap(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index, int side,
                  const StripPointValues& values)
{
    EmitCap<PlainWriter>(cursor, buffer, B, index, side, values);
}

void EmitStripCapLit(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index, int side,
                     const StripPointValues& values)
{
    EmitCap<LitWriter>(cursor, buffer, B, index, side, values);
}

// pointCount leaves out a loop's closing point. Four open points with 2 corner and 3 cap vertices
// give 8 + 8 + 20 = 36. As a loop they give 10 + 16 = 26: five pairs plus the corners, of which
// the starting point writes only the exit, and no caps.
uint64_t StripVertexCount(int32_t cornerVertices, int32_t capVertices, uint64_t pointCount, bool loop)
{
    if (pointCount < 2)
        return 0;
    const uint64_t m = pointCount;
    const uint64_t c = cornerVertices > 0 ? static_cast<uint64_t>(cornerVertices) : 0;
    if (loop)
        return 2 * (m + 1) + 2 * m * c;
    uint64_t count = 2 * m + 2 * (m - 2) * c;
    if (capVertices > 0)
        count += 4 * static_cast<uint64_t>(capVertices) + 8;
    return count;
}

uint64_t StripVertexCount(const LineParameters& parameters, uint64_t pointCount, bool loop)
{
    return StripVertexCount(parameters.numCornerVertices, parameters.numCapVertices, pointCount, loop);
}

// t is scaled to the 0..65535 range of the key times. Colour and alpha are searched separately,
// since each has its own keys and times.
ColorRGBA32 EvaluateStripColor(const Gradient& gradient, float t)
{
    const float T = Clamp01(t) * 65535.0f;
    const bool blend = gradient.GetMode() == kGradientModeBlend;
    const int colorCount = gradient.GetColorKeyCount();
    const int alphaCount = gradient.GetAlphaKeyCount();
    const auto colorTime = [&](int i) { return static_cast<float>(gradient.GetColorTime(i)); };
    const auto alphaTime = [&](int i) { return static_cast<float>(gradient.GetAlphaTime(i)); };
    ColorRGBA32 out;
    out.r = ChannelByte(EvaluateGradientChannel(colorCount, blend, T, colorTime, [&](int i) { return gradient.GetKey(i).r; }));
    out.g = ChannelByte(EvaluateGradientChannel(colorCount, blend, T, colorTime, [&](int i) { return gradient.GetKey(i).g; }));
    out.b = ChannelByte(EvaluateGradientChannel(colorCount, blend, T, colorTime, [&](int i) { return gradient.GetKey(i).b; }));
    out.a = ChannelByte(EvaluateGradientChannel(alphaCount, blend, T, alphaTime, [&](int i) { return gradient.GetKey(i).a; }));
    return out;
}

void BuildStrip(uint8_t*& cursor, const LineParameters& parameters, const Matrix4x4f& A, const Matrix4x4f& B, const Vector3f* points,
                uint64_t count, bool loop)
{
    if (points == nullptr || cursor == nullptr)
        return;
    // For a loop, count includes the closing point, though points holds only m entries: four
    // points arrive as count 5 and need a buffer of 7.
    const uint64_t m = loop ? (count > 0 ? count - 1 : 0) : count;
    if (m < 2)
        return;
    StripBuildBuffer buffer;
    if (!buffer.Allocate(loop ? m + 3 : m))
        return;
    // Prepare reads alignment and loop, and emission the corner and cap counts, so all are set
    // before either runs.
    buffer.cornerVertexCount = parameters.numCornerVertices > 0 ? parameters.numCornerVertices : 0;
    buffer.capVertexCount = parameters.numCapVertices;
    buffer.alignment = parameters.alignment;
    buffer.loop = loop;
    Float4 total;
    StripBuilder::Prepare(buffer, total, A, points, parameters.widthMultiplier);
    if (parameters.generateLightingData)
        EmitStrip<LitWriter>(cursor, buffer, parameters, B, total[0]);
    else
        EmitStrip<PlainWriter>(cursor, buffer, parameters, B, total[0]);
    buffer.Free();
}
} // namespace morix

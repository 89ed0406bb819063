#pragma once
// The strip builder of lines, trails and particle trails: a polyline (optionally closed into a
// loop) and a LineParameters record become the vertices of one triangle strip, two vertices per
// point across the width, with fans of extra pairs at rounded corners and round end caps, a u
// coordinate along the strip, v across it, the width from the record's curve and the colour from
// its gradient.
//
// The strip is widened in a 2D strip space: A maps the input points there (a camera's world-to-view
// matrix, or the inverse of a transform's frame), the builder offsets vertices in its XY plane
// only, and B maps the finished vertices to output space (B x (x, y, z, 1)).
//
//     const uint64_t count = StripVertexCount(parameters, pointCount, loop);   // what to reserve
//     uint8_t* cursor = vertices;                      // 24 bytes a vertex, 52 with lighting data
//     BuildStrip(cursor, parameters, A, B, points, loop ? pointCount + 1 : pointCount, loop);
//
// Vertex formats: plain, 24 bytes (position, colour with r in the lowest byte, u, v); lit, 52 bytes
// (position, normal, colour, u, v, tangent). The lit normal is B's third column as it is; the
// tangent is the strip-space vector across the vertex pair (from the v = 1 vertex to the v = 0
// one) turned a quarter turn clockwise, (x, y) -> (y, -x), so that it runs along the strip toward
// increasing point index, mapped by B's first two columns and normalised (B's first column,
// normalised, when that vector has no length), with w = 1.
//
// Counts (m input points, c = max(0, corner vertices), k = cap vertices): an open line writes
// 2m + 2(m - 2)c vertices, plus 4k + 8 when k > 0; a loop 2(m + 1) + 2mc and no caps. Fewer than
// two points (for a loop, fewer than two input points) write nothing, and StripVertexCount answers
// 0 for them. Input the builder cannot use never reaches vertex memory as something else: a
// point that is not finite gets zero width (its segment counts no length and its direction falls
// back), and a width that is not finite (a curve key divided by a multiplier of 0) is taken as 0.
//
// Threads: any thread; the builder touches only its own buffer, its inputs and the vertex range it
// is given, and only reads the record (a geometry job holds a reference to it).

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Simd/Float4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class Gradient;
class LineParameters;

constexpr uint32_t kStripVertexSize = 24;
constexpr uint32_t kStripVertexLitSize = 52;

struct StripVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u;
    float v;
};
static_assert(sizeof(StripVertex) == kStripVertexSize, "the plain strip vertex is 24 bytes");

struct StripVertexLit
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u;
    float v;
    float tangent[4];
};
static_assert(sizeof(StripVertexLit) == kStripVertexLitSize, "the lit strip vertex is 52 bytes");

// The work buffer of one strip: one block from the temporary allocator. The caller sets the
// counts, the alignment and the loop flag; StripBuilder::Prepare fills the arrays.
struct StripBuildBuffer
{
    // n points mapped by A, 16-byte aligned.
    Float4* points = nullptr;
    // Per point: the length of the segment ending at it (0 where none is counted), its XY length
    // over 2 x widthMultiplier, and its unit 2D normal (point 0: of the first segment).
    float* segmentLengths = nullptr;
    float* lengthRatios = nullptr;
    Vector2f* normals = nullptr;
    // n - 2: the join of interior point j at j - 1.
    Vector2f* joins = nullptr;
    int32_t cornerVertexCount = 0;
    int32_t capVertexCount = 0;
    uint64_t pointCount = 0;
    int32_t alignment = 0;
    bool loop = false;
    void* block = nullptr;

    // The arrays for n points in one block under "TempAlloc"; false (nothing allocated) when the
    // memory could not be had.
    bool Allocate(uint64_t pointCount);
    void Free();
};

namespace StripBuilder
{
// Fills points, segment lengths, length ratios, normals and joins of an allocated buffer whose
// counts, alignment and loop flag are set, from the inputs: n of them for an open line; for a loop
// (n = m + 3) the m points, stored at 1..m and wrapped. Writes the total length, at least 1e-6,
// as four equal floats.
void Prepare(StripBuildBuffer& buffer, Float4& outTotalLength, const Matrix4x4f& A, const Vector3f* points, float widthMultiplier);
} // namespace StripBuilder

// One vertex at the cursor, which advances by its size. The position is B x (x, y, z, 1).
void WriteStripVertex(uint8_t*& cursor, const Matrix4x4f& B, const Float4& point, ColorRGBA32 color, float u, float v);
void WriteStripVertexLit(uint8_t*& cursor, const Matrix4x4f& B, const Float4& point, ColorRGBA32 color, float u, float v,
                         const Vector2f& across);

// The values one prepared point is emitted with.
struct StripPointValues
{
    float halfWidth;
    float u;
    ColorRGBA32 color;
};

// The emitters of one prepared point, one corner and one cap, in plain and lit forms (the lit
// form writes the 52-byte vertex). side: 0 the start cap, 1 the end cap.
void EmitStripPoint(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index, const StripPointValues& values);
void EmitStripPointLit(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index,
                       const StripPointValues& values);
void EmitStripCorner(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index, const StripPointValues& values);
void EmitStripCornerLit(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index,
                        const StripPointValues& values);
void EmitStripCap(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index, int side,
                  const StripPointValues& values);
void EmitStripCapLit(uint8_t*& cursor, const StripBuildBuffer& buffer, const Matrix4x4f& B, uint64_t index, int side,
                     const StripPointValues& values);

// The vertex count of a strip of pointCount input points (m for an open line and for a loop
// alike), as the rules above give it; 0 for fewer than two points.
uint64_t StripVertexCount(int32_t cornerVertices, int32_t capVertices, uint64_t pointCount, bool loop);
uint64_t StripVertexCount(const LineParameters& parameters, uint64_t pointCount, bool loop);

// Builds one strip: count is m for an open line and m + 1 for a loop. Writes exactly
// StripVertexCount(parameters, m, loop) vertices of the record's format.
void BuildStrip(uint8_t*& cursor, const LineParameters& parameters, const Matrix4x4f& A, const Matrix4x4f& B, const Vector3f* points,
                uint64_t count, bool loop);

// The gradient colour of the strip at t in 0..1 (colour and alpha keys each: fewer than two
// keys give 1; blend mode interpolates, any other mode takes the first key at or past t), each
// channel clamped to 0..1 and converted as value x 255 + 0.5 truncated.
ColorRGBA32 EvaluateStripColor(const Gradient& gradient, float t);
} // namespace morix

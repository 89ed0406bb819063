#pragma once
// Welding vertices within a tolerance: vertices whose positions lie within the position tolerance
// of each other and whose other channels agree (Float channels within their tolerance, colour and
// byte channels exactly) become one. The result lists the vertices kept (input indices, ascending)
// and maps every input vertex to its index in that list. Unlike the exact welder of collision data
// (Foundation/Math/VertexWelding.h), this one compares through channel strides over a
// vertex block and leaves the vertices and indices themselves to the caller.
//
//     WeldResult result(kMemTempAlloc);
//     WeldVertexData(mesh.GetVertexData(), nullptr, result, 1e-4f);
//     // result.remap[v] is vertex v's new index, result.kept[k] the input vertex kept as k.
//
// Only vertices whose projections on one fixed direction lie within the position tolerance are
// compared, after one sort. When a vertex matches two groups it belongs to the later one. Any
// thread, on data that thread reads.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"

namespace morix
{
class VertexData;

// One compared attribute. Float channels are compared by distance; Color and SNorm8 ones (and
// the caller's extra 4-byte values) byte for byte; other kinds are not compared (logged).
struct WeldChannel
{
    VertexFormat kind = kVertexFormatFloat;
    // Components (Float), or bytes (Color, SNorm8).
    uint64_t count = 0;
    const uint8_t* data = nullptr;
    uint64_t stride = 0;
    // The largest distance at which two Float attributes still count as equal.
    float tolerance = 0.0f;
};

// The channels to compare, positions (Float x3) first, over vertexCount vertices.
struct WeldInput
{
    explicit WeldInput(MemoryLabel label) : channels(label) {}
    dynamic_array<WeldChannel> channels;
    uint32_t vertexCount = 0;
};

struct WeldResult
{
    explicit WeldResult(MemoryLabel label) : kept(label), remap(label) {}
    dynamic_array<uint32_t> kept;
    dynamic_array<uint32_t> remap;
};

// Overwrites the result; a first channel that is not Float x3 positions logs an error and leaves
// it unchanged.
void WeldVertices(const WeldInput& input, WeldResult& result);
// Every present channel of the vertex data, with the tolerance for its Float channels, plus the
// extra per-vertex values when given with one per vertex (compared exactly).
void WeldVertexData(const VertexData& vertices, const dynamic_array<uint32_t>* extraValues, WeldResult& result, float tolerance);

// The fixed direction whose projections order the vertices (unit length).
inline constexpr float kWeldDirection[3] = {0.5546361f, 0.5866002f, 0.5901517f};
} // namespace morix

#pragma once
// A compact description of a vertex layout: one small VertexDataType per channel and stream,
// standing for a vertex format with a dimension, converted to and from ChannelFormats with a
// StreamLayout and from a ChannelLayout. Only the common encodings can be expressed: Float x1
// to x4, Float16 x2 and x4, and 4-byte colours.
//
//     VertexStreamTypes streams[kMaxVertexStreams] = {};
//     streams[0].channels[kShaderChannelVertex] = kVertexDataTypeFloat3;
//     StreamLayout layout = {};
//     ChannelFormats formats = {};
//     if (BuildChannelsFromStreamTypes(streams, 1, layout, formats)) ...
//
// Pure functions; any thread. Bad values are logged as errors and answered neutrally.

#include <cstdint>

#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"

namespace morix
{
enum VertexDataType : uint32_t
{
    kVertexDataTypeNone = 0,
    kVertexDataTypeFloat1 = 1,
    kVertexDataTypeFloat2 = 2,
    kVertexDataTypeFloat3 = 3,
    kVertexDataTypeFloat4 = 4,
    kVertexDataTypeHalf2 = 5,
    kVertexDataTypeHalf4 = 6,
    kVertexDataTypeColor = 7,
};
inline constexpr uint32_t kVertexDataTypeCount = 8;

// One stream's type per channel, in channel order (vertex, normal, color, texcoord0 to 3, tangent).
struct VertexStreamTypes
{
    VertexDataType channels[kShaderChannelCount];
};
static_assert(sizeof(VertexStreamTypes) == 32);

// The vertex format in the low byte and the dimension in the high byte; a value past the table
// logs "Unknown VertexDataType" and gives 0.
uint16_t VertexDataTypeToFormat(VertexDataType type);
// The inverse: Float with no dimension gives none silently, Color any dimension; a pair the table
// lacks logs "Format does not match a VertexDataType" and gives none.
VertexDataType FormatToVertexDataType(uint16_t packed);

// Fills the layout and formats (which the caller passes zeroed: entries are set and mask bits
// ORed) from streamCount streams. False, with an error, for a stream count outside 1 to 4, a
// channel set in two streams, or positions that are not Float x3 or x4.
bool BuildChannelsFromStreamTypes(const VertexStreamTypes* streams, uint32_t streamCount, StreamLayout& layout, ChannelFormats& formats);
// The present channels of a layout at [their stream][channel] of the (zeroed) description, and
// the number of streams used.
void ChannelsToStreamTypes(const ChannelLayout& channels, VertexStreamTypes streams[kMaxVertexStreams], uint32_t& streamCount);
} // namespace morix

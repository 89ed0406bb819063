#pragma once
// ConvertVertexChannels moves the channels of a mask, for a number of vertices, from one vertex
// description (four streams, a channel table, a block) to another, converting each channel's
// component format and count on the way. Every copy, resize and single-channel read or write of
// vertex data goes through it, so its rounding, clamping and fill rules are what scripts read
// back and what the device is given:
// - same format: the common components are copied bit for bit, further ones are zero;
// - different formats: the common components are converted by the pair's rule, a fourth
//   component the source lacks is 1.0 for the vertex channel and 0 otherwise, the rest 0 (an
//   integer destination gets 0 throughout);
// - a pair without a rule is logged once per channel and call, and its bytes are left alone.
//
// Any thread; the caller owns both blocks for the call.

#include <cstdint>

#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"

namespace morix
{
// Vertices are visited by stepping the source by its stream's stride: a source stream of stride
// 0 converts nothing. A mask of 0 or below does nothing.
void ConvertVertexChannels(uint32_t vertexCount, int32_t channelMask, const StreamInfo* sourceStreams, const ChannelLayout& sourceChannels,
                           const void* sourceBlock, const StreamInfo* destinationStreams, const ChannelLayout& destinationChannels,
                           void* destinationBlock);

// Whether a channel of format source converts into format destination (equal formats always do).
bool IsSupportedVertexConversion(uint32_t sourceFormat, uint32_t destinationFormat);

// The constant byte-to-half tables of the converter: half of b / 255 and of (signed) b / 127.
uint16_t UNorm8ToHalf(uint8_t value);
uint16_t SNorm8ToHalf(uint8_t value);
} // namespace morix

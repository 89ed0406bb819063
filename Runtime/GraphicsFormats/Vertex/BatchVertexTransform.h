#pragma once
// TransformVerticesForBatch writes the vertices of one piece of geometry, transformed by the
// piece's object-to-world matrix, into a tightly packed batch layout. Dynamic batching, sprites
// and tilemaps call it once per piece to build one combined vertex buffer.
//
// Each output vertex is packed floats without padding, in this order:
//   position (3 floats);
//   normal (3), when the source has one or kBatchMakeNormal is set;
//   colour (the 4-byte value), with kBatchWriteColor;
//   the channel block's whole 4-byte words, copied unchanged, when a block is given;
//   two zero floats, with kBatchWriteZeroTexCoord;
//   tangent (4), when the source has one or kBatchMakeTangent is set.
// The made-up channels and the colour exist only when one of the bits 0x01-0x08 is set: that
// is what selects the extended kernels. Mirroring changes positions only.
//
// Any thread; a pure function of its arguments.

#include <cstdint>

namespace morix
{
class Matrix4x4f;

enum BatchVertexFlags : uint32_t
{
    kBatchVertexFlagsNone = 0,
    kBatchMakeNormal = 0x01,
    kBatchWriteColor = 0x02,
    kBatchWriteZeroTexCoord = 0x04,
    kBatchMakeTangent = 0x08,
    // Normals go through the inverse transpose of the 3x3 (non-uniform scale).
    kBatchInverseTransposeNormals = 0x10,
    // Made-up normals are -column 2 and made-up tangents carry w = -1.
    kBatchNegateMadeUp = 0x20,
    kBatchMirrorX = 0x40,
    kBatchMirrorY = 0x80,
    kBatchExtendedMask = 0x0F,
};

// The source stream holds the position (3 floats) at offset 0; normalOffset and tangentOffset
// are byte offsets within a source vertex, -1 when absent. channels (null for none) is stepped
// by channelStride; channelBytes / 4 words of it are copied per vertex. Returns the destination
// just past the last vertex written.
void* TransformVerticesForBatch(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source, int normalOffset,
                                int tangentOffset, uint32_t sourceStride, const void* channels, uint32_t channelStride,
                                uint32_t channelBytes, BatchVertexFlags flags, uint32_t color);

// Bytes one output vertex takes for these arguments.
uint32_t GetBatchVertexSize(bool sourceHasNormal, bool sourceHasTangent, bool hasChannels, uint32_t channelBytes, BatchVertexFlags flags);
} // namespace morix

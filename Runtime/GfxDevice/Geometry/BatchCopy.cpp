/*
 * Copies mesh vertices and 16-bit indices into shared batch buffers. PrepareBatchVertexCopy works
 * out which parts of a source vertex can be used, and CopyPreparedBatchVertices hands them to the
 * batch transform, so one preparation can serve several ranges of the same source. The index
 * functions append triangle lists or strips, joining strips with repeated indices.
 * CopyMeshDrawSource copies a draw source together with the references it holds.
 */
#include "Runtime/GfxDevice/Geometry/BatchCopy.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsFormats/Vertex/BatchVertexTransform.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"

namespace morix
{
namespace
{
// Colour and texture coordinates 0-3: the channels copied as one block.
constexpr uint32_t kBatchBlockChannels = 0x7C;

// The copy reads a single interleaved stream, so a channel counts only if it is in the mask, has
// components and lies in stream 0.
bool InStreamZero(const DynamicBatchVertexSource& source, int channel)
{
    return (source.channelMask & (1u << channel)) != 0 && source.channelDimensions[channel] != 0 && source.channelStreams[channel] == 0;
}
} // namespace

bool PrepareBatchVertexCopy(const DynamicBatchVertexSource& source, uint32_t channelMask, BatchVertexFlags transformFlags,
                            BatchVertexCopy& pieces)
{
    pieces = BatchVertexCopy();
    // The transform reads three floats of position at the start of the vertex.
    if (!InStreamZero(source, kShaderChannelVertex) || source.channelOffsets[kShaderChannelVertex] != 0 ||
        source.channelFormats[kShaderChannelVertex] != kVertexFormatFloat || source.channelDimensions[kShaderChannelVertex] < 3)
        return false;
    // An unsuitable normal or tangent does not fail the preparation: its offset stays at the reset
    // value and the vertex is batched without it.
    if ((channelMask & kShaderChannelMaskNormal) != 0 && InStreamZero(source, kShaderChannelNormal) &&
        source.channelFormats[kShaderChannelNormal] == kVertexFormatFloat && source.channelDimensions[kShaderChannelNormal] >= 3)
        pieces.normalOffset = source.channelOffsets[kShaderChannelNormal];
    if ((channelMask & kShaderChannelMaskTangent) != 0 && InStreamZero(source, kShaderChannelTangent) &&
        source.channelFormats[kShaderChannelTangent] == kVertexFormatFloat && source.channelDimensions[kShaderChannelTangent] >= 4)
        pieces.tangentOffset = source.channelOffsets[kShaderChannelTangent];
    bool first = true;
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        if ((channelMask & kBatchBlockChannels & (1u << channel)) == 0 || !InStreamZero(source, channel))
            continue;
        // Only the first channel's offset is kept and the sizes are added up, so the chosen
        // channels have to lie back to back in channel order. A 4-byte colour at 24 followed by
        // two floats at 28 gives offset 24 and 12 bytes.
        if (first)
            pieces.blockOffset = source.channelOffsets[channel];
        first = false;
        pieces.blockBytes += GetChannelElementSize(source.channelFormats[channel], source.channelDimensions[channel]);
    }
    // The block is copied in whole words and must lie inside the vertex.
    pieces.valid = pieces.blockBytes % 4 == 0 && pieces.blockOffset + pieces.blockBytes <= source.stride;
    if (pieces.valid)
        pieces.stride = GetBatchVertexSize(pieces.normalOffset >= 0, pieces.tangentOffset >= 0, pieces.blockBytes != 0, pieces.blockBytes,
                                           transformFlags);
    return pieces.valid;
}

// Returns the number of indices written, joins and padding included, so a strip needs room for up
// to count + 3. With stitch, destination[-1] must be the last index of the preceding strip. For
// example, after index 7, source 0 1 2 with shift 8 writes 7 8 8 9 10 10 and returns 6.
uint32_t CopyShiftedBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t count, int32_t shift, bool stitch, bool strip)
{
    if (count == 0)
        return 0;
    uint16_t* out = destination;
    if (strip && stitch)
    {
        *out++ = destination[-1];
        *out++ = static_cast<uint16_t>(source[0] + shift);
    }
    for (uint32_t i = 0; i < count; ++i)
        *out++ = static_cast<uint16_t>(source[i] + shift);
    // Repeating the last index keeps the length even. Triangles in a strip alternate their
    // winding, so the next mesh must start at an even position or its faces would be turned round.
    if (strip && count % 2 != 0)
    {
        *out = out[-1];
        ++out;
    }
    return static_cast<uint32_t>(out - destination);
}

// Unlike CopyShiftedBatchIndices, this keeps the index values as they are and returns the new
// total in the destination. Appending a strip of 3 to 4 existing indices adds 2 joining and 1
// padding index, giving 10.
uint32_t AppendBatchIndices(uint16_t* destination, uint32_t destinationCount, const uint16_t* source, uint32_t count, bool strip)
{
    if (count == 0)
        return destinationCount;
    uint16_t* out = destination + destinationCount;
    // The first strip has no earlier index to join to.
    if (strip && destinationCount != 0)
    {
        *out++ = destination[destinationCount - 1];
        *out++ = source[0];
    }
    std::memcpy(out, source, size_t(count) * sizeof(uint16_t));
    out += count;
    if (strip && count % 2 != 0)
    {
        *out = out[-1];
        ++out;
    }
    return static_cast<uint32_t>(out - destination);
}

uint32_t CopyRebasedBatchIndices(uint16_t* destination, const uint16_t* source, size_t sourceByteOffset, uint32_t count,
                                 uint32_t sourceFirstVertex, uint32_t destinationBaseVertex, bool strip)
{
    if (count == 0)
        return 0;
    const uint16_t* from = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(source) + sourceByteOffset);
    // Worked out in 64 bits because the shift may be negative: moving from first vertex 100 to
    // base 40 gives -60, so index 100 becomes 40.
    const int64_t shift = int64_t(destinationBaseVertex) - int64_t(sourceFirstVertex);
    uint16_t lowest = 0xFFFF, highest = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        lowest = from[i] < lowest ? from[i] : lowest;
        highest = from[i] > highest ? from[i] : highest;
    }
    // The whole range is checked before anything is written, so a refused mesh leaves the
    // destination untouched. A highest index of 40000 shifted by 30000 would be 70000, above
    // 65535.
    if (int64_t(lowest) + shift < 0 || int64_t(highest) + shift > 0xFFFF)
    {
        MORIX_LOG_ERROR("Batching: indices %u to %u moved from vertex %u to %u leave the 16-bit range; the mesh is not batched",
                        unsigned(lowest), unsigned(highest), sourceFirstVertex, destinationBaseVertex);
        return 0;
    }
    // A non-zero base vertex is taken to mean that indices already precede destination, so a strip
    // is then joined to destination[-1]. The range check has also bounded the shift to 16-bit
    // distances, so narrowing it loses nothing.
    return CopyShiftedBatchIndices(destination, from, count, static_cast<int32_t>(shift), destinationBaseVertex != 0, strip);
}

// Zero means the source's layout cannot be batched.
uint32_t GetBatchVertexStride(const DynamicBatchVertexSource& source, uint32_t channelMask, BatchVertexFlags transformFlags)
{
    BatchVertexCopy pieces;
    return PrepareBatchVertexCopy(source, channelMask, transformFlags, pieces) ? pieces.stride : 0;
}

void* CopyBatchVertices(void* destination, const Matrix4x4f& transform, const DynamicBatchVertexSource& source, uint32_t firstVertex,
                        uint32_t vertexCount, uint32_t channelMask, BatchVertexFlags transformFlags, uint32_t extra)
{
    BatchVertexCopy pieces;
    // The result is not needed here, as CopyPreparedBatchVertices tests pieces.valid itself.
    PrepareBatchVertexCopy(source, channelMask, transformFlags, pieces);
    return CopyPreparedBatchVertices(destination, transform, source, pieces, firstVertex, vertexCount, transformFlags, extra);
}

// Takes the same transformFlags as the preparation, because pieces.stride was computed from them.
// When nothing can be copied it returns destination unchanged.
void* CopyPreparedBatchVertices(void* destination, const Matrix4x4f& transform, const DynamicBatchVertexSource& source,
                                const BatchVertexCopy& pieces, uint32_t firstVertex, uint32_t vertexCount, BatchVertexFlags transformFlags,
                                uint32_t extra)
{
    // The sum is made in 64 bits, so a large firstVertex cannot wrap round and pass the range
    // test.
    if (vertexCount == 0 || !pieces.valid || source.vertices == nullptr || uint64_t(firstVertex) + vertexCount > source.vertexCount)
        return destination;
    const uint8_t* first = source.vertices + size_t(firstVertex) * source.stride;
    const uint8_t* block = pieces.blockBytes != 0 ? first + pieces.blockOffset : nullptr;
    return TransformVerticesForBatch(destination, transform, vertexCount, first, pieces.normalOffset, pieces.tangentOffset, source.stride,
                                     block, source.stride, pieces.blockBytes, transformFlags, extra);
}

void CopyMeshDrawSource(MeshDrawSource& destination, const MeshDrawSource& source, uint32_t userValue)
{
    // Copying a source onto itself must not take a second set of references for the same holder;
    // only userValue changes then.
    if (&destination != &source)
    {
        RetainMeshSharedData(source.sharedData);
        RetainMeshSharedData(source.secondSharedData);
        RetainMeshBuffers(source.buffers);
        RetainMeshBuffers(source.secondBuffers);
        destination = source;
    }
    // Set after the assignment, which would otherwise overwrite it with the source's value.
    destination.userValue = userValue;
}
} // namespace morix

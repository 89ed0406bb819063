#pragma once
// The copy routines that join small meshes into one batch: 16-bit indices appended or rebased
// onto the batch's vertex numbering (triangle strips stitched with degenerate triangles, at most
// 3 extra indices per joined strip), vertices transformed into the batch layout, and the copy
// of a mesh's draw source into a draw record. Dynamic batching on the device, mesh render-node
// batching, sprites and tilemaps use them.
//
// Strip stitching: a strip joined after others first repeats the batch's last index and its own
// first, and a strip of odd length repeats its last index once more, so the next strip starts
// with the same winding.
//
// Any thread; pure functions of their arguments (CopyMeshDrawSource takes references).

#include <cstddef>
#include <cstdint>

#include "Runtime/GraphicsFormats/Vertex/BatchVertexTransform.h"

namespace morix
{
class Matrix4x4f;
struct DynamicBatchVertexSource;
struct MeshDrawSource;

// Appends count source indices to the destination that holds destinationCount indices, with
// strip stitching when strip is set and the destination is not empty. Returns the new count.
uint32_t AppendBatchIndices(uint16_t* destination, uint32_t destinationCount, const uint16_t* source, uint32_t count, bool strip);

// Writes count indices from the source (starting sourceByteOffset bytes in), each moved from the
// source's first vertex to the destination's base vertex; with strip, a non-zero base stitches
// onto destination[-1] and an odd count repeats its last index. Returns the indices written.
// An index that would leave the 16-bit range refuses the whole copy: nothing is written, an
// error is logged and 0 is returned.
uint32_t CopyRebasedBatchIndices(uint16_t* destination, const uint16_t* source, size_t sourceByteOffset, uint32_t count,
                                 uint32_t sourceFirstVertex, uint32_t destinationBaseVertex, bool strip);
// The copy without its range check, for callers that checked the indices themselves: each index
// plus shift must fit 16 bits. stitch: the destination already holds a strip to join onto.
uint32_t CopyShiftedBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t count, int32_t shift, bool stitch, bool strip);
// The name the render-node batching code uses for the same copy.
inline uint32_t CopyIndicesWithOffset(uint16_t* destination, const uint16_t* source, size_t sourceByteOffset, uint32_t count,
                                      uint32_t sourceFirstVertex, uint32_t destinationBaseVertex, bool strip)
{
    return CopyRebasedBatchIndices(destination, source, sourceByteOffset, count, sourceFirstVertex, destinationBaseVertex, strip);
}

// Where the pieces of one source vertex lie for the batch transform, and the bytes a batch
// vertex takes; worked out once for a source and the channels asked for.
struct BatchVertexCopy
{
    bool valid = false;
    int normalOffset = -1;
    int tangentOffset = -1;
    uint32_t blockOffset = 0;
    uint32_t blockBytes = 0;
    uint32_t stride = 0;
};
// False (pieces not valid) when the source has no position in stream 0 or its channel block
// cannot be copied in whole words.
bool PrepareBatchVertexCopy(const DynamicBatchVertexSource& source, uint32_t channelMask, BatchVertexFlags transformFlags,
                            BatchVertexCopy& pieces);

// The bytes one batch vertex takes for a source and the channels asked for (see
// CopyBatchVertices); 0 when the source has no position in stream 0.
uint32_t GetBatchVertexStride(const DynamicBatchVertexSource& source, uint32_t channelMask, BatchVertexFlags transformFlags);

// Transforms vertexCount vertices from firstVertex of the source into the destination, packed
// as TransformVerticesForBatch writes them: positions, the normal (channel bit 1) and tangent
// (bit 7) when asked for and present in stream 0, and the colour and texture-coordinate
// channels of bits 2-6 that are asked for and present, copied as one block. extra is the colour
// the transform flags may ask to write. Returns the destination past the last vertex; the
// destination itself when the range lies outside the source's vertices (nothing written).
void* CopyBatchVertices(void* destination, const Matrix4x4f& transform, const DynamicBatchVertexSource& source, uint32_t firstVertex,
                        uint32_t vertexCount, uint32_t channelMask, BatchVertexFlags transformFlags, uint32_t extra);

// CopyBatchVertices with the pieces prepared for the source.
void* CopyPreparedBatchVertices(void* destination, const Matrix4x4f& transform, const DynamicBatchVertexSource& source,
                                const BatchVertexCopy& pieces, uint32_t firstVertex, uint32_t vertexCount, BatchVertexFlags transformFlags,
                                uint32_t extra);

// Copies the draw source into the record with references of its own (the record releases them
// itself) and stores the value in the record's user field. The record's previous references are
// not released: copy into an empty record.
void CopyMeshDrawSource(MeshDrawSource& destination, const MeshDrawSource& source, uint32_t userValue);
} // namespace morix

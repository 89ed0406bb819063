#pragma once
// SkinVertices deforms the stream-0 vertices of a skinning record on the processor: each vertex
// is transformed by a blend of one, two or four bone matrices, positions with translation,
// normals and tangents without (no renormalisation). Weights are used as stored. Each channel
// is written as a whole 16-byte window (x, y, z skinned, the source's fourth component kept)
// in the order position, normal, tangent, the later winning where they overlap; bytes outside
// the windows are not written, except that the last vertex goes through local buffers so that
// exactly outputStride bytes of it reach the output and nothing is read past the source.
//
// Without normals only positions are skinned; tangents of such a record are copied from the
// source. Bone indices at or above boneCount are read as the last bone.
//
// Any thread (job workers, or the caller for baking); the record is only read.

#include <cstdint>

namespace morix
{
struct SkinningRecord;

// Largest stream-0 stride the kernels take (vertex strides are 8-bit).
inline constexpr int32_t kMaxSkinningStride = 255;

// Whether the record's strides and offsets fit the kernels' windows; SkinVertices does nothing
// (and logs) when they do not.
bool IsSkinningLayoutValid(const SkinningRecord& record);

void SkinVertices(const SkinningRecord& record);
} // namespace morix

#pragma once
// Blend shapes on the processor: every channel whose weight is above 0.0001 adds its frames'
// sparse deltas, scaled, to a copy of the record's stream-0 vertices. A weight between two
// frames' full weights splits between them; a frame's own weight is capped at 1, so weights
// past the last frame apply it fully. Normals change only when the record and the frame carry
// them; tangents (x, y, z; never w) only together with normals.
//
// Entries that name a vertex at or past the record's vertex count are skipped, and normals and
// tangents whose offsets leave the stride are left alone: damaged data never writes outside the copy.
//
// Any thread; the blend-shape data and the source vertices are only read.

#include <cstdint>

namespace morix
{
struct BlendShapeData;
struct MeshBlendShape;
struct SkinningRecord;

// Weights not above this (0x38D1B717) do nothing, NaN included.
inline constexpr float kBlendShapeWeightEpsilon = 0.0001f;

// Copies vertexCount x sourceStride bytes of the source into destination, then adds the
// active channels.
void ApplyBlendShapes(const SkinningRecord& record, void* destination);
// The same channel walk for four vertices: adds the position and normal deltas into blocks of
// twelve floats (x of the four, then y, then z), on top of what the caller put there.
void ApplyBlendShapesToFourVertices(const SkinningRecord& record, const uint32_t vertexIndices[4], float positions[12], float normals[12]);

void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& data, const SkinningRecord& record, void* destination,
                          float weight);
void ApplyBlendShapeFrameToFourVertices(const MeshBlendShape& frame, const BlendShapeData& data, const SkinningRecord& record,
                                        const uint32_t vertexIndices[4], float positions[12], float normals[12], float weight);
} // namespace morix

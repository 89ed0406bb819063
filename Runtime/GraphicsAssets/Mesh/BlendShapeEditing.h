#pragma once
// Building and reading a mesh's blend shapes at run time: frames added to the newest channel
// from full per-vertex delta arrays (kept sparse: only vertices whose deltas are not negligible),
// and a frame expanded back into full arrays. The queries and edits themselves are Mesh's
// (Mesh.h); their checks answer a BlendShapeEditResult, which the script surface turns into its
// exception, so that a refused edit changes nothing and this layer never throws.
//
//     mesh.AddBlendShapeFrame("Smile", 100.0f, deltas, nullptr, nullptr, mesh.GetVertexCount());
//
// Main thread, like every mesh edit.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/GraphicsAssets/Mesh/BlendShapeData.h"

namespace morix
{
enum BlendShapeEditResult : int32_t
{
    kBlendShapeEditDone = 0,
    kBlendShapeIndexOutOfRange,
    kBlendShapeFrameIndexOutOfRange,
    kBlendShapeOutputSizeMismatch,
    kBlendShapeInputSizeMismatch,
    kBlendShapeNameExists,
    kBlendShapeFrameWeightNotIncreasing,
};

// The message a refused edit or query is reported with; "" for kBlendShapeEditDone.
const char* GetBlendShapeEditMessage(BlendShapeEditResult result);

// A delta takes part in a frame when its length is above this.
inline constexpr float kBlendShapeDeltaEpsilon = 1e-5f;

// CRC-32 of the name's bytes up to its terminating zero.
uint32_t ComputeBlendShapeNameHash(const char* name);

// Appends the frame's sparse entries to vertices and sets the frame's range and flags. normals
// and tangents may be null (stored as zero vectors, flags false).
void SetBlendShapeFrameFromDeltas(const Vector3f* vertexDeltas, const Vector3f* normalDeltas, const Vector3f* tangentDeltas,
                                  dynamic_array<BlendShapeVertex>& vertices, MeshBlendShape& frame, uint32_t vertexCount);
// Zeroes vertexCount elements of each given output, then writes the frame's entries at their
// indices; normals and tangents only when the frame has them. Entries indexing at or past
// vertexCount (a damaged file) are left out.
void GetBlendShapeFrameDeltas(const BlendShapeData& data, const MeshBlendShape& frame, Vector3f* vertexDeltas, Vector3f* normalDeltas,
                              Vector3f* tangentDeltas, uint32_t vertexCount);
} // namespace morix

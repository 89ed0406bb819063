#pragma once
// Static batching: sub-meshes of one combined mesh (already in common space) drawn as one buffer
// draw with several index ranges; triangle-list sub-meshes that follow each other in the index
// data share one range.
//
// The caller guarantees that every entry's node draws from the same combined mesh, so one draw
// source, one world matrix and one sub-mesh table serve them all.
//
// Threads: the thread that draws the nodes, through its device. Keeps nothing.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Rendering/Renderers/BatchEntry.h"

namespace morix
{
class GfxDevice;
struct MeshDrawStreams;
struct SubMesh;

// Draws the entries' sub-meshes (subMeshCount > 0; an index past the last takes the last) from
// the prepared streams of the run's first node, with that node's world matrix.
void DrawStaticBatch(GfxDevice& device, const SubMesh* subMeshes, uint32_t subMeshCount, const MeshDrawStreams& source,
                     const BatchEntry* entries, uint32_t count, uint32_t shaderChannelMask, Matrix4x4f matrix);
} // namespace morix

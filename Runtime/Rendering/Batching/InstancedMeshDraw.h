#pragma once
// The per-node preparation of an instanced mesh draw: the streams, index buffer, declaration and
// index range of one sub-mesh of the node's mesh.
//
// Threads: the thread that draws the nodes. Keeps nothing.

#include <cstdint>

#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"

namespace morix
{
// False (the streams cleared) when the mesh has no device buffers; a sub-mesh index past the
// last takes the last.
bool PrepareInstancedMeshDraw(const MeshDrawSource& meshData, uint32_t channelMask, int32_t subMeshIndex, MeshDrawStreams& out,
                              MeshDrawRange& range);
} // namespace morix

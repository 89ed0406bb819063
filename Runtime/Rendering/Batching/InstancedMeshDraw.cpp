/*
 * Picks the sub-mesh and passes the preparation to the mesh's draw source, a negative sub-mesh
 * index counting as sub-mesh 0.
 */
#include "Runtime/Rendering/Batching/InstancedMeshDraw.h"

namespace morix
{
bool PrepareInstancedMeshDraw(const MeshDrawSource& meshData, uint32_t channelMask, int32_t subMeshIndex, MeshDrawStreams& out,
                              MeshDrawRange& range)
{
    const uint32_t subMesh = subMeshIndex < 0 ? 0u : static_cast<uint32_t>(subMeshIndex);
    return meshData.PrepareDraw(channelMask, subMesh, out, range, false);
}
} // namespace morix

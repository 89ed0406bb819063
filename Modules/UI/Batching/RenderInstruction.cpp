/*
 * Swaps the counted mesh reference an instruction holds and copies the sub-meshes its material
 * slots use.
 */
#include "Modules/UI/Batching/RenderInstruction.h"

#include <algorithm>

namespace morix
{
void RenderInstruction::DropMesh()
{
    ReleaseMeshSharedData(meshData);
    meshData = nullptr;
}

void RenderInstruction::SetMesh(MeshSharedData* data, uint32_t materialArraySize)
{
    // Retained before DropMesh, since setting the mesh already held could otherwise release its
    // last reference.
    if (data != nullptr)
        RetainMeshSharedData(data);
    DropMesh();
    meshData = data;
    if (data == nullptr)
    {
        materialCount = 0;
        return;
    }
    const uint32_t subMeshCount = std::min<uint32_t>(static_cast<uint32_t>(data->subMeshes.size()), kMaxCanvasSubMeshes);
    for (uint32_t i = 0; i < subMeshCount; ++i)
        subMeshes[i] = data->subMeshes[i];
    // Three materials on two sub-meshes give 2, so each counted slot has a copied sub-mesh.
    materialCount = static_cast<int32_t>(std::min(materialArraySize, subMeshCount));
}
} // namespace morix

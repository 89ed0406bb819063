#pragma once
// Meshes the drawing benchmarks share: a cube of half-size 1 (24 vertices, 36 16-bit indices,
// positions only), made as a registered Mesh uploaded to the current device, its arrays kept
// for raw-GL peers that draw the same geometry.

#include <cstdint>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace morix::benchmarks
{
inline void AppendCubeFaces(std::vector<Vector3f>& positions, std::vector<uint16_t>& indices)
{
    for (int face = 0; face < 6; ++face)
    {
        const int axis = face / 2;
        const float side = (face % 2) != 0 ? 1.0f : -1.0f;
        const uint16_t first = uint16_t(positions.size());
        for (int corner = 0; corner < 4; ++corner)
        {
            float p[3];
            p[axis] = side;
            p[(axis + 1) % 3] = (corner & 1) != 0 ? 1.0f : -1.0f;
            p[(axis + 2) % 3] = (corner & 2) != 0 ? 1.0f : -1.0f;
            positions.emplace_back(p[0], p[1], p[2]);
        }
        // Wound clockwise as the device's default culling keeps fronts: with the other order
        // the faces an identity view looks at are all culled and nothing is drawn.
        for (uint16_t i : {0, 3, 1, 0, 2, 3})
            indices.push_back(uint16_t(first + i));
    }
}

// The cube as a Mesh of one triangle sub-mesh, uploaded; positions and indices are filled.
inline Mesh* MakeBenchmarkCubeMesh(std::vector<Vector3f>& positions, std::vector<uint16_t>& indices)
{
    positions.clear();
    indices.clear();
    AppendCubeFaces(positions, indices);
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    mesh->ResizeVertices(int(positions.size()), kShaderChannelMaskVertex);
    mesh->SetVertices(positions.data(), int(positions.size()));
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices.data(), int(indices.size()), 0, kMeshTopologyTriangles, false, 0);
    mesh->UploadToGpu();
    return mesh;
}
} // namespace morix::benchmarks

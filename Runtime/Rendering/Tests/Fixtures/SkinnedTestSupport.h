#pragma once
// Skinned renderer tests: the four-vertex strip their meshes start from, and the positions a
// renderer's last skinning wrote into its host-memory vertex buffer. Main thread only.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"

namespace morix::test
{
inline constexpr Vector3f kStripPositions[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};

// Gives the mesh four vertices along x at y = 0 (kStripPositions) with normals +z, position and
// normal in stream 0, and one sub-mesh of two triangles, 0 1 2 and 0 2 3.
inline void FillStripMesh(Mesh& mesh)
{
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.ResizeVertices(4, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    mesh.SetVertices(kStripPositions, 4);
    mesh.SetNormals(normals, 4);
    mesh.SetSubMeshCount(1, false);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh.SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
}

// The first three floats of each vertex at the mesh's stream-0 stride in the renderer's skinned
// buffer (a HostBufferSpyDevice buffer), after the pending device write completed; empty
// without a buffer.
inline std::vector<Vector3f> SkinnedBufferPositions(SkinnedMeshRenderer& renderer)
{
    renderer.CompletePendingWrite();
    auto* buffer = static_cast<HostBuffer*>(renderer.GetSkinnedVertexBuffer());
    std::vector<Vector3f> out;
    if (buffer == nullptr)
        return out;
    const uint32_t stride = renderer.GetCachedMesh()->GetVertexData().GetStream(0).stride;
    for (size_t at = 0; at + stride <= buffer->bytes.size(); at += stride)
    {
        Vector3f p;
        std::memcpy(&p, buffer->bytes.data() + at, sizeof(p));
        out.push_back(p);
    }
    return out;
}
} // namespace morix::test

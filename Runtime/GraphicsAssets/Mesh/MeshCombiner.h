#pragma once
// Combining meshes: the vertices of several source meshes, each placed by its own matrix, one
// after another in one target mesh, and their triangles rebased onto the combined vertices,
// one sub-mesh per source or all merged into one. Static batching (StaticBatchCombining.h) runs the
// two halves separately, with vertex offsets its caller computed.
//
//     CombineInstance instance;
//     instance.mesh = &source;
//     instance.transform = placement;
//     CombineMeshes(target, &instance, 1, true, true);
//
// A source is left out with a warning when it cannot take part (no mesh, a bad sub-mesh index,
// no CPU copy of its geometry); a target that is not readable, or that is itself among the
// sources, is an error and nothing changes. Main thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // Further vertex channels for the mesh's vertices (static batching): a channel it has is taken
    // from it rather than from the mesh.
    Mesh* streamsMesh = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
    // Applied to the second (and third) texture coordinates as uv * (x, y) + (z, w).
    Vector4f lightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    // Where the mesh's vertices start in the combined mesh, when the caller gives the offsets.
    int32_t vertexOffset = 0;
};

// Whether the instance can give vertices: a mesh with a CPU copy of its vertices, a sub-mesh
// index inside its sub-meshes, and a streams mesh (if any) of the same vertex count.
bool IsUsableCombineInstance(const CombineInstance& instance);

// Checks the sources, then rebuilds the target's vertices, skin, sub-meshes and indices from the
// usable ones, recomputes its bounds and converts channel formats the device cannot read. The
// target takes 32-bit indices when a source has them, or when 16 bits cannot address the
// combined vertices (with a warning).
void CombineMeshes(Mesh& target, const CombineInstance* instances, size_t count, bool mergeSubMeshes, bool useMatrices);
// The target's vertex data, skin and name from the usable instances, in order; unusable ones
// give no vertices.
void CombineMeshVertices(const CombineInstance* instances, size_t count, const char* name, Mesh& target, bool useMatrices);
// The target's sub-meshes and indices: one merged sub-mesh, or one sub-mesh per instance (empty
// for an instance without mesh or with a bad sub-mesh index). Each instance's triangles are
// offset by its vertexOffset (useVertexOffsets) or by the vertices of the usable instances before
// it; an instance whose offset triangles would name a vertex past the target's is left out with
// an error.
void CombineMeshIndices(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets);

// The element of the script surface's combine call (104 bytes, little-endian): mesh instance ID,
// sub-mesh index, transform, lightmap and realtime lightmap scale-offsets.
inline constexpr size_t kCombineMeshesElementSize = 104;
// elementCount elements of kCombineMeshesElementSize bytes; instance IDs that name no mesh give
// null meshes. The lightmap fields are read only with hasLightmapData.
void CombineMeshesFromScript(Mesh& target, const uint8_t* elements, size_t elementCount, bool mergeSubMeshes, bool useMatrices,
                             bool hasLightmapData);
// The mesh an element's instance ID names: null for 0, for an ID without object and for an
// object that is not a mesh.
Mesh* ResolveCombineMesh(int32_t instanceID);
} // namespace morix

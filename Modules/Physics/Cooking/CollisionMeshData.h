#pragma once
// The collision geometry of a mesh: its vertex positions and every sub-mesh's triangles as one
// 32-bit index list (strips and quads as triangles, base vertices applied), optionally welded
// so that vertices of equal position become one. Mesh colliders cook it; cloth builds its
// particles from the welded form (remap gives each mesh vertex its welded vertex).
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class Mesh;

// False for a mesh without vertices, and (after an error naming the mesh) for one whose vertex
// data is not held in memory. A sub-mesh of lines or points adds no triangles (logged by the
// mesh). Without welding remap is left empty.
bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint32_t>& indices,
                              dynamic_array<uint32_t>& remap, bool skipWeld);
} // namespace morix

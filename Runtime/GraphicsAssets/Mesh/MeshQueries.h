#pragma once
// The forwarders through which the script surface's triangle arrays are filled (the sprite code
// answers the same two questions for sprites): one sub-mesh's triangles, or every sub-mesh's,
// into an emptied output. The queries themselves are Mesh's (Mesh.h).
//
// Main thread, like every mesh query.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class Mesh;

// Mesh::GetTriangles into an emptied output, with its messages.
void GetSubMeshTrianglesAsNewArray(const Mesh& mesh, dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex);
// Mesh::GetAllTriangles.
void GetAllTrianglesAsNewArray(const Mesh& mesh, dynamic_array<uint32_t>& out);
} // namespace morix

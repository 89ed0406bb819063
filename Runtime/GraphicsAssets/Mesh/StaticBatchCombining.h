#pragma once
// The two halves of a static batch, as the script surface's static-batching helper calls them:
// first every renderer's mesh placed into the vertices of one new mesh, then the sub-meshes of
// that mesh from the same meshes with the vertex offsets the caller computed. The second half
// makes the batch device-only: it uploads it and lets go of the CPU copy of its vertices.
//
//     Mesh* batch = StaticBatchingCombineVertices(vertexElements, count, "Combined Mesh (root: scene)");
//     StaticBatchingCombineIndices(indexElements, count, *batch);
//
// Elements are the little-endian records the managed side lays out; their mesh instance IDs go
// through the object registry (0 or an ID that names no mesh gives no mesh). Main thread.

#include <cstddef>
#include <cstdint>

namespace morix
{
class Mesh;

// Mesh instance ID, 4 bytes not read, streams-mesh instance ID, transform, lightmap and realtime
// lightmap scale-offsets.
inline constexpr size_t kStaticBatchingVertexElementSize = 108;
// Mesh instance ID, vertex offset, 4 bytes not read, sub-mesh index, transform.
inline constexpr size_t kStaticBatchingIndexElementSize = 80;

// A new mesh (made as code makes objects: a new instance ID, reset, awakened) named name, holding
// the elements' vertices placed by their transforms; no indices and no bounds yet. Null when the
// mesh cannot be made.
Mesh* StaticBatchingCombineVertices(const uint8_t* elements, size_t count, const char* name);
// One sub-mesh per element from its mesh's sub-mesh, offset by its vertex offset; an element whose
// offset indices would pass the mesh's vertices gives an empty sub-mesh, with an error. Then the
// mesh becomes unreadable, keeps its indices and is awakened, which uploads it.
void StaticBatchingCombineIndices(const uint8_t* elements, size_t count, Mesh& mesh);
} // namespace morix

#pragma once
// Vertex welding: removes duplicate vertices from a vertex list in place, optionally with a
// parallel list of per-vertex attribute records, and rewrites an index list to the vertices
// that remain. Collision data built from a mesh is welded this way.
//
// Positions match only when all three coordinates are exactly equal (+0 and -0 are equal; a
// not-a-number coordinate never matches); attribute records match when each float lies
// within 1e-6 of the other's and each integer is equal. The first occurrence of a vertex is
// the one kept, and kept vertices stay in the order of their first occurrence.
//
// The index list comes from mesh data, so it is checked before anything changes: an index
// at or beyond the vertex count, or an attribute list that is neither empty nor one record
// per vertex, is logged as an error and answered false with every list unchanged.
//
// Any thread, on lists that thread owns.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// One vertex's attributes: four floats compared within a tolerance, four integers compared
// exactly.
struct VertexWeldAttributes
{
    float floats[4];
    int32_t integers[4];
};
static_assert(sizeof(VertexWeldAttributes) == 32);

// Writes remap[j], the new index of vertex j, for every vertex. True when duplicates were
// removed (the lists are compacted and the indices rewritten); false when every vertex was
// unique (the lists are unchanged and the remap table is the identity), when there are no
// vertices, and on the errors above (then the remap table is unchanged too). An empty
// attribute list means the vertices have no attributes.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<VertexWeldAttributes>& attributes, dynamic_array<uint32_t>& indices,
                  dynamic_array<uint32_t>& remap);
bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<uint32_t>& remap);

// The hash bucket of a position for a table of mask + 1 buckets (a power of two): the bit
// patterns mixed as h = (x + 11 y - 17 z) & 0x7FFFFFFF in wrapping 32-bit arithmetic, with
// -0 taken as +0, then ((h >> 22) ^ (h >> 12) ^ h) & mask.
uint32_t VertexWeldBucket(const Vector3f& position, uint32_t mask);
} // namespace morix

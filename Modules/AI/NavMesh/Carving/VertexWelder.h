#pragma once
// Merges new vertices with existing ones closer than a tolerance t: a spatial hash of cells 10 t
// wide over a vertex array it does not own, N bucket heads (a power of two) and one next link per
// vertex. Vertices are never moved by welding. One welder belongs to one carve job's thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class VertexWelder
{
public:
    // bucketCount must be a power of two (2048 for a carve mesh, 64 for a carved detail mesh).
    VertexWelder(dynamic_array<Vector3f>& vertices, int bucketCount);

    // Empties the links and buckets (not the vertex array) and sets the tolerance.
    void Reset(float tolerance);
    float GetTolerance() const { return m_Tolerance; }

    // Appends without searching; the new index.
    int32_t AddVertex(const Vector3f& position);
    // The nearest existing vertex strictly closer than the tolerance (the first visited among
    // equally near ones: cells by z, then y, then x ascending, buckets from their newest entry),
    // else a new vertex.
    int32_t FindOrAdd(const Vector3f& position);

    // The cell of a coordinate, floor(x / (10 t)) as the carve job computes it, and a cell's bucket.
    int32_t CellOf(float coordinate) const;
    uint32_t BucketOf(int32_t ix, int32_t iy, int32_t iz) const;

private:
    dynamic_array<Vector3f>& m_Vertices;
    dynamic_array<int32_t> m_Next{kMemTempAlloc};
    dynamic_array<int32_t> m_Heads{kMemTempAlloc};
    float m_Tolerance = 0.0f;
    float m_CellSize = 0.0f;
};
} // namespace morix

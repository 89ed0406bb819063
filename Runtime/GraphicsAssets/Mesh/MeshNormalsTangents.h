#pragma once
// The kernels behind Mesh::RecalculateNormals, Mesh::RecalculateTangents and
// Mesh::GetTransformedSurfaceArea, over vertex channels read and written through their strides.
//
// Normals: every triangle adds its unnormalised face normal cross(p1 - p0, p2 - p0) (so it
// weighs by its area) to each of its three corners, then every sum is normalised; a vertex that
// no triangle reaches keeps (0, 0, 0).
// Tangents: every triangle adds its angle-weighted tangent and bitangent directions
// (ComputeTriangleTangentBasis) into per-vertex double accumulators, then each vertex's tangent
// is orthogonalised against its normal (FinalizeVertexTangent), w giving the bitangent's side.
//
// Triangles name vertices by index; a triangle with an index at or past the vertex count is
// skipped. Pure functions over the caller's memory: any thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// Vertex 0's element and the bytes from one vertex's element to the next.
struct StridedElements
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
};
struct StridedOutput
{
    uint8_t* data = nullptr;
    uint32_t stride = 0;
};

// positions and normals: 3 floats each.
void ComputeVertexNormals(const uint32_t* indices, uint32_t vertexCount, uint32_t triangleCount, StridedElements positions,
                          StridedOutput normals);
// positions and normals 3 floats, texture coordinates 2, tangents 4; indices taken three at a
// time up to the index count.
void ComputeVertexTangents(StridedElements positions, StridedElements normals, StridedElements texcoords, const uint32_t* indices,
                           uint32_t vertexCount, uint32_t indexCount, StridedOutput tangents);
// The positions are transformed in place as points; the sum of half the cross-product lengths,
// in single precision.
float ComputeTransformedSurfaceArea(const Matrix4x4f& matrix, const dynamic_array<uint32_t>& triangles, dynamic_array<Vector3f>& positions);
} // namespace morix

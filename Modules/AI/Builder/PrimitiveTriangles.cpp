// The triangles of one build input: the fixed patterns of boxes, spheres and capsules, and the
// triangle lists of meshes, in the data's local space.

#include <cmath>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/QuadIndices.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/StripToTriangleList.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"
#include "Modules/AI/Builder/TileBuildPipeline.h"

namespace morix
{
namespace
{
constexpr float kPrimitivePi = 3.1415927f;
// Spheres and capsules are 10 rings of 20 vertices: 200 vertices and 9 * 20 * 2 = 360 triangles.
// The ring formulas in AppendInputTriangles divide by 9 or split at ring 5, so they depend on this
// count.
constexpr int kRings = 10;
constexpr int kSegments = 20;
// Corner numbers are bits: 1 means negative x, 2 negative y and 4 negative z, as AppendBox lays
// them out. The corners are ordered so that the cross product of a triangle's first two edges
// points out of the box.
constexpr int kBoxTriangles[12][3] = {{0, 1, 2}, {3, 2, 1}, {4, 0, 6}, {6, 0, 2}, {5, 1, 4}, {4, 1, 0},
                                      {7, 3, 1}, {7, 1, 5}, {5, 4, 7}, {7, 4, 6}, {7, 2, 3}, {7, 6, 2}};

void AppendTransformed(const Matrix4x4f& m, float x, float y, float z, dynamic_array<float>& out)
{
    const float* d = m.m_Data;
    out.push_back(d[0] * x + d[4] * y + d[8] * z + d[12]);
    out.push_back(d[1] * x + d[5] * y + d[9] * z + d[13]);
    out.push_back(d[2] * x + d[6] * y + d[10] * z + d[14]);
}

void AppendBox(const BuildInput& input, int base, dynamic_array<float>& vertices, dynamic_array<int>& triangles)
{
    const float hx = std::fabs(input.size.x) / 2.0f, hy = std::fabs(input.size.y) / 2.0f, hz = std::fabs(input.size.z) / 2.0f;
    // For size (2, 4, 6), corner 5 has bits 1 and 4 set and lies at (-1, 2, -3) before the
    // transform.
    for (int k = 0; k < 8; ++k)
        AppendTransformed(input.transform, (k & 1) ? -hx : hx, (k & 2) ? -hy : hy, (k & 4) ? -hz : hz, vertices);
    for (const auto& t : kBoxTriangles)
        for (int c : t)
            triangles.push_back(base + c);
}

// Rings of 20 vertices from the top; y of ring i comes from `ringHeight`.
template<typename Ring>
void AppendRings(const BuildInput& input, float radius, Ring ring, int base, dynamic_array<float>& vertices, dynamic_array<int>& triangles)
{
    for (int i = 0; i < kRings; ++i)
    {
        float theta = 0.0f, y = 0.0f;
        ring(i, theta, y);
        for (int j = 0; j < kSegments; ++j)
        {
            const float phi = (float(j) / float(kSegments)) * kPrimitivePi * 2.0f;
            AppendTransformed(input.transform, radius * std::sin(theta) * std::cos(phi), y, radius * std::sin(theta) * std::sin(phi),
                              vertices);
        }
    }
    // Nine bands join neighbouring rings. At a pole the 20 vertices of the ring practically
    // coincide, so one triangle of each pair there has next to no area.
    for (int k = 1; k < kRings; ++k)
        for (int j = 0; j < kSegments; ++j)
        {
            // The last segment wraps to vertex 0 of the ring, so the seam shares its vertices and
            // leaves no gap.
            const int next = (j + 1) % kSegments;
            const int above = base + kSegments * (k - 1), below = base + kSegments * k;
            triangles.push_back(above + j);
            triangles.push_back(above + next);
            triangles.push_back(below + next);
            triangles.push_back(above + j);
            triangles.push_back(below + next);
            triangles.push_back(below + j);
        }
}

// One sub-mesh's triangle list, 32-bit, base vertex applied.
void AppendSubMeshTriangles(const MeshSharedData& data, const SubMesh& entry, dynamic_array<uint32_t>& out)
{
    if (entry.topology != kMeshTopologyTriangles && entry.topology != kMeshTopologyTriangleStrip && entry.topology != kMeshTopologyQuads)
        return;
    const uint32_t indexSize = data.GetIndexSize();
    const uint64_t stored = data.indexBuffer.size();
    if (entry.firstByte >= stored)
        return;
    // Clamped to what the buffer holds: 100 bytes stored, first byte 40 and 2-byte indices leave
    // 30, even if the sub-mesh claims 36. The early return above keeps the subtraction from
    // wrapping.
    const uint32_t count = uint32_t(std::min<uint64_t>((stored - entry.firstByte) / indexSize, entry.indexCount));
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(count);
    const uint8_t* bytes = data.indexBuffer.data() + entry.firstByte;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indexSize == 2)
        {
            uint16_t v;
            std::memcpy(&v, bytes + 2 * size_t(i), 2);
            indices[i] = v;
        }
        else
            std::memcpy(&indices[i], bytes + 4 * size_t(i), 4);
    }
    const size_t first = out.size();
    // Leftover indices are dropped: 31 become 10 triangles here, and below, 10 quad indices become
    // 2 quads, written as 12 indices.
    if (entry.topology == kMeshTopologyTriangles)
        out.insert(out.end(), indices.begin(), indices.begin() + (count - count % 3));
    else if (entry.topology == kMeshTopologyTriangleStrip)
        AppendStripAsTriangleList(indices.data(), count, out);
    else
    {
        const uint32_t quads = count / 4;
        out.resize_uninitialized(first + size_t(quads) * 6);
        QuadsToTriangles(indices.data(), quads, out.data() + first);
    }
    // Only the indices added by this call are shifted; those of earlier sub-meshes already have
    // their own base vertex applied.
    if (entry.baseVertex != 0)
        for (size_t i = first; i < out.size(); ++i)
            out[i] += entry.baseVertex;
}

void AppendMesh(const BuildInput& input, int base, dynamic_array<float>& vertices, dynamic_array<int>& triangles)
{
    if (input.meshData == nullptr)
        return;
    const MeshSharedData& data = *input.meshData;
    const uint32_t count = data.vertexData.GetVertexCount();
    // The limit keeps three coordinates per vertex, counting the `base` vertices before them,
    // within the range of int.
    if (count == 0 || !data.vertexData.HasChannel(kShaderChannelVertex) || count > uint32_t(INT32_MAX / 3) - uint32_t(base))
        return;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_initialized(count, Vector3f(0, 0, 0));
    // A view over `positions`, so the copy below writes there, as three floats per vertex whatever
    // format the mesh stores.
    VertexData view;
    view.InitSingleChannel(positions.data(), count, kShaderChannelVertex, {kVertexFormatFloat, 3});
    CopyVertexChannels(count, 1u << kShaderChannelVertex, data.vertexData, view);
    for (const Vector3f& p : positions)
        AppendTransformed(input.transform, p.x, p.y, p.z, vertices);
    dynamic_array<uint32_t> list(kMemTempAlloc);
    for (const SubMesh& entry : data.subMeshes)
        AppendSubMeshTriangles(data, entry, list);
    for (size_t t = 0; t + 2 < list.size(); t += 3)
    {
        // A corner past the vertices would send Recast reading past them.
        if (list[t] >= count || list[t + 1] >= count || list[t + 2] >= count)
            continue;
        triangles.push_back(base + int(list[t]));
        triangles.push_back(base + int(list[t + 1]));
        triangles.push_back(base + int(list[t + 2]));
    }
}

bool IsFinite(const Matrix4x4f& m)
{
    for (float v : m.m_Data)
        if (!std::isfinite(v))
            return false;
    return true;
}
} // namespace

// Appends one input to arrays that may already hold others: `base` is the number of vertices there
// before, and the new indices are offset by it.
void AppendInputTriangles(const BuildInput& input, dynamic_array<float>& vertices, dynamic_array<int>& triangles)
{
    // One NaN or infinity in the matrix would spread to the vertices, so the whole input is left
    // out.
    if (!IsFinite(input.transform))
        return;
    const int base = int(vertices.size() / 3);
    const size_t firstTriangle = triangles.size();
    switch (input.shape)
    {
        case kNavMeshBuildShapeMesh: AppendMesh(input, base, vertices, triangles); break;
        case kNavMeshBuildShapeBox: AppendBox(input, base, vertices, triangles); break;
        case kNavMeshBuildShapeSphere:
        {
            // Half the largest extent: size (2, 4, 1) gives radius 2.
            const float radius = std::fmax(std::fmax(std::fabs(input.size.x), std::fabs(input.size.y)), std::fabs(input.size.z)) / 2.0f;
            AppendRings(
                input, radius,
                [radius](int i, float& theta, float& y) {
                    theta = (float(i) / 9.0f) * kPrimitivePi;
                    y = radius * std::cos(theta);
                },
                base, vertices, triangles);
            break;
        }
        case kNavMeshBuildShapeCapsule:
        {
            // For size (1, 4, 2) the radius is 1 and `half` is 4 / 2 - 1 = 1, so the capsule is 4
            // high. A height below the diameter gives `half` 0 and a plain sphere.
            const float radius = std::fmax(std::fabs(input.size.x), std::fabs(input.size.z)) / 2.0f;
            const float half = std::fmax(0.0f, std::fabs(input.size.y) / 2.0f - radius);
            AppendRings(
                input, radius,
                [radius, half](int i, float& theta, float& y) {
                    // Rings 4 and 5 are both at 90 degrees, one at +half and one at -half, and the
                    // band between them is the cylinder. Ring 9 reaches 8 * 0.25 * 90 = 180
                    // degrees.
                    theta = float(i < 5 ? i : i - 1) * 0.25f * kPrimitivePi * 0.5f;
                    y = radius * std::cos(theta) + (i < 5 ? half : -half);
                },
                base, vertices, triangles);
            break;
        }
        default: return;
    }
    // A mirroring transform turns the triangles inside out; swapping two corners restores the
    // winding. Starting at `firstTriangle` leaves the triangles of earlier inputs alone.
    if (input.transform.GetDeterminant() < 0.0f)
        for (size_t t = firstTriangle; t + 2 < triangles.size(); t += 3)
            std::swap(triangles[t], triangles[t + 1]);
}
} // namespace morix

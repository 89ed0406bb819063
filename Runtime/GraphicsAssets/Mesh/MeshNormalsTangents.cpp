#include "Runtime/GraphicsAssets/Mesh/MeshNormalsTangents.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/TangentFrames.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsFormats/Vertex/FloatChannelReader.h"

namespace morix
{
namespace
{
// Three floats read one by one: a memcpy into the whole vector goes through the stack and makes
// the next read wait on mismatched stores.
Vector3f ReadVector3(StridedElements elements, uint32_t i)
{
    const uint8_t* at = elements.data + size_t(i) * elements.stride;
    float x, y, z;
    std::memcpy(&x, at, 4);
    std::memcpy(&y, at + 4, 4);
    std::memcpy(&z, at + 8, 4);
    return Vector3f(x, y, z);
}

template<class T>
T ReadElement(StridedElements elements, uint32_t i)
{
    T value;
    std::memcpy(&value, elements.data + size_t(i) * elements.stride, sizeof(T));
    return value;
}

template<class T>
void WriteElement(StridedOutput output, uint32_t i, const T& value)
{
    std::memcpy(output.data + size_t(i) * output.stride, &value, sizeof(T));
}

StridedElements ElementsOf(const FloatChannelReader& reader) { return StridedElements{reader.GetBase(), reader.GetStride()}; }

StridedOutput OutputOf(VertexData& vertices, int channel)
{
    return StridedOutput{vertices.GetChannelDataPtr(channel), vertices.GetChannelStride(channel)};
}

void FillTangents(StridedOutput tangents, uint32_t vertexCount, const Vector4f& value)
{
    for (uint32_t v = 0; v < vertexCount; ++v)
        WriteElement(tangents, v, value);
}
} // namespace

void ComputeVertexNormals(const uint32_t* indices, uint32_t vertexCount, uint32_t triangleCount, StridedElements positions,
                          StridedOutput normals)
{
    // The sums go to a packed array of their own: the strided normals may share their stream
    // with the positions, which would make every sum wait on the stores before it.
    dynamic_array<Vector3f> sums(kMemTempAlloc);
    sums.resize_initialized(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
    if (sums.size() != vertexCount)
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            WriteElement(normals, v, Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    Vector3f* sum = sums.data();
    for (uint32_t t = 0; t < triangleCount; ++t, indices += 3)
    {
        const uint32_t i0 = indices[0], i1 = indices[1], i2 = indices[2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Vector3f p0 = ReadVector3(positions, i0);
        const Vector3f n = Cross(ReadVector3(positions, i1) - p0, ReadVector3(positions, i2) - p0);
        // One at a time: an index that occurs twice in the triangle takes n twice.
        sum[i0] += n;
        sum[i1] += n;
        sum[i2] += n;
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f n = sum[v];
        const float squared = SqrMagnitude(n);
        // A sum that is not a number is normalised all the same (and stays not a number).
        WriteElement(normals, v, squared != 0.0f ? n * (1.0f / std::sqrt(squared)) : n);
    }
}

void ComputeVertexTangents(StridedElements positions, StridedElements normals, StridedElements texcoords, const uint32_t* indices,
                           uint32_t vertexCount, uint32_t indexCount, StridedOutput tangents)
{
    FillTangents(tangents, vertexCount, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    dynamic_array<TangentBasisRecord> sums(kMemTempAlloc);
    sums.resize_initialized(vertexCount, TangentBasisRecord());
    if (sums.size() != vertexCount)
        return;
    for (uint32_t i = 0; i + 3 <= indexCount; i += 3)
    {
        const uint32_t corners[3] = {indices[i], indices[i + 1], indices[i + 2]};
        if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount)
            continue;
        Vector3f p[3];
        Vector2f uv[3];
        for (int k = 0; k < 3; ++k)
        {
            p[k] = ReadElement<Vector3f>(positions, corners[k]);
            uv[k] = ReadElement<Vector2f>(texcoords, corners[k]);
        }
        TangentBasisRecord contributions[3];
        ComputeTriangleTangentBasis(p, uv, contributions);
        for (int k = 0; k < 3; ++k)
        {
            sums[corners[k]].tangent += contributions[k].tangent;
            sums[corners[k]].binormal += contributions[k].binormal;
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
        WriteElement(tangents, v, FinalizeVertexTangent(sums[v].tangent, sums[v].binormal, ReadElement<Vector3f>(normals, v)));
}

float ComputeTransformedSurfaceArea(const Matrix4x4f& matrix, const dynamic_array<uint32_t>& triangles, dynamic_array<Vector3f>& positions)
{
    for (Vector3f& p : positions)
        p = matrix.MultiplyPoint3(p);
    const size_t vertexCount = positions.size();
    float area = 0.0f;
    for (size_t i = 0; i + 3 <= triangles.size(); i += 3)
    {
        const uint32_t i0 = triangles[i], i1 = triangles[i + 1], i2 = triangles[i + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        area += 0.5f * Magnitude(Cross(positions[i1] - positions[i0], positions[i2] - positions[i0]));
    }
    return area;
}

void Mesh::RecalculateNormals()
{
    UnshareDataIfShared();
    const uint32_t vertexCount = GetVertexCount();
    if (vertexCount != 0)
    {
        // Positions and normals as Float x3 (a missing normal channel is added, one stored in
        // another form converted), so that the kernel reads and writes them in place.
        VertexData& vertices = m_SharedData->vertexData;
        if (vertices.Resize(vertexCount, kShaderChannelMaskVertex | kShaderChannelMaskNormal, 0, GetStreamsLayout(), DefaultChannelFormats) &&
            vertices.GetDataPtr() != nullptr)
        {
            dynamic_array<uint32_t> triangles(kMemTempAlloc);
            GetAllTriangles(triangles);
            const StridedElements positions{vertices.GetChannelDataPtr(kShaderChannelVertex), vertices.GetChannelStride(kShaderChannelVertex)};
            ComputeVertexNormals(triangles.data(), vertexCount, static_cast<uint32_t>(triangles.size() / 3), positions,
                                 OutputOf(vertices, kShaderChannelNormal));
        }
    }
    MarkChannelsModified(kShaderChannelMaskNormal);
}

void Mesh::RecalculateTangents()
{
    UnshareDataIfShared();
    // The tangent channel in its default form, Float x4: added when missing, converted when
    // stored otherwise (the kernel writes four floats per vertex in place).
    if (!IsFloatChannelOfDimension(m_SharedData->vertexData, kShaderChannelTangent, 4))
        EnsureChannel(kShaderChannelTangent);
    VertexData& vertices = m_SharedData->vertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    if (vertexCount != 0 && vertices.GetDataPtr() != nullptr && IsFloatChannelOfDimension(vertices, kShaderChannelTangent, 4))
    {
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetAllTriangles(triangles);
        const StridedOutput tangents = OutputOf(vertices, kShaderChannelTangent);
        // Channels stored in other forms are read through a Float copy.
        const FloatChannelReader positions(vertices, kShaderChannelVertex, 3);
        const FloatChannelReader normals(vertices, kShaderChannelNormal, 3);
        const FloatChannelReader texcoords(vertices, kShaderChannelTexCoord0, 2);
        if (normals.GetCount() == vertexCount && texcoords.GetCount() == vertexCount && positions.GetCount() == vertexCount &&
            !triangles.empty())
            ComputeVertexTangents(ElementsOf(positions), ElementsOf(normals), ElementsOf(texcoords), triangles.data(), vertexCount,
                                  static_cast<uint32_t>(triangles.size()), tangents);
        else
            FillTangents(tangents, vertexCount, Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    }
    MarkChannelsModified(kShaderChannelMaskTangent);
}

float Mesh::GetTransformedSurfaceArea(const Matrix4x4f& matrix) const
{
    // The block stays alive and unchanged while the triangles are gathered.
    MeshSharedData* held = m_SharedData;
    RetainMeshSharedData(held);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    for (uint32_t subMesh = 0; subMesh < GetSubMeshCount(); ++subMesh)
    {
        if (AppendSubMeshTriangles(triangles, subMesh, true) == kMeshTrianglesSubMeshOutOfRange)
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed getting triangles. Submesh index is out of bounds.");
    }
    ReleaseMeshSharedData(held);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_initialized(GetVertexCount(), Vector3f(0.0f, 0.0f, 0.0f));
    if (positions.size() != GetVertexCount())
        return 0.0f;
    GetVertices(positions.data());
    return ComputeTransformedSurfaceArea(matrix, triangles, positions);
}
} // namespace morix

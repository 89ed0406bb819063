// The mesh's index queries in list form and its transformed copy.
#include "Runtime/GraphicsAssets/Mesh/MeshQueries.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Runtime/GfxDevice/Geometry/QuadIndices.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/StripToTriangleList.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshIndexAccess.h"
#include "Runtime/GraphicsFormats/Vertex/FloatChannelReader.h"

namespace morix
{
namespace
{
// count stored indices widened into out from `first` on; false when the array could not grow.
bool AppendWidenedIndices(const uint8_t* bytes, MeshIndexFormat format, uint32_t count, dynamic_array<uint32_t>& out)
{
    const size_t first = out.size();
    out.resize_uninitialized(first + count);
    if (out.size() != first + count)
        return false;
    // Taken after the resize, because growing the array may move its storage.
    uint32_t* target = out.data() + first;
    if (format == kMeshIndexFormat32)
    {
        std::memcpy(target, bytes, size_t(count) * sizeof(uint32_t));
        return true;
    }
    for (uint32_t i = 0; i < count; ++i)
        target[i] = ReadMeshIndex(bytes, format, i);
    return true;
}

// Starting at `first` protects what was there before: with 6 indices already in the array and
// first = 6, a base vertex of 100 changes entry 6 onwards and leaves entries 0 to 5 alone.
void AddToIndices(dynamic_array<uint32_t>& out, size_t first, uint32_t value)
{
    uint32_t* indices = out.data();
    for (size_t i = first; i < out.size(); ++i)
        indices[i] += value;
}

// Directions of one channel transformed in place by a 3x3 and renormalised; the components after
// the third (a tangent's w) stay.
void TransformDirectionsInPlace(VertexData& vertices, int channel, const Matrix3x3f& matrix)
{
    if (!vertices.HasChannel(channel) || vertices.GetDataPtr() == nullptr)
        return;
    uint8_t* element = vertices.GetChannelDataPtr(channel);
    const uint32_t stride = vertices.GetChannelStride(channel);
    for (uint32_t i = 0; i < vertices.GetVertexCount(); ++i, element += stride)
    {
        // The channel must hold at least three floats per vertex, since 12 bytes are read and
        // written whatever its format says; CopyTransformed converts the channels beforehand.
        // Going through memcpy avoids any demand on alignment.
        Vector3f v;
        std::memcpy(&v, element, sizeof(v));
        v = NormalizeSafe(matrix.MultiplyVector3(v));
        std::memcpy(element, &v, sizeof(v));
    }
}
} // namespace

// Appends behind whatever `out` holds and logs nothing, leaving the caller to turn the result into
// a message. Done means that the sub-mesh was acceptable, not that indices were added: an empty
// sub-mesh and an array that could not grow return it too.
MeshTrianglesResult Mesh::AppendSubMeshTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const
{
    if (subMesh >= GetSubMeshCount())
        return kMeshTrianglesSubMeshOutOfRange;
    const MeshSharedData& data = *m_SharedData;
    const SubMesh& entry = data.subMeshes[subMesh];
    const MeshTopology topology = entry.topology;
    if (topology != kMeshTopologyTriangles && topology != kMeshTopologyTriangleStrip && topology != kMeshTopologyQuads)
        return kMeshTrianglesNoTriangles;
    // Only the indices inside the index bytes; none when the first byte lies at or past their end.
    const uint32_t count = GetSubMeshStoredIndexCount(subMesh);
    if (count == 0)
        return kMeshTrianglesDone;
    // firstByte is an offset in bytes, not in indices, so it is added before the index format
    // comes into play.
    const uint8_t* bytes = data.indexBuffer.data() + entry.firstByte;
    const size_t first = out.size();
    if (topology == kMeshTopologyTriangles)
    {
        if (!AppendWidenedIndices(bytes, data.indexFormat, count, out))
            return kMeshTrianglesDone;
    }
    else if (topology == kMeshTopologyTriangleStrip)
    {
        // A strip needs a temporary list because its length changes on conversion: n strip indices
        // describe at most n - 2 triangles.
        dynamic_array<uint32_t> strip(kMemTempAlloc);
        if (!AppendWidenedIndices(bytes, data.indexFormat, count, strip))
            return kMeshTrianglesDone;
        AppendStripAsTriangleList(strip.data(), count, out);
    }
    else
    {
        // Complete quads only; a remainder of one to three indices is ignored.
        const uint32_t quads = count / 4;
        dynamic_array<uint32_t> corners(kMemTempAlloc);
        if (!AppendWidenedIndices(bytes, data.indexFormat, quads * 4, corners))
            return kMeshTrianglesDone;
        // Each quad becomes two triangles, so six indices. With 10 stored indices, quads is 2, 8
        // corners are widened and 12 indices are appended.
        out.resize_uninitialized(first + size_t(quads) * 6);
        if (out.size() != first + size_t(quads) * 6)
            return kMeshTrianglesDone;
        QuadsToTriangles(corners.data(), quads, out.data() + first);
    }
    // Stored indices count from the sub-mesh's base vertex; adding it gives vertex numbers of the
    // whole mesh, so index 3 with base vertex 100 becomes 103. Only the part appended by this call
    // is shifted.
    if (applyBaseVertex && entry.baseVertex != 0)
        AddToIndices(out, first, entry.baseVertex);
    return kMeshTrianglesDone;
}

void Mesh::GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex, MeshIndexOutput output) const
{
    // Cleared before the sub-mesh is checked, so a failed replace leaves an empty array instead of
    // old triangles. In the other mode a refused sub-mesh leaves the array as it was.
    if (output == kMeshIndexOutputReplace)
        out.clear();
    switch (AppendSubMeshTriangles(out, subMesh, applyBaseVertex))
    {
    case kMeshTrianglesSubMeshOutOfRange:
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed getting triangles. Submesh index is out of bounds.");
        break;
    case kMeshTrianglesNoTriangles:
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed getting triangles. Submesh topology is lines or points.");
        break;
    case kMeshTrianglesDone: break;
    }
}

void Mesh::GetAllTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    // A sub-mesh of lines or points logs its error and adds nothing, and the loop goes on with the
    // next one.
    for (uint32_t subMesh = 0; subMesh < GetSubMeshCount(); ++subMesh)
        GetTriangles(out, subMesh, true);
}

// Triangles are numbered through all sub-meshes in order: with 4 triangles in the first and 2 in
// the second, triangle 5 is the second one's last, at entries 15 to 17. Each call gathers the
// whole mesh's triangles, so a loop over many triangles is better served by GetAllTriangles. On
// false, `out` is not written.
bool Mesh::GetTriangle(uint32_t triangleIndex, uint32_t out[3]) const
{
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    GetAllTriangles(triangles);
    // Computed in 64 bits, because triangleIndex + 1 would wrap to 0 for 0xFFFFFFFF and let the
    // test pass.
    if (uint64_t(triangles.size()) < 3 * (uint64_t(triangleIndex) + 1))
        return false;
    const size_t first = size_t(triangleIndex) * 3;
    out[0] = triangles[first];
    out[1] = triangles[first + 1];
    out[2] = triangles[first + 2];
    return true;
}

// Unlike GetTriangles this tests no topology, so sub-meshes of lines and points are not refused.
void Mesh::GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const
{
    out.clear();
    if (subMesh >= GetSubMeshCount())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed getting indices. Submesh index is out of bounds.");
        return;
    }
    GetSubMeshIndices(subMesh, out);
    const uint32_t baseVertex = m_SharedData->subMeshes[subMesh].baseVertex;
    if (applyBaseVertex && baseVertex != 0)
        AddToIndices(out, 0, baseVertex);
}

// Builds the transformed vertices in a separate block and swaps it in at the end. That lets the
// source be this very mesh, and a failed copy returns before any geometry here is replaced.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareDataIfShared();
    // After the unsharing the two blocks are one only when the source is this mesh.
    const MeshSharedData& from = *source.m_SharedData;
    const VertexData& sourceVertices = from.vertexData;
    const uint32_t channels = sourceVertices.GetChannelMask();
    const uint32_t vertexCount = sourceVertices.GetVertexCount();
    // Positions, normals and tangents are rewritten as Float: a source that stores them otherwise
    // (half floats, bytes) is converted on the copy, so that none is left untransformed.
    ChannelFormats formats = sourceVertices.GetChannelFormats();
    // The loops below move raw floats, 12 bytes per element, which would run over the neighbouring
    // data of a narrower format. Channels that are not transformed keep the format they have.
    if (sourceVertices.HasChannel(kShaderChannelVertex) && !IsFloatChannelOfDimension(sourceVertices, kShaderChannelVertex, 3))
        formats[kShaderChannelVertex] = ChannelFormat{kVertexFormatFloat, 3};
    if (sourceVertices.HasChannel(kShaderChannelNormal) && !IsFloatChannelOfDimension(sourceVertices, kShaderChannelNormal, 3))
        formats[kShaderChannelNormal] = ChannelFormat{kVertexFormatFloat, 3};
    if (sourceVertices.HasChannel(kShaderChannelTangent) && !IsFloatChannelOfDimension(sourceVertices, kShaderChannelTangent, 4))
        formats[kShaderChannelTangent] = ChannelFormat{kVertexFormatFloat, 4};
    VertexData copy(sourceVertices, channels, sourceVertices.GetStreamLayout(), formats, m_SharedData->vertexData.GetOwnerLabel());
    // A block that came out incomplete is given up here. A source without vertices passes, as it
    // needs no data pointer.
    if (copy.GetVertexCount() != vertexCount || copy.GetChannelMask() != channels || (vertexCount != 0 && copy.GetDataPtr() == nullptr))
        return;

    if (copy.HasChannel(kShaderChannelVertex) && copy.GetDataPtr() != nullptr)
    {
        uint8_t* element = copy.GetChannelDataPtr(kShaderChannelVertex);
        const uint32_t stride = copy.GetChannelStride(kShaderChannelVertex);
        for (uint32_t i = 0; i < vertexCount; ++i, element += stride)
        {
            Vector3f p;
            std::memcpy(&p, element, sizeof(p));
            p = matrix.MultiplyPoint3(p);
            std::memcpy(element, &p, sizeof(p));
        }
    }
    // Normals need the inverse transpose to stay perpendicular under uneven scale. Scaling x by 2
    // turns the surface direction (1, -1, 0) into (2, -1, 0); the normal (1, 1, 0) becomes (0.5,
    // 1, 0), and their dot product is still 1 - 1 = 0.
    Matrix3x3f normalMatrix(matrix);
    normalMatrix.InvertTranspose();
    TransformDirectionsInPlace(copy, kShaderChannelNormal, normalMatrix);
    // Tangents lie in the surface and so follow the matrix itself.
    TransformDirectionsInPlace(copy, kShaderChannelTangent, Matrix3x3f(matrix));

    MeshSharedData& to = *m_SharedData;
    // The old vertices leave with `copy` when the function returns. If the source is this mesh,
    // `from` shows the transformed vertices from here on.
    to.vertexData.Swap(copy);
    // For a mesh copied onto itself these arrays are already right, and assigning an array from
    // its own range has to be avoided.
    if (&from != &to)
    {
        to.indexFormat = from.indexFormat;
        to.indexBuffer.assign(from.indexBuffer.begin(), from.indexBuffer.end());
        to.subMeshes.assign(from.subMeshes.begin(), from.subMeshes.end());
        to.skin.assign(from.skin.begin(), from.skin.end());
    }
    m_LocalAABB = source.m_LocalAABB;
    // Collision meshes and skin caches were derived from the replaced geometry, so they are
    // discarded once the new data is in place.
    InvalidateCollisionMeshes();
    MarkIndicesModified(channels != 0);
    ClearSkinCaches();
}

void GetSubMeshTrianglesAsNewArray(const Mesh& mesh, dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex)
{
    mesh.GetTriangles(out, subMesh, applyBaseVertex, kMeshIndexOutputReplace);
}

void GetAllTrianglesAsNewArray(const Mesh& mesh, dynamic_array<uint32_t>& out) { mesh.GetAllTriangles(out); }
} // namespace morix

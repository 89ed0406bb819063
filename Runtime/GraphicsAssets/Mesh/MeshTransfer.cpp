// The stored form of a mesh: the sub-meshes, blend shapes, bind poses and bone hashes, the
// flags, then the geometry itself (index format, index bytes, skin, vertex data) or, for a
// compressed mesh, the quantised record in their place, the bounds, the usage flags and the
// baked collision data.
//
// Geometry read from a file reaches the device and the skinning and blend-shape kernels, so
// every read ends with a check of what those index with: sub-mesh ranges and indices against
// the index bytes and the vertex count, the skin against the vertex count, the blend-shape
// runs against their arrays. What fails is dropped with an error. Stored fields that disagree
// with each other without leaving the arrays (a sub-mesh's vertex range that does not hold its
// indices, a topology its index count does not fit) are said once for the mesh: the range is
// taken from the indices, the topology drawn as stored.
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

#include <cstring>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/GraphicsAssets/Mesh/CompressedMesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshIndexAccess.h"

namespace morix
{
namespace
{
constexpr int kMeshTransferVersion = 8;
// Layouts up to this version keep one array per channel instead of a vertex block.
constexpr int kLastPerChannelMeshVersion = 5;

template<class TransferFunction>
inline constexpr bool kIsMeshJsonKind = std::is_same_v<TransferFunction, JsonWriteTransfer> || std::is_same_v<TransferFunction, JsonReadTransfer>;

// The colour of the per-channel layouts: four bytes in memory order.
struct LegacyMeshColor
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba");
    }
};

template<class Element>
void CopyLegacyChannel(VertexData& vertices, int channel, const dynamic_array<Element>& source, size_t elementBytes)
{
    if (source.empty() || !vertices.HasChannel(channel))
        return;
    const uint32_t count = source.size() < vertices.GetVertexCount() ? uint32_t(source.size()) : vertices.GetVertexCount();
    uint8_t* destination = vertices.GetChannelDataPtr(channel);
    const uint32_t stride = vertices.GetChannelStride(channel);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(destination + size_t(i) * stride, &source[i], elementBytes);
}

// The indices one primitive of the topology takes (a strip's or a point's every index counts);
// 0 for a topology that is not one of ours.
uint32_t IndicesPerPrimitive(MeshTopology topology)
{
    switch (topology)
    {
    case kMeshTopologyTriangles: return 3;
    case kMeshTopologyQuads: return 4;
    case kMeshTopologyLines: return 2;
    case kMeshTopologyTriangleStrip:
    case kMeshTopologyLineStrip:
    case kMeshTopologyPoints: return 1;
    }
    return 0;
}

const char* TopologyName(MeshTopology topology)
{
    switch (topology)
    {
    case kMeshTopologyTriangles: return "triangles";
    case kMeshTopologyQuads: return "quads";
    case kMeshTopologyLines: return "lines";
    default: return "primitives";
    }
}

bool BlendShapesFitTheirArrays(const BlendShapeData& shapes, uint32_t vertexCount)
{
    for (const BlendShapeVertex& vertex : shapes.vertices)
    {
        if (vertex.index >= vertexCount)
            return false;
    }
    for (const MeshBlendShape& frame : shapes.shapes)
    {
        if (uint64_t(frame.firstVertex) + frame.vertexCount > shapes.vertices.size())
            return false;
    }
    for (const MeshBlendShapeChannel& channel : shapes.channels)
    {
        if (channel.frameIndex < 0 || channel.frameCount < 0 || uint64_t(channel.frameIndex) + uint64_t(channel.frameCount) > shapes.shapes.size() ||
            uint64_t(channel.frameIndex) + uint64_t(channel.frameCount) > shapes.fullWeights.size())
            return false;
    }
    return true;
}
} // namespace

template<class TransferFunction>
void Mesh::TransferUncompressedGeometry(TransferFunction& transfer)
{
    MeshSharedData& data = *m_SharedData;
    int32_t indexFormat = static_cast<int32_t>(data.indexFormat);
    transfer.Transfer(indexFormat, "m_IndexFormat", kMetaFlagHiddenPart);
    if constexpr (TransferFunction::IsReading())
    {
        if (indexFormat != kMeshIndexFormat16 && indexFormat != kMeshIndexFormat32)
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Mesh index format %d is not known; 16-bit indices are assumed", indexFormat);
            indexFormat = kMeshIndexFormat16;
        }
        data.indexFormat = static_cast<MeshIndexFormat>(indexFormat);
    }
    transfer.Transfer(data.indexBuffer, "m_IndexBuffer", kMetaFlagHiddenPart);
    if constexpr (TransferFunction::IsReading())
    {
        // Index bytes travel as bytes: indices of the other byte order are turned here.
        if (transfer.ConvertEndianess())
            SwapIndexBytes();
    }
    transfer.Transfer(data.skin, "m_Skin", kMetaFlagHiddenPart);
    bool perChannelLayout = false;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        perChannelLayout = transfer.IsStoredVersionAtMost(kLastPerChannelMeshVersion);
    if (perChannelLayout)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            TransferPerChannelVertices(transfer);
    }
    // Vertex blocks are typeless bytes, which the text kinds do not carry.
    else if constexpr (!kIsMeshJsonKind<TransferFunction>)
    {
        transfer.TransferWithTypeString(data.vertexData, "m_VertexData", "VertexData", kMetaFlagHiddenPart);
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.ConvertEndianess())
                data.vertexData.SwapEndianness();
        }
    }
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    UnshareDataIfShared();
    transfer.SetVersion(kMeshTransferVersion);
    MeshSharedData& data = *m_SharedData;
    transfer.Transfer(data.subMeshes, "m_SubMeshes", kMetaFlagHiddenPart);
    transfer.Transfer(m_Shapes, "m_Shapes", kMetaFlagHiddenPart);
    transfer.Transfer(data.bindPoses, "m_BindPose", kMetaFlagHiddenPart);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMetaFlagHiddenPart);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMetaFlagHiddenPart);

    const bool memoryCopy = transfer.HasFlag(kTransferOptionNoComponentLinks);
    uint8_t compression = m_MeshCompression;
    if constexpr (!TransferFunction::IsReading())
    {
        // The record holds 16-bit indices only, and only levels 1 to 3 have bit sizes: other
        // meshes are stored as they are.
        if ((data.indexFormat != kMeshIndexFormat16 || compression > 3) && !memoryCopy)
            compression = 0;
    }
    transfer.Transfer(compression, "m_MeshCompression", kMetaFlagHiddenPart);
    if constexpr (TransferFunction::IsReading())
        m_MeshCompression = compression;
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMetaFlagHiddenPart);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMetaFlagHiddenPart);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMetaFlagHiddenPart);
    transfer.Align();

    const bool compressedForm = compression != 0 && !memoryCopy;
    CompressedMesh record;
    if (!compressedForm)
        TransferUncompressedGeometry(transfer);
    else
    {
        dynamic_array<uint8_t> indexBytes(kMemTempAlloc);
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        VertexData vertices;
        transfer.Transfer(indexBytes, "m_IndexBuffer", kMetaFlagHiddenPart);
        transfer.Transfer(skin, "m_Skin", kMetaFlagHiddenPart);
        if constexpr (!kIsMeshJsonKind<TransferFunction>)
            transfer.TransferWithTypeString(vertices, "m_VertexData", "VertexData", kMetaFlagHiddenPart);
        if constexpr (TransferFunction::IsWriting())
            CompressMesh(record, *this, GetMeshCompressionBitSizes(compression));
    }
    transfer.Align();
    transfer.Transfer(record, "m_CompressedMesh", kMetaFlagHiddenPart);
    bool decodeRecord = compressedForm;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        decodeRecord = decodeRecord && transfer.DidReadLastField();
    if constexpr (TransferFunction::IsReading())
    {
        if (decodeRecord)
            DecompressMesh(record, *this);
    }
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMetaFlagHiddenPart);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMetaFlagHiddenPart);
    // The baked bytes become physics forms at once; the mesh keeps none and writes none.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
    dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kMetaFlagHiddenPart);
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kMetaFlagHiddenPart);

    if constexpr (TransferFunction::IsReading())
    {
        AdoptBakedCollisionMeshes(bakedConvex, bakedTriangles);
        CheckReadGeometry();
        // Everything derived from the old geometry is out of date; the next upload takes all.
        ClearSkinCaches();
        m_DirtyFlags |= kMeshDirtyVertices | kMeshDirtyIndices;
    }
}

void Mesh::TransferPerChannelVertices(TypeTreeReadTransfer& transfer)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<Vector2f> uv0(kMemTempAlloc);
    dynamic_array<Vector2f> uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<LegacyMeshColor> colors(kMemTempAlloc);
    transfer.Transfer(positions, "m_Vertices", kMetaFlagHiddenPart);
    transfer.Transfer(uv0, "m_UV", kMetaFlagHiddenPart);
    transfer.Transfer(uv1, "m_UV1", kMetaFlagHiddenPart);
    transfer.Transfer(tangents, "m_Tangents", kMetaFlagHiddenPart);
    transfer.Transfer(normals, "m_Normals", kMetaFlagHiddenPart);
    transfer.Transfer(colors, "m_Colors", kMetaFlagHiddenPart);

    uint32_t channels = 0;
    channels |= positions.empty() ? 0u : uint32_t(kShaderChannelMaskVertex);
    channels |= normals.empty() ? 0u : uint32_t(kShaderChannelMaskNormal);
    channels |= colors.empty() ? 0u : uint32_t(kShaderChannelMaskColor);
    channels |= uv0.empty() ? 0u : uint32_t(kShaderChannelMaskTexCoord0);
    channels |= uv1.empty() ? 0u : uint32_t(kShaderChannelMaskTexCoord1);
    channels |= tangents.empty() ? 0u : uint32_t(kShaderChannelMaskTangent);
    // Re-laid in the default formats even when count and channels match: the copy below writes
    // floats and colour bytes.
    ResizeVertices(static_cast<uint32_t>(positions.size()), channels, channels, DefaultChannelFormats);
    VertexData& vertices = m_SharedData->vertexData;
    CopyLegacyChannel(vertices, kShaderChannelVertex, positions, sizeof(Vector3f));
    CopyLegacyChannel(vertices, kShaderChannelNormal, normals, sizeof(Vector3f));
    CopyLegacyChannel(vertices, kShaderChannelTexCoord0, uv0, sizeof(Vector2f));
    CopyLegacyChannel(vertices, kShaderChannelTexCoord1, uv1, sizeof(Vector2f));
    CopyLegacyChannel(vertices, kShaderChannelTangent, tangents, sizeof(Vector4f));
    CopyLegacyChannel(vertices, kShaderChannelColor, colors, sizeof(uint32_t));
}

void Mesh::AdoptBakedCollisionMeshes(const dynamic_array<uint8_t>& convex, const dynamic_array<uint8_t>& triangles)
{
    if (convex.empty() && triangles.empty())
        return;
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    if (physics == nullptr || physics->CreateMeshFormFromCookedData == nullptr)
        return;
    if (!convex.empty())
        m_CollisionCache.AdoptStoredConvexForm(physics->CreateMeshFormFromCookedData(kMeshPhysicsFormConvex, convex.data(), convex.size()));
    if (!triangles.empty())
        m_CollisionCache.AdoptStoredTriangleForm(
            physics->CreateMeshFormFromCookedData(kMeshPhysicsFormTriangles, triangles.data(), triangles.size()));
}

void Mesh::CheckReadGeometry()
{
    MeshSharedData& data = *m_SharedData;
    const uint32_t vertexCount = data.vertexData.GetVertexCount();
    bool rangesStored = true;
    for (uint32_t s = 0; s < GetSubMeshCount() && rangesStored; ++s)
        rangesStored = IsSubMeshRangeStored(s);
    if (!rangesStored || !CheckIndicesBelow(vertexCount))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Mesh '%s' has sub-mesh index ranges or indices outside its %u vertices; its indices are dropped", GetName(),
                               vertexCount);
        data.indexBuffer.clear();
        // Without indices a sub-mesh has no vertex range either, as after an edit that leaves
        // it none: a kept range would be drawn unindexed, its vertices taken as triangles.
        for (SubMesh& subMesh : data.subMeshes)
        {
            subMesh.firstByte = 0;
            subMesh.indexCount = 0;
            subMesh.listFirstByte = 0;
            subMesh.listIndexCount = 0;
            subMesh.baseVertex = 0;
            subMesh.firstVertex = 0;
            subMesh.vertexCount = 0;
        }
    }
    else
    {
        // The stored vertex range of a sub-mesh is what batching copies its vertices by and what
        // default streams are sized by: it must hold every index of the sub-mesh. One that does
        // not disagrees with the indices; it is said once for the mesh and taken from them, as
        // an edit of the indices takes it.
        bool rangeReported = false;
        for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        {
            const SubMesh& subMesh = data.subMeshes[s];
            const uint32_t count = subMesh.indexCount;
            if (count == 0)
                continue;
            const uint8_t* bytes = data.indexBuffer.data() + subMesh.firstByte;
            uint32_t smallest = 0xFFFFFFFFu;
            uint32_t largest = 0;
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint32_t index = ReadMeshIndex(bytes, data.indexFormat, i);
                smallest = index < smallest ? index : smallest;
                largest = index > largest ? index : largest;
            }
            if (smallest >= subMesh.firstVertex && uint64_t(largest) < uint64_t(subMesh.firstVertex) + subMesh.vertexCount)
                continue;
            if (!rangeReported)
                MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                       "Mesh '%s' sub-mesh %u stores %u vertices from vertex %u, which do not hold its indices %u to %u: "
                                       "the range is taken from the indices",
                                       GetName(), s, subMesh.vertexCount, subMesh.firstVertex, smallest, largest);
            rangeReported = true;
            data.subMeshes[s].firstVertex = smallest;
            data.subMeshes[s].vertexCount = largest - smallest + 1;
        }
    }
    // A sub-mesh's topology and its index count are two fields that must agree: a topology that
    // is not one of ours, or a count that makes no whole number of its primitives, is damaged
    // data. It is said once for the mesh; the sub-mesh is drawn as stored, the device drawing
    // its whole primitives only.
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = data.subMeshes[s];
        const uint32_t perPrimitive = IndicesPerPrimitive(subMesh.topology);
        if (perPrimitive == 0)
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Mesh '%s' sub-mesh %u has the topology %d, which is not known", GetName(), s,
                                   static_cast<int>(subMesh.topology));
            break;
        }
        if (subMesh.indexCount % perPrimitive != 0)
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Mesh '%s' sub-mesh %u holds %u indices, which make no whole number of %s (%u indices each)",
                                   GetName(), s, subMesh.indexCount, TopologyName(subMesh.topology), perPrimitive);
            break;
        }
    }
    if (!data.skin.empty() && data.skin.size() != vertexCount)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Mesh '%s' has %u skin entries for %u vertices; the skin is dropped", GetName(),
                               static_cast<uint32_t>(data.skin.size()), vertexCount);
        data.skin.clear();
    }
    if (!BlendShapesFitTheirArrays(m_Shapes, vertexCount))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Mesh '%s' has blend shapes that reach past their arrays; the blend shapes are dropped",
                               GetName());
        m_Shapes.Clear();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Mesh);
} // namespace morix

// The stored form of a mesh: the sub-meshes, blend shapes, bind poses and bone hashes, the
// flags, then the geometry itself (index format, index bytes, skin, vertex data) and the
// quantised record, the bounds, the usage flags and the baked collision data.
//
// Quantised geometry is neither written nor decoded by this player: a mesh is always written
// uncompressed (its compression byte stored as 0), and a compressed record that is read is
// reported and dropped, leaving the mesh without geometry. Baked collision bytes are read and
// dropped: collision meshes are baked on request instead.
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

#include <type_traits>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Mesh/CompressedMesh.h"

namespace morix
{
namespace
{
constexpr int kMeshTransferVersion = 8;

template<class TransferFunction>
inline constexpr bool kIsMeshJsonKind = std::is_same_v<TransferFunction, JsonWriteTransfer> || std::is_same_v<TransferFunction, JsonReadTransfer>;
} // namespace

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
        if (!memoryCopy)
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
    {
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
        // Vertex blocks are typeless bytes, which the text kinds do not carry.
        if constexpr (!kIsMeshJsonKind<TransferFunction>)
            transfer.TransferWithTypeString(data.vertexData, "m_VertexData", "VertexData", kMetaFlagHiddenPart);
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.ConvertEndianess())
                data.vertexData.SwapEndianness();
        }
    }
    else
    {
        dynamic_array<uint8_t> indexBytes(kMemTempAlloc);
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        VertexData vertices;
        transfer.Transfer(indexBytes, "m_IndexBuffer", kMetaFlagHiddenPart);
        transfer.Transfer(skin, "m_Skin", kMetaFlagHiddenPart);
        if constexpr (!kIsMeshJsonKind<TransferFunction>)
            transfer.TransferWithTypeString(vertices, "m_VertexData", "VertexData", kMetaFlagHiddenPart);
    }
    transfer.Align();
    transfer.Transfer(record, "m_CompressedMesh", kMetaFlagHiddenPart);
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMetaFlagHiddenPart);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMetaFlagHiddenPart);
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
    dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kMetaFlagHiddenPart);
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kMetaFlagHiddenPart);

    if constexpr (TransferFunction::IsReading())
    {
        if (compressedForm)
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Mesh '%s' holds compressed geometry, which this player does not decode", GetName());
            data.indexBuffer.ReleaseStorage();
            data.skin.ReleaseStorage();
            VertexData empty;
            data.vertexData.Swap(empty);
        }
        // Everything derived from the old geometry is out of date; the next upload takes all.
        ClearSkinCaches();
        m_DirtyFlags |= kMeshDirtyVertices | kMeshDirtyIndices;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Mesh);
} // namespace morix

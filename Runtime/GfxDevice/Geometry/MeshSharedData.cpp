/*
 * Creates, copies, counts and frees a mesh's geometry block, and serializes its sub-mesh and bone
 * weight records. A writer that finds the block shared takes CopyMeshSharedData's result, which
 * starts with a count of 1, and edits that while readers keep the old block. Retain and release
 * calls must balance, since the release that takes the count to 0 destroys the block at once.
 */
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
uint32_t GetPrimitiveCountForTopology(MeshTopology topology, uint32_t indexCount)
{
    switch (topology)
    {
    case kMeshTopologyTriangles: return indexCount / 3;
    // The subtraction is unsigned, so fewer than three indices must be caught first: 1 - 2 would
    // wrap to a huge count. Five indices make three triangles.
    case kMeshTopologyTriangleStrip: return indexCount < 3 ? 0 : indexCount - 2;
    // Each whole quad counts as two triangles. Dividing first drops a partial quad: 10 indices
    // give 10 / 4 * 2 = 4.
    case kMeshTopologyQuads: return indexCount / 4 * 2;
    case kMeshTopologyLines: return indexCount / 2;
    case kMeshTopologyLineStrip: return indexCount == 0 ? 0 : indexCount - 1;
    case kMeshTopologyPoints: return indexCount;
    }
    // Reached for values outside the enum, which can occur because SubMesh::Transfer casts the
    // stored number without checking it.
    return 0;
}

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    // listFirstByte and listIndexCount are not transferred: they describe where an upload placed
    // the list copy, not the mesh itself.
    transfer.SetVersion(kTransferVersion);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    // The enum passes through an int32_t so that one code path serves both directions: a read
    // brings in the stored value, a write puts the same value back.
    int32_t storedTopology = static_cast<int32_t>(topology);
    transfer.Transfer(storedTopology, "topology");
    topology = static_cast<MeshTopology>(storedTopology);
    transfer.Transfer(baseVertex, "baseVertex");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(SubMesh);

template<class TransferFunction>
void BoneWeights4::Transfer(TransferFunction& transfer)
{
    // Each element has its own name, and all weights come before all indices. The eight 4-byte
    // values make up the 32 bytes of kMinimumStoredBytes.
    static constexpr const char* kWeightNames[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
    static constexpr const char* kIndexNames[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(weight[i], kWeightNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(boneIndex[i], kIndexNames[i]);
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(BoneWeights4);

MeshSharedData::MeshSharedData(MemoryLabel ownerLabel) : label(ownerLabel), subMeshes(ownerLabel) {}

MeshSharedData* CreateMeshSharedData(MemoryLabel label)
{
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(MeshSharedData), alignof(MeshSharedData));
    if (memory == nullptr)
        return nullptr;
    return new (memory) MeshSharedData(label);
}

MeshSharedData* CopyMeshSharedData(const MeshSharedData& source)
{
    MeshSharedData* copy = CreateMeshSharedData(source.label);
    if (copy == nullptr)
        return nullptr;
    const VertexData& vertices = source.vertexData;
    // Either condition is enough, so a channel setup without vertices is carried over too.
    if (vertices.GetChannelMask() != 0 || vertices.GetVertexCount() != 0)
    {
        // Same channels, streams and formats: the constructor copies the block byte for byte.
        VertexData same(vertices, vertices.GetChannelMask(), vertices.GetStreamLayout(), vertices.GetChannelFormats(), vertices.GetOwnerLabel());
        // A source whose block was freed after its upload stays without one.
        if (vertices.GetDataPtr() == nullptr)
            same.FreeData();
        // The swap hands the new vertex data to the copy without a second duplication; what the
        // copy held before goes away with the local.
        copy->vertexData.Swap(same);
    }
    copy->indexBuffer = source.indexBuffer;
    copy->subMeshes = source.subMeshes;
    copy->bindPoses = source.bindPoses;
    copy->skin = source.skin;
    copy->skin2 = source.skin2;
    copy->skin1 = source.skin1;
    copy->indexFormat = source.indexFormat;
    return copy;
}

void RetainMeshSharedData(MeshSharedData* data)
{
    // Relaxed is enough because the caller must already have a reference that keeps the block
    // alive; the add publishes no data.
    if (data != nullptr)
        data->referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void RetainMeshSharedData(MeshSharedData* data, uint32_t references)
{
    // The count is signed, so references must fit in an int32_t.
    if (data != nullptr && references != 0)
        data->referenceCount.fetch_add(static_cast<int32_t>(references), std::memory_order_relaxed);
}

void ReleaseMeshSharedData(MeshSharedData* data)
{
    // The value before the drop decides: going from 3 to 2 returns here, going from 1 to 0 frees
    // the block.
    if (data == nullptr || data->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Saved first, because the destructor ends the life of the label that MORIX_FREE needs.
    const MemoryLabel label = data->label;
    data->~MeshSharedData();
    MORIX_FREE(label, data);
}
} // namespace morix

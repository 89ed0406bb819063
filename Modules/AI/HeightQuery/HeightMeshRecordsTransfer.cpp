// The stored form of the height records: a height mesh writes "m_Bounds" before "m_Nodes"
// (unlike the declaration order); a heightmap's terrain data is an object reference.
#include "Modules/AI/HeightQuery/HeightMeshRecords.h"

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
template<class TransferFunction>
void HeightMeshBVNode::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min", kMetaFlagVectorField);
    transfer.Transfer(max, "max", kMetaFlagVectorField);
    transfer.Transfer(i, "i");
    transfer.Transfer(n, "n");
}

template<class TransferFunction>
void HeightMeshData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Vertices, "m_Vertices", kMetaFlagAlignBytes);
    transfer.Transfer(m_Indices, "m_Indices", kMetaFlagAlignBytes);
    transfer.Transfer(m_Bounds, "m_Bounds");
    transfer.Transfer(m_Nodes, "m_Nodes", kMetaFlagAlignBytes);
}

template<class TransferFunction>
void HeightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position", kMetaFlagVectorField);
    PPtr<Object> reference = PPtr<Object>::FromInstanceID(terrainData);
    transfer.TransferWithTypeString(reference, "terrainData", "PPtr<Object>");
    terrainData = reference.GetInstanceID();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(HeightMeshBVNode);
MORIX_INSTANTIATE_TRANSFER_ROUTINE(HeightMeshData);
MORIX_INSTANTIATE_TRANSFER_ROUTINE(HeightmapData);
} // namespace morix

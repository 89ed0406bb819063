// The stored form of the height records: a height mesh writes "m_Bounds" before "m_Nodes"
// (unlike the declaration order); a heightmap's terrain data is an object reference.
#include "Modules/AI/HeightQuery/HeightMeshRecords.h"

#include <type_traits>
#include "Runtime/Objects/BaseObject/PPtr.h"

#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
struct DescribedVertex
{
    static constexpr const char* kTypeName = "Vector3f";
    static constexpr TransferMetaFlags kTypeMetaFlags = kMetaFlagVectorField;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};
} // namespace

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
    // The field flags go on the fields alone (Align): a flag given to Transfer would reach every
    // child. The vertex element is described with the vector flag of every other Vector3f.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
    {
        dynamic_array<DescribedVertex> described(kMemTempAlloc);
        transfer.Transfer(described, "m_Vertices");
    }
    else
        transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Align();
    transfer.Transfer(m_Indices, "m_Indices");
    transfer.Align();
    transfer.Transfer(m_Bounds, "m_Bounds");
    transfer.Transfer(m_Nodes, "m_Nodes");
    transfer.Align();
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

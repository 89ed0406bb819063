#include "Modules/AI/Data/NavMeshData.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
UpCallSlot<const NavMeshDataCalls*> s_DataCalls;
}

void SetNavMeshDataCalls(const NavMeshDataCalls* calls) { s_DataCalls.Set(calls); }
const NavMeshDataCalls* GetNavMeshDataCalls() { return s_DataCalls.Get(); }

template<class TransferFunction>
void NavMeshTileData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_MeshData, "m_MeshData", kMetaFlagAlignBytes);
    transfer.Transfer(m_Hash, "m_Hash");
}

template<class TransferFunction>
void AutoOffMeshLinkData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Start, "m_Start", kMetaFlagVectorField);
    transfer.Transfer(m_End, "m_End", kMetaFlagVectorField);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_LinkType, "m_LinkType");
    transfer.Transfer(m_Area, "m_Area");
    transfer.Transfer(m_LinkDirection, "m_LinkDirection");
}

MORIX_IMPLEMENT_TYPE_RECORD(NavMeshData);

NavMeshData::NavMeshData(MemoryLabel label)
    : NamedObject(label)
    , m_NavMeshTiles(kMemAI)
    , m_Heightmaps(kMemDynamicArray)
    , m_HeightMeshes(kMemAI)
    , m_OffMeshLinks(kMemAI)
{
}

NavMeshData::~NavMeshData() = default;

void NavMeshData::CleanupBeforeDestroy()
{
    if (const NavMeshDataCalls* calls = GetNavMeshDataCalls(); calls != nullptr && calls->RemoveDataInstancesOf != nullptr)
        calls->RemoveDataInstancesOf(*this);
    NamedObject::CleanupBeforeDestroy();
}

template<class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles", kMetaFlagAlignBytes);
    transfer.Transfer(m_NavMeshBuildSettings, "m_NavMeshBuildSettings");
    transfer.Transfer(m_Heightmaps, "m_Heightmaps", kMetaFlagAlignBytes);
    transfer.Transfer(m_HeightMeshes, "m_HeightMeshes", kMetaFlagAlignBytes);
    transfer.Transfer(m_OffMeshLinks, "m_OffMeshLinks", kMetaFlagAlignBytes);
    transfer.Transfer(m_SourceBounds, "m_SourceBounds");
    transfer.Transfer(m_Rotation, "m_Rotation", kMetaFlagVectorField);
    transfer.Transfer(m_Position, "m_Position", kMetaFlagVectorField);
    transfer.Transfer(m_AgentTypeID, "m_AgentTypeID");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(NavMeshData);

void RegisterClass_NavMeshData()
{
    RegisterClass<NavMeshData>({.className = "NavMeshData", .module = "AI", .classID = 238, .base = &NamedObject::s_TypeRecord});
}
} // namespace morix

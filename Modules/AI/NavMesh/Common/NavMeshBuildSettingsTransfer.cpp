// The stored form of the build settings: version 2, thirteen 4-byte fields in declaration order,
// then the debug record (one flags byte and an alignment to 4). The record holds no references,
// so the reference remapping has nothing to visit.
#include "Modules/AI/NavMesh/Common/NavMeshBuildSettings.h"

#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
template<class TransferFunction>
void NavMeshBuildDebugSettings::Transfer(TransferFunction& transfer)
{
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(flags, "m_Flags");
        transfer.Align();
    }
    // Whatever the stream held in the alignment, the member stays zero.
    pad[0] = pad[1] = pad[2] = 0;
}

template<class TransferFunction>
void NavMeshBuildSettings::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(agentTypeID, "agentTypeID");
        transfer.Transfer(agentRadius, "agentRadius");
        transfer.Transfer(agentHeight, "agentHeight");
        transfer.Transfer(agentSlope, "agentSlope");
        transfer.Transfer(agentClimb, "agentClimb");
        transfer.Transfer(ledgeDropHeight, "ledgeDropHeight");
        transfer.Transfer(maxJumpAcrossDistance, "maxJumpAcrossDistance");
        transfer.Transfer(minRegionArea, "minRegionArea");
        transfer.Transfer(manualCellSize, "manualCellSize");
        transfer.Transfer(cellSize, "cellSize");
        transfer.Transfer(manualTileSize, "manualTileSize");
        transfer.Transfer(tileSize, "tileSize");
        transfer.Transfer(accuratePlacement, "accuratePlacement");
        transfer.Transfer(debug, "debug");
    }
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(NavMeshBuildDebugSettings);
MORIX_INSTANTIATE_TRANSFER_ROUTINE(NavMeshBuildSettings);
} // namespace morix

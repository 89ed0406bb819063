#pragma once
// The stored form of the realtime-GI scene mapping and its records, for the source that
// instantiates the lightmap settings' transfer (and the tests that store mappings). Each list
// is a "vector" aligned after; a renderer reference is "PPtr<Object>", hashes sixteen bytes.
//
// Threads: as the transfer that runs it.

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"

namespace morix
{
template<class TransferFunction>
void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    PPtr<Object> reference = PPtr<Object>::FromInstanceID(renderer);
    transfer.Transfer(reference, "renderer");
    renderer = reference.GetInstanceID();
    transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
    transfer.Transfer(systemId, "systemId");
    transfer.Transfer(instanceHash, "instanceHash");
}

template<class TransferFunction>
void EnlightenSystemInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(rendererIndex, "rendererIndex");
    transfer.Transfer(rendererSize, "rendererSize");
    transfer.Transfer(atlasIndex, "atlasIndex");
    transfer.Transfer(atlasOffsetX, "atlasOffsetX");
    transfer.Transfer(atlasOffsetY, "atlasOffsetY");
    transfer.Transfer(inputSystemHash, "inputSystemHash");
    transfer.Transfer(radiositySystemHash, "radiositySystemHash");
}

template<class TransferFunction>
void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(atlasSize, "atlasSize");
    transfer.Transfer(atlasHash, "atlasHash");
    transfer.Transfer(firstSystemId, "firstSystemId");
}

template<class TransferFunction>
void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstSystemId, "firstSystemId");
    transfer.Transfer(numChunksInX, "numChunksInX");
    transfer.Transfer(numChunksInY, "numChunksInY");
}

template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Align();
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Align();
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Align();
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Align();
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Ranges come from scene loads, never from the file.
        m_SceneRanges.clear();
        BuildRendererIndex();
    }
}
} // namespace morix

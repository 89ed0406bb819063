#include "Modules/Terrain/SplatDatabase.h"

#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/Terrain/TerrainData.h"

namespace morix
{
template<class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(tileOffset, "tileOffset");
    transfer.Transfer(specularMetallic, "specularMetallic");
    transfer.Transfer(smoothness, "smoothness");
}

SplatDatabase::SplatDatabase(TerrainData& owner) : m_Owner(owner), m_Splats(kMemTerrain), m_AlphaTextures(kMemTerrain) {}

template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Align();
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Align();
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(SplatPrototype);
MORIX_INSTANTIATE_TRANSFER_ROUTINE(SplatDatabase);
} // namespace morix

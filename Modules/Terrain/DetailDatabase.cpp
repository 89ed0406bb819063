#include "Modules/Terrain/DetailDatabase.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TreeDatabase.h"

namespace morix
{
template<class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(bounds, "bounds");
    transfer.Transfer(layerIndices, "layerIndices");
    transfer.Align();
    transfer.Transfer(numberOfObjects, "numberOfObjects");
    transfer.Align();
}

template<class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    // Data of version 1 drew a mesh exactly when it had a prototype object.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        if (transfer.IsStoredVersion(1))
            usePrototypeMesh = prototype.Get() != nullptr ? 1 : 0;
}

DetailDatabase::DetailDatabase(TerrainData& owner, TreeDatabase& trees)
    : m_Owner(owner)
    , m_Trees(trees)
    , m_Patches(kMemTerrain)
    , m_DetailPrototypes(kMemTerrain)
    , m_RandomRotations(kMemTerrain)
    , m_PreloadTextureAtlasData(kMemTerrain)
{
}

template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Align();
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Align();
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Align();
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    m_Trees.Transfer(transfer);
    // Trees stored before the prefab scale counted keep their old size until upgraded.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        if (transfer.IsStoredVersionAtMost(1))
            m_Trees.SetIgnorePrefabScale(true);
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
    transfer.Align();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(DetailPatch);
MORIX_INSTANTIATE_TRANSFER_ROUTINE(DetailPrototype);
MORIX_INSTANTIATE_TRANSFER_ROUTINE(DetailDatabase);

int32_t DetailDatabase::GetDensity(int32_t patch, int32_t layerSlot, int32_t sample) const
{
    if (patch < 0 || size_t(patch) >= m_Patches.size() || layerSlot < 0 || sample < 0)
        return 0;
    const DetailPatch& p = m_Patches[size_t(patch)];
    const size_t samples = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    if (size_t(layerSlot) >= p.layerIndices.size() || size_t(sample) >= samples)
        return 0;
    const size_t index = size_t(layerSlot) * samples + size_t(sample);
    return index < p.numberOfObjects.size() ? p.numberOfObjects[index] : 0;
}

void DetailDatabase::CheckConsistency()
{
    // A detail grid beyond 4096 samples or 512 patches a side is no terrain's: hostile data would
    // ask for millions of patches, each a record of its own.
    if (m_PatchCount < 0 || m_PatchSamples < 1 || m_PatchSamples > kMaxPatchSamples || m_PatchCount > 512 ||
        int64_t(m_PatchCount) * m_PatchSamples > 4096)
    {
        MORIX_LOG_ERROR_OBJECT(m_Owner.GetInstanceID(),
                               "The terrain's detail data stores %d x %d patches of %d samples: the detail grid is emptied", m_PatchCount,
                               m_PatchCount, m_PatchSamples);
        m_PatchCount = 0;
        m_PatchSamples = m_PatchSamples < 1 || m_PatchSamples > kMaxPatchSamples ? 8 : m_PatchSamples;
        m_Patches.clear();
        return;
    }
    const size_t wanted = size_t(m_PatchCount) * size_t(m_PatchCount);
    const size_t samples = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    bool repaired = m_Patches.size() != wanted;
    m_Patches.resize(wanted, true);
    for (DetailPatch& patch : m_Patches)
        if (patch.numberOfObjects.size() != samples * patch.layerIndices.size())
        {
            patch.layerIndices.clear();
            patch.numberOfObjects.clear();
            repaired = true;
        }
    if (repaired)
        MORIX_LOG_ERROR_OBJECT(m_Owner.GetInstanceID(),
                               "The terrain's detail patches do not match %d x %d patches of %d samples: the mismatched ones are emptied",
                               m_PatchCount, m_PatchCount, m_PatchSamples);
}
} // namespace morix
